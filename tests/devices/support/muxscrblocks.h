// The multiplexer-scrambler family's device blocks decoded on the test's
// side, from their layouts alone (none of the console's codecs): the
// parameter block with its two CA channel records, the access-criteria
// records, the lookup table, the encoder and modulator blocks, the output
// program block and the PSI sections. Each decoder gives the block as a
// list of named fields, so that two blocks compare field by field and a
// difference names its field.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace muxscrblocks {

// (name, value) in block order; a value is the field's bytes or number as text.
using Fields = std::vector<std::pair<QString, QString>>;

// Bounds-checked little-endian access to a block: a read outside it gives 0 or an empty array
// instead of failing. A decoder therefore has to test has() or the block's size first, or a cut
// block would pass for one full of zeros. be16 is the big-endian read the PSI sections need.
class Reader {
public:
    explicit Reader(const QByteArray &b) : m_b(b) {}
    bool has(int at, int n) const { return at >= 0 && n >= 0 && at + n <= m_b.size(); }
    unsigned u8(int at) const { return has(at, 1) ? quint8(m_b[at]) : 0u; }
    unsigned u16(int at) const { return u8(at) | u8(at + 1) << 8; }
    unsigned be16(int at) const { return u8(at) << 8 | u8(at + 1); }
    unsigned u32(int at) const { return u16(at) | u16(at + 2) << 16; }
    QByteArray bytes(int at, int n) const { return has(at, n) ? m_b.mid(at, n) : QByteArray(); }

private:
    // Held by reference and not copied, so the byte array must outlive the Reader.
    const QByteArray &m_b;
};

inline void Add(Fields &f, const QString &name, unsigned v) { f.emplace_back(name, QString::number(v)); }
// Hex keeps zeros and unprintable bytes visible in the text, two characters to a byte.
inline void AddBytes(Fields &f, const QString &name, const QByteArray &v)
{
    f.emplace_back(name, QString::fromLatin1(v.toHex()));
}

// The first field that differs (or that one list lacks), empty when none.
inline QString FieldDiff(const Fields &a, const Fields &b)
{
    // Runs to the longer list's end, so a surplus field at the tail counts as a difference, shown
    // against "(none)".
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const QString an = i < a.size() ? a[i].first : QStringLiteral("(none)");
        const QString bn = i < b.size() ? b[i].first : QStringLiteral("(none)");
        const QString av = i < a.size() ? a[i].second : QString();
        const QString bv = i < b.size() ? b[i].second : QString();
        // Names are compared as well as values, so lists that fall out of step are told at the
        // first field that shifted. The comparison takes the whole values; only the message cuts
        // them to 64 characters, which is 32 bytes of hex.
        if (an != bn || av != bv)
            return QStringLiteral("%1 = %2 / %3 = %4").arg(an, av.left(64), bn, bv.left(64));
    }
    return {};
}

// A field's value by name, or nothing.
inline std::optional<QString> Field(const Fields &f, const QString &name)
{
    for (const auto &[n, v] : f)
        if (n == name)
            return v;
    return std::nullopt;
}

// ---- parameter block, 68 bytes ----

inline constexpr int ParamSize = 68;
// The IP encoder-multiplexer's output and host block starts with the same
// head: byte 6 holds the table enables (bit 2 NIT, bit 3 SDT) there too.
inline constexpr int IPEncMuxParamSize = 92;
inline constexpr int EnablesAt = 6;
// Channels count from 1: channel 1 starts at 20 and channel 2 at 44, whose 24 bytes end at 68, the
// size of the block.
inline constexpr int ChannelAt(int channel) { return 20 + 24 * (channel - 1); }

// Reads without checks of its own and relies on ParamFields having verified the block's size. The
// reads cover all 24 bytes of the record, the reserved word included, so a change anywhere in it
// shows.
inline void ChannelFields(Fields &f, const Reader &r, int channel)
{
    const int at = ChannelAt(channel);
    const QString c = QStringLiteral("ch%1.").arg(channel);
    Add(f, c + "ecmgIp", r.u32(at));
    Add(f, c + "ecmgPort", r.u16(at + 4));
    Add(f, c + "emmgMode", r.u16(at + 6));
    Add(f, c + "emmgTcpPort", r.u16(at + 8));
    Add(f, c + "emmgUdpPort", r.u16(at + 10));
    Add(f, c + "emmPid", r.u16(at + 12));
    Add(f, c + "casId", r.u16(at + 14));
    Add(f, c + "subCasId", r.u16(at + 16));
    Add(f, c + "ecmChannelId", r.u16(at + 18));
    Add(f, c + "emmBandwidth", r.u16(at + 20));
    Add(f, c + "reserved", r.u16(at + 22));
}

