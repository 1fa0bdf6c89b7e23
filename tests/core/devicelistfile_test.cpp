/*
 * Saves device trees to a list file and loads such files back, comparing the tree as a list of
 * indented captions. The file has one line of ten comma-separated fields per node and may end with
 * a sort line, which goes into the global App() state. Loading is expected to keep what it can: a
 * missing file gives the skeleton, a damaged one gives the readable part, one message box and a
 * copy of the original bytes beside it. The bounded read is tested on its own. Messages and
 * progress are caught by a sink set up per test.
 */
#include "core/messages/mainmessages.h"
#include "core/settings/appstate.h"
#include "core/tree/devicelistfile.h"
#include "core/tree/devicetree.h"


#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Boxes are answered at once with ResultOk, so a load or save does not wait for an operator.
struct RecordingSink : MainWindowSink {
    std::vector<TMessageBoxRequest> boxes;
    std::vector<TProgressReport> progress;
    int showMessageBox(const TMessageBoxRequest &r) override { boxes.push_back(r); return ResultOk; }
    void showProgress(const TProgressReport &r) override { progress.push_back(r); }
    void refreshNode(TDevicenode *) override {}
    void addLogRecord(const LogRecordVariant &, quint8) override {}
};

class DeviceListFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMainWindowSink(&sink);
        // App() outlives a test, so the sort settings left by an earlier one are reset here.
        App().sortKey = 0;
        App().sortAscending = {};
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("TreeView.dls");
    }
    void TearDown() override { SetMainWindowSink(nullptr); }

    void writeFile(const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray readFile()
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // One dash per level of depth: the root has none, Local reads "-Local", a device under it
    // "--Dev1". Comparing the lists therefore checks order and nesting together.
    QStringList captions(const DeviceTreeModel &tree)
    {
        QStringList out;
        tree.forEach([&out](DeviceTreeNode *n) {
            out << QString(n->depth(), QChar('-')) + n->caption();
            return true;
        });
        return out;
    }

    RecordingSink sink;
    QTemporaryDir dir;
    QString path;
};

DeviceTreeNode *AddDevice(DeviceTreeModel &tree, DeviceTreeNode *group, const QString &name,
                          const QString &sn, const QString &ip)
{
    auto r = std::make_unique<TDevicenode>();
    r->SN = sn;
    r->Name = name;
    r->IP = ip;
    r->SortIP = PadIPForSort(ip);
    r->TypeKey = "Qam";
    r->HardwareVersion = "H1";
    r->SoftwareVersion = "2.0.0";
    r->ParentName = group->record().Name;
    r->Level = qint16(group->record().Level + 1);
    // An online device in alarm, with the matching image, so that a test can see the load put all
    // three back.
    r->Online = 1;
    r->AlarmWord = 0x55;
    DeviceTreeNode *n = tree.addNode(group, std::move(r), name, ImageAlarm);
    AddDescribeNodes(tree, n);
    return n;
}

// The three skeleton lines. Fields in order: SN, Name, IP, TypeKey, a number, HardwareVersion,
// SoftwareVersion, ParentName, Level and Online. A node is tied to its parent by the name in the
// eighth field.
const QByteArray LocalTree =
    ",RodEdavora,,Console,0,,,null,0,0\r\n"
    ",Local,,Local,0,,,RodEdavora,1,0\r\n"
    ",Remote,,Remote,0,,,RodEdavora,1,0\r\n";

