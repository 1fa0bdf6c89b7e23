// The device tree across a restart of the console: written at close, read
// back offline at start-up and sorted again by the stored key and direction.
#include "core/discovery/discovery.h"
#include "core/settings/appstate.h"
#include "core/settings/settings.h"
#include "core/tree/devicelistfile.h"
#include "core/tree/devicetree.h"
#include "core/windows/mainwindow.h"
#include "core/windows/treeevents.h"
#include "core/windows/windowtexts.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QByteArray Skeleton =
    ",RodEdavora,,Console,0,,,null,0,0\r\n"
    ",Local,,Local,0,,,RodEdavora,1,0\r\n"
    ",Remote,,Remote,0,,,RodEdavora,1,0\r\n";

// Three devices in file order: B, A, C; by padded address A < B < C.
const QByteArray Devices =
    "SN-B,bravo,10.0.0.20,Qam,0,,,Local,2,1\r\n"
    ",IP:10.0.0.20,,Describe,0,,,bravo,3,0\r\n"
    "SN-A,Alpha,10.0.0.3,Qam,0,,,Local,2,1\r\n"
    "SN-C,charlie,10.0.0.100,Qam,0,,,Local,2,1\r\n";

DeviceTreeNode *LocalGroup(MainWindow &w)
{
    DeviceTreeNode *found = nullptr;
    w.treeModel().forEach([&found](DeviceTreeNode *n) {
        if (n->record().TypeKey == QLatin1String("Local"))
            found = n;
        return !found;
    });
    return found;
}

// The serial numbers of the file's devices under Local, in tree order
// (devices that discovery may have added meanwhile are left out).
QStringList OurDevices(DeviceTreeNode *local)
{
    QStringList out;
    for (int i = 0; local && i < local->childCount(); ++i) {
        const QString sn = local->child(i)->record().SN;
        if (sn.startsWith(QLatin1String("SN-")))
            out << sn;
    }
    return out;
}

DeviceTreeNode *BySN(DeviceTreeNode *local, const QString &sn)
{
    for (int i = 0; local && i < local->childCount(); ++i)
        if (local->child(i)->record().SN == sn)
            return local->child(i);
    return nullptr;
}

}  // namespace

class DeviceListRestartTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        SetProgramDirectory(m_dir->path());
        App().sortKey = 0;
        App().sortAscending = {};
    }

    void cleanup()
    {
        // The windows' discovery workers end on their own and delete their
        // threads on the next turn; let them, so no thread outlives the test.
        QTRY_COMPARE_WITH_TIMEOUT(DiscoveryWorkersAlive(), 0, 5000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetProgramDirectory(QString());
        m_dir.reset();
    }

    void storedAddressSortComesBackReversed()
    {
        writeList(Skeleton + Devices + "sort=2,ascend=1\r\n");
        {
            MainWindow w;
            DeviceTreeNode *local = LocalGroup(w);
            QVERIFY(local);
            // The file's flag is read cleared; the start-up sort sets it again.
            QCOMPARE(App().sortKey, 2);
            QVERIFY(App().sortAscending[2]);
            QCOMPARE(OurDevices(local), QStringList({"SN-C", "SN-B", "SN-A"}));
            QCOMPARE(w.popup.PopSortByIPItem->text(), TreeText::SortIPUp);
            DeviceTreeNode *c = BySN(local, "SN-C");
            QCOMPARE(c->caption(), QStringLiteral("charlie IP:10.0.0.100"));
            QCOMPARE(c->record().Online, quint8(0));
            QCOMPARE(c->imageIndex(), int(ImageOffline));
            w.close();
        }
        QCOMPARE(DeviceListFilePath(), listPath());
        const QByteArray saved = readList();
        QVERIFY(saved.endsWith("sort=2,ascend=1\r\n"));
        QVERIFY(saved.contains("SN-C,charlie,10.0.0.100,Qam,0,,,Local,2,0\r\n"));
    }

    void renameAndNameSortSurviveRestart()
    {
        writeList(Skeleton + Devices + "sort=1,ascend=0\r\n");
        {
            MainWindow w;
            DeviceTreeNode *local = LocalGroup(w);
            QVERIFY(local);
            // Key 1 runs no sort at start-up: the file's order stays.
            QCOMPARE(App().sortKey, 1);
            QCOMPARE(OurDevices(local), QStringList({"SN-B", "SN-A", "SN-C"}));
            DeviceTreeNode *b = BySN(local, "SN-B");
            QVERIFY(w.treeModel().setData(w.treeModel().indexOf(b), QStringLiteral("zulu")));
            w.popup.PopSortByNameItem->trigger();
            QCOMPARE(OurDevices(local), QStringList({"SN-B", "SN-C", "SN-A"}));
            w.close();
        }
        QVERIFY(readList().endsWith("sort=0,ascend=1\r\n"));
        {
            MainWindow w;
            DeviceTreeNode *local = LocalGroup(w);
            QVERIFY(local);
            QCOMPARE(App().sortKey, 0);
            QVERIFY(App().sortAscending[0]);
            QCOMPARE(OurDevices(local), QStringList({"SN-B", "SN-C", "SN-A"}));
            QCOMPARE(BySN(local, "SN-B")->caption(), QStringLiteral("zulu"));
            QCOMPARE(BySN(local, "SN-B")->child(0)->record().ParentName, QStringLiteral("zulu"));
            QCOMPARE(w.popup.PopSortByNameItem->text(), TreeText::SortNameUp);
            w.close();
        }
    }

private:
    QString listPath() const { return m_dir->filePath(QStringLiteral("TreeView.dls")); }

    void writeList(const QByteArray &bytes)
    {
        QFile f(listPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QByteArray readList() const
    {
        QFile f(listPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_MAIN(DeviceListRestartTest)
#include "devicelistrestart_qtest.moc"