inline std::optional<Fields> ParamFields(const QByteArray &b)
{
    // The size must match exactly, so the 92-byte block with the same head is refused here.
    if (b.size() != ParamSize)
        return std::nullopt;
    const Reader r(b);
    Fields f;
    Add(f, "bitrate", r.u32(0));
    Add(f, "packetLength", r.u8(4));
    Add(f, "outputMode", r.u8(5));
    Add(f, "enables", r.u8(6));
    Add(f, "reserved7", r.u8(7));
    for (int t = 0; t < 4; ++t)
        Add(f, QStringLiteral("interval%1").arg(t), r.u8(8 + t));
    // Reserved bytes are listed like the others, so that a stray write into them shows up in
    // FieldDiff.
    AddBytes(f, "reserved12", r.bytes(12, 4));
    Add(f, "channelUse", r.u16(16));
    Add(f, "period", r.u16(18));
    ChannelFields(f, r, 1);
    ChannelFields(f, r, 2);
    return f;
}

// ---- access-criteria list, 280-byte records ----

inline constexpr int ACRecord = 280;

inline std::optional<Fields> ACFields(const QByteArray &b)
{
    // An empty block passes and gives an empty list, which is different from the nullopt of a
    // block that does not divide into records.
    if (b.size() % ACRecord != 0)
        return std::nullopt;
    const Reader r(b);
    Fields f;
    for (int e = 0; e * ACRecord < b.size(); ++e) {
        const int at = e * ACRecord;
        const QString p = QStringLiteral("ac%1.").arg(e);
        const QByteArray index = r.bytes(at, 22);
        // The index ends at its first zero byte, or fills all 22 bytes when there is none. What
        // follows, the terminator included, goes into indexPadding, so leftovers behind a short
        // index are compared too.
        const int zero = int(index.indexOf('\0'));
        f.emplace_back(p + "index", QString::fromLatin1(zero < 0 ? index : index.left(zero)));
        AddBytes(f, p + "indexPadding", zero < 0 ? QByteArray() : index.mid(zero));
        const unsigned length = r.u16(at + 22);
        Add(f, p + "length", length);
        // The data area is 256 bytes (24 + 256 = 280). A larger length would read on into the next
        // record, so the whole list is refused.
        if (length > 256)
            return std::nullopt;
        AddBytes(f, p + "data", r.bytes(at + 24, int(length)));
        // The rest of the data area: with a length of 16 it starts 40 bytes into the record and
        // runs for 240.
        AddBytes(f, p + "dataPadding", r.bytes(at + 24 + int(length), 256 - int(length)));
    }
    return f;
}

// A record as a new grid row writes it: the index and data, the rest zero.
inline QByteArray ACRecordOf(const QByteArray &index, const QByteArray &data)
{
    // The caller must keep the index within 22 bytes and the data within 256: a longer index would
    // be overwritten by the length, and longer data would grow the record. The length is stored
    // low byte first, so 256 becomes 00 01.
    QByteArray out(ACRecord, '\0');
    out.replace(0, int(index.size()), index);
    out[22] = char(data.size() & 0xFF);
    out[23] = char(data.size() >> 8);
    out.replace(24, int(data.size()), data);
    return out;
}

// ---- lookup table, 6-byte entries ----

inline std::optional<Fields> LutFields(const QByteArray &b)
{
    if (b.size() % 6 != 0)
        return std::nullopt;
    const Reader r(b);
    Fields f;
    for (int e = 0; e * 6 < b.size(); ++e) {
        const QString p = QStringLiteral("lut%1.").arg(e);
        Add(f, p + "port", r.u8(6 * e));
        Add(f, p + "unused", r.u8(6 * e + 1));
        Add(f, p + "inputPid", r.u16(6 * e + 2));
        Add(f, p + "outputPid", r.u16(6 * e + 4));
    }
    return f;
}

