/*
 * Checks that a table is cut to the complete entries at its start: ten bytes with entries of four
 * keep eight, and a table shorter than one entry becomes empty.
 */
#include "core/device/blocksizes.h"

#include <gtest/gtest.h>

TEST(WholeEntries, KeepsOnlyCompleteEntriesFromTheStart)
{
    struct Case {
        QByteArray table;
        int entrySize;
        QByteArray kept;
    };
    const Case cases[] = {
        {QByteArray(), 4, QByteArray()},
        {QByteArray("abc"), 4, QByteArray()},
        {QByteArray("abcd"), 4, QByteArray("abcd")},
        {QByteArray("abcdefghij"), 4, QByteArray("abcdefgh")},
        {QByteArray("abcdefghijkl"), 6, QByteArray("abcdefghijkl")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DeviceBlocks::WholeEntries(c.table, c.entrySize), c.kept) << c.table.constData();
}
