#include "core/backupfiles.h"
#include "core/deviceopen.h"
#include "core/mainmessages.h"
#include "core/netbridge.h"
#include "core/operationthread.h"
#include "core/opslots.h"
#include "devices/common/frametexts.h"
#include "devices/scrambler/qamregister.h"
#include "devices/scrambler/qamtexts.h"
#include "devices/scrambler/qamwindow.h"
#include "netsim/netsim_control.h"
#include "psieditor/psidocumenttreewindow.h"
#include "widgets/impstringgrid.h"

#include <QComboBox>
#include <QLibrary>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {

constexpr const char *QamIP = "192.168.10.15";  // the stand-in's modulator

class Sink : public MainWindowSink {
public:
    int showMessageBox(const TMessageBoxRequest &r) override
    {
        messages.append(r.Text);
        if (r.Buttons == 2)
            return ResultOk;
        return yesAnswers-- > 0 ? ResultYes : ResultCancel;
    }
    void showProgress(const TProgressReport &r) override { progress.append(r.Status); }
    void refreshNode(TDevicenode *) override {}
    void addLogRecord(const LogRecordVariant &record, quint8 kind) override
    {
        if (const auto *log = std::get_if<TOperationLog>(&record); log && kind == LogKindOperation)
            logCodes.append(log->Codes[0]);
    }

    QStringList messages;
    QStringList progress;
    QList<qint32> logCodes;
    int yesAnswers = 0;
};

quint16 U16(const QByteArray &b, int at) { return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8); }
quint32 U32(const QByteArray &b, int at) { return quint32(U16(b, at)) | quint32(U16(b, at + 2)) << 16; }

