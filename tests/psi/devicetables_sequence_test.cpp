// Generated device NIT and SDT arrays (slots of both sub-tables, some unused),
// edited as a device window's "PSI/SI Tree" dialog edits them (a section's
// or a table node's "Modify" with another table id extension, table_id or
// version typed, a section deleted, an SDT section left without services, so
// not sent), then OK: every table the array sends must be whole, with one
// version and current_next, as the tests' own receiver
// (support/tableassembler) reads it, hold what the edited sections held, and
// send the version typed last.

#include "psi/psitreeedit.h"
#include "psi/sectionbuild.h"
#include "psi/tablerebuild.h"
#include "psi/tabletree.h"

#include "support/psifixtures.h"
#include "support/tableassembler.h"
#include "support/treeeditfixtures.h"
#include "support/wholetablefixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "tests/support/seeds.h"

using namespace psi;
using namespace psitest;

namespace {
namespace devicetables_sequence_test {

constexpr int Sequences = 150;

// Where a generated section stands, and what the edits made of it.
struct Placed {
    int slot = 0;
    int inner = 0;
    bool deleted = false;
    bool emptied = false; // an SDT section without services: not sent
};

struct Coverage {
    int split = 0;         // a sub-table sending two tables or more
    int unsentBefore = 0;  // an unsent SDT section before a sent one of its table
    int deleted = 0;
    int tableNodeEdits = 0;
    int versionsTyped = 0; // edits whose table of two sections or more is checked
};

// What the last header edit leaves as the version and current_next (the
// version byte's low six bits) of the table the edited section is in.
struct ExpectedVersion {
    const Placed *section = nullptr;
    int bits = 0;
};

void setTableIdExtension(SectionHeader<8> &h, uint16_t id)
{
    h.bytes[3] = uint8_t(id >> 8);
    h.bytes[4] = uint8_t(id);
}

// The section node of array slot (slot, inner) in a device table's tree.
PsiTreeNode *sectionNode(PsiTreeNode &n, int image, int slot, int inner)
{
    if (n.image == image && n.parent && n.parent->image == image && n.ref.target == DataRef::Target::Section
        && n.ref.section == slot && n.ref.inner == inner)
        return &n;
    for (auto &c : n.children)
        if (PsiTreeNode *found = sectionNode(*c, image, slot, inner))
            return found;
    return nullptr;
}

template <class Array>
auto &recordAt(Array &a, const Placed &p)
{
    return a[std::size_t(p.slot)][std::size_t(p.inner)];
}

class Sequence {
public:
    Sequence(unsigned seed, bool sdt) : rng_(seed), headerRng_(seed ^ 0x7E4D1u), sdt_(sdt)
    {
        log_ = "seed " + std::to_string(seed) + "\n";
    }

    void run(Coverage &coverage)
    {
        if (sdt_)
            runOn(sdtArray_, coverage);
        else
            runOn(nitArray_, coverage);
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    int headerPick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(headerRng_); }

    // "Modify" of the section's node, or now and then of its table node (which
    // edits the table's first section), as the item editor hands it to the
    // tree: the edit, and one time in two a version typed.
    template <class Array, class Section>
    void modifyHeader(Array &a, PsiTreeNode &root, int image, Placed &p, const std::function<void(Section &)> &edit,
                      Coverage &coverage)
    {
        PsiTreeNode *node = sectionNode(root, image, p.slot, p.inner);
        ASSERT_TRUE(node) << log_;
        const bool tableNode = headerPick(0, 3) == 0;
        if (tableNode) {
            node = node->parent;
            ++coverage.tableNodeEdits;
        }
        const Section *rec = nullptr;
        if constexpr (std::is_same_v<Section, TNITSection>)
            rec = NodeNITSection(a, *node);
        else
            rec = NodeSDTSection(a, *node);
        ASSERT_TRUE(rec) << log_;
        Section changed = *rec;
        edit(changed);
        const int old = rec->header.versionByte() & 0x3F;
        expected_ = {};
        bool typed = false;
        if (headerPick(0, 1) == 0) {
            const int version = headerPick(0, 31);
            changed.header.bytes[5] = uint8_t((changed.header.bytes[5] & 0xC1) | version << 1);
            log_ += "version " + std::to_string(version) + " typed, ";
            // typed as it stood, it is no edit of the version
            typed = version != old >> 1;
        }
        // A version typed goes to the whole table the section is in; a
        // section node moved by its ids alone takes the version of the table
        // it joins, or keeps its own.
        const int joinedBits = versionOfOthers(a, tableOf(changed), rec);
        if (typed)
            expected_ = {placedOf(a, *rec), changed.header.versionByte() & 0x3F};
        else if (!tableNode && changed.header.tableId() == rec->header.tableId())
            expected_ = {placedOf(a, *rec), joinedBits >= 0 ? joinedBits : old};
        log_ += tableNode ? "on the table node: " : "";
        ASSERT_TRUE(OperateTreeItem(u"Modify", &a, OwnedRecord(changed), *node, 0, TreeItemLevel::Section)) << log_;
    }

