// An edit round trip on a device window, as an operator makes it: a field
// shown with the stored value X is changed to Y and its Apply pressed, the
// window is opened anew on what the device now holds, the field is changed
// back to X and Apply pressed again. The device must then hold what it held
// before the first edit, byte for byte, apart from the rewrites listed in
// kEditRewrites (each with its reason).
//
// Fields are the window's line edits, lists, check boxes and spin boxes that
// can be reached (enabled, not on a hidden page) and have an Apply on their
// page; each is found again after the reopen by its place among them.
#pragma once

#include "core/windows/deviceopen.h"
#include "core/windows/devicewindow.h"
#include "core/windows/genericdevicewindow.h"
#include "tests/devices/support/generatedenc.h"
#include "tests/devices/support/scrtables.h"
#include "tests/devices/support/unchangedapply.h"
#include "tests/devices/support/windowtestsupport.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>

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
//   reads;
// - a name or other text edited is stored as its text padded with zero
//   bytes through its field (at most 40 bytes), so bytes a device held
//   past the text's end are zero after the edit: they belong to the field
//   the operator edited.
constexpr int kLongestText = 40;

// - a stored value that a list shows as the item of another code is stored
//   as that item's code once the operator picks the item again.
struct Alias {
    const char *block;  // the block's name in the stand-in's store (before '#')
    int offset;
    char held;
    char written;
    const char *reason;
};
inline const Alias kAliases[] = {
    {"Qam", 34, 3, 2, "QAM order 3 shows \"4 QAM\", which is stored as 2"},
    {"MuxScrQamParam", 34, 3, 2, "QAM order 3 shows \"4 QAM\", which is stored as 2"},
};

inline bool IsAlias(const QString &key, int at, char written, char held)
{
    const QString name = key.section(QLatin1Char('#'), 0, 0);
    for (const Alias &a : kAliases)
        if (name == QLatin1String(a.block) && at == a.offset && written == a.written && held == a.held)
            return true;
    return false;
}

// Two CAT blocks whose sections hold the same but for their CA descriptors.
inline bool SameCAT(const QByteArray &a, const QByteArray &b)
{
    const auto sa = generatedscr::WithoutCA(a.left(generatedscr::SectionRoom(a)));
    return sa && sa == generatedscr::WithoutCA(b.left(generatedscr::SectionRoom(b)));
}

// Where the run of zero bytes that pads an edited text ends, starting at
// `at` in `written`; `at` when the difference there is not such a run.
inline int PaddingEnd(const QByteArray &written, const QByteArray &held, int at)
{
    if (at == 0 || written[at - 1] != 0)
        return at;
    int end = at;
    while (end < written.size() && end < held.size() && written[end] != held[end] && written[end] == 0)
        ++end;
    return end - at <= kLongestText ? end : at;
}

