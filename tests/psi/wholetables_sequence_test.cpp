// Generated sequences of adds that open sections, deletions of first,
// middle, last and only sections, and section header edits (a version typed,
// the ids of another table typed, or both), on PSI documents with two NIT
// tables, two or three SDT tables and two bouquets, and on SDT-other sets;
// each table starts with a version and current_next of its own. After every
// step the block the console would send is read by a receiver of the tests'
// own (support/tableassembler): every table must come whole, with one version
// and current_next, hold what the steps put into it, and send a typed version.
// The documents' sections are stored with random reserved and flag bits,
// which every step must leave as they were.

#include "psi/psidocument.h"
#include "psi/psidocumentadd.h"
#include "psi/sdtotheradd.h"
#include "psi/sdtotherset.h"
#include "support/messagelog.h"
#include "support/psifixtures.h"
#include "support/reservedbits.h"
#include "support/wholetablefixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <set>

#include "tests/support/seeds.h"

using namespace psi;
using namespace psitest;

namespace {

constexpr int DocumentSequences = 60;
constexpr int SetSequences = 40;
constexpr int Steps = 16;

enum class Kind { NIT = 1, SDT = 5, BAT = 7 };
const char *name(Kind k) { return k == Kind::NIT ? "NIT" : k == Kind::SDT ? "SDT" : "BAT"; }

using Model = std::map<SentTableId, TableContent>;

// Where a deleted section stood in its table.
enum class Place { Only, First, Middle, Last };
const char *name(Place p)
{
    switch (p) {
    case Place::Only: return "only";
    case Place::First: return "first";
    case Place::Middle: return "middle";
    default: return "last";
    }
}
Place placeOf(const std::vector<int> &tableSets, int s)
{
    if (tableSets.size() == 1)
        return Place::Only;
    if (tableSets.front() == s)
        return Place::First;
    return tableSets.back() == s ? Place::Last : Place::Middle;
}

// Each table's version and current_next (the version byte's low six bits):
// as generated, then as the header edits leave them.
using Versions = std::map<SentTableId, int>;

// What a header edit leaves as the version of the table `joined` that the
// section (version byte bits `old`) is in afterwards: a version typed over
// another goes to the whole table with the section's current_next; else a
// table it joined keeps its own, a table it makes alone has the section's.
void noteHeaderEdit(Versions &versions, const SentTableId &joined, bool joinedOthers, int old, int typed)
{
    if (typed >= 0 && typed != old >> 1)
        versions[joined] = typed << 1 | (old & 1);
    else if (!joinedOthers)
        versions[joined] = old;
}

struct Coverage {
    std::set<std::pair<std::string, std::string>> deletions; // (table kind, place)
    int opened = 0;                                         // adds that opened a section
    int refused = 0;
    int versionsTyped = 0; // into a table of two sections or more
    int moved = 0;         // header edits that moved a section into a table it joined
    int openedNotCurrent = 0; // sections opened in a table sent with current_next 0
};

// A version typed into a section header: the table the section is in after
// the edit must send it.
void expectTypedVersion(const QByteArray &sent, const SentTableId &table, int version, const std::string &log)
{
    const AssembledBlock got = AssembleSent(sent);
    const auto it = got.tables.find(table);
    if (it == got.tables.end() || it->second.empty())
        return; // a table without a section sent holds nothing to check
    EXPECT_EQ(it->second.front().version, version)
        << describe(table) << " does not send the version typed\n" << got.numbering() << log;
}

void writeVersion(SectionHeader<8> &h, int version) { h.bytes[5] = uint8_t((h.bytes[5] & 0xC1) | (version & 31) << 1); }

// One version and current_next per generated table, noted in `versions`.
template <class Section>
void giveTablesVersions(const std::vector<Section *> &sections, std::mt19937 &rng, Versions &versions)
{
    for (Section *sec : sections) {
        if (sec->header.sectionLength() == 0)
            continue;
        const auto [it, fresh] = versions.emplace(tableOf(*sec), std::uniform_int_distribution<int>(0, 63)(rng));
        sec->header.bytes[5] = uint8_t((sec->header.bytes[5] & 0xC0) | it->second);
    }
}

// The table_id and ids of another table for a section header edit.
struct TableIds {
    uint8_t tableId;
    uint16_t id;
    uint16_t originalNetworkId;
};

// The receiver must complete every table, with the version and current_next
// the steps left it, and each must hold what the model says; a table the
// model has no content for may only be empty.
void expectSentMatches(const QByteArray &sent, const Model &model, const Versions &versions, const std::string &log)
{
    const AssembledBlock got = AssembleSent(sent);
    for (const auto &[table, sections] : got.tables) {
        const auto it = versions.find(table);
        if (table.tableId < 0x40 || sections.empty() || it == versions.end())
            continue;
        EXPECT_EQ(sections.front().version << 1 | int(sections.front().currentNext), it->second)
            << describe(table) << " sends another version or current_next than its own (version "
            << (it->second >> 1) << ", current_next " << (it->second & 1) << ")\n" << got.numbering() << log;
    }
    for (const std::string &f : got.faults)
        ADD_FAILURE() << f << "\n" << got.numbering() << "steps:\n" << log;
    for (const auto &[table, content] : model) {
        if (content.empty())
            continue;
        EXPECT_EQ(got.contentOf(table), content)
            << describe(table) << " sent " << describe(got.contentOf(table)) << "\nwanted " << describe(content)
            << "\nsteps:\n" << log;
    }
    for (const auto &[table, sections] : got.tables) {
        if (table.tableId < 0x40 || model.count(table))
            continue;
        EXPECT_TRUE(got.contentOf(table).empty()) << "unexpected " << describe(table) << "\nsteps:\n" << log;
    }
}

int targetLength(std::mt19937 &rng, int base, int full)
{
    switch (std::uniform_int_distribution<int>(0, 5)(rng)) { // full sections half the time
    case 0: return base;
    case 1: return std::uniform_int_distribution<int>(base + 7, 400)(rng);
    case 2: return std::uniform_int_distribution<int>(500, 900)(rng);
    default: return std::uniform_int_distribution<int>(full, 1021)(rng);
    }
}

class DocumentSequence {
public:
    explicit DocumentSequence(unsigned seed)
        : rng_(seed), bitsRng_(seed ^ 0x5EEDB175u), spanRng_(seed ^ 0x3A5E7u), headerRng_(seed ^ 0x7E4D1u)
    {
        build();
        log_ = "seed " + std::to_string(seed) + "\n";
    }

