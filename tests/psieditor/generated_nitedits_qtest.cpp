// Every control of the NIT sheet edited there and back on generated stored
// items: every descriptor page, the section header and the transport-stream
// entry. Changed from X to Y and confirmed, filled anew from what was
// written, changed back to X and confirmed, the bytes are the stored ones,
// but for the rewrites listed with Rewrite.

#include "tests/psieditor/nitgenerated.h"

#include "psieditor/descriptorbytes.h"
#include "widgets/impcolumns.h"
#include "widgets/impstringgrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>

#include <memory>

using namespace psieditor;
using namespace nitgen;

namespace {

constexpr int EditedItemsPerKind = 150;

// One control of the sheet the operator can change: an edit, a memo, a list,
// a check box or one grid cell, found again by its object name after the
// sheet is filled anew.
struct Control {
    QString name;
    int col = -1, row = -1; // a grid cell
};

bool Editable(const QWidget *w, const QWidget *sheet)
{
    if (w->objectName().isEmpty() || !w->isVisibleTo(sheet) || !w->isEnabledTo(sheet))
        return false;
    for (const QWidget *p = w->parentWidget(); p && p != sheet; p = p->parentWidget())
        if (qobject_cast<const QComboBox *>(p) || qobject_cast<const TImpStringgrid *>(p))
            return false; // a list's own edit, a cell editor
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w)
        || qobject_cast<const QComboBox *>(w) || qobject_cast<const QCheckBox *>(w)
        || qobject_cast<const TImpStringgrid *>(w);
}

// The controls of a filled sheet; of a grid, every cell of up to three rows.
std::vector<Control> ControlsOf(const QWidget *sheet, Gen &g)
{
    std::vector<Control> controls;
    for (const QWidget *w : sheet->findChildren<QWidget *>()) {
        if (!Editable(w, sheet))
            continue;
        const auto *grid = qobject_cast<const TImpStringgrid *>(w);
        if (!grid) {
            controls.push_back({w->objectName()});
            continue;
        }
        const int rows = grid->RowCount() - 1;
        for (int pick = 0; pick < std::min(rows, 3); ++pick) {
            const int row = g.between(1, rows);
            for (int c = 1; c < grid->ColCount(); ++c)
                controls.push_back({w->objectName(), c, row});
        }
    }
    return controls;
}

// The next character of the same kind: a digit, a hex letter, a letter.
QString Altered(const QString &x)
{
    QString y = x;
    for (qsizetype i = y.size() - 1; i >= 0; --i) {
        const QChar c = y[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('8'))
            y[i] = QChar(c.unicode() + 1);
        else if (c == QLatin1Char('9'))
            y[i] = QLatin1Char('8');
        else if ((c >= QLatin1Char('A') && c < QLatin1Char('F')) || (c >= QLatin1Char('a') && c < QLatin1Char('f')))
            y[i] = QChar(c.unicode() + 1);
        else if (c == QLatin1Char('F') || c == QLatin1Char('f'))
            y[i] = QChar(c.unicode() - 1);
        else
            continue;
        return y;
    }
    return x.trimmed().isEmpty() ? QStringLiteral("1") : x;
}

QString ValueOf(const QWidget *sheet, const Control &c)
{
    const QWidget *w = sheet->findChild<QWidget *>(c.name);
    if (const auto *grid = qobject_cast<const TImpStringgrid *>(w))
        return grid->Cells(c.col, c.row);
    if (const auto *edit = qobject_cast<const QLineEdit *>(w))
        return edit->text();
    if (const auto *memo = qobject_cast<const QPlainTextEdit *>(w)) {
        // As typed: toPlainText() would turn a no-break space into a blank.
        QString text = memo->document()->toRawText();
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
        return text;
    }
    if (const auto *list = qobject_cast<const QComboBox *>(w))
        return QString::number(list->currentIndex());
    if (const auto *box = qobject_cast<const QCheckBox *>(w))
        return QString::number(box->isChecked());
    return {};
}

