/*
 * Drives the modal NIT item editor the way an operator would and checks what it hands back. A test
 * arms a poll timer with a driver, then calls EditNITItem, which blocks in the editor's own event
 * loop; the timer fires inside that loop, runs the driver on the open page, and the driver ends
 * with OK or Cancel. Arming must therefore come before the edit call. Results are read afterwards
 * from the call's return value, the tree nodes, and the device array or document behind them.
 */
#include "psieditor/nititemeditor.h"

#include "core/messages/mainmessages.h"
#include "psi/editordefaults.h"
#include "psi/tabletree.h"
#include "psieditor/nitdescriptorpages.h"
#include "tests/psieditor/support/modaltest.h"
#include "widgets/impcolumns.h"
#include "widgets/impstringgrid.h"
#include "tests/psieditor/support/recordingsink.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace psieditor;
using namespace psieditortest;

namespace {

using Driver = std::function<void(TPSIEditor &, NITItemPage &)>;

// Runs `drive` on the item editor once it is open modally; afterwards the
// editor is closed (Cancel) if the driver left it open.
void WhenEditorOpens(Driver drive, bool *opened)
{
    // The timer has no parent and frees itself after it has found the editor. It keeps references
    // the driver captured as well as the opened pointer, so the locals behind them must live until
    // the edit call returns.
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, drive, opened] {
        auto *editor = qobject_cast<TPSIEditor *>(QApplication::activeModalWidget());
        if (!editor)
            return;
        // Stopping comes before the driver runs, because a driver can open a nested event loop,
        // such as a message box, in which a running timer would fire again and start the driver a
        // second time.
        poll->stop();
        poll->deleteLater();
        *opened = true;
        if (auto *page = editor->findChild<NITItemPage *>())
            drive(*editor, *page);
        // A failed QVERIFY or QCOMPARE in a driver returns from the lambda only, leaving the
        // editor open. Rejecting it here ends the modal loop, so the edit call returns and the
        // test goes on instead of hanging.
        if (editor->isVisible())
            editor->reject();
    });
    poll->start();
}

void ClickOk(TPSIEditor &editor) { QTest::mouseClick(editor.okButton(EditorSheet::NIT), Qt::LeftButton); }
void ClickCancel(TPSIEditor &editor) { QTest::mouseClick(editor.cancelButton(EditorSheet::NIT), Qt::LeftButton); }

// Looks a widget up by object name and type together; a mismatch in either gives null, so the
// names used in the tests have to follow the form's.
template <typename W>
W *Child(QWidget &page, const char *name)
{
    return page.findChild<W *>(QLatin1String(name));
}

// A device NIT array: section 0 with one transport stream (0x0010) that holds a
// cable delivery descriptor, shown as a tree.
struct DeviceNit {
    psi::NITArray nit;
    psi::PsiTree view;
    // These three point at nodes of the view and are filled in by the constructor. An edit may
    // rebuild part of the tree, so after one a changed node is better looked up again through its
    // parent.
    psi::PsiTreeNode *section = nullptr;
    psi::PsiTreeNode *stream = nullptr;
    psi::PsiTreeNode *cable = nullptr;

