/*
 * Plays the devices behind the library's calls: it answers parameter operations, discovery and
 * JSON control commands from a list of simulated devices. Each device has its configuration, its
 * stored blocks and an optional snapshot; blocks and snapshot are saved to a state file and laid
 * over the defaults when the device is created again. The parameter, discovery, online and control
 * calls take mutex_ and start the simulation on first use, while the private helpers count on the
 * lock being held. Config edits and control commands queue changed serial numbers, which the next
 * completed discovery call drains.
 */
#include "netsim/simulation.h"

#include "netsim/sim_config.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <thread>

namespace netsim {

namespace {

// Upper limit for the data of one Set; bytesIn refuses more before it copies anything.
constexpr int32_t kMaxSetBytes = 1 << 20;
constexpr int32_t kDefaultSubType = 10;
constexpr std::size_t kJournalLimit = 100000;
constexpr std::chrono::milliseconds kConfigCheckInterval{250};

// Has no work to do; its address lies in this library, which lets dladdr report the library's own
// path.
void libraryAnchor() {}

QString libraryFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&libraryAnchor), &info) != 0 && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return QDir::currentPath();
}

// An unset variable gives an empty string, which start() takes as "not configured".
QString envPath(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}


// Cuts the text so that the terminating zero still fits; `length` holds the count after the cut,
// without the zero.
void setText(NetText &t, const std::string &s)
{
    const std::size_t n = std::min<std::size_t>(s.size(), NET_TEXT_CAPACITY - 1);
    std::memcpy(t.chars, s.data(), n);
    t.chars[n] = '\0';
    t.length = uint32_t(n);
}