    void run(Coverage &coverage)
    {
        expectSentMatches(sentBytes(doc_), model_, versions_, log_);
        expectBitsKept();
        for (int k = 0; k < Steps && !::testing::Test::HasFailure(); ++k) {
            step(coverage);
            expectSentMatches(sentBytes(doc_), model_, versions_, log_);
            expectBitsKept();
            if (headerPick(0, 2) == 0) {
                editHeader(coverage);
                expectSentMatches(sentBytes(doc_), model_, versions_, log_);
                expectBitsKept();
            }
        }
    }

private:
    int headerPick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(headerRng_); }

    // "Modify" of a NIT or SDT section header as the item editor makes it: a
    // version typed, the ids of another table of the document typed (the
    // SDT's table_id stays), or both.
    void editHeader(Coverage &coverage)
    {
        const Kind kind = headerPick(0, 1) ? Kind::SDT : Kind::NIT;
        const std::vector<int> sets = presentSets(kind);
        if (sets.empty())
            return;
        const int s = sets[std::size_t(headerPick(0, int(sets.size()) - 1))];
        const int what = headerPick(0, 2); // 0 version, 1 ids, 2 both
        std::vector<TableIds> others;
        if (kind == Kind::NIT)
            others = {{0x40, 1, 0}, {0x41, 2, 0}, {0x40, 3, 0}};
        else
            for (const TableIds &t : std::vector<TableIds>{{0x42, 0x10, 1}, {0x46, 0x20, 1}, {0x46, 0x20, 2}})
                if (t.tableId == headerOf(kind, s).tableId())
                    others.push_back(t);
        const TableIds ids = others[std::size_t(headerPick(0, int(others.size()) - 1))];
        const int version = headerPick(0, 31);
        const int oldBits = headerOf(kind, s).versionByte() & 0x3F;
        const int typedOver = oldBits >> 1;
        const SentTableId left = tableAt(kind, s);
        const TableContent content = contentAt(kind, s);
        auto apply = [&](auto &sec) {
            const auto before = sec;
            if (what != 0) {
                sec.header.bytes[0] = ids.tableId;
                sec.header.bytes[3] = uint8_t(ids.id >> 8);
                sec.header.bytes[4] = uint8_t(ids.id);
                if constexpr (requires { sec.originalNetworkId; })
                    sec.originalNetworkId.set(ids.originalNetworkId);
            }
            if (what != 1)
                writeVersion(sec.header, version);
            NumberDocTablesAfterHeaderEdit(doc_, before, sec);
        };
        TPSISectionSet &set = doc_.sets[std::size_t(s)];
        const int joinedBefore = what == 0 ? 0 : tableSections(kind, tableOfIds(kind, ids));
        if (kind == Kind::NIT)
            apply(set.nit);
        else
            apply(set.sdt);
        const SentTableId joined = tableAt(kind, s);
        log_ += std::string("header of ") + name(kind) + " of set " + std::to_string(s) + ": "
            + (what != 0 ? "ids of " + describe(joined) : std::string()) + (what == 2 ? ", " : "")
            + (what != 1 ? "version " + std::to_string(version) : std::string()) + "\n";
        noteHeaderEdit(versions_, joined, joined == left || joinedBefore > 0, oldBits, what != 1 ? version : -1);
        if (joined != left) {
            ASSERT_TRUE(takeFrom(model_[left], content));
            addTo(model_[joined], content);
            coverage.moved += joinedBefore > 0 && joined != left;
        }
        // A version typed as it stood is no edit of it: a moved section then
        // takes its new table's.
        if (what != 1 && version != typedOver) {
            coverage.versionsTyped += tableSections(kind, joined) > 1;
            expectTypedVersion(sentBytes(doc_), joined, version, log_);
        }
    }

