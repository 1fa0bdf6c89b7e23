/*
 * Stores table blocks on a test device, loads them back through the PSI transfer functions and
 * checks the parsed arrays, the calls made and the messages shown. A load asks for as many bytes
 * as the buffer holds, cuts the buffer to what arrived, sizes the table array and then parses into
 * it. The fixture's journal records the device calls, and its sink records messages and progress
 * and supplies the answers to questions. Block names select the table kind, so the name and the
 * array type passed in have to agree.
 */
#include "core/network/netbridge.h"
#include "core/operations/psitransfer.h"
#include "psi/psimessages.h"
#include "psi/sdtotherset.h"
#include "support/devicejournal.h"

#include <gtest/gtest.h>

namespace {

// A CAT section with one CA descriptor (18 bytes; the CRC is not checked).
QByteArray CatSection()
{
    // The section length 0x00F counts the 15 bytes after the first three, which gives the 18 in
    // total. Adding or dropping a descriptor means changing that field too.
    return QByteArray::fromHex("01B00FFFFFC10000" "09040B00E100" "00000000");
}

class PSITransferTest : public DeviceJournalTest {
protected:
    // Puts a block on the device through the same parameter interface the loads use, then empties
    // the journal so that calls() lists just what the test itself causes. Without an index the
    // cell pointer is null, which the journal shows as "-". ASSERT_TRUE leaves this helper alone,
    // so a failed store is reported but the calling test carries on.
    void store(const TDevicenode &node, const char *block, QByteArray bytes, std::optional<qint32> index = {})
    {
        qint32 size = qint32(bytes.size());
        qint32 cell = index.value_or(0);
        ASSERT_TRUE(NetBridge::ParamOperation(QStringLiteral("Set"), block, node.IP, bytes.data(), &size,
                                              index ? &cell : nullptr));
        clearJournal();
    }
};

}  // namespace

TEST_F(PSITransferTest, NewMuxOutputFailureNamesThePortAndNoEndsUnfinished)
{
    const TDevicenode node = Node(QStringLiteral("NewMux"));
    // Port index 2 is shown to the user as OutputPort 3, since the title counts from one while the
    // journal keeps the index as sent. No answer is queued, and the one failed call is not
    // repeated.
    failNext(node.IP, QStringLiteral("Load"), QStringLiteral("NewMuxOutputPMT"));
    psi::PMTArray pmts;
    QByteArray buffer(8192, '\0');
    EXPECT_FALSE(LoadOutputPSI(nullptr, QStringLiteral("NewMuxOutputPMT"), 2, node, &pmts, buffer, nullptr));
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_EQ(sink.messages[0].Title, node.Name + QStringLiteral(" OutputPort 3"));
    EXPECT_EQ(sink.messages[0].Text, QStringLiteral("NoLoadNewMuxOutputPMT"));
    EXPECT_EQ(sink.messages[0].Buttons, 1);
    EXPECT_EQ(sink.statuses(), QStringList{"UnFinish"});
    EXPECT_EQ(calls(true), QStringList{"Load NewMuxOutputPMT 8192 2 fail"});
    EXPECT_EQ(buffer.size(), 8192);  // untouched by a failed load
}

TEST_F(PSITransferTest, InputCatIsSizedByKilobyteSlots)
{
    const TDevicenode node = Node(QStringLiteral("Mux"));
    // Two slots of 1024 bytes: the first holds the section padded with 0xFF, the second is all
    // padding. The load asks for 4096 bytes and gets 2048, so the array goes from 5 entries to
    // 2048 / 1024 = 2, and the padding slot leaves an entry with section length 0.
    QByteArray block = CatSection();
    block.append(QByteArray(1024 - block.size(), char(0xFF)));
    block.append(QByteArray(1024, char(0xFF)));
    store(node, "MuxInputCAT", block, 1);
    psi::CATArray cats(5);
    QByteArray buffer(4096, '\0');
    QByteArray inputTable(1024, '\0');
    ASSERT_TRUE(LoadInputPSI(&inputTable, QStringLiteral("MuxInputCAT"), 1, node, &cats, buffer, nullptr));
    EXPECT_EQ(calls(), QStringList{"Load MuxInputCAT 4096 1"});
    EXPECT_EQ(buffer.size(), 2048);
    ASSERT_EQ(cats.size(), 2u);
    EXPECT_EQ(cats[0].header.tableId(), 0x01);
    EXPECT_EQ(cats[0].descriptors.size(), 1u);
    EXPECT_EQ(cats[1].header.sectionLength(), 0);
}

