/*
 * Tests the item editor dialog from request to result: which sheet a table key opens, what OK and
 * Cancel do to the caller's data, and whether the real pages fit the window. Most tests install a
 * FakePage with setPage, call prepare with an ItemEditRequest and then click the sheet's buttons.
 * The fake page edits an ItemWorkspace, and the tests compare the caller's table, document or node
 * before and after to see when the edit reaches it. Message boxes go to a RecordingSink, so
 * refusals can be read without a window to close. The last test uses the real pages on trees built
 * by DeviceTables.
 */
#include "psieditor/itemeditor.h"

#include "psi/editordefaults.h"
#include "psi/tabletree.h"
#include "psieditor/catitemeditor.h"
#include "psieditor/nititemeditor.h"
#include "psieditor/pmtitemeditor.h"
#include "psieditor/sdtitemeditor.h"
#include "tests/psieditor/support/modaltest.h"

#include "core/messages/mainmessages.h"
#include "tests/psieditor/support/recordingsink.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

using namespace psieditor;
using namespace psieditortest;

namespace {

// A page whose behaviour each test sets.
class FakePage : public QWidget, public ItemEditorPage {
public:
    // Stands in for the operator's edits. Left empty, encode changes nothing in the workspace.
    std::function<void(ItemWorkspace &)> onEncode;
    // An empty verdict accepts the item. A verdict holding a message refuses it, and the dialog
    // stays open.
    PageVerdict validateVerdict;
    PageVerdict encodeVerdict;
    // The answer showItem gives; false makes the editor's prepare fail.
    bool opens = true;
    bool okAllowed = true;
    // Kind of descriptor the page currently shows. When a descriptor is added, the editor takes
    // this as the item kind at OK, so a test can change it between two clicks to act as an
    // operator turning to another page.
    QString key;
    // Counts showItem calls, so a test can tell that prepare showed the item exactly once.
    int shown = 0;

    // Page and widget are one object here, which lets a test look up the page in the dialog's
    // widget tree through its FakePage pointer.
    QWidget *widget() override { return this; }
    bool showItem(const ItemEditRequest &, const ItemWorkspace &) override
    {
        ++shown;
        return opens;
    }
    bool okEnabled() const override { return okAllowed; }
    QString shownItemKey() const override { return key; }
    PageVerdict validate(const ItemEditRequest &, const ItemWorkspace &) override { return validateVerdict; }
    PageVerdict encode(const ItemEditRequest &, ItemWorkspace &work) override
    {
        // The edit runs before the verdict is returned, so a test can have a workspace that was
        // changed and then refused.
        if (onEncode)
            onEncode(work);
        return encodeVerdict;
    }
};

// Builds a PMT section without streams. The length byte 0x0D is 13: the nine bytes that follow the
// length field plus four for the CRC, which is not stored in these header bytes. The program
// number goes in high byte first, so 0x1234 becomes 0x12, 0x34.
psi::TPMTSection Pmt(quint16 programNumber)
{
    psi::TPMTSection s;
    s.header.bytes = {0x02, 0xB0, 0x0D, static_cast<uint8_t>(programNumber >> 8), static_cast<uint8_t>(programNumber),
                      0xC1, 0x00, 0x00, 0xE1, 0x00, 0xF0, 0x00};
    return s;
}

// Sets the program number of the PMT section in the workspace's node record.
void SetProgramNumber(ItemWorkspace &work, quint16 number)
{
    // The workspace must hold a node record and it must be a PMT section. With another record type
    // std::get throws, and with no record at all the dereference is undefined, so use this only
    // for requests on a PMT section node.
    auto &s = std::get<psi::TPMTSection>(*work.nodeRecord);
    s.header.bytes[3] = static_cast<uint8_t>(number >> 8);
    s.header.bytes[4] = static_cast<uint8_t>(number);
    // The edit and its flag belong together: the flag is how the workspace reports that the node's
    // record was edited, and tests read it after a refused and after an accepted OK.
    work.nodeRecordChanged = true;
}

// One table of each kind with one section and one loop entry, shown as a
// device table tree; the editor opens on one of its nodes.
struct DeviceTables {
    // The trees below are built from pointers to these arrays, and the requests point at them too,
    // so a DeviceTables object has to outlive each editor opened on it.
    psi::PMTArray pmts;
    psi::CATArray cats;
    psi::NITArray nits;
    psi::SDTArray sdts;
    psi::PMTInfoArray pmtPids{0x20};
    psi::PsiTree pmtTree, catTree, nitTree, sdtTree;