    SentTableId tableOfIds(Kind kind, const TableIds &ids) const
    {
        return {ids.tableId, ids.id, kind == Kind::SDT ? ids.originalNetworkId : uint16_t(0)};
    }
    int tableSections(Kind kind, const SentTableId &table) const
    {
        int n = 0;
        for (int q : presentSets(kind))
            n += tableAt(kind, q) == table;
        return n;
    }

    // Every section present keeps the reserved and flag bits it had when it
    // was first seen (stored, or opened by an add); a deleted one is
    // forgotten.
    void expectBitsKept()
    {
        for (Kind kind : {Kind::NIT, Kind::SDT, Kind::BAT})
            for (int s = 0; s < TPSIDocument::MaxSets; ++s) {
                const auto key = std::make_pair(int(kind), s);
                if (s >= doc_.setCount || headerOf(kind, s).sectionLength() == 0) {
                    bits_.erase(key);
                    continue;
                }
                const QByteArray now = bitsAt(kind, s);
                const auto [it, fresh] = bits_.emplace(key, now);
                if (!fresh) {
                    EXPECT_EQ(now.toHex(' '), it->second.toHex(' '))
                        << name(kind) << " of set " << s << " changed its reserved bits\nsteps:\n" << log_;
                }
            }
    }
    QByteArray bitsAt(Kind kind, int s) const
    {
        const TPSISectionSet &set = doc_.sets[std::size_t(s)];
        return kind == Kind::NIT ? sectionKeptBits(set.nit)
            : kind == Kind::SDT  ? sectionKeptBits(set.sdt)
                                 : sectionKeptBits(set.bat);
    }

