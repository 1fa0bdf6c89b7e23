/*
 * Drives the PMT and CAT item editors as an operator would and checks the tables, trees and
 * message boxes afterwards. EditPMTItem and EditCATItem block while their dialog is open, so each
 * dialog test first queues its actions with WhenShown, which runs them inside the dialog, and then
 * makes the edit call. That call returns true when the edit was accepted and false when it was
 * cancelled. A second group of tests works on PMTDescriptorPages directly, typing into grid cells
 * or comparing descriptor bytes before and after an edit.
 */
#include "psieditor/catitemeditor.h"
#include "psieditor/pmtdescriptorpages.h"
#include "psieditor/pmtitemeditor.h"

#include "core/messages/mainmessages.h"
#include "psi/psidocumentadd.h"
#include "psi/psidocumentdisplay.h"
#include "psi/tabletree.h"
#include "widgets/impcolumns.h"
#include "widgets/impstringgrid.h"
#include "tests/psieditor/support/modaltest.h"
#include "tests/psieditor/support/recordingsink.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

using namespace psieditor;
using namespace psieditortest;

using PageEdit = std::function<void(QWidget &page)>;
// QTest passes column values through QVariant, which needs these types declared to the meta-type
// system. The macro has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(PageEdit)
Q_DECLARE_METATYPE(psieditor::PMTPage)

namespace {

// The edit calls create their dialog themselves and hand out no pointer, so it is looked up among
// the application's top-level widgets. Hidden editors are skipped; null means that none is open.
TPSIEditor *OpenEditor()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *e = qobject_cast<TPSIEditor *>(w); e && e->isVisible())
            return e;
    return nullptr;
}

// Runs `act` on the editor once it is shown; closes it if `act` left it open.
// `opened` tells whether an editor was seen at all.
void WhenShown(std::function<void(TPSIEditor &)> act, bool *opened)
{
    *opened = false;
    // A zero timer fires as soon as an event loop runs, which here is the loop of the dialog
    // opened next. The lambda keeps the raw `opened` pointer, so the caller's variable has to live
    // until the timer has fired.
    QTimer::singleShot(0, [act = std::move(act), opened] {
        TPSIEditor *editor = OpenEditor();
        if (!editor)
            return;
        *opened = true;
        act(*editor);
        // After a refused OK, or an `act` that left early on a failed check, the dialog is still
        // open. Without this the blocking edit call would never return and the test would hang.
        if (editor->isVisible())
            editor->reject();
    });
}

// Looks a widget up by object name and type together; a name that belongs to another widget type
// gives null just as an unknown name does.
template <typename W>
W *Child(QWidget &e, const char *name)
{
    return e.findChild<W *>(QLatin1String(name));
}

// Whether the label with `caption` is drawn in the highlight colour.
bool LabelHighlighted(TPSIEditor &e, const QString &caption)
{
    // The same caption may stand on several pages, so labels hidden within the editor are skipped
    // and the first one showing decides. A caption that is not showing gives false, the same
    // answer as a label in the normal colour.
    for (QLabel *l : e.findChildren<QLabel *>())
        if (l->text() == caption && l->isVisibleTo(&e))
            return l->palette().color(QPalette::WindowText) == l->palette().color(QPalette::Highlight);
    return false;
}

void Click(TPSIEditor &e, const char *button) { QTest::mouseClick(Child<QPushButton>(e, button), Qt::LeftButton); }

psi::PsiTreeNode *WithImage(psi::PsiTree &tree, int image)
{
    return FindNode(tree.top, [image](const psi::PsiTreeNode &n) { return n.image == image; });
}

// Counts direct children whose node holds a descriptor record, so value lines and nested
// descriptors are left out.
int DescriptorChildren(const psi::PsiTreeNode &node)
{
    int n = 0;
    for (const auto &c : node.children)
        if (c->owned && std::holds_alternative<psi::TDescriptorSlot>(*c->owned))
            ++n;
    return n;
}

psi::TPMTSection ProgramWithStream()
{
    psi::TPMTSection s;
    // Section length 18 is 9 fixed bytes after the length field, 5 for the one stream and 4 of
    // CRC. The program number is 1, 0xE100 is PCR PID 0x100 under three reserved bits, and 0xF000
    // is a program information loop of length 0.
    s.header.bytes = {0x02, 0xB0, 18, 0x00, 0x01, 0xC1, 0, 0, 0xE1, 0x00, 0xF0, 0x00};
    psi::TPMTStream stream;
    psi::InitLoopEntry(stream, 2, 0x100);
    s.streams.push_back(stream);
    return s;
}

psi::TCATSection CatWithCA()
{
    psi::TCATSection s;
    // Section length 15 is 5 bytes of header, 6 for the descriptor and 4 of CRC. 0xC1 encodes
    // version 0. The length checks in the CAT tests start from this 15.
    s.header.bytes = {0x01, 0xB0, 15, 0xFF, 0xFF, 0xC1, 0, 0};
    // CA system ID 0x0B00 with PID 0x0100; the repeat tests below type exactly this pair or read
    // it back.
    s.descriptors.push_back(psi::TDescriptorSlot{9, 4, {0x0B, 0x00, 0x01, 0x00}});
    return s;
}

} // namespace

class PMTCATEditorTest : public QObject {
    Q_OBJECT

    RecordingSink sink;