// Tabs and line breaks separate the journal's fields and lines, so they become spaces inside a
// field.
std::string journalField(std::string s)
{
    std::replace_if(s.begin(), s.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return s;
}

// Commands that succeed without changing a device. The size tests ask for more than the bare
// words: "StartX" passes, "Start", "SaveData" and "ClearProg" do not.
bool isPlainCommand(const std::string &op)
{
    const bool clearProg = op.size() > 9 && op.rfind("Clear", 0) == 0 && op.compare(op.size() - 4, 4, "Prog") == 0;
    const bool saveData = op.size() > 8 && op.compare(op.size() - 8, 8, "SaveData") == 0;
    const bool start = op.size() > 5 && op.rfind("Start", 0) == 0;
    return clearProg || saveData || start;
}

// A fixed block that was not stored reads as zeros of its nominal size, a variable one as empty. A
// slice that reaches past the stored bytes comes back shorter.
QByteArray storedBytes(const Device &device, const ResolvedBlock &r)
{
    const auto it = device.blocks.find({r.name, r.index});
    QByteArray whole;
    if (it != device.blocks.end())
        whole = it->second;
    else if (r.shape == BlockShape::Fixed)
        whole = QByteArray(r.nominal, '\0');
    return r.sliceOffset >= 0 ? whole.mid(r.sliceOffset, r.sliceLength) : whole;
}

// Copies at most the caller's capacity (0 or unset: the block's nominal size).
void copyOut(const QByteArray &bytes, const ParamCall &call, int nominal)
{
    // The capacity comes from the caller's size cell, so this must run before that cell is
    // overwritten with the answer.
    const int32_t capacity = (call.size && *call.size > 0) ? *call.size : nominal;
    const int32_t n = std::min<int32_t>(capacity, int32_t(bytes.size()));
    if (call.buffer && n > 0)
        std::memcpy(call.buffer, bytes.constData(), std::size_t(n));
}

// Gives nothing for a negative size, one above the limit, or a positive size without a buffer.
// Size 0 is valid and yields an empty array, so callers must test the optional and not its length.
std::optional<QByteArray> bytesIn(const ParamCall &call)
{
    const int32_t n = call.size ? *call.size : 0;
    if (n < 0 || n > kMaxSetBytes || (n > 0 && !call.buffer))
        return std::nullopt;
    return QByteArray(static_cast<const char *>(call.buffer), n);
}

int32_t subTypeOf(const Device &device)
{
    const auto it = device.blocks.find({kScrSubTypeKey, 0});
    if (it == device.blocks.end() || it->second.size() < 4)
        return kDefaultSubType;
    // Read as unsigned bytes, lowest first, so that a byte of 0x80 or more does not sign-extend
    // into the others.
    const auto *b = reinterpret_cast<const uint8_t *>(it->second.constData());
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

// Whether the device answers a program table (of `count` records, perhaps
// none) rather than -1. A store saved before the marker existed had none
// exactly when it held no record.
bool hasProgramTable(const Device &device, int count)
{
    const auto it = device.blocks.find({kScrNoTableKey, 0});
    if (it == device.blocks.end() || it->second.isEmpty())
        return count > 0;
    return it->second.at(0) == '\0';
}

} // namespace

namespace {
// Keeps the pointer reachable for destroyInstance, as the static inside instance() is local to
// that function.
Simulation *s_instance = nullptr;
}

Simulation &Simulation::instance()
{
    static Simulation *const simulation = s_instance = new Simulation;
    return *simulation;
}

// Has to be the last use of the object: the static in instance() is initialised once and makes no
// second Simulation.
void Simulation::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

// Call with mutex_ held; the lock keeps two first calls from both running start().
void Simulation::ensureStarted()
{
    if (!started_)
        start();
}

// Runs on first use and again for the "reset" command, so it clears everything a previous run
// left. The record buffers handed to callers are not touched, which keeps their pointers valid
// over a reset.
void Simulation::start()
{
    started_ = true;
    devices_.clear();
    failures_.clear();
    journal_.clear();
    changedSerials_.clear();
    changedSet_.clear();
    fileConfigs_.clear();
    byIp_.clear();
    bySerial_.clear();
    discoveryDelayMs_ = 0;
    remoteDelayMs_ = 0;
    stateDir_ = envPath("NETSIM_STATE");
    if (stateDir_.isEmpty())
        stateDir_ = libraryFolder() + "/netsim-state";
    journalFile_ = envPath("NETSIM_JOURNAL");
    configPath_ = envPath("NETSIM_CONFIG");
    // Counts as a check, so the first discovery call does not look at the file again right after
    // it was read.
    lastConfigCheck_ = std::chrono::steady_clock::now();

    std::vector<DeviceConfig> configs;
    if (configPath_.isEmpty()) {
        configs = builtInHeadEnd();
    } else {
        configs = readConfig(true);
        // The baseline that applyConfigChanges compares later versions of the file with.
        fileConfigs_ = configs;
    }
    for (const DeviceConfig &config : configs) {
        // Sees the entries added earlier in this loop, because each device is indexed as soon as
        // it is stored.
        if (find(config.ip))
            continue; // first entry of an address wins
        // Defaults first, then the saved state over them: restore() overlays onto the blocks
        // already present.
        Device device{config, defaultBlocks(config), std::nullopt};
        restore(device);
        devices_.push_back(std::move(device));
        // Indexes the stored element and not the local one, since the indexes keep raw pointers.
        // They rely on devices_ not moving its elements as it grows.
        index(devices_.back());
    }
}

void Simulation::index(Device &device)
{
    // Lists, not single entries: a withdrawn device stays indexed and may share its address with
    // the one that replaced it.
    byIp_[device.config.ip].push_back(&device);
    bySerial_[device.config.sn].push_back(&device);
}

// Needed after the address of an indexed device changes, as the entry under the old address would
// otherwise remain.
void Simulation::rebuildIndexes()
{
    byIp_.clear();
    bySerial_.clear();
    for (Device &d : devices_)
        index(d);
}

// Reads NETSIM_CONFIG and notes its time and size (taken before the read, so
// a write during the read is seen by the next check). The failure list is
// read at start only.
std::vector<DeviceConfig> Simulation::readConfig(bool atStart)
{
    const QFileInfo info(configPath_);
    configTime_ = info.lastModified();
    // -1 marks a missing file; no real size equals it, so the file is read once it appears.
    configSize_ = info.exists() ? info.size() : -1;
    QFile file(configPath_);
    QJsonParseError error{};
    const QJsonDocument doc = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &error)
                                                             : QJsonDocument();
    if (!doc.isObject() && atStart)
        std::fprintf(stderr, "netsim: cannot read NETSIM_CONFIG %s; no devices\n", qPrintable(configPath_));
    std::vector<DeviceConfig> configs;
    // A document that could not be parsed gives an empty object here, so the loop does not run and
    // the list stays empty.
    for (const QJsonValue &v : doc.object().value("devices").toArray()) {
        if (const auto d = ParseDeviceConfig(v.toObject()))
            configs.push_back(*d);
        else
            std::fprintf(stderr, "netsim: device entry skipped (needs sn, ip, type; words as numbers or \"0x..\")\n");
    }
    if (atStart) {
        for (const QJsonValue &v : doc.object().value("failures").toArray())
            if (const auto rule = ParseFailureRule(v.toObject()))
                failures_.push_back(*rule);
        discoveryDelayMs_ = doc.object().value("discoveryDelay").toInt(0);
    }
    if (!doc.isObject())
        configSize_ = -2; // unreadable (perhaps half written): read again at the next check
    return configs;
}

