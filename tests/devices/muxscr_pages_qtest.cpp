// The multiplexer-scrambler window with its parameter, CA channel, access-
// criteria, lookup, scrambling, encoder and modulator pages, opened on the
// stand-in's default "MuxScr": what the pages show, what each Apply hands to
// its operation, and the window's backup file.

#include "core/operations/initialloads.h"
#include "core/messages/mainmessages.h"
#include "core/network/netbridge.h"
#include "devices/common/deviceframe.h"
#include "devices/encoder/encchannelpage.h"
#include "devices/muxscr/muxscrbackupapply.h"
#include "devices/muxscr/muxscrcapage.h"
#include "devices/muxscr/muxscrencmodpage.h"
#include "devices/muxscr/muxscrparamspage.h"
#include "devices/muxscr/muxscrparamspages.h"
#include "devices/muxscr/muxscrparamstexts.h"
#include "devices/muxscr/muxscrscrambletree.h"
#include "devices/muxscr/muxscrtrees.h"
#include "devices/muxscr/muxscrwindow.h"
#include "devices/scrambler/scrnodeframe.h"
#include "psi/psimessages.h"
#include "tests/devices/muxtestsupport.h"
#include "tests/devices/support/fieldseeds_muxscr.h"
#include "tests/devices/support/muxscrfixtures.h"
#include "tests/devices/support/windowtestsupport.h"
#include "widgets/impstringgrid.h"
#include "widgets/ipedit.h"
#include "widgets/xpbitbtn.h"
#include "widgets/xtreeview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace muxscr;

namespace {

// A file a save must leave as it was when it refuses.
const QByteArray kEarlierBackup("an earlier backup");

bool WriteEarlierBackup(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(kEarlierBackup) == kEarlierBackup.size();
}

QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray Cut(const OpValue &v) { return OpBlock(v) ? *OpBlock(v) : QByteArray(); }

} // namespace

class MuxScrPagesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { RegisterMuxScrPages(); }
    void init();
    void cleanup();
    void scramblerPagesShowTheBlocks();
    void applyRefusesAndSends();
    void applyWithoutScramblerSendsTheMuxPage();
    void scramblerFieldShapesPagesAndApplyAlike_data();
    void scramblerFieldShapesPagesAndApplyAlike();
    void channelRepeatStopsTheApply();
    void encoderAndModulatorApplies();
    void unlistedEncoderCountsShowTheirChannels_data();
    void unlistedEncoderCountsShowTheirChannels();
    void pictureEditsFollowBitFifteen();
    void hiddenPidEditsTakeDigitsOnly();
    void storedRFLevelInTenthsGoesBackUnchanged();
    void qamModeKeepsTheStoredOrderAsTheQamWindowDoes();
    void ifModeWithoutLayoutTakesNoIFEdit();
    void ecmPidLimitStopsTheApply();
    void channelEmmPidMeetsTheOtherOwners();
    void ecmPidEditMeetsTheOtherOwners();
    void tickingNeedsAnACList();
    void acListEditChangesOnlyTheEditedField_data();
    void acListEditChangesOnlyTheEditedField();
    void keyboardSelectionShowsTheNodesScrambling();
    void treeClickFramesTheSelectedNode();
    void refusedACCellIsFramed_data();
    void refusedACCellIsFramed();
    void backupFileRoundTripAndBackupApply();
    void otherSdtOfABackupShowsTheFilesTable();
    void backupSaveOfATableThatDoesNotParseKeepsTheFile_data();
    void backupSaveOfATableThatDoesNotParseKeepsTheFile();
    void backupSaveOfAnUnreadOutputTableNamesTheBlock();
    void lookupPidCellsTakeFourDigits();
    void lookupGridOpensOnItsFirstRow();
    void lookupShowsAStoredPidAboveTheRange();
    void lookupSelectionTellsEveryRefusedCell();
    void programPageKeysFramesAndClose();

private:
    std::unique_ptr<TFrmMuxSCR> open(uint32_t capability, const QString &version = QStringLiteral("3.2.0"));
    // The programs of the first input port that has some, added to the output.
    static void addFirstPortsPrograms(TFrmMuxSCR &w);
    TMuxScrPages *pages(TFrmMuxSCR &w) { return TMuxScrPages::of(w); }

    QTemporaryDir m_dir;
    RecordingSink m_sink;
    TDevicenode m_node;
    QList<OperationArgs> m_started;
};

void MuxScrPagesTest::init()
{
    QVERIFY(m_dir.isValid());
    UseFreshSimState(m_dir, QString::fromLatin1(QTest::currentTestFunction()));
    SetMainWindowSink(&m_sink);
    m_sink = {};
    windowtest::RecordOperationStarts(m_started);
}

void MuxScrPagesTest::cleanup()
{
    DeviceFrame::SetOperationStarter(nullptr);
    SetMainWindowSink(nullptr);
}

std::unique_ptr<TFrmMuxSCR> MuxScrPagesTest::open(uint32_t capability, const QString &version)
{
    m_node = SimMuxScrNode(capability, version);
    return OpenSimMuxScr(m_node);
}

void MuxScrPagesTest::scramblerPagesShowTheBlocks()
{
    auto w = open(0x0014);
    QVERIFY(w);
    TMuxScrPages *p = pages(*w);
    QVERIFY(p);
    const TMuxScrParam param = *DecodeMuxScrParam(w->data().param);
    QCOMPARE(p->scrBasicPage()->bitrateEdit()->text(), QString::number(param.OutputBitrate));
    QCOMPARE(p->scrBasicPage()->periodEdit()->text(), QString::number(param.CryptoPeriod));
    QCOMPARE(p->scrBasicPage()->channelPage(1)->useBox()->isChecked(), w->data().channelUse[0]);
    QCOMPARE(p->scrBasicPage()->channelPage(1)->emmPidEdit()->text(), QString::number(param.channel(1).EMMPID));
    QCOMPARE(p->acPage()->acIndexList(2)->isEnabled(), w->data().channelUse[1]);
    // The encoder pages hide the PID edits; the lookup grid names ASI ports 1-3.
    QVERIFY(!p->encoderPages()->channelPage(0)->findChildren<QLineEdit *>().isEmpty());
    QCOMPARE(p->lutPage()->grid()->Cells(0, 1), QStringLiteral("1"));

    // Unticking "Use Channel" of channel 1 disables its panel controls and clears the bit.
    p->scrBasicPage()->channelPage(1)->useBox()->click();
    QVERIFY(!p->acPage()->acIndexList(1)->isEnabled());
    QVERIFY(!p->acPage()->ecmPidEdit(1)->isEnabled());
    QCOMPARE(DecodeMuxScrParam(w->data().param)->ChannelUse & 1, 0);
}

