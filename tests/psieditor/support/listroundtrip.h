// Add and Delete on a list page, as the operator presses them: a row picked
// (first, middle, last) and deleted, then OK; a row added (at the end, and
// before the first row where Add puts it there), filled as another row
// shows, then OK, and deleted again. What is written must show the rows as
// they were but for the row deleted or added; on the pages of entries of one
// size the bytes must be the stored ones without that entry, or with the new
// one in its place: entries before and after it, and the partial entry
// stored after the whole ones, as stored. A row added and deleted again
// writes the stored bytes, or a rewrite of Rewrites() explains them. An
// added row that OK refuses is refused for a rule RefusedAdds() states.
#pragma once

#include "psieditor/editortexts.h"
#include "tests/psieditor/support/editroundtrip.h"

#include <QPushButton>

#include <optional>
#include <set>
#include <vector>

namespace editroundtrip {

// The list pages whose entries are all of one size, from data byte 0.
struct EntryLayout {
    const char *page;
    int entryBytes;
};
inline const EntryLayout kEntryLayouts[] = {
    {"pmt teletext", 5}, {"pmt subtitling", 8}, {"pmt iso639", 4}, {"sdt nvod", 6},
    {"sdt caid", 2},     {"nit service list", 3}, {"nit lcn", 4},
};

inline int EntryBytesOf(const QString &page)
{
    for (const EntryLayout &l : kEntryLayouts)
        if (page == QLatin1String(l.page))
            return l.entryBytes;
    return 0;
}

// A page's list: its grid and its Add and Delete buttons.
struct ListControls {
    TImpStringgrid *grid = nullptr;
    QPushButton *add = nullptr;
    QPushButton *remove = nullptr;
};

inline std::optional<ListControls> ListOf(QWidget *root)
{
    ListControls l;
    for (QWidget *w : Controls(root))
        if (auto *grid = qobject_cast<TImpStringgrid *>(w); grid && Reachable(grid, root))
            l.grid = grid;
    for (QPushButton *b : root->findChildren<QPushButton *>()) {
        if (!b->isEnabled() || !b->isVisibleTo(root))
            continue;
        if (b->text() == psieditor::texts::OpDelete)
            l.remove = b;
        else if (b->text().startsWith(QLatin1String("Add"), Qt::CaseInsensitive))
            l.add = b;
    }
    if (!l.grid || !l.add || !l.remove)
        return std::nullopt;
    return l;
}

// The rows the grid shows: each row's cells but the number column.
using Rows = std::vector<QStringList>;
inline Rows RowsOf(TImpStringgrid *grid)
{
    Rows rows;
    for (int r = 1; r < grid->RowCount(); ++r) {
        QStringList cells;
        for (int c = 1; c < grid->ColCount(); ++c)
            cells << grid->Cells(c, r);
        rows.push_back(cells);
    }
    // An empty list shows one empty row.
    if (rows.size() == 1 && std::all_of(rows[0].begin(), rows[0].end(), [](const QString &t) { return t.isEmpty(); }))
        rows.clear();
    return rows;
}

inline QString RowsText(const Rows &rows)
{
    QStringList out;
    for (const QStringList &r : rows)
        out << QLatin1Char('[') + r.join(QLatin1Char('|')) + QLatin1Char(']');
    return Escaped(out.join(QLatin1Char(' ')));
}

// The VBI page writes a changed list as one entry per service, in the order
// in which the services first occur: its rows come back so grouped.
inline bool RowsRegroup(const char *page) { return QLatin1String(page) == QLatin1String("pmt vbi"); }
inline Rows GroupedByFirstColumn(const Rows &rows)
{
    Rows out;
    std::vector<bool> taken(rows.size(), false);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (taken[i])
            continue;
        for (std::size_t j = i; j < rows.size(); ++j)
            if (!taken[j] && rows[j].value(0) == rows[i].value(0)) {
                out.push_back(rows[j]);
                taken[j] = true;
            }
    }
    return out;
}

