// The multiplexer-scrambler family's windows across steps on the stand-in:
// what one step leaves is the next step's start. A reload shows what the
// device holds and changes nothing; the "as stored" baselines follow what
// the device took; a step that did not go through leaves the device's
// blocks with the operator's unsent edits on top.

#include "core/windows/backupcommands.h"
#include "devices/muxscr/muxscrparams.h"
#include "core/windows/deviceopen.h"
#include "devices/registry.h"
#include "devices/muxscr/ipencmuxparam.h"
#include "devices/muxscr/ipencmuxwindow.h"
#include "devices/common/tsoverippage.h"
#include "devices/muxscr/ipencwindow.h"
#include "devices/muxscr/muxscrcapage.h"
#include "devices/muxscr/muxscrencmodpage.h"
#include "devices/muxscr/muxscrparams.h"
#include "devices/muxscr/muxscrparamspage.h"
#include "devices/muxscr/muxscrparamspages.h"
#include "devices/muxscr/muxscrscrambletree.h"
#include "devices/muxscr/muxscrtrees.h"
#include "devices/muxscr/muxscrwindow.h"
#include "devices/scrambler/scrtexts.h"
#include "tests/devices/support/muxscrblocks.h"
#include "tests/devices/support/muxscrfixtures.h"
#include "tests/devices/support/muxscrsteps.h"
#include "tests/devices/support/windowtestsupport.h"
#include "widgets/impstringgrid.h"
#include "widgets/xtreeview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>

using namespace muxscrsteps;

class MuxScrStepsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(windowtest::StartStandIn(m_dir, m_sink));
        RegisterAllDeviceWindows();
    }
    void init();
    void cleanup();
    void reloadAfterAScrambledApplyChangesNothing();
    void storedClashesFollowWhatTheDeviceTook_data();
    void storedClashesFollowWhatTheDeviceTook();
    void aStepNotGoneThroughLeavesTheDevicesBlockAndTheEdit_data();
    void aStepNotGoneThroughLeavesTheDevicesBlockAndTheEdit();
    void aGivenUpBackupApplyLeavesTheDevicesBlocks();
    void aGivenUpBackupApplyLeavesTheFilesACListToGo_data();
    void aGivenUpBackupApplyLeavesTheFilesACListToGo();
    void aRefusedEcmPidNamesItsProgram();
    void theProgramPageKeepsAnUnsentScrambling();
    void aDeletedLookupRowsPidGoesToAChannelInOneApply();
    void channelUseWordKeptUnlessABoxIsClicked_data();
    void channelUseWordKeptUnlessABoxIsClicked();
    void aGivenUpPmtSetLeavesAWayOn_data();
    void aGivenUpPmtSetLeavesAWayOn();
    void theModulatorPageFollowsAReadBacksIFMode_data();
    void theModulatorPageFollowsAReadBacksIFMode();
    void aBackupApplysCutReadBackLeavesNoFileBlockAsTheDevices_data();
    void aBackupApplysCutReadBackLeavesNoFileBlockAsTheDevices();
    void aProtocolWithoutAnItemGoesBackAsShownAfterAGivenUpBackupApply();
    void anIPEncoderMultiplexersCutReadBackLeavesNoFileBlock();

private:
    TFrmMuxSCR *openMuxScr(uint32_t capability);

    QTemporaryDir m_dir;
    ReloadingSink m_sink;
    QMdiArea *m_area = nullptr;
    QList<OperationArgs> m_started;
    windowtest::Records m_records;
};

void MuxScrStepsTest::init()
{
    QVERIFY(SimControl(R"({"cmd":"reset","wipeState":true})"));
    m_area = windowtest::NewWindowArea(m_started);
    m_sink = {};
}

void MuxScrStepsTest::cleanup() { QVERIFY(windowtest::CloseWindowArea(m_area)); }

TFrmMuxSCR *MuxScrStepsTest::openMuxScr(uint32_t capability)
{
    TDevicenode *record = m_records.keep(SimMuxScrNode(capability));
    return windowtest::OpenFromStandIn<TFrmMuxSCR>(record);
}

// Capability 0x1114: the programs of "ENC IN 1" added and applied, an AC
// row (1, 0A0B) taken, the first program scrambled on channel 1 with AC
// index 1 and ECM PID 4321, then "Apply " three times with nothing between.
void MuxScrStepsTest::reloadAfterAScrambledApplyChangesNothing()
{
    TFrmMuxSCR *w = openMuxScr(0x1114);
    QVERIFY(w);
    const QString ip = w->deviceNode()->IP;
    AddPortPrograms(w, 0);
    QVERIFY(PressApply(w));
    QVERIFY(windowtest::Settled());
    QCOMPARE(m_sink.reloads, 1);
    w = Current(w);
    QVERIFY(w);
    QVERIFY(TakeACRow(w, QStringLiteral("1"), QStringLiteral("0A0B")));
    QVERIFY(ScrambleFirstProgram(w, 1, 0, QStringLiteral("4321")));
    m_sink.messages.clear();

    QList<QByteArray> held;
    for (int press = 0; press < 3; ++press) {
        w = qobject_cast<TFrmMuxSCR *>(DeviceWindowOf(w->deviceNode()));
        QVERIFY(w);
        QVERIFY(PressApply(w));
        QVERIFY(windowtest::Settled());
        held.append(DeviceOutput(ip));
    }
    QCOMPARE(m_sink.reloads, 4);
    QCOMPARE(m_sink.messages, QStringList());
    // The program went out scrambled and stays so.
    QVERIFY(held[0].contains(QByteArray::fromHex("09040b0010e1")));
    QCOMPARE(held[1], held[0]);
    QCOMPARE(held[2], held[0]);
    w = qobject_cast<TFrmMuxSCR *>(DeviceWindowOf(w->deviceNode()));
    QVERIFY(w);
    QCOMPARE(TXTreeView::StateIndex(FirstProgramNode(w)), 2);
}

