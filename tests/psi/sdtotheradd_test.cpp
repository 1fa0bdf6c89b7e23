/*
 * Checks how descriptors and services are added to an SDT-other set, which has room for two
 * sections. Helpers build sections of an exact section_length, so a case can sit right where a
 * section is full. The add functions edit the set in place: what no longer fits goes to a second
 * section under the same service, and if that is full too the call is refused with a message.
 * Tests then read the lengths, numbers and services, or compare the set with a copy taken before.
 */
#include "psi/psimessages.h"
#include "psi/sdtotheradd.h"
#include "support/messagelog.h"
#include "support/psifixtures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace psi;
using namespace psitest;

namespace {

// wire is the whole size with tag and length byte, from 2 to 257: sized(22) has a length of 20.
TDescriptorSlot sized(int wire, uint8_t tag = 0x5F)
{
    TDescriptorSlot d;
    d.tag = tag;
    d.length = static_cast<uint8_t>(wire - 2);
    return d;
}

// An SDT-other section (0x46) whose first service (id 100) holds filler up
// to `len`.
TSDTSection otherSection(int len, uint8_t number, uint8_t last, int services = 1)
{
    TSDTSection s = sdt(0x46, 0x0033, number, services);
    s.header.bytes[7] = last;
    auto &loop = s.services[0].descriptors;
    // The length has to be right here, as the filler is worked out from it, and again after the
    // filler is in.
    fixLengths(s);
    int bytes = len - s.header.sectionLength();
    // 257 bytes is the largest descriptor. Taking 200 at a time from more than 257 leaves at least
    // 58, enough for a last one: 970 missing bytes become four of 200 and one of 170. len must
    // equal the unfilled length or be at least 2 above it.
    while (bytes > 257) {
        loop.push_back(sized(200, 0x80));
        bytes -= 200;
    }
    if (bytes > 0)
        loop.push_back(sized(bytes, 0x80));
    fixLengths(s);
    EXPECT_EQ(s.header.sectionLength(), len);
    return s;
}

TSDTOtherSet setOf(std::initializer_list<TSDTSection> sections)
{
    TSDTOtherSet set;
    // sectionCount is both the next free slot and the count. Callers pass one or two sections.
    for (const auto &s : sections)
        set.sections[static_cast<std::size_t>(set.sectionCount++)] = s;
    return set;
}

bool addToService(TSDTOtherSet &set, int section, int service, const TDescriptorSlot &d)
{
    return AddDescriptorsToSDTSet(u"Add", u"ServiceID", set, 0, d, DataRef::loopEntry(section, -1, service));
}

} // namespace

TEST(SdtOtherAdd, DescriptorSpillsIntoSecondSection)
{
    TSDTOtherSet set = setOf({otherSection(1000, 0, 0)});
    // 1000 + 22 = 1022 is too long for the section. The descriptor moves as a whole, and the first
    // section changes only its last_section_number.
    ASSERT_TRUE(addToService(set, 0, 0, sized(22)));
    ASSERT_EQ(set.sectionCount, 2);
    const TSDTSection &first = set.sections[0];
    const TSDTSection &second = set.sections[1];
    EXPECT_EQ(first.header.sectionLength(), 1000);
    EXPECT_EQ(first.header.lastSectionNumber(), 1);
    EXPECT_EQ(second.header.tableId(), 0x46);
    EXPECT_EQ(second.header.sectionNumber(), 1);
    EXPECT_EQ(second.header.lastSectionNumber(), 1);
    EXPECT_EQ(second.header.idField(), 0x0033);
    EXPECT_EQ(second.originalNetworkId, first.originalNetworkId);
    ASSERT_EQ(second.services.size(), 1u);
    EXPECT_EQ(second.services[0].serviceId.value(), 100);
    EXPECT_EQ(EntryIdsOf(second.services[0]), EntryIdsOf(first.services[0]));
    ASSERT_EQ(second.services[0].descriptors.size(), 1u);
    // 12 bytes for a section without services (CRC included), 5 for the repeated service header,
    // 22 for the descriptor.
    EXPECT_EQ(second.header.sectionLength(), 12 + 5 + 22);
    EXPECT_EQ(second.services[0].statusAndLength.low12(), 22);

    QByteArray block;
    ASSERT_TRUE(BuildSDTOtherSections(set, block));
    TSDTOtherSet back;
    ASSERT_TRUE(ParseSDTOtherSet(block, block.size(), &back));
    // The parsed sections carry the CRC of the block, which the set in memory was never given, so
    // it is cleared before comparing.
    for (auto &s : back.sections)
        s.crc = {};
    EXPECT_EQ(back, set);
}

TEST(SdtOtherAdd, Refusals)
{
    struct Case {
        const char *name;
        TSDTOtherSet set;
        TDescriptorSlot descriptor;
        QString title;
        QString text;
    };
    TSDTOtherSet tenDescriptors = setOf({sdt(0x46, 0x33, 0, 1)});
    // The fixture's service already has one descriptor; nine more make the ten that are allowed.
    for (int k = 1; k < 10; ++k)
        tenDescriptors.sections[0].services[0].descriptors.push_back(sized(4));
    fixLengths(tenDescriptors.sections[0]);
    const std::vector<Case> cases = {
        {"both sections full", setOf({otherSection(1000, 0, 1), otherSection(1000, 1, 1)}), sized(22), "SDT",
         "Section Exceed MaxItem Limit 2\r\nCan not Add Data!"},
        {"eleventh descriptor", tenDescriptors, sized(4), "", "Descriptor Exceed Max ItemLimit10"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSDTOtherSet set = c.set;
        // Created before the call so that it catches the message.
        MessageLog log;
        EXPECT_FALSE(addToService(set, 0, 0, c.descriptor));
        EXPECT_EQ(set, c.set);
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0].title, c.title);
        EXPECT_EQ(log.messages[0].text, c.text);
    }
    TSDTOtherSet set = setOf({sdt(0x46, 0x33, 0, 1)});
    const TSDTOtherSet before = set;
    // A key other than the service's and a state of another kind are refused as well, again
    // without a change to the set.
    EXPECT_FALSE(AddDescriptorsToSDTSet(u"Add", u"NIT", set, 0, sized(4), DataRef::sectionOf(0)));
    EXPECT_FALSE(AddDescriptorsToSDTSet(u"Modify", u"", set, PSINodeState::pack(1, 0, 0, 0, 0), sized(4), {}));
    EXPECT_EQ(set, before);
}