    // NIT: networks 1 and 3 share table_id 0x40, network 2 is 0x41. SDT:
    // transport stream 0x20 of networks 1 and 2 share table_id 0x46. BAT:
    // bouquets 0x22 and 0x33.
    void build()
    {
        const std::vector<std::pair<uint8_t, uint16_t>> nits = {{0x40, 1}, {0x41, 2}, {0x40, 3}};
        const std::vector<std::tuple<uint8_t, uint16_t, uint16_t>> sdts = {
            {0x42, 0x10, 1}, {0x46, 0x20, 1}, {0x46, 0x20, 2}};
        const std::vector<uint16_t> bats = {0x22, 0x33};
        int used = 0;
        int batUsed = 0;
        std::map<SentTableId, int> numbers;
        uint16_t id = 1;
        // One document in three has a table in every set, so that it has a
        // middle section to delete; drawn apart, so the other draws stay
        // those of the seed.
        const int spanned = std::uniform_int_distribution<int>(0, 26)(spanRng_);
        const auto spanning = [spanned](Kind kind, int drawn) {
            const int k = kind == Kind::NIT ? 0 : kind == Kind::SDT ? 1 : 2;
            return spanned / 3 == k ? spanned % (kind == Kind::BAT ? 2 : 3) : drawn;
        };
        for (int s = 0; s < TPSIDocument::MaxSets; ++s) {
            TPSISectionSet &set = doc_.sets[std::size_t(s)];
            if (int n = spanning(Kind::NIT, pick(-1, 2)); n >= 0) {
                set.nit = nitOf(nits[std::size_t(n)].first, nits[std::size_t(n)].second, 0, 0);
                fillTo(set.nit, targetLength(rng_, 13, 1015), id);
                randomBits(set.nit, bitsRng_);
                used = s + 1;
            }
            if (int n = spanning(Kind::SDT, pick(-1, 2)); n >= 0) {
                const auto [tid, tsid, onid] = sdts[std::size_t(n)];
                set.sdt = sdtOf(tid, tsid, onid, 0, 0);
                fillTo(set.sdt, targetLength(rng_, 12, 1016), id);
                randomBits(set.sdt, bitsRng_);
                used = s + 1;
            }
            if (int n = spanning(Kind::BAT, pick(-1, 1)); n >= 0) {
                set.bat = batOf(bats[std::size_t(n)], 0, 0);
                fillTo(set.bat, targetLength(rng_, 13, 1015), id);
                randomBits(set.bat, bitsRng_);
                used = batUsed = s + 1;
            }
            id = uint16_t(id + 40);
        }
        doc_.setCount = used;
        doc_.batCount = batUsed;
        numberWhole();
        doc_.cat = cat(1);
        doc_.pat = pat(1);
        doc_.pmts.push_back(pmt(1, 0x100, 1));
        doc_.pmtPids.push_back(0x100);
        for (const auto &set : doc_.sets) {
            if (set.nit.header.sectionLength() > 0)
                addTo(model_[tableOf(set.nit)], contentOf(set.nit));
            if (set.sdt.header.sectionLength() > 0)
                addTo(model_[tableOf(set.sdt)], contentOf(set.sdt));
            if (set.bat.header.sectionLength() > 0)
                addTo(model_[tableOf(set.bat)], contentOf(set.bat));
        }
    }

