/*
 * Serves the item editor with lookups between field values and names, key filtering, hexadecimal
 * parsing and the search for the descriptor behind a tree node. Names are looked up in the
 * editor's own tables first and then in the PSI library's; codes come from a second set of tables
 * that is kept separately. Descriptor lookups are handed out as resolver functions that refer to a
 * table or document and are called later with a node. The check for a repeated CA PID takes such a
 * resolver to read the descriptors of sibling nodes.
 */
#include "psieditor/editorutils.h"
#include "core/windows/typinglimit.h"

#include "core/messages/mainmessages.h"
#include "core/windows/formutils.h"
#include "psi/tableitems.h"
#include "psi/tabletree.h"
#include "psi/valuenames.h"
#include "psieditor/editortexts.h"

#include <QKeyEvent>
#include <QSignalBlocker>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace psieditor {

namespace {

constexpr char16_t KeyReturn = 13;
constexpr char16_t KeyEscape = 27;

struct Named {
    qint32 value;
    const char *name;
};

// One category with its pairs, used in both directions: PSIFieldValueName searches by value and
// falls back to `other`, PSIFieldValueCode searches by name and does not look at `other`.
struct ValueTable {
    const char *category;
    std::vector<Named> names;
    const char *other; // name of every value not listed; nullptr: no name
};

// The editor's own value-to-name tables, where its names differ from the PSI
// library's; every other category is named by the library's tables.
const std::array<ValueTable, 3> &EditorValueNameTables()
{
    // Built on first use and shared by later calls. The array size is part of the type, so a
    // further category needs the 3 raised here and in the return type.
    static const std::array<ValueTable, 3> tables{{
        {"Linkage",
         {{0, "Reserved"}, {1, "Info Service"}, {2, "EPG"}, {3, "CA Replace"}, {4, "Include TS"},
          {5, "Service Replace"}, {6, "Data Broadcast"}, {7, "RCS Mapping"}, {8, "Mobile Wander"}},
         "Generic"},
        {"DevGraphics",
         {{0, "Antenna"}, {1, "Splitter"}, {2, "Qam"}, {3, "Decoder"}, {4, "Mux"}, {5, "DS3Ada"}, {6, "QPSKMod"},
          {7, "Scr"}, {8, "STM1Ada"}, {9, "E1Ada"}, {10, "E1Encoder"}, {11, "TSMonitor"}, {12, "Mixer"}},
         nullptr},
        {"DevType",
         {{0, "E1Encoder"}, {1, "Decoder"}, {2, "Mux"}, {3, "STM1Ada"}, {4, "E1Ada"}, {5, "DS3Ada"}, {6, "QPSKMod"},
          {7, "Qam"}, {8, "Scr"}, {9, "16*4Mux"}, {10, "20*2EncMux"}},
         nullptr},
    }};
    return tables;
}

// Name-to-value tables of the editor.
const std::array<ValueTable, 8> &ValueCodeTables()
{
    // Names are compared whole and with case, so their spelling is part of the lookup and must
    // match what the sheets pass in. Several names may share one value: under "DevGraphics" both
    // "Splitter" and "SplitterBackView" give 1.
    static const std::array<ValueTable, 8> tables{{
        {"ServiceList",
         {{1, "Digital TV"}, {2, "Digital Audio Broadcast"}, {3, "TeleText"}, {4, "NVOD Reference"},
          {5, "NVOD Time Shifted"}, {6, "Mosaic"}, {7, "PAL Coded Signal"}, {8, "SECAM Coded Signal"},
          {10, "FM Broadcast"}, {11, "NTSC Coded Signal"}, {12, "Data Broadcast"}, {14, "RCS Mapping"},
          {15, "RCS FLS"}, {16, "MHP"}},
         nullptr},
        {"FieldParity", {{1, "Odd"}, {0, "Even"}}, nullptr},
        {"DataServiceID",
         {{1, "CCST"}, {2, "Inverted TeleText"}, {4, "VPS"}, {5, "WSS"}, {6, "HiddenSub"}, {7, "Homochromy Sample"}},
         nullptr},
        {"TeleTextType",
         {{1, "Initial Teletext"}, {2, "TeleText Sub"}, {3, "Additional InfoPage"}, {4, "Service Schedule"},
          {5, "TeleText Sub For Impaired"}},
         nullptr},
        {"AnnounceType",
         {{0, "Emergency Alaram"}, {1, "Road Express"}, {2, "Traffic Express"}, {3, "Alaram Info"},
          {4, "News Report"}, {5, "Weather Forecast"}, {6, "Event Broadcast"}, {7, "Personal Call"}},
         nullptr},
        {"ReferenceType",
         {{0, "Broadcast Announcement By Common Audio-stream in The Same Service"},
          {1, "Broadcast Announcement By specifically Audio-stream in The Same Service"},
          {2, "Broadcast Announcement By another Service in the Same Stream"},
          {3, "Broadcast Announcement By the Service in the Other Stream"}},
         nullptr},
        {"DevGraphics",
         {{0, "Antenna"},          {1, "Splitter"},           {2, "Qam"},
          {3, "Decoder"},          {4, "Mux"},                {5, "DS3Ada"},
          {6, "QPSKMod"},          {7, "Scr"},                {8, "STM1Ada"},
          {9, "E1Ada"},            {10, "E1Encoder"},         {11, "TSMonitor"},
          {12, "Mixer"},           {13, "SatRec"},            {1, "SplitterBackView"},
          {2, "QAMModBackView"},   {3, "DecoderBackView"},    {4, "MuxBackView"},
          {5, "DS3AdaBackView"},   {6, "QPSKModBackView"},    {7, "ScrBackView"},
          {8, "STM1AdaBackView"},  {9, "E1AdaBackView"},      {10, "E1EncoderBackView"},
          {11, "TSMonitorBackView"}, {12, "MixerBackView"},   {13, "SatRecBackView"}},
         nullptr},
        {"ObjectType", {{0, "Port"}, {1, "Pin"}, {2, "Text"}, {3, "Cabinet"}}, nullptr},
    }};
    return tables;
}

// Being a template over the array size, it serves both table sets. The result is null for an
// unknown category.
template <std::size_t N>
const ValueTable *FindTable(const std::array<ValueTable, N> &tables, const QString &category)
{
    for (const ValueTable &t : tables)
        if (category == QLatin1String(t.category))
            return &t;
    return nullptr;
}

// Turns an index from a tree node into a pointer, or null when it is negative or past the end. The
// pointer leads into the loop itself and holds as long as the loop is not changed.
template <typename Loop>
const psi::TDescriptorSlot *SlotAt(const Loop &loop, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < loop.size() ? &loop[static_cast<std::size_t>(index)]
                                                                       : nullptr;
}

// The same check as SlotAt for lists of any element type, so that DocumentDescriptor can walk down
// level by level and stop at the first null.
template <typename Items>
const auto *ItemAt(const Items &items, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < items.size() ? &items[static_cast<std::size_t>(index)]
                                                                        : nullptr;
}

// Null both when the node owns nothing and when what it owns is of another kind than a descriptor.
const psi::TDescriptorSlot *OwnedDescriptor(const psi::PsiTreeNode &node)
{
    if (!node.owned)
        return nullptr;
    return std::get_if<psi::TDescriptorSlot>(node.owned.get());
}

template <typename Table>
DescriptorResolver ArrayResolver(const Table &table)
{
    // The table is captured by reference, so it must outlive the resolver. A descriptor owned by
    // the node takes precedence over the one its reference points to.
    return [&table](const psi::PsiTreeNode &node) -> const psi::TDescriptorSlot * {
        if (const psi::TDescriptorSlot *own = OwnedDescriptor(node))
            return own;
        return psi::ResolveDescriptor(table, node.ref);
    };
}

// Walks from the reference to the descriptor slot: `section` picks the set or PMT, `entry` the
// stream or service inside it, `descriptor` the slot. For a PMT stream with section 1, entry 2 and
// descriptor 0 that is doc.pmts[1].streams[2].descriptors[0]. An index out of range at any level
// gives null.
const psi::TDescriptorSlot *DocumentDescriptor(const psi::TPSIDocument &doc, const psi::DataRef &ref)
{
    using psi::DataRef;
    if (ref.target != DataRef::Target::Descriptor)
        return nullptr;
    // May be null for a PMT or CAT reference, whose section does not index doc.sets; those cases
    // do not use it, while the others test it first.
    const auto *set = ItemAt(doc.sets, ref.section);
    switch (ref.location) {
    case psi::LocNITNetwork:
        return set ? SlotAt(set->nit.networkDescriptors, ref.descriptor) : nullptr;
    case psi::LocNITTransportStream: {
        const auto *ts = set ? ItemAt(set->nit.transportStreams, ref.entry) : nullptr;
        return ts ? SlotAt(ts->descriptors, ref.descriptor) : nullptr;
    }
    case psi::LocSDTService: {
        const auto *service = set ? ItemAt(set->sdt.services, ref.entry) : nullptr;
        return service ? SlotAt(service->descriptors, ref.descriptor) : nullptr;
    }
    case psi::LocBATBouquet:
        return set ? SlotAt(set->bat.bouquetDescriptors, ref.descriptor) : nullptr;
    case psi::LocBATTransportStream: {
        const auto *ts = set ? ItemAt(set->bat.transportStreams, ref.entry) : nullptr;
        return ts ? SlotAt(ts->descriptors, ref.descriptor) : nullptr;
    }
    case psi::LocCAT:
        return SlotAt(doc.cat.descriptors, ref.descriptor);
    case psi::LocPMTProgram: {
        const auto *pmt = ItemAt(doc.pmts, ref.section);
        return pmt ? SlotAt(pmt->programDescriptors, ref.descriptor) : nullptr;
    }
    case psi::LocPMTStream: {
        const auto *pmt = ItemAt(doc.pmts, ref.section);
        const auto *stream = pmt ? ItemAt(pmt->streams, ref.entry) : nullptr;
        return stream ? SlotAt(stream->descriptors, ref.descriptor) : nullptr;
    }
    default:
        return nullptr;
    }
}

// FilterEditKey reports a refusal by setting the key to 0, so it works on a copy here. A key that
// was 0 from the start has not been refused and passes.
bool PassesEditFilter(char16_t key, qint16 mode)
{
    char16_t k = key;
    FilterEditKey(k, mode);
    return k != 0 || key == 0;
}

} // namespace

