// The edit round trip of the item editor: a page opened on a stored item; for
// each field the page shows, the operator changes X to a valid Y and presses
// OK; the page is opened anew on what was written, Y is changed back to X and
// OK pressed again. The bytes written then equal the stored ones, or a rewrite
// listed in Rewrites() explains the difference. Controls are driven as an
// operator drives them (typed text, a picked list item, a click, a cell typed
// into the grid's cell editor), so change handlers run as on a real edit.
//
// Adding a page:
// - a descriptor page: list it in pageoracle::DescriptorPages() with a
//   HarnessMaker (FilledPageMaker, PmtPageMaker, CatPageMaker, or a Harness of
//   its own); RoundTrip(kind.name, kind.harness, stored, WireOf) then runs it.
// - any other item (a section header, a stream or TS entry, a dialog): write a
//   pageoracle::Harness<Item> (open a fresh page filled from the item, OK it)
//   and call RoundTrip with it and a function giving the item's bytes.
// - a rewrite the page makes on purpose (reserved bits an edited row writes,
//   a handler that sets another field on the operator's choice): one entry in
//   Rewrites(), naming the page and the control.
#pragma once

#include "psieditor/editorutils.h"
#include "tests/psieditor/support/modaltest.h"
#include "tests/psieditor/support/pageoracle.h"
#include "tests/support/seeds.h"
#include "widgets/impcolumns.h"
#include "widgets/impinplaceedit.h"
#include "widgets/impstringgrid.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QHash>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace editroundtrip {

using pageoracle::Confirmed;
using pageoracle::Harness;
using pageoracle::HarnessMaker;

// One field the operator can change: a control (by its place among the
// page's controls) and, for a grid, a cell.
struct Field {
    int control = -1;
    int col = -1;
    int row = -1;
};

// The operator's controls under a page, in a fixed order (the same page
// built twice lists them alike).
inline bool InsideOther(const QWidget *w, const QWidget *root)
{
    for (const QWidget *p = w->parentWidget(); p && p != root; p = p->parentWidget())
        if (qobject_cast<const TImpStringgrid *>(p) || qobject_cast<const QComboBox *>(p) ||
            qobject_cast<const QAbstractSpinBox *>(p))
            return true;
    return false;
}

inline bool IsControl(const QWidget *w)
{
    if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w) ||
        qobject_cast<const QComboBox *>(w) || qobject_cast<const QSpinBox *>(w) ||
        qobject_cast<const TImpStringgrid *>(w))
        return true;
    const auto *button = qobject_cast<const QAbstractButton *>(w);
    return button && button->isCheckable();
}

inline std::vector<QWidget *> Controls(QWidget *root)
{
    std::vector<QWidget *> controls;
    for (QWidget *w : root->findChildren<QWidget *>())
        if (IsControl(w) && !InsideOther(w, root))
            controls.push_back(w);
    return controls;
}

// Whether the operator can reach the control: shown (on the page's current
// tab) and enabled.
inline bool Reachable(const QWidget *w, const QWidget *root)
{
    if (!w->isEnabled() || !w->isVisibleTo(root))
        return false;
    if (const auto *edit = qobject_cast<const QLineEdit *>(w))
        return !edit->isReadOnly();
    if (const auto *memo = qobject_cast<const QPlainTextEdit *>(w))
        return !memo->isReadOnly();
    return true;
}

inline bool EditableColumn(TImpStringgrid *grid, int col)
{
    if (col < grid->FixedCols() || col == 0)
        return false;
    return col >= grid->Columns().Count() || !grid->Columns()[col]->ReadOnly();
}

// A grid row's kind: which of its editable cells are empty, and whether its
// first editable cell shows a name of its column's pick list (a VBI line
// row and a row of another service, an announcement entry with or without
// its IDs).
inline QString RowKind(TImpStringgrid *grid, int row)
{
    QString kind;
    bool first = true;
    for (int col = 0; col < grid->ColCount(); ++col) {
        if (!EditableColumn(grid, col))
            continue;
        const QString text = grid->Cells(col, row);
        kind += text.isEmpty() ? QLatin1Char('0') : QLatin1Char('1');
        if (first && col < grid->Columns().Count() && grid->Columns()[col]->HasPickList())
            kind += grid->Columns()[col]->GetPickList().contains(text) ? QLatin1Char('n') : QLatin1Char('v');
        first = false;
    }
    return kind;
}

// The entry rows a round trip edits: the first, middle and last, and the
// first of each row kind.
inline std::vector<int> EditedRows(TImpStringgrid *grid)
{
    const int last = grid->RowCount() - 1;
    std::vector<int> rows{1, (1 + last) / 2, last};
    QStringList kinds;
    for (int row = 1; row <= last; ++row) {
        const QString kind = RowKind(grid, row);
        if (!kinds.contains(kind)) {
            kinds << kind;
            rows.push_back(row);
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// The fields the operator can change on the open page. Of a grid, the cells
// of the rows EditedRows() names.
inline std::vector<Field> Fields(QWidget *root)
{
    std::vector<Field> fields;
    const std::vector<QWidget *> controls = Controls(root);
    for (int i = 0; i < int(controls.size()); ++i) {
        QWidget *w = controls[std::size_t(i)];
        if (!Reachable(w, root))
            continue;
        auto *grid = qobject_cast<TImpStringgrid *>(w);
        if (!grid) {
            fields.push_back({i});
            continue;
        }
        for (int row : EditedRows(grid))
            for (int col = 0; col < grid->ColCount(); ++col)
                if (row >= 1 && EditableColumn(grid, col))
                    fields.push_back({i, col, row});
    }
    return fields;
}

inline QWidget *ControlOf(QWidget *root, const Field &f)
{
    const std::vector<QWidget *> controls = Controls(root);
    return f.control < int(controls.size()) ? controls[std::size_t(f.control)] : nullptr;
}

inline QString FieldName(QWidget *root, const Field &f)
{
    QWidget *w = ControlOf(root, f);
    QString name = w ? w->objectName() : QStringLiteral("?");
    if (name.isEmpty())
        name = QStringLiteral("#%1").arg(f.control);
    return f.col < 0 ? name : QStringLiteral("%1[%2,%3]").arg(name).arg(f.col).arg(f.row);
}

// A memo's characters as typed: toPlainText() would show a no-break space
// (a stored 0xA0 byte) as a blank.
inline QString MemoCharacters(const QPlainTextEdit *memo)
{
    QString text = memo->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

// What the field shows now.
inline QString Value(QWidget *root, const Field &f)
{
    QWidget *w = ControlOf(root, f);
    if (auto *grid = qobject_cast<TImpStringgrid *>(w))
        return grid->Cells(f.col, f.row);
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
        return MemoCharacters(memo);
    if (auto *list = qobject_cast<QComboBox *>(w))
        return QString::number(list->currentIndex());
    if (auto *spin = qobject_cast<QSpinBox *>(w))
        return QString::number(spin->value());
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return QString::number(int(button->isChecked()));
    return {};
}

inline void LeaveControl(QWidget *w)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(w, &out);
}

// Types a cell through the grid's cell editor; false when the column's rule
// refuses the text (nothing is committed then).
inline bool TypeCell(TImpStringgrid *grid, int col, int row, const QString &text)
{
    grid->SetCurrentCell(col, row);
    grid->ShowEditor();
    TImpGridInplaceEdit *editor = grid->InplaceEditor();
    if (!editor) {
        grid->SetCells(col, row, text);
        return true;
    }
    // A line of the cell's pick list is picked from the dropped list, as the
    // operator picks it (a column may drop typed keys).
    if (editor->EditStyle() == iesPicklist && grid->PickListLines(editor).contains(text)) {
        {
            // A window system without pop-up raising or keyboard grabs (the
            // offscreen one) says so on every drop.
            static QtMessageHandler previous = nullptr;
            previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &m) {
                if (!m.startsWith(QLatin1String("This plugin does not support")))
                    previous(type, context, m);
            });
            editor->DropList();
            qInstallMessageHandler(previous);
        }
        QListWidget *list = editor->PickListBox();
        const QList<QListWidgetItem *> items = list ? list->findItems(text, Qt::MatchExactly) : QList<QListWidgetItem *>();
        if (!items.isEmpty()) {
            list->setCurrentItem(items.front());
            items.front()->setSelected(true);
        }
        editor->CloseList(true);
        return grid->FinishEditing() && grid->Cells(col, row) == text;
    }
    const QString old = editor->text();
    const bool taken = widgets::CellTextAccepted(editor->CellRule(), text);
    editor->setText(taken ? text : old);
    return grid->FinishEditing() && taken;
}

// Sets the field as the operator does; false when the control cannot take
// `value` (a list without that item, a text longer than the edit takes, a
// cell its column refuses).
inline bool SetValue(QWidget *root, const Field &f, const QString &value)
{
    QWidget *w = ControlOf(root, f);
    if (auto *grid = qobject_cast<TImpStringgrid *>(w))
        return TypeCell(grid, f.col, f.row, value);
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        if (value.size() > edit->maxLength())
            return false;
        edit->selectAll();
        if (value.isEmpty())
            edit->del();
        else
            edit->insert(value);
        emit edit->editingFinished();
        LeaveControl(edit);
        return edit->text() == value;
    }
    if (auto *memo = qobject_cast<QPlainTextEdit *>(w)) {
        memo->selectAll();
        memo->insertPlainText(value);
        LeaveControl(memo);
        return MemoCharacters(memo) == value;
    }
    if (auto *list = qobject_cast<QComboBox *>(w)) {
        const int item = value.toInt();
        if (item < 0 || item >= list->count())
            return false;
        list->setCurrentIndex(item);
        emit list->activated(item);
        return true;
    }
    if (auto *spin = qobject_cast<QSpinBox *>(w)) {
        spin->setValue(value.toInt());
        emit spin->editingFinished();
        return spin->value() == value.toInt();
    }
    if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        const bool on = value == QLatin1String("1");
        if (button->isChecked() != on)
            button->click();
        return button->isChecked() == on;
    }
    return false;
}