TEST_F(DeviceListFileTest, RoundTripKeepsTreeAndBringsDevicesBackOffline)
{
    DeviceTreeModel tree;
    DeviceTreeNode *root = CreateTreeRoots(tree);
    AddDevice(tree, root->child(0), "Qam0042", "AB0042", "10.0.0.42");
    AddDevice(tree, root->child(0), "Mux0001", "CD0001", "10.0.0.1");
    AddDevice(tree, root->child(1), "Remote Qam0007", "EF0007", "192.168.1.7");

    ASSERT_TRUE(SaveDeviceList(tree, path, 2, true));
    const QByteArray bytes = readFile();
    EXPECT_TRUE(bytes.contains("AB0042,Qam0042,10.0.0.42,Qam,0,H1,2.0.0,Local,2,1\r\n"));
    EXPECT_TRUE(bytes.contains(",IP:10.0.0.42,,Describe,0,,,Qam0042,3,0\r\n"));
    EXPECT_TRUE(bytes.startsWith(LocalTree.left(LocalTree.indexOf('\n') + 1)));
    EXPECT_TRUE(bytes.endsWith("sort=2,ascend=1\r\n"));
    EXPECT_EQ(sink.progress.back().Status, "Free");
    EXPECT_EQ(sink.progress.back().Fraction, 1.0);
    EXPECT_EQ(sink.progress.front().Status, "WritingDevTree");

    DeviceTreeModel loaded;
    ASSERT_TRUE(LoadDeviceList(loaded, path));
    EXPECT_EQ(captions(loaded), captions(tree));
    loaded.forEach([&](DeviceTreeNode *n) {
        const DeviceTreeNode *orig = tree.nodeAt(loaded.indexOfNode(n));
        EXPECT_EQ(n->record().Level, orig->record().Level);
        EXPECT_EQ(n->record().ParentName, orig->record().ParentName);
        // SortIP has no field in the file and is built again from the IP.
        EXPECT_EQ(n->record().SortIP, PadIPForSort(orig->record().IP));
        EXPECT_EQ(n->record().Online, 0);
        EXPECT_EQ(n->record().AlarmWord, 0u);
        // Devices were saved with the alarm image and must come back as offline; roots and
        // describe nodes keep theirs.
        if (n->record().TypeKey == "Qam")
            EXPECT_EQ(n->imageIndex(), ImageOffline) << n->caption().toStdString();
        else
            EXPECT_EQ(n->imageIndex(), orig->imageIndex()) << n->caption().toStdString();
        return true;
    });
    // The reverse flag comes back cleared: the start-up sort command sets it again.
    EXPECT_EQ(App().sortKey, 2);
    EXPECT_FALSE(App().sortAscending[2]);
    EXPECT_EQ(sink.progress.back().Status, "RefreshingDeviceTree");
    EXPECT_EQ(sink.progress.back().Fraction, 0.1);
    EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(DeviceListFileTest, SortLineTable)
{
    struct Case {
        const char *sortLine;
        int key;
        // The loaded flag is the reverse of the file's value: ascend=1 or no ascend part gives
        // false, 0 and 7 give true. It is set at the index of the key, and a key of 7 falls back
        // to 0.
        std::array<bool, 3> flags;
        int extraNodes;  // nodes beyond the three skeleton lines
    };
    const Case cases[] = {
        {"sort=0,ascend=1", 0, {false, false, false}, 0},
        {"sort=0,ascend=0", 0, {true, false, false}, 0},
        {"sort=2,ascend=0", 2, {false, false, true}, 0},
        {"sort=1,ascend=7", 1, {false, true, false}, 0},
        {"sort=7,ascend=0", 0, {true, false, false}, 0},
        {"sort=2", 2, {false, false, false}, 0},
        // A letter after "sort=": key 0 and the line is a node line under Local.
        {"sort=x,Qx,10.0.0.9,Qam,0,,,Local,2,0", 0, {false, false, false}, 1},
        // A node whose serial number starts like a sort line stays a node.
        {"sort=1,Qs,10.0.0.8,Qam,0,,,Local,2,0", 2, {false, false, false}, 1},
        // A name containing "sort=" is not a sort line either.
        {"SN9,resort=1,10.0.0.7,Qam,0,,,Local,2,0", 2, {false, false, false}, 1},
    };
    for (const Case &c : cases) {
        // Starting from key 2 helps to tell the cases apart: a sort line with another key changes
        // it, while a node line such as "sort=1,Qs" leaves the 2 standing.
        App().sortKey = 2;
        App().sortAscending = {};
        writeFile(LocalTree + c.sortLine + "\r\n");
        DeviceTreeModel tree;
        EXPECT_TRUE(LoadDeviceList(tree, path)) << c.sortLine;
        EXPECT_EQ(App().sortKey, c.key) << c.sortLine;
        EXPECT_EQ(App().sortAscending, c.flags) << c.sortLine;
        EXPECT_EQ(tree.nodeCount(), 3 + c.extraNodes) << c.sortLine;
    }
}

TEST_F(DeviceListFileTest, MissingFileGivesSkeletonAndEmptyFileAnEmptyTree)
{
    DeviceTreeModel tree;
    EXPECT_TRUE(LoadDeviceList(tree, dir.filePath("absent.dls")));
    EXPECT_EQ(captions(tree), QStringList({"RodEdavora", "-Local", "-Remote"}));
    EXPECT_EQ(tree.firstNode()->imageIndex(), ImageRoot);
    EXPECT_TRUE(sink.boxes.empty());
    EXPECT_FALSE(QFile::exists(DeviceListBackupPath(dir.filePath("absent.dls"))));

    // A file without node lines gives an empty tree, silently: the first
    // discovery pass builds the skeleton. Its sort line still counts.
    for (const QByteArray &bytes : {QByteArray(), QByteArray("\r\n\r\n"), QByteArray("sort=2,ascend=0\r\n")}) {
        writeFile(bytes);
        EXPECT_TRUE(LoadDeviceList(tree, path)) << bytes.constData();
        EXPECT_TRUE(tree.isEmpty()) << bytes.constData();
        EXPECT_TRUE(sink.boxes.empty()) << bytes.constData();
        EXPECT_FALSE(QFile::exists(DeviceListBackupPath(path))) << bytes.constData();
    }
    // SetUp left the key at 0, so the 2 comes from the last file of the loop, which had a sort
    // line and no nodes.
    EXPECT_EQ(App().sortKey, 2);

    // Node lines without the root line are another matter.
    writeFile(",Local,,Local,0,,,RodEdavora,1,0\r\n");
    EXPECT_FALSE(LoadDeviceList(tree, path));
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_TRUE(sink.boxes[0].Text.startsWith("DeviceListFileError"));
    EXPECT_TRUE(QFile::exists(DeviceListBackupPath(path)));
}

// The loader asks for memory by the file's size, not by its limit: a read of
// the limit asked for 64 MiB at every start.
TEST(ReadBoundedBytes, AsksForWhatTheDeviceHoldsAndStopsOneByteOverTheLimit)
{
    class Recording : public QBuffer {
    public:
        qint64 largestAsk = 0;

    protected:
        // QIODevice passes its reads on to readData, so the override sees the size that was asked
        // for, not just the bytes delivered.
        qint64 readData(char *data, qint64 maxSize) override
        {
            largestAsk = std::max(largestAsk, maxSize);
            return QBuffer::readData(data, maxSize);
        }
    };
    // The result may be one byte longer than the limit: 5000 bytes with a limit of 1000 give 1001.
    // That extra byte lets a caller tell a file over the limit from one that just fills it.
    const struct {
        int size;
        qint64 limit;
        int expected;
    } cases[] = {{0, 1000, 0}, {10, 1000, 10}, {1000, 1000, 1000}, {1001, 1000, 1001}, {5000, 1000, 1001}};
    for (const auto &c : cases) {
        Recording device;
        device.setData(QByteArray(c.size, 'x'));
        // Without Unbuffered, QIODevice would fill its own buffer in blocks of its choosing, and
        // largestAsk would measure that instead of the reader.
        ASSERT_TRUE(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        EXPECT_EQ(ReadBoundedBytes(device, c.limit).size(), c.expected) << c.size;
        // For 10 bytes and a limit of 1000 no request may exceed 11; for 5000 bytes none may
        // exceed 1001.
        EXPECT_LE(device.largestAsk, std::min<qint64>(c.size, c.limit) + 1) << c.size;
    }
}

// A damaged line used to be dropped with its whole subtree; now it is kept as
// far as it goes (a bad level is taken from its parent) and the rest is read.
TEST_F(DeviceListFileTest, MalformedLineIsKeptAndTheRestStillRead)
{
    // In turn: a fifth field that is not a number, a level that is not one, a line that ends after
    // the parent's name, and a level out of range. Each still names Local as its parent, which is
    // enough to place it.
    const char *bad[] = {
        "A1,Dev1,10.0.0.1,Qam,zero,,,Local,2,0",
        "A1,Dev1,10.0.0.1,Qam,0,,,Local,two,0",
        "A1,Dev1,10.0.0.1,Qam,0,,,Local",
        "A1,Dev1,10.0.0.1,Qam,0,,,Local,99999,0",
    };
    for (const char *line : bad) {
        sink.boxes.clear();
        writeFile(LocalTree + line + "\r\nB2,Dev2,10.0.0.2,Qam,0,,,Local,2,0\r\nsort=2,ascend=0\r\n");
        DeviceTreeModel tree;
        // The result is false even though both devices are in the tree: it says that the file was
        // damaged, not that nothing was loaded.
        EXPECT_FALSE(LoadDeviceList(tree, path)) << line;
        EXPECT_EQ(captions(tree), QStringList({"RodEdavora", "-Local", "--Dev1", "--Dev2", "-Remote"}))
            << line;
        ASSERT_EQ(sink.boxes.size(), 1u) << line;
        EXPECT_TRUE(sink.boxes[0].Text.startsWith("DeviceListFileError\r\n")) << line;
        EXPECT_TRUE(sink.boxes[0].Text.contains("TreeView.dls.bak")) << line;
        EXPECT_EQ(sink.progress.back().Status, "RefreshingDeviceTree");
        EXPECT_EQ(App().sortKey, 2) << "the sort line after the bad line is read";
    }
}

// A line whose parent is not in the file cannot be placed: the load reports
// it and the file is kept, so the close does not lose it.
TEST_F(DeviceListFileTest, FieldsAreTrimmedAndOrphanLinesKeptOnlyInTheBackup)
{
    writeFile(LocalTree
              + "  A1 , Dev1\t, 10.0.0.1 ,Qam, 12 ,h,s, Local , 2 ,1\n"
                "C3,Orphan,10.0.0.3,Qam,0,,,Nowhere,2,0\r\n"
                "\r\n"
                "B2,Dev2,10.0.0.2,Qam,0,,,Local,2,0\r\n");
    const QByteArray original = readFile();
    DeviceTreeModel tree;
    // The padding, the bare newline after the first device and the blank line are accepted; it is
    // the orphan that makes the load fail.
    EXPECT_FALSE(LoadDeviceList(tree, path));
    EXPECT_EQ(captions(tree), QStringList({"RodEdavora", "-Local", "--Dev1", "--Dev2", "-Remote"}));
    QFile kept(DeviceListBackupPath(path));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), original);
    const TDevicenode &dev = tree.nodeAt(2)->record();
    EXPECT_EQ(dev.SN, "A1");
    EXPECT_EQ(dev.IP, "10.0.0.1");
    EXPECT_EQ(dev.SortIP, "010.000.000.001");
    EXPECT_EQ(dev.Online, 0);
}