// Another value the control takes: the next list item, the other check
// state, a text with one character changed.
QString OtherValue(const QWidget *sheet, const Control &c, const QString &x)
{
    const QWidget *w = sheet->findChild<QWidget *>(c.name);
    if (const auto *grid = qobject_cast<const TImpStringgrid *>(w)) {
        const QStringList picks = grid->Columns()[c.col]->GetPickList();
        if (picks.isEmpty())
            return Altered(x);
        return picks.value((picks.indexOf(x) + 1) % picks.size());
    }
    if (const auto *list = qobject_cast<const QComboBox *>(w))
        return x == QLatin1String("-1") ? x : QString::number((x.toInt() + 1) % list->count()); // no item: never chosen
    if (qobject_cast<const QCheckBox *>(w))
        return QString::number(x == QLatin1String("0"));
    return Altered(x);
}

// Sets a control as the operator would: a list's choice runs its handlers.
void SetValue(QWidget *sheet, const Control &c, const QString &v)
{
    QWidget *w = sheet->findChild<QWidget *>(c.name);
    if (auto *grid = qobject_cast<TImpStringgrid *>(w))
        grid->SetCells(c.col, c.row, v);
    else if (auto *edit = qobject_cast<QLineEdit *>(w))
        edit->setText(v);
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
        memo->setPlainText(v);
    else if (auto *list = qobject_cast<QComboBox *>(w))
        list->setCurrentIndex(v.toInt());
    else if (auto *box = qobject_cast<QCheckBox *>(w))
        box->setChecked(v == QLatin1String("1"));
}

// ---- The rewrites an edit makes, each listed once ----
//
// - a network name or stuffing text, edited: no blanks at its ends, its zero
//   byte after it, a stuffing memo's lines joined by CR LF (a lone CR or LF
//   ends a line in the memo);
// - a multilingual name cell, edited: no blanks at its ends;
// - a descriptor stored shorter than its page's fixed fields: an edit writes
//   them whole, the missing bytes as shown (zero);
// - an edited logical channel row: bits 6-2 of byte 2 set (0x7C);
// - an edited announcement entry: bit 3 zero;
// - a list item that stood for a stored value the list has no item of its
//   own for ("Unknown type", a user-defined type, table_id 0x41 for any but
//   0x40): chosen again after another item, it writes its own value or asks
//   for the user-defined one;
// - list choices that change the layout or, by the page's handler, another
//   field: origin type, priority, linkage types 4 and 8, an announcement's
//   reference type.

bool Blanked(const QString &x) { return x != TrimBlanks(x); }

// A text ended by a zero byte, edited: written without the blanks at its
// ends and with its zero byte, a memo's lines joined by CR LF; what followed
// the stored zero stays.
QByteArray TextRewritten(const QByteArray &stored, bool lineEnds)
{
    const QByteArray data = stored.mid(2);
    const qsizetype end = data.indexOf('\0') < 0 ? data.size() : data.indexOf('\0');
    QByteArray text = data.left(end);
    while (text.startsWith(' '))
        text.remove(0, 1);
    while (text.endsWith(' '))
        text.chop(1);
    if (lineEnds) // the memo's lines (a CR, an LF or both end one) joined by CR LF
        text.replace("\r\n", "\n").replace('\r', '\n').replace("\n", "\r\n");
    const QByteArray after = end < data.size() ? data.mid(end + 1) : QByteArray();
    const QByteArray written = text + '\0' + after;
    return stored.left(1) + char(written.size()) + written;
}

// A stored descriptor shorter than the fields its page shows: an edit writes
// them whole, the missing bytes as the page showed them (zero).
bool FieldsWrittenWhole(const QByteArray &stored, const QByteArray &back)
{
    if (back.size() <= stored.size() || !back.mid(2).startsWith(stored.mid(2)))
        return false;
    for (qsizetype i = stored.size(); i < back.size(); ++i)
        if (back[i] != 0)
            return false;
    return true;
}

// Every byte that differs is the stored one with `set` bits set and `cleared`
// bits cleared: the reserved bits of an edited entry as the sheet writes them.
bool EntryBitsWritten(const QByteArray &stored, const QByteArray &back, quint8 set, quint8 cleared)
{
    if (stored.size() != back.size())
        return false;
    for (qsizetype i = 0; i < stored.size(); ++i)
        if (stored[i] != back[i] && quint8(back[i]) != quint8((quint8(stored[i]) | set) & ~cleared))
            return false;
    return true;
}

