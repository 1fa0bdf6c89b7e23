// Filling an item editor page from a stored descriptor and pressing OK
// without an edit gives back the stored bytes, or the page's own refusal;
// never a shorter or different descriptor.

#include "psieditor/catitemeditor.h"
#include "psieditor/itemeditor.h"
#include "psieditor/mosaicdialog.h"
#include "psieditor/nitcodecs.h"
#include "psieditor/nitdescriptorpages.h"
#include "psieditor/nititemeditor.h"
#include "psieditor/pmtdescriptorpages.h"
#include "psieditor/pmtitemeditor.h"
#include "psieditor/sdtdescriptorpages.h"

#include "core/messages/mainmessages.h"
#include "psi/psitreeedit.h"
#include "psi/tabletree.h"
#include "tests/psieditor/support/modaltest.h"
#include "tests/psieditor/support/pageoracle.h"
#include "tests/psieditor/support/recordingsink.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

using namespace psieditor;
using namespace psieditortest;

// Drives the descriptor pages and item sheets the way a user would who opens an item and confirms
// it at once. A data row names a page and gives a stored descriptor; RunOf turns the name into a
// PageRun that fills the page, encodes it and returns an Outcome, which the test compares with the
// stored bytes or an expected refusal. Section headers, stream and service entries and mosaic
// cells go through their own runs. One more test feeds the text encoders a character that they
// must refuse. The metatype declarations let these types travel in Qt Test data columns.
Q_DECLARE_METATYPE(psi::TDescriptorSlot)

