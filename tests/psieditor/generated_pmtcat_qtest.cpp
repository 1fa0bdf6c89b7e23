// Stored PMT and CAT items made from fixed seeds, shown on the real page and
// confirmed without an edit: the bytes come back identical, or the page
// refuses with its message and writes nothing. A failing seed prints the
// stored and the written bytes.
//
// Refusals met on the way are the pages' own checks: a video frame rate code
// outside 1-15 (0 is forbidden), an ISO 639 audio type 4-63 or a repeated
// language, more than 250 private bytes, a user-defined CAT tag outside its
// ranges.

#include "psieditor/catitemeditor.h"
#include "psieditor/itemeditor.h"
#include "psieditor/pmtdescriptorpages.h"
#include "psieditor/pmtitemeditor.h"

#include "core/messages/mainmessages.h"
#include "psi/tabletree.h"
#include "tests/psieditor/support/modaltest.h"
#include "tests/psieditor/support/recordingsink.h"
#include "tests/psieditor/support/storedgen.h"
#include "widgets/impstringgrid.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <functional>
#include <optional>
#include <memory>

using namespace psieditor;
using namespace psieditortest;
using storedgen::Gen;

namespace {

constexpr int ItemsPerPage = 1000;
// Entry sizes of the language descriptors.
constexpr int TeletextEntry = 5;
constexpr int SubtitlingEntry = 8;
constexpr int ISO639Entry = 4;

QByteArray WireOf(const psi::TDescriptorSlot &d)
{
    QByteArray b;
    b.append(char(d.tag));
    b.append(char(d.length));
    b.append(reinterpret_cast<const char *>(d.data.data()), d.length);
    return b;
}

// What OK without an edit made of one stored item.
struct Run {
    bool refused = false;
    bool untouched = true; // a refusal wrote nothing
    QByteArray written;
};

// ---- Stored descriptors, within each descriptor's syntax ------------------------

// Whole entries of `entryBytes` made by `entry`, then often a partial one.
QByteArray Entries(Gen &g, int entryBytes, const std::function<QByteArray(Gen &)> &entry)
{
    QByteArray data;
    const int count = g.between(0, 255 / entryBytes);
    for (int i = 0; i < count; ++i)
        data += entry(g);
    if (g.chance(30))
        data += g.bytes(g.between(1, entryBytes - 1));
    return data.left(255);
}

QByteArray VBIData(Gen &g)
{
    static const uint8_t lineBased[] = {1, 2, 4, 5, 6, 7};
    QByteArray data;
    while (data.size() < 255 && g.chance(80)) {
        const bool line = g.chance(60);
        const uint8_t id = line ? lineBased[g.between(0, 5)] : g.byte();
        const int n = g.between(0, 12);
        data += char(id);
        data += char(g.chance(10) ? g.between(n, 255) : n); // sometimes runs past the end
        data += g.bytes(n);
    }
    if (g.chance(20))
        data += char(g.byte());
    return data.left(255);
}

QByteArray Teletext(Gen &g)
{
    return Entries(g, TeletextEntry, [](Gen &r) { return r.text(3) + r.bytes(2); });
}

QByteArray Subtitling(Gen &g)
{
    return Entries(g, SubtitlingEntry, [](Gen &r) { return r.text(3) + r.bytes(5); });
}

QByteArray ISO639(Gen &g)
{
    if (g.chance(10))
        return g.bytes(1); // a list without a language: the audio type alone
    return Entries(g, ISO639Entry, [](Gen &r) { return r.text(3) + r.bytes(1); });
}

// A fixed-size body, now and then shorter or longer.
QByteArray Fixed(Gen &g, int size)
{
    const int n = g.chance(85) ? size : g.between(0, size + 3);
    return g.bytes(n);
}

QByteArray CAData(Gen &g)
{
    if (g.chance(10))
        return g.bytes(g.between(0, 3));
    return g.bytes(4) + g.bytes(g.chance(90) ? g.between(0, 250) : g.between(251, 251));
}

QByteArray AnyLength(Gen &g) { return g.bytes(g.chance(90) ? g.between(1, 250) : g.between(0, 255)); }

struct PageKind {
    const char *name;
    PMTPage page;
    std::function<uint8_t(Gen &)> tag;
    std::function<QByteArray(Gen &)> data;
};

std::vector<PageKind> PMTPageKinds()
{
    const auto tagOf = [](uint8_t t) { return [t](Gen &) { return t; }; };
    return {
        {"vbi", PMTPage::VBIData, tagOf(0x45), VBIData},
        {"teletext", PMTPage::Teletext, [](Gen &g) { return uint8_t(g.chance(50) ? 0x56 : 0x46); }, Teletext},
        {"subtitling", PMTPage::Subtitling, tagOf(0x59), Subtitling},
        {"generic", PMTPage::Generic, [](Gen &g) { return g.byte(); }, AnyLength},
        {"video", PMTPage::VideoStream, tagOf(0x02), [](Gen &g) { return Fixed(g, g.chance(50) ? 1 : 3); }},
        {"audio", PMTPage::AudioStream, tagOf(0x03), [](Gen &g) { return Fixed(g, 1); }},
        {"iso639", PMTPage::ISO639Language, tagOf(0x0A), ISO639},
        {"max bitrate", PMTPage::MaxBitrate, tagOf(0x0E), [](Gen &g) { return Fixed(g, 3); }},
        {"private indicator", PMTPage::PrivateDataIndicator, tagOf(0x0F), [](Gen &g) { return Fixed(g, 4); }},
        {"ca", PMTPage::CA, tagOf(0x09), CAData},
    };
}

// ---- Running the pages -------------------------------------------------------------

// What the operator does on the shown item before OK; nothing by default.
using Act = std::function<void(QWidget &root)>;

Run RunPMTDescriptor(PMTDescriptorPages &pages, PMTPage which, const psi::TDescriptorSlot &stored, const Act &act = {})
{
    PMTDescriptorPage *page = pages.page(which);
    page->showDescriptor(stored);
    if (act)
        act(*page);
    psi::TDescriptorSlot out = storedgen::Descriptor(0xEE, QByteArray("\x01\x02\x03", 3));
    const psi::TDescriptorSlot before = out;
    Run run;
    run.refused = bool(page->encode(QStringLiteral("Modify"), PMTPageItemKey(which), out));
    run.untouched = out == before;
    run.written = WireOf(out);
    return run;
}

// The sheet in an editor that is prepared and confirmed, not shown; one
// editor takes item after item.
struct Sheet {
    TPSIEditor editor;
    Sheet(EditorSheet sheet, std::unique_ptr<ItemEditorPage> page) { editor.setPage(sheet, std::move(page)); }
    // False when the editor did not open on the item.
    bool ok(const ItemEditRequest &request, const Act &act = {})
    {
        editor.setResult(0);
        if (!editor.prepare(request))
            return false;
        if (act)
            act(editor);
        editor.acceptItem();
        return true;
    }
    bool accepted() const { return editor.result() == ResultYes; }
};

psi::TCATSection CATWith(const psi::TDescriptorSlot &d, const std::array<uint8_t, 8> &header)
{
    psi::TCATSection section;
    section.header.bytes = header;
    section.descriptors.push_back(d);
    section.header.setSectionLength(static_cast<uint16_t>(9 + d.wireSize()));
    return section;
}

QByteArray Bytes(const auto &array) { return QByteArray(reinterpret_cast<const char *>(array.data()), int(array.size())); }

Run RunCAT(Sheet &sheet, const QString &itemKind, const psi::TCATSection &stored, const Act &act = {})
{
    psi::CATArray cats{stored};
    psi::PsiTree tree;
    psi::DisplayDeviceTable(tree, &cats, 0);
    const bool section = itemKind == QLatin1String("Section");
    psi::PsiTreeNode *node = FindNode(tree.top, [section](const psi::PsiTreeNode &n) {
        return section ? n.ref.target == psi::DataRef::Target::Section : n.ref.target == psi::DataRef::Target::Descriptor;
    });
    Run run;
    if (!node || !sheet.ok(NewItemEditRequest(QStringLiteral("Modify"), QStringLiteral("QAM"), itemKind,
                                              QStringLiteral("CAT"), node, &cats, 0, TableModeDeviceArray),
                           act)) {
        run.refused = true;
        return run;
    }
    const ItemWorkspace &work = sheet.editor.workspace();
    run.refused = !sheet.accepted();
    if (section) {
        const auto *record = work.nodeRecord ? std::get_if<psi::TCATSection>(&*work.nodeRecord) : nullptr;
        run.untouched = !work.nodeRecordChanged;
        run.written = record ? Bytes(record->header.bytes) : QByteArray();
    } else {
        const auto *slot = work.newItem ? std::get_if<psi::TDescriptorSlot>(&*work.newItem) : nullptr;
        run.untouched = !slot;
        run.written = slot ? WireOf(*slot) : QByteArray();
    }
    return run;
}

Run RunPMT(Sheet &sheet, const QString &itemKind, const psi::TPMTSection &stored, const Act &act = {})
{
    psi::PMTArray pmts{stored};
    psi::PMTInfoArray pids{0x20};
    psi::PsiTree tree;
    psi::PMTPidSource source;
    source.pmtPids = &pids;
    psi::DisplayDeviceTable(tree, &pmts, 0, source);
    const bool section = itemKind == QLatin1String("Section");
    psi::PsiTreeNode *node = FindNode(tree.top, [section](const psi::PsiTreeNode &n) {
        return section ? n.image == psi::PsiImage::PMTProgram : psi::IsStreamNode(n);
    });
    Run run;
    if (!node || !sheet.ok(NewItemEditRequest(QStringLiteral("Modify"), QStringLiteral("QAM"), itemKind,
                                              QStringLiteral("PMT"), node, &pmts, 0, TableModeDeviceArray),
                           act)) {
        run.refused = true;
        return run;
    }
    const ItemWorkspace &work = sheet.editor.workspace();
    run.refused = !sheet.accepted();
    run.untouched = !work.nodeRecordChanged;
    if (section) {
        const auto *record = work.nodeRecord ? std::get_if<psi::TPMTSection>(&*work.nodeRecord) : nullptr;
        run.written = record ? Bytes(record->header.bytes) : QByteArray();
    } else if (const auto *entry = work.nodeRecord ? std::get_if<psi::TPMTStream>(&*work.nodeRecord) : nullptr) {
        run.written = QByteArray(1, char(entry->streamType)) + Bytes(entry->elementaryPid.b) + Bytes(entry->esInfoLength.b);
    }
    return run;
}

// A PMT section with one stream; the fields the sheet shows and the bits
// around them random.
psi::TPMTSection StoredPMT(Gen &g)
{
    psi::TPMTSection s;
    s.header.bytes = {0x02, 0xB0, 18, g.byte(), g.byte(), g.byte(), g.byte(), g.byte(), g.byte(), g.byte(), 0xF0, 0x00};
    psi::TPMTStream stream;
    psi::InitLoopEntry(stream, g.byte(), 0x100);
    stream.elementaryPid.set(uint16_t(g.byte() << 8 | g.byte()));
    s.streams.push_back(stream);
    return s;
}

// Collects the seeds whose OK wrote something else than stored.
class Oracle {
public:
    explicit Oracle(const char *page) : m_page(page) {}
    void check(uint32_t seed, const QByteArray &stored, const Run &run)
    {
        ++m_items;
        if (run.refused) {
            ++m_refused;
            if (run.untouched)
                return;
        } else if (run.written == stored) {
            return;
        }
        if (m_failures.size() < 5)
            m_failures << QStringLiteral("%1 seed %2%3\n  stored  %4\n  written %5")
                              .arg(QLatin1String(m_page))
                              .arg(seed)
                              .arg(run.refused ? QStringLiteral(" (refused, yet written)") : QString())
                              .arg(storedgen::Hex(stored), storedgen::Hex(run.written));
        ++m_failed;
    }
    void verify() const
    {
        qInfo("%s: %d items, %d refused by the page's checks", m_page, m_items, m_refused);
        QVERIFY2(m_failed == 0, qPrintable(QStringLiteral("%1 of %2 items changed:\n").arg(m_failed).arg(m_items)
                                           + m_failures.join(QLatin1Char('\n'))));
        // Most items pass the page's checks: the generator does not steer around them.
        QVERIFY2(m_refused * 2 < m_items, qPrintable(QStringLiteral("%1: %2 of %3 refused")
                                                         .arg(QLatin1String(m_page))
                                                         .arg(m_refused)
                                                         .arg(m_items)));
    }

private:
    const char *m_page;
    int m_items = 0;
    int m_refused = 0;
    int m_failed = 0;
    QStringList m_failures;
};

// ---- Edit round trip -------------------------------------------------------------
//
// For each field the shown item offers: change its value X to Y and OK, show
// what was written, change Y back to X and OK. The bytes are the stored ones,
// or one of the rewrites below explains the difference:
//  - an edited VBI line row is written with reserved bits 11 (0xC0 + parity x 32 + offset);
//  - an edited VBI data row gives its entry the count of bytes it holds (a stored length
//    running past the descriptor is corrected);
//  - an edited ISO 639 audio type is written into every entry;
//  - switching the video page to 11172-2 data drops the 13818-2 fields (and back, they
//    start at their defaults); leaving the "other" frame rate (or the "Reserved" audio
//    type) empties the value field that belongs to it;
//  - a stored descriptor shorter than its page's fields is written with all of them;
//  - a typed text loses its leading and trailing blanks;
//  - a stored value that the field refuses when typed (frame rate code outside 9-15,
//    audio type value outside 64-255, more than 250 private bytes, no user-defined
//    data) cannot be typed back.

// A control of the shown item: by object name, with a cell for a grid.
struct Control {
    QString name;
    int col = -1;
    int row = -1;
};

template <typename W>
W *Find(QWidget &root, const Control &c)
{
    return root.findChild<W *>(c.name);
}

bool Editable(QWidget &root, const QWidget *w)
{
    return w && w->isEnabledTo(&root) && w->isVisibleTo(&root);
}

QRadioButton *Partner(QRadioButton *b)
{
    if (!b->group())
        return nullptr;
    for (QAbstractButton *other : b->group()->buttons())
        if (other != b)
            return qobject_cast<QRadioButton *>(other);
    return nullptr;
}

QString ValueOf(QWidget &root, const Control &c)
{
    if (c.col >= 0)
        return Find<TImpStringgrid>(root, c)->Cells(c.col, c.row);
    if (auto *e = Find<QLineEdit>(root, c))
        return e->text();
    if (auto *l = Find<QComboBox>(root, c))
        return QString::number(l->currentIndex());
    if (auto *r = Find<QRadioButton>(root, c))
        return r->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (auto *m = Find<QPlainTextEdit>(root, c))
        return m->toPlainText();
    return {};
}

void SetValue(QWidget &root, const Control &c, const QString &v)
{
    if (c.col >= 0)
        Find<TImpStringgrid>(root, c)->SetCells(c.col, c.row, v);
    else if (auto *e = Find<QLineEdit>(root, c))
        e->setText(v);
    else if (auto *l = Find<QComboBox>(root, c))
        l->setCurrentIndex(v.toInt());
    else if (auto *r = Find<QRadioButton>(root, c))
        (v == QLatin1String("1") ? r : Partner(r))->setChecked(true);
    else if (auto *m = Find<QPlainTextEdit>(root, c))
        m->setPlainText(v);
}

// Fields of other items than the bytes compared (the document's PMT PID).
bool Compared(const QString &name) { return name != QLatin1String("Edit30"); }

// The controls of the shown item the operator can change; one random row of a grid.
std::vector<Control> EditableControls(QWidget &root, Gen &g)
{
    std::vector<Control> out;
    for (QLineEdit *e : root.findChildren<QLineEdit *>())
        if (Editable(root, e) && !e->isReadOnly() && !e->objectName().isEmpty() && Compared(e->objectName()))
            out.push_back({e->objectName()});
    for (QComboBox *l : root.findChildren<QComboBox *>())
        if (Editable(root, l) && l->count() > 1)
            out.push_back({l->objectName()});
    for (QRadioButton *r : root.findChildren<QRadioButton *>())
        if (Editable(root, r) && Partner(r) && r->objectName() < Partner(r)->objectName())
            out.push_back({r->objectName()});
    for (QPlainTextEdit *m : root.findChildren<QPlainTextEdit *>())
        if (Editable(root, m))
            out.push_back({m->objectName()});
    for (TImpStringgrid *grid : root.findChildren<TImpStringgrid *>())
        if (Editable(root, grid) && grid->RowCount() > 1) {
            const int row = g.between(1, grid->RowCount() - 1);
            for (int col = 1; col < grid->ColCount(); ++col)
                out.push_back({grid->objectName(), col, row});
        }
    return out;
}

QString Hex(qint64 v, int digits) { return QString::number(v, 16).toUpper().rightJustified(digits, QLatin1Char('0')); }

// The next value of a hexadecimal text within 0..max, as many digits as before.
QString NextHex(const QString &x, qint64 max)
{
    bool ok = false;
    const qint64 v = x.trimmed().toLongLong(&ok, 16);
    return Hex(ok ? (v + 1) % (max + 1) : 0, std::max<int>(2, int(x.trimmed().size())));
}

QString NextDecimal(const QString &x, int lo, int hi)
{
    bool ok = false;
    const int v = x.trimmed().toInt(&ok);
    return QString::number(ok && v >= lo && v < hi ? v + 1 : lo);
}

QString OtherLanguage(const QString &x) { return x == QLatin1String("xyz") ? QStringLiteral("abc") : QStringLiteral("xyz"); }

// A value other than `x` that the field takes; nothing for a field left alone.
std::optional<QString> OtherValue(QWidget &root, const Control &c, const QString &x)
{
    const QString &n = c.name;
    if (c.col >= 0) {
        auto *grid = Find<TImpStringgrid>(root, c);
        if (n == QLatin1String("VBIDataList")) {
            const bool line = !grid->Cells(2, c.row).isEmpty();
            if (c.col == 2 && line)
                return x == QLatin1String("Odd") ? QStringLiteral("Even") : QStringLiteral("Odd");
            if (c.col == 3 && line)
                return NextDecimal(x, 0, 31);
            if (c.col == 4 && !line)
                return x.size() >= 4 ? x.left(x.size() - 2) : x + QStringLiteral("00");
            return std::nullopt;
        }
        if (c.col == 1)
            return OtherLanguage(x);
        if (n == QLatin1String("TeleTextList")) {
            if (c.col == 2)
                return x == QLatin1String("Initial Teletext") ? QStringLiteral("TeleText Sub") : QStringLiteral("Initial Teletext");
            return c.col == 3 ? NextDecimal(x, 0, 7) : NextHex(x, 0xFF);
        }
        return NextHex(x, c.col == 2 ? 0xFF : 0xFFFF);
    }
    if (Find<QComboBox>(root, c))
        return QString::number((x.toInt() + 1) % Find<QComboBox>(root, c)->count());
    if (Find<QRadioButton>(root, c))
        return x == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1");
    if (Find<QPlainTextEdit>(root, c))
        return x.size() >= 4 ? x.left(x.size() - 2) : x + QStringLiteral("00");
    static const QMap<QString, qint64> hexFields = {
        {"Edit29", 0x1FFF}, {"Edit32", 0xFF},   {"Edit34", 0xFF},   {"Edit37", 0xFFFFFFFFll},
        {"Edit38", 0xFFFF}, {"Edit39", 0x1FFF}, {"Edit40", 0xFF},   {"Edit41", 0x1FFF},
        {"Edit43", 0xFFFF}, {"Edit44", 0x1FFF}};
    if (hexFields.contains(n))
        return NextHex(x, hexFields[n]);
    if (n == QLatin1String("Edit45"))
        return x == QLatin1String("11") ? QStringLiteral("80") : QStringLiteral("11");
    if (n == QLatin1String("Edit28"))
        return NextDecimal(x, 0, 65535);
    if (n == QLatin1String("Edit31") || n == QLatin1String("Edit46"))
        return NextDecimal(x, 0, 31);
    if (n == QLatin1String("Edit33"))
        return NextDecimal(x, 9, 15);
    if (n == QLatin1String("Edit35"))
        return NextDecimal(x, 64, 255);
    if (n == QLatin1String("Edit36"))
        return x == QLatin1String("1000") ? QStringLiteral("0.4") : QStringLiteral("1000");
    return std::nullopt;
}

// Shows stored bytes, lets `act` work on the shown item, confirms.
using Apply = std::function<Run(const QByteArray &stored, const Act &act)>;

// The rewrite that explains `back` in place of `stored` after `c` went
// from x to another value and back; empty when none does.
using Explain = std::function<QString(const Control &c, const QString &x, const QByteArray &stored, const QByteArray &back)>;

// Positions where two byte strings of one length differ; nothing for other lengths.
std::optional<std::vector<int>> Differences(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return std::nullopt;
    std::vector<int> at;
    for (int i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            at.push_back(i);
    return at;
}

QString TypedBlanks(const Control &, const QString &x, const QByteArray &, const QByteArray &)
{
    return x.startsWith(QLatin1Char(' ')) || x.endsWith(QLatin1Char(' ')) ? QStringLiteral("typed text loses blanks") : QString();
}

QString RefusedWhenTyped(const Control &c, const QString &x, const QByteArray &, const QByteArray &back)
{
    if (!back.isEmpty())
        return {};
    bool ok = false;
    const int v = x.toInt(&ok);
    const bool memo = c.name.startsWith(QLatin1String("Memo"));
    if ((c.name == QLatin1String("Edit33") && !(ok && v >= 9 && v <= 15))
        || (c.name == QLatin1String("Edit35") && !(ok && v >= 64 && v <= 255)) || (memo && x.size() > 500)
        || (memo && x.isEmpty()))
        return QStringLiteral("stored value refused when typed");
    return {};
}

// A stored descriptor shorter than `fieldBytes` data bytes.
Explain ShortStored(int fieldBytes)
{
    return [fieldBytes](const Control &, const QString &, const QByteArray &stored, const QByteArray &back) {
        return stored.size() - 2 < fieldBytes && back.size() > stored.size() ? QStringLiteral("short descriptor filled out")
                                                                              : QString();
    };
}

Explain Either(std::vector<Explain> all)
{
    return [all](const Control &c, const QString &x, const QByteArray &stored, const QByteArray &back) {
        for (const Explain &e : all)
            if (const QString why = e(c, x, stored, back); !why.isEmpty())
                return why;
        return QString();
    };
}

QString VBIRewrites(const Control &c, const QString &, const QByteArray &stored, const QByteArray &back)
{
    const std::optional<std::vector<int>> at = Differences(stored, back);
    if (!at)
        return {};
    if (c.col == 2 || c.col == 3) {
        for (int i : *at)
            if (uint8_t(back[i]) != (uint8_t(stored[i]) | 0xC0))
                return {};
        return QStringLiteral("edited line byte written with reserved bits 11");
    }
    return c.col == 4 && at->size() == 1 ? QStringLiteral("edited entry written with the count it holds") : QString();
}

QString ISO639Rewrites(const Control &c, const QString &, const QByteArray &stored, const QByteArray &back)
{
    if (c.name != QLatin1String("ComboBox21") && c.name != QLatin1String("Edit35"))
        return {};
    const std::optional<std::vector<int>> at = Differences(stored, back);
    if (at && std::all_of(at->begin(), at->end(), [](int i) { return i >= 2 && (i - 2) % 4 == 3; }))
        return QStringLiteral("edited audio type covers every entry");
    // Leaving "Reserved" empties its value field; the way back is refused.
    return c.name == QLatin1String("ComboBox21") && back.isEmpty() ? QStringLiteral("reserved value field emptied") : QString();
}

QString VideoRewrites(const Control &c, const QString &, const QByteArray &, const QByteArray &)
{
    if (c.name == QLatin1String("RadioButton3"))
        return QStringLiteral("layout switched between 13818-2 and 11172-2");
    if (c.name == QLatin1String("ComboBox18"))
        return QStringLiteral("other frame rate code field restarts at 9");
    return {};
}

QString Short(const QString &text) { return text.size() > 24 ? text.left(20) + QStringLiteral("...(%1)").arg(text.size()) : text; }

class RoundTrip {
public:
    RoundTrip(const char *page, Apply apply, Explain explain)
        : m_page(page), m_apply(std::move(apply)), m_explain(std::move(explain))
    {
    }
    void check(uint32_t seed, const QByteArray &stored, Gen &g)
    {
        std::vector<Control> controls;
        QMap<int, QString> xs, ys;
        m_apply(stored, [&](QWidget &root) {
            controls = EditableControls(root, g);
            for (int i = 0; i < int(controls.size()); ++i) {
                xs[i] = ValueOf(root, controls[std::size_t(i)]);
                if (const std::optional<QString> y = OtherValue(root, controls[std::size_t(i)], xs[i]))
                    ys[i] = *y;
            }
        });
        ++m_items;
        for (auto it = ys.cbegin(); it != ys.cend(); ++it) {
            const Control &c = controls[std::size_t(it.key())];
            const Run there = m_apply(stored, [&](QWidget &root) { SetValue(root, c, it.value()); });
            ++m_edits;
            if (there.refused) {
                ++m_refused;
                continue;
            }
            const QString x = xs[it.key()];
            const Run back = m_apply(there.written, [&](QWidget &root) { SetValue(root, c, x); });
            const QByteArray written = back.refused ? QByteArray() : back.written;
            if (written == stored)
                continue;
            if (const QString why = m_explain(c, x, stored, written); !why.isEmpty()) {
                m_explained[why] += 1;
                continue;
            }
            if (m_failures.size() < 5)
                m_failures << QStringLiteral("%1 seed %2: %3 %4 -> %5 -> back\n  stored  %6\n  between %7\n  back    %8")
                                  .arg(QLatin1String(m_page)).arg(seed)
                                  .arg(c.col >= 0 ? QStringLiteral("%1[%2,%3]").arg(c.name).arg(c.col).arg(c.row) : c.name)
                                  .arg(Short(x), Short(it.value()), storedgen::Hex(stored), storedgen::Hex(there.written),
                                       back.refused ? QStringLiteral("(refused)") : storedgen::Hex(back.written));
            ++m_failed;
        }
    }
    void verify() const
    {
        QStringList explained;
        for (auto it = m_explained.cbegin(); it != m_explained.cend(); ++it)
            explained << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value());
        qInfo("%s: %d items, %d edits, %d refused by the page's checks; %s", m_page, m_items, m_edits, m_refused,
              qPrintable(explained.join(QStringLiteral(", "))));
        for (const QString &f : m_failures)
            qInfo("%s", qPrintable(f));
        QVERIFY2(m_failed == 0, qPrintable(QStringLiteral("%1 of %2 edits came back changed").arg(m_failed).arg(m_edits)));
        QVERIFY2(m_edits >= m_items, qPrintable(QStringLiteral("%1: only %2 edits").arg(QLatin1String(m_page)).arg(m_edits)));
    }

private:
    const char *m_page;
    Apply m_apply;
    Explain m_explain;
    int m_items = 0, m_edits = 0, m_refused = 0, m_failed = 0;
    QMap<QString, int> m_explained;
    QStringList m_failures;
};

constexpr int RoundTripItems = 150;

psi::TDescriptorSlot SlotOf(const QByteArray &wire)
{
    return storedgen::Descriptor(uint8_t(wire.at(0)), wire.mid(2, uint8_t(wire.at(1))));
}

// The fixed fields of a page's descriptor, in data bytes; 0 for pages without.
int FieldBytesOf(PMTPage page)
{
    switch (page) {
    case PMTPage::VideoStream: return 3;
    case PMTPage::AudioStream: return 1;
    case PMTPage::MaxBitrate: return 3;
    case PMTPage::PrivateDataIndicator: return 4;
    case PMTPage::CA: return 4;
    case PMTPage::ISO639Language: return 1;
    default: return 0;
    }
}

Explain ExplainOf(PMTPage page)
{
    std::vector<Explain> all{TypedBlanks, RefusedWhenTyped, ShortStored(FieldBytesOf(page))};
    if (page == PMTPage::VBIData)
        all.push_back(VBIRewrites);
    if (page == PMTPage::ISO639Language)
        all.push_back(ISO639Rewrites);
    if (page == PMTPage::VideoStream)
        all.push_back(VideoRewrites);
    return Either(all);
}

} // namespace

