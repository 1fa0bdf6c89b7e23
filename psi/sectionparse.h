#pragma once

// Parsers of the section buffers that devices hand over: sections back to
// back, each closed by its CRC, empty slots starting with 0xFF. A parse works
// on copies of the caller's table array and buffer and commits both only
// when the whole buffer was walked; malformed input (a section running past
// the bytes, loops that disagree with their lengths or pass a record's
// capacity, a section longer than 1021 + 3 bytes) shows the parser's
// message and returns false, leaving the caller's data as it was.

#include "psi/psirecords.h"
#include "psi/recordviews.h"

#include <QByteArray>
#include <QString>

#include <concepts>
#include <optional>

namespace psi {

enum class PSIParseKind : int {
    PAT = 1,
    SDT = 2,
    NIT = 4,
    CAT = 7,
    MuxPMT = 9, // PMT of a multiplexing device
    ScrPMT = 11 // PMT of a scrambler
};

// Byte room of the slots in the device buffers.
inline constexpr int PATSlotSize = 184;
inline constexpr int CATSlotSize = 1024;
inline constexpr int MuxPMTSlotSize = 1024;
inline constexpr int PMTSlotSize = 367;
inline constexpr int SITableSlotSize = 2048;

// Table name of a kind, as used in message titles ("PAT", "SDT", ...).
QString PSIKindTableName(PSIParseKind kind);

// How a parse ended: `parsed` when the whole buffer was walked; `told` when
// the parser showed its own message. A parse that stopped without a word
// (a section of a table the array does not hold) leaves the telling to the
// caller. Converts to `parsed`.
struct PSIParseResult {
    bool parsed = false;
    bool told = false;
    operator bool() const { return parsed; }
};

// The multiplexing devices' parser. `programTable` (an input port table) makes
// up the empty PMT of an empty slot of a kind 9 buffer; the made-up section is
// also written into the buffer with its CRC. A byte count of 0 empties the
// array; a negative one changes nothing. A section whose table_id is not one
// this array holds ends the parse with false and no message (`told` false).
template <typename Array>
concept DevicePSIArray = std::same_as<Array, PATArray> || std::same_as<Array, CATArray>
    || std::same_as<Array, PMTArray> || std::same_as<Array, NITArray> || std::same_as<Array, SDTArray>;
template <DevicePSIArray Array>
[[nodiscard]] PSIParseResult ParseDevicePSIBuffer(QByteArray &buffer, qsizetype byteCount, Array &tables, PSIParseKind kind,
                                        std::optional<TInputPortTable> programTable = std::nullopt);

// The scramblers' PMT ("PMT", kind 11) and CAT ("CAT", kind 7) buffers: the
// array is emptied and sized to byte count div 367 (PMT) or div 184 (CAT),
// then the buffer is parsed slot by slot. Empty PMT slots, and PMTs too long
// for their slot, are made from `programs` and written into the buffer. A
// section of another table shows the parser's message as any malformed one.
// `deviceName` titles the message of an unexpected failure.
[[nodiscard]] bool ParseScrPSIBuffer(const QString &deviceName, PMTArray &pmts, QByteArray &buffer, const SCRProgArray *programs);
[[nodiscard]] bool ParseScrPSIBuffer(const QString &deviceName, CATArray &cats, QByteArray &buffer, const SCRProgArray *programs);

} // namespace psi
