// The scrambler, IP scrambler and modulator windows over stored bytes
// generated from fixed seeds, for every variant of a type: random bytes in
// the blocks the window loads (the words that shape a block kept whole),
// then every Apply pressed without an edit and a backup saved. What is sent
// and saved equals what was stored, or a refusal shows and nothing is sent.
// A failing seed prints the block, the offset and both byte runs. One test
// program per type (generated_scr*_qtest.cpp) keeps each one short.
#pragma once

#include "core/backup/backupfiles.h"
#include "core/backup/backupreaders.h"
#include "core/windows/backupcommands.h"
#include "core/windows/deviceopen.h"
#include "core/messages/mainmessages.h"
#include "core/operations/initialloads.h"
#include "core/windows/genericdevicewindow.h"
#include "devices/scrambler/ipscrblocks.h"
#include "psi/psidocument.h"
#include "psi/psimessages.h"
#include "tests/devices/support/randombytes.h"
#include "tests/devices/support/scrtables.h"
#include "tests/devices/support/unchangedapply.h"
#include "tests/devices/support/windowtestsupport.h"
#include "tests/support/seeds.h"

#include <QElapsedTimer>
#include <QMdiArea>

#include <random>

namespace generatedscr {

using generated::RandomBytes;
using generated::Rng;

constexpr int kStates = 20;  // generated states per variant
constexpr int kProgramSize = 436;
constexpr int kMaxStreams = 20;

// A value drawn now and then from the ones the device's rules name, else
// from the whole field: both sides of every check get their turn.
inline int Pick(Rng &rng, std::initializer_list<int> named, int whole)
{
    if (rng() % 2 == 0)
        return *(named.begin() + rng() % named.size());
    return int(rng() % quint32(whole));
}

inline void SetU16(QByteArray &b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

// A 12-bit length word, its four upper (reserved) bits random.
inline QByteArray LengthWord(Rng &rng, int length)
{
    return QByteArray(1, char((rng() & 0xF0) | ((length >> 8) & 0x0F))) + char(length & 0xFF);
}

// Up to `most` descriptors of random tags, lengths up to `longest`.
inline QByteArray RandomDescriptors(Rng &rng, int most, int longest)
{
    QByteArray out;
    for (int n = int(rng() % quint32(most + 1)); n > 0; --n) {
        const int length = int(rng() % quint32(longest + 1));
        out += char(rng() & 0xFF);
        out += char(length);
        out += RandomBytes(rng, length);
    }
    return out;
}

// A section of `tableId` around `body` (the bytes after section_length,
// CRC excluded): random header bits, a random CRC (the parse takes it as
// it stands).
inline QByteArray Section(Rng &rng, int tableId, const QByteArray &fields, const QByteArray &body)
{
    const int length = int(fields.size() + body.size()) + 4;
    return char(tableId) + LengthWord(rng, length) + fields + body + RandomBytes(rng, 4);
}

// A PMT of random fields, descriptors and streams that fits a 367-byte
// slot with room for the CA descriptors an Apply adds.
inline QByteArray RandomPMT(Rng &rng, QByteArray number = {})
{
    const QByteArray program = RandomDescriptors(rng, 3, 16);
    QByteArray streams;
    for (int n = int(rng() % 5); n > 0; --n) {
        const QByteArray descriptors = RandomDescriptors(rng, 2, 12);
        streams += RandomBytes(rng, 3) + LengthWord(rng, int(descriptors.size())) + descriptors;
    }
    if (number.isEmpty())
        number = RandomBytes(rng, 2);
    const QByteArray fields = number + RandomBytes(rng, 5) + LengthWord(rng, int(program.size()));
    return Section(rng, 0x02, fields, program + streams);
}

inline QByteArray RandomCAT(Rng &rng) { return Section(rng, 0x01, RandomBytes(rng, 5), RandomDescriptors(rng, 4, 20)); }

// `bytes` followed by random ones up to `size`.
inline QByteArray Filled(Rng &rng, QByteArray bytes, int size)
{
    return bytes.size() >= size ? bytes : bytes + RandomBytes(rng, size - int(bytes.size()));
}

// The modulator's sections: a CAT, a PAT and a PMT for some of its
// programs, each now and then left out; one state in five random throughout.
inline QByteArray RandomModulatorSections(Rng &rng)
{
    if (rng() % 5 == 0)
        return RandomBytes(rng, int(rng() % 600));
    QByteArray out;
    if (rng() % 4)
        out += RandomCAT(rng);
    QList<QByteArray> numbers;
    if (rng() % 4) {
        QByteArray entries;
        for (int n = int(rng() % 5); n > 0; --n) {
            const QByteArray number = RandomBytes(rng, 2);
            numbers << number;
            entries += number + RandomBytes(rng, 2);
        }
        out += Section(rng, 0x00, RandomBytes(rng, 5), entries);
    }
    for (const QByteArray &number : numbers)
        if (rng() % 4)
            out += RandomPMT(rng, number);
    return out;
}

// Whether the modulator's window reads these sections (fewer than 9 bytes
// hold none). Sections that did not read are not saved: a backup without
// them leaves the device's as they are when it is opened.
inline bool SectionsRead(const QByteArray &bytes)
{
    const psi::ScopedMessageSink quiet({});
    auto doc = std::make_unique<psi::TPSIDocument>();
    return bytes.size() < 9 || psi::ParsePSIDocument(bytes, bytes.size(), *doc);
}

inline bool IsScrambler(const char *type) { return qstrcmp(type, "Scr") == 0 || qstrcmp(type, "IPScr") == 0; }

// The block names of a scrambler type: the IP scrambler's carry "IPScr"
// in front ("ScrPMT" is its "IPScrPMT", "ACIndex" its "IPScrACIndex").
inline QByteArray ScrName(const char *type, const char *block)
{
    if (qstrcmp(type, "IPScr") != 0)
        return QByteArray(block);
    const QByteArray name(block);
    return QByteArray("IPScr") + (name.startsWith("Scr") ? name.mid(3) : name);
}

// The scrambler's PMT slots and CAT block: a random PMT in each slot (now
// and then an empty slot, 0xFF) and a random CAT, random bytes past each
// section; one state in five has one of the blocks random throughout.
inline bool SeedScrTables(const QString &ip, const char *type, int programs, Rng &rng)
{
    using storedblocks::StoreBlock;
    const int whole = int(rng() % 10);  // 0: the PMTs random throughout, 1: the CAT
    QByteArray pmts;
    for (int i = 0; i < programs; ++i) {
        QByteArray slot = rng() % 8 == 0 ? QByteArray(1, '\xFF') : RandomPMT(rng);
        pmts += Filled(rng, slot, 367);
    }
    if (whole == 0)
        pmts = RandomBytes(rng, int(pmts.size()));
    const QByteArray cat = whole == 1 ? RandomBytes(rng, 184) : Filled(rng, RandomCAT(rng), 184);
    return StoreBlock(ip, ScrName(type, "ScrPMT").constData(), pmts)
        && StoreBlock(ip, ScrName(type, "ScrCAT").constData(), cat);
}

// The program records with random bytes; the stream count, which says how
// many of the stream slots the record uses, stays within its 20 slots, and
// the PMT PID stays the device's.
inline bool SeedScrPrograms(const QString &ip, const char *type, Rng &rng, int *programs)
{
    const QByteArray name = ScrName(type, "ScrProgHeadIndex");
    QByteArray bytes(400 * kProgramSize, '\0');
    qint32 subType = qint32(bytes.size());
    qint32 count = 0;
    if (!NetBridge::ParamOperation(QStringLiteral("Load"), name.constData(), ip, bytes.data(), &subType, &count))
        return false;
    *programs = std::max(count, 0);
    if (count <= 0 || (subType != 8 && subType != 10))
        return true;  // no table, or a sub-type a Set does not keep: as presented
    QByteArray records = RandomBytes(rng, count * kProgramSize);
    for (int i = 0; i < count; ++i) {
        const int at = i * kProgramSize;
        // The PMT PID ties the record to its PMT, which the load parses with it.
        records.replace(at + 8, 2, bytes.mid(at + 8, 2));
        SetU16(records, at + 12, int(rng() % (kMaxStreams + 1)));
        records[at + 140] = char(Pick(rng, {0, 1, 2}, 256));  // scramble state
    }
    return NetBridge::ParamOperation(QStringLiteral("Set"), name.constData(), ip, records.data(), &subType, &count);
}

inline bool SeedScrambler(const QString &ip, const char *type, Rng &rng)
{
    using storedblocks::StoreBlock;
    QByteArray param = RandomBytes(rng, scr::ParamSize);
    param[0] = char(Pick(rng, {1, 2, 3}, 256));  // channel use
    if (!StoreBlock(ip, ScrName(type, "Scr").constData(), param))
        return false;
    // As many entries as the variant's list has (a few when it has none).
    const QByteArray acName = ScrName(type, "ACIndex");
    const int acCount = int(storedblocks::LoadBlock(ip, acName.constData(), 400 * scr::ACEntrySize).size()) / scr::ACEntrySize;
    QByteArray ac = RandomBytes(rng, (acCount > 0 ? acCount : int(rng() % 6)) * scr::ACEntrySize);
    for (int at = 0; at < ac.size(); at += scr::ACEntrySize)
        SetU16(ac, at + 14, Pick(rng, {0, 1, 80}, 0x10000));  // data length
    int programs = 0;
    if (!StoreBlock(ip, acName.constData(), ac) || !SeedScrPrograms(ip, type, rng, &programs)
        || !SeedScrTables(ip, type, programs, rng))
        return false;
    if (qstrcmp(type, "IPScr") != 0)
        return true;
    QByteArray ipBlock = RandomBytes(rng, ipscr::IPParamSize);
    if (rng() % 2)
        ipBlock[24] = char(224 + rng() % 16);  // a multicast receive group
    return StoreBlock(ip, "IPScrIPParam", ipBlock)
        && StoreBlock(ip, "IPScrHostIPParam", RandomBytes(rng, ipscr::HostIPParamSize));
}

inline bool SeedModulator(const QString &ip, Rng &rng)
{
    using storedblocks::StoreBlock;
    QByteArray block = RandomBytes(rng, 320);
    SetU16(block, 14, Pick(rng, {0, 1}, 0x10000));  // IF mode
    const int stored = int(storedblocks::LoadBlock(ip, "Lut", 800).size()) / 4;
    const int entries = stored > 0 ? stored : int(rng() % 6);
    QByteArray lut = RandomBytes(rng, 4 * entries);
    return StoreBlock(ip, "Qam", block) && StoreBlock(ip, "QamLut", lut)
        && StoreBlock(ip, "Section", RandomModulatorSections(rng));
}

// The blocks the window loads and sends, as the device holds them, under
// "name#0".
inline std::map<QString, QByteArray> StoredOf(const char *type, const QString &ip)
{
    using storedblocks::LoadBlock;
    std::map<QString, QByteArray> out;
    const auto keep = [&](const QByteArray &name, int capacity) {
        out[QString::fromLatin1(name) + QStringLiteral("#0")] = LoadBlock(ip, name.constData(), capacity);
    };
    if (!IsScrambler(type)) {
        keep("Qam", 320);
        keep("Lut", 800);
        keep("Section", 10240);
        return out;
    }
    keep(ScrName(type, "Scr"), scr::ParamSize);
    keep(ScrName(type, "ACIndex"), 22400);
    keep(ScrName(type, "ScrPMT"), 400 * 367);
    keep(ScrName(type, "ScrCAT"), 184);
    const QByteArray programs = ScrName(type, "ScrProgHeadIndex");
    QByteArray bytes(400 * kProgramSize, '\0');
    qint32 subType = qint32(bytes.size());
    qint32 count = 0;
    if (NetBridge::ParamOperation(QStringLiteral("Load"), programs.constData(), ip, bytes.data(), &subType, &count))
        out[QString::fromLatin1(programs) + QStringLiteral("#0")] =
            QByteArray::number(subType) + ':' + bytes.left(std::max(count, 0) * kProgramSize);
    if (qstrcmp(type, "IPScr") == 0) {
        keep("IPScrIPParam", ipscr::IPParamSize);
        keep("IPScrHostIPParam", ipscr::HostIPParamSize);
    }
    return out;
}

// Bytes an Apply writes by a rule of the device window itself.
struct Rewrite {
    QString block;
    int offset = 0;
    QByteArray bytes;  // empty: the whole block is rebuilt
};

// An IP scrambler's receive address that is not a multicast group becomes
// the host address of the same record: the window's rule, kept on purpose.
// The scramblers' PMTs and CAT are written anew by every Apply, on purpose:
// their CA descriptors are set again from the program records and the used
// channels, so lengths and CRCs follow (section_length's four upper bits
// are set anew with it when a CA descriptor is added or taken out); an
// empty PMT slot (0xFF) and a PMT too long for its slot are made from
// their program record when read; the CAT goes to the device as its one
// section, none when it holds no descriptor. TablesDiffer holds them to
// everything else.
inline QList<Rewrite> RewritesOf(const char *type, const std::map<QString, QByteArray> &stored)
{
    QList<Rewrite> out;
    if (!IsScrambler(type))
        return out;
    if (qstrcmp(type, "IPScr") == 0) {
        const auto it = stored.find(QStringLiteral("IPScrIPParam#0"));
        if (it != stored.end() && it->second.size() >= 28) {
            const quint8 first = quint8(it->second[24]);
            if (first < 224 || first > 239)
                out << Rewrite{QStringLiteral("IPScrIPParam"), 24, it->second.mid(0, 4)};
        }
    }
    return out;
}

// `before` with the window's own rewrites; nothing when there are none.
inline std::optional<QByteArray> Rewritten(const QString &key, const QByteArray &before, const QList<Rewrite> &rewrites,
                                    bool *whole)
{
    std::optional<QByteArray> out;
    *whole = false;
    for (const Rewrite &r : rewrites)
        if (key.section(QLatin1Char('#'), 0, 0) == r.block) {
            if (r.bytes.isEmpty())
                *whole = true;
            else if (before.size() >= r.offset + r.bytes.size())
                out = QByteArray(out.value_or(before)).replace(r.offset, r.bytes.size(), r.bytes);
        }
    return out;
}

inline QString Difference(const QString &what, const QString &key, const QByteArray &got, const QByteArray &want)
{
    qsizetype i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    return QStringLiteral("%1 %2 offset %3 (%4 and %5 bytes): %6, stored %7")
        .arg(what, key)
        .arg(i)
        .arg(got.size())
        .arg(want.size())
        .arg(QString::fromLatin1(got.mid(i, 16).toHex(' ')), QString::fromLatin1(want.mid(i, 16).toHex(' ')));
}

inline QStringList Compare(const QString &what, const std::map<QString, QByteArray> &before,
                    const std::map<QString, QByteArray> &after, const QList<Rewrite> &rewrites)
{
    QStringList faults;
    for (const auto &[key, bytes] : after) {
        bool whole = false;
        const QByteArray want = before.count(key) ? before.at(key) : QByteArray();
        const QString block = key.section(QLatin1Char('#'), 0, 0);
        if (block.endsWith(QLatin1String("ScrPMT")) || block.endsWith(QLatin1String("ScrCAT"))) {
            if (const auto differs = TablesDiffer(block.endsWith(QLatin1String("PMT")), bytes, want))
                faults << Difference(what + QStringLiteral(" (") + *differs + QLatin1Char(')'), key, bytes, want);
            continue;
        }
        const std::optional<QByteArray> rewritten = Rewritten(key, want, rewrites, &whole);
        if (!whole && bytes != want && bytes != rewritten)
            faults << Difference(what, key, bytes, want);
    }
    return faults;
}

// The stand-in head end and the generated runs of one window type.
class Runner {
public:
    explicit Runner(const char *type) : m_type(type) {}
    bool start()
    {
        return unchanged::StartVariantHeadEnd(m_dir, m_sink, m_area);
    }
    bool stop()
    {
        psi::setMessageSink({});
        const bool closed = windowtest::CloseWindowArea(m_area);
        SetMainWindowSink(nullptr);
        return closed;
    }

    // The rows of the type's variants.
    void addRows() const
    {
        QTest::addColumn<int>("variant");
        for (std::size_t n = 0; n < variants::All().size(); ++n)
            if (qstrcmp(variants::All()[n].type, m_type) == 0)
                QTest::newRow(variants::All()[n].tag) << int(n);
    }

    // Every generated state of the variant; what went wrong.
    QStringList run(int variant)
    {
        const variants::Variant &v = variants::All()[std::size_t(variant)];
        QElapsedTimer clock;
        clock.start();
        m_area->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TDevicenode *record = m_records.keep(variants::RecordOf(v, 6000 + variant));
        if (!variants::Present(v, *record))
            return {QStringLiteral("the stand-in does not present the variant")};
        QStringList faults;
        const int states = testseeds::Count(kStates);
        for (int state = 0; state < states && faults.isEmpty(); ++state) {
            Rng rng(testseeds::Seed(quint32(variant * 1000 + state)));
            const bool seeded = IsScrambler(v.type) ? SeedScrambler(record->IP, v.type, rng)
                                                    : SeedModulator(record->IP, rng);
            if (!seeded)
                return {QStringLiteral("the stand-in refused a generated block")};
            for (const QString &f : runState(v, record))
                faults << QStringLiteral("state %1 (seed %2): ").arg(state).arg(testseeds::Seed(quint32(variant * 1000 + state))) + f;
        }
        qInfo("%s: %d states, %lld ms", v.tag, states, qint64(clock.elapsed()));
        return faults;
    }

private:
    // One generated state: the window opened on it, every Apply, a backup.
    QStringList runState(const variants::Variant &v, TDevicenode *record)
    {
        m_area->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const std::map<QString, QByteArray> stored = StoredOf(v.type, record->IP);
        const QList<Rewrite> rewrites = RewritesOf(v.type, stored);
        m_sink.messages.clear();
        m_sink.progress.clear();
        auto *window = windowtest::OpenFromStandIn<DeviceWindow>(record);
        // A load that gives up ends the display and writes nothing.
        if (!window && !m_sink.progress.isEmpty() && m_sink.progress.last() == StatusText::UnFinish
            && StoredOf(v.type, record->IP) == stored)
            return m_sink.messages.isEmpty() ? QStringList{QStringLiteral("the load gave up and told nothing")}
                                             : QStringList{};
        if (!window || qobject_cast<GenericDeviceWindow *>(window))
            return {QStringLiteral("no window: ") + m_sink.progress.join(QLatin1Char(','))};
        QStringList faults = pressEveryApply(v.type, window, stored, rewrites);
        faults << saveBackup(v, window, record, stored, rewrites);
        return faults;
    }

    QStringList pressEveryApply(const char *type, DeviceWindow *window, const std::map<QString, QByteArray> &stored,
                                const QList<Rewrite> &rewrites)
    {
        QStringList faults;
        TDevicenode *record = window->deviceNode();
        for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
            if (!button->text().trimmed().startsWith(QStringLiteral("Apply")) || !unchanged::Pressable(button, window))
                continue;
            const QString what = QStringLiteral("\"") + button->text() + QLatin1Char('"');
            SimControl(R"({"cmd":"clearJournal"})");
            m_sink.messages.clear();
            m_sink.progress.clear();
            button->click();
            if (!windowtest::WaitForOperations())
                return faults << what + QStringLiteral(" did not end");
            QCoreApplication::processEvents();
            const QStringList sets = unchanged::JournalSets();
            const QStringList differences = Compare(what, stored, StoredOf(type, record->IP), rewrites);
            if (!differences.isEmpty())
                faults << differences << what + QStringLiteral(" told: ") + m_sink.messages.join(QLatin1Char('|'));
            else if (sets.isEmpty() && m_sink.messages.isEmpty())
                faults << what + QStringLiteral(" sent nothing and told nothing");
            else if (!sets.isEmpty() && !m_sink.progress.isEmpty() && m_sink.progress.last() != StatusText::Free)
                faults << what + QStringLiteral(" ended with ") + m_sink.progress.join(QLatin1Char(','));
        }
        return faults;
    }

    // What a backup saved now holds of each block the device stores.
    QStringList saveBackup(const variants::Variant &v, DeviceWindow *window, TDevicenode *record,
                           const std::map<QString, QByteArray> &stored, const QList<Rewrite> &rewrites)
    {
        if (v.noBackup)
            return {};
        const QString path = m_dir.filePath(record->SN + QStringLiteral(".bac"));
        QFile::remove(path);
        m_sink.messages.clear();
        if (!SaveBackupFile(window, *record, path) || !windowtest::WaitForOperations())
            return {QStringLiteral("backup not saved: ") + m_sink.messages.join(QLatin1Char('|'))};
        QCoreApplication::processEvents();
        LoadResult load;
        std::map<QString, QByteArray> saved;
        const bool ipScr = qstrcmp(v.type, "IPScr") == 0;
        if (IsScrambler(v.type)) {
            if (!(ipScr ? ReadIPScrBackup(path, *record, load) : ReadScrBackup(path, *record, load)))
                return {QStringLiteral("backup not read back")};
            const ScrBackupBlocks b = ScrBlocksFromLoad(load);
            saved[QString::fromLatin1(ScrName(v.type, "Scr")) + QStringLiteral("#0")] = b.record;
            // The AC list is read and kept only by a device of sub-type 8 or 10.
            if (b.subType == 8 || b.subType == 10)
                saved[QString::fromLatin1(ScrName(v.type, "ACIndex")) + QStringLiteral("#0")] = b.acEntries;
            if (!b.programs.isEmpty())
                saved[QString::fromLatin1(ScrName(v.type, "ScrProgHeadIndex")) + QStringLiteral("#0")] =
                    QByteArray::number(b.subType) + ':' + b.programs;
            if (CompareVersion(record->SoftwareVersion, QStringLiteral("0.0.0")) > 0) {
                saved[QString::fromLatin1(ScrName(v.type, "ScrPMT")) + QStringLiteral("#0")] = b.pmtBytes;
                saved[QString::fromLatin1(ScrName(v.type, "ScrCAT")) + QStringLiteral("#0")] = b.catBytes;
            }
            if (ipScr) {
                saved[QStringLiteral("IPScrIPParam#0")] = b.ipBlock;
                saved[QStringLiteral("IPScrHostIPParam#0")] = b.hostIPBlock;
            }
        } else {
            if (!ReadQamBackup(path, *record, load))
                return {QStringLiteral("backup not read back")};
            load.openFromBackup = true;  // the file's sections count as read
            const QamBackupBlocks b = QamBlocksFromLoad(load);
            saved[QStringLiteral("Qam#0")] = b.record;
            saved[QStringLiteral("Lut#0")] = b.lut;
            if (CompareVersion(record->SoftwareVersion, QStringLiteral("1.0.2")) >= 0) {
                if (SectionsRead(stored.at(QStringLiteral("Section#0"))))
                    saved[QStringLiteral("Section#0")] = b.sections;
                else if (!b.sections.isEmpty())
                    return {QStringLiteral("backup holds sections that did not read")};
            }
        }
        return Compare(QStringLiteral("backup"), stored, saved, rewrites);
    }

    const char *m_type;
    QTemporaryDir m_dir;
    windowtest::Sink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
};

}  // namespace generatedscr