// What a step of the list round trip found wrong, or nothing.
template <typename Item>
QString ListFault(const QString &page, const QString &what, const QByteArray &stored, const QByteArray &written)
{
    return QStringLiteral("%1: %2\n  stored  %3\n  written %4").arg(page, what, Hex(stored), Hex(written));
}

// On a page of one entry size: `written` is `stored` with `entry` bytes cut
// out at entry `at` (cut) or put in there (added).
inline bool EntryBytesAsStored(const QByteArray &stored, const QByteArray &written, int entryBytes, int at, bool added)
{
    if (stored.size() < 2 || written.size() < 2 || stored.left(1) != written.left(1) ||
        uint8_t(written[1]) != written.size() - 2)
        return false;
    const QByteArray s = stored.mid(2), w = written.mid(2);
    const int from = at * entryBytes;
    if (added)
        return w.size() == s.size() + entryBytes && w.left(from) == s.left(from) && w.mid(from + entryBytes) == s.mid(from);
    return w == s.left(from) + s.mid(from + entryBytes);
}

// The ISO 639 list's only entry deleted: a list without a language is
// written as its audio type alone (the type shown, the first entry's), the
// bytes after the whole entries as stored. Over a 3-byte partial entry the
// type would complete it: the partial entry is written alone, as the
// general check of the other entries' bytes wants it.
inline bool LoneAudioType(const char *page, const QByteArray &stored, const QByteArray &written)
{
    if (QLatin1String(page) != QLatin1String("pmt iso639") || stored.size() < 6)
        return false;
    if (stored.size() - 6 == 3)
        return false;
    const QByteArray data = QByteArray(1, stored[5]) + stored.mid(6);
    return written == stored.left(1) + char(data.size()) + data;
}

// The added row's cells as one text (a step's Y), joined by a
// noncharacter that no shown cell holds (a stored text may hold '|').
inline const QChar kCellSeparator(0xFFFF);

// The added row's cells are named as cells of the row after the stored
// ones, so that a rule comparing a cell with the other entries compares it
// with every stored entry.
inline QString AddedRowControl(const QString &grid, int storedRows)
{
    return QStringLiteral("%1[*,%2]").arg(grid).arg(storedRows + 1);
}

inline bool AddedRowRefusalStated(const Step &s);

// `text` with every character but an ASCII letter or digit replaced by 'x'.
inline QString InLettersAndDigits(QString text)
{
    for (QChar &ch : text)
        if (ch.unicode() > 0x7F || !ch.isLetterOrNumber())
            ch = QLatin1Char('x');
    return text;
}

