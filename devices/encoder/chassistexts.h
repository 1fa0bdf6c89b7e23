// Texts of the two encoder chassis windows ("MultiEnc", "Vek"): pages,
// captions, lists, messages and the names of the chassis's encoder channels.
#pragma once

#include "devices/encoder/encodertexts.h"

#include <QString>
#include <QStringList>

namespace ChassisTexts {
using namespace EncoderTexts;
using namespace IPOutputTexts;
// Form names.
inline const QString MultiEncFormName = QStringLiteral("FrmMultiEnc");
inline const QString VekFormName = QStringLiteral("FrmVek");
// Operations (the block names the send sequences use).
inline const QString MultiEncOperation = QStringLiteral("MultiEncParam");
inline const QString VekOperation = QStringLiteral("VekParam");

// Pages.
inline const QString MainSlot = QStringLiteral("Main Slot");
inline const QString Slot = QStringLiteral("Slot ");  // "Slot 1".."Slot 5"; messages "Slot 2 ..."
inline const QString BasicParameters = QStringLiteral("Basic Parameters");
inline const QString IPOutputParameters = QStringLiteral("IP Output Parameters");
inline const QString ASIOutput1Parameters = QStringLiteral("ASI OutPut1 Parameters");
inline const QString ASIOutput2Parameters = QStringLiteral("ASI OutPut2 Parameters");
inline const QString MuxProgram = QStringLiteral("Mux Program");
inline const QString IPSlot = QStringLiteral("IP_Slot");  // "IP_Slot1".."IP_Slot5"
inline const QString IPMux = QStringLiteral("IP_Mux");
inline const QString ChannelA = QStringLiteral("Channel A");
inline const QString ChannelB = QStringLiteral("Channel B");

// Main slot and TS-over-IP output captions.
inline const QString OutputSource = QStringLiteral("Output Source");
inline const QStringList ProtocolItems = {"UDP", "RTP"};

// Channel names of the source lists.
inline const QString NotUsed = QStringLiteral("Not used");
inline const QString Mux = QStringLiteral("Mux");
inline const QString SlotWord = QStringLiteral("Slot");
inline const QString ChannelASuffix = QStringLiteral("-ChannelA");
inline const QString ChannelBSuffix = QStringLiteral("-ChannelB");
}  // namespace ChassisTexts
