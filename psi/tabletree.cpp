/*
 * Builds the tree view nodes that show decoded PAT, CAT, NIT, SDT and PMT records. The
 * DisplayDeviceTable overloads clear and refill one top-level root per table kind from a whole
 * array, while the Add functions append single sections, streams or loop entries under a node the
 * caller supplies. Records with a section_length of 0 count as unused and get no node. Nodes that
 * stand for a record carry a packed state and a DataRef, which either holds indices into the
 * source array or marks a record the node owns. The ResolveDescriptor overloads take such indices
 * back to the descriptor slot, so they need the array the tree was built from, with its order
 * unchanged.
 */
#include "psi/tabletree.h"

#include "psi/psimessages.h"
#include "psi/psitreetexts.h"
#include "psi/valuenames.h"

namespace psi {

namespace T = treetext;
namespace S = PSINodeState;

namespace {

using text::L;
using text::dec;

PsiTreeNode &valueLine(PsiTreeNode &under, const QString &text, quint32 state = S::None)
{
    return under.add(text, PsiImage::ValueLine, state);
}

// An empty sink is skipped here, so the callers report progress without testing for one.
void report(const ProgressSink &progress, const char *kind, double fraction)
{
    if (progress)
        progress(L(T::InitDisp), L(kind), fraction);
}

// Index of the first record with a non-zero section_length, -1 when none.
template <typename Array>
int firstUsed(const Array &items)
{
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].header.sectionLength() > 0)
            return int(i);
    return -1;
}

// Roots are top-level nodes: a deeper node whose text happens to contain a
// root caption (a network name, say) is never taken for one.
PsiTreeNode &prepareRoot(PsiTree &view, const char *kind)
{
    // A root that is found is emptied and its reference reset before it is returned, so a display
    // without an array leaves no stale rows or indices behind. Node pointers kept from an earlier
    // display must not be used after this.
    const QString caption = DeviceTableRootCaption(L(kind));
    for (auto &node : view.top.children) {
        if (node->text.contains(caption)) {
            node->children.clear();
            node->ref = {};
            return *node;
        }
    }
    return view.top.add(caption, PsiImage::TableRoot);
}

QString streamText(const TPMTStream &entry)
{
    QString name;
    GetFieldValueName(QStringLiteral("StreamType"), entry.streamType, name);
    return name + L(T::StreamTypeOpen) + HexText(entry.streamType, 2) + L(T::PidPart)
        + PidText(entry.elementaryPid.low13(), 2) + QLatin1Char(')');
}

QString programText(int programNumber, int pmtPid)
{
    return L(T::Program) + dec(programNumber) + L(T::PMTPidOpen) + PidText(pmtPid) + QLatin1Char(')');
}

// program_number is stored high byte first in bytes 3 and 4 of the section: 0x01 and 0x02 give
// 0x0102, which is 258.
int programNumberOf(const TPMTSection &s) { return s.header.bytes[3] << 8 | s.header.bytes[4]; }

// A PMT section does not carry its own PID, so it has to come from elsewhere. The slot tables are
// searched by program number; the other kinds read a list that runs parallel to the PMT array, so
// `i` must be the array index and not the count of programs shown so far.
int lookupPmtPid(const PMTPidSource &src, std::size_t i, int programNumber)
{
    const bool slotTable = src.kind == ProgramTableKind::MuxOutput || src.kind == ProgramTableKind::Output;
    if (slotTable) {
        if (!src.programTable)
            return NoPid;
        const auto table = src.kind == ProgramTableKind::MuxOutput ? TMuxOutputTSTable(*src.programTable)
                                                                   : TOutputTSTable(*src.programTable);
        // The first used slot with the program number decides. If that slot has no PMT PID the
        // answer is NoPid, and later slots are not tried. A slot whose used state has no value
        // counts as unused.
        for (std::size_t slot = 0; slot < OutputSlotCount; ++slot) {
            const auto program = table.program(slot);
            if (table.used(slot).value_or(false) && program.outputProgramNumber() == programNumber)
                return program.pmtPid().value_or(NoPid);
        }
        return NoPid;
    }
    // Only the low 13 bits are the PID, so a stored 0xE100 gives 0x0100. An index past the end of
    // the list gives NoPid.
    if (src.pmtPids && i < src.pmtPids->size())
        return (*src.pmtPids)[i] & 0x1FFF;
    return NoPid;
}