TEST_F(DeviceListFileTest, TextsThatWouldBreakALineAreNotStoredAsSuch)
{
    // A comma separates fields, CR and LF end a line, and the file holds Latin-1, so a character
    // beyond it has no byte to be stored as.
    EXPECT_FALSE(IsStorableNodeText("Mux,1"));
    EXPECT_FALSE(IsStorableNodeText("Mux\n1"));
    EXPECT_FALSE(IsStorableNodeText("Mux\r1"));
    EXPECT_FALSE(IsStorableNodeText(QString::fromUtf8("Mux \u4e00")));
    EXPECT_TRUE(IsStorableNodeText("Mux 1 (hall)"));
    EXPECT_TRUE(IsStorableNodeText(QString::fromLatin1("Caf\xe9")));

    // A device text with a comma (from the device, not typed) still gives a
    // ten-field line that loads back.
    DeviceTreeModel tree;
    DeviceTreeNode *root = CreateTreeRoots(tree);
    DeviceTreeNode *dev = AddDevice(tree, root->child(0), "Qam1", "S1", "10.0.0.1");
    dev->record().HardwareVersion = "1,2\r\n3";
    ASSERT_TRUE(SaveDeviceList(tree, path, 0, false));
    DeviceTreeModel loaded;
    ASSERT_TRUE(LoadDeviceList(loaded, path));
    EXPECT_EQ(captions(loaded), captions(tree));
    // The comma, CR and LF each became one space, which gives the two spaces before the 3.
    EXPECT_EQ(loaded.nodeAt(2)->record().HardwareVersion, "1 2  3");
    // Saved with ascending false, so the flag for key 0 loads as true.
    EXPECT_TRUE(App().sortAscending[0]);
}

