// The console started as a program: SIGTERM and SIGINT close it through the
// window's close steps, so the device list and the day's log file are written.
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// Whether the process has a handler installed for `signal` (Linux /proc).
bool Catches(qint64 pid, int signal)
{
    // Linux builds this file on each read, so the mask is that of the moment of the call. A
    // process that has already gone makes the open fail, which counts as no handler.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (!line.startsWith("SigCgt:"))
            continue;
        bool ok = false;
        // Seven characters are cut for "SigCgt:", then the tab before the hexadecimal mask is
        // trimmed.
        const quint64 mask = line.mid(7).trimmed().toULongLong(&ok, 16);
        // Signal n is bit n - 1 of the mask: SIGTERM (15) is bit 14, 0x4000, and SIGINT (2) is bit
        // 1, 0x2. The & binds tighter than the &&, so an unreadable mask gives false whatever its
        // bits.
        return ok && (mask >> (signal - 1)) & 1;
    }
    return false;
}

// The source is the test program's own folder, so both files must be built beside it. QFile::copy
// does not overwrite, so a name already in the folder gives false.
bool CopyBeside(const QString &name, const QString &folder)
{
    const QString from = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    const QString to = folder + QLatin1Char('/') + name;
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile(from).permissions());
}

}  // namespace

class ShutdownSignalTest : public QObject {
    Q_OBJECT
private slots:
    void closesThroughTheWindow_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void closesThroughTheWindow()
    {
        QFETCH(int, signal);
        // A copy of the console in a folder of its own: it writes its files
        // beside itself.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(CopyBeside(QStringLiteral("zevu-ved-ezerivi"), dir.path()));
        QVERIFY(CopyBeside(QStringLiteral("libnetdll.so"), dir.path()));

        // Declared after the folder and so destroyed before it: when a check returns early,
        // QProcess kills a console still running before the folder is removed.
        QProcess console;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("NETSIM_STATE"), dir.filePath(QStringLiteral("state")));
        // Values set in the shell that runs the test would otherwise be inherited by the console.
        env.remove(QStringLiteral("NETSIM_CONFIG"));
        env.remove(QStringLiteral("NETSIM_JOURNAL"));
        console.setProcessEnvironment(env);
        console.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        console.start(dir.filePath(QStringLiteral("zevu-ved-ezerivi")), {});
        QVERIFY(console.waitForStarted(10000));
        // Until a handler is installed, the default action of both signals ends the process at
        // once, with no close steps and no files.
        QTRY_VERIFY_WITH_TIMEOUT(Catches(console.processId(), signal), 20000);
        // Let the window come up and discovery fill the tree first.
        QTest::qWait(500);
        // The list must not exist yet, or finding it after the exit would not show that the close
        // wrote it.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("TreeView.dls"))));

        ::kill(pid_t(console.processId()), signal);
        QVERIFY(console.waitForFinished(30000));
        // QProcess reports a process killed by a signal as CrashExit, so this fails if the signal
        // itself ended the console.
        QCOMPARE(console.exitStatus(), QProcess::NormalExit);
        QCOMPARE(console.exitCode(), 0);

        QFile list(dir.filePath(QStringLiteral("TreeView.dls")));
        QVERIFY(list.open(QIODevice::ReadOnly));
        QVERIFY(list.readAll().contains("RodEdavora"));
        QDirIterator logs(dir.filePath(QStringLiteral("Log")), {QStringLiteral("*.log")}, QDir::Files,
                          QDirIterator::Subdirectories);
        QVERIFY(logs.hasNext());
    }

    // The stand-in leaves every discovery pass unanswered: the worker is
    // inside the library when the signal comes, and the close must not wait for it.
    void closesWithinASecondWhileTheLibraryDoesNotAnswer()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(CopyBeside(QStringLiteral("zevu-ved-ezerivi"), dir.path()));
        QVERIFY(CopyBeside(QStringLiteral("libnetdll.so"), dir.path()));
        QFile config(dir.filePath(QStringLiteral("netsim.json")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(R"({"discoveryDelay":-1,"devices":[{"sn":"SIG0001","ip":"10.1.1.1","type":"Qam"}]})");
        // Closing flushes the buffered text, so the whole configuration is on disk before the
        // console starts.
        config.close();

        QProcess console;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("NETSIM_STATE"), dir.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("NETSIM_CONFIG"), config.fileName());
        env.remove(QStringLiteral("NETSIM_JOURNAL"));
        console.setProcessEnvironment(env);
        console.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        console.start(dir.filePath(QStringLiteral("zevu-ved-ezerivi")), {});
        QVERIFY(console.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(Catches(console.processId(), SIGTERM), 20000);
        QTest::qWait(500);

        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(console.processId()), SIGTERM);
        // The limit is far above the one second allowed, so that a slow exit still ends here and
        // the check below can report its measured time.
        QVERIFY(console.waitForFinished(30000));
        const qint64 took = clock.elapsed();
        QCOMPARE(console.exitStatus(), QProcess::NormalExit);
        QCOMPARE(console.exitCode(), 0);
        QVERIFY2(took < 1000, qPrintable(QStringLiteral("exit took %1 ms").arg(took)));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("TreeView.dls"))));
    }
};

// The test itself needs no window system: the windows belong to the child process.
QTEST_GUILESS_MAIN(ShutdownSignalTest)
#include "shutdown_signal_qtest.moc"