// Lets an operator edit the head end while a console that loaded the library
// in-process runs: the discovery calls pick up a changed NETSIM_CONFIG.
void Simulation::watchConfig()
{
    if (configPath_.isEmpty())
        return;
    const auto now = std::chrono::steady_clock::now();
    // Frequent discovery calls touch the file system at most once per interval.
    if (now - lastConfigCheck_ < kConfigCheckInterval)
        return;
    lastConfigCheck_ = now;
    const QFileInfo info(configPath_);
    if (!info.exists()) {
        configSize_ = -1; // a missing file changes nothing; its return is read
        return;
    }
    if (info.size() == configSize_ && info.lastModified() == configTime_)
        return;
    // This also updates configTime_ and configSize_, so the same content is not applied twice.
    const std::vector<DeviceConfig> configs = readConfig(false);
    if (configSize_ != -2)
        applyConfigChanges(configs); // a broken (half-written) file changes nothing
}

// Applies what changed between the file as last read and `configs`: alarm
// words (device and card slots), the online flag, devices added and removed.
// Other fields are read at start only; stored blocks are kept throughout.
void Simulation::applyConfigChanges(const std::vector<DeviceConfig> &configs)
{
    // Serves twice: it skips repeated serial numbers in the new file, and below it tells which old
    // entries have gone.
    std::unordered_set<std::string> seen;
    std::unordered_map<std::string, const DeviceConfig *> before;
    for (const DeviceConfig &c : fileConfigs_)
        before.emplace(c.sn, &c);  // the first entry of a serial number
    for (const DeviceConfig &next : configs) {
        if (!seen.insert(next.sn).second)
            continue;
        Device *device = findSerial(next.sn);
        // New and returning devices share the address check. findSerial also returns withdrawn
        // devices, so one that comes back keeps its blocks.
        if (!device || device->withdrawn) {
            // find() passes over withdrawn devices, so a returning device is not blocked by its
            // own old entry.
            const Device *holder = find(next.ip);
            if (holder) {
                std::fprintf(stderr, "netsim: %s skipped: %s is taken\n", next.sn.c_str(), next.ip.c_str());
                continue;
            }
            if (!device) {
                addDevice(next);
                continue;
            }
            device->withdrawn = false;
            // A returning device takes its whole configuration from the file, unlike a present
            // one, which takes over the alarm, card versions and online flag.
            device->config = next;
            rebuildIndexes(); // its address may have changed
            if (next.online && !next.remoteOnly)
                queueChange(*device);
            continue;
        }
        const auto earlier = before.find(next.sn);
        // Compares file with file, so values set by control commands outlive unrelated edits: with
        // alarm 0 in the file and 5 set by command, a new file still saying 0 leaves 5. A device
        // not in the earlier file is compared with its current state.
        const DeviceConfig &base = earlier != before.end() ? *earlier->second : device->config;
        bool changed = false;
        if (next.alarm != base.alarm || next.cardVersions != base.cardVersions) {
            device->config.alarm = next.alarm;
            device->config.cardVersions = next.cardVersions;
            changed = true;
        }
        if (next.online != base.online) {
            // Coming online is a change to report; going offline is not, nor is a device that a
            // command had already brought online.
            changed = changed || (next.online && !device->config.online);
            device->config.online = next.online;
        }
        if (changed && device->config.online && !device->config.remoteOnly)
            queueChange(*device);
    }
    // Walks the old file's entries and not devices_, so a device added by command is not withdrawn
    // for being absent from the file.
    for (const DeviceConfig &old : fileConfigs_) {
        if (seen.count(old.sn))
            continue;
        if (Device *device = findSerial(old.sn)) {
            // Marked and not erased: the indexes point at it, and its blocks are kept for a
            // return.
            device->withdrawn = true;
            unqueueChange(old.sn);
        }
    }
    // Must come last, because `before` points into the old list.
    fileConfigs_ = configs;
}