void MuxScrPagesTest::applyRefusesAndSends()
{
    auto w = open(0x0014);
    QVERIFY(w);
    TMuxScrPages *p = pages(*w);
    const QByteArray before = w->data().param;
    p->scrBasicPage()->periodEdit()->setText(QStringLiteral("4"));
    QVERIFY(!p->applyAll());
    QVERIFY(m_started.isEmpty());
    QCOMPARE(m_sink.shown.last(), QStringLiteral("Encrypting period Exceed Value Range:5~3600!"));
    QCOMPARE(w->data().param, before);

    p->scrBasicPage()->periodEdit()->setText(QStringLiteral("3600"));
    p->scrBasicPage()->bitrateEdit()->setText(QStringLiteral("50000"));
    QVERIFY(p->applyAll());
    QCOMPARE(m_started.size(), 1);
    const OperationArgs &a = m_started.first();
    QCOMPARE(a.operation, QStringLiteral("SetMuxScr"));
    const TMuxScrParam sent = *DecodeMuxScrParam(Cut(a.table[11]));
    QCOMPARE(sent.OutputBitrate, 50000u);
    QCOMPARE(sent.CryptoPeriod, quint16(3600));
    QVERIFY(a.changeMask & (1u << 16));  // other SDT from "2.3.0"
    QVERIFY(!(a.changeMask & 0x7000));   // a live window sends no input tables
    QVERIFY(!OpPresent(a.table[7]));
    QVERIFY(OpBlock(a.data[1]));
    QCOMPARE(a.window.data(), static_cast<QObject *>(w.get()));
}

void MuxScrPagesTest::applyWithoutScramblerSendsTheMuxPage()
{
    auto w = open(0x0100, QStringLiteral("2.2.9"));
    QVERIFY(w);
    TMuxScrPages *p = pages(*w);
    QVERIFY(!p->muxBasicPage()->bitrateEdit()->isEnabled());  // the modulator drives the output
    // An empty lookup grid is applied as no table.
    SetGridCells(*p->lutPage()->grid(), LutRowsOf({}, false));
    p->muxBasicPage()->enableBox(3)->setChecked(false);
    QVERIFY(p->applyAll());
    const OperationArgs &a = m_started.last();
    QVERIFY(!(a.changeMask & (1u << 16)));
    QVERIFY(!OpPresent(a.table[12]));
    QCOMPARE(DecodeMuxScrParam(Cut(a.table[11]))->PSIEnables & 0x8, 0);
}

void MuxScrPagesTest::scramblerFieldShapesPagesAndApplyAlike_data()
{
    QTest::addColumn<uint32_t>("capability");
    QTest::addColumn<bool>("scrambler");
    QTest::newRow("0x00") << 0x00u << false;
    QTest::newRow("0x10") << 0x10u << true;
    QTest::newRow("0x20") << 0x20u << true;
    QTest::newRow("0x30") << 0x30u << true;
    QTest::newRow("0x80") << 0x80u << true;
}

// Any bit of the scrambler field (4-7) shows the scrambler's pages filled
// from the device's blocks, and an Apply without an edit sends back the
// parameter block and access-criteria list it loaded.
void MuxScrPagesTest::scramblerFieldShapesPagesAndApplyAlike()
{
    QFETCH(uint32_t, capability);
    QFETCH(bool, scrambler);
    auto w = open(capability);
    QVERIFY(w);
    QCOMPARE(w->parameterTabs()->isTabVisible(w->parameterTabs()->indexOf(w->scrBasicPage())), scrambler);
    QCOMPARE(w->parameterTabs()->isTabVisible(w->parameterTabs()->indexOf(w->acPage())), scrambler);
    QCOMPARE(w->parameterTabs()->isTabVisible(w->parameterTabs()->indexOf(w->muxBasicPage())), !scrambler);
    QCOMPARE(w->outputTree()->CheckBoxes(), scrambler);
    const QByteArray loaded = w->data().param;
    const std::optional<QByteArray> acList = w->data().acList;
    QVERIFY(pages(*w)->applyAll());
    QCOMPARE(m_started.size(), 1);
    const OperationArgs &a = m_started.first();
    QCOMPARE(Cut(a.table[11]), loaded);
    QCOMPARE(OpPresent(a.table[13]), acList.has_value());
    if (acList)
        QCOMPARE(Cut(a.table[13]), *acList);
}

void MuxScrPagesTest::channelRepeatStopsTheApply()
{
    auto w = open(0x0014);
    QVERIFY(w);
    TMuxScrPages *p = pages(*w);
    for (int k = 1; k <= 2; ++k)
        if (!p->scrBasicPage()->channelPage(k)->useBox()->isChecked())
            p->scrBasicPage()->channelPage(k)->useBox()->click();
    QVERIFY(w->data().channelUse[0] && w->data().channelUse[1]);
    // Channel 1 takes channel 2's stored address and TCP port.
    const TMuxScrParam param = *DecodeMuxScrParam(w->data().param);
    TMuxScrChannelPage *one = p->scrBasicPage()->channelPage(1);
    one->ipEdit()->SetIPString(IPText(param.channel(2).ECMGIP));
    one->tcpPortEdit()->setText(QString::number(param.channel(2).EMMGTCPPort));
    QVERIFY(!p->applyAll());
    QVERIFY(m_started.isEmpty());
    QCOMPARE(m_sink.shown.last(), QStringLiteral("EMMG TCP Port Can not Repeat"));
    QVERIFY(one->tcpPortEdit()->text().isEmpty());
}

void MuxScrPagesTest::encoderAndModulatorApplies()
{
    auto w = open(0x8118);
    QVERIFY(w);
    TMuxScrPages *p = pages(*w);
    QVERIFY(p->applyChannel(2));
    QCOMPARE(m_started.last().operation, QStringLiteral("SetMuxScrOneEncParam"));
    QCOMPARE(OpCell(m_started.last().data[2]), 2);
    QVERIFY(p->applyAllChannels());
    QCOMPARE(m_started.last().operation, QStringLiteral("SetMuxScrEncParam"));

    TMuxScrModPage *mod = p->modPage();
    mod->edit(qam::QamEdit::RFLevel)->setText(QStringLiteral("119"));
    QVERIFY(p->applyModulator());
    QCOMPARE(m_started.last().operation, QStringLiteral("SetMuxScrQamParam"));
    QCOMPARE(qam::DecodeQamParam(Cut(m_started.last().data[1]))->RFLevel, 1190u);
    mod->edit(qam::QamEdit::RFLevel)->setText(QStringLiteral("121"));
    mod->checkEdit(qam::QamEdit::RFLevel);
    QCOMPARE(m_sink.shown.last(), QStringLiteral("ExceedValueRange:105~120!"));
    QCOMPARE(mod->edit(qam::QamEdit::RFLevel)->text(), QStringLiteral("119"));
}

void MuxScrPagesTest::unlistedEncoderCountsShowTheirChannels_data()
{
    QTest::addColumn<uint32_t>("capability");
    QTest::addColumn<int>("tabs");
    QTest::newRow("2") << 0x12u << 2;
    QTest::newRow("3") << 0x13u << 3;
    QTest::newRow("7") << 0x07u << 7;
    QTest::newRow("12") << 0x1Cu << 8;
}