// A character of the same kind as `c`, other than it (a hex digit stays a
// hex digit, a letter a letter, a digit a digit).
inline QChar Bumped(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '8')
        return QChar(u + 1);
    if (u == '9')
        return QLatin1Char('0');
    // A hex letter stays a hex letter.
    if (u == 'F' || u == 'f')
        return QChar(u - 5);
    if ((u >= 'A' && u < 'Z') || (u >= 'a' && u < 'z'))
        return QChar(u + 1);
    if (u == 'Z' || u == 'z')
        return QChar(u - 25);
    return QLatin1Char('1');
}

// Values to try for Y, the likeliest valid first.
inline QStringList Candidates(QWidget *root, const Field &f, const QString &x)
{
    QWidget *w = ControlOf(root, f);
    QStringList out;
    const auto add = [&](const QString &y) {
        if (y != x && !out.contains(y))
            out << y;
    };
    if (auto *list = qobject_cast<QComboBox *>(w)) {
        const int item = x.toInt();
        if (item < 0)
            return out; // no item selected: the operator cannot pick "none" again
        for (int y : {item + 1, item - 1, 0, list->count() - 1})
            if (y >= 0 && y < list->count())
                add(QString::number(y));
        return out;
    }
    if (qobject_cast<QSpinBox *>(w)) {
        add(QString::number(x.toInt() + 1));
        add(QString::number(x.toInt() - 1));
        return out;
    }
    if (qobject_cast<QAbstractButton *>(w) && !qobject_cast<QRadioButton *>(w)) {
        add(x == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1"));
        return out;
    }
    if (qobject_cast<QRadioButton *>(w)) {
        if (x == QLatin1String("0"))
            add(QStringLiteral("1"));
        return out;
    }
    if (!x.isEmpty()) {
        QString last = x;
        last[last.size() - 1] = Bumped(x.back());
        add(last);
        QString first = x;
        first[0] = Bumped(x.front());
        add(first);
    }
    for (const char *y : {"1", "01", "0001", "A", "0"})
        add(QLatin1String(y));
    // The cell dialog writes an identifier that is not hexadecimal as FFFF:
    // a text of another kind is tried there first.
    if (const QString other = QStringLiteral("G") + x.mid(1);
        qobject_cast<psieditor::TfrmEditMosaic *>(root) && qobject_cast<QLineEdit *>(w) && !x.isEmpty() &&
        QStringList{"Edit2", "Edit3", "Edit4", "Edit5", "Edit6"}.contains(w->objectName()) && !out.contains(other))
        out.prepend(other);
    // Last, a pick-list column's names (one whose typed keys are dropped
    // takes nothing else).
    if (auto *grid = qobject_cast<TImpStringgrid *>(w); grid && f.col < grid->Columns().Count() &&
                                                        grid->Columns()[f.col]->HasPickList())
        for (const QString &name : grid->Columns()[f.col]->GetPickList())
            add(name);
    return out;
}

// One edit and its way back, as the rewrite table sees it.
struct Step {
    QString page;
    QString control; // object name of the edited control
    QString x, y;
    QByteArray stored, edited, back; // as stored, after X -> Y, after Y -> X
    QString refusal;                 // of X typed back, when refused
};

// A difference the page makes on purpose when a field is edited back.
struct Rewrite {
    const char *page;    // page kind name; "*" any
    const char *control; // object name of the edited control; "*" any
    const char *why;
    std::function<bool(const Step &)> explains;
};

// At the edit stage (nothing typed back yet): the edit wrote the stored bytes.
inline bool WroteNothing(const Step &s) { return s.back.isEmpty() && s.edited == s.stored; }

// A text without its leading and trailing blanks (' ' only, as the pages trim).
inline QByteArray WithoutEdgeBlanks(const QByteArray &text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && text[from] == ' ')
        ++from;
    while (to > from && text[to - 1] == ' ')
        --to;
    return text.mid(from, to - from);
}

// An edited memo's text: its lines (a lone CR or LF ends one) joined by CR
// LF, without blanks at its ends.
inline QByteArray MemoLinesRewritten(QByteArray text)
{
    text.replace("\r\n", "\n").replace('\r', '\n').replace("\n", "\r\n");
    return WithoutEdgeBlanks(text);
}

// The data broadcast descriptor with its text content edited (what the
// stored length byte declares past the end is not there).
inline QByteArray DataBroadcastTextRewritten(const QByteArray &stored)
{
    const QByteArray data = stored.mid(2);
    if (data.size() < 4 || data.size() < 8 + uint8_t(data[3]))
        return stored;
    const int at = 8 + uint8_t(data[3]);
    const int count = std::min<int>(uint8_t(data[at - 1]), int(data.size()) - at);
    const QByteArray text = MemoLinesRewritten(data.mid(at, count));
    const QByteArray written = data.left(at - 1) + char(text.size()) + text + data.mid(at + count);
    return stored.left(1) + char(written.size()) + written;
}

// The wire offsets of the length bytes of a descriptor of `page` (each
// followed by the bytes it counts, cut short at the end as the page reads
// them): the text lengths of the service, multilingual and data broadcast
// descriptors, the VBI entries' lengths. The telephone descriptor's packed
// lengths have a rule of their own.
inline std::vector<int> LengthPlaces(const QString &page, const QByteArray &wire)
{
    std::vector<int> at;
    const int size = int(wire.size());
    // The length byte at `i` when there; the offset after what it counts.
    const auto length = [&](int i) {
        if (i >= size)
            return size;
        at.push_back(i);
        return i + 1 + std::min<int>(uint8_t(wire[i]), size - i - 1);
    };
    if (page == QLatin1String("sdt service")) {
        length(length(3));
    } else if (page == QLatin1String("sdt data broadcast")) {
        if (size > 5)
            length(length(5) + 3);
    } else if (page == QLatin1String("sdt multilingual")) {
        for (int i = 2; i + 3 < size;)
            i = length(length(i + 3));
    } else if (page == QLatin1String("nit multilingual")) {
        for (int i = 2; i + 3 < size;)
            i = length(i + 3);
    } else if (page == QLatin1String("pmt vbi")) {
        for (int i = 2; i + 1 < size;)
            i = length(i + 1);
    }
    return at;
}

// The two are alike but for length bytes of `stored` (LengthPlaces) running
// past its end, which `back` writes as the count of bytes there.
inline bool LengthsMended(const QString &page, const QByteArray &stored, const QByteArray &back)
{
    if (back.size() != stored.size() || back == stored || back.left(2) != stored.left(2))
        return false;
    const std::vector<int> lengths = LengthPlaces(page, stored);
    for (int i = 2; i < back.size(); ++i) {
        if (back[i] == stored[i])
            continue;
        const int there = int(stored.size()) - i - 1;
        const bool length = std::find(lengths.begin(), lengths.end(), i) != lengths.end();
        if (!length || uint8_t(stored[i]) <= there || uint8_t(back[i]) != there)
            return false;
    }
    return true;
}