namespace {

// What OK without an edit made of a stored descriptor: the bytes written, or
// the text of the refusal.
struct Outcome {
    // Empty after a refusal. A written descriptor has at least its tag and length byte, so empty
    // bytes cannot be mistaken for a success.
    QByteArray bytes;
    QString refusal;
};

// Takes exactly length data bytes, so leftovers in the slot's array behind them do not count in a
// comparison.
QByteArray WireOf(const psi::TDescriptorSlot &d)
{
    QByteArray b;
    b.append(static_cast<char>(d.tag));
    b.append(static_cast<char>(d.length));
    for (int i = 0; i < d.length; ++i)
        b.append(static_cast<char>(d.data[static_cast<std::size_t>(i)]));
    return b;
}

Outcome OutcomeOf(const PageVerdict &verdict, const psi::TDescriptorSlot &out)
{
    // A verdict that converts to true is a refusal. One without text gets "(shown)", because an
    // empty refusal means success to the test and would hide it.
    if (verdict)
        return {{}, verdict->text.isEmpty() ? QStringLiteral("(shown)") : verdict->text};
    return {WireOf(out), {}};
}

// One page kind: fills a fresh page with the stored descriptor and presses OK.
using PageRun = std::function<Outcome(const psi::TDescriptorSlot &)>;

// The factory runs once per descriptor, so no page state carries over between rows. The new page
// belongs to the unique_ptr and is deleted when the run ends.
template <typename Page>
PageRun Fields(std::function<Page *()> make)
{
    // The factory is captured by value because the returned function outlives this call.
    return [make](const psi::TDescriptorSlot &d) {
        std::unique_ptr<Page> page(make());
        // A page may decline a descriptor it cannot display. That is reported as "(not shown)",
        // the text some mosaic rows expect.
        if (!page->fill(d))
            return Outcome{{}, QStringLiteral("(not shown)")};
        // The output starts as a new slot, not a copy of the stored one, so whatever comes back
        // must have passed through the page.
        psi::TDescriptorSlot out;
        const PageVerdict verdict = page->encode(out);
        return OutcomeOf(verdict, out);
    };
}

// The PMT pages live in one container that owns them, so it has to stay alive until encode has
// returned. showDescriptor gives no result to test, so this run has no "(not shown)" outcome.
PageRun Pmt(PMTPage which)
{
    return [which](const psi::TDescriptorSlot &d) {
        PMTDescriptorPages pages;
        PMTDescriptorPage *page = pages.page(which);
        page->showDescriptor(d);
        psi::TDescriptorSlot out;
        // The item key must belong to the same page as the one shown, so both come from the same
        // enum value.
        const PageVerdict verdict = page->encode(QStringLiteral("Modify"), PMTPageItemKey(which), out);
        return OutcomeOf(verdict, out);
    };
}

// The CAT sheet edits its descriptor in a device table: the descriptor the
// tree holds after OK is what was written.
Outcome CatRun(const psi::TDescriptorSlot &d, const QString &itemKind)
{
    psi::TCATSection section;
    section.header.bytes = {0x01, 0xB0, 0, 0xFF, 0xFF, 0xC1, 0, 0};
    section.descriptors.push_back(d);
    // Nine counts the five header bytes after the length field and the four CRC bytes; the
    // descriptor's own size comes on top.
    section.header.setSectionLength(static_cast<uint16_t>(9 + d.wireSize()));
    psi::CATArray cats{section};
    psi::PsiTree tree;
    psi::DisplayDeviceTable(tree, &cats, 0);
    // The section holds one descriptor, so the first node that refers to a descriptor is the one
    // under test.
    psi::PsiTreeNode *node =
        FindNode(tree.top, [](const psi::PsiTreeNode &n) { return n.ref.target == psi::DataRef::Target::Descriptor; });
    if (!node)
        return {{}, QStringLiteral("(no node)")};
    // Must exist before the dialog opens: it collects the texts of message boxes, which become the
    // refusal text below.
    BoxCloser boxes;
    // Registered before EditCATItem, since that call does not return while the dialog is open. If
    // the click leaves the dialog visible, the input was refused, and reject() closes it so that
    // the test does not hang.
    OnModal<TPSIEditor>([](TPSIEditor &e) {
        Find<QPushButton>(e, "Button5")->click();
        if (e.isVisible())
            e.reject();
    });
    if (!EditCATItem(QStringLiteral("Modify"), QStringLiteral("QAM"), itemKind, node, &tree, nullptr, &cats, 0, 0,
                     TableModeDeviceArray))
        return {{}, boxes.texts.isEmpty() ? QStringLiteral("(refused)") : boxes.texts.join(QLatin1Char('|'))};
    // After OK the node may either still refer to a descriptor in the table or own a changed slot
    // itself, so both forms are searched.
    const psi::PsiTreeNode *edited = FindNode(tree.top, [](const psi::PsiTreeNode &n) {
        return n.ref.target == psi::DataRef::Target::Descriptor
            || (n.owned && std::holds_alternative<psi::TDescriptorSlot>(*n.owned));
    });
    // Reads the descriptor through the node, whichever of the two places holds it. Null is turned
    // into a refusal text, not dereferenced.
    const psi::TDescriptorSlot *written = edited ? psi::NodeDescriptor(&cats, *edited) : nullptr;
    if (!written)
        return {{}, QStringLiteral("(no descriptor)")};
    return {WireOf(*written), {}};
}

// The PMT and CAT sheets on a section header or a stream entry, in a device
// table: the slot's data bytes are the stored record's bytes (PMT header: 12
// bytes; stream entry: stream_type, the PID word; CAT header: 8 bytes), and
// the outcome's bytes the record's bytes after OK, in the same slot form.
struct SheetRun {
    TPSIEditor editor;
    // The page is moved into the editor, which owns it from then on.
    SheetRun(EditorSheet sheet, std::unique_ptr<ItemEditorPage> page) { editor.setPage(sheet, std::move(page)); }
    // Calls prepare and acceptItem directly, without a modal loop or a button click. bytesOf picks
    // the wanted bytes from the record, because the record type differs between a section and a
    // stream.
    Outcome ok(const ItemEditRequest &request, const std::function<QByteArray(const psi::OwnedRecord &)> &bytesOf)
    {
        BoxCloser boxes;
        if (!editor.prepare(request))
            return {{}, QStringLiteral("(not shown)")};
        editor.acceptItem();
        const ItemWorkspace &work = editor.workspace();
        // Success needs all three: the editor closed with Yes, the record was marked as changed,
        // and a record is there to read. Testing the pointer last guards the dereference below.
        if (editor.result() != ResultYes || !work.nodeRecordChanged || !work.nodeRecord)
            return {{}, boxes.texts.isEmpty() ? QStringLiteral("(refused)") : boxes.texts.join(QLatin1Char('|'))};
        return {bytesOf(*work.nodeRecord), {}};
    }
};

// Puts the bytes in the form of a descriptor, so the result can be compared with WireOf of the
// stored slot. The caller passes the slot's own tag, which makes the first byte equal on both
// sides. N must not exceed 255, as it is cut to one byte.
template <std::size_t N>
QByteArray RecordBytes(uint8_t tag, const std::array<uint8_t, N> &bytes)
{
    psi::TDescriptorSlot d;
    d.tag = tag;
    d.length = uint8_t(N);
    std::copy(bytes.begin(), bytes.end(), d.data.begin());
    return WireOf(d);
}

// Builds a section with one stream and replaces either its header or its stream entry by the row's
// bytes. A header row must supply 12 bytes and a stream row 3.
Outcome PmtItemRun(const psi::TDescriptorSlot &d, bool section)
{
    psi::TPMTSection stored;
    // Length 18 is 13 for the fixed part and CRC plus 5 for a stream entry without descriptors.
    stored.header.bytes = {0x02, 0xB0, 18, 0, 1, 0xC1, 0, 0, 0xE1, 0, 0xF0, 0};
    psi::TPMTStream stream;
    psi::InitLoopEntry(stream, 2, 0x100);
    if (section)
        std::copy_n(d.data.begin(), 12, stored.header.bytes.begin());
    else
        stream.streamType = d.data[0], stream.elementaryPid.set(uint16_t(d.data[1] << 8 | d.data[2]));
    // Pushed after the branch above, so the copy in the section carries the row's stream type and
    // PID.
    stored.streams.push_back(stream);
    psi::PMTArray pmts{stored};
    // One PID for the one section, as the tree takes the PMT PID from this list.
    psi::PMTInfoArray pids{0x20};
    psi::PsiTree tree;
    psi::PMTPidSource source;
    source.pmtPids = &pids;
    psi::DisplayDeviceTable(tree, &pmts, 0, source);
    // A header edit starts at the program node, a stream edit at the stream node; the item key in
    // the request below has to match that choice.
    psi::PsiTreeNode *node = FindNode(tree.top, [section](const psi::PsiTreeNode &n) {
        return section ? n.image == psi::PsiImage::PMTProgram : psi::IsStreamNode(n);
    });
    SheetRun run(EditorSheet::PMT, std::make_unique<PMTItemPage>());
    return run.ok(NewItemEditRequest(QStringLiteral("Modify"), QStringLiteral("QAM"),
                                     section ? QStringLiteral("Section") : QStringLiteral("PMTTS"), QStringLiteral("PMT"),
                                     node, &pmts, 0, TableModeDeviceArray),
                  [&d](const psi::OwnedRecord &r) {
                      // A section record yields its header bytes. Otherwise the record must be a
                      // stream, and std::get would throw if it were neither.
                      if (const auto *s = std::get_if<psi::TPMTSection>(&r))
                          return RecordBytes(d.tag, s->header.bytes);
                      const auto &e = std::get<psi::TPMTStream>(r);
                      // Takes the two raw bytes of the PID word, not the 13-bit PID, so the three
                      // reserved bits are part of the comparison.
                      return RecordBytes(d.tag, std::array<uint8_t, 3>{e.streamType, e.elementaryPid.b[0],
                                                                        e.elementaryPid.b[1]});
                  });
}

// Copies an 8-byte header from the row into a section without descriptors, which is why the rows
// carry length 9: five header bytes and the CRC.
Outcome CatSectionRun(const psi::TDescriptorSlot &d)
{
    psi::TCATSection section;
    std::copy_n(d.data.begin(), 8, section.header.bytes.begin());
    psi::CATArray cats{section};
    psi::PsiTree tree;
    psi::DisplayDeviceTable(tree, &cats, 0);
    psi::PsiTreeNode *node =
        FindNode(tree.top, [](const psi::PsiTreeNode &n) { return n.ref.target == psi::DataRef::Target::Section; });
    SheetRun run(EditorSheet::CAT, std::make_unique<CATItemPage>(nullptr, 0));
    return run.ok(NewItemEditRequest(QStringLiteral("Modify"), QStringLiteral("QAM"), QStringLiteral("Section"),
                                     QStringLiteral("CAT"), node, &cats, 0, TableModeDeviceArray),
                  [&d](const psi::OwnedRecord &r) { return RecordBytes(d.tag, std::get<psi::TCATSection>(r).header.bytes); });
}

PageRun Cat(const char *itemKind)
{
    // Copied into a QString so that the returned function does not depend on the caller's pointer.
    const QString kind = QLatin1String(itemKind);
    return [kind](const psi::TDescriptorSlot &d) { return CatRun(d, kind); };
}

// The page kinds of the table, by name.
PageRun RunOf(const QString &page)
{
    // Built once, on the first call. The entries hold functions and not pages, so a widget is
    // created only when a row runs.
    static const QHash<QString, PageRun> runs = {
        {"sdt service", Fields<SdtDescriptorPage>([] { return new SdtServicePage; })},
        {"sdt generic", Fields<SdtDescriptorPage>([] { return new SdtGenericPage; })},
        {"sdt multilingual", Fields<SdtDescriptorPage>([] { return new SdtGridPage(SdtGrid::Multilingual); })},
        {"sdt nvod", Fields<SdtDescriptorPage>([] { return new SdtGridPage(SdtGrid::NVOD); })},
        {"sdt caid", Fields<SdtDescriptorPage>([] { return new SdtGridPage(SdtGrid::CAID); })},
        {"sdt linkage", Fields<SdtDescriptorPage>([] { return new SdtLinkagePage; })},
        {"sdt telephone", Fields<SdtDescriptorPage>([] { return new SdtTelephonePage; })},
        {"sdt data broadcast", Fields<SdtDescriptorPage>([] { return new SdtDataBroadcastPage; })},
        {"sdt private data", Fields<SdtDescriptorPage>([] { return new SdtPrivateDataPage; })},
        {"sdt mosaic", Fields<SdtDescriptorPage>([] { return new SdtMosaicPage; })},
        {"nit network name", Fields<DescriptorPage>([] { return NewNetworkNamePage(); })},
        {"nit private data", Fields<DescriptorPage>([] { return NewPrivateDataPage(); })},
        {"nit cable", Fields<DescriptorPage>([] { return NewCablePage(); })},
        {"nit terrestrial", Fields<DescriptorPage>([] { return NewTerrestrialPage(); })},
        {"nit satellite", Fields<DescriptorPage>([] { return NewSatellitePage(); })},
        {"nit multilingual", Fields<DescriptorPage>([] { return new NITGridPage(nit::NITGrid::MultilingualName); })},
        {"nit service list", Fields<DescriptorPage>([] { return new NITGridPage(nit::NITGrid::ServiceList); })},
        {"nit lcn", Fields<DescriptorPage>([] { return new NITGridPage(nit::NITGrid::LogicalChannel); })},
        {"nit announcement", Fields<DescriptorPage>([] { return new NITAnnouncementPage; })},
        {"nit network generic", Fields<DescriptorPage>([] { return new NITGenericPage(true); })},
        {"nit ts generic", Fields<DescriptorPage>([] { return new NITGenericPage(false); })},
        {"nit network linkage", Fields<DescriptorPage>([] { return new NITLinkagePage(true); })},
        {"nit ts linkage", Fields<DescriptorPage>([] { return new NITLinkagePage(false); })},
        {"nit stuffing", Fields<DescriptorPage>([] { return new NITStuffingPage; })},
        {"pmt vbi", Pmt(PMTPage::VBIData)},
        {"pmt teletext", Pmt(PMTPage::Teletext)},
        {"pmt subtitling", Pmt(PMTPage::Subtitling)},
        {"pmt generic", Pmt(PMTPage::Generic)},
        {"pmt video", Pmt(PMTPage::VideoStream)},
        {"pmt audio", Pmt(PMTPage::AudioStream)},
        {"pmt iso639", Pmt(PMTPage::ISO639Language)},
        {"pmt max bitrate", Pmt(PMTPage::MaxBitrate)},
        {"pmt private indicator", Pmt(PMTPage::PrivateDataIndicator)},
        {"pmt ca", Pmt(PMTPage::CA)},
        {"pmt section", [](const psi::TDescriptorSlot &d) { return PmtItemRun(d, true); }},
        {"pmt stream", [](const psi::TDescriptorSlot &d) { return PmtItemRun(d, false); }},
        {"cat ca", Cat("CA")},
        {"cat generic", Cat("Generic")},
        {"cat section", CatSectionRun},
    };
    // An unknown name gives an empty function, which the test checks before calling it.
    return runs.value(page);
}

// A descriptor from its tag and data bytes.
psi::TDescriptorSlot Slot(uint8_t tag, const QByteArray &data)
{
    psi::TDescriptorSlot d;
    d.tag = tag;
    d.length = static_cast<uint8_t>(data.size());
    std::copy(data.begin(), data.end(), d.data.begin());
    return d;
}

// fromHex turns two digits into one byte, so "00010002" is four bytes. Rows split their digits
// over several calls to show the field boundaries.
QByteArray Hex(const char *text) { return QByteArray::fromHex(text); }
QByteArray Repeat(char byte, int n) { return QByteArray(n, byte); }
// Ends at the first zero byte, so a stored zero has to be added with Byte(0).
QByteArray Text(const char *text) { return QByteArray(text); }
// Gives 0x10, 0x11 and so on up to 0xEF and starts again at 0x10 after 224 bytes. Neighbouring
// bytes differ and zero does not occur, so a shifted, cut or zero-ended copy shows up in the
// comparison.
QByteArray Counting(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(static_cast<char>(0x10 + i % 0xE0));
    return b;
}
QByteArray Byte(int v) { return QByteArray(1, static_cast<char>(v)); }

// A name with its length byte in front.
QByteArray Sized(const QByteArray &name) { return Byte(static_cast<int>(name.size())) + name; }

} // namespace

class UnchangedOkTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before and cleanup after each data row. Clearing the pointer keeps the
    // application from holding on to the sink once the test object is gone.
    void init() { SetMainWindowSink(&sink); }
    void cleanup() { SetMainWindowSink(nullptr); }

    // Qt Test pairs a slot with its data by name: the function ending in _data fills the table,
    // and the slot of the same name runs once per row.
    void okWithoutAnEditKeepsTheStoredBytes_data();
    void okWithoutAnEditKeepsTheStoredBytes();
    void sdtItemKeepsTheStoredBytes_data();
    void sdtItemKeepsTheStoredBytes();
    void textOutsideLatin1IsRefused_data();
    void textOutsideLatin1IsRefused();
    void nitSectionAndStreamKeepTheirBytes_data();
    void nitSectionAndStreamKeepTheirBytes();

private:
    // A member, not a local, because the registered pointer has to stay valid for the whole row.
    RecordingSink sink;
};

void UnchangedOkTest::okWithoutAnEditKeepsTheStoredBytes_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<psi::TDescriptorSlot>("stored");
    QTest::addColumn<QString>("refusal"); // empty: the stored bytes come back
    // An empty third column marks a row whose bytes must come back unchanged.
    const auto keeps = [](const char *name, const char *page, const psi::TDescriptorSlot &d) {
        QTest::newRow(name) << QString::fromLatin1(page) << d << QString();
    };
    // The text must equal the page's message exactly, including its spacing and punctuation.
    const auto refuses = [](const char *name, const char *page, const psi::TDescriptorSlot &d, const char *text) {
        QTest::newRow(name) << QString::fromLatin1(page) << d << QString::fromLatin1(text);
    };

    // SDT service descriptor: names up to the field, past it, up to the
    // descriptor's end; service types without a list item.
    keeps("sdt service", "sdt service", Slot(0x48, Byte(0x01) + Sized("Prov") + Sized("News")));
    keeps("sdt service names at 30", "sdt service",
          Slot(0x48, Byte(0x01) + Sized(Repeat('P', 30)) + Sized(Repeat('N', 30))));
    keeps("sdt service provider of 40", "sdt service",
          Slot(0x48, Byte(0x01) + Sized(Repeat('P', 40)) + Sized(Text("News"))));
    // Fills the descriptor to the last byte: 1 for the type, 1 + 100 for the provider and 1 + 152
    // for the name make 255.
    keeps("sdt service names to 255 bytes", "sdt service",
          Slot(0x48, Byte(0x0A) + Sized(Repeat('P', 100)) + Sized(Repeat('N', 152))));
    keeps("sdt service latin-1 names", "sdt service", Slot(0x48, Byte(0x01) + Sized(Hex("E9E0")) + Sized(Hex("FC"))));
    // This type and the next two have no entry in the list, so the page has to hold the number
    // itself; taking the current list item would change it.
    keeps("sdt service type 0x09 has no item", "sdt service", Slot(0x48, Byte(0x09) + Sized("P") + Sized("N")));
    keeps("sdt service type 0x00 has no item", "sdt service", Slot(0x48, Byte(0x00) + Sized("P") + Sized("N")));
    keeps("sdt service type 0xFF has no item", "sdt service", Slot(0x48, Byte(0xFF) + Sized("P") + Sized("N")));

    keeps("sdt generic", "sdt generic", Slot(0x80, Hex("0102")));
    keeps("sdt generic of 243", "sdt generic", Slot(0x80, Counting(243)));
    keeps("sdt generic of 250", "sdt generic", Slot(0x80, Counting(250)));
    // The largest data size that a one-byte length can state.
    keeps("sdt generic of 255", "sdt generic", Slot(0xFE, Counting(255)));

    keeps("sdt multilingual", "sdt multilingual", Slot(0x5D, Text("eng") + Sized("Prov") + Sized("Name")));
    // Again 255 bytes: 3 for the language, 121 for the provider and 131 for the name, each with
    // its length byte.
    keeps("sdt multilingual long names", "sdt multilingual",
          Slot(0x5D, Text("eng") + Sized(Repeat('P', 120)) + Sized(Repeat('N', 130))));
    // Two entries of three 16-bit ids each, one of them FFFF.
    keeps("sdt nvod", "sdt nvod", Slot(0x4B, Hex("000100020003FFFF00050006")));
    keeps("sdt caid", "sdt caid", Slot(0x53, Hex("0B000100FFFF")));

    // Linkage: private data to the descriptor's end, every hand-over type.
    keeps("sdt linkage", "sdt linkage", Slot(0x4A, Hex("00010002000301") + Hex("AABB")));
    keeps("sdt linkage private 243", "sdt linkage", Slot(0x4A, Hex("00010002000301") + Counting(243)));
    // The seven fixed bytes and 248 private bytes fill the descriptor, yet the page refuses it.
    // The row above, with 243 private bytes, is kept; the 486 in the message is twice 243.
    refuses("sdt linkage private 248", "sdt linkage", Slot(0x4A, Hex("00010002000301") + Counting(248)),
            "Private Data Exceed Length Limit:486");
    keeps("sdt linkage user type", "sdt linkage", Slot(0x4A, Hex("00010002000390") + Hex("01")));
    // The byte after linkage type 08 holds the hand-over type in its high four bits and the origin
    // in its lowest bit, 0 for NIT and 1 for SDT. So 10 is type 1 with NIT, 50 is type 5 with NIT
    // and F1 is type 15 with SDT.
    keeps("sdt linkage hand-over 1 NIT", "sdt linkage", Slot(0x4A, Hex("0001000200030810") + Hex("12340005CC")));
    keeps("sdt linkage hand-over 0 SDT", "sdt linkage", Slot(0x4A, Hex("0001000200030801") + Hex("1234CC")));
    keeps("sdt linkage hand-over 5 NIT", "sdt linkage", Slot(0x4A, Hex("0001000200030850") + Hex("12340005")));
    keeps("sdt linkage hand-over 15 SDT", "sdt linkage", Slot(0x4A, Hex("00010002000308F1") + Hex("1234")));
    // Type 0x20 is refused, while the user type 0x90 above is kept.
    refuses("sdt linkage type 0x20", "sdt linkage", Slot(0x4A, Hex("00010002000320")), "InvalidType");

    // The second and third bytes give the lengths of the five texts. 4D is 0 10 011 01: two
    // characters of country prefix, three of international area code, one of operator code. 74 is
    // 0 111 0100: seven of national area code and four of core number, which matches 86, 010, 1,
    // 1234567 and 8765.
    keeps("sdt telephone", "sdt telephone", Slot(0x57, Hex("21") + Hex("4D") + Hex("74") + Text("86") + Text("010")
                                                          + Text("1") + Text("1234567") + Text("8765")));
    keeps("sdt data broadcast", "sdt data broadcast",
          Slot(0x64, Hex("000501") + Sized("ab") + Text("eng") + Sized("hi")));
    // Comes to 255 bytes: 3 for the id and component tag, 121 for the selector, 3 for the language
    // and 128 for the text.
    keeps("sdt data broadcast long texts", "sdt data broadcast",
          Slot(0x64, Hex("000501") + Sized(Repeat('s', 120)) + Text("eng") + Sized(Repeat('t', 127))));
    keeps("sdt private data", "sdt private data", Slot(0x5F, Hex("00000028")));
    // 92 holds the entry-point bit, 1 in the horizontal size field and 2 in the vertical one. 0401
    // holds logical cell 1 in its top six bits and presentation 1 in its lowest three. One cell id
    // follows, then linkage info 00, which takes no ids.
    keeps("sdt mosaic, one cell", "sdt mosaic", Slot(0x51, Hex("92") + Hex("0401") + Hex("01") + Hex("01") + Hex("00")));
    // SDT: texts with their edge bytes, unshown bits and bytes, partial entries.
    keeps("sdt service provider blanks, name after table byte 0B", "sdt service",
          Slot(0x48, Byte(0x01) + Sized("ARD  ") + Sized(Hex("0B") + Hex("436166E9"))));
    // Control bytes and 0xA0 count as white space in many text functions, so trimming a name
    // anywhere on its way would shorten it here.
    keeps("sdt service names with control and 0xA0 edges", "sdt service",
          Slot(0x48, Byte(0x01) + Sized(Hex("0A50310D")) + Sized(Hex("A04E85"))));
    // AABB follows the last field, so the page has to keep bytes that it has no field for.
    keeps("sdt service bytes past the name", "sdt service", Slot(0x48, Byte(0x01) + Sized("P") + Sized("N") + Hex("AABB")));
    // The length byte says ten characters but one follows. The stored length has to come back as
    // it was, not corrected to 1.
    keeps("sdt service name running past the end", "sdt service", Slot(0x48, Byte(0x01) + Sized("P") + Hex("0A4E")));
    // No row shows a trailing partial entry: it stays, as on the NIT page.
    keeps("sdt multilingual trailing partial entry", "sdt multilingual",
          Slot(0x5D, Text("eng") + Sized("P") + Sized("N") + Text("fr")));
    // The last length byte promises five characters and two follow, so this entry cannot be a row
    // and has to stay as raw bytes.
    keeps("sdt multilingual entry whose service name runs past the end", "sdt multilingual",
          Slot(0x5D, Text("eng") + Sized("P") + Sized("N") + Text("fra") + Sized("Q") + Hex("05") + Text("ab")));
    // The second name starts with 0B and ends with a blank; both are part of the stored name.
    keeps("sdt multilingual names with blank edges", "sdt multilingual",
          Slot(0x5D, Text("eng") + Sized(" P ") + Sized(Hex("0B4E20"))));
    // One whole entry of six bytes, then three bytes of another.
    keeps("sdt nvod trailing partial entry", "sdt nvod", Slot(0x4B, Hex("000100020003") + Hex("000400")));
    keeps("sdt caid trailing partial entry", "sdt caid", Slot(0x53, Hex("0B00") + Hex("01")));
    // The same numbers as the first telephone row with the unused top bits set: 21 becomes E1, 4D
    // becomes CD and 74 becomes F4. The lengths are unchanged.
    keeps("sdt telephone reserved bits", "sdt telephone",
          Slot(0x57, Hex("E1") + Hex("CD") + Hex("F4") + Text("86") + Text("010") + Text("1") + Text("1234567")
                         + Text("8765")));
    // 20 and 01 announce one character of country prefix and one of core number, so AABB lies
    // behind the last text.
    keeps("sdt telephone bytes past the core number", "sdt telephone",
          Slot(0x57, Hex("21") + Hex("20") + Hex("01") + Text("8") + Text("1") + Hex("AABB")));
    // 4C and 02 give lengths 2, 3, 0, 0 and 2. The blanks are counted in them, so trimming would
    // break both the text and its length.
    keeps("sdt telephone texts with blank edges", "sdt telephone",
          Slot(0x57, Hex("21") + Hex("4C") + Hex("02") + Text(" 8") + Text("1 0") + Text(" 1")));
    // The selector is binary: 0A 01 20 must not be treated as text with a line end and a blank.
    // The text after the language keeps its CR LF.
    keeps("sdt data broadcast binary selector with 0A and blank edges", "sdt data broadcast",
          Slot(0x64, Hex("000501") + Sized(Hex("0A0120")) + Text("eng") + Sized(" hi\r\n")));
    keeps("sdt data broadcast bytes past the text", "sdt data broadcast",
          Slot(0x64, Hex("000501") + Sized("s") + Text("eng") + Sized("t") + Hex("CC")));
    // 1E is hand-over type 1 with NIT and the three bits between them set, and those bits must
    // come back.
    keeps("sdt linkage bytes past the initial service id", "sdt linkage",
          Slot(0x4A, Hex("000100020003081E") + Hex("12340005")));
    // The private data specifier takes four bytes; the fifth has to be carried along.
    keeps("sdt private data of 5 bytes", "sdt private data", Slot(0x5F, Hex("0000002899")));
    // Differs from a plain descriptor in the unused bits: bit 3 of 9A, the seven bits inside 07F9
    // and the top two bits of the cell ids C0 and C1. Linkage info 01 is followed by a bouquet id,
    // here 0005.
    keeps("sdt mosaic reserved bits", "sdt mosaic",
          Slot(0x51, Hex("9A") + Hex("07F9") + Hex("02") + Hex("C0C1") + Hex("01") + Hex("0005")));
    // The cell ids are stored as 01, 00. Rebuilding the list from the grid in ascending order
    // would swap them.
    keeps("sdt mosaic members in stored order", "sdt mosaic",
          Slot(0x51, Hex("55") + Hex("0401") + Hex("02") + Hex("0100") + Hex("00")));
    // An entry needs more than the single byte 04, so the page declines to fill; the text comes
    // from the run, not from the page.
    refuses("sdt mosaic trailing partial cell", "sdt mosaic", Slot(0x51, Hex("55") + Hex("04")), "(not shown)");
    // Both entries start with 0401 and so belong to logical cell 1; cell 2 appears in each. The
    // descriptor must come back with two entries, not merged into one.
    keeps("sdt mosaic cell named by two entries of one logical cell", "sdt mosaic",
          Slot(0x51, Hex("55") + Hex("0401020102" "00") + Hex("0401010200")));
    // A cell holds one logical cell: one that two logical cells name cannot be shown.
    refuses("sdt mosaic cell named by two logical cells", "sdt mosaic",
            Slot(0x51, Hex("55") + Hex("0401020102" "00") + Hex("0801010200")), "(not shown)");

    // NIT.
    keeps("nit network name", "nit network name", Slot(0x40, Text("Net1") + Byte(0)));
    // 254 characters and the zero byte make the full 255.
    keeps("nit network name of 254", "nit network name", Slot(0x40, Repeat('n', 254) + Byte(0)));
    keeps("nit private data", "nit private data", Slot(0x5F, Hex("12345678")));
    keeps("nit network generic of 250", "nit network generic", Slot(0x80, Counting(250)));
    keeps("nit ts generic", "nit ts generic", Slot(0x80, Hex("0102")));
    keeps("nit ts generic of 245", "nit ts generic", Slot(0x80, Counting(245)));
    keeps("nit ts generic of 248", "nit ts generic", Slot(0x80, Counting(248)));
    // The row above, with 248 bytes, is kept. The 500 in the message is twice 250, so 251 bytes
    // are past the limit.
    refuses("nit ts generic of 251", "nit ts generic", Slot(0x80, Counting(251)),
            "Private Data Exceed LengthLimit: 500!");
    keeps("nit linkage", "nit ts linkage", Slot(0x4A, Hex("00010002000301") + Hex("AABB")));
    keeps("nit linkage private 243", "nit network linkage", Slot(0x4A, Hex("00010002000301") + Counting(243)));
    refuses("nit linkage private 248", "nit ts linkage", Slot(0x4A, Hex("00010002000301") + Counting(248)),
            "PrivateData Exceed LengthLimit 486!");
    // 20 is hand-over type 2 with NIT; CC is left over as private data.
    keeps("nit linkage hand-over 2 NIT", "nit ts linkage", Slot(0x4A, Hex("0001000200030820") + Hex("12340005CC")));
    keeps("nit linkage hand-over 0 NIT", "nit ts linkage", Slot(0x4A, Hex("0001000200030800") + Hex("12340005")));
    keeps("nit linkage hand-over 0 SDT", "nit network linkage", Slot(0x4A, Hex("0001000200030801") + Hex("1234")));
    keeps("nit linkage hand-over 4 SDT", "nit ts linkage", Slot(0x4A, Hex("0001000200030841") + Hex("1234")));
    keeps("nit linkage hand-over 15 NIT", "nit network linkage",
          Slot(0x4A, Hex("00010002000308F0") + Hex("12340005")));
    refuses("nit linkage type 0xFF", "nit ts linkage", Slot(0x4A, Hex("000100020003FF")), "InvalidType");
    keeps("nit stuffing", "nit stuffing", Slot(0x42, Text("fill") + Byte(0)));
    keeps("nit stuffing of 254", "nit stuffing", Slot(0x42, Repeat('s', 254) + Byte(0)));
    keeps("nit multilingual", "nit multilingual", Slot(0x5B, Text("eng") + Sized("Net1") + Text("fra") + Sized("R")));
    // One entry that fills the descriptor: 3 for the language, 1 for the length and 251 for the
    // name.
    keeps("nit multilingual long name", "nit multilingual", Slot(0x5B, Text("eng") + Sized(Repeat('n', 251))));
    keeps("nit service list", "nit service list", Slot(0x41, Hex("000101") + Hex("000210")));
    // The message counts rows from 1, so the second three-byte entry is NO. 2.
    refuses("nit service list type 0x19", "nit service list", Slot(0x41, Hex("000101") + Hex("000219")),
            "NO. 2 Row Service Type UnDefined!");
    keeps("nit lcn", "nit lcn", Slot(0x83, Hex("0001FC05") + Hex("00027C3F")));
    // After the two indicator bytes, 00 is an entry of one byte. 11 is type 1 with reference type
    // 1, which adds seven bytes: three 16-bit ids and a component tag. Entries therefore differ in
    // length.
    keeps("nit announcement", "nit announcement", Slot(0x6E, Hex("0003") + Hex("00") + Hex("1100010002000300")));
    keeps("nit cable", "nit cable", Slot(0x44, Hex("04740000") + Hex("00020302750003")));
    // The inner FEC is the lowest four bits of the last byte, here F; the digits before it are the
    // symbol rate.
    keeps("nit cable no inner FEC", "nit cable", Slot(0x44, Hex("04740000") + Hex("0002030275000F")));
    keeps("nit cable inner FEC 7 has no item", "nit cable", Slot(0x44, Hex("04740000") + Hex("00020302750007")));
    keeps("nit cable modulation 7 unknown", "nit cable", Slot(0x44, Hex("04740000") + Hex("00020702750003")));
    keeps("nit cable modulation 0xFF unknown", "nit cable", Slot(0x44, Hex("04740000") + Hex("0002FF02750003")));
    // Here the outer FEC, the low four bits of 0009, is a value without a list item.
    keeps("nit cable outer FEC 9 unknown", "nit cable", Slot(0x44, Hex("04740000") + Hex("00090302750003")));
    keeps("nit satellite", "nit satellite", Slot(0x43, Hex("01175725") + Hex("0192A1") + Hex("02750003")));
    // A5 differs from the A1 of the row above in one bit, and the page must not fall back to a
    // listed modulation.
    keeps("nit satellite modulation 5 unknown", "nit satellite",
          Slot(0x43, Hex("01175725") + Hex("0192A5") + Hex("02750003")));
    keeps("nit satellite inner FEC 9 unknown", "nit satellite",
          Slot(0x43, Hex("01175725") + Hex("0192A1") + Hex("02750009")));
    keeps("nit satellite no inner FEC", "nit satellite", Slot(0x43, Hex("01175725") + Hex("0192A1") + Hex("0275000F")));
    // Bit 4 of 40 is the priority, 0 for LP; the next row has 50, with the bit set for HP. In
    // both, 5A ends in HP code rate 2 and 4C starts with LP code rate 2, and neither may be reset
    // because of the other priority.
    keeps("nit terrestrial LP keeps the HP code rate", "nit terrestrial",
          Slot(0x5A, Hex("02D34F80") + Hex("405A4C") + Hex("00000000")));
    keeps("nit terrestrial HP keeps the LP code rate", "nit terrestrial",
          Slot(0x5A, Hex("02D34F80") + Hex("505A4C") + Hex("00000000")));
    // A stored value a terrestrial list has no item for is kept.
    keeps("nit terrestrial bandwidth 5", "nit terrestrial", Slot(0x5A, Hex("02D34F80") + Hex("A05A0C") + Hex("00000000")));
    // C7 is 11 000 111, constellation 3 and HP code rate 7. E6 is 111 00 11 0, LP code rate 7,
    // guard interval 0 and mode 3.
    keeps("nit terrestrial constellation 3, code rate 7, mode 3", "nit terrestrial",
          Slot(0x5A, Hex("02D34F80") + Hex("10C7E6") + Hex("00000000")));
    // Texts go back as stored: no trimming, no zero byte added, no line-end change.
    keeps("nit network name without its zero byte", "nit network name", Slot(0x40, Text("Net1")));
    // The name ends at its zero, but AB01 behind it is stored data and has to survive.
    keeps("nit network name, bytes after its zero", "nit network name", Slot(0x40, Text("Net") + Byte(0) + Hex("AB01")));
    keeps("nit network name, control bytes and blanks at its ends", "nit network name",
          Slot(0x40, Hex("0B20") + Text("Net") + Hex("A0850A20") + Byte(0)));
    keeps("nit stuffing LF stays LF", "nit stuffing", Slot(0x42, Text("a\nb") + Byte(0)));
    // Has CR LF inside, blanks at both ends and no zero byte, so each kind of text clean-up would
    // show.
    keeps("nit stuffing CR LF and blanks at its ends", "nit stuffing", Slot(0x42, Text(" \r\nfill\t ")));
    keeps("nit multilingual names with blanks and control bytes", "nit multilingual",
          Slot(0x5B, Text("eng") + Sized(Hex("200B") + Text("Net") + Hex("0D20")) + Hex("0A6566") + Sized(Hex("A0") + Text("R") + Hex("0B"))));
    // Reserved and unshown bits go back as stored.
    keeps("nit cable reserved bytes ff f2", "nit cable", Slot(0x44, Hex("04740000") + Hex("FFF20302750003")));
    // 53 is the 50 of the HP row with its two lowest, reserved bits set; DEADBEEF fills the four
    // reserved bytes at the end.
    keeps("nit terrestrial reserved bits", "nit terrestrial",
          Slot(0x5A, Hex("02D34F80") + Hex("535A4C") + Hex("DEADBEEF")));
    // 2F is hand-over type 2 with SDT and the three reserved bits set; AA in the next row is type
    // 10 with NIT and 101 in those bits.
    keeps("nit linkage hand-over reserved bits", "nit ts linkage", Slot(0x4A, Hex("000100020003082F") + Hex("1234")));
    keeps("nit linkage user hand-over reserved bits", "nit network linkage",
          Slot(0x4A, Hex("00010002000308AA") + Hex("12340005")));
    // 4C is type 4 with bit 3 set and reference type 4, an entry without ids. 19 is type 1 with
    // bit 3 set and reference type 1, so seven bytes follow.
    keeps("nit announcement byte 0 and entry bit 3", "nit announcement",
          Slot(0x6E, Hex("A503") + Hex("4C") + Hex("19000100020003FF")));
    keeps("nit lcn reserved bits", "nit lcn", Slot(0x83, Hex("00018005") + Hex("0002033F")));
    // Bytes past the last field and trailing partial entries go back as stored.
    keeps("nit service list partial entry", "nit service list", Slot(0x41, Hex("000101") + Hex("0002")));
    // An entry takes four bytes; the second one stops after three.
    keeps("nit lcn partial entry", "nit lcn", Slot(0x83, Hex("0001FC05") + Hex("0002FC")));
    keeps("nit announcement partial entry", "nit announcement", Slot(0x6E, Hex("0003") + Hex("40") + Hex("11000100")));
    // No data at all: the two indicator bytes must not be added on OK.
    keeps("nit announcement without its indicator bytes", "nit announcement", Slot(0x6E, QByteArray()));
    keeps("nit announcement with one indicator byte", "nit announcement", Slot(0x6E, Hex("A5")));
    keeps("nit multilingual partial entry", "nit multilingual", Slot(0x5B, Text("eng") + Sized("Net") + Text("fr")));
    // The length byte says 9 with two characters left, and it must stay 9.
    keeps("nit multilingual name past the descriptor", "nit multilingual", Slot(0x5B, Text("eng") + Byte(9) + Text("Ne")));
    keeps("nit cable bytes past 11", "nit cable", Slot(0x44, Hex("04740000") + Hex("00020302750003") + Hex("AABB")));
    keeps("nit satellite bytes past 11", "nit satellite",
          Slot(0x43, Hex("01175725") + Hex("0192A1") + Hex("02750003") + Hex("CC")));
    keeps("nit private data bytes past 4", "nit private data", Slot(0x5F, Hex("12345678") + Hex("9A")));

    // PMT and CAT: reserved bits, texts and partial entries as stored.
    keeps("pmt generic", "pmt generic", Slot(0x80, Hex("0102")));
    keeps("pmt generic of 250", "pmt generic", Slot(0xFE, Counting(250)));
    // 250 bytes pass in the row above, and the limit of 500 in the message is twice that number.
    refuses("pmt generic of 255", "pmt generic", Slot(0xFE, Counting(255)), "Private Data Exceed Length Limit 500!");
    keeps("pmt ca", "pmt ca", Slot(0x09, Hex("0B00E100") + Hex("AABB")));
    keeps("pmt ca private 250", "pmt ca", Slot(0x09, Hex("0B00E100") + Counting(250)));
    // One byte more than the row above, so the two rows pin the limit to exactly 250 bytes.
    refuses("pmt ca private 251", "pmt ca", Slot(0x09, Hex("0B00E100") + Counting(251)),
            "PrivateData Exceed Length Limit 500!");
    // Two of the four fixed bytes are there. The PID must not be filled up with zeros.
    keeps("pmt ca shorter than its ids", "pmt ca", Slot(0x09, Hex("0B00")));
    keeps("pmt iso639 one entry", "pmt iso639", Slot(0x0A, Text("eng") + Byte(1)));
    keeps("pmt iso639 two entries, each its audio type", "pmt iso639",
          Slot(0x0A, Text("eng") + Byte(0) + Text("fra") + Byte(0)));
    // Each language carries its own audio type, so a single value for the whole page would
    // overwrite one of them.
    keeps("pmt iso639 entries of different audio types", "pmt iso639",
          Slot(0x0A, Text("eng") + Byte(3) + Text("fra") + Byte(200)));
    keeps("pmt iso639 audio type 200", "pmt iso639", Slot(0x0A, Text("eng") + Byte(200)));
    keeps("pmt iso639 audio type alone", "pmt iso639", Slot(0x0A, Byte(2)));
    keeps("pmt iso639 partial entry", "pmt iso639", Slot(0x0A, Text("eng") + Byte(1) + Text("fr")));
    keeps("pmt iso639 codes with blanks and control bytes", "pmt iso639",
          Slot(0x0A, Text(" en") + Byte(1) + Hex("0B6120") + Byte(1) + Hex("090A85") + Byte(1)));
    // 3 and 200 are kept in the rows above, but 4 is neither a listed type nor inside 64 to 255.
    refuses("pmt iso639 audio type 4 has no item", "pmt iso639", Slot(0x0A, Text("eng") + Byte(4)),
            "Exceed Value Range 64~255!");
    keeps("pmt teletext", "pmt teletext", Slot(0x56, Text("eng") + Hex("0900")));
    keeps("pmt teletext partial entry", "pmt teletext", Slot(0x56, Text("eng") + Hex("0900") + Text("fr")));
    // Less than one five-byte entry, so there is no row to show and the two bytes have to be kept
    // aside.
    keeps("pmt teletext partial entry alone", "pmt teletext", Slot(0x46, Hex("401A")));
    keeps("pmt teletext language with blanks and control bytes", "pmt teletext",
          Slot(0x56, Text("e  ") + Hex("0900") + Hex("0B2020") + Hex("0901") + Hex("A00D00") + Hex("0902")));
    keeps("pmt subtitling", "pmt subtitling", Slot(0x59, Text("eng") + Hex("1000010002")));
    keeps("pmt subtitling partial entry", "pmt subtitling", Slot(0x59, Text("eng") + Hex("1000010002") + Hex("FE18")));
    keeps("pmt subtitling language with blanks", "pmt subtitling", Slot(0x59, Text(" d ") + Hex("1000010002")));
    keeps("pmt max bitrate", "pmt max bitrate", Slot(0x0E, Hex("C0000A")));
    // The top two bits are reserved and here 0, while the row above has them set as C0; writing
    // them as ones would change 1A to DA.
    keeps("pmt max bitrate reserved bits", "pmt max bitrate", Slot(0x0E, Hex("1A035A")));
    keeps("pmt video", "pmt video", Slot(0x02, Hex("1A485F")));
    keeps("pmt video reserved bits", "pmt video", Slot(0x02, Hex("1A4840")));
    // 9C has bit 2 set, the MPEG-1 only flag, and such a descriptor ends after this byte.
    keeps("pmt video MPEG-1 only", "pmt video", Slot(0x02, Hex("9C")));
    // 60 is 0 1100 000, which puts 12 in the four frame rate bits.
    keeps("pmt video frame rate 12", "pmt video", Slot(0x02, Hex("60485F")));
    // 97 also has the MPEG-1 only flag, yet two bytes follow. They must not be dropped on account
    // of the flag.
    keeps("pmt video MPEG-1 only with two more bytes", "pmt video", Slot(0x02, Hex("97192F")));
    // The frame rate bits are 0 here; 3 and 12 are kept in the rows above.
    refuses("pmt video frame rate code 0", "pmt video", Slot(0x02, Hex("00485F")), "Exceed Value Range 9~16!");
    keeps("pmt audio", "pmt audio", Slot(0x03, Hex("5F")));
    // CF is 1 1 00 1 111: the two layer bits are 0. The lowest three bits are reserved, and 50 in
    // the last audio row has them cleared.
    keeps("pmt audio layer 0", "pmt audio", Slot(0x03, Hex("CF")));
    keeps("pmt audio variable rate and reserved bits", "pmt audio", Slot(0x03, Hex("57")));
    keeps("pmt audio reserved bits 0", "pmt audio", Slot(0x03, Hex("50")));
    keeps("pmt vbi", "pmt vbi", Slot(0x45, Hex("0102EACB") + Hex("09017F")));
    keeps("pmt vbi line bytes with reserved bits", "pmt vbi", Slot(0x45, Hex("0102" "2A0B")));
    // Service 1 has length 0 and is directly followed by service 2 with one line byte.
    keeps("pmt vbi line-based entry without line bytes", "pmt vbi", Slot(0x45, Hex("0100") + Hex("0201C3")));
    keeps("pmt vbi entry running past the end", "pmt vbi", Slot(0x45, Hex("0105C1C2")));
    // Service 1 appears before and after service 2. Collecting lines by service would merge the
    // two entries and change the order.
    keeps("pmt vbi same service twice", "pmt vbi", Slot(0x45, Hex("0101C1") + Hex("0201C3") + Hex("0101C2")));
    keeps("pmt private indicator", "pmt private indicator", Slot(0x0F, Hex("12345678")));
    keeps("pmt private indicator of 5 bytes", "pmt private indicator", Slot(0x0F, Hex("12345678AA")));
    keeps("pmt section header", "pmt section", Slot(0, Hex("02B012" "0001" "C1" "0000" "E100" "F000")));
    // 3E is 00 11111 0: reserved bits 0, version 31 and current_next 0. Writing the reserved bits
    // as ones would give FE.
    keeps("pmt section version byte reserved bits", "pmt section", Slot(0, Hex("02B012" "0001" "3E" "0000" "E100" "F000")));
    keeps("pmt section PCR PID reserved bits", "pmt section", Slot(0, Hex("02B012" "0001" "C1" "0000" "0100" "F000")));
    keeps("pmt stream", "pmt stream", Slot(0, Hex("02" "E100")));
    keeps("pmt stream elementary PID reserved bits", "pmt stream", Slot(0, Hex("1B" "0100")));
    // A1FF holds PID 0x1FF and 101 in the three reserved bits, so neither all zeros nor all ones
    // would reproduce it.
    keeps("pmt stream elementary PID reserved bits mixed", "pmt stream", Slot(0, Hex("06" "A1FF")));

    // CAT.
    keeps("cat ca", "cat ca", Slot(0x09, Hex("0B000100") + Hex("AABB")));
    // The same descriptor as the row above with the reserved bits before the PID set; between them
    // the rows exclude a fixed value for those bits.
    keeps("cat ca reserved bits", "cat ca", Slot(0x09, Hex("0B00E100") + Hex("AABB")));
    keeps("cat ca private 100", "cat ca", Slot(0x09, Hex("0B000100") + Counting(100)));
    keeps("cat ca private 250", "cat ca", Slot(0x09, Hex("0B000100") + Counting(250)));
    keeps("cat ca shorter than its ids", "cat ca", Slot(0x09, Hex("0B0001")));
    keeps("cat generic of 200", "cat generic", Slot(0x80, Counting(200)));
    // The sheet checks the tag on OK even though nothing was edited, so a stored tag outside its
    // ranges is refused.
    refuses("cat generic tag 0x40", "cat generic", Slot(0x40, Hex("01")), "Descriptor Tag Exceed ValueRange 0x11~0x3F,0x80~0xFE");
    keeps("cat section", "cat section", Slot(0, Hex("01B009FFFF" "CB" "0000")));
    // 0A is 00 00101 0: version 5, current_next 0 and reserved bits 0.
    keeps("cat section version byte reserved bits", "cat section", Slot(0, Hex("01B009FFFF" "0A" "0000")));
}