int PSIShowMainMessage(const QString &title, const QString &text, quint8 textFlag, quint8 buttons,
                       quint8 dialogType, quint8 helpContext)
{
    return ShowMainMessage(title, text, textFlag, buttons, dialogType, helpContext);
}

void PSIReportProgress(const QString &status, const QString &deviceName, double fraction)
{
    ReportProgress(status, deviceName, fraction);
}

// Changes the key in place: an accepted one stays as it is, a refused one becomes 0. In binary
// mode '1' passes by the digit test, while '2' depends on what KeyFilterNone lets through.
void FilterEditKey(char16_t &key, qint16 mode)
{
    // The binary mode takes what mode 0 takes (the editing keys) and the two digits.
    const bool binaryDigit = key == u'0' || key == u'1';
    const bool accepted = mode == KeyFilterKindBinary ? binaryDigit || KeyPassesFilter(key, KeyFilterNone)
                                                      : KeyPassesFilter(key, mode);
    if (!accepted)
        key = 0;
}

// A second call for the same edit adds another filter and does not replace the first; Qt asks the
// one installed last first.
EditKeyFilter *EditKeyFilter::install(QObject *edit, qint16 mode)
{
    auto *filter = new EditKeyFilter(mode, edit);
    edit->installEventFilter(filter);
    return filter;
}

