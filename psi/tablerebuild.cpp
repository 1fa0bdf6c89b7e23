/*
 * Turns an edited tree view back into NIT, SDT, PMT or CAT section records. RebuildTableFromTree
 * picks the rebuild by array type, and rebuildFromNode runs it on a copy of the array that
 * replaces the original only on success. The rebuilds walk the tree in display order, look up the
 * record behind a node in the untouched source array and write the result with freshly summed loop
 * and section lengths. For NIT and SDT a Placement notes which slots were read and written;
 * vacated slots have to be marked before the sections are numbered. Limits show a message and come
 * back as false.
 */
#include "psi/tablerebuild.h"

#include "psi/psidocumenttables.h"
#include "psi/psimessages.h"
#include "psi/sectionbuild.h"
#include "psi/tabletree.h"

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace psi {

namespace R = rebuildtext;
namespace S = PSINodeState;

namespace {

using Slot = std::pair<int, int>; // section index, inner index

// A refusal: its message has been shown.
bool refuse(const char *title, const char *text, int number)
{
    showMessage({MessageStyle::Information, QString::fromLatin1(title),
                 QString::fromLatin1(text) + QString::number(number)});
    // The constant false lets a caller show the message and fail in one statement, "return
    // refuse(...)".
    return false;
}

// Stops the rebuild when a node has no record behind it; going on would drop the item from the
// table without a word.
bool recordMissing(const WorkingTable &table)
{
    showMessage({MessageStyle::Information, TableKeyOf(table), QString::fromLatin1(treeedittext::ErrorInPSI)});
    return false;
}

PsiTreeNode *findImage(PsiTreeNode &n, int image)
{
    // The node is tested before its children, so a match hides matches further down in its own
    // branch.
    if (n.image == image)
        return &n;
    for (auto &c : n.children)
        if (PsiTreeNode *found = findImage(*c, image))
            return found;
    return nullptr;
}

// The first node of the tree (depth first) with the image.
PsiTreeNode *firstWithImage(PsiTree &view, int image)
{
    for (auto &c : view.top.children)
        if (PsiTreeNode *found = findImage(*c, image))
            return found;
    return nullptr;
}

// Counts the nodes below `n`, not `n` itself: a top holding one node with two children gives 3.
int countNodes(const PsiTreeNode &n)
{
    int count = 0;
    for (const auto &c : n.children)
        count += 1 + countNodes(*c);
    return count;
}

std::unique_ptr<PsiTreeNode> cloneNode(const PsiTreeNode &n, PsiTreeNode *parent)
{
    auto copy = std::make_unique<PsiTreeNode>();
    copy->text = n.text;
    copy->image = n.image;
    copy->state = n.state;
    copy->ref = n.ref;
    copy->owned = n.owned;
    copy->expanded = n.expanded;
    // The parent has to be the copy; with the old parent, a move inside the cloned tree would
    // reach into the tree it was cloned from.
    copy->parent = parent;
    for (const auto &c : n.children)
        copy->children.push_back(cloneNode(*c, copy.get()));
    return copy;
}

void cloneInto(const PsiTree &from, PsiTree &to)
{
    // Adds to whatever `to` already holds, so the caller passes a new tree.
    for (const auto &c : from.top.children)
        to.top.children.push_back(cloneNode(*c, &to.top));
}

void adopt(PsiTree &view, PsiTree &scratch)
{
    // Only the first level needs its parent set again, because it pointed at the top of the
    // scratch tree, which soon goes away. Deeper nodes keep their addresses through the swap, so
    // their parent pointers stay right. The old nodes end up in `scratch` and go with it.
    std::swap(view.top.children, scratch.top.children);
    for (auto &c : view.top.children)
        c->parent = &view.top;
}

// A rebuilt length keeps the reserved and flag bits above it as stored.
void setLoopLength(Be16 &field, int len) { field.setLow12(static_cast<uint16_t>(len)); }

// The same for section_length; a slot that held no section (length 0) takes
// the bits of a new section.
template <std::size_t N>
void setSectionLength(SectionHeader<N> &h, int len, int newSectionBits)
{
    // The stored length has to be read before it is overwritten, as it alone tells an empty slot
    // from a section. The callers pass 0xF for NIT and SDT and 0xB for PMT and CAT, whose second
    // flag bit is 0 in the standard.
    if (h.sectionLength() == 0)
        h.setLengthAndFlags(len, newSectionBits);
    else
        h.setSectionLength(static_cast<uint16_t>(len));
}

// Which slots got a section in this rebuild and which were read from the
// array: a slot read from and not written to has been vacated.
struct Placement {
    // The next section index to fill, for the actual (0) and the other (1) sub-table.
    std::array<int, 2> counter{0, 0};
    std::set<Slot> received;
    std::set<Slot> sources;

    void note(const PsiTreeNode &sectionNode, Slot target)
    {
        // A node that owns its record was not read from the array, so it vacates nothing. Example:
        // of actual sections 0, 1 and 2 the node of 1 is gone. Node 0 goes to slot 0 and node 2 to
        // slot 1, so the sources are {0, 2} and the received slots {0, 1}, and slot 2 is marked
        // unused.
        received.insert(target);
        if (!sectionNode.owned && sectionNode.ref.target == DataRef::Target::Section)
            sources.insert({sectionNode.ref.section, sectionNode.ref.inner});
    }
    template <class Array>
    void markVacated(Array &result) const
    {
        // The signs are tested before the casts to an unsigned index, and the inner size too,
        // since an element may hold fewer than two sub-tables.
        for (const Slot &s : sources)
            if (!received.count(s) && s.first >= 0 && std::size_t(s.first) < result.size() && s.second >= 0
                && std::size_t(s.second) < result[std::size_t(s.first)].size())
                result[std::size_t(s.first)][std::size_t(s.second)].header.markUnused();
    }
};

// Numbers every table of the array whole in the order its sections are sent
// (the actual slots, then the other ones): a sub-table may hold sections of
// several tables once a table id extension was edited, and a section that is
// not sent takes no number.
template <class Section, class Array>
void numberSentTablesWhole(Array &result)
{
    // One running index covers both sub-tables: with 3 slots, q = 4 is section 1 (4 % 3) of the
    // other one (4 / 3). An empty array gives no turn of the loop, so the remainder by zero is
    // never reached.
    const int slotCount = int(result.size());
    Section unsent; // section_length 0: a member of no table
    auto pick = [&](int q) -> Section & {
        auto &pair = result[std::size_t(q % slotCount)];
        const std::size_t inner = std::size_t(q / slotCount);
        return pair.size() > inner && IsSentSection(pair[inner]) ? pair[inner] : unsent;
    };
    // The keys are gathered first and each kept once, so a table spread over several slots is
    // numbered in a single pass.
    std::vector<docparts::TableKey> keys;
    for (int q = 0; q < 2 * slotCount; ++q)
        if (docparts::isPresent(pick(q)) && std::ranges::find(keys, docparts::TableKeyOf(pick(q))) == keys.end())
            keys.push_back(docparts::TableKeyOf(pick(q)));
    for (const docparts::TableKey &key : keys)
        docparts::NumberTableWhole(pick, 2 * slotCount, key);
}

// A refusal message with its number, shown when a limit is passed.
struct Refusal {
    const char *title;
    const char *text;
    // Only shown. The length checks compare with MaxSectionLength or PMTRunningLimit, while the
    // message carries a Reported... constant.
    int number;

    bool show() const { return refuse(title, text, number); }
};

// Appends the descriptor behind a child node to `list` and its size to
// `length`; refuses once the list holds `limit` descriptors or `tooLong()`.
template <class List, class TooLong>
bool appendDescriptor(const WorkingTable &table, const PsiTreeNode &node, List &list, int &length, int limit,
                      const Refusal &tooMany, TooLong tooLong, const Refusal &lengthLimit)
{
    const TDescriptorSlot *d = NodeDescriptor(table, node);
    if (!d)
        return recordMissing(table);
    // The item is added before the limits are tested, because `tooLong` reads `length` through a
    // reference and must see the new sum. A refusal therefore leaves `list` and `length` changed,
    // which is harmless only as the callers then give up the whole working copy.
    list.push_back(*d);
    length += d->wireSize();
    // Reaching `limit` already refuses, so a list that passes holds at most limit - 1 descriptors.
    if (int(list.size()) >= limit)
        return tooMany.show();
    if (tooLong())
        return lengthLimit.show();
    return true;
}

// The limits of one kind of loop entry with their messages. Both counts refuse when reached, not
// when passed.
struct EntryLimits {
    int descriptors;
    Refusal tooManyDescriptors;
    Refusal tooLong;
    int entries;
    Refusal tooManyEntries;
};

// One loop entry rebuilt from its node: its record with the descriptors under
// the node and their loop length, appended to `out`. `tooLong(loop)` says when
// the section would pass its limit.
template <class Entry, class Entries, class TooLong>
bool rebuildLoopEntry(const WorkingTable &table, PsiTreeNode &node, const Entry *rec, Be16 Entry::*loopLength,
                      const EntryLimits &limits, TooLong tooLong, Entries &out)
{
    if (!rec)
        return recordMissing(table);
    // Starting from a copy of the record keeps its ids, types and flags; only the descriptors and
    // their loop length are made anew.
    Entry entry = *rec;
    entry.descriptors.clear();
    int loop = 0;
    for (auto &c : node.children) {
        if (IsValueLine(*c))
            continue;
        if (!appendDescriptor(table, *c, entry.descriptors, loop, limits.descriptors, limits.tooManyDescriptors,
                              [&] { return tooLong(loop); }, limits.tooLong))
            return false;
    }
    setLoopLength(entry.*loopLength, loop);
    out.push_back(entry);
    // Tested after the append, so the entry that brings the loop to `entries` is the one refused.
    if (int(out.size()) >= limits.entries)
        return limits.tooManyEntries.show();
    return true;
}

// ---- NIT -------------------------------------------------------------------

bool rebuildTransportStream(NITArray &source, const WorkingTable &table, PsiTreeNode &node, int sectionSoFar,
                            TNITSection &out)
{
    static constexpr EntryLimits limits{
        R::NITStreamDescriptors,
        {R::TitleNITTS, R::DescriptorExceedMaxItemLimit, R::NITStreamDescriptors},
        {R::TitleNIT, R::ExceedLengthLimit, R::ReportedSectionLimit},
        R::NITTransportStreams,
        {R::TitleNITSpaced, R::TransportStreamExceedMaxItemLimit, R::NITTransportStreams},
    };
    // The 6 is the fixed part of a transport stream entry: two ids and the length field, 2 bytes
    // each. With 13 bytes so far and 20 bytes of descriptors the section would come to 39. The
    // test runs only when a descriptor is added.
    return rebuildLoopEntry(
        table, node, NodeTransportStream(source, node), &TNITTransportStream::transportDescriptorsLength, limits,
        [&](int loop) { return sectionSoFar + loop + 6 > MaxSectionLength; }, out.transportStreams);
}

bool rebuildNITSection(NITArray &source, const WorkingTable &table, PsiTreeNode &node, TNITSection &out)
{
    out.networkDescriptors.clear();
    out.transportStreams.clear();
    // Both loops are summed apart, as each has its own length field. The 13 added to them below is
    // the rest that section_length counts: 9 bytes from network_id through the two loop lengths,
    // and 4 of CRC.
    int network = 0;
    int streams = 0;
    for (auto &c : node.children) {
        if (IsValueLine(*c))
            continue;
        if (c->image == PsiImage::Entry) {
            // The size before the call is the index of the entry the call appends, whose written
            // length is read back for the sum.
            const std::size_t before = out.transportStreams.size();
            if (!rebuildTransportStream(source, table, *c, 13 + network + streams, out))
                return false;
            streams += out.transportStreams[before].transportDescriptorsLength.low12() + 6;
            continue;
        }
        if (!appendDescriptor(
                table, *c, out.networkDescriptors, network, R::NITNetworkDescriptors,
                {R::TitleNITSpaced, R::DescriptorExceedMaxItemLimitSpaced, R::NITNetworkDescriptors},
                [&] { return 13 + network + streams > MaxSectionLength; },
                {R::TitleNIT, R::ExceedLengthLimit, R::ReportedSectionLimit}))
            return false;
    }
    // Transport streams without descriptors are never checked above.
    if (13 + network + streams > MaxSectionLength)
        return refuse(R::TitleNIT, R::ExceedLengthLimit, R::ReportedSectionLimit);
    setLoopLength(out.networkDescriptorsLength, network);
    setLoopLength(out.transportStreamLoopLength, streams);
    setSectionLength(out.header, 13 + network + streams, 0xF);
    return true;
}

bool rebuildNIT(PsiTreeNode &port, NITArray &source, NITArray &result)
{
    const WorkingTable table{&source};
    Placement place;
    for (auto &t : port.children) {
        // Table id 0x40 is the NIT of the actual network; any other id counts as the other
        // sub-table.
        const int inner = S::low(t->state) == 0x40 ? 0 : 1;
        for (auto &s : t->children) {
            if (s->image != PsiImage::NITSection)
                continue;
            const TNITSection *rec = NodeNITSection(source, *s);
            if (!rec)
                return recordMissing(table);
            // A section goes to the next free index in tree order, not to its old one, so gaps
            // left by deleted nodes close up.
            const int n = place.counter[std::size_t(inner)];
            TNITSection &out = nitSubTable(result, std::size_t(n), std::size_t(inner));
            // `rec` is looked up through `source` while `out` lies in `result`, a separate copy;
            // writing slot n cannot spoil a section that is read later.
            out = *rec;
            if (!rebuildNITSection(source, table, *s, out))
                return false;
            place.note(*s, {n, inner});
            ++place.counter[std::size_t(inner)];
        }
    }
    // Has to come before the numbering, so that a slot whose section moved elsewhere takes no
    // number.
    place.markVacated(result);
    numberSentTablesWhole<TNITSection>(result);
    return true;
}

// ---- SDT -------------------------------------------------------------------

// The last SDT section node after `s` under `t`.
PsiTreeNode *lastSectionAfter(PsiTreeNode &t, int index)
{
    // Searches from the end and stops above `index`; null means that no section node follows.
    for (int i = t.childCount() - 1; i > index; --i)
        if (t.child(i)->image == PsiImage::SDTSection)
            return t.child(i);
    return nullptr;
}

// The services from `first` on continue in the next section: the last
// section node after S under T, or a new section opened for them.
bool spill(PsiTree &view, PsiTreeNode &port, PsiTreeNode &t, PsiTreeNode &s, int sIndex, int first,
           const TSDTSection &rec, int inner, int n, SDTArray &result)
{
    // The destination comes after S under T, so the loop in rebuildSDT reaches it later and
    // rebuilds it with the services moved here.
    PsiTreeNode *dest = lastSectionAfter(t, sIndex);
    if (!dest) {
        const uint8_t tid = rec.header.tableId();
        // The new section takes the table id, id field and original_network_id of the full one, so
        // it continues the same table.
        if (!NewTableSection(result, tid, n + 1, rec.header.idField(), rec.originalNetworkId.value()))
            return false;
        // The node gets a copy of its own, independent of the slot in `result`, which is written
        // again when the walk reaches the node.
        auto record = std::make_unique<TSDTSection>(result[std::size_t(n + 1)][std::size_t(inner)]);
        dest = AddSDTSectionNode(std::move(record), *view.top.firstChild(), int(S::low(port.state)), 4);
        if (!dest)
            return false;
        // a same-id table node before T: keep the walk reaching it
        if (dest->parent != &t && !MoveTreeNode(u"Cut", 3, t, *dest))
            return false;
    }
    // Goes backwards so that taking a child away does not shift those still to move: with 5
    // children and `first` 2, the order is 4, 3, 2.
    for (int m = s.childCount() - 1; m >= first; --m)
        if (!MoveTreeNode(u"Cut", 3, *dest, *s.child(m)))
            return false;
    return true;
}

bool rebuildSDT(PsiTree &view, PsiTreeNode &port, SDTArray &source, SDTArray &result)
{
    const WorkingTable table{&source};
    Placement place;
    for (int ti = 0; ti < port.childCount(); ++ti) {
        PsiTreeNode &t = *port.child(ti);
        // Walks by index and reads childCount() on each turn, because spill() may add a section
        // node under T during the loop.
        for (int si = 0; si < t.childCount(); ++si) {
            PsiTreeNode &s = *t.child(si);
            if (s.image != PsiImage::SDTSection)
                continue;
            const TSDTSection *rec = NodeSDTSection(source, s);
            if (!rec)
                return recordMissing(table);
            // The sub-table follows the record's table id, not the tree node: 0x42 is the SDT of
            // the actual transport stream.
            const int inner = rec->header.tableId() == 0x42 ? 0 : 1;
            const int n = place.counter[std::size_t(inner)];
            const TSDTSection header = *rec;
            TSDTSection out = header;
            out.services.clear();
            // The 12 bytes section_length counts without services: 8 from transport_stream_id to
            // the reserved byte after original_network_id, and 4 of CRC.
            int running = 12;
            for (int j = 0; j < s.childCount(); ++j) {
                PsiTreeNode &node = *s.child(j);
                if (node.image != PsiImage::Entry)
                    continue;
                const TSDTService *sv = NodeService(source, node);
                if (!sv)
                    return recordMissing(table);
                TSDTService service = *sv;
                service.descriptors.clear();
                int loop = 0;
                for (auto &c : node.children) {
                    if (IsValueLine(*c))
                        continue;
                    const TDescriptorSlot *d = NodeDescriptor(table, *c);
                    if (!d)
                        return recordMissing(table);
                    // A full list ends the collecting; the count test after the loop then judges
                    // the size reached.
                    if (!service.descriptors.push_back(*d))
                        break;
                    loop += d->wireSize();
                }
                if (int(service.descriptors.size()) >= R::SDTServiceDescriptors)
                    return refuse(R::TitleSDT, R::DescriptorExceedMaxItemLimitSpaced, R::SDTServiceDescriptors);
                // A service has 5 fixed bytes: service_id, the EIT flags byte, and the status and
                // length word. With 30 bytes of descriptors the first service takes `running` from
                // 12 to 47. A service that does not fit is not split but moves on whole.
                if (running + loop + 5 > MaxSectionLength) {
                    // Tested before anything moves: section n + 1 has to lie within the allowed
                    // number of sections.
                    if (n + 1 >= R::SDTSections)
                        return refuse(R::TitleSDTSection, R::ExceedMaxItemLimit, R::SDTSections);
                    if (!spill(view, port, t, s, si, j, header, inner, n, result))
                        return false;
                    // Service j and those after it now belong to the next section; this one closes
                    // with the services before j.
                    break;
                }
                // Sets the low 12 bits only, so running_status and the scrambling flag above them
                // survive.
                service.statusAndLength.setLow12(static_cast<uint16_t>(loop));
                out.services.push_back(service);
                running += loop + 5;
                if (int(out.services.size()) >= R::SDTServices)
                    return refuse(R::TitleSDTSpaced, R::TransportStreamExceedMaxItemLimit, R::SDTServices);
            }
            setSectionLength(out.header, running, 0xF);
            // The slot is fetched only now, as spill() may have added a section to `result`, and a
            // reference taken earlier might no longer hold.
            sdtSubTable(result, std::size_t(n), std::size_t(inner)) = std::move(out);
            place.note(s, {n, inner});
            ++place.counter[std::size_t(inner)];
        }
    }
    place.markVacated(result);
    numberSentTablesWhole<TSDTSection>(result);
    return true;
}

// ---- PMT -------------------------------------------------------------------

bool rebuildStream(PMTArray &source, const WorkingTable &table, PsiTreeNode &node, int running, TPMTSection &out)
{
    static constexpr EntryLimits limits{
        R::PMTStreamDescriptors,
        {R::TitlePMTSpaced, R::StreamDescriptorExceedMaxItemLimit, R::PMTStreamDescriptors},
        {R::TitlePMT, R::ExceedLengthLimitTight, R::ReportedPMTLimit},
        R::PMTStreams,
        {R::TitlePMTSpaced, R::TransportStreamExceedMaxItemLimitTight, R::PMTStreams},
    };
    // `running` does not yet contain this stream, so its own descriptors are not weighed here; the
    // final sum in rebuildProgram covers them.
    return rebuildLoopEntry(
        table, node, NodeStream(source, node), &TPMTStream::esInfoLength, limits,
        [&](int) { return running > R::PMTRunningLimit; }, out.streams);
}

bool rebuildProgram(PMTArray &source, const WorkingTable &table, PsiTreeNode &program, TPMTSection &out)
{
    out.programDescriptors.clear();
    out.streams.clear();
    // The 13 bytes besides the loops: 9 from program_number through program_info_length, and 4 of
    // CRC. Program descriptors of 6 bytes and one stream with 10 give running 13 + 10 + 5 = 28,
    // info 6 and a section_length of 34.
    int running = 13;
    int info = 0;
    for (auto &c : program.children) {
        if (IsValueLine(*c))
            continue;
        // A device table draws a stream with the picture of its type (50
        // video, 52 audio, 54 other); each of them is a stream, never a
        // program descriptor.
        if (IsStreamNode(*c)) {
            if (!rebuildStream(source, table, *c, running, out))
                return false;
            // The 5 is the fixed part of a stream entry: stream_type, the PID word and
            // ES_info_length.
            running += out.streams.back().esInfoLength.low12() + 5;
            continue;
        }
        if (!appendDescriptor(
                table, *c, out.programDescriptors, info, R::PMTProgramDescriptors,
                {R::TitlePMTSpaced, R::DescriptorExceedMaxItemLimitSpaced, R::PMTProgramDescriptors},
                [&] { return running > R::PMTRunningLimit; },
                {R::TitlePMT, R::ExceedLengthLimitTight, R::ReportedPMTLimit}))
            return false;
    }
    // The running check sees completed streams only; a section never passes 1021.
    if (running + info > MaxSectionLength)
        return refuse(R::TitlePMT, R::ExceedLengthLimitTight, R::ReportedPMTLimit);
    // Sets the four reserved bits above program_info_length for a slot that held no section. It
    // must run before setSectionLength, after which the length is no longer 0.
    if (out.header.sectionLength() == 0)
        out.header.bytes[10] = 0xF0;
    out.setProgramInfoLength(static_cast<uint16_t>(info));
    setSectionLength(out.header, running + info, 0xB);
    // Byte 6 is section_number, which is 0 in a PMT because a program's map fits one section.
    out.header.bytes[6] = 0;
    return true;
}

// Each program node goes back into the element it was built from (an added
// program is appended); elements whose program node was deleted are marked
// unused, so no program's header ends up over another's streams.
bool rebuildPMT(PsiTreeNode &port, PMTArray &source, PMTArray &result)
{
    const WorkingTable table{&source};
    // Only the first node under the port holds programs; without it the array stays as it is.
    PsiTreeNode *programs = port.firstChild();
    if (!programs)
        return true;
    std::vector<bool> covered(source.size(), false);
    for (auto &p : programs->children) {
        if (p->image != PsiImage::PMTProgram)
            continue;
        const TPMTSection *rec = NodePMTSection(source, *p);
        if (!rec)
            return recordMissing(table);
        TPMTSection out = *rec;
        if (!rebuildProgram(source, table, *p, out))
            return false;
        // `result` starts as a copy of `source` and grows only at its end, so the section index in
        // a node's ref names the same element in both.
        if (p->owned) {
            result.push_back(std::move(out));
        } else {
            covered[std::size_t(p->ref.section)] = true;
            result[std::size_t(p->ref.section)] = std::move(out);
        }
    }
    // Runs over the size of `source`, so appended programs are left out; empty slots are passed
    // over as there is nothing to mark.
    for (std::size_t i = 0; i < source.size(); ++i)
        if (!covered[i] && source[i].header.sectionLength() != 0)
            result[i].header.markUnused();
    return true;
}

// ---- CAT -------------------------------------------------------------------

bool rebuildCAT(PsiTreeNode &section, CATArray &source, CATArray &result)
{
    const WorkingTable table{&source};
    if (result.empty() && !NewTableSection(result, 0x01, 0))
        return false;
    TCATSection &cat = result.front();
    // Back to the bare 9 bytes (5 of header after the length, 4 of CRC), since AppendTableItem
    // adds to the stored length: descriptors of 6 and 8 bytes make it 15, then 23.
    setSectionLength(cat.header, 9, 0xB);
    cat.descriptors.clear();
    for (auto &c : section.children) {
        if (IsValueLine(*c))
            continue;
        // Read from `source`, which still has the descriptors just cleared in `result`.
        const TDescriptorSlot *d = NodeDescriptor(table, *c);
        if (!d)
            return recordMissing(table);
        if (!AppendTableItem(LocCAT, *d, result, int(cat.descriptors.size())))
            return false;
    }
    return true;
}

// Rebuilds a copy of the array from the first node with `image` and hands
// it back only when that succeeded. Without such a node the array stays as
// it is, or is emptied when `emptyWithoutNode`.
template <typename Array, typename Rebuild>
bool rebuildFromNode(PsiTree &view, int image, Array &array, bool emptyWithoutNode, Rebuild rebuild)
{
    PsiTreeNode *node = firstWithImage(view, image);
    // The nodes refer to records in `array`, so that has to stay unchanged until the rebuild is
    // done; all writing goes to the copy.
    Array result = array;
    if (!node && emptyWithoutNode)
        result.clear();
    else if (node && !rebuild(*node, array, result))
        return false;
    array = std::move(result);
    return true;
}

} // namespace

bool RebuildNITFromTree(PsiTree &view, NITArray &array)
{
    return rebuildFromNode(view, PsiImage::Port, array, false, rebuildNIT);
}

bool RebuildSDTFromTree(PsiTree &view, SDTArray &array)
{
    // The SDT rebuild may move service nodes and add a section node, so it works on a clone; a
    // refusal halfway leaves the visible tree as it was.
    PsiTree scratch;
    cloneInto(view, scratch);
    auto rebuild = [&](PsiTreeNode &port, SDTArray &source, SDTArray &result) {
        return rebuildSDT(scratch, port, source, result);
    };
    // The port has to be looked up in the clone, or the moves would hit nodes of `view`.
    if (!rebuildFromNode(scratch, PsiImage::Port, array, false, rebuild))
        return false;
    adopt(view, scratch);
    return true;
}

bool RebuildPMTFromTree(PsiTree &view, PMTArray &array)
{
    return rebuildFromNode(view, PsiImage::Port, array, false, rebuildPMT);
}

bool RebuildCATFromTree(PsiTree &view, CATArray &array)
{
    // Unlike the other tables, a CAT whose section node is gone is emptied rather than kept.
    return rebuildFromNode(view, PsiImage::CATSection, array, true, rebuildCAT);
}

bool RebuildTableFromTree(PsiTree &view, const WorkingTable &table)
{
    // The top itself is not counted. A tree with fewer than two nodes, or a CAT with two at most,
    // is taken as empty: the array is cleared and no rebuild runs.
    const int nodes = countNodes(view.top);
    const bool cat = std::holds_alternative<CATArray *>(table);
    if (nodes < 2 || (cat && nodes <= 2)) {
        std::visit([](auto *a) { a->clear(); }, table);
        return true;
    }
    const bool done = std::visit(
        [&](auto *a) {
            using A = std::remove_pointer_t<decltype(a)>;
            if constexpr (std::is_same_v<A, CATArray>)
                return RebuildCATFromTree(view, *a);
            else if constexpr (std::is_same_v<A, SDTArray>)
                return RebuildSDTFromTree(view, *a);
            else if constexpr (std::is_same_v<A, NITArray>)
                return RebuildNITFromTree(view, *a);
            else
                return RebuildPMTFromTree(view, *a);
        },
        table);
    if (!done)
        return false;
    // Reached only after success, when the array already holds the rebuilt records; a refusal
    // returns earlier and leaves the node data in place.
    if (PsiTreeNode *first = view.top.firstChild())
        FreeTreeData(TableKeyOf(table), *first, !cat);
    return true;
}

// Inserts a descriptor into the first CAT record. All checks come before the first write, so a
// refusal leaves the record unchanged. An empty array or a bad index gives false without a
// message, and a code other than LocCAT does nothing and gives true.
bool AppendTableItem(PSILocationCode code, const TDescriptorSlot &d, CATArray &array, int slotIndex)
{
    if (code != LocCAT)
        return true;
    if (array.empty())
        return false;
    TCATSection &cat = array.front();
    // Tested before the insert, so the loop can hold the full CATDescriptors, unlike the lists
    // filled by appendDescriptor.
    if (int(cat.descriptors.size()) >= R::CATDescriptors)
        return refuse(R::TitleCATSpaced, R::DescriptorExceedMaxItemLimitSpaced, R::CATDescriptors);
    const int len = cat.header.sectionLength() + d.wireSize();
    if (len > MaxSectionLength)
        return refuse(R::TitleCAT, R::ExceedLengthLimitTight, R::ReportedSectionLimit);
    // An index equal to the count is allowed and appends.
    if (slotIndex < 0 || std::size_t(slotIndex) > cat.descriptors.size())
        return false;
    cat.descriptors.insert(std::size_t(slotIndex), d);
    cat.header.setSectionLength(static_cast<uint16_t>(len));
    return true;
}

} // namespace psi
