// The multiplexer-scrambler family's windows ("MuxScr", "IPEncMux",
// "IPEnc") on generated stored bytes: for every variant of the matrix, fixed
// seeds fill every block the window loads with random bytes (only the words
// that make a table block load are kept valid), the window is opened through
// the real load, every Apply is pressed without an edit, and a backup saved
// from the window is opened and applied in turn. Each Apply either sends
// and leaves the device holding what it held, or tells a refusal and sends
// nothing. A failing seed names the block and prints its stored and sent
// bytes. GENERATED_MUXSCR_TYPE names the one window type to run (all three
// when unset), and GENERATED_MUXSCR_SHARD ("k/n") keeps every n-th of its
// variants from the k-th on, so that the runs go side by side and each
// stays well inside its time limit.

#include "core/operations/operationthread.h"
#include "core/windows/backupcommands.h"
#include "devices/common/framemodel.h"
#include "core/windows/deviceopen.h"
#include "core/windows/genericdevicewindow.h"
#include "devices/muxscr/ipencmuxwindow.h"
#include "devices/muxscr/ipencwindow.h"
#include "devices/muxscr/muxscrwindow.h"
#include "psi/sectionparse.h"
#include "tests/devices/support/generatedmux.h"
#include "tests/devices/support/generatedmuxscr.h"
#include "tests/devices/support/muxscrblocks.h"
#include "tests/devices/support/storedblocks.h"
#include "tests/devices/support/unchangedapply.h"
#include "tests/devices/support/windowtestsupport.h"
#include "tests/support/seeds.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QRegularExpression>

#include <algorithm>
#include <random>
#include <set>

