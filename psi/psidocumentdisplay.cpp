/*
 * Draws the PSI document, or a set of SDT sections, as a tree of captioned nodes. DispPSIDocument
 * empties the view and lets one function per table hang its group under the root, for the tables
 * that the filter names. DisplaySDTTree draws a set of SDT sections either alone or beside what
 * the view already holds. Nodes that stand for an item carry a packed state word and a DataRef,
 * which lead back to its section, entry or descriptor. These hold indexes, not pointers, so a tree
 * drawn before items were added or removed may name the wrong ones.
 */
#include "psi/psidocumentdisplay.h"

#include "psi/descriptordecoder.h"
#include "psi/documenttreeparts.h"
#include "psi/psidocumentadd.h"
#include "psi/tabletree.h"

#include <algorithm>

namespace psi {

namespace {

using namespace documenttree;
using text::L;
namespace T = treetext;

// Captions of this tree alone.
namespace doccap {
const QString PsiSi = QStringLiteral("PSI/SI");
const QString PatGroup = QStringLiteral("PAT (PID=0[0x00])");
const QString SdtActualGroup = QStringLiteral("SDT_Actual(PID=17[0x11])");
// This is also the text by which removeSdtOtherGroups finds its nodes, so the groups drawn by
// DisplaySDTTree must go on using this same constant.
const QString SdtOtherGroup = QStringLiteral("SDT_Other(PID=17[0x11])");
const QString SdtActualTableDoc = QStringLiteral("Table ID=0x42( Current Transport Stream )");
// A reference binds without reading the other caption, so it does not matter which of the two is
// initialised first.
const QString &SdtActualTableSet = documenttree::cap::SdtActualTable;
const QString PmtTable = QStringLiteral("Table ID=0x02");
} // namespace doccap

// kind is 1 for NIT, 2 for CAT, 4 for PAT, 5 for SDT, 6 for PMT and 7 for BAT, the numbers the
// document editing uses as location kinds. low holds the table_id of a section; in the PAT it is 1
// for a program line and 0 otherwise.
quint32 pack(unsigned kind, unsigned entry, unsigned owner, unsigned position, unsigned low)
{
    return PSINodeState::pack(kind, entry, owner, position, low);
}

DataRef patEntryRef(int e) { return {DataRef::Target::PATProgram, 0, -1, e}; }

// The NIT entry is drawn inside the table node, while the programs stand beside that node in the
// group. Entries numbered 0xFFFE and 0xFFFF have no PMT and draw nothing.
void addPat(const TPSIDocument &doc, PsiTreeNode &root)
{
    const TPATSection &pat = doc.pat;
    if (!isPresent(pat))
        return;
    const quint32 st = pack(4, 0, 0, 0, 0);
    // The returned references stay valid while siblings are added, because a node holds its
    // children by pointer.
    PsiTreeNode &group = root.add(doccap::PatGroup, PicGroup, st);
    PsiTreeNode &table = group.add(tableIdText(pat.header.tableId()), PicPat, st, DataRef::sectionOf(0));
    table.add(L(T::EdSectionLength) + dec(pat.header.sectionLength()), PicValue);
    for (std::size_t e = 0; e < pat.programs.size(); ++e) {
        const uint16_t number = pat.programs[e].programNumber.value();
        const uint16_t pid = pat.programs[e].pid.low13();
        // pos is the index in programs, not the line in the tree, as undrawn entries count too.
        // The DataRef repeats it because the four position bits of the state cannot name an entry
        // past 15.
        const auto pos = static_cast<unsigned>(e);
        if (number == 0)
            table.add(QStringLiteral("NIT Table ( ProgNo=0,NIT PID=") + PidText(pid) + QStringLiteral(")"),
                      PicNitEntry, pack(4, 0, 0, pos, 0), patEntryRef(static_cast<int>(e)));
        else if (IsPMTProgramNumber(number))
            group.add(L(T::Program) + dec(number) + L(T::PMTPidOpen) + PidText(pid)
                          + QStringLiteral(")"),
                      PicProgram, pack(4, 0, 0, pos, 1), patEntryRef(static_cast<int>(e)));
    }
}

void addPmts(const TPSIDocument &doc, PsiTreeNode &root, const QString &filter, const ProgressSink &progress)
{
    const int n = doc.pmtCount();
    if (n == 0)
        return;
    // The number in the caption is pmtCount, so it includes records that the loop skips as not
    // present.
    PsiTreeNode &group = root.add(QStringLiteral("PMT (") + dec(n) + QStringLiteral(" ") + QStringLiteral("Programe")
                                      + QStringLiteral(")"),
                                  PicGroup);
    // The second test keeps the index inside pmts should it hold fewer records than pmtCount says.
    for (int i = 0; i < n && static_cast<std::size_t>(i) < doc.pmts.size(); ++i) {
        // The value climbs from 0.4 and stays below 1.0, which DispPSIDocument reports at the end.
        // For 4 PMTs, i = 2 gives 0.4 + 1.2 / 4 = 0.7. Since 0.6 * i comes first, the division is
        // done in floating point and does not truncate.
        if (progress)
            progress(L(T::InitDisp), filter, 0.4 + 0.6 * i / n);
        const TPMTSection &pmt = doc.pmts[static_cast<std::size_t>(i)];
        if (!isPresent(pmt))
            continue;
        const quint32 st = pack(6, 0, static_cast<unsigned>(i), 0, 2);
        const DataRef ref = DataRef::sectionOf(i);
        // The stored word has three reserved bits above the 13 bits of the PID: 0xE100 becomes
        // 0x0100.
        const uint16_t pmtPid = doc.pmtPids[static_cast<std::size_t>(i)] & 0x1FFF;
        PsiTreeNode &program = group.add(L(T::Program) + dec(pmt.header.idField())
                                             + L(T::PMTPidOpen) + PidText(pmtPid) + QStringLiteral(")"),
                                         PicPmt, st, ref);
        PsiTreeNode &table = program.add(doccap::PmtTable, PicPmt, st, ref);
        table.add(L(T::SectionLength) + dec(pmt.header.sectionLength()), PicValue);
        table.add(L(T::PCRPid) + PidText(pmt.pcrPid()), PicValue);
        table.add(L(T::VersionNumber) + dec(versionOf(pmt.header.versionByte())), PicValue);
        descriptorsToTree(pmt.programDescriptors, table, 6, i, i, -1);
        for (std::size_t s = 0; s < pmt.streams.size(); ++s) {
            const int si = static_cast<int>(s);
            PsiTreeNode &stream = AddStreamNode(pmt.streams[s], table, si, 6, i, DataRef::loopEntry(i, -1, si));
            // The kind turns from 6 to 12 because these descriptors sit in a stream's loop and not
            // in the program's. One number carries both indexes, the PMT in the low eight bits and
            // the stream above them: PMT 2 and stream 3 give 2 + 768 = 770.
            descriptorsToTree(pmt.streams[s].descriptors, stream, 12, i + si * 256, i, si);
        }
    }
}

// Sets whose section is present and whose table_id no earlier one has.
template <typename Pick, typename Present>
std::vector<int> firstOfEachTableId(const TPSIDocument &doc, Pick pick, Present isPresent)
{
    std::vector<int> firsts;
    for (int p = 0; p < usedSets(doc); ++p) {
        const auto &sec = pick(p);
        if (!isPresent(sec))
            continue;
        // Comparing with the sets already taken is enough, since they hold every table_id met so
        // far. Table_ids 0x40, 0x41, 0x40 in sets 0 to 2 give the sets 0 and 1.
        const bool seen = std::any_of(firsts.begin(), firsts.end(),
                                      [&](int q) { return pick(q).header.tableId() == sec.header.tableId(); });
        if (!seen)
            firsts.push_back(p);
    }
    return firsts;
}

// Draws one group per table_id. The outer loop finds the first set that has it, the inner one
// gathers all sections with that table_id under the same table node.
void addNit(const TPSIDocument &doc, PsiTreeNode &root)
{
    // The spelled out return type matters: without it the lambda would return a copy of the whole
    // section at every call.
    auto pick = [&](int p) -> const TNITSection & { return doc.sets[static_cast<std::size_t>(p)].nit; };
    auto isPresentNit = [](const TNITSection &s) { return isPresent(s); };
    for (int p : firstOfEachTableId(doc, pick, isPresentNit)) {
        const TNITSection &first = pick(p);
        const uint8_t tid = first.header.tableId();
        const quint32 st = pack(1, 0, static_cast<unsigned>(p), 0, tid);
        PsiTreeNode &group = root.add(cap::NitGroup, PicGroup, st);
        PsiTreeNode &table = group.add(tid == 0x40 ? cap::NitActualTable : tableIdText(tid), PicNit, st,
                                       DataRef::sectionOf(p));
        // Network id and version are read from the first section alone and stand for all sections
        // of this table_id.
        table.add(L(T::NetworkId) + HexText(first.header.idField(), 4), PicValue,
                  PSINodeState::None, DataRef::sectionOf(p));
        table.add(L(T::VersionNumber) + dec(versionOf(first.header.versionByte())), PicValue,
                  PSINodeState::None, DataRef::sectionOf(p));
        for (int q = 0; q < usedSets(doc); ++q) {
            const TNITSection &sec = pick(q);
            if (!isPresent(sec) || sec.header.tableId() != tid)
                continue;
            // The number in the caption is the set's, so there can be gaps: sections in sets 0 and
            // 2 appear as Section1 and Section3.
            PsiTreeNode &node = table.add(QStringLiteral("Section") + dec(q + 1), PicNit,
                                          pack(1, 0, static_cast<unsigned>(q), 0, tid), DataRef::sectionOf(q));
            node.add(L(T::SectionLength) + dec(sec.header.sectionLength()), PicValue,
                     PSINodeState::SectionLengthLine);
            descriptorsToTree(sec.networkDescriptors, node, 1, q, q, -1);
            for (std::size_t r = 0; r < sec.transportStreams.size(); ++r) {
                const int ri = static_cast<int>(r);
                PsiTreeNode &ts = AddTransportStreamNode(sec.transportStreams[r], node, ri, 1, q,
                                                         DataRef::loopEntry(q, -1, ri));
                // Kind 3 marks a transport stream's loop, as against 1 for the network's own. An
                // edit started from such a node finds its loop by this number.
                descriptorsToTree(sec.transportStreams[r].descriptors, ts, 3, q + ri * 256, q, ri);
            }
        }
    }
}

void addSdt(const TPSIDocument &doc, PsiTreeNode &root)
{
    auto pick = [&](int p) -> const TSDTSection & { return doc.sets[static_cast<std::size_t>(p)].sdt; };
    // This local test takes the place of the general isPresent within the function. A complete SDT
    // section without services has a section_length of 12, 8 bytes of fixed fields and 4 of CRC,
    // so it is still shown, while anything shorter is not.
    auto isPresent = [](const TSDTSection &s) { return s.header.sectionLength() > 11; };
    for (int p : firstOfEachTableId(doc, pick, isPresent)) {
        const TSDTSection &first = pick(p);
        const uint8_t tid = first.header.tableId();
        const quint32 st = pack(5, 0, static_cast<unsigned>(p), 0, tid);
        const DataRef ref = DataRef::sectionOf(p);
        PsiTreeNode &group = root.add(cap::SdtGroup, PicGroup, st, ref);
        // Only 0x42 has a caption of its own; any other table_id, such as 0x46 for other transport
        // streams, is spelled by tableIdText.
        PsiTreeNode &table = group.add(tid == 0x42 ? doccap::SdtActualTableDoc : tableIdText(tid), PicSdt, st, ref);
        table.add(TsAndNetworkIdsText(first.header.idField(), first.originalNetworkId.value()), PicValue, PSINodeState::None, ref);
        table.add(L(T::VersionNumberLower) + dec(versionOf(first.header.versionByte())), PicValue,
                  PSINodeState::None, ref);
        for (int q = 0; q < usedSets(doc); ++q) {
            const TSDTSection &sec = pick(q);
            if (!isPresent(sec) || sec.header.tableId() != tid)
                continue;
            PsiTreeNode &node = table.add(QStringLiteral("Section") + dec(q + 1), PicSdt,
                                          pack(5, 0, static_cast<unsigned>(q), 0, tid), DataRef::sectionOf(q));
            node.add(L(T::SectionLength) + dec(sec.header.sectionLength()), PicValue);
            for (std::size_t i = 0; i < sec.services.size(); ++i) {
                const int ii = static_cast<int>(i);
                PsiTreeNode &sv = AddServiceNode(sec.services[i], node, ii, 5, q, DataRef::loopEntry(q, -1, ii));
                descriptorsToTree(sec.services[i].descriptors, sv, 5, q + ii * 256, q, ii);
            }
        }
    }
}

void addCat(const TPSIDocument &doc, PsiTreeNode &root)
{
    const TCATSection &cat = doc.cat;
    if (!isPresent(cat))
        return;
    const quint32 st = pack(2, 0, 0, 0, cat.header.tableId());
    const DataRef ref = DataRef::sectionOf(0);
    PsiTreeNode &group = root.add(cap::CatGroup, PicGroup, st, ref);
    PsiTreeNode &table = group.add(tableIdText(cat.header.tableId()), PicCat, st, ref);
    table.add(L(T::VersionNumberLower) + dec(versionOf(cat.header.versionByte())), PicValue,
              PSINodeState::None, ref);
    // The length and the descriptors hang on the group, beside the table node, which holds only
    // the version.
    group.add(L(T::SectionLength) + dec(cat.header.sectionLength()), PicValue);
    descriptorsToTree(cat.descriptors, group, 2, 0, 0, -1);
}

void addBat(const TPSIDocument &doc, PsiTreeNode &root)
{
    const TBATSection &bat = doc.sets[0].bat;
    if (usedSets(doc) == 0 || !isPresent(bat))
        return;
    const quint32 st = pack(7, 0, 0, 0, bat.header.tableId());
    const DataRef ref = DataRef::sectionOf(0);
    PsiTreeNode &group = root.add(cap::BatGroup, PicGroup, st);
    PsiTreeNode &table = group.add(tableIdText(bat.header.tableId()), PicBat, st, ref);
    table.add(QStringLiteral("Bouquet ID=0x") + HexText(bat.header.idField(), 4), PicValue, PSINodeState::None, ref);
    table.add(L(T::VersionNumber) + dec(versionOf(bat.header.versionByte())), PicValue,
              PSINodeState::None, ref);
    table.add(L(T::SectionLength) + dec(bat.header.sectionLength()), PicValue);
    // The bouquet's own descriptors go to the group, while the transport streams further down go
    // to the table node.
    descriptorsToTree(bat.bouquetDescriptors, group, 7, 0, 0, -1);
    // Only the low 12 bits of the word are the length. An empty loop gets no line.
    if (bat.transportStreamLoopLength.low12() != 0)
        table.add(QStringLiteral("Transport Stream Loop Length=") + dec(bat.transportStreamLoopLength.low12()),
                  PicValue);
    for (std::size_t r = 0; r < bat.transportStreams.size(); ++r) {
        const TNITTransportStream &t = bat.transportStreams[r];
        const int ri = static_cast<int>(r);
        // Set 0 is the one drawn, so the owner is 0, and the combined index below is the entry
        // part alone: transport stream 2 gives 512.
        PsiTreeNode &ts = table.add(TsAndNetworkIdsText(t.transportStreamId.value(), t.originalNetworkId.value()), PicEntry,
                                    pack(7, static_cast<unsigned>(r), 0, 0, 0), DataRef::loopEntry(0, -1, ri));
        ts.add(L(T::EdTransportStreamDescriptorLength) + dec(t.transportDescriptorsLength.low12()),
               PicValue);
        descriptorsToTree(t.descriptors, ts, 11, ri * 256, 0, ri);
    }
}

// The comparison is exact, case included. A filter that is neither All nor one of the table names
// leaves only the root.
bool shows(const QString &filter, const char *table)
{
    return filter == QLatin1String("All") || filter == QLatin1String(table);
}

// First node, in tree order, whose caption contains `text`.
PsiTreeNode *findContaining(PsiTreeNode &node, const QString &text)
{
    // A child is tested before its own children, and the node passed in is not tested itself. A
    // result therefore has a parent, which removeSdtOtherGroups relies on.
    for (const auto &c : node.children) {
        if (c->text.contains(text))
            return c.get();
        if (PsiTreeNode *found = findContaining(*c, text))
            return found;
    }
    return nullptr;
}

// A group with children takes two passes, one to empty it and one to remove it, so 129 passes
// clear 64 such groups and leave one to find nothing more. The search starts from the top each
// time, so no pointer to a removed node is kept.
void removeSdtOtherGroups(PsiTree &view)
{
    for (int pass = 0; pass < 129; ++pass) {
        PsiTreeNode *node = findContaining(view.top, doccap::SdtOtherGroup);
        if (!node)
            return;
        if (node->childCount() > 0)
            node->children.clear();
        else
            node->parent->remove(node);
    }
}

} // namespace

// Replaces whatever the view held. The calls below fix the order of the groups in the tree,
// whichever tables the filter lets through.
void DispPSIDocument(const TPSIDocument *doc, PsiTree &view, const QString &filter, const ProgressSink &progress)
{
    view.top.children.clear();
    PsiTreeNode &root = view.top.add(doccap::PsiSi, PicRoot, PSINodeState::None, DataRef::tableArray());
    // A null doc, or one with neither a set in use nor a PMT, leaves the bare root.
    if (doc && (doc->setCount > 0 || doc->pmtCount() > 0)) {
        if (shows(filter, "PAT"))
            addPat(*doc, root);
        if (shows(filter, "PMT"))
            addPmts(*doc, root, filter, progress);
        if (shows(filter, "NIT"))
            addNit(*doc, root);
        if (shows(filter, "SDT"))
            addSdt(*doc, root);
        if (shows(filter, "CAT"))
            addCat(*doc, root);
        if (shows(filter, "BAT"))
            addBat(*doc, root);
    }
    root.expanded = true;
    // Sent for an empty document as well, so whoever shows the progress gets an end in each case.
    if (progress)
        progress(QStringLiteral("Free"), filter, 1.0);
}

// The overload with one argument does the adding, and when it fails the view stays as it was. The
// redraw for QAMSection leaves the CAT as the only table in the view, because DispPSIDocument
// clears first.
bool AddDocumentCATSection(const QString &callerKey, TPSIDocument &doc, PsiTree &view, const ProgressSink &progress)
{
    if (!AddDocumentCATSection(doc))
        return false;
    if (callerKey == QLatin1String("QAMSection"))
        DispPSIDocument(&doc, view, QStringLiteral("CAT"), progress);
    return true;
}

// Mode 0 makes the set the whole content of the view, under a root of its own. Any other mode
// removes the old SDT_Other groups and hangs the new groups directly on view.top, so the other
// tables stay.
void DisplaySDTTree(const TSDTOtherSet *set, PsiTree &view, int mode)
{
    PsiTreeNode *parent = &view.top;
    if (mode == 0) {
        view.top.children.clear();
        parent = &view.top.add(cap::Psi, PicRoot, PSINodeState::None, DataRef::tableArray());
    } else {
        removeSdtOtherGroups(view);
    }
    // The test comes after the clearing, so a null set still takes the old groups out of the view.
    if (!set)
        return;
    // sectionCount is a plain number beside the array, so it is brought into 0 to MaxSections
    // before it bounds the loop.
    const int count = std::clamp(set->sectionCount, 0, TSDTOtherSet::MaxSections);
    for (int d = 0; d < count; ++d) {
        const TSDTSection &sec = set->sections[static_cast<std::size_t>(d)];
        const uint8_t tid = sec.header.tableId();
        // A table_id of 0 skips just this slot, while a zero section_length below ends the drawing
        // and later slots are not looked at.
        if (tid == 0)
            continue;
        if (sec.header.sectionLength() == 0)
            return;
        const quint32 st = pack(5, 0, static_cast<unsigned>(d), 0, tid);
        const DataRef ref = DataRef::sectionOf(d);
        // Each section gets a group of its own here, unlike in addSdt, where sections with the
        // same table_id share one.
        PsiTreeNode &group = parent->add(tid == 0x42 ? doccap::SdtActualGroup : doccap::SdtOtherGroup, PicGroup, st, ref);
        PsiTreeNode &table = group.add(tid == 0x42 ? doccap::SdtActualTableSet : tableIdText(tid), PicSdt, st, ref);
        table.add(TsAndNetworkIdsText(sec.header.idField(), sec.originalNetworkId.value()), PicValue, PSINodeState::None, ref);
        table.add(L(T::VersionNumber) + dec(versionOf(sec.header.versionByte())), PicValue,
                  PSINodeState::None, ref);
        PsiTreeNode &node = table.add(QStringLiteral("Section") + dec(d + 1), PicSdt, st, ref);
        node.add(L(T::SectionLength) + dec(sec.header.sectionLength()), PicValue);
        for (std::size_t i = 0; i < sec.services.size(); ++i) {
            const int ii = static_cast<int>(i);
            PsiTreeNode &sv = AddServiceNode(sec.services[i], node, ii, 5, d, DataRef::loopEntry(d, -1, ii));
            for (std::size_t k = 0; k < sec.services[i].descriptors.size(); ++k) {
                const int pos = static_cast<int>(k);
                // Section 1 and service 2 give 1 + 512 = 513. The DataRef holds section, service
                // and position separately, along with the kind 5 of a service's loop.
                DeviceDescriptorToTree(sec.services[i].descriptors[k], sv, pos, 5, d + ii * 256,
                                       DataRef::descriptorOf(d, -1, ii, 5, pos));
            }
        }
    }
    // In the modes that add to the view this is its first node overall, not necessarily one drawn
    // here.
    if (PsiTreeNode *first = view.top.firstChild())
        first->expanded = true;
}

} // namespace psi
