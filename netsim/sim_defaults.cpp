#include "netsim/sim_defaults.h"

#include "netsim/sim_sections.h"

#include <array>
#include <sstream>

namespace netsim {

namespace {

// Writes little-endian fields at fixed offsets of a block; a field that
// would not fit the block is not written.
class BlockPatch {
public:
    explicit BlockPatch(QByteArray &bytes, int base = 0) : bytes_(bytes), base_(base) {}
    BlockPatch at(int offset) const { return BlockPatch(bytes_, base_ + offset); }
    void u8(int at, uint32_t v) { put(at, v, 1); }
    void u16(int at, uint32_t v) { put(at, v, 2); }
    void u32(int at, uint32_t v) { put(at, v, 4); }
    void text(int at, const std::string &s, int width)
    {
        for (int i = 0; i < width; ++i)
            u8(at + i, i < int(s.size()) ? uint8_t(s[std::size_t(i)]) : 0);
    }
    void mac(int at, const std::array<uint8_t, 6> &m)
    {
        for (int i = 0; i < 6; ++i)
            u8(at + i, m[std::size_t(i)]);
    }

private:
    void put(int at, uint32_t v, int width)
    {
        const int pos = base_ + at;
        if (pos < 0 || pos + width > bytes_.size())
            return;
        for (int i = 0; i < width; ++i)
            bytes_[pos + i] = char((v >> (8 * i)) & 0xFF);
    }