// The telephone descriptor's packed lengths (data bytes 1-2) of texts cut
// short by the end are written as what is there: each text in order shows
// what is left of the bytes after data byte 2; bit 7 of both bytes stays.
inline QByteArray TelephoneMended(const QByteArray &wire)
{
    if (wire.size() < 5)
        return wire;
    const uint8_t d1 = uint8_t(wire[3]), d2 = uint8_t(wire[4]);
    struct Field {
        int byte, shift, mask;
    };
    static const Field fields[] = {{3, 5, 3}, {3, 2, 7}, {3, 0, 3}, {4, 4, 7}, {4, 0, 15}};
    int left = int(wire.size()) - 5;
    QByteArray out = wire;
    out[3] = char(d1 & 0x80);
    out[4] = char(d2 & 0x80);
    for (const Field &f : fields) {
        const int shown = std::min((uint8_t(wire[f.byte]) >> f.shift) & f.mask, left);
        left -= shown;
        out[f.byte] = char(uint8_t(out[f.byte]) | (shown << f.shift));
    }
    return out;
}

// `back` is `stored` written whole where it was short of its page's fields
// (below).
inline bool WrittenWhole(const QString &page, const QByteArray &stored, const QByteArray &back);

// The edited text goes to the codec without its leading and trailing blanks
// once the operator changed it: a stored text with blanks at an end comes
// back without them; the descriptor's length and the text's own length
// count the blanks less. The text's length is the byte before it, or on the
// telephone page one of the packed length fields of data bytes 1-2.
inline bool TrimmedText(const Step &s)
{
    const QByteArray x = s.x.toLatin1();
    const QByteArray trimmed = WithoutEdgeBlanks(x);
    const int cut = int(x.size() - trimmed.size());
    if (cut == 0)
        return false;
    const bool telephone = s.page == QLatin1String("sdt telephone");
    for (qsizetype p = s.stored.indexOf(x, 2); p >= 2; p = s.stored.indexOf(x, p + 1)) {
        QByteArray want = s.stored.left(p) + trimmed + s.stored.mid(p + x.size());
        want[1] = char(uint8_t(want[1]) - cut);
        struct Length {
            qsizetype at;
            int shift;
        };
        std::vector<Length> lengths{{p - 1, 0}};
        if (telephone)
            lengths = {{3, 5}, {3, 2}, {3, 0}, {4, 4}, {4, 0}};
        for (const Length &l : lengths) {
            if (l.at < 2 || l.at >= p || uint8_t(want[l.at]) < (cut << l.shift))
                continue;
            QByteArray candidate = want;
            candidate[l.at] = char(uint8_t(want[l.at]) - (cut << l.shift));
            // Other lengths running past the end are mended as ever.
            if (candidate == s.back || LengthsMended(s.page, candidate, s.back) ||
                (telephone && TelephoneMended(candidate) == s.back) || WrittenWhole(s.page, candidate, s.back))
                return true;
            // A length running past the end counts what is there.
            const int there = int(s.stored.size() - l.at - 1);
            if (l.shift == 0 && uint8_t(s.stored[l.at]) > there) {
                candidate[l.at] = char(there - cut);
                if (candidate == s.back || LengthsMended(s.page, candidate, s.back) ||
                    WrittenWhole(s.page, candidate, s.back))
                    return true;
            }
        }
    }
    return false;
}

// The two byte strings are alike but for descriptor data bytes
// `first`..`last` (wire bytes 2 on); `zero`: those are 0 in `back`.
inline bool DiffersOnlyInData(const Step &s, int first, int last, bool zero = false)
{
    if (s.back.size() != s.stored.size())
        return false;
    for (int i = 0; i < s.back.size(); ++i) {
        const bool inside = i >= first + 2 && i <= last + 2;
        if (!inside && s.back[i] != s.stored[i])
            return false;
        if (inside && zero && s.back[i] != 0)
            return false;
    }
    return true;
}

// A stored length byte that runs past the descriptor's end (a text cut
// short) is written as the count of bytes there once any field is edited:
// the two are alike but for such bytes.
inline bool CutLengthsMended(const Step &s) { return LengthsMended(s.page, s.stored, s.back); }

inline bool TelephoneLengthsMended(const Step &s)
{
    return s.back != s.stored && s.back == TelephoneMended(s.stored);
}

// A stored linkage descriptor of type 8 with its hand-over part as a fresh
// choice of type 8 shows it (hand-over type 1, origin NIT, network ID and
// initial service ID 0000: 10 00 00 00 00 from wire byte 9); the bytes
// before it and the private data after it as stored.
inline QByteArray HandOverFresh(const QByteArray &stored)
{
    if (stored.size() < 9)
        return {};
    const QByteArray privateData =
        stored.size() >= 10 && uint8_t(stored[8]) == 8 ? stored.mid((uint8_t(stored[9]) & 1) ? 12 : 14) : QByteArray();
    QByteArray want = stored.left(9) + QByteArray::fromHex("1000000000") + privateData;
    want[1] = char(want.size() - 2);
    return want;
}

// Origin NIT chosen again over a hand-over part stored with it: the initial
// service ID (wire bytes 12-13), left out under origin SDT, comes back 0000.
inline QByteArray InitialServiceIdCleared(const QByteArray &stored)
{
    QByteArray want = stored;
    for (int i = 12; i < 14 && i < want.size(); ++i)
        want[i] = 0;
    return want;
}

// The reserved bits of a data byte that a descriptor of the page cut short
// may lack, as the page writes them into a new descriptor: only bytes that
// also hold a field the page shows.
inline uint8_t NewReservedBits(const QString &page, int dataByte)
{
    struct Bits {
        const char *page;
        int dataByte;
        uint8_t bits;
    };
    static const Bits bits[] = {{"pmt video", 2, 0x1F}, {"pmt audio", 0, 0x0F}, {"pmt max bitrate", 0, 0xC0}};
    for (const Bits &b : bits)
        if (page == QLatin1String(b.page) && dataByte == b.dataByte)
            return b.bits;
    return 0;
}

// A descriptor stored shorter than the fields its page shows is written with
// them whole once edited: the stored bytes stay but for length bytes that ran
// past the end; a missing field is written as the page showed it (0), and
// the reserved bits of a byte it shares with one as in a new descriptor.
inline bool WrittenWhole(const QString &page, const QByteArray &stored, const QByteArray &back)
{
    if (back.size() <= stored.size() || stored.size() < 2 || back.left(1) != stored.left(1) ||
        uint8_t(back[1]) != back.size() - 2)
        return false;
    const std::vector<int> lengths = LengthPlaces(page, stored);
    for (int i = 2; i < stored.size(); ++i) {
        const int there = int(stored.size()) - i - 1;
        const bool lengthMended = std::find(lengths.begin(), lengths.end(), i) != lengths.end() &&
                                  uint8_t(stored[i]) > there && uint8_t(back[i]) == there;
        if (back[i] != stored[i] && !lengthMended)
            return false;
    }
    for (int i = int(stored.size()); i < back.size(); ++i)
        if (uint8_t(back[i]) != NewReservedBits(page, i - 2))
            return false;
    return true;
}
inline bool ShortFieldsWrittenWhole(const Step &s)
{
    // The telephone descriptor's missing length byte is written 0, the texts'
    // lengths as what is there.
    if (s.page == QLatin1String("sdt telephone") && s.back.size() > s.stored.size() && s.stored.size() >= 2) {
        QByteArray padded = s.stored + QByteArray(s.back.size() - s.stored.size(), '\0');
        padded[1] = char(padded.size() - 2);
        if (TelephoneMended(padded) == s.back)
            return true;
    }
    return WrittenWhole(s.page, s.stored, s.back);
}

// The bytes written back are `want` (the stored bytes with a rule's change),
// or `want` written whole as above when it is short of the page's fields.
inline bool WrittenAs(const Step &s, const QByteArray &want)
{
    return s.back == want || WrittenWhole(s.page, want, s.back);
}

// ---- NIT pages ----

// A text ended by a zero byte, edited: its zero byte after it, a memo's
// lines (a lone CR or LF ends one) joined by CR LF, no blanks at its ends;
// what followed the stored zero stays.
inline QByteArray NitTextRewritten(const QByteArray &stored, bool lineEnds)
{
    const QByteArray data = stored.mid(2);
    const qsizetype zero = data.indexOf('\0');
    const qsizetype end = zero < 0 ? data.size() : zero;
    QByteArray text = WithoutEdgeBlanks(data.left(end));
    if (lineEnds)
        text = MemoLinesRewritten(data.left(end));
    const QByteArray written = text + '\0' + (end < data.size() ? data.mid(end + 1) : QByteArray());
    return stored.left(1) + char(written.size()) + written;
}