namespace {

constexpr int kSeeds = 20;

using generatedmuxscr::Below;
using generatedmuxscr::Random;
using generatedmuxscr::RandomBytes;

// An output program block ("...OutputTS"): random bytes throughout, the
// length word, program count, each program's length and PID count words,
// and the EMM count kept as the block's reader needs them, in one of the
// forms the window reads (zero bytes after the record, length words that
// do not count the bytes, no EMM count, or as the window builds it).
QByteArray RandomOutputBlock(Random &random)
{
    const int programs = Below(random, 4);
    const generatedmux::OutputForm form = generatedmux::PickOutputForm(random, false);
    return generatedmux::OutputProgramBlock(random, generatedmux::NewMuxOutput, programs, form);
}

// A random 32-bit word in [low, high], little-endian, at `at`.
void PutInRange(QByteArray &b, int at, int width, quint32 low, quint32 high, Random &random)
{
    const quint32 v = low + quint32(random() % (high - low + 1));
    for (int i = 0; i < width; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Lookup entries: port byte, reserved byte, input and output PID.
QByteArray RandomLut(Random &random, bool pidsInRange)
{
    QByteArray lut = RandomBytes(random, 6 * Below(random, 12));
    if (pidsInRange)
        for (int e = 0; e < lut.size() / 6; ++e) {
            PutInRange(lut, 6 * e + 2, 2, 0, 8191, random);
            PutInRange(lut, 6 * e + 4, 2, 0, 8191, random);
        }
    return lut;
}

// Access-criteria entries: 22-byte index text, data length, 256 data bytes.
QByteArray RandomACList(Random &random, bool lengthsInRange)
{
    QByteArray list = RandomBytes(random, 280 * Below(random, 6));
    if (lengthsInRange)
        for (int e = 0; e < list.size() / 280; ++e)
            PutInRange(list, 280 * e + 22, 2, 0, 256, random);
    return list;
}

struct GeneratedBlock {
    QByteArray setName;  // the name the device takes it under
    QByteArray bytes;
    int index = 0;  // the input port of an input PSI block
};

// The output program numbers of an output program block as
// RandomOutputBlock lays it out.
std::vector<int> OutputProgramNumbers(const QByteArray &block)
{
    constexpr int Head = 108;
    constexpr int Pid = 18;
    const auto u16 = [&block](int at) { return quint8(block[at]) | quint8(block[at + 1]) << 8; };
    std::vector<int> numbers;
    if (block.size() < 6)
        return numbers;
    int pos = 6;
    for (int p = u16(4); p > 0 && pos + Head <= block.size(); --p) {
        numbers.push_back(u16(pos + 6));
        pos += Head + Pid * u16(pos + 106);
    }
    return numbers;
}

// The input program block and the PSI section blocks of a window with
// output program block `output`: sections that parse (lengths, loops and
// table ids kept), all else random, or random bytes throughout.
// `inputPsi`: the input PSI blocks too (the backup writer reads them), for
// input ports below `ports`.
void GeneratePrograms(std::vector<GeneratedBlock> &blocks, const QByteArray &prefix, const QByteArray &output,
                      int ports, bool inputPsi, bool ranged, Random &random)
{
    namespace g = generatedmuxscr;
    // Also in one state in three whose Applies go out, one of these blocks
    // is random throughout: what does not read must not be sent over the
    // device's. (A block that does not read ends a backup save: one at most
    // keeps most saves going.)
    const int broken = Below(random, 3) == 0 ? Below(random, 13) : -1;
    int made = 0;
    const auto walkable = [&] { return ranged && made++ != broken; };
    const auto psi = [&](const char *table, int sections, auto make, int index = 0) {
        const QByteArray bytes =
            walkable() ? g::SectionBuffer(random, sections, make) : RandomBytes(random, Below(random, 300));
        blocks.push_back({prefix + table, bytes, index});
    };
    const QByteArray input = walkable() ? g::InputProgramBlock(random, ports) : RandomBytes(random, Below(random, 400));
    blocks.push_back({prefix + "AllInPutProg", input});
    const std::vector<int> outputNumbers = OutputProgramNumbers(output);
    std::size_t next = 0;
    psi("OutputPMT", int(outputNumbers.size()),
        [&](bool bad) { return g::PmtSection(random, outputNumbers[next++ % outputNumbers.size()], bad); });
    psi("OutputCAT", 1, [&](bool bad) { return g::CatSection(random, bad); });
    psi("OutputSDT", 1 + Below(random, 2), [&](bool bad) { return g::SdtSection(random, bad); });
    psi("OutputNIT", 1, [&](bool bad) { return g::NitSection(random, bad); });
    if (prefix == "MuxScr")
        psi("OutputOtherSDT", 1 + Below(random, 2), [&](bool bad) { return g::SdtSection(random, bad, 0x46); });
    if (!inputPsi)
        return;
    const std::map<int, std::vector<int>> inputs = g::InputPortPrograms(input);
    for (const auto &entry : inputs) {
        const int port = entry.first;
        const std::vector<int> &numbers = entry.second;  // a named reference: the lambdas below capture it
        if (port >= ports)
            continue;
        std::size_t k = 0;
        psi("InputPMT", int(numbers.size()),
            [&](bool bad) { return g::PmtSection(random, numbers[k++ % numbers.size()], bad); }, port);
        psi("InputCAT", 1, [&](bool bad) { return g::CatSection(random, bad); }, port);
        psi("InputPAT", 1, [&](bool bad) { return g::PatSection(random, bad); }, port);
        psi("InputNIT", 1, [&](bool bad) { return g::NitSection(random, bad); }, port);
    }
}

// The blocks a window of `type` loads, filled from `random`. Three seeds in
// four put the fields an Apply checks in their ranges (and keep the
// stand-in's encoder and modulator records, whose pages check every field),
// so that the Applies go out; the fourth leaves every byte random.
std::vector<GeneratedBlock> Generate(const TDevicenode &record, Random &random)
{
    const QString &type = record.TypeKey;
    const bool ranged = Below(random, 4) != 0;
    const auto stored = [&record](const char *name, int capacity) {
        return storedblocks::LoadBlock(record.IP, name, capacity);
    };
    const auto head = [&](int size, quint32 maxBitrate) {
        QByteArray b = RandomBytes(random, size);
        if (ranged)
            PutInRange(b, 0, 4, 1000, maxBitrate, random);
        return b;
    };
    std::vector<GeneratedBlock> blocks;
    if (type == QLatin1String("MuxScr")) {
        QByteArray param = head(68, 50000);
        if (ranged) {
            PutInRange(param, 18, 2, 5, 3600, random);
            PutInRange(param, 20 + 12, 2, 32, 8191, random);
            PutInRange(param, 44 + 12, 2, 32, 8191, random);
        }
        blocks.push_back({"MuxScrParam", param});
        blocks.push_back({"MuxScrLut", RandomLut(random, ranged)});
        blocks.push_back({"MuxScrACIndex", RandomACList(random, ranged)});
        blocks.push_back({"MuxScrAllEncParam", ranged ? stored("MuxScrAllEncParam", 2592) : RandomBytes(random, 2592)});
        blocks.push_back({"MuxScrQamParam", ranged ? stored("MuxScrQamParam", 320) : RandomBytes(random, 320)});
        const QByteArray output = RandomOutputBlock(random);
        blocks.push_back({"MuxScrAllProg", output});
        const int ports = (record.Capability & 0x0F) != 0 ? 11 : 10;
        GeneratePrograms(blocks, "MuxScr", output, ports, true, ranged, random);
    } else if (type == QLatin1String("IPEncMux")) {
        blocks.push_back({"IPEncMuxParam", head(92, 160000)});
        blocks.push_back({"IPEncMuxIPParam", RandomBytes(random, 184)});
        blocks.push_back({"IPEncMuxLut", RandomLut(random, ranged)});
        blocks.push_back({"IPEncMuxAllEncParam", ranged ? stored("IPEncMuxAllEncParam", 2592) : RandomBytes(random, 2592)});
        const QByteArray output = RandomOutputBlock(random);
        blocks.push_back({"IPEncMuxAllProg", output});
        GeneratePrograms(blocks, "IPEncMux", output, 10, true, ranged, random);
    } else {
        blocks.push_back({"IPEncParam", head(92, 70000)});
        blocks.push_back({"IPEncIPParam", RandomBytes(random, 184)});
        blocks.push_back({"IPEncAllEncParam", ranged ? stored("IPEncAllEncParam", 2592) : RandomBytes(random, 2592)});
        if (VersionBefore(record.SoftwareVersion, QStringLiteral("2.0.0"))) {
            const QByteArray output = RandomOutputBlock(random);
            blocks.push_back({"IPEncAllProg", output});
            GeneratePrograms(blocks, "IPEnc", output, 8, false, ranged, random);
        }
    }
    return blocks;
}

// With a scrambler, every program send puts the CA descriptors of the
// output CAT and PMTs in line with the channel records (CAS IDs, EMM PIDs)
// and the programs' scrambling, which the generated records change.
// On every member of the family every program send also derives the
// SDT's services from the programs it sends and the CAT's EMM descriptors
// from its EMM entries, which the generated tables do not fit.
bool CADescriptorsFollowTheChannels(const TDevicenode &record, const QString &key)
{
    const bool family = record.TypeKey == QLatin1String("MuxScr") || record.TypeKey == QLatin1String("IPEncMux")
                     || record.TypeKey == QLatin1String("IPEnc");
    if (family && (key.contains(QLatin1String("OutputSDT")) || key.contains(QLatin1String("OutputCAT"))))
        return true;
    const bool scrambler = record.TypeKey == QLatin1String("MuxScr") && (record.Capability & 0xF0) != 0;
    return scrambler && (key.startsWith(QLatin1String("MuxScrOutputCAT")) || key.startsWith(QLatin1String("MuxScrOutputPMT")));
}

// The sections of a PSI block as the window sends them back. The window
// builds every section it sends, so a stored CRC that does not fit goes back
// with the one that does. Its SDT builder writes the actual transport
// stream's sections before the other ones' and leaves out a section
// without services; an empty PMT slot becomes no section, and the padding
// that ends a table's sections is not written.
QByteArray AsTheWindowBuildsThem(const QString &key, const QByteArray &stored)
{
    static const QRegularExpression psiBlock(QStringLiteral("(Output|Input)(Other)?(PMT|CAT|SDT|NIT|PAT)#"));
    if (!psiBlock.match(key).hasMatch())
        return stored;
    const bool sdt = key.contains(QLatin1String("SDT#"));
    const bool pmt = key.contains(QLatin1String("PMT#"));
    std::vector<QByteArray> sections;
    qsizetype pos = 0;
    while (pos + 3 <= stored.size()) {
        if (quint8(stored[pos]) == 0xFF) {
            // An empty PMT slot: no section; in the other tables the
            // padding, which ends them: nothing after it is written.
            pos = pmt ? pos + psi::MuxPMTSlotSize : stored.size();
            continue;
        }
        const int length = (quint8(stored[pos + 1]) & 0x0F) << 8 | quint8(stored[pos + 2]);
        QByteArray section = stored.mid(pos, length + 3);
        if (!psi::SetSectionCRCOffset(0, section.size(), section))
            return stored;
        pos += section.size();
        if (!sdt || length > 12)
            sections.push_back(section);
    }
    if (sdt)
        std::stable_sort(sections.begin(), sections.end(),
                         [](const QByteArray &a, const QByteArray &b) { return quint8(a[0]) < quint8(b[0]); });
    QByteArray out;
    for (const QByteArray &section : sections)
        out += section;
    return out + (pos < stored.size() ? stored.mid(pos) : QByteArray());
}

// A stored PMT block out of step with the stored output program block (not
// one PMT per program, on the programs' numbers) goes out in step: one PMT
// per program in block order, on its output program number, each the stored
// PMT of that number or one derived from the program (its output PCR PID,
// streams only on the program's output PIDs).
bool PmtsBroughtInStep(const QString &key, const QByteArray &stored, const QByteArray &sent,
                       const std::map<QString, QByteArray> &before)
{
    namespace b = muxscrblocks;
    const QLatin1String pmtBlock("OutputPMT#");
    const qsizetype at = key.indexOf(pmtBlock);
    if (at < 0)
        return false;
    const auto programBlock = before.find(key.left(at) + QLatin1String("OutputTS#") + key.mid(at + pmtBlock.size()));
    if (programBlock == before.end())
        return false;
    const std::optional<b::OutputBlock> out = b::DecodeOutput(programBlock->second);
    const std::optional<std::vector<b::Section>> sections = b::DecodeSections(sent);
    if (!out || !sections || sections->size() != out->programs.size())
        return false;
    std::multiset<unsigned> programs, held;
    for (const b::OutputSlot &slot : out->programs)
        programs.insert(slot.outputProgram);
    const std::optional<std::vector<b::Section>> storedSections = b::DecodeSections(stored);
    for (const b::Section &st : storedSections.value_or(std::vector<b::Section>{}))
        held.insert(st.extension);
    if (storedSections && held == programs)
        return false;
    for (std::size_t i = 0; i < sections->size(); ++i) {
        const b::Section &pmt = (*sections)[i];
        const b::OutputSlot &slot = out->programs[i];
        if (pmt.tableId != 2 || pmt.extension != slot.outputProgram)
            return false;
        if (held.count(pmt.extension))
            continue;
        if (pmt.pcrPid != (slot.outputPcr & 0x1FFF))
            return false;
        for (const b::Section::Stream &stream : pmt.streams)
            if (std::none_of(slot.pids.begin(), slot.pids.end(),
                             [&](const b::OutputSlot::Pid &p) { return (p.outputPid & 0x1FFF) == stream.pid; }))
                return false;
    }
    return true;
}

QString Hex(const QByteArray &b) { return QString::fromLatin1(b.toHex(' ')); }

// One variant of each device the stand-in presents differently: variants
// that differ only in their seeded blocks are the same device here, as the
// generated blocks replace the seeded ones.
std::vector<int> DistinctVariants()
{
    std::vector<int> rows;
    std::set<QString> seen;
    const QString only = qEnvironmentVariable("GENERATED_MUXSCR_TYPE");
    const auto &all = variants::All();
    for (std::size_t n = 0; n < all.size(); ++n) {
        const variants::Variant &v = all[n];
        const QString type = QString::fromLatin1(v.type);
        if (type != QLatin1String("MuxScr") && type != QLatin1String("IPEncMux") && type != QLatin1String("IPEnc"))
            continue;
        if (!only.isEmpty() && type != only)
            continue;
        const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                                .arg(type, QString::fromLatin1(v.sw ? v.sw : "-"), QString::fromLatin1(v.hw ? v.hw : "-"))
                                .arg(v.capability)
                                .arg(QString::fromLatin1(v.config));
        if (seen.insert(key).second)
            rows.push_back(int(n));
    }
    const QStringList shard = qEnvironmentVariable("GENERATED_MUXSCR_SHARD").split(QLatin1Char('/'));
    const int k = shard.value(0).toInt(), count = std::max(1, shard.value(1).toInt());
    std::vector<int> kept;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (int(i) % count == k)
            kept.push_back(rows[i]);
    return kept;
}

// The program tables of a window of the family.
const muxscr::MuxScrData *FamilyData(DeviceWindow *window)
{
    if (auto *w = qobject_cast<TFrmMuxSCR *>(window))
        return &w->data();
    if (auto *w = qobject_cast<TFrmIPEncMux *>(window))
        return &w->data().mux;
    if (auto *w = qobject_cast<TFrmIPEnc *>(window))
        return &w->data().mux;
    return nullptr;
}

}  // namespace

class GeneratedMuxScrTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(unchanged::StartVariantHeadEnd(m_dir, m_sink, m_area));
        // The windows are never painted: drawing them took most of a state's time.
        m_area->hide();
    }
    void cleanupTestCase()
    {
        QVERIFY(windowtest::CloseWindowArea(m_area));
        SetMainWindowSink(nullptr);
    }