void UnchangedOkTest::okWithoutAnEditKeepsTheStoredBytes()
{
    QFETCH(QString, page);
    QFETCH(psi::TDescriptorSlot, stored);
    QFETCH(QString, refusal);
    const PageRun run = RunOf(page);
    // Catches a page name in a row that RunOf does not know; calling an empty std::function would
    // throw.
    QVERIFY2(run, qPrintable(page));
    const Outcome outcome = run(stored);
    if (refusal.isEmpty()) {
        // Compared before the bytes, so an unexpected refusal is reported with its own text and
        // not as a byte difference.
        QCOMPARE(outcome.refusal, QString());
        QCOMPARE(outcome.bytes.toHex(' '), WireOf(stored).toHex(' '));
    } else {
        QCOMPARE(outcome.refusal, refusal);
    }
}

// The SDT sheet's section header and service entry and the mosaic cell
// dialog, by their stored bytes.
using ItemRun = std::function<pageoracle::Outcome(const QByteArray &)>;
Q_DECLARE_METATYPE(ItemRun)

void UnchangedOkTest::sdtItemKeepsTheStoredBytes_data()
{
    QTest::addColumn<ItemRun>("run");
    QTest::addColumn<QByteArray>("stored");
    // Takes 11 bytes: eight of header, two of original network id and one reserved byte.
    const ItemRun section = [](const QByteArray &b) {
        psi::TSDTSection s;
        std::copy(b.begin(), b.begin() + 8, s.header.bytes.begin());
        // The uint8_t casts matter where char is signed: a byte such as F0 would otherwise be
        // extended with ones and spoil the upper half.
        s.originalNetworkId.set(uint16_t(uint8_t(b[8]) << 8 | uint8_t(b[9])));
        s.reserved = uint8_t(b[10]);
        return pageoracle::SdtSectionRun(s);
    };
    // Takes 5 bytes: service id, the flag byte, and the word with running status, scrambling bit
    // and loop length.
    const ItemRun service = [](const QByteArray &b) {
        psi::TSDTService s;
        s.serviceId.set(uint16_t(uint8_t(b[0]) << 8 | uint8_t(b[1])));
        s.eitFlags = uint8_t(b[2]);
        s.statusAndLength.set(uint16_t(uint8_t(b[3]) << 8 | uint8_t(b[4])));
        return pageoracle::SdtServiceRun(s);
    };
    // Takes 16 bytes: three of head, then presentation, reserved and linkage, then five 16-bit
    // ids.
    const ItemRun cell = [](const QByteArray &b) {
        psi::TMosaicCell c;
        std::copy(b.begin(), b.begin() + 3, c.head.begin());
        c.logicalCellPresentationInfo = uint8_t(b[3]);
        c.reserved = uint8_t(b[4]);
        c.cellLinkageInfo = uint8_t(b[5]);
        uint16_t *ids[] = {&c.bouquetId, &c.originalNetworkId, &c.transportStreamId, &c.serviceId, &c.eventId};
        // The ids start at byte 6: i = 0 reads bytes 6 and 7, and i = 4 reads the last two, 14 and
        // 15.
        for (int i = 0; i < 5; ++i)
            *ids[i] = uint16_t(uint8_t(b[6 + 2 * i]) << 8 | uint8_t(b[7 + 2 * i]));
        return pageoracle::MosaicDialogRun(c);
    };
    QTest::newRow("sdt section") << section << Hex("42F0250010C3000100207F");
    QTest::newRow("sdt section table 46, version byte reserved bits 00") << section << Hex("46F025001002000100207F");
    // CA is 11 00101 0, version 5 with current_next 0; the first row has C3, version 1 with
    // current_next 1.
    QTest::newRow("sdt section current_next 0") << section << Hex("42F0250010CA000100207F");
    QTest::newRow("sdt service entry") << service << Hex("0101038000");
    QTest::newRow("sdt service entry reserved bits of byte 2") << service << Hex("0101FE8123");
    // F000 puts 7 in the three status bits and sets the scrambling bit next to them, with loop
    // length 0.
    QTest::newRow("sdt service entry running status 7") << service << Hex("0101FDF000");
    QTest::newRow("mosaic cell, bouquet linkage") << cell << Hex("01010301050100120000000000000000");
    QTest::newRow("mosaic cell, in use as 5") << cell << Hex("01050301050100120000000000000000");
    // Linkage 00 uses no ids, but the stored ones are not zero and must not be cleared.
    QTest::newRow("mosaic cell, undefined linkage keeps its ids")
        << cell << Hex("0101030105000000AAAABBBBCCCCDDDD");
    // C8 is presentation 200 and 09 the linkage value; both must be kept as numbers.
    QTest::newRow("mosaic cell, linkage 9 and presentation 200")
        << cell << Hex("010103C805090000AAAABBBBCCCCDDDD");
}

