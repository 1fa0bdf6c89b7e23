// Random contents for the multiplexer-scrambler family's program and PSI
// blocks: every byte random except the words a block's reader needs to walk
// it (lengths, counts, table ids), so that a block reads and the rest of it
// is what the window must send back as it came.
#pragma once

#include "psi/crc32.h"
#include "tests/devices/support/randombytes.h"

#include <QByteArray>

#include <map>
#include <random>
#include <vector>

namespace generatedmuxscr {

using generated::Below;
using generated::PutLe16;
using generated::RandomBytes;
using Random = generated::Rng;


// A 16-bit big-endian field whose low `bits` hold `value`, the bits above
// random (reserved bits of the tables).
inline QByteArray Be16(Random &random, int value, int bits)
{
    const int v = (int(random()) & ~((1 << bits) - 1) & 0xFFFF) | (value & ((1 << bits) - 1));
    return QByteArray(1, char(v >> 8)) + char(v & 0xFF);
}

// A loop of up to `count` descriptors of random tags and bytes, behind its
// 12-bit length.
inline QByteArray DescriptorLoop(Random &random, int count)
{
    QByteArray loop;
    for (int n = Below(random, count + 1); n > 0; --n) {
        const int length = Below(random, 12);
        loop += char(random() & 0xFF);
        loop += char(length);
        loop += RandomBytes(random, length);
    }
    return Be16(random, int(loop.size()), 12) + loop;
}

// A section: table id, 12-bit length (the bits above random), `body`, and a
// CRC that is right unless `badCrc`.
inline QByteArray Section(Random &random, int tableId, const QByteArray &body, bool badCrc = false)
{
    QByteArray s(1, char(tableId));
    s += Be16(random, int(body.size()) + 4, 12);
    s += body;
    s += QByteArray(4, '\0');
    if (badCrc)
        s.replace(s.size() - 4, 4, RandomBytes(random, 4));
    else
        (void)psi::SetSectionCRCOffset(0, s.size(), s);
    return s;
}

// The five bytes after the length of every long-form section: an id, the
// version byte, section and last section number.
inline QByteArray LongHead(Random &random, int id)
{
    return Be16(random, id, 16) + RandomBytes(random, 3);
}

inline QByteArray PmtSection(Random &random, int programNumber, bool badCrc)
{
    QByteArray body = LongHead(random, programNumber) + RandomBytes(random, 2) + DescriptorLoop(random, 3);
    for (int n = Below(random, 5); n > 0; --n)
        body += char(random() & 0xFF) + RandomBytes(random, 2) + DescriptorLoop(random, 2);
    return Section(random, 0x02, body, badCrc);
}

inline QByteArray PatSection(Random &random, bool badCrc)
{
    return Section(random, 0x00, LongHead(random, int(random() & 0xFFFF)) + RandomBytes(random, 4 * Below(random, 5)),
                   badCrc);
}

inline QByteArray CatSection(Random &random, bool badCrc)
{
    QByteArray body = RandomBytes(random, 5);
    for (int n = Below(random, 4); n > 0; --n) {
        const int length = Below(random, 10);
        body += char(random() & 0xFF) + QByteArray(1, char(length)) + RandomBytes(random, length);
    }
    return Section(random, 0x01, body, badCrc);
}

// An SDT section of the actual (0x42) or other (0x46) transport stream, or
// of table `tableId` when given.
inline QByteArray SdtSection(Random &random, bool badCrc, int tableId = -1)
{
    QByteArray body = LongHead(random, int(random() & 0xFFFF)) + RandomBytes(random, 3);
    for (int n = Below(random, 5); n > 0; --n)
        body += RandomBytes(random, 3) + DescriptorLoop(random, 3);
    if (tableId < 0)
        tableId = Below(random, 4) == 0 ? 0x46 : 0x42;
    return Section(random, tableId, body, badCrc);
}

inline QByteArray NitSection(Random &random, bool badCrc)
{
    QByteArray body = LongHead(random, int(random() & 0xFFFF)) + DescriptorLoop(random, 3);
    QByteArray streams;
    for (int n = Below(random, 4); n > 0; --n)
        streams += RandomBytes(random, 4) + DescriptorLoop(random, 2);
    body += Be16(random, int(streams.size()), 12) + streams;
    return Section(random, Below(random, 4) == 0 ? 0x41 : 0x40, body, badCrc);
}

// A section buffer as the device hands it over: `sections` back to back.
// One state in eight gives the sections a CRC that does not fit.
template <typename Make>
QByteArray SectionBuffer(Random &random, int sections, Make make)
{
    const bool badCrc = Below(random, 8) == 0;
    QByteArray buffer;
    for (int n = 0; n < sections; ++n)
        buffer += make(badCrc);
    return buffer;
}

// An input program block: up to three port records (port index below
// `ports`), each with its head, program list, program records and EMM PIDs
// walkable; names, PIDs and numbers random. A record's programs mostly
// carry a number of its program list.
inline QByteArray InputProgramBlock(Random &random, int ports)
{
    QByteArray block;
    for (int r = Below(random, 4); r > 0; --r) {
        const int count = Below(random, 4);
        QByteArray record = RandomBytes(random, 8 + 4 * count);
        PutLe16(record, 4, Below(random, ports));
        PutLe16(record, 6, count);
        for (int k = 0; k < count; ++k) {
            const int pids = Below(random, 4);
            QByteArray program = RandomBytes(random, 92 + 4 * pids);
            if (Below(random, 4) != 0)
                program.replace(2, 2, record.mid(8 + 4 * Below(random, count), 2));
            PutLe16(program, 90, pids);
            record += program;
        }
        const int emms = Below(random, 4);
        QByteArray tail(2, '\0');
        PutLe16(tail, 0, emms);
        record += tail + RandomBytes(random, 2 * emms);
        PutLe16(record, 0, int(record.size()));
        block += record;
    }
    return block;
}

// The program numbers of each port record of an input program block, by
// port index (a later record of a port replaces an earlier one).
inline std::map<int, std::vector<int>> InputPortPrograms(const QByteArray &block)
{
    const auto u16 = [&block](int at) { return quint8(block[at]) | quint8(block[at + 1]) << 8; };
    std::map<int, std::vector<int>> ports;
    for (int pos = 0; pos + 8 <= block.size();) {
        const int length = u16(pos);
        const int count = u16(pos + 6);
        if (length < 8 || pos + 8 + 4 * count > block.size())
            break;
        std::vector<int> &numbers = ports[u16(pos + 4)];
        numbers.clear();
        for (int k = 0; k < count; ++k)
            numbers.push_back(u16(pos + 8 + 4 * k));
        pos += length;
    }
    return ports;
}

}  // namespace generatedmuxscr
