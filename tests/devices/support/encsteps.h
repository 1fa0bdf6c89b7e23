// Step sequences on the encoder and chassis windows against the stand-in:
// random edits, Applies (one channel, slot or page, and all), a Set refused
// at a random index answered Yes or No, a Set whose answer is lost, "Stop
// Operation", reloads, close and reopen. The oracle never asks the window
// what it holds: after every step it reads the device's blocks from the
// stand-in and checks
//   - that a backup saved now writes every block as the device holds it
//     (the window's blocks are the device's; edits not yet sent live in
//     the controls only),
//   - that a step that did not go through leaves every control as the
//     operator left it (the edits wait for the next Apply),
//   - that a reload or reopen asks nothing and sends nothing, and an Apply
//     right after it, with no edit, leaves the device holding what it held.
#pragma once

#include "core/operations/opslots.h"
#include "core/windows/backupcommands.h"
#include "tests/devices/support/generatedenc.h"
#include "tests/devices/support/refusalsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>

#include <functional>

namespace encsteps {

using generatedenc::GenBlock;
using generatedenc::Hex;

// Counts the questions and lets a test act while one is open.
class StepSink : public windowtest::Sink {
public:
    int showMessageBox(const TMessageBoxRequest &r) override
    {
        if (r.Buttons != 2 && onQuestion)
            onQuestion();
        return windowtest::Sink::showMessageBox(r);
    }
    void clear()
    {
        messages.clear();
        progress.clear();
    }
    std::function<void()> onQuestion;
};

// The bytes of a block a backup carries: the HD encoder's 232 of its buffer.
inline int BackupBytes(const QString &type, const GenBlock &b)
{
    return type == QLatin1String("HDEnc") && QLatin1String(b.set) == QLatin1String("HDEncParam") ? 232 : b.capacity;
}

// The blocks the device holds of `blocks`.
inline QList<QByteArray> Held(const TDevicenode &record, const std::vector<GenBlock> &blocks)
{
    QList<QByteArray> out;
    for (const GenBlock &b : blocks)
        out << storedblocks::LoadBlock(record.IP, b.load, b.capacity, b.index);
    return out;
}

// The blocks of `type` the device has (a slot without a card has none).
inline std::vector<GenBlock> PresentBlocks(const TDevicenode &record)
{
    std::vector<GenBlock> out;
    for (const GenBlock &b : generatedenc::BlocksOf(record.TypeKey))
        if (!storedblocks::LoadBlock(record.IP, b.load, b.capacity, b.index).isEmpty())
            out.push_back(b);
    return out;
}

// What is wrong with a backup of `window` saved now: each block the device
// holds must be in it as the device holds it.
inline QStringList BackupFaults(DeviceWindow *window, const TDevicenode &record, const std::vector<GenBlock> &blocks,
                                const QString &path, StepSink &sink)
{
    sink.clear();
    QFile::remove(path);
    if (!SaveBackupFile(window, record, path) || !windowtest::WaitForOperations())
        return {QStringLiteral("backup refused: ") + sink.messages.join(QLatin1Char('|'))};
    QCoreApplication::processEvents();
    const QByteArray file = generatedenc::FileBytes(path);
    if (!sink.messages.isEmpty() || file.isEmpty())
        return {QStringLiteral("backup: ") + sink.messages.join(QLatin1Char('|'))};
    QStringList faults;
    const QList<QByteArray> held = Held(record, blocks);
    for (std::size_t n = 0; n < blocks.size(); ++n) {
        const QByteArray device = held[qsizetype(n)].left(BackupBytes(record.TypeKey, blocks[n]));
        if (!file.contains(device))
            faults << QStringLiteral("the backup does not hold %1#%2 as the device holds it: %3")
                          .arg(QLatin1String(blocks[n].set))
                          .arg(blocks[n].index)
                          .arg(Hex(device));
    }
    return faults;
}

// Where an unedited Apply left the device holding other bytes than it held
// (the chassis's own rewrites of sources and programs of absent slots aside).
inline QStringList ChangedBlocks(const TDevicenode &record, const std::vector<GenBlock> &blocks,
                                 const QList<QByteArray> &before, const QList<QByteArray> &after)
{
    const QString type = record.TypeKey;
    std::array<bool, 5> present{};
    for (const GenBlock &b : blocks)
        if (b.index >= 1 && b.index <= 5)
            present[std::size_t(b.index - 1)] = true;
    QStringList faults;
    for (std::size_t n = 0; n < blocks.size(); ++n) {
        const QByteArray &old = before[qsizetype(n)];
        const QString key = QStringLiteral("%1#%2").arg(QLatin1String(blocks[n].set)).arg(blocks[n].index);
        const bool chassisMain = (type == QLatin1String("MultiEnc") || type == QLatin1String("Vek")) && blocks[n].index == 0;
        const QByteArray now =
            chassisMain ? AbsentSlotProgramsAsStored(type, after[qsizetype(n)], old, present) : after[qsizetype(n)];
        qsizetype i = 0;
        while (i < now.size() && i < old.size() && (now[i] == old[i] || ChassisSourceToNotUsed(type, key, i, now[i])))
            ++i;
        if (i != now.size() || i != old.size())
            faults << QStringLiteral("%1 byte %2: now %3, held %4").arg(key).arg(i).arg(Hex(now.mid(i, 24)), Hex(old.mid(i, 24)));
    }
    return faults;
}

// The Apply buttons the operator can press, and the one that applies everything.
inline QList<QAbstractButton *> Applies(DeviceWindow *window)
{
    QList<QAbstractButton *> out;
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
        if (b->text().trimmed().startsWith(QStringLiteral("Apply")) && unchanged::Pressable(b, window))
            out << b;
    return out;
}

inline QAbstractButton *ApplyAll(DeviceWindow *window)
{
    const QList<QAbstractButton *> all = Applies(window);
    for (QAbstractButton *b : all)
        if (b->text() == QStringLiteral("Apply  All"))
            return b;
    return all.size() == 1 ? all.first() : nullptr;
}

// The controls an operator edits: enabled, shown edits that are not
// read-only or masked, lists and check boxes.
inline QList<QWidget *> Editable(DeviceWindow *window)
{
    QList<QWidget *> out;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!unchanged::Pressable(w, window))
            continue;
        if (auto *e = qobject_cast<QLineEdit *>(w)) {
            if (!e->isReadOnly() && e->inputMask().isEmpty() && !qobject_cast<QComboBox *>(e->parentWidget()))
                out << w;
        } else if (auto *c = qobject_cast<QComboBox *>(w); c && c->count() > 0) {
            out << w;
        } else if (qobject_cast<QCheckBox *>(w)) {
            out << w;
        }
    }
    return out;
}

// One edit as the operator makes it: a number one up or down, a text one
// character longer or shorter, another item, a box ticked or cleared.
inline void EditOne(QWidget *w, QRandomGenerator &random)
{
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
        bool number = false;
        const qint64 value = e->text().toLongLong(&number);
        QString text;
        if (number)
            text = QString::number(std::max<qint64>(0, value + (random.bounded(2) ? 1 : -1)));
        else if (e->text().size() < e->maxLength() && random.bounded(2))
            text = e->text() + QLatin1Char('x');
        else
            text = e->text().left(std::max<qsizetype>(0, e->text().size() - 1));
        if (text.size() <= e->maxLength())
            e->setText(text);
    } else if (auto *c = qobject_cast<QComboBox *>(w)) {
        c->setCurrentIndex(int(random.bounded(quint32(c->count()))));
    } else if (auto *b = qobject_cast<QCheckBox *>(w)) {
        b->click();
    }
}

}  // namespace encsteps