// The inverse of LutFields for one entry, with byte 1 left zero. Port 2, input PID 0x0123 and
// output PID 0x0100 give 02 00 23 01 00 01. The port has one byte, so it must stay below 256.
inline QByteArray LutEntryOf(unsigned port, unsigned inputPid, unsigned outputPid)
{
    QByteArray e(6, '\0');
    e[0] = char(port);
    e[2] = char(inputPid & 0xFF);
    e[3] = char(inputPid >> 8);
    e[4] = char(outputPid & 0xFF);
    e[5] = char(outputPid >> 8);
    return e;
}

// ---- encoder block (eight 324-byte channel records) and modulator block (320) ----

inline std::optional<Fields> RecordFields(const QByteArray &b, int recordSize, const char *what)
{
    // An empty block is refused here, unlike in the access-criteria and lookup lists, where it
    // stands for no entries.
    if (b.isEmpty() || b.size() % recordSize != 0)
        return std::nullopt;
    Fields f;
    // One field for every two bytes, named by record and offset: with 324-byte records, offset 326
    // becomes record 1, byte 2. A difference is thus located without the record's layout being
    // known.
    for (int at = 0; at < b.size(); at += 2)
        f.emplace_back(QStringLiteral("%1%2.byte%3").arg(QLatin1String(what)).arg(at / recordSize).arg(at % recordSize),
                       QString::fromLatin1(b.mid(at, 2).toHex()));
    return f;
}

// ---- output program block ----

struct OutputSlot {
    unsigned inputPort = 0, inputProgram = 0, outputProgram = 0, pmtPid = 0, inputPcr = 0, outputPcr = 0;
    unsigned scrambleMode = 0, ac[2]{}, ecm[2]{};
    // DecodeOutput fills this by position, so the order of the members must match its initializer.
    struct Pid {
        unsigned inputPort, inputPid, streamType, outputPid, scrambled, ac[2], ecm[2];
    };
    std::vector<Pid> pids;
};
struct OutputEmm {
    unsigned inputPort, inputPid, outputPid;
};
// The same block in two forms: fields for comparing everything byte for byte, programs and emms
// for checks that need the numbers themselves.
struct OutputBlock {
    Fields fields;
    std::vector<OutputSlot> programs;
    std::vector<OutputEmm> emms;
};

