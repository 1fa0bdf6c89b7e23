/*
 * Describes the simulated head end: its built-in devices, the parameter blocks each type answers
 * to, their sizes and their first contents. specsFor() builds the table of blocks from a device's
 * type, versions and capability. resolveBlock() turns a requested name and index into a place in
 * the store, passing through canonicalName() and resolveSlice() before it consults that table.
 * defaultBlocks() uses the same table to lay out zeroed blocks and then overwrites them with
 * meaningful defaults. Apart from constant lookup tables no state is kept, so results depend on
 * the DeviceConfig passed in.
 */
#include "netsim/sim_catalog.h"

#include "netsim/sim_defaults.h"
#include "netsim/sim_sections.h"

namespace netsim {

namespace {

constexpr int kProgramBlockSize = 65534;
constexpr int kScrProgHeadSize = kScrMaxPrograms * kScrProgramRecordSize;
constexpr int kScrPmtSlot = 367;
constexpr int kEncParamSize = 324;
constexpr int kHDEnc4ChannelSize = 360;

// One stored block of a device. maxIndex is the highest index, not a count: the "MultiEncParam"
// row with 5 and 684 means 684 bytes at index 0 and 292 bytes at each of 1 to 5.
struct Spec {
    std::string name;
    int nominal = 0;
    BlockShape shape = BlockShape::Fixed;
    int maxIndex = 0;        // 0: the block has no index (any index cell is ignored)
    int nominalIndex0 = -1;  // a different size for index 0, when >= 0
};

// The length test must come first, because the unsigned subtraction would wrap for a text shorter
// than the suffix.
bool endsWith(const std::string &s, const std::string &suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Byte 0 is the lowest: a capability of 0x0208 gives 8 for n = 0 and 2 for n = 1. n must stay
// within 0 to 3.
int capabilityByte(const DeviceConfig &d, int n)
{
    return int((d.capability >> (8 * n)) & 0xFF);
}

// Decides whether an IPEnc has program and PSI blocks at all; the built-in one, at "1.8.0", does.
// In text order "10.0.0" also comes before "2.0.0".
bool ipEncHasPrograms(const DeviceConfig &d)
{
    // Versions compare as text, as the console compares them.
    return d.software < std::string("2.0.0");
}

// For a NewMux any value other than 4 in capability byte 1 means two outputs.
int outputPortCount(const DeviceConfig &d)
{
    if (d.type == "NewMux")
        return capabilityByte(d, 1) == 4 ? 4 : 2;
    return 1;
}

// Adds one row per table and direction, with the port number as index. A single port gives
// maxIndex 0, which makes the block unindexed: "MuxOutputPAT" resolves to index 0 whatever index
// is asked. With no ports the direction is left out.
void addPsi(std::vector<Spec> &specs, const std::string &prefix, int inputs, int outputs)
{
    struct Table { const char *key; int inputSize; int outputSize; };
    static const Table tables[] = {
        {"PAT", 1024, 184}, {"CAT", 1024, 184}, {"PMT", 81920, 8192}, {"SDT", 2048, 4096}, {"NIT", 2048, 2048},
    };
    for (const Table &t : tables) {
        if (inputs > 0)
            specs.push_back({prefix + "Input" + t.key, t.inputSize, BlockShape::Variable, inputs - 1});
        if (outputs > 0)
            specs.push_back({prefix + "Output" + t.key, t.outputSize, BlockShape::Variable, outputs - 1});
    }
}

// For types with a single output list. NewMux adds its rows itself, because its output block is
// indexed by port.
void addProgramBlocks(std::vector<Spec> &specs, const std::string &prefix)
{
    specs.push_back({prefix + "AllTS", kProgramBlockSize, BlockShape::Variable});
    specs.push_back({prefix + "OutputTS", kProgramBlockSize, BlockShape::Variable});
    specs.push_back({prefix + "BitRate", 1000, BlockShape::Variable});
}

// The three names are passed in because they follow no common pattern: Scr uses "ACIndex", "Scr"
// and "BitRate" without a prefix, while IPScr puts its type in front.
void addScrambler(std::vector<Spec> &specs, const std::string &prefix, const std::string &acName,
                  const std::string &paramName, const std::string &bitRateName)
{
    specs.push_back({prefix + "ProgHeadIndex", kScrProgHeadSize, BlockShape::ProgHead});
    specs.push_back({acName, 22400, BlockShape::Variable});
    specs.push_back({paramName, 100, BlockShape::Fixed});
    specs.push_back({bitRateName, 1000, BlockShape::Variable});
    specs.push_back({prefix + "PMT", kScrMaxPrograms * kScrPmtSlot, BlockShape::Variable});
    // A 184-byte slot: the section sent alone fills its start.
    specs.push_back({prefix + "CAT", 184, BlockShape::Fixed});
}

// Names must be spelled as canonicalName() returns them, or a lookup will miss. A type without a
// branch, such as "QPSKMod", gets an empty table, so resolveBlock() refuses all its blocks.
std::vector<Spec> specsFor(const DeviceConfig &d)
{
    std::vector<Spec> s;
    const std::string &t = d.type;
    if (t == "Mux") {
        s.push_back({"MuxParam", 16});
        addProgramBlocks(s, "Mux");
        s.push_back({"MuxLut", 1200, BlockShape::Variable});
        // The old multiplexer window also reads these two by their short names.
        s.push_back({"OutputSDT", 4096, BlockShape::Variable});
        s.push_back({"OutputCAT", 184, BlockShape::Variable});
        addPsi(s, "Mux", inputPortCount(d), 1);
    } else if (t == "NewMux") {
        // Four outputs need the larger block; this is the same test as in outputPortCount(), and
        // the two must agree.
        s.push_back({"NewMuxParam", capabilityByte(d, 1) == 4 ? 368 : 136});
        s.push_back({"NewMuxAllTS", kProgramBlockSize, BlockShape::Variable});
        s.push_back({"NewMuxOneOutputTS", kProgramBlockSize, BlockShape::Variable, outputPortCount(d) - 1});
        s.push_back({"NewMuxBitRate", 1000, BlockShape::Variable});
        s.push_back({"NewMuxLut", 1200, BlockShape::Variable});
        addPsi(s, "NewMux", inputPortCount(d), outputPortCount(d));
    } else if (t == "MuxScr") {
        s.push_back({"MuxScrParam", 68});
        addProgramBlocks(s, "MuxScr");
        s.push_back({"MuxScrLut", 1200, BlockShape::Variable});
        s.push_back({"MuxScrACIndex", 22400, BlockShape::Variable});
        // All eight channels lie in one block of 8 * 324 = 2592 bytes; resolveSlice() addresses a
        // single channel within it.
        s.push_back({"MuxScrAllEncParam", 8 * kEncParamSize});
        s.push_back({"MuxScrQamParam", 320});
        s.push_back({"MuxScrOutputOtherSDT", 10240, BlockShape::Variable});
        addPsi(s, "MuxScr", inputPortCount(d), 1);
    } else if (t == "IPEncMux") {
        s.push_back({"IPEncMuxParam", 92});
        s.push_back({"IPEncMuxIPParam", 184});
        s.push_back({"IPEncMuxLut", 1200, BlockShape::Variable});
        addProgramBlocks(s, "IPEncMux");
        s.push_back({"IPEncMuxAllEncParam", 8 * kEncParamSize});
        addPsi(s, "IPEncMux", inputPortCount(d), 1);
    } else if (t == "IPEnc") {
        s.push_back({"IPEncParam", 92});
        s.push_back({"IPEncIPParam", 184});
        s.push_back({"IPEncAllEncParam", 8 * kEncParamSize});
        if (ipEncHasPrograms(d)) {
            addProgramBlocks(s, "IPEnc");
            addPsi(s, "IPEnc", inputPortCount(d), 1);
        }
    } else if (t == "Scr") {
        addScrambler(s, "Scr", "ACIndex", "Scr", "BitRate");
    } else if (t == "IPScr") {
        addScrambler(s, "IPScr", "IPScrACIndex", "IPScr", "IPScrBitRate");
        s.push_back({"IPScrIPParam", 56});
        s.push_back({"IPScrHostIPParam", 24});
    } else if (t == "Qam") {
        s.push_back({"Qam", 320});
        s.push_back({"Lut", 800, BlockShape::Variable});
        s.push_back({"Section", 10240, BlockShape::Variable});
    } else if (t == "Enc") {
        s.push_back({"Enc", kEncParamSize});
        if (d.software >= std::string("2.0.0"))
            s.push_back({"EncIPParam", 44});
    } else if (t == "HDEnc") {
        s.push_back({"HDEncParam", 232});
        if (d.hardware != "1.1.3")
            s.push_back({"HDEncIPParam", 44});
    } else if (t == "HDEnc4") {
        s.push_back({"HDEnc4EncParam", 4 * kHDEnc4ChannelSize});
        s.push_back({"HDEnc4IPParam", 400});
        s.push_back({"HDEnc4OutPutParam", 320});
    } else if (t == "MultiEnc") {
        s.push_back({"MultiEncParam", 292, BlockShape::Fixed, 5, 684});
    } else if (t == "Vek") {
        s.push_back({"VekParam", 816, BlockShape::Fixed, 5});
    }
    return s;
}

// The pointer refers into `specs`, so the caller has to keep that vector alive and unchanged while
// using it.
const Spec *findSpec(const std::vector<Spec> &specs, const std::string &name)
{
    for (const Spec &s : specs)
        if (s.name == name)
            return &s;
    return nullptr;
}

int nominalFor(const Spec &s, int index)
{
    return (index == 0 && s.nominalIndex0 >= 0) ? s.nominalIndex0 : s.nominal;
}

bool isChassis(const DeviceConfig &d) { return d.type == "MultiEnc" || d.type == "Vek"; }

// Index 0 can't be configured absent, and an index past the end of absentSlots counts as present.
bool configuredAbsent(const DeviceConfig &d, int index)
{
    return isChassis(d) && index >= 1 && index < int(d.absentSlots.size()) && d.absentSlots[std::size_t(index)];
}

// A Vek slot also needs card type 0x81. With the built-in cards 80 81 81 81 81 00, slots 1 to 4
// are present and slot 5 is not. The index must lie within cardTypes, which resolveBlock() ensures
// by checking the range first.
bool slotPresent(const DeviceConfig &d, int index)
{
    if (configuredAbsent(d, index))
        return false;
    return d.type != "Vek" || index == 0 || d.cardTypes[std::size_t(index)] == 0x81;
}

// Set under one name, Load under another.
std::string canonicalName(const DeviceConfig &d, const std::string &block)
{
    // 12 and 7 are the lengths of the suffixes being replaced: "MuxAllInPutProg" becomes
    // "MuxAllTS" and "MuxAllProg" becomes "MuxOutputTS".
    if (endsWith(block, "AllInPutProg"))
        return block.substr(0, block.size() - 12) + "AllTS";
    if (endsWith(block, "AllProg"))
        return block.substr(0, block.size() - 7) + "OutputTS";
    if (d.type == "Qam" && block == "QamLut")
        return "Lut";
    if (block == "HDEnc4OutputParam")
        return "HDEnc4OutPutParam";
    return block;
}

// Maps a single encoder channel to a part of the block that holds them all, so both names reach
// the same stored bytes. Channel 2 of "MuxScrOneEncParam" is 324 bytes at offset 648 of
// "MuxScrAllEncParam". The result is nullopt both for a name that is no slice and for a channel
// out of range; resolveBlock() tells them apart.
std::optional<ResolvedBlock> resolveSlice(const DeviceConfig &d, const std::string &name, int index)
{
    for (const char *prefix : {"MuxScr", "IPEncMux", "IPEnc"}) {
        if (d.type == prefix && name == std::string(prefix) + "OneEncParam") {
            if (index < 0 || index >= 8)
                return std::nullopt;
            return ResolvedBlock{std::string(prefix) + "AllEncParam", 0, 8 * kEncParamSize, BlockShape::Fixed,
                                 index * kEncParamSize, kEncParamSize};
        }
    }
    if (d.type == "HDEnc4" && name == "HDEnc4EncParam") {
        // This index asks for all four channels at once, 1440 bytes; an index of 0 to 3 selects
        // one channel of 360 bytes.
        if (index == 65535)
            return ResolvedBlock{name, 0, 4 * kHDEnc4ChannelSize, BlockShape::Fixed};
        if (index < 0 || index >= 4)
            return std::nullopt;
        return ResolvedBlock{name, 0, 4 * kHDEnc4ChannelSize, BlockShape::Fixed,
                             index * kHDEnc4ChannelSize, kHDEnc4ChannelSize};
    }
    return std::nullopt;
}

// Numbers start at 1: n = 1 gives "SIM1001" at 192.168.10.11. SimDevice() in the fuzz support
// searches the address range that follows from this.
DeviceConfig makeDevice(int n, const char *type, const char *model, const char *sw, uint32_t capability)
{
    DeviceConfig d;
    d.sn = "SIM" + std::to_string(1000 + n);
    d.ip = "192.168.10." + std::to_string(10 + n);
    d.type = type;
    d.model = model;
    d.hardware = "1.2.0";
    d.software = sw;
    d.capability = capability;
    return d;
}

// Only lengthens; bytes already at or above `size` come back uncut.
QByteArray withPadding(QByteArray bytes, int size, char fill)
{
    if (bytes.size() < size)
        bytes.append(QByteArray(size - int(bytes.size()), fill));
    return bytes;
}

// Port words of the bitrate block per type.
int bitRatePortWords(const DeviceConfig &d)
{
    if (d.type == "NewMux")
        return capabilityByte(d, 0);
    // A MuxScr has 10 port words when the low four capability bits are zero, otherwise 3.
    if (d.type == "MuxScr")
        return (d.capability & 0x0F) == 0 ? 10 : 3;
    if (d.type == "IPEncMux")
        return 2;
    return 8;
}

// An empty result means that the device has no program blocks, and fillMultiplexer() then does
// nothing.
std::string programPrefix(const DeviceConfig &d)
{
    for (const char *p : {"Mux", "NewMux", "MuxScr", "IPEncMux"})
        if (d.type == p)
            return p;
    if (d.type == "IPEnc" && ipEncHasPrograms(d))
        return "IPEnc";
    return {};
}

// Fills the first two input ports with sample programs and leaves the outputs empty. The bitrate
// block starts with one word per port, followed by one per program in the same order as the AllTS
// records. On a Mux that is 30000, 31000 and six zeros, then the programs of port 0 and those of
// port 1.
void fillMultiplexer(const DeviceConfig &d, BlockStore &blocks)
{
    const std::string prefix = programPrefix(d);
    if (prefix.empty())
        return;
    const bool hasInputPsi = d.type != "IPEnc";
    const int inputs = inputPortCount(d);
    const int programsPerPort[] = {3, 2};
    QByteArray allTs;
    LeWriter bitRates;
    std::vector<uint32_t> programRates;
    // Rates in kbit/s, the unit the windows show them in.
    for (int port = 0; port < bitRatePortWords(d); ++port)
        bitRates.u32(port < 2 && port < inputs ? 30000u + 1000u * uint32_t(port) : 0u);
    for (int port = 0; port < 2 && port < inputs; ++port) {
        const SimInput in = makeSimInput(uint16_t(port), programsPerPort[port]);
        allTs.append(allTsRecord(in));
        // Rates fall by 500 within a port: 4000, 3500, 3000. Port 0 asks for the most programs,
        // three, so the subtraction stays far from wrapping.
        for (std::size_t k = 0; k < in.programs.size(); ++k)
            bitRates.u32(4000u - 500u * uint32_t(k));
        // An IPEnc gets its program list and rates but no input tables here.
        if (!hasInputPsi)
            continue;
        blocks[{prefix + "InputPAT", port}] = patSection(in);
        blocks[{prefix + "InputPMT", port}] = pmtSections(in);
        blocks[{prefix + "InputSDT", port}] = sdtSection(in);
        blocks[{prefix + "InputNIT", port}] = nitSection(in);
        blocks[{prefix + "InputCAT", port}] = catSection();
    }
    blocks[{prefix + "AllTS", 0}] = allTs;
    blocks[{prefix + "BitRate", 0}] = bitRates.bytes;
    if (d.type == "NewMux") {
        // Blocks are indexed from 0, while the number passed to emptyOutputTs() starts at 1.
        for (int out = 0; out < outputPortCount(d); ++out)
            blocks[{"NewMuxOneOutputTS", out}] = emptyOutputTs(uint16_t(out + 1));
    } else {
        blocks[{prefix + "OutputTS", 0}] = d.type == "Mux" ? emptyMuxOutputTs(1) : emptyOutputTs(1);
    }
    // Comes last, after the output lists have been stored in the `blocks` it is handed.
    fillOutputPsi(d, prefix, outputPortCount(d), blocks);
}

// The fields are found by position, so the order and widths of the writes are the format. A
// 20-byte head and four channels of 20 bytes make 100, the size addScrambler() declares for this
// block.
QByteArray scrParam()
{
    LeWriter w;
    w.u16(0x0001);          // CA channel 1 used
    w.u16(10);              // crypto period, s
    w.u32(38000);           // output bitrate, kbit/s
    w.u8(0);                // 188-byte packets
    w.zeros(4);             // EMMG mode TCP
    w.u8(1);                // "Input A"
    w.zeros(6);
    for (uint32_t ch = 0; ch < 4; ++ch) {
        // Adding ch << 24 raises the byte that holds the last number of the address, so channel 3
        // gets 192.168.10.203.
        w.u32(0xC80AA8C0u + (ch << 24)); // 192.168.10.200 + ch, first number lowest
        w.u16(uint16_t(5000 + 100 * ch));
        w.u16(uint16_t(5001 + 100 * ch));
        w.u16(uint16_t(0x1F00 + ch));
        w.u16(uint16_t(5002 + 100 * ch));
        w.u32(0x4AD00000u + ch);
        w.u16(uint16_t(1 + ch));
        w.u16(0);
    }
    return w.bytes;
}

void fillScrambler(const DeviceConfig &d, BlockStore &blocks)
{
    const std::string prefix = d.type; // "Scr" or "IPScr"
    // A negative program count is taken as 0 here; the one-byte block stored below keeps the
    // difference between a device without a table and one whose table is empty.
    const SimInput in = makeSimInput(0, std::max(d.programs, 0));
    QByteArray records;
    QByteArray pmt;
    LeWriter rates;
    for (int ts = 0; ts < 8; ++ts)
        rates.u32(ts == 0 ? 38000u : 0u);
    // One bitrate word per program, also beyond the 1000 bytes a load is
    // given: the length reported then still counts every program.
    for (const SimProgram &p : in.programs) {
        records.append(scrProgramRecord(p, 0));
        // Slots of equal size let the PMT of program k start at k * 367.
        pmt.append(withPadding(pmtSection(p), kScrPmtSlot, '\0'));
        // Eight leading words and 242 programs make 250 words, exactly 1000 bytes; from 243
        // programs on the block is longer than a load's buffer.
        rates.u32(4000);
    }
    blocks[{prefix + "ProgHeadIndex", 0}] = records;
    blocks[{kScrNoTableKey, 0}] = QByteArray(1, d.programs < 0 ? '\1' : '\0');
    LeWriter subType;
    subType.u32(d.subType);
    blocks[{kScrSubTypeKey, 0}] = subType.bytes;
    blocks[{prefix + "PMT", 0}] = pmt;
    // CA channel 1 is in use (scrParam): its EMM PID is in the CAT.
    blocks[{prefix + "CAT", 0}] = withPadding(catSection(0x4AD0, 0x1F00), 184, '\0');
    // These names must match the ones specsFor() gives addScrambler(), or the contents would be
    // stored where no lookup finds them.
    blocks[{d.type == "Scr" ? "Scr" : "IPScr", 0}] = scrParam();
    blocks[{d.type == "Scr" ? "BitRate" : "IPScrBitRate", 0}] = rates.bytes;
}

} // namespace

// The position in this list matters: the adjustments after it address devices by vector index,
// which is one less than the number given to makeDevice(). Inserting a device in the middle would
// shift them, as well as the addresses.
std::vector<DeviceConfig> builtInHeadEnd()
{
    std::vector<DeviceConfig> devices = {
        makeDevice(1, "Mux", "SIM-MUX8", "3.1.0", 0),
        makeDevice(2, "NewMux", "SIM-NMUX82", "4.0.2", 0x0208),
        makeDevice(3, "Scr", "SIM-SCR", "2.3.1", 0),
        makeDevice(4, "IPScr", "SIM-IPSCR", "2.3.1", 0),
        makeDevice(5, "Qam", "SIM-QAM", "2.0.5", 0),
        makeDevice(6, "Enc", "SIM-ENC", "2.1.0", 0),
        makeDevice(7, "HDEnc", "SIM-HDENC", "1.4.0", 0),
        makeDevice(8, "HDEnc4", "SIM-HDENC4", "1.1.0", 0),
        makeDevice(9, "MultiEnc", "SIM-MENC", "1.0.8", 10),
        makeDevice(10, "Vek", "SIM-VEK", "1.3.0", 0),
        makeDevice(11, "MuxScr", "SIM-MUXSCR", "3.2.0", 0),
        // Eight encoder channels (bits 0-3) and the TS-over-IP output (0x1000).
        makeDevice(12, "IPEncMux", "SIM-IPENCMUX", "2.2.0", 0x1008),
        makeDevice(13, "IPEnc", "SIM-IPENC", "1.8.0", 0x1008),
        makeDevice(14, "QPSKMod", "SIM-QPSK", "1.0.0", 0),
    };
    // Index 9 is device 10, the Vek. Its first entry is the main slot; slotPresent() reads the
    // others.
    devices[9].cardTypes = {0x80, 0x81, 0x81, 0x81, 0x81, 0x00};
    // Its third and fifth characters give the four-channel encoder its audio formats.
    devices[7].hardware = "1.1.2";
    return devices;
}

// Returns 0 for a type key that is not in the table.
int32_t typeCode(const std::string &typeKey)
{
    static const std::map<std::string, int32_t> codes = {
        {"Mux", 1}, {"Scr", 2}, {"Qam", 3}, {"Enc", 4}, {"MuxScr", 5}, {"QPSKMod", 6}, {"IPEnc", 7},
        {"HDEnc", 8}, {"NewMux", 9}, {"IPEncMux", 10}, {"HDEnc4", 11}, {"MultiEnc", 12}, {"Vek", 13},
        {"IPScr", 14},
    };
    const auto it = codes.find(typeKey);
    return it == codes.end() ? 0 : it->second;
}

// A NewMux takes its count from capability byte 0 if that is 1 to 16, otherwise 8. Types not named
// here return 0, so addPsi() would give them no input tables.
int inputPortCount(const DeviceConfig &d)
{
    if (d.type == "Mux" || d.type == "IPEnc")
        return 8;
    if (d.type == "NewMux") {
        const int ports = capabilityByte(d, 0);
        return ports >= 1 && ports <= 16 ? ports : 8;
    }
    if (d.type == "MuxScr" || d.type == "IPEncMux")
        return 11;
    return 0;
}

bool isScrambler(const DeviceConfig &d)
{
    return d.type == "Scr" || d.type == "IPScr";
}

// Builds the name without checking the type, so it is meaningful only where isScrambler() holds.
std::string scrProgHeadBlock(const DeviceConfig &d)
{
    return d.type + "ProgHeadIndex";
}

// These names have no row in specsFor(), so resolveBlock() refuses them; a caller has to ask here
// as well. A type without an entry has no such block.
bool isParseBlock(const DeviceConfig &d, const std::string &block)
{
    static const std::map<std::string, std::string> parse = {
        {"Mux", "ParseMuxProg"}, {"NewMux", "ParseNewMuxProg"}, {"MuxScr", "ParseMuxScrProg"},
        {"IPEncMux", "ParseIPEncMuxProg"}, {"Scr", "ParseProgHeadIndex"}, {"IPScr", "IPScrParseProgHeadIndex"},
        {"Qam", "ParseSection"},
    };
    const auto it = parse.find(d.type);
    return it != parse.end() && it->second == block;
}

// Covers only slots configured as absent and only the chassis parameter block. A Vek slot that is
// missing because of its card type gives false here, although resolveBlock() refuses it too.
bool slotAbsent(const DeviceConfig &d, const std::string &block, int index)
{
    return configuredAbsent(d, index) && block == d.type + "Param";
}

// Returns nullopt for an unknown name, an index out of range or an empty slot. The size returned
// is the nominal one from the table, not the length of what is stored.
std::optional<ResolvedBlock> resolveBlock(const DeviceConfig &d, const std::string &block, int index)
{
    const std::string name = canonicalName(d, block);
    if (auto slice = resolveSlice(d, name, index))
        return slice;
    // Without this test a bad channel would fall through to the table, where "HDEnc4EncParam" is
    // an unindexed row: channel 7 would then resolve to the whole block.
    if (name == "HDEnc4EncParam" || endsWith(name, "OneEncParam"))
        return std::nullopt; // out-of-range channel
    const std::vector<Spec> specs = specsFor(d);
    const Spec *spec = findSpec(specs, name);
    if (!spec)
        return std::nullopt;
    // Unindexed blocks have a single copy at index 0, so the index asked for is dropped, even a
    // negative one.
    const int stored = spec->maxIndex == 0 ? 0 : index;
    if (stored < 0 || stored > spec->maxIndex || !slotPresent(d, stored))
        return std::nullopt;
    return ResolvedBlock{spec->name, stored, nominalFor(*spec, stored), spec->shape};
}

// The order matters: the zeroed blocks come first, so that the fill functions can overwrite them,
// and a fixed block without a default still exists at its full size.
BlockStore defaultBlocks(const DeviceConfig &d)
{
    BlockStore blocks;
    for (const Spec &spec : specsFor(d)) {
        // Blocks of the other shapes have no set length, so they are absent from the store until a
        // fill function gives them content.
        if (spec.shape != BlockShape::Fixed)
            continue;
        // Runs up to and including maxIndex. The built-in Vek gets blocks 0 to 4, as slot 5 holds
        // no matching card.
        for (int index = 0; index <= spec.maxIndex; ++index)
            if (slotPresent(d, index))
                blocks[{spec.name, index}] = QByteArray(nominalFor(spec, index), '\0');
    }
    fillParameterDefaults(d, blocks);
    fillMultiplexer(d, blocks);
    if (isScrambler(d))
        fillScrambler(d, blocks);
    if (d.type == "Qam")
        blocks[{"Section", 0}] = qamSectionBlock();
    return blocks;
}

std::string padIpForSort(const std::string &ip)
{
    auto pad3 = [](const std::string &part) {
        return part.size() >= 3 ? part : std::string(3 - part.size(), '0') + part;
    };
    std::string rest = ip;
    std::string out;
    for (int step = 0; step < 4; ++step) {
        const std::size_t dot = rest.find('.');
        if (dot == std::string::npos) {
            // The last number has no dot after it, so it is added without one.
            out += pad3(rest);
            continue;
        }
        out += pad3(rest.substr(0, dot)) + ".";
        rest = rest.substr(dot + 1);
    }
    return out;
}

} // namespace netsim