void MuxScrStepsTest::storedClashesFollowWhatTheDeviceTook_data()
{
    QTest::addColumn<bool>("wholeApply");
    QTest::newRow("Apply Parameters") << false;
    QTest::newRow("Apply  given up after the parameter block") << true;
}

// Channel 1's EMM PID stored on the first program's PMT PID 257 is the
// device's clash; once the device took 7000 in its place, 257 is a new
// clash again and is refused, as a window opened afresh refuses it.
void MuxScrStepsTest::storedClashesFollowWhatTheDeviceTook()
{
    QFETCH(bool, wholeApply);
    TFrmMuxSCR *w = openMuxScr(0x1114);
    QVERIFY(w);
    TDevicenode *record = w->deviceNode();
    AddPortPrograms(w, 0);
    QCOMPARE(w->data().output().pmtPid(0), uint16_t(257));
    QVERIFY(PressApply(w));
    QVERIFY(windowtest::Settled());
    QVERIFY(StoreChannelEmmPid(record->IP, 1, 257));
    m_sink.messages.clear();
    w = windowtest::OpenFromStandIn<TFrmMuxSCR>(record);
    QVERIFY(w);
    QCOMPARE(m_sink.messages.size(), 1);
    QVERIFY(m_sink.messages[0].contains(QStringLiteral("Conflict With Other PID!")));

    QLineEdit *emm = Pages(w)->scrBasicPage()->channelPage(1)->emmPidEdit();
    emm->setText(QStringLiteral("7000"));
    if (wholeApply) {
        QVERIFY(SimControl(qPrintable(
            QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","block":"MuxScrAllProg"})").arg(record->IP))));
        m_sink.answer = ResultNo;
        QVERIFY(PressApply(w));
    } else {
        QVERIFY(Pages(w)->applyParameters());
    }
    QVERIFY(windowtest::Settled());
    QCOMPARE(DeviceChannelEmmPid(record->IP, 1), uint16_t(7000));
    w = Current(w);
    QVERIFY(w);

    m_sink.messages.clear();
    Pages(w)->scrBasicPage()->channelPage(1)->emmPidEdit()->setText(QStringLiteral("257"));
    QVERIFY(!Pages(w)->applyParameters());
    QVERIFY(windowtest::Settled());
    QCOMPARE(m_sink.messages.size(), 1);
    QVERIFY2(m_sink.messages[0].contains(QStringLiteral("Conflict With Other PID!")), qPrintable(m_sink.messages[0]));
    QCOMPARE(DeviceChannelEmmPid(record->IP, 1), uint16_t(7000));
}

void MuxScrStepsTest::aStepNotGoneThroughLeavesTheDevicesBlockAndTheEdit_data()
{
    QTest::addColumn<bool>("answerLost");
    QTest::newRow("answer lost") << true;
    QTest::newRow("refused") << false;
}

// "Apply Parameters" with the output bitrate edited, its parameter block's
// Set failing and the retry answered No: the window holds the device's
// block (the new one when the device took it), a backup saved then writes
// it, and the page keeps the edit, which the next Apply sends.
void MuxScrStepsTest::aStepNotGoneThroughLeavesTheDevicesBlockAndTheEdit()
{
    QFETCH(bool, answerLost);
    TFrmMuxSCR *w = openMuxScr(0x1114);
    QVERIFY(w);
    const QString ip = w->deviceNode()->IP;
    const QByteArray before = windowtest::LoadFromStandIn("MuxScrParam", ip, 68);
    Pages(w)->scrBasicPage()->bitrateEdit()->setText(QStringLiteral("12345"));
    QVERIFY(SimControl(qPrintable(
        QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","block":"MuxScrParam","answerLost":%2})")
            .arg(ip, answerLost ? QStringLiteral("true") : QStringLiteral("false")))));
    m_sink.answer = ResultNo;
    QVERIFY(Pages(w)->applyParameters());
    QVERIFY(windowtest::Settled());
    const QByteArray held = windowtest::LoadFromStandIn("MuxScrParam", ip, 68);
    QCOMPARE(held != before, answerLost);
    QCOMPARE(w->data().param, held);
    const QString path = m_dir.filePath(QStringLiteral("given-up.bac"));
    QVERIFY(SaveBackupFile(w, *w->deviceNode(), path));
    QVERIFY(windowtest::Settled());
    QCOMPARE(BackupParam(path), held);
    QCOMPARE(Pages(w)->scrBasicPage()->bitrateEdit()->text(), QStringLiteral("12345"));

    QVERIFY(Pages(w)->applyParameters());
    QVERIFY(windowtest::Settled());
    QCOMPARE(muxscr::DecodeMuxScrParam(windowtest::LoadFromStandIn("MuxScrParam", ip, 68))->OutputBitrate,
             quint32(12345));
}

