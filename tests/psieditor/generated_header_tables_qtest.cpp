// Generated sequences of section header edits and added sections, made in
// the item editor as the operator makes them, on PSI documents (NIT and SDT
// sections of several tables over the three sets) and SDT-other sets: a
// changed table_id, network_id, transport_stream_id or original_network_id
// moves a section from one table to another, an added SDT section may join
// a table. After every step each table the block would send must be whole
// as a receiver assembles it (tests/psi/support/tableassembler, apart from
// psi/), and every section must still be sent. The sections are stored
// with random reserved and flag bits, which every step must keep.

#include "core/messages/mainmessages.h"
#include "psi/editordefaults.h"
#include "psi/psidocument.h"
#include "psi/psidocumentdisplay.h"
#include "psi/sdtotherset.h"
#include "psi/tabletree.h"
#include "psieditor/itemeditor.h"
#include "psieditor/nititemeditor.h"
#include "psieditor/sdtitemeditor.h"
#include "tests/psi/support/reservedbits.h"
#include "tests/psi/support/tableassembler.h"
#include "tests/psieditor/support/headersheets.h"
#include "tests/psieditor/support/modaltest.h"
#include "tests/psieditor/support/recordingsink.h"
#include "tests/support/seeds.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <map>
#include <random>
#include <tuple>
#include <utility>

using namespace psieditor;
using namespace psieditortest;

namespace {

// The number of sequences run is what testseeds::Count makes of this value; Steps is the number of
// edits tried in each.
constexpr int Sequences = 24;
constexpr int Steps = 6;

// Object names of the controls on the two sheets, which must match the editor's own. Edits are set
// to four hex digits, combo boxes to a number written as text.
const QString NetworkIdEdit = QStringLiteral("NetworkID");
const QString NitTableIdList = QStringLiteral("ComboBox1");
const QString TsIdEdit = QStringLiteral("Edit2");
const QString OnIdEdit = QStringLiteral("Edit3");
const QString SdtTableIdList = QStringLiteral("ComboBox6");

// Pads to four digits, so 0x21 becomes "0021". Values above FFFF would come out longer, but the id
// pools stay far below that.
QString Hex4(int v) { return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper(); }

// A table of the block by the tests' own reading of a record's header.
using Key = std::tuple<uint8_t, uint16_t, uint16_t>;
// A NIT table is told by table_id and network_id alone, so its third part is fixed at 0. For SDT
// the original_network_id counts too: transport stream 0x10 in networks 0x20 and 0x21 makes two
// tables.
Key KeyOf(const psi::TNITSection &s) { return {s.header.tableId(), s.header.idField(), 0}; }
Key KeyOf(const psi::TSDTSection &s) { return {s.header.tableId(), s.header.idField(), s.originalNetworkId.value()}; }

// The sections of each table numbered 0..last in the order given.
template <class Section>
void NumberWhole(const std::vector<Section *> &sections)
{
    // Gives the checks a whole block to start from, so a later fault comes from an edit. Sections
    // with keys A, B, A are numbered 0 of 0..1, 0 of 0..0 and 1 of 0..1.
    std::map<Key, std::vector<Section *>> tables;
    for (Section *s : sections)
        tables[KeyOf(*s)].push_back(s);
    for (auto &[key, members] : tables)
        for (std::size_t k = 0; k < members.size(); ++k) {
            // Bytes 6 and 7 are section_number and last_section_number. Both fill their byte, so
            // writing them leaves the random reserved bits alone.
            members[k]->header.bytes[6] = uint8_t(k);
            members[k]->header.bytes[7] = uint8_t(members.size() - 1);
        }
}

psi::PsiTreeNode *SectionNode(psi::PsiTree &tree, Sheet sheet, int index)
{
    // A group node above the sections can carry the same image, so the parent must have it too
    // before a node counts as the section itself. The index is the set's number in a document and
    // the section's number in an SDT-other set.
    const auto image = sheet == Sheet::NIT ? psi::PsiImage::NITSection : psi::PsiImage::SDTSection;
    return FindNode(tree.top, [&](const psi::PsiTreeNode &n) {
        return n.image == image && n.ref.target == psi::DataRef::Target::Section && n.ref.section == index && n.parent
            && n.parent->image == image;
    });
}

// Sets the controls, presses OK, and closes a sheet that stayed open (a
// refusal) so the step ends.
void Apply(TPSIEditor &e, Sheet sheet, const QList<Setting> &settings)
{
    SetAndPressOk(e, sheet, settings);
    // Runs on the next turn of the event loop, after OK has been handled. An accepted sheet is
    // hidden by then. A refused one would keep its modal loop running and the test would hang.
    // Passing &e as context drops the call if the editor is already gone.
    QTimer::singleShot(0, &e, [&e] {
        if (e.isVisible())
            e.reject();
    });
}

// One random run: the constructor builds either a document or an SDT-other set, and run() then
// edits it step by step and checks the result after each. All choices come from one generator, so
// the seed in the log identifies a failing run.
class Sequence {
public:
    // One seed in three gives an SDT-other set: 55001 does, as its remainder is 2, while 55000 and
    // 55002 build documents.
    explicit Sequence(unsigned seed) : rng_(seed), inSet_(seed % 3 == 2)
    {
        log_ = QStringLiteral("seed %1%2\n").arg(seed).arg(inSet_ ? " (SDT-other set)" : "");
        if (inSet_)
            buildSet();
        else
            buildDocument();
    }

