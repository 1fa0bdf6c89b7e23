// The table array tree window with fake item editors: edits go through the
// tree, OK rebuilds the array, Cancel and refusals hand nothing back.

#include "core/device/devicenode.h"
#include "core/messages/mainmessages.h"
#include "psi/psimessages.h"
#include "psi/psitreeedit.h"
#include "psieditor/itemeditor.h"
#include "psieditor/tablearraytreewindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTreeWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace psieditor;
using psi::PsiTreeNode;

namespace {

// Stands in for the main window, so message boxes are recorded and answered at once instead of
// waiting for an operator.
struct Sink : MainWindowSink {
    int answer = ResultYes;
    QList<TMessageBoxRequest> boxes;
    int showMessageBox(const TMessageBoxRequest &r) override
    {
        boxes.append(r);
        // The preset answer goes to requests with Buttons 1, the delete questions; any other box
        // gets ResultOk. A test that sets `answer` to ResultNo therefore declines questions
        // without changing how plain notices end.
        return r.Buttons == 1 ? answer : ResultOk;
    }
    void showProgress(const TProgressReport &) override {}
    void refreshNode(TDevicenode *) override {}
    void addLogRecord(const LogRecordVariant &, quint8) override {}
};

// Builds a slot whose length follows from its data, so `slot(0x40, {'N','e','t'})` has length 3
// and takes 5 bytes on the wire with tag and length. The data must fit the slot's array, as
// nothing here checks it.
psi::TDescriptorSlot slot(uint8_t tag, std::initializer_list<uint8_t> data)
{
    psi::TDescriptorSlot d;
    d.tag = tag;
    d.length = static_cast<uint8_t>(data.size());
    std::copy(data.begin(), data.end(), d.data.begin());
    return d;
}

// Writes a 12-bit length with the four bits above it set, as in 0xF005 for 5. A length above 0xFFF
// would run into those upper bits.
void setLen(psi::Be16 &f, int len) { f.set(static_cast<uint16_t>(0xF000 | len)); }

// One NIT section; its lengths agree with its loops as a rebuild writes them.
psi::NITArray nit(std::vector<psi::TDescriptorSlot> network, int streams)
{
    psi::TNITSection s;
    s.header.bytes = {0x40, 0xF0, 0, 0x12, 0x34, 0xC3, 0, 0};
    int netLen = 0;
    for (const auto &d : network) {
        s.networkDescriptors.push_back(d);
        netLen += d.wireSize();
    }
    setLen(s.networkDescriptorsLength, netLen);
    int loop = 0;
    for (int b = 0; b < streams; ++b) {
        psi::TNITTransportStream ts;
        ts.transportStreamId.set(uint16_t(b + 1));
        ts.originalNetworkId.set(2);
        ts.descriptors.push_back(slot(0x41, {0, uint8_t(b + 1), 1}));
        setLen(ts.transportDescriptorsLength, 5);
        s.transportStreams.push_back(ts);
        // Each stream takes 4 bytes of ids, 2 of descriptor length and a 5-byte descriptor, 11 in
        // all.
        loop += 11;
    }
    setLen(s.transportStreamLoopLength, loop);
    // The 13 covers 5 header bytes after the length field, the two 2-byte loop lengths and the
    // 4-byte CRC. For `nitFixture()` this gives 13 + 5 + 22 = 40.
    s.header.setSectionLength(uint16_t(13 + netLen + loop));
    psi::NITArray a(1);
    a[0].push_back(s);
    return a;
}

psi::NITArray nitFixture() { return nit({slot(0x40, {'N', 'e', 't'})}, 2); }

// Searches depth first, testing a node before its children, so the topmost match in tree order
// wins; null when nothing matches. The pointer is into the live tree, so look a node up again
// after a command that may delete it.
PsiTreeNode *find(PsiTreeNode &n, const std::function<bool(const PsiTreeNode &)> &pred)
{
    if (pred(n))
        return &n;
    for (auto &c : n.children)
        if (PsiTreeNode *f = find(*c, pred))
            return f;
    return nullptr;
}

// Matches by prefix because a node's text may go on after the part a test cares about. Null also
// serves as the sign that a node has been deleted.
PsiTreeNode *byText(TfrmPSINew &w, const QString &prefix)
{
    return find(w.model().top, [&](const PsiTreeNode &n) { return n.text.startsWith(prefix); });
}

PsiTreeNode *byTag(TfrmPSINew &w, int tag)
{
    // The descriptor check comes first, so the tag is read from descriptor nodes alone.
    return find(w.model().top, [&](const PsiTreeNode &n) { return IsDescriptorNode(n) && DescriptorTagOf(n) == tag; });
}

// One call of a fake editor. The node is kept as a pointer so that tests can check by identity
// which tree node the window passed on.
struct EditorCall {
    QString operation, itemKind;
    PsiTreeNode *node;
    quint8 tableMode;
};

} // namespace

