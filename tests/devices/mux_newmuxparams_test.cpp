#include "devices/mux/muxtexts.h"
#include "devices/mux/newmuxparams.h"

#include "core/messages/mainmessages.h"
#include "psi/sectionbuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace mux;

namespace {

struct Recorder {
    QStringList informed;
    QStringList asked;
    bool answer = false;
    ApplyDialogs dialogs()
    {
        return {[this](const QString &title, const QString &text, int) { informed << title + QLatin1Char('|') + text; },
                [this](const QString &title, const QString &text) {
                    asked << title + QLatin1Char('|') + text;
                    return answer;
                },
                QStringLiteral("Mux 1")};
    }
};

// Grid messages of the core go through the main window's sink.
class NullSink : public MainWindowSink {
public:
    int showMessageBox(const TMessageBoxRequest &r) override
    {
        texts << r.Text;
        return ResultOk;
    }
    void showProgress(const TProgressReport &) override {}
    void refreshNode(TDevicenode *) override {}
    void addLogRecord(const LogRecordVariant &, quint8) override {}
    QStringList texts;
};

GridRows lutRows(std::initializer_list<QStringList> data)
{
    GridRows rows{{"Number", "InputPort", "Input PID", "Output PID"}};
    for (const QStringList &r : data)
        rows.append(r);
    return rows;
}

ApplyRequest request(int outputs = 2)
{
    ApplyRequest r;
    r.outputCount = outputs;
    r.inputCount = 10;
    r.param = QByteArray(outputs == 2 ? 136 : 368, '\0');
    for (int p = 0; p < outputs; ++p) {
        PortParam param;
        param.bitrate = 38000;
        param.intervals = {1, 1, 1, 1};
        EXPECT_TRUE(WritePortParam(r.param, p, param));
        r.controls[std::size_t(p)] = ControlsOf(param);
        r.lutGrids[std::size_t(p)] = lutRows({{"1", "", "", ""}});
    }
    return r;
}

} // namespace

TEST(MuxNewMuxParams, PortParamFieldsAndUntouchedBytes)
{
    QByteArray block(136, '\x5A');
    const PortParam p{45000, 1, 0x0B, {1, 2, 3, 5}};
    ASSERT_TRUE(WritePortParam(block, 1, p));
    EXPECT_EQ(ReadPortParam(block, 1), p);
    for (int at : {68 + 5, 68 + 7, 68 + 12, 68 + 67, 0})
        EXPECT_EQ(block[at], '\x5A') << at;
    EXPECT_FALSE(WritePortParam(block, 2, p));
    EXPECT_FALSE(ReadPortParam(block, 2).has_value());
}

// Values a port's sheet cannot show (list bytes without an item, a
// bitrate longer than its field) are kept: an Apply without an edit sends
// the parameter block it loaded.
TEST(MuxNewMuxParams, UnchangedApplyKeepsValuesTheSheetCannotShow)
{
    const struct {
        PortParam stored;
        int packetLength;
        std::array<int, 4> intervals;
        QStringList informed;
    } cases[] = {
        {{38000, 2, 0x0F, {0, 6, 9, 255}}, -1, {-1, -1, -1, -1}, {}},
        {{38000, 255, 0x0F, {1, 5, 6, 3}}, -1, {0, 4, -1, 2}, {}},
        {{1234567, 1, 0x0F, {1, 1, 1, 1}}, 1, {0, 0, 0, 0},
         {QStringLiteral("|OutputPort 1 Output Bitrate: Exceed Value Range:1000~50000!")}},
    };
    for (const auto &c : cases) {
        Recorder rec;
        ApplyRequest r = request();
        ASSERT_TRUE(WritePortParam(r.param, 0, c.stored));
        r.controls[0] = ControlsOf(c.stored);
        EXPECT_EQ(r.controls[0].bitrate, QString::number(c.stored.bitrate));
        EXPECT_EQ(r.controls[0].packetLength, c.packetLength);
        EXPECT_EQ(r.controls[0].intervals, c.intervals);
        auto tables = std::make_unique<NewMuxTables>();
        tables->reset();
        const ApplyResult res = PrepareApply(r, *tables, rec.dialogs());
        ASSERT_TRUE(res.ok);
        EXPECT_EQ(res.data.param.toHex(), r.param.toHex());
        EXPECT_EQ(rec.informed, c.informed);
        EXPECT_EQ(res.bitrateTexts[0], QString::number(c.stored.bitrate));
    }
}