    void generatedStoredBytesGoBackAsStored_data()
    {
        QTest::addColumn<int>("variant");
        for (const int n : DistinctVariants())
            QTest::newRow(variants::All()[std::size_t(n)].tag) << n;
    }

    void generatedStoredBytesGoBackAsStored()
    {
        QFETCH(int, variant);
        const variants::Variant &v = variants::All()[std::size_t(variant)];
        QElapsedTimer clock;
        clock.start();
        TDevicenode *record = m_records.keep(variants::RecordOf(v, 600 + variant));
        QVERIFY(variants::Present(v, *record));
        QStringList faults;
        m_sent = m_refused = 0;
        const int seeds = testseeds::Count(kSeeds);
        for (int n = 0; n < seeds; ++n) {
            const quint32 seed = testseeds::Seed(quint32(1000 * variant + n));
            for (const QString &f : runSeed(*record, seed))
                faults << QStringLiteral("seed %1: ").arg(seed) + f;
        }
        qInfo("%s: %d seeds, %d Applies sent, %d refused, %lld ms", v.tag, seeds, m_sent, m_refused,
              qint64(clock.elapsed()));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n    "))));
    }

private:
    void closeWindows()
    {
        m_area->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_sink.messages.clear();
        m_sink.progress.clear();
    }