// List items that stand for a stored value the list has no item of its own
// for: once another item was chosen, choosing it again writes the item's own
// value (or asks for the user-defined one).
inline bool NitItemStandsForStoredValue(const Step &s)
{
    static const QHash<QString, QString> items{
        {QStringLiteral("CableModulation"), QStringLiteral("6")}, {QStringLiteral("CableFECOuter"), QStringLiteral("3")},
        {QStringLiteral("modulation"), QStringLiteral("2")},      {QStringLiteral("SatFECInner"), QStringLiteral("7")},
        {QStringLiteral("LinkageType"), QStringLiteral("10")},    {QStringLiteral("NITLinkageType"), QStringLiteral("10")},
        {QStringLiteral("LinkHandoverType"), QStringLiteral("4")}, {QStringLiteral("NITLinkHandoverType"), QStringLiteral("4")},
        {QStringLiteral("ComboBox1"), QStringLiteral("1")}, // table_id 0x41 stands for any but 0x40
    };
    return s.page.startsWith(QLatin1String("nit ")) && items.contains(s.control) && items.value(s.control) == s.x;
}

// Such an item chosen again writes its own value (the item's index) into
// its field: the field's bits of one byte change, nothing else.
inline bool NitItemStoodForStoredValue(const Step &s)
{
    struct Field {
        const char *page, *control, *item;
        int wireByte;
        uint8_t mask;
    };
    static const Field fields[] = {
        {"nit cable", "CableModulation", "6", 8, 0xFF},
        {"nit cable", "CableFECOuter", "3", 7, 0x0F},
        {"nit satellite", "modulation", "2", 8, 0x1F},
        {"nit satellite", "SatFECInner", "7", 12, 0x0F},
    };
    for (const Field &f : fields) {
        if (s.page != QLatin1String(f.page) || s.control != QLatin1String(f.control) || s.x != QLatin1String(f.item) ||
            s.stored.size() <= f.wireByte)
            continue;
        QByteArray want = s.stored;
        want[f.wireByte] = char((uint8_t(s.stored[f.wireByte]) & ~f.mask) | s.x.toInt());
        return WrittenAs(s, want);
    }
    return false;
}

// List choices that change the layout or, by the page's handler, another
// field: the origin type (the initial service ID), the priority (the code
// rate moves to the other stream's field), linkage types 4 (service ID
// "0000"), 8 (the hand-over fields) and 9 (the user-defined type).
inline bool NitChoiceChangesLayout(const Step &s)
{
    if (!s.page.startsWith(QLatin1String("nit ")))
        return false;
    if (s.control.endsWith(QLatin1String("LinkageOriginalType")) || s.control == QLatin1String("CombPriority"))
        return true;
    if (!s.control.endsWith(QLatin1String("LinkageType")))
        return false;
    for (const QString &item : {s.x, s.y})
        if (item == QLatin1String("4") || item == QLatin1String("8") || item == QLatin1String("9"))
            return true;
    return false;
}

// What such a choice, made and taken back, writes:
// - origin NIT again: the initial service ID left out by SDT comes back as
//   0000 (data bytes 10-11);
// - linkage type 4 chosen: the service ID (data bytes 4-5) is 0000;
// - linkage type 8 chosen again: the hand-over part as a fresh choice shows
//   it (type 1, origin NIT, IDs 0000); the bytes before it and the private
//   data after it as stored;
// - the priority chosen again: the page shows the code rate of the stream
//   the priority (bit 4 of data byte 4) names (HP in bits 2-0 of data byte
//   5, LP in bits 7-5 of data byte 6) and writes the shown one into the field
//   of the stream chosen; a rate with no item (above 4) is not shown and its
//   field stays. So the other stream's field takes the stored stream's rate
//   when that has an item, and the stored stream's field then takes what the
//   other field holds when that has an item.
inline bool NitChoiceChangedAnotherField(const Step &s)
{
    if (!s.page.startsWith(QLatin1String("nit ")))
        return false;
    if (s.control.endsWith(QLatin1String("LinkageOriginalType")))
        return s.x == QLatin1String("0") && WrittenAs(s, InitialServiceIdCleared(s.stored));
    if (s.control.endsWith(QLatin1String("LinkageType"))) {
        if (s.x == QLatin1String("4") || s.y == QLatin1String("4"))
            return DiffersOnlyInData(s, 4, 5, true);
        return s.x == QLatin1String("8") && WrittenAs(s, HandOverFresh(s.stored));
    }
    if (s.control == QLatin1String("CombPriority") && s.stored.size() >= 7) {
        // A field the stored descriptor is short of reads as 0 and is written.
        QByteArray want = s.stored;
        if (want.size() < 9 && s.back.size() > want.size()) {
            want.append(QByteArray(std::min<qsizetype>(9, s.back.size()) - want.size(), '\0'));
            want[1] = char(want.size() - 2);
        }
        const auto at = [&want](int i) { return i < want.size() ? uint8_t(want[i]) : uint8_t(0); };
        const bool high = (at(6) >> 4) & 1;
        const int hp = at(7) & 7, lp = at(8) >> 5;
        const int shown = high ? hp : lp, other = high ? lp : hp;
        const auto item = [](int rate) { return rate <= 4; };
        const int otherNow = item(shown) ? shown : other;
        const int shownNow = item(otherNow) ? otherNow : shown;
        if (want.size() > 7)
            want[7] = char((at(7) & 0xF8) | (high ? shownNow : otherNow));
        if (want.size() > 8)
            want[8] = char((at(8) & 0x1F) | ((high ? otherNow : shownNow) << 5));
        return WrittenAs(s, want);
    }
    return false;
}


// Bytes where two byte strings of one length differ; nothing for other lengths.
inline std::optional<std::vector<int>> DifferingBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return std::nullopt;
    std::vector<int> at;
    for (int i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            at.push_back(i);
    return at;
}

// The grid row (from 1) of `control` ("VBIDataList[c,r]"); 0 for another control.
inline int GridRow(const QString &control, const char *grid)
{
    if (!control.startsWith(QLatin1String(grid) + QLatin1Char('[')))
        return 0;
    return control.section(QLatin1Char(','), 1, 1).chopped(1).toInt();
}

// The grid column of a cell control ("VBIDataList[c,r]"); -1 for another control.
inline int GridColumn(const QString &control)
{
    const qsizetype open = control.indexOf(QLatin1Char('['));
    return open < 0 ? -1 : control.mid(open + 1).section(QLatin1Char(','), 0, 0).toInt();
}

// The edited grid row's byte at `at` (wire offset; -1: no such row) is the
// stored one with `set` bits set and `cleared` bits cleared, every other
// byte as stored: the reserved bits an edited row is written with.
inline bool NitRowBits(const Step &s, const char *grid, int at, quint8 set, quint8 cleared)
{
    if (!GridRow(s.control, grid) || at < 2 || at >= s.stored.size())
        return false;
    QByteArray want = s.stored;
    want[at] = char((quint8(s.stored[at]) | set) & ~cleared);
    return WrittenAs(s, want);
}

// The wire offset of announcement entry `row` (from 1; after the two
// indicator bytes an entry is one byte, or eight with its four IDs for
// reference types 1-3); -1 past the whole entries.
inline int AnnouncementEntryAt(const QByteArray &wire, int row)
{
    int r = 0;
    for (int i = 4; i < wire.size();) {
        const int reference = uint8_t(wire[i]) & 7;
        const int size = reference >= 1 && reference <= 3 ? 8 : 1;
        if (i + size > wire.size())
            break;
        if (++r == row)
            return i;
        i += size;
    }
    return -1;
}

// The byte of logical channel row `row` holding its reserved bits (entries
// of four bytes: service ID, then visible flag, reserved bits and number).
inline int LogicalChannelBitsAt(const QByteArray &wire, int row)
{
    const int at = 2 + 4 * (row - 1) + 2;
    return row >= 1 && at + 1 < wire.size() ? at : -1;
}

// A hex text's value; nothing for another text.
inline std::optional<int> HexOf(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 16);
    return ok && v >= 0 ? std::optional<int>(v) : std::nullopt;
}

// A decimal text's value; nothing for another text.
inline std::optional<int> DecimalOf(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok && v >= 0 ? std::optional<int>(v) : std::nullopt;
}

