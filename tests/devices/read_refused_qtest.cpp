// A table or block whose read the device refused (the operator answering No
// to the retry question) is never sent or saved by the window: for every
// window type and each block it reads, the device is opened through the
// real load with that read failing, every Apply is pressed, and what it
// sends is compared with what the same Applies send on a device that
// refused nothing.

#include "core/windows/backupcommands.h"
#include "core/windows/deviceopen.h"
#include "core/windows/genericdevicewindow.h"
#include "tests/devices/support/refusalsupport.h"
#include "tests/devices/support/unchangedapply.h"
#include "tests/devices/support/windowtestsupport.h"

#include <QFile>
#include <QMdiArea>

namespace {

// Every question is answered Yes except a read's retry, which is answered No.
class RefusingSink : public windowtest::Sink {
public:
    int showMessageBox(const TMessageBoxRequest &r) override
    {
        const int recorded = windowtest::Sink::showMessageBox(r);
        if (r.Buttons == 2)
            return recorded;
        const bool readRetry = r.Text.startsWith(QStringLiteral("NoLoad"))
            || r.Text.startsWith(QStringLiteral("Can Not Load"));
        return readRetry ? ResultNo : ResultYes;
    }
};

enum class Backup {
    NotTried,
    // Written without the refused table (its block, the file's last, is
    // empty); the window opened from that file sends it neither.
    Written,
    NotWritten,  // refused: the table would be saved empty
};

struct Row {
    const char *tag;
    const char *type;
    const char *sw;     // nullptr: the stand-in's default
    const char *block;  // the Load the device refuses
    // Opens no window: the block is one of the loads before the window.
    bool noWindow = false;
    // Tables the refused read left unread (itself and those a read stops
    // before): the blocks the refusing device's Applies do not "Set".
    std::vector<const char *> unread = {};
    Backup backup = Backup::NotTried;
};

const std::vector<Row> &Rows()
{
    static const std::vector<Row> rows = {
        // The loads before a window opens: no window, nothing sent.
        {"Mux param", "Mux", nullptr, "MuxParam", true},
        {"Mux inputs", "Mux", nullptr, "MuxAllTS", true},
        {"Mux outputs", "Mux", nullptr, "MuxOutputTS", true},
        {"Mux bitrates", "Mux", nullptr, "MuxBitRate", true},
        {"Mux lut", "Mux", nullptr, "MuxLut", true},
        {"NewMux param", "NewMux", nullptr, "NewMuxParam", true},
        {"NewMux inputs", "NewMux", nullptr, "NewMuxAllTS", true},
        {"NewMux outputs", "NewMux", nullptr, "NewMuxOneOutputTS", true},
        {"NewMux bitrates", "NewMux", nullptr, "NewMuxBitRate", true},
        {"NewMux lut", "NewMux", nullptr, "NewMuxLut", true},
        {"Scr programs", "Scr", nullptr, "ScrProgHeadIndex", true},
        {"Scr ac", "Scr", nullptr, "ACIndex", true},
        {"Scr param", "Scr", nullptr, "Scr", true},
        {"Scr bitrates", "Scr", nullptr, "BitRate", true},
        {"Scr pmt", "Scr", nullptr, "ScrPMT", true},
        {"Scr cat", "Scr", nullptr, "ScrCAT", true},
        {"IPScr programs", "IPScr", nullptr, "IPScrProgHeadIndex", true},
        {"IPScr ac", "IPScr", nullptr, "IPScrACIndex", true},
        {"IPScr param", "IPScr", nullptr, "IPScr", true},
        {"IPScr bitrates", "IPScr", nullptr, "IPScrBitRate", true},
        {"IPScr pmt", "IPScr", nullptr, "IPScrPMT", true},
        {"IPScr cat", "IPScr", nullptr, "IPScrCAT", true},
        {"IPScr ip", "IPScr", nullptr, "IPScrIPParam", true},
        {"IPScr host", "IPScr", nullptr, "IPScrHostIPParam", true},
        {"Qam param", "Qam", nullptr, "Qam", true},
        {"Qam lut", "Qam", nullptr, "Lut", true},
        {"Enc param", "Enc", nullptr, "Enc", true},
        {"Enc ip", "Enc", nullptr, "EncIPParam", true},
        {"HDEnc param", "HDEnc", nullptr, "HDEncParam", true},
        {"HDEnc ip", "HDEnc", nullptr, "HDEncIPParam", true},
        {"HDEnc4 channels", "HDEnc4", nullptr, "HDEnc4EncParam", true},
        {"HDEnc4 ip", "HDEnc4", nullptr, "HDEnc4IPParam", true},
        {"HDEnc4 output", "HDEnc4", nullptr, "HDEnc4OutPutParam", true},
        {"MultiEnc slots", "MultiEnc", nullptr, "MultiEncParam", true},
        {"Vek slots", "Vek", nullptr, "VekParam", true},
        {"MuxScr param", "MuxScr", nullptr, "MuxScrParam", true},
        {"MuxScr inputs", "MuxScr", nullptr, "MuxScrAllTS", true},
        {"MuxScr outputs", "MuxScr", nullptr, "MuxScrOutputTS", true},
        {"MuxScr bitrates", "MuxScr", nullptr, "MuxScrBitRate", true},
        {"MuxScr lut", "MuxScr", nullptr, "MuxScrLut", true},
        {"MuxScr ac", "MuxScr", nullptr, "MuxScrACIndex", true},
        {"MuxScr encoders", "MuxScr", nullptr, "MuxScrAllEncParam", true},
        {"MuxScr modulator", "MuxScr", nullptr, "MuxScrQamParam", true},
        {"IPEncMux param", "IPEncMux", nullptr, "IPEncMuxParam", true},
        {"IPEncMux ip", "IPEncMux", nullptr, "IPEncMuxIPParam", true},
        {"IPEncMux lut", "IPEncMux", nullptr, "IPEncMuxLut", true},
        {"IPEncMux inputs", "IPEncMux", nullptr, "IPEncMuxAllTS", true},
        {"IPEncMux outputs", "IPEncMux", nullptr, "IPEncMuxOutputTS", true},
        {"IPEncMux bitrates", "IPEncMux", nullptr, "IPEncMuxBitRate", true},
        {"IPEncMux encoders", "IPEncMux", nullptr, "IPEncMuxAllEncParam", true},
        {"IPEnc param", "IPEnc", nullptr, "IPEncParam", true},
        {"IPEnc ip", "IPEnc", nullptr, "IPEncIPParam", true},
        {"IPEnc inputs", "IPEnc", nullptr, "IPEncAllTS", true},
        {"IPEnc outputs", "IPEnc", nullptr, "IPEncOutputTS", true},
        {"IPEnc bitrates", "IPEnc", nullptr, "IPEncBitRate", true},
        {"IPEnc encoders", "IPEnc", nullptr, "IPEncAllEncParam", true},
        {"IPEnc 2.0.0 ip", "IPEnc", "2.0.0", "IPEncIPParam", true},

        // The tables a window reads when it is shown (in the order CAT, PMT,
        // SDT, [other SDT,] NIT; a refusal ends that read).
        {"Mux output CAT", "Mux", nullptr, "MuxOutputCAT", false,
         {"MuxOutputCAT", "MuxOutputPMT", "MuxOutputSDT", "MuxOutputNIT"}},
        {"Mux output NIT", "Mux", nullptr, "MuxOutputNIT", false, {"MuxOutputNIT"}, Backup::NotWritten},
        {"NewMux output CAT", "NewMux", nullptr, "NewMuxOutputCAT", false,
         {"NewMuxOutputCAT", "NewMuxOutputPMT", "NewMuxOutputSDT", "NewMuxOutputNIT"}},
        {"NewMux output NIT", "NewMux", nullptr, "NewMuxOutputNIT", false, {"NewMuxOutputNIT"}},
        {"Qam sections", "Qam", nullptr, "Section", false, {"Section"}, Backup::Written},
        {"MuxScr output CAT", "MuxScr", nullptr, "MuxScrOutputCAT", false,
         {"MuxScrOutputCAT", "MuxScrOutputPMT", "MuxScrOutputSDT", "MuxScrOutputOtherSDT", "MuxScrOutputNIT"}},
        {"MuxScr other SDT", "MuxScr", nullptr, "MuxScrOutputOtherSDT", false,
         {"MuxScrOutputOtherSDT", "MuxScrOutputNIT"}, Backup::Written},
        {"MuxScr output NIT", "MuxScr", nullptr, "MuxScrOutputNIT", false, {"MuxScrOutputNIT"},
         Backup::NotWritten},
        {"IPEncMux output CAT", "IPEncMux", nullptr, "IPEncMuxOutputCAT", false,
         {"IPEncMuxOutputCAT", "IPEncMuxOutputPMT", "IPEncMuxOutputSDT", "IPEncMuxOutputNIT"}},
        {"IPEncMux output NIT", "IPEncMux", nullptr, "IPEncMuxOutputNIT", false, {"IPEncMuxOutputNIT"},
         Backup::NotWritten},
        {"IPEnc output CAT", "IPEnc", nullptr, "IPEncOutputCAT", false,
         {"IPEncOutputCAT", "IPEncOutputPMT", "IPEncOutputSDT", "IPEncOutputNIT"}, Backup::NotWritten},
        {"IPEnc output NIT", "IPEnc", nullptr, "IPEncOutputNIT", false, {"IPEncOutputNIT"}, Backup::NotWritten},
    };
    return rows;
}

// "Set" calls on `ip` since the journal was cleared, as "block index".
QStringList SetsOn(const QString &ip)
{
    QStringList sets;
    for (const QString &line : SimJournal().split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() >= 6 && f[0] == QLatin1String("Set") && f[2] == ip)
            sets << f[1] + QLatin1Char(' ') + f[5];
    }
    return sets;
}