    // The generated tables start whole: numbered in set order, each with a
    // version and current_next of its own.
    void numberWhole()
    {
        auto number = [](auto sections) {
            std::map<SentTableId, std::vector<SectionHeader<8> *>> tables;
            for (auto *s : sections)
                if (s->header.sectionLength() > 0)
                    tables[tableOf(*s)].push_back(&s->header);
            for (auto &[t, headers] : tables)
                for (std::size_t k = 0; k < headers.size(); ++k) {
                    headers[k]->bytes[6] = uint8_t(k);
                    headers[k]->bytes[7] = uint8_t(headers.size() - 1);
                }
        };
        std::vector<TNITSection *> nits;
        std::vector<TSDTSection *> sdts;
        std::vector<TBATSection *> bats;
        for (auto &set : doc_.sets) {
            nits.push_back(&set.nit);
            sdts.push_back(&set.sdt);
            bats.push_back(&set.bat);
        }
        number(nits);
        number(sdts);
        number(bats);
        giveTablesVersions(nits, headerRng_, versions_);
        giveTablesVersions(sdts, headerRng_, versions_);
        giveTablesVersions(bats, headerRng_, versions_);
    }

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // Sets whose section of `kind` is present.
    std::vector<int> presentSets(Kind kind) const
    {
        std::vector<int> out;
        for (int s = 0; s < doc_.setCount; ++s)
            if (headerOf(kind, s).sectionLength() > 0)
                out.push_back(s);
        return out;
    }
    const SectionHeader<8> &headerOf(Kind kind, int s) const
    {
        const TPSISectionSet &set = doc_.sets[std::size_t(s)];
        return kind == Kind::NIT ? set.nit.header : kind == Kind::SDT ? set.sdt.header : set.bat.header;
    }
    SentTableId tableAt(Kind kind, int s) const
    {
        const TPSISectionSet &set = doc_.sets[std::size_t(s)];
        return kind == Kind::NIT ? tableOf(set.nit) : kind == Kind::SDT ? tableOf(set.sdt) : tableOf(set.bat);
    }
    TableContent contentAt(Kind kind, int s) const
    {
        const TPSISectionSet &set = doc_.sets[std::size_t(s)];
        return kind == Kind::NIT ? contentOf(set.nit) : kind == Kind::SDT ? contentOf(set.sdt) : contentOf(set.bat);
    }

    void step(Coverage &coverage)
    {
        const Kind kind = std::array{Kind::NIT, Kind::SDT, Kind::BAT}[std::size_t(pick(0, 2))];
        const std::vector<int> sets = presentSets(kind);
        if (sets.empty()) {
            log_ += std::string("no ") + name(kind) + " left\n";
            return;
        }
        const int s = sets[std::size_t(pick(0, int(sets.size()) - 1))];
        const int what = pick(0, 9);
        if (what < 3)
            deleteSection(kind, s, coverage);
        else if (what < 7 || kind == Kind::SDT)
            addEntry(kind, s, coverage);
        else
            addLoopDescriptor(kind, s, coverage);
    }

    void deleteSection(Kind kind, int s, Coverage &coverage)
    {
        const SentTableId table = tableAt(kind, s);
        std::vector<int> tableSets;
        for (int q : presentSets(kind))
            if (tableAt(kind, q) == table)
                tableSets.push_back(q);
        const Place place = placeOf(tableSets, s);
        log_ += std::string("delete ") + name(kind) + " of set " + std::to_string(s) + " (" + name(place) + " of "
            + describe(table) + ")\n";
        ASSERT_TRUE(takeFrom(model_[table], contentAt(kind, s)));
        ASSERT_TRUE(DeleteDocSection(doc_, uint32_t(kind) << 28 | uint32_t(s) << 12));
        coverage.deletions.insert({name(kind), name(place)});
    }

    // "Add Service" or "Add Transport Stream" on the section of set s.
    void addEntry(Kind kind, int s, Coverage &coverage)
    {
        const TPSISectionSet &set = doc_.sets[std::size_t(s)];
        const SentTableId table = tableAt(kind, s);
        const uint16_t id = nextId_++;
        const uint16_t second = uint16_t(pick(0, 0xFFFF));
        int at = s;
        int entry = 0;
        int r = 0;
        SentEntry added;
        const QByteArray before = sentBytes(doc_);
        const bool notCurrent = !(headerOf(kind, s).versionByte() & 1);
        MessageLog messages;
        if (kind == Kind::SDT) {
            const uint16_t flags = uint16_t(second & 0x3F);
            r = AddSDTService(doc_, TemplateOf(set.sdt), at, flags, id, entry);
            added = newService(id, flags);
        } else if (kind == Kind::NIT) {
            r = AddNITTransportStream(doc_, TemplateOf(set.nit), at, second, id, entry);
            added = newTransportStream(id, second);
        } else {
            r = AddBATTransportStream(doc_, TemplateOf(set.bat), at, second, id, entry);
            added = newTransportStream(id, second);
        }
        log_ += std::string("add entry ") + std::to_string(id) + " to " + name(kind) + " of set " + std::to_string(s)
            + ": " + std::to_string(r) + " at set " + std::to_string(at) + "\n";
        settle(r >= 0, r == 1, before, messages, coverage, notCurrent);
        if (r >= 0)
            model_[table].entries.insert(added);
    }