// An encoder count other than 4, 6 or 8 shows the channels the device has
// (at most the eight its block holds, and says so above that), and "Apply
// All" and the backup apply send the device's own records back.
void MuxScrPagesTest::unlistedEncoderCountsShowTheirChannels()
{
    QFETCH(uint32_t, capability);
    QFETCH(int, tabs);
    auto w = open(capability);
    QVERIFY(w);
    QVERIFY(w->outerTabs()->isTabVisible(w->outerTabs()->indexOf(w->encodePage())));
    for (int c = 0; c < 8; ++c)
        QCOMPARE(w->encoderChannelTabs()->isTabVisible(c), c < tabs);
    const QString beyond = m_node.Name + QStringLiteral(":Encoder Channel Number Exceed Value Range:1~8");
    QCOMPARE(m_sink.shown.count(beyond), (capability & 0xF) > 8 ? 1 : 0);
    QCOMPARE(m_sink.statuses.last(), StatusText::Free);
    // A Refresh shows the window again without telling it a second time.
    LoadResult again;
    QVERIFY(LoadMuxScrParams(m_node, again, MakeStopFlag()));
    w->takeLoad(std::move(again));
    QCOMPARE(m_sink.shown.count(beyond), (capability & 0xF) > 8 ? 1 : 0);
    QCOMPARE(m_sink.statuses.last(), StatusText::Free);
    const QByteArray loaded = *w->data().encParam;
    QVERIFY(pages(*w)->applyAllChannels());
    QCOMPARE(Cut(m_started.last().data[1]), loaded);
    QVERIFY(pages(*w)->applyChannel(tabs - 1));
    QCOMPARE(Cut(m_started.last().data[1]), loaded);
}

void MuxScrPagesTest::storedRFLevelInTenthsGoesBackUnchanged()
{
    auto w = open(0x8118);
    QVERIFY(w);
    TMuxScrPages *p = pages(*w);
    qam::TQamParam q = *qam::DecodeQamParam(*w->data().qamParam);
    q.RFLevel = 1105;
    w->data().qamParam = qam::EncodeQamParam(*w->data().qamParam, q);
    emit w->showingModulatorPage();
    QCOMPARE(p->modPage()->edit(qam::QamEdit::RFLevel)->text(), QStringLiteral("110.5"));
    QVERIFY(p->applyModulator());
    QCOMPARE(qam::DecodeQamParam(Cut(m_started.last().data[1]))->RFLevel, 1105u);
}

// "QAM Mode" on one rule with the QAM window's: a stored order 3 shows
// "4 QAM" and goes back as 3 while the list is left alone; an order
// without an item shows none and goes back as stored; an item picked
// writes its own order.
void MuxScrPagesTest::qamModeKeepsTheStoredOrderAsTheQamWindowDoes()
{
    const struct {
        quint16 stored;
        int picked;  // -1: left as shown
        int shown;
        quint16 sent;
    } cases[] = {
        {3, -1, 0, 3}, {2, -1, 0, 2}, {6, -1, 3, 6}, {9, -1, -1, 9}, {3, 1, 0, 4}, {8, 0, 5, 2},
    };
    auto w = open(0x8118);
    QVERIFY(w);
    TMuxScrModPage *mod = pages(*w)->modPage();
    for (const auto &c : cases) {
        qam::TQamParam q = *qam::DecodeQamParam(*w->data().qamParam);
        q.QAMOrder = c.stored;
        w->data().qamParam = qam::EncodeQamParam(*w->data().qamParam, q);
        emit w->showingModulatorPage();
        QCOMPARE(mod->qamModeList()->currentIndex(), c.shown);
        if (c.picked >= 0)
            mod->qamModeList()->setCurrentIndex(c.picked);
        QVERIFY(pages(*w)->applyModulator());
        QCOMPARE(qam::DecodeQamParam(Cut(m_started.last().data[1]))->QAMOrder, c.sent);
    }
}

// An IF mode other than 0 and 1 writes no IF field, so neither the IF
// frequency edit, its fixed list nor the IF level takes an edit, even after
// a show in mode 1 left the list in place; they show the held frequency
// (44000, not the 36000 of that earlier show) and level, and the Apply sends
// the block as read.
void MuxScrPagesTest::ifModeWithoutLayoutTakesNoIFEdit()
{
    auto w = open(0x8118);
    QVERIFY(w);
    TMuxScrPages *p = pages(*w);
    TMuxScrModPage *mod = p->modPage();
    qam::TQamParam q = *qam::DecodeQamParam(*w->data().qamParam);
    q.IFMode = 1;
    q.IFFrequency = 36000;
    w->data().qamParam = qam::EncodeQamParam(*w->data().qamParam, q);
    emit w->showingModulatorPage();
    QVERIFY(mod->fixedIFList()->isEnabled());
    QCOMPARE(mod->fixedIFList()->currentText(), QStringLiteral("36000"));
    q.IFMode = 2;
    q.IFFrequency = 44000;
    q.IFLevel = 955;
    w->data().qamParam = qam::EncodeQamParam(*w->data().qamParam, q);
    const QByteArray stored = *w->data().qamParam;
    emit w->showingModulatorPage();
    QCOMPARE(mod->fixedIFList()->currentText(), QStringLiteral("44000"));
    QVERIFY(mod->fixedIFList()->isHidden());
    QVERIFY(!mod->edit(qam::QamEdit::IFFrequency)->isHidden());
    QCOMPARE(mod->edit(qam::QamEdit::IFFrequency)->text(), QStringLiteral("44000"));
    QCOMPARE(mod->edit(qam::QamEdit::IFLevel)->text(), QStringLiteral("95.5"));
    QVERIFY(!mod->fixedIFList()->isEnabled());
    QVERIFY(!mod->edit(qam::QamEdit::IFFrequency)->isEnabled());
    QVERIFY(!mod->edit(qam::QamEdit::IFLevel)->isEnabled());
    QVERIFY(p->applyModulator());
    QCOMPARE(Cut(m_started.last().data[1]).toHex(' '), stored.toHex(' '));
    const auto sent = qam::DecodeQamParam(Cut(m_started.last().data[1]));
    QVERIFY(sent);
    QCOMPARE(sent->IFFrequency, 44000u);
    QCOMPARE(sent->IFLevel, 955u);
}

void MuxScrPagesTest::pictureEditsFollowBitFifteen()
{
    auto visibleEdits = [](TFrmMuxSCR &w) {
        TEncChannelPage *page = TMuxScrPages::of(w)->encoderPages()->channelPage(0);
        int n = 0;
        for (QLineEdit *e : page->findChildren<QLineEdit *>())
            n += e->isVisibleTo(page) ? 1 : 0;
        return n;
    };
    auto plain = open(0x0018);
    QVERIFY(plain);
    const int shown = visibleEdits(*plain);
    auto hidden = open(0x8018);
    QVERIFY(hidden);
    QCOMPARE(visibleEdits(*hidden), shown - 4);  // brightness, contrast, saturation, hue
    // The PID edits are never shown: system and video bitrate and the volume remain.
    QCOMPARE(shown, 3 + 4);
}

