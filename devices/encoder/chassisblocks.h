// What both encoder chassis share: the two block layouts (SD "MultiEnc",
// HD "Vek"), the names and codes of the chassis's encoder channels, and
// the number checks of their pages, whose messages always carry the
// prefix ("Slot 2 ", "IP Output 3", a page caption).
#pragma once

#include "devices/common/framemodel.h"
#include "devices/encoder/ipoutputrecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace chassis {

constexpr int SlotCount = 5;
constexpr int IPOutputCount = 11;     // 1-10 the channels of slots 1-5, 11 the multiplex
constexpr int ASIOutputCount = 2;
constexpr int ProgramCount = 10;      // "Mux Program" boxes: slot 1 A, slot 1 B, ... slot 5 B
constexpr qint32 AllSlots = 65535;    // operation index of "Apply  All"

enum class Kind { SD, HD };

struct Layout {
    int mainSize;
    int slotSize;
    // Main block.
    int hostIPAt, hostNetMaskAt, hostGatewayAt, trapIPAt, hostMACAt;
    std::array<int, ASIOutputCount> asiAt;
    int asiSize;
    int firstProgramCard;             // card position of slot 1's program entries
    int ipOutputsAt;
    ipout::RecordLayout ipRecord;     // the TS-over-IP output records
};
const Layout &LayoutOf(Kind kind);

using SlotPresence = std::array<bool, SlotCount>;

// ChassisSourceCode: the ASI outputs number the channels without "Not used"
// (0 "Slot1-ChannelA" .. 9 "Slot5-ChannelB", 10 "Mux"), the TS-over-IP
// outputs with it (0 "Not used", 1..10, 11 "Mux").
enum class Numbering { WithoutNotUsed, WithNotUsed };
// SourceCodeToName: nullopt for a code outside the table.
[[nodiscard]] std::optional<QString> SourceCodeToName(int code, Numbering numbering);
// SourceNameToCode: exact, case-sensitive; nullopt for another text.
[[nodiscard]] std::optional<int> SourceNameToCode(const QString &name, Numbering numbering);
// "Slot3-ChannelB" for slot 3 (1-5) channel B.
QString ChannelName(int slot, bool channelB);

// An edit's number check whose format message, like its range message,
// starts with the field's prefix.
FieldResult CheckField(const QString &text, const IntegerField &field);

// A list position stored as a 16-bit field: no selection keeps the stored value.
inline quint16 ListWord(int index, quint16 stored) { return index < 0 ? stored : quint16(index); }

}  // namespace chassis