    // A network or bouquet descriptor added to the section of set s.
    void addLoopDescriptor(Kind kind, int s, Coverage &coverage)
    {
        const SentTableId table = tableAt(kind, s);
        const int body = pick(40, 255);
        TDescriptorSlot d;
        d.tag = 0x4A;
        d.length = uint8_t(body);
        for (int k = 0; k < body; ++k)
            d.data[std::size_t(k)] = uint8_t(nextId_ + k);
        ++nextId_;
        const QByteArray before = sentBytes(doc_);
        const int sectionsBefore = int(presentSets(kind).size());
        const bool notCurrent = !(headerOf(kind, s).versionByte() & 1);
        MessageLog messages;
        const bool ok = AddDescriptorsToDocument(u"Add", kind == Kind::NIT ? u"NIT" : u"BAT", doc_, 0, d,
                                                 DataRef::sectionOf(s));
        log_ += std::string("add a descriptor of ") + std::to_string(body + 2) + " bytes to " + name(kind)
            + " of set " + std::to_string(s) + ": " + (ok ? "placed" : "refused") + "\n";
        settle(ok, int(presentSets(kind).size()) > sectionsBefore, before, messages, coverage, notCurrent);
        if (ok)
            model_[table].loopDescriptors.insert(
                wireDescriptor(d.tag, QByteArray(reinterpret_cast<const char *>(d.data.data()), d.length))
                    .toStdString());
    }

    // A refused add tells the operator and sends what it sent before.
    void settle(bool placed, bool opened, const QByteArray &before, const MessageLog &messages, Coverage &coverage,
                bool notCurrent)
    {
        if (placed) {
            coverage.opened += opened;
            coverage.openedNotCurrent += opened && notCurrent;
            return;
        }
        ++coverage.refused;
        EXPECT_FALSE(messages.messages.empty()) << "a refusal without a message\n" << log_;
        EXPECT_EQ(sentBytes(doc_), before) << "a refused add changed the document\n" << log_;
    }

    std::mt19937 rng_;
    std::mt19937 bitsRng_; // apart, so the steps drawn stay those of the seed
    std::mt19937 spanRng_; // the same
    std::mt19937 headerRng_; // the same
    std::map<std::pair<int, int>, QByteArray> bits_; // (kind, set)
    TPSIDocument doc_;
    Model model_;
    Versions versions_;
    std::string log_;
    uint16_t nextId_ = 0x6000;
};

class SetSequence {
public:
    explicit SetSequence(unsigned seed) : rng_(seed), headerRng_(seed ^ 0x7E4D1u)
    {
        log_ = "seed " + std::to_string(seed) + "\n";
        // Transport stream 0x20 of networks 1 and 2, and the actual SDT.
        const std::vector<std::tuple<uint8_t, uint16_t, uint16_t>> tables = {
            {0x46, 0x20, 1}, {0x46, 0x20, 2}, {0x42, 0x10, 1}};
        set_.sectionCount = pick(1, 2);
        const int first = pick(0, 2);
        const int second = pick(0, 1) ? first : pick(0, 2);
        for (int k = 0; k < set_.sectionCount; ++k) {
            const auto [tid, tsid, onid] = tables[std::size_t(k == 0 ? first : second)];
            TSDTSection &sec = set_.sections[std::size_t(k)];
            sec = sdtOf(tid, tsid, onid, 0, 0);
            fillTo(sec, targetLength(rng_, 12, 1016), uint16_t(1 + 40 * k));
        }
        if (set_.sectionCount == 2 && tableOf(set_.sections[0]) == tableOf(set_.sections[1])) {
            set_.sections[0].header.bytes[7] = 1;
            set_.sections[1].header.bytes[6] = 1;
            set_.sections[1].header.bytes[7] = 1;
        }
        for (int k = 0; k < set_.sectionCount; ++k)
            addTo(model_[tableOf(set_.sections[std::size_t(k)])], contentOf(set_.sections[std::size_t(k)]));
        giveTablesVersions(std::vector<TSDTSection *>{&set_.sections[0], &set_.sections[1]}, headerRng_, versions_);
    }