void MuxScrPagesTest::hiddenPidEditsTakeDigitsOnly()
{
    auto w = open(0x0018);
    QVERIFY(w);
    QLineEdit *pmt = TMuxScrPages::of(*w)->encoderPages()->channelPage(0)->findChildren<QLineEdit *>().at(1);
    pmt->clear();
    QTest::keyClicks(pmt, QStringLiteral("a1"));
    QCOMPARE(pmt->text(), QStringLiteral("1"));
}

void MuxScrPagesTest::ecmPidLimitStopsTheApply()
{
    auto w = open(0x0014);
    QVERIFY(w);
    QByteArray &table = w->data().output().bytes();
    const auto out = psi::TOutputTSTableWriter(psi::bytesOf(table));
    psi::PMTArray none;
    for (int s = 0; s < 16; ++s) {
        out.setUsed(std::size_t(s), true);
        out.program(std::size_t(s)).setU16(6, quint16(900 + s));
        TickProgram(table, s);
        SetEcmPid(table, s, -1, 1, quint16(0x300 + s), none, 0);
    }
    w->data().channelUse = {true, false};
    QVERIFY(!pages(*w)->applyAll());
    QVERIFY(m_started.isEmpty());
    QCOMPARE(m_sink.shown.last(), EcmPidCountMessage(1));
}

void MuxScrPagesTest::addFirstPortsPrograms(TFrmMuxSCR &w)
{
    for (int i = 0; i < w.inputTree()->topLevelItemCount(); ++i) {
        QTreeWidgetItem *port = w.inputTree()->topLevelItem(i);
        if (port->childCount() > 0) {
            port->setSelected(true);
            break;
        }
    }
    w.addSelectedPrograms();
}

namespace {

const QString PidConflict = QStringLiteral(":Conflict With Other PID!");

// The first stream PID that goes out for a slot.
quint16 FirstStreamPid(const mux::OutputTSTable &out, int slot)
{
    return quint16(out.pidU16(slot, 0, mux::OutputPidField::OutputPid) & 0x1FFF);
}

} // namespace

// A channel's EMM PID is an owner of an output PID like any program's: a
// channel page read by "Apply Parameters" refuses a PID another owner holds
// and sends nothing; a clash the device already holds is not the page's.
void MuxScrPagesTest::channelEmmPidMeetsTheOtherOwners()
{
    const struct {
        const char *name;
        // Arranges the window; gives the EMM PID typed into channel 1.
        std::function<quint16(TFrmMuxSCR &, TMuxScrPages &)> arrange;
        bool refused;
    } cases[] = {
        {"a program's PMT PID", [](TFrmMuxSCR &w, TMuxScrPages &) { return w.data().output().pmtPid(0); }, true},
        {"a program's stream PID", [](TFrmMuxSCR &w, TMuxScrPages &) { return FirstStreamPid(w.data().output(), 1); },
         true},
        {"channel 2's EMM PID",
         [](TFrmMuxSCR &, TMuxScrPages &p) {
             TMuxScrChannelPage *two = p.scrBasicPage()->channelPage(2);
             if (!two->useBox()->isChecked())
                 two->useBox()->click();
             // Another ECMG: the repeat tests do not apply.
             p.scrBasicPage()->channelPage(1)->ipEdit()->SetIPString(QStringLiteral("10.9.8.7"));
             two->ipEdit()->SetIPString(QStringLiteral("10.9.8.6"));
             two->emmPidEdit()->setText(QStringLiteral("7000"));
             return quint16(7000);
         },
         true},
        {"a scrambled program's ECM PID",
         [](TFrmMuxSCR &w, TMuxScrPages &) {
             QByteArray &table = w.data().output().bytes();
             psi::PMTArray none;
             TickProgram(table, 0);
             SetEcmPid(table, 0, -1, 1, 0x1500, none, 0);
             return quint16(0x1500);
         },
         true},
        {"a free PID", [](TFrmMuxSCR &, TMuxScrPages &) { return quint16(0x1234); }, false},
        {"a clash the device holds, the PID left as shown",
         [](TFrmMuxSCR &w, TMuxScrPages &p) {
             const quint16 pmt = w.data().output().pmtPid(0);
             TMuxScrParam param = *DecodeMuxScrParam(w.data().param);
             param.channel(1).EMMPID = pmt;
             w.data().param = EncodeMuxScrParam(param);
             // As a load of these tables would take them.
             w.data().tables->storedClashes[0] = mux::StoredPidClashes(w.data().output(), CaPidOwnersOf(w.data()));
             p.scrBasicPage()->periodEdit()->setText(QStringLiteral("60"));
             return pmt;
         },
         false},
    };
    for (const auto &c : cases) {
        auto w = open(0x0014);
        QVERIFY(w);
        TMuxScrPages *p = pages(*w);
        addFirstPortsPrograms(*w);
        QVERIFY2(w->data().output().used(1), c.name);
        QVERIFY(w->data().channelUse[0]);
        const quint16 pid = c.arrange(*w, *p);
        p->scrBasicPage()->channelPage(1)->emmPidEdit()->setText(QString::number(pid));
        const QByteArray param = w->data().param;
        m_started.clear();
        m_sink.shown.clear();
        QCOMPARE(p->applyParameters(), !c.refused);
        if (c.refused) {
            QVERIFY2(m_started.isEmpty(), c.name);
            QVERIFY2(m_sink.shown.size() == 1 && m_sink.shown[0].endsWith(PidConflict),
                     qPrintable(QStringLiteral("%1: %2").arg(c.name, m_sink.shown.join(QLatin1Char('|')))));
            QCOMPARE(w->data().param, param);
        } else {
            QCOMPARE(m_started.size(), 1);
            QCOMPARE(DecodeMuxScrParam(Cut(m_started[0].data[1]))->channel(1).EMMPID, pid);
        }
    }
}

