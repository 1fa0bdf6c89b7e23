// Generated sections with random reserved and flag bits, edited by
// generated descriptor adds and deletions and section header edits (a
// version typed, now and then another table id extension): in a device
// window's table array (PMT, NIT, SDT, CAT; the edits on the tree, section
// and table nodes, then OK) and in the PSI document (PMT program and stream
// loops, NIT, SDT, BAT and CAT loops, NIT and SDT headers).
// Every section must keep each reserved and flag bit it was stored with
// (support/reservedbits.h reads them from the records).

#include "psi/psidocument.h"
#include "psi/psidocumentadd.h"
#include "psi/psitreeedit.h"
#include "psi/tablerebuild.h"
#include "psi/tabletree.h"

#include "support/psifixtures.h"
#include "support/reservedbits.h"
#include "support/treeeditfixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <variant>

#include "tests/support/seeds.h"

using namespace psi;
using namespace psitest;

namespace {
namespace reservedbits_sequence_test {

// Both totals go through testseeds::Count, which gives the number really run. With 120 device
// sequences the kind k % 4 gives each of the four arrays 30.
constexpr int DeviceSequences = 120;
constexpr int DocumentSequences = 120;

// Both ends are included, so callers that draw an index pass size - 1. An empty container would
// give hi = -1, below lo, which the distribution does not allow; callers must rule that out first.
int pick(std::mt19937 &rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// A small descriptor of a tag the tables' trees show as generic.
TDescriptorSlot smallDescriptor(std::mt19937 &rng)
{
    TDescriptorSlot d;
    d.tag = uint8_t(pick(rng, 0x80, 0xFE));
    // Length 0 is drawn too, so a descriptor takes from 2 to 10 bytes in its section, tag and
    // length byte included.
    d.length = uint8_t(pick(rng, 0, 8));
    for (int k = 0; k < d.length; ++k)
        d.data[std::size_t(k)] = uint8_t(pick(rng, 0, 255));
    return d;
}

// ---- Device arrays ------------------------------------------------------------------

using AnyArray = std::variant<PMTArray, NITArray, SDTArray, CATArray>;

// The fixtures give well-formed sections, then randomBits changes bits in them before they are
// stored. What the sequence later compares is therefore the state after randomBits, not the
// fixture's usual bits.
AnyArray generatedArray(std::mt19937 &rng, int which)
{
    switch (which) {
    case 0: {
        PMTArray a;
        // Counts down, so three programs are stored as 3, 2, 1, with 0x130, 0x120 and 0x110 as the
        // second argument.
        for (int p = pick(rng, 1, 3); p > 0; --p) {
            a.push_back(pmt(uint16_t(p), uint16_t(0x100 + 0x10 * p), pick(rng, 0, 3), pick(rng, 0, 2)));
            randomBits(a.back(), rng);
        }
        return a;
    }
    case 1: {
        NITArray a;
        for (int q = 0, n = pick(rng, 1, 2); q < n; ++q) {
            TNITSection s = nit(0x40, 1, uint8_t(q), pick(rng, 0, 3));
            // Byte 7 is last_section_number. Each section of the table carries the same one: with
            // n = 2, sections 0 and 1 both say 1.
            s.header.bytes[7] = uint8_t(n - 1);
            randomBits(s, rng);
            nitSubTable(a, std::size_t(q), 0) = s;
        }
        return a;
    }
    case 2: {
        SDTArray a;
        for (int q = 0, n = pick(rng, 1, 2); q < n; ++q) {
            // At least one service, unlike the streams of a PMT, which may be none: collectHolders
            // takes no SDT section node, so without a service there would be nothing to edit and
            // the sequence would fail.
            TSDTSection s = sdt(0x42, 1, uint8_t(q), pick(rng, 1, 3));
            s.header.bytes[7] = uint8_t(n - 1);
            randomBits(s, rng);
            sdtSubTable(a, std::size_t(q), 0) = s;
        }
        return a;
    }
    default: {
        CATArray a{cat(pick(rng, 0, 3))};
        randomBits(a[0], rng);
        return a;
    }
    }
}

// Every stored section's bits, in array order.
template <class Array>
std::vector<QByteArray> bitsOf(const Array &a)
{
    std::vector<QByteArray> out;
    for (const auto &element : a) {
        // PMT and CAT arrays hold sections directly and their elements have a header; the elements
        // of NIT and SDT arrays are containers of sections and take the other branch.
        if constexpr (requires { element.header; }) {
            out.push_back(keptBits(element));
        } else {
            // Slots with a section_length of 0 hold no section and are left out, so the result has
            // one item for each section in use and its size shows whether an edit gained or lost
            // one.
            for (std::size_t inner = 0; inner < element.size(); ++inner)
                if (element[inner].header.sectionLength() != 0)
                    out.push_back(keptBits(element[inner]));
        }
    }
    return out;
}

// DisplayDeviceTable takes a PID source for a PMT array. Overload resolution prefers this plain
// function to the template below for a PMTArray, so callers can write shown(view, a) for each
// array type.
PsiTreeNode &shown(PsiTree &view, PMTArray &a) { return DisplayDeviceTable(view, &a, 0, PMTPidSource{}); }
template <class A>
PsiTreeNode &shown(PsiTree &view, A &a)
{
    return DisplayDeviceTable(view, &a, 0);
}

// A node that holds descriptors, and the level of an edit of one of them.
struct Holder {
    PsiTreeNode *node;
    // SectionDescriptor for a section's own loop, EntryDescriptor for the loop of a stream or
    // entry. Adding and deleting in that loop use the same level.
    TreeItemLevel level;
};

// Walks the tree from n downwards, a node before its children. The pointers collected lead into
// the tree itself, so the list is good only until the next edit.
void collectHolders(PsiTreeNode &n, std::vector<Holder> &out)
{
    // A NIT table node and the section nodes below it share one image. Only a node whose parent
    // has the same image is a section and takes network descriptors; the table node above it does
    // not. The top node may have no parent, hence the null test.
    const bool sectionUnderTable = n.parent && n.parent->image == n.image;
    if (n.image == PsiImage::PMTProgram || n.image == PsiImage::CATSection
        || (n.image == PsiImage::NITSection && sectionUnderTable))
        out.push_back({&n, TreeItemLevel::SectionDescriptor});
    else if (n.image == PsiImage::Entry || IsStreamNode(n))
        out.push_back({&n, TreeItemLevel::EntryDescriptor});
    for (auto &c : n.children)
        collectHolders(*c, out);
}

// Meant for the direct children of a Holder, where descriptors stand beside value lines, streams
// and entries. It rules those three out and takes whatever is left as a descriptor, so it would
// not do as a test on just any node.
bool isDescriptorNode(const PsiTreeNode &n)
{
    return !IsValueLine(n) && !IsStreamNode(n) && n.image != PsiImage::Entry;
}

// A version typed into a section header, and one time in three another table
// id extension (a version byte's reserved bits and current_next stay).
template <class Section>
void typeHeader(Section &s, std::mt19937 &rng)
{
    // The version is in bits 1 to 5, and the shift binds tighter than the |. A byte 0x1F given
    // version 3 becomes 0x01 | 0x06 = 0x07: the reserved bits stay 00 and current_next stays 1.
    s.header.bytes[5] = uint8_t((s.header.bytes[5] & 0xC1) | pick(rng, 0, 31) << 1);
    // Only the low byte of the id is typed. The document's SDTs start with ids 1 to 3, so the new
    // id may be the one already there or that of another set.
    if (pick(rng, 0, 2) == 0)
        s.header.bytes[4] = uint8_t(pick(rng, 1, 3));
}

// "Modify" of a NIT or SDT table or section node's header.
template <class Array>
void modifyAHeader(Array &a, PsiTree &view, std::mt19937 &rng, std::string &log)
{
    // For PMT and CAT arrays the body compiles to nothing, and the call draws no number from rng.
    if constexpr (std::is_same_v<Array, NITArray> || std::is_same_v<Array, SDTArray>) {
        constexpr bool isNit = std::is_same_v<Array, NITArray>;
        std::vector<PsiTreeNode *> nodes;
        // A std::function, because the lambda calls itself by name, which an auto variable does
        // not allow inside its own initialiser.
        const std::function<void(PsiTreeNode &)> collect = [&](PsiTreeNode &n) {
            // Table and section nodes carry the same image, so either may be drawn, and the lookup
            // below must find a record for both.
            if (n.image == (isNit ? PsiImage::NITSection : PsiImage::SDTSection))
                nodes.push_back(&n);
            for (auto &c : n.children)
                collect(*c);
        };
        collect(view.top);
        if (nodes.empty())
            return;
        PsiTreeNode &node = *nodes[std::size_t(pick(rng, 0, int(nodes.size()) - 1))];
        // The two lookups return pointers to different section types. In a lambda, if constexpr
        // leaves just one return statement, so the type can be deduced.
        auto *rec = [&] {
            if constexpr (isNit)
                return NodeNITSection(a, node);
            else
                return NodeSDTSection(a, node);
        }();
        ASSERT_TRUE(rec) << log;
        // The edit is made on a copy, so the stored record is unchanged until Modify is given the
        // new one.
        auto changed = *rec;
        typeHeader(changed, rng);
        // Logged before the step is run, so that a failing assertion prints that step as the last
        // line.
        log += "modify the header of \"" + node.text.toStdString() + "\"\n";
        ASSERT_TRUE(OperateTreeItem(u"Modify", &a, OwnedRecord{changed}, node, 0, TreeItemLevel::Section)) << log;
    }
}

template <class Array>
void runDeviceSequence(Array &a, std::mt19937 &rng, std::mt19937 &headerRng, std::string &log)
{
    // Read before the tree is built. The edits work on the tree and the array, then
    // RebuildTableFromTree stands for OK, and only after it are the bits read again and compared.
    const std::vector<QByteArray> stored = bitsOf(a);
    PsiTree view;
    shown(view, a);
    for (int k = 0, edits = pick(rng, 1, 4); k < edits; ++k) {
        if (pick(headerRng, 0, 2) == 0) {
            modifyAHeader(a, view, headerRng, log);
            // A failed ASSERT leaves only the function it stands in, so the caller has to look for
            // the failure and stop as well.
            if (::testing::Test::HasFatalFailure())
                return;
        }
        // Collected anew for each edit, since the one before may have added or removed nodes.
        std::vector<Holder> holders;
        collectHolders(view.top, holders);
        ASSERT_FALSE(holders.empty()) << log;
        const Holder h = holders[std::size_t(pick(rng, 0, int(holders.size()) - 1))];
        std::vector<PsiTreeNode *> descriptors;
        for (auto &c : h.node->children)
            if (isDescriptorNode(*c))
                descriptors.push_back(c.get());
        // A holder without descriptors always gets an add, so a delete has something to take.
        // Otherwise the two are equally likely. The coin is drawn only if there is a descriptor,
        // which matters for repeating a seed.
        if (descriptors.empty() || pick(rng, 0, 1) == 0) {
            log += "add under \"" + h.node->text.toStdString() + "\"\n";
            ASSERT_TRUE(OperateTreeItem(u"Add", &a, OwnedRecord{smallDescriptor(rng)}, *h.node, 0, h.level)) << log;
        } else {
            PsiTreeNode *d = descriptors[std::size_t(pick(rng, 0, int(descriptors.size()) - 1))];
            log += "delete \"" + d->text.toStdString() + "\" under \"" + h.node->text.toStdString() + "\"\n";
            // An add names the holder, a delete names the descriptor's own node and has no record
            // to pass; the level is that of the loop in both.
            ASSERT_TRUE(OperateTreeItem(u"Delete", &a, std::nullopt, *d, 0, h.level)) << log;
        }
    }
    MessageLog messages;
    ASSERT_TRUE(RebuildTableFromTree(view, &a)) << log;
    const std::vector<QByteArray> kept = bitsOf(a);
    // Must stop the test if the sizes differ, because the loop below indexes stored by the size of
    // kept. The loop itself uses EXPECT, so every section that changed is reported.
    ASSERT_EQ(kept.size(), stored.size()) << log;
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i].toHex(' '), stored[i].toHex(' ')) << "section " << i << "\n" << log;
}

TEST(ReservedBitsSequence, DeviceArraysKeepTheirBitsThroughDescriptorEditsAndOk)
{
    const int n = testseeds::Count(DeviceSequences);
    // Stops after the first sequence that fails, so the output holds the log of one seed.
    for (int k = 0; k < n && !HasFailure(); ++k) {
        const unsigned seed = testseeds::Seed(54000u + unsigned(k));
        std::mt19937 rng(seed);
        std::mt19937 headerRng(seed ^ 0x7E4D1u); // apart, so the steps drawn stay those of the seed
        // The kind of array comes from k and not from the seed, so repeating a sequence takes the
        // same k % 4 as well as the seed.
        AnyArray array = generatedArray(rng, k % 4);
        std::string log = "seed " + std::to_string(seed) + "\n";
        std::visit([&](auto &a) { runDeviceSequence(a, rng, headerRng, log); }, array);
    }
}

// ---- The PSI document -----------------------------------------------------------------

class DocumentSequence {
public:
    explicit DocumentSequence(unsigned seed) : rng_(seed), headerRng_(seed ^ 0x7E4D1u)
    {
        log_ = "seed " + std::to_string(seed) + "\n";
    }