    // One program with one stream, and the tree drawn from it. The table and the PID list are
    // declared before the tree and are complete when the constructor body displays them.
    struct DevicePMT {
        psi::PMTArray pmts{ProgramWithStream()};
        psi::PMTInfoArray pids{0x20};
        psi::PsiTree tree;
        DevicePMT()
        {
            psi::PMTPidSource source;
            source.pmtPids = &pids;
            psi::DisplayDeviceTable(tree, &pmts, 0, source);
        }
        // Searches the tree on each call instead of keeping a pointer, so a test that asks again
        // after an edit gets the node as it is then.
        psi::PsiTreeNode *program() { return WithImage(tree, psi::PsiImage::PMTProgram); }
        psi::PsiTreeNode *stream()
        {
            return FindNode(tree.top, [](const psi::PsiTreeNode &n) { return psi::IsStreamNode(n); });
        }
    };

private slots:
    void editsGoOverTheStoredBytes_data();
    void editsGoOverTheStoredBytes();

    // QTest runs this before each test function and each data row, so box counts start from zero
    // and an earlier test's messages cannot leak in.
    void init()
    {
        sink.boxes.clear();
        SetMainWindowSink(&sink);
    }
    // Detaches the sink again, so that no message can reach it after the test object is gone.
    void cleanup() { SetMainWindowSink(nullptr); }

    // Adds a maximum bitrate descriptor to a stream and checks its bytes. The rate is stored in
    // units of 400 bit/s, so 1000 becomes 2500 = 0x09C4, and the two reserved bits above the
    // 22-bit value are set, which makes the first byte 0xC0.
    void addsADescriptorToAStream()
    {
        DevicePMT data;
        psi::PsiTreeNode *stream = data.stream();
        QVERIFY(stream);
        bool opened = false;
        QString caption;
        WhenShown(
            [&caption](TPSIEditor &e) {
                caption = e.windowTitle();
                Child<QTabWidget>(e, "PageControl3")->setCurrentIndex(int(PMTPage::MaxBitrate));
                Child<QLineEdit>(e, "Edit36")->setText(QStringLiteral("1000"));
                Click(e, "Button11");
            },
            &opened);
        QVERIFY(EditPMTItem(QStringLiteral("Add"), QStringLiteral("MuxScr"), QStringLiteral("Descriptor"), stream,
                            &data.tree, &data.pmts, 0, TableModeDeviceArray));
        QVERIFY(opened);
        QCOMPARE(caption, QStringLiteral("Add Descriptor"));
        QCOMPARE(DescriptorChildren(*stream), 1);
        // With a device array the new descriptor is held by its tree node, so the bytes are read
        // from the node and not from `data.pmts`.
        const psi::PsiTreeNode *added = FindNode(*stream, [](const psi::PsiTreeNode &n) { return bool(n.owned); });
        const auto &slot = std::get<psi::TDescriptorSlot>(*added->owned);
        QCOMPARE(slot.tag, uint8_t(14));
        QCOMPARE(slot.length, uint8_t(3));
        QCOMPARE(slot.data[0], uint8_t(0xC0));
        QCOMPARE(slot.data[1], uint8_t(0x09));
        QCOMPARE(slot.data[2], uint8_t(0xC4));
    }

    // Every title of the PMT descriptor grids is drawn whole, and every
    // column lies within its grid, in the editor as it opens on a 1024x768
    // screen ("LanguageCode" and the data service title were cut).
    void gridTitlesAreDrawnWhole_data()
    {
        QTest::addColumn<PMTPage>("page");
        QTest::addColumn<QString>("grid");
        QTest::newRow("vbi") << PMTPage::VBIData << QStringLiteral("VBIDataList");
        QTest::newRow("teletext") << PMTPage::Teletext << QStringLiteral("TeleTextList");
        QTest::newRow("subtitling") << PMTPage::Subtitling << QStringLiteral("SubList");
        QTest::newRow("iso639") << PMTPage::ISO639Language << QStringLiteral("MultiLingList");
    }
    void gridTitlesAreDrawnWhole()
    {
        QFETCH(PMTPage, page);
        QFETCH(QString, grid);
        DevicePMT data;
        bool opened = false;
        QStringList cut;
        WhenShown(
            [&](TPSIEditor &e) {
                // Shrinks the dialog if it is larger than the small screen but never enlarges it,
                // so the grids are measured at the size they would have there.
                e.resize(e.size().boundedTo(QSize(1024, 768)));
                Child<QTabWidget>(e, "PageControl3")->setCurrentIndex(int(page));
                // Changing the page posts a layout request; delivering it now settles the column
                // widths before they are measured.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                auto *g = e.findChild<TImpStringgrid *>(grid);
                // A failed check inside the lambda leaves the lambda alone; WhenShown then closes
                // the dialog and the edit call returns.
                QVERIFY(g && g->isVisible());
                int right = 0;
                for (int c = 0; c < g->ColCount(); ++c) {
                    const TImpColumnTitle *title = g->Columns()[c]->Title();
                    const int needed = QFontMetrics(title->Font()).horizontalAdvance(title->GetCaption());
                    // The title cell draws inside a one-pixel edge on either side.
                    if (needed > g->ColWidths(c) - 2)
                        cut << title->GetCaption();
                    right += g->ColWidths(c);
                }
                // Each title may fit its own column while the columns together run past the edge,
                // so the sum is compared with the visible width as well.
                if (right > g->viewport()->width())
                    cut << QStringLiteral("columns %1 px wide in a grid of %2 px").arg(right).arg(g->viewport()->width());
            },
            &opened);
        QVERIFY(!EditPMTItem(QStringLiteral("Add"), QStringLiteral("Scr"), QStringLiteral("Descriptor"), data.program(),
                             &data.tree, &data.pmts, 0, TableModeDeviceArray));
        QVERIFY(opened);
        // Everything that was cut is gathered first and reported together, so one run names every
        // title that needs work.
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }

    // A refused OK must leave the dialog open, and the cancel after it must leave both the table
    // and the tree as they were. The table is compared with a copy taken before, the tree by the
    // program's number of children.
    void cancelAndRefusalChangeNothing()
    {
        DevicePMT data;
        const psi::PMTArray before = data.pmts;
        psi::PsiTreeNode *program = data.program();
        const int children = program->childCount();
        bool opened = false;
        WhenShown(
            [this](TPSIEditor &e) {
                // A refused OK leaves the dialog open: the generic page without data.
                Child<QTabWidget>(e, "PageControl3")->setCurrentIndex(int(PMTPage::Generic));
                // The tag alone is filled in; the missing data is what the one message box
                // complains about.
                Child<QLineEdit>(e, "Edit32")->setText(QStringLiteral("80"));
                Click(e, "Button11");
                QVERIFY(e.isVisible());
                QCOMPARE(sink.boxes.size(), std::size_t(1));
                QCOMPARE(sink.boxes[0].Text, QStringLiteral("Can not Be Empty!"));
                Click(e, "Button12");
            },
            &opened);
        QVERIFY(!EditPMTItem(QStringLiteral("Add"), QStringLiteral("MuxScr"), QStringLiteral("Descriptor"), program,
                             &data.tree, &data.pmts, 0, TableModeDeviceArray));
        QVERIFY(opened);
        QCOMPARE(program->childCount(), children);
        QVERIFY(data.pmts == before);
    }

    // Changes the PID of a stored stream from 0x100 to 0x200. The field shows and takes hex
    // without a prefix, and low13() drops the three reserved bits that share the 16-bit field with
    // the PID.
    void modifiesAStreamInPlace()
    {
        DevicePMT data;
        bool opened = false;
        WhenShown(
            [](TPSIEditor &e) {
                QCOMPARE(Child<QLineEdit>(e, "Edit41")->text(), QStringLiteral("0100"));
                QVERIFY(Child<QLineEdit>(e, "Edit41")->isEnabled());
                Child<QLineEdit>(e, "Edit41")->setText(QStringLiteral("0200"));
                Click(e, "Button11");
            },
            &opened);
        QVERIFY(EditPMTItem(QStringLiteral("Modify"), QStringLiteral("QAM"), QStringLiteral("PMTTS"), data.stream(),
                            &data.tree, &data.pmts, 0, TableModeDeviceArray));
        QVERIFY(opened);
        QCOMPARE(data.pmts[0].streams[0].elementaryPid.low13(), uint16_t(0x200));
        // The node text is accepted with the new PID in decimal or in hex, 0x200 being 512.
        QVERIFY(data.stream()->text.contains(QStringLiteral("512")) || data.stream()->text.contains(QStringLiteral("200")));
    }

    // With "MuxScr" the program section can be looked at but not changed: the dialog opens with OK
    // disabled and the call returns false. The next test opens the same section with "QAM" and
    // finds editable fields.
    void deviceSectionIsReadOnly()
    {
        DevicePMT data;
        bool opened = false;
        bool okEnabled = true;
        WhenShown([&okEnabled](TPSIEditor &e) { okEnabled = Child<QPushButton>(e, "Button11")->isEnabled(); },
                  &opened);
        QVERIFY(!EditPMTItem(QStringLiteral("Modify"), QStringLiteral("MuxScr"), QStringLiteral("Section"),
                             data.program(), &data.tree, &data.pmts, 0, TableModeDeviceArray));
        QVERIFY(opened);
        QVERIFY(!okEnabled);
    }

    // The labels of the fields the operator can edit are drawn in the
    // highlight colour; those of fixed fields are not.
    void editableLabelsAreHighlighted()
    {
        DevicePMT data;
        bool opened = false;
        // Filled inside the dialog and compared after it has closed, so one comparison covers all
        // the labels. A false entry means that the label is not highlighted or is not showing at
        // all.
        QList<bool> seen;
        WhenShown(
            [&seen](TPSIEditor &e) {
                seen = {LabelHighlighted(e, QStringLiteral("Program Number:")),
                        LabelHighlighted(e, QStringLiteral("PCR PID=0x")),
                        LabelHighlighted(e, QStringLiteral("Stream Type=0x"))};
            },
            &opened);
        QVERIFY(!EditPMTItem(QStringLiteral("Modify"), QStringLiteral("QAM"), QStringLiteral("Section"),
                             data.program(), &data.tree, &data.pmts, 0, TableModeDeviceArray));
        QVERIFY(opened);
        QCOMPARE(seen, (QList<bool>{true, true, false}));

        WhenShown(
            [&seen](TPSIEditor &e) {
                seen = {LabelHighlighted(e, QStringLiteral("Program Number:")),
                        LabelHighlighted(e, QStringLiteral("Stream Type=0x"))};
            },
            &opened);
        QVERIFY(!EditPMTItem(QStringLiteral("Modify"), QStringLiteral("QAM"), QStringLiteral("PMTTS"),
                             data.stream(), &data.tree, &data.pmts, 0, TableModeDeviceArray));
        QVERIFY(opened);
        QCOMPARE(seen, (QList<bool>{false, true}));

        psi::CATArray cats{CatWithCA()};
        psi::PsiTree tree;
        psi::DisplayDeviceTable(tree, &cats, 0);
        WhenShown(
            [&seen](TPSIEditor &e) {
                seen = {LabelHighlighted(e, QStringLiteral("CAT Table ID: (Hex)")),
                        LabelHighlighted(e, QStringLiteral("Version Number:"))};
            },
            &opened);
        QVERIFY(!EditCATItem(QStringLiteral("Modify"), QStringLiteral("Scr"), QStringLiteral("Section"),
                             WithImage(tree, psi::PsiImage::CATSection), &tree, nullptr, &cats, 0, 0,
                             TableModeDeviceArray));
        QVERIFY(opened);
        QCOMPARE(seen, (QList<bool>{true, true}));
    }