void LimitMemoLength(QPlainTextEdit *memo, int maxChars) { LimitTyping(memo, maxChars); }

// The watched object matters for Enter alone: in a line edit it is let through, in a
// QPlainTextEdit it goes on to the filter mode like any other key. Esc is let through for both.
bool EditKeyFilter::refuses(QObject *watched, char16_t code) const
{
    // Enter and Esc belong to the dialog (default and cancel buttons) in every
    // mode; a memo would take Enter as a line break, so there it stays filtered.
    if (code == KeyEscape || (code == KeyReturn && !qobject_cast<QPlainTextEdit *>(watched)))
        return false;
    return !PassesEditFilter(code, mode());
}

// A category found in the editor's tables is answered from there, even when the value is not
// listed. "Linkage" gives "Include TS" for 4 and "Generic" for 9, while "DevType" gives an empty
// name for 11.
QString PSIFieldValueName(const QString &category, quint32 value)
{
    const ValueTable *table = FindTable(EditorValueNameTables(), category);
    if (!table) {
        QString name;
        psi::GetFieldValueName(category, value, name);
        return name;
    }
    // Table values are signed and the argument is not, so they are converted before the
    // comparison.
    for (const Named &n : table->names)
        if (static_cast<quint32>(n.value) == value)
            return QLatin1String(n.name);
    return table->other ? QString(QLatin1String(table->other)) : QString();
}

// The first matching name decides. Going back through PSIFieldValueName need not return the same
// text: "SplitterBackView" gives 1, and 1 under "DevGraphics" is named "Splitter".
qint32 PSIFieldValueCode(const QString &category, const QString &name)
{
    if (const ValueTable *table = FindTable(ValueCodeTables(), category))
        for (const Named &n : table->names)
            if (name == QLatin1String(n.name))
                return n.value;
    // An unknown name or category gives -1, except under "ServiceList", where it gives 255;
    // callers of that category cannot test for -1.
    return category == QLatin1String("ServiceList") ? 255 : -1;
}