// Shared by the device and the editor tree; `device` changes only the captions. The length test
// comes before the port node is made, so an unused section returns null and leaves the tree
// untouched.
PsiTreeNode *addPATSection(bool device, const TPATSection &section, PsiTreeNode &parent, int port, int kind,
                           int sectionIndex, const DataRef &ref)
{
    if (section.header.sectionLength() == 0)
        return nullptr;
    auto &portNode = AddPortNode(parent, port, kind);
    // S::pack takes, here and below, the kind, the entry index, the section or owner index, a zero
    // and a low value such as a table id, stream type or port. S::low reads that last value back.
    auto &node = portNode.add(L(T::PATTable), PsiImage::PATSection, S::pack(kind, 0, sectionIndex, 0, 0), ref);
    portNode.expanded = true;
    node.add(L(device ? T::DevTransportStreamId : T::EdTransportStreamId) + HexText(section.header.idField(), 2),
             PsiImage::Entry);
    valueLine(node, L(device ? T::DevSectionLength : T::EdSectionLength) + dec(section.header.sectionLength()),
              S::SectionLengthLine);
    node.expanded = true;
    parent.expanded = true;
    return &node;
}

PsiTreeNode *addCATSection(bool device, const TCATSection &section, PsiTreeNode &parent, int port, int kind,
                           const DataRef &ref)
{
    if (section.header.sectionLength() == 0)
        return nullptr;
    auto &portNode = AddPortNode(parent, port, kind);
    // The low value 1 is the CAT's table id. The section index in the state stays 0, so the real
    // position is found only in `ref`.
    auto &node = portNode.add(L(T::CATTable), PsiImage::CATSection, S::pack(kind, 0, 0, 0, 1), ref);
    portNode.expanded = true;
    valueLine(node, L(T::VersionNumber) + dec(versionOf(section.header.versionByte())), S::VersionLine);
    valueLine(node, L(device ? T::DevSectionLength : T::EdSectionLength) + dec(section.header.sectionLength()),
              S::SectionLengthLine);
    node.expanded = true;
    // In a device tree, opening the parent is left to the caller; DisplayDeviceTable does it once
    // the root is filled.
    if (!device)
        parent.expanded = true;
    return &node;
}

// The state keeps the stream's position in its program, the owning section's index and the stream
// type, so a node can be traced back without parsing its caption.
PsiTreeNode &addStream(bool device, const TPMTStream &entry, PsiTreeNode &parent, int entryIndex, int kind,
                       int ownerIndex, const DataRef &ref)
{
    // Only device trees tell video from audio: types 1 and 2 are MPEG video, 3 and 4 MPEG audio.
    // Other types, for instance 0x1B, keep the neutral image, and so does every stream in an
    // editor tree.
    int image = PsiImage::OtherStream;
    if (device && (entry.streamType == 1 || entry.streamType == 2))
        image = PsiImage::VideoStream;
    else if (device && (entry.streamType == 3 || entry.streamType == 4))
        image = PsiImage::AudioStream;
    auto &node = parent.add(streamText(entry), image, S::pack(kind, entryIndex, ownerIndex, 0, entry.streamType), ref);
    valueLine(node, L(T::ElementStreamLength) + dec(entry.esInfoLength.low12()), S::LoopLengthLine);
    return node;
}

// ---- NIT and SDT device tables ----------------------------------------

PsiTreeNode &portOf(PsiTreeNode &root, int port, int kind)
{
    // The root was emptied before the first section arrives, so the first call makes the port node
    // and later calls gather their sections under it. `port` and `kind` matter only for that first
    // call.
    if (PsiTreeNode *first = root.firstChild())
        return *first;
    return AddPortNode(root, port, kind);
}

// The table node for `tableId`: the port's first child when it carries that
// id, else a new one.
PsiTreeNode *reuseTable(PsiTreeNode &portNode, uint8_t tableId)
{
    // Only the first child is compared, which works because table nodes are the port's direct
    // children and carry their table id as the low value. Null tells the caller to make the table
    // node itself.
    PsiTreeNode *first = portNode.firstChild();
    if (first && S::low(first->state) == tableId)
        return first;
    return nullptr;
}