    DeviceTables()
    {
        psi::TPMTSection pmt;
        psi::InitSectionHeader(pmt, 0, 0xC1, 0x100, 1);
        psi::TPMTStream stream;
        psi::InitLoopEntry(stream, 2, 0x100);
        pmt.streams.push_back(stream);
        // 13 bytes for a section without streams plus the five-byte stream entry give 18. The
        // length is set by hand because push_back on the stream list does not touch the header.
        pmt.header.setSectionLength(18);
        pmts.push_back(pmt);
        psi::TCATSection cat;
        // A CAT has no loop of entries, so this section stays empty: five bytes after the length
        // field plus four for the CRC make 9.
        cat.header.bytes = {0x01, 0xB0, 9, 0xFF, 0xFF, 0xC1, 0, 0};
        cats.push_back(cat);
        psi::TNITSection nit;
        psi::InitSectionHeader(nit, 0, 0xC1, 0x40, 1);
        psi::TNITTransportStream ts;
        psi::InitLoopEntry(ts, 1, 1);
        nit.transportStreams.push_back(ts);
        // Nine fixed bytes after the length field, six for the transport stream entry and four for
        // the CRC give 19.
        nit.header.setSectionLength(19);
        // The NIT and SDT arrays hold tables that in turn hold sections, so an empty table is
        // added first and the section goes into it. The PMT and CAT arrays take sections directly.
        nits.emplace_back();
        nits.back().push_back(nit);
        psi::TSDTSection sdt;
        psi::InitSectionHeader(sdt, 0, 0xC1, 0x42, 1);
        psi::TSDTService service;
        psi::InitLoopEntry(service, 1, 0);
        sdt.services.push_back(service);
        // Eight fixed bytes after the length field, five for the service entry and four for the
        // CRC give 17.
        sdt.header.setSectionLength(17);
        sdts.emplace_back();
        sdts.back().push_back(sdt);
        psi::PMTPidSource source;
        source.pmtPids = &pmtPids;
        // The trees are built last, when the arrays are complete, so that they show the sections
        // and entries added above.
        psi::DisplayDeviceTable(pmtTree, &pmts, 0, source);
        psi::DisplayDeviceTable(catTree, &cats, 0);
        psi::DisplayDeviceTable(nitTree, &nits, 0);
        psi::DisplayDeviceTable(sdtTree, &sdts, 0);
    }
};

// Finds a node by what it refers to rather than by its caption or position. The caller has to
// check the result, since a tree may hold no node with that target.
psi::PsiTreeNode *NodeOf(psi::PsiTree &tree, psi::DataRef::Target target)
{
    return FindNode(tree.top, [target](const psi::PsiTreeNode &n) { return n.ref.target == target; });
}

// Where a page's shown size falls short of what its controls need; empty when it fits.
QString ShortOf(const QWidget *page, const QSize &needed)
{
    // Both directions must fit. A page of 300x200 that needs 320x180 is reported as "shown
    // 300x200, needs 320x180", although only its width is short.
    if (page->width() >= needed.width() && page->height() >= needed.height())
        return {};
    return QStringLiteral("%1 shown %2x%3, needs %4x%5")
        .arg(page->objectName())
        .arg(page->width())
        .arg(page->height())
        .arg(needed.width())
        .arg(needed.height());
}

} // namespace

// Qt Test creates one object of this class and runs each private slot on it, once per data row
// where a _data slot exists. The sink is therefore shared by all tests and has to be emptied
// between them.
class ItemEditorTest : public QObject {
    Q_OBJECT

    RecordingSink sink;

