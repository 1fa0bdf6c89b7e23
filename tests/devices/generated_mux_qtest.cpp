// Generated stored bytes on both multiplexer windows, every variant of the
// two types: every block the windows load holds random bytes (fixed seeds):
// the parameter and lookup blocks, the input and output program blocks and
// the PSI sections of every port, with only the words that make a block
// read or a section parse kept valid, and one state in five with blocks of
// all-random bytes. Every Apply pressed without an edit either sends back
// what was stored, byte for byte, or shows a refusal and sends nothing, and
// the old multiplexer's backup holds the stored blocks or is refused.
//
// Rewrites the windows make on purpose, and allowed here:
// - the new multiplexer's lookup entries go back in output-port order (one
//   grid per port);
// - a CAT without descriptors and an SDT without services go out as no
//   section;
// - a device that holds no output program block gets the window's fresh
//   table (its TS ID the port number): there is nothing of the device's to
//   write over;
// - output PMTs out of step with their port's program block (as decoded
//   here) go out built from the block, in step with it; an output SDT out
//   of step with the block goes out with one service per program sent.

#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/operations/opslots.h"
#include "core/windows/backupcommands.h"
#include "core/windows/genericdevicewindow.h"
#include "devices/mux/newmuxparams.h"
#include "devices/mux/oldmuxbackup.h"
#include "devices/mux/oldmuxparams.h"
#include "psi/psimessages.h"
#include "tests/devices/support/generatedmux.h"
#include "tests/devices/support/muxblockdecode.h"
#include "tests/devices/support/storedblocks.h"
#include "tests/devices/support/unchangedapply.h"
#include "tests/devices/support/windowtestsupport.h"
#include "tests/support/seeds.h"

#include <QFile>
#include <QMdiArea>

#include <algorithm>
#include <memory>
#include <random>