// Each private slot is one test, run by Qt Test between `init` and `cleanup`. Tests drive the
// window through clicked nodes and commands, then look at the recorded calls, the boxes and the
// table handed back.
class TableArrayTreeWindowTest : public QObject {
    Q_OBJECT

    Sink sink;
    // Messages of the psi library arrive here, apart from the boxes in `sink`; a refused rebuild
    // is reported this way.
    QList<psi::Message> libraryMessages;
    // Optional so that the capture can start in `init` and end in `cleanup`, while the fixture
    // object itself lives through all tests.
    std::optional<psi::ScopedMessageSink> librarySink;
    QList<EditorCall> calls;
    // The editors in force before the test, put back by `cleanup`.
    TreeItemEditors previous;

private slots:
    // Runs before each test and each data row, so no boxes, calls or changed answer carry over
    // from the one before.
    void init()
    {
        sink = Sink{};
        SetMainWindowSink(&sink);
        libraryMessages.clear();
        librarySink.emplace([this](const psi::Message &m) { libraryMessages.append(m); });
        calls.clear();
        // Fakes that apply what a real editor would hand back, through the tree.
        TreeItemEditors fakes;
        // Records every call, but changes the tree just for adding a descriptor: tag 0x5F with two
        // bytes goes into the section's descriptor loop. A Modify call is recorded and leaves the
        // tree alone.
        fakes.nit = [this](const QString &op, const QString &, const QString &ik, PsiTreeNode *node, psi::PsiTree *,
                           ItemTable table, const psi::CADeviceRecord *, quint8 mask, quint8 mode) {
            calls.append({op, ik, node, mode});
            if (op == "Add" && ik == "Descriptor")
                QVERIFY(psi::OperateTreeItem(u"Add", std::get<psi::NITArray *>(table),
                                             psi::OwnedRecord(slot(0x5F, {1, 2})), *node, mask,
                                             psi::TreeItemLevel::SectionDescriptor));
        };
        // Same pattern for the CAT, with its parameters in another order. The added descriptor
        // 0x80 is empty and takes 2 bytes on the wire.
        fakes.cat = [this](const QString &op, const QString &, const QString &ik, PsiTreeNode *node, psi::PsiTree *,
                           const psi::CADeviceRecord *, ItemTable table, quint8 mask, int, quint8 mode) {
            calls.append({op, ik, node, mode});
            if (op == "Add" && ik == "Descriptor")
                QVERIFY(psi::OperateTreeItem(u"Add", std::get<psi::CATArray *>(table), psi::OwnedRecord(slot(0x80, {})),
                                             *node, mask, psi::TreeItemLevel::SectionDescriptor));
        };
        previous = SetTreeWindowItemEditors(fakes);
    }
    // Runs after a failed test too, so the global editors and sinks do not keep pointing at this
    // fixture's state.
    void cleanup()
    {
        SetTreeWindowItemEditors(previous);
        librarySink.reset();
        SetMainWindowSink(nullptr);
    }

