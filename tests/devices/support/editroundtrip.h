// An edit round trip on a device window, as an operator makes it: a field
// shown with the stored value X is changed to Y and its Apply pressed, the
// window is opened anew on what the device now holds, the field is changed
// back to X and Apply pressed again. The device must then hold what it held
// before the first edit, byte for byte, apart from the rewrites listed
// below (each with its reason). A change the window opened anew does not
// show is a fault, unless kUnshown lists it.
//
// Fields are the window's line edits, lists, check boxes and spin boxes, and
// the cells of its grids (typed into through the cell editor, or picked from
// its pick list, and ended with Return), that can be reached (enabled, not
// on a hidden page) and have an Apply on their page that sent the state
// unedited; each is found again after the reopen by its place among them.
// A field the round trip cannot take is passed over with its reason
// (PassReason), and counted.
#pragma once

#include "core/operations/initialloads.h"
#include "core/windows/deviceopen.h"
#include "core/windows/devicewindow.h"
#include "core/windows/genericdevicewindow.h"
#include "psi/crc32.h"
#include "devices/mux/newmuxparams.h"
#include "devices/muxscr/muxscrca.h"
#include "devices/scrambler/qamlut.h"
#include "devices/scrambler/scrblocks.h"
#include "tests/devices/support/generatedenc.h"
#include "tests/devices/support/scrcadescriptors.h"
#include "tests/devices/support/scrtables.h"
#include "tests/devices/support/unchangedapply.h"
#include "tests/devices/support/windowtestsupport.h"
#include "widgets/impstringgrid.h"
#include "widgets/ipedit.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTabWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace editroundtrip {

using Blocks = std::map<QString, QByteArray>;

// The rewrites an edit and its undoing may leave, each with its reason
// (the round trip starts from what an unedited Apply wrote, so the rules
// of an unedited Apply are not repeated here):
// - the scramblers' PMTs and CAT: every Apply sets their CA descriptors
//   anew from the channel and program settings (scrtables.h), so an edit
//   of those settings and its undoing may leave them in another order or
//   with other lengths; the rest of each table must be as held; and the
//   bytes past the CAT's section are those a longer CAT sent in between
//   wrote (the device keeps what lies past a shorter block), which no one
//   reads; a CA channel switched on and off again, or off and on, writes
//   its tables by the rules of ChannelSwitchRule;
// - a name edited is stored as its text padded with zero bytes through its
//   field, so bytes a device held past the text's end are zero after the
//   edit: they belong to the field the operator edited. kTextFields lists
//   where the blocks the states vary hold names.
struct TextFields {
    const char *block;          // the block's name in the stand-in's store (before '#')
    int record;                 // the size of the records the block repeats
    bool slotsOnly;             // the block's index 0 (a chassis's main card) holds no names
    std::vector<int> offsets;   // where each name starts in a record
};
constexpr int kNameWidth = 40;
inline const TextFields kTextFields[] = {
    {"Enc", 324, false, {48, 88}},
    {"MuxScrAllEncParam", 324, false, {48, 88}},
    {"IPEncMuxAllEncParam", 324, false, {48, 88}},
    {"IPEncAllEncParam", 324, false, {48, 88}},
    {"HDEncParam", 324, false, {44, 84}},
    {"HDEnc4EncParam", 360, false, {40, 80}},
    // Channel A's names, then channel B's.
    {"MultiEncParam", 292, true, {40, 80, 120, 160}},
    // The two channel records at 8 and 128.
    {"VekParam", 816, true, {30, 70, 150, 190}},
};

// - a stored value that a list shows as the item of another code is stored
//   as that item's code once the operator picks the item again: in the
//   round trip of a list that showed that item, and at that byte only
//   (AliasPickedAgain).
struct Alias {
    const char *block;  // the block's name in the stand-in's store (before '#')
    int offset;
    char held;
    char written;
    const char *item;   // the item the list shows for `held`
    const char *reason;
};
inline const Alias kAliases[] = {
    {"Qam", 34, 3, 2, "4 QAM", "QAM order 3 shows \"4 QAM\", which is stored as 2"},
    {"MuxScrQamParam", 34, 3, 2, "4 QAM", "QAM order 3 shows \"4 QAM\", which is stored as 2"},
    // The IP encoder's TS-over-IP protocols of outputs 1-8 (bytes 24-31).
    {"IPEncIPParam", 24, 2, char(255), "Disable", "protocol 2 shows \"Disable\", which is stored as 255"},
    {"IPEncIPParam", 25, 2, char(255), "Disable", "protocol 2 shows \"Disable\", which is stored as 255"},
    {"IPEncIPParam", 26, 2, char(255), "Disable", "protocol 2 shows \"Disable\", which is stored as 255"},
    {"IPEncIPParam", 27, 2, char(255), "Disable", "protocol 2 shows \"Disable\", which is stored as 255"},
    {"IPEncIPParam", 28, 2, char(255), "Disable", "protocol 2 shows \"Disable\", which is stored as 255"},
    {"IPEncIPParam", 29, 2, char(255), "Disable", "protocol 2 shows \"Disable\", which is stored as 255"},
    {"IPEncIPParam", 30, 2, char(255), "Disable", "protocol 2 shows \"Disable\", which is stored as 255"},
    {"IPEncIPParam", 31, 2, char(255), "Disable", "protocol 2 shows \"Disable\", which is stored as 255"},
};

// The CA descriptors of a PMT or CAT section, loop by loop (the CAT's or
// the program's first, then each stream's), each loop's sorted: an Apply
// sets them from the channel and program settings and may order them
// otherwise, but the same settings give the same descriptors. Nothing when
// the bytes hold no such section or its CRC is wrong.
inline std::optional<std::vector<std::vector<QByteArray>>> CALoops(const QByteArray &s)
{
    using generatedscr::U8;
    if (!generatedscr::WithoutCA(s) || generatedscr::SectionRoom(s) != s.size()
        || psi::Crc32Mpeg2Bitwise({reinterpret_cast<const uint8_t *>(s.constData()), std::size_t(s.size())}) != 0)
        return std::nullopt;
    const int end = int(s.size()) - 4;
    std::vector<std::vector<QByteArray>> loops;
    const auto loop = [&](int at, int stop) {
        std::vector<QByteArray> ca;
        for (; at + 2 <= stop; at += 2 + U8(s, at + 1))
            if (U8(s, at) == 0x09)
                ca.push_back(s.mid(at, 2 + U8(s, at + 1)));
        std::sort(ca.begin(), ca.end());
        loops.push_back(ca);
    };
    if (U8(s, 0) == 0x01) {
        loop(8, end);
        return loops;
    }
    int at = 12 + ((U8(s, 10) & 0x0F) << 8 | U8(s, 11));
    loop(12, at);
    for (; at + 5 <= end; at += 5 + ((U8(s, at + 3) & 0x0F) << 8 | U8(s, at + 4)))
        loop(at + 5, at + 5 + ((U8(s, at + 3) & 0x0F) << 8 | U8(s, at + 4)));
    return loops;
}

// The CAT's CA descriptors held, less those the CAT sent `between` took out
// as the console's: a descriptor of another CA system on the PID a
// channel's EMM PID was moved onto is taken as that channel's stale one and
// goes, so the edit's undoing does not bring it back.
inline std::optional<std::vector<std::vector<QByteArray>>> CatLoopsLessTakenOver(const QByteArray &held,
                                                                                 const QByteArray &between)
{
    auto heldLoops = CALoops(held.left(generatedscr::SectionRoom(held)));
    const auto mid = CALoops(between.left(generatedscr::SectionRoom(between)));
    if (!heldLoops || !mid || heldLoops->empty() || mid->empty())
        return heldLoops;
    const auto pidOf = [](const QByteArray &d) { return d.size() < 6 ? -1 : (quint8(d[4]) << 8 | quint8(d[5])) & 0x1FFF; };
    std::vector<QByteArray> &loop = heldLoops->front();
    const std::vector<QByteArray> &sent = mid->front();
    std::erase_if(loop, [&](const QByteArray &d) {
        if (std::find(sent.begin(), sent.end(), d) != sent.end())
            return false;
        return std::any_of(sent.begin(), sent.end(), [&](const QByteArray &o) {
            return pidOf(o) == pidOf(d) && o.mid(2, 2) != d.mid(2, 2);
        });
    });
    return heldLoops;
}