    // False with the failure text once a step leaves a table not whole.
    bool run(QString &failure)
    {
        (void)bitsKept(failure); // the stored bits
        // The bitsKept call above records the bits before the first edit. Without it, damage done
        // by the first step would be taken for the stored state.
        for (int k = 0; k < Steps; ++k) {
            if (!(inSet_ ? setStep() : documentStep()) || !whole(failure) || !bitsKept(failure)) {
                // An empty text means no check described a fault, so the texts of the message
                // boxes are reported instead.
                if (failure.isEmpty())
                    failure = QStringLiteral("a step was refused: ") + boxes_.texts.join(QLatin1Char('\n'));
                failure += QLatin1Char('\n') + log_;
                return false;
            }
        }
        return true;
    }

private:
    // Both ends are included. Each call advances the generator, so a pick added or removed
    // anywhere changes everything that follows for the same seed.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // NIT: table_id 0x40/0x41, networks 1 and 2; SDT: table_id 0x42/0x46,
    // transport streams 0x10/0x11 of networks 0x20/0x21.
    psi::TNITSection newNit()
    {
        // The pools are kept small so that sections often share a table, and changing an id often
        // moves a section into one that exists.
        psi::TNITSection s;
        psi::InitSectionHeader(s, 0, 0, uint16_t(pick(1, 2)), pick(0, 1) ? 0x41 : 0x40);
        psitest::randomBits(s, rng_);
        return s;
    }
    psi::TSDTSection newSdt(uint8_t tableId)
    {
        psi::TSDTSection s;
        psi::InitSectionHeader(s, uint16_t(0x10 + pick(0, 1)), 0, uint16_t(0x20 + pick(0, 1)), tableId);
        psitest::randomBits(s, rng_);
        return s;
    }

    void buildDocument()
    {
        doc_.setCount = 3;
        std::vector<psi::TNITSection *> nits;
        std::vector<psi::TSDTSection *> sdts;
        // Each place is filled three times out of four. A section length of 0 marks an empty
        // place, which is how later steps find room for an added SDT section.
        for (auto &set : doc_.sets) {
            if (pick(0, 3) > 0)
                set.nit = newNit();
            if (pick(0, 3) > 0)
                set.sdt = newSdt(pick(0, 1) ? 0x46 : 0x42);
            if (set.nit.header.sectionLength() > 0)
                nits.push_back(&set.nit);
            if (set.sdt.header.sectionLength() > 0)
                sdts.push_back(&set.sdt);
        }
        NumberWhole(nits);
        NumberWhole(sdts);
    }