    // The version bits of the generated sections of `table` other than
    // `except`, as they stand; -1 when there is none.
    template <class Array, class Section>
    int versionOfOthers(Array &a, const SentTableId &table, const Section *except)
    {
        for (const Placed &p : placed_) {
            const Section &rec = recordAt(a, p);
            if (!p.deleted && &rec != except && tableOf(rec) == table)
                return rec.header.versionByte() & 0x3F;
        }
        return -1;
    }

    // The generated section a record is.
    template <class Array, class Section>
    const Placed *placedOf(Array &a, const Section &rec)
    {
        for (const Placed &p : placed_)
            if (!p.deleted && &recordAt(a, p) == &rec)
                return &p;
        return nullptr;
    }

    // The section of sub-table `inner` for an array of this kind.
    TNITSection newSection(const NITArray &, int inner)
    {
        TNITSection s = nit(inner == 0 ? 0x40 : 0x41, uint16_t(pick(0, 3) ? 1 : 2), 0, pick(1, 3));
        for (auto &t : s.transportStreams)
            t.transportStreamId.set(nextId_++);
        return s;
    }
    TSDTSection newSection(const SDTArray &, int inner)
    {
        TSDTSection s = sdt(inner == 0 ? 0x42 : 0x46, uint16_t(pick(0, 3) ? 1 : 2), 0, pick(1, 3));
        s.originalNetworkId.set(1);
        for (auto &sv : s.services)
            sv.serviceId.set(nextId_++);
        return s;
    }

    // Slots 0..n-1 of each sub-table, mostly of one table; now and then a
    // slot left unused. The
    // stored numbers are those of the slots, as a device holds them.
    template <class Array>
    void build(Array &a)
    {
        const int slotCount = pick(1, 3);
        a.resize(std::size_t(slotCount));
        for (auto &pair : a)
            (void)pair.resize(2);
        for (int inner = 0; inner < 2; ++inner) {
            const int used = inner == 0 ? slotCount : pick(0, slotCount);
            for (int q = 0; q < used; ++q) {
                auto s = newSection(a, inner);
                s.header.bytes[6] = uint8_t(q);
                s.header.bytes[7] = uint8_t(used - 1);
                if (q > 0 && pick(0, 5) == 0) {
                    s.header.markUnused();
                    log_ += "slot " + std::to_string(q) + "/" + std::to_string(inner) + " unused\n";
                } else {
                    placed_.push_back({q, inner});
                }
                a[std::size_t(q)][std::size_t(inner)] = s;
            }
        }
        // each table a version and current_next of its own
        std::map<SentTableId, int> versions;
        for (const Placed &p : placed_) {
            auto &rec = recordAt(a, p);
            const auto [it, fresh] = versions.emplace(tableOf(rec), headerPick(0, 63));
            rec.header.bytes[5] = uint8_t((rec.header.bytes[5] & 0xC0) | it->second);
        }
    }

    Placed *anyLeft()
    {
        std::vector<Placed *> left;
        for (Placed &p : placed_)
            if (!p.deleted)
                left.push_back(&p);
        return left.empty() ? nullptr : left[std::size_t(pick(0, int(left.size()) - 1))];
    }