class GeneratedPMTCATTest : public QObject {
    Q_OBJECT
private slots:
    void init() { SetMainWindowSink(&m_sink); }
    void cleanup() { SetMainWindowSink(nullptr); }

    void pmtDescriptorPages_data()
    {
        QTest::addColumn<int>("kind");
        const std::vector<PageKind> kinds = PMTPageKinds();
        for (int k = 0; k < int(kinds.size()); ++k)
            QTest::newRow(kinds[std::size_t(k)].name) << k;
    }
    void pmtDescriptorPages()
    {
        QFETCH(int, kind);
        const PageKind page = PMTPageKinds()[std::size_t(kind)];
        BoxCloser boxes;
        PMTDescriptorPages pages;
        Oracle oracle(page.name);
        for (uint32_t seed = 1; seed <= ItemsPerPage; ++seed) {
            Gen g(seed * 7919u + uint32_t(kind));
            const uint8_t tag = page.tag(g);
            const psi::TDescriptorSlot stored = storedgen::Descriptor(tag, g.sometimesShort(page.data(g)));
            oracle.check(seed, WireOf(stored), RunPMTDescriptor(pages, page.page, stored));
        }
        oracle.verify();
    }

    void catItems_data()
    {
        QTest::addColumn<QString>("itemKind");
        QTest::newRow("ca") << QStringLiteral("CA");
        QTest::newRow("user defined") << QStringLiteral("Generic");
        QTest::newRow("section") << QStringLiteral("Section");
    }
    void catItems()
    {
        QFETCH(QString, itemKind);
        BoxCloser boxes;
        Sheet sheet(EditorSheet::CAT, std::make_unique<CATItemPage>(nullptr, 0));
        Oracle oracle(QTest::currentDataTag());
        for (uint32_t seed = 1; seed <= ItemsPerPage; ++seed) {
            Gen g(seed * 104729u + uint32_t(itemKind.size()));
            const bool ca = itemKind == QLatin1String("CA");
            // A user-defined tag within the page's range now and then outside it.
            const uint8_t tag = ca ? 0x09 : (g.chance(90) ? uint8_t(g.chance(50) ? g.between(0x11, 0x3F) : g.between(0x80, 0xFE)) : g.byte());
            const psi::TDescriptorSlot d = storedgen::Descriptor(tag, g.sometimesShort(ca ? CAData(g) : AnyLength(g)));
            const std::array<uint8_t, 8> header{0x01, 0xB0, 0, 0xFF, 0xFF, g.byte(), 0, 0};
            const psi::TCATSection stored = CATWith(d, header);
            const QByteArray storedBytes = itemKind == QLatin1String("Section") ? Bytes(stored.header.bytes) : WireOf(d);
            oracle.check(seed, storedBytes, RunCAT(sheet, itemKind, stored));
        }
        oracle.verify();
    }