// An ECM PID typed for a scrambled program is an owner too: one that meets
// a stream, a PMT, a PSI/SI PID or a channel's EMM PID (as its page shows
// it, typed and not yet applied too) is refused and the edit shows the
// program's ECM PID again; programs may share an ECM PID.
void MuxScrPagesTest::ecmPidEditMeetsTheOtherOwners()
{
    auto w = open(0x0010);
    QVERIFY(w);
    TMuxScrPages *p = pages(*w);
    addFirstPortsPrograms(*w);
    QTreeWidgetItem *root = w->outputTree()->topLevelItem(0);
    QVERIFY(root && root->childCount() >= 3);
    QTreeWidgetItem *program = root->child(1);
    QCOMPARE(KindOf(NodeState(program)), TreeNodeKind::Program);
    mux::OutputTSTable &out = w->data().output();
    const int slot = FindProgramSlot(out.bytes(), out.program(NodeData(program)).outputProgramNumber().value_or(0));
    QVERIFY(slot >= 0);
    w->data().acList = ACBlock(ACArray{{"A", QByteArray::fromHex("01")}});
    p->acPage()->showList(ACArray{{"A", QByteArray::fromHex("01")}});
    TXTreeView::SetStateIndex(program, 2);
    p->scrambling()->applyNodeCheck(program);
    QCOMPARE(ScrambleMode(out.bytes(), slot), quint16(1));
    // Another scrambled program on ECM PID 0x1600.
    psi::PMTArray none;
    const int other = slot == 0 ? 1 : 0;
    TickProgram(out.bytes(), other);
    SetEcmPid(out.bytes(), other, -1, 1, 0x1600, none, 0);
    QVERIFY(w->data().channelUse[0]);
    const quint16 emm = DecodeMuxScrParam(w->data().param)->channel(1).EMMPID;
    w->outputTree()->setCurrentItem(program);
    p->acPage()->acIndexList(1)->setCurrentIndex(0);

    const struct {
        const char *name;
        quint16 pid;
        bool refused;
        const char *typedEmm = nullptr;  // channel 1's EMM PID edit, not applied
    } cases[] = {
        {"its own stream", FirstStreamPid(out, slot), true},
        {"another program's PMT PID", out.pmtPid(other), true},
        {"the SDT", 0x11, true},
        {"channel 1's EMM PID", emm, true},
        {"a free PID", 0x1500, false},
        {"the other program's ECM PID", 0x1600, false},
        {"channel 1's EMM PID as typed", 3280, true, "3280"},
        {"a typed EMM PID that does not read as one", 31, false, "31"},
    };
    for (const auto &c : cases) {
        if (c.typedEmm)
            p->scrBasicPage()->channelPage(1)->emmPidEdit()->setText(QLatin1String(c.typedEmm));
        const quint16 before = EcmPidOf(out.bytes(), slot, -1, 1);
        m_sink.shown.clear();
        p->scrambling()->ecmPidEntered(1);
        p->acPage()->ecmPidEdit(1)->setText(QString::number(c.pid));
        QCOMPARE(p->scrambling()->applyEcmPidEdits(program), !c.refused);
        QCOMPARE(EcmPidOf(out.bytes(), slot, -1, 1), c.refused ? before : c.pid);
        if (c.refused) {
            QVERIFY2(m_sink.shown.size() == 1 && m_sink.shown[0].endsWith(PidConflict),
                     qPrintable(QStringLiteral("%1: %2").arg(c.name, m_sink.shown.join(QLatin1Char('|')))));
            QCOMPARE(p->acPage()->ecmPidEdit(1)->text(), QString::number(before));
        }
    }
}

// Moving the output tree's selection without a click (the keyboard) shows
// the new node's program and values in the "AC Setting" panel.
namespace {

// An access-criteria entry as a device may hold it: bytes past the index
// text and past the data that the grid does not show.
QByteArray StoredACEntry(const QByteArray &index, char indexTail, const QByteArray &data, char dataTail)
{
    QByteArray e(ACEntrySize, dataTail);
    e.replace(0, 22, QByteArray(22, indexTail));
    e.replace(0, index.size() + 1, index + '\0');
    e[22] = char(data.size());
    e[23] = 0;
    e.replace(24, data.size(), data);
    return e;
}

QPushButton *ButtonOf(QWidget *page, const QString &caption)
{
    for (QPushButton *b : page->findChildren<QPushButton *>())
        if (b->text() == caption)
            return b;
    return nullptr;
}

} // namespace

void MuxScrPagesTest::acListEditChangesOnlyTheEditedField_data()
{
    const QByteArray a = StoredACEntry("IDX1", char(0xA5), QByteArray::fromHex("0a1b"), char(0x5A));
    const QByteArray b = StoredACEntry("IDX2", char(0xB6), QByteArray::fromHex("33"), char(0x6B));
    const QByteArray bData = b.left(22) + EncodeMuxScrACEntry({"IDX2", QByteArray::fromHex("4455")}).mid(22);
    const QByteArray aIndex = EncodeMuxScrACEntry({"NEW", {}}).left(22) + a.mid(22);
    const QByteArray added = EncodeMuxScrACEntry({"N", QByteArray::fromHex("01")});
    // An index of more than twelve characters (the stand-alone scrambler's limit).
    const QByteArray l = StoredACEntry("AC0nc7oaotbhaqlqxi3n3", char(0xC7), QByteArray::fromHex("f9"), char(0x7C));
    const QByteArray lData = l.left(22) + EncodeMuxScrACEntry({"x", QByteArray::fromHex("f8")}).mid(22);
    const QByteArray lIndex = EncodeMuxScrACEntry({"AC0nc7oaotbhaqlqxi3n4", {}}).left(22) + l.mid(22);
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("no edit") << a + b << "" << a + b;
    QTest::newRow("data of row 2") << a + b << "data" << a + bData;
    QTest::newRow("index of row 1") << a + b << "index" << aIndex + b;
    QTest::newRow("row added before row 1") << a + b << "add" << added + a + b;
    QTest::newRow("row 1 deleted") << a + b << "delete" << b;
    QTest::newRow("data of a row with a long index") << l + b << "data 1:F8" << lData + b;
    QTest::newRow("a long index") << l + b << "index 1:AC0nc7oaotbhaqlqxi3n4" << lIndex + b;
}

// The grid shows index texts and data; OK and Apply write each entry over
// the bytes the device holds, so an edit changes only its own field and
// the bytes past the texts of what was not edited stay.
void MuxScrPagesTest::acListEditChangesOnlyTheEditedField()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, edit);
    QFETCH(QByteArray, expected);
    auto w = open(0x0014);
    QVERIFY(w);
    TMuxScrPages *p = pages(*w);
    TMuxScrACPage *page = p->acPage();
    TImpStringgrid *grid = page->grid();
    w->data().acList = stored;
    page->showBlock(stored);
    if (const QStringList typed = edit.split(QLatin1Char(':')); typed.size() == 2) {
        // "data 1:F8": the cell of that column and row typed anew.
        const QStringList cell = typed[0].split(QLatin1Char(' '));
        grid->SetCells(cell[0] == QLatin1String("data") ? 2 : 1, cell[1].toInt(), typed[1]);
    } else if (edit == QLatin1String("data")) {
        grid->SetCells(2, 2, QStringLiteral("4455"));
    } else if (edit == QLatin1String("index")) {
        grid->SetCells(1, 1, QStringLiteral("NEW"));
    } else if (edit == QLatin1String("add")) {
        grid->SetCurrentCell(1, 1);
        ButtonOf(page, QStringLiteral("Add"))->click();
        QCOMPARE(grid->RowCount(), 4);
        grid->SetCells(1, 1, QStringLiteral("N"));
        grid->SetCells(2, 1, QStringLiteral("01"));
    } else if (edit == QLatin1String("delete")) {
        grid->SetCurrentCell(1, 1);
        ButtonOf(page, QStringLiteral("Delete"))->click();
        QCOMPARE(grid->RowCount(), 2);
    }
    QVERIFY(p->applyAll());
    QCOMPARE(m_started.size(), 1);
    QCOMPARE(Cut(m_started.first().table[13]).toHex(' '), expected.toHex(' '));

    w->data().acList = stored;
    page->okButton()->click();
    QVERIFY(w->data().acList);
    QCOMPARE(w->data().acList->toHex(' '), expected.toHex(' '));
}

