#include "devices/mux/programtables.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using mux::ProgramContent;

// The multiplexers' trees draw a program by what it carries: the last video
// stream decides, audio counts only without video, other streams not at all.
TEST(ProgramContent, LastVideoStreamDecidesElseAudio)
{
    struct Case {
        std::vector<uint16_t> types;
        ProgramContent content;
    };
    const Case cases[] = {
        {{}, ProgramContent::Plain},
        {{6, 5, 256}, ProgramContent::Plain},
        {{1}, ProgramContent::Video},
        {{128}, ProgramContent::Video},
        {{27}, ProgramContent::H264},
        {{2, 27}, ProgramContent::H264},
        {{27, 2}, ProgramContent::Video},
        {{4}, ProgramContent::Audio},
        {{129, 6}, ProgramContent::Audio},
        {{3, 27}, ProgramContent::H264},
        {{27, 3}, ProgramContent::H264},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mux::ProgramContentOf(c.types), c.content) << c.types.size();
}

} // namespace
