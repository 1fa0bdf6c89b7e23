// Generated stored blocks of the two multiplexers: program blocks and PSI
// sections with random bytes, where only the words that make a block read
// or a section parse are kept valid, and blocks of all-random bytes.
#pragma once

#include "core/operations/operationthread.h"
#include "core/windows/deviceopen.h"
#include "core/windows/devicewindow.h"
#include "devices/common/deviceframe.h"
#include "psi/crc32.h"
#include "tests/devices/support/randombytes.h"

#include <QByteArray>
#include <QCoreApplication>

#include <algorithm>
#include <random>
#include <vector>

namespace generatedmux {

using generated::Below;
using generated::Le16;
using generated::PutLe16;
using generated::RandomBytes;
using generated::Rng;

// The stand-in device of a generated row: `row` (1 to `rows`) of variant
// `variant` gets a number no other row of any variant has, at any count, so
// that no row meets the blocks another row left on its device.
inline int DeviceNumber(int variant, int row, int rows) { return 100 + variant * rows + row; }

// ---- output program blocks ----

// Where the words a reader needs sit: the head's program count word and
// size, a slot head's size and its PID count word, a PID entry's size.
struct OutputLayout {
    int countAt;
    int headSize;
    int slotHead;
    int pidCountAt;
    int pidSize;
};
inline constexpr OutputLayout NewMuxOutput{4, 6, 108, 106, 18};
inline constexpr OutputLayout OldMuxOutput{6, 8, 98, 96, 8};

// The forms an output program block is stored in. The first four read
// without loss: what the block's reader takes is the whole table, and an
// unchanged Apply sends the block back as stored. The last two do not read:
// sending a table made of them would drop programs the device holds.
enum class OutputForm {
    AsBuilt,        // the block the window would build
    ZerosAfter,     // 1-64 zero bytes after the record
    LengthWordsOff, // the block's and a slot's length word do not count the bytes
    NoEmmCount,     // ends without its EMM count (none)
    SecondRecord,   // a second record after the first
    CutShort,       // cut inside its last slot
};
inline bool Reads(OutputForm f) { return f != OutputForm::SecondRecord && f != OutputForm::CutShort; }
inline const char *FormName(OutputForm f)
{
    constexpr const char *names[] = {"as built", "zero bytes after", "length words off", "no EMM count",
                                     "a second record", "cut short"};
    return names[int(f)];
}

// A block of `programs` slots in `form`: random bytes but the words its
// reader needs (the length words as the form has them, the program count,
// each PID count, the EMM count).
inline QByteArray OutputProgramBlock(Rng &rng, const OutputLayout &l, int programs, OutputForm form)
{
    // A block cut short ends inside its last slot: it has no EMM count either.
    const bool noEmms = form == OutputForm::NoEmmCount || form == OutputForm::CutShort;
    const auto record = [&rng, &l, noEmms](int count) {
        QByteArray block = RandomBytes(rng, l.headSize);
        PutLe16(block, l.countAt, count);
        for (int p = 0; p < count; ++p) {
            const int pids = Below(rng, 5);
            QByteArray slot = RandomBytes(rng, l.slotHead + l.pidSize * pids);
            PutLe16(slot, 0, int(slot.size()));
            PutLe16(slot, l.pidCountAt, pids);
            block += slot;
        }
        const int emms = noEmms ? 0 : Below(rng, 4);
        if (!noEmms) {
            QByteArray tail(2, '\0');
            PutLe16(tail, 0, emms);
            block += tail + RandomBytes(rng, 8 * emms);
        }
        PutLe16(block, 0, int(block.size()));
        return block;
    };
    if (form == OutputForm::CutShort)
        programs = std::max(programs, 1);
    QByteArray block = record(programs);
    switch (form) {
    case OutputForm::ZerosAfter: block += QByteArray(1 + Below(rng, 64), '\0'); break;
    case OutputForm::LengthWordsOff:
        // Any count of 8 or more: below 8 the block would read as no record.
        PutLe16(block, 0, 8 + Below(rng, 0xFFF0));
        if (programs > 0)
            PutLe16(block, l.headSize, Le16(block, l.headSize) ^ (1 + Below(rng, 255)));
        break;
    case OutputForm::SecondRecord: block += record(1 + Below(rng, 2)); break;
    case OutputForm::CutShort: block.chop(1 + Below(rng, l.slotHead / 2)); break;
    default: break;
    }
    return block;
}

// A form the reader takes; with `withRefused`, one state in eight gets one
// of the two it refuses.
inline OutputForm PickOutputForm(Rng &rng, bool withRefused)
{
    if (withRefused && Below(rng, 8) == 0)
        return Below(rng, 2) ? OutputForm::SecondRecord : OutputForm::CutShort;
    return OutputForm(Below(rng, 4));
}

// ---- input program blocks ----

// Port records for ports below `ports`: random bytes but the record's
// length word, port index, program count, the detail records' program
// numbers (those of the program list) and PID counts, and the EMM count.
inline QByteArray InputProgramBlock(Rng &rng, int ports, int records)
{
    QByteArray block;
    for (int r = 0; r < records; ++r) {
        const int programs = 1 + Below(rng, 3);
        QByteArray rec = RandomBytes(rng, 8);
        PutLe16(rec, 4, Below(rng, ports));
        PutLe16(rec, 6, programs);
        QByteArray list = RandomBytes(rng, 4 * programs);
        QByteArray details;
        for (int k = 0; k < programs; ++k) {
            const int pids = Below(rng, 6);
            QByteArray d = RandomBytes(rng, 92 + 4 * pids);
            PutLe16(d, 0, int(d.size()));
            d[2] = list[4 * k];
            d[3] = list[4 * k + 1];
            PutLe16(d, 90, pids);
            details += d;
        }
        const int emms = Below(rng, 4);
        QByteArray tail(2, '\0');
        PutLe16(tail, 0, emms);
        rec += list + details + tail + RandomBytes(rng, 2 * emms);
        PutLe16(rec, 0, int(rec.size()));
        block += rec;
    }
    return block;
}

// ---- PSI sections ----

// Table id, the 12-bit length and the CRC kept; the flag bits above the
// length random but the syntax bit.
inline QByteArray Section(Rng &rng, quint8 tableId, const QByteArray &body)
{
    const int length = int(body.size()) + 4;
    QByteArray s;
    s.append(char(tableId));
    s.append(char(0x80 | (rng() & 0x70) | ((length >> 8) & 0x0F)));
    s.append(char(length & 0xFF));
    s.append(body);
    const quint32 crc = psi::Crc32Mpeg2({reinterpret_cast<const uint8_t *>(s.constData()), std::size_t(s.size())});
    for (int shift = 24; shift >= 0; shift -= 8)
        s.append(char((crc >> shift) & 0xFF));
    return s;
}

inline void PutBe16(QByteArray &b, int v)
{
    b.append(char((v >> 8) & 0xFF));
    b.append(char(v & 0xFF));
}

// A random 16-bit word whose low `bits` bits are `value`.
inline int Over(Rng &rng, int value, int bits) { return (int(rng() & 0xFFFF) & ~((1 << bits) - 1)) | value; }

// Descriptors of random tags and bytes.
inline QByteArray Descriptors(Rng &rng)
{
    QByteArray d;
    for (int n = Below(rng, 3); n > 0; --n) {
        const int length = Below(rng, 12);
        d.append(char(rng() & 0xFF));
        d.append(char(length));
        d += RandomBytes(rng, length);
    }
    return d;
}

// The 16-bit id, then a random version byte and section numbers 0 and 0.
inline QByteArray ExtensionHead(Rng &rng, int id)
{
    QByteArray b;
    PutBe16(b, id);
    b.append(char(rng() & 0xFF));
    b.append('\0');
    b.append('\0');
    return b;
}

inline QByteArray PatSection(Rng &rng)
{
    QByteArray body = ExtensionHead(rng, Below(rng, 0x10000));
    for (int n = Below(rng, 4); n > 0; --n) {
        PutBe16(body, 1 + Below(rng, 0xFFFF));
        PutBe16(body, int(rng() & 0xFFFF));
    }
    return Section(rng, 0x00, body);
}

inline QByteArray CatSection(Rng &rng)
{
    QByteArray body = ExtensionHead(rng, int(rng() & 0xFFFF));
    body += Descriptors(rng);
    return Section(rng, 0x01, body);
}

inline QByteArray PmtSection(Rng &rng, int programNumber)
{
    QByteArray body = ExtensionHead(rng, programNumber);
    PutBe16(body, int(rng() & 0xFFFF));
    const QByteArray info = Descriptors(rng);
    PutBe16(body, Over(rng, int(info.size()), 12));
    body += info;
    for (int n = Below(rng, 4); n > 0; --n) {
        body.append(char(rng() & 0xFF));
        PutBe16(body, int(rng() & 0xFFFF));
        const QByteArray es = Descriptors(rng);
        PutBe16(body, Over(rng, int(es.size()), 12));
        body += es;
    }
    return Section(rng, 0x02, body);
}

inline QByteArray SdtSection(Rng &rng)
{
    QByteArray body = ExtensionHead(rng, int(rng() & 0xFFFF));
    PutBe16(body, int(rng() & 0xFFFF));
    body.append(char(rng() & 0xFF));
    for (int n = Below(rng, 4); n > 0; --n) {
        PutBe16(body, int(rng() & 0xFFFF));
        body.append(char(rng() & 0xFF));
        const QByteArray d = Descriptors(rng);
        PutBe16(body, Over(rng, int(d.size()), 12));
        body += d;
    }
    return Section(rng, 0x42, body);
}

inline QByteArray NitSection(Rng &rng)
{
    QByteArray body = ExtensionHead(rng, int(rng() & 0xFFFF));
    const QByteArray network = Descriptors(rng);
    PutBe16(body, Over(rng, int(network.size()), 12));
    body += network;
    QByteArray loop;
    for (int n = Below(rng, 3); n > 0; --n) {
        PutBe16(loop, int(rng() & 0xFFFF));
        PutBe16(loop, int(rng() & 0xFFFF));
        const QByteArray d = Descriptors(rng);
        PutBe16(loop, Over(rng, int(d.size()), 12));
        loop += d;
    }
    PutBe16(body, Over(rng, int(loop.size()), 12));
    body += loop;
    return Section(rng, 0x40, body);
}

} // namespace generatedmux
