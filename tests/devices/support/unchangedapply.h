// Pressing every Apply of a device window without an edit and comparing
// the blocks the stand-in holds before and after, byte for byte, apart from
// the bytes an Apply writes anew (every variant's, and its own).
#pragma once

#include "core/operations/opslots.h"
#include "core/windows/deviceopen.h"
#include "core/windows/genericdevicewindow.h"
#include "devices/registry.h"
#include "tests/devices/support/muxblockdecode.h"
#include "tests/devices/support/variantmatrix.h"
#include "tests/devices/support/windowtestsupport.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMdiArea>
#include <QStackedWidget>
#include <QTabWidget>

#include <map>

namespace unchanged {

// The stand-in head end with every device window registered, windows
// opening in `area` (made here), Yes answered to every question.
inline bool StartVariantHeadEnd(QTemporaryDir &dir, windowtest::Sink &sink, QMdiArea *&area)
{
    if (!dir.isValid() || !windowtest::StartStandIn(dir, sink))
        return false;
    sink.answer = ResultYes;
    RegisterAllDeviceWindows();
    area = new QMdiArea;
    area->resize(1200, 1000);
    new windowtest::RepaintSkipper(area);
    area->show();
    SetDeviceWindowArea(area);
    OperationSlots().clear();
    return true;
}

// What every Apply writes afresh, so it may differ from what was loaded:
// bytes of a block, or (length 0) the whole block, which then goes out empty.
// A variant adds the bytes its own values make the device's rules rewrite.
inline const variants::Write kRecomputed[] = {
    {"OutputCAT", 0, 0, "a CAT without descriptors is serialised to no section"},
    {"OutputSDT", 0, 0, "an SDT without services is serialised to no section"},
};

// The rewrite allowed for a stored block, or null.
inline const variants::Write *RecomputedFor(const variants::Variant &v, const QString &key)
{
    const QString name = key.section(QLatin1Char('#'), 0, 0);
    for (const variants::Write &w : kRecomputed)
        if (name.endsWith(QLatin1String(w.block)))
            return &w;
    for (const variants::Write &w : v.writes)
        if (name == QLatin1String(w.block))
            return &w;
    return nullptr;
}

inline bool IsRecomputed(const variants::Variant &v, const QString &key, int offset)
{
    const variants::Write *w = RecomputedFor(v, key);
    return w && offset >= w->offset && offset < w->offset + w->length;
}

// A block an Apply may send as no bytes.
inline bool MayGoEmpty(const variants::Variant &v, const QString &key)
{
    const variants::Write *w = RecomputedFor(v, key);
    return w && w->length == 0;
}

// Whether a button can be pressed (or a field edited): enabled, and neither
// it nor a page or tab around it is hidden.
inline bool Pressable(QWidget *control, QWidget *window)
{
    if (!control->isEnabled() || control->isHidden())
        return false;
    for (QWidget *w = control->parentWidget(); w && w != window; w = w->parentWidget()) {
        auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget());
        auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
        if (tabs) {
            if (!tabs->isTabVisible(tabs->indexOf(w)) || !tabs->isTabEnabled(tabs->indexOf(w)))
                return false;
        } else if (w->isHidden()) {
            return false;
        }
    }
    return true;
}

// The questions an Apply asks before it sends; the operator answers Yes.
inline const QStringList kConfirmations = {QStringLiteral("Confirm to apply the programs?"),
                                           QStringLiteral("Confirm to apply the parameters?")};

inline QStringList Refusals(const QStringList &messages)
{
    QStringList out;
    for (const QString &m : messages)
        if (!kConfirmations.contains(m))
            out << m;
    return out;
}

