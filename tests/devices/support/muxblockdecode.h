// The multiplexers' output program blocks and PSI section buffers read
// here, apart from the console's codecs: what a test sees in the stand-in
// is taken from the bytes as the device would, with every field named.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace muxdecode {

inline int Le16(const QByteArray &b, qsizetype at) { return int(uint8_t(b[at])) | int(uint8_t(b[at + 1])) << 8; }
inline int Be16(const QByteArray &b, qsizetype at) { return int(uint8_t(b[at])) << 8 | int(uint8_t(b[at + 1])); }

// The block layouts: the new multiplexer's 6-byte head and 108-byte slot
// heads with 18-byte PID entries, the old one's 8-byte head and 98-byte slot
// heads with 8-byte PID entries.
struct Layout {
    int countAt;
    int headSize;
    int slotHead;
    int pidCountAt;
    int pidSize;
};
inline constexpr Layout NewMux{4, 6, 108, 106, 18};
inline constexpr Layout OldMux{6, 8, 98, 96, 8};

struct Pid {
    int inputPort, outputPort, inputPid, streamType, outputPid;
    friend bool operator==(const Pid &, const Pid &) = default;
};

struct Program {
    int length, inputPort, inputNumber, outputNumber, pmtPid, inputPcr, outputPcr, serviceType;
    QByteArray name, provider;
    std::vector<Pid> pids;
    friend bool operator==(const Program &, const Program &) = default;
};

struct Emm {
    int inputPort, outputPort, inputPid, outputPid;
    friend bool operator==(const Emm &, const Emm &) = default;
};

struct Block {
    int length = 0, tsid = 0, count = 0;
    std::vector<Program> programs;
    std::vector<Emm> emms;
    friend bool operator==(const Block &, const Block &) = default;
};

// One output program block; nothing when a slot or the EMM list runs past
// the bytes. A block without bytes is a table without programs.
inline std::optional<Block> DecodeBlock(const QByteArray &b, const Layout &l)
{
    Block block;
    if (b.isEmpty())
        return block;
    if (b.size() < l.headSize)
        return std::nullopt;
    block.length = Le16(b, 0);
    block.tsid = Le16(b, 2);
    block.count = Le16(b, l.countAt);
    qsizetype at = l.headSize;
    for (int s = 0; s < block.count; ++s) {
        if (at + l.slotHead > b.size())
            return std::nullopt;
        Program p;
        p.length = Le16(b, at);
        p.inputPort = Le16(b, at + 2);
        p.inputNumber = Le16(b, at + 4);
        p.outputNumber = Le16(b, at + 6);
        p.pmtPid = Le16(b, at + 8);
        p.inputPcr = Le16(b, at + 10);
        p.outputPcr = Le16(b, at + 12);
        p.serviceType = Le16(b, at + 14);
        p.name = b.mid(at + 16, 40);
        p.provider = b.mid(at + 56, 40);
        const int pids = Le16(b, at + l.pidCountAt);
        at += l.slotHead;
        if (pids > 80 || at + qsizetype(pids) * l.pidSize > b.size())
            return std::nullopt;
        for (int e = 0; e < pids; ++e, at += l.pidSize)
            p.pids.push_back({uint8_t(b[at]), uint8_t(b[at + 1]), Le16(b, at + 2), Le16(b, at + 4), Le16(b, at + 6)});
        block.programs.push_back(std::move(p));
    }
    if (at + 2 > b.size())
        return block; // a block may end without its EMM count
    const int emms = Le16(b, at);
    at += 2;
    if (emms > 50 || at + 8 * qsizetype(emms) > b.size())
        return std::nullopt;
    for (int h = 0; h < emms; ++h, at += 8)
        block.emms.push_back({uint8_t(b[at]), uint8_t(b[at + 1]), Le16(b, at + 2), Le16(b, at + 6)});
    return block;
}

// ---- PSI sections, back to back ----