    // A device PMT array with one program and a tree node for its section.
    struct DevicePmt {
        psi::PMTArray pmts{Pmt(1)};
        psi::PsiTreeNode root;
        // Points at the child added to root. A copy of this struct would still point into the tree
        // of the original, so the tests build it in place and hand out requests instead.
        psi::PsiTreeNode *program = nullptr;
        DevicePmt()
        {
            // The node refers to section 0 of the array and owns no record, so an accepted edit
            // must end up in pmts[0].
            program = &root.add(QStringLiteral("Program 1"), psi::PsiImage::PMTProgram,
                                psi::PSINodeState::pack(6, 0, 0, 0, 2), psi::DataRef::sectionOf(0));
        }
        // The request carries plain pointers to this object's node and array. The tests declare
        // the DevicePmt before the editor so that it is destroyed after it.
        ItemEditRequest request(const QString &operation, const QString &itemKind)
        {
            ItemEditRequest r;
            r.operation = operation;
            r.deviceKind = QStringLiteral("MuxScr");
            r.itemKind = itemKind;
            r.tableKey = QStringLiteral("PMT");
            r.loopKey = QStringLiteral("PMT");
            r.node = program;
            r.tableMode = TableModeDeviceArray;
            r.table = &pmts;
            return r;
        }
    };

private slots:
    void everyPageOpensWhole_data();
    void everyPageOpensWhole();

    void init()
    {
        // Boxes recorded by an earlier test would upset the exact counts checked below.
        sink.boxes.clear();
        SetMainWindowSink(&sink);
    }
    // Takes the sink away after each test, so no message reaches it once the test object is gone.
    void cleanup() { SetMainWindowSink(nullptr); }

    void opensOnTheSheetOfTheTableKey_data()
    {
        QTest::addColumn<QString>("tableKey");
        QTest::addColumn<int>("sheet");
        QTest::addColumn<QString>("caption");
        QTest::newRow("PMT") << QStringLiteral("PMT") << 0 << QStringLiteral("PMTEditor");
        QTest::newRow("SDT") << QStringLiteral("SDT") << 1 << QStringLiteral("SDTEditor");
        QTest::newRow("NIT") << QStringLiteral("NIT") << 2 << QStringLiteral("NITEditor");
        QTest::newRow("CAT") << QStringLiteral("CAT") << 3 << QStringLiteral("CATEditor");
    }
    void opensOnTheSheetOfTheTableKey()
    {
        QFETCH(QString, tableKey);
        QFETCH(int, sheet);
        QFETCH(QString, caption);
        TPSIEditor editor;
        // The general title holds only until prepare replaces it with operation and item kind,
        // here "Modify CA".
        QCOMPARE(editor.windowTitle(), QStringLiteral("PSI/SI Editor"));
        auto page = std::make_unique<FakePage>();
        // Ownership moves to the editor in setPage. The raw pointer is kept to inspect the page
        // afterwards and is valid only while the editor keeps that page.
        FakePage *raw = page.get();
        editor.setPage(static_cast<EditorSheet>(sheet), std::move(page));
        ItemEditRequest r;
        r.operation = QStringLiteral("Modify");
        r.itemKind = QStringLiteral("CA");
        r.tableKey = tableKey;
        QVERIFY(editor.prepare(r));
        QCOMPARE(raw->shown, 1);
        QCOMPARE(editor.sheets()->currentIndex(), sheet);
        QCOMPARE(editor.sheets()->tabText(sheet), caption);
        // Only the sheet of the table key may keep a visible tab, so the operator cannot switch to
        // the editor of another table.
        for (int i = 0; i < EditorSheetCount; ++i)
            QCOMPARE(editor.sheets()->isTabVisible(i), i == sheet);
        QCOMPARE(editor.windowTitle(), QStringLiteral("Modify CA"));
        QVERIFY(editor.sheets()->widget(sheet)->isAncestorOf(raw));
    }

    // Covers three separate reasons for prepare to return false: a table key with no sheet, a
    // sheet with no page, and a page that declines the item.
    void doesNotOpenWithoutSheetOrPage()
    {
        TPSIEditor editor;
        editor.setPage(EditorSheet::PMT, std::make_unique<FakePage>());
        ItemEditRequest r;
        r.tableKey = QStringLiteral("BAT");
        QVERIFY(!editor.prepare(r));
        r.tableKey = QStringLiteral("SDT"); // no SDT page installed
        QVERIFY(!editor.prepare(r));
        auto refusing = std::make_unique<FakePage>();
        refusing->opens = false;
        // Installing a second page on the PMT sheet has to replace the first one, which would have
        // opened and made the last check fail.
        editor.setPage(EditorSheet::PMT, std::move(refusing));
        r.tableKey = QStringLiteral("PMT");
        QVERIFY(!editor.prepare(r));
    }