    QByteArray &bytes_;
    int base_;
};

// The device's own network: its address from the configuration, a /24 with
// the gateway at .1, alarms to .2 (where the console runs), a stream
// interface on 192.168.20.x and a locally administered MAC.
struct Network {
    uint32_t host = 0;
    uint32_t mask = 0;
    uint32_t gateway = 0;
    uint32_t alarm = 0;
    uint32_t stream = 0;
    uint32_t streamGateway = 0;
    std::array<uint8_t, 6> hostMac{};
    std::array<uint8_t, 6> streamMac{};
};

uint32_t withLastByte(uint32_t ip, uint8_t last)
{
    return (ip & 0x00FFFFFFu) | (uint32_t(last) << 24);
}

Network networkOf(const DeviceConfig &d)
{
    Network n;
    n.host = ipWord(d.ip);
    if (n.host == 0)
        n.host = ipWord("192.168.10.10");
    n.mask = ipWord("255.255.255.0");
    n.gateway = withLastByte(n.host, 1);
    n.alarm = withLastByte(n.host, 2);
    const uint8_t last = uint8_t(n.host >> 24);
    n.stream = withLastByte(ipWord("192.168.20.0"), last);
    n.streamGateway = ipWord("192.168.20.1");
    n.hostMac = {0x02, 0x4E, 0x53, uint8_t(n.host >> 8), uint8_t(n.host >> 16), last};
    n.streamMac = n.hostMac;
    n.streamMac[0] = 0x06;
    return n;
}

uint32_t multicast(int n)
{
    return ipWord("239.1.1." + std::to_string(n));
}

constexpr uint32_t kMuxBitrate = 38000;   // kbit/s
constexpr uint32_t kDestPort = 1234;
constexpr uint32_t kSourcePort = 1235;

// PIDs of encoder channel c: PMT, then video (also PCR), then audio.
uint16_t pmtPid(int c) { return uint16_t(0x100 + 0x10 * c); }
uint16_t videoPid(int c) { return uint16_t(pmtPid(c) + 1); }
uint16_t audioPid(int c) { return uint16_t(pmtPid(c) + 2); }

std::string serviceName(const char *kind, int c) { return std::string(kind) + " " + std::to_string(c + 1); }

// Output parameters shared by the multiplexers: bitrate, packet length,
// PSI/SI enables and insertion intervals (1-5 = 100-500 ms).
void muxOutput(BlockPatch p, int intervalsAt)
{
    p.u32(0, kMuxBitrate);
    p.u8(4, 0);          // 188-byte packets
    p.u8(6, 0x0F);       // PAT, PMT, NIT, SDT inserted
    p.u8(intervalsAt + 0, 1);   // PAT 100 ms
    p.u8(intervalsAt + 1, 2);   // PMT 200 ms
    p.u8(intervalsAt + 2, 5);   // NIT 500 ms
    p.u8(intervalsAt + 3, 5);   // SDT 500 ms
}

// Host group of the IP devices and encoders: address, mask, gateway, alarm
// address, MAC (byte arrays in text order, the same as the little-endian words).
void hostGroup(BlockPatch p, const Network &n)
{
    p.u32(0, n.host);
    p.u32(4, n.mask);
    p.u32(8, n.gateway);
    p.u32(12, n.alarm);
    p.mac(16, n.hostMac);
}

// The 320-byte modulator block ("Qam", "MuxScrQamParam").
void qamParam(BlockPatch p)
{
    p.u16(2, 1);         // ASI input 1 installed
    p.u16(4, 1);         // ASI input 2 installed
    p.u16(6, 0);         // no DS3 input
    p.u16(8, 4);         // ASI output 1 carries the QAM stream
    p.u16(10, 1);        // ASI output 2 loops ASI input 1
    p.u16(12, 0);        // no DS3 output
    p.u16(14, 0);        // free IF frequency
    p.u32(16, 36000);    // IF, kHz (5000~70000)
    p.u32(20, 950);      // IF level 95.0 dBuV (90~99.5)
    p.u32(24, 4740);     // RF 474.0 MHz (50~860)
    p.u32(28, 1100);     // RF level 110.0 dBuV (105~118)
    p.u16(32, 6875);     // symbol rate, kS/s (1000~7000)
    p.u16(34, 6);        // 64 QAM
    p.u16(36, 1);        // "Annex A/C" ("ASI1" on old software)
    p.u16(38, 1);        // roll-off 15%
    p.u16(40, 0);        // interleaver 12x17
}

// One 324-byte SD encoder channel record, inside the ranges of every window
// that edits it (system 2000~6500, video 1500~6000, video + audio <= system).
void encChannel(BlockPatch p, int c)
{
    p.u16(2, 0);         // resolution D1
    p.u16(4, 0);         // video input CVBS1
    p.u16(6, 0);         // PAL
    p.u32(8, 3000);      // video bitrate, kbit/s
    for (int at : {12, 14, 16, 18})
        p.u16(at, 50);   // brightness, contrast, saturation, hue
    p.u16(20, 1);        // audio input "Analog"
    p.u16(22, 50);       // audio volume
    p.u16(24, 2);        // 48 kHz
    p.u16(26, 192);      // audio bitrate, kbit/s
    p.u16(28, 1);        // Layer II
    p.u16(30, 0);        // stereo
    p.u32(32, 4000);     // system bitrate, kbit/s
    p.u16(36, pmtPid(c));
    p.u16(38, videoPid(c));
    p.u16(40, audioPid(c));
    p.u16(42, videoPid(c));   // PCR on the video PID
    p.u16(44, 0);        // CBR
    p.u16(46, 1);        // 188-byte packets
    p.text(48, serviceName("Encoder", c), 40);
    p.text(88, "Netsim", 40);
    p.u16(128, 1);       // TS ID
    p.u16(130, uint16_t(c + 1));   // service ID
}

// The 44-byte TS-over-IP block of the SD and HD encoders.
void encIpParam(BlockPatch p, const Network &n)
{
    p.u32(0, n.stream);
    p.u32(4, n.mask);
    p.u32(8, n.streamGateway);
    p.mac(16, n.streamMac);
    p.u16(22, 1);        // IGMP enabled
    p.u8(24, 0);         // UDP
    p.u32(32, multicast(1));
    p.u16(36, kDestPort);
    p.u8(40, 4);         // Pro-MPEG FEC column offset (4~16)
    p.u8(41, 4);         // Pro-MPEG FEC column NA (4~16)
}

// The 184-byte TS-over-IP block of the IP encoders: stream interface, then
// per output 1-8 protocol, destination and ports.
void tsOverIpParam(BlockPatch p, const Network &n)
{
    p.u32(0, n.stream);
    p.u32(4, n.mask);
    p.u32(8, n.streamGateway);
    p.mac(16, n.streamMac);
    for (int k = 0; k < 8; ++k) {
        p.u8(24 + k, 0); // UDP
        p.u32(104 + 4 * k, multicast(k + 1));
        p.u16(136 + 2 * k, kDestPort);
        p.u16(152 + 2 * k, kSourcePort);
    }
}

// One HD encoder channel's fields (the four-channel encoder keeps them at
// other offsets): average 8000, max 10000, min 4000 kbit/s; system 12000.
void hdEncParam(BlockPatch p, const Network &n)
{
    p.u16(2, 4);         // video input SDI
    p.u16(4, 2);         // 1920x1080 50i (shown only)
    p.u16(6, 0);         // CBR
    p.u16(8, 8000);      // average (1000~20000)
    p.u16(10, 10000);    // maximum (2000~20000)
    p.u16(12, 4000);     // minimum (1000~20000)
    p.u8(14, 0);         // GOP IBBP
    p.u16(22, 1);        // audio input "Analog"
    p.u16(24, 2);        // gain 0 dB
    p.u16(28, 192);      // audio bitrate, kbit/s
    p.u16(30, 4);        // MPEG-1 Layer II
    p.u32(32, 12000);    // system bitrate (2000~30000)
    p.u16(36, pmtPid(0));
    p.u16(38, videoPid(0));
    p.u16(40, audioPid(0));
    p.u16(42, videoPid(0));
    p.text(44, "HD Encoder", 40);
    p.text(84, "Netsim", 40);
    p.u16(124, 1);       // TS ID
    p.u16(126, 1);       // service ID
    p.u16(128, 1);       // 188-byte packets
    hostGroup(p.at(208), n);
}

// One 360-byte channel of the four-channel HD encoder.
void hdEnc4Channel(BlockPatch p, int c)
{
    p.u8(1, 1);          // channel enabled
    p.u16(2, 4);         // SDI
    p.u16(4, 2);         // 1920x1080 50i
    p.u16(6, 0);         // CBR
    p.u16(8, 0);         // GOP IBBP
    p.u16(10, 8000);
    p.u16(12, 10000);
    p.u16(14, 4000);
    p.u16(16, 3);        // audio "SDI" (every channel's list has it)
    p.u16(18, 192);
    p.u16(20, 4);        // MPEG-1 Layer II
    p.u16(22, 2);        // gain 0 dB
    p.u16(24, pmtPid(c));
    p.u16(26, videoPid(c));   // PCR
    p.u16(28, videoPid(c));
    p.u16(30, audioPid(c));
    p.u16(32, uint16_t(c + 1));   // service ID
    p.u16(34, 1);        // TS ID
    p.u16(36, 1);        // 188-byte packets
    p.text(40, serviceName("HD Encoder", c), 40);
    p.text(80, "Netsim", 40);
}

// Where a TS-over-IP output record keeps its destination, port and the three
// bytes after them; the rest of the head is the same in every record.
struct IpOutputLayout {
    int destination;
    int destinationPort;
    int tail;
};
constexpr IpOutputLayout kStreamOutput{24, 28, 36};  // 40- and 80-byte records
constexpr IpOutputLayout kVekOutput{28, 32, 44};     // 48-byte records

// Output k sends `source` over UDP on the stream network to the k-th group.
void ipOutput(BlockPatch p, const Network &n, uint8_t source, int k, IpOutputLayout layout)
{
    p.u8(1, source);
    p.u8(2, 0);          // UDP
    p.u32(4, n.stream);
    p.u32(8, n.mask);
    p.u32(12, n.streamGateway);
    p.u16(16, kSourcePort);
    p.u32(layout.destination, multicast(k + 1));
    p.u16(layout.destinationPort, kDestPort);
    p.u8(layout.tail, 4);
    p.u8(layout.tail + 1, 4);
    p.u8(layout.tail + 2, 1);  // IGMP enabled
}

// One 80-byte IP output of the four-channel HD encoder: output k (0-4) sends
// encoder k + 1, the last one the multiplex.
void hdEnc4IpOutput(BlockPatch p, const Network &n, int k)
{
    ipOutput(p, n, uint8_t(k + 1), k, kStreamOutput);
}

void hdEnc4Output(BlockPatch p, const Network &n)
{
    p.u16(0, 1);         // TS ID
    p.u16(2, 1);         // 188-byte packets
    p.u16(4, 20000);     // output bitrate, kbit/s (2000~99000 in a 16-bit field)
    p.u8(6, 0x0F);       // all four encoders in the multiplex
    p.u32(8, n.alarm);   // trap address
    p.u32(32, n.host);
    p.u32(36, n.mask);
    p.u32(40, n.gateway);
    p.mac(48, n.hostMac);
}

// One scrambler CA channel (24 bytes) of the multiplexer-scrambler.
void scrChannel(BlockPatch p, int ch)
{
    p.u32(0, ipWord("192.168.10.200") + (uint32_t(ch) << 24)); // ECMG
    p.u16(4, uint16_t(5000 + 100 * ch));     // ECMG port (1~65535)
    p.u16(6, 0);                             // EMMG over TCP
    p.u16(8, uint16_t(5001 + 100 * ch));     // EMMG TCP port
    p.u16(10, uint16_t(5002 + 100 * ch));    // EMMG UDP port
    p.u16(12, uint16_t(0x1F00 + ch));        // EMM PID (32~8191)
    p.u16(14, uint16_t(0x0B00 + ch));        // CAS ID
    p.u16(16, 1);                            // sub CAS ID
    p.u16(18, uint16_t(1 + ch));             // ECM channel ID (1~9999)
    p.u16(20, 100);                          // EMM bandwidth, shown only
}

// One 40-byte TS-over-IP output of the SD encoder chassis.
void chassisIpOutput(BlockPatch p, const Network &n, int k, uint8_t source)
{
    ipOutput(p, n, source, k, kStreamOutput);
}

bool slotFitted(const BlockStore &blocks, const std::string &name, int slot)
{
    return blocks.count({name, slot}) != 0;
}

// The HD encoder chassis's main block: host group, the two ASI outputs
// (the multiplex) and the eleven 48-byte TS-over-IP outputs from 240.
void vekMain(BlockPatch p, const Network &n, const BlockStore &blocks)
{
    p.u32(8, n.host);
    p.u32(12, n.mask);
    p.u32(16, n.gateway);
    p.mac(20, n.hostMac);
    p.u32(28, n.alarm);          // trap address
    for (int out = 0; out < 2; ++out) {
        BlockPatch asi = p.at(32 + 104 * out);
        asi.u32(0, kMuxBitrate); // 2000~99000
        asi.u8(5, 10);           // the multiplex
        asi.u16(6, uint16_t(out + 1));
    }
    for (int k = 0; k < 11; ++k) {
        const int slot = k / 2 + 1;
        const bool fitted = k == 10 || slotFitted(blocks, "VekParam", slot);
        ipOutput(p.at(240 + 48 * k), n, fitted ? uint8_t(k + 1) : 0, k, kVekOutput);
    }
}

// A slot of the HD encoder chassis: its two channels at 8 and 128, inside
// the ranges the slot pages check.
void vekSlot(BlockPatch p, int slot)
{
    for (int ab = 0; ab < 2; ++ab) {
        const int c = 2 * (slot - 1) + ab;
        BlockPatch ch = p.at(ab == 0 ? 8 : 128);
        ch.u32(4, 12000);                       // system bitrate (1000~99000)
        ch.u16(8, pmtPid(c));
        ch.u16(10, videoPid(c));                // PCR
        ch.u16(12, videoPid(c));
        ch.u16(14, audioPid(c));
        ch.u16(16, 0);                          // CBR
        ch.u16(18, 1);                          // TS ID
        ch.u16(20, uint16_t(c + 1));            // service ID
        ch.text(22, serviceName("HD Encoder", c), 40);
        ch.text(62, "Netsim", 40);
        ch.u16(102, 2);                         // 1920x1080 50i
        ch.u16(106, 0);                         // GOP IBBP
        ch.u16(108, 8000);                      // average (1000~20000)
        ch.u16(110, 10000);                     // maximum (2000~25000)
        ch.u16(112, 4000);                      // minimum (1000~20000)
        ch.u16(114, 192);                       // audio bitrate, kbit/s
        ch.u16(116, 2);                         // gain 0 dB
        ch.u16(118, 4);                         // MPEG-1 Layer II
    }
}


void multiEncMain(BlockPatch p, const Network &n, const BlockStore &blocks)
{
    p.u32(4, n.host);
    p.u32(8, n.mask);
    p.u32(12, n.gateway);
    p.u32(16, n.alarm);          // trap address
    p.mac(20, n.hostMac);
    for (int out = 0; out < 2; ++out) {
        BlockPatch asi = p.at(28 + 88 * out);
        asi.u32(0, kMuxBitrate); // 2000~99000
        asi.u8(5, 10);           // the multiplex
        asi.u16(6, uint16_t(out + 1));
        for (int slot = 1; slot <= 5; ++slot)
            if (slotFitted(blocks, "MultiEncParam", slot))
                for (int pos = 0; pos < 2; ++pos)
                    asi.u32(8 + 16 * (slot - 1) + 4 * pos, 1);
    }
    for (int k = 0; k < 11; ++k) {
        const int slot = k / 2 + 1;
        const bool fitted = k == 10 || slotFitted(blocks, "MultiEncParam", slot);
        chassisIpOutput(p.at(204 + 40 * k), n, k, fitted ? uint8_t(k + 1) : 0);
    }
}

// A chassis slot: channel A's value, then B's (pairs), as the SD chassis keeps them.
void multiEncSlot(BlockPatch p, int slot)
{
    for (int ab = 0; ab < 2; ++ab) {
        const int c = 2 * (slot - 1) + ab;
        p.u32(4 + 4 * ab, 4000);               // system bitrate (2000~99000)
        p.u16(12 + 2 * ab, pmtPid(c));
        p.u16(16 + 2 * ab, videoPid(c));
        p.u16(20 + 2 * ab, audioPid(c));
        p.u16(24 + 2 * ab, videoPid(c));       // PCR
        p.u16(28 + 2 * ab, 0);                 // CBR
        p.u16(32 + 2 * ab, 1);                 // TS ID
        p.u16(36 + 2 * ab, uint16_t(c + 1));   // service ID
        p.text(40 + 40 * ab, serviceName("Encoder", c), 40);
        p.text(120 + 40 * ab, "Netsim", 40);
        p.u32(200 + 4 * ab, 3000);             // video bitrate (1500~15000)
        p.u16(208 + 2 * ab, 0);                // D1
        p.u16(212 + 2 * ab, 0);                // PAL
        for (int at : {216, 220, 224, 228})
            p.u16(at + 2 * ab, 50);
        p.u16(232 + 2 * ab, 192);              // audio bitrate
        p.u16(236 + 2 * ab, 2);                // 48 kHz
        p.u16(240 + 2 * ab, 1);                // Layer II
        p.u16(244 + 2 * ab, 0);                // stereo
        p.u16(248 + 2 * ab, 0);                // gain 0 dB
    }
}

void fill(BlockStore &blocks, const std::string &name, int index, const auto &filler)
{
    const auto it = blocks.find({name, index});
    if (it != blocks.end())
        filler(BlockPatch(it->second));
}

// `audioInput`: the code of the channel pages' first audio input ("Analog"
// is 1; the IP encoder-multiplexer's SDI audio pairs start at 2).
void fillAllEnc(BlockStore &blocks, const std::string &name, uint16_t audioInput = 1)
{
    fill(blocks, name, 0, [audioInput](BlockPatch p) {
        for (int c = 0; c < 8; ++c) {
            encChannel(p.at(324 * c), c);
            p.at(324 * c).u16(20, audioInput);
        }
    });
}

} // namespace

uint32_t ipWord(const std::string &dotted)
{
    std::istringstream in(dotted);
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
        int part = -1;
        char dot = '.';
        if (i > 0 && !(in >> dot))
            return 0;
        if (dot != '.' || !(in >> part) || part < 0 || part > 255)
            return 0;
        word |= uint32_t(part) << (8 * i);
    }
    char extra = 0;
    return (in >> extra) ? 0 : word;
}