// The scramblers' PMT slots or CAT written (`got`) against those held: the
// same but for the order of the CA descriptors in each loop (with the
// lengths and CRC around them) and the CAT's descriptors taken over by a
// moved EMM PID (CatLoopsLessTakenOver), each section's CRC right; the bytes
// past a shorter CAT as held or as the longer CAT sent `between` wrote them.
inline bool ScrTablesKept(bool pmt, const QByteArray &got, const QByteArray &held, const QByteArray &between)
{
    using generatedscr::SectionRoom;
    using generatedscr::U8;
    if (got == held)
        return true;
    if (!pmt) {
        if (held.isEmpty() || U8(held, 0) == 0xFF || got.isEmpty())
            return !generatedscr::TablesDiffer(false, got, held);
        const int room = SectionRoom(got);
        const auto gotLoops = CALoops(got.left(room));
        if (room > got.size() || !gotLoops
            || (gotLoops != CALoops(held.left(SectionRoom(held))) && gotLoops != CatLoopsLessTakenOver(held, between))
            || generatedscr::WithoutCA(got.left(room)) != generatedscr::WithoutCA(held.left(SectionRoom(held))))
            return false;
        for (int at = room; at < got.size(); ++at)
            if (at >= held.size() || (got[at] != held[at] && (at >= between.size() || got[at] != between[at])))
                return false;
        return true;
    }
    if (generatedscr::TablesDiffer(true, got, held))
        return false;
    for (int at = 0; at < held.size(); at += 367) {
        const QByteArray g = got.mid(at, 367), w = held.mid(at, 367);
        if (g == w || U8(w, 0) == 0xFF || SectionRoom(w) > 367)
            continue;
        if (!CALoops(g.left(SectionRoom(g))) || CALoops(g.left(SectionRoom(g))) != CALoops(w.left(SectionRoom(w))))
            return false;
    }
    return true;
}

// The name field of block `key` that holds byte `at`: its start, or -1.
inline int NameFieldAt(const QString &key, int at)
{
    const QString name = key.section(QLatin1Char('#'), 0, 0);
    const bool mainCard = key.section(QLatin1Char('#'), 1, 1).toInt() == 0;
    for (const TextFields &t : kTextFields) {
        if (name != QLatin1String(t.block) || (t.slotsOnly && mainCard))
            continue;
        const int record = at / t.record * t.record;
        for (int offset : t.offsets)
            if (at >= record + offset && at < record + offset + kNameWidth)
                return record + offset;
    }
    return -1;
}

// Where the zero bytes that pad an edited name end, when the difference at
// `at` in `written` is such padding: past the end of the name held (a zero
// byte held before `at` in its field) and zero from `at` to the field's end.
// `at` when it is not.
inline int PaddingEnd(const QString &key, const QByteArray &written, const QByteArray &held, int at)
{
    const int field = NameFieldAt(key, at);
    if (field < 0 || field + kNameWidth > written.size() || field + kNameWidth > held.size())
        return at;
    const int end = field + kNameWidth;
    const bool pastHeldName = held.mid(field, at - field).contains('\0');
    const bool zeroToEnd = written.mid(at, end - at).count('\0') == end - at;
    return pastHeldName && zeroToEnd ? end : at;
}

// A rule's bytes (see kUnshown): whether byte `at` of block `key`, written
// otherwise than held, is one the rule writes.
using RuleBytes = std::function<bool(const QString &key, int at, const QByteArray &written, const QByteArray &held)>;

// The bytes of kAliases that a list showing `item` writes when its item is
// picked again: byte `offset` of the alias's block, `written` over `held`.
inline RuleBytes AliasPickedAgain(const QString &item)
{
    return [item](const QString &key, int at, const QByteArray &written, const QByteArray &held) {
        const QString name = key.section(QLatin1Char('#'), 0, 0);
        for (const Alias &a : kAliases)
            if (item == QLatin1String(a.item) && name == QLatin1String(a.block) && at == a.offset
                && at < held.size() && held[at] == a.held && written[at] == a.written)
                return true;
        return false;
    };
}

// Bytes either rule writes.
inline RuleBytes EitherRule(RuleBytes a, RuleBytes b)
{
    if (!a || !b)
        return a ? a : b;
    return [a, b](const QString &key, int at, const QByteArray &written, const QByteArray &held) {
        return a(key, at, written, held) || b(key, at, written, held);
    };
}

// The name fields (their starts) of block `key` that lie whole in both.
inline QList<int> NameFieldsOf(const QString &key, const QByteArray &written, const QByteArray &held)
{
    QList<int> out;
    const int size = int(std::min(written.size(), held.size()));
    for (int at = 0; at + kNameWidth <= size; ++at)
        if (NameFieldAt(key, at) == at)
            out << at;
    return out;
}

// The name the operator edited, shown as `shown` (the held text up to its
// first zero byte, with blanks around it), stored trimmed as `text`: the
// 40 bytes of that one name field written as `text` padded with zero
// bytes. No byte is the rule's when another name field of the block was
// written otherwise than held too.
inline RuleBytes NameStoredAs(const QString &shown, const QString &text)
{
    QByteArray name = text.toLatin1().left(kNameWidth);
    name += QByteArray(kNameWidth - int(name.size()), '\0');
    const QByteArray was = shown.toLatin1();
    return [name, was](const QString &key, int at, const QByteArray &written, const QByteArray &held) {
        const int field = NameFieldAt(key, at);
        if (field < 0 || field + kNameWidth > held.size() || written.mid(field, kNameWidth) != name)
            return false;
        const QByteArray heldName = held.mid(field, kNameWidth);
        if (heldName.left(int(heldName.indexOf('\0') < 0 ? kNameWidth : heldName.indexOf('\0'))) != was)
            return false;
        for (int other : NameFieldsOf(key, written, held))
            if (other != field && written.mid(other, kNameWidth) != held.mid(other, kNameWidth))
                return false;
        return true;
    };
}

// Where `after` differs from `before` beyond the listed rewrites (a name's
// padding only when `textEdited`, the bytes of the edited field's rule
// `rule` when given); empty when nowhere.
// `between`, when given, holds the blocks after the edit went out: a name's
// padding is excused only in the name the edit changed, and the bytes past
// a scrambler's CAT may be as the edit's CAT wrote them.
inline QStringList Differences(const Blocks &before, const Blocks &after, bool textEdited, const RuleBytes &rule = {},
                               const Blocks *between = nullptr)
{
    QStringList out;
    for (const auto &entry : after) {
        const QString &key = entry.first;  // a named reference: the lambda below captures it
        const QByteArray &bytes = entry.second;
        const QByteArray old = before.count(key) ? before.at(key) : QByteArray();
        const QByteArray mid = between && between->count(key) ? between->at(key) : QByteArray();
        const QString name = key.section(QLatin1Char('#'), 0, 0);
        const bool pmt = name.endsWith(QLatin1String("ScrPMT"));
        if ((pmt || name.endsWith(QLatin1String("ScrCAT"))) && ScrTablesKept(pmt, bytes, old, mid))
            continue;
        const auto editedName = [&](int at) {
            const int field = NameFieldAt(key, at);
            return field >= 0 && mid.mid(field, kNameWidth) != old.mid(field, kNameWidth);
        };
        int at = 0;
        while (at < bytes.size() && at < old.size()) {
            if (bytes[at] == old[at] || (rule && rule(key, at, bytes, old)))
                ++at;
            else if (const int end = textEdited && editedName(at) ? PaddingEnd(key, bytes, old, at) : at; end > at)
                at = end;
            else
                break;
        }
        if (at == bytes.size() && at == old.size())
            continue;
        out << QStringLiteral("%1 byte %2 (%3 bytes, held %4): %5, held %6")
                   .arg(key)
                   .arg(at)
                   .arg(bytes.size())
                   .arg(old.size())
                   .arg(QString::fromLatin1(bytes.mid(at, 16).toHex(' ')),
                        QString::fromLatin1(old.mid(at, 16).toHex(' ')));
    }
    for (const auto &[key, bytes] : before)
        if (!after.count(key))
            out << key + QStringLiteral(" is gone");
    return out;
}

// ---- the fields ------------------------------------------------------------

// A field: a control, or a cell of a grid (`cell` valid) edited through the
// grid's cell editor.
struct Field {
    QWidget *widget = nullptr;
    QPersistentModelIndex cell;

    explicit operator bool() const { return widget != nullptr; }
    QAbstractItemView *grid() const { return cell.isValid() ? qobject_cast<QAbstractItemView *>(widget) : nullptr; }
};

inline bool IsField(QWidget *w)
{
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return !qobject_cast<QAbstractSpinBox *>(e->parentWidget()) && !qobject_cast<QComboBox *>(e->parentWidget())
               && !qobject_cast<QAbstractItemView *>(e->parentWidget() ? e->parentWidget()->parentWidget() : nullptr);
    return qobject_cast<QComboBox *>(w) || qobject_cast<QCheckBox *>(w) || qobject_cast<QAbstractSpinBox *>(w);
}

// The grids' cells taken as fields: those of the first rows (the rows after
// them follow the same column rules), in the columns the operator edits.
constexpr int kGridRows = 2;

inline QList<Field> CellsOf(TImpStringgrid *grid)
{
    QList<Field> out;
    QAbstractItemModel *model = grid->model();
    if (grid->editTriggers() == QAbstractItemView::NoEditTriggers)
        return out;
    for (int row = 0; row < std::min(model->rowCount(), kGridRows); ++row)
        for (int col = grid->FixedCols(); col < std::min(model->columnCount(), grid->Columns().Count()); ++col)
            if (const QModelIndex at = model->index(row, col);
                model->flags(at) & Qt::ItemIsEditable && !grid->Columns().GetColumn(col)->ReadOnly())
                out << Field{grid, at};
    return out;
}

