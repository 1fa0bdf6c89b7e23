/*
 * Checks the texts and list choices of the NIT header panel and transport-stream group, and writes
 * accepted header values into section records. A check comes first and yields either an input or a
 * refusal; the modify and add functions take that input and do not check its ranges again. The
 * rest maps tree nodes to loop keys and edit levels, and data references to records, with null for
 * one that does not resolve. No state is kept between calls; the returned pointers point into the
 * document passed in.
 */
#include "psieditor/nitsectionedit.h"

#include "psi/descriptordecoder.h"
#include "psi/editordefaults.h"
#include "psieditor/editorutils.h"
#include "psieditor/nittexts.h"

namespace psieditor::nit {

namespace T = nittexts;

namespace {

// A hex identifier field; nothing after the parser's own message or for a
// value wider than 16 bits.
std::optional<quint16> Hex16(const QString &text, PageVerdict *refusal)
{
    // A negative value means that the parser failed and gave its own message; shown() records that
    // instead of a new text.
    const qint64 v = HexStrToInt64(text.trimmed());
    if (v < 0) {
        *refusal = EditorMessage::shown();
        return std::nullopt;
    }
    if (v > 0xFFFF) {
        *refusal = EditorMessage::local(T::ErrorDataFormat);
        return std::nullopt;
    }
    return quint16(v);
}

template <typename Items>
auto *At(Items &items, int index)
{
    // The sign is tested before the cast, since -1 as size_t would become a huge index. The
    // pointer is into `items` and lasts as long as that element stays in place.
    return index >= 0 && std::size_t(index) < items.size() ? &items[std::size_t(index)] : nullptr;
}

} // namespace

SectionFields NewSectionFields() { return {QStringLiteral("01"), 0, QStringLiteral("0")}; }

SectionFields DecodeSectionHeader(const psi::TNITSection &s)
{
    // version_number sits in bits 1 to 5 of its byte: 0xC3 gives 0x61 after the shift and 1 after
    // the mask.
    return {psi::HexText(s.header.idField(), 2), s.header.tableId() == 0x40 ? 0 : 1,
            QString::number((s.header.versionByte() >> 1) & 0x1F)};
}

// Any item but 0 counts as 0x41, also -1 for a list with no selection.
quint8 TableIdOfItem(int item) { return item == 0 ? 0x40 : 0x41; }

SectionCheck CheckSectionFields(const SectionFields &f, bool checkVersion)
{
    // `input` is set just at the end, so an early return leaves it empty with the refusal filled
    // in.
    SectionCheck check;
    if (f.networkId.trimmed().isEmpty()) {
        check.refusal = EditorMessage::local(T::NetworkIdEmpty);
        check.resetNetworkId = true;
        return check;
    }
    SectionInput in;
    in.tableId = TableIdOfItem(f.tableIdItem);
    const std::optional<quint16> network = Hex16(f.networkId, &check.refusal);
    if (!network)
        return check;
    in.networkId = *network;
    if (checkVersion) {
        bool ok = false;
        const int version = f.version.trimmed().toInt(&ok);
        if (!ok) {
            // Not a refusal: the default 0 stays in `version`, and the flag lets the caller
            // correct the field.
            in.versionReset = true;
        } else if (version < 0 || version > 31) {
            check.refusal = EditorMessage::local(T::VersionRange);
            return check;
        } else {
            in.version = version;
        }
    }
    check.input = in;
    return check;
}

void ModifySectionHeader(psi::TNITSection &s, const SectionInput &in)
{
    // The list shows every table_id but 0x40 as 0x41: a stored one it still
    // shows so goes back as stored.
    const bool shownAs41 = s.header.bytes[0] != 0x40;
    // A stored 0x42 stays when the list says 0x41, but choosing 0x40 overwrites it.
    if (!(shownAs41 && in.tableId == 0x41))
        s.header.bytes[0] = in.tableId;
    // High byte first: 0x1234 goes in as 0x12, 0x34. In the byte after them, 0xC1 keeps the top
    // two bits and the lowest one: 0xC3 with version 5 becomes 0xC1 | 0x0A = 0xCB.
    s.header.bytes[3] = quint8(in.networkId >> 8);
    s.header.bytes[4] = quint8(in.networkId);
    // The reserved bits and current_next_indicator are not shown: they stay.
    s.header.bytes[5] = quint8((s.header.bytes[5] & 0xC1) | (in.version & 31) << 1);
}

psi::TNITSection NewDeviceSection(const SectionInput &in)
{
    psi::TNITSection s;
    psi::InitSectionHeader(s, 0, 0, in.networkId, in.tableId);
    return s;
}

PageVerdict AddDocumentSection(psi::TPSIDocument &doc, const SectionInput &in)
{
    const int count = std::clamp(doc.setCount, 0, psi::TPSIDocument::MaxSets);
    for (int i = 0; i < count; ++i) {
        const psi::TNITSection &nit = doc.sets[std::size_t(i)].nit;
        // A set without a NIT section (length 0) holds no identifiers.
        if (nit.header.sectionLength() == 0)
            continue;
        if (nit.header.tableId() == in.tableId)
            return EditorMessage::local(T::TableIdRepeat);
        if (nit.header.idField() == in.networkId)
            return EditorMessage::local(T::NetworkIdRepeat);
    }
    // At least one set is looked at, so an empty document uses set 0. With two sets, a free NIT in
    // the second is reused and the count stays 2; a used one opens the third, if MaxSets allows.
    int sets = std::max(count, 1);
    if (doc.sets[std::size_t(sets - 1)].nit.header.sectionLength() != 0) {
        if (sets == psi::TPSIDocument::MaxSets)
            return EditorMessage::local(T::SectionLimit + QString::number(psi::TPSIDocument::MaxSets));
        ++sets;
    }
    // First write to `doc`: every refusal has returned by now.
    doc.setCount = sets;
    psi::InitSectionHeader(doc.sets[std::size_t(sets - 1)].nit, 0, 0, in.networkId, in.tableId);
    return std::nullopt;
}

TransportStreamFields DecodeTransportStream(const psi::TNITTransportStream &e)
{
    return {psi::HexText(e.transportStreamId.value(), 4), psi::HexText(e.originalNetworkId.value(), 4)};
}

TransportStreamFields NewTransportStreamFields(int existingCount)
{
    return {psi::HexText(quint64(existingCount + 1), 4), QStringLiteral("0001")};
}

std::optional<std::pair<quint16, quint16>> CheckTransportStreamFields(const TransportStreamFields &f,
                                                                      PageVerdict *refusal)
{
    const std::optional<quint16> ts = Hex16(f.transportStreamId, refusal);
    if (!ts)
        return std::nullopt;
    const std::optional<quint16> onid = Hex16(f.originalNetworkId, refusal);
    if (!onid)
        return std::nullopt;
    return std::make_pair(*ts, *onid);
}

bool IsTransportStreamNode(const psi::PsiTreeNode &node) { return node.image == psi::PsiImage::Entry; }

int TransportStreamChildren(const psi::PsiTreeNode &section)
{
    int n = 0;
    for (const auto &child : section.children)
        n += IsTransportStreamNode(*child) ? 1 : 0;
    return n;
}

QString NITLoopKey(const QString &itemKind, const psi::PsiTreeNode &node)
{
    if (itemKind == T::ItemSection || itemKind == T::ItemTransportStream)
        return {};
    if (itemKind == T::ItemNetworkName || itemKind == T::ItemMultiLangNetworkName)
        return T::LoopNIT;
    // This kind is judged by the node itself, but linkage and generic items, which can sit in
    // either loop, by the node's parent.
    if (itemKind == T::ItemDescriptor)
        return IsTransportStreamNode(node) ? T::LoopTransportStream : T::LoopNIT;
    if (itemKind == T::ItemLinkage || itemKind == T::ItemGeneric)
        return node.parent && IsTransportStreamNode(*node.parent) ? T::LoopTransportStream : T::LoopNIT;
    return T::LoopTransportStream;
}

psi::TreeItemLevel NITTreeLevel(const QString &operation, const QString &itemKind, const QString &loopKey,
                                const psi::PsiTreeNode &node)
{
    using L = psi::TreeItemLevel;
    if (itemKind == T::ItemSection)
        return L::Section;
    if (itemKind == T::ItemTransportStream)
        return L::LoopEntry;
    // An addition goes by the loop key; other operations, and an addition with neither key, go by
    // the node's parent.
    if (operation == QLatin1String("Add") && loopKey == T::LoopNIT)
        return L::SectionDescriptor;
    if (operation == QLatin1String("Add") && loopKey == T::LoopTransportStream)
        return L::EntryDescriptor;
    return node.parent && IsTransportStreamNode(*node.parent) ? L::EntryDescriptor : L::SectionDescriptor;
}

psi::TNITSection *DocNITSection(psi::TPSIDocument &doc, const psi::DataRef &ref)
{
    // The bound is MaxSets, not setCount, so a set beyond the count still gives a pointer.
    if (ref.section < 0 || ref.section >= psi::TPSIDocument::MaxSets)
        return nullptr;
    return &doc.sets[std::size_t(ref.section)].nit;
}

psi::TNITTransportStream *DocNITTransportStream(psi::TPSIDocument &doc, const psi::DataRef &ref)
{
    psi::TNITSection *s = DocNITSection(doc, ref);
    return s ? At(s->transportStreams, ref.entry) : nullptr;
}

const psi::TDescriptorSlot *DocNITDescriptor(const psi::TPSIDocument &doc, const psi::DataRef &ref)
{
    if (ref.target != psi::DataRef::Target::Descriptor || ref.section < 0
        || ref.section >= psi::TPSIDocument::MaxSets)
        return nullptr;
    const psi::TNITSection &s = doc.sets[std::size_t(ref.section)].nit;
    if (ref.location == psi::LocNITNetwork)
        return At(s.networkDescriptors, ref.descriptor);
    if (ref.location == psi::LocNITTransportStream)
        if (const auto *ts = At(s.transportStreams, ref.entry))
            return At(ts->descriptors, ref.descriptor);
    return nullptr;
}

} // namespace psieditor::nit
