#pragma once

// Little-endian record views over the program tables of the multiplexing and
// scrambler devices (device blocks, byte for byte). Every read is bounds
// checked and gives nothing when the field lies outside the bytes; every
// write returns false instead of writing outside. One definition shared by
// the PSI library and the device windows.

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace psi {

template <typename Byte>
class LeView {
public:
    LeView() = default;
    explicit LeView(std::span<Byte> bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }
    std::span<Byte> bytes() const { return bytes_; }
    [[nodiscard]] bool contains(std::size_t offset, std::size_t n) const
    {
        return offset <= bytes_.size() && n <= bytes_.size() - offset;
    }

    [[nodiscard]] std::optional<uint8_t> u8(std::size_t off) const
    {
        if (!contains(off, 1))
            return std::nullopt;
        return bytes_[off];
    }
    [[nodiscard]] std::optional<uint16_t> u16(std::size_t off) const
    {
        if (!contains(off, 2))
            return std::nullopt;
        return static_cast<uint16_t>(bytes_[off] | bytes_[off + 1] << 8);
    }
    [[nodiscard]] std::optional<uint32_t> u32(std::size_t off) const
    {
        if (!contains(off, 4))
            return std::nullopt;
        return uint32_t(bytes_[off]) | uint32_t(bytes_[off + 1]) << 8 | uint32_t(bytes_[off + 2]) << 16
            | uint32_t(bytes_[off + 3]) << 24;
    }
    // Bytes up to the first zero byte within `maxLen` bytes at `off`.
    [[nodiscard]] std::optional<QByteArray> text(std::size_t off, std::size_t maxLen) const
    {
        if (!contains(off, maxLen))
            return std::nullopt;
        std::size_t n = 0;
        while (n < maxLen && bytes_[off + n] != 0)
            ++n;
        return QByteArray(reinterpret_cast<const char *>(bytes_.data() + off), static_cast<qsizetype>(n));
    }
    LeView sub(std::size_t off, std::size_t n) const
    {
        if (!contains(off, n))
            return LeView();
        return LeView(bytes_.subspan(off, n));
    }

    bool setU8(std::size_t off, uint8_t v) const
        requires(!std::is_const_v<Byte>)
    {
        if (!contains(off, 1))
            return false;
        bytes_[off] = v;
        return true;
    }
    bool setU16(std::size_t off, uint16_t v) const
        requires(!std::is_const_v<Byte>)
    {
        if (!contains(off, 2))
            return false;
        bytes_[off] = static_cast<uint8_t>(v);
        bytes_[off + 1] = static_cast<uint8_t>(v >> 8);
        return true;
    }
    bool setU32(std::size_t off, uint32_t v) const
        requires(!std::is_const_v<Byte>)
    {
        if (!contains(off, 4))
            return false;
        for (int i = 0; i < 4; ++i)
            bytes_[off + i] = static_cast<uint8_t>(v >> (8 * i));
        return true;
    }

private:
    std::span<Byte> bytes_;
};

using ConstBytes = std::span<const uint8_t>;
using MutableBytes = std::span<uint8_t>;

inline ConstBytes bytesOf(const QByteArray &a)
{
    return ConstBytes(reinterpret_cast<const uint8_t *>(a.constData()), static_cast<std::size_t>(a.size()));
}
inline MutableBytes bytesOf(QByteArray &a)
{
    return MutableBytes(reinterpret_cast<uint8_t *>(a.data()), static_cast<std::size_t>(a.size()));
}

// ---------------------------------------------------------------------------
// TInputPortTable: the programs of one input port of a multiplexing device.
template <typename Byte>
class BasicInputPortTable : public LeView<Byte> {
public:
    static constexpr std::size_t ProgramCountAt = 8;
    static constexpr std::size_t ProgramSlotSize = 416;
    static constexpr std::size_t ProgramNumberAt = 14; // + 416 * i
    static constexpr std::size_t PcrPidAt = 22;        // + 416 * i

    using LeView<Byte>::LeView;

    [[nodiscard]] std::optional<uint32_t> programCount() const { return this->u32(ProgramCountAt); }
    [[nodiscard]] std::optional<uint16_t> programNumber(std::size_t i) const
    {
        return this->u16(ProgramNumberAt + ProgramSlotSize * i);
    }
    [[nodiscard]] std::optional<uint16_t> pcrPid(std::size_t i) const { return this->u16(PcrPidAt + ProgramSlotSize * i); }
};
using TInputPortTable = BasicInputPortTable<const uint8_t>;
using TInputPortTableWriter = BasicInputPortTable<uint8_t>;

// ---------------------------------------------------------------------------
// Output program tables: TMuxOutputTSTable (old multiplexer) and
// TOutputTSTable (newer multiplexing devices) share one shape at different
// positions.
struct OutputTableLayout {
    std::size_t programCountAt;
    std::size_t programsAt;
    std::size_t programSlotSize;
    std::size_t usedFlagsAt;
    std::size_t emmCountAt;
    std::size_t emmEntriesAt;
    std::size_t pidCountAt;   // in a program slot
    std::size_t pidEntriesAt; // in a program slot
    std::size_t pidEntrySize;
    std::size_t totalSize; // up to the first EMM routing entry
};

inline constexpr std::size_t OutputSlotCount = 80;
inline constexpr OutputTableLayout MuxOutputLayout{6, 8, 744, 59528, 59608, 59610, 96, 98, 8, 59610};
inline constexpr OutputTableLayout OutputLayout{4, 6, 1548, 123846, 123926, 123928, 106, 108, 18, 123928};

// TMuxOutputPID (8 bytes) / TOutputPID (18 bytes).
template <typename Byte>
class BasicOutputPID : public LeView<Byte> {
public:
    using LeView<Byte>::LeView;
    [[nodiscard]] std::optional<uint8_t> inputPort() const { return this->u8(0); } // 0xFF: a generic stream
    [[nodiscard]] std::optional<uint16_t> inputPid() const { return mask13(this->u16(2)); }
    [[nodiscard]] std::optional<uint16_t> streamType() const { return this->u16(4); }
    [[nodiscard]] std::optional<uint16_t> outputPidWord() const { return this->u16(6); } // with flag 0x4000
    [[nodiscard]] std::optional<uint16_t> outputPid() const { return mask13(this->u16(6)); }
    [[nodiscard]] std::optional<bool> notRouted() const
    {
        auto w = this->u16(6);
        return w ? std::optional<bool>((*w & 0x4000) != 0) : std::nullopt;
    }
    bool setOutputPidWord(uint16_t v) const requires(!std::is_const_v<Byte>) { return this->setU16(6, v); }
    // 18-byte TOutputPID only (nothing on an 8-byte TMuxOutputPID):
    // scramble flag (1 = scrambled) and the ECM PID of scrambler channel c (0 or 1).
    [[nodiscard]] std::optional<uint16_t> scrambled() const { return this->size() >= 18 ? this->u16(8) : std::nullopt; }
    [[nodiscard]] std::optional<uint16_t> channelEcmPid(std::size_t c) const
    {
        return this->size() >= 18 && c < 2 ? this->u16(14 + 2 * c) : std::nullopt;
    }
    bool setScrambled(uint16_t v) const requires(!std::is_const_v<Byte>)
    {
        return this->size() >= 18 && this->setU16(8, v);
    }
    bool setChannelEcmPid(std::size_t c, uint16_t v) const requires(!std::is_const_v<Byte>)
    {
        return this->size() >= 18 && c < 2 && this->setU16(14 + 2 * c, v);
    }

private:
    [[nodiscard]] static std::optional<uint16_t> mask13(std::optional<uint16_t> v)
    {
        return v ? std::optional<uint16_t>(*v & 0x1FFF) : std::nullopt;
    }
};

// TMuxOutputProgram (744 bytes) / TOutputProgram (1548 bytes).
template <typename Byte>
class BasicOutputProgram : public LeView<Byte> {
public:
    BasicOutputProgram() = default;
    BasicOutputProgram(LeView<Byte> v, const OutputTableLayout *layout) : LeView<Byte>(v), layout_(layout) {}

    [[nodiscard]] std::optional<uint16_t> inputPort() const { return this->u16(2); } // 0xFFFF: none
    [[nodiscard]] std::optional<uint16_t> inputProgramNumber() const { return this->u16(4); }
    [[nodiscard]] std::optional<uint16_t> outputProgramNumber() const { return this->u16(6); }
    [[nodiscard]] std::optional<uint16_t> pmtPid() const { return low13(8); }
    [[nodiscard]] std::optional<uint16_t> inputPcrPid() const { return low13(10); }
    [[nodiscard]] std::optional<uint16_t> outputPcrPid() const { return this->u16(12); }
    [[nodiscard]] std::optional<uint8_t> serviceType() const { return this->u8(14); }
    [[nodiscard]] std::optional<QByteArray> serviceName() const { return this->text(16, 40); }
    [[nodiscard]] std::optional<QByteArray> providerName() const { return this->text(56, 40); }
    [[nodiscard]] std::optional<uint16_t> pidCount() const { return layout_ ? this->u16(layout_->pidCountAt) : std::nullopt; }
    // A slot holds at most this many PID entries.
    static constexpr std::size_t MaxPidEntries = 80;
    // The PID count within the slot's room; 0 when it cannot be read.
    std::size_t usedPidCount() const { return std::min<std::size_t>(pidCount().value_or(0), MaxPidEntries); }
    // Entry j; empty view when outside the slot.
    BasicOutputPID<Byte> pid(std::size_t j) const
    {
        if (!layout_)
            return {};
        return BasicOutputPID<Byte>(
            this->sub(layout_->pidEntriesAt + layout_->pidEntrySize * j, layout_->pidEntrySize).bytes());
    }
    // Old multiplexer only: the bit-rate index in the slot's last 4 bytes.
    [[nodiscard]] std::optional<uint32_t> bitRateIndex() const { return this->u32(740); }

    bool setPmtPid(uint16_t v) const requires(!std::is_const_v<Byte>) { return this->setU16(8, v); }
    bool setOutputPcrPid(uint16_t v) const requires(!std::is_const_v<Byte>) { return this->setU16(12, v); }

    const OutputTableLayout *layout() const { return layout_; }
    // TOutputProgram only (the old multiplexer's slot has its PID count at
    // byte 96): scrambling mode (1 whole program, 2 stream by stream, other
    // clear) and the program ECM PID of scrambler channel c (0 or 1).
    [[nodiscard]] std::optional<uint16_t> scrambleMode() const { return hasScrambling() ? this->u16(96) : std::nullopt; }
    [[nodiscard]] std::optional<uint16_t> channelEcmPid(std::size_t c) const
    {
        return hasScrambling() && c < 2 ? this->u16(102 + 2 * c) : std::nullopt;
    }
    bool setScrambleMode(uint16_t v) const requires(!std::is_const_v<Byte>)
    {
        return hasScrambling() && this->setU16(96, v);
    }
    bool setChannelEcmPid(std::size_t c, uint16_t v) const requires(!std::is_const_v<Byte>)
    {
        return hasScrambling() && c < 2 && this->setU16(102 + 2 * c, v);
    }

private:
    [[nodiscard]] bool hasScrambling() const { return layout_ && layout_->pidEntrySize == OutputLayout.pidEntrySize; }
    [[nodiscard]] std::optional<uint16_t> low13(std::size_t off) const
    {
        auto v = this->u16(off);
        return v ? std::optional<uint16_t>(*v & 0x1FFF) : std::nullopt;
    }
    const OutputTableLayout *layout_ = nullptr;
};

struct EmmRoute {
    uint8_t inputPort = 0;
    uint16_t inputEmmPid = 0;  // low 13 bits
    uint16_t outputEmmPid = 0; // low 13 bits
    friend bool operator==(const EmmRoute &, const EmmRoute &) = default;
};

template <typename Byte>
class BasicOutputTSTable : public LeView<Byte> {
public:
    BasicOutputTSTable(std::span<Byte> bytes, const OutputTableLayout &layout)
        : LeView<Byte>(bytes), layout_(&layout)
    {
    }

    const OutputTableLayout &layout() const { return *layout_; }
    [[nodiscard]] std::optional<uint16_t> transportStreamId() const { return this->u16(2); }
    [[nodiscard]] std::optional<uint16_t> programCount() const { return this->u16(layout_->programCountAt); }
    [[nodiscard]] std::optional<bool> used(std::size_t slot) const
    {
        if (slot >= OutputSlotCount)
            return std::nullopt;
        auto v = this->u8(layout_->usedFlagsAt + slot);
        return v ? std::optional<bool>(*v == 1) : std::nullopt;
    }
    bool setUsed(std::size_t slot, bool on) const requires(!std::is_const_v<Byte>)
    {
        return slot < OutputSlotCount && this->setU8(layout_->usedFlagsAt + slot, on ? 1 : 0);
    }
    BasicOutputProgram<Byte> program(std::size_t slot) const
    {
        if (slot >= OutputSlotCount)
            return {};
        return BasicOutputProgram<Byte>(
            this->sub(layout_->programsAt + layout_->programSlotSize * slot, layout_->programSlotSize), layout_);
    }
    [[nodiscard]] std::optional<uint16_t> emmRouteCount() const { return this->u16(layout_->emmCountAt); }
    [[nodiscard]] std::optional<EmmRoute> emmRoute(std::size_t i) const
    {
        const std::size_t at = layout_->emmEntriesAt + 8 * i;
        auto port = this->u8(at);
        auto in = this->u16(at + 2);
        auto out = this->u16(at + 6);
        if (!port || !in || !out)
            return std::nullopt;
        return EmmRoute{*port, static_cast<uint16_t>(*in & 0x1FFF), static_cast<uint16_t>(*out & 0x1FFF)};
    }

private:
    const OutputTableLayout *layout_;
};

inline BasicOutputTSTable<const uint8_t> TMuxOutputTSTable(ConstBytes b) { return {b, MuxOutputLayout}; }
inline BasicOutputTSTable<uint8_t> TMuxOutputTSTableWriter(MutableBytes b) { return {b, MuxOutputLayout}; }
inline BasicOutputTSTable<const uint8_t> TOutputTSTable(ConstBytes b) { return {b, OutputLayout}; }
inline BasicOutputTSTable<uint8_t> TOutputTSTableWriter(MutableBytes b) { return {b, OutputLayout}; }

// ---------------------------------------------------------------------------
// TScrProgram: one 436-byte program record of a scrambler (little-endian).
class TScrProgram {
public:
    static constexpr std::size_t Size = 436;
    static constexpr std::size_t MaxStreams = 20;
    static constexpr std::size_t MaxEcms = 4;

    TScrProgram() = default;
    // Decodes one record; nothing when fewer than 436 bytes are given.
    [[nodiscard]] static std::optional<TScrProgram> decode(ConstBytes bytes);
    QByteArray encode() const;
    const std::array<uint8_t, Size> &raw() const { return raw_; }

    uint32_t programNumber() const { return u32(4); }
    uint16_t pmtPid() const { return u16(8); }
    uint16_t pcrPid() const { return u16(10); }
    uint16_t streamCount() const { return u16(12); }
    uint16_t streamPid(std::size_t j) const { return j < MaxStreams ? u16(14 + 2 * j) : 0; }
    uint8_t streamType(std::size_t j) const { return j < MaxStreams ? raw_[54 + j] : 0; }
    QByteArray programName() const;
    uint8_t scrambleState() const { return raw_[140]; }
    uint8_t programEcmChannel(std::size_t e) const { return e < MaxEcms ? raw_[141 + e] : 0; }
    uint16_t programEcmPid(std::size_t e) const { return e < MaxEcms ? u16(146 + 2 * e) : 0; }
    uint8_t streamEcmChannel(std::size_t e, std::size_t j) const
    {
        return e < MaxEcms && j < MaxStreams ? raw_[175 + 20 * e + j] : 0;
    }
    uint16_t streamEcmPid(std::size_t e, std::size_t j) const
    {
        return e < MaxEcms && j < MaxStreams ? u16(256 + 40 * e + 2 * j) : 0;
    }
    // Per-stream scramble flag (1 scrambled, 0 clear), bytes from 155.
    uint8_t streamScrambled(std::size_t j) const { return j < MaxStreams ? raw_[155 + j] : 0; }

    void setProgramNumber(uint32_t v) { put32(4, v); }
    void setPmtPid(uint16_t v) { put16(8, v); }
    void setPcrPid(uint16_t v) { put16(10, v); }
    void setStreamCount(uint16_t v) { put16(12, v); }
    void setStream(std::size_t j, uint16_t pid, uint8_t type);
    // Up to 31 bytes, zero-ended.
    void setProgramName(const QByteArray &name);
    void setScrambleState(uint8_t v) { raw_[140] = v; }
    void setProgramEcm(std::size_t e, uint8_t channel, uint16_t pid);
    void setStreamEcm(std::size_t e, std::size_t j, uint8_t channel, uint16_t pid);
    void setStreamScrambled(std::size_t j, uint8_t v)
    {
        if (j < MaxStreams)
            raw_[155 + j] = v;
    }

    friend bool operator==(const TScrProgram &, const TScrProgram &) = default;

private:
    uint16_t u16(std::size_t o) const { return static_cast<uint16_t>(raw_[o] | raw_[o + 1] << 8); }
    uint32_t u32(std::size_t o) const
    {
        return uint32_t(raw_[o]) | uint32_t(raw_[o + 1]) << 8 | uint32_t(raw_[o + 2]) << 16
            | uint32_t(raw_[o + 3]) << 24;
    }
    void put16(std::size_t o, uint16_t v);
    void put32(std::size_t o, uint32_t v);

    std::array<uint8_t, Size> raw_{};
};

using SCRProgArray = std::vector<TScrProgram>;

// ---------------------------------------------------------------------------
// CA channels of the scrambling devices' parameter blocks (little-endian).

// TMuxScrParam (68 bytes): two TScrChannelParam records of 24 bytes at 20
// and 44, each with its EMM PID at +12 and CAS ID (the CA_system_id) at +14.
class TMuxScrParam : public LeView<const uint8_t> {
public:
    static constexpr std::size_t Size = 68;
    static constexpr std::size_t ChannelCount = 2;
    using LeView<const uint8_t>::LeView;
    [[nodiscard]] std::optional<uint16_t> channelUse() const { return u16(16); }
    [[nodiscard]] std::optional<uint16_t> emmPid(std::size_t c) const { return c < ChannelCount ? u16(20 + 24 * c + 12) : std::nullopt; }
    [[nodiscard]] std::optional<uint16_t> casId(std::size_t c) const { return c < ChannelCount ? u16(20 + 24 * c + 14) : std::nullopt; }
};

// TScrParam (100 bytes): four TScrCAChannel blocks of 20 bytes from 20, each
// with its EMM PID at +8 and SuperCASID (CA_system_id in the high half) at +12.
class TScrParam : public LeView<const uint8_t> {
public:
    static constexpr std::size_t Size = 100;
    static constexpr std::size_t ChannelCount = 4;
    using LeView<const uint8_t>::LeView;
    [[nodiscard]] std::optional<uint16_t> channelUse() const { return u16(0); }
    [[nodiscard]] std::optional<uint16_t> emmPid(std::size_t c) const { return c < ChannelCount ? u16(20 + 20 * c + 8) : std::nullopt; }
    [[nodiscard]] std::optional<uint32_t> superCasId(std::size_t c) const
    {
        return c < ChannelCount ? u32(20 + 20 * c + 12) : std::nullopt;
    }
    [[nodiscard]] std::optional<uint16_t> casId(std::size_t c) const
    {
        auto v = superCasId(c);
        return v ? std::optional<uint16_t>(static_cast<uint16_t>(*v >> 16)) : std::nullopt;
    }
};

// Decodes records back to back; nothing when the byte count is not a whole
// number of records.
[[nodiscard]] std::optional<SCRProgArray> DecodeSCRProgArray(ConstBytes bytes);
QByteArray EncodeSCRProgArray(const SCRProgArray &programs);

} // namespace psi
