// The encoder and chassis windows on generated stored bytes: for a variant
// of the SD, HD and four-channel HD encoders or of the two chassis, states
// drawn from fixed seeds put random bytes into every block the window loads
// (all of a block, or random runs of it over the device's own values), the
// window loads them, every Apply is pressed without an edit and a backup is
// saved. Each Apply either sends and leaves the device holding exactly what
// it held, or shows a refusal and sends nothing; the backup then holds what
// the device holds. A failing seed prints each block as stored and where the
// sent bytes differ.
#pragma once

#include "core/windows/backupcommands.h"
#include "core/windows/deviceopen.h"
#include "core/windows/genericdevicewindow.h"
#include "devices/encoder/chassismain.h"
#include "tests/devices/support/chassisrewrites.h"
#include "tests/devices/support/unchangedapply.h"
#include "tests/devices/support/windowtestsupport.h"
#include "tests/support/seeds.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QRandomGenerator>

namespace generatedenc {

// A block the window loads: its name for a Set, for a Load, its capacity
// and index.
struct GenBlock {
    const char *set;
    const char *load;
    int capacity;
    qint32 index;
};

inline std::vector<GenBlock> BlocksOf(const QString &type)
{
    if (type == QLatin1String("Enc"))
        return {{"Enc", "Enc", 324, 0}, {"EncIPParam", "EncIPParam", 44, 0}};
    if (type == QLatin1String("HDEnc"))
        return {{"HDEncParam", "HDEncParam", 324, 0}, {"HDEncIPParam", "HDEncIPParam", 44, 0}};
    if (type == QLatin1String("HDEnc4"))
        return {{"HDEnc4EncParam", "HDEnc4EncParam", 1440, 65535},
                {"HDEnc4IPParam", "HDEnc4IPParam", 400, 0},
                {"HDEnc4OutputParam", "HDEnc4OutPutParam", 320, 0}};
    const char *name = type == QLatin1String("Vek") ? "VekParam" : "MultiEncParam";
    const int slotSize = type == QLatin1String("Vek") ? 816 : 292;
    std::vector<GenBlock> blocks{{name, name, type == QLatin1String("Vek") ? 816 : 684, 0}};
    for (qint32 slot = 1; slot <= 5; ++slot)
        blocks.push_back({name, name, slotSize, slot});
    return blocks;
}

// State 0 of every four replaces the whole block; the others overwrite one
// to three runs of up to 24 bytes, so that some states keep every checked
// field in range and go out, and others are refused.
inline QByteArray Scrambled(QByteArray bytes, QRandomGenerator &random, int state)
{
    if (state % 4 == 0) {
        for (char &b : bytes)
            b = char(random.bounded(256));
        return bytes;
    }
    const int runs = 1 + int(random.bounded(3));
    for (int r = 0; r < runs && !bytes.isEmpty(); ++r) {
        const int at = int(random.bounded(quint32(bytes.size())));
        const int length = 1 + int(random.bounded(24));
        for (int i = at; i < at + length && i < bytes.size(); ++i)
            bytes[i] = char(random.bounded(256));
    }
    return bytes;
}

inline QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QString Hex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex(' ')); }

// Nothing was edited, so a bare conversion error is about a loaded value
// and names no field. Kept on purpose: the HD encoder's audio bitrate has no
// check of its own, and a stored bitrate that no item shows ends its Apply
// with the number conversion error, as that device's window does.
inline bool NamesNoField(const QString &type, const QString &refusal)
{
    return refusal.endsWith(QStringLiteral("' is not a valid integer value")) && type != QLatin1String("HDEnc");
}

inline constexpr int StatesPerVariant = 20;

// The variants of `types`, one test row each.
inline void AddVariantRows(const QStringList &types)
{
    QTest::addColumn<int>("variant");
    for (std::size_t n = 0; n < variants::All().size(); ++n)
        if (types.contains(QString::fromLatin1(variants::All()[n].type)))
            QTest::newRow(variants::All()[n].tag) << int(n);
}

