// What a receiver reads from a scrambler's own blocks, decoded here apart
// from the console's codecs: every table whole (section_length inside its
// slot, loops inside the section, CRC right), and every CA descriptor of
// the CAT or a PMT owned by the device's own records:
// - CAT: a channel in use, (its CA system id, its EMM PID in the low 13
//   bits), once; or one of the descriptors the test itself put in by hand;
// - PMT of program i: while the program is scrambled as a whole, (channel
//   c's CA system id, the program's ECM PID of c) in the program loop for
//   each channel c in use, once; otherwise the same with the stream's ECM
//   PID in the loop of each stream scrambled by itself, the PMT stream on
//   that stream's PID (cadescplacement.h), wherever the PMT lists it;
// - and the AC index of every scrambled program or stream, on each of the
//   two channels the pages show that is in use, names a row of the AC list.
#pragma once

#include "psi/crc32.h"
#include "tests/devices/support/cadescplacement.h"
#include "tests/devices/support/scrcadescriptors.h"
#include "tests/devices/support/scrdecode.h"

#include <QStringList>

#include <set>

namespace scrreceiver {

using scrca::Le16;

inline bool CrcRight(const QByteArray &slot, int room)
{
    return psi::Crc32Mpeg2Bitwise({reinterpret_cast<const uint8_t *>(slot.constData()), std::size_t(room)}) == 0;
}

struct Owned {
    quint16 cas = 0;
    quint16 pid = 0;
    auto operator<=>(const Owned &) const = default;
};

inline std::optional<Owned> CAOf(const scrdecode::Descriptor &d)
{
    if (d.tag != 0x09 || d.data.size() < 4)
        return std::nullopt;
    return Owned{quint16(scrdecode::Be16(d.data, 0)), quint16(scrdecode::Be16(d.data, 2) & 0x1FFF)};
}

// The CA descriptors of `loop` against the owners: each descriptor owned
// (or hand-made), each owner's descriptor there once.
inline QStringList LoopFaults(const QString &where, const std::vector<scrdecode::Descriptor> &loop,
                              const std::set<Owned> &owners, const std::set<Owned> &handMade = {})
{
    QStringList faults;
    std::map<Owned, int> seen;
    for (const scrdecode::Descriptor &d : loop) {
        const std::optional<Owned> ca = CAOf(d);
        if (!ca)
            continue;
        if (owners.count(*ca))
            ++seen[*ca];
        else if (!handMade.count(*ca))
            faults << QStringLiteral("%1 carries a CA descriptor (%2, %3) of no owner").arg(where).arg(ca->cas).arg(ca->pid);
    }
    for (const Owned &o : owners)
        if (seen[o] != 1)
            faults << QStringLiteral("%1 carries the CA descriptor (%2, %3) %4 times").arg(where).arg(o.cas).arg(o.pid).arg(seen[o]);
    return faults;
}

// `programs`: the device's program records (436 bytes each); `acRows` its
// AC list's row count; `catHandMade`: the CAT descriptors the test put in.
inline QStringList ReceiverFaults(const QByteArray &param, const QByteArray &programs, int acRows,
                                  const QByteArray &pmtBlock, const QByteArray &catBlock,
                                  const std::set<Owned> &catHandMade)
{
    QStringList faults;
    const std::optional<scrca::Channels> channels = scrca::ChannelsOf(param);
    if (!channels)
        return {QStringLiteral("the parameter record does not read")};
    // The CAT.
    const int catRoom = generatedscr::SectionRoom(catBlock);
    if (catBlock.size() >= 3 && catRoom >= 12 && (catRoom > catBlock.size() || !CrcRight(catBlock, catRoom)))
        faults << QStringLiteral("the CAT is not whole");
    else if (const std::optional<scrdecode::Cat> cat = scrdecode::DecodeCat(catBlock); !cat)
        faults << QStringLiteral("the CAT does not decode");
    else {
        std::set<Owned> owners;
        for (const scrca::Channel &c : *channels)
            if (c.used)
                owners.insert({c.cas, quint16(c.emm & 0x1FFF)});
        faults << LoopFaults(QStringLiteral("the CAT"), cat->descriptors, owners, catHandMade);
    }
    // The PMTs and the AC indexes.
    for (int i = 0; (i + 1) * scrca::kProgramSize <= programs.size(); ++i) {
        const QByteArray record = programs.mid(i * scrca::kProgramSize, scrca::kProgramSize);
        const int state = quint8(record[140]);
        const int streams = std::min(Le16(record, 12) & 0xFF, 20);
        const auto owners = [&](int pidAt, int pidStride) {
            std::set<Owned> out;
            for (int c = 0; c < scrca::kChannels; ++c)
                if ((*channels)[std::size_t(c)].used)
                    out.insert({(*channels)[std::size_t(c)].cas, quint16(Le16(record, pidAt + pidStride * c) & 0x1FFF)});
            return out;
        };
        const auto acNamesARow = [&](int at, int stride, const QString &item) {
            for (int c = 0; c < 2; ++c)
                if ((*channels)[std::size_t(c)].used && quint8(record[at + stride * c]) >= acRows)
                    faults << QStringLiteral("%1 is scrambled on channel %2 with AC index %3, the AC list has %4 rows")
                                  .arg(item)
                                  .arg(c + 1)
                                  .arg(quint8(record[at + stride * c]))
                                  .arg(acRows);
        };
        if (state == 1)
            acNamesARow(141, 1, QStringLiteral("program %1").arg(i));
        for (int j = 0; state != 1 && j < streams; ++j)
            if (quint8(record[54 + j]) != 0x7F && quint8(record[155 + j]) == 1)
                acNamesARow(175 + j, 20, QStringLiteral("program %1 stream %2").arg(i).arg(j));
        const QByteArray slot = pmtBlock.mid(i * scrca::kPmtSlot, scrca::kPmtSlot);
        if (slot.isEmpty() || quint8(slot[0]) != 0x02)
            continue;
        const int room = generatedscr::SectionRoom(slot);
        const std::optional<scrdecode::Pmt> pmt = scrdecode::DecodePmt(slot);
        if (!pmt || room > slot.size() || !CrcRight(slot, room)) {
            faults << QStringLiteral("PMT %1 is not whole").arg(i);
            continue;
        }
        const QString where = QStringLiteral("PMT %1 (program %2)").arg(i).arg(pmt->programNumber);
        faults << LoopFaults(where, pmt->descriptors, state == 1 ? owners(146, 2) : std::set<Owned>{});
        // Each PMT stream by its PID: a stream no record stream is on asks for nothing.
        std::vector<int> pids;
        for (const scrdecode::Stream &s : pmt->streams)
            pids.push_back(s.pid);
        std::set<Owned> scrambledStreams;
        for (int j = 0; state != 1 && j < streams; ++j)
            if (quint8(record[54 + j]) != 0x7F && quint8(record[155 + j]) == 1)
                for (const Owned &o : owners(256 + 2 * j, 40))
                    scrambledStreams.insert(o);
        for (int e = 0; e < int(pids.size()); ++e) {
            const std::optional<int> j = cadescplacement::ScrRecordStreamOf(record, pids, e);
            const QString stream = where + QStringLiteral(" stream on PID %1").arg(pids[std::size_t(e)]);
            const auto &loop = pmt->streams[std::size_t(e)].descriptors;
            if (!j) {
                // On no record stream's PID: a stream's descriptor here is misplaced.
                for (const scrdecode::Descriptor &d : loop)
                    if (const std::optional<Owned> ca = CAOf(d); ca && scrambledStreams.count(*ca))
                        faults << QStringLiteral("%1, on no record stream's PID, carries the CA descriptor (%2, %3)")
                                      .arg(stream).arg(ca->cas).arg(ca->pid);
                continue;
            }
            const int flag = quint8(record[155 + *j]);
            if (state == 1 || flag == 0 || flag == 1)
                faults << LoopFaults(stream, loop, state != 1 && flag == 1 ? owners(256 + 2 * *j, 40) : std::set<Owned>{});
        }
    }
    return faults;
}

}  // namespace scrreceiver