TEST_F(PSITransferTest, OutputCatTakesNoPortCell)
{
    const TDevicenode node = Node(QStringLiteral("Mux"));
    QByteArray block = CatSection();
    block.append(QByteArray(184 - block.size(), char(0xFF)));
    store(node, "MuxOutputCAT", block);
    psi::CATArray cats;
    QByteArray buffer(184, '\0');
    // The port argument is 0 here, yet the journal must show "-" for the index: an output CAT is
    // addressed by its block name alone.
    ASSERT_TRUE(LoadOutputPSI(nullptr, QStringLiteral("MuxOutputCAT"), 0, node, &cats, buffer, nullptr));
    EXPECT_EQ(calls(), QStringList{"Load MuxOutputCAT 184 -"});
    ASSERT_GE(cats.size(), 1u);
    EXPECT_EQ(cats[0].descriptors.size(), 1u);
}

TEST_F(PSITransferTest, AnEmptyTableIsTrueAndParsesNothing)
{
    const TDevicenode node = Node(QStringLiteral("Mux"));
    store(node, "MuxInputCAT", QByteArray(), 0);
    // Starting with three entries and a full buffer proves that an empty block clears both, so no
    // old tables can be taken for loaded ones.
    psi::CATArray cats(3);
    QByteArray buffer(1024, '\0');
    EXPECT_TRUE(LoadInputPSI(nullptr, QStringLiteral("MuxInputCAT"), 0, node, &cats, buffer, nullptr));
    EXPECT_TRUE(cats.empty());
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_TRUE(sink.messages.isEmpty());
}

TEST_F(PSITransferTest, ArrayOfTheWrongKindIsRefused)
{
    const TDevicenode node = Node(QStringLiteral("Mux"));
    // The block name calls for a CAT array, so a PAT array has to be turned down instead of being
    // filled with the wrong kind of table.
    psi::PATArray pats;
    QByteArray buffer(1024, '\0');
    EXPECT_FALSE(LoadInputPSI(nullptr, QStringLiteral("MuxInputCAT"), 0, node, &pats, buffer, nullptr));
}

// A refused parse is told exactly once: the parser's own message where it
// gives one, "ErrorInSettingParam" titled with the device where it stops
// without a word (a section of a table the array does not hold).
TEST_F(PSITransferTest, ARefusedParseIsToldOnce)
{
    // Routes the parser's own messages into the same sink as the loader's, so that a refusal told
    // by both would show up as two messages.
    const psi::ScopedMessageSink psiSink(ShowPsiMessage);
    const QByteArray patSection = QByteArray::fromHex("00B00D0001C10000" "00010100" "00000000");
    // Ten of the 18 bytes: the header is complete and still announces 15 bytes after the third, so
    // the parser runs out of data inside the descriptor.
    const QByteArray cutCat = CatSection().left(10);
    struct Case {
        const char *what;
        bool input;
        const char *block;
        QByteArray stored;
        const char *title;  // empty: the device's name
        const char *text;
    };
    const Case cases[] = {
        {"output CAT holding a PAT section", false, "MuxScrOutputCAT", patSection, "", "ErrorInSettingParam"},
        {"input CAT holding a PAT section", true, "MuxScrInputCAT", patSection, "", "ErrorInSettingParam"},
        {"input PMT holding a CAT section", true, "MuxScrInputPMT", CatSection(), "", "ErrorInSettingParam"},
        {"other SDT that does not parse", false, "MuxScrOutputOtherSDT", QByteArray::fromHex("46F0FF00"), "SDT",
         "ErrorInSettingParam"},
        {"output CAT cut inside its section", false, "MuxScrOutputCAT", cutCat, "Port 1 CAT", "Error PSI Data!"},
    };
    const TDevicenode node = Node(QStringLiteral("MuxScr"));
    const QByteArray inputTable(1024, '\0');
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sink.messages.clear();
        // The block has to be stored the way it will be read: input blocks under cell 0, output
        // blocks without a cell.
        store(node, c.block, c.stored, c.input ? std::optional<qint32>(0) : std::nullopt);
        psi::CATArray cats;
        psi::PMTArray pmts;
        psi::TSDTOtherSet set;
        const QString block = QLatin1String(c.block);
        // The reference type follows the end of the block name, as the loader expects. The rows
        // therefore fail because of the stored bytes and not because of a mismatched array.
        const PSITableRef ref = block.endsWith(QLatin1String("PMT")) ? PSITableRef(&pmts)
            : block.endsWith(QLatin1String("OtherSDT"))              ? PSITableRef(&set)
                                                                     : PSITableRef(&cats);
        QByteArray buffer(4096, '\0');
        const bool read = c.input ? LoadInputPSI(&inputTable, block, 0, node, ref, buffer, nullptr)
                                  : LoadOutputPSI(nullptr, block, 0, node, ref, buffer, nullptr);
        EXPECT_FALSE(read);
        ASSERT_EQ(sink.messages.size(), 1);
        EXPECT_EQ(sink.messages[0].Title, *c.title ? QString::fromLatin1(c.title) : node.Name);
        EXPECT_EQ(sink.messages[0].Text, QLatin1String(c.text));
    }
}

