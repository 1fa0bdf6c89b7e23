// The scrambler family's device blocks read here, apart from the console's
// codecs: the 100-byte parameter record, the 436-byte program records, the
// 96-byte access-criteria entries, the PMT slots, the CAT and the IP
// scrambler's two IP records, each field named at its byte offset. The
// window's records are laid out the same way from their fields (never
// through the console's encoders), so a step sequence compares the two
// field by field and names the first field that differs.
#pragma once

#include "devices/scrambler/ipscrblocks.h"
#include "devices/scrambler/scrblocks.h"
#include "psi/crc32.h"
#include "psi/psirecords.h"
#include "psi/recordviews.h"
#include "tests/devices/support/scrcadescriptors.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace scrdecode {

// A named run of bytes of a record.
struct Field {
    const char *name;
    int offset;
    int width;
};

// The named fields of the 100-byte parameter record (channel c's at 20 + 20c).
inline const std::vector<Field> &ParamFields()
{
    static const std::vector<Field> fields = [] {
        std::vector<Field> f{{"ChannelUse", 0, 2}, {"CryptoPeriod", 2, 2}, {"OutputBitrate", 4, 4},
                             {"PacketLength", 8, 1}, {"EMMGMode", 9, 4},     {"InputPort", 13, 1},
                             {"(kept 14-19)", 14, 6}};
        static const char *const names[4][8] = {
            {"ch1 ECMGIP", "ch1 ECMGPort", "ch1 EMMGTCPPort", "ch1 EMMPID", "ch1 EMMGUDPPort", "ch1 SuperCASID", "ch1 ECMChannelID", "ch1 (kept)"},
            {"ch2 ECMGIP", "ch2 ECMGPort", "ch2 EMMGTCPPort", "ch2 EMMPID", "ch2 EMMGUDPPort", "ch2 SuperCASID", "ch2 ECMChannelID", "ch2 (kept)"},
            {"ch3 ECMGIP", "ch3 ECMGPort", "ch3 EMMGTCPPort", "ch3 EMMPID", "ch3 EMMGUDPPort", "ch3 SuperCASID", "ch3 ECMChannelID", "ch3 (kept)"},
            {"ch4 ECMGIP", "ch4 ECMGPort", "ch4 EMMGTCPPort", "ch4 EMMPID", "ch4 EMMGUDPPort", "ch4 SuperCASID", "ch4 ECMChannelID", "ch4 (kept)"}};
        static const int at[8] = {0, 4, 6, 8, 10, 12, 16, 18};
        static const int width[8] = {4, 2, 2, 2, 2, 4, 2, 2};
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 8; ++k)
                f.push_back({names[c][k], 20 + 20 * c + at[k], width[k]});
        return f;
    }();
    return fields;
}

inline const std::vector<Field> &ProgramFields()
{
    static const std::vector<Field> fields{
        {"(kept 0-3)", 0, 4},           {"ProgramNumber", 4, 2},      {"TSIndex", 6, 2},
        {"PMTPID", 8, 2},               {"PCRPID", 10, 2},            {"StreamCount", 12, 2},
        {"StreamPID", 14, 40},          {"StreamType", 54, 20},       {"(kept 74)", 74, 1},
        {"ProviderName", 75, 31},       {"ProgramName", 106, 31},     {"(kept 137-139)", 137, 3},
        {"ScrambleState", 140, 1},      {"ProgramACIndex", 141, 4},   {"(kept 145)", 145, 1},
        {"ProgramECMPID", 146, 8},      {"(kept 154)", 154, 1},       {"StreamScrambled", 155, 20},
        {"StreamACIndex", 175, 80},     {"(kept 255)", 255, 1},       {"StreamECMPID", 256, 160},
        {"(kept 416-435)", 416, 20}};
    return fields;
}

inline const std::vector<Field> &IPParamFields()
{
    static const std::vector<Field> fields{
        {"HostIP", 0, 4},           {"HostNetMask", 4, 4},      {"HostGateway", 8, 4},  {"(kept 12-17)", 12, 6},
        {"ReceiveProtocol", 18, 1}, {"(kept 19-23)", 19, 5},    {"ReceiveDestIP", 24, 4}, {"ReceiveDestPort", 28, 2},
        {"(kept 30-35)", 30, 6},    {"SendEnable", 36, 1},      {"SendProtocol", 37, 1}, {"SendSourcePort", 38, 2},
        {"SendDestIP", 40, 4},      {"SendDestPort", 44, 2},    {"(kept 46-55)", 46, 10}};
    return fields;
}

inline const std::vector<Field> &HostIPFields()
{
    static const std::vector<Field> fields{
        {"HostIP", 0, 4}, {"HostNetMask", 4, 4}, {"HostGateway", 8, 4}, {"(kept 12-23)", 12, 12}};
    return fields;
}