// The device's stored blocks, as the stand-in persists them under `dir`.
inline std::map<QString, QByteArray> Stored(const QTemporaryDir &dir, const TDevicenode &record)
{
    // "SaveDefault" changes no block and makes the stand-in persist them all.
    if (!NetBridge::ParamOperation(QStringLiteral("SaveDefault"), QByteArray(), record.IP, nullptr, nullptr, nullptr))
        return {};
    QFile file(dir.filePath(QStringLiteral("state/") + record.SN + QStringLiteral(".json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject blocks = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("blocks")).toObject();
    std::map<QString, QByteArray> out;
    for (auto it = blocks.begin(); it != blocks.end(); ++it)
        out[it.key()] = QByteArray::fromBase64(it.value().toString().toLatin1());
    return out;
}

// The blocks "Set" since the journal was last cleared.
inline QStringList JournalSets()
{
    QStringList sets;
    for (const QString &line : SimJournal().split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("Set\t")))
            sets << line.section(QLatin1Char('\t'), 1, 1);
    return sets;
}

// A multiplexer's output PMT or SDT block stored out of step with the
// port's stored program block (as decoded apart from the console) that went
// out built from the block, in step with the one sent: the console's sounder
// rule for a step the device took in part.
inline bool MuxTableRebuiltInStep(const QString &key, const std::map<QString, QByteArray> &before,
                                  const std::map<QString, QByteArray> &after)
{
    const QString name = key.section(QLatin1Char('#'), 0, 0);
    const bool oldMux = name.startsWith(QLatin1String("MuxOutput"));
    if (!oldMux && !name.startsWith(QLatin1String("NewMuxOutput")))
        return false;
    using Apart = QStringList (*)(const muxdecode::Block &, const QByteArray &);
    const Apart pmtsApart = [](const muxdecode::Block &b, const QByteArray &t) {
        return muxdecode::PmtDisagreements(b, muxdecode::DecodePmts(t));
    };
    Apart storedApart = nullptr, sentApart = nullptr;
    if (name.endsWith(QLatin1String("OutputPMT")))
        storedApart = sentApart = pmtsApart;
    else if (name.endsWith(QLatin1String("OutputSDT"))) {
        storedApart = muxdecode::StoredSdtApart;
        sentApart = muxdecode::SentSdtApart;
    } else if (name.endsWith(QLatin1String("OutputCAT"))) {
        storedApart = muxdecode::CatApart;
        sentApart = muxdecode::SentCatApart;
    } else
        return false;
    const QString blockKey = (oldMux ? QStringLiteral("MuxOutputTS#") : QStringLiteral("NewMuxOneOutputTS#"))
                             + key.section(QLatin1Char('#'), 1, 1);
    const auto value = [](const std::map<QString, QByteArray> &m, const QString &k) {
        return m.count(k) ? m.at(k) : QByteArray();
    };
    const muxdecode::Layout &layout = oldMux ? muxdecode::OldMux : muxdecode::NewMux;
    const auto stored = muxdecode::DecodeBlock(value(before, blockKey), layout);
    const auto sent = muxdecode::DecodeBlock(value(after, blockKey), layout);
    return stored && sent && !storedApart(*stored, value(before, key)).isEmpty()
           && sentApart(*sent, value(after, key)).isEmpty();
}

// Presses every Apply of `window` (the operator answers Yes to its
// questions); what went wrong, each with the button's caption.
inline QStringList PressEveryApply(DeviceWindow *window, const variants::Variant &v, const TDevicenode *record,
                                   windowtest::Sink &sink, const QTemporaryDir &dir)
{
    QStringList faults;
    QList<QAbstractButton *> applies;
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
        if (b->text().trimmed().startsWith(QStringLiteral("Apply")) && Pressable(b, window))
            applies << b;
    if (applies.isEmpty())
        faults << QStringLiteral("no Apply button can be pressed");

    for (QAbstractButton *button : applies) {
        const QString what = QStringLiteral("\"") + button->text() + QLatin1Char('"');
        const std::map<QString, QByteArray> before = Stored(dir, *record);
        if (before.empty())
            return faults << QStringLiteral("the stand-in kept no blocks");
        SimControl(R"({"cmd":"clearJournal"})");
        sink.progress.clear();
        sink.messages.clear();
        button->click();
        if (!windowtest::WaitForOperations())
            return faults << what + QStringLiteral(" did not end");
        QCoreApplication::processEvents();

        const QStringList sets = JournalSets();
        const QString end = sink.progress.isEmpty() ? QString() : sink.progress.last();
        const QStringList refusals = Refusals(sink.messages);
        if (v.refusal && !refusals.isEmpty()) {
            // Refused by the device's own rules: told why, and nothing sent.
            if (refusals.filter(QString::fromLatin1(v.refusal)).isEmpty() || refusals.size() != 1 || !sets.isEmpty())
                faults << what + QStringLiteral(" refused wrongly: ") + refusals.join(QLatin1Char('|'))
                              + QStringLiteral("; sent ") + sets.join(QLatin1Char(','));
        } else {
            if (!refusals.isEmpty())
                faults << what + QStringLiteral(": ") + sink.messages.join(QLatin1Char('|'));
            if (sets.isEmpty())
                faults << what + QStringLiteral(" sent nothing");
            if (end != QStringLiteral("Free"))
                faults << what + QStringLiteral(": ") + sink.progress.join(QLatin1Char(','));
        }

        const std::map<QString, QByteArray> after = Stored(dir, *record);
        for (const auto &[key, bytes] : after) {
            const QByteArray old = before.count(key) ? before.at(key) : QByteArray();
            if (bytes.isEmpty() && MayGoEmpty(v, key))
                continue;
            if (bytes != old && MuxTableRebuiltInStep(key, before, after))
                continue;
            if (bytes.size() != old.size()) {
                faults << QStringLiteral("%1 %2: %3 bytes, loaded %4 (%5 / %6)")
                              .arg(what, key)
                              .arg(bytes.size())
                              .arg(old.size())
                              .arg(QString::fromLatin1(bytes.left(24).toHex(' ')),
                                   QString::fromLatin1(old.left(24).toHex(' ')));
                continue;
            }
            for (int i = 0; i < bytes.size(); ++i)
                if (bytes[i] != old[i] && !IsRecomputed(v, key, i)) {
                    faults << QStringLiteral("%1 %2 byte %3: %4, loaded %5")
                                  .arg(what, key)
                                  .arg(i)
                                  .arg(QString::fromLatin1(bytes.mid(i, 24).toHex(' ')),
                                       QString::fromLatin1(old.mid(i, 24).toHex(' ')));
                    break;
                }
        }
    }
    return faults;
}

}  // namespace unchanged