    // This item kind is answered with a message box instead of a dialog, so nothing is there for
    // the queued action to find.
    void streamDescriptorsDoNotOpen()
    {
        DevicePMT data;
        bool opened = false;
        WhenShown([](TPSIEditor &) {}, &opened);
        QVERIFY(!EditPMTItem(QStringLiteral("Modify"), QStringLiteral("MuxScr"), QStringLiteral("StreamDes"),
                             data.stream(), &data.tree, &data.pmts, 0, TableModeDeviceArray));
        // No dialog means that no event loop has run yet and the timer is still waiting. Waiting
        // here lets it fire while `opened` exists; without it the check below would pass without
        // having looked for an editor.
        QTest::qWait(10);
        QVERIFY(!opened);
        QCOMPARE(sink.boxes.size(), std::size_t(1));
        QCOMPARE(sink.boxes[0].Text, QStringLiteral("Software No Support"));
    }

    // Adds a stream to a program in a document. Unlike a device section, the document holds the
    // result itself: the stream is checked in `doc.pmts`, and the section length grows from 13 to
    // 18 for the 5 bytes of the stream entry.
    void documentStreamAddRedrawsTheTree()
    {
        psi::TPSIDocument doc;
        QVERIFY(psi::EditPATProgram(QStringLiteral("Add"), doc, 0, 0x20, 1));
        // Gives the new program a header with no streams, length 9 + 4 = 13. It has to be written
        // before the tree is drawn from the document.
        doc.pmts[0].header.bytes = {0x02, 0xB0, 13, 0x00, 0x01, 0xC1, 0, 0, 0xE1, 0x00, 0xF0, 0x00};
        psi::PsiTree tree;
        psi::DispPSIDocument(&doc, tree, QStringLiteral("PMT"));
        psi::PsiTreeNode *program = WithImage(tree, psi::PsiImage::PMTProgram);
        QVERIFY(program);
        bool opened = false;
        WhenShown(
            [](TPSIEditor &e) {
                Child<QLineEdit>(e, "Edit40")->setText(QStringLiteral("2"));
                Child<QLineEdit>(e, "Edit41")->setText(QStringLiteral("101"));
                Click(e, "Button11");
            },
            &opened);
        QVERIFY(EditPMTItem(QStringLiteral("Add"), QStringLiteral("QAM"), QStringLiteral("PMTTS"), program, &tree, &doc,
                            0, TableModeDocument));
        QVERIFY(opened);
        QCOMPARE(doc.pmts[0].streams.size(), std::size_t(1));
        QCOMPARE(doc.pmts[0].streams[0].elementaryPid.low13(), uint16_t(0x101));
        QCOMPARE(doc.pmts[0].header.sectionLength(), uint16_t(18));
        // Searched again from the top of the tree; `program` was taken before the edit and is not
        // used after it.
        QVERIFY(FindNode(tree.top, [](const psi::PsiTreeNode &n) { return psi::IsStreamNode(n); }));
    }

    // The PID 0100 already belongs to the stored descriptor, so the first OK is refused and the
    // dialog stays open. With 0101 the second OK in the same dialog is accepted, which shows that
    // a refusal does not block later input.
    void catDescriptorWithARepeatedPIDIsRefused()
    {
        psi::CATArray cats{CatWithCA()};
        psi::PsiTree tree;
        psi::DisplayDeviceTable(tree, &cats, 0);
        psi::PsiTreeNode *section = WithImage(tree, psi::PsiImage::CATSection);
        QVERIFY(section);
        const int before = DescriptorChildren(*section);
        bool opened = false;
        WhenShown(
            [this](TPSIEditor &e) {
                Child<QLineEdit>(e, "Edit43")->setText(QStringLiteral("0B00"));
                Child<QLineEdit>(e, "Edit44")->setText(QStringLiteral("0100"));
                Click(e, "Button5");
                QVERIFY(e.isVisible());
                QCOMPARE(sink.boxes.size(), std::size_t(1));
                QCOMPARE(sink.boxes[0].Title, QStringLiteral("EMM PID"));
                QCOMPARE(sink.boxes[0].Text, QStringLiteral("CannotRepeat"));
                Child<QLineEdit>(e, "Edit44")->setText(QStringLiteral("0101"));
                Click(e, "Button5");
            },
            &opened);
        QVERIFY(EditCATItem(QStringLiteral("Add"), QStringLiteral("Mux"), QStringLiteral("Descriptor"), section, &tree,
                            nullptr, &cats, 0, 0, TableModeDeviceArray));
        QVERIFY(opened);
        QCOMPARE(DescriptorChildren(*section), before + 1);
        // 15 bytes before plus 6 for the new descriptor: tag, length, CA system ID and PID.
        QCOMPARE(cats[0].header.sectionLength(), uint16_t(21));
    }