    void pmtItems_data()
    {
        QTest::addColumn<QString>("itemKind");
        QTest::newRow("section header") << QStringLiteral("Section");
        QTest::newRow("stream entry") << QStringLiteral("PMTTS");
    }
    void pmtItems()
    {
        QFETCH(QString, itemKind);
        BoxCloser boxes;
        Sheet sheet(EditorSheet::PMT, std::make_unique<PMTItemPage>());
        Oracle oracle(QTest::currentDataTag());
        for (uint32_t seed = 1; seed <= ItemsPerPage; ++seed) {
            Gen g(seed * 15485863u + uint32_t(itemKind.size()));
            const psi::TPMTSection stored = StoredPMT(g);
            const psi::TPMTStream &entry = stored.streams[0];
            const QByteArray storedBytes = itemKind == QLatin1String("Section")
                ? Bytes(stored.header.bytes)
                : QByteArray(1, char(entry.streamType)) + Bytes(entry.elementaryPid.b) + Bytes(entry.esInfoLength.b);
            oracle.check(seed, storedBytes, RunPMT(sheet, itemKind, stored));
        }
        oracle.verify();
    }

    // Each field edited and edited back gives the stored bytes again.
    void pmtDescriptorEditRoundTrip_data() { pmtDescriptorPages_data(); }
    void pmtDescriptorEditRoundTrip()
    {
        QFETCH(int, kind);
        const PageKind page = PMTPageKinds()[std::size_t(kind)];
        BoxCloser boxes;
        PMTDescriptorPages pages;
        RoundTrip trip(page.name,
                       [&](const QByteArray &stored, const Act &act) {
                           return RunPMTDescriptor(pages, page.page, SlotOf(stored), act);
                       },
                       ExplainOf(page.page));
        for (uint32_t seed = 1; seed <= RoundTripItems; ++seed) {
            Gen g(seed * 6007u + uint32_t(kind));
            const uint8_t tag = page.tag(g);
            trip.check(seed, WireOf(storedgen::Descriptor(tag, g.sometimesShort(page.data(g)))), g);
        }
        trip.verify();
    }