// An announcement entry's reference type: types 1-3 carry four IDs, the
// others none, and an ID typed for an entry without them writes nothing; so
// does any cell but the type of the one empty row of a list without entries; a
// type, reference or ID typed as another spelling of the stored value (the
// number of the name shown, leading zeros) writes what was stored.
inline bool NitAnnouncementIds(const Step &s)
{
    const int row = GridRow(s.control, "CAIDList");
    const int at = AnnouncementEntryAt(s.stored, row);
    const int col = GridColumn(s.control);
    if (!WroteNothing(s))
        return false;
    // Without an entry, the grid's one empty row is read only once its type
    // cell is filled.
    if (row == 1 && at < 0)
        return col >= 2;
    if (at < 0)
        return false;
    const uint8_t head = uint8_t(s.stored[at]);
    const int reference = head & 7;
    const bool ids = reference >= 1 && reference <= 3;
    const std::optional<int> y = DecimalOf(s.y);
    if (col >= 3 && col <= 6) {
        if (!ids)
            return true;
        const int i = at + 1 + 2 * (col - 3);
        const int stored = col == 6 ? uint8_t(s.stored[at + 7]) : uint8_t(s.stored[i]) << 8 | uint8_t(s.stored[i + 1]);
        return y == stored;
    }
    return (col == 1 && y == head >> 4) || (col == 2 && y == reference);
}

// Where a VBI grid row stands in a stored descriptor (wire offsets): its
// entry's length byte, the count of bytes the entry holds, and the row's
// line byte (-1 for a row of another service). Nothing for a row past the
// rows. The last line entry without line bytes (none declared, or none of
// those declared there) is no row.
struct VBIRowPlace {
    int lengthAt = -1;
    int count = 0;
    int lineAt = -1;
};
inline std::optional<VBIRowPlace> VBIRowOf(const QByteArray &wire, int row)
{
    const auto line = [](uint8_t id) { return id == 1 || id == 2 || (id >= 4 && id <= 7); };
    int r = 0;
    for (int i = 2; i + 2 <= wire.size();) {
        const uint8_t id = uint8_t(wire[i]);
        const int declared = uint8_t(wire[i + 1]);
        const int count = std::min<int>(declared, int(wire.size()) - i - 2);
        if (line(id) && count == 0 && i + 4 > wire.size())
            break;
        if (!line(id) && ++r == row)
            return VBIRowPlace{i + 1, count, -1};
        for (int k = 0; line(id) && k < count; ++k)
            if (++r == row)
                return VBIRowPlace{i + 1, count, i + 2 + k};
        i += 2 + count;
    }
    return std::nullopt;
}

// The VBI grid's rows as the page shows a descriptor: one per line byte of
// a line service, one per entry of another service. A line entry without
// line bytes that starts before the descriptor's last 3 bytes is no row but
// is listed (row false) with its place among the stored entries; one within
// the last 3 bytes (VBIRowOf) goes with the tail.
struct VBIRow {
    uint8_t id = 0;
    QByteArray bytes; // the line byte, or the entry's bytes
    bool row = true;  // false: an entry without line bytes (id, 00)
    int entry = 0;    // the stored entry holding it, counting every entry from 0
};
inline bool VBILineService(uint8_t id) { return id == 1 || id == 2 || (id >= 4 && id <= 7); }
// `tail`: the bytes after the entries, kept as they are.
inline std::vector<VBIRow> VBIRows(const QByteArray &wire, QByteArray *tail = nullptr)
{
    std::vector<VBIRow> rows;
    int i = 2;
    for (int entry = 0; i + 2 <= wire.size(); ++entry) {
        const uint8_t id = uint8_t(wire[i]);
        const int count = std::min<int>(uint8_t(wire[i + 1]), int(wire.size()) - i - 2);
        if (VBILineService(id) && count == 0 && i + 4 > wire.size())
            break;
        if (!VBILineService(id))
            rows.push_back({id, wire.mid(i + 2, count), true, entry});
        else if (count == 0)
            rows.push_back({id, {}, false, entry});
        for (int k = 0; VBILineService(id) && k < count; ++k)
            rows.push_back({id, wire.mid(i + 2 + k, 1), true, entry});
        i += 2 + count;
    }
    if (tail)
        *tail = wire.mid(i);
    return rows;
}

// What the page writes when its rows regroup (or every row is emptied): the
// rows gathered into one entry per service, in the order in which the
// services first occur, each length byte the count of bytes it holds; then
// each stored entry without line bytes (its id and 00), in stored order, put
// in at its stored place k among the entries written so far, or after them
// all when fewer are there; then the tail.
inline QByteArray VBIGrouped(uint8_t tag, const std::vector<VBIRow> &rows, const QByteArray &tail)
{
    std::vector<std::pair<uint8_t, QByteArray>> grouped;
    for (const VBIRow &r : rows) {
        if (!r.row)
            continue;
        auto it = std::find_if(grouped.begin(), grouped.end(), [&r](const auto &e) { return e.first == r.id; });
        if (it != grouped.end())
            it->second += r.bytes;
        else
            grouped.emplace_back(r.id, r.bytes);
    }
    std::vector<QByteArray> entries;
    for (const auto &[id, bytes] : grouped)
        entries.push_back(char(id) + QByteArray(1, char(bytes.size())) + bytes);
    for (const VBIRow &r : rows)
        if (!r.row)
            entries.insert(entries.begin() + std::min<std::ptrdiff_t>(r.entry, std::ptrdiff_t(entries.size())),
                           QByteArray(1, char(r.id)) + char(0));
    QByteArray data;
    for (const QByteArray &e : entries)
        data += e;
    data += tail;
    return QByteArray(1, char(tag)) + char(data.size()) + data;
}

// A VBI service cell's value: a service's name or its hex ID.
inline std::optional<int> VBIServiceOf(const QString &text)
{
    const qint32 named = psieditor::PSIFieldValueCode(QStringLiteral("DataServiceID"), text);
    return named >= 0 ? std::optional<int>(named) : HexOf(text);
}

// A line service typed into line row `row` of `wire`: the row takes that
// service, its line byte written with reserved bits 11 as a fresh encode
// writes it, and the rows regroup (VBIGrouped). A row already of that
// service is no edit: nothing changes. Nothing for another cell value or
// another row.
inline std::optional<QByteArray> VBIRowRegrouped(const QByteArray &wire, int row, const QString &service)
{
    const int id = VBIServiceOf(service).value_or(-1);
    QByteArray tail;
    std::vector<VBIRow> rows = VBIRows(wire, &tail);
    int seen = 0;
    for (VBIRow &r : rows) {
        if (!r.row || ++seen != row)
            continue;
        if (id < 0 || !VBILineService(uint8_t(id)) || !VBILineService(r.id) || r.bytes.size() != 1 || wire.size() < 2)
            return std::nullopt;
        if (r.id == uint8_t(id))
            return wire;
        r.id = uint8_t(id);
        r.bytes[0] = char(uint8_t(r.bytes[0]) | 0xC0);
        return VBIGrouped(uint8_t(wire[0]), rows, tail);
    }
    return std::nullopt;
}

// Both ways, each computed from the bytes the page was opened on: the edit
// regrouped the stored rows, and X typed back into the row the field names
// of what was written (the edit may have moved the row there) regrouped
// those. A cut length of a regrouped entry is so written as the count of
// bytes it holds and the edited row's line byte with reserved bits 11, and
// nothing else changes.
inline bool VBIRowsRegrouped(const Step &s)
{
    const int row = GridRow(s.control, "VBIDataList");
    if (!row || GridColumn(s.control) != 1)
        return false;
    const std::optional<QByteArray> there = VBIRowRegrouped(s.stored, row, s.y);
    const std::optional<QByteArray> back = VBIRowRegrouped(s.edited, row, s.x);
    return there && *there != s.stored && there == s.edited && back == s.back;
}

// A line service typed into a line row of another line service: the rows
// regroup.
inline bool VBIRegroups(const Step &s)
{
    const int row = GridRow(s.control, "VBIDataList");
    if (s.page != QLatin1String("pmt vbi") || !row || GridColumn(s.control) != 1)
        return false;
    const std::optional<QByteArray> there = VBIRowRegrouped(s.stored, row, s.y);
    return there && *there != s.stored;
}

// Such a step is judged by the regrouping rule alone, even when it comes
// back as stored: the rules for a line byte's reserved bits or a cut length
// would pass its way back without the bytes of its edit.
inline const Rewrite &VBIRegrouping()
{
    static const Rewrite rule{"pmt vbi", "*", "a line service typed into a line row regroups the rows", VBIRowsRegrouped};
    return rule;
}

