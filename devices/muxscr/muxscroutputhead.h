// The head the multiplexer-scrambler's parameter block and the IP encoder-
// multiplexer's output and host block both start with (bytes 0-11): output
// bitrate, packet length, output mode, the table enables and their
// intervals; and the "Basic Parameters" lists and boxes that edit it. The
// two blocks name their enables byte differently, so it is passed as a
// member pointer.
#pragma once

#include "psi/recordviews.h"

#include <QString>

#include <array>
#include <cstdint>

namespace muxscr {

// What the "Basic Parameters" controls hold.
struct BasicControls {
    QString bitrate;                // Edit2 / Edit119
    QString period;                 // Edit1 (scrambler page only)
    int packetLength = 0;           // list positions (-1: none)
    int outputMode = 0;
    std::array<bool, 4> enables{};  // PAT, PMT, NIT, SDT
    std::array<int, 4> intervals{}; // list positions 0-4
};

namespace head {

enum Offset : std::size_t { BitrateAt = 0, PackLenAt = 4, ModeAt = 5, EnablesAt = 6, IntervalsAt = 8, Size = 12 };

template <auto Enables, typename Param>
void Read(const psi::LeView<const uint8_t> &r, Param &p)
{
    p.OutputBitrate = *r.u32(BitrateAt);
    p.PacketLength = *r.u8(PackLenAt);
    p.OutputMode = *r.u8(ModeAt);
    p.*Enables = *r.u8(EnablesAt);
    for (std::size_t i = 0; i < 4; ++i)
        p.Intervals[i] = *r.u8(IntervalsAt + i);
}

template <auto Enables, typename Param>
void Write(const psi::LeView<uint8_t> &w, const Param &p)
{
    w.setU32(BitrateAt, p.OutputBitrate);
    w.setU8(PackLenAt, p.PacketLength);
    w.setU8(ModeAt, p.OutputMode);
    w.setU8(EnablesAt, p.*Enables);
    for (std::size_t i = 0; i < 4; ++i)
        w.setU8(IntervalsAt + i, p.Intervals[i]);
}

// How an interval byte outside the list (0 or above 5) is shown.
enum class OffListInterval { Below, Blank };

// The lists and boxes of the head's fields (the bitrate as text).
template <auto Enables, typename Param>
void ShowLists(const Param &p, BasicControls &c, OffListInterval offList)
{
    c.bitrate = QString::number(p.OutputBitrate);
    c.packetLength = p.PacketLength;
    c.outputMode = p.OutputMode;
    for (std::size_t b = 0; b < 4; ++b) {
        c.enables[b] = ((p.*Enables) >> b) & 1u;
        const int interval = p.Intervals[b];
        const bool onList = interval >= 1 && interval <= 5;
        c.intervals[b] = onList || offList == OffListInterval::Below ? interval - 1 : -1;
    }
}

// Stores the lists and boxes (not the bitrate): a list without a selection
// keeps its byte (an interval the list cannot show goes back as loaded, so
// an Apply without an edit changes nothing); the enables byte keeps its
// bits 4-7.
template <auto Enables, typename Param>
void StoreLists(const BasicControls &in, Param &p)
{
    if (in.packetLength >= 0)
        p.PacketLength = quint8(in.packetLength);
    if (in.outputMode >= 0)
        p.OutputMode = quint8(in.outputMode);
    quint8 enables = (p.*Enables) & 0xF0;
    for (std::size_t b = 0; b < 4; ++b) {
        if (in.enables[b])
            enables |= quint8(1u << b);
        if (in.intervals[b] >= 0)
            p.Intervals[b] = quint8(in.intervals[b] + 1);
    }
    p.*Enables = enables;
}

}  // namespace head
}  // namespace muxscr