// The window's fields: its controls in the order they were made (the same
// window on the same kind of device lists them alike), then the cells of
// its grids.
inline QList<Field> Fields(QWidget *window)
{
    QList<Field> out;
    for (QWidget *w : window->findChildren<QWidget *>())
        if (IsField(w))
            out << Field{w, {}};
    for (TImpStringgrid *grid : window->findChildren<TImpStringgrid *>())
        out << CellsOf(grid);
    return out;
}

inline QString NameOf(const Field &f)
{
    return f.cell.isValid() ? QString() : f.widget->objectName();
}

// The field found again in a window opened anew: by its name when no other
// field has it (some windows order their children by what they show), else
// by its place.
inline Field FieldAgain(QWidget *window, int index, const QString &name)
{
    const QList<Field> fields = Fields(window);
    Field named;
    int count = 0;
    for (const Field &f : fields)
        if (!name.isEmpty() && NameOf(f) == name) {
            named = f;
            ++count;
        }
    return count == 1 ? named : fields.value(index);
}

// The Apply buttons of the window that can be pressed, in the order they
// were made (their captions repeat across pages).
inline QList<QAbstractButton *> ApplyButtons(QWidget *window)
{
    QList<QAbstractButton *> out;
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
        if (b->text().trimmed().startsWith(QStringLiteral("Apply")) && unchanged::Pressable(b, window))
            out << b;
    return out;
}

// Whether `button` lies on no page of a tab widget, and in no group box,
// below `top`, that the field is not in: the Apply of another tab, or of a
// group of its own (the IP scrambler's host IP), does not send this field.
inline bool OnFieldsPages(QWidget *button, QWidget *field, QWidget *top)
{
    for (QWidget *w = button->parentWidget(); w && w != top; w = w->parentWidget()) {
        auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget());
        const bool page = stack && qobject_cast<QTabWidget *>(stack->parentWidget());
        if ((page || qobject_cast<QGroupBox *>(w)) && !w->isAncestorOf(field))
            return false;
    }
    return true;
}

// The Apply buttons nearest the field: those of the closest page around it
// that has any on the field's own tabs.
inline QList<QAbstractButton *> AppliesOf(QWidget *field, QWidget *window)
{
    for (QWidget *w = field->parentWidget(); w; w = w == window ? nullptr : w->parentWidget()) {
        QList<QAbstractButton *> applies;
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
            if (b->text().trimmed().startsWith(QStringLiteral("Apply")) && unchanged::Pressable(b, window)
                && OnFieldsPages(b, field, w))
                applies << b;
        if (!applies.isEmpty())
            return applies;
    }
    return {};
}

// The name of the field's control: a part of a compound control (a number
// of an address) is known by the control.
inline QString ControlName(const Field &field)
{
    return field.widget->objectName().isEmpty() && field.widget->parentWidget()
               ? field.widget->parentWidget()->objectName()
               : field.widget->objectName();
}

// Fields that a device's rule does not show back as typed, or writes
// otherwise than the operator left them: the window type, which fields, the
// rule, and exactly the bytes the rule writes otherwise than held (none for
// a field that is shown only: the device keeps its value). A change of such
// a field that the window opened anew shows otherwise is not a fault; the
// device must then hold what it held but for the rule's bytes.
struct Unshown {
    const char *type;
    const char *control;   // the control's name, or null
    const char *caption;   // or a check box's caption, or null
    bool lookupCell;       // or any cell of the window's lookup grid
    const char *reason;
    // Whether byte `at` of block `key` written (`written`) otherwise than
    // held (`held`) is the rule's; null: no byte is.
    bool (*writes)(const QString &key, int at, const QByteArray &written, const QByteArray &held);
    // The field's stored value cannot be typed back: the device keeps the
    // value typed over it (`LookupPidTyped`).
    bool notTypedBack = false;
    // Instead of `writes`, when the rule's bytes hang on the value typed:
    // the rule of the field's value typed as `typed` (what its Apply sent).
    RuleBytes (*writesTyped)(const Field &field, const QString &typed) = nullptr;
};

// The bytes the rule writes when the field's Apply sent `typed`.
inline RuleBytes WritesOf(const Unshown &u, const Field &field, const QString &typed)
{
    return u.writesTyped ? u.writesTyped(field, typed) : RuleBytes(u.writes);
}

inline quint16 Le16At(const QByteArray &bytes, int at)
{
    return at + 1 < bytes.size() ? quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8) : 0;
}

// IP scrambler: a receive destination typed outside 224-239 (its first
// number `typedFirst`, the lowest byte) is stored as the host IP that the
// same Apply stores: IPScrIPParam bytes 24-27 written as bytes 0-3, both as
// written. A multicast destination is stored as typed: no byte is the
// rule's. `typedFirst` empty: the first number went out as held (another
// number of the address was typed).
inline RuleBytes DestinationAsHostIP(std::optional<int> typedFirst)
{
    return [typedFirst](const QString &key, int at, const QByteArray &written, const QByteArray &held) {
        if (key.section(QLatin1Char('#'), 0, 0) != QLatin1String("IPScrIPParam") || at < 24 || at >= 28
            || written.size() < 28 || held.size() < 28)
            return false;
        const int first = typedFirst.value_or(quint8(held[24]));
        return (first < 224 || first > 239) && written.mid(24, 4) == written.left(4);
    };
}

// The destination rule of the address's number typed as `typed`: the first
// number is the address field's part 0.
inline RuleBytes DestinationTypedAsHostIP(const Field &field, const QString &typed)
{
    const auto *part = qobject_cast<TIPFieldEdit *>(field.widget);
    if (!part || part->Index() != 0)
        return DestinationAsHostIP(std::nullopt);
    bool number = false;
    const int first = typed.toInt(&number);
    return number ? DestinationAsHostIP(first) : RuleBytes();
}

// Multiplexer-scrambler: bits 8-15 of the channel-use word (MuxScrParam
// byte 17) written as zero.
inline bool ChannelUseHighByteCleared(const QString &key, int at, const QByteArray &written, const QByteArray &)
{
    return key.section(QLatin1Char('#'), 0, 0) == QLatin1String("MuxScrParam") && at == 17 && written[at] == 0;
}

// The multiplexers' lookup tables: 6-byte entries, the input PID at 2 and
// the output PID at 4, little-endian. The start of the PID word that holds
// byte `at` of block `key`, in a whole entry of both blocks, or -1.
inline int LookupPidWord(const QString &key, int at, const QByteArray &written, const QByteArray &held)
{
    static const QStringList tables = {QStringLiteral("MuxLut"), QStringLiteral("NewMuxLut"),
                                       QStringLiteral("MuxScrLut"), QStringLiteral("IPEncMuxLut")};
    const int inEntry = at % 6;
    const int entry = at - inEntry;
    if (!tables.contains(key.section(QLatin1Char('#'), 0, 0)) || inEntry < 2 || entry + 6 > written.size()
        || entry + 6 > held.size())
        return -1;
    return entry + (inEntry < 4 ? 2 : 4);
}

// A lookup PID held above 8191 written as 0: both bytes of its word zero.
inline bool LookupPidAsZero(const QString &key, int at, const QByteArray &written, const QByteArray &held)
{
    const int word = LookupPidWord(key, at, written, held);
    return word >= 0 && Le16At(held, word) > 8191 && Le16At(written, word) == 0;
}

// A lookup PID held above 8191 that the operator typed over with `typed`
// (in grid column `column`: 2 the input PID, 3 the output PID; other: either)
// and could not type back: that one PID word written as `typed`, the other
// PIDs held above 8191 as themselves or as 0 (LookupPidAsZero). No byte is
// the rule's when `typed` went into more than one such word.
inline RuleBytes LookupPidTyped(quint16 typed, int column = -1)
{
    return [typed, column](const QString &key, int at, const QByteArray &written, const QByteArray &held) {
        if (LookupPidAsZero(key, at, written, held))
            return true;
        const int word = LookupPidWord(key, at, written, held);
        if (word < 0 || Le16At(held, word) <= 8191 || Le16At(written, word) != typed
            || (column == 2 && word % 6 != 2) || (column == 3 && word % 6 != 4))
            return false;
        int typedWords = 0;
        for (int other = 2; other + 2 <= std::min(written.size(), held.size()); other += other % 6 == 2 ? 2 : 4)
            typedWords += LookupPidWord(key, other, written, held) == other && Le16At(held, other) > 8191
                                  && Le16At(written, other) == typed
                              ? 1
                              : 0;
        return typedWords == 1;
    };
}

