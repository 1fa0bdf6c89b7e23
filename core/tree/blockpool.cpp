/*
 * Hands out fixed-size memory blocks, first from the list of released ones and otherwise by moving
 * a pointer through the newest chunk. The free list is stored inside the released blocks
 * themselves, and one mutex guards it together with the chunk pointers.
 */
#include "core/tree/blockpool.h"

#include <algorithm>
#include <cstdint>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

std::size_t roundUp(std::size_t value, std::size_t step) { return (value + step - 1) / step * step; }

// A chunk aligned to its size, so that it can be one huge page.
char *mapChunk()
{
    constexpr std::size_t size = BlockPool::ChunkSize;
#ifdef __linux__
    // Twice the size is mapped because mmap aligns only to a page: a start at 3 MiB rounds up to 4
    // MiB, and the 1 MiB before and after the chunk is unmapped.
    void *mapped = mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    auto *start = static_cast<char *>(mapped);
    auto *aligned = reinterpret_cast<char *>(roundUp(reinterpret_cast<std::uintptr_t>(start), size));
    if (aligned > start)
        munmap(start, std::size_t(aligned - start));
    if (char *tail = aligned + size; tail < start + 2 * size)
        munmap(tail, std::size_t(start + 2 * size - tail));
    // Only advice: without huge pages the chunk still serves.
    madvise(aligned, size, MADV_HUGEPAGE);
    return aligned;
#else
    return static_cast<char *>(::operator new(size, std::align_val_t(4096)));
#endif
}

}  // namespace

// A released block holds the list link, so its size is at least that; 20 bytes aligned to 16
// become 32.
BlockPool::BlockPool(std::size_t blockSize, std::size_t alignment)
    : m_blockSize(roundUp(std::max(blockSize, sizeof(FreeBlock)), alignment))
{
}

void *BlockPool::allocate()
{
    const std::lock_guard lock(m_mutex);
    if (FreeBlock *block = m_free) {
        m_free = block->next;
        return block;
    }
    if (std::size_t(m_end - m_unused) < m_blockSize)
        addChunk();
    void *block = m_unused;
    m_unused += m_blockSize;
    return block;
}

void BlockPool::release(void *block) noexcept
{
    if (!block)
        return;
    const std::lock_guard lock(m_mutex);
    m_free = new (block) FreeBlock{m_free};
}

void BlockPool::addChunk()
{
    m_unused = mapChunk();
    m_end = m_unused + ChunkSize;
}