    void catEditRoundTrip_data() { catItems_data(); }
    void catEditRoundTrip()
    {
        QFETCH(QString, itemKind);
        BoxCloser boxes;
        Sheet sheet(EditorSheet::CAT, std::make_unique<CATItemPage>(nullptr, 0));
        const bool section = itemKind == QLatin1String("Section");
        const bool ca = itemKind == QLatin1String("CA");
        const psi::TDescriptorSlot other = storedgen::Descriptor(0x09, QByteArray("\x0B\x00\xE1\x00", 4));
        const std::array<uint8_t, 8> plainHeader{0x01, 0xB0, 0, 0xFF, 0xFF, 0xC1, 0, 0};
        RoundTrip trip(QTest::currentDataTag(),
                       [&](const QByteArray &stored, const Act &act) {
                           std::array<uint8_t, 8> header = plainHeader;
                           if (section)
                               std::copy(stored.begin(), stored.begin() + 8, header.begin());
                           return RunCAT(sheet, itemKind, CATWith(section ? other : SlotOf(stored), header), act);
                       },
                       Either({TypedBlanks, RefusedWhenTyped, ShortStored(ca ? 4 : 0)}));
        for (uint32_t seed = 1; seed <= RoundTripItems; ++seed) {
            Gen g(seed * 7727u + uint32_t(itemKind.size()));
            const uint8_t tag = ca ? 0x09 : uint8_t(g.chance(50) ? g.between(0x11, 0x3F) : g.between(0x80, 0xFE));
            const psi::TDescriptorSlot d = storedgen::Descriptor(tag, g.sometimesShort(ca ? CAData(g) : AnyLength(g)));
            std::array<uint8_t, 8> header = plainHeader;
            header[5] = g.byte();
            trip.check(seed, section ? Bytes(CATWith(other, header).header.bytes) : WireOf(d), g);
        }
        trip.verify();
    }

