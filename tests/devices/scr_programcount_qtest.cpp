// Scramblers with many programs, through the real load, window, Apply and
// backup against the stand-in: every program a device carries (up to 400)
// is shown and sent back; a table a backup file cannot hold is refused
// whole, and a device announcing more than 400 is not opened.

#include "core/backup/backupreaders.h"
#include "core/messages/mainmessages.h"
#include "core/operations/operationtexts.h"
#include "devices/scrambler/ipscrwindow.h"
#include "devices/scrambler/scrregister.h"
#include "devices/scrambler/scrwindow.h"
#include "psi/psimessages.h"
#include "tests/devices/support/storedblocks.h"
#include "tests/devices/support/windowtestsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>

namespace {

constexpr int kRecord = 436;
constexpr int kMaxPrograms = 400;

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The blocks an unchanged Apply must leave as they were.
QStringList ScrBlockNames(const QString &type)
{
    if (type == QLatin1String("Scr"))
        return {"ScrProgHeadIndex", "Scr", "ScrPMT", "ScrCAT", "ACIndex"};
    return {"IPScrProgHeadIndex", "IPScr", "IPScrPMT", "IPScrCAT", "IPScrACIndex", "IPScrIPParam",
            "IPScrHostIPParam"};
}

}  // namespace

class ScrProgramCountTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    windowtest::Sink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
    QList<OperationArgs> m_started;
    int m_devices = 0;

    // A scrambler of `type` added to the stand-in with `programs` records.
    TDevicenode *addScrambler(const QString &type, int programs, const QString &software = QStringLiteral("2.3.1"),
                              int subType = 10)
    {
        ++m_devices;
        TDevicenode r = windowtest::OnlineRecord(type, QStringLiteral("SCR-Many%1").arg(m_devices),
                                                 QStringLiteral("SIM-SCR"),
                                                 QStringLiteral("192.168.40.%1").arg(m_devices), software);
        r.SN = QStringLiteral("MANY%1").arg(m_devices);
        const QString add = QStringLiteral(R"({"cmd":"addDevice","device":{"sn":"%1","ip":"%2","type":"%3",)"
                                           R"("sw":"%4","programs":%5,"subType":%6}})")
                                .arg(r.SN, r.IP, type, software)
                                .arg(programs)
                                .arg(subType);
        if (!SimControl(add.toLatin1().constData()))
            qFatal("the stand-in refused %s", qPrintable(add));
        return m_records.keep(std::move(r));
    }
    // The program table's load answers the sub-type in the size cell and
    // the record count (-1: no table) in the index cell.
    struct ProgramTable {
        QByteArray records;
        qint32 subType = 0;
        qint32 count = 0;
    };
    static ProgramTable programTable(const TDevicenode &r)
    {
        ProgramTable t;
        t.records = QByteArray(kMaxPrograms * kRecord, '\0');
        t.subType = qint32(t.records.size());
        if (!NetBridge::ParamOperation(QStringLiteral("Load"), (r.TypeKey + QStringLiteral("ProgHeadIndex")).toLatin1(),
                                       r.IP, t.records.data(), &t.subType, &t.count))
            return {};
        t.records = t.records.left(std::max(t.count, 0) * kRecord);
        return t;
    }
    std::map<QString, QByteArray> stored(const TDevicenode &r)
    {
        std::map<QString, QByteArray> out;
        for (const QString &name : ScrBlockNames(r.TypeKey)) {
            if (!name.endsWith(QLatin1String("ProgHeadIndex"))) {
                out[name] = windowtest::LoadFromStandIn(name.toLatin1().constData(), r.IP, kMaxPrograms * 367);
                continue;
            }
            const ProgramTable t = programTable(r);
            out[name] = t.records;
            out[QStringLiteral("sub-type and count")] = QByteArray::number(t.subType) + ' ' + QByteArray::number(t.count);
        }
        return out;
    }
    static int programCount(const QByteArray &table) { return int(table.size() / kRecord); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(windowtest::StartStandIn(m_dir, m_sink));
        RegisterScramblerWindows();
        RegisterBackupOperations();
    }
    void init()
    {
        m_sink = windowtest::Sink();
        m_area = windowtest::NewWindowArea(m_started, QSize(1200, 900));
    }
    void cleanup() { QVERIFY(windowtest::CloseWindowArea(m_area)); }
    void cleanupTestCase()
    {
        psi::setMessageSink({});
        SetMainWindowSink(nullptr);
    }

    void unchangedApplyKeepsEveryProgram_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("programs");
        QTest::addColumn<int>("subType");
        QTest::newRow("Scr 147") << QStringLiteral("Scr") << 147 << 10;
        QTest::newRow("Scr 200") << QStringLiteral("Scr") << 200 << 10;
        QTest::newRow("IPScr 300") << QStringLiteral("IPScr") << 300 << 10;
        QTest::newRow("Scr 400") << QStringLiteral("Scr") << 400 << 10;
        // Only sub-type 10 lists its programs; the others keep them as loaded.
        QTest::newRow("Scr 200 sub-type 8") << QStringLiteral("Scr") << 200 << 8;
        QTest::newRow("IPScr 5 sub-type 9") << QStringLiteral("IPScr") << 5 << 9;
        QTest::newRow("Scr 3 sub-type 0") << QStringLiteral("Scr") << 3 << 0;
        // An empty table is not a missing one.
        QTest::newRow("Scr empty table") << QStringLiteral("Scr") << 0 << 10;
        QTest::newRow("IPScr no table") << QStringLiteral("IPScr") << -1 << 10;
    }
    void unchangedApplyKeepsEveryProgram()
    {
        QFETCH(QString, type);
        QFETCH(int, programs);
        QFETCH(int, subType);
        TDevicenode *r = addScrambler(type, programs, QStringLiteral("2.3.1"), subType);
        auto *w = windowtest::OpenFromStandIn<TFrmOldScr>(r);
        QVERIFY2(w, qPrintable(m_sink.messages.join(QLatin1Char('|'))));
        QCOMPARE(m_sink.progress.last(), QStringLiteral("Free"));
        QCOMPARE(w->subType(), subType);
        QCOMPARE(w->programs() ? int(w->programs()->size()) : 0, std::max(programs, 0));
        QCOMPARE(w->tsNode()->childCount(), subType == 10 ? std::max(programs, 0) : 0);
        // Every listed program shows its own bitrate, the last one too.
        if (subType == 10 && programs > 0)
            QCOMPARE(w->programNode(programs - 1)->child(0)->text(0), QStringLiteral("Program BitRate:4000Kbps"));

        const auto before = stored(*r);
        QCOMPARE(programCount(before.at(type + QStringLiteral("ProgHeadIndex"))), std::max(programs, 0));
        QCOMPARE(before.at(QStringLiteral("sub-type and count")),
                 QByteArray::number(subType) + ' ' + QByteArray::number(programs));
        m_sink.messages.clear();
        m_sink.progress.clear();
        QVERIFY(w->apply());
        QVERIFY(windowtest::WaitForOperations());
        QCOMPARE(m_sink.messages, QStringList());
        QCOMPARE(m_sink.progress.last(), QStringLiteral("Free"));
        const auto after = stored(*r);
        for (const auto &[name, bytes] : before)
            QVERIFY2(after.at(name) == bytes, qPrintable(name));
    }

    // A sub-type the record cannot go to: an edit of the record is told and
    // ends "UnFinish" before anything is sent; the device keeps its record.
    void editedRecordOfAnotherSubTypeIsTold()
    {
        TDevicenode *r = addScrambler(QStringLiteral("Scr"), 3, QStringLiteral("2.3.1"), 9);
        auto *w = windowtest::OpenFromStandIn<TFrmOldScr>(r);
        QVERIFY(w);
        auto *period = w->findChild<QLineEdit *>(QStringLiteral("Edit1"));
        QVERIFY(period);
        const auto before = stored(*r);
        period->setText(period->text() == QLatin1String("60") ? QStringLiteral("61") : QStringLiteral("60"));
        m_sink.messages.clear();
        m_sink.progress.clear();
        QVERIFY(!w->apply());
        QVERIFY(windowtest::WaitForOperations());
        QCOMPARE(m_sink.messages, QStringList{SendTexts::ScrParamNotSent(9)});
        // Refused before any progress display: the box is the whole report.
        QVERIFY(!m_sink.progress.contains(QStringLiteral("UnFinish")));
        QCOMPARE(stored(*r).at(QStringLiteral("Scr")), before.at(QStringLiteral("Scr")));
    }

    // The file's counts are one byte and its PMT bytes carry a two-byte
    // length: past either, the save is refused and an earlier file stays.
    void backupHoldsWhatItsCountsCanExpress_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("software");
        QTest::addColumn<int>("programs");
        QTest::addColumn<bool>("saved");
        QTest::newRow("178 with PMTs") << QStringLiteral("Scr") << QStringLiteral("2.3.1") << 178 << true;
        QTest::newRow("179 with PMTs") << QStringLiteral("IPScr") << QStringLiteral("2.3.1") << 179 << false;
        QTest::newRow("300 with PMTs") << QStringLiteral("Scr") << QStringLiteral("2.3.1") << 300 << false;
        QTest::newRow("254 without PSI") << QStringLiteral("Scr") << QString() << 254 << true;
        QTest::newRow("255 without PSI") << QStringLiteral("IPScr") << QString() << 255 << false;
    }
    void backupHoldsWhatItsCountsCanExpress()
    {
        QFETCH(QString, type);
        QFETCH(QString, software);
        QFETCH(int, programs);
        QFETCH(bool, saved);
        TDevicenode *r = addScrambler(type, programs, software);
        auto *w = windowtest::OpenFromStandIn<TFrmOldScr>(r);
        QVERIFY(w);
        const QString path = m_dir.filePath(r->SN + QStringLiteral(".bac"));
        {
            QFile earlier(path);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("an earlier backup");
        }
        m_sink.messages.clear();
        const bool ipScr = type == QLatin1String("IPScr");
        const auto write = [&](const OperationArgs &args) {
            const ScrBackupBlocks b = ScrBlocksFromArgs(args);
            return ipScr ? WriteIPScrACDataBlock(path, *r, b) : WriteACDataBlock(path, *r, b);
        };
        if (!saved) {
            QVERIFY(!write(w->backupArgs()));
            QCOMPARE(m_sink.messages, QStringList{QStringLiteral("TooManyProg")});
            QCOMPARE(m_sink.progress.last(), QStringLiteral("UnFinish"));
            QCOMPARE(ReadAll(path), QByteArray("an earlier backup"));
            return;
        }
        QVERIFY(write(w->backupArgs()));
        const QByteArray first = ReadAll(path);
        LoadResult fromFile;
        QVERIFY(LoadBackupFile(path, *r, fromFile));
        QCOMPARE(windowtest::OpenWindow<TFrmOldScr>(r, fromFile), w);
        QCOMPARE(int(w->programs()->size()), programs);
        QVERIFY(write(w->backupArgs()));
        QCOMPARE(ReadAll(path), first);
        QCOMPARE(m_sink.messages, QStringList());
    }

    // A PMT buffer that does not read ends the open with the scrambler
    // parser's box and one "UnFinish"; no window opens and nothing is sent.
    // A window already open keeps the tables it holds.
    void pmtBufferThatDoesNotReadIsTold_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("tableId");  // what the second slot starts with
        QTest::addColumn<bool>("reopen");
        QTest::newRow("Scr, a CAT among the PMTs") << QStringLiteral("Scr") << 0x01 << false;
        QTest::newRow("IPScr, an unknown table") << QStringLiteral("IPScr") << 0x70 << false;
        QTest::newRow("Scr reopened, an unknown table") << QStringLiteral("Scr") << 0x70 << true;
    }
    void pmtBufferThatDoesNotReadIsTold()
    {
        QFETCH(QString, type);
        QFETCH(int, tableId);
        QFETCH(bool, reopen);
        TDevicenode *r = addScrambler(type, 3);
        auto *open = reopen ? windowtest::OpenFromStandIn<TFrmOldScr>(r) : nullptr;
        QVERIFY(!reopen || open);
        const psi::PMTArray pmts = open ? open->pmts() : psi::PMTArray();
        const QByteArray pmtBytes = open ? open->pmtBytes() : QByteArray();
        const QByteArray block = (type + QStringLiteral("PMT")).toLatin1();
        QByteArray pmt = windowtest::LoadFromStandIn(block.constData(), r->IP, 3 * 367);
        QCOMPARE(pmt.size(), 3 * 367);
        pmt[367] = char(tableId);
        QVERIFY(storedblocks::StoreBlock(r->IP, block.constData(), pmt));
        const auto before = stored(*r);
        m_sink.messages.clear();
        m_sink.titles.clear();
        m_sink.progress.clear();
        QCOMPARE(windowtest::OpenFromStandIn<TFrmOldScr>(r), open);
        if (open) {
            QVERIFY(open->pmts() == pmts);
            QCOMPARE(open->pmtBytes(), pmtBytes);
        }
        QCOMPARE(m_sink.messages, QStringList{QStringLiteral("Error PSIData")});
        QCOMPARE(m_sink.titles, QStringList{QStringLiteral("Port 2 PMT")});
        QCOMPARE(m_sink.progress.count(QStringLiteral("UnFinish")), 1);
        QCOMPARE(m_sink.progress.last(), QStringLiteral("UnFinish"));
        QVERIFY(stored(*r) == before);
    }

    // An unchanged Apply sends each PMT slot as stored past its section:
    // the CA descriptors are set again, the slot's remaining bytes are not
    // the window's to clear. PMTs the window did not read (the device has
    // no program table) are not sent at all.
    void bytesPastThePMTSectionsGoBackAsStored_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("programTable");  // false: the device answers none, so no PMT reads
        QTest::newRow("Scr") << QStringLiteral("Scr") << true;
        QTest::newRow("IPScr") << QStringLiteral("IPScr") << true;
        QTest::newRow("IPScr without a program table") << QStringLiteral("IPScr") << false;
    }
    void bytesPastThePMTSectionsGoBackAsStored()
    {
        QFETCH(QString, type);
        QFETCH(bool, programTable);
        TDevicenode *r = addScrambler(type, 3);
        const QByteArray block = (type + QStringLiteral("PMT")).toLatin1();
        QByteArray pmt = windowtest::LoadFromStandIn(block.constData(), r->IP, 3 * 367);
        if (!programTable)
            r = addScrambler(type, -1);
        QCOMPARE(pmt.size(), 3 * 367);
        for (int slot = 0; slot < 3; ++slot) {
            const int at = slot * 367;
            const int used = ((quint8(pmt[at + 1]) & 0x0F) << 8 | quint8(pmt[at + 2])) + 3;
            QVERIFY(used < 367);
            for (int i = used; i < 367; ++i)
                pmt[at + i] = char(0xA0 + (i + slot) % 16);
        }
        QVERIFY(storedblocks::StoreBlock(r->IP, block.constData(), pmt));
        auto *w = windowtest::OpenFromStandIn<TFrmOldScr>(r);
        QVERIFY2(w, qPrintable(m_sink.messages.join(QLatin1Char('|'))));
        m_sink.messages.clear();
        QVERIFY(w->apply());
        QVERIFY(windowtest::WaitForOperations());
        QCOMPARE(m_sink.messages, QStringList());
        const QByteArray after = windowtest::LoadFromStandIn(block.constData(), r->IP, 3 * 367);
        QCOMPARE(after.toHex(' '), pmt.toHex(' '));
    }

    void moreThan400ProgramsAreNotOpened_data()
    {
        QTest::addColumn<QString>("over");  // what announces the 401st program
        QTest::newRow("bitrate block") << QStringLiteral("BitRate");
        QTest::newRow("program table") << QStringLiteral("ScrProgHeadIndex");
    }
    void moreThan400ProgramsAreNotOpened()
    {
        QFETCH(QString, over);
        // The stand-in lays a state file over a device's defaults when it is added.
        const int n = m_devices + 1;
        QJsonObject blocks;
        const QByteArray bytes = over == QLatin1String("BitRate") ? QByteArray(32 + 4 * (kMaxPrograms + 1), '\0')
                                                                  : QByteArray((kMaxPrograms + 1) * kRecord, '\1');
        blocks.insert(over + QStringLiteral("#0"), QString::fromLatin1(bytes.toBase64()));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("state"))));
        QFile state(m_dir.filePath(QStringLiteral("state/MANY%1.json").arg(n)));
        QVERIFY(state.open(QIODevice::WriteOnly));
        state.write(QJsonDocument(QJsonObject{{"sn", QStringLiteral("MANY%1").arg(n)}, {"blocks", blocks}}).toJson());
        state.close();
        TDevicenode *r = addScrambler(QStringLiteral("Scr"), 3);
        QVERIFY(!windowtest::OpenFromStandIn<TFrmOldScr>(r));
        QCOMPARE(m_sink.messages, QStringList{QStringLiteral("TooManyProg")});
    }
};

QTEST_MAIN(ScrProgramCountTest)
#include "scr_programcount_qtest.moc"