// A window opened from a backup file whose "Apply  Backup Parameters" is
// given up at its first block: every block it did not get through holds
// the device's values, not the file's; the pages still show the file's.
void MuxScrStepsTest::aGivenUpBackupApplyLeavesTheDevicesBlocks()
{
    TFrmMuxSCR *w = openMuxScr(0x1114);
    QVERIFY(w);
    TDevicenode *record = w->deviceNode();
    const QString path = m_dir.filePath(QStringLiteral("file.bac"));
    Pages(w)->scrBasicPage()->bitrateEdit()->setText(QStringLiteral("23456"));
    QVERIFY(Pages(w)->applyParameters());
    QVERIFY(windowtest::Settled());
    QVERIFY(SaveBackupFile(w, *record, path));
    QVERIFY(windowtest::Settled());
    Pages(w)->scrBasicPage()->bitrateEdit()->setText(QStringLiteral("34567"));
    QVERIFY(Pages(w)->applyParameters());
    QVERIFY(windowtest::Settled());
    const QByteArray device = windowtest::LoadFromStandIn("MuxScrParam", record->IP, 68);
    QVERIFY(BackupParam(path) != device);

    QVERIFY(OpenDeviceFromBackup(record, path));
    QVERIFY(windowtest::Settled());
    w = Current(w);
    QVERIFY(w && w->fromBackup());
    QCOMPARE(w->data().param, BackupParam(path));
    QVERIFY(SimControl(qPrintable(
        QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","block":"MuxScrAllEncParam"})").arg(record->IP))));
    m_sink.answer = ResultNo;
    QVERIFY(Pages(w)->applyBackup());
    QVERIFY(windowtest::Settled());
    w = Current(w);
    QVERIFY(w);
    QCOMPARE(windowtest::LoadFromStandIn("MuxScrParam", record->IP, 68), device);
    QCOMPARE(w->data().param, device);
    QCOMPARE(w->data().encParam.value_or(QByteArray()),
             windowtest::LoadFromStandIn("MuxScrAllEncParam", record->IP, 2592));
    QCOMPARE(Pages(w)->scrBasicPage()->bitrateEdit()->text(), QStringLiteral("23456"));
}

void MuxScrStepsTest::aGivenUpBackupApplyLeavesTheFilesACListToGo_data()
{
    QTest::addColumn<QString>("block");
    for (const char *block : {"MuxScrAllEncParam", "MuxScrQamParam", "MuxScrLut", "MuxScrACIndex"})
        QTest::newRow(block) << QString::fromLatin1(block);
}

// A backup of two AC rows with the first program scrambled on the second;
// the device moves on to one row. The backup's Apply given up at `block`
// leaves the grid showing the file's two rows over the device's one: the
// next "Apply " sends the two rows, not the one the window holds.
void MuxScrStepsTest::aGivenUpBackupApplyLeavesTheFilesACListToGo()
{
    QFETCH(QString, block);
    TFrmMuxSCR *w = openMuxScr(0x1114);
    QVERIFY(w);
    TDevicenode *record = w->deviceNode();
    const QString ip = record->IP;
    AddPortPrograms(w, 0);
    QVERIFY(PressApply(w));
    QVERIFY(windowtest::Settled());
    w = Current(w);
    QVERIFY(TakeACRows(w, {{QStringLiteral("one"), QStringLiteral("0A0B")}, {QStringLiteral("two"), QStringLiteral("0C0D0E")}}));
    QVERIFY(ScrambleFirstProgram(w, 1, 1, QStringLiteral("4321")));
    QVERIFY(PressApply(w));
    QVERIFY(windowtest::Settled());
    w = Current(w);
    const QByteArray twoRows = windowtest::LoadFromStandIn("MuxScrACIndex", ip, 22400);
    QCOMPARE(twoRows.size(), 2 * 280);
    const QString path = m_dir.filePath(QStringLiteral("ac.bac"));
    QVERIFY(SaveBackupFile(w, *record, path));
    QVERIFY(windowtest::Settled());

    QVERIFY(StoreDeviceBlock(ip, "MuxScrACIndex", twoRows.left(280)));
    OpenDeviceWindow(record);
    QVERIFY(windowtest::Settled());
    QVERIFY(OpenDeviceFromBackup(record, path));
    QVERIFY(windowtest::Settled());
    w = Current(w);
    QVERIFY(w && w->fromBackup());
    QVERIFY(SimControl(qPrintable(
        QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","block":"%2"})").arg(ip, block))));
    m_sink.answer = ResultNo;
    QVERIFY(Pages(w)->applyBackup());
    QVERIFY(windowtest::Settled());
    QVERIFY(SimControl(qPrintable(QStringLiteral(R"({"cmd":"clearFailures","ip":"%1"})").arg(ip))));
    w = Current(w);
    QVERIFY(w && !w->fromBackup());
    QCOMPARE(windowtest::LoadFromStandIn("MuxScrACIndex", ip, 22400), twoRows.left(280));
    QCOMPARE(Pages(w)->acPage()->grid()->RowCount(), 3);

    m_sink.answer = ResultYes;
    QVERIFY(PressApply(w));
    QVERIFY(windowtest::Settled());
    QCOMPARE(windowtest::LoadFromStandIn("MuxScrACIndex", ip, 22400).toHex(), twoRows.toHex());
}