    void okButtonFollowsThePage()
    {
        DevicePmt data;
        TPSIEditor editor;
        auto page = std::make_unique<FakePage>();
        // Set before prepare, because the button state is checked right after it without any
        // further signal from the page. Cancel must stay usable whatever the page says.
        page->okAllowed = false;
        editor.setPage(EditorSheet::PMT, std::move(page));
        QVERIFY(editor.prepare(data.request(QStringLiteral("Modify"), QStringLiteral("Section"))));
        QVERIFY(!editor.okButton(EditorSheet::PMT)->isEnabled());
        QVERIFY(editor.cancelButton(EditorSheet::PMT)->isEnabled());
    }

    void cancelLeavesTheCallersRecordUnchanged()
    {
        DevicePmt data;
        // A full copy, compared after each step, so a change to any part of the table is noticed
        // and not just one to the program number.
        const psi::PMTArray before = data.pmts;
        TPSIEditor editor;
        auto page = std::make_unique<FakePage>();
        FakePage *raw = page.get();
        page->onEncode = [](ItemWorkspace &w) { SetProgramNumber(w, 0x1234); };
        page->validateVerdict = EditorMessage::main(QStringLiteral("Program  Number"),
                                                    QStringLiteral("Conflict With Other Program Number!"));
        editor.setPage(EditorSheet::PMT, std::move(page));
        QVERIFY(editor.prepare(data.request(QStringLiteral("Modify"), QStringLiteral("Section"))));
        // The dialog is shown because the checks on isVisible below tell a refused OK from one
        // that closed it.
        editor.show();

        // A refused OK keeps the dialog open and shows the page's message.
        QTest::mouseClick(editor.okButton(EditorSheet::PMT), Qt::LeftButton);
        QVERIFY(editor.isVisible());
        QCOMPARE(sink.boxes.size(), std::size_t(1));
        QCOMPARE(sink.boxes[0].Title, QStringLiteral("Program  Number"));
        QCOMPARE(sink.boxes[0].Text, QStringLiteral("Conflict With Other Program Number!"));
        QVERIFY(data.pmts == before);

        // An encode that changes its trial copy and then refuses changes nothing.
        raw->validateVerdict.reset();
        raw->encodeVerdict = EditorMessage::shown();
        QTest::mouseClick(editor.okButton(EditorSheet::PMT), Qt::LeftButton);
        QVERIFY(editor.isVisible());
        QVERIFY(data.pmts == before);
        // The flag was set on the copy handed to encode. Finding it clear here shows that the
        // editor drops that copy on refusal instead of keeping it as its workspace.
        QVERIFY(!editor.workspace().nodeRecordChanged);

        QTest::mouseClick(editor.cancelButton(EditorSheet::PMT), Qt::LeftButton);
        QVERIFY(!editor.isVisible());
        QCOMPARE(editor.result(), int(ResultCancel));
        QVERIFY(data.pmts == before);
    }

    void okHandsAChangedRecordBackOverTheNodesRecord()
    {
        DevicePmt data;
        // A neighbour section that must come through untouched. Only section 0, the one the node
        // refers to, may take the new number.
        data.pmts.push_back(Pmt(2));
        TPSIEditor editor;
        auto page = std::make_unique<FakePage>();
        page->onEncode = [](ItemWorkspace &w) { SetProgramNumber(w, 0x1234); };
        editor.setPage(EditorSheet::PMT, std::move(page));
        QVERIFY(editor.prepare(data.request(QStringLiteral("Modify"), QStringLiteral("Section"))));
        QVERIFY(editor.workspace().nodeRecord.has_value());
        QTest::mouseClick(editor.okButton(EditorSheet::PMT), Qt::LeftButton);
        QCOMPARE(editor.result(), int(ResultYes));
        QCOMPARE(data.pmts[0].header.idField(), quint16(0x1234));
        QCOMPARE(data.pmts[1].header.idField(), quint16(2));
        // Modifying a record yields no new item; the change is already in the caller's table.
        QVERIFY(!editor.newItem());
    }