// The caller has checked that the address is free; here the device gets its defaults, its saved
// state and its place in the indexes.
void Simulation::addDevice(const DeviceConfig &config)
{
    Device added{config, defaultBlocks(config), std::nullopt};
    restore(added);
    devices_.push_back(std::move(added));
    index(devices_.back());
    if (config.online && !config.remoteOnly)
        queueChange(devices_.back());
}

// Returns the first device with this serial number, withdrawn or not; callers check the flag where
// it matters.
Device *Simulation::findSerial(const std::string &sn)
{
    const auto it = bySerial_.find(sn);
    return it == bySerial_.end() || it->second.empty() ? nullptr : it->second.front();
}

// Returns the first device at the address that is not withdrawn. It may still be offline, which
// callers test for themselves.
Device *Simulation::find(const std::string &ip)
{
    const auto it = byIp_.find(ip);
    if (it == byIp_.end())
        return nullptr;
    for (Device *d : it->second)
        if (!d->withdrawn)
            return d;
    return nullptr;
}

QString Simulation::stateFile(const Device &device) const
{
    QString name = QString::fromLatin1(device.config.sn.c_str());
    // Replaces characters that could act as path separators: "A/1" is stored as "A_1.json".
    for (QChar &c : name)
        if (!c.isLetterOrNumber() && c != '-' && c != '_' && c != '.')
            c = '_';
    return stateDir_ + "/" + name + ".json";
}

void Simulation::persist(const Device &device)
{
    if (!QDir().mkpath(stateDir_))
        return;
    // Written beside the target and put in place by commit(), so an interrupted write leaves the
    // earlier state file whole. A failure is not reported; the blocks in memory stay as they are.
    QSaveFile file(stateFile(device));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(DeviceStateJson(device.config.sn, device.blocks, device.snapshot ? &*device.snapshot : nullptr));
        file.commit();
    }
}

// Expects device.blocks to hold the defaults already. Without a state file the device stays as it
// is.
void Simulation::restore(Device &device)
{
    QFile file(stateFile(device));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    OverlayBlockStore(o.value("blocks").toObject(), device.blocks);
    if (o.contains("snapshot")) {
        // Starts from fresh defaults because device.blocks has just received the saved current
        // values, which do not belong in the snapshot.
        BlockStore snapshot = defaultBlocks(device.config);
        OverlayBlockStore(o.value("snapshot").toObject(), snapshot);
        device.snapshot = std::move(snapshot);
    }
}

// Finds the rule that makes this call fail and uses it up by one; an empty op or block in a rule
// matches any. With skip 2 and remaining 1, two matching calls pass and the third fails. The
// pointer goes into failures_, so use it before that list changes.
const FailureRule *Simulation::takeFailure(const ParamCall &call)
{
    for (FailureRule &rule : failures_) {
        if (rule.remaining <= 0 || rule.ip != call.ip)
            continue;
        if ((!rule.op.empty() && rule.op != call.op) || (!rule.block.empty() && rule.block != call.block))
            continue;
        if (rule.skip > 0) {
            --rule.skip;
            // Goes on to later rules: a rule still skipping does not shield the call from the next
            // one.
            continue;
        }
        --rule.remaining;
        return &rule;
    }
    return nullptr;
}

bool Simulation::paramOperation(const ParamCall &call)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ensureStarted();
    // Noted before dispatch, which may overwrite both cells; the journal shows the size before and
    // after.
    const int32_t sizeIn = call.size ? *call.size : 0;
    const int32_t indexIn = call.index ? *call.index : 0;
    Device *device = find(call.ip);
    // Calls to an unknown or offline device fail here and leave the failure rules' counters alone.
    bool ok = device && device->config.online;
    if (ok) {
        const FailureRule *failure = takeFailure(call);
        if (failure && failure->answerLost)
            (void)dispatch(call, *device); // done on the device; only the answer goes missing
        ok = !failure && dispatch(call, *device);
    }
    journal(call, sizeIn, indexIn, ok);
    return ok;
}

