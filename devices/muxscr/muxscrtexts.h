#pragma once

// Texts of the multiplexer-scrambler window: pages, trees, menus, program
// editing, PSI buttons and the program apply. The family's other windows
// take the captions they share from here; those the stand-alone scrambler
// shows as well are its own (scrtexts.h).

#include "devices/scrambler/qamtexts.h"
#include "devices/scrambler/scrtexts.h"

#include <QString>

namespace MuxScrTexts {
// Shown here as well: written once in ScrTexts and QamTexts.
using ScrTexts::ParametersSetting, ScrTexts::ACSetting, ScrTexts::BasicParameters, ScrTexts::Add, ScrTexts::Refresh,
    ScrTexts::EditPMT, ScrTexts::EditCAT, ScrTexts::ClearProgram, ScrTexts::InitDisp;
using QamTexts::EditNIT, QamTexts::EditSDT;

inline const QString TypeKey = QStringLiteral("MuxScr");
inline const QString FormName = QStringLiteral("FrmMuxSCR");
inline const QString TypeWord = QStringLiteral("MuxScr");

// Outer pages.
inline const QString EncodePage = QStringLiteral("Encode Parameters");
inline const QString MuxScrPage = QStringLiteral("Mux and SCR Parameters");
inline const QString MuxPage = QStringLiteral("Mux Parameters");
inline const QString ModPage = QStringLiteral("Mod Parameters");
// Inner pages.
inline const QString ProgramInformation = QStringLiteral("Program Infomation");
// Pages of "Parameters Setting".
inline const QString LookupTable = QStringLiteral("Lookup Table");
inline const QString ChannelPrefix = QStringLiteral("Channel ");

// Buttons.
inline const QString Remove = QStringLiteral("Remove");
inline const QString Apply = QStringLiteral("Apply ");
inline const QString ApplyBackup = QStringLiteral("Apply  Backup Parameters");
inline const QString ApplyParameters = QStringLiteral("Apply Parameters");
inline const QString ApplyProgram = QStringLiteral("Apply Program");
inline const QString StartMultiplexing = QStringLiteral("Start Multiplexing");
inline const QString SDTOther = QStringLiteral("SDT_Other");

// Menus.
inline const QString ParseProgram = QStringLiteral("Parse Program");
inline const QString ExpandChildNode = QStringLiteral("Expand ChildNode");
inline const QString ExpandChildNodes = QStringLiteral("Expand ChildNodes");
inline const QString CollapsChildNodes = QStringLiteral("Collaps ChildNodes");
inline const QString EditProgram = QStringLiteral("Edit Program");
inline const QString DeleteProgram = QStringLiteral("Delete Program");
inline const QString AddProgram = QStringLiteral("Add Program...");
inline const QString ProgramInformationItem = QStringLiteral("program information");
inline const QString SubmitProgram = QStringLiteral("Submit Program");
inline const QString StartMux = QStringLiteral("Start Mux");

// Trees (the labels shared with the multiplexers are NewMuxTexts' in
// devices/mux/muxtexts.h).
inline const QString EncIn = QStringLiteral("ENC IN ");
inline const QString AsiOut = QStringLiteral("ASI OUT(Bitrate:");
inline const QString InputPortEnc = QStringLiteral("Input Port:ENC IN ");

// Program page port list.
inline const QString EncInItem = QStringLiteral("ENC IN");
inline const QString AsiInItem = QStringLiteral("ASI IN");

// Messages.
inline const QString ExceedMaxItemLimit = QStringLiteral("Exceed MaxItem Limit ");
inline const QString SelectInputPortOrProg = QStringLiteral("SelectInputPortOrProg");
inline const QString SelectInputPort = QStringLiteral("Select InputPort");
inline const QString ConfirmClearProgram = QStringLiteral("Confirm Clear Program!");
inline const QString CanNotClearProgram = QStringLiteral("Can Not Clear Program!");
inline const QString ClearMuxScrProg = QStringLiteral("ClearMuxScrProg");
inline const QString ErrorInAllocMem = QStringLiteral("ErrorInAllocMem");
inline const QString ErrorInAllocMemory = QStringLiteral("Error In Alloc Memory");
inline const QString ErrorInSettingParam = QStringLiteral("ErrorInSettingParam");
inline const QString PMTNOMatchWithProg = QStringLiteral("PMTNOMatchWithProg");
inline const QString OutputPortTitle = QStringLiteral("OutputPort");
inline const QString SDTSuffix = QStringLiteral(" SDT");
inline const QString NITSuffix = QStringLiteral(" NIT");
inline const QString ExceedLengthLimit = QStringLiteral("ExceedLengthLimit ");
inline const QString ConfirmDataLost = QStringLiteral("ConfirmDataLost");
inline const QString ConfirmApplyPrograms = QStringLiteral("Confirm to apply the programs?");
inline const QString ConfirmStartMux = QStringLiteral("Confirm to start multiplexing?");
inline const QString EcmPidTooMany =
    QStringLiteral("ECMPID Number can not be more then 15!Please reduce the scrambled program!");
inline const QString Channel1 = QStringLiteral("Channel 1 ");
inline const QString Channel2 = QStringLiteral("Channel 2 ");
inline const QString Channel1And2 = QStringLiteral("Channel 1 and Channel 2 ");
inline const QString OutputPortWord = QStringLiteral("Output Port");
inline const QString WillOverflow = QStringLiteral("Will Overflow");

// Progress words.
inline const QString ParsingMuxProg = QStringLiteral("ParsingMuxProg");
inline const QString LoadingPSISITable = QStringLiteral("LoadingPSISITable");
inline const QString SettingMuxProg = QStringLiteral("SettingMuxProg");
inline const QString CheckingMux = QStringLiteral("CheckingMux");
inline const QString StartingMux = QStringLiteral("StartingMux");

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
