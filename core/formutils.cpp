/*
 * Form helpers that filter typed characters, turn hex text and raw bytes into numbers, turn
 * numeric codes into display names, and walk or expand trees. KeyPassesFilter holds the rule for
 * which characters pass; the event filter reduces a Qt key event to one character and asks it.
 * Both hex entry points go through ParseHex, which returns the kind of failure beside the value,
 * so one can stay silent while the other shows a message. The free functions keep no state between
 * calls except constant lookup tables.
 */
#include "core/formutils.h"

#include "core/mainmessages.h"
#include "core/texts_devtools.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QModelIndex>
#include <QTreeView>
#include <QTreeWidgetItem>

#include <map>
#include <utility>
#include <vector>

namespace {
// Ctrl with a letter arrives as that letter's place in the alphabet, so C is 3, V is 22 and X is
// 24.
constexpr char16_t KeyBackspace = 8;
constexpr char16_t KeyCtrlC = 3;
constexpr char16_t KeyCtrlV = 22;
constexpr char16_t KeyCtrlX = 24;

// These tests accept ASCII alone. QChar::isDigit would also accept digits of other scripts, and
// subtracting u'0' from those would give nonsense values.
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsHexLetter(char16_t c) { return (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

int HexDigitValue(char16_t c)
{
    if (IsDigit(c))
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

enum class HexError { None, Invalid, TooLong };

// Works from the left and stops at the first digit that fails. "1F" gives 1 << 4 plus 15 << 0,
// which is 31. Empty text gives 0 without an error, while a sign, a space or an "0x" prefix is
// Invalid. Good values are never negative, so -1 cannot be mistaken for a result.
std::pair<qint64, HexError> ParseHex(const QString &text)
{
    const qsizetype n = text.size();
    qint64 result = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const int digit = HexDigitValue(text[i].unicode());
        if (digit < 0)
            return {-1, HexError::Invalid};
        // Zeros are skipped before the width check, so zero padding of any length is accepted.
        if (digit == 0)
            continue;
        // The term digit x 16^(n-1-i) must fit a signed 64-bit integer.
        const qsizetype shift = 4 * (n - 1 - i);
        // Counts the bits the digit itself needs. The first of 16 digits has shift 60: a 7 needs 3
        // bits and just fits in 63, an 8 needs 4 and is TooLong.
        const int digitBits = digit >= 8 ? 4 : digit >= 4 ? 3 : digit >= 2 ? 2 : 1;
        if (shift + digitBits > 63)
            return {-1, HexError::TooLong};
        // Terms that fit never overflow the sum: their digits are disjoint.
        result += qint64(digit) << shift;
    }
    return {result, HexError::None};
}

constexpr quint8 ButtonsOk = 2;
constexpr quint8 DialogInformation = 0;

using NameTable = std::vector<std::pair<quint32, const char *>>;

struct CategoryTable {
    NameTable names;
    const char *other = nullptr;  // name of every value not in the table
};

// Codes have meaning only within their category: "Qam" is 2 under DevGraphics but 7 under DevType.
// A table without a second element leaves `other` null, which GetFieldValueName takes as "no
// default name".
const std::map<QString, CategoryTable> &FieldValueTables()
{
    static const std::map<QString, CategoryTable> tables = {
        {QStringLiteral("Identity"),
         {{{1, "Super Administrator"}, {2, "Administrator"}, {3, "Normal User"}, {4, "Guest"}}}},
        {QStringLiteral("Linkage"),
         {{{0, "Reserved"}, {1, "Info Service"}, {2, "EPG"}, {3, "CA Replace"}, {4, "Include TS"},
           {5, "Service Replace"}, {6, "Data Broadcast"}, {7, "RCS Mapping"}, {8, "Mobile Wander"}},
          "user Defined"}},
        {QStringLiteral("HandOver"),
         {{{1, "Handover To Foreign Same Service"}, {2, "Handover To Local Change"},
           {3, "Handover To Related"}},
          "Unknown Type"}},
        {QStringLiteral("FrameRateCode"),
         {{{0, "Forbidden"}, {1, "23.976"}, {2, "24"}, {3, "25"}, {4, "29.97"}, {5, "30"},
           {6, "50"}, {7, "59.94"}, {8, "60"}},
          "Unknown Type"}},
        {QStringLiteral("AudioType"),
         {{{0, "Reserved"}, {1, "Clear"}, {2, "Weaken"}, {3, "Viusal Impaired"}}, "Unknown Type"}},
        {QStringLiteral("DataServiceID"),
         {{{0, "Reserved"}, {1, "CCST"}, {2, "Inverted TeleText"}, {3, "Reserved"}, {4, "VPS"},
           {5, "WSS"}, {6, "HiddenSub"}, {7, "Homochromy Sample"}},
          "Reserved"}},
        {QStringLiteral("TeleTextType"),
         {{{0, "Reserved"}, {1, "Initial Teletext"}, {2, "TeleText Sub"}, {3, "Additional InfoPage"},
           {4, "Service Schedule"}, {5, "TeleText Sub For Impaired"}},
          "Reserved"}},
        {QStringLiteral("DevGraphics"),
         {{{0, "Antenna"}, {1, "Splitter"}, {2, "Qam"}, {3, "Decoder"}, {4, "Mux"}, {5, "DS3Ada"},
           {6, "QPSKMod"}, {7, "Scr"}, {8, "STM1Ada"}, {9, "E1Ada"}, {10, "Enc"},
           {11, "TSMonitor"}, {12, "Mixer"}}}},
        {QStringLiteral("ObjectType"), {{{0, "Port"}, {1, "Pin"}, {2, "Text"}, {3, "Cabinet"}}}},
        {QStringLiteral("DevType"),
         {{{0, "Enc"}, {1, "Decoder"}, {2, "Mux"}, {3, "STM1Ada"}, {4, "E1Ada"}, {5, "DS3Ada"},
           {6, "QPSKMod"}, {7, "Qam"}, {8, "Scr"}, {9, "16*4Mux"}, {10, "20*2EncMux"}}}},
        {QStringLiteral("StreamType"),
         {{{0, "Reserved"}, {1, "11172 Video"}, {2, "13818-2 Video"}, {3, "11172 Audio"},
           {4, "13818-3 Audio"}, {5, "13818-1 PrivatePart"}, {6, "13818-1 PECGroup"},
           {7, "13522 MHEG"}, {8, "13818-1 DSM CC"}, {9, "13818-1/11172-1"}},
          "Generic"}},
    };
    return tables;
}

void SetExpandedRecursively(QTreeView *tree, const QModelIndex &index, bool expand)
{
    if (expand) {
        tree->expandRecursively(index);
        return;
    }
    // QTreeView has no recursive collapse for a single index, so the branch is walked by hand.
    // Collapsing just the top row would leave the rows below marked as expanded, and they would
    // show open again next time.
    const QAbstractItemModel *model = tree->model();
    std::vector<QModelIndex> stack{index};
    while (!stack.empty()) {
        const QModelIndex i = stack.back();
        stack.pop_back();
        tree->collapse(i);
        for (int r = 0; r < model->rowCount(i); ++r)
            stack.push_back(model->index(r, 0, i));
    }
}
}  // namespace

// Clipboard and Backspace characters pass in all modes, even KeyFilterNone, so the field stays
// editable. Each key is judged alone, without the text typed so far. A mode not listed here
// filters nothing.
bool KeyPassesFilter(char16_t key, int mode)
{
    if (key == KeyCtrlC || key == KeyCtrlV || key == KeyCtrlX || key == KeyBackspace)
        return true;
    switch (mode) {
    case KeyFilterNone:
        return false;
    case KeyFilterDecimal:
        return IsDigit(key);
    case KeyFilterDecimalPoint:
        return IsDigit(key) || key == u'.';
    case KeyFilterHex:
        return IsDigit(key) || IsHexLetter(key);
    case KeyFilterAlnum:
        return IsDigit(key) || IsLetter(key);
    default:
        return true;
    }
}

// For callers that hand over the character by reference: a rejected key becomes 0, an accepted one
// is left as it was.
void FilterKeyPress(char16_t &key, int mode)
{
    if (!KeyPassesFilter(key, mode))
        key = 0;
}

KeyPressFilter::KeyPressFilter(int mode, QObject *parent) : QObject(parent), m_mode(mode) {}

// The edit becomes the filter's parent, so Qt deletes the filter with it and the caller must not.
// A second install adds another filter instead of replacing the first.
KeyPressFilter *KeyPressFilter::install(QObject *edit, int mode)
{
    auto *filter = new KeyPressFilter(mode, edit);
    edit->installEventFilter(filter);
    return filter;
}

bool KeyPressFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste)
        || key->matches(QKeySequence::Cut))
        return false;
    // Tab and Backtab must get through in restricted modes too, or the keyboard could not leave
    // the field.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
        return false;
    // Enter and Escape are given fixed characters so that the mode decides about them: 13 and 27
    // fail in the digit, hex and letter modes, and the key is then swallowed.
    char16_t code = 0;
    if (key->key() == Qt::Key_Backspace)
        code = KeyBackspace;
    else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        code = u'\r';
    else if (key->key() == Qt::Key_Escape)
        code = 27;
    else if (!key->text().isEmpty())
        code = key->text().front().unicode();
    else
        return false;  // no character: navigation and editing keys
    // Returning true from an event filter stops the event, hence the negation.
    return !KeyPassesFilter(code, m_mode);
}