// The order of the tests matters: "Default", parse blocks and empty slots get their own answers
// before a name reaches resolveBlock. Operations that change stored data persist the device before
// they return.
bool Simulation::dispatch(const ParamCall &call, Device &device)
{
    const std::string &op = call.op;
    const int index = call.index ? *call.index : 0;
    if (op == "Load" && call.block == "Default") {
        // Goes back to the state kept by SaveDefault, or to the built-in defaults if there is
        // none.
        device.blocks = device.snapshot ? *device.snapshot : defaultBlocks(device.config);
        persist(device);
        return true;
    }
    if (op == "Load" && isParseBlock(device.config, call.block)) {
        if (isScrambler(device.config))
            return loadProgHead(call, device, scrProgHeadBlock(device.config));
        // Dereferenced without a test, so resolveBlock has to know "Section" for the "Qam" type.
        if (device.config.type == "Qam")
            return load(call, device, *resolveBlock(device.config, "Section", 0));
        // A multiplexer parses input k (in the size cell); the programs it finds
        // are what its input program block already reports.
        const int32_t input = call.size ? *call.size : 0;
        return input >= 0 && input < inputPortCount(device.config);
    }
    if (op == "Load" && slotAbsent(device.config, call.block, index)) {
        // A chassis slot without a card answers with no data.
        if (call.size)
            *call.size = 0;
        return true;
    }
    if (op == "Load" || op == "Set") {
        const auto block = resolveBlock(device.config, call.block, index);
        if (!block)
            return false;
        if (block->shape == BlockShape::ProgHead)
            return op == "Load" ? loadProgHead(call, device, block->name) : setProgHead(call, device, block->name);
        return op == "Load" ? load(call, device, *block) : set(call, device, *block);
    }
    if (op == "Recall") {
        // The snapshot is left alone, so a later Load of "Default" still brings back the saved
        // state.
        device.blocks = defaultBlocks(device.config);
        persist(device);
        return true;
    }
    if (op == "SaveDefault") {
        device.snapshot = device.blocks;
        persist(device);
        return true;
    }
    if (op == "Update" || op == "SendPSI")
        return sendFile(call, device);
    return isPlainCommand(op);
}

// Reports the full stored size even when less was copied: with 100 bytes stored and room for 40,
// the caller gets 40 bytes and the size 100.
bool Simulation::load(const ParamCall &call, Device &device, const ResolvedBlock &block)
{
    const QByteArray bytes = storedBytes(device, block);
    copyOut(bytes, call, block.sliceOffset >= 0 ? block.sliceLength : block.nominal);
    if (call.size)
        *call.size = int32_t(bytes.size());
    return true;
}

bool Simulation::set(const ParamCall &call, Device &device, const ResolvedBlock &block)
{
    const auto data = bytesIn(call);
    if (!data)
        return false;
    const BlockKey key{block.name, block.index};
    // Gives a fixed block its nominal size first, so that a short Set patches it instead of
    // becoming the whole block.
    if (block.shape == BlockShape::Fixed && !device.blocks.count(key))
        device.blocks[key] = QByteArray(block.nominal, '\0');
    QByteArray &stored = device.blocks[key];
    if (block.sliceOffset >= 0) {
        // Grows the block to the end of the slice: for offset 100, length 20 and 50 stored bytes,
        // 70 zeros are added.
        if (stored.size() < block.sliceOffset + block.sliceLength)
            stored.append(QByteArray(block.sliceOffset + block.sliceLength - int(stored.size()), '\0'));
        // Data beyond the slice is dropped, and shorter data changes just the slice's start, so
        // neighbouring slices are not disturbed.
        const QByteArray part = data->left(block.sliceLength);
        stored.replace(block.sliceOffset, part.size(), part);
    } else if (block.shape == BlockShape::Variable || data->size() >= stored.size()) {
        // A variable block takes the new length, shorter or longer; another shape gets here when
        // the data is at least as long as what is stored.
        stored = *data;
    } else {
        stored.replace(0, data->size(), *data); // a shorter Set patches the start
    }
    persist(device);
    return true;
}

// Uses the cells differently from load(): the size cell returns the sub type and not a byte count,
// and the index cell returns the number of records.
bool Simulation::loadProgHead(const ParamCall &call, Device &device, const std::string &blockName)
{
    const auto found = device.blocks.find({blockName, 0});
    const QByteArray records = found != device.blocks.end() ? found->second : QByteArray();
    const int count = int(records.size()) / kScrProgramRecordSize;
    // Has to precede the write to the size cell, which still holds the capacity.
    copyOut(records, call, kScrMaxPrograms * kScrProgramRecordSize);
    if (call.size)
        *call.size = subTypeOf(device);
    // 0 means a table without records, -1 no table at all; the marker written by setProgHead tells
    // them apart.
    if (call.index)
        *call.index = hasProgramTable(device, count) ? count : -1;
    return true;
}