QString BlockOf(const QString &set) { return set.section(QLatin1Char(' '), 0, 0); }

}  // namespace

class ReadRefusedTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void refusedReadIsNeitherSentNorSaved_data();
    void refusedReadIsNeitherSentNorSaved();

private:
    TDevicenode *present(const Row &row, int n);
    DeviceWindow *open(TDevicenode *record);
    QStringList pressEveryApply(TDevicenode *record);

    QTemporaryDir m_dir;
    RefusingSink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
    int m_devices = 0;
};

void ReadRefusedTest::initTestCase() { QVERIFY(unchanged::StartVariantHeadEnd(m_dir, m_sink, m_area)); }

void ReadRefusedTest::cleanupTestCase()
{
    QVERIFY(windowtest::CloseWindowArea(m_area));
    SetMainWindowSink(nullptr);
}

TDevicenode *ReadRefusedTest::present(const Row &row, int n)
{
    variants::Variant v{};
    v.tag = row.tag;
    v.type = row.type;
    v.sw = row.sw;
    TDevicenode *record = m_records.keep(variants::RecordOf(v, n));
    record->SN = QStringLiteral("REF%1").arg(n, 4, 10, QLatin1Char('0'));
    return variants::Present(v, *record) ? record : nullptr;
}

DeviceWindow *ReadRefusedTest::open(TDevicenode *record)
{
    m_area->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto *window = windowtest::OpenFromStandIn<DeviceWindow>(record);
    return qobject_cast<GenericDeviceWindow *>(window) ? nullptr : window;
}