// Channel 2 switched on while the first program is scrambled on channel 1
// only: its channel 2 ECM PID is still 0, on the PAT. The send is refused
// and the box names the program to give it one, and the PAT it met; once
// given, it goes out.
// A program scrambled unsent, the AC list taken again with "OK" (its pick
// lists rebuilt without a selection), then the program's PMT PID changed on
// the program page and taken with "OK": the tree's refill is no leaving of
// the node, the scrambling stays, and "Apply " sends it.
void MuxScrStepsTest::theProgramPageKeepsAnUnsentScrambling()
{
    TFrmMuxSCR *w = openMuxScr(0x1114);
    QVERIFY(w);
    AddPortPrograms(w, 0);
    QVERIFY(TakeACRow(w, QStringLiteral("1"), QStringLiteral("0A0B")));
    QVERIFY(ScrambleFirstProgram(w, 1, 0, QStringLiteral("4321")));
    QVERIFY(TakeACRows(w, {{QStringLiteral("1"), QStringLiteral("0A0B")}, {QStringLiteral("r2"), QStringLiteral("0C")}}));
    QCOMPARE(w->data().output().slotU16(0, mux::OutputSlot::ScrambleMode), 1);

    w->outputTree()->setCurrentItem(FirstProgramNode(w));
    w->openProgramPage();
    TImpStringgrid *grid = w->pidGrid();
    const int row = PmtPidRow(grid);
    QVERIFY(w->programPageVisible() && row > 0);
    grid->SetCells(3, row, QStringLiteral("2516"));
    m_sink.messages.clear();
    QVERIFY2(w->programPageOk(), qPrintable(m_sink.messages.join(QLatin1Char('|'))));
    QCOMPARE(w->data().output().pmtPid(0), 2516);
    QCOMPARE(w->data().output().slotU16(0, mux::OutputSlot::ScrambleMode), 1);
    QCOMPARE(w->data().output().slotU16(0, mux::OutputSlot::EcmPids) & 0x1FFF, 4321);
    QCOMPARE(TXTreeView::StateIndex(FirstProgramNode(w)), 2);

    QVERIFY(PressApply(w));
    QVERIFY(windowtest::Settled());
    const std::optional<muxscrblocks::OutputBlock> out =
        muxscrblocks::DecodeOutput(windowtest::LoadFromStandIn("MuxScrOutputTS", w->deviceNode()->IP, 65534));
    QVERIFY(out && !out->programs.empty());
    QCOMPARE(out->programs[0].pmtPid & 0x1FFF, 2516u);
    QCOMPARE(out->programs[0].scrambleMode, 1u);
    QCOMPARE(out->programs[0].ecm[0] & 0x1FFF, 4321u);
}

void MuxScrStepsTest::aRefusedEcmPidNamesItsProgram()
{
    TFrmMuxSCR *w = openMuxScr(0x1114);
    QVERIFY(w);
    AddPortPrograms(w, 0);
    QVERIFY(PressApply(w));
    QVERIFY(windowtest::Settled());
    w = Current(w);
    QVERIFY(TakeACRow(w, QStringLiteral("1"), QStringLiteral("0A0B")));
    QVERIFY(ScrambleFirstProgram(w, 1, 0, QStringLiteral("4321")));
    Pages(w)->scrBasicPage()->channelPage(2)->useBox()->click();
    QVERIFY(w->data().channelUse[1]);
    m_sink.messages.clear();
    m_sink.titles.clear();
    QVERIFY(!PressApply(w));
    const QString service = QString::fromLatin1(w->data().output().serviceName(0));
    QVERIFY(!service.isEmpty());
    QCOMPARE(m_sink.titles, QStringList{service + QStringLiteral(":ECM PID 0, PAT PID 0")});
    QCOMPARE(m_sink.messages, QStringList{QStringLiteral("Conflict With Other PID!")});

    QVERIFY(ScrambleFirstProgram(w, 2, 0, QStringLiteral("4322")));
    m_sink.messages.clear();
    QVERIFY(PressApply(w));
    QVERIFY(windowtest::Settled());
    QCOMPARE(m_sink.messages, QStringList());
}

