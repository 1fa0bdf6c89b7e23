#include "core/operations/initialloads.h"
#include "devices/scrambler/scrblocks.h"
#include "devices/scrambler/scrnodeframe.h"
#include "devices/scrambler/scrregister.h"
#include "devices/scrambler/scrwindow.h"
#include "tests/devices/support/pmtpadding.h"
#include "tests/devices/support/windowtestsupport.h"
#include "widgets/impstringgrid.h"
#include "widgets/ipedit.h"
#include "widgets/xtreeview.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {

using windowtest::Find;

// An AC list of two entries as the device returns it.
void GiveACList(LoadResult &load)
{
    const QByteArray entries = scr::EncodeACArray({{"Basic", QByteArray::fromHex("01")}, {"Gold", QByteArray::fromHex("0203")}});
    QByteArray block = entries;
    // The block is filled with zeros to 22400 bytes, while slotLength keeps the length of the
    // entries alone, so the padding is not counted as content.
    block.append(QByteArray(22400 - block.size(), '\0'));
    load.slot[1] = block;
    load.slotLength[1] = qint32(entries.size());
}

// Decodes the parameter block, lets the caller change fields and encodes it again in place. Slot 2
// must hold a block that decodes, and the call has to come before the window is opened, which
// takes the load as it is then.
void PatchParam(LoadResult &load, const std::function<void(scr::TScrParam &)> &patch)
{
    scr::TScrParam p = *scr::DecodeScrParam(*load.slot[2]);
    patch(p);
    load.slot[2] = scr::EncodeScrParam(p);
}

}  // namespace

class ScrWindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    windowtest::Sink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
    QList<OperationArgs> m_started;

    // The record is handed to m_records, so the pointer stays good for the window after this
    // function returns. An empty version stands for an old device.
    TDevicenode *record(const QString &version)
    {
        TDevicenode r = windowtest::OnlineRecord(QStringLiteral("Scr"), QStringLiteral("SCR-North"),
                                                 QStringLiteral("SIM-SCR"), QStringLiteral("192.168.10.13"), version);
        return m_records.keep(std::move(r));
    }
    LoadResult deviceLoad(const TDevicenode &node)
    {
        auto load = LoadDeviceParams(node, MakeStopFlag());
        // A helper that returns a value cannot use QVERIFY, so a failed load ends the whole run
        // here instead of giving the tests an empty result.
        if (!load)
            qFatal("the stand-in scrambler did not load");
        return *load;
    }
    // The load is taken by value, so a test can go on comparing with its own copy. Opening again
    // with the same record gives back the window already open, as the parse test relies on.
    TFrmOldScr *open(TDevicenode *r, LoadResult load)
    {
        return windowtest::OpenWindow<TFrmOldScr>(r, std::move(load));
    }
    // The stand-in scrambler with a two-entry AC list.
    TFrmOldScr *openWithACList()
    {
        TDevicenode *r = record(QStringLiteral("2.3.1"));
        LoadResult load = deviceLoad(*r);
        GiveACList(load);
        return open(r, load);
    }
    // A program's children are not all streams: those with a negative StreamRole are passed over.
    // The result is nullptr when the program has no stream node.
    static QTreeWidgetItem *firstStream(QTreeWidgetItem *program)
    {
        for (int i = 0; i < program->childCount(); ++i)
            if (program->child(i)->data(0, TFrmOldScr::StreamRole).toInt() >= 0)
                return program->child(i);
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(windowtest::StartStandIn(m_dir, m_sink));
        RegisterScramblerWindows();
    }
    void init()
    {
        // Assigned in place: the sink passed to StartStandIn remains the same object, and each
        // test starts with empty lists.
        m_sink = windowtest::Sink();
        m_area = windowtest::NewWindowArea(m_started, QSize(1200, 900));
    }
    void cleanup() { QVERIFY(windowtest::CloseWindowArea(m_area)); }
    void cleanupTestCase() { SetMainWindowSink(nullptr); }

    void showsTheDeviceBlocks()
    {
        TDevicenode *r = record(QStringLiteral("2.3.1"));
        TFrmOldScr *w = open(r, deviceLoad(*r));
        QVERIFY(w);
        // The device calls itself Scrambler-North and the record SCR-North. The header shows the
        // device's name and the title the record's, so a mix-up of the two would be seen.
        QCOMPARE(w->header()->value(DeviceHeader::Name), QStringLiteral("Scrambler-North"));
        QCOMPARE(w->windowTitle(), QStringLiteral("SCR-North :IP=192.168.10.13"));
        QCOMPARE(m_sink.progress.last(), QStringLiteral("Free"));
        QVERIFY(m_sink.progress.contains(QStringLiteral("InitDisp")));

        QTreeWidgetItem *ts = w->tsNode();
        QCOMPARE(ts->text(0), QStringLiteral("TS1(38000Kbps)"));
        QCOMPARE(ts->childCount(), 3);
        QTreeWidgetItem *program = ts->child(0);
        // State 1 is the clear box and 2 the ticked one, as ticking a whole program shows in the
        // ECM range test.
        QCOMPARE(TXTreeView::StateIndex(program), 1);
        QVERIFY(program->child(0)->text(0).startsWith(QStringLiteral("Program BitRate:4000Kbps")));
        QVERIFY(firstStream(program));

        QCOMPARE(Find<QLineEdit>(w, "Edit1")->text(), QStringLiteral("10"));
        QCOMPARE(Find<QLineEdit>(w, "Edit2")->text(), QStringLiteral("38000"));
        QCOMPARE(Find<QComboBox>(w, "ComboBox1")->currentText(), QStringLiteral("Input A"));
        QVERIFY(!Find<QComboBox>(w, "ComboBox7")->isEnabled());
        QCOMPARE(Find<QComboBox>(w, "ComboBox2")->currentText(), QStringLiteral("188"));
        QCOMPARE(Find<TIPEdit>(w, "IPEdit1")->GetIPString(), QStringLiteral("192.168.10.200"));
        QCOMPARE(Find<TIPEdit>(w, "IPEdit2")->GetIPString(), QStringLiteral("192.168.10.201"));
        QCOMPARE(Find<QLineEdit>(w, "Edit7")->text(), QStringLiteral("5000"));
        // PIDs are shown in decimal, so 0x1F00 reads 7936, whereas Edit3 below shows its value in
        // hexadecimal.
        QCOMPARE(Find<QLineEdit>(w, "Edit11")->text(), QString::number(0x1F00));
        QCOMPARE(Find<QLineEdit>(w, "Edit3")->text(), QStringLiteral("4AD0"));
        QCOMPARE(Find<QLineEdit>(w, "Edit15")->text(), QStringLiteral("0001"));
        // The boxes run against the channel order: CheckBox2 belongs to channel 1 and CheckBox1 to
        // channel 2. Channel 2 is unused here, so its AC combo, ComboBox6, is disabled.
        QVERIFY(Find<QCheckBox>(w, "CheckBox2")->isChecked());
        QVERIFY(!Find<QCheckBox>(w, "CheckBox1")->isChecked());
        QVERIFY(!Find<QComboBox>(w, "ComboBox6")->isEnabled());
        // Without an AC list the grid still has its heading row and one empty row to type in.
        // Cells takes the column first, so (0, 1) is the number in front of that row.
        QCOMPARE(Find<TImpStringgrid>(w, "ACList")->RowCount(), 2);
        QCOMPARE(Find<TImpStringgrid>(w, "ACList")->Cells(0, 1), QStringLiteral("1"));

        QTreeWidget *psi = Find<QTreeWidget>(w, "TreeView3");
        QCOMPARE(psi->topLevelItemCount(), 2);
        QVERIFY(psi->topLevelItem(0)->text(0).startsWith(QStringLiteral("PMT")));
        QCOMPARE(psi->topLevelItem(0)->childCount() > 0, true);
    }

    // The record has no version while the load comes from a device that has one, so the blocks are
    // there and the missing version alone keeps programs and tables out of the window. The changed
    // indexCell must come back as the sizeCell of the Apply.
    void oldDeviceAndSubTypeEight()
    {
        TDevicenode *r = record(QString());
        LoadResult load = deviceLoad(*record(QStringLiteral("2.3.1")));
        load.indexCell = 8;
        TFrmOldScr *w = open(r, load);
        QVERIFY(w);
        QCOMPARE(w->tsNode()->childCount(), 0);
        QCOMPARE(Find<QTreeWidget>(w, "TreeView3")->topLevelItemCount(), 0);
        auto *pages = Find<QTabWidget>(w, "PageControl2");
        pages->setCurrentIndex(0);
        QVERIFY(w->apply());
        QCOMPARE(pages->currentIndex(), 0);  // no program node was clicked
        QCOMPARE(m_started.size(), 1);
        // Mask 7 has only the lowest three bits set. A device with a version is sent 31, which has
        // two bits more.
        QCOMPARE(m_started[0].changeMask, 7u);
        QCOMPARE(m_started[0].sizeCell, std::optional<qint32>(8));
    }

    void applySendsEveryBlock()
    {
        TDevicenode *r = record(QStringLiteral("2.3.1"));
        LoadResult load = deviceLoad(*r);
        // Kept to show that parameters nobody edited go out byte for byte as they were loaded.
        const QByteArray record100 = *load.slot[2];
        TFrmOldScr *w = open(r, load);
        QVERIFY(w);
        // A node other than the first is selected, because the Apply clicks through the programs
        // and has to come back to this one.
        Find<QTreeWidget>(w, "SCRtree")->setCurrentItem(w->tsNode()->child(1));
        auto *pages = Find<QTabWidget>(w, "PageControl2");
        pages->setCurrentIndex(0);  // "Basic Parameters"
        Find<QPushButton>(w, "BitBtn5")->click();
        // The program checks click every program, which shows "AC Setting".
        QCOMPARE(pages->tabText(pages->currentIndex()), QStringLiteral("AC Setting"));
        QCOMPARE(m_sink.messages, QStringList());
        QCOMPARE(m_started.size(), 1);
        const OperationArgs &a = m_started[0];
        QCOMPARE(a.operation, QStringLiteral("SetSCR"));
        QCOMPARE(a.changeMask, 31u);
        QCOMPARE(*OpBlock(a.data[2]), record100);
        // Three programs of 436 bytes make 1308 bytes, and their three PMTs in slots of 367 bytes
        // make 1101.
        QCOMPARE(OpBlock(a.data[3])->size(), 3 * 436);
        QCOMPARE(OpBlock(a.table[2])->size(), 3 * 367);
        QCOMPARE(OpBlock(a.table[3])->size() > 0, true);
        QCOMPARE(OpCell(a.table[1]), std::optional<qint32>(3));
        QVERIFY(!OpPresent(a.data[1]));  // the stand-in has no AC list
        QVERIFY(m_sink.progress.contains(QStringLiteral("SettingSCRProg")));
        // The selection is kept.
        QCOMPARE(Find<QTreeWidget>(w, "SCRtree")->currentItem(), w->tsNode()->child(1));
    }

    // The device's CAT slot keeps what lies past a shorter section; an
    // Apply writes the built CAT over the stored slot, so the window and a
    // backup saved next hold what the device holds.
    void applyWritesTheCATOverTheStoredSlot_data()
    {
        QTest::addColumn<QString>("emmPid");
        QTest::newRow("unedited") << QString();
        // One digit away from the loaded PID 0x1F00: 7952 is typed where 7936 stood.
        QTest::newRow("EMM PID edited") << QString::number(0x1F10);
    }
    void applyWritesTheCATOverTheStoredSlot()
    {
        QFETCH(QString, emmPid);
        TDevicenode *r = record(QStringLiteral("2.3.1"));
        LoadResult load = deviceLoad(*r);
        // The low four bits of byte 1 and all of byte 2 give the section length, which counts only
        // what follows these three bytes. Bytes B0 0F would give 15, so a section of 18 bytes.
        const int section = ((quint8(load.catBytes[1]) & 0x0F) << 8 | quint8(load.catBytes[2])) + 3;
        QByteArray stored = load.catBytes.left(section);
        // The rest of the 184-byte slot is filled with a value other than zero, so that leftovers
        // kept by the Apply can be told from fresh padding.
        stored.append(QByteArray(184 - section, '\xA5'));
        load.catBytes = stored;
        TFrmOldScr *w = open(r, load);
        QVERIFY(w);
        if (!emmPid.isEmpty())
            Find<QLineEdit>(w, "Edit11")->setText(emmPid);
        QVERIFY(w->apply());
        QCOMPARE(m_started.size(), 1);
        const QByteArray sent = *OpBlock(m_started[0].table[3]);
        if (emmPid.isEmpty())
            QCOMPARE(sent, stored);
        else
            QVERIFY(sent.left(section) != stored.left(section));
        // A PID takes the same room whatever its value, so the edited section ends where the old
        // one did and the tail can be compared from the same offset.
        QCOMPARE(sent.size(), stored.size());
        QCOMPARE(sent.mid(section), stored.mid(section));
        QCOMPARE(w->catBytes(), sent);
    }

    // A repeat between the channels stops the Apply before anything is
    // sent: the record keeps what was loaded and the device is not touched.
    void applyStopsAtARefusedField()
    {
        TDevicenode *r = record(QStringLiteral("2.3.1"));
        LoadResult load = deviceLoad(*r);
        // ChannelUse is a bit mask, 1 for channel 1 and 2 for channel 2, so 3 uses both. The
        // shared ECMG address sets up the clash between the channels that this test is about.
        PatchParam(load, [](scr::TScrParam &p) {
            p.ChannelUse = 3;
            p.Channel[1].ECMGIP = p.Channel[0].ECMGIP;
        });
        TFrmOldScr *w = open(r, load);
        QVERIFY(w);
        QLineEdit *port = Find<QLineEdit>(w, "Edit9");
        // Edit9 is channel 1's port and receives the number stored for channel 2.
        port->setText(QString::number(w->param()->Channel[1].EMMGTCPPort));
        const QByteArray before = scr::EncodeScrParam(*w->param());
        QVERIFY(!w->apply());
        QCOMPARE(m_sink.messages, QStringList{"EMMG TCP Port Can not Repeat"});
        // The repeated entry is emptied in the window, while the comparison at the end shows that
        // the stored record did not follow it.
        QCOMPARE(port->text(), QString());
        QCOMPARE(m_started.size(), 0);
        QCOMPARE(m_sink.progress.last(), QStringLiteral("UnFinish"));
        QCOMPARE(scr::EncodeScrParam(*w->param()), before);
    }

    // A refused field keeps its stored value, shown again, and the rest of
    // the pages goes out; the message names the channel.
    void lowEMMPIDIsRefusedAtApply()
    {
        TDevicenode *r = record(QStringLiteral("2.3.1"));
        TFrmOldScr *w = open(r, deviceLoad(*r));
        QLineEdit *emm = Find<QLineEdit>(w, "Edit20");
        emm->setText(QStringLiteral("20"));
        Find<QLineEdit>(w, "Edit19")->setText(QStringLiteral("4321"));  // channel 2's UDP port
        QVERIFY(w->apply());
        QCOMPARE(m_sink.messages, QStringList{QStringLiteral("EMM PID  Exceed ValueRange (32~8191)!")});
        // The edit goes back to the stored 0x1F01, shown as 7937, and the Apply still succeeds
        // with the new UDP port of the same channel.
        QCOMPARE(emm->text(), QString::number(0x1F01));
        QCOMPARE(m_started.size(), 1);
        QCOMPARE(w->param()->Channel[1].EMMPID, 0x1F01);
        QCOMPARE(w->param()->Channel[1].EMMGUDPPort, 4321);
    }

    // A stored value the Apply would refuse when typed goes back as stored
    // while it stays unedited: the device holds it.
    void unchangedStoredValuesDoNotStopTheApply()
    {
        TDevicenode *r = record(QStringLiteral("2.3.1"));
        LoadResult load = deviceLoad(*r);
        // Both values are outside what may be typed: an EMM PID starts at 32 and the period at 5.
        // Only an edit would bring them before the range checks.
        PatchParam(load, [](scr::TScrParam &p) {
            p.ChannelUse = 1;
            p.Channel[1].EMMPID = 0;
            p.CryptoPeriod = 4;
        });
        TFrmOldScr *w = open(r, load);
        QVERIFY(w);
        const QByteArray before = scr::EncodeScrParam(*w->param());
        QVERIFY(w->apply());
        QCOMPARE(m_sink.messages, QStringList());
        QCOMPARE(scr::EncodeScrParam(*w->param()), before);
    }

    // "0256" is the PID 256: both channels of one ECMG on one EMM PID.
    void repeatChecksCompareNumbers()
    {
        TDevicenode *r = record(QStringLiteral("2.3.1"));
        LoadResult load = deviceLoad(*r);
        PatchParam(load, [](scr::TScrParam &p) {
            p.ChannelUse = 3;
            p.Channel[1].ECMGIP = p.Channel[0].ECMGIP;
            p.Channel[1].EMMPID = 256;
        });
        TFrmOldScr *w = open(r, load);
        QVERIFY(w);
        // As text "0256" and "256" differ, so a comparison of strings would let this pair through.
        Find<QLineEdit>(w, "Edit11")->setText(QStringLiteral("0256"));
        QVERIFY(!w->apply());
        QCOMPARE(m_sink.messages, QStringList{"EMM PID  Can not Repeat!"});
        QCOMPARE(m_started.size(), 0);
    }

    void lastUsedChannelStaysUsed()
    {
        TDevicenode *r = record(QStringLiteral("2.3.1"));
        TFrmOldScr *w = open(r, deviceLoad(*r));
        // Only channel 1 is in use, so clearing its box would leave the mask at 0. The window
        // ticks the box again and the mask stays 1.
        Find<QCheckBox>(w, "CheckBox2")->click();
        QCOMPARE(m_sink.messages, QStringList{QStringLiteral("At Least One Channel Be Used!")});
        QVERIFY(Find<QCheckBox>(w, "CheckBox2")->isChecked());
        QCOMPARE(w->param()->ChannelUse, quint16(1));
        // Adding channel 2 turns the mask from 1 into 3 and enables that channel's AC combo.
        Find<QCheckBox>(w, "CheckBox1")->click();
        QCOMPARE(w->param()->ChannelUse, quint16(3));
        QVERIFY(Find<QComboBox>(w, "ComboBox6")->isEnabled());
    }

    // The refused box is checked again, which applies the program check
    // states as any click does: a scrambled program without an AC list is
    // refused too.
    void theLastChannelKeptStillAppliesTheProgramChecks()
    {
        TDevicenode *r = record(QStringLiteral("2.3.1"));
        LoadResult load = deviceLoad(*r);
        (*load.slot[3])[140] = char(1);  // the first record wholly scrambled
        TFrmOldScr *w = open(r, load);
        QTreeWidgetItem *scrambled = w->programNode(0);
        QCOMPARE(TXTreeView::StateIndex(scrambled), 2);
        // One click gives two messages in this order: first the channel is refused, then the
        // program, since this device has no AC list. The program's box falls back from 2 to 1.
        Find<QCheckBox>(w, "CheckBox2")->click();
        QCOMPARE(m_sink.messages,
                 (QStringList{QStringLiteral("At Least One Channel Be Used!"), QStringLiteral("ACIndex Be Empty")}));
        QVERIFY(Find<QCheckBox>(w, "CheckBox2")->isChecked());
        QCOMPARE(w->param()->ChannelUse, quint16(1));
        QCOMPARE(TXTreeView::StateIndex(scrambled), 1);
    }

    // Without an AC list a tick has nothing to select for the stream. It is refused with a
    // message, and both the box and the program's scramble state stay as they were.
    void checkBoxesNeedAnACList()
    {
        TDevicenode *r = record(QStringLiteral("2.3.1"));
        TFrmOldScr *w = open(r, deviceLoad(*r));
        QTreeWidgetItem *stream = firstStream(w->tsNode()->child(0));
        w->clickNodeBox(stream);
        QCOMPARE(m_sink.messages, QStringList{QStringLiteral("ACIndex Be Empty")});
        QCOMPARE(TXTreeView::StateIndex(stream), 1);
        // The tree node carries the index of its program in programs(), so the test does not
        // depend on the order of the nodes.
        const int program = w->tsNode()->child(0)->data(0, TFrmOldScr::ProgramRole).toInt();
        QCOMPARE(int((*w->programs())[std::size_t(program)].scrambleState()), 0);
    }

    void clickedNodeGetsTheFrame()
    {
        TFrmOldScr *w = openWithACList();
        auto *tree = Find<QTreeWidget>(w, "SCRtree");
        QTreeWidgetItem *programItem = w->tsNode()->child(0);
        w->clickNode(programItem);
        QWidget *frame = scr::TreeNodeFrame(tree);
        QVERIFY(frame);
        QVERIFY(frame->isVisibleTo(tree));
        QCOMPARE(frame->geometry(), tree->visualItemRect(programItem));
        w->clickNode(w->tsNode());
        // The frame pointer from the first click is used again, which shows that one frame is
        // moved from node to node rather than a new one made for each.
        QCOMPARE(frame->geometry(), tree->visualItemRect(w->tsNode()));
    }

    void checkingAStreamScramblesItAlone()
    {
        TFrmOldScr *w = openWithACList();
        QComboBox *ac = Find<QComboBox>(w, "ComboBox3");
        QCOMPARE(ac->count(), 2);
        QCOMPARE(ac->itemText(1), QStringLiteral("Gold"));
        QTreeWidgetItem *programItem = w->tsNode()->child(0);
        const int program = programItem->data(0, TFrmOldScr::ProgramRole).toInt();
        // The image is remembered before the click, since the test only asks that it changes and
        // not which one it becomes.
        const int plainImage = programItem->data(0, TFrmOldScr::ImageRole).toInt();
        QTreeWidgetItem *stream = firstStream(programItem);
        w->clickNodeBox(stream);
        QCOMPARE(m_sink.messages, QStringList());
        // A reference into the window's own list, so the later checks on p see what the window has
        // stored in the meantime.
        const psi::TScrProgram &p = (*w->programs())[std::size_t(program)];
        // State 2 means that single streams are scrambled, as against 1 for the whole program. The
        // program's own box therefore stays clear while its image changes.
        QCOMPARE(int(p.scrambleState()), 2);
        QCOMPARE(TXTreeView::StateIndex(programItem), 1);
        QVERIFY(programItem->data(0, TFrmOldScr::ImageRole).toInt() != plainImage);
        QCOMPARE(Find<QLabel>(w, "Panel14")->text(), QString::fromLatin1(p.programName()));

        // Choose AC index "Gold" and ECM PID 1000 for channel 1, then leave the node.
        w->chooseACIndex(1, 1);
        QLineEdit *ecm = Find<QLineEdit>(w, "Edit5");
        ecm->setText(QStringLiteral("1000"));
        w->enterECMEdit(1);
        w->clickNode(w->tsNode());
        // The typed ECM PID reaches the program only when the selection leaves the stream, so this
        // has to happen before the values are read below.
        Find<QTreeWidget>(w, "SCRtree")->setCurrentItem(w->tsNode());
        const int s = stream->data(0, TFrmOldScr::StreamRole).toInt();
        QCOMPARE(int(scr::ProgramCA::streamAC(p, 1, s)), 1);
        QCOMPARE(int(scr::ProgramCA::streamECM(p, 1, s)), 1000);

        // Apply puts the stream's CA descriptor into its PMT.
        QVERIFY(w->apply());
        QCOMPARE(m_sink.messages, QStringList());
        // The searched bytes are a CA descriptor: tag 09, length 04, the CAS 4AD0 shown in Edit3,
        // and 03E8, which is the typed 1000.
        QVERIFY(OpBlock(m_started[0].table[2])->contains(QByteArray::fromHex("09044AD003E8")));
    }

    // A PID has 13 bits, so 8191 is the highest. The typed 9000 is brought down to that limit when
    // the node is left, where other edits go back to their stored value.
    void ecmPidAboveRangeIsRefused()
    {
        TFrmOldScr *w = openWithACList();
        QTreeWidgetItem *programItem = w->tsNode()->child(0);
        w->clickNodeBox(programItem);
        QCOMPARE(TXTreeView::StateIndex(programItem), 2);
        QLineEdit *ecm = Find<QLineEdit>(w, "Edit5");
        ecm->setText(QStringLiteral("9000"));
        w->enterECMEdit(1);
        Find<QTreeWidget>(w, "SCRtree")->setCurrentItem(w->tsNode());
        // Only the first message is compared, so the check does not depend on what may be reported
        // after it.
        QCOMPARE(m_sink.messages.first(), QStringLiteral("ExceedValueRange0~8191"));
        QCOMPARE(m_sink.titles.first(), QStringLiteral("ECM PID"));
        QCOMPARE(ecm->text(), QStringLiteral("8191"));
    }

    // The AC page's ECM PID edit shows a stored value past its typing
    // length whole; giving it the focus and leaving it without typing
    // writes nothing and refuses nothing.
    void ecmPidEditVisitedWithoutTypingWritesNothing()
    {
        TDevicenode *r = record(QStringLiteral("2.3.1"));
        LoadResult load = deviceLoad(*r);
        GiveACList(load);
        QByteArray &records = *load.slot[3];
        // Cuts the size down to whole records, since the decoder is given nothing past the last
        // one. With records of 436 bytes, 1400 bytes would become 1308.
        const qsizetype size = records.size() / qsizetype(psi::TScrProgram::Size) * qsizetype(psi::TScrProgram::Size);
        std::optional<psi::SCRProgArray> decoded = psi::DecodeSCRProgArray(psi::bytesOf(records.left(size)));
        QVERIFY(decoded && !decoded->empty());
        psi::SCRProgArray programs = *decoded;
        programs[0].setScrambleState(1);
        programs[0].setProgramEcm(0, 1, 10000);
        // Only the whole records are replaced, so any bytes behind them stay in the block.
        records.replace(0, size, psi::EncodeSCRProgArray(programs));
        TFrmOldScr *w = open(r, load);
        QTreeWidgetItem *programItem = nullptr;
        // The changed record is number 0, and its node is looked up by that index instead of being
        // taken as the first child.
        for (int i = 0; i < w->tsNode()->childCount(); ++i)
            if (w->tsNode()->child(i)->data(0, TFrmOldScr::ProgramRole).toInt() == 0)
                programItem = w->tsNode()->child(i);
        QVERIFY(programItem);
        w->clickNode(programItem);
        QLineEdit *ecm = Find<QLineEdit>(w, "Edit5");
        QCOMPARE(ecm->text(), QStringLiteral("10000"));
        // The focus events are sent straight to the edit, so the test does not need its window to
        // be active on the desktop.
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(ecm, &in);
        QCoreApplication::sendEvent(ecm, &out);
        w->clickNode(w->tsNode());
        Find<QTreeWidget>(w, "SCRtree")->setCurrentItem(w->tsNode());
        QCOMPARE(m_sink.messages, QStringList());
        QCOMPARE(ecm->text(), QStringLiteral("10000"));
        // 10000 is above 8191 and would be brought down if it counted as typed, so the unchanged
        // number shows that the visit was not taken for an edit.
        QCOMPARE(int((*w->programs())[0].programEcmPid(0)), 10000);
    }

    // Leaving the selected node stores its typed ECM PID before Apply takes
    // what it puts back: a refusal after the walk keeps the typed value.
    void aRefusedApplyKeepsTheTypedECMPIDOfTheSelectedNode()
    {
        TDevicenode *r = record(QStringLiteral("2.3.1"));
        LoadResult load = deviceLoad(*r);
        GiveACList(load);
        PatchParam(load, [](scr::TScrParam &p) {
            p.ChannelUse = 3;
            p.Channel[1].ECMGIP = p.Channel[0].ECMGIP;
        });
        TFrmOldScr *w = open(r, load);
        QVERIFY(w);
        QTreeWidgetItem *programItem = w->tsNode()->child(0);
        const int program = programItem->data(0, TFrmOldScr::ProgramRole).toInt();
        w->clickNodeBox(programItem);
        // Both channels are in use, so each gets an AC index. Otherwise the Apply could stop at a
        // missing index and never reach the port check.
        w->chooseACIndex(1, 1);
        w->chooseACIndex(2, 1);
        Find<QLineEdit>(w, "Edit5")->setText(QStringLiteral("1000"));
        w->enterECMEdit(1);
        // The selection is not moved after this, so at the Apply the two ECM PIDs exist only in
        // the edits and the Apply itself has to fetch them.
        Find<QLineEdit>(w, "Edit6")->setText(QStringLiteral("1001"));
        w->enterECMEdit(2);
        // Channel 1's EMMG TCP port typed as channel 2's: the Apply stops.
        Find<QLineEdit>(w, "Edit9")->setText(QString::number(w->param()->Channel[1].EMMGTCPPort));
        QVERIFY(!w->apply());
        QCOMPARE(m_sink.messages, QStringList{"EMMG TCP Port Can not Repeat"});
        QCOMPARE(m_started.size(), 0);
        // The stored program counts channels from 0, while chooseACIndex and enterECMEdit count
        // them from 1.
        QCOMPARE(int((*w->programs())[std::size_t(program)].programEcmPid(0)), 1000);
        QCOMPARE(int((*w->programs())[std::size_t(program)].programEcmPid(1)), 1001);
    }

    void applyStopsAtAProgramWithoutACIndex()
    {
        TFrmOldScr *w = openWithACList();
        QTreeWidgetItem *programItem = w->tsNode()->child(2);
        const int program = programItem->data(0, TFrmOldScr::ProgramRole).toInt();
        // The box is ticked while the AC list still exists, as it would be refused without one.
        w->clickNodeBox(programItem);
        // Remove the list: the stored AC index no longer selects anything.
        Find<QPushButton>(w, "Button2")->click();
        Find<QPushButton>(w, "Button2")->click();
        // Removing rows changes only the grid. This button makes the window take the grid over,
        // which empties the combo and leaves no AC list.
        Find<QPushButton>(w, "Button3")->click();
        QCOMPARE(Find<QComboBox>(w, "ComboBox3")->count(), 0);
        QVERIFY(!w->acList());
        QVERIFY(!w->apply());
        QCOMPARE(m_started.size(), 0);
        QVERIFY(m_sink.messages.last().endsWith(QStringLiteral("Channel1 ACIndex is Wrong!")));
        QCOMPARE(m_sink.progress.last(), QStringLiteral("UnFinish"));
        // Told once: the next Apply sends the program clear.
        m_sink.messages.clear();
        // The first Apply cleared the program when it refused it, so this one finds no scrambled
        // program that needs an AC index.
        QVERIFY(w->apply());
        QCOMPARE(m_started.size(), 1);
        QCOMPARE(m_sink.messages, QStringList{});
        QCOMPARE((*w->programs())[std::size_t(program)].scrambleState(), 0);
    }

    // A PMT that cannot take its CA descriptor, or that does not fit its
    // 367-byte slot, stops the Apply before anything is sent; the window keeps
    // its tables and the operator is told which program.
    void refusedPMTStopsTheApply_data()
    {
        QTest::addColumn<int>("sectionLength");
        QTest::addColumn<bool>("scramble");
        QTest::addColumn<QString>("message");
        // The first PMT is shorter than its slot and fails only when the CA descriptor is added,
        // so its program has to be scrambled. The second exceeds 367 bytes by itself and fails
        // with the program clear.
        QTest::newRow("no room for the CA descriptor")
            << 358 << true << QStringLiteral("Can not Add CA Descriptor Of Program ");
        QTest::newRow("longer than its slot") << 400 << false << QStringLiteral("Can not Build Section Of Program ");
    }
    void refusedPMTStopsTheApply()
    {
        QFETCH(int, sectionLength);
        QFETCH(bool, scramble);
        QFETCH(QString, message);
        TDevicenode *r = record(QStringLiteral("2.3.1"));
        LoadResult load = deviceLoad(*r);
        GiveACList(load);
        blocktest::PadProgramLoop(load.pmts[0], sectionLength);
        const psi::PMTArray pmtsBefore = load.pmts;
        TFrmOldScr *w = open(r, load);
        QVERIFY(w);
        QTreeWidgetItem *programItem = w->tsNode()->child(0);
        // The padded PMT is the first one, so the node that is ticked must belong to the first
        // program.
        QCOMPARE(programItem->data(0, TFrmOldScr::ProgramRole).toInt(), 0);
        if (scramble)
            w->clickNodeBox(programItem); // scrambled as a whole: a CA descriptor for its PMT
        // Messages from ticking the box are dropped, so the list compared below holds only what
        // the Apply said.
        m_sink.messages.clear();
        QVERIFY(!w->apply());
        QCOMPARE(m_started.size(), 0);
        QCOMPARE(m_sink.titles, QStringList{QStringLiteral("PMT")});
        QCOMPARE(m_sink.messages, QStringList{message + QString::number(pmtsBefore[0].header.idField())});
        QCOMPARE(m_sink.progress.last(), QStringLiteral("UnFinish"));
        // The Apply may not leave half-built sections behind: the window's PMTs equal those it was
        // opened with.
        QCOMPARE(w->pmts(), pmtsBefore);
    }

    void acListOKRefreshesTheCombos()
    {
        TDevicenode *r = record(QStringLiteral("2.3.1"));
        TFrmOldScr *w = open(r, deviceLoad(*r));
        TImpStringgrid *grid = Find<TImpStringgrid>(w, "ACList");
        // Column 1 holds the index text and column 2 the data as hexadecimal digits, so "a1b2"
        // becomes the two bytes A1 B2.
        grid->SetCells(1, 1, QStringLiteral("Premium"));
        grid->SetCells(2, 1, QStringLiteral("a1b2"));
        Find<QPushButton>(w, "Button1")->click();
        QCOMPARE(grid->RowCount(), 3);
        // Thirteen characters, one more than the limit of 12.
        grid->SetCells(1, 2, QStringLiteral("1234567890123"));
        Find<QPushButton>(w, "Button3")->click();
        QCOMPARE(m_sink.messages.last(), QStringLiteral("NO. 2 Row ACIndex Exceed Length Limit:12"));
        QCOMPARE(grid->Cells(1, 2), QString());
        // One bad row holds back the whole list: the valid first row is not taken over either.
        // Only the offending cell is emptied, so the rest need not be typed again.
        QVERIFY(!w->acList());
        grid->SetCells(1, 2, QStringLiteral("Second"));
        Find<QPushButton>(w, "Button3")->click();
        QVERIFY(w->acList());
        QCOMPARE(w->acList()->size(), 2);
        QCOMPARE(w->acList()->front().Data, QByteArray::fromHex("A1B2"));
        QCOMPARE(Find<QComboBox>(w, "ComboBox6")->count(), 2);
        QCOMPARE(Find<QComboBox>(w, "ComboBox6")->itemText(1), QStringLiteral("Second"));
    }

    void draggedACRowChangesThePositions()
    {
        TFrmOldScr *w = openWithACList();
        TImpStringgrid *grid = Find<TImpStringgrid>(w, "ACList");
        // The header counts from 0 without the heading row, so section 1 is grid row 2, "Gold",
        // and it moves to the top.
        grid->verticalHeader()->moveSection(1, 0);
        QCOMPARE(grid->Cells(1, 1), QStringLiteral("Gold"));
        // The number column follows the position and not the dragged row: "Gold" is now number 1.
        // The AC list and the combos take the new order only with the button below.
        QCOMPARE(grid->Cells(0, 1), QStringLiteral("1"));
        Find<QPushButton>(w, "Button3")->click();
        QCOMPARE(w->acList()->front().IndexText, QByteArray("Gold"));
        QCOMPARE(Find<QComboBox>(w, "ComboBox3")->itemText(0), QStringLiteral("Gold"));
    }

    // parse starts nothing without a current node in the tree. Once started it names this window
    // as its target, so the result can be shown in place.
    void parseNeedsASelectionAndReopensInPlace()
    {
        TDevicenode *r = record(QStringLiteral("2.3.1"));
        TFrmOldScr *w = open(r, deviceLoad(*r));
        Find<QTreeWidget>(w, "SCRtree")->setCurrentItem(nullptr);
        QVERIFY(!w->parse());
        QCOMPARE(m_started.size(), 0);
        Find<QTreeWidget>(w, "SCRtree")->setCurrentItem(w->tsNode());
        QVERIFY(w->parse());
        QCOMPARE(m_started.size(), 1);
        QCOMPARE(m_started[0].operation, QStringLiteral("ParseOldSCR"));
        QCOMPARE(m_started[0].window.data(), static_cast<QObject *>(w));
        QCOMPARE(m_sink.progress.last(), QStringLiteral("ParsingSCRProg"));

        // The reopened window shows the device's new program list.
        LoadResult fewer = deviceLoad(*r);
        // The list is cut to one record of 436 bytes and progHeadResult is set to 1 with it.
        fewer.slot[3] = fewer.slot[3]->left(436);
        fewer.progHeadResult = 1;
        // The same record leads to the same window, which is filled anew. No second sub-window
        // appears and the tree shows one program instead of three.
        QCOMPARE(open(r, fewer), w);
        QCOMPARE(m_area->subWindowList().size(), 1);
        QCOMPARE(w->tsNode()->childCount(), 1);
    }

    // "shown" is the text left in the edit afterwards. For a refused entry that is the stored
    // value, and an empty "message" means that nothing may be reported.
    void leavingAnEditChecksItsRange_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("period") << "Edit1" << "3601" << "Encrypting period Exceed Value Range:5~3600!" << "10";
        QTest::newRow("bitrate") << "Edit2" << "" << "Output Bitrate Error Data Format" << "38000";
        QTest::newRow("ecmg port") << "Edit16" << "0" << "ECMG PortExceed ValueRange:1~65535!" << "5100";
        QTest::newRow("channel id") << "Edit8" << "" << "ECMG Channel IDErrorDataFormat" << "1";
        // The lower limit of 32 for an EMM PID is not applied when the edit is left. It comes at
        // the Apply, as lowEMMPIDIsRefusedAtApply shows.
        QTest::newRow("emm pid 1 passes") << "Edit11" << "1" << "" << "1";
    }
    void leavingAnEditChecksItsRange()
    {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        TDevicenode *r = record(QStringLiteral("2.3.1"));
        TFrmOldScr *w = open(r, deviceLoad(*r));
        const QByteArray before = scr::EncodeScrParam(*w->param());
        QLineEdit *e = Find<QLineEdit>(w, edit.toLatin1().constData());
        e->setText(text);
        // The event is sent by hand, so the edit needs neither the focus nor an active window.
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(e, &out);
        QCOMPARE(m_sink.messages, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(e->text(), shown);
        // Leaving an edit only checks it. Even the accepted PID 1 is not in the parameters yet,
        // because they are written by the Apply.
        QCOMPARE(scr::EncodeScrParam(*w->param()), before);
    }

    void editorCancelKeepsTheTables()
    {
        TDevicenode *r = record(QStringLiteral("2.3.1"));
        TFrmOldScr *w = open(r, deviceLoad(*r));
        const std::size_t pmts = w->pmts().size();
        for (const QString &kind : {QStringLiteral("PMT"), QStringLiteral("CAT")}) {
            // Cleared for each kind, so the "Free" checked below comes from this call and not from
            // opening the window or from the kind before.
            m_sink.progress.clear();
            // editTable does not return while its dialog is open. The timer is set beforehand and
            // fires inside the dialog's own event loop, where it closes the dialog; set after the
            // call, it would never be reached.
            QTimer::singleShot(0, [] {
                if (QWidget *dialog = QApplication::activeModalWidget())
                    dialog->close();
            });
            w->editTable(kind);
            QCOMPARE(m_sink.progress.last(), QStringLiteral("Free"));
        }
        // Closing the dialog counts as cancelling, so the number of tables and the tree of tables
        // must be what they were.
        QCOMPARE(w->pmts().size(), pmts);
        QCOMPARE(w->cats().size(), std::size_t(1));
        QCOMPARE(Find<QTreeWidget>(w, "TreeView3")->topLevelItemCount(), 2);
    }

    // The arguments are taken from the window without an Apply before it. They hold the 100-byte
    // parameter block, the three program records with 1308 bytes together, and the size cell that
    // goes with them.
    void backupHandsTheCurrentBlocks()
    {
        TDevicenode *r = record(QStringLiteral("2.3.1"));
        TFrmOldScr *w = open(r, deviceLoad(*r));
        const OperationArgs a = w->backupArgs();
        QCOMPARE(a.operation, QStringLiteral("BackupScr"));
        QCOMPARE(OpBlock(a.data[2])->size(), 100);
        QCOMPARE(OpBlock(a.data[3])->size(), 3 * 436);
        QCOMPARE(a.sizeCell, std::optional<qint32>(10));
    }
};

QTEST_MAIN(ScrWindowTest)
#include "scr_window_qtest.moc"