TEST_F(DeviceListFileTest, Latin1BytesSurvive)
{
    DeviceTreeModel tree;
    DeviceTreeNode *root = CreateTreeRoots(tree);
    AddDevice(tree, root->child(0), QString::fromLatin1("Caf\xe9 \xfc"), "S1", "10.0.0.1");
    ASSERT_TRUE(SaveDeviceList(tree, path, 0, true));
    // One byte per character; as UTF-8, each of the two accented letters would take two.
    EXPECT_TRUE(readFile().contains("S1,Caf\xe9 \xfc,"));
    DeviceTreeModel loaded;
    ASSERT_TRUE(LoadDeviceList(loaded, path));
    EXPECT_EQ(loaded.nodeAt(2)->record().Name, QString::fromLatin1("Caf\xe9 \xfc"));
}

TEST_F(DeviceListFileTest, UncreatableFileShowsItsName)
{
    DeviceTreeModel tree;
    CreateTreeRoots(tree);
    // The save does not create missing folders.
    const QString bad = dir.filePath("no/such/folder/TreeView.dls");
    EXPECT_FALSE(SaveDeviceList(tree, bad, 0, false));
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].Text, "Can not Create File " + bad);
    EXPECT_EQ(sink.boxes[0].DialogType, 3);
    EXPECT_EQ(sink.boxes[0].Buttons, 2);
}

}  // namespace