// A block as the stand-in holds it, bytes outside the fields marked.
QByteArray QamBlock()
{
    QByteArray b(320, '\0');
    const auto u16 = [&b](int at, quint16 v) { b[at] = char(v & 0xFF); b[at + 1] = char(v >> 8); };
    const auto u32 = [&](int at, quint32 v) { u16(at, quint16(v)); u16(at + 2, quint16(v >> 16)); };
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

LoadResult QamLoad(const QByteArray &lut = {})
{
    LoadResult load;
    load.typeKey = QStringLiteral("Qam");
    load.slot[1] = QamBlock();
    load.slotLength[1] = 320;
    if (!lut.isEmpty()) {
        QByteArray area(800, '\0');
        area.replace(0, lut.size(), lut);
        load.slot[2] = area;
    }
    load.slotLength[2] = qint32(lut.size());
    return load;
}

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
    Sink m_sink;
    QMdiArea *m_area = nullptr;
    NetSimControlFn m_control = nullptr;
    std::vector<std::unique_ptr<TDevicenode>> m_records;
    QList<OperationArgs> m_started;

    TDevicenode *record(const QString &version)
    {
        auto r = std::make_unique<TDevicenode>();
        r->TypeKey = QStringLiteral("Qam");
        r->Name = QStringLiteral("QAMMod-5");
        r->ModelName = QStringLiteral("SIM-QAM");
        r->IP = QString::fromLatin1(QamIP);
        r->SoftwareVersion = version;
        r->Online = 1;
        m_records.push_back(std::move(r));
        return m_records.back().get();
    }
    TFrmQAMMod *open(TDevicenode *r, LoadResult load)
    {
        return qobject_cast<TFrmQAMMod *>(ShowOrCreateDeviceForm(r, std::move(load)));
    }
    template <typename T>
    static T *find(QWidget *w, const char *name)
    {
        T *child = w->findChild<T *>(QLatin1String(name));
        if (!child)
            qFatal("no control %s", name);
        return child;
    }
    QString journal()
    {
        QByteArray reply(1 << 20, '\0');
        const int n = m_control(R"({"cmd":"journal"})", reply.data(), reply.size());
        return n < 0 ? QString() : QString::fromLatin1(reply.left(n));
    }
    void control(const char *json) { QVERIFY(m_control(json, nullptr, 0) >= 0); }
    QByteArray standInBlock(const char *block, int capacity)
    {
        QByteArray b(capacity, '\0');
        qint32 size = capacity;
        qint32 port = 0;
        if (!NetBridge::ParamOperation(QStringLiteral("Load"), block, QString::fromLatin1(QamIP), b.data(), &size,
                                       &port))
            return {};
        return b.left(size);
    }
    void focusOut(QWidget *w)
    {
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(w, &out);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("NETSIM_STATE", m_dir.filePath(QStringLiteral("state")).toLocal8Bit());
        qunsetenv("NETSIM_CONFIG");
        NetBridge::SetLibraryFolder(QCoreApplication::applicationDirPath());
        static QLibrary lib(QCoreApplication::applicationDirPath() + QStringLiteral("/")
                            + QLatin1String(NETDLL_LIBRARY_FILE));
        QVERIFY2(lib.load(), qPrintable(lib.errorString()));
        m_control = reinterpret_cast<NetSimControlFn>(lib.resolve(NETSIM_CONTROL_EXPORT));
        QVERIFY(m_control);
        RegisterQamWindows();
        SetMainWindowSink(&m_sink);
    }
    void init()
    {
        control(R"({"cmd":"reset","wipeState":true})");
        control(R"({"cmd":"clearJournal"})");
        m_area = new QMdiArea;
        m_area->resize(1200, 900);
        m_area->show();
        SetDeviceWindowArea(m_area);
        m_sink = Sink();
        m_started.clear();
        OperationSlots().clear();
        DeviceFrame::SetOperationStarter([this](DeviceFrame &, OperationArgs args) {
            m_started.append(std::move(args));
            return true;
        });
    }
    void cleanup()
    {
        DeviceFrame::SetOperationStarter(nullptr);
        TFrmQAMMod::SetDialogRunner(nullptr);
        delete m_area;
        m_area = nullptr;
        QTRY_COMPARE(RunningOperationCount(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void cleanupTestCase() { SetMainWindowSink(nullptr); }

    void showsTheBlockTheTableAndTheSections()
    {
        TDevicenode *r = record(QStringLiteral("2.0.5"));
        TFrmQAMMod *w = open(r, QamLoad(LutBytes({{quint16(2 * 8192 + 100), 33}})));
        QVERIFY(w);
        QCOMPARE(w->header()->value(DeviceHeader::Name), QStringLiteral("QAM ModulatorMod-5"));
        QCOMPARE(w->windowTitle(), QStringLiteral("QAMMod-5 :IP=192.168.10.15"));
        QCOMPARE(find<QComboBox>(w, "ComboBox9")->currentText(), QStringLiteral("Installed"));
        QVERIFY(!find<QComboBox>(w, "ComboBox3")->isEnabled());
        QCOMPARE(find<QComboBox>(w, "ComboBox4")->currentText(), QStringLiteral("QAM"));
        QCOMPARE(find<QComboBox>(w, "ComboBox5")->currentText(), QStringLiteral("ASI1"));
        QCOMPARE(find<QComboBox>(w, "ComboBox1")->currentText(), QStringLiteral("Annex A/C"));
        QCOMPARE(find<QComboBox>(w, "ComboBox7")->currentText(), QStringLiteral("64 QAM"));
        QCOMPARE(find<QComboBox>(w, "ComboBox11")->currentText(), QStringLiteral("15%"));
        QCOMPARE(find<QLineEdit>(w, "Edit4")->text(), QStringLiteral("36000"));
        QVERIFY(find<QComboBox>(w, "ComboBox8")->isHidden());
        QCOMPARE(find<QLineEdit>(w, "Edit5")->text(), QStringLiteral("95"));
        QCOMPARE(find<QLineEdit>(w, "Edit1")->text(), QStringLiteral("474"));
        QCOMPARE(find<QLineEdit>(w, "Edit2")->text(), QStringLiteral("110"));
        QCOMPARE(find<QLineEdit>(w, "Edit3")->text(), QStringLiteral("6875"));
        auto *grid = find<TImpStringgrid>(w, "LUTTable");
        QCOMPARE(grid->RowCount(), 2);
        QCOMPARE(grid->Cells(1, 1), QStringLiteral("DS3"));
        QCOMPARE(grid->Cells(2, 1), QStringLiteral("100"));
        QCOMPARE(grid->Columns().GetColumn(1)->PickLines(), (QStringList{"ASI1", "ASI2"}));

        // Software "1.0.2" or later: the sections are read and shown.
        QVERIFY(find<QTabWidget>(w, "PageControl1")->isTabVisible(1));
        QVERIFY(w->sectionsLoaded());
        QVERIFY(!w->sectionBytes().isEmpty());
        QCOMPARE(w->sectionBytes(), standInBlock("Section", 10240));
        auto *tree = find<QTreeWidget>(w, "TreeView3");
        QCOMPARE(tree->topLevelItemCount(), 1);
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("PSI"));
        QVERIFY(tree->topLevelItem(0)->childCount() >= 3);
        QCOMPARE(m_sink.progress.mid(0, 3), (QStringList{"InitDisp", "InitDisp", "Free"}));
        QVERIFY(m_sink.progress.contains(QStringLiteral("LoadingSection")));
        QCOMPARE(m_sink.progress.last(), QStringLiteral("Free"));
        QCOMPARE(m_sink.messages, QStringList());
    }

    void olderSoftwareHidesThePSIPageAndReadsNoSection()
    {
        TFrmQAMMod *w = open(record(QStringLiteral("1.0.1")), QamLoad());
        QVERIFY(w);
        QVERIFY(!find<QTabWidget>(w, "PageControl1")->isTabVisible(1));
        QVERIFY(!w->sectionsLoaded());
        QVERIFY2(!journal().contains(QStringLiteral("Section")), qPrintable(journal()));
        // Before "1.1.0": the old mod types, roll-off and interleaver fixed.
        QCOMPARE(find<QComboBox>(w, "ComboBox1")->count(), 3);
        QCOMPARE(find<QComboBox>(w, "ComboBox1")->currentText(), QStringLiteral("ASI1"));
        QVERIFY(!find<QComboBox>(w, "ComboBox10")->isEnabled());
        QCOMPARE(find<QComboBox>(w, "ComboBox10")->currentText(), QStringLiteral("12x17"));
        auto *grid = find<TImpStringgrid>(w, "LUTTable");
        QCOMPARE(grid->RowCount(), 2);
        QCOMPARE(grid->Cells(0, 1), QStringLiteral("1"));
    }

    void applyStoresTheControlsAndHandsBlockAndTable()
    {
        TFrmQAMMod *w = open(record(QStringLiteral("2.0.5")), QamLoad());
        QVERIFY(w);
        m_sink.progress.clear();
        find<QLineEdit>(w, "Edit1")->setText(QStringLiteral("474.5"));
        find<QLineEdit>(w, "Edit5")->setText(QStringLiteral("95.5"));
        find<QComboBox>(w, "ComboBox7")->setCurrentIndex(0);
        find<QComboBox>(w, "ComboBox10")->setCurrentIndex(3);
        auto *grid = find<TImpStringgrid>(w, "LUTTable");
        grid->SetCells(1, 1, QStringLiteral("ASI2"));
        grid->SetCells(2, 1, QStringLiteral("100"));
        grid->SetCells(3, 1, QStringLiteral("200"));
        QVERIFY(w->apply());
        QCOMPARE(m_sink.messages, QStringList());
        QCOMPARE(m_started.size(), 1);
        const OperationArgs &a = m_started[0];
        QCOMPARE(a.operation, QStringLiteral("SetQAMMod"));
        QCOMPARE(OpCell(a.data[5]), std::optional<qint32>(3));
        const QByteArray block = *OpBlock(a.data[1]);
        QCOMPARE(U32(block, 24), 4745u);
        QCOMPARE(U32(block, 20), 955u);
        QCOMPARE(U16(block, 34), quint16(2));
        QCOMPARE(U16(block, 40), quint16(3));
        const QByteArray original = QamBlock();
        QCOMPARE(block.left(2), original.left(2));
        QCOMPARE(block.mid(42), original.mid(42));
        QCOMPARE(*OpBlock(a.data[2]), LutBytes({{quint16(8192 + 100), 200}}));
        QVERIFY(!OpPresent(a.data[4]));
        QCOMPARE(w->qamBlock(), block);
        QCOMPARE(m_sink.progress.value(0), QStringLiteral("Setting QAMMod Param"));
    }

    void refusedApplySendsNothing()
    {
        TFrmQAMMod *w = open(record(QStringLiteral("2.0.5")), QamLoad());
        find<QLineEdit>(w, "Edit2")->setText(QStringLiteral("119"));
        find<QComboBox>(w, "ComboBox7")->setCurrentIndex(0);
        QVERIFY(!w->apply());
        QCOMPARE(m_sink.messages, QStringList{QStringLiteral("RF LevelExceed Value Range:105~118!")});
        QCOMPARE(m_started.size(), 0);
        QCOMPARE(w->qamBlock(), QamBlock());
    }

    void aRefusedTableLeavesTheOldOneAndApplyGoesOn()
    {
        const QByteArray lut = LutBytes({{100, 200}});
        TFrmQAMMod *w = open(record(QStringLiteral("2.0.5")), QamLoad(lut));
        auto *grid = find<TImpStringgrid>(w, "LUTTable");
        grid->SetCurrentCell(1, 1);
        w->addLutRow();
        QCOMPARE(grid->RowCount(), 3);  // the cursor was on the last row: appended
        QCOMPARE(grid->Cells(2, 1), QStringLiteral("100"));
        QCOMPARE(grid->Cells(0, 2), QStringLiteral("2"));
        grid->SetCells(1, 2, QStringLiteral("ASI1"));
        grid->SetCells(2, 2, QStringLiteral("100"));
        grid->SetCells(3, 2, QStringLiteral("201"));
        QVERIFY(w->apply());
        QCOMPARE(m_sink.messages, QStringList{QStringLiteral("NO. 2 Row Input PID InputValue PID Table Conflict")});
        QCOMPARE(*OpBlock(m_started[0].data[2]), lut);
        // An empty cell is named and outlined until the grid changes.
        grid->SetCells(2, 2, QString());
        QVERIFY(w->apply());
        QCOMPARE(m_sink.messages.last(), QStringLiteral("NO. 2 Row Input PID Can not Be Empty!"));
        auto *outline = find<QFrame>(w, "EmptyCellOutline");
        QVERIFY(outline->isVisible());
        QCOMPARE(grid->Row(), 2);
        QCOMPARE(grid->Col(), 2);
        grid->SetCells(2, 2, QStringLiteral("101"));
        QVERIFY(!outline->isVisible());
        grid->SetCurrentCell(1, 1);
        w->deleteLutRow();  // the cursor row; the one below moves up
        QCOMPARE(grid->RowCount(), 2);
        QCOMPARE(grid->Cells(3, 1), QStringLiteral("201"));
        QCOMPARE(grid->Cells(0, 1), QStringLiteral("1"));
    }

    void leavingAnEditChecksAndRestores()
    {
        TFrmQAMMod *w = open(record(QStringLiteral("2.0.5")), QamLoad());
        auto *rf = find<QLineEdit>(w, "Edit1");
        rf->setText(QStringLiteral("99.25"));
        focusOut(rf);
        QCOMPARE(m_sink.messages, QStringList{QStringLiteral("Min Scale:0.1!")});
        QCOMPARE(rf->text(), QStringLiteral("474"));
        auto *level = find<QLineEdit>(w, "Edit2");
        level->setText(QStringLiteral("119"));
        focusOut(level);
        QCOMPARE(m_sink.messages.size(), 1);
        QCOMPARE(level->text(), QStringLiteral("119"));
        QTest::keyClicks(level, QStringLiteral("a.b"));
        QCOMPARE(level->text(), QStringLiteral("119."));
        QCOMPARE(w->qamBlock(), QamBlock());
    }

    void editDialogOkTakesNewBytesCancelKeepsThem()
    {
        TFrmQAMMod *w = open(record(QStringLiteral("2.0.5")), QamLoad());
        const QByteArray loaded = w->sectionBytes();
        QVERIFY(!loaded.isEmpty());
        QString filter;
        TFrmQAMMod::SetDialogRunner([&](psieditor::TfrmPSI &dialog) {
            filter = dialog.mode() + QLatin1Char('/') + QString::number(dialog.model().top.childCount());
            // The dialog edits the window's document in place; cancel.
            *const_cast<psi::TPSIDocument *>(w->document()) = psi::TPSIDocument();
            return int(QDialog::Rejected);
        });
        find<QPushButton>(w, "SpeedButton2")->click();
        QCOMPARE(filter, QStringLiteral("QAMSection/1"));
        QCOMPARE(w->sectionBytes(), loaded);
        auto *tree = find<QTreeWidget>(w, "TreeView3");
        QCOMPARE(tree->topLevelItem(0)->childCount(), 0);  // the change shows all the same

        TFrmQAMMod::SetDialogRunner([](psieditor::TfrmPSI &dialog) {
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
        QByteArray none(1, '\0');
        QVERIFY(NetBridge::ParamOperation(QStringLiteral("Set"), "Section", QString::fromLatin1(QamIP), none.data(),
                                          &size, &port));
        find<QPushButton>(w, "Button3")->click();
        QCOMPARE(find<QTreeWidget>(w, "TreeView3")->topLevelItem(0)->childCount(), 0);
        QCOMPARE(w->sectionBytes(), loaded);
        QVERIFY(journal().contains(QStringLiteral("ParseSection")));
        QCOMPARE(m_sink.progress.last(), QStringLiteral("Free"));

        QVERIFY(w->applySections());
        QCOMPARE(m_started.size(), 1);
        QCOMPARE(OpCell(m_started[0].data[5]), std::optional<qint32>(8));
        QCOMPARE(*OpBlock(m_started[0].data[4]), loaded);
        QVERIFY(!OpPresent(m_started[0].data[1]));
        QCOMPARE(m_sink.logCodes, QList<qint32>{38155});
    }

    // Bytes that do not parse leave the document that was shown.
    void aFailedParseKeepsTheDocument()
    {
        TFrmQAMMod *w = open(record(QStringLiteral("2.0.5")), QamLoad());
        const psi::TPSIDocument before = *w->document();
        QByteArray garbage(40, char(0x42));
        qint32 size = qint32(garbage.size());
        qint32 port = 0;
        QVERIFY(NetBridge::ParamOperation(QStringLiteral("Set"), "Section", QString::fromLatin1(QamIP),
                                          garbage.data(), &size, &port));
        w->parseSections();
        QVERIFY(m_sink.messages.contains(QStringLiteral("ErrorInSettingParam")));
        QCOMPARE(m_sink.progress.last(), QStringLiteral("UnFinish"));
        QVERIFY(*w->document() == before);
        QVERIFY(find<QTreeWidget>(w, "TreeView3")->topLevelItem(0)->childCount() >= 3);
    }

    void aSectionReadGivenUpEndsTheShowAndIsRetriedBeforeSending()
    {
        control(R"({"cmd":"fail","ip":"192.168.10.15","op":"Load","block":"Section","count":2})");
        m_sink.yesAnswers = 1;  // Yes once, then Cancel
        TFrmQAMMod *w = open(record(QStringLiteral("2.0.5")), QamLoad());
        QVERIFY(w);
        QCOMPARE(m_sink.messages, (QStringList{"Can Not LoadSection!", "Can Not LoadSection!"}));
        QCOMPARE(m_sink.progress.last(), QStringLiteral("UnFinish"));
        QVERIFY(!w->sectionsLoaded());
        QCOMPARE(find<QTreeWidget>(w, "TreeView3")->topLevelItemCount(), 0);

        // Nothing unread is ever sent: "Apply  PSI/SI" reads the sections first.
        QVERIFY(w->applySections());
        QVERIFY(w->sectionsLoaded());
        QCOMPARE(*OpBlock(m_started[0].data[4]), standInBlock("Section", 10240));
    }

    void aWindowFromABackupFileTakesItsSections()
    {
        const QByteArray sections = standInBlock("Section", 10240);
        control(R"({"cmd":"clearJournal"})");
        LoadResult load = QamLoad(LutBytes({{5, 6}}));
        load.backupOpenMode = BackupOpenModeFile;
        load.openFromBackup = true;
        load.bitRateBytes = sections;
        load.psiDocument = std::make_shared<psi::TPSIDocument>();
        QVERIFY(psi::ParsePSIDocument(sections, sections.size(), *load.psiDocument));
        TFrmQAMMod *w = open(record(QStringLiteral("2.0.5")), load);
        QVERIFY(w);
        QVERIFY(w->sectionsLoaded());
        QCOMPARE(w->document(), load.psiDocument.get());
        QVERIFY(!journal().contains(QStringLiteral("Section")));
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
        find<QLineEdit>(w, "Edit3")->setText(QStringLiteral("5000"));
        QVERIFY(w->apply());
        const QByteArray block = w->qamBlock();
        const QByteArray sections = w->sectionBytes();
        const QString path = m_dir.filePath(QStringLiteral("qam.bac"));
        QVERIFY(SaveBackupFile(w, *r, path));
        QTRY_COMPARE_WITH_TIMEOUT(RunningOperationCount(), 0, 10000);
        QVERIFY2(!m_sink.progress.contains(QStringLiteral("UnFinish")), qPrintable(m_sink.progress.join(',')));

        control(R"({"cmd":"clearJournal"})");
        QVERIFY(OpenDeviceFromBackup(r, path));
        QCOMPARE(DeviceWindowOf(r), w);
        QCOMPARE(w->qamBlock(), block);
        QCOMPARE(find<QLineEdit>(w, "Edit3")->text(), QStringLiteral("5000"));
        QCOMPARE(find<TImpStringgrid>(w, "LUTTable")->Cells(1, 1), QStringLiteral("ASI2"));
        QVERIFY(w->sectionsLoaded());
        QCOMPARE(w->sectionBytes(), sections);
        QVERIFY(!journal().contains(QStringLiteral("Section")));
        QVERIFY(find<QTreeWidget>(w, "TreeView3")->topLevelItem(0)->childCount() >= 3);
    }

    // The whole road: loaded from the stand-in, edited, sent with the real
    // operation; the stand-in then holds the edited block and table.
    void applyReachesTheStandIn()
    {
        DeviceFrame::SetOperationStarter(nullptr);
        TDevicenode *r = record(QStringLiteral("2.0.5"));
        OpenDeviceWindow(r);
        QTRY_COMPARE_WITH_TIMEOUT(RunningLoadCount(), 0, 10000);
        QCoreApplication::processEvents();
        auto *w = qobject_cast<TFrmQAMMod *>(DeviceWindowOf(r));
        QVERIFY2(w, qPrintable(m_sink.progress.join(',')));
        find<QLineEdit>(w, "Edit1")->setText(QStringLiteral("498"));
        auto *grid = find<TImpStringgrid>(w, "LUTTable");
        grid->SetCells(1, 1, QStringLiteral("ASI1"));
        grid->SetCells(2, 1, QStringLiteral("17"));
        grid->SetCells(3, 1, QStringLiteral("18"));
        QVERIFY(w->apply());
        QTRY_COMPARE_WITH_TIMEOUT(RunningOperationCount(), 0, 10000);
        QVERIFY2(!m_sink.progress.contains(QStringLiteral("UnFinish")), qPrintable(m_sink.progress.join(',')));
        const QByteArray block = standInBlock("Qam", 320);
        QCOMPARE(block, w->qamBlock());
        QCOMPARE(U32(block, 24), 4980u);
        QCOMPARE(standInBlock("Lut", 800), LutBytes({{17, 18}}));
    }
};

QTEST_MAIN(QamWindowTest)
#include "qam_window_qtest.moc"