namespace {

struct Generated {
    const char *type;
    const char *param;
    const char *lut;
    int lutPorts; // 0: the table goes back in its stored order
    const char *input;  // the input program block, as loaded
    const char *output; // the first output program block, as loaded
};

// The new multiplexer's Apply reads its lookup grids port by port (one grid
// per output port, two on this device): a stored table in another order
// goes back in output-port order, the entries of ports without a grid last,
// as they came. That reordering is the window's own and is kept.
const Generated kWindows[] = {
    {"Mux", "MuxParam", "MuxLut", 0, "MuxAllTS", "MuxOutputTS"},
    {"NewMux", "NewMuxParam", "NewMuxLut", 2, "NewMuxAllTS", "NewMuxOneOutputTS"},
};

const Generated *windowOf(const variants::Variant &v)
{
    for (const Generated &g : kWindows)
        if (QLatin1String(v.type) == QLatin1String(g.type))
            return &g;
    return nullptr;
}

// The parameter block's size and the output ports a lookup grid is read for.
int paramSize(const variants::Variant &v, const TDevicenode &record)
{
    if (QLatin1String(v.type) == QLatin1String("Mux"))
        return mux::MuxParamSize;
    return ((record.Capability >> 8) & 0xFF) == 4 ? 368 : 136;
}
// Random bitrates are nearly all past the range, which refuses the old
// multiplexer's Apply before anything goes out: half of the states get a
// bitrate the sheet takes, so the other bytes of the block are sent.
void bitratesInRange(std::mt19937 &rng, const variants::Variant &v, QByteArray &param)
{
    const bool oldMux = QLatin1String(v.type) == QLatin1String("Mux");
    const int step = oldMux ? int(param.size()) : mux::PortParamSize;
    for (int at = 0; at + 4 <= param.size(); at += step) {
        const quint32 rate = oldMux ? std::uniform_int_distribution<quint32>(0, mux::MaxMuxBitrate)(rng)
                                    : std::uniform_int_distribution<quint32>(1000, 50000)(rng);
        for (int b = 0; b < 4; ++b)
            param[at + b] = char((rate >> (8 * b)) & 0xFF);
    }
}
int lutPorts(const Generated &g, const TDevicenode &record)
{
    return g.lutPorts == 0 ? 0 : int((record.Capability >> 8) & 0xFF);
}

QByteArray inPortOrder(const QByteArray &lut, int ports)
{
    std::vector<mux::LutEntry> entries = mux::DecodeLut(lut);
    std::stable_sort(entries.begin(), entries.end(), [ports](const mux::LutEntry &a, const mux::LutEntry &b) {
        return std::min<int>(a.outputPort, ports) < std::min<int>(b.outputPort, ports);
    });
    return mux::EncodeLut(entries);
}

// The block of the fresh output table of the port `key` names ("name#index"),
// or nothing when `key` is no output program block.
QByteArray freshOutputBlock(const Generated &g, const QString &key)
{
    if (key.section(QLatin1Char('#'), 0, 0) != QLatin1String(g.output))
        return {};
    if (QLatin1String(g.type) == QLatin1String("Mux")) {
        mux::MuxOutputTable fresh(1);
        return mux::BuildMuxOutputBlock(fresh);
    }
    mux::OutputTSTable fresh(uint16_t(key.section(QLatin1Char('#'), 1, 1).toInt() + 1));
    return mux::BuildOutputBlock(fresh).value_or(QByteArray());
}

// Where `key` names the output `table` block of the window type: why its
// sent bytes may differ from the stored ones (`storedApart` finds the stored
// table out of step with the port's stored program block) and are right
// (`sentApart` finds nothing amiss beside the sent block), or a fault;
// nothing when the stored table was in step and must stay as stored.
using Apart = QStringList (*)(const muxdecode::Block &, const QByteArray &);
std::optional<QString> tableRebuilt(const Generated &g, const QString &key, const std::map<QString, QByteArray> &before,
                                    const std::map<QString, QByteArray> &after, const char *table, Apart storedApart,
                                    Apart sentApart)
{
    const QString prefix = QLatin1String(g.param).chopped(int(qstrlen("Param")));
    if (key.section(QLatin1Char('#'), 0, 0) != prefix + QLatin1String(table))
        return std::nullopt;
    const QString blockKey = QLatin1String(g.output) + QLatin1Char('#') + key.section(QLatin1Char('#'), 1, 1);
    const auto value = [](const std::map<QString, QByteArray> &m, const QString &k) {
        return m.count(k) ? m.at(k) : QByteArray();
    };
    const muxdecode::Layout &layout = prefix == QLatin1String("Mux") ? muxdecode::OldMux : muxdecode::NewMux;
    if (value(after, key) == value(before, key))
        return std::nullopt;
    const auto stored = muxdecode::DecodeBlock(value(before, blockKey), layout);
    if (!stored || storedApart(*stored, value(before, key)).isEmpty())
        return std::nullopt;
    const auto sent = muxdecode::DecodeBlock(value(after, blockKey), layout);
    if (!sent)
        return QStringLiteral("%1: the program block sent does not read").arg(blockKey);
    const QStringList apart = sentApart(*sent, value(after, key));
    return apart.isEmpty() ? QString() : key + QStringLiteral(" sent out of step: ") + apart.join(QLatin1String("; "));
}

QStringList pmtsApart(const muxdecode::Block &block, const QByteArray &pmts)
{
    return muxdecode::PmtDisagreements(block, muxdecode::DecodePmts(pmts));
}

std::optional<QString> derivedTableRebuilt(const Generated &g, const QString &key,
                                           const std::map<QString, QByteArray> &before,
                                           const std::map<QString, QByteArray> &after)
{
    if (auto pmt = tableRebuilt(g, key, before, after, "OutputPMT", pmtsApart, pmtsApart))
        return pmt;
    if (auto sdt = tableRebuilt(g, key, before, after, "OutputSDT", muxdecode::StoredSdtApart, muxdecode::SentSdtApart))
        return sdt;
    return tableRebuilt(g, key, before, after, "OutputCAT", muxdecode::CatApart, muxdecode::SentCatApart);
}

constexpr int kSeeds = 20;

QByteArray randomBytes(std::mt19937 &rng, int n) { return generatedmux::RandomBytes(rng, n); }

// The output program numbers of a block that reads, slot by slot.
std::vector<int> programNumbers(const QByteArray &block, const generatedmux::OutputLayout &l)
{
    std::vector<int> numbers;
    if (block.size() < l.headSize)
        return numbers;
    int pos = l.headSize;
    for (int p = generatedmux::Le16(block, l.countAt); p > 0 && pos + l.slotHead <= block.size(); --p) {
        numbers.push_back(generatedmux::Le16(block, pos + 6));
        pos += l.slotHead + l.pidSize * generatedmux::Le16(block, pos + l.pidCountAt);
    }
    return numbers;
}

// What a state stores in one block: its name for "Set", its index.
struct Stored {
    QByteArray name;
    int index;
    QByteArray bytes;
};

// The program blocks and PSI sections of a state. One state in five holds
// all-random bytes; in the others the output table has 0-3 programs in one
// of the forms the window reads (`forms`: one in eight a form it refuses),
// the output PMTs one section per program
// in its order (any number in one state in four), the other tables one
// section each.
std::vector<Stored> programAndPsiBlocks(std::mt19937 &rng, const variants::Variant &v, const TDevicenode &record,
                                         unsigned seed, std::vector<generatedmux::OutputForm> &forms)
{
    using namespace generatedmux;
    const bool oldMux = QLatin1String(v.type) == QLatin1String("Mux");
    const QByteArray prefix = oldMux ? "Mux" : "NewMux";
    const int inputs = oldMux ? mux::OldMuxInputPorts : int(record.Capability & 0xFF);
    const int outputs = oldMux ? 1 : int((record.Capability >> 8) & 0xFF);
    const bool random = seed % 5 == 0;
    const OutputLayout &layout = oldMux ? OldMuxOutput : NewMuxOutput;
    const auto noise = [&rng] { return RandomBytes(rng, Below(rng, 300)); };
    std::vector<Stored> blocks;
    blocks.push_back({prefix + "AllInPutProg", 0, random ? noise() : InputProgramBlock(rng, inputs, 1 + Below(rng, 3))});
    for (int p = 0; p < outputs; ++p) {
        const OutputForm form = PickOutputForm(rng, true);
        const QByteArray out = random ? noise() : OutputProgramBlock(rng, layout, Below(rng, 4), form);
        if (!random)
            forms.push_back(form);
        blocks.push_back({oldMux ? QByteArray("MuxAllProg") : QByteArray("NewMuxOneOutputTS"), p, out});
        QByteArray pmts;
        if (random) {
            pmts = noise();
        } else if (Below(rng, 4) == 0) {
            for (int n = Below(rng, 4); n > 0; --n)
                pmts += PmtSection(rng, Below(rng, 0x10000));
        } else {
            for (int number : programNumbers(out, layout))
                pmts += PmtSection(rng, number);
        }
        const QByteArray port = prefix + "Output";
        blocks.push_back({port + "PMT", p, pmts});
        blocks.push_back({port + "CAT", p, random ? noise() : CatSection(rng)});
        blocks.push_back({port + "SDT", p, random ? noise() : SdtSection(rng)});
        blocks.push_back({port + "NIT", p, random ? noise() : NitSection(rng)});
    }
    if (oldMux) {
        // The window reads these two by their short names too.
        blocks.push_back({"OutputCAT", 0, random ? noise() : CatSection(rng)});
        blocks.push_back({"OutputSDT", 0, random ? noise() : SdtSection(rng)});
    }
    // The input tables the old multiplexer's backup reads; the new
    // multiplexer reads its input tables only for a parse, which sends no
    // stored bytes back.
    for (int i = 0; oldMux && i < inputs; ++i) {
        blocks.push_back({"MuxInputPAT", i, random ? noise() : PatSection(rng)});
        blocks.push_back({"MuxInputCAT", i, random ? noise() : CatSection(rng)});
        blocks.push_back({"MuxInputPMT", i, random ? noise() : PmtSection(rng, 1 + Below(rng, 0xFFFF))});
    }
    return blocks;
}

} // namespace

class GeneratedMuxTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(unchanged::StartVariantHeadEnd(m_dir, m_sink, m_area));
    }
    void cleanupTestCase()
    {
        psi::setMessageSink({});
        QVERIFY(windowtest::CloseWindowArea(m_area));
        SetMainWindowSink(nullptr);
    }
    void unchangedApplySendsWhatWasStored_data();
    void unchangedApplySendsWhatWasStored();

private:
    QStringList pressEveryApply(DeviceWindow *window, const TDevicenode *record, const Generated &g);
    struct StoredBlocks {
        QByteArray param, lut, input, output;
    };
    QStringList backupHoldsWhatWasStored(DeviceWindow *window, const TDevicenode &record, const StoredBlocks &stored);
    QStringList outputBlocksTold(const std::vector<generatedmux::OutputForm> &forms, const Generated &g) const;
    QStringList m_seen; // every message of the state: at the opening, the backup save and the Applies

    QTemporaryDir m_dir;
    windowtest::Sink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
};

void GeneratedMuxTest::unchangedApplySendsWhatWasStored_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<unsigned>("seed");
    for (std::size_t n = 0; n < variants::All().size(); ++n)
        if (windowOf(variants::All()[n]))
            for (int k = 1; k <= testseeds::Count(kSeeds); ++k) {
                const unsigned seed = testseeds::Seed(unsigned(k));
                QTest::newRow(qPrintable(QStringLiteral("%1 seed %2").arg(QLatin1String(variants::All()[n].tag)).arg(seed)))
                    << int(n) << seed;
            }
}