    // Modifying a descriptor must not count its own PID as a repeat: 0100 stays in the field, OK
    // is accepted and no box appears. The one private byte AA makes the section a byte longer, 15
    // to 16.
    void catDescriptorKeepsItsOwnPID()
    {
        psi::CATArray cats{CatWithCA()};
        psi::PsiTree tree;
        psi::DisplayDeviceTable(tree, &cats, 0);
        psi::PsiTreeNode *section = WithImage(tree, psi::PsiImage::CATSection);
        psi::PsiTreeNode *ca = FindNode(*section, [](const psi::PsiTreeNode &n) {
            return n.ref.target == psi::DataRef::Target::Descriptor;
        });
        QVERIFY(ca);
        bool opened = false;
        bool pageHidden = false;
        WhenShown(
            [&pageHidden](TPSIEditor &e) {
                QCOMPARE(Child<QLineEdit>(e, "Edit44")->text(), QStringLiteral("0100"));
                // Tab 1 is the page for a user descriptor; it has to be hidden while a CA
                // descriptor is modified.
                pageHidden = !Child<QTabWidget>(e, "PageControl4")->isTabVisible(1);
                Child<QPlainTextEdit>(e, "Memo7")->setPlainText(QStringLiteral("AA"));
                Click(e, "Button5");
            },
            &opened);
        QVERIFY(EditCATItem(QStringLiteral("Modify"), QStringLiteral("Mux"), QStringLiteral("CA"), ca, &tree, nullptr,
                            &cats, 0, 0, TableModeDeviceArray));
        QVERIFY(opened);
        QVERIFY(pageHidden);
        QVERIFY(sink.boxes.empty());
        // Still one descriptor: the edit replaced the stored one instead of adding a second.
        QCOMPARE(DescriptorChildren(*section), 1);
        QCOMPARE(cats[0].header.sectionLength(), uint16_t(16));
    }

    // The descriptor grids' cells take what their columns' masks and key filters allow.
    void descriptorGridCellsFollowTheirColumns_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("kept");
        const auto row = [](const char *name, const char *grid, PMTPage page, int col, const char *keys,
                            const char *kept) {
            QTest::newRow(name) << QString::fromLatin1(grid) << int(page) << col << QString::fromLatin1(keys)
                                << QString::fromLatin1(kept);
        };
        row("vbi service hex", "VBIDataList", PMTPage::VBIData, 1, "1g2", "12");
        row("vbi parity no keys", "VBIDataList", PMTPage::VBIData, 2, "Odd", "");
        row("vbi offset 00", "VBIDataList", PMTPage::VBIData, 3, "1a234", "12");
        row("vbi data hex", "VBIDataList", PMTPage::VBIData, 4, "0aZ1", "0a1");
        // Shows both limits at once: the hyphen is not a letter and is dropped, and after "eng"
        // the three places of the mask are full, so "x" is dropped too.
        row("teletext language AAA", "TeleTextList", PMTPage::Teletext, 1, "en-gx", "eng");
        row("teletext magazine 0", "TeleTextList", PMTPage::Teletext, 3, "x78", "7");
        row("teletext page AA hex", "TeleTextList", PMTPage::Teletext, 4, "1g23", "12");
        row("subtitling type AA", "SubList", PMTPage::Subtitling, 2, "1020", "10");
        row("subtitling composition AAAA", "SubList", PMTPage::Subtitling, 3, "12x345", "1234");
        row("subtitling ancillary AAAA", "SubList", PMTPage::Subtitling, 4, "abcdef", "abcd");
        row("iso 639 language AAA", "MultiLingList", PMTPage::ISO639Language, 1, "fra1", "fra");
    }
    // Types into a real cell editor on the pages widget, without a dialog, and reads back what got
    // through. A key is lost either because the column does not allow it or because the mask has
    // no place left.
    void descriptorGridCellsFollowTheirColumns()
    {
        QFETCH(QString, grid);
        QFETCH(int, page);
        QFETCH(int, col);
        QFETCH(QString, keys);
        QFETCH(QString, kept);
        PMTDescriptorPages pages;
        pages.selectPage(PMTPage(page), true);
        pages.show();
        auto *g = pages.findChild<TImpStringgrid *>(grid);
        QVERIFY(g);
        const QModelIndex cell = g->model()->index(0, col);
        g->setCurrentIndex(cell);
        g->edit(cell);
        // Qt creates the editor of an item view as a child of the viewport, so it is looked for
        // there and not on the grid.
        auto *editor = g->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        // Drops what the cell held, so that the text read afterwards comes from the typed keys
        // alone.
        editor->clear();
        QTest::keyClicks(editor, keys);
        QCOMPARE(editor->text(), kept);
    }

    // Enter and Esc in a filtered field reach the form: Esc cancels, Enter presses OK.
    void enterAndEscFromAFilteredField()
    {
        psi::CATArray cats{CatWithCA()};
        psi::PsiTree tree;
        psi::DisplayDeviceTable(tree, &cats, 0);
        psi::PsiTreeNode *section = WithImage(tree, psi::PsiImage::CATSection);
        bool opened = false;
        bool closedByEsc = false;
        WhenShown(
            [&closedByEsc](TPSIEditor &e) {
                QTest::keyClick(Child<QLineEdit>(e, "Edit46"), Qt::Key_Escape);
                // Read inside the action, because WhenShown closes a dialog that is still open and
                // the difference would be gone afterwards.
                closedByEsc = !e.isVisible();
            },
            &opened);
        QVERIFY(!EditCATItem(QStringLiteral("Modify"), QStringLiteral("Scr"), QStringLiteral("Section"), section, &tree,
                             nullptr, &cats, 0, 0, TableModeDeviceArray));
        QVERIFY(opened);
        QVERIFY(closedByEsc);

        WhenShown(
            [](TPSIEditor &e) {
                auto *version = Child<QLineEdit>(e, "Edit46");
                version->setText(QStringLiteral("5"));
                QTest::keyClick(version, Qt::Key_Return);
            },
            &opened);
        QVERIFY(EditCATItem(QStringLiteral("Modify"), QStringLiteral("Scr"), QStringLiteral("Section"), section, &tree,
                            nullptr, &cats, 0, 0, TableModeDeviceArray));
        QVERIFY(opened);
        // Version 5 between the two reserved bits and the current/next bit gives 0xC0 | 5 << 1 | 1
        // = 0xCB, so Enter did store the field.
        QCOMPARE(int(cats[0].header.bytes[5]), 0xCB);
    }

    // Cancel must leave the section equal to a freshly built one; after that a version edit must
    // change the version byte and keep the descriptor loop. The same node serves both dialogs,
    // since the cancelled one changed nothing.
    void catVersionAndCancel()
    {
        psi::CATArray cats{CatWithCA()};
        psi::PsiTree tree;
        psi::DisplayDeviceTable(tree, &cats, 0);
        psi::PsiTreeNode *section = WithImage(tree, psi::PsiImage::CATSection);
        bool opened = false;
        WhenShown([](TPSIEditor &e) { Click(e, "Button6"); }, &opened);
        QVERIFY(!EditCATItem(QStringLiteral("Modify"), QStringLiteral("Scr"), QStringLiteral("Section"), section, &tree,
                             nullptr, &cats, 0, 0, TableModeDeviceArray));
        QVERIFY(opened);
        QVERIFY(cats[0] == CatWithCA());

        WhenShown(
            [](TPSIEditor &e) {
                QCOMPARE(Child<QLineEdit>(e, "Edit46")->text(), QStringLiteral("0"));
                Child<QLineEdit>(e, "Edit46")->setText(QStringLiteral("5"));
                Click(e, "Button5");
            },
            &opened);
        QVERIFY(EditCATItem(QStringLiteral("Modify"), QStringLiteral("Scr"), QStringLiteral("Section"), section, &tree,
                            nullptr, &cats, 0, 0, TableModeDeviceArray));
        QVERIFY(opened);
        QCOMPARE(cats[0].header.versionByte(), uint8_t(0xCB));
        QCOMPARE(cats[0].descriptors.size(), std::size_t(1));
    }

    // Adds a descriptor with a free tag through the second tab. In a document it ends up in
    // `doc.cat`, and the section length is 9 for an empty CAT plus 4 for the descriptor, 13.
    void documentCATTakesAUserDescriptor()
    {
        psi::TPSIDocument doc;
        QVERIFY(psi::AddDocumentCATSection(doc));
        psi::PsiTree tree;
        psi::DispPSIDocument(&doc, tree, QStringLiteral("CAT"));
        psi::PsiTreeNode *section = WithImage(tree, psi::PsiImage::CATSection);
        QVERIFY(section);
        bool opened = false;
        WhenShown(
            [](TPSIEditor &e) {
                Child<QTabWidget>(e, "PageControl4")->setCurrentIndex(1);
                Child<QLineEdit>(e, "Edit45")->setText(QStringLiteral("80"));
                Child<QPlainTextEdit>(e, "Memo8")->setPlainText(QStringLiteral("0102"));
                Click(e, "Button5");
            },
            &opened);
        QVERIFY(EditCATItem(QStringLiteral("Add"), QStringLiteral("QAM"), QStringLiteral("Descriptor"), section, &tree,
                            nullptr, &doc, 0, 0, TableModeDocument));
        QVERIFY(opened);
        QCOMPARE(doc.cat.descriptors.size(), std::size_t(1));
        QCOMPARE(doc.cat.descriptors[0].tag, uint8_t(0x80));
        QCOMPARE(doc.cat.descriptors[0].length, uint8_t(2));
        QCOMPARE(doc.cat.header.sectionLength(), uint16_t(13));
    }
};


