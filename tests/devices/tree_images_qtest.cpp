// The program trees of every device window family draw the images of the
// console's image list: an alarmed port or output root shows its alarm image,
// a normal one the normal image, programs their content image.
#include "devices/registry.h"
#include "tests/devices/support/windowtestsupport.h"
#include "widgets/treeimages.h"
#include "widgets/xtreeview.h"

namespace {

using namespace windowtest;

// The 1 is widened to 64 bits before the shift, because the rows below use bits up to 60 and
// shifting a 32-bit int that far is undefined.
constexpr quint64 Bit(int n) { return quint64(1) << n; }

// The first node of any tree of `w` whose text starts with `prefix`, searched
// to `depth` levels.
QTreeWidgetItem *NodeStartingWith(QWidget *w, const QString &prefix, int depth)
{
    // Level is the number of parents, so a root is level 0 and a depth of 0 accepts roots only.
    // The iterator visits a parent before its children and the first match wins, so a prefix such
    // as "ASI IN 1" would also accept "ASI IN 10" if that node came first.
    for (TXTreeView *tree : w->findChildren<TXTreeView *>()) {
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            int level = 0;
            for (QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent())
                ++level;
            if (level <= depth && (*it)->text(0).startsWith(prefix))
                return *it;
        }
    }
    return nullptr;
}

}  // namespace