// `i` is the element of the outer array and `inner` the record within that element. The table node
// is made on demand by the first section that needs it and takes that section's state and
// reference.
void addNITSection(const TNITSection &rec, int i, int inner, PsiTreeNode &root, int port)
{
    const uint8_t tid = rec.header.tableId();
    auto &portNode = portOf(root, port, 1);
    // The state holds `i` but not `inner`, so two sections of the same element with the same table
    // id have equal states. Only the DataRef tells them apart.
    const quint32 state = S::pack(1, 0, unsigned(i), 0, tid);
    PsiTreeNode *table = reuseTable(portNode, tid);
    if (!table) {
        // 0x40 is the NIT of the actual network; other ids, such as 0x41 for another network, are
        // shown by number.
        const QString text = tid == 0x40 ? L(T::NITActualTable) : L(T::TableIdHex) + HexText(tid, 2);
        table = &portNode.add(text, PsiImage::NITSection, state, DataRef::sectionOf(i, inner));
        portNode.expanded = true;
    }
    auto &section = table->add(L(T::SectionNum) + dec(rec.header.sectionNumber()), PsiImage::NITSection, state,
                               DataRef::sectionOf(i, inner));
    valueLine(section, L(T::SectionLength) + dec(rec.header.sectionLength()), S::SectionLengthLine);
    valueLine(section, L(T::NetworkId) + HexText(rec.header.idField(), 4), S::IdentifierLine);
    valueLine(section, L(T::VersionNumber) + dec(versionOf(rec.header.versionByte())), S::VersionLine);
    for (std::size_t k = 0; k < rec.networkDescriptors.size(); ++k)
        DeviceDescriptorToTree(rec.networkDescriptors[k], section, int(k), LocNITNetwork, i,
                               DataRef::descriptorOf(i, inner, -1, LocNITNetwork, int(k)));
    section.expanded = true;
    for (std::size_t b = 0; b < rec.transportStreams.size(); ++b) {
        const auto &ts = rec.transportStreams[b];
        auto &node = section.add(TsAndNetworkIdsText(ts.transportStreamId.value(), ts.originalNetworkId.value(),
                                                     T::DevTransportStreamId),
                                 PsiImage::Entry, S::pack(1, unsigned(b), unsigned(i), 0, 0),
                                 DataRef::loopEntry(i, inner, int(b)));
        valueLine(node, L(T::TransportStreamDescriptorLength) + dec(ts.transportDescriptorsLength.low12()),
                  S::LoopLengthLine);
        // The owner number joins both indices: entry 2 of section 3 gives 2 * 256 + 3 = 515, and
        // dividing by 256 gives them back as quotient and remainder. This holds only while the
        // section index stays below 256. The DataRef keeps the same indices separately.
        for (std::size_t k = 0; k < ts.descriptors.size(); ++k)
            DeviceDescriptorToTree(ts.descriptors[k], node, int(k), LocNITTransportStream, int(b) * 256 + i,
                                   DataRef::descriptorOf(i, inner, int(b), LocNITTransportStream, int(k)));
    }
    table->expanded = true;
}

// Follows the same path as the NIT, but the identifiers and version go on the table node, since
// sections of one SDT sub-table share them. They are taken from the section that opened the table
// node and are not added again for later ones.
void addSDTSection(const TSDTSection &rec, int i, int inner, PsiTreeNode &root, int port)
{
    const uint8_t tid = rec.header.tableId();
    auto &portNode = portOf(root, port, 5);
    const quint32 state = S::pack(5, 0, unsigned(i), 0, tid);
    PsiTreeNode *table = reuseTable(portNode, tid);
    if (!table) {
        // 0x42 is the SDT of the actual transport stream; the caption for other ids shows the id
        // in hex.
        const QString text = tid == 0x42 ? L(T::SDTActualTable)
                                         : L(T::SDTTableIdHex) + HexText(tid, 2) + L(T::OtherTransportStream);
        table = &portNode.add(text, PsiImage::SDTSection, state, DataRef::sectionOf(i, inner));
        portNode.expanded = true;
        valueLine(*table,
                  TsAndNetworkIdsText(rec.header.idField(), rec.originalNetworkId.value(), T::DevTransportStreamId),
                  S::IdentifierLine);
        valueLine(*table, L(T::VersionNumber) + dec(versionOf(rec.header.versionByte())), S::VersionLine);
    }
    // Section numbers start at 0 in the record but at 1 in this caption, so section_number 0 is
    // shown as 1. The NIT caption shows the number unchanged.
    auto &section = table->add(L(T::SectionNum) + dec(rec.header.sectionNumber() + 1), PsiImage::SDTSection, state,
                               DataRef::sectionOf(i, inner));
    valueLine(section, L(T::SectionLength) + dec(rec.header.sectionLength()), S::SectionLengthLine);
    section.expanded = true;
    for (std::size_t c = 0; c < rec.services.size(); ++c) {
        const auto &sv = rec.services[c];
        const int sid = sv.serviceId.value();
        // Service nodes are packed with kind 4, while their port, table and section nodes use 5.
        // Code that reads the states has to expect both within one SDT tree.
        auto &node = section.add(L(T::ServiceId) + PidText(sid), PsiImage::Entry,
                                 S::pack(4, unsigned(c), unsigned(i), 0, 0), DataRef::loopEntry(i, inner, int(c)));
        // The loop length is the low 12 bits of a 16-bit field whose upper bits hold
        // running_status and free_CA_mode: 0x8025 shows 37.
        valueLine(node, L(T::TransportStreamDescriptorLength) + dec(sv.statusAndLength.low12()), S::LoopLengthLine);
        for (std::size_t k = 0; k < sv.descriptors.size(); ++k)
            DeviceDescriptorToTree(sv.descriptors[k], node, int(k), LocSDTService, int(c) * 256 + i,
                                   DataRef::descriptorOf(i, inner, int(c), LocSDTService, int(k)));
    }
    table->expanded = true;
}

