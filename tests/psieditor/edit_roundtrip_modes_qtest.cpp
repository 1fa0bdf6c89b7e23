// The edit round trip in the editor's other modes (tests/psieditor/support/
// moderoundtrip.h), over generated documents (fixed seeds):
// - "set": each SDT descriptor page on the SDT-other set, its descriptor in
//   a service of the first or the second section;
// - "table": each descriptor page of the SDT, NIT, PMT and CAT sheets on a
//   device table, "Modify" through the tree edit and the dialog's OK; and
//   the same descriptor deleted, and added again after the loop's last;
// - "document add", "table add": each page's "Add Descriptor" on the
//   owner of its loop (service, transport stream, NIT section, stream,
//   program, the CAT), the page filled as the stored descriptor shows; "set
//   add" the same for the SDT pages on the SDT-other set.
// Each field edited there and back, each list's Add and Delete, and each
// value tried at a bound of its page (the limit, one below, one above; the
// lists' row limits, the mosaic's length) must leave every byte outside the
// edited descriptor as it was. Each document's stored descriptor is one the
// page takes unedited, the mosaic's first one a logical cell in two entries
// of its id that both name one cell.

#include "core/messages/mainmessages.h"
#include "tests/psieditor/support/documentpages.h"
#include "tests/psieditor/support/boundstrip.h"
#include "tests/psieditor/support/editroundtrip.h"
#include "tests/psieditor/support/moderoundtrip.h"
#include "tests/psieditor/support/modaltest.h"
#include "tests/psieditor/support/recordingsink.h"
#include "tests/support/shares.h"

#include <QTest>

using docroundtrip::Loop;
using documentpages::DocumentPage;
using documentpages::Pages;
using storedgen::Gen;