// The stand-in head end and the states of one variant after another.
class Generator {
public:
    bool start() { return unchanged::StartVariantHeadEnd(m_dir, m_sink, m_area); }
    bool finish()
    {
        const bool closed = windowtest::CloseWindowArea(m_area);
        SetMainWindowSink(nullptr);
        return closed;
    }

    void run(int variant)
    {
        const variants::Variant &v = variants::All()[std::size_t(variant)];
        QElapsedTimer clock;
        clock.start();
        m_area->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TDevicenode *record = m_records.keep(variants::RecordOf(v, variant));
        QVERIFY(variants::Present(v, *record));
        // Every state starts from the variant's own blocks; a slot without
        // a card or a block the variant lacks loads empty and stays so.
        std::vector<std::pair<GenBlock, QByteArray>> own;
        for (const GenBlock &b : BlocksOf(QString::fromLatin1(v.type)))
            if (QByteArray bytes = storedblocks::LoadBlock(record->IP, b.load, b.capacity, b.index); !bytes.isEmpty())
                own.emplace_back(b, bytes);
        QVERIFY(!own.empty());
        m_blocks = own;
        m_type = QString::fromLatin1(v.type);
        m_present = {};
        for (const auto &[b, loaded] : own)
            if (b.index >= 1 && b.index <= 5)
                m_present[std::size_t(b.index - 1)] = true;
        QStringList faults;
        int sent = 0, refused = 0;
        const int states = testseeds::Count(StatesPerVariant);
        for (int state = 0; state < states && faults.isEmpty(); ++state) {
            const quint32 seed = testseeds::Seed(quint32(variant * 1000 + state));
            QRandomGenerator random(seed);
            QStringList stored;
            for (const auto &[b, loaded] : own) {
                const QByteArray bytes = Scrambled(loaded, random, state);
                QVERIFY(storedblocks::StoreBlock(record->IP, b.set, bytes, b.index));
                stored << QStringLiteral("%1#%2: %3").arg(QLatin1String(b.set)).arg(b.index).arg(Hex(bytes));
            }
            const QStringList f = runState(record, sent, refused);
            for (const QString &fault : f)
                faults << QStringLiteral("seed %1: %2").arg(seed).arg(fault);
            if (!f.isEmpty())
                faults << QStringLiteral("stored:\n      ") + stored.join(QStringLiteral("\n      "));
        }
        qInfo("%s: %d states, %d sent, %d refused, %lld ms", v.tag, states, sent, refused, qint64(clock.elapsed()));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n    "))));
    }

private:
    // Opens the window on the stored state, saves a backup, presses every
    // Apply and saves again; what went wrong.
    QStringList runState(TDevicenode *record, int &sent, int &refused)
    {
        // The variant's window, once open, is loaded again, as a reopen
        // does: it shows the new state in full.
        m_sink.messages.clear();
        m_sink.progress.clear();
        DeviceWindow *window = windowtest::OpenFromStandIn<DeviceWindow>(record);
        if (!window || qobject_cast<GenericDeviceWindow *>(window))
            return {QStringLiteral("no window: ") + m_sink.progress.join(QLatin1Char(','))};
        if (!m_sink.messages.isEmpty())
            return {QStringLiteral("load: ") + m_sink.messages.join(QLatin1Char('|'))};
        QStringList faults = pressEveryApply(window, record, sent, refused);
        window = qobject_cast<DeviceWindow *>(DeviceWindowOf(record));
        if (!window)
            return faults << QStringLiteral("no window after the presses");
        // The backup holds what the device holds: the stored bytes, or what
        // an Apply sent over them by the rule above.
        const QString path = m_dir.filePath(record->SN + QStringLiteral(".bac"));
        faults += save(window, record, path);
        const QByteArray main = heldBlocks(record).value(0);
        if (faults.isEmpty() && !FileBytes(path).contains(main))
            faults << QStringLiteral("the backup does not hold the block the device holds: ") + Hex(main);
        return faults;
    }

