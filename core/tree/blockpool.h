// Blocks of one size carved from 2 MiB chunks that the kernel is asked to
// back with huge pages. The device tree keeps its nodes here: a pass over
// tens of thousands of nodes then walks a few pages, not thousands, and the
// nodes lie packed in the order they were made.
#pragma once

#include <cstddef>
#include <mutex>

class BlockPool {
public:
    // `blockSize` and `alignment` (a power of two up to 4096) fix the pool's blocks.
    BlockPool(std::size_t blockSize, std::size_t alignment);
    BlockPool(const BlockPool &) = delete;
    BlockPool &operator=(const BlockPool &) = delete;

    // Throws std::bad_alloc when no memory is left.
    [[nodiscard]] void *allocate();
    void release(void *block) noexcept;

    // Chunks are kept for later blocks and never given back: the pool lives
    // as long as the process, so that a block freed at exit finds it.
    static constexpr std::size_t ChunkSize = std::size_t(2) << 20;

private:
    struct FreeBlock {
        FreeBlock *next;
    };
    void addChunk();

    const std::size_t m_blockSize;
    std::mutex m_mutex;
    FreeBlock *m_free = nullptr;
    // The part of the newest chunk not handed out yet.
    char *m_unused = nullptr;
    char *m_end = nullptr;
};