namespace {

constexpr int DocumentsPerCase = 3;

enum class Mode { Set, Table, DocumentAdd, SetAdd, TableAdd };
const char *ModeName(Mode m)
{
    switch (m) {
    case Mode::Set:
        return "set";
    case Mode::Table:
        return "table";
    case Mode::DocumentAdd:
        return "document add";
    case Mode::SetAdd:
        return "set add";
    case Mode::TableAdd:
        return "table add";
    }
    return "";
}

// The pages the document window opens no stored descriptor on (a
// multilingual network name shows on the generic page) or the document's
// round trip leaves to the sheets' own: tried by "Add Descriptor" alone.
const std::vector<DocumentPage> &AddOnlyPages()
{
    static const std::vector<DocumentPage> pages = {
        // Codes or names with blanks or control bytes at an end are refused
        // unedited most of the time: entries the page takes come as often.
        {"nit multilingual", Loop::NITNetwork,
         [](Gen &g) {
             return g.chance(40) ? documentpages::NitCase("MultiLangNetworkName", "NIT")(g)
                                 : storedgen::Descriptor(0x5B, nitgen::PlainMultilingualName(g));
         }},
        {"nit terrestrial", Loop::NITStream, documentpages::NitCase("Terrestrial", "TransportStream")},
        {"nit private data", Loop::NITStream, documentpages::NitCase("PrivateData", "TransportStream")},
        {"nit ts linkage", Loop::NITStream, documentpages::NitCase("Linkage", "TransportStream")},
    };
    return pages;
}

// Every page the modes try, the add-only ones last.
const std::vector<DocumentPage> &ModePages()
{
    static const std::vector<DocumentPage> pages = [] {
        std::vector<DocumentPage> all = Pages();
        all.insert(all.end(), AddOnlyPages().begin(), AddOnlyPages().end());
        return all;
    }();
    return pages;
}

bool AddOnly(const DocumentPage &p) { return &p >= &ModePages()[Pages().size()]; }

// Whether the mode opens the page: the set holds SDT pages only; a device
// table's service descriptor is shown, not changed.
bool Opens(Mode m, const DocumentPage &p)
{
    const bool sdt = p.loop == Loop::SDTService;
    const bool service = QLatin1String(p.page) == QLatin1String("sdt service");
    const bool adds = moderoundtrip::AddsOn(QLatin1String(p.page));
    if (AddOnly(p))
        return (m == Mode::DocumentAdd || m == Mode::TableAdd) && adds;
    switch (m) {
    case Mode::Set:
        return sdt;
    case Mode::Table:
        return !service;
    case Mode::DocumentAdd:
        return adds;
    case Mode::SetAdd:
        return sdt && adds;
    case Mode::TableAdd:
        return adds && !service;
    }
    return false;
}

// The CAT sheet keeps no stored descriptor on an Add: what the fields
// filled from the stored one write stands for it (the bits its fields do
// not show written as a new descriptor's).
psi::TDescriptorSlot AsAdded(const pageoracle::HarnessMaker<psi::TDescriptorSlot> &harness, const psi::TDescriptorSlot &stored)
{
    std::unique_ptr<pageoracle::Harness<psi::TDescriptorSlot>> h = harness();
    if (!h->open(stored))
        return stored;
    const pageoracle::Confirmed<psi::TDescriptorSlot> c = h->ok();
    return c.item ? *c.item : stored;
}

// The harness of `mode` over the document `base`, its descriptor at `at`.
pageoracle::HarnessMaker<psi::TDescriptorSlot> HarnessOf(Mode mode, const psi::TPSIDocument &base,
                                                         const docroundtrip::Place &at, const QString &page,
                                                         const std::shared_ptr<docroundtrip::DocumentFaults> &docFaults,
                                                         const std::shared_ptr<moderoundtrip::TableFaults> &tableFaults)
{
    switch (mode) {
    case Mode::Set: {
        const psi::TPSIDocument doc = docroundtrip::WithPlaceAt(base, at);
        return [doc, at, docFaults] { return std::make_unique<moderoundtrip::SetHarness>(doc, at, docFaults); };
    }
    case Mode::SetAdd:
        return [base, at, docFaults, page] { return std::make_unique<moderoundtrip::SetHarness>(base, at, docFaults, page); };
    case Mode::DocumentAdd:
        return [base, at, docFaults, page] {
            return std::make_unique<moderoundtrip::DocumentAddHarness>(base, at, docFaults, page);
        };
    case Mode::TableAdd:
        return [base, at, tableFaults, page] {
            return std::make_unique<moderoundtrip::TableHarness>(base, at, tableFaults, page);
        };
    case Mode::Table:
        break;
    }
    const psi::TPSIDocument doc = docroundtrip::WithPlaceAt(base, at);
    return [doc, at, tableFaults] { return std::make_unique<moderoundtrip::TableHarness>(doc, at, tableFaults); };
}

struct Case {
    Mode mode;
    int page;
};

const std::vector<Case> &Cases()
{
    // The SDT pages' document adds before the set's, the other pages' after
    // them: each case keeps its seeds as its place in the list gives them.
    static const std::vector<Case> cases = [] {
        std::vector<Case> out;
        const auto add = [&](Mode m, bool sdt) {
            for (int i = 0; i < int(ModePages().size()); ++i)
                if (Opens(m, ModePages()[std::size_t(i)]) && (ModePages()[std::size_t(i)].loop == Loop::SDTService) == sdt)
                    out.push_back({m, i});
        };
        for (Mode m : {Mode::Set, Mode::Table})
            for (bool sdt : {true, false})
                add(m, sdt);
        add(Mode::DocumentAdd, true);
        add(Mode::SetAdd, true);
        add(Mode::DocumentAdd, false);
        for (bool sdt : {true, false})
            add(Mode::TableAdd, sdt);
        return out;
    }();
    return cases;
}

} // namespace

class EditRoundTripModesTest : public QObject {
    Q_OBJECT
private slots:
    void init() { SetMainWindowSink(&sink); }
    void cleanup() { SetMainWindowSink(nullptr); }