// The common walk for NIT and SDT, whose arrays hold a small group of section records per element.
// `addSection` gets the record, its outer and inner index, the root and the port. Without an array
// the root comes back emptied, with no table reference and no progress report.
template <typename SubTables, typename AddSection>
PsiTreeNode &displaySubTables(PsiTree &view, const std::vector<SubTables> *items, int port, const char *kind,
                              const ProgressSink &progress, AddSection addSection)
{
    auto &root = prepareRoot(view, kind);
    if (!items)
        return root;
    root.ref = DataRef::tableArray();
    report(progress, kind, 0.4);
    for (std::size_t i = 0; i < items->size(); ++i) {
        const auto &pair = (*items)[i];
        // Unused records are skipped, but `i` and `e` remain true array positions, which the
        // references built from them depend on.
        for (std::size_t e = 0; e < pair.size(); ++e)
            if (pair[e].header.sectionLength() > 0)
                addSection(pair[e], int(i), int(e), root, port);
    }
    root.expanded = true;
    return root;
}

// An index outside the loop gives null. The pointer leads into the loop itself, so it holds only
// until the loop is changed.
template <typename Loop>
const TDescriptorSlot *slotIn(const Loop &loop, int k)
{
    return k >= 0 && std::size_t(k) < loop.size() ? &loop[std::size_t(k)] : nullptr;
}

// The port node an editor section goes under (made for an empty tree), or
// null after the refusal when it already holds `maxTables` tables.
PsiTreeNode *editorPortNode(PsiTreeNode &root, int port, int kind, int maxTables, const char *key,
                            const char *refusal)
{
    PsiTreeNode *portNode = root.firstChild();
    if (!portNode) {
        portNode = &AddPortNode(root, port, kind);
        root.expanded = true;
    }
    // The limit counts table nodes, not sections: two SDT sections under one table node count as
    // one. A port node made just above has no children, so it passes for the limits of 2 and 3
    // used here.
    if (portNode->childCount() >= maxTables) {
        showMessage({MessageStyle::Information, L(key), L(refusal)});
        return nullptr;
    }
    return portNode;
}

// A section record that a new node will own, with the port node it goes
// under and the node state; no port node when there is none to take it.
struct OwnedSection {
    // Null means that nothing may be added: the section was missing or empty, or the port was
    // full. Callers must test it before they use the other fields.
    PsiTreeNode *portNode = nullptr;
    // Shared because a new table node and its first section node both hold the same record, which
    // has to live as long as either of them.
    std::shared_ptr<OwnedRecord> owned;
    uint8_t tableId = 0;
    // The raw section_number, counted from 0; the SDT caption adds 1 to it.
    int number = 0;
    quint32 state = 0;
};

// Takes the section over for good: on a refusal the record is destroyed with the parameter. A null
// or unused section is turned away silently, a full port with a message.
template <typename Section>
OwnedSection ownSection(std::unique_ptr<Section> section, PsiTreeNode &root, int port, int kind, int maxTables,
                        const char *key, const char *refusal)
{
    OwnedSection own;
    if (!section || section->header.sectionLength() == 0)
        return own;
    own.portNode = editorPortNode(root, port, kind, maxTables, key, refusal);
    if (!own.portNode)
        return own;
    // The header values are read before the record is moved into its shared holder, because
    // `*section` must not be relied on after the move.
    own.tableId = section->header.tableId();
    own.number = section->header.sectionNumber();
    own.state = S::pack(kind, 0, static_cast<unsigned>(own.number), 0, own.tableId);
    own.owned = std::make_shared<OwnedRecord>(std::move(*section));
    return own;
}

} // namespace