// An edited VBI line row is written 0xC0 + parity x 32 + offset: its line
// byte gets reserved bits 11, no other byte changes.
inline bool VBILineReservedBits(const Step &s)
{
    const std::optional<VBIRowPlace> at = VBIRowOf(s.stored, GridRow(s.control, "VBIDataList"));
    if (!at || at->lineAt < 0)
        return false;
    QByteArray want = s.stored;
    want[at->lineAt] = char(uint8_t(s.stored[at->lineAt]) | 0xC0);
    return want != s.stored && s.back == want;
}

// A VBI entry whose stored length runs past the descriptor is written with
// the count of bytes it holds once its row is edited: that length byte
// alone changes.
inline bool VBICountCorrected(const Step &s)
{
    const std::optional<VBIRowPlace> at = VBIRowOf(s.stored, GridRow(s.control, "VBIDataList"));
    if (!at || uint8_t(s.stored[at->lengthAt]) <= at->count)
        return false;
    QByteArray want = s.stored;
    want[at->lengthAt] = char(at->count);
    return s.back == want;
}

// What the page does not write: the line columns of a row of another VBI
// service, the data column of a line row; a VBI service ID or a teletext
// type typed as another spelling (its hex value) of the stored one.
inline bool NotAField(const Step &s)
{
    if (!WroteNothing(s))
        return false;
    const int col = GridColumn(s.control);
    if (const int row = GridRow(s.control, "VBIDataList")) {
        const std::optional<VBIRowPlace> at = VBIRowOf(s.stored, row);
        if (!at)
            return false;
        if (col == 1)
            return VBIServiceOf(s.y) == uint8_t(s.stored[at->lengthAt - 1]);
        return at->lineAt >= 0 ? col == 4 : col == 2 || col == 3;
    }
    if (const int row = GridRow(s.control, "TeleTextList"); row && col == 2) {
        const int at = 2 + 5 * (row - 1) + 3;
        return at < s.stored.size() && HexOf(s.y) == uint8_t(s.stored[at]) >> 3;
    }
    return false;
}

// An edited ISO 639 audio type is written into every whole entry (four
// bytes: language, audio type): typed back, every entry takes the type the
// page showed, the first entry's; a partial entry after them stays.
inline bool AudioTypeCoversAll(const Step &s)
{
    const int entries = int(s.stored.size() - 2) / 4;
    if (entries == 0 || s.back.isEmpty())
        return false;
    QByteArray want = s.stored;
    for (int k = 0; k < entries; ++k)
        want[2 + 4 * k + 3] = s.stored[5];
    return WrittenAs(s, want);
}