    void edit(NITArray &a, PsiTreeNode &root, Placed &p, Coverage &coverage)
    {
        if (pick(0, 3) == 0) {
            const uint8_t tid = recordAt(a, p).header.bytes[0] == 0x40 ? 0x41 : 0x40;
            log_ += "table_id of " + where(p) + " to " + std::to_string(tid) + "\n";
            modifyHeader<NITArray, TNITSection>(
                a, root, PsiImage::NITSection, p, [&](TNITSection &s) { s.header.bytes[0] = tid; }, coverage);
            return;
        }
        if (pick(0, 3) == 0) {
            deleteSection(a, root, PsiImage::NITSection, p);
            return;
        }
        const uint16_t id = uint16_t(pick(1, 3));
        log_ += "network_id of " + where(p) + " to " + std::to_string(id) + "\n";
        modifyHeader<NITArray, TNITSection>(
            a, root, PsiImage::NITSection, p, [&](TNITSection &s) { setTableIdExtension(s.header, id); }, coverage);
    }

    void edit(SDTArray &a, PsiTreeNode &root, Placed &p, Coverage &coverage)
    {
        switch (pick(0, 5)) {
        case 0: deleteSection(a, root, PsiImage::SDTSection, p); return;
        case 1:
        case 2: {
            PsiTreeNode *node = sectionNode(root, PsiImage::SDTSection, p.slot, p.inner);
            ASSERT_TRUE(node) << log_;
            for (int c = node->childCount() - 1; c >= 0; --c) {
                if (node->child(c)->image == PsiImage::Entry) {
                    ASSERT_TRUE(OperateTreeItem(u"Delete", &a, std::nullopt, *node->child(c), 0,
                                                TreeItemLevel::LoopEntry));
                }
            }
            p.emptied = true;
            expected_ = {};
            log_ += "services of " + where(p) + " deleted\n";
            return;
        }
        case 3: {
            const uint16_t onid = uint16_t(pick(1, 3));
            log_ += "original_network_id of " + where(p) + " to " + std::to_string(onid) + "\n";
            modifyHeader<SDTArray, TSDTSection>(
                a, root, PsiImage::SDTSection, p, [&](TSDTSection &s) { s.originalNetworkId.set(onid); }, coverage);
            return;
        }
        default: {
            const uint16_t id = uint16_t(pick(1, 3));
            log_ += "transport_stream_id of " + where(p) + " to " + std::to_string(id) + "\n";
            modifyHeader<SDTArray, TSDTSection>(
                a, root, PsiImage::SDTSection, p, [&](TSDTSection &s) { setTableIdExtension(s.header, id); },
                coverage);
        }
        }
    }

    template <class Array>
    void deleteSection(Array &a, PsiTreeNode &root, int image, Placed &p)
    {
        expected_ = {};
        PsiTreeNode *node = sectionNode(root, image, p.slot, p.inner);
        ASSERT_TRUE(node) << log_;
        ASSERT_TRUE(OperateTreeItem(u"Delete", &a, std::nullopt, *node, 0, TreeItemLevel::Section));
        p.deleted = true;
        log_ += "section " + where(p) + " deleted\n";
    }

    static std::string where(const Placed &p) { return std::to_string(p.slot) + "/" + std::to_string(p.inner); }

    // What the sections left send, by the tests' own reading of each record
    // (taken before OK: the rebuild may move them).
    template <class Array>
    void expectFrom(Array &a, std::map<SentTableId, TableContent> &want, int &sections, Coverage &coverage)
    {
        std::map<SentTableId, bool> unsentSeen;
        std::map<int, std::set<SentTableId>> perSubTable;
        // In the order sent: the actual slots, then the other ones.
        for (int inner = 0; inner < 2; ++inner)
            for (int q = 0; q < int(a.size()); ++q)
                for (const Placed &p : placed_) {
                    if (p.slot != q || p.inner != inner || p.deleted)
                        continue;
                    const auto &rec = recordAt(a, p);
                    const SentTableId t = tableOf(rec);
                    if (p.emptied) {
                        unsentSeen[t] = true;
                        continue;
                    }
                    coverage.unsentBefore += unsentSeen[t];
                    addTo(want[t], contentOf(rec));
                    perSubTable[inner].insert(t);
                    ++sections;
                }
        for (const auto &[inner, tables] : perSubTable)
            coverage.split += tables.size() > 1;
    }