inline const Unshown kUnshown[] = {
    {"IPScr", "IPEdit16", nullptr, false,
     "a receive destination outside 224-239 is stored as the host IP of the \"IP Parameters\" page, so an edit "
     "that leaves it outside shows the host IP again",
     nullptr, false, DestinationTypedAsHostIP},
    {"MuxScr", "Edit118", nullptr, false, "the EMM bandwidth of channel 1 is shown only: Apply keeps the device's value",
     nullptr},
    {"MuxScr", "Edit117", nullptr, false, "the EMM bandwidth of channel 2 is shown only: Apply keeps the device's value",
     nullptr},
    {"MuxScr", nullptr, "Use Channel", false,
     "clearing a channel's \"Use Channel\" writes bits 8-15 of the channel-use word as zero, so switching it on "
     "and off, or off and on, leaves them zero",
     ChannelUseHighByteCleared},
    {"HDEnc4", "ComboBox2", nullptr, false, "channel 1's packet size is shown only: the window never stores it",
     nullptr},
    {"HDEnc4", "ComboBox18", nullptr, false, "channel 2's packet size is shown only: the window never stores it",
     nullptr},
    {"HDEnc4", "ComboBox26", nullptr, false, "channel 3's packet size is shown only: the window never stores it",
     nullptr},
    {"HDEnc4", "ComboBox34", nullptr, false, "channel 4's packet size is shown only: the window never stores it",
     nullptr},
    // Each selection in a lookup grid makes every PID cell above 8191 "0"
    // (four digits at most can be typed): a stored PID above 8191 cannot be
    // typed back once the grid was edited.
    {"Mux", nullptr, nullptr, true, "a lookup PID above 8191 becomes 0 at the next cell selection", LookupPidAsZero,
     true},
    {"NewMux", nullptr, nullptr, true, "a lookup PID above 8191 becomes 0 at the next cell selection",
     LookupPidAsZero, true},
    {"MuxScr", nullptr, nullptr, true, "a lookup PID above 8191 becomes 0 at the next cell selection",
     LookupPidAsZero, true},
    {"IPEncMux", nullptr, nullptr, true, "a lookup PID above 8191 becomes 0 at the next cell selection",
     LookupPidAsZero, true},
};

// Changes the window takes whose undoing one of its rules refuses with a
// message: the state held cannot be reached again through the window (a
// generated state may hold what no operator can make). The device must then
// hold what it held but for exactly the bytes the change wrote.
struct RefusedBack {
    const char *type;
    const char *control;  // the field's control
    const char *message;  // what the window tells when the change back is refused
    const char *reason;
    RuleBytes writes;     // the bytes the change wrote, position and value
};

// The scrambler's channel-use word (byte 0 of its parameter block): a state
// with no channel in use, one channel's box ticked: bit `bit` set, no other
// changed.
inline RuleBytes ChannelUseBitSet(const char *block, quint8 bit)
{
    return [block, bit](const QString &key, int at, const QByteArray &written, const QByteArray &held) {
        return key.section(QLatin1Char('#'), 0, 0) == QLatin1String(block) && at == 0 && (quint8(held[0]) & 3) == 0
               && quint8(written[0]) == (quint8(held[0]) | bit);
    };
}

inline const RefusedBack kRefusedBack[] = {
    {"Scr", "CheckBox2", "At Least One Channel Be Used!",
     "a state with no CA channel in use: channel 1 ticked cannot be unticked again", ChannelUseBitSet("Scr", 1)},
    {"Scr", "CheckBox1", "At Least One Channel Be Used!",
     "a state with no CA channel in use: channel 2 ticked cannot be unticked again", ChannelUseBitSet("Scr", 2)},
    {"IPScr", "CheckBox2", "At Least One Channel Be Used!",
     "a state with no CA channel in use: channel 1 ticked cannot be unticked again", ChannelUseBitSet("IPScr", 1)},
    {"IPScr", "CheckBox1", "At Least One Channel Be Used!",
     "a state with no CA channel in use: channel 2 ticked cannot be unticked again", ChannelUseBitSet("IPScr", 2)},
};

// "Use Channel" of the scramblers: the CA channel (1-4) each box switches.
struct ScrChannelBox {
    const char *type;
    const char *control;
    int channel;
};
inline const ScrChannelBox kScrChannelBoxes[] = {
    {"Scr", "CheckBox2", 1}, {"Scr", "CheckBox1", 2}, {"IPScr", "CheckBox2", 1}, {"IPScr", "CheckBox1", 2}};

// The CA channel the field switches on a scrambler, or 0.
inline int ScrChannelOf(const QString &type, const Field &field)
{
    for (const ScrChannelBox &b : kScrChannelBoxes)
        if (type == QLatin1String(b.type) && !field.cell.isValid() && ControlName(field) == QLatin1String(b.control))
            return b.channel;
    return 0;
}

inline bool IsScrTable(const QString &key, const char *table)
{
    return key.section(QLatin1Char('#'), 0, 0).endsWith(QLatin1String("Scr") + QLatin1String(table));
}

// A scrambler's CA channel out of use switched on and off again, each
// switch Applied: by the second Apply the device holds the channel in use,
// so its CA descriptor leaves the CAT, also one the CAT carried while the
// channel was out of use. The CAT block exactly as the two Applies write it
// over the held one; `param` is the held parameter block.
inline RuleBytes ScrChannelOnAndOff(const QByteArray &param, int channel)
{
    return [param, channel](const QString &key, int, const QByteArray &written, const QByteArray &held) {
        if (!IsScrTable(key, "CAT"))
            return false;
        const std::optional<QByteArray> want = scrca::CATAfterSwitch(held, param, channel, true);
        return want && written == *want;
    };
}

// A scrambler's CAT that lacks the CA descriptor of a channel in use (a
// state no Apply leaves): the first Apply that sends the CAT appends it, so
// after any round trip that sent it the CAT is the held one with exactly
// those descriptors appended (scrca::CATCompleted); `param` is the held
// parameter block.
inline RuleBytes ScrCATCompleted(const QByteArray &param)
{
    return [param](const QString &key, int, const QByteArray &written, const QByteArray &held) {
        if (!IsScrTable(key, "CAT"))
            return false;
        const std::optional<QByteArray> want = scrca::CATCompleted(held, param);
        return want && written == *want;
    };
}

// The multiplexer-scrambler's output CAT after a "Use Channel" switched and
// switched back: the channel's CA descriptor, taken out and appended again,
// stands last. The held section but for the order of its CA descriptors
// (and the length's upper bits), CRC right; the block's bytes past it as
// held.
inline bool CATInAnotherOrder(const QString &key, int, const QByteArray &written, const QByteArray &held)
{
    if (key.section(QLatin1Char('#'), 0, 0) != QLatin1String("MuxScrOutputCAT") || written.size() != held.size())
        return false;
    const int room = generatedscr::SectionRoom(held);
    if (room > held.size() || generatedscr::SectionRoom(written) != room || written.mid(room) != held.mid(room))
        return false;
    const auto loops = CALoops(written.left(room));
    return loops && loops == CALoops(held.left(room))
           && generatedscr::WithoutCA(written.left(room)) == generatedscr::WithoutCA(held.left(room));
}

// The bytes the CA descriptor rules write when the field, a channel's
// "Use Channel", is switched there and back (each switch Applied) from the
// held blocks: none for another field.
inline RuleBytes ChannelSwitchRule(const QString &type, const Field &field, const QString &from, const Blocks &held)
{
    const QString param = type + QStringLiteral("#0");
    if (const int channel = ScrChannelOf(type, field); channel > 0 && from == QLatin1String("unchecked"))
        return held.count(param) ? ScrChannelOnAndOff(held.at(param), channel) : RuleBytes();
    if ((type == QLatin1String("Scr") || type == QLatin1String("IPScr")) && held.count(param))
        return ScrCATCompleted(held.at(param));
    const auto *box = qobject_cast<QCheckBox *>(field.widget);
    if (type == QLatin1String("MuxScr") && box && box->text() == QLatin1String("Use Channel"))
        return CATInAnotherOrder;
    return {};
}