    void okHandsANewItemToTheCallerAndReplacesTheDescriptorKind()
    {
        DevicePmt data;
        const psi::PMTArray before = data.pmts;
        TPSIEditor editor;
        auto page = std::make_unique<FakePage>();
        page->key = QStringLiteral("CA");
        // Adding works the other way round from modifying: the page leaves the node record alone
        // and puts a freshly made record into newItem for the caller to collect.
        page->onEncode = [](ItemWorkspace &w) {
            psi::TDescriptorSlot d;
            d.tag = 9;
            d.length = 4;
            w.newItem = std::make_shared<psi::OwnedRecord>(d);
        };
        editor.setPage(EditorSheet::PMT, std::move(page));
        QVERIFY(editor.prepare(data.request(QStringLiteral("Add"), QStringLiteral("Descriptor"))));
        QTest::mouseClick(editor.okButton(EditorSheet::PMT), Qt::LeftButton);
        QCOMPARE(editor.result(), int(ResultYes));
        // The title keeps the requested "Descriptor", while the workspace's item kind has been
        // narrowed to the page's key, "CA".
        QCOMPARE(editor.windowTitle(), QStringLiteral("Add Descriptor"));
        QCOMPARE(editor.workspace().itemKind, QStringLiteral("CA"));
        QVERIFY(editor.newItem());
        QCOMPARE(std::get<psi::TDescriptorSlot>(*editor.newItem()).tag, uint8_t(9));
        QVERIFY(data.pmts == before); // the tree takes the new record over, not the frame
    }

    // A refused OK on an added descriptor leaves its kind open: the page
    // the operator turns to afterwards is the one the next OK encodes.
    void aRefusedAddLeavesTheDescriptorKindToTheNextOk()
    {
        DevicePmt data;
        TPSIEditor editor;
        auto page = std::make_unique<FakePage>();
        FakePage *raw = page.get();
        raw->key = QStringLiteral("CA");
        raw->validateVerdict = EditorMessage::main(QStringLiteral("CA"), QStringLiteral("refused"));
        QString encodedAs;
        // Records the kind as encode sees it, which shows that the editor sets it from the page's
        // key before encoding and not only afterwards.
        raw->onEncode = [&encodedAs](ItemWorkspace &w) { encodedAs = w.itemKind; };
        editor.setPage(EditorSheet::PMT, std::move(page));
        QVERIFY(editor.prepare(data.request(QStringLiteral("Add"), QStringLiteral("Descriptor"))));
        QTest::mouseClick(editor.okButton(EditorSheet::PMT), Qt::LeftButton);
        QCOMPARE(sink.boxes.size(), std::size_t(1));
        // Had the first OK already stored "CA", the editor would no longer treat the kind as open
        // and the later change to "ISO639" would be lost.
        QCOMPARE(editor.workspace().itemKind, QStringLiteral("Descriptor"));
        raw->key = QStringLiteral("ISO639");
        raw->validateVerdict.reset();
        QTest::mouseClick(editor.okButton(EditorSheet::PMT), Qt::LeftButton);
        QCOMPARE(editor.result(), int(ResultYes));
        QCOMPARE(encodedAs, QStringLiteral("ISO639"));
        QCOMPARE(editor.workspace().itemKind, QStringLiteral("ISO639"));
    }

