/*
 * Follows SDT-other sections from a block of bytes into a set and back, with deletions in between.
 * ParseSDTOtherSet fills the set, a deletion edits it in place, and BuildSDTOtherSections writes
 * bytes that are compared with freshly built fixture sections. Input that is refused must leave
 * the set as it was.
 */
#include "psi/psimessages.h"
#include "psi/sdtotherset.h"
#include "psi/sectionbuild.h"
#include "support/messagelog.h"
#include "support/psifixtures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace psi;
using namespace psitest;

namespace {

// The kind, 5, is in the top four bits; the low byte stays free for a table id or tag. The service
// comes before the section: sdtState(1, 1, 0) is 0x50101000. position has four bits, so it must
// stay below 16.
uint32_t sdtState(unsigned service, unsigned section, unsigned position)
{
    return 5u << 28 | service << 20 | section << 12 | position << 8;
}

// Two sections as the device sends them, and the set they parse into.
QByteArray twoSectionBlock() { return sectionBytes(sdt(0x46, 0x20, 0, 3)) + sectionBytes(sdt(0x42, 0x21, 1, 2)); }

TSDTOtherSet parsedSet(const QByteArray &block)
{
    TSDTOtherSet set;
    // EXPECT and not ASSERT, which can't be used in a function that returns a value.
    EXPECT_TRUE(ParseSDTOtherSet(block, block.size(), &set));
    return set;
}

QByteArray serialised(const TSDTOtherSet &set)
{
    QByteArray out;
    EXPECT_TRUE(BuildSDTOtherSections(set, out));
    return out;
}

} // namespace

TEST(SdtOtherSet, ParsesAndSerialisesByteForByte)
{
    const QByteArray block = twoSectionBlock();
    const TSDTOtherSet set = parsedSet(block);
    EXPECT_EQ(set.sectionCount, 2);
    EXPECT_EQ(set.sections[0].header.tableId(), 0x46);
    EXPECT_EQ(set.sections[1].services.size(), 2u);
    EXPECT_EQ(serialised(set), block);
    EXPECT_EQ(SDTOtherSetByteSize(set), block.size());
}

TEST(SdtOtherSet, OneOtherSectionAndEmptyInputs)
{
    const QByteArray one = sectionBytes(sdt(0x46, 0x20, 0, 1));
    EXPECT_EQ(parsedSet(one).sectionCount, 1);

    TSDTOtherSet set = parsedSet(twoSectionBlock());
    // An empty block is valid and clears a set that was filled; a null set is accepted too.
    EXPECT_TRUE(ParseSDTOtherSet(QByteArray(), 0, &set));
    EXPECT_EQ(set, TSDTOtherSet{});
    EXPECT_TRUE(ParseSDTOtherSet(one, one.size(), nullptr));

    // Starts with old content to show that the output is replaced and not appended to.
    QByteArray out = "stale";
    EXPECT_TRUE(BuildSDTOtherSections(TSDTOtherSet{}, out));
    EXPECT_TRUE(out.isEmpty());
}

TEST(SdtOtherSet, MalformedBlocksAreRefusedAndLeaveTheSet)
{
    const QByteArray good = twoSectionBlock();
    QByteArray badDescriptor = sectionBytes(sdt(0x46, 0x20, 0, 1));
    // 8 header bytes, 3 up to the service loop and 5 of the service put the descriptor's tag at 16
    // and its length at 17.
    badDescriptor[17] = 40; // descriptor length past its service loop
    const std::vector<std::pair<const char *, QByteArray>> cases = {
        {"third section", good + sectionBytes(sdt(0x46, 0x22, 2, 1))},
        {"another table", sectionBytes(sdt(0x4A, 0x20, 0, 1))},
        {"cut short", good.left(good.size() - 2)},
        {"descriptor past its loop", badDescriptor},
        {"stuffing", good + QByteArray(3, '\xFF')},
    };
    for (const auto &[name, block] : cases) {
        SCOPED_TRACE(name);
        MessageLog log;
        // Filled beforehand, so a set left alone can be told from one that was cleared.
        TSDTOtherSet set = parsedSet(good);
        EXPECT_FALSE(ParseSDTOtherSet(block, block.size(), &set));
        EXPECT_EQ(set, parsedSet(good));
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0].title, QStringLiteral("SDT"));
        EXPECT_EQ(log.messages[0].text, QStringLiteral("ErrorInSettingParam"));
    }
    TSDTOtherSet set;
    EXPECT_FALSE(ParseSDTOtherSet(good, good.size() + 1, &set));
}

TEST(SdtOtherSet, DeletingSectionZeroMovesSectionOneDown)
{
    TSDTOtherSet set = parsedSet(twoSectionBlock());
    const TSDTSection second = set.sections[1];
    EXPECT_FALSE(DeleteSDTOtherSection(set, 1u << 28));
    ASSERT_TRUE(DeleteSDTOtherSection(set, sdtState(0, 0, 0) | 0x46));
    EXPECT_EQ(set.sectionCount, 1);
    EXPECT_EQ(set.sections[0], second);
    // The slot left free is blanked, not just dropped from the count.
    EXPECT_EQ(set.sections[1].header.tableId(), 0);
    EXPECT_EQ(set.sections[1].header.sectionLength(), 0);
    EXPECT_EQ(serialised(set), sectionBytes(second));
    // After the move there is no section 1 left to delete.
    EXPECT_FALSE(DeleteSDTOtherSection(set, sdtState(0, 1, 0)));
}

TEST(SdtOtherSet, DeletingTheOnlyServiceLeavesAnEmptySectionThatIsStillSent)
{
    TSDTOtherSet set = parsedSet(sectionBytes(sdt(0x46, 0x20, 0, 1)));
    // The loop length plus the 5 bytes of the service header. A size one byte larger is refused.
    const int size = set.sections[0].services[0].statusAndLength.low12() + 5;
    EXPECT_FALSE(DeleteSDTOtherService(0, 0, size + 1, set));
    ASSERT_TRUE(DeleteSDTOtherService(0, 0, size, set));
    EXPECT_EQ(set.sections[0].header.sectionLength(), 12);
    EXPECT_TRUE(set.sections[0].services.empty());
    const QByteArray out = serialised(set);
    // section_length 12 plus the 3 bytes up to the end of that field.
    EXPECT_EQ(out.size(), 15);
    EXPECT_EQ(parsedSet(out).sections[0].services.size(), 0u);
}

TEST(SdtOtherSet, DeletingAServiceDescriptorMatchesARebuiltSection)
{
    TSDTOtherSet set = parsedSet(twoSectionBlock());
    TSDTSection expected = sdt(0x42, 0x21, 1, 2);
    expected.services[1].descriptors.erase(0);
    fixLengths(expected);

    // The service has one descriptor, so position 1 is refused; the next call fails for its kind,
    // 6.
    EXPECT_FALSE(DeleteSDTOtherNodeItem(set, sdtState(1, 1, 1)));
    EXPECT_FALSE(DeleteSDTOtherNodeItem(set, (6u << 28) | (1u << 20) | (1u << 12)));
    ASSERT_TRUE(DeleteSDTOtherNodeItem(set, sdtState(1, 1, 0)));
    EXPECT_EQ(serialised(set), sectionBytes(sdt(0x46, 0x20, 0, 3)) + sectionBytes(expected));
}