// A scrambler's CA channel (1-4) out of use switched on and Applied, the
// switch back refused: the CAT must be exactly as the Apply writes it over
// the held one, each PMT must have the CA descriptors the held program
// records give the channel besides those held, loop by loop, CRC right,
// and the rest as held. `psiTables`: the window sends PMTs and CAT. What
// differs.
inline QStringList ScrTablesAfterSwitchOn(const QString &type, int channel, bool psiTables, const Blocks &held,
                                          const Blocks &now)
{
    const auto of = [](const Blocks &b, const QString &key) { return b.count(key) ? b.at(key) : QByteArray(); };
    const QString cat = type + QStringLiteral("CAT#0"), pmt = type + QStringLiteral("PMT#0");
    const QByteArray param = of(held, type + QStringLiteral("#0"));
    if (!psiTables)
        return of(now, cat) == of(held, cat) && of(now, pmt) == of(held, pmt)
                   ? QStringList{}
                   : QStringList{QStringLiteral("PMT or CAT written by a window that sends none")};
    QStringList out;
    const std::optional<QByteArray> wantCat = scrca::CATAfterSwitch(of(held, cat), param, channel, false);
    if (!wantCat || of(now, cat) != *wantCat)
        out << QStringLiteral("%1: %2, the switch writes %3")
                   .arg(cat, QString::fromLatin1(of(now, cat).toHex(' ')),
                        wantCat ? QString::fromLatin1(wantCat->toHex(' ')) : QStringLiteral("none (held blocks unread)"));
    const std::optional<scrca::Channels> channels = scrca::ChannelsOf(param);
    const QByteArray heldPmts = of(held, pmt), gotPmts = of(now, pmt);
    const QByteArray records = of(held, type + QStringLiteral("ProgHeadIndex#0"));
    if (const auto differs = generatedscr::TablesDiffer(true, gotPmts, heldPmts))
        return out << pmt + QStringLiteral(": ") + *differs;
    for (int at = 0; channels && at < heldPmts.size(); at += scrca::kPmtSlot) {
        const QByteArray w = heldPmts.mid(at, scrca::kPmtSlot), g = gotPmts.mid(at, scrca::kPmtSlot);
        // A PMT the window makes from its record when read is not held.
        if (generatedscr::U8(w, 0) == 0xFF || generatedscr::SectionRoom(w) > scrca::kPmtSlot)
            continue;
        const auto heldLoops = CALoops(w.left(generatedscr::SectionRoom(w)));
        const auto got = CALoops(g.left(generatedscr::SectionRoom(g)));
        const QByteArray record = records.mid(at / scrca::kPmtSlot * scrca::kProgramSize, scrca::kProgramSize);
        if (!heldLoops || !got || *got != scrca::WithChannel(*heldLoops, record, *channels, channel - 1))
            out << QStringLiteral("%1 slot %2: %3").arg(pmt).arg(at / scrca::kPmtSlot).arg(QString::fromLatin1(g.toHex(' ')));
    }
    return out;
}

// The rule of kRefusedBack for the field whose change back the window
// refused telling `told`, or null.
inline const RefusedBack *RefusedBackRule(const QString &type, const Field &field, const QStringList &told)
{
    for (const RefusedBack &r : kRefusedBack)
        if (type == QLatin1String(r.type) && !field.cell.isValid() && ControlName(field) == QLatin1String(r.control)
            && told == QStringList{QLatin1String(r.message)})
            return &r;
    return nullptr;
}

// Whether the field is a cell of a PID lookup grid ("Input PID" and
// "Output PID" columns).
inline bool IsLookupCell(const Field &field)
{
    const QAbstractItemView *grid = field.grid();
    if (!grid)
        return false;
    const QAbstractItemModel *m = grid->model();
    return m->columnCount() >= 4 && m->headerData(2, Qt::Horizontal).toString() == QLatin1String("Input PID")
           && m->headerData(3, Qt::Horizontal).toString() == QLatin1String("Output PID");
}

// The rule of kUnshown that the field is under, or null.
inline const Unshown *UnshownRule(const QString &type, const Field &field)
{
    for (const Unshown &u : kUnshown) {
        if (type != QLatin1String(u.type))
            continue;
        const auto *box = qobject_cast<QCheckBox *>(field.widget);
        if ((u.control && !field.cell.isValid() && ControlName(field) == QLatin1String(u.control))
            || (u.caption && box && box->text() == QLatin1String(u.caption)) || (u.lookupCell && IsLookupCell(field)))
            return &u;
    }
    return nullptr;
}

inline QString Describe(const Field &field, QWidget *window)
{
    QStringList path;
    for (QWidget *w = field.widget->parentWidget(); w && w != window; w = w->parentWidget()) {
        auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget());
        if (auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr)
            path.prepend(QLatin1Char('"') + tabs->tabText(tabs->indexOf(w)) + QLatin1Char('"'));
    }
    const QString cell = field.cell.isValid()
                             ? QStringLiteral(" cell (row %1, column %2)").arg(field.cell.row()).arg(field.cell.column())
                             : QString();
    const QString part = field.widget->objectName().isEmpty() ? QStringLiteral(" part") : QString();
    return QStringLiteral("%1 %2%3%4 on %5")
        .arg(QLatin1String(field.widget->metaObject()->className()), ControlName(field), part, cell,
             path.join(QLatin1Char('/')));
}

// Brings the pages around the field to the front, as the operator's clicks
// on their tabs do.
inline void ShowPagesOf(QWidget *field, QWidget *window)
{
    QList<std::pair<QTabWidget *, QWidget *>> pages;
    for (QWidget *w = field->parentWidget(); w && w != window; w = w->parentWidget()) {
        auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget());
        if (auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr)
            pages.prepend({tabs, w});
    }
    for (const auto &[tabs, page] : pages)
        if (tabs->currentWidget() != page)
            tabs->setCurrentWidget(page);
    QCoreApplication::processEvents();
}

inline void Key(QWidget *w, int key, const QString &text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &release);
}

inline void Leave(QWidget *w)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(w, &out);
    QCoreApplication::processEvents();
}

// What a field shows.
inline QString Shown(QWidget *w)
{
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return QString::number(c->currentIndex()) + QLatin1Char(':') + c->currentText();
    if (auto *b = qobject_cast<QCheckBox *>(w))
        return b->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
    return qobject_cast<QAbstractSpinBox *>(w)->text();
}

inline QString Shown(const Field &f)
{
    return f.cell.isValid() ? f.cell.data(Qt::DisplayRole).toString() : Shown(f.widget);
}

// The last letter or digit of a line edit's text, with the characters an
// operator may type over it: the next lower first, so a value at the top of
// its range stays in it.
inline std::optional<std::pair<int, QList<QChar>>> TypedOver(const QString &text)
{
    for (int at = int(text.size()) - 1; at >= 0; --at) {
        const QChar c = text[at];
        if (c.isDigit())
            return std::pair{at, QList<QChar>{c == u'0' ? QChar(u'1') : QChar(c.unicode() - 1),
                                              c == u'9' ? QChar(u'8') : QChar(c.unicode() + 1)}};
        if (c.isLetter() && c.unicode() < 0x80) {
            const bool first = c == u'a' || c == u'A';
            const bool last = c == u'z' || c == u'Z';
            return std::pair{at, QList<QChar>{first ? QChar(c.unicode() + 1) : QChar(c.unicode() - 1),
                                              last ? QChar(c.unicode() - 1) : QChar(c.unicode() + 1)}};
        }
    }
    return std::nullopt;
}

inline void TypeOver(QLineEdit *e, int at, QChar c)
{
    e->setCursorPosition(at);
    e->setSelection(at, 1);
    Key(e, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A + (c.toUpper().unicode() - 'A'), QString(c));
    Leave(e);
}

// One way to change a field and to change it back.
struct Change {
    QString from;  // what the field showed
    QString to;    // what it shows after the change
    int choice = 0;
};

// Opens the cell's editor as a double-click or F2 does; null when the cell
// takes no edit.
inline QLineEdit *OpenCell(const Field &f)
{
    QAbstractItemView *grid = f.grid();
    grid->setFocus();
    grid->setCurrentIndex(f.cell);
    grid->edit(f.cell);
    QCoreApplication::processEvents();
    auto *e = qobject_cast<QLineEdit *>(grid->indexWidget(f.cell));
    return e && !e->isReadOnly() ? e : nullptr;
}

// Types `to` into the open cell editor as the operator does: a line picked
// from its pick list, or the character at `at` typed over; Return ends the
// edit, the column's rule deciding whether the cell takes it.
inline void TypeIntoCell(QLineEdit *e, const QString &to, int at)
{
    auto *cell = qobject_cast<TImpGridInplaceEdit *>(e);
    if (cell && cell->EditStyle() == iesPicklist) {
        cell->DropList();
        QListWidget *list = cell->PickListBox();
        const QList<QListWidgetItem *> line = list ? list->findItems(to, Qt::MatchExactly) : QList<QListWidgetItem *>();
        if (!line.isEmpty())
            list->setCurrentItem(line.first());
        cell->CloseList(!line.isEmpty());
    } else if (at >= 0) {
        e->setCursorPosition(at);
        e->setSelection(at, 1);
        Key(e, to[at].isDigit() ? Qt::Key_0 + to[at].digitValue() : Qt::Key_A + (to[at].toUpper().unicode() - 'A'),
            QString(to[at]));
    }
    if (QPointer<QLineEdit> still = e)
        Key(e, Qt::Key_Return);
    QCoreApplication::processEvents();
}