void GeneratedMuxTest::unchangedApplySendsWhatWasStored()
{
    QFETCH(int, variant);
    QFETCH(unsigned, seed);
    const variants::Variant &v = variants::All()[std::size_t(variant)];
    const Generated &g = *windowOf(v);
    m_area->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    OperationSlots().clear();
    // A device of its own per row, at any count.
    const int row = int(seed - testseeds::Offset());
    TDevicenode *record =
        m_records.keep(variants::RecordOf(v, generatedmux::DeviceNumber(variant, row, testseeds::Count(kSeeds))));
    QVERIFY(variants::Present(v, *record));

    std::mt19937 rng(seed * 7919u + unsigned(variant));
    QByteArray param = randomBytes(rng, paramSize(v, *record));
    if (seed % 2)
        bitratesInRange(rng, v, param);
    QVERIFY(storedblocks::StoreBlock(record->IP, g.param, param));
    const QByteArray lut = randomBytes(rng, std::uniform_int_distribution<int>(0, 12)(rng) * mux::LutEntrySize);
    QVERIFY(storedblocks::StoreBlock(record->IP, g.lut, lut));
    std::vector<generatedmux::OutputForm> forms;
    for (const Stored &b : programAndPsiBlocks(rng, v, *record, seed, forms))
        QVERIFY2(storedblocks::StoreBlock(record->IP, b.name.constData(), b.bytes, b.index), b.name.constData());
    const QByteArray input = storedblocks::LoadBlock(record->IP, g.input, 65534);
    const QByteArray output = storedblocks::LoadBlock(record->IP, g.output, 65534);

    m_sink.messages.clear();
    m_sink.progress.clear();
    auto *w = windowtest::OpenFromStandIn<DeviceWindow>(record);
    QVERIFY(w && !qobject_cast<GenericDeviceWindow *>(w));
    m_seen = m_sink.messages;
    QStringList faults;
    if (QLatin1String(v.type) == QLatin1String("Mux") && !v.noBackup)
        faults << backupHoldsWhatWasStored(w, *record, {param, lut, input, output});
    faults << pressEveryApply(w, record, g);
    faults << outputBlocksTold(forms, g);
    for (QString &f : faults)
        f = QStringLiteral("seed %1: ").arg(seed) + f;
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n    "))));
}

// The backup saved from the window just opened holds the stored parameter
// and lookup bytes, or the save was refused with a message.
QStringList GeneratedMuxTest::backupHoldsWhatWasStored(DeviceWindow *window, const TDevicenode &record,
                                                       const StoredBlocks &stored)
{
    const QString path = m_dir.filePath(record.SN + QStringLiteral(".bac"));
    m_sink.messages.clear();
    m_sink.progress.clear();
    const bool started = SaveBackupFile(window, record, path);
    if (!windowtest::Settled())
        return {QStringLiteral("backup save did not end")};
    m_seen << m_sink.messages;
    const QStringList refusals = unchanged::Refusals(m_sink.messages);
    if (!started || !QFile::exists(path))
        return refusals.isEmpty() ? QStringList{QStringLiteral("backup save refused and said nothing (%1)").arg(m_sink.progress.join(QLatin1Char(',')))} : QStringList{};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("backup file cannot be read")};
    auto saved = std::make_unique<mux::OldMuxTables>();
    saved->reset();
    if (mux::ReadMuxBackup(file.readAll(), record, *saved).error != mux::MuxBackupError::None)
        return {QStringLiteral("backup file does not read back")};
    QStringList faults;
    const struct {
        const char *block;
        QByteArray stored, written;
    } blocks[] = {{"MuxParam", stored.param, saved->param},
                  {"MuxLut", stored.lut, mux::EncodeLut(saved->lut)},
                  {"MuxAllTS", stored.input.left(mux::OldMuxInputBlockSize), saved->inputBlock},
                  {"MuxOutputTS", stored.output,
                   stored.output.isEmpty() ? QByteArray() : mux::MuxOutputBlockToSend(saved->output, saved->storedOutput)}};
    for (const auto &b : blocks)
        for (qsizetype i = 0; i < std::max(b.stored.size(), b.written.size()); ++i)
            if (i >= b.stored.size() || i >= b.written.size() || b.stored[i] != b.written[i]) {
                faults << QStringLiteral("backup block %1 offset %2: stored %3, saved %4")
                              .arg(QLatin1String(b.block))
                              .arg(i)
                              .arg(QString::fromLatin1(b.stored.mid(i, 16).toHex(' ')),
                                   QString::fromLatin1(b.written.mid(i, 16).toHex(' ')));
                break;
            }
    QFile::remove(path);
    return faults;
}