    template <class Array>
    void runOn(Array &a, Coverage &coverage)
    {
        build(a);
        PsiTree view;
        PsiTreeNode &root = DisplayDeviceTable(view, &a, 0);
        const int edits = pick(1, 4);
        for (int k = 0; k < edits; ++k) {
            Placed *p = anyLeft();
            if (!p)
                break;
            edit(a, root, *p, coverage);
            if (::testing::Test::HasFatalFailure())
                return;
        }
        // The table the last header edit left the section in, read before OK
        // moves it.
        std::optional<SentTableId> editedTable;
        if (expected_.section && !expected_.section->deleted && !expected_.section->emptied)
            editedTable = tableOf(recordAt(a, *expected_.section));
        for (const Placed &p : placed_)
            coverage.deleted += p.deleted;
        std::map<SentTableId, TableContent> want;
        int sections = 0;
        expectFrom(a, want, sections, coverage);

        MessageLog messages;
        ASSERT_TRUE(RebuildTableFromTree(view, &a)) << log_;
        const AssembledBlock got = AssembleSent(arraySections(a));
        for (const std::string &f : got.faults)
            ADD_FAILURE() << f << "\n" << got.numbering() << log_;
        int sent = 0;
        for (const auto &[table, list] : got.tables) {
            sent += int(list.size());
            EXPECT_EQ(got.contentOf(table), want[table])
                << describe(table) << " sent " << describe(got.contentOf(table)) << "\nwanted "
                << describe(want[table]) << "\n" << log_;
        }
        EXPECT_EQ(sent, sections) << got.numbering() << log_;
        if (editedTable && got.tables.count(*editedTable)) {
            const auto &list = got.tables.at(*editedTable);
            EXPECT_EQ(list.front().version << 1 | int(list.front().currentNext), expected_.bits)
                << describe(*editedTable) << " does not send the version and current_next of the edit (version "
                << (expected_.bits >> 1) << ", current_next " << (expected_.bits & 1) << ")\n"
                << got.numbering() << log_;
            coverage.versionsTyped += list.size() > 1;
        }
        for (const auto &[table, content] : want)
            EXPECT_TRUE(got.tables.count(table)) << describe(table) << " not sent\n" << log_;
    }

    std::mt19937 rng_;
    std::mt19937 headerRng_; // apart, so the steps drawn stay those of the seed
    bool sdt_;
    ExpectedVersion expected_;
    NITArray nitArray_;
    SDTArray sdtArray_;
    std::vector<Placed> placed_;
    std::string log_;
    uint16_t nextId_ = 0x100;
};

void runSequences(bool sdt, unsigned firstSeed, Coverage &coverage)
{
    const int n = testseeds::Count(Sequences);
    for (int k = 0; k < n && !::testing::Test::HasFailure(); ++k) {
        Sequence s(testseeds::Seed(firstSeed + unsigned(k)), sdt);
        s.run(coverage);
    }
}

bool fullRun() { return testseeds::Count(Sequences) >= Sequences; }

TEST(DeviceTablesSequence, NitArraysSendWholeTablesAfterOk)
{
    Coverage coverage;
    runSequences(false, 53000u, coverage);
    if (!fullRun() || HasFailure())
        return;
    EXPECT_GE(coverage.split, 20);
    EXPECT_GE(coverage.deleted, 20);
    EXPECT_GE(coverage.tableNodeEdits, 10);
    EXPECT_GE(coverage.versionsTyped, 5);
}

TEST(DeviceTablesSequence, SdtArraysSendWholeTablesAfterOk)
{
    Coverage coverage;
    runSequences(true, 53500u, coverage);
    if (!fullRun() || HasFailure())
        return;
    EXPECT_GE(coverage.split, 20);
    EXPECT_GE(coverage.deleted, 20);
    // two or more at forty offsets tried
    EXPECT_GE(coverage.unsentBefore, 2);
    EXPECT_GE(coverage.tableNodeEdits, 10);
    EXPECT_GE(coverage.versionsTyped, 1);
}

} // namespace devicetables_sequence_test
} // namespace