// A damaged file: what can be read is loaded, the file as read is kept in
// TreeView.dls.bak, and neither the save at close nor a later save touches it.
TEST_F(DeviceListFileTest, DamagedFileIsKeptBesideAndSurvivesTheSave)
{
    const QByteArray device = "S1,Qam0001,10.0.0.1,Qam,0,h,s,Local,2,0\r\n"
                              ",IP:10.0.0.1,,Describe,0,,,Qam0001,3,0\r\n"
                              ",SN:S1,,Describe,0,,,Qam0001,3,0\r\n";
    const QByteArray whole = LocalTree + device + "S2,Qam0002,10.0.0.2,Qam,0,h,s,Local,2,0\r\nsort=0,ascend=0\r\n";
    struct Case {
        const char *what;
        QByteArray bytes;
        QStringList loaded;
    };
    const QStringList skeleton = {"RodEdavora", "-Local", "-Remote"};
    // In the first case the last line is cut after Local, so the device still has a parent and is
    // kept. In the second it ends at "S2,Qam0002,1", names no parent and is left out. The level 2x
    // is replaced by one taken from the parent, so the subtree below stays. Without a root line
    // the load falls back to the skeleton.
    const Case cases[] = {
        {"cut in a line", whole.left(whole.indexOf(",2,0\r\nsort")),
         {"RodEdavora", "-Local", "--Qam0001", "---IP:10.0.0.1", "---SN:S1", "--Qam0002", "-Remote"}},
        {"cut before the parent", whole.left(whole.indexOf("S2,") + 12),
         {"RodEdavora", "-Local", "--Qam0001", "---IP:10.0.0.1", "---SN:S1", "-Remote"}},
        {"bad level with a subtree",
         LocalTree + QByteArray(device).replace(",Local,2,", ",Local,2x,"),
         {"RodEdavora", "-Local", "--Qam0001", "---IP:10.0.0.1", "---SN:S1", "-Remote"}},
        {"no root line", whole.mid(whole.indexOf(",Local,")), skeleton},
    };
    for (const Case &c : cases) {
        sink.boxes.clear();
        // Otherwise the copy made by the case before could pass for this one's.
        QFile::remove(DeviceListBackupPath(path));
        writeFile(c.bytes);
        DeviceTreeModel tree;
        EXPECT_FALSE(LoadDeviceList(tree, path)) << c.what;
        EXPECT_EQ(captions(tree), c.loaded) << c.what;
        ASSERT_EQ(sink.boxes.size(), 1u) << c.what;
        EXPECT_TRUE(sink.boxes[0].Text.contains("kept in TreeView.dls.bak")) << c.what;
        // The first save stands for the one at close, the second for a later one. Both write over
        // the damaged file, so the backup is then the one place with the original bytes.
        for (int save = 0; save < 2; ++save)
            ASSERT_TRUE(SaveDeviceList(tree, path, 0, false)) << c.what;
        QFile kept(DeviceListBackupPath(path));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << c.what;
        EXPECT_EQ(kept.readAll(), c.bytes) << c.what;
    }
}

TEST_F(DeviceListFileTest, GoodFileLeavesNoBackup)
{
    writeFile(LocalTree + "sort=0,ascend=0\r\n");
    DeviceTreeModel tree;
    EXPECT_TRUE(LoadDeviceList(tree, path));
    EXPECT_FALSE(QFile::exists(DeviceListBackupPath(path)));
}

TEST_F(DeviceListFileTest, TooLargeFileIsRefusedAndKept)
{
    writeFile(LocalTree);
    {
        QFile f(path);
        // One byte over the limit is enough for the file to be refused as a whole.
        ASSERT_TRUE(f.resize(MaxDeviceListFileBytes + 1));  // sparse
    }
    DeviceTreeModel tree;
    EXPECT_FALSE(LoadDeviceList(tree, path));
    EXPECT_EQ(captions(tree), QStringList({"RodEdavora", "-Local", "-Remote"}));
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_TRUE(sink.boxes[0].Text.startsWith("DeviceListFileError\r\n"));
    EXPECT_TRUE(sink.boxes[0].Text.contains("too large"));
    EXPECT_EQ(QFileInfo(DeviceListBackupPath(path)).size(), MaxDeviceListFileBytes + 1);
}