QString TsAndNetworkIdsText(int tsid, int onid, const char *tsLabel)
{
    return L(tsLabel) + HexText(quint64(tsid), 4) + L(T::OriginalNetworkIdPart) + HexText(quint64(onid), 4);
}

// prepareRoot finds an existing root by this caption, so the text for a kind has to stay the same
// between displays; otherwise a second root would appear beside the first. Kinds without a suffix,
// PMT among them, come back unchanged.
QString DeviceTableRootCaption(const QString &tableKind)
{
    if (tableKind == L(T::KeyPAT))
        return tableKind + L(T::PATSuffix);
    if (tableKind == L(T::KeyCAT))
        return tableKind + L(T::CATSuffix);
    if (tableKind == L(T::KeySDT))
        return tableKind + L(T::SDTSuffix);
    if (tableKind == L(T::KeyNIT))
        return tableKind + L(T::NITSuffix);
    return tableKind;
}

// Ports count from 0 in the code and from 1 on screen: port 0 is captioned 1, while the state
// keeps the 0.
PsiTreeNode &AddPortNode(PsiTreeNode &parent, int port, int kind)
{
    return parent.add(L(T::Port) + dec(port + 1), PsiImage::Port, S::pack(kind, 0, 0, 0, port));
}

PsiTreeNode &DisplayDeviceTable(PsiTree &view, const PATArray *items, int port, const ProgressSink &progress)
{
    auto &root = prepareRoot(view, T::KeyPAT);
    if (!items)
        return root;
    root.ref = DataRef::tableArray();
    report(progress, T::KeyPAT, 0.4);
    // Only the first used section is shown. Its node state gets section index 0 wherever it was
    // found, and the DataRef carries the real position `at`.
    if (const int at = firstUsed(*items); at >= 0) {
        const TPATSection &rec = (*items)[std::size_t(at)];
        if (PsiTreeNode *section = AddDevPATNode(rec, root, port, 4, 0, DataRef::sectionOf(at))) {
            for (std::size_t j = 0; j < rec.programs.size(); ++j) {
                const int number = rec.programs[j].programNumber.value();
                const int pid = rec.programs[j].pid.low13();
                const DataRef ref{DataRef::Target::PATProgram, at, -1, int(j)};
                // Each program takes a step of 256, and the low part is 0 for the NIT line and 1
                // for a program: j = 3 gives 0x40000300 or 0x40000301.
                const quint32 state = 0x40000000u + quint32(j) * 256u;
                // Program number 0 announces the network PID rather than a PMT. Numbers 0xFFFE and
                // 0xFFFF get no line, but `j` still advances, so the references of later lines
                // keep matching the array.
                if (number == 0)
                    section->add(L(T::NITTableLine) + PidText(pid) + QLatin1Char(')'), PsiImage::ValueLine, state,
                                 ref);
                else if (number < 0xFFFE)
                    section->add(programText(number, pid), PsiImage::ValueLine, state + 1, ref);
            }
        }
    }
    root.expanded = true;
    return root;
}

PsiTreeNode &DisplayDeviceTable(PsiTree &view, const CATArray *items, int port, const ProgressSink &progress)
{
    auto &root = prepareRoot(view, T::KeyCAT);
    if (!items)
        return root;
    root.ref = DataRef::tableArray();
    report(progress, T::KeyCAT, 0.4);
    // As with the PAT, only the first used section is shown. Its descriptors get owner 0, and
    // their references carry the position `at`.
    if (const int at = firstUsed(*items); at >= 0) {
        const TCATSection &rec = (*items)[std::size_t(at)];
        if (PsiTreeNode *section = AddDevCATNode(rec, root, port, 2, DataRef::sectionOf(at))) {
            for (std::size_t k = 0; k < rec.descriptors.size(); ++k) {
                DeviceDescriptorToTree(rec.descriptors[k], *section, int(k), LocCAT, 0,
                                       DataRef::descriptorOf(at, -1, -1, LocCAT, int(k)));
                root.expanded = true;
            }
            section->expanded = true;
        }
    }
    root.expanded = true;
    return root;
}

PsiTreeNode &DisplayDeviceTable(PsiTree &view, const NITArray *items, int port, const ProgressSink &progress)
{
    return displaySubTables(view, items, port, T::KeyNIT, progress, addNITSection);
}

PsiTreeNode &DisplayDeviceTable(PsiTree &view, const SDTArray *items, int port, const ProgressSink &progress)
{
    return displaySubTables(view, items, port, T::KeySDT, progress, addSDTSection);
}

