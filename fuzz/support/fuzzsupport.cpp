/*
 * Gives the fuzz targets their input reader, a process-wide offscreen application, scratch files
 * and seed material drawn from the simulated head end. Input bytes become a device record through
 * Node(), and NodeBytes() builds such bytes for seeds. The Sim functions work through the network
 * bridge: SimDevice() sets up the environment on its first call and finds a device, SimLoad()
 * loads it and turns the call journal into replayable answers, and SimControl() talks to the
 * library already in memory. They share one scratch folder, which also holds the journal and the
 * simulated state.
 */
#include "fuzz/support/fuzzsupport.h"

#include "core/backup/backupreaders.h"
#include "core/network/netbridge.h"
#include "netsim/netsim_control.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QIODevice>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <dlfcn.h>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fuzz {

// Near the end of the input the result is shorter than asked, not padded with zeros as byte()
// would be: with 2 bytes left, take(5) returns 2. Callers must go by the size of the result, as
// SlotOf() does when it resets slot.length.
QByteArray Input::take(size_t n)
{
    const size_t count = std::min(n, m_size - m_pos);
    QByteArray out(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(count));
    m_pos += count;
    return out;
}

int QuietSink::showMessageBox(const TMessageBoxRequest &request)
{
    // Counts the boxes shown, so a caller can compare the number before and after an operation.
    ++boxes;
    return request.Buttons == 2 ? ResultOk : ResultNo;
}

void Init()
{
    // Made once and never destroyed: the windows' statics may outlive any
    // order of destruction at exit.
    static QApplication *app = nullptr;
    if (app)
        return;
    // The platform has to be chosen before the QApplication is constructed, which is when Qt picks
    // its platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static because QApplication keeps references to argc and argv, so both must stay valid as
    // long as the application does.
    static int argc = 1;
    static char name[] = "zevu-fuzz";
    static char *argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
    SetMainWindowSink(new QuietSink);
}

// Ends in abort() rather than exit(), so that the fuzzer sees a crash and keeps the input that led
// to it.
void Violated(const char *rule)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", rule);
    std::fflush(stderr);
    std::abort();
}

namespace {

// The folder is created on first use and removed when the static is destroyed at normal exit. An
// abort() skips that removal and leaves the files behind.
QTemporaryDir &Scratch()
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        Violated("no scratch folder");
    return dir;
}

} // namespace

QString ScratchPath(const QString &name) { return Scratch().filePath(name); }

// Truncates first, so a name used again with fewer bytes keeps no tail of the earlier content. A
// short write counts as a failure and stops the run.
QString ScratchFile(const QString &name, const QByteArray &bytes)
{
    const QString path = ScratchPath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        Violated("cannot write a scratch file");
    }
    return path;
}

// A file that cannot be opened and an empty file both give an empty array; callers cannot tell the
// two apart.
QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TDevicenode Node(const QString &typeKey, Input &in)
{
    TDevicenode n;
    n.SN = QStringLiteral("FZ0001");
    n.Name = QStringLiteral("Fuzzed");
    n.ModelName = typeKey;
    n.IP = QStringLiteral("10.20.30.40");
    n.SortIP = n.IP;
    n.TypeKey = typeKey;
    // The remainder keeps any byte within the table: 9 % 7 = 2 picks "1.2.0". An exhausted input
    // reads as 0 and picks the empty text.
    n.SoftwareVersion = QLatin1String(Versions[in.byte() % VersionCount]);
    n.Online = 1;
    n.Capability = in.u16() | quint32(in.u16()) << 16;
    for (auto &card : n.CardType)
        card = in.byte();
    return n;
}

SeedWriter DistinctSeeds(SeedWriter write)
{
    // The set sits behind a shared pointer because std::function copies its callable; all copies
    // of the returned writer then share one memory of what was seen.
    auto seen = std::make_shared<QSet<QByteArray>>();
    return [seen, write = std::move(write)](const QByteArray &input) {
        if (!seen->contains(input)) {
            seen->insert(input);
            write(input);
        }
    };
}

// `version` is an index into Versions, not a version text, and should be below VersionCount to
// come back unchanged. The capability goes out low byte first: 0x1008 becomes 08 10 00 00.
QByteArray NodeBytes(int version, quint32 capability, const std::array<quint8, 6> &cards)
{
    QByteArray out;
    out.append(char(version));
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char(capability >> shift));
    for (quint8 card : cards)
        out.append(char(card));
    return out;
}