// A lookup row deleted and its output PID given to channel 1's EMM in one
// "Apply Parameters": judged on the lookup table that goes out with it.
void MuxScrStepsTest::aDeletedLookupRowsPidGoesToAChannelInOneApply()
{
    TDevicenode *record = m_records.keep(SimMuxScrNode(0x1114));
    QByteArray row(6, '\0');
    row[0] = 8;  // "ASI 1"
    row[2] = char(100);
    row[4] = char(7100 & 0xFF);
    row[5] = char(7100 >> 8);
    qint32 size = 6, index = 0;
    QVERIFY(NetBridge::ParamOperation(QStringLiteral("Set"), "MuxScrLut", record->IP, row.data(), &size, &index));
    auto *w = windowtest::OpenFromStandIn<TFrmMuxSCR>(record);
    QVERIFY(w);
    QCOMPARE(Pages(w)->lutPage()->grid()->Cells(3, 1), QStringLiteral("7100"));
    Pages(w)->lutPage()->grid()->SetCurrentCell(1, 1);
    Pages(w)->lutPage()->deleteRow();
    Pages(w)->scrBasicPage()->channelPage(1)->emmPidEdit()->setText(QStringLiteral("7100"));
    m_sink.messages.clear();
    QVERIFY(Pages(w)->applyParameters());
    QVERIFY(windowtest::Settled());
    QCOMPARE(m_sink.messages, QStringList());
    QCOMPARE(DeviceChannelEmmPid(record->IP, 1), uint16_t(7100));
    QCOMPARE(windowtest::LoadFromStandIn("MuxScrLut", record->IP, 1200), QByteArray());
}

void MuxScrStepsTest::channelUseWordKeptUnlessABoxIsClicked_data()
{
    QTest::addColumn<int>("clicked");  // the channel whose "Use Channel" is clicked, 0 none
    QTest::addColumn<int>("written");
    // Channel 1 in use, channel 2 not, bit 2 and bits 8-15 the device's own.
    QTest::newRow("no click: sent back as read") << 0 << 0xAB05;
    QTest::newRow("channel 1 off: bits 8-15 zero") << 1 << 0x0004;
    QTest::newRow("channel 2 on: other bits kept") << 2 << 0xAB07;
}

void MuxScrStepsTest::channelUseWordKeptUnlessABoxIsClicked()
{
    QFETCH(int, clicked);
    QFETCH(int, written);
    TDevicenode *record = m_records.keep(SimMuxScrNode(0x1114));
    QVERIFY(StoreParamU16(record->IP, ChannelUseAt, 0xAB05));
    auto *w = windowtest::OpenFromStandIn<TFrmMuxSCR>(record);
    QVERIFY(w);
    if (clicked)
        Pages(w)->scrBasicPage()->channelPage(clicked)->useBox()->click();
    m_sink.messages.clear();
    QVERIFY(Pages(w)->applyParameters());
    QVERIFY(windowtest::Settled());
    QCOMPARE(m_sink.messages, QStringList());
    QCOMPARE(DeviceParamU16(record->IP, ChannelUseAt), uint16_t(written));
}


void MuxScrStepsTest::aGivenUpPmtSetLeavesAWayOn_data()
{
    QTest::addColumn<bool>("removing");
    QTest::newRow("programs added") << false;
    QTest::newRow("a program removed") << true;
}

// "Apply " of programs added or removed whose output program block goes
// through and whose output PMT Set is given up: the device holds the
// programs and a PMT of another count. Closed and opened afresh, the
// window's next Apply brings the PMTs in step with the programs, one PMT per
// program, instead of refusing every Apply.
void MuxScrStepsTest::aGivenUpPmtSetLeavesAWayOn()
{
    QFETCH(bool, removing);
    namespace B = muxscrblocks;
    TFrmMuxSCR *w = openMuxScr(0x1114);
    QVERIFY(w);
    TDevicenode *record = w->deviceNode();
    const QString ip = record->IP;
    AddPortPrograms(w, 0);
    QVERIFY(PressApply(w));
    QVERIFY(windowtest::Settled());
    w = Current(w);
    QVERIFY(w);
    m_sink.answer = ResultYes;
    if (removing) {
        QTreeWidgetItem *root = w->outputTree()->topLevelItem(0);
        QVERIFY(root && root->childCount() > 1);
        w->outputTree()->clearSelection();
        root->child(root->childCount() - 1)->setSelected(true);
        w->removeSelected();
    } else {
        AddPortPrograms(w, 1);
    }
    QVERIFY(SimControl(qPrintable(
        QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","block":"MuxScrOutputPMT"})").arg(ip))));
    m_sink.answer = ResultNo;
    QVERIFY(PressApply(w));
    QVERIFY(windowtest::Settled());
    QVERIFY(SimControl(qPrintable(QStringLiteral(R"({"cmd":"clearFailures","ip":"%1"})").arg(ip))));

    const auto deviceTables = [&ip] {
        const std::optional<B::OutputBlock> out =
            B::DecodeOutput(windowtest::LoadFromStandIn("MuxScrOutputTS", ip, 65534));
        const auto pmts = B::DecodeSections(windowtest::LoadFromStandIn("MuxScrOutputPMT", ip, 65534));
        return std::make_pair(out, pmts);
    };
    auto [out, pmts] = deviceTables();
    QVERIFY(out && pmts);
    QVERIFY(!out->programs.empty());
    QVERIFY(!pmts->empty());
    QVERIFY(pmts->size() != out->programs.size());  // the dead end's start

    // Closed and opened afresh: the window reads what the device holds.
    m_sink.messages.clear();
    m_sink.answer = ResultYes;
    Current(w)->subWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w = windowtest::OpenFromStandIn<TFrmMuxSCR>(record);
    QVERIFY(w);
    QVERIFY2(PressApply(w), qPrintable(m_sink.messages.join(QLatin1Char('|'))));
    QVERIFY(windowtest::Settled());
    QVERIFY2(m_sink.messages.isEmpty(), qPrintable(m_sink.messages.join(QLatin1Char('|'))));
    std::tie(out, pmts) = deviceTables();
    QVERIFY(out && pmts);
    QCOMPARE(pmts->size(), out->programs.size());
    for (const B::OutputSlot &slot : out->programs) {
        const bool found = std::any_of(pmts->begin(), pmts->end(), [&slot](const B::Section &sec) {
            return sec.tableId == 2 && sec.extension == slot.outputProgram;
        });
        QVERIFY2(found, qPrintable(QStringLiteral("no PMT for program %1").arg(slot.outputProgram)));
    }
}