// Walks the block with one running offset: a 6-byte head, then slots of variable length, then the
// EMM list. An empty block gives an empty result, while one that ends inside an entry gives
// nullopt.
inline std::optional<OutputBlock> DecodeOutput(const QByteArray &b)
{
    OutputBlock o;
    if (b.isEmpty())
        return o;
    const Reader r(b);
    if (!r.has(0, 6))
        return std::nullopt;
    Add(o.fields, "length", r.u16(0));
    Add(o.fields, "tsid", r.u16(2));
    const unsigned count = r.u16(4);
    Add(o.fields, "count", count);
    int at = 6;
    for (unsigned s = 0; s < count; ++s) {
        // The count comes from the block itself, so each slot's fixed part is checked before it is
        // read.
        if (!r.has(at, 108))
            return std::nullopt;
        const QString p = QStringLiteral("slot%1.").arg(s);
        OutputSlot slot;
        slot.inputPort = r.u16(at + 2);
        slot.inputProgram = r.u16(at + 4);
        slot.outputProgram = r.u16(at + 6);
        slot.pmtPid = r.u16(at + 8);
        slot.inputPcr = r.u16(at + 10);
        slot.outputPcr = r.u16(at + 12);
        slot.scrambleMode = r.u16(at + 96);
        slot.ac[0] = r.u8(at + 100);
        slot.ac[1] = r.u8(at + 101);
        slot.ecm[0] = r.u16(at + 102);
        slot.ecm[1] = r.u16(at + 104);
        const unsigned pids = r.u16(at + 106);
        const char *words[] = {"length", "inputPort", "inputProgram", "outputProgram", "pmtPid", "inputPcr", "outputPcr",
                               "serviceType"};
        // The slot's length word is only listed here; the step to the next slot is worked out from
        // the PID count.
        for (int w = 0; w < 8; ++w)
            Add(o.fields, p + QLatin1String(words[w]), r.u16(at + 2 * w));
        AddBytes(o.fields, p + "serviceName", r.bytes(at + 16, 40));
        AddBytes(o.fields, p + "providerName", r.bytes(at + 56, 40));
        Add(o.fields, p + "scrambleMode", slot.scrambleMode);
        Add(o.fields, p + "spare", r.u16(at + 98));
        Add(o.fields, p + "ac1", slot.ac[0]);
        Add(o.fields, p + "ac2", slot.ac[1]);
        Add(o.fields, p + "ecm1", slot.ecm[0]);
        Add(o.fields, p + "ecm2", slot.ecm[1]);
        Add(o.fields, p + "pidCount", pids);
        // Tested before any entry is read: at most 80 PIDs, and all of their 18-byte entries must
        // lie inside the block.
        if (pids > 80 || !r.has(at + 108, int(18 * pids)))
            return std::nullopt;
        for (unsigned e = 0; e < pids; ++e) {
            const int pa = at + 108 + 18 * int(e);
            const QString q = p + QStringLiteral("pid%1.").arg(e);
            OutputSlot::Pid pid{r.u8(pa), r.u16(pa + 2), r.u16(pa + 4), r.u16(pa + 6), r.u16(pa + 8),
                                {r.u8(pa + 12), r.u8(pa + 13)}, {r.u16(pa + 14), r.u16(pa + 16)}};
            slot.pids.push_back(pid);
            Add(o.fields, q + "inputPort", pid.inputPort);
            Add(o.fields, q + "outputPort", r.u8(pa + 1));
            Add(o.fields, q + "inputPid", pid.inputPid);
            Add(o.fields, q + "streamType", pid.streamType);
            Add(o.fields, q + "outputPid", pid.outputPid);
            Add(o.fields, q + "scrambled", pid.scrambled);
            Add(o.fields, q + "spare", r.u16(pa + 10));
            Add(o.fields, q + "ac1", pid.ac[0]);
            Add(o.fields, q + "ac2", pid.ac[1]);
            Add(o.fields, q + "ecm1", pid.ecm[0]);
            Add(o.fields, q + "ecm2", pid.ecm[1]);
        }
        o.programs.push_back(std::move(slot));
        // A slot with 3 PIDs takes 108 + 54 = 162 bytes, so after a first slot at 6 the next one
        // starts at 168.
        at += 108 + 18 * int(pids);
    }
    // A block that ends right after its last slot has no EMM count, which is taken as zero EMMs
    // and not as an error.
    const unsigned emms = r.has(at, 2) ? r.u16(at) : 0;
    Add(o.fields, "emmCount", emms);
    for (unsigned h = 0; h < emms; ++h) {
        const int ea = at + 2 + 8 * int(h);
        if (!r.has(ea, 8))
            return std::nullopt;
        o.emms.push_back({r.u8(ea), r.u16(ea + 2), r.u16(ea + 6)});
        // The struct takes only the port and the two PIDs; the field keeps all 8 bytes, so bytes
        // 1, 4 and 5 are compared as well.
        AddBytes(o.fields, QStringLiteral("emm%1").arg(h), r.bytes(ea, 8));
    }
    return o;
}

// ---- PSI sections ----

struct Descriptor {
    unsigned tag;
    QByteArray body;
};
struct CaDescriptor {
    unsigned system, pid;
};
// Picks the CA descriptors (tag 9) out of a loop and passes over those too short to hold a system
// id and a PID. The PID is the low 13 bits of its word: E1 00 gives 0x100.
inline std::vector<CaDescriptor> CaOf(const std::vector<Descriptor> &ds)
{
    std::vector<CaDescriptor> out;
    for (const Descriptor &d : ds)
        if (d.tag == 9 && d.body.size() >= 4)
            out.push_back({unsigned(quint8(d.body[0])) << 8 | quint8(d.body[1]),
                           (unsigned(quint8(d.body[2])) << 8 | quint8(d.body[3])) & 0x1FFF});
    return out;
}

struct Section {
    unsigned tableId = 0, extension = 0, version = 0, number = 0, last = 0;
    std::vector<Descriptor> descriptors;  // CAT: the loop; PMT: program_info
    unsigned pcrPid = 0;                  // PMT
    struct Stream {
        unsigned type, pid;
        std::vector<Descriptor> descriptors;
    };
    std::vector<Stream> streams;  // PMT; SDT: its services (type: running status, pid: service_id)
};