    void pmtItemEditRoundTrip_data() { pmtItems_data(); }
    void pmtItemEditRoundTrip()
    {
        QFETCH(QString, itemKind);
        BoxCloser boxes;
        Sheet sheet(EditorSheet::PMT, std::make_unique<PMTItemPage>());
        const bool section = itemKind == QLatin1String("Section");
        RoundTrip trip(QTest::currentDataTag(),
                       [&](const QByteArray &stored, const Act &act) {
                           Gen none(0);
                           psi::TPMTSection s = StoredPMT(none);
                           if (section) {
                               std::copy(stored.begin(), stored.begin() + 12, s.header.bytes.begin());
                           } else {
                               s.streams[0].streamType = uint8_t(stored[0]);
                               s.streams[0].elementaryPid.set(uint16_t(uint8_t(stored[1]) << 8 | uint8_t(stored[2])));
                           }
                           Run run = RunPMT(sheet, itemKind, s, act);
                           if (!section && !run.refused)
                               run.written = run.written.left(3);
                           return run;
                       },
                       TypedBlanks);
        for (uint32_t seed = 1; seed <= RoundTripItems; ++seed) {
            Gen g(seed * 3571u + uint32_t(itemKind.size()));
            const psi::TPMTSection s = StoredPMT(g);
            const psi::TPMTStream &entry = s.streams[0];
            trip.check(seed, section ? Bytes(s.header.bytes) : QByteArray(1, char(entry.streamType)) + Bytes(entry.elementaryPid.b), g);
        }
        trip.verify();
    }

private:
    RecordingSink m_sink;
};

QTEST_MAIN(GeneratedPMTCATTest)
#include "generated_pmtcat_qtest.moc"