    QStringList runSeed(TDevicenode &record, quint32 seed)
    {
        closeWindows();
        // Each seed starts from the device's first blocks.
        if (!NetBridge::ParamOperation(QStringLiteral("Recall"), QByteArray(), record.IP, nullptr, nullptr, nullptr))
            return {QStringLiteral("the stand-in refused \"Recall\"")};
        Random random(seed);
        const std::vector<GeneratedBlock> blocks = Generate(record, random);
        for (const GeneratedBlock &b : blocks)
            if (!storedblocks::StoreBlock(record.IP, b.setName.constData(), b.bytes, b.index))
                return {QStringLiteral("the stand-in refused ") + QLatin1String(b.setName)};
        QStringList faults;
        auto *window = windowtest::OpenFromStandIn<DeviceWindow>(&record);
        if (!window || qobject_cast<GenericDeviceWindow *>(window))
            return {QStringLiteral("no window: ") + m_sink.progress.join(QLatin1Char(','))};
        // Every stored output block is in a form the window reads.
        if (const muxscr::MuxScrData *data = FamilyData(window); !data || data->outputUnread)
            faults << QStringLiteral("the stored output program block did not read: ")
                          + m_sink.messages.join(QLatin1Char('|'));
        faults << pressEveryApply(window, record, QStringLiteral("live"));

        // A backup of the window, opened and applied: what it saved goes back.
        window = qobject_cast<DeviceWindow *>(DeviceWindowOf(&record));
        if (!window)
            return faults << QStringLiteral("no window after the Applies");
        const QString path = m_dir.filePath(QStringLiteral("generated-%1.bac").arg(seed));
        m_sink.messages.clear();
        m_sink.progress.clear();
        const bool saved = SaveBackupFile(window, record, path) && windowtest::Settled();
        QCoreApplication::processEvents();
        if (!saved || !m_sink.messages.isEmpty() || m_sink.progress.contains(QStringLiteral("UnFinish")))
            return faults;  // a refused save writes no file to apply
        m_sink.messages.clear();
        if (!OpenDeviceFromBackup(&record, path))
            return faults << QStringLiteral("the saved file was refused: ") + m_sink.messages.join(QLatin1Char('|'));
        QFile::remove(path);
        window = qobject_cast<DeviceWindow *>(DeviceWindowOf(&record));
        if (!window)
            return faults << QStringLiteral("no window from the saved file");
        return faults << pressEveryApply(window, record, QStringLiteral("from the file"));
    }