// The sections of a buffer: table id, 12-bit section_length; a stuffing
// byte (0xFF) or bytes too few for a section end the buffer.
inline std::vector<QByteArray> Sections(const QByteArray &b)
{
    std::vector<QByteArray> out;
    qsizetype at = 0;
    while (at + 3 <= b.size() && uint8_t(b[at]) != 0xFF) {
        const int length = Be16(b, at + 1) & 0x0FFF;
        if (at + 3 + length > b.size())
            break;
        out.push_back(b.mid(at, 3 + length));
        at += 3 + length;
    }
    return out;
}

struct Pmt {
    int programNumber = 0, pcrPid = 0;
    std::vector<std::pair<int, int>> streams; // stream type, elementary PID
    QByteArray programInfo;                   // the program loop's descriptors
    std::vector<QByteArray> esInfo;           // each stream's descriptors, in stream order
};

// The PMT sections (table id 2) of a buffer.
inline std::vector<Pmt> DecodePmts(const QByteArray &b)
{
    std::vector<Pmt> out;
    for (const QByteArray &s : Sections(b)) {
        if (uint8_t(s[0]) != 0x02 || s.size() < 16)
            continue;
        Pmt p;
        p.programNumber = Be16(s, 3);
        p.pcrPid = Be16(s, 8) & 0x1FFF;
        p.programInfo = s.mid(12, Be16(s, 10) & 0x0FFF);
        qsizetype at = 12 + (Be16(s, 10) & 0x0FFF);
        const qsizetype end = s.size() - 4;
        while (at + 5 <= end) {
            p.streams.push_back({uint8_t(s[at]), Be16(s, at + 1) & 0x1FFF});
            p.esInfo.push_back(s.mid(at + 5, Be16(s, at + 3) & 0x0FFF));
            at += 5 + (Be16(s, at + 3) & 0x0FFF);
        }
        out.push_back(std::move(p));
    }
    return out;
}

// The service ids of the actual SDT sections (table id 0x42) of a buffer.
inline std::vector<int> SdtServiceIds(const QByteArray &b)
{
    std::vector<int> out;
    for (const QByteArray &s : Sections(b)) {
        if (uint8_t(s[0]) != 0x42)
            continue;
        qsizetype at = 11;
        const qsizetype end = s.size() - 4;
        while (at + 5 <= end) {
            out.push_back(Be16(s, at));
            at += 5 + (Be16(s, at + 3) & 0x0FFF);
        }
    }
    return out;
}

// A CA descriptor's CA PID and the three bits stored above it.
struct CaEntry {
    int pid, reservedBits;
};

// The CA descriptors (tag 9) of the CAT sections (table id 1) of a buffer.
inline std::vector<CaEntry> CatCaEntries(const QByteArray &b)
{
    std::vector<CaEntry> out;
    for (const QByteArray &s : Sections(b)) {
        if (uint8_t(s[0]) != 0x01)
            continue;
        const qsizetype end = s.size() - 4;
        for (qsizetype at = 8; at + 2 <= end; at += 2 + uint8_t(s[at + 1]))
            if (uint8_t(s[at]) == 0x09 && uint8_t(s[at + 1]) >= 4 && at + 6 <= end)
                out.push_back({Be16(s, at + 4) & 0x1FFF, Be16(s, at + 4) >> 13});
    }
    return out;
}

// The CA PIDs of the CA descriptors (tag 9) of the CAT sections (table id 1) of a buffer.
inline std::vector<int> CatCaPids(const QByteArray &b)
{
    std::vector<int> out;
    for (const CaEntry &e : CatCaEntries(b))
        out.push_back(e.pid);
    return out;
}

