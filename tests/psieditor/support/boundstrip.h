// The bounds of the pages' checks, tried at each bound: the limit, one
// below it and one above it. The round trip's values lie near the stored
// ones and would not show a check off by one.
// - Value bounds: a field typed with each value of its list (after the
//   controls its field needs, such as the list item that shows it) and OK
//   pressed: a value inside the range must be taken, one outside refused
//   with the range's text (or the field itself does not keep it).
// - Row limits of the list pages: a stored list one entry short of the
//   limit takes one more row with Add, and OK writes it; a list at the
//   limit refuses Add with its message and shows no new row.
#pragma once

#include "psi/psimessages.h"
#include "psieditor/editortexts.h"
#include "tests/psieditor/support/editroundtrip.h"
#include "tests/psieditor/support/listroundtrip.h"
#include "tests/psieditor/support/mosaictrip.h"
#include "tests/psieditor/support/storedgen.h"

#include <QPushButton>

#include <set>

namespace editroundtrip {

// The first grid row, when the stored item fills it.
inline int FirstRow(TImpStringgrid *g) { return g->RowCount() > 1 && !g->Cells(1, 1).isEmpty() ? 1 : 0; }

struct BoundValue {
    QString value;
    bool taken;
};

// A bound that moves with what is stored (the bytes a text shares its 255
// data bytes with: the other entries, the bytes kept after it). `probe`
// types a value into the field and gives the data length OK writes then
// (nothing when OK refuses): the values to try follow from it.
using Probe = std::function<std::optional<int>(const QString &value)>;
using BoundValuesOf = std::function<std::vector<BoundValue>(const Probe &probe)>;

struct ValueBound {
    const char *page;
    const char *control; // object name; for a grid, its name
    int col;             // grid column; -1 for another control
    std::vector<std::pair<const char *, const char *>> before; // controls set first (object name, value)
    std::vector<BoundValue> values;
    const char *refusal; // the refusal's text ends so
    // The grid row (from 1) the bound applies to; 0 when the stored item has none.
    std::function<int(TImpStringgrid *)> row = FirstRow;
    BoundValuesOf valuesOf = {}; // when set, in place of `values`
};

// ---- bounds that move with what is stored --------------------------------------

// `n` characters of a text no stored one is.
inline QString Filler(int n) { return QString(std::max(n, 0), QLatin1Char('Z')); }

// A text of one byte a character in a descriptor of 255 data bytes at most,
// in a field of `most` characters: the longest that fits is found from the
// length a one-character text writes; it, one less and one more are tried.
inline BoundValuesOf TextLengthBound(int most)
{
    return [most](const Probe &probe) {
        const std::optional<int> one = probe(Filler(1));
        if (!one)
            return std::vector<BoundValue>{};
        const int room = 255 - *one + 1;
        std::vector<BoundValue> values;
        for (int n : {room - 1, room, room + 1})
            if (n >= 1 && n <= most + 1)
                values.push_back({Filler(n), n <= room && n <= most});
        return values;
    };
}

// Hex data of `limit` bytes at most, typed into a memo of `most`
// characters: one byte below, at and past the limit (an even count of
// digits, which the memo keeps as typed).
inline BoundValuesOf HexDataBound(int limit, int most)
{
    return [limit, most](const Probe &) {
        const int top = std::min(limit, most / 2); // the most bytes the memo takes
        std::vector<BoundValue> values;
        for (int n : std::set<int>{top - 1, top, top + 1, limit + 1})
            values.push_back({QString(2 * n, QLatin1Char('A')), n <= top});
        return values;
    };
}

// The first announcement row that references another service (its id
// cells filled).
inline int AnnouncementReferenceRow(TImpStringgrid *g)
{
    for (int r = 1; r < g->RowCount(); ++r)
        if (!g->Cells(3, r).isEmpty())
            return r;
    return 0;
}

inline const std::vector<ValueBound> &ValueBounds()
{
    static const std::vector<ValueBound> bounds = {
        {"pmt teletext", "TeleTextList", 3, {}, {{"0", true}, {"1", true}, {"6", true}, {"7", true}, {"8", false}},
         "Exceed Value Range 0~7"},
        {"pmt teletext", "TeleTextList", 2, {},
         {{"0", true}, {"1", true}, {"1E", true}, {"1F", true}, {"20", false}}, "Exceed Value Range 0~0x1F!"},
        {"pmt vbi", "VBIDataList", 3, {}, {{"0", true}, {"1", true}, {"30", true}, {"31", true}, {"32", false}},
         "0~31!",
         // A row of a line service (its parity cell filled).
         [](TImpStringgrid *g) {
             for (int r = 1; r < g->RowCount(); ++r)
                 if (!g->Cells(2, r).isEmpty())
                     return r;
             return 0;
         }},
        {"pmt video", "Edit33", -1, {{"ComboBox18", "8"}},
         {{"8", false}, {"9", true}, {"10", true}, {"14", true}, {"15", true}, {"16", false}}, "9~16!"},
        {"pmt iso639", "Edit35", -1, {{"ComboBox21", "4"}},
         {{"63", false}, {"64", true}, {"65", true}, {"254", true}, {"255", true}, {"256", false}}, "64~255!"},
        {"sdt telephone", "Edit14", -1, {}, {{"0", true}, {"1", true}, {"1E", true}, {"1F", true}, {"20", false}},
         "Connect Type Exceed ValueRange:0~0x1f!"},
        {"sdt generic", "Edit8", -1, {},
         {{"10", false}, {"11", true}, {"12", true}, {"3E", true}, {"3F", true}, {"40", false}, {"7F", false},
          {"80", true}, {"81", true}, {"FD", true}, {"FE", true}, {"FF", false}},
         "0x11~0x3F,0x80~0xFE"},
        {"nit announcement", "CAIDList", 1, {},
         {{"0", true}, {"1", true}, {"14", true}, {"15", true}, {"16", false}}, "Exceed ValueRange 0~15"},
        {"nit announcement", "CAIDList", 2, {}, {{"5", true}, {"6", true}, {"7", true}, {"8", false}},
         "Exceed Value Range 0~7"},
        {"nit announcement", "CAIDList", 3, {},
         {{"0", true}, {"1", true}, {"65534", true}, {"65535", true}, {"65536", false}}, "0~65535",
         AnnouncementReferenceRow},
        {"nit announcement", "CAIDList", 4, {}, {{"65535", true}, {"65536", false}}, "0~65535", AnnouncementReferenceRow},
        {"nit announcement", "CAIDList", 5, {}, {{"65535", true}, {"65536", false}}, "0~65535", AnnouncementReferenceRow},
        {"nit announcement", "CAIDList", 6, {}, {{"0", true}, {"1", true}, {"254", true}, {"255", true}, {"256", false}},
         "Exceed Value Range : 0~255!", AnnouncementReferenceRow},
        {"nit section header", "Edit1", -1, {}, {{"0", true}, {"1", true}, {"30", true}, {"31", true}, {"32", false}},
         "Version Number Exceed ValueRange :0~31!"},
        // The logical channel number has ten bits.
        {"nit lcn", "LogicalChannel", 3, {}, {{"0", true}, {"1", true}, {"3FE", true}, {"3FF", true}, {"400", false}},
         "(the cell does not take it)"},
        // The count of 10 Hz has 32 bits.
        {"nit terrestrial", "MaskEdit1", -1, {},
         {{"0.00001", true}, {"42949.67294", true}, {"42949.67295", true}, {"42949.67296", false}, {"99999.99999", false}},
         "Frequency Param Format Error!"},
        {"nit network name", "NetWorkName", -1, {}, {}, "Data Exceed LengthLimit : 255!", {}, TextLengthBound(255)},
        {"nit stuffing", "stuff", -1, {}, {}, "Data Exceed LengthLimit : 255!", {}, TextLengthBound(253)},
        {"nit multilingual", "MLNetworkName", 2, {}, {}, "Data Exceed LengthLimit : 255!", FirstRow, TextLengthBound(255)},
        {"sdt multilingual", "MulLanList", 2, {}, {}, "Data Exceed Length Limit:255!", FirstRow, TextLengthBound(255)},
        {"mosaic cell dialog", "Edit1", -1, {}, {{"0", true}, {"1", true}, {"1E", true}, {"1F", true}, {"20", false}},
         "LogicCell ID Exceed ValueRange:0~0x1f!"},
        {"nit network generic", "Memo1", -1, {}, {}, "Private Data Exceed LengthLimit: 500!", {}, HexDataBound(250, 500)},
        {"nit ts generic", "userData", -1, {}, {}, "Private Data Exceed LengthLimit: 500!", {}, HexDataBound(250, 490)},
        {"nit network linkage", "NITLinkagePData", -1, {}, {}, "PrivateData Exceed LengthLimit 486!", {},
         HexDataBound(243, 486)},
        {"nit ts linkage", "LinkagePData", -1, {}, {}, "PrivateData Exceed LengthLimit 486!", {}, HexDataBound(243, 486)},
    };
    return bounds;
}

// A long value as its first characters and its length.
inline QString Abridged(const QString &v)
{
    return v.size() <= 12 ? v : v.left(4) + QStringLiteral("... (%1 characters)").arg(v.size());
}

inline QWidget *NamedControl(QWidget *root, const char *name)
{
    for (QWidget *w : Controls(root))
        if (w->objectName() == QLatin1String(name))
            return w;
    return nullptr;
}

// Each value bound of `page` over the stored item; faults in `report`.
template <typename Item>
void BoundsTrip(const char *page, const HarnessMaker<Item> &make, const Item &stored, Report &report)
{
    // The tables' refusals are told through the PSI library's messages.
    const psi::ScopedMessageSink told([](const psi::Message &m) { psieditortest::ClosedBoxTexts() << m.text; });
    std::unique_ptr<Harness<Item>> h = make();
    // The bound's field on the page opened afresh, after the controls it
    // needs; nothing when the page has no such field for the stored item.
    const auto fieldOf = [&](const ValueBound &b, QWidget *&root) -> std::optional<Field> {
        root = h->open(stored);
        if (!root)
            return std::nullopt;
        bool ready = true;
        for (const auto &[name, value] : b.before) {
            QWidget *w = NamedControl(root, name);
            const std::vector<QWidget *> all = Controls(root);
            const int at = int(std::find(all.begin(), all.end(), w) - all.begin());
            ready = ready && w && Reachable(w, root) && SetValue(root, Field{at}, QLatin1String(value));
        }
        QWidget *w = NamedControl(root, b.control);
        if (!ready || !w || !Reachable(w, root))
            return std::nullopt;
        const std::vector<QWidget *> all = Controls(root);
        Field f{int(std::find(all.begin(), all.end(), w) - all.begin())};
        if (b.col >= 0) {
            auto *grid = qobject_cast<TImpStringgrid *>(w);
            f.col = b.col;
            f.row = grid ? b.row(grid) : 0;
            if (f.row == 0)
                return std::nullopt;
        }
        return f;
    };
    for (const ValueBound &b : ValueBounds()) {
        if (QLatin1String(page) != QLatin1String(b.page))
            continue;
        {
            QWidget *root = h->open(stored);
            if (!root || !h->ok().item)
                return; // an item refused unedited is left to the unchanged-OK oracle
        }
        std::vector<BoundValue> values = b.values;
        if (b.valuesOf) {
            if constexpr (std::is_same_v<Item, psi::TDescriptorSlot>)
                values = b.valuesOf([&](const QString &value) -> std::optional<int> {
                    QWidget *root = nullptr;
                    const std::optional<Field> f = fieldOf(b, root);
                    if (!f || !SetValue(root, *f, value))
                        return std::nullopt;
                    const Confirmed<Item> c = h->ok();
                    return c.item ? std::optional<int>(int(c.item->length)) : std::nullopt;
                });
        }
        for (const BoundValue &v : values) {
            QWidget *root = nullptr;
            const std::optional<Field> field = fieldOf(b, root);
            if (!field)
                continue;
            const Field f = *field;
            const QString name = FieldName(root, f);
            const bool kept = SetValue(root, f, v.value);
            const qsizetype boxes = psieditortest::ClosedBoxTexts().size();
            const Confirmed<Item> c = kept ? h->ok() : Confirmed<Item>{};
            const QString refusal = kept ? RefusalText(c.refusal, boxes) : QString();
            ++report.boundValues;
            if (v.taken && !c.item && TableHasNoRoom(refusal))
                continue; // the page took it; its table has no room
            if (v.taken && !c.item)
                report.faults << QStringLiteral("%1: %2 = '%3' is inside the range but %4").arg(QLatin1String(page), name,
                                                                                                Abridged(v.value),
                                                                                                kept ? QStringLiteral("refused: ") + refusal
                                                                                                     : QStringLiteral("the field does not keep it"));
            else if (!v.taken && c.item)
                report.faults << QStringLiteral("%1: %2 = '%3' is past the range but taken")
                                     .arg(QLatin1String(page), name, Abridged(v.value));
            else if (!v.taken && kept && !refusal.trimmed().endsWith(QLatin1String(b.refusal)))
                report.faults << QStringLiteral("%1: %2 = '%3' refused with \"%4\", not the range's text")
                                     .arg(QLatin1String(page), name, Abridged(v.value), refusal);
        }
    }
}

// ---- row limits --------------------------------------------------------------

// A list page's row limit: a stored descriptor of `entries` entries (made
// from `g`), and the cells of a new entry `k` (apart from every stored one).
// A list whose entries at the limit pass 255 data bytes holds `storedMost`
// entries at most; the rows past them are added and typed, and OK on the
// full list refuses with `fullRefusal`.
struct RowLimit {
    const char *page;
    int limit;
    const char *message; // the refusal's text
    std::function<QByteArray(storedgen::Gen &, int entries)> stored;
    std::function<QStringList(int k)> newRow;
    int storedMost = 255;
    const char *fullRefusal = nullptr;
};

inline QString Hex4(int v) { return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper(); }

inline const std::vector<RowLimit> &RowLimits()
{
    using storedgen::Gen;
    static const std::vector<RowLimit> limits = {
        {"sdt nvod", 42, "Exceed MaxItem Limit:42!",
         // Add wants every column apart from the other rows.
         [](Gen &g, int n) {
             const char high = char(g.between(0x40, 0x7F));
             QByteArray d;
             for (int k = 0; k < n; ++k)
                 d += QByteArray(1, char(0x10)) + char(k) + high + char(k) + char(0x20) + char(k);
             return d;
         },
         [](int k) { return QStringList{Hex4(0x1000 + k), QStringLiteral("0001"), Hex4(0x2000 + k)}; }},
        {"sdt caid", 127, "Exceed MaxItem Limit:127",
         [](Gen &, int n) {
             QByteArray d;
             for (int k = 0; k < n; ++k)
                 d += QByteArray(1, char(0x0B)) + char(k);
             return d;
         },
         [](int k) { return QStringList{Hex4(0x0B00 + k)}; }},
        {"pmt teletext", 31, "31",
         [](Gen &g, int n) {
             QByteArray d;
             for (int k = 0; k < n; ++k)
                 d += g.text(3) + char(0x08 | (k & 7)) + char(k);
             return d;
         },
         [](int) { return QStringList{QStringLiteral("eng"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("01")}; }},
        {"pmt subtitling", 31, "31",
         [](Gen &g, int n) {
             QByteArray d;
             for (int k = 0; k < n; ++k)
                 d += g.text(3) + char(0x10) + g.bytes(4);
             return d;
         },
         [](int) {
             return QStringList{QStringLiteral("eng"), QStringLiteral("10"), QStringLiteral("0001"), QStringLiteral("0002")};
         }},
        // Entries of the fewest bytes the pages take (a one-character name,
        // an announcement without references): the row limit is met before
        // the 255 data bytes.
        {"nit multilingual", 51, "Exceed MaxItem Limit:51",
         [](Gen &g, int n) {
             QByteArray d;
             for (int k = 0; k < n; ++k)
                 d += QByteArray("en") + char('a' + g.between(0, 25)) + char(1) + char('A' + k % 26);
             return d;
         },
         [](int) { return QStringList{QStringLiteral("fra"), QStringLiteral("N")}; }},
        // Six bytes an entry at the fewest (a code, an empty provider, a
        // one-character name): 42 entries fill 252 bytes, and the 51 the
        // grid takes are refused at OK.
        {"sdt multilingual", 51, "Exceed MaxItem Limit:51!",
         [](Gen &g, int n) {
             QByteArray d;
             for (int k = 0; k < n; ++k)
                 d += QByteArray("de") + char('a' + g.between(0, 25)) + char(0) + char(1) + char('A' + k % 26);
             return d;
         },
         [](int) { return QStringList{QStringLiteral("fra"), QStringLiteral("N")}; }, 42,
         "Data Exceed Length Limit:255!"},
        {"nit service list", 85, "Exceed Max ItemLimit:255",
         [](Gen &g, int n) {
             QByteArray d;
             for (int k = 0; k < n; ++k)
                 d += QByteArray(1, char(0x20 + (k >> 8))) + char(k) + char(g.chance(50) ? 1 : 2);
             return d;
         },
         [](int k) { return QStringList{Hex4(0x1000 + k), QStringLiteral("Digital TV")}; }},
        {"nit announcement", 51, "Exceed MaxItem Limit:255",
         [](Gen &g, int n) {
             QByteArray d = QByteArray(1, char(0)) + char(g.byte());
             for (int k = 0; k < n; ++k)
                 d += char((k % 16) << 4);
             return d;
         },
         [](int) { return QStringList{QStringLiteral("9"), QStringLiteral("0")}; }},
        {"nit lcn", 63, "Exceed Max ItemLimit:255",
         [](Gen &g, int n) {
             QByteArray d;
             for (int k = 0; k < n; ++k)
                 d += QByteArray(1, char(0x20 + (k >> 8))) + char(k) + char(0xFC | g.between(0, 3)) + char(g.byte());
             return d;
         },
         [](int k) { return QStringList{Hex4(0x1000 + k), QStringLiteral("1"), QStringLiteral("00A")}; }},
    };
    return limits;
}

// The row limit of the page, if it has one: below the limit Add takes a row
// that OK writes; at it, Add refuses.
template <typename Item>
void RowLimitTrip(const char *page, const HarnessMaker<Item> &make, const std::function<Item(const QByteArray &)> &itemOf,
                  const std::function<QByteArray(const Item &)> &bytesOf, storedgen::Gen &g, Report &report)
{
    // The tables' refusals are told through the PSI library's messages.
    const psi::ScopedMessageSink told([](const psi::Message &m) { psieditortest::ClosedBoxTexts() << m.text; });
    for (const RowLimit &l : RowLimits()) {
        if (QLatin1String(page) != QLatin1String(l.page))
            continue;
        std::unique_ptr<Harness<Item>> h = make();
        for (int entries : {l.limit - 1, l.limit}) {
            const QByteArray data = l.stored(g, std::min(entries, l.storedMost));
            const pageoracle::DescriptorPageKind *kind = pageoracle::DescriptorPageKindNamed(QLatin1String(page));
            const uint8_t tag = kind && !kind->tags.empty() ? uint8_t(kind->tags.front()) : 0;
            const Item stored = itemOf(QByteArray(1, char(tag)) + char(data.size()) + data);
            QWidget *root = h->open(stored);
            std::optional<ListControls> list = root ? ListOf(root) : std::nullopt;
            // The rows past the stored entries, added at the end and typed.
            for (int k = std::min(entries, l.storedMost); list && k < entries; ++k) {
                list->grid->SetCurrentCell(1, list->grid->RowCount() - 1);
                list->add->click();
                const QStringList cells = l.newRow(k);
                for (int c = 1; c <= cells.size(); ++c)
                    (void)TypeCell(list->grid, c, list->grid->RowCount() - 1, cells[c - 1]);
            }
            if (!list || int(RowsOf(list->grid).size()) != entries) {
                report.faults << QStringLiteral("%1: a stored list of %2 entries shows %3 rows")
                                     .arg(QLatin1String(page))
                                     .arg(entries)
                                     .arg(list ? int(RowsOf(list->grid).size()) : -1);
                continue;
            }
            const int before = list->grid->RowCount();
            const qsizetype boxes = psieditortest::ClosedBoxTexts().size();
            list->grid->SetCurrentCell(1, before - 1);
            list->add->click();
            ++report.boundValues;
            const bool added = list->grid->RowCount() == before + 1;
            if (entries == l.limit) {
                const QStringList &shown = psieditortest::ClosedBoxTexts();
                if (added)
                    report.faults << QStringLiteral("%1: Add at the limit of %2 entries shows row %3")
                                         .arg(QLatin1String(page))
                                         .arg(l.limit)
                                         .arg(l.limit + 1);
                else if (shown.size() <= boxes || !shown.back().contains(QLatin1String(l.message)))
                    report.faults << QStringLiteral("%1: Add at the limit refused without \"%2\"").arg(QLatin1String(page),
                                                                                                      QLatin1String(l.message));
                continue;
            }
            if (!added) {
                report.faults << QStringLiteral("%1: Add refused below the limit (%2 entries): %3")
                                     .arg(QLatin1String(page))
                                     .arg(entries)
                                     .arg(psieditortest::ClosedBoxTexts().size() > boxes ? psieditortest::ClosedBoxTexts().back()
                                                                                          : QStringLiteral("no message"));
                continue;
            }
            const QStringList cells = l.newRow(entries);
            const int row = list->grid->RowCount() - 1;
            bool typed = true;
            for (int c = 1; c <= cells.size() && typed; ++c)
                typed = TypeCell(list->grid, c, row, cells[c - 1]);
            const qsizetype shownBefore = psieditortest::ClosedBoxTexts().size();
            const Confirmed<Item> c = typed ? h->ok() : Confirmed<Item>{};
            if (l.fullRefusal) {
                const QString refusal = RefusalText(c.refusal, shownBefore);
                if (c.item || !refusal.trimmed().endsWith(QLatin1String(l.fullRefusal)))
                    report.faults << QStringLiteral("%1: %2 entries past 255 data bytes %3")
                                         .arg(QLatin1String(page))
                                         .arg(l.limit)
                                         .arg(c.item ? QStringLiteral("written: ") + Hex(bytesOf(*c.item))
                                                     : QStringLiteral("refused with \"%1\"").arg(refusal));
            } else if (!c.item && !TableHasNoRoom(RefusalText(c.refusal, shownBefore)))
                report.faults << QStringLiteral("%1: entry %2 of %3 refused: %4")
                                     .arg(QLatin1String(page))
                                     .arg(l.limit)
                                     .arg(l.limit)
                                     .arg(typed ? RefusalText(c.refusal, shownBefore) : QStringLiteral("(cells not typed)"));
            else if (const int per = EntryBytesOf(QLatin1String(page));
                     c.item && per && bytesOf(*c.item).size() != 2 + per * l.limit)
                report.faults << QStringLiteral("%1: %2 entries written as %3").arg(QLatin1String(page)).arg(l.limit).arg(
                    Hex(bytesOf(*c.item)));
        }
    }
}

// The limits that hold for stored items made apart from the generated ones:
// the list pages' row limits and the mosaic's length.
template <typename Item>
void LimitTrips(const char *page, const HarnessMaker<Item> &make, const std::function<Item(const QByteArray &)> &itemOf,
                const std::function<QByteArray(const Item &)> &bytesOf, storedgen::Gen &g, Report &report)
{
    RowLimitTrip<Item>(page, make, itemOf, bytesOf, g, report);
    MosaicLengthTrip<Item>(page, make, itemOf, bytesOf, report);
}

} // namespace editroundtrip