    QStringList save(DeviceWindow *window, TDevicenode *record, const QString &path)
    {
        m_sink.messages.clear();
        m_sink.progress.clear();
        QFile::remove(path);
        if (!SaveBackupFile(window, *record, path) || !windowtest::WaitForOperations())
            return {QStringLiteral("backup refused: ") + m_sink.messages.join(QLatin1Char('|'))};
        QCoreApplication::processEvents();
        if (!m_sink.messages.isEmpty() || !QFile::exists(path))
            return {QStringLiteral("backup: ") + m_sink.messages.join(QLatin1Char('|'))};
        return {};
    }

    QStringList pressEveryApply(DeviceWindow *window, TDevicenode *record, int &sent, int &refused)
    {
        QStringList faults;
        QList<QAbstractButton *> applies;
        for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
            if (b->text().trimmed().startsWith(QStringLiteral("Apply")) && unchanged::Pressable(b, window))
                applies << b;
        if (applies.isEmpty())
            return {QStringLiteral("no Apply button can be pressed")};
        for (QAbstractButton *button : applies) {
            const QString what = QStringLiteral("\"") + button->text() + QLatin1Char('"');
            const QList<QByteArray> stored = heldBlocks(record);
            SimControl(R"({"cmd":"clearJournal"})");
            m_sink.progress.clear();
            m_sink.messages.clear();
            button->click();
            if (!windowtest::WaitForOperations())
                return faults << what + QStringLiteral(" did not end");
            const QStringList sets = unchanged::JournalSets();
            const QStringList refusals = unchanged::Refusals(m_sink.messages);
            if (sets.isEmpty()) {
                ++refused;
                if (refusals.isEmpty())
                    faults << what + QStringLiteral(" sent nothing and said nothing: ")
                                  + m_sink.progress.join(QLatin1Char(','));
                for (const QString &refusal : refusals)
                    if (NamesNoField(m_type, refusal))
                        faults << what + QStringLiteral(" refused a loaded value naming no field: ") + refusal;
            } else {
                ++sent;
                if (m_sink.progress.isEmpty() || m_sink.progress.last() != QStringLiteral("Free"))
                    faults << what + QStringLiteral(" ended ") + m_sink.progress.join(QLatin1Char(','));
            }
            const QList<QByteArray> now = heldBlocks(record);
            for (qsizetype n = 0; n < now.size(); ++n) {
                const QByteArray &old = stored[n];
                const GenBlock &b = m_blocks[std::size_t(n)].first;
                const QString key = QStringLiteral("%1#%2").arg(QLatin1String(b.set)).arg(b.index);
                const bool chassisMain = (m_type == QLatin1String("MultiEnc") || m_type == QLatin1String("Vek"))
                                         && b.index == 0;
                const QByteArray bytes =
                    chassisMain ? AbsentSlotProgramsAsStored(m_type, now[n], old, m_present) : now[n];
                qsizetype i = 0;
                while (i < bytes.size() && i < old.size()
                       && (bytes[i] == old[i] || ChassisSourceToNotUsed(m_type, key, i, bytes[i])))
                    ++i;
                if (i == bytes.size() && i == old.size())
                    continue;
                faults << QStringLiteral("%1 %2 byte %3: sent %4, stored %5")
                              .arg(what, key)
                              .arg(i)
                              .arg(Hex(bytes.mid(i, 24)), Hex(old.mid(i, 24)));
            }
        }
        return faults;
    }

    // What the device holds of the blocks the states write.
    QList<QByteArray> heldBlocks(const TDevicenode *record) const
    {
        QList<QByteArray> out;
        for (const auto &[b, loaded] : m_blocks)
            out << storedblocks::LoadBlock(record->IP, b.load, b.capacity, b.index);
        return out;
    }

    std::vector<std::pair<GenBlock, QByteArray>> m_blocks;
    QString m_type;
    std::array<bool, 5> m_present{};  // chassis slots with a card
    QTemporaryDir m_dir;
    windowtest::Sink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
};

}  // namespace generatedenc