void MuxScrPagesTest::keyboardSelectionShowsTheNodesScrambling()
{
    auto w = open(0x0010);
    QVERIFY(w);
    TMuxScrPages *p = pages(*w);
    w->inputTree()->topLevelItem(0)->setSelected(true);
    w->addSelectedPrograms();
    QTreeWidgetItem *root = w->outputTree()->topLevelItem(0);
    QTreeWidgetItem *program = root->child(1);
    QCOMPARE(KindOf(NodeState(program)), TreeNodeKind::Program);
    const int slot = NodeData(program);
    QVERIFY(w->data().channelUse[0]);
    QVERIFY(w->data().output().setSlotU16(slot, mux::OutputSlot::EcmPids, 0x123));
    w->outputTree()->setCurrentItem(program);
    QCOMPARE(p->acPage()->programLabel()->text(), program->text(0));
    QCOMPARE(p->acPage()->ecmPidEdit(1)->text(), QString::number(0x123));
    QCOMPARE(w->parameterTabs()->currentWidget(), w->acPage());
}

void MuxScrPagesTest::tickingNeedsAnACList()
{
    auto w = open(0x0014);
    QVERIFY(w);
    TMuxScrPages *p = pages(*w);
    for (int i = 0; i < w->inputTree()->topLevelItemCount(); ++i) {
        QTreeWidgetItem *port = w->inputTree()->topLevelItem(i);
        if (port->childCount() > 0) {
            port->setSelected(true);
            break;
        }
    }
    w->addSelectedPrograms();
    QTreeWidgetItem *root = w->outputTree()->topLevelItem(0);
    QVERIFY(root);
    QTreeWidgetItem *program = nullptr;
    for (int i = 0; i < root->childCount() && !program; ++i)
        if (root->child(i)->childCount() > 0
            && KindOf(NodeState(root->child(i)->child(0))) == TreeNodeKind::Program)
            program = root->child(i);
    QVERIFY(program);
    w->data().acList.reset();
    TXTreeView::SetStateIndex(program, 2);
    p->scrambling()->applyNodeCheck(program);
    QVERIFY(m_sink.shown.contains(QStringLiteral("ACIndex Be Empty")));
    QCOMPARE(TXTreeView::StateIndex(program), 1);

    // The pick lists take the grid's rows as they stand, not the stored list.
    w->data().acList = ACBlock(ACArray{{"A", QByteArray::fromHex("01")}});
    p->acPage()->showList(ACArray{{"A", QByteArray::fromHex("01")}, {"B", QByteArray::fromHex("02")}});
    TXTreeView::SetStateIndex(program, 2);
    p->scrambling()->applyNodeCheck(program);
    const int slot = NodeData(program);
    QCOMPARE(ScrambleMode(w->data().output().bytes(), slot), quint16(1));
    QCOMPARE(p->acPage()->acIndexList(1)->count(), 2);
    QCOMPARE(p->acPage()->acIndexList(2)->itemText(1), QStringLiteral("B"));

    // A click on a stream's box unticks it: the program turns to mode 2.
    QTreeWidgetItem *pidList = program->child(program->childCount() - 1);
    QTreeWidgetItem *stream = nullptr;
    for (int i = 0; i < pidList->childCount() && !stream; ++i)
        if (TXTreeView::StateIndex(pidList->child(i)) == 2)
            stream = pidList->child(i);
    QVERIFY(stream);
    w->outputTree()->expandAll();
    w->resize(1200, 900);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QRect box = w->outputTree()->StateIconRect(stream);
    QVERIFY(!box.isEmpty());
    QTest::mouseClick(w->outputTree()->viewport(), Qt::LeftButton, {}, box.center());
    QCOMPARE(TXTreeView::StateIndex(stream), 1);
    QCOMPARE(ScrambleMode(w->data().output().bytes(), slot), quint16(2));
    QCOMPARE(TXTreeView::StateIndex(program), 1);

    // A reopen refills the tree while a program node is selected.
    w->outputTree()->setCurrentItem(program->child(4)->child(0));
    w->outputTree()->setCurrentItem(program);
    LoadResult load;
    QVERIFY(LoadMuxScrParams(m_node, load, MakeStopFlag()));
    w->takeLoad(std::move(load));
    QVERIFY(w->outputTree()->topLevelItem(0));
}

void MuxScrPagesTest::treeClickFramesTheSelectedNode()
{
    auto w = open(0x0014);
    QVERIFY(w);
    w->resize(1200, 900);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    TXTreeView *tree = w->outputTree();
    QTreeWidgetItem *root = tree->topLevelItem(0);
    QVERIFY(root);
    tree->setCurrentItem(root);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(root).center());
    QWidget *frame = scr::TreeNodeFrame(tree);
    QVERIFY(frame);
    QVERIFY(frame->isVisible());
    QCOMPARE(frame->geometry(), tree->visualItemRect(root));
    // Its border is drawn in purple.
    const QImage image = frame->grab().toImage();
    QCOMPARE(image.pixelColor(0, frame->height() / 2), QColor(128, 0, 128));
    QCOMPARE(image.pixelColor(frame->width() / 2, frame->height() - 1), QColor(128, 0, 128));

    // Refilling the tree drops the frame.
    LoadResult load;
    QVERIFY(LoadMuxScrParams(m_node, load, MakeStopFlag()));
    w->takeLoad(std::move(load));
    QVERIFY(!frame->isVisible());
}

void MuxScrPagesTest::refusedACCellIsFramed_data()
{
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("data");
    QTest::addColumn<int>("col");
    QTest::addColumn<QColor>("colour");
    const QColor purple(128, 0, 128), red(255, 0, 0);
    QTest::newRow("index too long") << QString(23, QLatin1Char('A')) << "01" << 1 << purple;
    QTest::newRow("odd data") << "A" << "012" << 2 << purple;
    QTest::newRow("data too long") << "A" << QString(514, QLatin1Char('0')) << 2 << purple;
    QTest::newRow("not hexadecimal") << "A" << "0G" << 2 << red;
}