    // Unlike the device arrays, the document is edited directly and needs no OK, so the bits are
    // compared after each step. The last line of the log is then the step that broke them.
    void run()
    {
        build();
        const std::vector<QByteArray> stored = bits();
        for (int k = 0, steps = pick(rng_, 1, 8); k < steps; ++k) {
            // The bits must still be equal after this edit, so keptBits can't include the version
            // or the table id extension, which it changes.
            if (pick(headerRng_, 0, 2) == 0)
                modifyAHeader();
            step();
            if (::testing::Test::HasFatalFailure())
                return;
            const std::vector<QByteArray> kept = bits();
            ASSERT_EQ(kept.size(), stored.size()) << log_;
            for (std::size_t i = 0; i < kept.size(); ++i)
                ASSERT_EQ(kept[i].toHex(' '), stored[i].toHex(' ')) << "section " << i << "\n" << log_;
        }
    }

private:
    void build()
    {
        doc_.setCount = pick(rng_, 1, 3);
        // As many BATs as sets, so that one set index drawn in anyLoop is good for the NIT, the
        // SDT and the BAT.
        doc_.batCount = doc_.setCount;
        for (int s = 0; s < doc_.setCount; ++s) {
            TPSISectionSet &set = doc_.sets[std::size_t(s)];
            // One transport stream at least, and likewise one service and one PMT stream below:
            // anyLoop draws an entry from 0 to size - 1. The steps add and delete descriptors
            // only, so this stays true for the whole run.
            set.nit = nit(0x40, uint16_t(1 + s), 0, pick(rng_, 1, 2));
            randomBits(set.nit, rng_);
            set.sdt = sdt(0x42, uint16_t(1 + s), 0, pick(rng_, 1, 2));
            randomBits(set.sdt, rng_);
            // The BAT is built as a NIT with table id 0x4A and copied over field by field, as the
            // two have the same layout. The length fields come along, so they need no new
            // calculation.
            TNITSection bat = nit(0x4A, uint16_t(0x20 + s), 0, pick(rng_, 1, 2));
            set.bat.header = bat.header;
            set.bat.bouquetDescriptorsLength = bat.networkDescriptorsLength;
            for (const auto &d : bat.networkDescriptors)
                set.bat.bouquetDescriptors.push_back(d);
            set.bat.transportStreamLoopLength = bat.transportStreamLoopLength;
            for (const auto &t : bat.transportStreams)
                set.bat.transportStreams.push_back(t);
            randomBits(set.bat, rng_);
        }
        doc_.cat = cat(pick(rng_, 1, 2));
        randomBits(doc_.cat, rng_);
        const int programs = pick(rng_, 1, 3);
        doc_.pat = pat(programs);
        for (int p = 0; p < programs; ++p) {
            doc_.pmts.push_back(pmt(uint16_t(p + 1), uint16_t(0x100 + p), pick(rng_, 1, 3), pick(rng_, 1, 2)));
            randomBits(doc_.pmts.back(), rng_);
            // Kept index for index with pmts: the third PMT is program 3 on PID 0x102.
            doc_.pmtPids.push_back(uint16_t(0x100 + p));
        }
    }