// The round trip of the list's Delete and Add over `stored`.
template <typename Item>
void ListRoundTrip(const char *page, const HarnessMaker<Item> &make, const Item &stored,
                   const std::function<QByteArray(const Item &)> &bytesOf, Report &report)
{
    // The tables' refusals are told through the PSI library's messages.
    const psi::ScopedMessageSink told([](const psi::Message &m) { psieditortest::ClosedBoxTexts() << m.text; });
    std::unique_ptr<Harness<Item>> h = make();
    QWidget *root = h->open(stored);
    if (!root || !h->ok().item)
        return;
    root = h->open(stored);
    std::optional<ListControls> list = ListOf(root);
    if (!list)
        return;
    const Rows rows = RowsOf(list->grid);
    const int n = int(rows.size());
    if (n == 0)
        return;
    const QByteArray storedBytes = bytesOf(stored);
    const int entryBytes = EntryBytesOf(QLatin1String(page));
    const auto reopen = [&](const Item &item) -> std::optional<Rows> {
        QWidget *again = h->open(item);
        const std::optional<ListControls> l = again ? ListOf(again) : std::nullopt;
        return l ? std::optional<Rows>(RowsOf(l->grid)) : std::nullopt;
    };

    for (int r : std::set<int>{1, (1 + n) / 2, n}) {
        root = h->open(stored);
        list = ListOf(root);
        list->grid->SetCurrentCell(1, r);
        list->remove->click();
        const Confirmed<Item> c = h->ok();
        if (!c.item) {
            report.faults << ListFault<Item>(QLatin1String(page), QStringLiteral("row %1 deleted, OK refused: %2").arg(r).arg(c.refusal),
                                             storedBytes, {});
            continue;
        }
        ++report.listEdits;
        const QByteArray written = bytesOf(*c.item);
        Rows want = rows;
        want.erase(want.begin() + (r - 1));
        const std::optional<Rows> shown = reopen(*c.item);
        if (!shown || (*shown != want && !(RowsRegroup(page) && *shown == GroupedByFirstColumn(want))))
            report.faults << ListFault<Item>(QLatin1String(page),
                                             QStringLiteral("row %1 deleted: shows %2, not %3")
                                                 .arg(r)
                                                 .arg(shown ? RowsText(*shown) : QStringLiteral("nothing"), RowsText(want)),
                                             storedBytes, written);
        else if (entryBytes && !EntryBytesAsStored(storedBytes, written, entryBytes, r - 1, false) &&
                 !(n == 1 && LoneAudioType(page, storedBytes, written)))
            report.faults << ListFault<Item>(QLatin1String(page),
                                             QStringLiteral("row %1 deleted: the other entries and the bytes after "
                                                            "them are not as stored").arg(r),
                                             storedBytes, written);
    }

    // Add at the end (the last row current), and before row 1 (row 1 current).
    // The VBI page's added row regroups among entries without line bytes
    // that keep their places: its Add is left to the field round trip.
    std::vector<int> currents{n};
    if (n >= 2)
        currents.push_back(1);
    if (RowsRegroup(page))
        currents.clear();
    for (int current : currents) {
        root = h->open(stored);
        list = ListOf(root);
        const int before = list->grid->RowCount();
        list->grid->SetCurrentCell(1, current);
        list->add->click();
        if (list->grid->RowCount() != before + 1)
            continue; // the list is full
        // The new row: where the rows first differ from those before (it
        // may hold start values).
        const Rows now = RowsOf(list->grid);
        int added = 1;
        while (added <= n && now[std::size_t(added - 1)] == rows[std::size_t(added - 1)])
            ++added;
        // The new row typed as the row after it (or before it) shows, a
        // column at a time with its first character changed where the
        // page wants it apart.
        const QStringList source = rows[std::size_t(added - 1 < n ? added - 1 : n - 1)];
        std::optional<Item> written;
        QStringList typed;
        // As shown; with one column's first character changed; with every
        // column's (a page may want each column apart).
        for (int bump = -1; bump <= int(source.size()) && !written; ++bump) {
            root = h->open(stored);
            list = ListOf(root);
            list->grid->SetCurrentCell(1, current);
            list->add->click();
            typed = source;
            for (int c = 0; c < int(typed.size()); ++c) {
                // A name of words (a pick list's) is picked as it stands.
                if (typed[c].trimmed().contains(QLatin1Char(' ')))
                    continue;
                // Typed as the operator types: blanks and control bytes
                // (trimmed away at a text's ends) as letters.
                for (QChar &ch : typed[c])
                    if (ch.unicode() <= 0x20 || (ch.unicode() >= 0x7F && ch.unicode() <= 0xA0))
                        ch = QLatin1Char('x');
                if ((bump == c || bump == int(typed.size())) && !typed[c].isEmpty())
                    typed[c][0] = Bumped(typed[c][0]);
            }
            bool taken = true;
            for (int c = 1; c < list->grid->ColCount() && taken; ++c) {
                if (!EditableColumn(list->grid, c) || typed[c - 1] == list->grid->Cells(c, added))
                    continue;
                taken = TypeCell(list->grid, c, added, typed[c - 1]);
                // A stored text of characters the column's mask refuses
                // (a language code of any bytes) is typed in letters.
                if (!taken) {
                    typed[c - 1] = InLettersAndDigits(typed[c - 1]);
                    taken = TypeCell(list->grid, c, added, typed[c - 1]);
                }
            }
            if (!taken)
                continue;
            const qsizetype boxes = psieditortest::ClosedBoxTexts().size();
            const Confirmed<Item> c = h->ok();
            if (c.item) {
                written = c.item;
                continue;
            }
            // A row typed as another shows may hold a stored value the
            // page refuses typed, and a full descriptor or table has no
            // room: each refusal must be a rule RefusedAdds() states.
            const Step refused{QLatin1String(page), AddedRowControl(list->grid->objectName(), n),
                               {}, typed.join(kCellSeparator), storedBytes, {}, {}, RefusalText(c.refusal, boxes)};
            if (AddedRowRefusalStated(refused))
                ++report.listAddsRefused;
            else
                report.faults << ListFault<Item>(QLatin1String(page),
                                                 QStringLiteral("a row added at %1 typed [%2], OK refused for no listed "
                                                                "reason: %3")
                                                     .arg(added)
                                                     .arg(Escaped(typed.join(QLatin1Char('|'))), refused.refusal),
                                                 storedBytes, {});
        }
        if (!written) {
            ++report.listAddsPassedOver;
            continue;
        }
        ++report.listEdits;
        const QByteArray withRow = bytesOf(*written);
        const std::optional<Rows> shown = reopen(*written);
        Rows want = rows;
        want.insert(want.begin() + (added - 1), shown && std::size_t(added - 1) < shown->size()
                                                     ? (*shown)[std::size_t(added - 1)]
                                                     : QStringList());
        const bool regrouped = RowsRegroup(page) && shown && *shown == GroupedByFirstColumn(want);
        if (!shown || (*shown != want && !regrouped) || (*shown)[std::size_t(added - 1)].size() != typed.size()) {
            report.faults << ListFault<Item>(QLatin1String(page),
                                             QStringLiteral("a row added at %1: shows %2").arg(added).arg(
                                                 shown ? RowsText(*shown) : QStringLiteral("nothing")),
                                             storedBytes, withRow);
            continue;
        }
        if (entryBytes && !EntryBytesAsStored(storedBytes, withRow, entryBytes, added - 1, true)) {
            report.faults << ListFault<Item>(QLatin1String(page),
                                             QStringLiteral("a row added at %1: the other entries and the bytes "
                                                            "after them are not as stored").arg(added),
                                             storedBytes, withRow);
            continue;
        }
        // And deleted again.
        root = h->open(*written);
        list = ListOf(root);
        list->grid->SetCurrentCell(1, added);
        list->remove->click();
        const Confirmed<Item> back = h->ok();
        Step s{QLatin1String(page), QStringLiteral("(list)"), {}, {}, storedBytes, withRow,
               back.item ? bytesOf(*back.item) : QByteArray(), {}};
        if (!back.item)
            report.faults << ListFault<Item>(QLatin1String(page), QStringLiteral("the added row deleted again, OK refused: ") +
                                                                      back.refusal,
                                             storedBytes, withRow);
        else if (RowsRegroup(page)) {
            const std::optional<Rows> again = reopen(*back.item);
            if (!again || (*again != rows && *again != GroupedByFirstColumn(rows)))
                report.faults << ListFault<Item>(QLatin1String(page), QStringLiteral("a row added and deleted again"),
                                                 storedBytes, s.back);
        } else if (s.back != s.stored && !Explaining(s))
            report.faults << ListFault<Item>(QLatin1String(page), QStringLiteral("a row added and deleted again"),
                                             storedBytes, s.back);
    }
}

} // namespace editroundtrip