// Maps the result of ParseHexText to the editor's own error type without showing anything. The
// value is passed on in the error cases too, so `error` has to be tested before it is used.
HexParse ParseEditorHex(const QString &text)
{
    const HexText parse = ParseHexText(text);
    switch (parse.error) {
    case HexTextError::Invalid:
        return {parse.value, HexParseError::InvalidCharacter};
    case HexTextError::TooLong:
        return {parse.value, HexParseError::TooLong};
    case HexTextError::None:
        break;
    }
    return {parse.value, HexParseError::None};
}

// The form of ParseEditorHex that speaks to the user: on failure it shows the reason followed by
// the typed text, for example "Invalid Hex String:12G", and returns -1.
qint64 HexStrToInt64(const QString &text)
{
    const HexParse parse = ParseEditorHex(text);
    if (parse.error == HexParseError::None)
        return parse.value;
    const QString &lead =
        parse.error == HexParseError::InvalidCharacter ? texts::InvalidHexString : texts::TooLongString;
    PSIShowMainMessage(QString(), lead + text, TextAsWritten, ButtonsOk, DialogInformation, 0);
    return -1;
}

DescriptorResolver DescriptorsOf(const psi::PMTArray &table) { return ArrayResolver(table); }
DescriptorResolver DescriptorsOf(const psi::CATArray &table) { return ArrayResolver(table); }
DescriptorResolver DescriptorsOf(const psi::NITArray &table) { return ArrayResolver(table); }
DescriptorResolver DescriptorsOf(const psi::SDTArray &table) { return ArrayResolver(table); }

// Covers the whole document, where the overloads above cover one table each. It holds a reference
// to the document and looks slots up anew at each call, so a resolver made earlier sees later
// changes.
DescriptorResolver DescriptorsOf(const psi::TPSIDocument &document)
{
    return [&document](const psi::PsiTreeNode &node) -> const psi::TDescriptorSlot * {
        if (const psi::TDescriptorSlot *own = OwnedDescriptor(node))
            return own;
        return DocumentDescriptor(document, node.ref);
    };
}

quint16 CADescriptorPID(const psi::TDescriptorSlot &descriptor)
{
    // The PID has 13 bits: the low five of data[2] and all eight of data[3]. The mask removes the
    // three upper bits, which would otherwise make equal PIDs differ. Bytes 0xE1 and 0x23 give
    // 0x01 << 8 | 0x23 = 0x0123. The tag is not checked here, so the caller has to know that this
    // is a CA descriptor.
    return static_cast<quint16>((descriptor.data[2] & 0x1F) << 8 | descriptor.data[3]);
}

// The document family draws a CA descriptor with image 9, the device family
// with its generic descriptor image 49; the tag in the state tells them apart
// from other descriptors. Testing image 9 alone would let a device table take
// two CA descriptors with one CA PID.
bool IsCADescriptorNode(const psi::PsiTreeNode &node)
{
    return (node.image == 9 || node.image == 49)
           && psi::PSINodeState::low(node.state) == psi::CADescriptorTag;
}

// For an add, `node` is the parent that will receive the descriptor; for a modify it is the
// descriptor's own node, and its siblings are searched. A null node, any other operation and a
// modify of a node without a parent have nothing to compare and return true.
bool IsCAPIDUniqueInNode(const psi::PsiTreeNode *node, const psi::TDescriptorSlot &descriptor,
                         const QString &operation, const DescriptorResolver &resolve)
{
    if (!node)
        return true;
    const psi::PsiTreeNode *parent = nullptr;
    if (operation == texts::OpAdd)
        parent = node;
    else if (operation == texts::OpModify)
        parent = node->parent;
    if (!parent)
        return true;
    const quint16 pid = CADescriptorPID(descriptor);
    for (const auto &child : parent->children) {
        // The node being modified is left out, or keeping its PID would clash with itself. With
        // siblings at 0x100 and 0x101, changing the first to 0x101 returns false, and leaving it
        // at 0x100 returns true.
        if (child.get() == node || !IsCADescriptorNode(*child))
            continue;
        // A sibling whose descriptor cannot be found is passed over and does not count as a clash;
        // with an empty resolver this holds for all of them and the result is true.
        const psi::TDescriptorSlot *other = resolve ? resolve(*child) : nullptr;
        if (other && CADescriptorPID(*other) == pid)
            return false;
    }
    return true;
}

} // namespace psieditor