// Lists whose item stands for a stored value the list has no item of its
// own for; once another item was chosen, choosing it again writes the item's
// own value (or asks for the user-defined value).
bool StandsForStoredValue(const QString &list, const QString &item)
{
    static const QHash<QString, QStringList> items{
        {QStringLiteral("CableModulation"), {QStringLiteral("6")}},
        {QStringLiteral("CableFECOuter"), {QStringLiteral("3")}},
        {QStringLiteral("modulation"), {QStringLiteral("2")}},
        {QStringLiteral("SatFECInner"), {QStringLiteral("7")}},
        {QStringLiteral("LinkageType"), {QStringLiteral("9"), QStringLiteral("10")}},
        {QStringLiteral("NITLinkageType"), {QStringLiteral("9"), QStringLiteral("10")}},
        {QStringLiteral("LinkHandoverType"), {QStringLiteral("4")}},
        {QStringLiteral("NITLinkHandoverType"), {QStringLiteral("4")}},
        {QStringLiteral("ComboBox1"), {QStringLiteral("1")}}, // table_id: 0x41 stands for any but 0x40
    };
    return items.value(list).contains(item);
}

// List choices that change the descriptor's layout or, by the page's own
// handler, another field: the origin type (the initial service ID comes and
// goes), the priority (the code rate moves to the other stream's field),
// linkage types 4 (service ID "0000") and 8 (the hand-over fields), an
// announcement's reference type (its four IDs come and go).
bool ChangesAnotherField(const Control &c, const QString &x, const QString &y)
{
    const QString &list = c.name;
    if (list == QLatin1String("CAIDList") && c.col == 2)
        return true;
    if (list.endsWith(QLatin1String("LinkageOriginalType")) || list == QLatin1String("CombPriority"))
        return true;
    if (list.endsWith(QLatin1String("LinkageType")))
        for (const QString &item : {x, y})
            if (item == QLatin1String("4") || item == QLatin1String("8"))
                return true;
    return false;
}

// The rewrite that explains a round trip that did not come back as stored,
// or nothing.
QString Rewrite(const Control &c, const QString &x, const QString &y, const QByteArray &stored, const QByteArray &back)
{
    if ((c.name == QLatin1String("NetWorkName") && back == TextRewritten(stored, false))
        || (c.name == QLatin1String("stuff") && back == TextRewritten(stored, true)))
        return QStringLiteral("edited text: its zero byte, no blanks at its ends");
    if (c.name == QLatin1String("MLNetworkName") && Blanked(x) && back.size() < stored.size())
        return QStringLiteral("edited cell: no blanks at its ends");
    if (FieldsWrittenWhole(stored, back))
        return QStringLiteral("short descriptor: its fields written whole");
    if (c.name == QLatin1String("LogicalChannel") && EntryBitsWritten(stored, back, 0x7C, 0))
        return QStringLiteral("logical channel row: bits 6-2 of byte 2 set");
    if (c.name == QLatin1String("CAIDList") && EntryBitsWritten(stored, back, 0, 0x08))
        return QStringLiteral("announcement entry: bit 3 zero");
    if (StandsForStoredValue(c.name, x))
        return QStringLiteral("an item standing for a stored value");
    if (ChangesAnotherField(c, x, y))
        return QStringLiteral("a list choice that changes another field");
    return {};
}

// Where two byte strings part: their lengths and the first differing bytes.
QString Difference(const QByteArray &a, const QByteArray &b)
{
    QString d = QStringLiteral("lengths %1/%2").arg(a.size()).arg(b.size());
    int shown = 0;
    for (qsizetype i = 0; i < std::max(a.size(), b.size()) && shown < 4; ++i)
        if (i >= a.size() || i >= b.size() || a[i] != b[i]) {
            const auto at = [i](const QByteArray &x) { return i < x.size() ? QString::number(quint8(x[i]), 16) : QStringLiteral("--"); };
            d += QStringLiteral(", [%1] %2/%3").arg(i).arg(at(a), at(b));
            ++shown;
        }
    return d;
}

QString Describe(const Control &c)
{
    return c.row < 0 ? c.name : QStringLiteral("%1[%2,%3]").arg(c.name).arg(c.col).arg(c.row);
}

} // namespace

class GeneratedNitEditsTest : public QObject {
    Q_OBJECT
    RecordingSink sink;

private slots:
    void init() { SetMainWindowSink(&sink); }
    void cleanup() { SetMainWindowSink(nullptr); }

    void editsAreWrittenOverTheStoredBytes_data();
    void editsAreWrittenOverTheStoredBytes();
};