// Before the parse, an output table array is sized from the byte count
// (SDT, NIT, CAT) or from the program count of the output program table (PMT).
TEST_F(PSITransferTest, OutputArraysAreSizedBeforeTheParse)
{
    const TDevicenode mux = Node(QStringLiteral("Mux"));
    const TDevicenode muxScr = Node(QStringLiteral("MuxScr"));
    // Bytes of 0xFF hold no section, so the sizes checked below come from the byte count and not
    // from parsed content.
    const QByteArray emptySlots(2048, char(0xFF));

    store(mux, "MuxOutputSDT", emptySlots);
    psi::SDTArray sdts(3);
    QByteArray buffer(4096, '\0');
    ASSERT_TRUE(LoadOutputPSI(nullptr, QStringLiteral("MuxOutputSDT"), 0, mux, &sdts, buffer, nullptr));
    EXPECT_TRUE(sdts.empty());  // 2048 bytes: less than one 65536-byte unit

    store(mux, "MuxOutputNIT", emptySlots);
    psi::NITArray nits;
    // The previous load cut the buffer to the 2048 bytes it received. Since the buffer's size is
    // the size asked for, it is made anew before each load.
    buffer = QByteArray(4096, '\0');
    ASSERT_TRUE(LoadOutputPSI(nullptr, QStringLiteral("MuxOutputNIT"), 0, mux, &nits, buffer, nullptr));
    EXPECT_EQ(nits.size(), 1u);

    // Program count: 16 bits at byte 6 of the old multiplexer's table, at
    // byte 4 of the newer devices' table.
    const QByteArray oldTable = QByteArray::fromHex("0000010000000200");
    // Both counts are little-endian: 02 00 at byte 6 of the old table is 2 programs, 03 00 at byte
    // 4 of this one is 3. Each table holds zero at the other's offset, so reading the wrong layout
    // would give no entries.
    const QByteArray newTable = QByteArray::fromHex("0000010003000000");
    store(mux, "MuxOutputPMT", QByteArray(8192, char(0xFF)));
    psi::PMTArray pmts;
    buffer = QByteArray(8192, '\0');
    ASSERT_TRUE(LoadOutputPSI(&oldTable, QStringLiteral("MuxOutputPMT"), 0, mux, &pmts, buffer, nullptr));
    EXPECT_EQ(pmts.size(), 2u);

    store(muxScr, "MuxScrOutputPMT", QByteArray(8192, char(0xFF)));
    pmts.clear();
    buffer = QByteArray(8192, '\0');
    ASSERT_TRUE(LoadOutputPSI(&newTable, QStringLiteral("MuxScrOutputPMT"), 0, muxScr, &pmts, buffer, nullptr));
    EXPECT_EQ(pmts.size(), 3u);
}

TEST_F(PSITransferTest, OtherSdtBlockFillsTheSet)
{
    const TDevicenode node = Node(QStringLiteral("MuxScr"));
    // An SDT-other section without services (the CRC is not checked).
    store(node, "MuxScrOutputOtherSDT", QByteArray::fromHex("46F00C" "0020C10000" "0001FF" "00000000"));
    // The set keeps its own section count instead of being sized beforehand. The stored section is
    // 3 + 0x00C = 15 bytes, which is also the length the buffer ends up with.
    psi::TSDTOtherSet set;
    QByteArray buffer(10240, '\0');
    ASSERT_TRUE(LoadOutputPSI(nullptr, QStringLiteral("MuxScrOutputOtherSDT"), 0, node, &set, buffer, nullptr));
    EXPECT_EQ(calls(), QStringList{"Load MuxScrOutputOtherSDT 10240 -"});
    EXPECT_EQ(buffer.size(), 15);
    EXPECT_EQ(set.sectionCount, 1);
    EXPECT_EQ(set.sections[0].header.tableId(), 0x46);
}