// The record count comes in the index cell, so a call without one is refused. The table is
// replaced as a whole, not patched.
bool Simulation::setProgHead(const ParamCall &call, Device &device, const std::string &blockName)
{
    if (!call.index)
        return false;
    const int count = std::max(*call.index, 0); // -1: no program table
    if (count > kScrMaxPrograms || (count > 0 && !call.buffer))
        return false;
    device.blocks[{blockName, 0}] =
        QByteArray(static_cast<const char *>(call.buffer), count * kScrProgramRecordSize);
    // Stored every time, so that a table emptied by count 0 still reads back as 0 and not as -1.
    device.blocks[{kScrNoTableKey, 0}] = QByteArray(1, *call.index < 0 ? '\1' : '\0');
    // Just these two values are taken as a sub type; with any other the stored one stays.
    if (call.size && (*call.size == 8 || *call.size == 10)) {
        const uint32_t subType = uint32_t(*call.size);
        QByteArray word(4, '\0');
        // Lowest byte first, the order in which subTypeOf puts the word together again.
        for (int i = 0; i < 4; ++i)
            word[i] = char((subType >> (8 * i)) & 0xFF);
        device.blocks[{kScrSubTypeKey, 0}] = word;
    }
    persist(device);
    return true;
}

// The block field carries the path of a local file. Its existence, its size and, if given, the
// type code are checked; the content is not read and the device does not change.
bool Simulation::sendFile(const ParamCall &call, Device &device)
{
    const QFileInfo file(QString::fromLocal8Bit(call.block.c_str()));
    if (call.block.empty() || !file.isFile() || !call.size || *call.size != file.size())
        return false;
    return !call.index || *call.index == typeCode(device.config.type);
}

void Simulation::journal(const ParamCall &call, int32_t sizeIn, int32_t indexIn, bool ok)
{
    // Seven fields: operation, block, address, size before, size after, index before, result. "-"
    // stands for a cell the caller did not pass.
    const std::string line = journalField(call.op) + "\t" + journalField(call.block) + "\t" + journalField(call.ip)
        + "\t" + (call.size ? std::to_string(sizeIn) : "-") + "\t" + (call.size ? std::to_string(*call.size) : "-")
        + "\t" + (call.index ? std::to_string(indexIn) : "-") + "\t" + (ok ? "ok" : "fail");
    // Drops the older half in one go, 50000 of 100000 lines, so the costly erase at the front is
    // rare.
    if (journal_.size() >= kJournalLimit)
        journal_.erase(journal_.begin(), journal_.begin() + kJournalLimit / 2);
    journal_.push_back(line);
    if (journalFile_.isEmpty())
        return;
    // Opened and closed for each line, so another process can follow the file while the simulation
    // runs.
    QFile file(journalFile_);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write((line + "\n").c_str());
}

// Queues a serial number once, however many changes come before the next discovery; the list keeps
// the order of the first change.
void Simulation::queueChange(const Device &device)
{
    if (changedSet_.insert(device.config.sn).second)
        changedSerials_.push_back(device.config.sn);
}

void Simulation::unqueueChange(const std::string &sn)
{
    changedSet_.erase(sn); // its place in changedSerials_ is skipped
}

// Returns false when a stop request came during the wait.
bool Simulation::waitForDiscoveryDelay(std::unique_lock<std::mutex> &lock)
{
    if (discoveryDelayMs_ == 0)
        return true;
    // A count and not a flag: a stop made before this wait does not end it, and one stop ends all
    // the waits running at that time.
    const std::uint64_t stopsBefore = stopRequests_;
    const auto stopped = [&] { return stopRequests_ != stopsBefore; };
    // A negative delay waits until a stop request. The lock is released during both waits, so
    // other calls go on and devices may change meanwhile.
    if (discoveryDelayMs_ < 0)
        stopWake_.wait(lock, stopped);
    else
        stopWake_.wait_for(lock, std::chrono::milliseconds(discoveryDelayMs_), stopped);
    return !stopped();
}