// The cell's text changed the `choice`-th way: the next or the previous
// line of its pick list, or its last letter or digit typed over.
inline std::optional<std::pair<QString, int>> CellChoice(QLineEdit *e, int choice)
{
    auto *cell = qobject_cast<TImpGridInplaceEdit *>(e);
    if (cell && cell->EditStyle() == iesPicklist) {
        cell->DropList();
        QListWidget *list = cell->PickListBox();
        QStringList lines;
        for (int n = 0; list && n < list->count(); ++n)
            lines << list->item(n)->text();
        cell->CloseList(false);
        const int now = int(lines.indexOf(e->text()));
        const int to = choice == 0 ? now + 1 : now - 1;
        if (now < 0 || to < 0 || to >= lines.size())
            return std::nullopt;
        return std::pair{lines[to], -1};
    }
    const auto over = TypedOver(e->text());
    if (!over || choice >= over->second.size())
        return std::nullopt;
    QString to = e->text();
    to[over->first] = over->second[choice];
    return std::pair{to, over->first};
}

// Changes the field by the operator's means, the `choice`-th way; nothing
// when it cannot be changed so (or when it shows no value to come back to).
inline std::optional<Change> ChangeField(const Field &f, int choice)
{
    if (f.cell.isValid()) {
        Change change{Shown(f), {}, choice};
        QLineEdit *e = OpenCell(f);
        const auto to = e ? CellChoice(e, choice) : std::nullopt;
        if (!to) {
            if (e)
                Key(e, Qt::Key_Escape);
            return std::nullopt;
        }
        TypeIntoCell(e, to->first, to->second);
        change.to = Shown(f);
        if (change.to != to->first)
            return std::nullopt;
        return change;
    }
    QWidget *w = f.widget;
    Change change{Shown(w), {}, choice};
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
        if (e->isReadOnly())
            return std::nullopt;
        const auto over = TypedOver(e->text());
        if (!over || choice >= over->second.size())
            return std::nullopt;
        QString want = e->text();
        want[over->first] = over->second[choice];
        TypeOver(e, over->first, over->second[choice]);
        if (e->text() != want)
            return std::nullopt;
    } else if (auto *c = qobject_cast<QComboBox *>(w)) {
        if (c->currentIndex() < 0 || c->count() < 2 || choice > 0)
            return std::nullopt;
        Key(c, c->currentIndex() + 1 < c->count() ? Qt::Key_Down : Qt::Key_Up);
    } else if (auto *b = qobject_cast<QCheckBox *>(w)) {
        if (choice > 0)
            return std::nullopt;
        b->click();
    } else if (auto *s = qobject_cast<QAbstractSpinBox *>(w)) {
        if (s->isReadOnly() || choice > 1)
            return std::nullopt;
        Key(s, choice == 0 ? Qt::Key_Up : Qt::Key_Down);
        Leave(s);
    }
    QCoreApplication::processEvents();
    change.to = Shown(w);
    if (change.to == change.from)
        return std::nullopt;
    return change;
}

// Changes the field back from `change.to` to `change.from`; false when it
// does not show `change.from` then.
inline bool ChangeBack(const Field &f, const Change &change)
{
    if (f.cell.isValid()) {
        QLineEdit *e = OpenCell(f);
        if (!e)
            return false;
        const auto over = TypedOver(e->text());
        TypeIntoCell(e, change.from, over && e->text().size() == change.from.size() ? over->first : -1);
        return Shown(f) == change.from;
    }
    QWidget *w = f.widget;
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
        const auto over = TypedOver(e->text());
        if (!over || e->text().size() != change.from.size())
            return false;
        TypeOver(e, over->first, change.from[over->first]);
    } else if (auto *c = qobject_cast<QComboBox *>(w)) {
        const int want = change.from.section(QLatin1Char(':'), 0, 0).toInt();
        for (int n = 0; n < c->count() && c->currentIndex() != want; ++n)
            Key(c, c->currentIndex() < want ? Qt::Key_Down : Qt::Key_Up);
    } else if (auto *b = qobject_cast<QCheckBox *>(w)) {
        b->click();
    } else if (auto *s = qobject_cast<QAbstractSpinBox *>(w)) {
        Key(s, change.choice == 0 ? Qt::Key_Down : Qt::Key_Up);
        Leave(s);
    }
    QCoreApplication::processEvents();
    return Shown(w) == change.from;
}

// The window's fields by name (Describe), a field whose description
// repeats (controls without names) with its place among those.
inline QStringList FieldKeys(const QList<Field> &fields, QWidget *window)
{
    QStringList keys;
    std::map<QString, int> seen;
    for (const Field &f : fields) {
        const QString d = Describe(f, window);
        const int n = seen[d]++;
        keys << (n == 0 ? d : d + QStringLiteral(" #%1").arg(n + 1));
    }
    return keys;
}

// Why the round trip cannot take the field in this window, or empty when it
// can: it must be reachable, and have an Apply on its page that can be
// pressed and that sent the state unedited (`accepted`: places among
// ApplyButtons).
inline QString PassReason(const Field &field, QWidget *window, const QList<int> &accepted)
{
    if (!field.widget->isEnabled())
        return QStringLiteral("disabled");
    if (!unchanged::Pressable(field.widget, window))
        return QStringLiteral("hidden, or on a page that cannot be shown");
    if (auto *e = qobject_cast<QLineEdit *>(field.widget); e && !field.cell.isValid()) {
        if (e->isReadOnly())
            return QStringLiteral("read only");
        if (!TypedOver(e->text()))
            return QStringLiteral("no letter or digit to type over");
    }
    if (field.cell.isValid() && !TypedOver(field.cell.data(Qt::DisplayRole).toString()))
        return QStringLiteral("a cell without a letter or digit (a row the table does not have)");
    if (auto *c = qobject_cast<QComboBox *>(field.widget); !field.cell.isValid() && c && (c->count() < 2 || c->currentIndex() < 0))
        return QStringLiteral("a list without a second item or without a current one");
    if (auto *b = qobject_cast<QAbstractSpinBox *>(field.widget); b && b->isReadOnly())
        return QStringLiteral("read only");
    const QList<QAbstractButton *> applies = AppliesOf(field.widget, window);
    if (applies.isEmpty())
        return QStringLiteral("no Apply on its page can be pressed");
    const QList<QAbstractButton *> all = ApplyButtons(window);
    for (QAbstractButton *b : applies)
        if (!accepted.contains(int(all.indexOf(b))))
            return QStringLiteral("its Apply refused the state unedited");
    return {};
}

// ---- the window ----------------------------------------------------------------

// The stand-in head end and the round trips on one device's windows.
class Runner {
public:
    bool start() { return unchanged::StartVariantHeadEnd(m_dir, m_sink, m_area); }
    bool stop()
    {
        const bool closed = windowtest::CloseWindowArea(m_area);
        SetMainWindowSink(nullptr);
        return closed;
    }
    const QTemporaryDir &dir() const { return m_dir; }

    // The device's window opened anew from what it holds; null when none.
    DeviceWindow *reopen(TDevicenode *record)
    {
        m_area->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_sink.messages.clear();
        m_sink.progress.clear();
        auto *window = windowtest::OpenFromStandIn<DeviceWindow>(record);
        return qobject_cast<GenericDeviceWindow *>(window) ? nullptr : window;
    }

    // Presses the buttons (Yes to their questions); whether each sent and
    // none was refused.
    bool press(const QList<QAbstractButton *> &buttons, QString *told)
    {
        const bool planting = m_plant && m_tripRecord;
        const Blocks before = planting ? unchanged::Stored(m_dir, *m_tripRecord) : Blocks();
        const bool sent = pressOnly(buttons, told);
        if (planting && sent)
            for (const auto &[key, bytes] : m_plant(m_press, before, unchanged::Stored(m_dir, *m_tripRecord))) {
                const QByteArray name = key.section(QLatin1Char('#'), 0, 0).toLatin1();
                if (!storedblocks::StoreBlock(m_tripRecord->IP, name.constData(), bytes,
                                              key.section(QLatin1Char('#'), 1, 1).toInt()))
                    *told += QStringLiteral("the plant could not store ") + key;
            }
        ++m_press;
        return sent;
    }

    // A planted fault, for the tests of the oracle: called after each Apply
    // of a round trip that went out (`press` 0: the change, 1: the change
    // back) with the blocks held before it and now; the blocks it returns
    // are stored over what the device holds, as a window that sent a wrong
    // block would have.
    using Plant = std::function<Blocks(int press, const Blocks &before, const Blocks &now)>;
    void setPlant(Plant plant) { m_plant = std::move(plant); }

private:
    bool pressOnly(const QList<QAbstractButton *> &buttons, QString *told)
    {
        bool accepted = true;
        for (QAbstractButton *b : buttons) {
            SimControl(R"({"cmd":"clearJournal"})");
            m_sink.messages.clear();
            m_sink.progress.clear();
            b->click();
            if (!windowtest::Settled())
                return false;
            const QStringList refusals = unchanged::Refusals(m_sink.messages);
            if (!refusals.isEmpty() || unchanged::JournalSets().isEmpty()) {
                accepted = false;
                *told += QLatin1Char('"') + b->text() + QStringLiteral("\": ") + refusals.join(QLatin1Char('|'));
            }
        }
        return accepted;
    }

public:
    // Opens the device's window and presses every Apply without an edit
    // (so the device holds what the window writes); the places (among
    // ApplyButtons) of those that went out.
    // `told`, when given, gets what the refused ones told.
    QList<int> settle(TDevicenode *record, QString *told = nullptr)
    {
        m_tripRecord = nullptr;
        DeviceWindow *window = reopen(record);
        const QList<QAbstractButton *> applies = window ? ApplyButtons(window) : QList<QAbstractButton *>();
        if (told && !window)
            *told = QStringLiteral("no window");
        QList<int> accepted;
        for (int n = 0; n < applies.size(); ++n) {
            QString refused;
            if (press({applies[n]}, &refused))
                accepted << n;
            else if (told)
                *told += (told->isEmpty() ? QString() : QStringLiteral("; ")) + refused;
        }
        return accepted;
    }