TEST_F(PSITransferTest, ScramblerQuestionYesRepeats)
{
    const TDevicenode node = Node(QStringLiteral("Scr"));
    // The function is given "CAT" and loads block "ScrCAT". The armed failure hits one call, so
    // the repeat after Yes succeeds. The title ends in a space because no port name follows it.
    failNext(node.IP, QStringLiteral("Load"), QStringLiteral("ScrCAT"));
    sink.answers = {ResultYes};
    psi::CATArray cats;
    QByteArray buffer(184, '\0');
    ASSERT_TRUE(LoadScrPSI(QStringLiteral("CAT"), node, &cats, buffer, nullptr));
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_EQ(sink.messages[0].Title, node.Name + QLatin1Char(' '));
    EXPECT_EQ(sink.messages[0].Text, QStringLiteral("Can Not LoadCAT!Retry?"));
    EXPECT_EQ(calls(true), (QStringList{"Load ScrCAT 184 - fail", "Load ScrCAT 184 - ok"}));
    EXPECT_EQ(cats.size(), 1u);
}

TEST_F(PSITransferTest, SetDeviceSectionReportsItsOutcome)
{
    const TDevicenode node = Node(QStringLiteral("Qam"));
    // Null sections are still sent, as a block of size 0, and a null port leaves the index out.
    // The call succeeds and ends with "Free".
    EXPECT_TRUE(SetDeviceSection(node, nullptr, nullptr));
    EXPECT_EQ(calls(), QStringList{"Set Section 0 -"});
    EXPECT_EQ(sink.statuses(), (QStringList{"SettingSection", "Free"}));

    // No and Cancel both leave the sections unsent: never "Free".
    for (const int answer : {int(ResultNo), int(ResultCancel)}) {
        // The sink, the journal and the queued answers belong to the fixture and outlive a pass of
        // the loop, so they are reset before the second answer is tried.
        sink.progress.clear();
        sink.messages.clear();
        clearJournal();
        failNext(node.IP, QStringLiteral("Set"), QStringLiteral("Section"));
        sink.answers = {answer};
        const QByteArray sections(40, '\x42');
        qint32 port = 0;
        EXPECT_FALSE(SetDeviceSection(node, &sections, &port)) << answer;
        ASSERT_EQ(sink.messages.size(), 1);
        EXPECT_EQ(sink.messages[0].Text, PSITransferTexts::NoSetSection);
        EXPECT_EQ(sink.statuses(), (QStringList{"SettingSection", "UnFinish"})) << answer;
        EXPECT_EQ(calls(true), QStringList{"Set Section 40 0 fail"});
    }
}

TEST_F(PSITransferTest, AStoppedTransferMakesNoCall)
{
    const TDevicenode node = Node(QStringLiteral("Mux"));
    const StopFlag stop = MakeStopFlag();
    // The flag is raised before the load starts. Unlike a failed load this one asks nothing: it
    // returns false without touching the device or the sink.
    stop->store(true);
    psi::CATArray cats;
    QByteArray buffer(184, '\0');
    EXPECT_FALSE(LoadOutputPSI(nullptr, QStringLiteral("MuxOutputCAT"), 0, node, &cats, buffer, nullptr, stop));
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_TRUE(sink.messages.isEmpty());
}

TEST(PSIKind, FromBlockName)
{
    // The kind follows from the table name at the end, whatever device prefix stands before it,
    // and even without one as in "OutputSDT". A block that names no table gives 0.
    const std::pair<const char *, int> cases[] = {
        {"MuxOutputPAT", 1}, {"NewMuxInputSDT", 2}, {"IPEncOutputNIT", 4}, {"MuxScrInputCAT", 7},
        {"MuxOutputPMT", 9}, {"OutputSDT", 2},      {"OutputCAT", 7},      {"MuxParam", 0},
    };
    for (const auto &[name, kind] : cases)
        EXPECT_EQ(PSIKindOfBlock(QString::fromLatin1(name)), kind) << name;
}