void MuxScrStepsTest::theModulatorPageFollowsAReadBacksIFMode_data()
{
    QTest::addColumn<bool>("backup");
    QTest::newRow("the modulator's Apply") << false;
    QTest::newRow("a backup's Apply") << true;
}

namespace {

// The modulator block of `ip` with its IF mode, frequency and level (tenths).
bool StoreIF(const QString &ip, quint16 mode, quint32 frequency, quint32 level)
{
    auto p = qam::DecodeQamParam(windowtest::LoadFromStandIn("MuxScrQamParam", ip, 320));
    if (!p)
        return false;
    p->IFMode = mode;
    p->IFFrequency = frequency;
    p->IFLevel = level;
    return StoreDeviceBlock(ip, "MuxScrQamParam", qam::EncodeQamParam(windowtest::LoadFromStandIn("MuxScrQamParam", ip, 320), *p));
}

} // namespace

// IF 35500 kHz and 102 dBuV typed in IF mode 0; another console sets the
// device's modulator to mode 1 on 36125 kHz; an Apply given up reads the
// device back. The page then shows the fixed list on 36125 (what the
// device holds), and the next Apply leaves the device holding what the
// page shows.
void MuxScrStepsTest::theModulatorPageFollowsAReadBacksIFMode()
{
    QFETCH(bool, backup);
    TDevicenode *record = m_records.keep(SimMuxScrNode(0x1114));
    const QString ip = record->IP;
    QVERIFY(StoreIF(ip, 0, 36000, 1100));
    TFrmMuxSCR *w = windowtest::OpenFromStandIn<TFrmMuxSCR>(record);
    QVERIFY(w);
    if (backup) {
        const QString path = m_dir.filePath(QStringLiteral("mod.bac"));
        QVERIFY(SaveBackupFile(w, *record, path));
        QVERIFY(windowtest::Settled());
        QVERIFY(OpenDeviceFromBackup(record, path));
        QVERIFY(windowtest::Settled());
        w = Current(w);
        QVERIFY(w && w->fromBackup());
    }
    TMuxScrModPage *mod = Pages(w)->modPage();
    QVERIFY(mod->fixedIFList()->isHidden());
    mod->edit(qam::QamEdit::IFFrequency)->setText(QStringLiteral("35500"));
    mod->edit(qam::QamEdit::IFLevel)->setText(QStringLiteral("102"));
    QVERIFY(StoreIF(ip, 1, 36125, 1100));
    QVERIFY(SimControl(qPrintable(
        QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","block":"MuxScrQamParam"})").arg(ip))));
    m_sink.answer = ResultNo;
    QVERIFY(backup ? Pages(w)->applyBackup() : Pages(w)->applyModulator());
    QVERIFY(windowtest::Settled());
    w = Current(w);
    QVERIFY(w && !w->fromBackup());
    mod = Pages(w)->modPage();
    QVERIFY(!mod->fixedIFList()->isHidden());
    QVERIFY(mod->edit(qam::QamEdit::IFFrequency)->isHidden());
    QCOMPARE(mod->fixedIFList()->currentText(), QStringLiteral("36125"));

    QVERIFY(Pages(w)->applyModulator());
    QVERIFY(windowtest::Settled());
    const auto device = qam::DecodeQamParam(windowtest::LoadFromStandIn("MuxScrQamParam", ip, 320));
    QVERIFY(device);
    QCOMPARE(device->IFMode, quint16(1));
    QCOMPARE(QString::number(device->IFFrequency), mod->fixedIFList()->currentText());
    QCOMPARE(device->IFLevel, 1100u);
}

void MuxScrStepsTest::aBackupApplysCutReadBackLeavesNoFileBlockAsTheDevices_data()
{
    QTest::addColumn<int>("loadCut");
    QTest::addColumn<int>("failedReads");
    for (int cut = 0; cut <= 7; ++cut)
        QTest::newRow(qPrintable(QStringLiteral("read-back cut at Load %1").arg(cut))) << cut << 1;
    QTest::newRow("the device read neither then nor at the next step") << 0 << 1000;
}

