#pragma once

// Texts of the multiplexer-scrambler window: pages, trees, menus, program
// editing, PSI buttons and the program apply. The family's other windows
// take the captions they share from here; those the stand-alone scrambler
// shows as well are its own (scrtexts.h), and those the multiplexers show
// as well are theirs (muxcommontexts.h).

#include "core/windows/windowtexts.h"
#include "devices/mux/muxcommontexts.h"
#include "devices/scrambler/qamtexts.h"
#include "devices/scrambler/scrtexts.h"

#include <QString>

namespace MuxScrTexts {
// Shown here as well: written once in ScrTexts and QamTexts.
using ScrTexts::ParametersSetting, ScrTexts::ACSetting, ScrTexts::BasicParameters, ScrTexts::Add, ScrTexts::Refresh,
    ScrTexts::EditPMT, ScrTexts::EditCAT, ScrTexts::ClearProgram, ScrTexts::InitDisp;
using QamTexts::EditNIT, QamTexts::EditSDT;
// Shown by the multiplexers as well: written once in MuxCommonTexts and
// MuxProgramTexts.
using namespace MuxCommonTexts;
using namespace MuxProgramTexts;

inline const QString TypeKey = QStringLiteral("MuxScr");
inline const QString FormName = QStringLiteral("FrmMuxSCR");
inline const QString TypeWord = QStringLiteral("MuxScr");

// Outer pages.
inline const QString EncodePage = QStringLiteral("Encode Parameters");
inline const QString MuxScrPage = QStringLiteral("Mux and SCR Parameters");
inline const QString MuxPage = QStringLiteral("Mux Parameters");
inline const QString ModPage = QStringLiteral("Mod Parameters");
// Pages of "Parameters Setting".
inline const QString ChannelPrefix = QStringLiteral("Channel ");

// Buttons.
inline const QString ApplyBackup = QStringLiteral("Apply  Backup Parameters");
inline const QString SDTOther = QStringLiteral("SDT_Other");

// Menus.
inline const QString ExpandChildNode = QStringLiteral("Expand ChildNode");
inline const QString ProgramInformationItem = QStringLiteral("program information");

// Trees (the labels shared with the multiplexers are MuxCommonTexts').
inline const QString EncIn = QStringLiteral("ENC IN ");
inline const QString InputPortEnc = QStringLiteral("Input Port:ENC IN ");

// Program page port list.
inline const QString EncInItem = QStringLiteral("ENC IN");
inline const QString AsiInItem = QStringLiteral("ASI IN");

// Messages.
inline const QString ClearMuxScrProg = QStringLiteral("ClearMuxScrProg");
inline const QString EcmPidTooMany =
    QStringLiteral("ECMPID Number can not be more then 15!Please reduce the scrambled program!");
inline const QString Channel1 = QStringLiteral("Channel 1 ");
inline const QString Channel2 = QStringLiteral("Channel 2 ");
inline const QString Channel1And2 = QStringLiteral("Channel 1 and Channel 2 ");
// Input port records of the input program block that could not be read: the
// show's error word, then the ports ("ASI IN 2", or "Input" for records the
// block could not bound).
inline const QString InputPortsUnread = QStringLiteral("Input");
// A device that counts more encoder channels than its encoder block holds
// (the first eight are shown and applied).
inline const QString EncoderCountBeyondBlock = QStringLiteral("Encoder Channel Number Exceed Value Range:1~8");

// Operations.
inline const QString ParseMuxScr = QStringLiteral("ParseMuxScr");
inline const QString SetMuxScrProg = QStringLiteral("SetMuxScrProg");
inline const QString StartMuxScr = QStringLiteral("StartMuxScr");

// Device blocks read by the window.
inline const QString InputCAT = QStringLiteral("MuxScrInputCAT");
inline const QString InputPMT = QStringLiteral("MuxScrInputPMT");
inline const QString InputPAT = QStringLiteral("MuxScrInputPAT");
inline const QString InputNIT = QStringLiteral("MuxScrInputNIT");
inline const QString OutputCAT = QStringLiteral("MuxScrOutputCAT");
inline const QString OutputPMT = QStringLiteral("MuxScrOutputPMT");
inline const QString OutputSDT = QStringLiteral("MuxScrOutputSDT");
inline const QString OutputOtherSDT = QStringLiteral("MuxScrOutputOtherSDT");
inline const QString OutputNIT = QStringLiteral("MuxScrOutputNIT");

// Firmware gate of the other-SDT table.
inline const QString OtherSdtVersion = QStringLiteral("2.3.0");
} // namespace MuxScrTexts