// Data-driven: one window is opened per table row. The library is started once for the run, while
// the window area is made and deleted around each row, so no window of one row can be searched by
// the next.
class TreeImagesTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the first row. A failure here makes Qt Test skip the rows, which could not
    // load anything without the library.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(StartStandIn(m_dir, m_sink));
        RegisterAllDeviceWindows();
    }
    // The starter installed here, which records operations in m_started, is taken out again by
    // OpenFromStandIn, so it covers only the time before the window is opened.
    void init() { m_area = NewWindowArea(m_started); }
    // Runs after a failed row too. It also fails the row when operations are still running five
    // seconds after the area is deleted.
    void cleanup() { QVERIFY(CloseWindowArea(m_area)); }

    void nodesShowTheirImages_data()
    {
        QTest::addColumn<QString>("typeKey");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("software");
        QTest::addColumn<uint>("capability");
        QTest::addColumn<quint64>("alarm");
        QTest::addColumn<QString>("node");  // text the node starts with
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("image");

        const QString mux = "192.168.10.11", newMux = "192.168.10.12", scr = "192.168.10.13",
                      ipScr = "192.168.10.14", muxScr = "192.168.10.21", ipEncMux = "192.168.10.22",
                      ipEnc = "192.168.10.23";
        using namespace TreeImages;
        // Old multiplexer: input port i by bits 0 and 56 + i; the output by bit 1.
        QTest::newRow("Mux port alarmed") << "Mux" << mux << "3.1.0" << 0u << (Bit(0) | Bit(56)) << "ASI IN 1" << 0 << int(AlarmedPort);
        // Same alarm word as the row above: bit 0 is set for both ports, but the second port (i =
        // 1) needs bit 57, which is clear, so it stays normal.
        QTest::newRow("Mux port normal") << "Mux" << mux << "3.1.0" << 0u << (Bit(0) | Bit(56)) << "ASI IN 2" << 0 << int(Port);
        QTest::newRow("Mux output alarmed") << "Mux" << mux << "3.1.0" << 0u << Bit(1) << "ASI OUT" << 0 << int(AlarmedPort);
        QTest::newRow("Mux output normal") << "Mux" << mux << "3.1.0" << 0u << quint64(0) << "ASI OUT" << 0 << int(Port);
        // Programs hang below a root, hence depth 1 here against 0 for ports and outputs.
        QTest::newRow("Mux video program") << "Mux" << mux << "3.1.0" << 0u << quint64(0) << "Sim 1-1" << 1 << int(Video);
        // New multiplexer: input port i by high bit 8 + i; output by high bit 28.
        QTest::newRow("NewMux port alarmed") << "NewMux" << newMux << "4.0.2" << 0x0208u << Bit(40) << "ASI IN 1" << 0 << int(AlarmedPort);
        // High bit 8 + i is bit 40 + i of the whole word. Bit 40 therefore alarms only the first
        // port; the second would need bit 41.
        QTest::newRow("NewMux port normal") << "NewMux" << newMux << "4.0.2" << 0x0208u << Bit(40) << "ASI IN 2" << 0 << int(Port);
        // High bit 28 is 32 + 28 = 60.
        QTest::newRow("NewMux output alarmed") << "NewMux" << newMux << "4.0.2" << 0x0208u << Bit(60) << "ASI OUT1" << 0 << int(AlarmedPort);
        QTest::newRow("NewMux output normal") << "NewMux" << newMux << "4.0.2" << 0x0208u << quint64(0) << "ASI OUT1" << 0 << int(Port);
        QTest::newRow("NewMux video program") << "NewMux" << newMux << "4.0.2" << 0x0208u << quint64(0) << "Sim 1-1" << 1 << int(Video);
        // Scramblers: the transport stream by bit 5.
        QTest::newRow("Scr TS alarmed") << "Scr" << scr << "2.3.1" << 0u << Bit(5) << "TS1" << 0 << int(Stopped);
        // For a transport stream root the alarmed counterpart is Stopped, not AlarmedPort as for
        // the ports.
        QTest::newRow("Scr TS normal") << "Scr" << scr << "2.3.1" << 0u << quint64(0) << "TS1" << 0 << int(Port);
        QTest::newRow("Scr video program") << "Scr" << scr << "2.3.1" << 0u << quint64(0) << "Sim 1-1" << 1 << int(Video);
        QTest::newRow("IPScr TS alarmed") << "IPScr" << ipScr << "2.3.1" << 0u << Bit(5) << "TS1" << 0 << int(Stopped);
        QTest::newRow("IPScr TS normal") << "IPScr" << ipScr << "2.3.1" << 0u << quint64(0) << "TS1" << 0 << int(Port);
        // Multiplexer-scrambler without encoder boards: ASI port a by bits 57 and 24 + a; output by bit 60.
        QTest::newRow("MuxScr port alarmed") << "MuxScr" << muxScr << "3.2.0" << 0u << (Bit(57) | Bit(24)) << "ASI IN 1" << 0 << int(AlarmedPort);
        // Bit 57 alone alarms no port: the second port (a = 1) also needs bit 25, which is clear.
        QTest::newRow("MuxScr port normal") << "MuxScr" << muxScr << "3.2.0" << 0u << (Bit(57) | Bit(24)) << "ASI IN 2" << 0 << int(Port);
        QTest::newRow("MuxScr output alarmed") << "MuxScr" << muxScr << "3.2.0" << 0u << Bit(60) << "ASI OUT" << 0 << int(AlarmedPort);
        QTest::newRow("MuxScr output normal") << "MuxScr" << muxScr << "3.2.0" << 0u << quint64(0) << "ASI OUT" << 0 << int(Port);
        // IP encoders: encoder port p by bit 40 + p.
        QTest::newRow("IPEncMux port alarmed") << "IPEncMux" << ipEncMux << "2.2.0" << 0x1000u << Bit(40) << "ENC IN 1" << 0 << int(AlarmedPort);
        QTest::newRow("IPEncMux port normal") << "IPEncMux" << ipEncMux << "2.2.0" << 0x1000u << Bit(40) << "ENC IN 2" << 0 << int(Port);
        QTest::newRow("IPEnc port alarmed") << "IPEnc" << ipEnc << "1.8.0" << 0u << Bit(40) << "ENC IN 1" << 0 << int(AlarmedPort);
        QTest::newRow("IPEnc port normal") << "IPEnc" << ipEnc << "1.8.0" << 0u << Bit(40) << "ENC IN 2" << 0 << int(Port);
    }

    void nodesShowTheirImages()
    {
        QFETCH(QString, typeKey);
        QFETCH(QString, ip);
        QFETCH(QString, software);
        QFETCH(uint, capability);
        QFETCH(quint64, alarm);
        QFETCH(QString, node);
        QFETCH(int, depth);
        QFETCH(int, image);
        TDevicenode record = OnlineRecord(typeKey, typeKey + QStringLiteral("1001"), QStringLiteral("SIM"), ip, software);
        // Both words are set before the record is kept and the window opened, so the window has
        // them from its first drawing of the tree.
        record.Capability = capability;
        record.AlarmWord = alarm;
        // keep() moves the record to the heap and m_records holds it until the test object goes,
        // so the pointer stays valid while the window uses it and when later rows add records.
        DeviceWindow *w = OpenFromStandIn<DeviceWindow>(m_records.keep(record));
        QVERIFY(w);
        QTreeWidgetItem *item = NodeStartingWith(w, node, depth);
        QVERIFY2(item, qPrintable(node));
        QCOMPARE(TXTreeView::ImageIndex(item), image);
        // An equal index alone would also pass for a number with no picture behind it, so the
        // image list is asked as well.
        QVERIFY(TreeImages::HasImage(image));
    }

private:
    QTemporaryDir m_dir;
    Sink m_sink;
    QList<OperationArgs> m_started;
    QMdiArea *m_area = nullptr;
    Records m_records;
};

QTEST_MAIN(TreeImagesTest)
#include "tree_images_qtest.moc"