void UnchangedOkTest::sdtItemKeepsTheStoredBytes()
{
    QFETCH(ItemRun, run);
    QFETCH(QByteArray, stored);
    const pageoracle::Outcome o = run(stored);
    QCOMPARE(o.refusal, QString());
    QCOMPARE(o.bytes.toHex(' '), stored.toHex(' '));
}

using TextEncoder = std::function<PageVerdict(const QString &, psi::TDescriptorSlot &)>;
Q_DECLARE_METATYPE(TextEncoder)

void UnchangedOkTest::textOutsideLatin1IsRefused_data()
{
    QTest::addColumn<TextEncoder>("encode");
    QTest::addColumn<QString>("field");
    // The third argument is the field name at the start of the message. One text varies per row,
    // and the other fields hold values that pass.
    const auto row = [](const char *name, TextEncoder encode, const char *field) {
        QTest::newRow(name) << encode << QString::fromUtf8(field);
    };
    // Puts the text in the provider with a plain name beside it; the next row swaps the two, so
    // the message has to name the right field.
    row("sdt service provider", [](const QString &text, psi::TDescriptorSlot &d) {
        return sdt::EncodeServiceDescriptor({0, text, QStringLiteral("N")}, d);
    }, "Service Provider");
    row("sdt service name", [](const QString &text, psi::TDescriptorSlot &d) {
        return sdt::EncodeServiceDescriptor({0, QStringLiteral("P"), text}, d);
    }, "Service Name");
    row("sdt data broadcast text", [](const QString &text, psi::TDescriptorSlot &d) {
        sdt::DataBroadcastFields f{QStringLiteral("5"), QStringLiteral("1"), QStringLiteral("s"), QStringLiteral("eng"),
                                   text};
        return sdt::EncodeDataBroadcast(f, d);
    }, "Text Content");
    row("sdt telephone core number", [](const QString &text, psi::TDescriptorSlot &d) {
        sdt::TelephoneFields f;
        f.connectionType = QStringLiteral("1");
        f.coreNumber = text;
        return sdt::EncodeTelephone(f, d);
    }, "Core Number");
    row("nit network name", [](const QString &text, psi::TDescriptorSlot &d) { return nit::EncodeNetworkName(text, d); },
        "Network Name");
    row("nit stuffing", [](const QString &text, psi::TDescriptorSlot &d) { return nit::EncodeStuffing(text, d); },
        "Please input stuffing bytes");
}