TEST(SdtOtherAdd, NewServiceAtTheSectionBoundary)
{
    // A new service takes 5 bytes. 1015 + 5 = 1020 stays in the section; 1016 + 5 = 1021 goes to a
    // second one of 12 + 5 = 17 bytes.
    for (int len : {1015, 1016}) {
        SCOPED_TRACE(len);
        TSDTOtherSet set = setOf({otherSection(len, 0, 0)});
        // Both are updated by the call. After a spill s is 1 and i has to come back as 0, because
        // the new section holds that service alone.
        int s = 0;
        int i = 1;
        const int r = AddSDTSetService(set, TemplateOf(set.sections[0]), s, 0x08, 500, i);
        const int expected = len == 1015 ? 0 : 1;
        EXPECT_EQ(r, expected);
        EXPECT_EQ(s, expected);
        EXPECT_EQ(set.sectionCount, expected + 1);
        const TSDTSection &target = set.sections[static_cast<std::size_t>(s)];
        EXPECT_EQ(target.services[static_cast<std::size_t>(i)].serviceId.value(), 500);
        EXPECT_EQ(target.header.sectionLength(), len == 1015 ? 1020 : 17);
    }
}

TEST(SdtOtherAdd, ChangedDescriptorMovesOverflowToTheSameService)
{
    TSDTSection s = sdt(0x46, 0x33, 0, 1);
    // The fixture's own descriptor goes, so the sum is exact: 17 + 5 * 200 = 1017.
    s.services[0].descriptors.clear();
    for (int k = 0; k < 5; ++k)
        s.services[0].descriptors.push_back(sized(200, static_cast<uint8_t>(0x90 + k)));
    fixLengths(s); // 1017
    TSDTOtherSet set = setOf({s});
    const uint32_t state = PSINodeState::pack(LocSDTService, 0, 0, 0, 0x90);
    // 200 bytes become 230, giving 1047. The last descriptor, 0x94, leaves and not the changed
    // one, so the order is kept: 1047 - 200 = 847, of which 830 are the service's loop.
    ASSERT_TRUE(AddDescriptorsToSDTSet(u"Modify", u"", set, state, sized(230, 0xA0), {}));
    ASSERT_EQ(set.sectionCount, 2);
    const auto &kept = set.sections[0].services[0].descriptors;
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[0].tag, 0xA0);
    EXPECT_EQ(kept[3].tag, 0x93);
    EXPECT_EQ(set.sections[0].header.sectionLength(), 847);
    EXPECT_EQ(set.sections[0].services[0].statusAndLength.low12(), 830);
    ASSERT_EQ(set.sections[1].services.size(), 1u);
    EXPECT_EQ(set.sections[1].services[0].serviceId.value(), 100);
    ASSERT_EQ(set.sections[1].services[0].descriptors.size(), 1u);
    EXPECT_EQ(set.sections[1].services[0].descriptors[0].tag, 0x94);
    EXPECT_EQ(set.sections[1].header.sectionLength(), 12 + 5 + 200);

    // A change that pushes a descriptor out with both sections in use and full.
    TSDTOtherSet full = setOf({s, otherSection(1000, 1, 1)});
    // s was built as a single section; with a second one its last_section_number must be 1.
    full.sections[0].header.bytes[7] = 1;
    const TSDTOtherSet before = full;
    MessageLog log;
    // The 200 bytes pushed out don't fit into a section of 1000, so the change itself is dropped
    // too.
    EXPECT_FALSE(AddDescriptorsToSDTSet(u"Modify", u"", full, state, sized(230, 0xA0), {}));
    EXPECT_EQ(full, before);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].title, QStringLiteral("SDT"));
}

TEST(SdtOtherAdd, OtherKindsAndKeysDoNothing)
{
    TSDTOtherSet set = setOf({sdt(0x46, 0x33, 0, 1)});
    const TSDTOtherSet before = set;
    int d = 0;
    int i = 0;
    int s = 0;
    EXPECT_EQ(AddToSDTSetSection(set, TemplateOf(set.sections[0]), {}, d, i, s, 10, LocNITNetwork), 0);
    EXPECT_EQ(AddSDTSetLoopEntry(u"NIT", set, TemplateOf(set.sections[0]), 10, 0, 7, d, i, s), 0);
    std::vector<TDescriptorSlot> pending{sized(4)};
    // A kind that is not handled leaves pending as it was, so the caller can tell that nothing was
    // inserted.
    InsertSDTSetDescriptors(set, 0, 0, LocCAT, pending, 0);
    EXPECT_EQ(pending.size(), 1u);
    EXPECT_EQ(set, before);

    // Position 1 is behind the fixture's single descriptor. What is inserted is taken out of
    // pending, and the length grows by the 4 bytes.
    InsertSDTSetDescriptors(set, 0, 0, LocSDTService, pending, 1);
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(set.sections[0].services[0].descriptors.size(), 2u);
    EXPECT_EQ(set.sections[0].header.sectionLength(), before.sections[0].header.sectionLength() + 4);
}