// Where `after` differs from `before` beyond the listed rewrites (the text
// padding only when `textEdited`); empty when nowhere.
inline QStringList Differences(const Blocks &before, const Blocks &after, bool textEdited)
{
    QStringList out;
    for (const auto &[key, bytes] : after) {
        const QByteArray old = before.count(key) ? before.at(key) : QByteArray();
        const QString name = key.section(QLatin1Char('#'), 0, 0);
        const bool pmt = name.endsWith(QLatin1String("ScrPMT"));
        if ((pmt || name.endsWith(QLatin1String("ScrCAT"))) && !generatedscr::TablesDiffer(pmt, bytes, old))
            continue;
        if (name.endsWith(QLatin1String("ScrCAT")) && SameCAT(bytes, old))
            continue;
        int at = 0;
        while (at < bytes.size() && at < old.size()) {
            if (bytes[at] == old[at] || IsAlias(key, at, bytes[at], old[at]))
                ++at;
            else if (const int end = textEdited ? PaddingEnd(bytes, old, at) : at; end > at)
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

inline bool IsField(QWidget *w)
{
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return !qobject_cast<QAbstractSpinBox *>(e->parentWidget()) && !qobject_cast<QComboBox *>(e->parentWidget());
    return qobject_cast<QComboBox *>(w) || qobject_cast<QCheckBox *>(w) || qobject_cast<QAbstractSpinBox *>(w);
}

// The window's fields in the order they were made: the same window on the
// same kind of device lists them alike.
inline QList<QWidget *> Fields(QWidget *window)
{
    QList<QWidget *> out;
    for (QWidget *w : window->findChildren<QWidget *>())
        if (IsField(w))
            out << w;
    return out;
}

// The field found again in a window opened anew: by its name when no other
// field has it (some windows order their children by what they show), else
// by its place.
inline QWidget *FieldAgain(QWidget *window, int index, const QString &name)
{
    const QList<QWidget *> fields = Fields(window);
    QWidget *named = nullptr;
    int count = 0;
    for (QWidget *w : fields)
        if (!name.isEmpty() && w->objectName() == name) {
            named = w;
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

// Whether `button` lies on no page of a tab widget, below `top`, that the
// field is not on: the Apply of another tab does not send this field.
inline bool OnFieldsPages(QWidget *button, QWidget *field, QWidget *top)
{
    for (QWidget *w = button->parentWidget(); w && w != top; w = w->parentWidget()) {
        auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget());
        if (stack && qobject_cast<QTabWidget *>(stack->parentWidget()) && !w->isAncestorOf(field))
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

inline QString Describe(QWidget *field, QWidget *window)
{
    QStringList path;
    for (QWidget *w = field->parentWidget(); w && w != window; w = w->parentWidget()) {
        auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget());
        if (auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr)
            path.prepend(QLatin1Char('"') + tabs->tabText(tabs->indexOf(w)) + QLatin1Char('"'));
    }
    return QStringLiteral("%1 %2 on %3")
        .arg(QLatin1String(field->metaObject()->className()), field->objectName(), path.join(QLatin1Char('/')));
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

// Changes the field by the operator's means, the `choice`-th way; nothing
// when it cannot be changed so (or when it shows no value to come back to).
inline std::optional<Change> ChangeField(QWidget *w, int choice)
{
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
inline bool ChangeBack(QWidget *w, const Change &change)
{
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

    // Opens the device's window and presses every Apply without an edit
    // (so the device holds what the window writes); the places (among
    // ApplyButtons) of those that went out.
    QList<int> settle(TDevicenode *record)
    {
        DeviceWindow *window = reopen(record);
        const QList<QAbstractButton *> applies = window ? ApplyButtons(window) : QList<QAbstractButton *>();
        QList<int> accepted;
        for (int n = 0; n < applies.size(); ++n) {
            QString told;
            if (press({applies[n]}, &told))
                accepted << n;
        }
        return accepted;
    }

    struct Outcome {
        int tripped = 0;  // fields taken there and back
        int refused = 0;  // fields whose change an Apply refused
        int unkept = 0;   // changes sent that the window, opened anew, does not show
        QStringList faults;
    };

    // The round trip of the fields at `indices` (places among Fields())
    // whose Apply went out unedited (`accepted`).
    Outcome run(TDevicenode *record, const QList<int> &indices, const QList<int> &accepted)
    {
        Outcome out;
        for (int index : indices) {
            DeviceWindow *window = reopen(record);
            if (!window)
                return out.faults << QStringLiteral("no window"), out;
            const QList<QWidget *> fields = Fields(window);
            if (index >= fields.size())
                continue;
            QWidget *field = fields[index];
            const QList<QAbstractButton *> applies = AppliesOf(field, window);
            if (applies.isEmpty() || !field->isEnabled() || !unchanged::Pressable(applies.first(), window))
                continue;
            const QList<QAbstractButton *> all = ApplyButtons(window);
            bool wasAccepted = true;
            for (QAbstractButton *b : applies)
                wasAccepted = wasAccepted && accepted.contains(int(all.indexOf(b)));
            if (!wasAccepted || !unchanged::Pressable(field, window))
                continue;
            const Blocks held = unchanged::Stored(m_dir, *record);
            const QString what = Describe(field, window);
            const QString className = QLatin1String(field->metaObject()->className());
            const QString name = field->objectName();
            for (int choice = 0; choice < 2; ++choice) {
                if (choice > 0) {
                    window = reopen(record);
                    if (!window)
                        return out.faults << QStringLiteral("no window"), out;
                    field = FieldAgain(window, index, name);
                    if (!field)
                        break;
                }
                ShowPagesOf(field, window);
                const std::optional<Change> change = ChangeField(field, choice);
                if (!change)
                    break;
                QString told;
                if (!press(AppliesOf(field, window), &told)) {
                    const Blocks now = unchanged::Stored(m_dir, *record);
                    if (const QStringList d = Differences(held, now, false); !d.isEmpty())
                        return out.faults << what + QStringLiteral(" %1 -> %2 refused (%3) but wrote: ")
                                                        .arg(change->from, change->to, told)
                                                 + d.join(QStringLiteral("; ")),
                               out;
                    ++out.refused;
                    continue;  // the other choice of Y, if any
                }
                out.faults << trip(record, index, name, className, what, *change, held, out);
                break;
            }
            if (!out.faults.isEmpty())
                return out;
        }
        return out;
    }

private:
    // After the change went out: reopen, check the field shows Y, change it
    // back, Apply, compare.
    QStringList trip(TDevicenode *record, int index, const QString &name, const QString &className,
                     const QString &what, const Change &change, const Blocks &held, Outcome &out)
    {
        const QString head = what + QStringLiteral(" %1 -> %2: ").arg(change.from, change.to);
        DeviceWindow *window = reopen(record);
        if (!window)
            return {head + QStringLiteral("no window after the change")};
        QWidget *field = FieldAgain(window, index, name);
        if (!field || QLatin1String(field->metaObject()->className()) != className)
            return {head + QStringLiteral("the field is gone after the change")};
        // A display-only control, or a value the device's rules replace:
        // nothing to change back.
        if (Shown(field) != change.to) {
            ++out.unkept;
            return {};
        }
        ++out.tripped;
        ShowPagesOf(field, window);
        if (!ChangeBack(field, change))
            return {head + QStringLiteral("cannot be changed back, shows ") + Shown(field)};
        QString told;
        if (!press(AppliesOf(field, window), &told))
            return {head + QStringLiteral("changing back refused: ") + told};
        const bool text = qobject_cast<QLineEdit *>(field) != nullptr;
        const QStringList d = Differences(held, unchanged::Stored(m_dir, *record), text);
        return d.isEmpty() ? QStringList{} : QStringList{head + d.join(QStringLiteral("; "))};
    }

    QTemporaryDir m_dir;
    windowtest::Sink m_sink;
    QMdiArea *m_area = nullptr;
};

// ---- generated states ------------------------------------------------------------

// Blocks whose values the generated states vary (program tables, lookup
// tables and sections keep the device's own): the parameter blocks the
// fields edit.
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

// Puts the generated state of `seed` into the device: one to three runs of
// random bytes over each of the device's own blocks (`own`, read once), so
// that most states keep the values an Apply checks in range and go out.
inline bool Generate(const TDevicenode &record, const std::vector<std::pair<generatedenc::GenBlock, QByteArray>> &own,
                     quint32 seed)
{
    QRandomGenerator random(seed);
    for (const auto &[b, loaded] : own)
        if (!storedblocks::StoreBlock(record.IP, b.set, generatedenc::Scrambled(loaded, random, 1), b.index))
            return false;
    return true;
}

inline std::vector<std::pair<generatedenc::GenBlock, QByteArray>> OwnBlocks(const variants::Variant &v,
                                                                         const TDevicenode &record)
{
    std::vector<std::pair<generatedenc::GenBlock, QByteArray>> own;
    for (const generatedenc::GenBlock &b : VariedBlocks(QString::fromLatin1(v.type)))
        if (QByteArray bytes = storedblocks::LoadBlock(record.IP, b.load, b.capacity, b.index); !bytes.isEmpty())
            own.emplace_back(b, bytes);
    return own;
}

}  // namespace editroundtrip