    void run(Coverage &coverage)
    {
        expectSentMatches(sentBytes(set_), model_, versions_, log_);
        for (int k = 0; k < Steps && !::testing::Test::HasFailure() && set_.sectionCount > 0; ++k) {
            step(coverage);
            expectSentMatches(sentBytes(set_), model_, versions_, log_);
            if (set_.sectionCount > 0 && headerPick(0, 3) != 0) {
                editHeader(coverage);
                expectSentMatches(sentBytes(set_), model_, versions_, log_);
            }
        }
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    int headerPick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(headerRng_); }

    int tableSections(const SentTableId &table) const
    {
        int n = 0;
        for (int k = 0; k < set_.sectionCount; ++k)
            n += tableOf(set_.sections[std::size_t(k)]) == table;
        return n;
    }

    // "Modify" of a section header: a version typed, the ids of another
    // table with its table_id typed, or both.
    void editHeader(Coverage &coverage)
    {
        const int s = headerPick(0, set_.sectionCount - 1);
        TSDTSection &sec = set_.sections[std::size_t(s)];
        const int what = headerPick(0, 2);
        std::vector<TableIds> others;
        for (const TableIds &t : std::vector<TableIds>{{0x46, 0x20, 1}, {0x46, 0x20, 2}, {0x46, 0x30, 1}, {0x42, 0x10, 1}})
            if (t.tableId == sec.header.tableId())
                others.push_back(t);
        TableIds ids = others[std::size_t(headerPick(0, int(others.size()) - 1))];
        // The other section's table when the edit can join it.
        const TSDTSection &other = set_.sections[std::size_t(1 - s)];
        if (set_.sectionCount == 2 && other.header.tableId() == sec.header.tableId() && tableOf(other) != tableOf(sec))
            ids = {other.header.tableId(), other.header.idField(), other.originalNetworkId.value()};
        const int version = headerPick(0, 31);
        const int oldBits = sec.header.versionByte() & 0x3F;
        const int typedOver = oldBits >> 1;
        const SentTableId left = tableOf(sec);
        const SentTableId target{ids.tableId, ids.id, ids.originalNetworkId};
        const int joinedBefore = what == 0 ? 0 : tableSections(target);
        const TSDTSection before = sec;
        if (what != 0) {
            sec.header.bytes[3] = uint8_t(ids.id >> 8);
            sec.header.bytes[4] = uint8_t(ids.id);
            sec.originalNetworkId.set(ids.originalNetworkId);
        }
        if (what != 1)
            writeVersion(sec.header, version);
        NumberSDTOtherTablesAfterHeaderEdit(set_, before, sec);
        const SentTableId joined = tableOf(sec);
        log_ += "header of section " + std::to_string(s) + ": "
            + (what != 0 ? "ids of " + describe(joined) : std::string()) + (what == 2 ? ", " : "")
            + (what != 1 ? "version " + std::to_string(version) : std::string()) + "\n";
        noteHeaderEdit(versions_, joined, joined == left || joinedBefore > 0, oldBits, what != 1 ? version : -1);
        if (joined != left) {
            ASSERT_TRUE(takeFrom(model_[left], contentOf(sec)));
            addTo(model_[joined], contentOf(sec));
            coverage.moved += joinedBefore > 0;
        }
        if (what != 1 && version != typedOver) {
            coverage.versionsTyped += tableSections(joined) > 1;
            expectTypedVersion(sentBytes(set_), joined, version, log_);
        }
    }