    DeviceNit()
    {
        if (!psi::InitDeviceSection(nit, 0x40, 0, 0, 0x0001))
            qFatal("section 0 was not made");
        psi::TNITSection &s = nit[0][0];
        psi::TNITTransportStream ts;
        psi::InitTableLoopEntry(ts, 0x0010, 0x0001);
        psi::TDescriptorSlot slot;
        slot.tag = 0x44;
        slot.length = 11;
        // The first four bytes are the frequency in BCD: 04 74 00 00 reads as 0474.0000, which the
        // page shows as 474.0000.
        const quint8 bytes[11] = {0x04, 0x74, 0, 0, 0, 0x02, 0x03, 0x00, 0x68, 0x75, 0x0F};
        std::copy(std::begin(bytes), std::end(bytes), slot.data.begin());
        ts.descriptors.push_back(slot);
        // The lengths build on each other: 2 bytes of tag and length plus 11 of data make 13; with
        // the 6 fixed bytes of the stream entry the loop is 19.
        ts.transportDescriptorsLength.setLow12(13);
        s.transportStreams.push_back(ts);
        s.transportStreamLoopLength.setLow12(19);
        // The 13 here is not the descriptor length again but the section's fixed part after the
        // length field: 5 header bytes, two 2-byte loop lengths and the 4-byte CRC. The total is
        // 32.
        s.header.setSectionLength(13 + 19);
        psi::DisplayDeviceTable(view, &nit, 0);
        // A section node and its parent both carry the NITSection image, so the check on the
        // parent is what tells the section from the node above it.
        section = FindNode(view.top, [](const psi::PsiTreeNode &n) {
            return n.image == psi::PsiImage::NITSection && n.parent && n.parent->image == psi::PsiImage::NITSection;
        });
        stream = FindNode(view.top, [](const psi::PsiTreeNode &n) { return n.image == psi::PsiImage::Entry; });
        cable = stream ? FindNode(*stream, [](const psi::PsiTreeNode &n) { return n.ref.target == psi::DataRef::Target::Descriptor; })
                       : nullptr;
    }
    // Runs one modal edit against the device array and returns true when the item was accepted,
    // false after Cancel. A driver must already be armed, or nothing closes the editor.
    bool edit(const QString &operation, const QString &itemKind, psi::PsiTreeNode *node)
    {
        return EditNITItem(operation, QStringLiteral("MuxScr"), itemKind, node, &view, &nit, nullptr, 0,
                           TableModeDeviceArray);
    }
};

// Gives the descriptor a node holds itself, or null when there is no node, no owned record, or a
// record of another type.
const psi::TDescriptorSlot *OwnedSlot(const psi::PsiTreeNode *n)
{
    return n && n->owned ? std::get_if<psi::TDescriptorSlot>(n->owned.get()) : nullptr;
}

} // namespace

class NitEditorTest : public QObject {
    Q_OBJECT
    RecordingSink sink;

private slots:
    // Qt Test calls init and cleanup around every test function and each data row, so messages
    // recorded by one case cannot reach the next.
    void init()
    {
        sink.boxes.clear();
        SetMainWindowSink(&sink);
    }
    void cleanup() { SetMainWindowSink(nullptr); }

    // Every title of the NIT entry grids is drawn whole in its column (the
    // logical channel number's was cut at both ends).
    void gridTitlesFitTheirColumns_data()
    {
        QTest::addColumn<int>("grid");
        QTest::newRow("multilingual name") << int(nit::NITGrid::MultilingualName);
        QTest::newRow("service list") << int(nit::NITGrid::ServiceList);
        QTest::newRow("logical channel") << int(nit::NITGrid::LogicalChannel);
    }
    void gridTitlesFitTheirColumns()
    {
        QFETCH(int, grid);
        NITGridPage page{nit::NITGrid(grid)};
        TImpStringgrid *g = page.grid();
        for (int c = 0; c < g->ColCount(); ++c) {
            const TImpColumnTitle *title = g->Columns()[c]->Title();
            // Measured in the title's own font, since that decides the width. A title 60 pixels
            // wide needs a column of at least 62.
            const int needed = QFontMetrics(title->Font()).horizontalAdvance(title->GetCaption());
            // The title cell draws inside a one-pixel edge on either side.
            QVERIFY2(needed <= g->ColWidths(c) - 2, qPrintable(title->GetCaption()));
        }
    }

    void fixtureIsShownAsATree()
    {
        DeviceNit d;
        QVERIFY(d.section && d.stream && d.cable);
    }