// What keeps the sections of `tableId` in a buffer from being one whole
// table as a receiver assembles it: every section with the id, version,
// current_next (and for an SDT the original_network_id) of the first,
// section numbers 0 to n - 1 in order, last_section_number n - 1 in each.
// `perId`: each id is a table of its own (PMTs).
inline QStringList WholeTableFaults(const QByteArray &b, int tableId, const QString &name, bool perId = false)
{
    std::vector<std::vector<QByteArray>> tables;
    for (const QByteArray &s : Sections(b)) {
        if (uint8_t(s[0]) != tableId || s.size() < 12)
            continue;
        auto it = std::find_if(tables.begin(), tables.end(),
                               [&](const std::vector<QByteArray> &t) { return perId && Be16(t[0], 3) == Be16(s, 3); });
        if (it == tables.end() || !perId) {
            if (tables.empty() || perId)
                tables.push_back({});
            it = tables.end() - 1;
        }
        it->push_back(s);
    }
    QStringList faults;
    for (const std::vector<QByteArray> &t : tables) {
        const QByteArray &first = t.front();
        for (std::size_t n = 0; n < t.size(); ++n) {
            const QByteArray &s = t[n];
            const QString at = QStringLiteral("%1 %2 section %3").arg(name).arg(Be16(first, 3)).arg(n);
            if (Be16(s, 3) != Be16(first, 3))
                faults << at + QStringLiteral(": id %1").arg(Be16(s, 3));
            if (uint8_t(s[5]) != uint8_t(first[5]))
                faults << at + QStringLiteral(": version byte %1, the first's %2").arg(uint8_t(s[5])).arg(uint8_t(first[5]));
            if (tableId == 0x42 && Be16(s, 8) != Be16(first, 8))
                faults << at + QStringLiteral(": original_network_id %1, the first's %2").arg(Be16(s, 8)).arg(Be16(first, 8));
            if (uint8_t(s[6]) != n || uint8_t(s[7]) != t.size() - 1)
                faults << at + QStringLiteral(": numbered %1 of 0..%2").arg(uint8_t(s[6])).arg(uint8_t(s[7]));
        }
    }
    return faults;
}

// What keeps a port's PMT from being in step with its program block: a
// program without its one PMT, a PMT without its program, a PCR PID the
// block does not give. Empty when they agree.
inline QStringList PmtDisagreements(const Block &block, const std::vector<Pmt> &pmts)
{
    QStringList faults;
    if (block.count != int(block.programs.size()))
        faults << QStringLiteral("program count %1 for %2 programs").arg(block.count).arg(block.programs.size());
    std::vector<bool> matched(pmts.size(), false);
    for (const Program &p : block.programs) {
        const auto it = std::find_if(pmts.begin(), pmts.end(), [&](const Pmt &m) {
            return !matched[std::size_t(&m - pmts.data())] && m.programNumber == p.outputNumber;
        });
        if (it == pmts.end()) {
            faults << QStringLiteral("program %1 without PMT").arg(p.outputNumber);
            continue;
        }
        matched[std::size_t(it - pmts.begin())] = true;
        if (it->pcrPid != (p.outputPcr & 0x1FFF))
            faults << QStringLiteral("program %1 PCR %2, PMT %3").arg(p.outputNumber).arg(p.outputPcr & 0x1FFF).arg(it->pcrPid);
    }
    for (std::size_t i = 0; i < pmts.size(); ++i)
        if (!matched[i])
            faults << QStringLiteral("PMT %1 without program").arg(pmts[i].programNumber);
    return faults;
}

// ---- an SDT another operator filled by hand ----

// Service ids 3000 to 3099 are services added by hand: no program owns them
// and none carries a service descriptor.
inline constexpr int FirstHandService = 3000;
inline bool IsHandService(int id) { return id >= FirstHandService && id < FirstHandService + 100; }

