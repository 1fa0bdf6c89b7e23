// The form of ZEVU_SEEDS: an offset, then a count or a multiple of the
// checked-in count; anything else is refused.
#include "tests/support/seeds.h"

#include <gtest/gtest.h>

namespace {

struct SeedsCase {
    const char *text;
    bool taken;
    uint32_t offset;
    int count;
    int times;
};

TEST(SeedsVariable, TakesAnOffsetACountOrAMultiple)
{
    const SeedsCase cases[] = {
        {"610000", true, 610000, -1, 1},
        {"0,90", true, 0, 90, 1},
        {"7,x3", true, 7, -1, 3},
        {"7,x0", false, 0, 0, 0},
        {"7,0", false, 0, 0, 0},
        {"7,", false, 0, 0, 0},
        {"7,x", false, 0, 0, 0},
        {"x3", false, 0, 0, 0},
        {"-1", false, 0, 0, 0},
        {"7,3x", false, 0, 0, 0},
    };
    for (const SeedsCase &c : cases) {
        SCOPED_TRACE(c.text);
        testseeds::Seeds s;
        ASSERT_EQ(testseeds::Parse(c.text, &s), c.taken);
        if (!c.taken)
            continue;
        EXPECT_TRUE(s.set);
        EXPECT_EQ(s.offset, c.offset);
        EXPECT_EQ(s.count, c.count);
        EXPECT_EQ(s.times, c.times);
    }
}

} // namespace
