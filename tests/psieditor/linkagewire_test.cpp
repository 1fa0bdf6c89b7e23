/*
 * Checks the byte layout of the linkage descriptor by writing LinkageWire values with WriteLinkage
 * and comparing the result byte for byte. The main test then feeds the same slot to ReadLinkage,
 * so writer and reader must agree on which optional parts are present.
 */
#include "psieditor/linkagewire.h"

#include "tests/psieditor/support/descriptorbytes.h"

#include <gtest/gtest.h>

using namespace psieditor;
using namespace psieditortest;

namespace {

struct LinkageCase {
    const char *name;
    LinkageWire wire;
    Bytes bytes;
};

// Gives each id distinct bytes, so swapped fields show up. Ids of absent parts stay 0, the value
// expected on reading back.
LinkageWire Wire3(quint8 type, bool handOverPart, quint8 handOver, bool initialPart, QByteArray data)
{
    LinkageWire w;
    w.transportStreamId = 0x0102;
    w.originalNetworkId = 0x0304;
    w.serviceId = 0x0506;
    w.linkageType = type;
    w.handOverPart = handOverPart;
    w.handOver = handOver;
    w.networkId = handOverPart ? 0x0708 : 0;
    w.initialServicePart = initialPart;
    w.initialServiceId = initialPart ? 0x090A : 0;
    w.privateData = std::move(data);
    return w;
}

} // namespace

TEST(LinkageWire, WritesEachLayoutAndReadsItBack)
{
    // Lengths count seven fixed bytes plus the options: the second case adds one hand-over byte,
    // two for the network and two for the initial service, giving 12.
    const LinkageCase cases[] = {
        {"plain", Wire3(1, false, 0, false, "\xAB"), {0x4A, 8, 1, 2, 3, 4, 5, 6, 1, 0xAB}},
        {"hand-over, origin NIT", Wire3(8, true, 0x10, true, {}),
         {0x4A, 12, 1, 2, 3, 4, 5, 6, 8, 0x10, 7, 8, 9, 10}},
        {"hand-over, origin SDT", Wire3(8, true, 0x31, false, "\x01"),
         {0x4A, 11, 1, 2, 3, 4, 5, 6, 8, 0x31, 7, 8, 1}},
    };
    for (const LinkageCase &c : cases) {
        psi::TDescriptorSlot d;
        WriteLinkage(c.wire, d);
        EXPECT_EQ(psieditortest::Wire(d), c.bytes) << c.name;
        const LinkageWire back = ReadLinkage(d);
        EXPECT_EQ(back.handOverPart, c.wire.handOverPart) << c.name;
        EXPECT_EQ(back.handOver, c.wire.handOver) << c.name;
        EXPECT_EQ(back.networkId, c.wire.networkId) << c.name;
        EXPECT_EQ(back.initialServiceId, c.wire.initialServiceId) << c.name;
        EXPECT_EQ(back.privateData, c.wire.privateData) << c.name;
    }
}

TEST(LinkageWire, UserTypeEightWritesNoHandOverPart)
{
    psi::TDescriptorSlot d;
    // Type 8 alone does not add the part; handOverPart decides, so private data follows the type
    // directly.
    WriteLinkage(Wire3(8, false, 0, false, "\xEE"), d);
    EXPECT_EQ(psieditortest::Wire(d), (Bytes{0x4A, 8, 1, 2, 3, 4, 5, 6, 8, 0xEE}));
}

TEST(LinkageWire, HandOverByteKeepsFourBitsOfTheType)
{
    // The type fills the high four bits and the origin the lowest: 3 gives 0x30 or 0x31.
    EXPECT_EQ(LinkageHandOverByte(3, false), 0x30);
    EXPECT_EQ(LinkageHandOverByte(3, true), 0x31);
    EXPECT_EQ(LinkageHandOverByte(-1, false), 0xF0); // a refused hex text is written as its low bits
}