// The field that covers `offset` of a record of `fields` (`size` bytes each).
inline QString FieldAt(const std::vector<Field> &fields, int size, int offset)
{
    const int at = size > 0 ? offset % size : offset;
    for (const Field &f : fields)
        if (at >= f.offset && at < f.offset + f.width)
            return size > 0 && offset >= size ? QStringLiteral("record %1 %2").arg(offset / size).arg(QLatin1String(f.name))
                                              : QString::fromLatin1(f.name);
    return QStringLiteral("byte %1").arg(offset);
}

// ---- the window's records laid out from their fields ----

inline void Put(QByteArray &b, int at, quint64 v, int width)
{
    for (int i = 0; i < width && at + i < b.size(); ++i)
        b[at + i] = char(v >> (8 * i) & 0xFF);
}

inline void PutText(QByteArray &b, int at, const QByteArray &text, int room)
{
    for (int i = 0; i < room && at + i < b.size(); ++i)
        b[at + i] = i < text.size() ? text[i] : char(0);
}

// The record as its fields say, over the bytes it was loaded with.
inline QByteArray ParamBytes(const scr::TScrParam &p)
{
    QByteArray b = p.raw.leftJustified(100, '\0', true);
    Put(b, 0, p.ChannelUse, 2);
    Put(b, 2, p.CryptoPeriod, 2);
    Put(b, 4, p.OutputBitrate, 4);
    Put(b, 8, p.PacketLength, 1);
    for (int k = 0; k < 4; ++k)
        Put(b, 9 + k, p.EMMGMode[std::size_t(k)], 1);
    Put(b, 13, p.InputPort, 1);
    for (int c = 0; c < 4; ++c) {
        const scr::TScrCAChannel &ch = p.Channel[std::size_t(c)];
        const int at = 20 + 20 * c;
        Put(b, at, ch.ECMGIP, 4);
        Put(b, at + 4, ch.ECMGPort, 2);
        Put(b, at + 6, ch.EMMGTCPPort, 2);
        Put(b, at + 8, ch.EMMPID, 2);
        Put(b, at + 10, ch.EMMGUDPPort, 2);
        Put(b, at + 12, ch.SuperCASID, 4);
        Put(b, at + 16, ch.ECMChannelID, 2);
    }
    return b;
}

// A program record as the window's reading of it says: its named fields
// through the record's accessors, the kept bytes as held. The name texts
// carry what follows their zero byte as held.
inline QByteArray ProgramBytes(const psi::TScrProgram &p)
{
    const auto &raw = p.raw();
    QByteArray b(reinterpret_cast<const char *>(raw.data()), qsizetype(raw.size()));
    Put(b, 4, p.programNumber() & 0xFFFF, 2);
    Put(b, 6, scr::ProgramTSIndex(p), 2);
    Put(b, 8, p.pmtPid(), 2);
    Put(b, 10, p.pcrPid(), 2);
    Put(b, 12, p.streamCount(), 2);
    for (std::size_t j = 0; j < 20; ++j) {
        Put(b, 14 + 2 * int(j), p.streamPid(j), 2);
        Put(b, 54 + int(j), p.streamType(j), 1);
        Put(b, 155 + int(j), p.streamScrambled(j), 1);
    }
    const QByteArray provider = scr::ProgramProvider(p), name = p.programName();
    b.replace(75, provider.size(), provider);
    if (provider.size() < 31)
        b[75 + provider.size()] = 0;
    b.replace(106, name.size(), name);
    if (name.size() < 31)
        b[106 + name.size()] = 0;
    Put(b, 140, p.scrambleState(), 1);
    for (std::size_t e = 0; e < 4; ++e) {
        Put(b, 141 + int(e), p.programEcmChannel(e), 1);
        Put(b, 146 + 2 * int(e), p.programEcmPid(e), 2);
        for (std::size_t j = 0; j < 20; ++j) {
            Put(b, 175 + 20 * int(e) + int(j), p.streamEcmChannel(e, j), 1);
            Put(b, 256 + 40 * int(e) + 2 * int(j), p.streamEcmPid(e, j), 2);
        }
    }
    return b;
}

inline QByteArray ProgramsBytes(const psi::SCRProgArray &programs)
{
    QByteArray out;
    for (const psi::TScrProgram &p : programs)
        out += ProgramBytes(p);
    return out;
}