// (Rewritten).
void GeneratedNitEditsTest::editsAreWrittenOverTheStoredBytes_data()
{
    QTest::addColumn<int>("kind"); // a descriptor kind, or -1 section, -2 transport stream
    const std::vector<DescriptorKind> kinds = Kinds();
    for (std::size_t i = 0; i < kinds.size(); ++i)
        QTest::newRow(qPrintable(QStringLiteral("%1 in %2").arg(QLatin1String(kinds[i].key), QLatin1String(kinds[i].loop))))
            << int(i);
    QTest::newRow("section header") << -1;
    QTest::newRow("transport stream") << -2;
}

void GeneratedNitEditsTest::editsAreWrittenOverTheStoredBytes()
{
    QFETCH(int, kind);
    const std::vector<DescriptorKind> kinds = Kinds();
    const ItemEditRequest request = kind >= 0
        ? Modify(QLatin1String(kinds[std::size_t(kind)].key), QLatin1String(kinds[std::size_t(kind)].loop))
        : Modify(kind == -1 ? QStringLiteral("Section") : QStringLiteral("TransportStream"), QString());
    QStringList faults;
    int edited = 0; // items with at least one round trip
    std::unique_ptr<NITItemPage> page;
    for (int item = 0; item < EditedItemsPerKind && faults.size() < 5; ++item) {
        if (item % ItemsPerSheet == 0)
            page = std::make_unique<NITItemPage>();
        const uint32_t seed = uint32_t(9000001 + (kind + 2) * 100003 + item);
        Gen g(seed);
        psi::OwnedRecord stored;
        if (kind == -1)
            stored = StoredSection(g);
        else if (kind == -2)
            stored = StoredStream(g);
        else {
            const DescriptorKind &k = kinds[std::size_t(kind)];
            const uint8_t tag = k.tag >= 0 ? uint8_t(k.tag) : g.byte();
            stored = storedgen::Descriptor(tag, g.sometimesShort(k.data(g)));
        }
        ItemWorkspace work;
        work.nodeRecord = stored;
        // Items the sheet refuses unedited are the unchanged tests' business.
        const Result unchanged = Confirm(*page, request, work, sink);
        if (!unchanged.refusal.isEmpty() || !unchanged.written)
            continue;
        bool roundTrip = false;
        for (const Control &c : ControlsOf(page.get(), g)) {
            work.nodeRecord = stored;
            QVERIFY(page->showItem(request, work));
            const QString x = ValueOf(page.get(), c);
            const QString y = OtherValue(page.get(), c, x);
            if (y == x)
                continue;
            SetValue(page.get(), c, y);
            const Result first = Encode(*page, request, work, sink);
            if (!first.refusal.isEmpty() || !first.written)
                continue; // Y refused: nothing written
            ItemWorkspace again;
            again.nodeRecord = *first.written;
            QVERIFY(page->showItem(request, again));
            SetValue(page.get(), c, x);
            const Result back = Encode(*page, request, again, sink);
            roundTrip = true;
            const QString where = QStringLiteral("seed %1, %2: %3 -> %4 -> back\n  stored  %5")
                                      .arg(seed)
                                      .arg(Describe(c), x.left(40), y.left(40), storedgen::Hex(BytesOf(stored).left(40)));
            if (!back.refusal.isEmpty() || !back.written) {
                // Going back asks again for what Y's layout dropped, or for
                // the user-defined value of an item that stood for one; a
                // stored text of blanks only, typed again, is refused as
                // empty where the field is required.
                if (!StandsForStoredValue(c.name, x) && !ChangesAnotherField(c, x, y) && !x.trimmed().isEmpty()
                    && !(c.name.endsWith(QLatin1String("UserDefine1")) && y == QLatin1String("FF")))
                    faults << where + QStringLiteral("\n  refused ") + back.refusal;
                continue;
            }
            const QByteArray written = BytesOf(*back.written);
            if (written != BytesOf(stored) && Rewrite(c, x, y, BytesOf(stored), written).isEmpty())
                faults << where + QStringLiteral("\n  first   %1\n  back    %2")
                                      .arg(Difference(BytesOf(stored), BytesOf(*first.written)), Difference(BytesOf(stored), written));
        }
        edited += roundTrip ? 1 : 0;
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    QVERIFY2(edited >= 100, qPrintable(QStringLiteral("only %1 items edited").arg(edited)));
}

QTEST_MAIN(GeneratedNitEditsTest)
#include "generated_nitedits_qtest.moc"