// The CRC of PSI sections: most significant bit first, started with all ones and not inverted at
// the end. Run over a section together with its stored CRC it gives 0, which is how DecodeSections
// checks it.
inline unsigned Crc32Mpeg(const QByteArray &b)
{
    unsigned crc = 0xFFFFFFFFu;
    for (const char c : b) {
        crc ^= unsigned(quint8(c)) << 24;
        for (int k = 0; k < 8; ++k)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// Appends to out until exactly end is reached; an empty loop is valid. On false, out may already
// hold the descriptors read before the bad one, so callers drop the whole result.
inline bool Descriptors(const Reader &r, int at, int end, std::vector<Descriptor> &out)
{
    while (at < end) {
        // The body must end within the loop, not merely within the block, or a wrong length would
        // take in the bytes that follow.
        if (!r.has(at, 2) || at + 2 + int(r.u8(at + 1)) > end)
            return false;
        out.push_back({r.u8(at), r.bytes(at + 2, int(r.u8(at + 1)))});
        at += 2 + int(r.u8(at + 1));
    }
    return true;
}

// Sections back to back (padding 0xFF or zeros ends the list); nothing when
// a section does not read or its CRC is wrong.
inline std::optional<std::vector<Section>> DecodeSections(const QByteArray &b)
{
    std::vector<Section> out;
    const Reader r(b);
    int at = 0;
    // Table id 0 counts as padding, so a PAT section ends the list as well.
    while (r.has(at, 3) && r.u8(at) != 0xFF && r.u8(at) != 0) {
        const int length = int(r.be16(at + 1) & 0x0FFF);
        // The length counts the bytes after the first three. Nine is the least that holds the rest
        // of the 8-byte header and the CRC.
        if (!r.has(at, 3 + length) || length < 9 || Crc32Mpeg(r.bytes(at, 3 + length)) != 0)
            return std::nullopt;
        Section s;
        s.tableId = r.u8(at);
        s.extension = r.be16(at + 3);
        // The whole byte, not just the 5-bit version number: version 3 with the reserved and
        // current bits set reads as 0xC7.
        s.version = r.u8(at + 5);
        s.number = r.u8(at + 6);
        s.last = r.u8(at + 7);
        // Leaves out the 4 CRC bytes, so that no loop below takes them for content.
        const int end = at + 3 + length - 4;
        if (s.tableId == 1 && !Descriptors(r, at + 8, end, s.descriptors))
            return std::nullopt;
        if (s.tableId == 0x42 || s.tableId == 0x46) {
            // Services start after the 8-byte header, the original network id and one reserved
            // byte.
            for (int e = at + 11; e < end;) {
                if (!r.has(e, 5))
                    return std::nullopt;
                // The running status is the top 3 bits of the word whose low 12 bits give the
                // descriptor loop's length: 0x80 in the high byte gives 4.
                Section::Stream service{unsigned(r.u8(e + 3) >> 5), r.be16(e), {}};
                const int loop = int(r.be16(e + 3) & 0x0FFF);
                if (e + 5 + loop > end || !Descriptors(r, e + 5, e + 5 + loop, service.descriptors))
                    return std::nullopt;
                s.streams.push_back(std::move(service));
                e += 5 + loop;
            }
        }
        if (s.tableId == 2) {
            s.pcrPid = r.be16(at + 8) & 0x1FFF;
            const int info = int(r.be16(at + 10) & 0x0FFF);
            // Also refuses a PMT too short for its PCR PID and program_info length, since at + 12
            // then lies past end.
            if (at + 12 + info > end || !Descriptors(r, at + 12, at + 12 + info, s.descriptors))
                return std::nullopt;
            for (int e = at + 12 + info; e < end;) {
                if (!r.has(e, 5))
                    return std::nullopt;
                Section::Stream st{r.u8(e), r.be16(e + 1) & 0x1FFF, {}};
                const int esInfo = int(r.be16(e + 3) & 0x0FFF);
                if (e + 5 + esInfo > end || !Descriptors(r, e + 5, e + 5 + esInfo, st.descriptors))
                    return std::nullopt;
                s.streams.push_back(std::move(st));
                // Each stream takes 5 bytes plus its descriptors. Because the loop was checked
                // against end, the walk stops exactly there.
                e += 5 + esInfo;
            }
        }
        // Sections with other table ids are kept too, with only their header fields filled.
        out.push_back(std::move(s));
        at += 3 + length;
    }
    return out;
}

}  // namespace muxscrblocks