void MuxScrPagesTest::refusedACCellIsFramed()
{
    QFETCH(QString, index);
    QFETCH(QString, data);
    QFETCH(int, col);
    QFETCH(QColor, colour);
    auto w = open(0x0014);
    QVERIFY(w);
    TMuxScrACPage *page = pages(*w)->acPage();
    page->showList(ACArray{{"X", QByteArray::fromHex("01")}, {"Y", QByteArray::fromHex("02")}});
    TImpStringgrid *grid = page->grid();
    grid->SetCells(1, 2, index);
    grid->SetCells(2, 2, data);
    QVERIFY(!page->checkList());
    const std::vector<mux::CellFrame> &frames = page->cellFrames().frames();
    QCOMPARE(frames.size(), std::size_t(1));
    QCOMPARE(frames[0].row, 2);
    QCOMPARE(frames[0].col, col);
    QCOMPARE(frames[0].colour, colour);
    const QRect cell = grid->visualRect(grid->model()->index(1, col));
    bool boxed = false;
    for (const QFrame *box : grid->viewport()->findChildren<QFrame *>(Qt::FindDirectChildrenOnly))
        boxed = boxed || box->geometry() == cell;
    QVERIFY(boxed);

    // A list that passes takes the frame away.
    grid->SetCells(1, 2, QStringLiteral("Y"));
    grid->SetCells(2, 2, QStringLiteral("02"));
    QVERIFY(page->checkList());
    QVERIFY(page->cellFrames().frames().empty());
}

// A backup's empty other-SDT block is the file's table: in the window
// opened from the file "SDT_Other" shows it and reads nothing.
void MuxScrPagesTest::otherSdtOfABackupShowsTheFilesTable()
{
    auto w = open(0x0114, QStringLiteral("2.3.0"));
    QVERIFY(w);
    // A window whose other-SDT read gave nothing saves an empty block.
    w->data().otherSdt.reset();
    w->data().otherSdtBytes.clear();
    w->data().otherSdtLoaded = false;
    const QString path = m_dir.filePath(QStringLiteral("othersdt.bac"));
    w->SaveBackupFile(path, m_node);
    QCOMPARE(m_sink.statuses.last(), QStringLiteral("Free"));
    LoadResult load;
    load.typeKey = QStringLiteral("MuxScr");
    load.openFromBackup = true;
    load.backupFileName = path;
    auto b = std::make_unique<TFrmMuxSCR>();
    b->bindNode(&m_node);
    b->takeLoad(std::move(load));
    QVERIFY(b->fromBackup());
    int edits = 0;
    b->setOtherSdtEditor([&edits](psi::TSDTOtherSet &set, QByteArray &) {
        edits += set.sectionCount == 0 ? 1 : 100;
        return false;
    });
    SimControl(R"({"cmd":"clearJournal"})");
    b->editOtherSdt();
    QCOMPARE(edits, 1);
    QVERIFY(!SimJournal().contains(QStringLiteral("OtherSDT")));
}

// An output table the device hands over that does not parse (a section of
// another table; a CAT longer than the 184 bytes read for it) is told once,
// the save ends "UnFinish" once, and a file of that name stays as it was.
void MuxScrPagesTest::backupSaveOfATableThatDoesNotParseKeepsTheFile_data()
{
    QTest::addColumn<QByteArray>("cat");
    QTest::addColumn<QString>("told");
    QTest::newRow("PAT section in the CAT") << QByteArray::fromHex("00B00D0001C1000000010100" "00000000")
                                            << QStringLiteral("ErrorInSettingParam");
    // 200 bytes: one CA descriptor of 186 data bytes.
    QByteArray longCat = QByteArray::fromHex("01B0C5FFFFC10000" "09BA0B00E100");
    longCat += QByteArray(182, '\x5A') + QByteArray(4, '\0');
    QTest::newRow("CAT over 184 bytes") << longCat << QStringLiteral("Error PSI Data!");
}

void MuxScrPagesTest::backupSaveOfATableThatDoesNotParseKeepsTheFile()
{
    QFETCH(QByteArray, cat);
    QFETCH(QString, told);
    const psi::ScopedMessageSink psiMessages(ShowPsiMessage);
    m_node = SimMuxScrNode(0x0014);
    qint32 size = qint32(cat.size());
    QVERIFY(NetBridge::ParamOperation(QStringLiteral("Set"), "MuxScrOutputCAT", m_node.IP, cat.data(), &size,
                                      nullptr));
    auto w = OpenSimMuxScr(m_node);
    QVERIFY(w);
    const QString path = m_dir.filePath(QStringLiteral("kept.bac"));
    QVERIFY(WriteEarlierBackup(path));
    m_sink.shown.clear();
    m_sink.statuses.clear();
    w->SaveBackupFile(path, m_node);
    QCOMPARE(m_sink.shown.size(), 1);
    QVERIFY2(m_sink.shown[0].contains(told), qPrintable(m_sink.shown[0]));
    QCOMPARE(m_sink.statuses.count(QStringLiteral("UnFinish")), 1);
    QCOMPARE(m_sink.statuses.last(), QStringLiteral("UnFinish"));
    QCOMPARE(FileBytes(path), kEarlierBackup);
}

// An output program block that was not read is not saved as an empty table:
// the save names the device and the block, and an earlier file stays.
void MuxScrPagesTest::backupSaveOfAnUnreadOutputTableNamesTheBlock()
{
    auto w = open(0x0014);
    QVERIFY(w);
    w->data().outputUnread = true;
    const QString path = m_dir.filePath(QStringLiteral("unread.bac"));
    QVERIFY(WriteEarlierBackup(path));
    m_sink.shown.clear();
    m_sink.statuses.clear();
    w->SaveBackupFile(path, m_node);
    QCOMPARE(m_sink.shown, QStringList{m_node.Name + QStringLiteral(":ErrorInSavingParam\r\nMuxScrOutputTS OutputPort1")});
    QCOMPARE(m_sink.statuses, QStringList{QStringLiteral("UnFinish")});
    QCOMPARE(FileBytes(path), kEarlierBackup);
}

void MuxScrPagesTest::backupFileRoundTripAndBackupApply()
{
    auto w = open(0x0114);
    QVERIFY(w);
    const QString path = m_dir.filePath(QStringLiteral("muxscr.bac"));
    w->SaveBackupFile(path, m_node);
    QCOMPARE(m_sink.statuses.last(), QStringLiteral("Free"));

    LoadResult load;
    load.typeKey = QStringLiteral("MuxScr");
    load.openFromBackup = true;
    load.backupFileName = path;
    auto b = std::make_unique<TFrmMuxSCR>();
    b->bindNode(&m_node);
    b->takeLoad(std::move(load));
    QVERIFY(b->fromBackup());
    QCOMPARE(b->data().param, w->data().param);
    QCOMPARE(b->data().output().programCount(), w->data().output().programCount());
    QVERIFY(!pages(*b)->modPage()->applyButton()->isEnabled());

    QVERIFY(pages(*b)->applyBackup());
    const OperationArgs &a = m_started.last();
    QCOMPARE(a.operation, QStringLiteral("SetMuxScrBackupParam"));
    QCOMPARE(a.changeMask & 0x7000u, 0x7000u);
    QVERIFY(OpPresent(a.table[7]));
    QVERIFY(OpPresent(a.table[9]));
    QVERIFY(OpPresent(a.table[10]));
    QVERIFY(!(a.changeMask & (1u << 16)));
    QVERIFY(!b->fromBackup());
    QVERIFY(pages(*b)->modPage()->applyButton()->isEnabled());

    // A file of a device with encoder boards is refused by one without.
    TDevicenode plain = SimMuxScrNode(0x0010);
    LoadResult again;
    again.typeKey = QStringLiteral("MuxScr");
    again.openFromBackup = true;
    again.backupFileName = path;
    auto c = std::make_unique<TFrmMuxSCR>();
    c->bindNode(&plain);
    c->takeLoad(std::move(again));
    QVERIFY(m_sink.shown.contains(MuxScrPageTexts::DeviceTypeDifferent));
}