    // The order is fixed: NIT, SDT and BAT of each set, the CAT, then the PMTs. With two sets,
    // "section 6" in a failure message is the CAT and 7 the first PMT.
    std::vector<QByteArray> bits() const
    {
        std::vector<QByteArray> out;
        for (int s = 0; s < doc_.setCount; ++s) {
            const TPSISectionSet &set = doc_.sets[std::size_t(s)];
            out.push_back(keptBits(set.nit));
            out.push_back(keptBits(set.sdt));
            out.push_back(keptBits(set.bat));
        }
        out.push_back(keptBits(doc_.cat));
        for (const TPMTSection &p : doc_.pmts)
            out.push_back(keptBits(p));
        return out;
    }

    // A loop of the document: its location kind, item key, owner (set or
    // PMT) and entry (-1: the section's own loop).
    struct Loop {
        int kind;
        const char16_t *key;
        int owner;
        int entry;
    };

    Loop anyLoop()
    {
        const int set = pick(rng_, 0, doc_.setCount - 1);
        const TPSISectionSet &s = doc_.sets[std::size_t(set)];
        const int program = pick(rng_, 0, int(doc_.pmts.size()) - 1);
        switch (pick(rng_, 0, 7)) {
        case 0: return {LocNITNetwork, u"NIT", set, -1};
        case 1: return {LocNITTransportStream, u"TransportStream", set, pick(rng_, 0, int(s.nit.transportStreams.size()) - 1)};
        case 2: {
            // The document's SDT takes descriptors in its first two sections only.
            const int sdtSet = std::min(set, 1);
            // Counted in the section really used: a drawn set 2 becomes 1, and its own service
            // count could give an entry that set 1 lacks.
            const int services = int(doc_.sets[std::size_t(sdtSet)].sdt.services.size());
            return {LocSDTService, u"ServiceID", sdtSet, pick(rng_, 0, services - 1)};
        }
        case 3: return {LocBATBouquet, u"BAT", set, -1};
        case 4: return {LocBATTransportStream, u"BatTransportStream", set, pick(rng_, 0, int(s.bat.transportStreams.size()) - 1)};
        case 5: return {LocCAT, u"CAT", 0, -1};
        case 6: return {LocPMTProgram, u"PMT", program, -1};
        default:
            return {LocPMTStream, u"PMTTS", program, pick(rng_, 0, int(doc_.pmts[std::size_t(program)].streams.size()) - 1)};
        }
    }