// Presses every Apply the window shows (each to its end); the blocks sent.
QStringList ReadRefusedTest::pressEveryApply(TDevicenode *record)
{
    DeviceWindow *window = DeviceWindowOf(record);
    QList<QAbstractButton *> applies;
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
        if (b->text().trimmed().startsWith(QStringLiteral("Apply")) && unchanged::Pressable(b, window))
            applies << b;
    for (QAbstractButton *button : applies) {
        button->click();
        if (!windowtest::WaitForOperations())
            return {QStringLiteral("did not end")};
        QCoreApplication::processEvents();
    }
    return SetsOn(record->IP);
}

void ReadRefusedTest::refusedReadIsNeitherSentNorSaved_data()
{
    QTest::addColumn<int>("row");
    for (std::size_t n = 0; n < Rows().size(); ++n)
        QTest::newRow(Rows()[n].tag) << int(n);
}

void ReadRefusedTest::refusedReadIsNeitherSentNorSaved()
{
    QFETCH(int, row);
    const Row &r = Rows()[std::size_t(row)];

    QStringList usual;
    if (!r.noWindow) {
        TDevicenode *plain = present(r, ++m_devices);
        QVERIFY(plain);
        QVERIFY(open(plain));
        SimControl(R"({"cmd":"clearJournal"})");
        usual = pressEveryApply(plain);
        QVERIFY2(!usual.filter(QLatin1String(r.block)).isEmpty(), qPrintable(usual.join(QLatin1Char(','))));
    }

    TDevicenode *record = present(r, ++m_devices);
    QVERIFY(record);
    const QString fail = QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Load","block":"%2","count":1000})")
                             .arg(record->IP, QLatin1String(r.block));
    QVERIFY(SimControl(fail.toLatin1().constData()));
    SimControl(R"({"cmd":"clearJournal"})");
    m_sink.messages.clear();
    DeviceWindow *window = open(record);
    if (r.noWindow) {
        QVERIFY(!window);
        QCOMPARE(SetsOn(record->IP), QStringList());
        return;
    }
    QVERIFY(window);
    const QStringList sent = pressEveryApply(record);

    QStringList expected;
    for (const QString &set : usual)
        if (std::none_of(r.unread.begin(), r.unread.end(),
                         [&](const char *b) { return BlockOf(set) == QLatin1String(b); }))
            expected << set;
    QVERIFY2(sent.filter(QLatin1String(r.block)).isEmpty(), qPrintable(sent.join(QLatin1Char(','))));
    QCOMPARE(sent, expected);

    if (r.backup == Backup::NotTried)
        return;
    const QString path = m_dir.filePath(QStringLiteral("%1.bac").arg(row));
    const refusal::Listening listening;
    QVERIFY(refusal::Listening::start());
    SimControl(R"({"cmd":"clearJournal"})");
    m_sink.messages.clear();
    m_sink.progress.clear();
    (void)SaveBackupFile(DeviceWindowOf(record), *record, path, 1);
    QVERIFY(windowtest::WaitForOperations());
    QFile file(path);
    if (r.backup == Backup::NotWritten) {
        // A refused save leaves the console as it was.
        QVERIFY2(!file.exists(), "a table that was not read went into the backup");
        QCOMPARE(refusal::SentToDevice(), QStringList());
        QVERIFY(DiscoveryRunning());
        QCOMPARE(m_sink.progress.count(QStringLiteral("UnFinish")), 1);
        QCOMPARE(m_sink.progress.last(), QStringLiteral("UnFinish"));
        return;
    }
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(m_sink.messages.join(QLatin1Char('|'))));
    QCOMPARE(file.readAll().right(2), QByteArray(2, '\0'));

    m_area->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(OpenDeviceFromBackup(record, path));
    SimControl(R"({"cmd":"clearJournal"})");
    const QStringList fromFile = pressEveryApply(record);
    QVERIFY2(fromFile.filter(QLatin1String(r.block)).isEmpty(), qPrintable(fromFile.join(QLatin1Char(','))));
}

QTEST_MAIN(ReadRefusedTest)
#include "read_refused_qtest.moc"
