/*
 * Turns a PSI document into tree nodes for display. The entry function empties the tree, adds the
 * root and lets a short-lived view object fill it in a fixed order: NIT, SDT, BAT, CAT, PMT. The
 * SDT and BAT steps return a flag that decides whether later steps run. Since NIT, SDT and BAT
 * sections are spread over the document's sets, each of those steps first finds one set per group,
 * then walks the sets again to gather that group's sections. Table and section nodes carry a
 * packed state and a data reference that tie them to their source.
 */
#include "psi/qampsidisplay.h"

#include "psi/descriptordecoder.h"
#include "psi/documenttreeparts.h"
#include "psi/tabletree.h"

#include <algorithm>
#include <vector>

namespace psi {

namespace {

using namespace documenttree;
using text::L;
namespace T = treetext;

QString versionText(uint8_t versionByte) { return L(T::VersionNumber) + dec(versionOf(versionByte)); }
QString sectionLengthText(int len) { return L(T::SectionLength) + dec(len); }
// section_number counts from 0, so 0 is shown as 1. The sum is an int, so 255 gives 256 and does
// not wrap.
QString sectionNumText(uint8_t sectionNumber) { return L(T::SectionNum) + dec(sectionNumber + 1); }

// Fixes the fourth field of the node state at 0. The kinds passed in are 1 for NIT, 2 for CAT, 5
// for SDT, 6 for PMT and 7 for BAT.
quint32 pack(unsigned kind, unsigned entry, unsigned owner, unsigned low)
{
    return PSINodeState::pack(kind, entry, owner, 0, low);
}

// Transport streams of a NIT or BAT section, with their descriptors.
template <typename Section>
void transportStreamsToTree(const Section &sec, PsiTreeNode &node, int kind, int location, int q)
{
    if (sec.transportStreamLoopLength.low12() != 0)
        node.add(QStringLiteral("Transport Stream Loop Length=") + dec(sec.transportStreamLoopLength.low12()),
                 PicValue);
    for (std::size_t r = 0; r < sec.transportStreams.size(); ++r) {
        const int ri = static_cast<int>(r);
        // The caller passes two locations: `kind` goes to the stream's own node, `location` to the
        // descriptors under it.
        PsiTreeNode &ts =
            AddTransportStreamNode(sec.transportStreams[r], node, ri, kind, q, DataRef::loopEntry(q, -1, ri));
        // Set index and loop index share one owner number: set 3, stream 2 gives 3 + 2 * 256 =
        // 515. The two can be told apart only while the set index is below 256.
        descriptorsToTree(sec.transportStreams[r].descriptors, ts, location, q + ri * 256, q, ri);
    }
}

// Holds references to the document and the root node, so both must outlive it; DispQAMPSI uses it
// as a temporary for one build() call. The set count is taken once, at construction, and bounds
// the walks over the sets.
class QamView {
public:
    QamView(const TPSIDocument &doc, PsiTreeNode &root)
        : doc_(doc), root_(root), sets_(usedSets(doc))
    {
    }

    void build()
    {
        addNit();
        // The order inside the && matters: when addSdt returns false, addBat is not called, and
        // CAT and PMTs need both to return true. Groups already added to the root stay there.
        if (addSdt() && addBat()) {
            addCat();
            addPmts();
        }
    }

private:
    const TPSISectionSet &set(int p) const { return doc_.sets[static_cast<std::size_t>(p)]; }

    // Sets whose section (picked by `pick`) has a table_id and whose `key`
    // no earlier such set has.
    template <typename Pick, typename Key>
    std::vector<int> firstOfEach(Pick pick, Key key) const
    {
        // Holds set indexes, not sections, so callers can use them for node states and data
        // references. For table_ids 0x40, 0x41, 0x40, 0 with table_id as the key, the result is 0
        // and 1.
        std::vector<int> firsts;
        for (int p = 0; p < sets_; ++p) {
            if (pick(p).header.tableId() == 0)
                continue;
            if (std::none_of(firsts.begin(), firsts.end(), [&](int q) { return key(pick(q)) == key(pick(p)); }))
                firsts.push_back(p);
        }
        return firsts;
    }

