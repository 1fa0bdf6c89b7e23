/*
 * Takes enough blocks to span more than two chunks, checks their alignment and that sorted
 * neighbours lie at least one block apart, then releases two and expects the next one to be either
 * of them, as the order of reuse is left open.
 */
#include "core/tree/blockpool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// Blocks from several chunks: aligned, apart from each other, writable to
// their last byte, and given out again once released.
TEST(BlockPool, BlocksAreAlignedApartAndReused)
{
    constexpr std::size_t size = 448;
    constexpr std::size_t alignment = 64;
    BlockPool pool(size, alignment);
    const std::size_t count = 2 * BlockPool::ChunkSize / size + 10;
    std::vector<char *> blocks;
    for (std::size_t i = 0; i < count; ++i) {
        auto *block = static_cast<char *>(pool.allocate());
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u) << i;
        // Blocks taken one after another get different fills, so a later one that overlaps shows
        // in the last-byte check.
        std::memset(block, int(i & 0x7f), size);
        blocks.push_back(block);
    }
    std::vector<char *> sorted = blocks;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 1; i < sorted.size(); ++i)
        ASSERT_GE(sorted[i] - sorted[i - 1], std::ptrdiff_t(size)) << i;
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(blocks[i][size - 1], char(i & 0x7f)) << i;

    pool.release(blocks[5]);
    pool.release(blocks[count - 1]);
    const void *again = pool.allocate();
    EXPECT_TRUE(again == blocks[5] || again == blocks[count - 1]);
}
