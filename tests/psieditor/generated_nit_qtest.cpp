// The NIT sheet filled from generated stored items and confirmed without an
// edit: every descriptor page, the section header and the transport-stream
// entry give back the stored bytes, or refuse with a known message and hand
// nothing back. Then every control edited there and back: the bytes come
// back as stored, but for the rewrites listed with Rewrite. Items come from fixed seeds: random lengths, random bytes
// within each descriptor's layout, random reserved bits, texts over the whole
// 8-bit range with blanks and control bytes at their ends, trailing partial
// entries.

#include "psieditor/nititemeditor.h"

#include "core/messages/mainmessages.h"
#include "psieditor/descriptorbytes.h"
#include "psieditor/itemeditor.h"
#include "widgets/impcolumns.h"
#include "widgets/impstringgrid.h"
#include "tests/psieditor/support/recordingsink.h"
#include "tests/psieditor/support/storedgen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QHash>
#include <QSet>
#include <QTest>

#include <functional>
#include <memory>

using namespace psieditor;
using namespace psieditortest;
using storedgen::Gen;

namespace {

constexpr int ItemsPerKind = 1000;
constexpr int EditedItemsPerKind = 150;

QByteArray WireOf(const psi::TDescriptorSlot &d)
{
    QByteArray b;
    b.append(char(d.tag)).append(char(d.length));
    b.append(reinterpret_cast<const char *>(d.data.data()), d.length);
    return b;
}

QByteArray Be(quint16 v) { return QByteArray(1, char(v >> 8)) + char(v); }

// ---- Generators, one per item kind ----

QByteArray Bcd(Gen &g, int digits)
{
    QByteArray b;
    for (int i = 0; i < digits; i += 2)
        b.append(char(g.between(0, 9) << 4 | g.between(0, 9)));
    return b;
}

// Bytes past a fixed layout: mostly none.
QByteArray Past(Gen &g, int used) { return g.chance(80) ? QByteArray() : g.bytes(g.between(1, 255 - used)); }

// A text ended by a zero byte, or not, or with bytes after its zero.
QByteArray ZeroEnded(Gen &g)
{
    QByteArray b = g.text(g.between(0, 254));
    if (g.chance(40))
        b.append('\0');
    return b.left(255);
}

QByteArray Linkage(Gen &g)
{
    QByteArray b = g.bytes(6);
    const int pick = g.between(0, 9);
    const quint8 type = pick < 4 ? 8 : pick < 7 ? quint8(g.between(0, 7)) : pick < 9 ? quint8(g.between(0x80, 0xFE))
                                                                                      : g.byte();
    b.append(char(type));
    if (type == 8) {
        const quint8 h = g.byte();
        b.append(char(h)).append(g.bytes(h & 1 ? 2 : 4));
    }
    const int room = 255 - int(b.size());
    return b + g.bytes(g.chance(90) ? g.between(0, std::min(room, 243)) : g.between(0, room));
}

QByteArray Cable(Gen &g)
{
    QByteArray b = Bcd(g, 8) + g.bytes(3) + Bcd(g, 6) + char(g.between(0, 9) << 4 | g.between(0, 15));
    if (g.chance(5))
        b[g.between(0, 10)] = char(g.byte()); // a digit that is no BCD digit
    return b + Past(g, 11);
}

QByteArray Satellite(Gen &g)
{
    QByteArray b = Bcd(g, 8) + Bcd(g, 4) + char(g.byte()) + Bcd(g, 6) + char(g.between(0, 9) << 4 | g.between(0, 15));
    if (g.chance(5))
        b[g.between(0, 10)] = char(g.byte());
    return b + Past(g, 11);
}

QByteArray Terrestrial(Gen &g) { return g.bytes(11) + Past(g, 11); }

QByteArray ServiceList(Gen &g)
{
    static const int types[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 14, 15, 16};
    QByteArray b;
    const int n = g.between(0, 85);
    const int odd = g.chance(10) ? g.between(0, n - 1) : -1; // an entry whose type may have no name
    for (int i = 0; i < n; ++i)
        b += Be(quint16(g.between(0, 0xFFFF))) + char(i == odd ? g.byte() : types[g.between(0, 13)]);
    return b + g.bytes(int(b.size()) < 253 && g.chance(20) ? g.between(1, 2) : 0);
}

QByteArray LogicalChannel(Gen &g)
{
    QByteArray b;
    const int n = g.between(0, 63);
    for (int i = 0; i < n; ++i)
        b += Be(quint16(g.between(0, 0xFFFF))) + g.bytes(2);
    return b + g.bytes(int(b.size()) < 252 && g.chance(20) ? g.between(1, 3) : 0);
}

QByteArray Announcement(Gen &g)
{
    QByteArray b = g.bytes(2);
    const int n = g.between(0, 40);
    for (int i = 0; i < n; ++i) {
        const quint8 entry = g.byte();
        const int reference = entry & 7;
        const QByteArray ids = reference >= 1 && reference <= 3 ? g.bytes(7) : QByteArray();
        if (b.size() + 1 + ids.size() > 255)
            break;
        b += char(entry) + ids;
    }
    if (b.size() < 250 && g.chance(20)) // an entry with references cut short
        b += char((g.between(0, 15) << 4) | g.between(1, 3)) + g.bytes(g.between(0, 6));
    return b;
}

QByteArray MultilingualName(Gen &g)
{
    QByteArray b;
    const int n = g.between(0, 6);
    for (int i = 0; i < n; ++i) {
        const QByteArray name = g.text(g.between(1, 40));
        if (b.size() + 4 + name.size() > 255)
            break;
        b += g.text(3) + char(name.size()) + name;
    }
    if (b.size() < 250 && g.chance(20)) // a name running past the descriptor
        b += g.text(3) + char(g.between(5, 60)) + g.text(g.between(0, 4));
    return b.left(255);
}

QByteArray Generic(Gen &g) { return g.bytes(g.chance(90) ? g.between(1, 250) : g.between(0, 255)); }

QByteArray PrivateDataSpecifier(Gen &g) { return g.bytes(4) + Past(g, 4); }

// ---- The sheet ----

// One descriptor kind: its key, the loop it is in, its tag, its generator,
// and the refusals the sheet gives stored values it cannot write back as
// stored, each with the reason it is kept.
struct DescriptorKind {
    const char *key;
    const char *loop;
    int tag; // -1: any
    std::function<QByteArray(Gen &)> data;
    QSet<QString> refusals;
};

// The refusals kept on purpose:
// - generic pages: no data byte, or more than 250 ("Can not Be Empty",
//   "Private Data Exceed LengthLimit: 500!"): the page's hex memo holds 500
//   characters and OK refuses an empty one;
// - linkage: more than 243 private data bytes ("PrivateData Exceed LengthLimit
//   486!"), and a linkage_type the list has no item for, 0x09-0x7F and 0xFF
//   ("InvalidType"): the list shows "Unknown Type", which OK refuses;
// - service list: a service_type without a name ("Row Service Type
//   UnDefined!"), shown as "Unknown Type" and refused;
// - entry grids: a required cell that is empty or blank, or a repeated service
//   ID (the grid validation's messages);
// - cable and satellite: a BCD nibble above 9 ("... Param Format Error!"):
//   the masked number cannot hold it.
const QString GridCheck = QStringLiteral("(grid validation)");

std::vector<DescriptorKind> Kinds()
{
    const QString linkageData = QStringLiteral("PrivateData Exceed LengthLimit 486!");
    const QSet<QString> generic{QStringLiteral("Can not Be Empty"), QStringLiteral("Private Data Exceed LengthLimit: 500!")};
    const QSet<QString> bcd{QStringLiteral("Frequency Param Format Error!"), QStringLiteral("SymbolRate Param Format Error!"),
                            QStringLiteral("Orbital Position Param Format Error!")};
    return {
        {"NetworkName", "NIT", 0x40, ZeroEnded, {}},
        {"MultiLangNetworkName", "NIT", 0x5B, MultilingualName, {GridCheck}},
        {"Generic", "NIT", -1, Generic, generic},
        {"Linkage", "NIT", 0x4A, Linkage, {linkageData, QStringLiteral("InvalidType")}},
        {"CaDes", "TransportStream", 0x44, Cable, bcd},
        {"Terrestrial", "TransportStream", 0x5A, Terrestrial, {}},
        {"SatDes", "TransportStream", 0x43, Satellite, bcd},
        {"ServiceList", "TransportStream", 0x41, ServiceList,
         {QStringLiteral("Row Service Type UnDefined!"), GridCheck}},
        {"PrivateData", "TransportStream", 0x5F, PrivateDataSpecifier, {}},
        {"Generic", "TransportStream", -1, Generic, generic},
        {"Linkage", "TransportStream", 0x4A, Linkage, {linkageData, QStringLiteral("InvalidType")}},
        {"Announce", "TransportStream", 0x6E, Announcement, {}},
        {"Stuffing", "TransportStream", 0x42, ZeroEnded, {}},
        {"LogicalChannel", "TransportStream", 0x83, LogicalChannel, {GridCheck}},
    };
}

// What OK without an edit did: the record handed back, or the refusal.
struct Result {
    bool shown = false;
    std::optional<psi::OwnedRecord> written; // the node's record or a new item
    QString refusal;
};

// A sheet serves a run of items, as long as a new one costs more than the
// items it is filled with; each item fills it anew.
constexpr int ItemsPerSheet = 25;

Result Encode(NITItemPage &page, const ItemEditRequest &request, ItemWorkspace work, RecordingSink &sink)
{
    Result r;
    r.shown = true;
    work.itemKind = request.itemKind;
    work.loopKey = request.loopKey;
    sink.boxes.clear();
    if (const PageVerdict refused = page.encode(request, work)) {
        r.refusal = refused->text;
        if (refused->route == EditorMessage::Route::AlreadyShown)
            r.refusal = sink.boxes.empty() ? QStringLiteral("(shown)") : GridCheck;
        if (refused->route == EditorMessage::Route::MainWindow && refused->text.isEmpty())
            r.refusal = refused->title;
        // Nothing was handed back.
        if (work.newItem || work.nodeRecordChanged)
            r.refusal += QStringLiteral(" (and a record was handed back)");
        return r;
    }
    if (work.newItem)
        r.written = *work.newItem;
    else if (work.nodeRecordChanged)
        r.written = work.nodeRecord;
    return r;
}

Result Confirm(NITItemPage &page, const ItemEditRequest &request, ItemWorkspace work, RecordingSink &sink)
{
    if (!page.showItem(request, work))
        return {};
    return Encode(page, request, work, sink);
}

// A refusal of the list, also behind a row's "NO. n " prefix.
bool Known(const QSet<QString> &refusals, const QString &refusal)
{
    for (const QString &known : refusals)
        if (refusal == known || (refusal.startsWith(QStringLiteral("NO. ")) && refusal.endsWith(QLatin1Char(' ') + known)))
            return true;
    return false;
}

ItemEditRequest Modify(const QString &itemKind, const QString &loop)
{
    ItemEditRequest request;
    request.operation = QStringLiteral("Modify");
    request.deviceKind = QStringLiteral("MuxScr");
    request.itemKind = itemKind;
    request.tableKey = QStringLiteral("NIT");
    request.loopKey = loop;
    request.tableMode = TableModeDeviceArray;
    return request;
}

QByteArray SectionBytes(const psi::TNITSection &s)
{
    QByteArray b(reinterpret_cast<const char *>(s.header.bytes.data()), int(s.header.bytes.size()));
    b += Be(s.networkDescriptorsLength.value()) + Be(s.transportStreamLoopLength.value());
    for (const psi::TDescriptorSlot &d : s.networkDescriptors)
        b += WireOf(d);
    return b;
}

QByteArray StreamBytes(const psi::TNITTransportStream &e)
{
    QByteArray b = Be(e.transportStreamId.value()) + Be(e.originalNetworkId.value())
        + Be(e.transportDescriptorsLength.value());
    for (const psi::TDescriptorSlot &d : e.descriptors)
        b += WireOf(d);
    return b;
}


// ---- Edits written over the stored bytes ----
//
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

class GeneratedNitTest : public QObject {
    Q_OBJECT
    RecordingSink sink;

private slots:
    void init() { SetMainWindowSink(&sink); }
    void cleanup() { SetMainWindowSink(nullptr); }