    int descriptorCount(const Loop &l) const
    {
        // For the two PMT kinds owner is a PMT index, so this reference is bound but not read
        // there. Likewise entry is -1 for a section's own loop, and only the cases of an entry's
        // loop may index with it.
        const auto &set = doc_.sets[std::size_t(l.owner)];
        switch (l.kind) {
        case LocNITNetwork: return int(set.nit.networkDescriptors.size());
        case LocNITTransportStream: return int(set.nit.transportStreams[std::size_t(l.entry)].descriptors.size());
        case LocSDTService: return int(set.sdt.services[std::size_t(l.entry)].descriptors.size());
        case LocBATBouquet: return int(set.bat.bouquetDescriptors.size());
        case LocBATTransportStream: return int(set.bat.transportStreams[std::size_t(l.entry)].descriptors.size());
        case LocCAT: return int(doc_.cat.descriptors.size());
        case LocPMTProgram: return int(doc_.pmts[std::size_t(l.owner)].programDescriptors.size());
        default:
            return int(doc_.pmts[std::size_t(l.owner)].streams[std::size_t(l.entry)].descriptors.size());
        }
    }

    void step()
    {
        const Loop l = anyLoop();
        const int count = descriptorCount(l);
        const std::string where = "loop kind " + std::to_string(l.kind) + " of " + std::to_string(l.owner) + " entry "
            + std::to_string(l.entry);
        if (count > 0 && pick(rng_, 0, 1) == 0) {
            const int d = pick(rng_, 0, count - 1);
            log_ += "delete descriptor " + std::to_string(d) + " of " + where + "\n";
            // unsigned(-1) would have every bit set, so a section's own loop is packed with entry
            // 0; the kind already tells it from an entry's loop.
            const uint32_t state = PSINodeState::pack(unsigned(l.kind), unsigned(std::max(l.entry, 0)),
                                                      unsigned(l.owner), unsigned(d), 0x80);
            ASSERT_TRUE(DeleteDocDescriptor(doc_, state, d)) << log_;
            return;
        }
        log_ += "add a descriptor to " + where + "\n";
        const DataRef ref = l.entry < 0 ? DataRef::sectionOf(l.owner) : DataRef::loopEntry(l.owner, -1, l.entry);
        // Has to exist before the add to catch its messages. The result is kept in a variable so
        // that they reach the log before the assertion prints it.
        MessageLog messages;
        const bool added = AddDescriptorsToDocument(u"Add", l.key, doc_, 0, smallDescriptor(rng_), ref);
        for (const Message &m : messages.messages)
            log_ += "  message: " + m.title.toStdString() + ": " + m.text.toStdString() + "\n";
        ASSERT_TRUE(added) << log_;
    }