TEST(MuxNewMuxParams, LutEntriesRoundTripAndFillTheirPortGrid)
{
    const std::vector<LutEntry> entries = {{0, 1, 100, 200}, {9, 0, 8191, 17}, {2, 1, 300, 400}};
    const QByteArray bytes = EncodeLut(entries);
    ASSERT_EQ(bytes.size(), 18);
    EXPECT_EQ(bytes.mid(6, 6), QByteArray::fromHex("0900ff1f1100"));
    EXPECT_EQ(DecodeLut(bytes + QByteArray(5, '\0')), entries); // a partial record is ignored
    const GridRows port1 = LutGridRows(entries, 1);
    ASSERT_EQ(port1.size(), 3);
    EXPECT_EQ(port1[1], (QStringList{"1", "ASI 1", "100", "200"}));
    EXPECT_EQ(port1[2], (QStringList{"2", "ASI 3", "300", "400"}));
    EXPECT_EQ(LutGridRows(entries, 3).size(), 2); // one empty row
    EXPECT_EQ(LutPortPickList(10).size(), 10);
    EXPECT_EQ(LutPortPickList(16).last(), QStringLiteral("ASI 16"));
    EXPECT_TRUE(LutPortPickList(8).isEmpty());
}

TEST(MuxNewMuxParams, LutCellChecksAndDelete)
{
    // One message per refused cell, in grid order.
    GridRows rows = lutRows({{"1", "ASI 1", "9000", "12"}, {"2", "ASI 2", "x", ""}});
    EXPECT_EQ(CheckLutCellMessages(rows),
              (QStringList{QStringLiteral("Exceed ValueRange 0~8191"), QStringLiteral("Param Format Error")}));
    EXPECT_EQ(rows[1][2], QStringLiteral("0"));
    EXPECT_EQ(rows[2][2], QStringLiteral("0"));
    EXPECT_EQ(rows[2][3], QString());
    GridRows fine = lutRows({{"1", "ASI 1", "8191", "0"}});
    EXPECT_TRUE(CheckLutCellMessages(fine).isEmpty());

    GridRows four = lutRows({{"1", "a", "1", "1"}, {"2", "b", "2", "2"}, {"3", "c", "3", "3"}, {"4", "d", "4", "4"}});
    DeleteLutRow(four, 2);
    ASSERT_EQ(four.size(), 4);
    EXPECT_EQ(four[2], (QStringList{"2", "c", "3", "3"}));
    EXPECT_EQ(four[3][0], QStringLiteral("3"));
    GridRows one = lutRows({{"1", "ASI 1", "5", "6"}});
    DeleteLutRow(one, 1);
    EXPECT_EQ(one, lutRows({{"1", "", "", ""}}));
}