    // Shows one group per NIT table_id. The first set with that table_id supplies the network id
    // and version lines; then each set with it adds a section node, in set order rather than by
    // section_number.
    void addNit()
    {
        auto pick = [&](int p) -> const TNITSection & { return set(p).nit; };
        auto key = [](const TNITSection &s) { return s.header.tableId(); };
        for (int p : firstOfEach(pick, key)) {
            const TNITSection &first = pick(p);
            const uint8_t tid = first.header.tableId();
            const quint32 st = pack(1, 0, static_cast<unsigned>(p), tid);
            const DataRef ref = DataRef::sectionOf(p);
            PsiTreeNode &group = root_.add(cap::NitGroup, PicGroup, st);
            PsiTreeNode &table = group.add(tid == 0x40 ? cap::NitActualTable : tableIdText(tid), PicNit, st, ref);
            table.add(L(T::NetworkId) + HexText(first.header.idField(), 4), PicValue,
                      PSINodeState::None, ref);
            table.add(versionText(first.header.versionByte()), PicValue, PSINodeState::None, ref);
            for (int q = 0; q < sets_; ++q) {
                const TNITSection &sec = pick(q);
                // The first set matches too, so its section becomes a child like the others. tid
                // is never 0 here, so this test also leaves out sets whose table_id is 0.
                if (sec.header.tableId() != tid)
                    continue;
                PsiTreeNode &node = table.add(sectionNumText(sec.header.sectionNumber()), PicNit,
                                              pack(1, 0, static_cast<unsigned>(q), tid), DataRef::sectionOf(q));
                node.add(sectionLengthText(sec.header.sectionLength()), PicValue, PSINodeState::SectionLengthLine);
                // These descriptors belong to the section and not to a loop entry, so the owner is
                // the plain set index and the loop index is -1.
                descriptorsToTree(sec.networkDescriptors, node, LocNITNetwork, q, q, -1);
                transportStreamsToTree(sec, node, LocNITNetwork, LocNITTransportStream, q);
            }
        }
    }

    // Groups by table_id. False when a section with a table_id but no
    // length ended the display (nothing after it is shown).
    bool addSdt()
    {
        auto pick = [&](int p) -> const TSDTSection & { return set(p).sdt; };
        auto key = [](const TSDTSection &s) { return s.header.tableId(); };
        for (int p : firstOfEach(pick, key)) {
            const TSDTSection &first = pick(p);
            // Checked before the group is added, so a zero-length first section leaves no empty
            // group behind.
            if (first.header.sectionLength() == 0)
                return false;
            const uint8_t tid = first.header.tableId();
            const quint32 st = pack(5, 0, static_cast<unsigned>(p), tid);
            const DataRef ref = DataRef::sectionOf(p);
            PsiTreeNode &group = root_.add(cap::SdtGroup, PicGroup, st, ref);
            PsiTreeNode &table = group.add(tid == 0x42 ? cap::SdtActualTable : tableIdText(tid), PicSdt, st, ref);
            table.add(TsAndNetworkIdsText(first.header.idField(), first.originalNetworkId.value()), PicValue,
                      PSINodeState::None, ref);
            table.add(versionText(first.header.versionByte()), PicValue, PSINodeState::None, ref);
            for (int q = 0; q < sets_; ++q) {
                const TSDTSection &sec = pick(q);
                if (sec.header.tableId() != tid)
                    continue;
                // By now the group, its header lines and the sections of earlier sets are in the
                // tree, and they remain; only what would follow is dropped.
                if (sec.header.sectionLength() == 0)
                    return false;
                // Numbered by set position, so set 2 reads 3, while NIT and BAT nodes use
                // section_number.
                PsiTreeNode &node = table.add(QStringLiteral("Section") + dec(q + 1), PicSdt,
                                              pack(5, 0, static_cast<unsigned>(q), tid), DataRef::sectionOf(q));
                node.add(sectionLengthText(sec.header.sectionLength()), PicValue);
                for (std::size_t i = 0; i < sec.services.size(); ++i) {
                    const int ii = static_cast<int>(i);
                    PsiTreeNode &sv =
                        AddServiceNode(sec.services[i], node, ii, LocSDTService, q, DataRef::loopEntry(q, -1, ii));
                    // Same owner scheme as for transport streams: set 1, service 4 gives 1 + 4 *
                    // 256 = 1025.
                    descriptorsToTree(sec.services[i].descriptors, sv, LocSDTService, q + ii * 256, q, ii);
                }
            }
        }
        return true;
    }

    // One group per bouquet_id. False when a section with a table_id and
    // no length ended the display.
    bool addBat()
    {
        auto pick = [&](int p) -> const TBATSection & { return set(p).bat; };
        auto key = [](const TBATSection &s) { return s.header.idField(); };
        for (int p : firstOfEach(pick, key)) {
            const TBATSection &first = pick(p);
            if (first.header.sectionLength() == 0)
                return false;
            const uint8_t tid = first.header.tableId();
            const quint32 st = pack(7, 0, 0, tid);
            const DataRef ref = DataRef::sectionOf(p);
            PsiTreeNode &group = root_.add(cap::BatGroup, PicGroup, st);
            PsiTreeNode &table = group.add(tableIdText(tid), PicBat, st, ref);
            table.add(QStringLiteral("Bouquet ID=0x") + HexText(first.header.idField(), 4), PicValue,
                      PSINodeState::None, ref);
            table.add(versionText(first.header.versionByte()), PicValue, PSINodeState::None, ref);
            table.add(sectionLengthText(first.header.sectionLength()), PicValue);
            for (int q = 0; q < sets_; ++q) {
                const TBATSection &sec = pick(q);
                // The table_id test is needed because the key is the bouquet id: a set with
                // table_id 0 could otherwise match a bouquet whose id is 0.
                if (sec.header.tableId() == 0 || key(sec) != key(first))
                    continue;
                if (sec.header.sectionLength() == 0)
                    return false;
                // Packs this section's own table_id, since sections grouped by bouquet id need not
                // share the first one's.
                PsiTreeNode &node = table.add(sectionNumText(sec.header.sectionNumber()), PicBat,
                                              pack(7, 0, static_cast<unsigned>(q), sec.header.tableId()),
                                              DataRef::sectionOf(q));
                node.add(sectionLengthText(sec.header.sectionLength()), PicValue);
                descriptorsToTree(sec.bouquetDescriptors, node, LocBATBouquet, q, q, -1);
                transportStreamsToTree(sec, node, LocBATBouquet, LocBATTransportStream, q);
            }
        }
        return true;
    }