inline QByteArray IPParamBytes(const ipscr::TIPScrIPParam &p)
{
    QByteArray b = p.raw.leftJustified(56, '\0', true);
    Put(b, 0, p.HostIP, 4);
    Put(b, 4, p.HostNetMask, 4);
    Put(b, 8, p.HostGateway, 4);
    Put(b, 18, p.ReceiveProtocol, 1);
    Put(b, 24, p.ReceiveDestIP, 4);
    Put(b, 28, p.ReceiveDestPort, 2);
    Put(b, 36, p.SendEnable, 1);
    Put(b, 37, p.SendProtocol, 1);
    Put(b, 38, p.SendSourcePort, 2);
    Put(b, 40, p.SendDestIP, 4);
    Put(b, 44, p.SendDestPort, 2);
    return b;
}

inline QByteArray HostIPBytes(const ipscr::TIPScrHostIPParam &p)
{
    QByteArray b = p.raw.leftJustified(24, '\0', true);
    Put(b, 0, p.HostIP, 4);
    Put(b, 4, p.HostNetMask, 4);
    Put(b, 8, p.HostGateway, 4);
    return b;
}

// ---- access-criteria entries ----

struct ACEntry {
    QByteArray indexText;  // up to its first zero byte, at most 12
    QByteArray data;       // the first DataLength bytes, at most 80
    friend bool operator==(const ACEntry &, const ACEntry &) = default;
};

// Whole 96-byte entries: index text at 0, data length at 14, data at 16.
inline std::vector<ACEntry> DecodeAC(const QByteArray &b)
{
    std::vector<ACEntry> out;
    for (int at = 0; at + 96 <= b.size(); at += 96) {
        QByteArray text = b.mid(at, 12);
        if (const int zero = int(text.indexOf('\0')); zero >= 0)
            text.truncate(zero);
        const int length = std::min(int(scrca::Le16(b, at + 14)), 80);
        out.push_back({text, b.mid(at + 16, length)});
    }
    return out;
}

inline QByteArray EncodeAC(const std::vector<ACEntry> &list)
{
    QByteArray out;
    for (const ACEntry &e : list) {
        QByteArray entry(96, '\0');
        PutText(entry, 0, e.indexText.left(12), 12);
        Put(entry, 14, quint64(std::min<qsizetype>(e.data.size(), 80)), 2);
        entry.replace(16, std::min<qsizetype>(e.data.size(), 80), e.data.left(80));
        out += entry;
    }
    return out;
}

inline std::vector<ACEntry> ACOfWindow(const scr::ACArray &list)
{
    std::vector<ACEntry> out;
    for (const scr::TACEntry &e : list) {
        QByteArray text = e.IndexText.left(12);
        if (const int zero = int(text.indexOf('\0')); zero >= 0)
            text.truncate(zero);
        out.push_back({text, e.Data.left(80)});
    }
    return out;
}

// ---- PMT and CAT sections ----

struct Descriptor {
    int tag = 0;
    QByteArray data;
    friend bool operator==(const Descriptor &, const Descriptor &) = default;
};
struct Stream {
    int type = 0, pid = 0;
    std::vector<Descriptor> descriptors;
    friend bool operator==(const Stream &, const Stream &) = default;
};
// A PMT's fields: table id, program number, the version byte, the section
// numbers, the PCR PID (low 13 bits), its program loop and streams.
struct Pmt {
    int tableId = 0, programNumber = 0, versionByte = 0, section = 0, lastSection = 0, pcrPid = 0;
    std::vector<Descriptor> descriptors;
    std::vector<Stream> streams;
    friend bool operator==(const Pmt &, const Pmt &) = default;
};

inline int Be16(const QByteArray &b, int at) { return quint8(b[at]) << 8 | quint8(b[at + 1]); }

// Descriptors of b[at, end); nothing when one runs past `end`.
inline std::optional<std::vector<Descriptor>> DecodeLoop(const QByteArray &b, int at, int end)
{
    std::vector<Descriptor> out;
    while (at < end) {
        if (at + 2 > end || at + 2 + quint8(b[at + 1]) > end)
            return std::nullopt;
        out.push_back({quint8(b[at]), b.mid(at + 2, quint8(b[at + 1]))});
        at += 2 + quint8(b[at + 1]);
    }
    return out;
}