    void okReplacesTheRecordOfANodeThatOwnsIt()
    {
        psi::PsiTreeNode root;
        psi::PsiTreeNode &node = root.add(QStringLiteral("CA"), 9, psi::PSINodeState::pack(15, 0, 0, 0, 9));
        psi::TDescriptorSlot stored;
        stored.tag = 9;
        stored.length = 4;
        // This node carries its record itself instead of referring into the table, so the edit has
        // to come back to node.owned. The CAT array only completes the request.
        node.owned = std::make_shared<psi::OwnedRecord>(stored);
        psi::CATArray cats(1);
        TPSIEditor editor;
        auto page = std::make_unique<FakePage>();
        page->onEncode = [](ItemWorkspace &w) {
            std::get<psi::TDescriptorSlot>(*w.nodeRecord).data[3] = 0x42;
            // Byte 3 is within the descriptor's length of 4, so the edit changes its content and
            // leaves tag and length as they were.
            w.nodeRecordChanged = true;
        };
        editor.setPage(EditorSheet::CAT, std::move(page));
        ItemEditRequest r;
        r.operation = QStringLiteral("Modify");
        r.itemKind = QStringLiteral("CA");
        r.tableKey = QStringLiteral("CAT");
        r.node = &node;
        r.table = &cats;
        QVERIFY(editor.prepare(r));
        QCOMPARE(std::get<psi::TDescriptorSlot>(*node.owned).data[3], uint8_t(0)); // untouched while open
        QTest::mouseClick(editor.okButton(EditorSheet::CAT), Qt::LeftButton);
        QCOMPARE(editor.result(), int(ResultYes));
        QCOMPARE(std::get<psi::TDescriptorSlot>(*node.owned).data[3], uint8_t(0x42));
    }

    void documentModeHandsTheEditedCopyBackOnlyOnOk()
    {
        // Both outcomes run on a fresh document, so the accepted edit of one pass cannot hide a
        // leak in the other.
        for (const bool ok : {false, true}) {
            auto doc = std::make_unique<psi::TPSIDocument>();
            const psi::TPSIDocument before = *doc;
            psi::PsiTreeNode root;
            TPSIEditor editor;
            auto page = std::make_unique<FakePage>();
            // In document mode the page edits a whole document held by the workspace. Byte 0 of
            // the CAT header starts at 0 and becomes 1 only if that document is handed back.
            page->onEncode = [](ItemWorkspace &w) { w.document->cat.header.bytes[0] = 0x01; };
            editor.setPage(EditorSheet::CAT, std::move(page));
            ItemEditRequest r;
            r.operation = QStringLiteral("Add");
            r.itemKind = QStringLiteral("Section");
            r.tableKey = QStringLiteral("CAT");
            r.node = &root;
            r.tableMode = TableModeDocument;
            r.table = doc.get();
            QVERIFY(editor.prepare(r));
            QTest::mouseClick(ok ? editor.okButton(EditorSheet::CAT) : editor.cancelButton(EditorSheet::CAT),
                              Qt::LeftButton);
            QCOMPARE(editor.result(), ok ? int(ResultYes) : int(ResultCancel));
            // Cancel expects 0x00 because encode has no effect on the caller then; OK expects the
            // 0x01 written above.
            QCOMPARE(doc->cat.header.bytes[0], uint8_t(ok ? 0x01 : 0x00));
            if (!ok)
                QVERIFY(*doc == before);
        }
    }

    void escapeCancelsLikeTheCancelButton()
    {
        DevicePmt data;
        const psi::PMTArray before = data.pmts;
        TPSIEditor editor;
        auto page = std::make_unique<FakePage>();
        page->onEncode = [](ItemWorkspace &w) { SetProgramNumber(w, 9); };
        editor.setPage(EditorSheet::PMT, std::move(page));
        QVERIFY(editor.prepare(data.request(QStringLiteral("Modify"), QStringLiteral("Section"))));
        editor.show();
        // The key goes to the dialog itself, not to a button, so this follows the dialog's own
        // handling of Escape. The result must be the editor's cancel value, as with the button.
        QTest::keyClick(&editor, Qt::Key_Escape);
        QCOMPARE(editor.result(), int(ResultCancel));
        QVERIFY(data.pmts == before);
    }

    void sdtOtherModeHandsTheEditedSetBack()
    {
        psi::TSDTOtherSet set;
        TPSIEditor editor;
        auto page = std::make_unique<FakePage>();
        // This table mode gives the page a section set in sdtSet, not a document or a node record.
        // The request has no node at all, and OK still has to write the set back.
        page->onEncode = [](ItemWorkspace &w) { w.sdtSet->sectionCount = 1; };
        editor.setPage(EditorSheet::SDT, std::move(page));
        ItemEditRequest r;
        r.operation = QStringLiteral("Add");
        r.itemKind = QStringLiteral("Section");
        r.tableKey = QStringLiteral("SDT");
        r.tableMode = TableModeSDTOther;
        r.table = &set;
        QVERIFY(editor.prepare(r));
        QTest::mouseClick(editor.okButton(EditorSheet::SDT), Qt::LeftButton);
        QCOMPARE(set.sectionCount, 1);
    }