    // The CAT comes from the document itself, not from a set, so its state and reference use index
    // 0. A zero length only skips the CAT; the PMTs still follow.
    void addCat()
    {
        const TCATSection &cat = doc_.cat;
        if (cat.header.sectionLength() == 0)
            return;
        const quint32 st = pack(2, 0, 0, cat.header.tableId());
        const DataRef ref = DataRef::sectionOf(0);
        PsiTreeNode &group = root_.add(cap::CatGroup, PicGroup, st, ref);
        PsiTreeNode &table = group.add(tableIdText(cat.header.tableId()), PicCat, st, ref);
        table.add(versionText(cat.header.versionByte()), PicValue, PSINodeState::None, ref);
        // The length line and the descriptors hang from the group, beside the table node, which
        // holds just the version.
        group.add(sectionLengthText(cat.header.sectionLength()), PicValue);
        descriptorsToTree(cat.descriptors, group, LocCAT, 0, 0, -1);
    }

    void addPmts()
    {
        // Taking the smaller number keeps the index inside pmts: a count of 5 with 3 stored gives
        // 3.
        const int n = std::min(doc_.pmtCount(), static_cast<int>(doc_.pmts.size()));
        if (n == 0)
            return;
        // The heading shows n, which includes PMTs skipped below for having no length.
        PsiTreeNode &group = root_.add(QStringLiteral("PMT (") + dec(n) + QStringLiteral(" ")
                                           + QStringLiteral("Program") + QStringLiteral(")"),
                                       PicGroup, pack(6, 0, 0, 2));
        for (int i = 0; i < n; ++i) {
            const TPMTSection &pmt = doc_.pmts[static_cast<std::size_t>(i)];
            if (pmt.header.sectionLength() == 0)
                continue;
            const quint32 st = pack(6, 0, static_cast<unsigned>(i), 2);
            const DataRef ref = DataRef::sectionOf(i);
            // A PID has 13 bits, so the upper three are cleared: 0xE100 becomes 0x0100.
            const uint16_t pmtPid = doc_.pmtPids[static_cast<std::size_t>(i)] & 0x1FFF;
            PsiTreeNode &program = group.add(L(T::Program) + dec(pmt.header.idField())
                                                 + L(T::PMTPidOpen) + PidText(pmtPid) + QStringLiteral(")"),
                                             PicPmt, st, ref);
            PsiTreeNode &table = program.add(tableIdText(pmt.header.tableId()), PicPmt, st, ref);
            table.add(sectionLengthText(pmt.header.sectionLength()), PicValue);
            table.add(L(T::PCRPid) + PidText(pmt.pcrPid()), PicValue);
            table.add(versionText(pmt.header.versionByte()), PicValue);
            descriptorsToTree(pmt.programDescriptors, table, LocPMTProgram, i, i, -1);
            for (std::size_t s = 0; s < pmt.streams.size(); ++s) {
                const int si = static_cast<int>(s);
                PsiTreeNode &stream =
                    AddStreamNode(pmt.streams[s], table, si, LocPMTProgram, i, DataRef::loopEntry(i, -1, si));
                // The owner starts from the PMT index here, not a set index: PMT 2, stream 1 gives
                // 2 + 256 = 258.
                descriptorsToTree(pmt.streams[s].descriptors, stream, LocPMTStream, i + si * 256, i, si);
            }
        }
    }

    const TPSIDocument &doc_;
    PsiTreeNode &root_;
    int sets_;
};

} // namespace

void DispQAMPSI(const TPSIDocument *doc, PsiTree &view)
{
    view.top.children.clear();
    PsiTreeNode &root = view.top.add(cap::Psi, PicRoot, PSINodeState::None, DataRef::tableArray());
    // Either sets or PMTs are enough to build. The null test must come first because both counts
    // are read through the pointer.
    if (doc && (doc->setCount > 0 || doc->pmtCount() > 0))
        QamView(*doc, root).build();
    // Set in every case, so a root without children is marked expanded too.
    root.expanded = true;
}

} // namespace psi
