#include "core/backup/backupfiles.h"
#include "core/backup/backupreaders.h"
#include "core/windows/backupcommands.h"
#include "core/network/netbridge.h"
#include "devices/common/frametexts.h"
#include "devices/scrambler/qamregister.h"
#include "devices/scrambler/qamtexts.h"
#include "devices/scrambler/qamwindow.h"
#include "psieditor/psidocumenttreewindow.h"
#include "tests/devices/support/windowtestsupport.h"
#include "widgets/impstringgrid.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {

// The JSON "fail" commands and an expected window title spell this address out, so they have to
// change together with it.
constexpr const char *QamIP = "192.168.10.15";  // the stand-in's modulator

using windowtest::Find;
using windowtest::U16;
using windowtest::U32;

// A block as the stand-in holds it, bytes outside the fields marked.
QByteArray QamBlock()
{
    // Offsets follow the block layout: inputs at 2 and 4, output sources at 8 and 10, IF at 16 and
    // 20, RF at 24 and 28, then 16-bit values from 32 on. Numbers are stored low byte first, and a
    // 32-bit one as its low half followed by its high half.
    QByteArray b(320, '\0');
    const auto u16 = [&b](int at, quint16 v) { b[at] = char(v & 0xFF); b[at + 1] = char(v >> 8); };
    const auto u32 = [&](int at, quint32 v) { u16(at, quint16(v)); u16(at + 2, quint16(v >> 16)); };
    // Two marks outside the fields, one before the first and one behind the last. The apply test
    // compares those stretches and would notice a block rebuilt from zeros.
    b[0] = char(0x5A);
    b[300] = char(0xC3);
    u16(2, 1);
    u16(4, 1);
    u16(8, 4);
    u16(10, 1);
    u32(16, 36000);
    u32(20, 950);
    u32(24, 4740);
    u32(28, 1100);
    u16(32, 6875);
    u16(34, 6);
    u16(36, 1);
    u16(38, 1);
    return b;
}

// Slot 1 carries the parameter block and slot 2 the lookup table. Sections are not part of this
// load, so a window opened with it has to fetch them.
LoadResult QamLoad(const QByteArray &lut = {})
{
    LoadResult load;
    load.typeKey = QStringLiteral("Qam");
    load.slot[1] = QamBlock();
    load.slotLength[1] = 320;
    if (!lut.isEmpty()) {
        // The table sits in an area of 800 bytes, padded with zeros, as a device read with that
        // capacity would fill it.
        QByteArray area(800, '\0');
        area.replace(0, lut.size(), lut);
        load.slot[2] = area;
    }
    // Counts the real entries, not the padded area: one entry gives 4. Without it the zeros behind
    // the table could not be told from entries for PID 0.
    load.slotLength[2] = qint32(lut.size());
    return load;
}

// Packs each entry into four bytes, input first, both values low byte first. The input value holds
// the port above the 13 PID bits: 8192 + 100 is port ASI2 with PID 100, and paired with 200 it
// becomes 64 20 C8 00. Values below 8192 belong to ASI1, and those from 2 * 8192 to DS3.
QByteArray LutBytes(std::initializer_list<std::pair<quint16, quint16>> entries)
{
    QByteArray out;
    for (const auto &[in, outPid] : entries)
        out += QByteArray(1, char(in & 0xFF)) + char(in >> 8) + char(outPid & 0xFF) + char(outPid >> 8);
    return out;
}

}  // namespace

class QamWindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Handed over once in initTestCase(), so init() assigns a fresh value to this same object
    // instead of replacing it.
    windowtest::Sink m_sink;
    QMdiArea *m_area = nullptr;
    // Holds the records the windows point to, which therefore outlive the helper that builds them.
    windowtest::Records m_records;
    // Operations handed over by the windows. Tests count them, so a refused Apply shows up as a
    // size of 0.
    QList<OperationArgs> m_started;

    // The software version is the one thing that varies: it decides on the annex lists, the PSI
    // page and whether sections are read.
    TDevicenode *record(const QString &version)
    {
        TDevicenode r = windowtest::OnlineRecord(QStringLiteral("Qam"), QStringLiteral("QAMMod-5"),
                                                 QStringLiteral("SIM-QAM"), QString::fromLatin1(QamIP), version);
        return m_records.keep(std::move(r));
    }
    // The load is taken by value, so a test that passes a named one can still compare the window
    // with it afterwards.
    TFrmQAMMod *open(TDevicenode *r, LoadResult load)
    {
        return windowtest::OpenWindow<TFrmQAMMod>(r, std::move(load));
    }
    // A failed QVERIFY marks the test as failed but returns from this helper, not from the test
    // that called it.
    void control(const char *json) { QVERIFY(SimControl(json)); }
    static QByteArray standInBlock(const char *block, int capacity)
    {
        return windowtest::LoadFromStandIn(block, QString::fromLatin1(QamIP), capacity);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(windowtest::StartStandIn(m_dir, m_sink));
        RegisterQamWindows();
    }
    void init()
    {
        // Wiping the state undoes sections, blocks and armed failures of the test before. The
        // journal is cleared last, so that it starts with the test's own traffic.
        control(R"({"cmd":"reset","wipeState":true})");
        control(R"({"cmd":"clearJournal"})");
        m_sink = windowtest::Sink();
        m_sink.answer = ResultCancel;  // after the Yes answers a test asks for
        m_area = windowtest::NewWindowArea(m_started, QSize(1200, 900));
    }
    void cleanup()
    {
        // The runner is static and would outlast the test that set it, and one of them captures
        // local variables by reference.
        TFrmQAMMod::SetDialogRunner(nullptr);
        QVERIFY(windowtest::CloseWindowArea(m_area));
    }
    // Detaches the sink while m_sink still exists, before this object is destroyed.
    void cleanupTestCase() { SetMainWindowSink(nullptr); }

    void showsTheBlockTheTableAndTheSections()
    {
        TDevicenode *r = record(QStringLiteral("2.0.5"));
        // 2 * 8192 + 100 is PID 100 on DS3, a port this modulator has no input for.
        TFrmQAMMod *w = open(r, QamLoad(LutBytes({{quint16(2 * 8192 + 100), 33}})));
        QVERIFY(w);
        QCOMPARE(w->header()->value(DeviceHeader::Name), QStringLiteral("QAM ModulatorMod-5"));
        QCOMPARE(w->windowTitle(), QStringLiteral("QAMMod-5 :IP=192.168.10.15"));
        QCOMPARE(Find<QComboBox>(w, "ComboBox9")->currentText(), QStringLiteral("Installed"));
        QVERIFY(!Find<QComboBox>(w, "ComboBox3")->isEnabled());
        QCOMPARE(Find<QComboBox>(w, "ComboBox4")->currentText(), QStringLiteral("QAM"));
        QCOMPARE(Find<QComboBox>(w, "ComboBox5")->currentText(), QStringLiteral("ASI1"));
        QCOMPARE(Find<QComboBox>(w, "ComboBox1")->currentText(), QStringLiteral("Annex A/C"));
        QCOMPARE(Find<QComboBox>(w, "ComboBox7")->currentText(), QStringLiteral("64 QAM"));
        QCOMPARE(Find<QComboBox>(w, "ComboBox11")->currentText(), QStringLiteral("15%"));
        QCOMPARE(Find<QLineEdit>(w, "Edit4")->text(), QStringLiteral("36000"));
        QVERIFY(Find<QComboBox>(w, "ComboBox8")->isHidden());
        QCOMPARE(Find<QLineEdit>(w, "Edit5")->text(), QStringLiteral("95"));
        QCOMPARE(Find<QLineEdit>(w, "Edit1")->text(), QStringLiteral("474"));
        QCOMPARE(Find<QLineEdit>(w, "Edit2")->text(), QStringLiteral("110"));
        QCOMPARE(Find<QLineEdit>(w, "Edit3")->text(), QStringLiteral("6875"));
        auto *grid = Find<TImpStringgrid>(w, "LUTTable");
        QCOMPARE(grid->RowCount(), 2);
        QCOMPARE(grid->Cells(1, 1), QStringLiteral("DS3"));
        QCOMPARE(grid->Cells(2, 1), QStringLiteral("100"));
        // The stored port is shown as it is, although the pick list offers only the inputs that
        // are installed.
        QCOMPARE(grid->Columns().GetColumn(1)->PickLines(), (QStringList{"ASI1", "ASI2"}));

        // Software "1.0.2" or later: the sections are read and shown.
        QVERIFY(Find<QTabWidget>(w, "PageControl1")->isTabVisible(1));
        QVERIFY(w->sectionsLoaded());
        QVERIFY(!w->sectionBytes().isEmpty());
        // The window keeps the raw bytes as read, next to the parsed document that feeds the tree.
        QCOMPARE(w->sectionBytes(), standInBlock("Section", 10240));
        auto *tree = Find<QTreeWidget>(w, "TreeView3");
        QCOMPARE(tree->topLevelItemCount(), 1);
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("PSI"));
        QVERIFY(tree->topLevelItem(0)->childCount() >= 3);
        // The PSI page is prepared before the show reports "Free", once.
        QCOMPARE(m_sink.progress,
                 (QStringList{"InitDisp", "InitDisp", "LoadingSection", "SettingPSISITable", "Free"}));
        QCOMPARE(m_sink.messages, QStringList());
    }

    void olderSoftwareHidesThePSIPageAndReadsNoSection()
    {
        // "1.0.1" is just below the "1.0.2" from which sections are supported.
        TFrmQAMMod *w = open(record(QStringLiteral("1.0.1")), QamLoad());
        QVERIFY(w);
        QVERIFY(!Find<QTabWidget>(w, "PageControl1")->isTabVisible(1));
        QVERIFY(!w->sectionsLoaded());
        // An unset flag alone would not prove that no read was tried; the journal does.
        const QString journal = SimJournal();
        QVERIFY2(!journal.contains(QStringLiteral("Section")), qPrintable(journal));
        // Before "1.1.0": the old mod types, roll-off and interleaver fixed.
        QCOMPARE(Find<QComboBox>(w, "ComboBox1")->count(), 3);
        // The same ModType 1 reads "Annex A/C" on newer software. The three items are the single
        // mode and the two installed inputs.
        QCOMPARE(Find<QComboBox>(w, "ComboBox1")->currentText(), QStringLiteral("ASI1"));
        QVERIFY(!Find<QComboBox>(w, "ComboBox10")->isEnabled());
        QCOMPARE(Find<QComboBox>(w, "ComboBox10")->currentText(), QStringLiteral("12x17"));
        auto *grid = Find<TImpStringgrid>(w, "LUTTable");
        // An empty table still has the title row and one blank row, already numbered, to type
        // into.
        QCOMPARE(grid->RowCount(), 2);
        QCOMPARE(grid->Cells(0, 1), QStringLiteral("1"));
        // Of the page's groups only the lookup table's has a caption.
        QStringList captions;
        for (const QGroupBox *group : Find<QWidget>(w, "TabSheet1")->findChildren<QGroupBox *>())
            if (!group->title().isEmpty())
                captions << group->title();
        QCOMPARE(captions, QStringList{QStringLiteral("Lookup Table ")});
        // The "Number" title reads whole in the platform's font.
        QHeaderView *titles = grid->horizontalHeader();
        QCOMPARE(titles->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Number"));
        QVERIFY(grid->columnWidth(0) > titles->fontMetrics().horizontalAdvance(QStringLiteral("Number")));
    }

    void applyStoresTheControlsAndHandsBlockAndTable()
    {
        TFrmQAMMod *w = open(record(QStringLiteral("2.0.5")), QamLoad());
        QVERIFY(w);
        // Opening the window has reported progress of its own; without this the first entry
        // checked below would come from there.
        m_sink.progress.clear();
        Find<QLineEdit>(w, "Edit1")->setText(QStringLiteral("474.5"));
        Find<QLineEdit>(w, "Edit5")->setText(QStringLiteral("95.5"));
        Find<QComboBox>(w, "ComboBox7")->setCurrentIndex(0);
        Find<QComboBox>(w, "ComboBox10")->setCurrentIndex(3);
        auto *grid = Find<TImpStringgrid>(w, "LUTTable");
        // Cells take the column first, then the row. Columns 1 to 3 are port, input PID and output
        // PID, so this row becomes 8192 + 100 to 200.
        grid->SetCells(1, 1, QStringLiteral("ASI2"));
        grid->SetCells(2, 1, QStringLiteral("100"));
        grid->SetCells(3, 1, QStringLiteral("200"));
        QVERIFY(w->apply());
        QCOMPARE(m_sink.messages, QStringList());
        QCOMPARE(m_started.size(), 1);
        const OperationArgs &a = m_started[0];
        QCOMPARE(a.operation, QStringLiteral("SetQAMMod"));
        // 3 goes with a block in data[1] and a table in data[2]. Sending sections gives 8 here and
        // fills data[4] instead.
        QCOMPARE(OpCell(a.data[5]), std::optional<qint32>(3));
        const QByteArray block = *OpBlock(a.data[1]);
        // The texts are back in tenths: "474.5" is stored as 4745 and "95.5" as 955.
        QCOMPARE(U32(block, 24), 4745u);
        QCOMPARE(U32(block, 20), 955u);
        QCOMPARE(U16(block, 34), quint16(2));
        QCOMPARE(U16(block, 40), quint16(3));
        const QByteArray original = QamBlock();
        QCOMPARE(block.left(2), original.left(2));
        // The last field ends at byte 42. Everything from there on, including the mark at 300, has
        // to come through unchanged.
        QCOMPARE(block.mid(42), original.mid(42));
        QCOMPARE(*OpBlock(a.data[2]), LutBytes({{quint16(8192 + 100), 200}}));
        QVERIFY(!OpPresent(a.data[4]));
        // After a started send the window holds the block it sent, which is also what a backup
        // would save.
        QCOMPARE(w->qamBlock(), block);
        QCOMPARE(m_sink.progress.value(0), QStringLiteral("Setting QAMMod Param"));
    }

    void refusedApplySendsNothing()
    {
        TFrmQAMMod *w = open(record(QStringLiteral("2.0.5")), QamLoad());
        Find<QLineEdit>(w, "Edit2")->setText(QStringLiteral("119"));
        // A valid edit next to the refused one: it must not reach the block either, so the check
        // has to come before any field is stored.
        Find<QComboBox>(w, "ComboBox7")->setCurrentIndex(0);
        QVERIFY(!w->apply());
        QCOMPARE(m_sink.messages, QStringList{QStringLiteral("RF LevelExceed Value Range:105~118!")});
        QCOMPARE(m_started.size(), 0);
        QCOMPARE(w->qamBlock(), QamBlock());
    }

    // The edits are taken when the send starts: a refused start leaves the
    // block a backup would save as loaded.
    void aRefusedStartKeepsTheLoadedBlock()
    {
        TFrmQAMMod *w = open(record(QStringLiteral("2.0.5")), QamLoad());
        Find<QLineEdit>(w, "Edit1")->setText(QStringLiteral("474.5"));
        // Stands for a start that is refused after the controls have passed their checks. apply()
        // has to hand the false on to its caller.
        DeviceFrame::SetOperationStarter([](DeviceFrame &, OperationArgs) { return false; });
        QVERIFY(!w->apply());
        QCOMPARE(w->qamBlock(), QamBlock());
        // The backup arguments are built from the held block, not from the edits on screen.
        QCOMPARE(QamBlocksFromArgs(w->backupArgs()).record, QamBlock());
    }

    void aRefusedTableLeavesTheOldOneAndApplyGoesOn()
    {
        const QByteArray lut = LutBytes({{100, 200}});
        TFrmQAMMod *w = open(record(QStringLiteral("2.0.5")), QamLoad(lut));
        auto *grid = Find<TImpStringgrid>(w, "LUTTable");
        grid->SetCurrentCell(1, 1);
        w->addLutRow();
        // The grid counts its title row, so 3 means two entries.
        QCOMPARE(grid->RowCount(), 3);  // the cursor was on the last row: appended
        QCOMPARE(grid->Cells(2, 1), QStringLiteral("100"));
        QCOMPARE(grid->Cells(0, 2), QStringLiteral("2"));
        grid->SetCells(1, 2, QStringLiteral("ASI1"));
        grid->SetCells(2, 2, QStringLiteral("100"));
        grid->SetCells(3, 2, QStringLiteral("201"));
        // Apply still succeeds: a table with an error is reported and replaced by the one last
        // held, while the parameters are sent as usual.
        QVERIFY(w->apply());
        // Row 2 repeats ASI1 with PID 100 from row 1. The output PIDs differ, so it is the input
        // side alone that conflicts.
        QCOMPARE(m_sink.messages, QStringList{QStringLiteral("NO. 2 Row Input PID InputValue PID Table Conflict")});
        QCOMPARE(*OpBlock(m_started[0].data[2]), lut);
        // An empty cell is named and outlined until the grid changes.
        grid->SetCells(2, 2, QString());
        QVERIFY(w->apply());
        QCOMPARE(m_sink.messages.last(), QStringLiteral("NO. 2 Row Input PID Can not Be Empty!"));
        auto *outline = Find<QFrame>(w, "EmptyCellOutline");
        QVERIFY(outline->isVisible());
        // The cursor is moved to the empty cell too, so the user can type straight into it.
        QCOMPARE(grid->Row(), 2);
        QCOMPARE(grid->Col(), 2);
        grid->SetCells(2, 2, QStringLiteral("101"));
        QVERIFY(!outline->isVisible());
        grid->SetCurrentCell(1, 1);
        w->deleteLutRow();  // the cursor row; the one below moves up
        QCOMPARE(grid->RowCount(), 2);
        // Output PID 201 belonged to the second row. It now sits in the first, and the numbers in
        // column 0 are counted again.
        QCOMPARE(grid->Cells(3, 1), QStringLiteral("201"));
        QCOMPARE(grid->Cells(0, 1), QStringLiteral("1"));
    }

    void leavingAnEditChecksAndRestores()
    {
        TFrmQAMMod *w = open(record(QStringLiteral("2.0.5")), QamLoad());
        auto *rf = Find<QLineEdit>(w, "Edit1");
        rf->setText(QStringLiteral("99.25"));
        // Setting the text does not run the check; losing the focus does.
        windowtest::FocusOut(rf);
        QCOMPARE(m_sink.messages, QStringList{QStringLiteral("Min Scale:0.1!")});
        QCOMPARE(rf->text(), QStringLiteral("474"));
        auto *level = Find<QLineEdit>(w, "Edit2");
        level->setText(QStringLiteral("119"));
        windowtest::FocusOut(level);
        QCOMPARE(m_sink.messages.size(), 1);
        // 119 lies within the 105~120 allowed when leaving the edit, so it stays and no second
        // message is added.
        QCOMPARE(level->text(), QStringLiteral("119"));
        // The edit drops letters as they are typed and lets the dot through, hence "119." and not
        // "119a.b".
        QTest::keyClicks(level, QStringLiteral("a.b"));
        QCOMPARE(level->text(), QStringLiteral("119."));
        // Leaving edits never stores anything; the block changes with Apply.
        QCOMPARE(w->qamBlock(), QamBlock());
    }

    void editDialogOkTakesNewBytesCancelKeepsThem()
    {
        TFrmQAMMod *w = open(record(QStringLiteral("2.0.5")), QamLoad());
        const QByteArray loaded = w->sectionBytes();
        QVERIFY(!loaded.isEmpty());
        QString filter;
        // Takes the place of showing the modal dialog, which would otherwise wait for a user. The
        // value returned counts as the dialog's result.
        TFrmQAMMod::SetDialogRunner([&](psieditor::TfrmPSI &dialog) {
            // Records the mode and the number of top nodes the dialog was given: one, while the
            // window's own tree starts with at least three.
            filter = dialog.mode() + QLatin1Char('/') + QString::number(dialog.model().top.childCount());
            // The dialog edits the window's document in place; cancel.
            *const_cast<psi::TPSIDocument *>(w->document()) = psi::TPSIDocument();
            return int(QDialog::Rejected);
        });
        Find<QPushButton>(w, "SpeedButton2")->click();
        QCOMPARE(filter, QStringLiteral("QAMSection/1"));
        // Cancel does not encode the document again, so the bytes to be sent stay as loaded even
        // though the shared document is now empty.
        QCOMPARE(w->sectionBytes(), loaded);
        auto *tree = Find<QTreeWidget>(w, "TreeView3");
        QCOMPARE(tree->topLevelItem(0)->childCount(), 0);  // the change shows all the same

        TFrmQAMMod::SetDialogRunner([](psieditor::TfrmPSI &dialog) {
            // Confirming leads to the accepted path, where the window encodes its document. That
            // document was emptied by the cancelled dialog above, so the new bytes are empty.
            dialog.confirm();
            return dialog.result();
        });
        w->editTable(QStringLiteral("PMT"));
        QVERIFY(w->sectionBytes().isEmpty());  // the emptied document, encoded
        QVERIFY(m_sink.progress.contains(QStringLiteral("CreatingPSITree")));
    }

    void parseReplacesTheTreeButApplySendsTheHeldBytes()
    {
        TFrmQAMMod *w = open(record(QStringLiteral("2.0.5")), QamLoad());
        const QByteArray loaded = w->sectionBytes();
        qint32 size = 0;
        qint32 port = 0;
        // One byte gives the call a valid buffer to point to; the size of 0 is what makes the
        // section block empty.
        QByteArray none(1, '\0');
        QVERIFY(NetBridge::ParamOperation(QStringLiteral("Set"), "Section", QString::fromLatin1(QamIP), none.data(),
                                          &size, &port));
        // The device was emptied after the window had loaded, so from here on the parsed tree and
        // the held bytes differ.
        Find<QPushButton>(w, "Button3")->click();
        QCOMPARE(Find<QTreeWidget>(w, "TreeView3")->topLevelItem(0)->childCount(), 0);
        QCOMPARE(w->sectionBytes(), loaded);
        QVERIFY(SimJournal().contains(QStringLiteral("ParseSection")));
        QCOMPARE(m_sink.progress.last(), QStringLiteral("Free"));

        QVERIFY(w->applySections());
        QCOMPARE(m_started.size(), 1);
        QCOMPARE(OpCell(m_started[0].data[5]), std::optional<qint32>(8));
        // What is sent are the bytes held since loading, not the empty result the tree now shows.
        QCOMPARE(*OpBlock(m_started[0].data[4]), loaded);
        QVERIFY(!OpPresent(m_started[0].data[1]));
        QCOMPARE(m_sink.logCodes, QList<qint32>{38155});
    }

    // Bytes that do not parse leave the document that was shown.
    void aFailedParseKeepsTheDocument()
    {
        TFrmQAMMod *w = open(record(QStringLiteral("2.0.5")), QamLoad());
        // A copy is needed, since the pointer leads to the window's own document and comparing
        // that with itself would prove nothing.
        const psi::TPSIDocument before = *w->document();
        QByteArray garbage(40, char(0x42));
        qint32 size = qint32(garbage.size());
        qint32 port = 0;
        QVERIFY(NetBridge::ParamOperation(QStringLiteral("Set"), "Section", QString::fromLatin1(QamIP),
                                          garbage.data(), &size, &port));
        w->parseSections();
        QVERIFY(m_sink.messages.contains(QStringLiteral("ErrorInSettingParam")));
        QCOMPARE(m_sink.progress.last(), QStringLiteral("UnFinish"));
        // Parsing must not touch the shown document until it has succeeded.
        QVERIFY(*w->document() == before);
        QVERIFY(Find<QTreeWidget>(w, "TreeView3")->topLevelItem(0)->childCount() >= 3);
    }

    // A device that will not parse asks Yes/Cancel; Cancel ends with "UnFinish".
    void aRefusedParseAsksYesOrCancel()
    {
        TFrmQAMMod *w = open(record(QStringLiteral("2.0.5")), QamLoad());
        m_sink.messages.clear();
        m_sink.buttons.clear();
        // Two failures match the two questions: the first is answered Yes and leads to a retry,
        // the second meets Cancel and ends the attempt.
        control(R"({"cmd":"fail","ip":"192.168.10.15","op":"Load","block":"ParseSection","count":2})");
        m_sink.yesAnswers = 1;
        m_sink.answer = ResultCancel;
        w->parseSections();
        QCOMPARE(m_sink.messages, (QStringList{"Can Not Parse Section,Retry?", "Can Not Parse Section,Retry?"}));
        QCOMPARE(m_sink.buttons, (QList<quint8>{3, 3}));
        QCOMPARE(m_sink.progress.last(), QStringLiteral("UnFinish"));
    }

    // Sections that do not parse end the show: the message, "UnFinish" and
    // no "Free".
    void unparsableSectionsEndTheShow()
    {
        QByteArray garbage(40, char(0x42));
        qint32 size = qint32(garbage.size());
        qint32 port = 0;
        // Written before the window is opened, because the sections are read while it is being
        // shown.
        QVERIFY(NetBridge::ParamOperation(QStringLiteral("Set"), "Section", QString::fromLatin1(QamIP),
                                          garbage.data(), &size, &port));
        TFrmQAMMod *w = open(record(QStringLiteral("2.0.5")), QamLoad());
        // The window itself stays open; what ends early is the rest of the show.
        QVERIFY(w);
        QVERIFY(m_sink.messages.contains(QStringLiteral("ErrorInSettingParam")));
        QCOMPARE(m_sink.progress.last(), QStringLiteral("UnFinish"));
        QVERIFY(!m_sink.progress.contains(QStringLiteral("Free")));
        QVERIFY(!w->sectionsLoaded());
        QCOMPARE(Find<QTreeWidget>(w, "TreeView3")->topLevelItemCount(), 0);
    }

    void aSectionReadGivenUpEndsTheShowAndIsRetriedBeforeSending()
    {
        control(R"({"cmd":"fail","ip":"192.168.10.15","op":"Load","block":"Section","count":2})");
        m_sink.yesAnswers = 1;  // Yes once, then Cancel
        TFrmQAMMod *w = open(record(QStringLiteral("2.0.5")), QamLoad());
        QVERIFY(w);
        QCOMPARE(m_sink.messages, (QStringList{"Can Not LoadSection!", "Can Not LoadSection!"}));
        QCOMPARE(m_sink.buttons, (QList<quint8>{3, 3}));  // Yes and Cancel
        QCOMPARE(m_sink.progress.last(), QStringLiteral("UnFinish"));
        QVERIFY(!w->sectionsLoaded());
        QCOMPARE(Find<QTreeWidget>(w, "TreeView3")->topLevelItemCount(), 0);

        // Nothing unread is ever sent: "Apply  PSI/SI" reads the sections first.
        QVERIFY(w->applySections());
        QVERIFY(w->sectionsLoaded());
        QCOMPARE(*OpBlock(m_started[0].data[4]), standInBlock("Section", 10240));
    }

    void aWindowFromABackupFileTakesItsSections()
    {
        const QByteArray sections = standInBlock("Section", 10240);
        // The read just above was logged as well, and the check for "Section" below would trip
        // over it.
        control(R"({"cmd":"clearJournal"})");
        LoadResult load = QamLoad(LutBytes({{5, 6}}));
        load.backupOpenMode = BackupOpenModeFile;
        load.openFromBackup = true;
        // The raw section bytes travel in this member, with the parsed document beside them, so
        // the window has no need of the device.
        load.bitRateBytes = sections;
        load.psiDocument = std::make_shared<psi::TPSIDocument>();
        QVERIFY(psi::ParsePSIDocument(sections, sections.size(), *load.psiDocument));
        TFrmQAMMod *w = open(record(QStringLiteral("2.0.5")), load);
        QVERIFY(w);
        QVERIFY(w->sectionsLoaded());
        // The same object, not an equal one: the window takes over the document from the load
        // instead of parsing the bytes again.
        QCOMPARE(w->document(), load.psiDocument.get());
        QVERIFY(!SimJournal().contains(QStringLiteral("Section")));
        const OperationArgs backup = w->backupArgs();
        QCOMPARE(*OpBlock(backup.data[1]), QamBlock());
        QCOMPARE(*OpBlock(backup.data[2]), LutBytes({{5, 6}}));
        QCOMPARE(*OpBlock(backup.data[4]), sections);
    }

    // "Save Backup Param" writes what the window holds; "Load Backup Param"
    // reopens the window from the file without reading the device.
    void backupFileRoundTrip()
    {
        TDevicenode *r = record(QStringLiteral("2.0.5"));
        TFrmQAMMod *w = open(r, QamLoad(LutBytes({{quint16(8192 + 7), 70}})));
        QVERIFY(w);
        // Changes the block after loading, so the file has to carry the applied value and not the
        // one from the load.
        Find<QLineEdit>(w, "Edit3")->setText(QStringLiteral("5000"));
        QVERIFY(w->apply());
        // Taken after Apply, which replaces the held block. This is the state the reopened window
        // is compared with.
        const QByteArray block = w->qamBlock();
        const QByteArray sections = w->sectionBytes();
        const QString path = m_dir.filePath(QStringLiteral("qam.bac"));
        QVERIFY(SaveBackupFile(w, *r, path));
        // Sending and saving go on after their calls return; the file has to be complete before it
        // is opened.
        QVERIFY(windowtest::WaitForOperations());
        QVERIFY2(!m_sink.progress.contains(QStringLiteral("UnFinish")), qPrintable(m_sink.progress.join(',')));

        control(R"({"cmd":"clearJournal"})");
        QVERIFY(OpenDeviceFromBackup(r, path));
        // The open window is reused for the file, so `w` is still valid for the checks that
        // follow.
        QCOMPARE(DeviceWindowOf(r), w);
        QCOMPARE(w->qamBlock(), block);
        QCOMPARE(Find<QLineEdit>(w, "Edit3")->text(), QStringLiteral("5000"));
        QCOMPARE(Find<TImpStringgrid>(w, "LUTTable")->Cells(1, 1), QStringLiteral("ASI2"));
        QVERIFY(w->sectionsLoaded());
        QCOMPARE(w->sectionBytes(), sections);
        QVERIFY(!SimJournal().contains(QStringLiteral("Section")));
        QVERIFY(Find<QTreeWidget>(w, "TreeView3")->topLevelItem(0)->childCount() >= 3);
    }

    // The whole road: loaded from the stand-in, edited, sent with the real
    // operation; the stand-in then holds the edited block and table.
    void applyReachesTheStandIn()
    {
        TDevicenode *r = record(QStringLiteral("2.0.5"));
        auto *w = windowtest::OpenFromStandIn<TFrmQAMMod>(r);
        QVERIFY2(w, qPrintable(m_sink.progress.join(',')));
        Find<QLineEdit>(w, "Edit1")->setText(QStringLiteral("498"));
        auto *grid = Find<TImpStringgrid>(w, "LUTTable");
        grid->SetCells(1, 1, QStringLiteral("ASI1"));
        grid->SetCells(2, 1, QStringLiteral("17"));
        grid->SetCells(3, 1, QStringLiteral("18"));
        QVERIFY(w->apply());
        QVERIFY(windowtest::WaitForOperations());
        QVERIFY2(!m_sink.progress.contains(QStringLiteral("UnFinish")), qPrintable(m_sink.progress.join(',')));
        const QByteArray block = standInBlock("Qam", 320);
        QCOMPARE(block, w->qamBlock());
        // "498" has no decimals but is stored in tenths all the same, as 4980.
        QCOMPARE(U32(block, 24), 4980u);
        // ASI1 adds nothing to the input PID, so 17 is stored plainly. The read allows 800 bytes
        // but yields just the four of the single entry.
        QCOMPARE(standInBlock("Lut", 800), LutBytes({{17, 18}}));
    }
};

// Supplies main() with an application object and runs the slots. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(QamWindowTest)
#include "qam_window_qtest.moc"