// The PMT section at the start of a 367-byte slot; nothing when the slot
// holds none that fits it.
inline std::optional<Pmt> DecodePmt(const QByteArray &slot)
{
    if (slot.size() < 16 || quint8(slot[0]) != 0x02)
        return std::nullopt;
    const int room = generatedscr::SectionRoom(slot);
    if (room > slot.size() || room < 16)
        return std::nullopt;
    const int end = room - 4;
    Pmt p{0x02, Be16(slot, 3), quint8(slot[5]), quint8(slot[6]), quint8(slot[7]), Be16(slot, 8) & 0x1FFF, {}, {}};
    const int programEnd = 12 + (Be16(slot, 10) & 0x0FFF);
    if (programEnd > end)
        return std::nullopt;
    auto loop = DecodeLoop(slot, 12, programEnd);
    if (!loop)
        return std::nullopt;
    p.descriptors = *loop;
    for (int at = programEnd; at < end;) {
        if (at + 5 > end)
            return std::nullopt;
        const int stop = at + 5 + (Be16(slot, at + 3) & 0x0FFF);
        auto es = stop <= end ? DecodeLoop(slot, at + 5, stop) : std::nullopt;
        if (!es)
            return std::nullopt;
        p.streams.push_back({quint8(slot[at]), Be16(slot, at + 1) & 0x1FFF, *es});
        at = stop;
    }
    return p;
}

template <typename Loop>
std::vector<Descriptor> DescriptorsOf(const Loop &loop)
{
    std::vector<Descriptor> out;
    for (const psi::TDescriptorSlot &d : loop)
        out.push_back({d.tag, QByteArray(reinterpret_cast<const char *>(d.data.data()), d.length)});
    return out;
}

inline Pmt PmtOfWindow(const psi::TPMTSection &s)
{
    const auto &h = s.header.bytes;
    Pmt p{h[0], h[3] << 8 | h[4], h[5], h[6], h[7], (h[8] << 8 | h[9]) & 0x1FFF, DescriptorsOf(s.programDescriptors), {}};
    for (const psi::TPMTStream &st : s.streams)
        p.streams.push_back({st.streamType, st.elementaryPid.low13(), DescriptorsOf(st.descriptors)});
    return p;
}

// A PMT written as a section (CRC right) at the start of a 367-byte slot;
// the reserved bits set, the descriptors as decoded.
inline QByteArray EncodePmt(const Pmt &p)
{
    const auto loop = [](const std::vector<Descriptor> &descriptors) {
        QByteArray out;
        for (const Descriptor &d : descriptors)
            out += char(d.tag) + QByteArray(1, char(d.data.size())) + d.data;
        return out;
    };
    const auto be16 = [](int v) { return QByteArray(1, char(v >> 8)) + char(v & 0xFF); };
    const QByteArray program = loop(p.descriptors);
    QByteArray s = QByteArray(1, char(p.tableId)) + be16(0) + be16(p.programNumber) + char(p.versionByte)
                   + char(p.section) + char(p.lastSection) + be16(0xE000 | p.pcrPid) + be16(0xF000 | int(program.size()))
                   + program;
    for (const Stream &st : p.streams) {
        const QByteArray es = loop(st.descriptors);
        s += char(st.type) + be16(0xE000 | st.pid) + be16(0xF000 | int(es.size())) + es;
    }
    const QByteArray length = be16(0xB000 | int(s.size() + 4 - 3));
    s[1] = length[0];
    s[2] = length[1];
    const quint32 crc = psi::Crc32Mpeg2Bitwise({reinterpret_cast<const uint8_t *>(s.constData()), std::size_t(s.size())});
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char(crc >> shift & 0xFF);
    return s + QByteArray(std::max(0, int(scrca::kPmtSlot) - int(s.size())), '\0');
}

inline QString Text(const Pmt &p)
{
    QStringList streams;
    for (const Stream &s : p.streams)
        streams << QStringLiteral("%1/%2(%3)").arg(s.type).arg(s.pid).arg(s.descriptors.size());
    return QStringLiteral("table %1 program %2 version %3 PCR %4, %5 descriptors, streams %6")
        .arg(p.tableId)
        .arg(p.programNumber)
        .arg(p.versionByte)
        .arg(p.pcrPid)
        .arg(p.descriptors.size())
        .arg(streams.join(QLatin1Char(' ')));
}

// A CAT's fields: the header bytes after section_length and its descriptors.
struct Cat {
    int tableId = 0;
    QByteArray head;  // bytes 3-7
    std::vector<Descriptor> descriptors;
    friend bool operator==(const Cat &, const Cat &) = default;
};

inline std::optional<Cat> DecodeCat(const QByteArray &block)
{
    const std::optional<scrca::CAT> cat = scrca::ParseCAT(block);
    if (!cat)
        return std::nullopt;
    Cat out{quint8(cat->head[0]), cat->head.mid(3, 5), {}};
    for (const QByteArray &d : cat->descriptors)
        out.descriptors.push_back({quint8(d[0]), d.mid(2)});
    return out;
}

inline Cat CatOfWindow(const psi::TCATSection &s)
{
    const auto &h = s.header.bytes;
    return {h[0], QByteArray(reinterpret_cast<const char *>(h.data()) + 3, 5), DescriptorsOf(s.descriptors)};
}

}  // namespace scrdecode