// A backup with "NIT:" off and input 5's ninth EMM PID on output PID 16
// (8000 + 50 x 4 + 8, past 13 bits); the device then has its NIT on and
// no EMM entry. The backup's Apply given up at "MuxScrQamParam" (before
// the file's parameters and programs went out), its read-back cut at a
// Load: the window then holds the device's blocks, not the file's, so
// "Submit Program" refuses the EMM on 16 that the device's NIT holds.
// While the device cannot be read, the step is refused naming the blocks
// the window does not know.
void MuxScrStepsTest::aBackupApplysCutReadBackLeavesNoFileBlockAsTheDevices()
{
    QFETCH(int, loadCut);
    QFETCH(int, failedReads);
    TFrmMuxSCR *w = openMuxScr(0x1114);
    QVERIFY(w);
    TDevicenode *record = w->deviceNode();
    const QString ip = record->IP;
    QCheckBox *nit = Pages(w)->scrBasicPage()->enableBox(2);
    if (nit->isChecked()) {
        // The device's NIT goes on until the block that turns it off goes
        // out: applied first, so the EMM entry may go onto 16.
        nit->click();
        QVERIFY(PressApply(w));
        QVERIFY(windowtest::Settled());
        w = Current(w);
    }
    constexpr int port = 4;
    std::vector<uint16_t> emms;
    for (uint16_t j = 0; j < 9; ++j)
        emms.push_back(uint16_t(0x700 + j));
    w->data().input(port).setHead(12, 0x44, port, 0);
    w->data().input(port).setEmmPids(emms);
    w->inputTree()->clearSelection();
    w->inputTree()->topLevelItem(port)->setSelected(true);
    w->addSelectedPrograms();
    QCOMPARE(w->data().output().emmCount(), 9);
    QVERIFY(PressApply(w));
    QVERIFY(windowtest::Settled());
    w = Current(w);
    const QString path = m_dir.filePath(QStringLiteral("nit.bac"));
    QVERIFY(SaveBackupFile(w, *record, path));
    QVERIFY(windowtest::Settled());
    // The device moves on: no EMM entry, the NIT on.
    QTreeWidgetItem *root = w->outputTree()->topLevelItem(0);
    QVERIFY(root);
    root->setSelected(true);
    w->removeSelected();
    QCOMPARE(w->data().output().emmCount(), 0);
    Pages(w)->scrBasicPage()->enableBox(2)->click();
    m_sink.messages.clear();
    QVERIFY2(PressApply(w), qPrintable(m_sink.messages.join("|")));
    QVERIFY(windowtest::Settled());
    const QByteArray deviceParam = windowtest::LoadFromStandIn("MuxScrParam", ip, 68);
    QVERIFY(quint8(deviceParam[6]) & 0x04);
    const auto deviceEmms = [&ip] {
        const auto out = muxscrblocks::DecodeOutput(windowtest::LoadFromStandIn("MuxScrOutputTS", ip, 65534));
        return out ? out->emms : std::vector<muxscrblocks::OutputEmm>{};
    };
    QVERIFY(deviceEmms().empty());

    QVERIFY(OpenDeviceFromBackup(record, path));
    QVERIFY(windowtest::Settled());
    w = Current(w);
    QVERIFY(w && w->fromBackup());
    QVERIFY(SimControl(qPrintable(
        QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","block":"MuxScrQamParam"})").arg(ip))));
    QVERIFY(SimControl(qPrintable(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Load","skip":%2,"count":%3})")
                                      .arg(ip)
                                      .arg(loadCut)
                                      .arg(failedReads))));
    m_sink.answer = ResultNo;
    QVERIFY(Pages(w)->applyBackup());
    QVERIFY(windowtest::Settled());
    w = Current(w);
    QVERIFY(w && !w->fromBackup());
    if (failedReads > 1) {
        m_sink.answer = ResultYes;
        m_sink.messages.clear();
        const QByteArray before = windowtest::LoadFromStandIn("MuxScrOutputTS", ip, 65534);
        QVERIFY(!w->applyProgram());
        QVERIFY(windowtest::Settled());
        // The encoder block went out before the refused Set: the device holds the file's.
        QVERIFY2(m_sink.messages.contains(QStringLiteral("Error In LoadingParam\r\nMuxScrParam, MuxScrLut, "
                                                         "MuxScrACIndex, MuxScrQamParam, MuxScrAllProg")),
                 qPrintable(m_sink.messages.join(QLatin1Char('|'))));
        QCOMPARE(windowtest::LoadFromStandIn("MuxScrOutputTS", ip, 65534), before);
    }
    QVERIFY(SimControl(qPrintable(QStringLiteral(R"({"cmd":"clearFailures","ip":"%1"})").arg(ip))));
    if (failedReads == 1) {
        QCOMPARE(w->data().param, deviceParam);
        QCOMPARE(w->data().qamParam.value_or(QByteArray()), windowtest::LoadFromStandIn("MuxScrQamParam", ip, 320));
    }

    m_sink.answer = ResultYes;
    (void)w->applyProgram();
    QVERIFY(windowtest::Settled());
    for (const muxscrblocks::OutputEmm &e : deviceEmms())
        QVERIFY2((e.outputPid & 0x1FFF) != 16, "an EMM on the NIT's PID went out");
}