QStringList GeneratedMuxTest::pressEveryApply(DeviceWindow *window, const TDevicenode *record, const Generated &g)
{
    QStringList faults;
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (!button->text().trimmed().startsWith(QStringLiteral("Apply")) || !unchanged::Pressable(button, window))
            continue;
        const QString what = QLatin1Char('"') + button->text() + QLatin1Char('"');
        const std::map<QString, QByteArray> before = unchanged::Stored(m_dir, *record);
        SimControl(R"({"cmd":"clearJournal"})");
        m_sink.messages.clear();
        m_sink.progress.clear();
        button->click();
        if (!windowtest::Settled())
            return faults << what + QStringLiteral(" did not end");
        m_seen << m_sink.messages;
        const QStringList sets = unchanged::JournalSets();
        const QStringList refusals = unchanged::Refusals(m_sink.messages);
        if (sets.isEmpty()) {
            if (refusals.isEmpty())
                faults << what + QStringLiteral(" sent nothing and said nothing");
            continue;
        }
        const std::map<QString, QByteArray> after = unchanged::Stored(m_dir, *record);
        const variants::Variant v{.tag = "", .type = ""};
        for (const auto &[key, bytes] : after) {
            QByteArray old = before.count(key) ? before.at(key) : QByteArray();
            if (lutPorts(g, *record) > 0 && key.section(QLatin1Char('#'), 0, 0) == QLatin1String(g.lut))
                old = inPortOrder(old, lutPorts(g, *record));
            if (bytes.isEmpty() && unchanged::MayGoEmpty(v, key))
                continue;
            if (old.isEmpty() && bytes == freshOutputBlock(g, key))
                continue;
            if (const auto rebuilt = derivedTableRebuilt(g, key, before, after)) {
                if (!rebuilt->isEmpty())
                    faults << what + QLatin1Char(' ') + *rebuilt;
                continue;
            }
            for (qsizetype i = 0; i < std::max(bytes.size(), old.size()); ++i)
                if (i >= bytes.size() || i >= old.size() || bytes[i] != old[i]) {
                    if (unchanged::IsRecomputed(v, key, i))
                        continue;
                    faults << QStringLiteral("%1 block %2 offset %3: stored %4, sent %5 (%6)")
                                  .arg(what, key)
                                  .arg(i)
                                  .arg(QString::fromLatin1(old.mid(i, 16).toHex(' ')),
                                       QString::fromLatin1(bytes.mid(i, 16).toHex(' ')), refusals.join(QLatin1Char('|')));
                    break;
                }
        }
    }
    return faults;
}

// Output program blocks in a form the window reads open without a word
// about them, and show their programs (the Applies above sent them back as
// stored). A block the window cannot read holds programs a send would drop:
// the Apply names every such block with its port and leaves it unsent.
QStringList GeneratedMuxTest::outputBlocksTold(const std::vector<generatedmux::OutputForm> &forms,
                                               const Generated &g) const
{
    QStringList faults;
    for (std::size_t p = 0; p < forms.size(); ++p) {
        const QString told = mux::UnreadOutputText(QLatin1String(g.output), int(p));
        const bool named = m_seen.contains(told);
        const QLatin1String form(generatedmux::FormName(forms[p]));
        if (generatedmux::Reads(forms[p]) && named)
            faults << QStringLiteral("port %1 block %2 was refused").arg(p + 1).arg(form);
        if (!generatedmux::Reads(forms[p]) && !named)
            faults << QStringLiteral("port %1 block %2 was not refused by name: %3")
                          .arg(p + 1)
                          .arg(form, m_seen.join(QLatin1Char('|')));
    }
    if (std::all_of(forms.begin(), forms.end(), generatedmux::Reads) && !forms.empty())
        for (const QString &word : {QStringLiteral("ErrorInDisp"), ParamText::ErrorInSettingParam})
            if (m_seen.contains(word))
                faults << QStringLiteral("output blocks that read were not taken: ") + word;
    return faults;
}

QTEST_MAIN(GeneratedMuxTest)
#include "generated_mux_qtest.moc"