void fillParameterDefaults(const DeviceConfig &d, BlockStore &blocks)
{
    const Network n = networkOf(d);
    const std::string &t = d.type;
    if (t == "Qam") {
        fill(blocks, "Qam", 0, [](BlockPatch p) { qamParam(p); });
    } else if (t == "Mux") {
        fill(blocks, "MuxParam", 0, [](BlockPatch p) { muxOutput(p, 7); p.u8(5, 0); });
    } else if (t == "NewMux") {
        fill(blocks, "NewMuxParam", 0, [&](BlockPatch p) {
            const int ports = blocks.at({"NewMuxParam", 0}).size() >= 368 ? 4 : 2;
            for (int port = 0; port < ports; ++port)
                muxOutput(p.at(68 * port), 8);
        });
    } else if (t == "MuxScr") {
        fill(blocks, "MuxScrParam", 0, [](BlockPatch p) {
            muxOutput(p, 8);
            p.u8(5, 0);          // "TS"
            p.u16(16, 0x0001);   // CA channel 1 in use
            p.u16(18, 10);       // crypto period, s (5~3600)
            scrChannel(p.at(20), 0);
            scrChannel(p.at(44), 1);
        });
        fill(blocks, "MuxScrQamParam", 0, [](BlockPatch p) { qamParam(p); });
        fillAllEnc(blocks, "MuxScrAllEncParam");
    } else if (t == "IPEncMux") {
        fill(blocks, "IPEncMuxParam", 0, [&](BlockPatch p) {
            muxOutput(p, 8);     // bitrate 1000~160000
            p.u8(5, 0);
            hostGroup(p.at(68), n);
        });
        fill(blocks, "IPEncMuxIPParam", 0, [&](BlockPatch p) { tsOverIpParam(p, n); });
        fillAllEnc(blocks, "IPEncMuxAllEncParam", 2);   // "SDI CH1&2"
    } else if (t == "IPEnc") {
        fill(blocks, "IPEncParam", 0, [&](BlockPatch p) {
            p.u32(0, kMuxBitrate);   // 1000~70000
            p.u8(4, 0);
            hostGroup(p.at(68), n);
        });
        fill(blocks, "IPEncIPParam", 0, [&](BlockPatch p) { tsOverIpParam(p, n); });
        fillAllEnc(blocks, "IPEncAllEncParam");
    } else if (t == "IPScr") {
        fill(blocks, "IPScrIPParam", 0, [&](BlockPatch p) {
            p.u32(0, n.host);
            p.u32(4, n.mask);
            p.u32(8, n.gateway);
            p.u8(18, 0);                      // receive over UDP
            p.u32(24, ipWord("239.1.2.1"));   // receive group
            p.u16(28, kDestPort);
            p.u8(36, 1);                      // sending enabled
            p.u8(37, 0);                      // UDP
            p.u16(38, kSourcePort);
            p.u32(40, multicast(1));
            p.u16(44, kDestPort);
        });
        fill(blocks, "IPScrHostIPParam", 0, [&](BlockPatch p) {
            p.u32(0, n.host);
            p.u32(4, n.mask);
            p.u32(8, n.gateway);
        });
    } else if (t == "Enc") {
        fill(blocks, "Enc", 0, [&](BlockPatch p) {
            encChannel(p, 0);
            hostGroup(p.at(300), n);
        });
        fill(blocks, "EncIPParam", 0, [&](BlockPatch p) { encIpParam(p, n); });
    } else if (t == "HDEnc") {
        fill(blocks, "HDEncParam", 0, [&](BlockPatch p) { hdEncParam(p, n); });
        fill(blocks, "HDEncIPParam", 0, [&](BlockPatch p) { encIpParam(p, n); });
    } else if (t == "HDEnc4") {
        fill(blocks, "HDEnc4EncParam", 0, [](BlockPatch p) {
            for (int c = 0; c < 4; ++c)
                hdEnc4Channel(p.at(360 * c), c);
        });
        fill(blocks, "HDEnc4IPParam", 0, [&](BlockPatch p) {
            for (int k = 0; k < 5; ++k)
                hdEnc4IpOutput(p.at(80 * k), n, k);
        });
        fill(blocks, "HDEnc4OutPutParam", 0, [&](BlockPatch p) { hdEnc4Output(p, n); });
    } else if (t == "MultiEnc") {
        fill(blocks, "MultiEncParam", 0, [&](BlockPatch p) { multiEncMain(p, n, blocks); });
        for (int slot = 1; slot <= 5; ++slot)
            fill(blocks, "MultiEncParam", slot, [slot](BlockPatch p) { multiEncSlot(p, slot); });
    } else if (t == "Vek") {
        fill(blocks, "VekParam", 0, [&](BlockPatch p) { vekMain(p, n, blocks); });
        for (int slot = 1; slot <= 5; ++slot)
            fill(blocks, "VekParam", slot, [slot](BlockPatch p) { vekSlot(p, slot); });
    }
}