    void step(Coverage &coverage)
    {
        const int s = pick(0, set_.sectionCount - 1);
        TSDTSection &sec = set_.sections[std::size_t(s)];
        const SentTableId table = tableOf(sec);
        if (pick(0, 3) == 0) {
            std::vector<int> tableSections;
            for (int k = 0; k < set_.sectionCount; ++k)
                if (tableOf(set_.sections[std::size_t(k)]) == table)
                    tableSections.push_back(k);
            const Place place = placeOf(tableSections, s);
            log_ += "delete section " + std::to_string(s) + " (" + name(place) + " of " + describe(table) + ")\n";
            ASSERT_TRUE(takeFrom(model_[table], contentOf(sec)));
            ASSERT_TRUE(DeleteSDTOtherSection(set_, 5u << 28 | uint32_t(s) << 12));
            coverage.deletions.insert({"SDT-other", name(place)});
            return;
        }
        const uint16_t id = nextId_++;
        const uint16_t flags = uint16_t(pick(0, 0x3F));
        const int countBefore = set_.sectionCount;
        const QByteArray before = sentBytes(set_);
        MessageLog messages;
        int at = s;
        int entry = 0;
        const bool notCurrent = !(sec.header.versionByte() & 1);
        const int r = AddSDTSetService(set_, TemplateOf(sec), at, flags, id, entry);
        log_ += "add service " + std::to_string(id) + " to section " + std::to_string(s) + ": " + std::to_string(r)
            + " at " + std::to_string(at) + "\n";
        if (r >= 0) {
            model_[table].entries.insert(newService(id, flags));
            coverage.opened += set_.sectionCount > countBefore;
            coverage.openedNotCurrent += set_.sectionCount > countBefore && notCurrent;
        } else {
            ++coverage.refused;
            EXPECT_FALSE(messages.messages.empty()) << log_;
            EXPECT_EQ(sentBytes(set_), before) << "a refused add changed the set\n" << log_;
        }
    }

    std::mt19937 rng_;
    std::mt19937 headerRng_; // apart, so the steps drawn stay those of the seed
    TSDTOtherSet set_;
    Model model_;
    Versions versions_;
    std::string log_;
    uint16_t nextId_ = 0x6000;
};

bool fullRun(int checkedIn) { return testseeds::Count(checkedIn) >= checkedIn; }

} // namespace

TEST(WholeTablesSequence, DocumentTablesStayWholeThroughAddsAndDeletions)
{
    Coverage coverage;
    const int n = testseeds::Count(DocumentSequences);
    for (int k = 0; k < n && !HasFailure(); ++k) {
        DocumentSequence sequence(testseeds::Seed(52000u + unsigned(k)));
        sequence.run(coverage);
    }
    if (!fullRun(DocumentSequences))
        return;
    // The sequences reach what they are for.
    for (const char *kind : {"NIT", "SDT", "BAT"})
        for (const char *place : {"only", "first", "last"})
            EXPECT_TRUE(coverage.deletions.count({kind, place})) << "no deletion of the " << place << " " << kind;
    bool middle = false;
    for (const char *kind : {"NIT", "SDT", "BAT"})
        middle = middle || coverage.deletions.count({kind, "middle"});
    EXPECT_TRUE(middle) << "no deletion of a middle section";
    EXPECT_GE(coverage.opened, 20);
    EXPECT_GE(coverage.refused, 1);
    EXPECT_GE(coverage.versionsTyped, 10);
    EXPECT_GE(coverage.moved, 10);
    EXPECT_GE(coverage.openedNotCurrent, 3);
}

TEST(WholeTablesSequence, SdtOtherSetTablesStayWholeThroughAddsAndDeletions)
{
    Coverage coverage;
    const int n = testseeds::Count(SetSequences);
    for (int k = 0; k < n && !HasFailure(); ++k) {
        SetSequence sequence(testseeds::Seed(52500u + unsigned(k)));
        sequence.run(coverage);
    }
    if (!fullRun(SetSequences))
        return;
    for (const char *place : {"only", "first", "last"})
        EXPECT_TRUE(coverage.deletions.count({"SDT-other", place})) << "no deletion of the " << place << " section";
    // Ten or more at most offsets; one in two hundred tried drew nine.
    EXPECT_GE(coverage.opened, 5);
    EXPECT_GE(coverage.versionsTyped, 5);
    // Two sections at most: two joins or more at forty offsets tried.
    EXPECT_GE(coverage.moved, 1);
    EXPECT_GE(coverage.openedNotCurrent, 1);
}