// The position found here is what a selector byte has to hold to pick the type. An unknown key
// does not return, so no caller needs to handle a negative index.
int TypeIndex(const char *typeKey)
{
    for (int i = 0; i < DeviceTypeCount; ++i)
        if (qstrcmp(DeviceTypes[i], typeKey) == 0)
            return i;
    Violated("unknown device type");
}

namespace {

QString JournalPath() { return ScratchPath(QStringLiteral("journal.txt")); }

} // namespace

std::optional<TDevicenode> SimDevice(const QString &typeKey)
{
    // Runs once, on the first call. The variables must be in place before the bridge uses the
    // library from the program's folder, since they tell it where to keep its state and journal.
    static bool started = [] {
        qputenv("NETSIM_STATE", ScratchPath(QStringLiteral("simstate")).toLocal8Bit());
        qputenv("NETSIM_JOURNAL", JournalPath().toLocal8Bit());
        qunsetenv("NETSIM_CONFIG");
        NetBridge::Unload();
        NetBridge::SetLibraryFolder(QCoreApplication::applicationDirPath());
        return true;
    }();
    (void)started;
    // Hosts 11 to 24 are the addresses builtInHeadEnd() gives its 14 devices; "HDEnc4", the
    // eighth, is found at 192.168.10.18.
    for (int host = 11; host <= 24; ++host)
        if (auto node = NetBridge::RemoteUDP(QStringLiteral("192.168.10.%1").arg(host)); node && node->TypeKey == typeKey)
            return node;
    return std::nullopt;
}

std::optional<QByteArray> SimControl(const char *json)
{
    // Only a reference to the library the bridge loaded: the bridge stays
    // the one to unload it.
    const QByteArray path = (QCoreApplication::applicationDirPath() + QStringLiteral("/")
                             + QLatin1String(NETDLL_LIBRARY_FILE)).toLocal8Bit();
    // RTLD_NOLOAD gives null unless the library is already in the process, so a call such as
    // SimDevice() has to come first. The dlclose() below drops just the reference taken here.
    void *handle = dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return std::nullopt;
    const auto control = reinterpret_cast<NetSimControlFn>(dlsym(handle, NETSIM_CONTROL_EXPORT));
    QByteArray reply(1 << 20, '\0');
    const int n = control ? control(json, reply.data(), int32_t(reply.size())) : -1;
    dlclose(handle);
    // A negative count is a failed command or a lacking export. Zero is a success without text and
    // gives an empty array, not nullopt.
    if (n < 0)
        return std::nullopt;
    return reply.left(n);
}

// Has to name the same "simstate" folder that SimDevice() puts into NETSIM_STATE.
QString SimStateFile(const QString &sn) { return ScratchPath(QStringLiteral("simstate/")) + sn + QStringLiteral(".json"); }

namespace {

// Writes the low byte first and drops all above 16 bits, so lengths must not exceed 0xFFFF;
// SimLoad() caps its capacities for this.
void AppendU16(QByteArray &out, qsizetype value)
{
    out.append(char(value & 0xFF));
    out.append(char(value >> 8 & 0xFF));
}

// The answer with its trailing zeros left out (flag bit 2).
void AppendAnswer(QByteArray &answers, bool ok, const QByteArray &bytes)
{
    // Layout: flag byte, full length, stored length, stored bytes. The answer 01 00 02 00 00 is
    // written as 04, 05 00, 03 00, 01 00 02. The full length lets a reader restore the zeros.
    qsizetype given = bytes.size();
    while (given > 0 && bytes[given - 1] == 0)
        --given;
    answers.append(char((ok ? 0 : 1) | 4));
    AppendU16(answers, bytes.size());
    AppendU16(answers, given);
    answers.append(bytes.left(given));
}

} // namespace

QByteArray SimBlock(const QString &typeKey, const char *block, int capacity, qint32 index)
{
    const auto node = SimDevice(typeKey);
    if (!node)
        return {};
    QByteArray bytes(capacity, '\0');
    qint32 count = capacity;
    if (!NetBridge::ParamOperation(QStringLiteral("Load"), block, node->IP, bytes.data(), &count, &index))
        return {};
    // The count reported can be larger than the buffer, so it is clamped before it is used as a
    // length.
    return bytes.left(std::clamp(count, 0, capacity));
}

