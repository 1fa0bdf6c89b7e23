// The multiplexer-scrambler's encoder and modulator pages as model code: the
// encoder tabs that the capability word shows, the arguments of the channel
// operations, and the "Mod Parameters" page over the 320-byte modulator
// block ("MuxScrQamParam", TQamParam) with its two layouts split at hardware
// "1.1.0". Only the modulation fields (offsets 14-41) are written back.
#pragma once

#include "core/operations/operationargs.h"
#include "devices/encoder/sdencoderchannel.h"
#include "devices/scrambler/qamparam.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace muxscr {

constexpr int EncoderBlockSize = sdenc::BlockSize;
constexpr int ModBlockSize = qam::QamParamSize;

// Visible channel tabs: 4, 6 or 8; nothing for any other count (the page is
// then left as designed).
[[nodiscard]] std::optional<int> EncoderTabs(quint32 capability);
// Bit 15 hides brightness, contrast, saturation and hue on every channel page.
[[nodiscard]] bool PictureControlsShown(quint32 capability);

// "SetMuxScrOneEncParam" (channel 0-7) and "SetMuxScrEncParam".
OperationArgs OneEncParamArgs(const QByteArray &encoderBlock, int channel);
OperationArgs AllEncParamArgs(const QByteArray &encoderBlock);
// "SetMuxScrQamParam".
OperationArgs QamParamArgs(const QByteArray &modBlock);

// ModCodeToText (table 0) and ModTextToCode (table 2: "Singltone" 0, "ASI1"
// 1, "ASI2" 2, "DS3" 3, any other text 0).
QString ModCodeToText(int code);
quint16 ModTextToCode(const QString &text);
[[nodiscard]] bool NewModLayout(const QString &hardwareVersion);

enum class IFLayout { FreeEdit, FixedList };
struct ModView {
    bool annexControls = false;  // mod type, roll-off and interleaver shown
    QStringList modTypeItems;
    int modType = -1;
    int rollOff = -1;
    int interleaver = -1;
    IFLayout ifLayout = IFLayout::FreeEdit;
    QString ifFrequency;         // the free edit
    int fixedIF = -1;            // the fixed list: the held frequency's item, or none
    QString ifLevel;
    // An IF mode other than 0 and 1 names neither the edit nor the list as
    // the frequency's, and the read writes no IF field for it: the free
    // edit and the level show the held values, and nothing there takes an
    // edit that an Apply would drop.
    bool ifFrequencyEnabled = false;
    bool ifLevelEnabled = false;
    QString rfFrequency, rfLevel, symbolRate;
    int qamMode = -1;
};
ModView ModViewOf(const qam::TQamParam &p, const QString &hardwareVersion);
// The IF controls show the held block's IF fields again once it holds
// another IF mode than they were shown for (a read-back after a step that
// did not go through): the read writes the IF fields by the held mode, so
// controls of another layout would send what they do not show. A mode
// without a layout of its own takes no IF edit: its controls always show
// the held values.
[[nodiscard]] bool IFShownFromHeld(quint16 shownMode, const qam::TQamParam &held);

struct ModControls {
    QString modTypeText;  // the old layout's mod type list text
    int modType = -1, rollOff = -1, interleaver = -1, qamMode = -1;
    QString symbolRate, ifFrequency, ifLevel, fixedIFText, rfFrequency, rfLevel;
};
// ReadModParams: no range checks. A text that is not a number refuses the
// whole read with its conversion message; `p` is then unchanged. A list
// without a selection (an empty text) keeps its stored value.
[[nodiscard]] std::optional<QString> StoreModParams(const ModControls &c, const QString &hardwareVersion, qam::TQamParam &p);

// The check made when a modulator edit is left. Unlike the QAM window a
// non-numeric IF frequency also gets the stored value back.
qam::EditCheck CheckModEdit(qam::QamEdit edit, const QString &text);

}  // namespace muxscr