// Fills the record from the current configuration, overwriting it completely. The configuration's
// card and slot lists must not be longer than the record's arrays, as the copies run to the end of
// each list.
void Simulation::fillRecord(NetDeviceRecord &record, const Device &device) const
{
    const DeviceConfig &c = device.config;
    std::memset(&record, 0, sizeof record);
    setText(record.sn, c.sn);
    // Type "Qam" with serial number "12345678" is named "Qam5678"; a serial of four characters or
    // fewer is used whole.
    const std::string last4 = c.sn.size() > 4 ? c.sn.substr(c.sn.size() - 4) : c.sn;
    setText(record.name, c.type + last4);
    setText(record.modelName, c.model);
    setText(record.ip, c.ip);
    setText(record.sortIp, padIpForSort(c.ip));
    setText(record.typeKey, c.type);
    setText(record.hardwareVersion, c.hardware);
    setText(record.softwareVersion, c.software);
    setText(record.parentName, c.remoteOnly ? "Remote" : "Local");
    record.online = c.online ? 1 : 0;
    record.level = 2;
    std::copy(c.cardTypes.begin(), c.cardTypes.end(), record.cardType);
    std::copy(c.slotInfo.begin(), c.slotInfo.end(), record.slotInfo);
    record.alarmWord = c.alarm;
    record.capability = c.capability;
    std::copy(c.cardVersions.begin(), c.cardVersions.end(), record.cardVersion);
}

// The returned record stays owned by the simulation, one per address; another call for the same
// address rewrites it in place.
const NetDeviceRecord *Simulation::remoteUdp(const std::string &ip)
{
    std::unique_lock<std::mutex> lock(mutex_);
    ensureStarted();
    if (remoteDelayMs_ > 0) {
        // Copied while locked, because a control command may change the member during the sleep.
        // The lock is dropped so that other calls are not held up.
        const int delay = remoteDelayMs_;
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        lock.lock();
    }
    // Looked up after the sleep, so a device that went offline or was withdrawn in the meantime
    // gives null.
    const Device *device = find(ip);
    if (!device || !device->config.online)
        return nullptr;
    auto slot = std::find_if(remoteRecords_.begin(), remoteRecords_.end(),
                             [&](const auto &entry) { return entry.first == ip; });
    if (slot == remoteRecords_.end()) {
        // Each record has its own allocation, so pointers returned earlier stay valid when the
        // list grows.
        remoteRecords_.emplace_back(ip, std::make_unique<NetDeviceRecord>());
        slot = std::prev(remoteRecords_.end());
    }
    fillRecord(*slot->second, *device);
    return slot->second.get();
}

// Returns null for a stop request, an unsupported mode or a wait that was stopped. A finished
// search that found nothing returns a valid pointer with count 0, so callers can tell the two
// apart.
const NetDeviceRecord *Simulation::udpListen(int32_t mode, bool stop, int32_t *count)
{
    static const NetDeviceRecord emptyList{};
    std::unique_lock<std::mutex> lock(mutex_);
    ensureStarted();
    if (count)
        *count = 0;
    if (stop) {
        // Counted under the lock before waking, so a waiter sees the new value when it tests
        // again.
        ++stopRequests_;
        stopWake_.notify_all();
        return nullptr;
    }
    if (mode != 0 && mode != 1201)
        return nullptr;
    if (!waitForDiscoveryDelay(lock))
        return nullptr;
    // Comes after the delay, so an edit made during the wait is part of this answer.
    watchConfig();
    auto answers = [](const Device &d) { return d.config.online && !d.config.remoteOnly && !d.withdrawn; };
    std::vector<const Device *> found;
    if (mode == 0) {
        for (const Device &d : devices_)
            if (answers(d))
                found.push_back(&d);
    } else {
        for (const std::string &sn : changedSerials_) {
            // Taking the serial out of the set as it is reported covers one that was removed and
            // queued again: its second place in the list finds nothing.
            if (changedSet_.erase(sn) == 0)
                continue; // withdrawn meanwhile, or met before
            if (const auto it = bySerial_.find(sn); it != bySerial_.end())
                for (const Device *d : it->second)
                    if (answers(*d))
                        found.push_back(d);
        }
    }
    // A broadcast answer reports every change too.
    changedSerials_.clear();
    changedSet_.clear();
    if (found.empty())
        return &emptyList;
    // Two buffers take turns: a returned list survives the next call that finds devices and is
    // overwritten by the one after.
    std::vector<NetDeviceRecord> &list = listBuffers_[nextListBuffer_];
    nextListBuffer_ ^= 1;
    list.assign(found.size(), NetDeviceRecord{});
    for (std::size_t i = 0; i < found.size(); ++i)
        fillRecord(list[i], *found[i]);
    if (count)
        *count = int32_t(list.size());
    return list.data();
}

// Unknown and withdrawn addresses count as offline.
bool Simulation::online(const std::string &ip)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ensureStarted();
    const Device *device = find(ip);
    return device && device->config.online;
}