    void runItemEditorReturnsSixAndTheResult()
    {
        DevicePmt data;
        auto page = std::make_unique<FakePage>();
        page->onEncode = [](ItemWorkspace &w) { SetProgramNumber(w, 7); };
        // RunItemEditor does not return until its dialog closes. The timer is started first and
        // fires inside the dialog's event loop, where it finds the active modal window and clicks
        // OK; started after the call it would never run.
        QTimer::singleShot(0, [] {
            auto *dialog = qobject_cast<TPSIEditor *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->okButton(EditorSheet::PMT)->click();
        });
        ItemWorkspace result;
        QCOMPARE(RunItemEditor(data.request(QStringLiteral("Modify"), QStringLiteral("Section")), std::move(page),
                               &result),
                 int(ResultYes));
        // The workspace is copied out for callers that need more than the result code. The edit
        // has also reached the caller's table by then, so pmts[0] carries program number 7.
        QVERIFY(result.nodeRecordChanged);
        QCOMPARE(data.pmts[0].header.idField(), quint16(7));
    }

    // No timer is needed here: with no sheet for "BAT" the call has to report the error and return
    // without opening a dialog. The workspace argument is optional and is left out.
    void runItemEditorWithoutASheetShowsErrorInDisp()
    {
        DevicePmt data;
        ItemEditRequest r = data.request(QStringLiteral("Modify"), QStringLiteral("Section"));
        r.tableKey = QStringLiteral("BAT");
        QCOMPARE(RunItemEditor(r, std::make_unique<FakePage>()), int(ResultCancel));
        QCOMPARE(sink.boxes.size(), std::size_t(1));
        QCOMPARE(sink.boxes[0].Text, QStringLiteral("ErrorInDisp"));
        QCOMPARE(sink.boxes[0].DialogType, quint8(2));
        QCOMPARE(sink.boxes[0].Buttons, quint8(2));
    }
};

void ItemEditorTest::everyPageOpensWhole_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("itemKind");
    QTest::addColumn<int>("target"); // psi::DataRef::Target of the node
    using Target = psi::DataRef::Target;
    // The target travels as an int and is cast back in the test, which saves making the enum known
    // to Qt's meta-type system.
    const auto row = [](const char *table, const char *operation, const char *kind, Target target) {
        QTest::addRow("%s %s %s", table, operation, kind)
            << QString::fromLatin1(table) << QString::fromLatin1(operation) << QString::fromLatin1(kind)
            << int(target);
    };
    row("PMT", "Modify", "Section", Target::Section);
    row("PMT", "Modify", "PMTTS", Target::LoopEntry);
    // Descriptors can sit in the section's own loop or in that of an entry, so both targets are
    // tried for PMT and NIT. A CAT has no entries and an SDT section has no descriptors of its
    // own, hence one row each for them.
    row("PMT", "Add", "Descriptor", Target::Section);
    row("PMT", "Add", "Descriptor", Target::LoopEntry);
    row("CAT", "Modify", "Section", Target::Section);
    row("CAT", "Add", "Descriptor", Target::Section);
    row("NIT", "Modify", "Section", Target::Section);
    row("NIT", "Modify", "TransportStream", Target::LoopEntry);
    row("NIT", "Add", "Descriptor", Target::Section);
    row("NIT", "Add", "Descriptor", Target::LoopEntry);
    row("SDT", "Modify", "Section", Target::Section);
    row("SDT", "Modify", "ServiceID", Target::LoopEntry);
    row("SDT", "Add", "Descriptor", Target::LoopEntry);
}