// Each row names a page, the descriptor bytes shown on it, one edit and the bytes expected back,
// all with tag and length in front. The stored values often differ from what a new descriptor
// would hold, since otherwise a page that rebuilt those bits from defaults would pass unnoticed.
void PMTCATEditorTest::editsGoOverTheStoredBytes_data()
{
    QTest::addColumn<PMTPage>("page");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<PageEdit>("edit");
    QTest::addColumn<QByteArray>("written");
    // fromHex skips characters that are not hex digits, so the blanks in some of the strings below
    // just separate groups of bytes.
    const auto hex = [](const char *text) { return QByteArray::fromHex(text); };
    // Builds an edit that sets one cell. The column comes before the row, and row 1 is the first
    // entry because row 0 holds the titles.
    const auto cell = [](const char *grid, int col, int row, const char *text) {
        return [=](QWidget &page) { Child<TImpStringgrid>(page, grid)->SetCells(col, row, QLatin1String(text)); };
    };
    // 0x57 loses its ID bit, 0x40, and becomes 0x17. The low four bits stay 0111, where a new
    // descriptor gets 1111, as the row for audio stored empty shows.
    QTest::newRow("audio ID edited, variable rate and reserved bits kept")
        << PMTPage::AudioStream << hex("030157")
        << PageEdit([](QWidget &page) { Child<QComboBox>(page, "ComboBox19")->setCurrentIndex(0); }) << hex("030117");
    // Only the profile byte goes from 48 to 49. The last byte keeps its low five bits at 0, where
    // a new descriptor has them set.
    QTest::newRow("video profile edited, reserved bits kept")
        << PMTPage::VideoStream << hex("02031A4840")
        << PageEdit([](QWidget &page) { Child<QLineEdit>(page, "Edit34")->setText(QStringLiteral("49")); })
        << hex("02031A4940");
    // 80 is stored as 80 * 2.5 = 200 = 0xC8. The top two bits were 0 in 0x1A and stay 0, so the
    // first byte is 00 and not C0.
    QTest::newRow("max bitrate edited, reserved bits kept")
        << PMTPage::MaxBitrate << hex("0E031A035A")
        << PageEdit([](QWidget &page) { Child<QLineEdit>(page, "Edit36")->setText(QStringLiteral("80")); })
        << hex("0E030000C8");
    // An entry takes 5 bytes, so of the 7 stored ones the last two, 6672, form no row. They must
    // still follow the edited entry.
    QTest::newRow("teletext page edited, partial entry kept")
        << PMTPage::Teletext << hex("5607656E6709006672") << PageEdit(cell("TeleTextList", 4, 1, "01"))
        << hex("5607656E6709016672");
    // The first language holds blanks and the second a control character; neither cell is touched,
    // so both have to come back byte for byte while the page number of row 2 changes.
    QTest::newRow("teletext language with blanks kept beside an edited row")
        << PMTPage::Teletext << hex("560A20652009000B616E0901") << PageEdit(cell("TeleTextList", 4, 2, "02"))
        << hex("560A20652009000B616E0902");
    // " de\t " is trimmed of its spaces at both ends but keeps the tab, which leaves exactly the
    // three bytes a language code takes.
    QTest::newRow("subtitling typed language loses its blanks only")
        << PMTPage::Subtitling << hex("5908656E671000010002") << PageEdit(cell("SubList", 1, 1, " de\t "))
        << hex("5908") + QByteArray("de\t", 3) + hex("1000010002");
    // The new entry gets type 0, the type of the first entry, and not the 3 of the entry before
    // it. The length grows by 4 to 0x0C, and the explicit size in QByteArray keeps the closing
    // zero byte.
    QTest::newRow("iso639 language added: stored entries keep their audio types, the new one takes the shown type")
        << PMTPage::ISO639Language << hex("0A08656E670066726103")
        << PageEdit([](QWidget &page) {
               auto *grid = Child<TImpStringgrid>(page, "MultiLingList");
               grid->SetRowCount(4);
               grid->SetCells(0, 3, QStringLiteral("3"));
               grid->SetCells(1, 3, QStringLiteral("deu"));
           })
        << hex("0A0C656E670066726103") + QByteArray("deu\0", 4);
    // Choosing a type in the combo box is meant for the whole descriptor, so the differing stored
    // types 0 and 3 both become 2.
    QTest::newRow("iso639 audio type edited covers every entry")
        << PMTPage::ISO639Language << hex("0A08656E670066726103")
        << PageEdit([](QWidget &page) { Child<QComboBox>(page, "ComboBox21")->setCurrentIndex(2); })
        << hex("0A08656E670266726102");
    // The stored length 5 covers 3 bytes of fields and 2 more that the page does not show; length
    // and extra bytes both stay.
    QTest::newRow("video profile edited, bytes past the fields kept")
        << PMTPage::VideoStream << hex("02051948 40a1b2")
        << PageEdit([](QWidget &page) { Child<QLineEdit>(page, "Edit34")->setText(QStringLiteral("49")); })
        << hex("0205194940a1b2");
    QTest::newRow("audio ID edited, bytes past the field kept")
        << PMTPage::AudioStream << hex("030250ee")
        << PageEdit([](QWidget &page) { Child<QComboBox>(page, "ComboBox19")->setCurrentIndex(0); }) << hex("030210ee");
    QTest::newRow("max bitrate edited, bytes past the field kept")
        << PMTPage::MaxBitrate << hex("0E041A035A77")
        << PageEdit([](QWidget &page) { Child<QLineEdit>(page, "Edit36")->setText(QStringLiteral("80")); })
        << hex("0E040000C877");
    QTest::newRow("private data specifier edited, bytes past the value kept")
        << PMTPage::PrivateDataIndicator << hex("0F050000000177")
        << PageEdit([](QWidget &page) { Child<QLineEdit>(page, "Edit37")->setText(QStringLiteral("00000002")); })
        << hex("0F050000000277");
    // The stored descriptor ends after its first byte, so there are no reserved bits to keep. The
    // two added bytes are the typed 49 and 1F, whose five low bits are set as in a new descriptor,
    // and the length goes from 1 to 3.
    QTest::newRow("video stored without its 13818-2 bytes: profile edited, their reserved bits as in a new one")
        << PMTPage::VideoStream << hex("020118")
        << PageEdit([](QWidget &page) { Child<QLineEdit>(page, "Edit34")->setText(QStringLiteral("49")); })
        << hex("020318491F");
    // With no stored byte to go over, the ID bit 0x40 is joined by the low bits 1111, which gives
    // 0x4F.
    QTest::newRow("audio stored empty: ID edited, the low bits as in a new one")
        << PMTPage::AudioStream << hex("0300")
        << PageEdit([](QWidget &page) { Child<QComboBox>(page, "ComboBox19")->setCurrentIndex(1); }) << hex("03014F");
    // The counterpart of the edit over stored zeros: the same rate gives C000C8 here because the
    // reserved bits come from a new descriptor.
    QTest::newRow("max bitrate stored empty: rate typed, the reserved bits as in a new one")
        << PMTPage::MaxBitrate << hex("0E00")
        << PageEdit([](QWidget &page) { Child<QLineEdit>(page, "Edit36")->setText(QStringLiteral("80")); })
        << hex("0E03C000C8");
    // The literals are split because a hex escape takes in every hex digit after it: "\x0c"
    // directly followed by "eng" would swallow the e.
    QTest::newRow("iso639 renamed language keeps its own audio type")
        << PMTPage::ISO639Language << QByteArray("\x0a\x0c" "eng\x01" "fra\x02" "deu\x03", 14)
        << PageEdit(cell("MultiLingList", 1, 3, "ger")) << QByteArray("\x0a\x0c" "eng\x01" "fra\x02" "ger\x03", 14);
    // Deleting row 1 moves the later rows up, so "deu" is row 2 when it is renamed. It must keep
    // type 3, which shows that the types move with their rows and are not matched by position.
    QTest::newRow("iso639 row deleted: the others keep their audio types")
        << PMTPage::ISO639Language << QByteArray("\x0a\x0c" "eng\x01" "fra\x02" "deu\x03", 14)
        << PageEdit([](QWidget &page) {
               Child<TImpStringgrid>(page, "MultiLingList")->SetCurrentCell(1, 1);
               Child<QPushButton>(page, "Button18")->click();
               Child<TImpStringgrid>(page, "MultiLingList")->SetCells(1, 2, QStringLiteral("ger"));
           })
        << QByteArray("\x0a\x08" "fra\x02" "ger\x03", 10);
    // No language is left, yet no audio type is written in front of the rest: with it the content
    // would be four bytes long, the size of a whole entry, and would read as a language.
    QTest::newRow("iso639 only row deleted over a 3-byte partial entry: the partial entry stays alone")
        << PMTPage::ISO639Language << hex("0A07656E6701AABBCC")
        << PageEdit([](QWidget &page) {
               Child<TImpStringgrid>(page, "MultiLingList")->SetCurrentCell(1, 1);
               Child<QPushButton>(page, "Button18")->click();
           })
        << hex("0A03AABBCC");
    // Row 1 is selected both times because the second entry moves up once the first is deleted.
    QTest::newRow("iso639 both rows deleted over a 3-byte partial entry: the partial entry stays alone")
        << PMTPage::ISO639Language << hex("0A0B656E6701667261 02AABBCC")
        << PageEdit([](QWidget &page) {
               for (int i = 0; i < 2; ++i) {
                   Child<TImpStringgrid>(page, "MultiLingList")->SetCurrentCell(1, 1);
                   Child<QPushButton>(page, "Button18")->click();
               }
           })
        << hex("0A03AABBCC");
    // Here the audio type does go in front: 02 AA BB is three bytes, still too short to be taken
    // for a whole entry. The type is the 2 of the deleted row.
    QTest::newRow("iso639 only row deleted over a 2-byte partial entry: the audio type before it")
        << PMTPage::ISO639Language << hex("0A06656E6702AABB")
        << PageEdit([](QWidget &page) {
               Child<TImpStringgrid>(page, "MultiLingList")->SetCurrentCell(1, 1);
               Child<QPushButton>(page, "Button18")->click();
           })
        << hex("0A0302AABB");
    // Content shorter than one entry is shown as an audio type alone. The field is decimal, so 199
    // turns C6 into C7, and the byte 90 after it stays.
    QTest::newRow("iso639 without a language: a byte past the audio type stays")
        << PMTPage::ISO639Language << hex("0A02C690")
        << PageEdit([](QWidget &page) { Child<QLineEdit>(page, "Edit35")->setText(QStringLiteral("199")); })
        << hex("0A02C790");
    // Offset 8 turns 26 into E8: the parity bit 0x20 stays, the offset bits become 8 and the two
    // reserved bits are set. The untouched neighbours 05 and C7 keep their reserved bits as
    // stored, clear in one and set in the other.
    QTest::newRow("vbi one cell edited: the other line bytes stay")
        << PMTPage::VBIData << hex("4505010305 26C7") << PageEdit(cell("VBIDataList", 3, 2, "8"))
        << hex("45050103 05E8C7");
    QTest::newRow("vbi row added: the rows left as shown keep their bytes")
        << PMTPage::VBIData << hex("450401020506")
        << PageEdit([](QWidget &page) {
               auto *grid = Child<TImpStringgrid>(page, "VBIDataList");
               Child<QPushButton>(page, "Button9")->click();
               grid->SetCells(1, 3, QStringLiteral("VPS"));
               grid->SetCells(2, 3, QStringLiteral("Odd"));
               grid->SetCells(3, 3, QStringLiteral("1"));
           })
        << hex("45070102050604 01E1");
    // The inner length says 5 although two line bytes follow. Opening a cell editor must not count
    // as an edit, so even this mismatch has to come back as stored.
    QTest::newRow("vbi cell editor opened and closed without a change")
        << PMTPage::VBIData << hex("45040105C1C2")
        << PageEdit([](QWidget &page) {
               auto *grid = Child<TImpStringgrid>(page, "VBIDataList");
               grid->SetCurrentCell(3, 1);
               grid->ShowEditor();
               QVERIFY(grid->FinishEditing());
           })
        << hex("45040105C1C2");
}