// The silent variant: both kinds of failure come back as -1.
qint64 ParseHexValue(const QString &text)
{
    return ParseHex(text).first;
}

// Returns a number, not bytes. The value is the same as from ParseHexValue; a failure also shows a
// message with the text that was refused.
qint64 HexStrToBytes(const QString &text)
{
    const auto [value, error] = ParseHex(text);
    if (error == HexError::Invalid)
        ShowMainMessage(QString(), FormText::InvalidHex + text, 0, ButtonsOk, DialogInformation);
    else if (error == HexError::TooLong)
        ShowMainMessage(QString(), FormText::TooLong + text, 0, ButtonsOk, DialogInformation);
    return value;
}

// The lowest byte is printed first: 0x04030201 gives 1, 2, 3, 4 from left to right.
QString IPToString(quint32 value)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(value & 0xFF)
        .arg((value >> 8) & 0xFF)
        .arg((value >> 16) & 0xFF)
        .arg((value >> 24) & 0xFF);
}

// Kinds 0 and 1 read two bytes, high byte first, and mask off the top 3 or 4 bits; kind 3 reads
// low byte first; kinds 2 and 4 read one byte. With bytes F1 05, kind 1 gives 1 * 256 + 5 = 261. A
// negative offset counts as 0.
int ReadSectionField(std::span<const quint8> buffer, int offset, int kind)
{
    const std::size_t start = offset > 0 ? std::size_t(offset) : 0;
    const std::size_t width = (kind == 2 || kind == 4) ? 1 : 2;
    // The test of `start` against the size must come before the subtraction, which is unsigned and
    // would wrap to a huge number.
    if (kind < 0 || kind > 4 || start > buffer.size() || buffer.size() - start < width)
        return -1;
    const quint8 b0 = buffer[start];
    switch (kind) {
    case 0:
        return (b0 & 0x1F) * 256 + buffer[start + 1];
    case 1:
        return (b0 & 0x0F) * 256 + buffer[start + 1];
    case 3:
        return b0 + buffer[start + 1] * 256;
    default:
        return b0;
    }
}