    struct Outcome {
        int tripped = 0;  // fields taken there and back
        int cells = 0;    // of them, grid cells
        int refused = 0;  // fields whose change an Apply refused
        int unkept = 0;   // changes sent that the window, opened anew, shows otherwise (kUnshown)
        int refusedBack = 0;  // changes whose undoing a rule of kRefusedBack refused
        std::map<QString, int> passedOver;  // fields not taken, by reason
        QList<int> takenIndices;            // the fields taken (places among Fields())
        QStringList faults;

        int taken() const { return tripped + refused + unkept + refusedBack; }
        int passed() const
        {
            int n = 0;
            for (const auto &[why, count] : passedOver)
                n += count;
            return n;
        }
    };

    // The round trip of the fields at `indices` (places among Fields())
    // whose Apply went out unedited (`accepted`), on a window of `type`.
    // Every field is either taken (there and back, refused, shown otherwise
    // or refused back) or passed over with its reason in `passedOver`.
    Outcome run(TDevicenode *record, const QString &type, const QList<int> &indices, const QList<int> &accepted)
    {
        Outcome out;
        for (int index : indices) {
            DeviceWindow *window = reopen(record);
            if (!window)
                return out.faults << QStringLiteral("no window"), out;
            const QList<Field> fields = Fields(window);
            if (index >= fields.size()) {
                ++out.passedOver[QStringLiteral("not in the window of this state")];
                continue;
            }
            Field field = fields[index];
            if (const QString why = PassReason(field, window, accepted); !why.isEmpty()) {
                ++out.passedOver[why];
                continue;
            }
            const Blocks held = unchanged::Stored(m_dir, *record);
            const QString what = Describe(field, window);
            m_tripRecord = record;
            const QString className = QLatin1String(field.widget->metaObject()->className());
            const QString name = NameOf(field);
            const Outcome before = out;
            for (int choice = 0; choice < 2; ++choice) {
                if (choice > 0) {
                    window = reopen(record);
                    if (!window)
                        return out.faults << QStringLiteral("no window"), out;
                    field = FieldAgain(window, index, name);
                    if (!field)
                        break;
                }
                ShowPagesOf(field.widget, window);
                m_sink.messages.clear();
                const QString was = Shown(field);
                const std::optional<Change> change = ChangeField(field, choice);
                if (!change && !unchanged::Refusals(m_sink.messages).isEmpty()) {
                    // The window refused the change as it was made, and
                    // shows the value held again.
                    if (Shown(field) != was || unchanged::Stored(m_dir, *record) != held)
                        return out.faults << what + QStringLiteral(" refused (%1) but wrote")
                                                        .arg(m_sink.messages.join(QLatin1Char('|'))),
                               out;
                    ++out.refused;
                    continue;
                }
                if (!change)
                    continue;  // the other way, if any (a list at its last line)
                QString told;
                m_press = 0;
                if (!press(AppliesOf(field.widget, window), &told)) {
                    const Blocks now = unchanged::Stored(m_dir, *record);
                    if (const QStringList d = Differences(held, now, false); !d.isEmpty())
                        return out.faults << what + QStringLiteral(" %1 -> %2 refused (%3) but wrote: ")
                                                        .arg(change->from, change->to, told)
                                                 + d.join(QStringLiteral("; ")),
                               out;
                    ++out.refused;
                    continue;  // the other choice of Y, if any
                }
                out.faults << trip(record, type, index, name, className, what, *change, held,
                                   unchanged::Stored(m_dir, *record), out);
                break;
            }
            if (!out.faults.isEmpty())
                return out;
            if (out.taken() == before.taken())
                ++out.passedOver[QStringLiteral("no change of its value takes (a single item, read only, no letter "
                                                "or digit to type over)")];
            else
                out.takenIndices << index;
        }
        return out;
    }

private:
    // After the change went out: reopen, check the field shows Y, change it
    // back, Apply, compare.
    QStringList trip(TDevicenode *record, const QString &type, int index, const QString &name, const QString &className,
                     const QString &what, const Change &change, const Blocks &held, const Blocks &between, Outcome &out)
    {
        const QString head = what + QStringLiteral(" %1 -> %2: ").arg(change.from, change.to);
        DeviceWindow *window = reopen(record);
        if (!window)
            return {head + QStringLiteral("no window after the change")};
        const Field field = FieldAgain(window, index, name);
        if (!field || QLatin1String(field.widget->metaObject()->className()) != className)
            return {head + QStringLiteral("the field is gone after the change")};
        // A value the device's rules replace: nothing to change back; the
        // device holds what it held but for the rule's bytes.
        const Unshown *rule = UnshownRule(type, field);
        if (const QString trimmed = change.to.trimmed();
            !field.cell.isValid() && qobject_cast<QLineEdit *>(field.widget) && trimmed != change.to
            && Shown(field) == trimmed) {
            // An edited name is stored without the blanks around it; it
            // cannot be typed back with them.
            ++out.unkept;
            const QStringList d =
                Differences(held, unchanged::Stored(m_dir, *record), false, NameStoredAs(change.from, trimmed));
            return d.isEmpty() ? QStringList{}
                               : QStringList{head + QStringLiteral("stored trimmed, but wrote: ") + d.join(QStringLiteral("; "))};
        }
        if (Shown(field) != change.to) {
            if (!rule)
                return {head + QStringLiteral("shows %1 when opened anew").arg(Shown(field))};
            ++out.unkept;
            const QStringList d =
                Differences(held, unchanged::Stored(m_dir, *record), false, WritesOf(*rule, field, change.to));
            return d.isEmpty() ? QStringList{}
                               : QStringList{head + QStringLiteral("shown otherwise (%1), but wrote: ")
                                                        .arg(QLatin1String(rule->reason))
                                             + d.join(QStringLiteral("; "))};
        }
        ShowPagesOf(field.widget, window);
        m_sink.messages.clear();
        if (!ChangeBack(field, change)) {
            if (const RefusedBack *back = RefusedBackRule(type, field, m_sink.messages)) {
                ++out.refusedBack;
                // The change set the ticked channel's CA descriptors in the
                // scrambler's tables, exactly those the held blocks give;
                // the tables are compared here, the other blocks below.
                Blocks now = unchanged::Stored(m_dir, *record);
                QStringList d = ScrTablesAfterSwitchOn(
                    type, ScrChannelOf(type, field),
                    CompareVersion(record->SoftwareVersion, QStringLiteral("0.0.0")) > 0, held, now);
                for (auto &[key, bytes] : now)
                    if ((IsScrTable(key, "PMT") || IsScrTable(key, "CAT")) && held.count(key))
                        bytes = held.at(key);
                d << Differences(held, now, false, back->writes);
                return d.isEmpty() ? QStringList{}
                                   : QStringList{head + QStringLiteral("change back refused (%1), but wrote: ")
                                                            .arg(QLatin1String(back->reason))
                                                 + d.join(QStringLiteral("; "))};
            }
            bool number = false;
            const int typed = change.to.toInt(&number);
            if (!rule || !rule->notTypedBack || !number || typed < 0 || typed > 0xFFFF)
                return {head + QStringLiteral("cannot be changed back, shows ") + Shown(field)};
            // The device keeps what was typed over the stored value.
            ++out.unkept;
            const QStringList d =
                Differences(held, unchanged::Stored(m_dir, *record), false,
                            LookupPidTyped(quint16(typed), field.cell.column()));
            return d.isEmpty() ? QStringList{}
                               : QStringList{head + QStringLiteral("cannot be typed back (%1), but wrote: ")
                                                        .arg(QLatin1String(rule->reason))
                                             + d.join(QStringLiteral("; "))};
        }
        ++out.tripped;
        out.cells += field.cell.isValid() ? 1 : 0;
        QString told;
        if (!press(AppliesOf(field.widget, window), &told))
            return {head + QStringLiteral("changing back refused: ") + told};
        const bool text = field.cell.isValid() || qobject_cast<QLineEdit *>(field.widget) != nullptr;
        // The change back sent what was held; a list's item picked again
        // may write its alias, a CA channel switched there and back its
        // descriptors.
        const bool list = !field.cell.isValid() && qobject_cast<QComboBox *>(field.widget);
        const RuleBytes rules = EitherRule(
            EitherRule(rule ? WritesOf(*rule, field, change.from) : RuleBytes(),
                       list ? AliasPickedAgain(change.from.section(QLatin1Char(':'), 1)) : RuleBytes()),
            ChannelSwitchRule(type, field, change.from, held));
        const QStringList d = Differences(held, unchanged::Stored(m_dir, *record), text, rules, &between);
        return d.isEmpty() ? QStringList{} : QStringList{head + d.join(QStringLiteral("; "))};
    }