    void buildSet()
    {
        // Starts with at least one section, and no step removes any. setStep relies on this when
        // it picks an index up to sectionCount - 1.
        set_.sectionCount = pick(1, 2);
        std::vector<psi::TSDTSection *> sections;
        for (int k = 0; k < set_.sectionCount; ++k) {
            set_.sections[std::size_t(k)] = newSdt(pick(0, 3) ? 0x46 : 0x42);
            sections.push_back(&set_.sections[std::size_t(k)]);
        }
        NumberWhole(sections);
    }

    // Ids of an existing section half the time (a move into its table),
    // else of the pools.
    QList<Setting> sdtIds(const std::vector<const psi::TSDTSection *> &present)
    {
        int ts = 0x10 + pick(0, 1);
        int on = 0x20 + pick(0, 1);
        // The copied ids leave out table_id, so the section joins that table only if its table_id
        // agrees as well.
        if (!present.empty() && pick(0, 1)) {
            const psi::TSDTSection &s = *present[std::size_t(pick(0, int(present.size()) - 1))];
            ts = s.header.idField();
            on = s.originalNetworkId.value();
        }
        QList<Setting> out;
        if (pick(0, 2) > 0)
            out << Setting{TsIdEdit, Hex4(ts)};
        // At least one id is always set: if the transport stream was left out, the network is
        // added without a further draw. Changing just one of the two covers moves where only half
        // of the key differs.
        if (out.isEmpty() || pick(0, 2) > 0)
            out << Setting{OnIdEdit, Hex4(on)};
        return out;
    }

    bool documentStep()
    {
        std::vector<int> nits, sdts, freeSdt;
        std::vector<const psi::TSDTSection *> present;
        for (int s = 0; s < doc_.setCount; ++s) {
            const psi::TPSISectionSet &set = doc_.sets[std::size_t(s)];
            if (set.nit.header.sectionLength() > 0)
                nits.push_back(s);
            if (set.sdt.header.sectionLength() > 0) {
                sdts.push_back(s);
                present.push_back(&set.sdt);
            } else {
                freeSdt.push_back(s);
            }
        }
        // 0 and 1 edit a NIT section, 2 to 4 an SDT section, and 5 adds one. A kind that is absent
        // falls through to the next, so a 1 without any NIT section edits an SDT section instead.
        const int what = pick(0, 5);
        // Built anew for every step, so that the nodes match the data as the previous edit left
        // it.
        psi::PsiTree tree;
        psi::DispPSIDocument(&doc_, tree, QStringLiteral("All"));
        if (what < 2 && !nits.empty()) {
            const int s = nits[std::size_t(pick(0, int(nits.size()) - 1))];
            // Network 3 is outside the starting pool of 1 and 2, so an edit can also split a
            // section off into a table that did not exist.
            QList<Setting> settings{{NetworkIdEdit, Hex4(pick(1, 3))}};
            if (pick(0, 2) == 0)
                settings << Setting{NitTableIdList, QString::number(pick(0, 1))};
            log_ += QStringLiteral("NIT of set %1: %2\n").arg(s).arg(text(settings));
            return edit(Sheet::NIT, QStringLiteral("Modify"), SectionNode(tree, Sheet::NIT, s), tree, settings);
        }
        if (what < 5 && !sdts.empty()) {
            const int s = sdts[std::size_t(pick(0, int(sdts.size()) - 1))];
            const QList<Setting> settings = sdtIds(present);
            log_ += QStringLiteral("SDT of set %1: %2\n").arg(s).arg(text(settings));
            return edit(Sheet::SDT, QStringLiteral("Modify"), SectionNode(tree, Sheet::SDT, s), tree, settings);
        }
        // A set holds one SDT section, so adding needs a set without one. When all are taken the
        // step counts as done, and the checks still run on the unchanged document.
        if (freeSdt.empty()) {
            log_ += QStringLiteral("(no set without an SDT section)\n");
            return true;
        }
        QList<Setting> settings{{SdtTableIdList, QString::number(pick(0, 3) ? 0 : 1)}};
        settings << sdtIds(present);
        log_ += QStringLiteral("Add SDT section: %1\n").arg(text(settings));
        // Add is opened on the first node of the tree and not on a section, as the new section has
        // no node yet.
        return edit(Sheet::SDT, QStringLiteral("Add"), tree.top.firstChild(), tree, settings);
    }