TEST(MuxNewMuxParams, BitrateChecksOnApplyAndOnLeave)
{
    const struct {
        const char *text;
        bool stored;
    } cases[] = {{"1000", true}, {"50000", true}, {"999", false}, {"50001", false}, {"12a", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        auto tables = std::make_unique<NewMuxTables>();
        tables->reset();
        ApplyRequest req = request();
        req.controls[1].bitrate = QString::fromLatin1(c.text);
        Recorder rec;
        const ApplyResult res = PrepareApply(req, *tables, rec.dialogs());
        ASSERT_TRUE(res.ok); // a refused bitrate does not stop the apply
        const uint32_t expected = c.stored ? QString::fromLatin1(c.text).toUInt() : 38000u;
        EXPECT_EQ(ReadPortParam(res.data.param, 1)->bitrate, expected);
        EXPECT_EQ(res.bitrateTexts[1], QString::number(expected));
        EXPECT_EQ(rec.informed.size(), c.stored ? 0 : 1);
    }
    EXPECT_FALSE(CheckBitrateOnLeave(QStringLiteral("200000")).has_value());
    EXPECT_EQ(CheckBitrateOnLeave(QStringLiteral("200001")), QStringLiteral("Output Bitrate:Exceed ValueRange 0~200000"));
    EXPECT_EQ(CheckBitrateOnLeave(QStringLiteral("x")), QStringLiteral("Output Bitrate:Param Format Error"));
}

// A parameter block too short for port 2 cannot carry what its page shows:
// the apply stops instead of sending the block without it.
TEST(MuxNewMuxParams, ApplyStopsAtAParameterBlockTooShortForAPort)
{
    auto tables = std::make_unique<NewMuxTables>();
    tables->reset();
    ApplyRequest req = request();
    req.param.truncate(100);
    Recorder rec;
    const ApplyResult res = PrepareApply(req, *tables, rec.dialogs());
    EXPECT_FALSE(res.ok);
    EXPECT_EQ(rec.informed, QStringList{QStringLiteral("OutputPort2|Error Data Format")});
}

TEST(MuxNewMuxParams, ApplyReadsTheLookupGridsOfTheOutputPorts)
{
    NullSink sink;
    SetMainWindowSink(&sink);
    auto tables = std::make_unique<NewMuxTables>();
    tables->reset();
    ApplyRequest req = request();
    // A PID above 8191 the device holds goes back as it came: the Apply
    // carrying programs and PSI is not stopped by it.
    req.lutGrids[1] = lutRows({{"1", " ASI 3 ", "100", "200"}, {"2", "ASI 10", "5", "6"}, {"3", "ASI 1", "9000", "8500"}});
    req.lutGrids[2] = lutRows({{"1", "ASI 1", "1", "2"}}); // port 3 of a two-output device: not read
    Recorder rec;
    ApplyResult res = PrepareApply(req, *tables, rec.dialogs());
    ASSERT_TRUE(res.ok);
    EXPECT_EQ(DecodeLut(res.data.lut), (std::vector<LutEntry>{{2, 1, 100, 200}, {9, 1, 5, 6}, {0, 1, 9000, 8500}}));
    EXPECT_EQ(res.data.outputBlocks.size(), 2);
    EXPECT_EQ(res.data.changeMask, 0u); // no PSI table loaded
    EXPECT_EQ(res.outputs[0].length(), 8);
    EXPECT_EQ(tables->outputs[0].length(), 0); // the window takes them when the send starts

    // Empty grids only: no entries.
    res = PrepareApply(request(), *tables, rec.dialogs());
    EXPECT_TRUE(res.ok);
    EXPECT_TRUE(res.data.lut.isEmpty());

    // A refused grid stops the apply and leaves the tables alone.
    const struct {
        const char *name;
        GridRows rows;
        QString message;
    } refusals[] = {
        {"empty cell", lutRows({{"1", "ASI 1", "", "2"}}), {}},
        {"not a number", lutRows({{"1", "ASI 1", "1a", "2"}}), QStringLiteral("Lut|ParamFormatError")},
        {"above 16 bits", lutRows({{"1", "ASI 1", "65536", "2"}}), QStringLiteral("Lut|ParamFormatError")},
    };
    for (const auto &c : refusals) {
        SCOPED_TRACE(c.name);
        auto fresh = std::make_unique<NewMuxTables>();
        fresh->reset();
        ApplyRequest bad = request();
        bad.lutGrids[0] = c.rows;
        Recorder r;
        sink.texts.clear();
        EXPECT_FALSE(PrepareApply(bad, *fresh, r.dialogs()).ok);
        EXPECT_EQ(fresh->outputs[0].length(), 0);
        if (c.message.isEmpty())
            EXPECT_EQ(sink.texts.size(), 1);
        else
            EXPECT_EQ(r.informed, QStringList{c.message});
    }
    SetMainWindowSink(nullptr);
}

// PMTs out of step with the port's table (a step the device took in part)
// are no dead end: the Apply sends PMTs built from the table, and the
// window takes them with the sections.
TEST(MuxNewMuxParams, PmtsOutOfStepGoOutBuiltFromTheTable)
{
    auto tables = std::make_unique<NewMuxTables>();
    tables->reset();
    tables->outputPsi[1].pmtLoaded = true;
    OutputTSTable &out = tables->outputs[1];
    out.setUsed(0, true);
    (void)out.setSlotU16(0, ProgramSlot::OutputProgramNumber, 7);
    (void)out.setSlotU16(0, ProgramSlot::PmtPid, 0x200);
    out.setProgramCount(1);
    Recorder rec;
    const ApplyResult r = PrepareApply(request(), *tables, rec.dialogs());
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(rec.informed.isEmpty()) << rec.informed.join(',').toStdString();
    EXPECT_TRUE(r.data.changeMask & (SendBit::PMT << 4));
    ASSERT_TRUE(r.pmtsInStep[1]);
    ASSERT_EQ(r.pmtsInStep[1]->pmt.size(), 1u);
    EXPECT_EQ(r.pmtsInStep[1]->pmt.front().header.idField(), 7);
    EXPECT_FALSE(r.pmtsInStep[0]);
}

// An output table that cannot be built stops the apply, and the operator is
// told which table: nothing is sent in silence.
TEST(MuxNewMuxParams, AnUnbuildableTableStopsTheApplyAndIsTold)
{
    auto tables = std::make_unique<NewMuxTables>();
    tables->reset();
    OutputPortPsi &psi = tables->outputPsi[1];
    psi.catLoaded = true;
    ASSERT_TRUE(psi::InitDeviceSection(psi.cat, 0x01, 0));
    // A section_length that counts a descriptor the section does not hold.
    psi.cat.front().header.setSectionLength(15);
    Recorder rec;
    EXPECT_FALSE(PrepareApply(request(), *tables, rec.dialogs()).ok);
    EXPECT_EQ(rec.informed, QStringList{QStringLiteral("CAT|Can not Build Section")});
}

// An output program block longer than its 16-bit Length word can count is
// not sent with a wrapped length: the apply stops and names the port.
TEST(MuxNewMuxParams, AnOutputBlockPastItsLengthWordStopsTheApply)
{
    auto tables = std::make_unique<NewMuxTables>();
    tables->reset();
    OutputTSTable &out = tables->outputs[1];
    for (int s = 0; s < 43; ++s) {
        out.setUsed(s, true);
        out.setPidCount(s, 80);
    }
    out.setProgramCount(43);
    const OutputTSTable before = out;
    Recorder rec;
    EXPECT_FALSE(PrepareApply(request(), *tables, rec.dialogs()).ok);
    EXPECT_EQ(rec.informed, QStringList{QStringLiteral("OutputPort2|ExceedLengthLimit 65535")});
    EXPECT_EQ(tables->outputs[1], before);
}

// An output port whose program block did not read holds the fresh table,
// not the device's: nothing of it is prepared (its PMT, which would not match
// the fresh table's count, is not even built), every other port is, with the
// parameters and the lookup table, and each unread port is named.
TEST(MuxNewMuxParams, AnOutputTableThatDidNotReadIsLeftOutOfTheApply)
{
    const std::vector<std::vector<int>> cases{{0}, {1}, {0, 1}};
    for (const std::vector<int> &unread : cases) {
        auto tables = std::make_unique<NewMuxTables>();
        tables->reset();
        QStringList told;
        for (int p = 0; p < 2; ++p) {
            tables->outputPsi[std::size_t(p)].catLoaded = true;
            tables->outputPsi[std::size_t(p)].pmtLoaded = true;
        }
        for (int p : unread) {
            tables->outputUnread[std::size_t(p)] = true;
            tables->outputs[std::size_t(p)].setProgramCount(1);
            told << QStringLiteral("Mux 1|ErrorInSettingParam\r\nNewMuxOneOutputTS OutputPort%1").arg(p + 1);
        }
        ApplyRequest req = request();
        req.lutGrids[0] = lutRows({{"1", "ASI 2", "100", "200"}});
        Recorder rec;
        const ApplyResult result = PrepareApply(req, *tables, rec.dialogs());
        const QString which = QStringLiteral("unread %1").arg(unread.size() == 2 ? 3 : unread[0] + 1);
        ASSERT_TRUE(result.ok) << which.toStdString();
        EXPECT_EQ(rec.informed, told) << which.toStdString();
        EXPECT_EQ(result.data.param, req.param);
        EXPECT_EQ(DecodeLut(result.data.lut), (std::vector<LutEntry>{{1, 0, 100, 200}}));
        ASSERT_EQ(result.data.outputBlocks.size(), 2);
        for (int p = 0; p < 2; ++p) {
            const bool left = std::find(unread.begin(), unread.end(), p) != unread.end();
            EXPECT_EQ(result.data.outputBlocks[p].isEmpty(), left) << which.toStdString() << " port " << p;
            EXPECT_EQ((result.data.changeMask >> (4 * p)) & 0xFu, left ? 0u : 0x3u) << which.toStdString();
        }
        const OperationArgs args = MakeSetNewMuxArgs(result.data);
        EXPECT_EQ(std::get<QList<QByteArray>>(args.data[1]).size(), 2);
    }
}

// Lookup entries of output ports whose grids are not read go back as they
// came: an Apply without an edit keeps every entry the device holds.
TEST(MuxNewMuxParams, LutEntriesOfPortsWithoutAGridAreKept)
{
    const std::vector<LutEntry> stored = {{0, 0, 100, 200}, {1, 2, 101, 201}, {2, 1, 102, 202}, {3, 7, 103, 203}};
    ApplyRequest req = request(2);
    req.storedLut = EncodeLut(stored);
    for (int p = 0; p < 2; ++p)
        req.lutGrids[std::size_t(p)] = LutGridRows(stored, p);
    auto tables = std::make_unique<NewMuxTables>();
    tables->reset();
    Recorder rec;
    const ApplyResult r = PrepareApply(req, *tables, rec.dialogs());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(DecodeLut(r.data.lut),
              (std::vector<LutEntry>{{0, 0, 100, 200}, {2, 1, 102, 202}, {1, 2, 101, 201}, {3, 7, 103, 203}}));

    // On a four-output device port 3's entry is read from its grid.
    req = request(4);
    req.storedLut = EncodeLut(stored);
    for (int p = 0; p < 4; ++p)
        req.lutGrids[std::size_t(p)] = LutGridRows(stored, p);
    const ApplyResult four = PrepareApply(req, *tables, rec.dialogs());
    ASSERT_TRUE(four.ok);
    EXPECT_EQ(DecodeLut(four.data.lut),
              (std::vector<LutEntry>{{0, 0, 100, 200}, {2, 1, 102, 202}, {1, 2, 101, 201}, {3, 7, 103, 203}}));
}

TEST(MuxNewMuxParams, SetNewMuxArgumentsAndBackupInputBits)
{
    auto tables = std::make_unique<NewMuxTables>();
    tables->reset();
    tables->outputPsi[0].catLoaded = true; // an empty CAT builds to nothing but is still sent
    tables->inputPsi[2].patBytes = QByteArray("pat2");
    ApplyRequest req = request(4);
    req.fromBackup = true;
    req.inputCount = 10;
    req.inputBlock = QByteArray("abc");
    Recorder rec;
    const ApplyResult res = PrepareApply(req, *tables, rec.dialogs());
    ASSERT_TRUE(res.ok);
    EXPECT_EQ(res.data.changeMask, 0x03FF0001u);
    const OperationArgs a = MakeSetNewMuxArgs(res.data);
    EXPECT_EQ(a.operation, QStringLiteral("SetNewMux"));
    ASSERT_TRUE(OpBlocks(a.data[1]));
    EXPECT_EQ(OpBlocks(a.data[1])->size(), 4);
    EXPECT_EQ(*OpBlock(a.table[7]), QByteArray("abc"));
    // The input PAT buffers go to the thread beside the CAT and PMT ones.
    ASSERT_TRUE(OpBlocks(a.table[5]));
    EXPECT_EQ(OpBlocks(a.table[5])->size(), tables->inputPsi.size());
    EXPECT_EQ(OpBlocks(a.table[5])->at(2), QByteArray("pat2"));
    EXPECT_EQ(OpBlock(a.table[11])->size(), 368);
    EXPECT_EQ(a.changeMask, res.data.changeMask);
}

// A lookup row owns its output PID on its port: a row onto a program's
// PID stops the Apply as a lookup refusal (its "UnFinish"), naming both;
// the same row on the other port, or a row clear of every owner, goes out.
// The lookup table goes out before the parameters: a row onto 17 is refused
// while the device's block still sends the SDT, though the sheet's box is off.
TEST(MuxNewMuxParams, ALookupRowMeetsTheTableTheDeviceStillSends)
{
    NullSink sink;
    SetMainWindowSink(&sink);
    auto tables = std::make_unique<NewMuxTables>();
    tables->reset();
    const struct {
        const char *name;
        bool heldSdt, sheetSdt, ok;
    } cases[] = {{"off on both", false, false, true},
                 {"off on the sheet, still sent", true, false, false},
                 {"ticked on the sheet", false, true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ApplyRequest req = request();
        PortParam held = *ReadPortParam(req.param, 0);
        held.enables = c.heldSdt ? 0x0F : 0x07;
        ASSERT_TRUE(WritePortParam(req.param, 0, held));
        req.controls[0].enables[3] = c.sheetSdt;
        req.lutGrids[0] = lutRows({{"1", "ASI 1", "17", "17"}});
        Recorder rec;
        const ApplyResult res = PrepareApply(req, *tables, rec.dialogs());
        EXPECT_EQ(res.ok, c.ok);
        EXPECT_EQ(res.lutRefused, !c.ok);
    }
    SetMainWindowSink(nullptr);
}

TEST(MuxNewMuxParams, ALookupRowOntoAProgramPidStopsTheApply)
{
    NullSink sink;
    SetMainWindowSink(&sink);
    auto tables = std::make_unique<NewMuxTables>();
    tables->reset();
    OutputTSTable &out = tables->outputs[0];
    out.setUsed(0, true);
    out.setProgramCount(1);
    EXPECT_TRUE(out.setSlotU16(0, OutputSlot::PmtPid, 257));
    const struct {
        int port;
        const char *outputPid;
        bool ok;
    } cases[] = {{0, "257", false}, {1, "257", true}, {0, "300", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.outputPid) + " on port " + std::to_string(c.port));
        sink.texts.clear();
        ApplyRequest req = request();
        req.lutGrids[std::size_t(c.port)] = lutRows({{"1", "ASI 1", "4000", c.outputPid}});
        Recorder rec;
        const ApplyResult res = PrepareApply(req, *tables, rec.dialogs());
        EXPECT_EQ(res.ok, c.ok);
        EXPECT_EQ(res.lutRefused, !c.ok);
        if (c.ok)
            continue;
        ASSERT_EQ(sink.texts, QStringList{QStringLiteral("Conflict With Other PID!")});
    }
    SetMainWindowSink(nullptr);
}