    // A NIT or SDT section header edited in the item editor.
    void modifyAHeader()
    {
        const int set = pick(headerRng_, 0, doc_.setCount - 1);
        TPSISectionSet &s = doc_.sets[std::size_t(set)];
        log_ += "modify the header of set " + std::to_string(set) + "'s ";
        if (pick(headerRng_, 0, 1) == 0) {
            log_ += "NIT\n";
            // typeHeader changes the document's section in place, and the numbering needs the
            // section as it was as well as the new one.
            const TNITSection before = s.nit;
            typeHeader(s.nit, headerRng_);
            NumberDocTablesAfterHeaderEdit(doc_, before, s.nit);
        } else {
            log_ += "SDT\n";
            const TSDTSection before = s.sdt;
            typeHeader(s.sdt, headerRng_);
            NumberDocTablesAfterHeaderEdit(doc_, before, s.sdt);
        }
    }

    std::mt19937 rng_;
    std::mt19937 headerRng_; // apart, so the steps drawn stay those of the seed
    TPSIDocument doc_;
    std::string log_;
};

TEST(ReservedBitsSequence, DocumentSectionsKeepTheirBitsThroughDescriptorAddsAndDeletions)
{
    const int n = testseeds::Count(DocumentSequences);
    for (int k = 0; k < n && !HasFailure(); ++k) {
        // A new document for each seed. The numbers start at 54500, so 120 sequences share none
        // with the device test's 54000 to 54119.
        DocumentSequence s(testseeds::Seed(54500u + unsigned(k)));
        s.run();
    }
}

} // namespace reservedbits_sequence_test
} // namespace