    void addTransportStreamHandsANewEntryToTheTree()
    {
        DeviceNit d;
        bool opened = false;
        QString proposed;
        WhenEditorOpens(
            [&](TPSIEditor &editor, NITItemPage &page) {
                proposed = Child<QLineEdit>(page, "stream_id")->text();
                // The network ID is locked while a stream is being added; only the stream ID is
                // typed here.
                QVERIFY(!Child<QLineEdit>(page, "NetworkID")->isEnabled());
                Child<QLineEdit>(page, "stream_id")->setText(QStringLiteral("0ABC"));
                ClickOk(editor);
            },
            &opened);
        QVERIFY(d.edit(QStringLiteral("Add"), QStringLiteral("TransportStream"), d.section));
        QVERIFY(opened);
        QCOMPARE(proposed, QStringLiteral("0002"));
        int streams = 0;
        const psi::TNITTransportStream *added = nullptr;
        for (auto &c : d.section->children)
            if (c->image == psi::PsiImage::Entry) {
                ++streams;
                // The new entry carries its record in the node itself, which is how it is told
                // from the fixture's stream.
                if (c->owned)
                    added = std::get_if<psi::TNITTransportStream>(c->owned.get());
            }
        QCOMPARE(streams, 2);
        QVERIFY(added);
        QCOMPARE(added->transportStreamId.value(), quint16(0x0ABC));
        QCOMPARE(added->originalNetworkId.value(), quint16(0x0001));
    }

    void modifyDescriptorReplacesTheNodeAndCancelChangesNothing()
    {
        DeviceNit d;
        // A full copy taken before the edit, so that any change to the array shows up in the
        // comparison after Cancel.
        const psi::NITArray before = d.nit;
        bool opened = false;
        WhenEditorOpens(
            [&](TPSIEditor &editor, NITItemPage &page) {
                QTabWidget *pages = page.streamPages();
                QCOMPARE(pages->currentIndex(), 0);
                QVERIFY(!pages->isTabVisible(1));
                QCOMPARE(Child<QLineEdit>(page, "CableFrequency")->text(), QStringLiteral("474.0000"));
                Child<QLineEdit>(page, "CableFrequency")->setText(QStringLiteral("858"));
                ClickCancel(editor);
            },
            &opened);
        QVERIFY(!d.edit(QStringLiteral("Modify"), QStringLiteral("CaDes"), d.cable));
        QVERIFY(opened);
        QVERIFY(d.nit == before);
        QVERIFY(!d.cable->owned);

        // Reset before the second run; a true left from the first would hide an editor that never
        // opened.
        opened = false;
        WhenEditorOpens(
            [&](TPSIEditor &editor, NITItemPage &page) {
                Child<QLineEdit>(page, "CableFrequency")->setText(QStringLiteral("858"));
                ClickOk(editor);
            },
            &opened);
        psi::PsiTreeNode *stream = d.stream;
        QVERIFY(d.edit(QStringLiteral("Modify"), QStringLiteral("CaDes"), d.cable));
        QVERIFY(opened);
        const psi::TDescriptorSlot *slot = nullptr;
        // The result is searched for among the stream's children, so the check does not rely on
        // the old cable node outliving the edit.
        for (auto &c : stream->children)
            if (const psi::TDescriptorSlot *s = OwnedSlot(c.get()))
                slot = s;
        QVERIFY(slot);
        QCOMPARE(slot->tag, quint8(0x44));
        // 858 is stored as 0858.0000, so the first two BCD bytes become 08 58. The last byte was
        // not edited and must keep its 0F.
        QCOMPARE(slot->data[0], quint8(0x08));
        QCOMPARE(slot->data[1], quint8(0x58));
        QCOMPARE(slot->data[10], quint8(0x0F));
    }