// The PID cells of the lookup grid take four digits at most (the "9999"
// mask) in the cell editor; the port cell takes no typing.
void MuxScrPagesTest::lookupPidCellsTakeFourDigits()
{
    auto w = open(0x0014);
    QVERIFY(w);
    TImpStringgrid *grid = pages(*w)->lutPage()->grid();
    for (const int col : {2, 3}) {
        grid->SetCurrentCell(col, 1);
        QTest::keyClick(grid, Qt::Key_1);
        QVERIFY(grid->InplaceEditor());
        QTest::keyClicks(grid->InplaceEditor(), QStringLiteral("2x3456"));
        QCOMPARE(grid->InplaceEditor()->text(), QStringLiteral("1234"));
        QTest::keyClick(grid->InplaceEditor(), Qt::Key_Escape);
    }
}

// The lookup grid is shown with its first row current: a "Delete" straight
// after the show takes the first entry.
void MuxScrPagesTest::lookupGridOpensOnItsFirstRow()
{
    TMuxScrLutPage page;
    page.showLut({{8, 0, 100, 200}, {8, 0, 101, 201}, {9, 0, 102, 202}}, true);
    TImpStringgrid *grid = page.grid();
    QCOMPARE(grid->RowCount(), 4);
    QCOMPARE(grid->Row(), 1);
    page.deleteRow();
    QCOMPARE(grid->RowCount(), 3);
    const QStringList expected[] = {{"1", "ASI 1", "101", "201"}, {"2", "ASI 2", "102", "202"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            QCOMPARE(grid->Cells(c, r + 1), expected[r][c]);
}

// A stored lookup PID above 8191 is shown as stored, without a message: the
// cell check belongs to the operator's own cell moves, and the first of
// them tells it and puts "0" there.
void MuxScrPagesTest::lookupShowsAStoredPidAboveTheRange()
{
    m_node = SimMuxScrNode(0x0014);
    QVERIFY(fieldseeds_muxscr::SeedLutPidAboveTheRange(m_node.IP, "MuxScrLut", 8));
    auto w = OpenSimMuxScr(m_node);
    QVERIFY(w);
    w->show();
    TImpStringgrid *grid = pages(*w)->lutPage()->grid();
    QCOMPARE(GridCells(*grid).value(1), (QStringList{"1", "ASI 1", "9000", "100"}));
    QCOMPARE(m_sink.shown, QStringList{});

    grid->setCurrentIndex(grid->model()->index(0, 3));
    QCOMPARE(m_sink.shown, QStringList{QStringLiteral("Exceed ValueRange 0~8191")});
    QCOMPARE(grid->Cells(2, 1), QStringLiteral("0"));
}

// Moving to another lookup cell checks every PID cell: each refused cell is
// told by its own message and becomes "0".
void MuxScrPagesTest::lookupSelectionTellsEveryRefusedCell()
{
    TMuxScrLutPage page;
    page.showLut({{0, 0, 100, 200}}, false);
    TImpStringgrid *grid = page.grid();
    grid->SetCells(2, 1, QStringLiteral("9000"));
    grid->SetCells(3, 1, QStringLiteral("x"));
    grid->setCurrentIndex(grid->model()->index(0, 2));
    QCOMPARE(m_sink.shown,
             (QStringList{QStringLiteral("Exceed ValueRange 0~8191"), QStringLiteral("Param Format Error")}));
    QCOMPARE(grid->Cells(2, 1), QStringLiteral("0"));
    QCOMPARE(grid->Cells(3, 1), QStringLiteral("0"));
}

// The program page: a PID cell disabled on the device takes no keys (its
// value only comes back from the pick list); a refused output value is
// framed in purple; OK and Cancel enable the modulator page's "Apply" and
// "Refresh" and "Apply All".
void MuxScrPagesTest::programPageKeysFramesAndClose()
{
    auto w = open(0x0100);
    QVERIFY(w);
    w->inputTree()->topLevelItem(0)->setSelected(true);
    w->addSelectedPrograms();
    QTreeWidgetItem *program = w->outputTree()->topLevelItem(0)->child(1);
    QCOMPARE(KindOf(NodeState(program)), TreeNodeKind::Program);
    const int slot = NodeData(program);
    mux::OutputTSTable &out = w->data().output();
    QVERIFY(out.pidCount(slot) >= 2);
    const uint16_t audio = out.pidU16(slot, 1, mux::OutputPidField::OutputPid);
    QVERIFY(out.setPidU16(slot, 1, mux::OutputPidField::OutputPid, uint16_t(audio | 0x4000)));
    TMuxScrPages *p = pages(*w);
    for (QPushButton *b : {static_cast<QPushButton *>(p->modPage()->applyButton()),
                           static_cast<QPushButton *>(p->modPage()->refreshButton()),
                           static_cast<QPushButton *>(p->encoderPages()->applyAllButton())})
        b->setEnabled(false);
    w->outputTree()->setCurrentItem(program);
    w->openProgramPage();
    TImpStringgrid *grid = w->pidGrid();
    QCOMPARE(grid->Cells(2, 5), QStringLiteral("Disable"));

    grid->SetCurrentCell(2, 5);
    QTest::keyClick(grid, Qt::Key_5);
    QCOMPARE(grid->Cells(2, 5), QStringLiteral("Disable"));
    QTest::keyClick(grid, Qt::Key_F2);
    QVERIFY(grid->InplaceEditor());
    QTest::keyClick(grid->InplaceEditor(), Qt::Key_Backspace);
    QTest::keyClicks(grid->InplaceEditor(), QStringLiteral("12"));
    QCOMPARE(grid->InplaceEditor()->text(), QStringLiteral("Disable"));
    QTest::keyClick(grid->InplaceEditor(), Qt::Key_Escape);

    grid->SetCells(3, 4, QStringLiteral("31"));
    QVERIFY(!w->programPageOk());
    const std::vector<mux::CellFrame> &frames = w->programPage()->frames();
    QCOMPARE(frames.size(), std::size_t(1));
    QCOMPARE(frames.front().col, 3);
    QCOMPARE(frames.front().row, 4);
    QCOMPARE(frames.front().colour, QColor(128, 0, 128));

    w->programPageCancel();
    QVERIFY(p->modPage()->applyButton()->isEnabled());
    QVERIFY(p->modPage()->refreshButton()->isEnabled());
    QVERIFY(p->encoderPages()->applyAllButton()->isEnabled());
}

QTEST_MAIN(MuxScrPagesTest)
#include "muxscr_pages_qtest.moc"