    bool setStep()
    {
        std::vector<const psi::TSDTSection *> present;
        for (int k = 0; k < set_.sectionCount; ++k)
            present.push_back(&set_.sections[std::size_t(k)]);
        psi::PsiTree tree;
        psi::DisplaySDTTree(&set_, tree, 0);
        // A full set always gets an edit; otherwise one step in three adds a section.
        if (set_.sectionCount < psi::TSDTOtherSet::MaxSections && pick(0, 2) == 0) {
            const QList<Setting> settings = sdtIds(present);
            log_ += QStringLiteral("Add SDT-other section: %1\n").arg(text(settings));
            return edit(Sheet::SDT, QStringLiteral("Add"), tree.top.firstChild(), tree, settings);
        }
        const int s = pick(0, set_.sectionCount - 1);
        const QList<Setting> settings = sdtIds(present);
        log_ += QStringLiteral("SDT-other section %1: %2\n").arg(s).arg(text(settings));
        return edit(Sheet::SDT, QStringLiteral("Modify"), SectionNode(tree, Sheet::SDT, s), tree, settings);
    }

    static QString text(const QList<Setting> &settings)
    {
        // Gives the log lines such as "Edit2=0010 Edit3=0021", enough to repeat a failing step by
        // hand.
        QStringList out;
        for (const auto &[name, value] : settings)
            out << name + QLatin1Char('=') + value;
        return out.join(QLatin1Char(' '));
    }

    bool edit(Sheet sheet, const QString &operation, psi::PsiTreeNode *node, psi::PsiTree &tree,
              const QList<Setting> &settings)
    {
        // A missing node fails the step before OnModal is armed, so no handler is left waiting for
        // a dialog that never opens.
        if (!node)
            return false;
        // Must come before the Edit call, which does not return until the modal editor has closed.
        OnModal<TPSIEditor>([&](TPSIEditor &e) { Apply(e, sheet, settings); });
        const QString kind = QStringLiteral("Section");
        if (sheet == Sheet::NIT)
            return EditNITItem(operation, QStringLiteral("QAM"), kind, node, &tree, &doc_, nullptr, 0,
                               TableModeDocument);
        // The data and the mode go together: set_ with TableModeSDTOther, doc_ with
        // TableModeDocument. NIT sections are dealt with above because only documents have them.
        if (inSet_)
            return EditSDTItem(operation, QStringLiteral("MuxScr"), kind, node, &tree, &set_, 0, TableModeSDTOther);
        return EditSDTItem(operation, QStringLiteral("QAM"), kind, node, &tree, &doc_, 0, TableModeDocument);
    }