    void descriptorsComeBackAsStored_data();
    void descriptorsComeBackAsStored();
    void sectionHeadersComeBackAsStored();
    void transportStreamsComeBackAsStored();
    void editsAreWrittenOverTheStoredBytes_data();
    void editsAreWrittenOverTheStoredBytes();
};

void GeneratedNitTest::descriptorsComeBackAsStored_data()
{
    QTest::addColumn<int>("kind");
    const std::vector<DescriptorKind> kinds = Kinds();
    for (std::size_t i = 0; i < kinds.size(); ++i)
        QTest::newRow(qPrintable(QStringLiteral("%1 in %2").arg(QLatin1String(kinds[i].key), QLatin1String(kinds[i].loop))))
            << int(i);
}

void GeneratedNitTest::descriptorsComeBackAsStored()
{
    QFETCH(int, kind);
    const DescriptorKind k = Kinds()[std::size_t(kind)];
    const ItemEditRequest request = Modify(QLatin1String(k.key), QLatin1String(k.loop));
    int kept = 0;
    std::unique_ptr<NITItemPage> page;
    for (int item = 0; item < ItemsPerKind; ++item) {
        if (item % ItemsPerSheet == 0)
            page = std::make_unique<NITItemPage>();
        const uint32_t seed = uint32_t(kind * 100003 + item);
        Gen g(seed);
        const uint8_t tag = k.tag >= 0 ? uint8_t(k.tag) : g.byte();
        const psi::TDescriptorSlot stored = storedgen::Descriptor(tag, g.sometimesShort(k.data(g)));
        ItemWorkspace work;
        work.nodeRecord = stored;
        const Result r = Confirm(*page, request, work, sink);
        const QString where = QStringLiteral("seed %1, stored %2").arg(seed).arg(storedgen::Hex(WireOf(stored)));
        QVERIFY2(r.shown, qPrintable(where + QStringLiteral(": not shown")));
        if (!r.refusal.isEmpty()) {
            QVERIFY2(Known(k.refusals, r.refusal), qPrintable(where + QStringLiteral(": refused with ") + r.refusal));
            continue;
        }
        const auto *written = r.written ? std::get_if<psi::TDescriptorSlot>(&*r.written) : nullptr;
        QVERIFY2(written, qPrintable(where + QStringLiteral(": nothing written")));
        QVERIFY2(WireOf(*written) == WireOf(stored),
                 qPrintable(where + QStringLiteral("\n  written %1").arg(storedgen::Hex(WireOf(*written)))));
        ++kept;
    }
    // Most items come back: the refusals stay the exception.
    QVERIFY2(kept > ItemsPerKind / 2, qPrintable(QStringLiteral("only %1 kept").arg(kept)));
}

namespace {

psi::TNITSection StoredSection(Gen &g)
{
    psi::TNITSection stored;
    for (uint8_t &b : stored.header.bytes)
        b = g.byte();
    if (g.chance(80))
        stored.header.bytes[0] = uint8_t(g.between(0x40, 0x41));
    stored.networkDescriptorsLength.set(uint16_t(g.between(0, 0xFFFF)));
    stored.transportStreamLoopLength.set(uint16_t(g.between(0, 0xFFFF)));
    stored.networkDescriptors.push_back(storedgen::Descriptor(0x40, g.text(g.between(0, 20))));
    return stored;
}

psi::TNITTransportStream StoredStream(Gen &g)
{
    psi::TNITTransportStream stored;
    stored.transportStreamId.set(uint16_t(g.between(0, 0xFFFF)));
    stored.originalNetworkId.set(uint16_t(g.between(0, 0xFFFF)));
    stored.transportDescriptorsLength.set(uint16_t(g.between(0, 0xFFFF)));
    stored.descriptors.push_back(storedgen::Descriptor(0x42, g.text(g.between(0, 20))));
    return stored;
}

QByteArray BytesOf(const psi::OwnedRecord &r)
{
    if (const auto *d = std::get_if<psi::TDescriptorSlot>(&r))
        return WireOf(*d);
    if (const auto *s = std::get_if<psi::TNITSection>(&r))
        return SectionBytes(*s);
    if (const auto *e = std::get_if<psi::TNITTransportStream>(&r))
        return StreamBytes(*e);
    return {};
}

} // namespace

void GeneratedNitTest::sectionHeadersComeBackAsStored()
{
    const ItemEditRequest request = Modify(QStringLiteral("Section"), QString());
    std::unique_ptr<NITItemPage> page;
    for (int item = 0; item < ItemsPerKind; ++item) {
        if (item % ItemsPerSheet == 0)
            page = std::make_unique<NITItemPage>();
        const uint32_t seed = uint32_t(7000001 + item);
        Gen g(seed);
        const psi::TNITSection stored = StoredSection(g);
        ItemWorkspace work;
        work.nodeRecord = stored;
        const Result r = Confirm(*page, request, work, sink);
        const QString where = QStringLiteral("seed %1, stored %2").arg(seed).arg(storedgen::Hex(SectionBytes(stored)));
        QVERIFY2(r.shown && r.refusal.isEmpty(), qPrintable(where + QStringLiteral(": ") + r.refusal));
        const auto *written = r.written ? std::get_if<psi::TNITSection>(&*r.written) : nullptr;
        QVERIFY2(written, qPrintable(where + QStringLiteral(": nothing written")));
        QVERIFY2(*written == stored,
                 qPrintable(where + QStringLiteral("\n  written %1").arg(storedgen::Hex(SectionBytes(*written)))));
    }
}

void GeneratedNitTest::transportStreamsComeBackAsStored()
{
    const ItemEditRequest request = Modify(QStringLiteral("TransportStream"), QString());
    std::unique_ptr<NITItemPage> page;
    for (int item = 0; item < ItemsPerKind; ++item) {
        if (item % ItemsPerSheet == 0)
            page = std::make_unique<NITItemPage>();
        const uint32_t seed = uint32_t(8000001 + item);
        Gen g(seed);
        const psi::TNITTransportStream stored = StoredStream(g);
        ItemWorkspace work;
        work.nodeRecord = stored;
        const Result r = Confirm(*page, request, work, sink);
        const QString where = QStringLiteral("seed %1, stored %2").arg(seed).arg(storedgen::Hex(StreamBytes(stored)));
        QVERIFY2(r.shown && r.refusal.isEmpty(), qPrintable(where + QStringLiteral(": ") + r.refusal));
        const auto *written = r.written ? std::get_if<psi::TNITTransportStream>(&*r.written) : nullptr;
        QVERIFY2(written, qPrintable(where + QStringLiteral(": nothing written")));
        QVERIFY2(*written == stored,
                 qPrintable(where + QStringLiteral("\n  written %1").arg(storedgen::Hex(StreamBytes(*written)))));
    }
}

// Every control of every NIT page, of the section header and of the
// transport-stream entry: changed from X to Y and confirmed, filled anew from
// what was written, changed back to X and confirmed. The bytes are the
// stored ones, but for the rewrites the sheet makes of an edited field
// (Rewritten).
void GeneratedNitTest::editsAreWrittenOverTheStoredBytes_data()
{
    QTest::addColumn<int>("kind"); // a descriptor kind, or -1 section, -2 transport stream
    const std::vector<DescriptorKind> kinds = Kinds();
    for (std::size_t i = 0; i < kinds.size(); ++i)
        QTest::newRow(qPrintable(QStringLiteral("%1 in %2").arg(QLatin1String(kinds[i].key), QLatin1String(kinds[i].loop))))
            << int(i);
    QTest::newRow("section header") << -1;
    QTest::newRow("transport stream") << -2;
}

void GeneratedNitTest::editsAreWrittenOverTheStoredBytes()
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
                // the user-defined value of an item that stood for one.
                if (!StandsForStoredValue(c.name, x) && !ChangesAnotherField(c, x, y)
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

QTEST_MAIN(GeneratedNitTest)
#include "generated_nit_qtest.moc"