// An IP encoder-multiplexer's backup holds protocol 2 on output 1, which
// the list has no item for; the device moves on to UDP. The backup's Apply
// given up at the lookup table reads the device's block back, under the
// page still showing the file's row: the next "Apply " sends the 2 it
// shows (the list left alone), not the 255 of no selection.
void MuxScrStepsTest::aProtocolWithoutAnItemGoesBackAsShownAfterAGivenUpBackupApply()
{
    TDevicenode node = SimMuxScrNode(0x1004, QStringLiteral("2.2.0"));
    node.TypeKey = QStringLiteral("IPEncMux");
    node.IP = QStringLiteral("192.168.10.22");
    TDevicenode *record = m_records.keep(node);
    const QString ip = record->IP;
    constexpr int protocolAt = 24;  // output 1's protocol byte
    QByteArray block = windowtest::LoadFromStandIn("IPEncMuxIPParam", ip, 184);
    QCOMPARE(block.size(), 184);
    block[protocolAt] = 2;
    QVERIFY(StoreDeviceBlock(ip, "IPEncMuxIPParam", block));
    auto *w = windowtest::OpenFromStandIn<TFrmIPEncMux>(record);
    QVERIFY(w);
    QCOMPARE(w->tsIpPage()->protocolList(0)->currentIndex(), -1);
    const QString path = m_dir.filePath(QStringLiteral("ip.bac"));
    QVERIFY(SaveBackupFile(w, *record, path));
    QVERIFY(windowtest::Settled());
    block[protocolAt] = 0;
    QVERIFY(StoreDeviceBlock(ip, "IPEncMuxIPParam", block));

    QVERIFY(OpenDeviceFromBackup(record, path));
    QVERIFY(windowtest::Settled());
    w = qobject_cast<TFrmIPEncMux *>(DeviceWindowOf(record));
    QVERIFY(w);
    QCOMPARE(w->tsIpPage()->protocolList(0)->currentIndex(), -1);
    QVERIFY(SimControl(
        qPrintable(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","block":"IPEncMuxLut"})").arg(ip))));
    m_sink.answer = ResultNo;
    QVERIFY(w->applyBackup());
    QVERIFY(windowtest::Settled());
    QCOMPARE(windowtest::LoadFromStandIn("IPEncMuxIPParam", ip, 184).at(protocolAt), char(0));
    w = qobject_cast<TFrmIPEncMux *>(DeviceWindowOf(record));
    QVERIFY(w);
    QCOMPARE(w->tsIpPage()->protocolList(0)->currentIndex(), -1);
    m_sink.answer = ResultYes;
    QVERIFY(w->applyMux());
    QVERIFY(windowtest::Settled());
    QCOMPARE(windowtest::LoadFromStandIn("IPEncMuxIPParam", ip, 184).at(protocolAt), char(2));
}

// The IP encoder-multiplexer as the multiplexer-scrambler: a backup's
// Apply given up at its first Set with the read-back cut at its first Load
// leaves the window holding the device's parameter blocks, not the file's.
void MuxScrStepsTest::anIPEncoderMultiplexersCutReadBackLeavesNoFileBlock()
{
    TDevicenode node = SimMuxScrNode(0x1004, QStringLiteral("2.2.0"));
    node.TypeKey = QStringLiteral("IPEncMux");
    node.IP = QStringLiteral("192.168.10.22");
    TDevicenode *record = m_records.keep(node);
    const QString ip = record->IP;
    auto *w = windowtest::OpenFromStandIn<TFrmIPEncMux>(record);
    QVERIFY(w);
    const QString path = m_dir.filePath(QStringLiteral("ipencmux.bac"));
    QVERIFY(SaveBackupFile(w, *record, path));
    QVERIFY(windowtest::Settled());
    QByteArray param = windowtest::LoadFromStandIn("IPEncMuxParam", ip, 92);
    QByteArray ipParam = windowtest::LoadFromStandIn("IPEncMuxIPParam", ip, 184);
    QVERIFY(param.size() == 92 && ipParam.size() == 184);
    param[0] = char(param[0] ^ 0x55);
    ipParam[40] = char(ipParam[40] ^ 0x55);
    QVERIFY(StoreDeviceBlock(ip, "IPEncMuxParam", param));
    QVERIFY(StoreDeviceBlock(ip, "IPEncMuxIPParam", ipParam));

    QVERIFY(OpenDeviceFromBackup(record, path));
    QVERIFY(windowtest::Settled());
    w = qobject_cast<TFrmIPEncMux *>(DeviceWindowOf(record));
    QVERIFY(w);
    QVERIFY(ipencmux::EncodeIPEncMuxParam(w->data().param) != param);
    QVERIFY(SimControl(
        qPrintable(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","block":"IPEncMuxLut"})").arg(ip))));
    QVERIFY(SimControl(qPrintable(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Load"})").arg(ip))));
    m_sink.answer = ResultNo;
    QVERIFY(w->applyBackup());
    QVERIFY(windowtest::Settled());
    QVERIFY(SimControl(qPrintable(QStringLiteral(R"({"cmd":"clearFailures","ip":"%1"})").arg(ip))));
    w = qobject_cast<TFrmIPEncMux *>(DeviceWindowOf(record));
    QVERIFY(w);
    QCOMPARE(ipencmux::EncodeIPEncMuxParam(w->data().param), param);
    QCOMPARE(w->data().ipParam.value_or(QByteArray()), ipParam);
}

QTEST_MAIN(MuxScrStepsTest)
#include "muxscr_steps_qtest.moc"