std::optional<LoadResult> SimLoad(const QString &typeKey, QByteArray *answers)
{
    auto node = SimDevice(typeKey);
    if (!node)
        return std::nullopt;
    // Clears the calls of earlier loads, so that the journal read below describes this load alone.
    QFile::remove(JournalPath());
    const StopFlag stop = MakeStopFlag();
    std::optional<LoadResult> load = LoadDeviceParams(*node, stop);
    if (!answers)
        return load;
    // Journal lines: operation, block, IP, size in, size out, index or "-", "ok"/"fail".
    const QList<QByteArray> lines = FileBytes(JournalPath()).split('\n');
    // The journal records sizes but no data, so each successful Load is asked again to get its
    // bytes. Failed calls and other operations get an answer without bytes, which keeps the
    // answers in call order. The lines were read beforehand, so these repeated calls do not
    // lengthen the loop.
    for (const QByteArray &line : lines) {
        const QList<QByteArray> f = line.trimmed().split('\t');
        // Also passes over the empty piece that split() leaves after the last newline.
        if (f.size() < 7)
            continue;
        const bool ok = f[6] == "ok";
        QByteArray bytes;
        if (f[0] == "Load" && ok) {
            const int capacity = std::min(f[3].toInt(), 0xFFFF);
            QByteArray buffer(capacity, '\0');
            qint32 count = capacity;
            qint32 index = f[5] == "-" ? 0 : f[5].toInt();
            if (NetBridge::ParamOperation(QStringLiteral("Load"), f[1], node->IP, buffer.data(), &count,
                                          f[5] == "-" ? nullptr : &index))
                bytes = buffer.left(std::clamp(count, 0, capacity));
        }
        AppendAnswer(*answers, ok, bytes);
    }
    return load;
}

bool WriteCoreBackup(const QString &path, const TDevicenode &node, const LoadResult &load)
{
    const QString &type = node.TypeKey;
    if (type == QLatin1String("Scr"))
        return WriteACDataBlock(path, node, ScrBlocksFromLoad(load));
    if (type == QLatin1String("IPScr"))
        return WriteIPScrACDataBlock(path, node, ScrBlocksFromLoad(load));
    if (type == QLatin1String("Qam")) {
        // As the console opens a file: its sections count as read.
        LoadResult opened = load;
        opened.openFromBackup = true;
        return WriteQAMModBlock(path, node, QamBlocksFromLoad(opened));
    }
    if (type == QLatin1String("Enc"))
        return WriteSDEncoderBlock(path, node, EncoderBlocksFromLoad(load));
    if (type == QLatin1String("HDEnc"))
        return WriteEncoderBlock(path, node, EncoderBlocksFromLoad(load));
    return WriteWindowBackupFromLoad(path, node, load);
}

QByteArray Digest(const LoadResult &load)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    // The presence flag goes first, so an absent value and a present one equal to its default give
    // different bytes.
    const auto optional = [&s](const auto &value) {
        s << bool(value);
        if (value)
            s << *value;
    };
    s << load.typeKey;
    for (const auto &slot : load.slot)
        optional(slot);
    for (const auto &length : load.length)
        optional(length);
    for (qint32 n : load.slotLength)
        s << n;
    s << load.bitRateBytes << load.pmtBytes << load.catBytes << load.portBitRates << load.progBitRates;
    for (quint32 rate : load.scrTSBitRates)
        s << rate;
    s << load.bitRateWordCount;
    for (const auto &block : load.chassis)
        optional(block);
    s << load.extraOutputTS;
    optional(load.indexCell);
    optional(load.progHeadResult);
    // The document enters only as set or not set, and pmts and cats below only by their counts;
    // their contents do not affect the digest.
    s << load.hasPMTs << load.hasCATs << bool(load.psiDocument) << load.openFromBackup << load.backupFileName
      << load.backupOpenMode;
    s << qint64(load.pmts.size()) << qint64(load.cats.size());
    return out;
}

void DefaultFuzzerFlags(int *argc, char ***argv, const std::vector<std::string> &flags)
{
    // The new argument list outlives the call: the fuzzer reads it later.
    static std::vector<std::string> added;
    static std::vector<char *> args;
    args.assign(*argv, *argv + *argc);
    for (const std::string &flag : flags) {
        // The name keeps its "=", so "-runs=5" is matched by "-runs=" and not by a longer option
        // that merely starts alike.
        const std::string name = flag.substr(0, flag.find('=') + 1);
        const bool given = std::any_of(args.begin() + 1, args.end(),
                                       [&name](const char *arg) { return std::string(arg).rfind(name, 0) == 0; });
        if (!given)
            added.push_back(flag);
    }
    // Pointers into `added` are taken once it no longer grows.
    for (std::string &flag : added)
        args.push_back(flag.data());
    // An argv list ends in a null pointer, which the count leaves out.
    args.push_back(nullptr);
    *argc = int(args.size()) - 1;
    *argv = args.data();
}

} // namespace fuzz