// A character with no 8-bit code is refused, naming the field; nothing is
// written as '?'.
void UnchangedOkTest::textOutsideLatin1IsRefused()
{
    QFETCH(TextEncoder, encode);
    QFETCH(QString, field);
    psi::TDescriptorSlot before;
    // An odd tag marks the slot, so the comparison at the end shows whether a refusing encoder
    // wrote to it.
    before.tag = 0x77;
    psi::TDescriptorSlot d = before;
    // é is U+00E9 and fits in Latin-1, Ω is U+03A9 and does not. One such character is enough to
    // refuse the whole text.
    const PageVerdict verdict = encode(QString::fromUtf8("Caf\xC3\xA9 \xCE\xA9"), d);
    QVERIFY(verdict);
    QCOMPARE(verdict->text, field + QStringLiteral(": only Latin-1 characters can be written!"));
    QVERIFY(d == before);
    psi::TDescriptorSlot latin1;
    // The counter-check: without the Ω the same text must be accepted, so the refusal above is not
    // caused by é.
    QVERIFY(!encode(QString::fromUtf8("Caf\xC3\xA9"), latin1));
}

// NIT section header and transport-stream entry: the sheet, opened on a
// device table's node and confirmed without an edit, leaves the table as it was.
void UnchangedOkTest::nitSectionAndStreamKeepTheirBytes_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("stream"); // ts id, original network id, descriptors length
    // Six bytes for an entry without descriptors: two ids and a length word of F000, whose low
    // twelve bits are 0.
    const QByteArray plainStream = Hex("00100001F000");
    QTest::newRow("nit section") << "Section" << Hex("40F0130001C30000") << plainStream;
    QTest::newRow("nit section reserved bits, current_next 0") << "Section" << Hex("40F01300012A0000") << plainStream;
    // The sheet shows another table id than the one stored, and OK must still leave 4F in the
    // header.
    QTest::newRow("nit section table_id 0x4F shown as 41") << "Section" << Hex("4FF0130001C10000") << plainStream;
    // The length word is 0000 here and A000 in the next row, so its upper four bits may not be
    // rewritten as F.
    QTest::newRow("nit transport stream") << "TransportStream" << Hex("40F0130001C10000") << Hex("FFFE0ABC0000");
    QTest::newRow("nit transport stream reserved bits") << "TransportStream" << Hex("40F0130001C10000")
                                                        << Hex("00100001A000");
}