// Returns the full length even if the text was cut, so a caller can retry with more room: "hello"
// with capacity 4 writes "hel" and returns 5. Without a buffer it just gives the length.
int32_t Simulation::reply(const std::string &text, char *out, int32_t capacity) const
{
    if (out && capacity > 0) {
        const std::size_t n = std::min<std::size_t>(text.size(), std::size_t(capacity - 1));
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    }
    return int32_t(std::min<std::size_t>(text.size(), INT32_MAX));
}

// Returns -1 for null, for text that is not a JSON object and for a refused command; a command
// that has nothing to say returns 0.
int32_t Simulation::control(const char *json, char *out, int32_t capacity)
{
    if (!json)
        return -1;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json));
    if (!doc.isObject())
        return -1;
    std::lock_guard<std::mutex> lock(mutex_);
    ensureStarted();
    const auto text = runControl(doc.object());
    return text ? reply(*text, out, capacity) : -1;
}

// Commands above the device test work without an address; those below need an "ip" that belongs to
// a device. No value means refused, an empty string means done.
std::optional<std::string> Simulation::runControl(const QJsonObject &command)
{
    const QString cmd = command.value("cmd").toString();
    const std::string ip = Latin1(command.value("ip").toString());
    Device *device = find(ip);
    if (cmd == "reset") {
        // The file names are collected before start(), which drops these devices and may read a
        // different list.
        std::vector<QString> oldFiles;
        for (const Device &d : devices_)
            oldFiles.push_back(stateFile(d));
        const bool wipe = command.value("wipeState").toBool(false);
        // Removed before start(), which would otherwise restore the old state into the new
        // devices.
        if (wipe)
            for (const QString &f : oldFiles)
                QFile::remove(f);
        start();
        if (wipe) {
            // Covers devices that were not in the old list but had a state file from an earlier
            // run.
            for (Device &d : devices_) {
                QFile::remove(stateFile(d));
                d.blocks = defaultBlocks(d.config);
                d.snapshot.reset();
            }
        }
        return std::string();
    }
    if (cmd == "discoveryDelay") {
        // Applies from the next discovery call; a wait already running keeps the delay it began
        // with.
        discoveryDelayMs_ = command.value("ms").toInt(0);
        return std::string();
    }
    if (cmd == "remoteDelay") {
        remoteDelayMs_ = std::max(0, command.value("ms").toInt(0));
        return std::string();
    }
    if (cmd == "journal") {
        std::string text;
        for (const std::string &line : journal_)
            text += line + "\n";
        return text;
    }
    if (cmd == "clearJournal") {
        journal_.clear();
        return std::string();
    }
    if (cmd == "devices") {
        QJsonArray list;
        for (const Device &d : devices_)
            if (!d.withdrawn)
                list.append(QJsonObject{{"sn", QString::fromLatin1(d.config.sn.c_str())},
                                        {"ip", QString::fromLatin1(d.config.ip.c_str())},
                                        {"type", QString::fromLatin1(d.config.type.c_str())},
                                        {"online", d.config.online}});
        return QJsonDocument(list).toJson(QJsonDocument::Compact).toStdString();
    }
    if (cmd == "addDevice") {
        const auto config = ParseDeviceConfig(command.value("device").toObject());
        // Refuses an address in use; that of a withdrawn device is free again.
        if (!config || find(config->ip))
            return std::nullopt;
        addDevice(*config);
        return std::string();
    }
    if (!device)
        return std::nullopt;
    if (cmd == "fail") {
        auto rule = ParseFailureRule(command);
        if (!rule)
            return std::nullopt;
        failures_.push_back(*rule);
        return std::string();
    }
    if (cmd == "clearFailures") {
        // Removes this address's rules, including those used up, and leaves other devices' rules
        // in place.
        std::erase_if(failures_, [&](const FailureRule &r) { return r.ip == device->config.ip; });
        return std::string();
    }
    if (cmd == "offline" || cmd == "online") {
        const bool nowOnline = cmd == "online";
        if (nowOnline && !device->config.online)
            queueChange(*device); // a device going offline just stops answering
        device->config.online = nowOnline;
        return std::string();
    }
    if (cmd == "alarm") {
        const auto word = ParseConfigWord(command.value("alarm"));
        if (!word)
            return std::nullopt;
        device->config.alarm = *word;
        // Queued even if the word is the same as before, so repeating the command repeats the
        // report.
        queueChange(*device);
        return std::string();
    }
    return std::nullopt;
}

} // namespace netsim