// What the operator edits is encoded over the stored descriptor: the bits
// and bytes the page does not show stay as stored.
void PMTCATEditorTest::editsGoOverTheStoredBytes()
{
    QFETCH(PMTPage, page);
    QFETCH(QByteArray, stored);
    QFETCH(PageEdit, edit);
    QFETCH(QByteArray, written);
    PMTDescriptorPages pages;
    pages.show();
    PMTDescriptorPage *shown = pages.page(page);
    // The page is selected and the stored descriptor shown before the edit runs, since the edit
    // works on the widgets that this fills.
    pages.selectPage(page, true);
    psi::TDescriptorSlot d;
    d.tag = uint8_t(stored[0]);
    d.length = uint8_t(stored[1]);
    // The first two bytes are tag and length; the content starts after them.
    std::copy(stored.begin() + 2, stored.end(), d.data.begin());
    shown->showDescriptor(d);
    edit(*shown);
    psi::TDescriptorSlot out;
    // `out` is not filled from `d`, so any hidden bit that comes back was remembered by the page
    // when it showed the descriptor.
    const PageVerdict refused = shown->encode(QStringLiteral("Modify"), PMTPageItemKey(page), out);
    QVERIFY2(!refused, refused ? qPrintable(refused->text) : "");
    QByteArray bytes;
    bytes.append(char(out.tag));
    bytes.append(char(out.length));
    bytes.append(reinterpret_cast<const char *>(out.data.data()), out.length);
    // Compared as spaced hex text, so a failure prints both descriptors in readable form.
    QCOMPARE(bytes.toHex(' '), written.toHex(' '));
}

QTEST_MAIN(PMTCATEditorTest)
#include "pmtcateditor_qtest.moc"