void UnchangedOkTest::nitSectionAndStreamKeepTheirBytes()
{
    QFETCH(QString, item);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, stream);
    psi::NITArray nit;
    // Creates the section that the next line refers to, so the test stops here if that fails.
    QVERIFY(psi::InitDeviceSection(nit, 0x40, 0, 0, 0x0001));
    psi::TNITSection &s = nit[0][0];
    // Overwrites the prepared header with the row's eight bytes, including the reserved bits and
    // the table id.
    std::copy(header.begin(), header.end(), s.header.bytes.begin());
    psi::TNITTransportStream ts;
    ts.transportStreamId.set(uint16_t(uint8_t(stream[0]) << 8 | uint8_t(stream[1])));
    ts.originalNetworkId.set(uint16_t(uint8_t(stream[2]) << 8 | uint8_t(stream[3])));
    ts.transportDescriptorsLength.set(uint16_t(uint8_t(stream[4]) << 8 | uint8_t(stream[5])));
    s.transportStreams.push_back(ts);
    // Changes the low twelve bits alone and leaves the upper four as InitDeviceSection set them.
    // Six is the size of the one stream entry.
    s.transportStreamLoopLength.setLow12(6); // the header's section_length is 13 + 6
    // Copied once the table is complete and before the sheet can touch it.
    const psi::NITArray before = nit;
    psi::PsiTree tree;
    psi::DisplayDeviceTable(tree, &nit, 0);
    const bool section = item == QLatin1String("Section");
    psi::PsiTreeNode *node = FindNode(tree.top, [section](const psi::PsiTreeNode &n) {
        // The table node and the section node below it share an image. Asking for a parent with
        // the same image skips the table node and finds the section.
        if (section)
            return n.image == psi::PsiImage::NITSection && n.parent && n.parent->image == psi::PsiImage::NITSection;
        return n.image == psi::PsiImage::Entry;
    });
    QVERIFY(node);
    BoxCloser boxes;
    // Set up before EditNITItem for the same reason as in CatRun: the call blocks until the dialog
    // closes, and a refused OK has to be rejected by hand.
    OnModal<TPSIEditor>([](TPSIEditor &e) {
        Find<QPushButton>(e, "Button28")->click();
        if (e.isVisible())
            e.reject();
    });
    QVERIFY(EditNITItem(QStringLiteral("Modify"), QStringLiteral("MuxScr"), item, node, &tree, &nit, nullptr, 0,
                        TableModeDeviceArray));
    // The call may return true and still have shown a message on the way; that counts as a
    // failure, with the texts as output.
    QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(QLatin1Char('|'))));
    const QByteArray written(reinterpret_cast<const char *>(nit[0][0].header.bytes.data()), 8);
    // Comes before the comparison of whole tables because it prints both headers as hex, where the
    // last check says just that something differs.
    QCOMPARE(written.toHex(' '), header.toHex(' '));
    // Covers what the header check leaves out: the stream entry with its ids and length word, and
    // the loop lengths.
    QVERIFY(nit == before);
}

// Creates the QApplication that the pages and dialogs need. The moc include has to follow because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(UnchangedOkTest)
#include "unchanged_ok_qtest.moc"