    void pageInMode_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(Cases().size()); ++i)
            if (testshares::InShare("MODES_ROUNDTRIP_PART", i)) {
                const Case &c = Cases()[std::size_t(i)];
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(ModeName(c.mode)),
                                                                      QLatin1String(ModePages()[std::size_t(c.page)].page))))
                    << i;
            }
    }
    void pageInMode()
    {
        QFETCH(int, index);
        const Case &c = Cases()[std::size_t(index)];
        const DocumentPage &p = ModePages()[std::size_t(c.page)];
        QVERIFY(p.stored);
        psieditortest::BoxCloser boxes;
        editroundtrip::Report all;
        int treeEdits = 0;
        QStringList faults;
        const int documents = testseeds::Count(DocumentsPerCase);
        for (int k = 0; k < documents && faults.size() < 5; ++k) {
            const uint32_t seed = testseeds::Seed(800000u + 1000u * uint32_t(index) + uint32_t(k));
            Gen g(seed);
            const psi::TPSIDocument base = docroundtrip::Document(g);
            const docroundtrip::Place at = docroundtrip::PlaceIn(g, base, p.loop);
            auto docFaults = std::make_shared<docroundtrip::DocumentFaults>();
            auto tableFaults = std::make_shared<moderoundtrip::TableFaults>();
            const pageoracle::HarnessMaker<psi::TDescriptorSlot> harness =
                HarnessOf(c.mode, base, at, QLatin1String(p.page), docFaults, tableFaults);
            psi::TDescriptorSlot stored = documentpages::TakenStored(p, k, g, harness);
            if (c.mode == Mode::Table) {
                moderoundtrip::TableHarness tree(docroundtrip::WithPlaceAt(base, at), at, tableFaults);
                tree.deleteDescriptor(stored);
                tree.addDescriptor(stored, stored);
            }
            if (p.loop == Loop::CAT && (c.mode == Mode::DocumentAdd || c.mode == Mode::TableAdd))
                stored = AsAdded(harness, stored);
            editroundtrip::Report r = editroundtrip::RoundTrip<psi::TDescriptorSlot>(p.page, harness, stored, pageoracle::WireOf);
            editroundtrip::ListRoundTrip<psi::TDescriptorSlot>(p.page, harness, stored, pageoracle::WireOf, r);
            editroundtrip::MosaicCellTrip<psi::TDescriptorSlot>(p.page, harness, stored, pageoracle::WireOf, r);
            editroundtrip::BoundsTrip<psi::TDescriptorSlot>(p.page, harness, stored, r);
            if (k == 0)
                editroundtrip::LimitTrips<psi::TDescriptorSlot>(
                    p.page, harness, [](const QByteArray &wire) { return storedgen::Descriptor(uint8_t(wire[0]), wire.mid(2)); },
                    pageoracle::WireOf, g, r);
            all.edits += r.edits;
            all.listEdits += r.listEdits;
            all.boundValues += r.boundValues;
            treeEdits += tableFaults->treeEdits;
            for (const QString &known : r.knownFaults)
                qWarning("known product fault: seed %u, %s", seed, qPrintable(known));
            for (const QString &f : r.faults + docFaults->faults + tableFaults->faults)
                faults << QStringLiteral("seed %1, %2").arg(seed).arg(f);
        }
        qInfo("%s, %s: %d edits there and back, %d list edits, %d bound values, %d tree edits", ModeName(c.mode), p.page,
              all.edits, all.listEdits, all.boundValues, treeEdits);
        if (!faults.isEmpty())
            QFAIL(qPrintable(faults.join(QLatin1Char('\n'))));
        QVERIFY(all.edits + all.listEdits > 0);
    }

private:
    psieditortest::RecordingSink sink;
};

QTEST_MAIN(EditRoundTripModesTest)
#include "edit_roundtrip_modes_qtest.moc"