// Each array element is one program's section. They all go under a single port and table node, and
// `pids` supplies the PMT PIDs that the sections themselves lack.
PsiTreeNode &DisplayDeviceTable(PsiTree &view, const PMTArray *items, int port, const PMTPidSource &pids,
                                const ProgressSink &progress)
{
    auto &root = prepareRoot(view, T::KeyPMT);
    if (!items)
        return root;
    root.ref = DataRef::tableArray();
    report(progress, T::KeyPMT, 0.4);
    const std::size_t count = items->size();
    // An empty array leaves a bare root that still refers to the table array; returning here also
    // keeps the loop's progress fraction from being reached with a count of 0.
    if (count == 0)
        return root;
    auto &portNode = AddPortNode(root, port, 6);
    // The number in the caption is the array's size, so it includes elements that are skipped
    // below for having no section_length.
    auto &table = portNode.add(L(T::PMTTableOpen) + dec(qint64(count)) + QLatin1Char(' ') + L(T::ProgramWord)
                                   + QLatin1Char(')'),
                               PsiImage::PMTTable, S::pack(6, 0, 0, 0, 2));
    portNode.expanded = true;
    for (std::size_t i = 0; i < count; ++i) {
        report(progress, T::KeyPMT, double(i) / double(count) + 0.4);
        const TPMTSection &rec = (*items)[i];
        if (rec.header.sectionLength() == 0)
            continue;
        // The owner is the array index, not the position among the nodes shown. If element 0 is
        // unused, the first program node has owner 1, and its references still find the right
        // record.
        const int owner = int(i);
        const int number = programNumberOf(rec);
        auto &program = table.add(programText(number, lookupPmtPid(pids, i, number)), PsiImage::PMTProgram,
                                  S::pack(6, 0, unsigned(owner), 0, 2), DataRef::sectionOf(owner));
        valueLine(program, L(T::SectionLength) + dec(rec.header.sectionLength()), S::SectionLengthLine);
        valueLine(program, L(T::ProgramNumber) + dec(number), S::SectionLengthLine);
        valueLine(program, L(T::PCRPid) + PidText(rec.pcrPid()), S::PcrPidLine);
        valueLine(program, L(T::VersionNumber) + dec(versionOf(rec.header.versionByte())), S::VersionLine);
        for (std::size_t k = 0; k < rec.programDescriptors.size(); ++k)
            DeviceDescriptorToTree(rec.programDescriptors[k], program, int(k), LocPMTProgram, owner,
                                   DataRef::descriptorOf(owner, -1, -1, LocPMTProgram, int(k)));
        table.expanded = true;
        for (std::size_t j = 0; j < rec.streams.size(); ++j) {
            const auto &stream = rec.streams[j];
            auto &node = AddDevStreamNode(stream, program, int(j), 6, owner, DataRef::loopEntry(owner, -1, int(j)));
            // Stream descriptors use the same joined owner number as the NIT entries: stream 1 of
            // element 5 gives 1 * 256 + 5 = 261.
            for (std::size_t k = 0; k < stream.descriptors.size(); ++k)
                DeviceDescriptorToTree(stream.descriptors[k], node, int(k), LocPMTStream, int(j) * 256 + owner,
                                       DataRef::descriptorOf(owner, -1, int(j), LocPMTStream, int(k)));
        }
    }
    root.expanded = true;
    return root;
}

// Returns null, with nothing added, for an unused section, so callers must test the result before
// adding programs to it.
PsiTreeNode *AddDevPATNode(const TPATSection &section, PsiTreeNode &parent, int port, int kind, int sectionIndex,
                           const DataRef &ref)
{
    return addPATSection(true, section, parent, port, kind, sectionIndex, ref);
}

PsiTreeNode *AddPATSectionNode(const TPATSection &section, PsiTreeNode &parent, int port, int kind, int sectionIndex,
                               const DataRef &ref)
{
    return addPATSection(false, section, parent, port, kind, sectionIndex, ref);
}

PsiTreeNode *AddDevCATNode(const TCATSection &section, PsiTreeNode &parent, int port, int kind, const DataRef &ref)
{
    return addCATSection(true, section, parent, port, kind, ref);
}

PsiTreeNode *AddCATSectionNode(const TCATSection &section, PsiTreeNode &parent, int port, int kind,
                               const DataRef &ref)
{
    return addCATSection(false, section, parent, port, kind, ref);
}

PsiTreeNode &AddDevStreamNode(const TPMTStream &entry, PsiTreeNode &parent, int entryIndex, int kind, int ownerIndex,
                              const DataRef &ref)
{
    return addStream(true, entry, parent, entryIndex, kind, ownerIndex, ref);
}