QString GetServiceTypeName(int code)
{
    static const std::map<int, const char *> names = {
        {1, "Digital TV"},         {2, "Digital Broadcast"}, {3, "Teletext"},
        {4, "NVOD Refrerence"},    {5, "NVOD Time-Shifted"}, {6, "Mosaic"},
        {7, "PAL coded signal"},   {8, "SECAM coded signal"}, {10, "FM Broadcast"},
        {11, "NTSC coded signal"}, {12, "Data broadcast"},    {14, "RCS Mapping"},
        {15, "RCS FLS"},           {16, "MHP Service"},
    };
    const auto it = names.find(code);
    return QString::fromLatin1(it != names.end() ? it->second : "Unknown type");
}

// Codes 256 and 512 do not fit a byte, so a caller must not narrow the code first: 256 would
// become 0 and get the default name.
QString GetStreamTypeName(int code)
{
    switch (code) {
    case 1:
    case 2:
        return QStringLiteral("VID PID");
    case 3:
    case 4:
        return QStringLiteral("AUD PID");
    case 5:
    case 6:
        return QStringLiteral("PVT PID");
    case 27:
        return QStringLiteral("H.264 Video");
    case 126:
    case 512:
        return QStringLiteral("EMM PID");
    case 127:
    case 256:
        return QStringLiteral("ECM PID");
    case 128:
        return QStringLiteral("Digicypher-2 Video");
    case 129:
        return QStringLiteral("Dolby-AC3 Audio");
    default:
        return QStringLiteral("UserPrivatePID");
    }
}

// Leaves `text` untouched for an unknown category, or for an unknown value in a table without a
// default, so the caller should set it beforehand. Value 9 gives "Unknown Type" under HandOver but
// changes nothing under Identity.
void GetFieldValueName(const QString &category, quint32 value, QString &text)
{
    const auto &tables = FieldValueTables();
    const auto table = tables.find(category);
    if (table == tables.end())
        return;
    for (const auto &[v, name] : table->second.names) {
        if (v == value) {
            text = QString::fromLatin1(name);
            return;
        }
    }
    if (table->second.other)
        text = QString::fromLatin1(table->second.other);
}

// The walk starts at the parent, so a node does not count as its own descendant.
bool IsDescendantNode(const QTreeWidgetItem *node, const QTreeWidgetItem *ancestor)
{
    if (!node || !ancestor)
        return false;
    for (const QTreeWidgetItem *p = node->parent(); p; p = p->parent())
        if (p == ancestor)
            return true;
    return false;
}

bool IsDescendantNode(const QModelIndex &node, const QModelIndex &ancestor)
{
    if (!node.isValid() || !ancestor.isValid())
        return false;
    for (QModelIndex p = node.parent(); p.isValid(); p = p.parent())
        if (p == ancestor)
            return true;
    return false;
}

// The caption is the state: it selects the direction, and the returned text is the caption for the
// next click. It flips even with no tree or no selection.
QString ToggleExpandNodes(QTreeView *tree, const QString &caption)
{
    const bool expand = caption == FormText::ExpandAll || caption == FormText::ExpandChildren;
    if (tree && tree->selectionModel()) {
        // A selected row can yield one index per column, so indexes are mapped to column 0, where
        // the children hang, and duplicates dropped. Persistent indexes stay right if expanding
        // makes the model insert rows.
        QList<QPersistentModelIndex> rows;
        for (const QModelIndex &index : tree->selectionModel()->selectedIndexes()) {
            const QPersistentModelIndex first = index.siblingAtColumn(0);
            if (!rows.contains(first))
                rows.append(first);
        }
        for (const QPersistentModelIndex &index : rows)
            SetExpandedRecursively(tree, index, expand);
    }
    return expand ? FormText::CollapseAll : FormText::ExpandAll;
}