    // The NIT page is taller than a small screen: it scrolls, and OK and
    // Cancel stay on the screen.
    void okAndCancelStayOnTheScreen()
    {
        DeviceNit d;
        bool opened = false;
        QRect screen, ok, cancel;
        WhenEditorOpens(
            [&](TPSIEditor &editor, NITItemPage &) {
                screen = editor.screen()->availableGeometry();
                // Both rectangles are taken in global coordinates while the editor is shown, to
                // match the screen's available geometry, and are compared once it has closed.
                const auto onScreen = [](const QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
                ok = onScreen(editor.okButton(EditorSheet::NIT));
                cancel = onScreen(editor.cancelButton(EditorSheet::NIT));
                ClickCancel(editor);
            },
            &opened);
        QVERIFY(!d.edit(QStringLiteral("Modify"), QStringLiteral("CaDes"), d.cable));
        QVERIFY(opened);
        QVERIFY2(screen.contains(ok), qPrintable(QStringLiteral("OK at y %1, screen %2 high").arg(ok.y()).arg(screen.height())));
        QVERIFY(screen.contains(cancel));
    }

    void addedDescriptorLeftOnStuffingIsAStuffingDescriptor()
    {
        DeviceNit d;
        bool opened = false;
        WhenEditorOpens(
            [&](TPSIEditor &editor, NITItemPage &page) {
                QCOMPARE(page.streamPages()->currentIndex(), 8);
                // When adding, the other descriptor pages stay selectable; when modifying, a page
                // of another kind is hidden.
                QVERIFY(page.streamPages()->isTabVisible(0)); // the operator picks the page
                Child<QPlainTextEdit>(page, "stuff")->setPlainText(QStringLiteral(" abc "));
                ClickOk(editor);
                // The request said only Descriptor; by the time OK returns, the workspace names
                // the kind of the page that was left selected.
                QCOMPARE(editor.workspace().itemKind, QStringLiteral("Stuffing"));
            },
            &opened);
        QVERIFY(d.edit(QStringLiteral("Add"), QStringLiteral("Descriptor"), d.stream));
        QVERIFY(opened);
        const psi::TDescriptorSlot *slot = OwnedSlot(d.stream->lastChild());
        QVERIFY(slot);
        QCOMPARE(slot->tag, quint8(0x42));
        // Five characters were typed, blanks included, yet the stored length is 4, so the text is
        // not taken over as typed.
        QCOMPARE(slot->length, quint8(4));
    }

    void modifySectionWritesTheNodesRecord()
    {
        DeviceNit d;
        bool opened = false;
        WhenEditorOpens(
            [&](TPSIEditor &editor, NITItemPage &page) {
                QCOMPARE(Child<QLineEdit>(page, "NetworkID")->text(), QStringLiteral("01"));
                Child<QLineEdit>(page, "NetworkID")->setText(QStringLiteral("2A"));
                Child<QLineEdit>(page, "Edit1")->setText(QStringLiteral("5"));
                ClickOk(editor);
            },
            &opened);
        QVERIFY(d.edit(QStringLiteral("Modify"), QStringLiteral("Section"), d.section));
        // A section edit goes straight into the device array, unlike a descriptor or stream edit,
        // whose record is looked for on the node. The ID is read as hexadecimal.
        QCOMPARE(d.nit[0][0].header.idField(), quint16(0x2A));
        // Version 5 sits in bits 1 to 5: 5 shifted left by one is 0x0A, and with the two reserved
        // bits (0xC0) and the current/next bit (0x01) set the byte is 0xCB.
        QCOMPARE(d.nit[0][0].header.versionByte(), quint8(0xCB));
        QCOMPARE(d.nit[0][0].transportStreams.size(), std::size_t(1));
    }

    void refusedVersionKeepsTheEditorOpen()
    {
        DeviceNit d;
        const psi::NITArray before = d.nit;
        bool opened = false;
        bool stayedOpen = false;
        WhenEditorOpens(
            [&](TPSIEditor &editor, NITItemPage &page) {
                // The version field has five bits, so 31 is the highest value and 32 the first one
                // refused.
                Child<QLineEdit>(page, "Edit1")->setText(QStringLiteral("32"));
                // The refusal box is local; answer it as soon as it shows.
                QTimer::singleShot(50, [] {
                    // The timer is armed before OK because the click blocks while the box is up.
                    // The type check keeps it from closing the editor itself if no box appeared.
                    if (QWidget *box = QApplication::activeModalWidget(); box && !qobject_cast<TPSIEditor *>(box))
                        box->close();
                });
                ClickOk(editor);
                // Sampled inside the driver, since the helper rejects a still visible editor
                // straight afterwards; that reject is also why the edit returns false.
                stayedOpen = editor.isVisible();
            },
            &opened);
        QVERIFY(!d.edit(QStringLiteral("Modify"), QStringLiteral("Section"), d.section));
        QVERIFY(stayedOpen);
        QVERIFY(d.nit == before);
    }

    void documentModeAddsASectionAndRedrawsTheTree()
    {
        psi::TPSIDocument doc;
        psi::PsiTree view;
        psi::PsiTreeNode &root = view.top.add(QStringLiteral("PSI/SI"), 1);
        bool opened = false;
        WhenEditorOpens(
            [&](TPSIEditor &editor, NITItemPage &page) {
                QCOMPARE(Child<QLineEdit>(page, "NetworkID")->text(), QStringLiteral("01"));
                Child<QLineEdit>(page, "NetworkID")->setText(QStringLiteral("1234"));
                ClickOk(editor);
            },
            &opened);
        // Document mode passes the document where device mode passes the section array, so the
        // table mode and the pointer have to agree.
        QVERIFY(EditNITItem(QStringLiteral("Add"), QStringLiteral("QAM"), QStringLiteral("Section"), &root, &view,
                            &doc, nullptr, 0, TableModeDocument));
        QCOMPARE(doc.setCount, 1);
        QCOMPARE(doc.sets[0].nit.header.idField(), quint16(0x1234));
        QVERIFY(FindNode(view.top, [](const psi::PsiTreeNode &n) { return n.image == psi::PsiImage::NITSection; }));

        // A descriptor added under the section goes into the document.
        psi::PsiTreeNode *section = FindNode(view.top, [](const psi::PsiTreeNode &n) {
            return n.image == psi::PsiImage::NITSection && n.parent && n.parent->image == psi::PsiImage::NITSection;
        });
        QVERIFY(section);
        opened = false;
        WhenEditorOpens(
            [&](TPSIEditor &editor, NITItemPage &page) {
                // The first network page is chosen by hand; its descriptor is the one with tag
                // 0x40 checked below.
                page.networkPages()->setCurrentIndex(0);
                Child<QLineEdit>(page, "NetWorkName")->setText(QStringLiteral("Net"));
                ClickOk(editor);
            },
            &opened);
        QVERIFY(EditNITItem(QStringLiteral("Add"), QStringLiteral("QAM"), QStringLiteral("Descriptor"), section, &view,
                            &doc, nullptr, 0, TableModeDocument));
        QCOMPARE(doc.sets[0].nit.networkDescriptors.size(), std::size_t(1));
        QCOMPARE(doc.sets[0].nit.networkDescriptors[0].tag, quint8(0x40));

        // Cancel leaves the document as it was.
        const psi::TPSIDocument before = doc;
        opened = false;
        WhenEditorOpens([](TPSIEditor &editor, NITItemPage &) { ClickCancel(editor); }, &opened);
        // Taken afresh from the view, as the earlier edits redrew the tree. The copy above already
        // holds the added section and descriptor, so only this cancelled edit is measured.
        psi::PsiTreeNode *top = view.top.firstChild();
        QVERIFY(!EditNITItem(QStringLiteral("Add"), QStringLiteral("QAM"), QStringLiteral("Section"), top, &view, &doc,
                             nullptr, 0, TableModeDocument));
        QVERIFY(opened);
        QVERIFY(doc == before);
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included here, after the
// class, for the Q_OBJECT code to be built.
QTEST_MAIN(NitEditorTest)
#include "niteditor_qtest.moc"