PsiTreeNode &AddStreamNode(const TPMTStream &entry, PsiTreeNode &parent, int entryIndex, int kind, int ownerIndex,
                           const DataRef &ref)
{
    return addStream(false, entry, parent, entryIndex, kind, ownerIndex, ref);
}

// The node goes straight under `parent`, with no port node between. The caller supplies the PMT
// PID for the caption and chooses the state's low value.
PsiTreeNode *AddPMTSectionNode(const TPMTSection &section, PsiTreeNode &parent, int low, int kind, int sectionIndex,
                               int pmtPid, const DataRef &ref)
{
    if (section.header.sectionLength() == 0)
        return nullptr;
    auto &node = parent.add(programText(programNumberOf(section), pmtPid), PsiImage::PMTProgram,
                            S::pack(kind, 0, sectionIndex, 0, low), ref);
    valueLine(node, L(T::SectionLength) + dec(section.header.sectionLength()), S::SectionLengthLine);
    valueLine(node, L(T::PCRPid) + PidText(section.pcrPid()), S::PcrPidLine);
    node.expanded = true;
    parent.expanded = true;
    return &node;
}

// Each call opens a table node of its own, so the limit of 2 tables is also a limit of two
// sections under the port. Null means that the section was missing, unused or refused, and it is
// gone in each case.
PsiTreeNode *AddNITSectionNode(std::unique_ptr<TNITSection> section, PsiTreeNode &root, int port, int kind)
{
    const OwnedSection own = ownSection(std::move(section), root, port, kind, 2, T::KeyNIT, T::NITRefusedText);
    if (!own.portNode)
        return nullptr;
    // The get cannot fail, because ownSection has just stored a TNITSection. The reference stays
    // valid while `own` or a node holds the record.
    const auto &rec = std::get<TNITSection>(*own.owned);
    const DataRef ref{DataRef::Target::Owned};
    // The caption only separates 0x40 from the rest: each other table id is shown as the other
    // network's table.
    auto &table = own.portNode->add(L(own.tableId == 0x40 ? T::EdNITActualTable : T::EdNITOtherTable),
                                    PsiImage::NITSection, own.state, ref);
    table.owned = own.owned;
    own.portNode->expanded = true;
    auto &node = table.add(L(T::SectionNum) + dec(own.number), PsiImage::NITSection, own.state, ref);
    node.owned = own.owned;
    table.expanded = true;
    valueLine(node, L(T::NetworkId) + HexText(rec.header.idField(), 4), S::IdentifierLine);
    valueLine(node, L(T::VersionNumberLower) + dec(versionOf(rec.header.versionByte())), S::VersionLine);
    valueLine(node, L(T::EdSectionLength) + dec(rec.header.sectionLength()), S::SectionLengthLine);
    node.expanded = true;
    return &node;
}

// Unlike the NIT version, this one lets sections with the same table id share a table node, so an
// SDT of several sections stays together. The limit of 3 applies to the table nodes under the
// port.
PsiTreeNode *AddSDTSectionNode(std::unique_ptr<TSDTSection> section, PsiTreeNode &root, int port, int kind)
{
    const OwnedSection own = ownSection(std::move(section), root, port, kind, 3, T::KeySDT, T::SDTRefusedText);
    if (!own.portNode)
        return nullptr;
    const auto &rec = std::get<TSDTSection>(*own.owned);
    const DataRef ref{DataRef::Target::Owned};
    PsiTreeNode *table = nullptr;
    // All of the port's children are searched, so the order in which actual and other tables were
    // added does not matter.
    for (auto &child : own.portNode->children)
        if (child->image == PsiImage::SDTSection && S::low(child->state) == own.tableId) {
            table = child.get();
            break;
        }
    if (!table) {
        table = &own.portNode->add(L(own.tableId == 0x42 ? T::EdSDTActualTable : T::EdSDTOtherTable),
                                   PsiImage::SDTSection, own.state, ref);
        // The table node keeps the record of the section that opened it; sections added later are
        // owned by their own nodes only.
        table->owned = own.owned;
        own.portNode->expanded = true;
    }
    // The identifier and version lines come before the first section node. Once the table has
    // children they are not repeated, so they show the values of the section that found it empty.
    if (table->childCount() == 0) {
        valueLine(*table, TsAndNetworkIdsText(rec.header.idField(), rec.originalNetworkId.value()),
                  S::IdentifierLine);
        valueLine(*table, L(T::VersionNumberLower) + dec(versionOf(rec.header.versionByte())), S::VersionLine);
    }
    auto &node = table->add(L(T::SectionNum) + dec(own.number + 1), PsiImage::SDTSection, own.state, ref);
    node.owned = own.owned;
    table->expanded = true;
    valueLine(node, L(T::EdSectionLength) + dec(rec.header.sectionLength()), S::SectionLengthLine);
    node.expanded = true;
    return &node;
}

