#pragma once

// Every text the new multiplexer window and its models show or send.

#include "devices/mux/muxcommontexts.h"

#include <QString>
#include <QStringList>

namespace NewMuxTexts {
// Header and status.
inline const QString NewMultiplexer = QStringLiteral("New Multiplexer");
using MuxCommonTexts::Normal;
using MuxCommonTexts::Abnormal;
using MuxCommonTexts::Stop;
using MuxCommonTexts::CaptionIP;

// Pages and groups.
inline const QString OutputPortPage = QStringLiteral("Output Port ");
inline const QString ParametersSetting = QStringLiteral("Parameters Setting");
inline const QString PSISIInfomation = QStringLiteral("PSI/SI Infomation");
inline const QString ProgramInfomation = QStringLiteral("Program Infomation");
inline const QString OutputParameters = QStringLiteral("Output Parameters");
inline const QString PSISI = QStringLiteral("PSI/SI");
inline const QString LookUpTable = QStringLiteral("Look up Table");
inline const QString OutputBitrateLabel = QStringLiteral("Output Bitrate:");
inline const QString Kbps = QStringLiteral("kbps");
inline const QString PacketLengthLabel = QStringLiteral("Packet Length:");
inline const QString PatLabel = QStringLiteral("PAT:");
inline const QString PmtLabel = QStringLiteral("PMT:");
inline const QString NitLabel = QStringLiteral("NIT:");
inline const QString SdtLabel = QStringLiteral("SDT:");
inline const QStringList PacketLengths = {QStringLiteral("188"), QStringLiteral("204")};
inline const QStringList Intervals = {QStringLiteral("100ms"), QStringLiteral("200ms"), QStringLiteral("300ms"),
                                      QStringLiteral("400ms"), QStringLiteral("500ms")};
inline const QString DefaultBitrate = QStringLiteral("38000");

// Buttons.
inline const QString Add = QStringLiteral("Add");
inline const QString Remove = QStringLiteral("Remove");
inline const QString Delete = QStringLiteral("Delete");
inline const QString Refresh = QStringLiteral("Refresh");
inline const QString Apply = QStringLiteral("Apply ");

// Lookup grid.
inline const QString LutNumber = QStringLiteral("Number");
inline const QString LutInputPort = QStringLiteral("InputPort");
inline const QString LutInputPID = QStringLiteral("Input PID");
inline const QString LutOutputPID = QStringLiteral("Output PID");
inline const QString AsiPrefix = QStringLiteral("ASI ");
inline const QString Lut = QStringLiteral("Lut");
inline const QString PortLutPrefix = QStringLiteral("Port ");
inline const QString PortLutSuffix = QStringLiteral(" Lut");
inline const QString ExceedValueRange8191 = QStringLiteral("Exceed ValueRange 0~8191");
inline const QString ParamFormatErrorSpaced = QStringLiteral("Param Format Error");
inline const QString ParamFormatError = QStringLiteral("ParamFormatError");

// Trees.
inline const QString AsiIn = QStringLiteral("ASI IN ");
inline const QString AsiOut = QStringLiteral("ASI OUT");
inline const QString BitrateOpen = QStringLiteral("  (");
inline const QString Bitrate = QStringLiteral("Bitrate:");
inline const QString KbpsClose = QStringLiteral("Kbps");
inline const QString TSID = QStringLiteral("TS ID:");
inline const QString EMMPID = QStringLiteral("EMM PID:");
inline const QString ProgramNumber = QStringLiteral("Program Number:");
inline const QString ServiceType = QStringLiteral("Service Type:");
inline const QString ServiceProvider = QStringLiteral("Service Provider:");
inline const QString PIDList = QStringLiteral("PID List:");
inline const QString PMTPID = QStringLiteral("PMT PID:");
inline const QString PCRPID = QStringLiteral("PCR PID:");
using MuxCommonTexts::VIDPID;
using MuxCommonTexts::AUDPID;
using MuxCommonTexts::PVTPID;
using MuxCommonTexts::H264PID;
using MuxCommonTexts::DigicypherPID;
using MuxCommonTexts::AC3PID;
using MuxCommonTexts::ECMPID;
using MuxCommonTexts::UserPrivatePID;
inline const QString InputPortLine = QStringLiteral("Input Port:");
inline const QString InputPortAsiIn = QStringLiteral("Input Port:ASI IN ");
inline const QString InputValue = QStringLiteral("Input Value:");
inline const QString OutputValue = QStringLiteral("Output Value:");
inline const QString InputProgramNumber = QStringLiteral("Input Program Number:");
inline const QString OutputProgramNumber = QStringLiteral("Output Program Number:");
inline const QString ProgramProvider = QStringLiteral("Program Provider:");
using MuxCommonTexts::HexOpen;
using MuxCommonTexts::HexClose;

// Messages and progress.
inline const QString SelectInputPortOrProg = QStringLiteral("SelectInputPortOrProg");
inline const QString ErrorInDisp = QStringLiteral("ErrorInDisp");
inline const QString ErrorInAllocMem = QStringLiteral("ErrorInAllocMem");
inline const QString ErrorInAllocMemory = QStringLiteral("Error In Alloc Memory");
using MuxCommonTexts::CanNotLoadDLL;
inline const QString InitDisp = QStringLiteral("InitDisp");
inline const QString Free = QStringLiteral("Free");
inline const QString UnFinish = QStringLiteral("UnFinish");
inline const QString SettingMuxProg = QStringLiteral("SettingMuxProg");
// A full output port (80 programs) or EMM list (50 entries).
inline const QString ProgramTitle = QStringLiteral("Program");
inline const QString ExceedMaxItemLimit = QStringLiteral("Exceed MaxItem Limit ");

// Apply.
inline const QString OutputPortWord = QStringLiteral("OutputPort ");
inline const QString OutputPortTitle = QStringLiteral("OutputPort");
inline const QString ErrorDataFormat = QStringLiteral("Error Data Format");
inline const QString ExceedValueRange1000 = QStringLiteral("Exceed Value Range:1000~50000!");
inline const QString ExceedValueRangeWord = QStringLiteral("Exceed ValueRange");
inline const QString Range200000 = QStringLiteral(" 0~200000");
inline const QString PMTNOMatchWithProg = QStringLiteral("PMTNOMatchWithProg");
inline const QString ExceedLengthLimit = QStringLiteral("ExceedLengthLimit ");
inline const QString ConfirmDataLost = QStringLiteral("ConfirmDataLost");
inline const QString SDTSuffix = QStringLiteral(" SDT");
inline const QString NITSuffix = QStringLiteral(" NIT");
inline const QString SetNewMux = QStringLiteral("SetNewMux");

// Device blocks of the on-demand PSI loads.
inline const QString OutputCAT = QStringLiteral("NewMuxOutputCAT");
inline const QString OutputPMT = QStringLiteral("NewMuxOutputPMT");
inline const QString OutputSDT = QStringLiteral("NewMuxOutputSDT");
inline const QString OutputNIT = QStringLiteral("NewMuxOutputNIT");
inline const QString InputCAT = QStringLiteral("NewMuxInputCAT");
inline const QString InputPMT = QStringLiteral("NewMuxInputPMT");
inline const QString InputPAT = QStringLiteral("NewMuxInputPAT");
inline const QString InputNIT = QStringLiteral("NewMuxInputNIT");
inline const QString TypeKey = QStringLiteral("NewMux");
} // namespace NewMuxTexts
