/*
 * Pins the exact bits that the sdt helpers write into service entries and section headers. The
 * flags packed by sdt::ServiceFlags go either into a fresh entry through psi::InitLoopEntry or
 * over a filled one through sdt::WriteServiceEntry, which must keep what it does not own. The
 * section test reuses one object, so its steps depend on their order.
 */
#include "psieditor/sdtdescriptorcodecs.h"

#include "psi/editordefaults.h"

#include <gtest/gtest.h>

using namespace psieditor;

TEST(SdtEntryFields, ServiceFlagsAndBytes)
{
    // flags holds schedule in bit 5, present in bit 4, running in bits 3-1 and freeCA in bit 0: 1,
    // 0, 5, 1 gives 0x20 + 0x0A + 0x01 = 0x2B.
    struct Case {
        int schedule, present, running, freeCA;
        int flags, byte2, byte3;
    };
    const Case cases[] = {
        {1, 1, 4, 0, 0x38, 0x03, 0x80},
        {0, 0, 0, 0, 0x00, 0x00, 0x00},
        {1, 0, 5, 1, 0x2B, 0x02, 0xB0},
        {0, 1, 1, 1, 0x13, 0x01, 0x30},
    };
    for (const Case &c : cases) {
        const uint16_t flags = sdt::ServiceFlags(c.schedule, c.present, c.running, c.freeCA);
        EXPECT_EQ(flags, c.flags);
        psi::TSDTService s;
        psi::InitLoopEntry(s, 0x1234, flags);
        EXPECT_EQ(s.serviceId.value(), 0x1234);
        EXPECT_EQ(s.eitFlags, c.byte2);
        EXPECT_EQ(s.statusAndLength.b[0], c.byte3);
        EXPECT_EQ(s.statusAndLength.b[1], 0);
    }
}

TEST(SdtEntryFields, ModifyKeepsLoopLengthAndDescriptors)
{
    psi::TSDTService s;
    s.serviceId.set(1);
    s.statusAndLength.set(0x8123); // running, loop length 0x123
    s.eitFlags = 0xA6; // reserved bits 101001, EIT schedule 1, present/following 0
    s.descriptors.push_back(psi::TDescriptorSlot{0x48, 0, {}});
    // Running 2 and freeCA 1 turn the top nibble 8 into 5; the length 0x123 below it survives.
    sdt::WriteServiceEntry(s, 0xBEEF, sdt::ServiceFlags(0, 1, 2, 1));
    EXPECT_EQ(s.serviceId.value(), 0xBEEF);
    EXPECT_EQ(s.eitFlags, 0xA5);
    EXPECT_EQ(s.statusAndLength.value(), 0x5123);
    EXPECT_EQ(s.descriptors.size(), 1u);
}

TEST(SdtEntryFields, VersionByte)
{
    // The version fills bits 5-1, with the other three bits set: 0xC0 + (5 << 1) + 1 = 0xCB.
    EXPECT_EQ(sdt::SdtVersionByte(5), 0xCB);
    EXPECT_EQ(sdt::SdtVersionByte(0), 0xC1);
    EXPECT_EQ(sdt::SdtVersionByte(31), 0xFF);
    bool number = true;
    // 45 is above the 5-bit maximum of 31 and still parses, so the parser does not limit the
    // range.
    EXPECT_EQ(sdt::ParseVersionText(QStringLiteral(" 45 "), &number), 45);
    EXPECT_TRUE(number);
    EXPECT_EQ(sdt::ParseVersionText(QStringLiteral("x"), &number), -1);
    EXPECT_FALSE(number);
}

TEST(SdtEntryFields, SectionHeaders)
{
    psi::TSDTSection s;
    s.header.bytes[6] = 0x07;
    s.reserved = 0x55;
    s.services.push_back({});
    sdt::WriteNewSectionHeader(s, 0x46, 0x0102, 0xC3, 0x0304);
    // Length 0x00C counts 5 header bytes, 3 SDT bytes and the 4-byte CRC; section number 7 is
    // kept.
    EXPECT_EQ(s.header.bytes, (std::array<uint8_t, 8>{0x46, 0xF0, 0x0C, 0x01, 0x02, 0xC3, 0x07, 0x00}));
    EXPECT_EQ(s.originalNetworkId.value(), 0x0304);
    EXPECT_EQ(s.reserved, 0x55);
    EXPECT_TRUE(s.services.empty());

    s.header.setSectionLength(40);
    sdt::WriteSectionFields(s, 0xAAAA, 5, 0xBBBB);
    EXPECT_EQ(s.header.tableId(), 0x46);
    EXPECT_EQ(s.header.sectionLength(), 40);
    EXPECT_EQ(s.header.idField(), 0xAAAA);
    EXPECT_EQ(s.header.versionByte(), 0xCB);
    EXPECT_EQ(s.originalNetworkId.value(), 0xBBBB);
    // Reserved bits 00 and current_next_indicator 0 stay as stored.
    s.header.bytes[5] = 0x02;
    sdt::WriteSectionFields(s, 0xAAAA, 5, 0xBBBB);
    EXPECT_EQ(s.header.versionByte(), 0x0A);
}