    QTemporaryDir m_dir;
    windowtest::Sink m_sink;
    QMdiArea *m_area = nullptr;
    Plant m_plant;
    TDevicenode *m_tripRecord = nullptr;  // the device of the round trip under way; null while settling
    int m_press = 0;
};

// ---- generated states ------------------------------------------------------------

// Parameter blocks whose values the generated states vary.
inline std::vector<generatedenc::GenBlock> VariedBlocks(const QString &type)
{
    if (type == QLatin1String("Mux"))
        return {{"MuxParam", "MuxParam", 16, 0}};
    if (type == QLatin1String("Scr"))
        return {{"Scr", "Scr", 100, 0}};
    if (type == QLatin1String("IPScr"))
        return {{"IPScr", "IPScr", 100, 0}, {"IPScrIPParam", "IPScrIPParam", 56, 0}};
    if (type == QLatin1String("Qam"))
        return {{"Qam", "Qam", 320, 0}};
    if (type == QLatin1String("NewMux"))
        return {{"NewMuxParam", "NewMuxParam", 368, 0}};
    if (type == QLatin1String("MuxScr"))
        return {{"MuxScrParam", "MuxScrParam", 68, 0},
                {"MuxScrQamParam", "MuxScrQamParam", 320, 0},
                {"MuxScrAllEncParam", "MuxScrAllEncParam", 2592, 0}};
    if (type == QLatin1String("IPEncMux") || type == QLatin1String("IPEnc")) {
        const QByteArray t = type.toLatin1();
        static std::map<QString, QList<QByteArray>> names;
        QList<QByteArray> &n = names[type];
        if (n.isEmpty())
            n = {t + "Param", t + "IPParam", t + "AllEncParam"};
        return {{n[0].constData(), n[0].constData(), 92, 0},
                {n[1].constData(), n[1].constData(), 184, 0},
                {n[2].constData(), n[2].constData(), 2592, 0}};
    }
    return generatedenc::BlocksOf(type);
}

// ---- varied tables ---------------------------------------------------------------

// A new PID for a table entry: inside what the cells take, so that most
// states go out.
inline quint16 SomePid(QRandomGenerator &random) { return quint16(32 + random.bounded(8100)); }

// One to three entries changed (or, for an empty table, put in): the
// operator's tables as the device may hold them.
inline int EntriesToVary(QRandomGenerator &random) { return 1 + int(random.bounded(3)); }

inline QByteArray VaryMuxLut(const QByteArray &own, QRandomGenerator &random)
{
    std::vector<mux::LutEntry> lut = mux::DecodeLut(own);
    for (int n = EntriesToVary(random); n > 0; --n) {
        // A new entry goes before the others: the entries of output port 0
        // come first.
        if (lut.empty() || random.bounded(2) == 0)
            lut.insert(lut.begin(), {0, 0, SomePid(random), SomePid(random)});
        else
            lut[random.bounded(quint32(lut.size()))].outputPid = SomePid(random);
    }
    return mux::EncodeLut(lut);
}

inline QByteArray VaryQamLut(const QByteArray &own, QRandomGenerator &random)
{
    qam::TQAMPidTable lut = qam::DecodeQamLut(own, qint32(own.size())).value_or(qam::TQAMPidTable());
    for (int n = EntriesToVary(random); n > 0 && lut.size() < qam::LutMaxRows; --n) {
        if (lut.isEmpty() || random.bounded(2) == 0)
            lut.prepend({SomePid(random), SomePid(random)});
        else
            lut[random.bounded(qsizetype(lut.size()))].outputPID = SomePid(random);
    }
    return qam::EncodeQamLut(lut);
}

// An access-criteria entry of letters and digits, with data of a few bytes.
inline scr::TACEntry SomeACEntry(QRandomGenerator &random, int textSize)
{
    QByteArray text("AC");
    for (int n = 1 + int(random.bounded(quint32(textSize - 2))); n > 0; --n)
        text += "0123456789abcdefghijklmnopqrstuvwxyz"[random.bounded(36)];
    QByteArray data;
    for (int n = 1 + int(random.bounded(16)); n > 0; --n)
        data += char(random.bounded(256));
    return {text, data};
}

inline scr::ACArray VaryACList(scr::ACArray list, QRandomGenerator &random, int textSize, int maxEntries)
{
    for (int n = EntriesToVary(random); n > 0; --n) {
        if ((list.isEmpty() || random.bounded(2) == 0) && list.size() < maxEntries)
            list.append(SomeACEntry(random, textSize));
        else if (!list.isEmpty())
            list[random.bounded(qsizetype(list.size()))] = SomeACEntry(random, textSize);
    }
    return list;
}

inline QByteArray VaryScrACList(const QByteArray &own, QRandomGenerator &random)
{
    return scr::EncodeACArray(
        VaryACList(scr::DecodeACArray(own, int(own.size())), random, scr::ACIndexTextSize, scr::MaxACEntries));
}

inline QByteArray VaryMuxScrACList(const QByteArray &own, QRandomGenerator &random)
{
    return muxscr::EncodeMuxScrACList(VaryACList(muxscr::DecodeMuxScrACList(own, int(own.size())), random,
                                                 muxscr::ACIndexTextSize, muxscr::MaxACEntries));
}

// A table the states vary: its names for a Set and a Load, its capacity, and
// how a state changes it.
struct VariedTable {
    const char *set;
    const char *load;
    int capacity;
    QByteArray (*vary)(const QByteArray &own, QRandomGenerator &random);
};

// The lookup tables and access-criteria lists the windows' grids edit (the
// multiplexers' program tables are varied elsewhere).
inline std::vector<VariedTable> VariedTables(const QString &type)
{
    if (type == QLatin1String("Mux"))
        return {{"MuxLut", "MuxLut", 1200, VaryMuxLut}};
    if (type == QLatin1String("NewMux"))
        return {{"NewMuxLut", "NewMuxLut", 1200, VaryMuxLut}};
    if (type == QLatin1String("MuxScr"))
        return {{"MuxScrLut", "MuxScrLut", 1200, VaryMuxLut}, {"MuxScrACIndex", "MuxScrACIndex", 22400, VaryMuxScrACList}};
    if (type == QLatin1String("IPEncMux"))
        return {{"IPEncMuxLut", "IPEncMuxLut", 1200, VaryMuxLut}};
    if (type == QLatin1String("Scr"))
        return {{"ACIndex", "ACIndex", 22400, VaryScrACList}};
    if (type == QLatin1String("IPScr"))
        return {{"IPScrACIndex", "IPScrACIndex", 22400, VaryScrACList}};
    if (type == QLatin1String("Qam"))
        return {{"QamLut", "Lut", 800, VaryQamLut}};
    return {};
}

// What a variant's states start from: its own parameter blocks and tables.
struct Own {
    std::vector<std::pair<generatedenc::GenBlock, QByteArray>> blocks;
    std::vector<std::pair<VariedTable, QByteArray>> tables;
};

// Puts the generated state of `seed` into the device: one to three runs of
// random bytes over each of the device's own parameter blocks, and a few
// entries of its tables changed or added, so that most states keep the
// values an Apply checks in range and go out. Every other state keeps the
// tables as the variant holds them.
inline bool Generate(const TDevicenode &record, const Own &own, quint32 seed)
{
    QRandomGenerator random(seed);
    for (const auto &[b, loaded] : own.blocks)
        if (!storedblocks::StoreBlock(record.IP, b.set, generatedenc::Scrambled(loaded, random, 1), b.index))
            return false;
    const bool varyTables = seed % 2 == 1;
    for (const auto &[t, loaded] : own.tables)
        if (!storedblocks::StoreBlock(record.IP, t.set, varyTables ? t.vary(loaded, random) : loaded))
            return false;
    return true;
}

inline Own OwnBlocks(const variants::Variant &v, const TDevicenode &record)
{
    Own own;
    const QString type = QString::fromLatin1(v.type);
    for (const generatedenc::GenBlock &b : VariedBlocks(type))
        if (QByteArray bytes = storedblocks::LoadBlock(record.IP, b.load, b.capacity, b.index); !bytes.isEmpty())
            own.blocks.emplace_back(b, bytes);
    for (const VariedTable &t : VariedTables(type))
        own.tables.emplace_back(t, storedblocks::LoadBlock(record.IP, t.load, t.capacity));
    return own;
}

}  // namespace editroundtrip