    // Every Apply: sent and unchanged, or refused with a message and
    // nothing sent. A message may come before a send: a refused access-
    // criteria grid keeps the list it had and the Apply goes on.
    QStringList pressEveryApply(DeviceWindow *window, const TDevicenode &record, const QString &mode)
    {
        QStringList faults;
        QList<QAbstractButton *> applies;
        for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
            if (b->text().trimmed().startsWith(QStringLiteral("Apply")) && unchanged::Pressable(b, window))
                applies << b;
        const QStringList captions = [&] {
            QStringList c;
            for (QAbstractButton *b : applies)
                c << b->text();
            return c;
        }();
        std::map<QString, QByteArray> before = unchanged::Stored(m_dir, record);
        for (const QString &caption : captions) {
            // A send reopens the window: find the button anew each time.
            window = qobject_cast<DeviceWindow *>(DeviceWindowOf(&record));
            QAbstractButton *button = nullptr;
            for (QAbstractButton *b : window ? window->findChildren<QAbstractButton *>() : QList<QAbstractButton *>())
                if (b->text() == caption && unchanged::Pressable(b, window))
                    button = b;
            if (!button)
                continue;
            const QString what = mode + QStringLiteral(" \"") + caption + QLatin1Char('"');
            SimControl(R"({"cmd":"clearJournal"})");
            m_sink.messages.clear();
            m_sink.progress.clear();
            button->click();
            if (!windowtest::Settled())
                return faults << what + QStringLiteral(" did not end");
            QCoreApplication::processEvents();
            const QStringList sets = unchanged::JournalSets();
            const QStringList refusals = unchanged::Refusals(m_sink.messages);
            ++(sets.isEmpty() ? m_refused : m_sent);
            if (sets.isEmpty() && refusals.isEmpty())
                faults << what + QStringLiteral(" sent nothing and told nothing: ")
                              + m_sink.progress.join(QLatin1Char(','));
            // Every stored output block is in a form the window reads.
            for (const QString &m : refusals)
                if (m.contains(QStringLiteral("OutputTS")))
                    faults << what + QStringLiteral(" refused the stored output program block: ") + m;
            const std::map<QString, QByteArray> after = unchanged::Stored(m_dir, record);
            for (const auto &[key, bytes] : after) {
                const QByteArray old = before.count(key) ? before.at(key) : QByteArray();
                if (bytes == old || (bytes.isEmpty() && unchanged::MayGoEmpty(variants::Variant{}, key))
                    || CADescriptorsFollowTheChannels(record, key) || bytes == AsTheWindowBuildsThem(key, old)
                    || PmtsBroughtInStep(key, old, bytes, before))
                    continue;
                qsizetype at = 0;
                while (at < bytes.size() && at < old.size() && bytes[at] == old[at])
                    ++at;
                faults << QStringLiteral("%1: block %2 offset %3, stored %4 (%5 bytes), sent %6 (%7 bytes)")
                              .arg(what, key)
                              .arg(at)
                              .arg(Hex(old.mid(at, 24)))
                              .arg(old.size())
                              .arg(Hex(bytes.mid(at, 24)))
                              .arg(bytes.size());
            }
            before = after;
        }
        return faults;
    }

    QTemporaryDir m_dir;
    windowtest::Sink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
    int m_sent = 0;
    int m_refused = 0;
};

QTEST_MAIN(GeneratedMuxScrTest)
#include "generated_muxscr_qtest.moc"