    // Every table of the block whole, and every present section sent.
    bool whole(QString &failure)
    {
        QByteArray sent;
        int present = 0;
        if (inSet_) {
            if (!psi::BuildSDTOtherSections(set_, sent))
                return false;
            present = set_.sectionCount;
        } else {
            if (!psi::BuildPSIDocumentSections(doc_, sent))
                return false;
            // Each comparison counts as 1 when true, so a set adds 0, 1 or 2.
            for (int s = 0; s < doc_.setCount; ++s)
                present += (doc_.sets[std::size_t(s)].nit.header.sectionLength() > 0)
                    + (doc_.sets[std::size_t(s)].sdt.header.sectionLength() > 0);
        }
        const psitest::AssembledBlock block = psitest::AssembleSent(sent);
        // Faults alone are not enough. If one of three sections were dropped and the other two
        // numbered 0 and 1 of 0..1, the table would look whole; only 2 sent against 3 present
        // shows the loss.
        int sections = 0;
        for (const auto &[table, list] : block.tables)
            sections += int(list.size());
        if (block.faults.empty() && sections == present)
            return true;
        for (const std::string &f : block.faults)
            failure += QString::fromStdString(f) + QLatin1Char('\n');
        failure += QStringLiteral("%1 sections sent of %2\n").arg(sections).arg(present)
            + QString::fromStdString(block.numbering());
        return false;
    }

    // Each present section keeps the bits it had when first seen (stored,
    // or written by an Add).
    bool bitsKept(QString &failure)
    {
        // Sections are known by kind and place, which works because an edit changes a section
        // where it stands and a move between tables changes only its ids and numbers.
        std::vector<std::pair<std::pair<int, int>, QByteArray>> present;
        if (inSet_) {
            for (int k = 0; k < set_.sectionCount; ++k)
                present.push_back({{1, k}, psitest::sectionKeptBits(set_.sections[std::size_t(k)])});
        } else {
            for (int s = 0; s < doc_.setCount; ++s) {
                const psi::TPSISectionSet &set = doc_.sets[std::size_t(s)];
                if (set.nit.header.sectionLength() > 0)
                    present.push_back({{0, s}, psitest::sectionKeptBits(set.nit)});
                if (set.sdt.header.sectionLength() > 0)
                    present.push_back({{1, s}, psitest::sectionKeptBits(set.sdt)});
            }
        }
        for (const auto &[key, now] : present) {
            // emplace does not replace an existing entry, so each comparison is with the first
            // bits seen and not with those of the previous step. A section just added has no entry
            // yet, and its bits become the reference.
            const auto [it, fresh] = bits_.emplace(key, now);
            if (!fresh && it->second != now) {
                failure += QStringLiteral("%1 section %2: reserved bits %3, stored %4\n")
                               .arg(key.first ? "SDT" : "NIT")
                               .arg(key.second)
                               .arg(QString::fromLatin1(now.toHex(' ')), QString::fromLatin1(it->second.toHex(' ')));
                return false;
            }
        }
        return true;
    }

    std::mt19937 rng_;
    bool inSet_;
    std::map<std::pair<int, int>, QByteArray> bits_; // (0 NIT / 1 SDT, set or set section)
    psi::TPSIDocument doc_;
    psi::TSDTOtherSet set_;
    // Lives as long as the sequence, so its texts can include boxes from earlier steps.
    BoxCloser boxes_;
    QString log_;
};

} // namespace

class GeneratedHeaderTablesTest : public QObject {
    Q_OBJECT
    RecordingSink sink;

private slots:
    // Qt Test calls init before and cleanup after each test function, also after a failed one, so
    // the global sink pointer never outlives this object.
    void init() { SetMainWindowSink(&sink); }
    void cleanup() { SetMainWindowSink(nullptr); }

    void everyTableWholeAfterEveryStep()
    {
        const int n = testseeds::Count(Sequences);
        for (int k = 0; k < n; ++k) {
            // A new Sequence each time keeps runs independent. QVERIFY2 leaves the function at the
            // first failure, so later seeds are not tried.
            Sequence sequence(testseeds::Seed(55000u + unsigned(k)));
            QString failure;
            QVERIFY2(sequence.run(failure), qPrintable(failure));
        }
    }
};

// Creates the QApplication that the editor's widgets need. The moc file has to be included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(GeneratedHeaderTablesTest)
#include "generated_header_tables_qtest.moc"