// The dialog opens at the size its sheet needs: no scroll bar hides a field,
// and every descriptor page of the sheet has the room its controls need.
void ItemEditorTest::everyPageOpensWhole()
{
    QFETCH(QString, table);
    QFETCH(QString, operation);
    QFETCH(QString, itemKind);
    QFETCH(int, target);
    DeviceTables tables;
    const QHash<QString, std::pair<psi::PsiTree *, ItemTable>> trees = {
        {QStringLiteral("PMT"), {&tables.pmtTree, &tables.pmts}},
        {QStringLiteral("CAT"), {&tables.catTree, &tables.cats}},
        {QStringLiteral("NIT"), {&tables.nitTree, &tables.nits}},
        {QStringLiteral("SDT"), {&tables.sdtTree, &tables.sdts}},
    };
    // The tables map pairs each tree with the array it was built from; taking the two from
    // different entries would give the page a node that refers into the wrong table.
    const auto [tree, data] = trees.value(table);
    psi::PsiTreeNode *node = NodeOf(*tree, psi::DataRef::Target(target));
    QVERIFY(node);

    TPSIEditor editor;
    // Dereferenced without a check, which holds for the four table keys in the data rows. A row
    // with another key would need its own sheet and page here.
    const EditorSheet sheet = *SheetForTable(table);
    std::unique_ptr<ItemEditorPage> page;
    if (table == QLatin1String("PMT"))
        page = std::make_unique<PMTItemPage>();
    else if (table == QLatin1String("CAT"))
        page = std::make_unique<CATItemPage>(nullptr, 0);
    else if (table == QLatin1String("NIT"))
        page = std::make_unique<NITItemPage>();
    else
        page = std::make_unique<SdtEditorPage>();
    // Fetched before the move, which leaves page empty. The widget lives on inside the editor.
    QWidget *pageWidget = page->widget();
    editor.setPage(sheet, std::move(page));
    QVERIFY(editor.prepare(NewItemEditRequest(operation, QStringLiteral("QAM"), itemKind, table, node, data, 0,
                                              TableModeDeviceArray)));
    editor.show();
    // Sizes and scroll bars are read only after the window is exposed, when layouts have run and
    // the frame around it is known.
    QVERIFY(QTest::qWaitForWindowExposed(&editor));

    // Only a screen too small for the page may make it scroll, in the
    // direction where the dialog fills the screen.
    const QSize room = editor.screen()->availableGeometry().size() - (editor.frameGeometry().size() - editor.size());
    const bool roomForWidth = editor.width() < room.width();
    const bool roomForHeight = editor.height() < room.height();
    QStringList shortfalls;
    const QSize needed = pageWidget->sizeHint();
    if ((roomForWidth && pageWidget->width() < needed.width()) || (roomForHeight && pageWidget->height() < needed.height()))
        shortfalls << ShortOf(pageWidget, needed);
    // Scroll areas on hidden sheets are passed over, as their bars say nothing about the sheet on
    // show.
    for (const QScrollArea *area : editor.findChildren<QScrollArea *>())
        if (area->isVisible()
            && ((roomForWidth && area->horizontalScrollBar()->isVisible())
                || (roomForHeight && area->verticalScrollBar()->isVisible())))
            shortfalls << QStringLiteral("scroll bars over the page");
    // Goes through the page's inner tabs, including those not in front, and skips tabs that are
    // hidden for this item. Each is held to its minimum size hint, whereas the page as a whole is
    // held to its preferred size.
    for (const QTabWidget *pages : pageWidget->findChildren<QTabWidget *>())
        for (int i = 0; i < pages->count(); ++i)
            if (pages->isTabVisible(i))
                if (const QString s = ShortOf(pages->widget(i), pages->widget(i)->minimumSizeHint()); !s.isEmpty())
                    shortfalls << s;
    // Shortfalls are collected first and reported together with the dialog's size, so one failed
    // run names all the pages that are too small.
    QVERIFY2(shortfalls.isEmpty(), qPrintable(QStringLiteral("dialog %1x%2: ").arg(editor.width()).arg(editor.height())
                                              + shortfalls.join(QStringLiteral("; "))));
    editor.reject();
}

// Supplies main with a QApplication. The moc file has to be included after the class, because a
// Q_OBJECT class defined in a source file has no header for moc's output to attach to.
QTEST_MAIN(ItemEditorTest)
#include "itemeditor_qtest.moc"