void fillOutputPsi(const DeviceConfig &d, const std::string &prefix, int outputs, BlockStore &blocks)
{
    for (int out = 0; out < outputs; ++out) {
        SimInput none;
        none.tsid = uint16_t(out + 1);
        none.networkName = "Netsim Network";
        // A fitted scrambler (CA channel 1 in use, scrChannel) has its EMM PID in the CAT.
        const bool scrambler = d.type == "MuxScr" && (d.capability & 0xF0) != 0;
        blocks[{prefix + "OutputCAT", out}] = scrambler ? catSection(0x0B00, 0x1F00) : catSection();
        blocks[{prefix + "OutputSDT", out}] = sdtSection(none);
        blocks[{prefix + "OutputNIT", out}] = nitSection(none);
    }
    if (d.type == "Mux") {
        // The old multiplexer window also reads these under their short names.
        blocks[{"OutputCAT", 0}] = blocks[{"MuxOutputCAT", 0}];
        blocks[{"OutputSDT", 0}] = blocks[{"MuxOutputSDT", 0}];
    }
}

QByteArray qamSectionBlock()
{
    // In the order the console writes the block: NIT, SDT, CAT, PAT, PMTs.
    const SimInput in = makeSimInput(0, 3);
    return nitSection(in) + sdtSection(in) + catSection() + patSection(in) + pmtSections(in);
}

} // namespace netsim