// The caller passes the entry's position and its section's index, which go into the state; the
// descriptors of the entry are not added here.
PsiTreeNode &AddTransportStreamNode(const TNITTransportStream &entry, PsiTreeNode &parent, int entryIndex, int kind,
                                    int ownerIndex, const DataRef &ref)
{
    auto &node = parent.add(TsAndNetworkIdsText(entry.transportStreamId.value(), entry.originalNetworkId.value()),
                            PsiImage::Entry, S::pack(kind, entryIndex, ownerIndex, 0, 0), ref);
    valueLine(node, L(T::EdTransportStreamDescriptorLength) + dec(entry.transportDescriptorsLength.low12()),
              S::LoopLengthLine);
    return node;
}

PsiTreeNode &AddServiceNode(const TSDTService &entry, PsiTreeNode &parent, int entryIndex, int kind, int ownerIndex,
                            const DataRef &ref)
{
    const int sid = entry.serviceId.value();
    // The service id appears in both notations: 257 is written as hex 0101 and again in decimal.
    auto &node = parent.add(L(T::EdServiceId) + HexText(quint64(sid), 4) + QLatin1Char('(') + L(T::ProgramWord)
                                + QLatin1Char(' ') + dec(sid) + QLatin1Char(')'),
                            PsiImage::Entry, S::pack(kind, entryIndex, ownerIndex, 0, 0), ref);
    valueLine(node, L(T::EdTransportStreamDescriptorLength) + dec(entry.statusAndLength.low12()), S::LoopLengthLine);
    return node;
}

// The reference's location picks the loop: program descriptors need only the section index, stream
// descriptors also the entry index. A reference to something other than a descriptor, an unknown
// location or a step that finds nothing gives null. The pointer leads into `a` and must not
// outlive a change to it.
const TDescriptorSlot *ResolveDescriptor(const PMTArray &a, const DataRef &ref)
{
    const TPMTSection *s = ref.target == DataRef::Target::Descriptor ? elementAt(a, ref.section) : nullptr;
    if (!s)
        return nullptr;
    if (ref.location == LocPMTProgram)
        return slotIn(s->programDescriptors, ref.descriptor);
    const TPMTStream *stream = ref.location == LocPMTStream ? elementAt(s->streams, ref.entry) : nullptr;
    return stream ? slotIn(stream->descriptors, ref.descriptor) : nullptr;
}

// NIT records lie one level deeper: `section` picks the outer element and `inner` the record
// within it, matching the `i` and `e` of displaySubTables.
const TDescriptorSlot *ResolveDescriptor(const NITArray &a, const DataRef &ref)
{
    const auto *pair = ref.target == DataRef::Target::Descriptor ? elementAt(a, ref.section) : nullptr;
    const TNITSection *s = pair ? elementAt(*pair, ref.inner) : nullptr;
    if (!s)
        return nullptr;
    if (ref.location == LocNITNetwork)
        return slotIn(s->networkDescriptors, ref.descriptor);
    const auto *ts = ref.location == LocNITTransportStream ? elementAt(s->transportStreams, ref.entry) : nullptr;
    return ts ? slotIn(ts->descriptors, ref.descriptor) : nullptr;
}

const TDescriptorSlot *ResolveDescriptor(const SDTArray &a, const DataRef &ref)
{
    const auto *pair = ref.target == DataRef::Target::Descriptor ? elementAt(a, ref.section) : nullptr;
    const TSDTSection *s = pair ? elementAt(*pair, ref.inner) : nullptr;
    // Services are the only descriptor loop resolved for an SDT, so another location code gives
    // null even when the section exists.
    const auto *service = s && ref.location == LocSDTService ? elementAt(s->services, ref.entry) : nullptr;
    return service ? slotIn(service->descriptors, ref.descriptor) : nullptr;
}

// A CAT has a single descriptor loop per section, so the section and descriptor indices are enough
// and the entry index is ignored.
const TDescriptorSlot *ResolveDescriptor(const CATArray &a, const DataRef &ref)
{
    const TCATSection *s = ref.target == DataRef::Target::Descriptor && ref.location == LocCAT
        ? elementAt(a, ref.section)
        : nullptr;
    return s ? slotIn(s->descriptors, ref.descriptor) : nullptr;
}

} // namespace psi