// A maximum bitrate text in kbit/s in units of 50 bytes per second: the
// whole part of rate x 1000 / 400, from the decimal digits (at most three
// after the point); nothing for another text.
inline std::optional<qint64> BitrateUnits(const QString &kbps)
{
    const QString t = kbps.trimmed();
    const qsizetype point = t.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? t : t.left(point);
    const QString fraction = point < 0 ? QString() : t.mid(point + 1);
    const auto digits = [](const QString &d) {
        return std::all_of(d.begin(), d.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    };
    if ((whole.isEmpty() && fraction.isEmpty()) || fraction.size() > 3 || !digits(whole) || !digits(fraction) ||
        whole.size() > 12)
        return std::nullopt;
    const qint64 milli = whole.toLongLong() * 1000 + fraction.leftJustified(3, QLatin1Char('0')).toLongLong();
    return milli / 400;
}

// A rate typed within the stored value's 0.4 kbit/s step writes nothing.
inline bool BitrateInStoredStep(const Step &s)
{
    if (!WroteNothing(s) || s.stored.size() < 5)
        return false;
    const qint64 stored = qint64(uint8_t(s.stored[2]) & 0x3F) << 16 | uint8_t(s.stored[3]) << 8 | uint8_t(s.stored[4]);
    return BitrateUnits(s.y) == stored;
}

// One logical cell entry of a stored mosaic's wire bytes: the id and
// presentation bytes, the member bytes, the linkage byte and identifiers.
struct MosaicEntry {
    QByteArray head, members, linkage;
    uint8_t id() const { return uint8_t(head[0]) >> 2; }
};

// The entries of a mosaic's wire bytes; nothing when one is cut short.
inline std::optional<std::vector<MosaicEntry>> MosaicEntries(const QByteArray &wire)
{
    std::vector<MosaicEntry> entries;
    for (int p = 3; p < wire.size();) {
        if (p + 3 > wire.size())
            return std::nullopt;
        const int n = uint8_t(wire[p + 2]);
        int end = p + 3 + n;
        if (end >= wire.size())
            return std::nullopt;
        const uint8_t linkage = uint8_t(wire[end]);
        end += 1 + (linkage == 1 ? 2 : linkage == 2 || linkage == 3 ? 6 : linkage == 4 ? 8 : 0);
        entries.push_back({wire.mid(p, 2), wire.mid(p + 3, n), wire.mid(p + 3 + n, end - p - 3 - n)});
        p = end;
    }
    return entries;
}

// A logical cell written anew (one of `touched`) is written in its first
// stored entry, so entries of the same id merge there: its members that are
// left (`kept`), entry after entry in stored order (a cell an earlier entry
// named once; one entry's members as it lists them), in the first entry's
// place (an entry of the id without members
// too), with the presentation (or `presentation`, when given) and linkage of
// the entry naming its first member; its later entries and an entry left
// without a member are gone. An untouched logical cell keeps its entries as
// stored; every other byte as stored.
inline QByteArray MosaicRewritten(const QByteArray &stored, const std::vector<MosaicEntry> &entries,
                                  const std::function<bool(char)> &kept, const std::set<uint8_t> &touched,
                                  int presentation = -1)
{
    QByteArray data = stored.mid(2, 1);
    std::set<uint8_t> written;
    for (const MosaicEntry &e : entries) {
        const bool first = !written.count(e.id());
        if (!touched.count(e.id()) || (e.members.isEmpty() && !first)) {
            data += e.head + char(e.members.size()) + e.members + e.linkage;
            continue;
        }
        if (!written.insert(e.id()).second)
            continue;
        // A cell named in two entries of the id is one cell: written once,
        // where it first stands. The entry naming the first member gives
        // the presentation (the low 3 bits) and the linkage, as its cell
        // record holds them.
        QByteArray members;
        std::set<int> cells;
        const MosaicEntry *holder = nullptr;
        for (const MosaicEntry &same : entries) {
            if (same.id() != e.id())
                continue;
            const std::set<int> earlier = cells; // named by an earlier entry of the id
            for (char m : same.members)
                if (kept(m) && !earlier.count(uint8_t(m) & 0x3F)) {
                    members += m;
                    cells.insert(uint8_t(m) & 0x3F);
                    holder = holder ? holder : &same;
                }
        }
        if (members.isEmpty())
            continue;
        QByteArray head = e.head;
        const int shown = presentation >= 0 ? presentation : uint8_t(holder->head[1]);
        head[1] = char((uint8_t(e.head[1]) & 0xF8) | (shown & 7));
        data += head + char(members.size()) + members + holder->linkage;
    }
    return stored.left(1) + char(data.size()) + data;
}

// A column count changed and changed back: the cells left out by the
// fewer columns (or rows) are dropped, with their places in the logical
// cells; grown again, the grid gets free cells there. A logical cell the
// change touched (a member dropped, or moved: under another column count
// every cell after the first row has another index) is written anew
// (MosaicRewritten).
inline QByteArray MosaicCellsCut(const QByteArray &stored, bool rows, int kept)
{
    if (stored.size() < 3)
        return stored;
    const int cols = ((uint8_t(stored[2]) >> 4) & 7) + 1;
    const std::optional<std::vector<MosaicEntry>> entries = MosaicEntries(stored);
    if (!entries)
        return stored;
    const auto keptCell = [&](char m) {
        const int cell = uint8_t(m) & 0x3F;
        return (rows ? cell / cols : cell % cols) < kept;
    };
    std::set<uint8_t> touched;
    for (const MosaicEntry &e : *entries)
        for (char m : e.members)
            if (!keptCell(m) || (!rows && (uint8_t(m) & 0x3F) >= cols))
                touched.insert(e.id());
    return MosaicRewritten(stored, *entries, keptCell, touched);
}

// Either way round: fewer first and back, or more first and back (no cell
// dropped then, but cells moved).
inline bool MosaicCellsCutOff(const Step &s)
{
    const bool rows = s.control == QLatin1String("ComboBox3");
    if (!rows && s.control != QLatin1String("ComboBox4"))
        return false;
    return s.back != s.stored && s.back == MosaicCellsCut(s.stored, rows, std::min(s.x.toInt(), s.y.toInt()) + 1);
}

// Faults of the product the round trip finds today, each with the bytes it
// writes: a step they explain is reported apart (Report::knownFaults), not
// passed. Remove an entry once its fault is mended.
inline const std::vector<Rewrite> &KnownProductFaults()
{
    static const std::vector<Rewrite> known = {};
    return known;
}

// Each rewrite the editor makes on purpose, listed once.
inline const std::vector<Rewrite> &Rewrites()
{
    static const std::vector<Rewrite> rewrites = {
        {"*", "*", "an edited text is written without its leading and trailing blanks", TrimmedText},
        {"*", "*",
         "a length byte running past the descriptor's end is written as the bytes there: the section writer writes each "
         "length as the count of what follows, and a length kept past the end would describe bytes that are not "
         "there",
         CutLengthsMended},
        {"*", "*",
         "a descriptor stored short of the fields its page shows gets them whole once edited: a missing field as the "
         "page showed it (0, which the operator saw), reserved bits sharing its byte as a fresh encode writes them; "
         "reserved bytes past the shown fields are not added (nothing stored to keep there)",
         ShortFieldsWrittenWhole},
        {"sdt telephone", "*",
         "text lengths running past the descriptor's end are written as the bytes there (as for any length byte)",
         TelephoneLengthsMended},
        {"sdt linkage", "ComboBox10",
         "a link type chosen other than 8 leaves out the hand-over part; 8 chosen again writes it from what the page "
         "shows then",
         [](const Step &s) { return s.x == QLatin1String("8") && WrittenAs(s, HandOverFresh(s.stored)); }},
        {"sdt linkage", "ComboBox10",
         "link type 4 chosen sets the service ID to 0000 (data bytes 4-5), whether it was the stored type or the "
         "edit's: choosing another type enables the field again but leaves it 0000",
         [](const Step &s) {
             return (s.x == QLatin1String("4") || s.y == QLatin1String("4")) && DiffersOnlyInData(s, 4, 5, true);
         }},
        {"sdt linkage", "ComboBox12",
         "origin SDT leaves out the initial service ID; NIT chosen again writes the empty field as 0000",
         [](const Step &s) { return s.x == QLatin1String("0") && WrittenAs(s, InitialServiceIdCleared(s.stored)); }},
        {"sdt data broadcast", "Memo4",
         "an edited text content: its lines (a lone CR or LF ends one) joined by CR LF, no blanks at its ends",
         [](const Step &s) { return s.back == DataBroadcastTextRewritten(s.stored); }},
        {"mosaic cell dialog", "ComboBox2",
         "a cell of undefined or unknown linkage shows no identifiers; a linkage chosen from it writes the empty "
         "fields as 0",
         [](const Step &s) {
             if ((s.x != QLatin1String("0") && s.x != QLatin1String("5")) || s.back.size() != s.stored.size())
                 return false;
             for (int i = 0; i < s.back.size(); ++i)
                 if (s.back[i] != s.stored[i] && (i < 6 || s.back[i] != 0))
                     return false;
             return true;
         }},
        {"nit section header", "ComboBox1",
         "the table_id item 0x41 stands for any table_id but 0x40: chosen again, it writes 0x41",
         [](const Step &s) {
             QByteArray want = s.stored;
             if (s.x != QLatin1String("1") || want.isEmpty())
                 return false;
             want[0] = char(0x41);
             return s.back == want;
         }},
        {"mosaic cell dialog", "CheckBox1", "the join box checked again writes a stored non-zero InUse flag as 1",
         [](const Step &s) {
             QByteArray want = s.stored;
             if (s.x != QLatin1String("1") || want.size() < 2)
                 return false;
             want[1] = 1;
             return s.back == want;
         }},
        {"sdt mosaic", "*",
         "fewer rows or columns drop the cells left out; grown again, those cells are free; a logical cell the change "
         "touched is written anew in its first entry, where the entries of its id merge",
         MosaicCellsCutOff},
        {"sdt nvod", "*",
         "a cell typed into the only, empty row makes an entry; its other cells, empty, read as 0000 as the page "
         "reads an empty hex cell",
         [](const Step &s) {
             return s.stored.size() < 8 && s.back == s.stored.left(1) + char(s.stored.size() + 4) + QByteArray(6, 0) +
                                                        s.stored.mid(2);
         }},
        {"nit network name", "NetWorkName", "an edited network name is written with its zero byte, without blanks at its ends",
         [](const Step &s) { return s.back == NitTextRewritten(s.stored, false); }},
        {"nit stuffing", "stuff", "an edited stuffing text: its zero byte, its lines joined by CR LF, no blanks at its ends",
         [](const Step &s) { return s.back == NitTextRewritten(s.stored, true); }},
        {"nit lcn", "*", "an edited logical channel row: bits 6-2 of its byte 2 set (0x7C)",
         [](const Step &s) {
             return NitRowBits(s, "LogicalChannel", LogicalChannelBitsAt(s.stored, GridRow(s.control, "LogicalChannel")),
                               0x7C, 0);
         }},
        {"nit announcement", "*", "an edited announcement entry: bit 3 of its first byte zero",
         [](const Step &s) {
             return NitRowBits(s, "CAIDList", AnnouncementEntryAt(s.stored, GridRow(s.control, "CAIDList")), 0, 0x08);
         }},
        {"nit announcement", "*", "a reference type brings or drops the entry's four IDs", NitAnnouncementIds},
        {"*", "*", "a NIT list item that stood for a stored value writes its own once chosen again",
         NitItemStoodForStoredValue},
        {"*", "*", "a NIT list choice that changes the layout or another field", NitChoiceChangedAnotherField},
        {"pmt vbi", "*", "an edited VBI line row is written with reserved bits 11", VBILineReservedBits},
        VBIRegrouping(),
        {"pmt vbi", "*",
         "an edited VBI entry is written with the count of bytes it holds (as for any length byte running past the "
         "end)",
         VBICountCorrected},
        {"*", "*", "a cell that is no field of its row, or a value typed in another spelling, writes nothing", NotAField},
        {"pmt iso639", "ComboBox21", "an edited audio type covers every entry", AudioTypeCoversAll},
        {"pmt iso639", "Edit35", "an edited audio type covers every entry", AudioTypeCoversAll},
        {"*", "*",
         "the linkage private-data memo reads whole hex pairs: an odd last digit is no byte, and the memo is not "
         "padded on leaving",
         [](const Step &s) {
             const auto pairs = [](const QString &t) {
                 const QByteArray hex = t.trimmed().toLatin1();
                 return QByteArray::fromHex(hex.left(hex.size() / 2 * 2));
             };
             return s.control.endsWith(QLatin1String("LinkagePData")) && WroteNothing(s) && pairs(s.x) == pairs(s.y);
         }},
        {"mosaic cell dialog", "*",
         "an identifier that is not hexadecimal is reported and written as the low bytes of -1 (FFFF): as stored "
         "when the field held FFFF",
         [](const Step &s) {
             // The identifiers' places in the cell's bytes (pageoracle::CellBytes).
             static const QHash<QString, int> at{{QStringLiteral("Edit2"), 6}, {QStringLiteral("Edit3"), 8},
                                                 {QStringLiteral("Edit4"), 10}, {QStringLiteral("Edit5"), 12},
                                                 {QStringLiteral("Edit6"), 14}};
             const int i = at.value(s.control, -1);
             return i >= 0 && !HexOf(s.y) && WroteNothing(s) && i + 1 < s.stored.size() &&
                    s.stored.mid(i, 2) == QByteArray(2, char(0xFF));
         }},
        {"pmt max bitrate", "Edit36", "a rate within the same 0.4 kbit/s step is the same value", BitrateInStoredStep},
        {"pmt section header", "Edit30", "the PMT PID is the PAT entry's, not the section's", WroteNothing},
        {"pmt video", "ComboBox18",
         "leaving the other frame rate, its code field starts again at 9: the frame_rate_code (bits 6-3 of data byte "
         "0) comes back as 9",
         [](const Step &s) {
             if (s.x != QLatin1String("8") || s.stored.size() < 3)
                 return false;
             QByteArray want = s.stored;
             want[2] = char((uint8_t(s.stored[2]) & 0x87) | (9 << 3));
             return WrittenAs(s, want);
         }},
    };
    return rewrites;
}

// Why X, typed back, may be refused: each a rule of the page (refusededits.h).
inline const std::vector<Rewrite> &RefusedBacks();

// Why a candidate Y may be refused: each a rule of the page (refusededits.h).
inline const std::vector<Rewrite> &RefusedEdits();

inline const Rewrite *ExplainedBy(const std::vector<Rewrite> &list, const Step &s)
{
    for (const Rewrite &r : list)
        if ((QLatin1String(r.page) == QLatin1String("*") || s.page == QLatin1String(r.page)) &&
            (QLatin1String(r.control) == QLatin1String("*") || s.control == QLatin1String(r.control)) &&
            r.explains(s))
            return &r;
    return nullptr;
}

inline const Rewrite *Explaining(const Step &s)
{
    if (VBIRegroups(s))
        return VBIRegrouping().explains(s) ? &VBIRegrouping() : nullptr;
    return ExplainedBy(Rewrites(), s);
}

// A step a rule judges even when it comes back as stored.
inline bool JudgedAlways(const Step &s) { return VBIRegroups(s); }

// What a round trip over one stored item found.
struct Report {
    int edits = 0;       // fields edited there and back
    int noValidY = 0;    // fields for which no tried Y was taken
    int noWayBack = 0;   // X cannot be typed again (a stored text the control cannot take, a field Y closed)
    int refusedBack = 0; // X typed back and refused
    QStringList faults;
    QStringList knownFaults; // steps KnownProductFaults() explains
    int listEdits = 0;    // Add and Delete steps on a list page (listroundtrip.h)
    int listAddsPassedOver = 0; // rows added that no typed row made OK take
    int listAddsRefused = 0;    // rows added that OK refused for a rule RefusedAdds() states
    int refusedEdits = 0; // candidates Y refused for a rule RefusedEdits() states
    int boundValues = 0;  // values tried at a bound, rows added at a row limit (boundstrip.h)
};

inline QString Hex(const QByteArray &b) { return QString::fromLatin1(b.toHex(' ')); }

// A field's text for a message: characters below 0x20 or above 0x7E as \xNN.
inline QString Escaped(const QString &text)
{
    QString out;
    for (QChar c : text)
        out += c.unicode() >= 0x20 && c.unicode() < 0x7F ? QString(c) : QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    return out;
}

template <typename Item>
QString Fault(const QString &what, const Step &s)
{
    return QStringLiteral("%1: %2 %3: '%4' -> '%5' -> back\n  stored  %6\n  edited  %7\n  back    %8")
        .arg(s.page, what, s.control, Escaped(s.x), Escaped(s.y))
        .arg(Hex(s.stored), Hex(s.edited), Hex(s.back));
}

// A refusal's text: a page that showed its message itself gives none, so
// the text of the last box closed since `boxes` stands for it.
inline QString RefusalText(const QString &refusal, qsizetype boxes)
{
    const QStringList &shown = psieditortest::ClosedBoxTexts();
    if (refusal == QLatin1String("(shown)") && shown.size() > boxes)
        return shown.back();
    return refusal;
}

// The round trip of every field of `page` over `stored`. An item the page
// cannot show, or refuses unedited, is left to the unchanged-OK oracle.
template <typename Item>
Report RoundTrip(const char *page, const HarnessMaker<Item> &make, const Item &stored,
                 const std::function<QByteArray(const Item &)> &bytesOf)
{
    Report report;
    std::unique_ptr<Harness<Item>> h = make();
    QWidget *root = h->open(stored);
    if (!root || !h->ok().item)
        return report;
    root = h->open(stored);
    const std::vector<Field> fields = Fields(root);
    for (const Field &f : fields) {
        Step s{QLatin1String(page), FieldName(root, f), {}, {}, bytesOf(stored), {}, {}, {}};
        std::optional<Item> edited;
        for (const QString &y : Candidates(root, f, Value(root, f))) {
            root = h->open(stored);
            s.x = Value(root, f);
            if (!SetValue(root, f, y))
                continue;
            const qsizetype boxes = psieditortest::ClosedBoxTexts().size();
            const Confirmed<Item> c = h->ok();
            if (c.item) {
                s.y = y;
                edited = c.item;
                break;
            }
            Step refused = s;
            refused.y = y;
            refused.refusal = RefusalText(c.refusal, boxes);
            if (ExplainedBy(RefusedEdits(), refused))
                ++report.refusedEdits;
            else
                report.faults << Fault<Item>(QStringLiteral("a valid edit refused: ") + c.refusal, refused);
        }
        if (!edited) {
            ++report.noValidY;
            root = h->open(stored);
            continue;
        }
        s.edited = bytesOf(*edited);
        if (s.edited == s.stored && !Explaining(s))
            report.faults << Fault<Item>(QStringLiteral("edit not written"), s);
        if (const Rewrite *known = ExplainedBy(KnownProductFaults(), s)) {
            report.knownFaults << Fault<Item>(QLatin1String(known->why), s);
            root = h->open(stored);
            continue;
        }
        root = h->open(*edited);
        if (!root) {
            report.faults << Fault<Item>(QStringLiteral("what was written cannot be shown again"), s);
            root = h->open(stored);
            continue;
        }
        QWidget *control = ControlOf(root, f);
        if (!control || !Reachable(control, root) || !SetValue(root, f, s.x)) {
            ++report.noWayBack;
            root = h->open(stored);
            continue;
        }
        const qsizetype boxes = psieditortest::ClosedBoxTexts().size();
        const Confirmed<Item> back = h->ok();
        root = h->open(stored);
        if (!back.item) {
            ++report.refusedBack;
            s.refusal = RefusalText(back.refusal, boxes);
            if (!ExplainedBy(RefusedBacks(), s))
                report.faults << Fault<Item>(QStringLiteral("X typed back refused for no listed reason: ") + s.refusal, s);
            continue;
        }
        ++report.edits;
        s.back = bytesOf(*back.item);
        if ((s.back != s.stored || JudgedAlways(s)) && !Explaining(s))
            report.faults << Fault<Item>(QStringLiteral("edited there and back"), s);
    }
    return report;
}

template <typename Item>
void ListRoundTrip(const char *page, const HarnessMaker<Item> &make, const Item &stored,
                   const std::function<QByteArray(const Item &)> &bytesOf, Report &report);
template <typename Item>
void BoundsTrip(const char *page, const HarnessMaker<Item> &make, const Item &stored, Report &report);
template <typename Item>
void MosaicCellTrip(const char *page, const HarnessMaker<Item> &make, const Item &stored,
                    const std::function<QByteArray(const Item &)> &bytesOf, Report &report);

// The round trip over `count` items made from consecutive seeds; faults carry
// their seed, and the run stops after `maxFaults` of them.
template <typename Item, typename Gen>
Report Generated(const char *page, uint32_t firstSeed, int count, const std::function<Item(Gen &)> &make,
                 const HarnessMaker<Item> &harness, const std::function<QByteArray(const Item &)> &bytesOf,
                 int maxFaults = 5)
{
    Report all;
    const int items = testseeds::Count(count);
    for (int k = 0; k < items && all.faults.size() < maxFaults; ++k) {
        const uint32_t seed = testseeds::Seed(firstSeed + uint32_t(k));
        Gen g(seed);
        const Item stored = make(g);
        Report r = RoundTrip<Item>(page, harness, stored, bytesOf);
        ListRoundTrip<Item>(page, harness, stored, bytesOf, r);
        MosaicCellTrip<Item>(page, harness, stored, bytesOf, r);
        BoundsTrip<Item>(page, harness, stored, r);
        all.edits += r.edits;
        all.boundValues += r.boundValues;
        all.listEdits += r.listEdits;
        all.listAddsPassedOver += r.listAddsPassedOver;
        all.listAddsRefused += r.listAddsRefused;
        all.refusedEdits += r.refusedEdits;
        all.noValidY += r.noValidY;
        all.noWayBack += r.noWayBack;
        all.refusedBack += r.refusedBack;
        for (const QString &f : r.faults)
            all.faults << QStringLiteral("seed %1, %2").arg(seed).arg(f);
        for (const QString &f : r.knownFaults)
            all.knownFaults << QStringLiteral("seed %1, %2").arg(seed).arg(f);
    }
    return all;
}

} // namespace editroundtrip

#include "tests/psieditor/support/listroundtrip.h"
#include "tests/psieditor/support/mosaictrip.h"
#include "tests/psieditor/support/refusededits.h"
#include "tests/psieditor/support/boundstrip.h"