inline uint32_t Crc32(const QByteArray &b)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : b) {
        crc ^= uint32_t(uint8_t(c)) << 24;
        for (int i = 0; i < 8; ++i)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// One actual SDT section of hand-added services that leaves less room than
// any service the console derives takes (section_length 1017): the next
// program's service opens section 1.
inline QByteArray FullHandSdtSection(int tsid, int originalNetworkId, uint8_t versionByte)
{
    QByteArray body;
    for (int k = 0; k < 37; ++k) {
        const int length = k == 36 ? 26 : 20;
        body += char((FirstHandService + k) >> 8);
        body += char(FirstHandService + k);
        body += char(0xFC);
        body += char(0x80 | ((length + 2) >> 8));
        body += char(length + 2);
        body += char(0x80); // user private
        body += char(length);
        body += QByteArray(length, char(k));
    }
    const int sectionLength = 8 + body.size() + 4;
    QByteArray s;
    s += char(0x42);
    s += char(0xF0 | (sectionLength >> 8));
    s += char(sectionLength);
    s += char(tsid >> 8);
    s += char(tsid);
    s += char(versionByte);
    s += char(0);
    s += char(0);
    s += char(originalNetworkId >> 8);
    s += char(originalNetworkId);
    s += char(0xFF);
    s += body;
    const uint32_t crc = Crc32(s);
    for (int shift : {24, 16, 8, 0})
        s += char(crc >> shift);
    return s;
}

// A stored SDT is out of step with `block` when its services are not the
// block's programs; one sent is in step when every program of the block has
// its one service, in one whole table (services without a program may stay:
// the console keeps what it cannot tell from a hand-added one).
inline QStringList StoredSdtApart(const Block &block, const QByteArray &sdt)
{
    std::vector<int> services = SdtServiceIds(sdt), programs;
    for (const Program &p : block.programs)
        programs.push_back(p.outputNumber);
    std::sort(services.begin(), services.end());
    std::sort(programs.begin(), programs.end());
    return services == programs ? QStringList() : QStringList{QStringLiteral("services apart from the programs")};
}

inline QStringList SentSdtApart(const Block &block, const QByteArray &sdt)
{
    QStringList apart = WholeTableFaults(sdt, 0x42, QStringLiteral("SDT"));
    const std::vector<int> services = SdtServiceIds(sdt);
    for (const Program &p : block.programs)
        if (const auto n = std::count(services.begin(), services.end(), p.outputNumber); n != 1)
            apart << QStringLiteral("program %1 has %2 services").arg(p.outputNumber).arg(n);
    return apart;
}

inline bool CarriesEmm(const Block &block, int pid)
{
    return std::any_of(block.emms.begin(), block.emms.end(),
                       [pid](const Emm &e) { return (e.outputPid & 0x1FFF) == pid; });
}

// A stored CAT is out of step with `block` when an entry has no CA
// descriptor, or a descriptor as the console writes it (bits above the PID
// 0) is on a PID of no entry. Descriptors with those bits set are the
// operator's and may stay.
inline QStringList CatApart(const Block &block, const QByteArray &cat)
{
    QStringList apart;
    const std::vector<CaEntry> entries = CatCaEntries(cat);
    for (const Emm &e : block.emms)
        if (std::none_of(entries.begin(), entries.end(),
                         [&e](const CaEntry &c) { return c.pid == (e.outputPid & 0x1FFF); }))
            apart << QStringLiteral("EMM PID %1 without its CA descriptor").arg(e.outputPid & 0x1FFF);
    for (const CaEntry &c : entries)
        if (c.reservedBits == 0 && !CarriesEmm(block, c.pid))
            apart << QStringLiteral("CA descriptor on PID %1 of no entry").arg(c.pid);
    return apart;
}

// One sent is in step when no descriptor the console wrote outlives its
// entry, in one whole table. An entry may go without a descriptor: its
// CA system comes from its input's CAT, which may not announce it.
inline QStringList SentCatApart(const Block &block, const QByteArray &cat)
{
    QStringList apart = WholeTableFaults(cat, 0x01, QStringLiteral("CAT"));
    for (const CaEntry &c : CatCaEntries(cat))
        if (c.reservedBits == 0 && !CarriesEmm(block, c.pid))
            apart << QStringLiteral("CA descriptor on PID %1 of no entry").arg(c.pid);
    return apart;
}

// A stream's descriptors without its CA descriptors (tag 9: their PIDs
// are the output's, rewritten through the program's PID list).
inline QByteArray WithoutCaDescriptors(const QByteArray &loop)
{
    QByteArray out;
    for (qsizetype at = 0; at + 2 <= loop.size(); at += 2 + uint8_t(loop[at + 1]))
        if (uint8_t(loop[at]) != 0x09)
            out += loop.mid(at, 2 + uint8_t(loop[at + 1]));
    return out;
}

// The input PMT sections of an input port, by its index; empty when not known.
using InputPmtsOf = std::function<QByteArray(int inputPort)>;

// What keeps an output PMT from being its input's, as a receiver of both
// would see: each of its streams is an input stream routed by the program's
// PID list (stream type and input PID), in the input PMT's order, with the
// input stream's descriptors (CA descriptors aside). A program whose input
// PMT is not known is not judged.
inline QStringList PmtNotItsInputs(const Block &block, const std::vector<Pmt> &pmts, const InputPmtsOf &inputPmts)
{
    QStringList faults;
    if (!inputPmts)
        return faults;
    for (const Pmt &out : pmts) {
        const auto program = std::find_if(block.programs.begin(), block.programs.end(),
                                          [&](const Program &p) { return p.outputNumber == out.programNumber; });
        if (program == block.programs.end())
            continue;
        const std::vector<Pmt> input = DecodePmts(inputPmts(program->inputPort));
        const auto in = std::find_if(input.begin(), input.end(),
                                     [&](const Pmt &m) { return m.programNumber == program->inputNumber; });
        if (in == input.end())
            continue;
        int last = -1;
        for (std::size_t i = 0; i < out.streams.size(); ++i) {
            const int type = out.streams[i].first, pid = out.streams[i].second;
            const auto entry = std::find_if(program->pids.begin(), program->pids.end(), [&](const Pid &e) {
                return (e.outputPid & 0x1FFF) == pid && e.streamType == type;
            });
            const auto source = entry == program->pids.end()
                                  ? in->streams.end()
                                  : std::find(in->streams.begin(), in->streams.end(), std::pair{type, entry->inputPid & 0x1FFF});
            const QString at = QStringLiteral("PMT %1 stream %2 (PID %3)").arg(out.programNumber).arg(i).arg(pid);
            if (source == in->streams.end()) {
                faults << at + QStringLiteral(": no input stream of program %1 routed to it").arg(program->inputNumber);
                continue;
            }
            const int index = int(source - in->streams.begin());
            if (index <= last)
                faults << at + QStringLiteral(": input stream %1 after input stream %2").arg(index).arg(last);
            last = index;
            if (WithoutCaDescriptors(out.esInfo[i]) != WithoutCaDescriptors(in->esInfo[std::size_t(index)]))
                faults << at + QStringLiteral(": descriptors %1, the input stream's %2")
                                   .arg(QString::fromLatin1(out.esInfo[i].toHex()),
                                        QString::fromLatin1(in->esInfo[std::size_t(index)].toHex()));
        }
    }
    return faults;
}

// What a receiver of a port finds amiss: a program of the block without
// its PMT or (`sdtSent`) its one SDT service, a PMT or service without a
// program (services added by hand aside: IsHandService), a PMT that is not
// its input's (PmtNotItsInputs, where `inputPmts` knows the input), a CA
// descriptor in the CAT of no EMM entry of the block, a table not whole.
inline QStringList ReceiverFaults(const Block &block, const QByteArray &pmt, const QByteArray &sdt,
                                  const QByteArray &cat, bool sdtSent, const InputPmtsOf &inputPmts = {})
{
    QStringList faults = PmtNotItsInputs(block, DecodePmts(pmt), inputPmts);
    for (const QString &f : PmtDisagreements(block, DecodePmts(pmt)))
        if (!f.startsWith(QLatin1String("program count")))
            faults << f;
    faults << WholeTableFaults(pmt, 0x02, QStringLiteral("PMT"), true);
    if (sdtSent && !sdt.isEmpty()) {
        std::vector<int> services = SdtServiceIds(sdt), programs;
        std::erase_if(services, IsHandService);
        for (const Program &p : block.programs)
            programs.push_back(p.outputNumber);
        std::sort(services.begin(), services.end());
        std::sort(programs.begin(), programs.end());
        if (services != programs) {
            QStringList s, p;
            for (int id : services)
                s << QString::number(id);
            for (int n : programs)
                p << QString::number(n);
            faults << QStringLiteral("SDT services {%1}, programs {%2}").arg(s.join(QLatin1Char(',')), p.join(QLatin1Char(',')));
        }
        faults << WholeTableFaults(sdt, 0x42, QStringLiteral("SDT"));
    }
    for (int pid : CatCaPids(cat))
        if (!CarriesEmm(block, pid))
            faults << QStringLiteral("CAT announces EMM PID %1 of no entry").arg(pid);
    faults << WholeTableFaults(cat, 0x01, QStringLiteral("CAT"));
    return faults;
}

} // namespace muxdecode