    void addAndDeleteThroughTheTreeThenOkRebuilds()
    {
        TfrmPSINew w;
        w.open(nitFixture(), "MuxScr", nullptr, 0, {});
        // "Add Descriptor..." on the table node goes to its first section.
        w.setClickedNode(byText(w, "Table ID=0x40"));
        w.runCommand(TableTreeCommand::AddDescriptor);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].itemKind, QString("Descriptor"));
        // The command was given on the table node, yet the editor must receive the section node.
        QCOMPARE(calls[0].node, byText(w, "Section_num=0"));
        QCOMPARE(calls[0].tableMode, quint8(1));
        w.setClickedNode(byText(w, "Transport Stream ID=0x0002"));
        w.runCommand(TableTreeCommand::DeleteTransportStream);
        // One box in all: the delete asked its question, and the add before it showed nothing.
        QCOMPARE(sink.boxes.size(), 1);
        QCOMPARE(sink.boxes[0].Text, QString("Confirm Delete TS?"));
        QVERIFY(!byText(w, "Transport Stream ID=0x0002"));

        w.confirm();
        QCOMPARE(w.result(), int(QDialog::Accepted));
        // The lengths must follow both edits: the network loop grows from 5 to 9, the stream loop
        // shrinks from 22 to 11, and the section length becomes 13 + 9 + 11 = 33.
        const psi::NITArray expected = nit({slot(0x40, {'N', 'e', 't'}), slot(0x5F, {1, 2})}, 1);
        QVERIFY(std::get<psi::NITArray>(w.table()) == expected);
    }

    void okHandsBackAndCancelLeavesCallerUnchanged()
    {
        TDevicenode device;
        device.Name = "Mux-1";
        for (const bool ok : {false, true}) {
            psi::NITArray caller = nitFixture();
            QString caption;
            // Queued before the call because `DispPSITable` blocks in a modal loop; the timer
            // fires inside that loop and works the open window.
            QTimer::singleShot(0, this, [&] {
                auto *w = qobject_cast<TfrmPSINew *>(QApplication::activeModalWidget());
                if (!w)
                    return;
                caption = w->windowTitle();
                w->setClickedNode(byText(*w, "Transport Stream ID=0x0001"));
                w->runCommand(TableTreeCommand::DeleteTransportStream);
                (ok ? w->okButton() : w->cancelButton())->click();
            });
            DispPSITable(nullptr, "NIT", "MuxScr", &device, nullptr, {}, &caller, 0);
            // The caption is built from the passed name and the table kind, not from the device's
            // own name "Mux-1".
            QCOMPARE(caption, QString("MuxScr NIT Editor"));
            // Starts from two streams because the first is deleted: `nit(..., 1)` would hold
            // stream 1, while stream 2 must remain.
            psi::NITArray expected = ok ? nit({slot(0x40, {'N', 'e', 't'})}, 2) : nitFixture();
            if (ok) { // the second stream is left
                auto &s = expected[0][0];
                s.transportStreams.erase(0);
                setLen(s.transportStreamLoopLength, 11);
                // Fixed part 13, network descriptor 5, one stream 11: 29 in place of 40.
                s.header.setSectionLength(13 + 5 + 11);
            }
            QVERIFY2(caller == expected, ok ? "OK" : "Cancel");
        }
    }

    void mismatchedTableKindReportsAndLeavesCallerUnchanged()
    {
        psi::NITArray caller = nitFixture();
        // The kind says SDT while the array is a NIT. No timer is queued to close a window, so the
        // call has to return by itself after its one box.
        DispPSITable(nullptr, "SDT", "Mux", nullptr, nullptr, {}, &caller, 0);
        QVERIFY(caller == nitFixture());
        QCOMPARE(sink.boxes.size(), 1);
        QCOMPARE(sink.boxes[0].Text, QString("ErrorInDisp"));
    }

    void answeringNoDeletesNothing()
    {
        sink.answer = ResultNo;
        TfrmPSINew w;
        w.open(nitFixture(), "MuxScr", nullptr, 0, {});
        w.setClickedNode(byTag(w, 0x40));
        w.runCommand(TableTreeCommand::DeleteDescriptor);
        QCOMPARE(sink.boxes.size(), 1);
        QCOMPARE(sink.boxes[0].Text, QString("Confirm Delete Descriptor?"));
        QVERIFY(byTag(w, 0x40));
        w.setClickedNode(byText(w, "Section_num=0"));
        w.runCommand(TableTreeCommand::DeleteSection);
        QVERIFY(byText(w, "Section_num=0"));
        w.confirm();
        // With every deletion declined, confirming rebuilds the table from the untouched tree and
        // must give back an equal array.
        QVERIFY(std::get<psi::NITArray>(w.table()) == nitFixture());
    }

    // Asked first, as every deletion; on Yes the service descriptor stays.
    void serviceDescriptorDeleteIsRefusedAfterTheQuestion()
    {
        psi::TSDTSection s;
        s.header.bytes = {0x42, 0xF0, 0, 0x00, 0x07, 0xC1, 0, 0};
        psi::TSDTService sv;
        sv.serviceId.set(0x101);
        sv.descriptors.push_back(slot(0x48, {1, 0, 0}));
        sv.descriptors.push_back(slot(0x5F, {0xAA}));
        // The low 12 bits hold the descriptor loop length: 5 bytes for 0x48 plus 3 for 0x5F. The
        // status bits lie above them.
        sv.statusAndLength.set(0x8000 | 8);
        s.services.push_back(sv);
        // The 12 is 5 header bytes, 2 of original network id, 1 reserved and 4 of CRC; the 13 is 5
        // fixed service bytes plus 8 of descriptors.
        s.header.setSectionLength(12 + 13);
        psi::SDTArray sdt(1);
        sdt[0].push_back(s);

        TfrmPSINew w;
        w.open(sdt, "MuxScr", nullptr, 0, {});
        w.setClickedNode(byTag(w, 0x48));
        w.runCommand(TableTreeCommand::DeleteDescriptor);
        QCOMPARE(sink.boxes.size(), 2);
        QCOMPARE(sink.boxes[0].Text, QString("Confirm Delete Descriptor?"));
        QCOMPARE(sink.boxes[1].Text, QString("NoAllow Delete Service Descriptor"));
        // Buttons 2 marks a notice, not a question, so the sink answers it with Ok.
        QCOMPARE(sink.boxes[1].Buttons, quint8(2));
        QVERIFY(byTag(w, 0x48));
        w.setClickedNode(byTag(w, 0x5F));
        w.runCommand(TableTreeCommand::DeleteDescriptor);
        QVERIFY(!byTag(w, 0x5F));
        w.confirm();
        const auto &out = std::get<psi::SDTArray>(w.table())[0][0];
        QCOMPARE(int(out.services[0].descriptors.size()), 1);
        // With 0x5F gone, 12 fixed bytes, 5 of the service and 5 of descriptor 0x48 remain: 22 in
        // place of 25.
        QCOMPARE(int(out.header.sectionLength()), 12 + 5 + 5);
    }

    // The menu opens at the window's outer corner plus the mouse position in
    // the tree plus (15, 30), not under the mouse.
    void menuOpensOffsetFromTheWindowCorner()
    {
        TfrmPSINew w;
        w.open(psi::CATArray{}, "MuxScr", nullptr, 1, {});
        w.move(40, 30);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTreeWidgetItem *root = w.tree()->topLevelItem(0);
        QVERIFY(root);
        const QPoint at = w.tree()->visualItemRect(root).center();
        // Emitting the signal directly replaces a real right click, so the position is exactly
        // `at`, in the coordinates of the tree's viewport.
        emit w.tree()->customContextMenuRequested(at);
        QTRY_VERIFY(w.popupMenu()->isVisible());
        QCOMPARE(w.popupMenu()->pos(), w.frameGeometry().topLeft() + at + QPoint(15, 30));
        w.popupMenu()->close();
    }

    void catAddSectionOnAnEmptyArray()
    {
        TfrmPSINew w;
        w.open(psi::CATArray{}, "MuxScr", nullptr, 1, {});
        PsiTreeNode *root = w.model().top.firstChild();
        QCOMPARE(root->childCount(), 0);
        w.setClickedNode(root);
        QVERIFY(w.prepareMenu());
        QVERIFY(w.action(TableTreeCommand::AddSection)->isEnabled());
        w.runCommand(TableTreeCommand::AddSection);
        QVERIFY(byText(w, "Port 2"));
        QVERIFY(byText(w, "Table ID=0x01"));
        // The root now holds its one section: the menu does not open again.
        w.setClickedNode(root);
        QVERIFY(!w.prepareMenu());
        w.confirm();
        QCOMPARE(w.result(), int(QDialog::Accepted));
        const auto &cat = std::get<psi::CATArray>(w.table());
        QCOMPARE(int(cat.size()), 1);
        QCOMPARE(int(cat[0].header.tableId()), 1);
        // An empty CAT section counts 5 header bytes after the length field and the 4-byte CRC.
        QCOMPARE(int(cat[0].header.sectionLength()), 9);
    }

    void refusedRebuildKeepsTheWindowOpenAndTheCopy()
    {
        psi::TCATSection s;
        s.header.bytes = {0x01, 0xB0, 0, 0xFF, 0xFF, 0xC1, 0, 0};
        // Fills the section to the limit of 50 descriptors, 2 bytes each, hence the 100 in its
        // length. The one the fake editor adds is the 51st.
        for (int i = 0; i < 50; ++i)
            s.descriptors.push_back(slot(0x80, {}));
        s.header.setSectionLength(9 + 100);
        const psi::CATArray original{s};
        psi::CATArray caller = original;
        bool stayedOpen = false;
        QTimer::singleShot(0, this, [&] {
            auto *w = qobject_cast<TfrmPSINew *>(QApplication::activeModalWidget());
            if (!w)
                return;
            w->setClickedNode(byText(*w, "Table ID=0x01"));
            // The tree accepts the 51st descriptor; the limit is met when OK rebuilds the array.
            w->runCommand(TableTreeCommand::AddDescriptor);
            w->okButton()->click();
            // Read while the window is still up, since the Cancel that follows hides it. That
            // Cancel is also what ends the modal loop and lets `DispPSITable` return.
            stayedOpen = w->isVisible() && w->result() != int(QDialog::Accepted);
            w->cancelButton()->click();
        });
        DispPSITable(nullptr, "CAT", "MuxScr", nullptr, nullptr, {}, &caller, 0);
        QVERIFY(stayedOpen);
        QCOMPARE(libraryMessages.size(), 1);
        QCOMPARE(libraryMessages[0].title, QString("CAT "));
        QCOMPARE(libraryMessages[0].text, QString("Descriptor Exceed MaxItem Limit 50"));
        QVERIFY(caller == original);
    }

    void doubleClickOnAValueLineEditsItsOwner()
    {
        TfrmPSINew w;
        w.open(nitFixture(), "Mux", nullptr, 0, {});
        PsiTreeNode *ts = byText(w, "Transport Stream ID=0x0001");
        // A value line is no item of its own, so the editor must be called for the parent stream
        // and receive the parent's node.
        w.setClickedNode(ts->firstChild()); // its descriptor length line
        w.runCommand(TableTreeCommand::Property);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].operation, QString("Modify"));
        QCOMPARE(calls[0].itemKind, QString("TransportStream"));
        QCOMPARE(calls[0].node, ts);
    }

    // In the old multiplexer's CAT a CA descriptor that carries an EMM PID in
    // use is not taken away with its section; on its own it is deleted once
    // the operator confirms.
    void muxCatKeepsTheSectionOfAnEmmPidInUse()
    {
        psi::TCATSection s;
        s.header.bytes = {0x01, 0xB0, 0, 0xFF, 0xFF, 0xC1, 0, 0};
        // CA system id 0x0B00, then the PID in the low 13 bits of 0xE100, which is 0x0100.
        s.descriptors.push_back(slot(0x09, {0x0B, 0x00, 0xE1, 0x00}));
        s.header.setSectionLength(9 + 6);
        std::vector<uint8_t> table(psi::MuxOutputLayout.emmEntriesAt + 8 * 50, 0);
        const std::size_t at = psi::MuxOutputLayout.emmCountAt;
        table[at] = 1;                                                   // one EMM entry
        // The entry stores its PID low byte first, 0x00 then 0x01, while the descriptor has it
        // high byte first; both mean 0x0100, which makes the PID count as in use.
        table[psi::MuxOutputLayout.emmEntriesAt + 6] = 0x00;              // its output EMM PID 0x0100
        table[psi::MuxOutputLayout.emmEntriesAt + 7] = 0x01;
        const psi::CADeviceRecord output = psi::TMuxOutputTSTable(std::span<const uint8_t>(table));
        TfrmPSINew w;
        w.open(psi::CATArray{s}, "Mux", &output, 0, {});
        w.setClickedNode(byText(w, "Table ID=0x01"));
        QVERIFY(w.prepareMenu());
        // The section is protected by disabling its menu entry, whereas the descriptor itself can
        // still be deleted below.
        QVERIFY(!w.action(TableTreeCommand::DeleteSection)->isEnabled());
        w.setClickedNode(byTag(w, 0x09));
        w.runCommand(TableTreeCommand::DeleteDescriptor);
        QVERIFY(!byTag(w, 0x09));
        for (const auto &box : sink.boxes)
            QVERIFY(box.Text != QString("NoAllowDelCA"));
    }

    // A scrambler of sub type 10 locks the ids of a CA descriptor that its
    // enabled channel uses; other sub types leave them editable.
    void scramblerSubTypeReachesTheCATEditor_data()
    {
        QTest::addColumn<int>("subType");
        QTest::addColumn<bool>("idsEditable");
        QTest::newRow("locked sub type") << psi::ScrSubTypeLocked << false;
        QTest::newRow("other sub type") << 3 << true;
    }
    void scramblerSubTypeReachesTheCATEditor()
    {
        QFETCH(int, subType);
        QFETCH(bool, idsEditable);
        // Replaces the fakes from `init` with the real editors, because this test inspects the
        // fields of the real dialog. `cleanup` still restores what was set before the test.
        SetTreeWindowItemEditors(DefaultTreeItemEditors());
        psi::TCATSection s;
        s.header.bytes = {0x01, 0xB0, 0, 0xFF, 0xFF, 0xC1, 0, 0};
        s.descriptors.push_back(slot(0x09, {0x0B, 0x00, 0x01, 0x00}));
        s.header.setSectionLength(9 + 6);
        std::array<uint8_t, psi::TScrParam::Size> bytes{};
        // Matches the first two data bytes of the descriptor above, 0x0B 0x00, so the sub type is
        // what decides between the two rows.
        bytes[35] = 0x0B; // channel 1 CA system id 0x0B00
        const psi::CADeviceRecord settings = psi::TScrParam(std::span<const uint8_t>(bytes));
        TfrmPSINew w;
        w.open(psi::CATArray{s}, "Scr", &settings, 0x01, {}, subType);
        // They stay empty if the timer finds no editor, so the test fails at the check below
        // instead of comparing values that were never read.
        std::optional<bool> systemIdEnabled, pidEnabled;
        QTimer::singleShot(0, this, [&] {
            auto *editor = qobject_cast<TPSIEditor *>(QApplication::activeModalWidget());
            if (!editor)
                return;
            systemIdEnabled = editor->findChild<QLineEdit *>("Edit43")->isEnabled();
            pidEnabled = editor->findChild<QLineEdit *>("Edit44")->isEnabled();
            // Closes the modal editor without applying anything, which lets `runCommand` return.
            editor->reject();
        });
        w.setClickedNode(byTag(w, 0x09));
        w.runCommand(TableTreeCommand::Property);
        QVERIFY(systemIdEnabled && pidEnabled);
        QCOMPARE(*systemIdEnabled, idsEditable);
        QCOMPARE(*pidEnabled, idsEditable);
    }
};

QTEST_MAIN(TableArrayTreeWindowTest)
#include "tablearraytreewindow_qtest.moc"
