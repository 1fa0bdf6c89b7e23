#pragma once

// Every text the old multiplexer window, its models and the stream chooser
// show or send.

#include "devices/mux/muxcommontexts.h"

#include <QString>
#include <QStringList>

namespace OldMuxTexts {
inline const QString TypeKey = QStringLiteral("Mux");
inline const QString FormName = QStringLiteral("FrmMux");

// Header and status.
inline const QString Multiplexer = QStringLiteral("Multiplexer");
using MuxCommonTexts::Normal;
using MuxCommonTexts::Abnormal;
using MuxCommonTexts::Stop;
using MuxCommonTexts::CaptionIP;
inline const QString DeviceNameLabel = QStringLiteral("Device Name");
inline const QString HardwareVersionLabel = QStringLiteral("Hardware Version");
inline const QString StatusLabel = QStringLiteral("Status");
inline const QString IPAddressLabel = QStringLiteral("IP Address");
inline const QString SoftwareVersionLabel = QStringLiteral("Software Version");
inline const QString ModelNameLabel = QStringLiteral("Model Name");

// Sheets, groups and buttons.
inline const QString Configuration = QStringLiteral("Configuration");
inline const QString PSISIInfo = QStringLiteral("PSI/SI Info");
inline const QString ProgramInfomation = QStringLiteral("Program Infomation");
inline const QString OutputParameters = QStringLiteral("Output Parameters");
inline const QString PSISI = QStringLiteral("PSI/SI");
inline const QString LookupTable = QStringLiteral("Lookup Table");
inline const QString Add = QStringLiteral("Add");
inline const QString Remove = QStringLiteral("Remove");
inline const QString Delete = QStringLiteral("Delete");
inline const QString ApplyProgram = QStringLiteral("Apply Program");
inline const QString StartMultiplexing = QStringLiteral("Start Multiplexing");
inline const QString ApplyParameters = QStringLiteral("Apply Parameters");
inline const QString Refresh = QStringLiteral("Refresh");
inline const QString RemapPID = QStringLiteral("Remap PID");
inline const QString EditPMT = QStringLiteral("Edit PMT");
inline const QString EditCAT = QStringLiteral("Edit CAT");
inline const QString EditSDT = QStringLiteral("Edit SDT");
inline const QString EditNIT = QStringLiteral("Edit NIT");
// The PSI/SI sheet's context menu (bound to the Edit buttons' handlers, shown nowhere).
inline const QString PopEditNIT = QStringLiteral("编辑NIT...");
inline const QString PopEditSDT = QStringLiteral("编辑SDT...");
inline const QString PopEditCAT = QStringLiteral("编辑CAT...");
inline const QString PopEditPMT = QStringLiteral("编辑PMT...");
inline const QString MuxKind = QStringLiteral("Mux");

// Tree menus.
inline const QString ParseProgram = QStringLiteral("Parse Program");
inline const QString ClearProgram = QStringLiteral("Clear Program");
inline const QString ExpandChildNodes = QStringLiteral("Expand ChildNodes");
inline const QString CollapsChildNodes = QStringLiteral("Collaps ChildNodes");
inline const QString EditProgram = QStringLiteral("Edit Program");
inline const QString DeleteProgram = QStringLiteral("Delete Program");
inline const QString AddProgramMenu = QStringLiteral("Add Program...");
inline const QString SubmitProgram = QStringLiteral("Submit Program");
inline const QString StartMux = QStringLiteral("Start Mux");

// Trees.
inline const QString AsiIn = QStringLiteral("ASI IN ");
inline const QString AsiOutBitrate = QStringLiteral("ASI OUT(Bitrate:");
inline const QString BitrateOpen = QStringLiteral("  (");
inline const QString Bitrate = QStringLiteral("Bitrate:");
inline const QString Kbps = QStringLiteral("Kbps");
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

// Progress words.
inline const QString InitDisp = QStringLiteral("InitDisp");
inline const QString Free = QStringLiteral("Free");
inline const QString UnFinish = QStringLiteral("UnFinish");
inline const QString LoadingPSISITable = QStringLiteral("LoadingPSISITable");
inline const QString LoadingMuxParam = QStringLiteral("LoadingMuxParam");
inline const QString LoadingBitRate = QStringLiteral("LoadingBitRate");
inline const QString LoadingPIDTable = QStringLiteral("LoadingPIDTable");
inline const QString CheckingParam = QStringLiteral("CheckingParam");
inline const QString CheckingMux = QStringLiteral("CheckingMux");
inline const QString SettingMuxParam = QStringLiteral("SettingMuxParam");
inline const QString SettingMuxProg = QStringLiteral("SettingMuxProg");
inline const QString ParsingMuxProg = QStringLiteral("ParsingMuxProg");
inline const QString StartingMux = QStringLiteral("StartingMux");
inline const QString WritingTSData = QStringLiteral("Writing TSData!");
inline const QString WritingBitRate = QStringLiteral("Writing BitRate");
inline const QString WritingPIDTable = QStringLiteral("Writing PIDTable");
inline const QString WritingPSISIData = QStringLiteral("WritingPSISIData");

// Messages.
inline const QString ErrorInDisp = QStringLiteral("ErrorInDisp");
inline const QString ErrorInAllocMem = QStringLiteral("ErrorInAllocMem");
inline const QString ErrorInAllocMemory = QStringLiteral("Error In Alloc Memory");
using MuxCommonTexts::CanNotLoadDLL;
inline const QString SelectInputPortOrProg = QStringLiteral("SelectInputPortOrProg");
inline const QString SelectInputPort = QStringLiteral("Select InputPort");
inline const QString PMTNOMatchWithProg = QStringLiteral("PMTNOMatchWithProg");
inline const QString ConfirmClearProgram = QStringLiteral("Confirm Clear Program!");
inline const QString CanNotClearProgram = QStringLiteral("Can Not Clear Program!");
inline const QString ConfirmDeleteProgram = QStringLiteral("Confirm Delete Program!");
inline const QString ConfirmRemap = QStringLiteral("Confirm to re-map all output PID ?");
inline const QString OutputPortWord = QStringLiteral("OutputPort");
inline const QString SDTSuffix = QStringLiteral(" SDT");
inline const QString NITSuffix = QStringLiteral(" NIT");
inline const QString ExceedLengthLimit = QStringLiteral("ExceedLengthLimit ");
inline const QString ConfirmDataLost = QStringLiteral("ConfirmDataLost");
inline const QString ProgramTitle = QStringLiteral("Program");
inline const QString ExceedMaxItemLimit = QStringLiteral("Exceed MaxItem Limit ");

// Operations and commands.
inline const QString SetMuxParam = QStringLiteral("SetMuxParam");
inline const QString SetMuxProg = QStringLiteral("SetMuxProg");
inline const QString StartMuxOp = QStringLiteral("StartMux");
inline const QString ParseMux = QStringLiteral("ParseMux");
inline const QString ClearMuxProg = QStringLiteral("ClearMuxProg");
inline const QString ParamOperation = QStringLiteral("ParamOperation");

// Device blocks of the on-demand PSI loads.
inline const QString InputCAT = QStringLiteral("MuxInputCAT");
inline const QString InputPMT = QStringLiteral("MuxInputPMT");
inline const QString InputPAT = QStringLiteral("MuxInputPAT");
inline const QString InputNIT = QStringLiteral("MuxInputNIT");
inline const QString OutputCAT = QStringLiteral("MuxOutputCAT");
inline const QString OutputPMT = QStringLiteral("MuxOutputPMT");
inline const QString OutputSDT = QStringLiteral("MuxOutputSDT");
inline const QString OutputNIT = QStringLiteral("MuxOutputNIT");

// Parameters sheet.
inline const QString OutputBitrateLabel = QStringLiteral("Output Bitrate:");
inline const QString KbpsUnit = QStringLiteral("kbps");
inline const QString DefaultBitrate = QStringLiteral("38000");
inline const QString PacketLengthLabel = QStringLiteral("Packet Length:");
inline const QString OutputModeLabel = QStringLiteral("Output Mode:");
inline const QStringList PacketLengths = {QStringLiteral("188"), QStringLiteral("204")};
inline const QStringList OutputModes = {QStringLiteral("TS"), QStringLiteral("Packet")};
inline const QStringList TableLabels = {QStringLiteral("PAT:"), QStringLiteral("PMT:"), QStringLiteral("NIT:"),
                                        QStringLiteral("SDT:")};
inline const QStringList Intervals = {QStringLiteral("100ms"), QStringLiteral("200ms"), QStringLiteral("300ms"),
                                      QStringLiteral("400ms"), QStringLiteral("500ms")};
inline const QString LutNumber = QStringLiteral("Number");
inline const QString LutInputPort = QStringLiteral("InputPort");
inline const QString LutInputPID = QStringLiteral("Input PID");
inline const QString LutOutputPID = QStringLiteral("Output PID");
inline const QString AsiPrefix = QStringLiteral("ASI ");
inline const QString Lut = QStringLiteral("Lut");
inline const QString ParamFormatError = QStringLiteral("ParamFormatError");
inline const QString BitrateRangeAtApply = QStringLiteral("outputport:ExceedValueRange 0~200000");
inline const QString ConfirmApplyParameters = QStringLiteral("Confirm to apply the parameters?");
inline const QString ConfirmApplyPrograms = QStringLiteral("Confirm to apply the programs?");
inline const QString ErrorInSettingParam = QStringLiteral("ErrorInSettingParam");
inline const QString ConfirmStartMultiplexing = QStringLiteral("Confirm to start multiplexing?");
inline const QString ConfirmStartMux = QStringLiteral("Confirm Start Mux!");
inline const QString OutputPortSpaced = QStringLiteral("Output Port");
inline const QString WillOverflow = QStringLiteral("Will Overflow");

// Program page.
inline const QString TSIDLabel = QStringLiteral("TS ID    ");
inline const QString EMMPIDLabel = QStringLiteral("EMM PID  ");
inline const QString InputValueLabel = QStringLiteral("Input Value");
inline const QString OutputValueLabel = QStringLiteral("Output Value");
inline const QString ServiceNameLabel = QStringLiteral("Service Name         ");
inline const QString ServiceProviderLabel = QStringLiteral("Service Provider    ");
inline const QString InputPortLabel = QStringLiteral("Input Port       ");
inline const QString ServiceTypeLabel = QStringLiteral("Service Type");
inline const QString HexLabel = QStringLiteral("0x");
inline const QString DeletePID = QStringLiteral("Delete PID");
inline const QString OK = QStringLiteral("OK");
inline const QString Cancel = QStringLiteral("Cancel");
inline const QStringList InputPorts = {QStringLiteral("ASI IN1"), QStringLiteral("ASI IN2"), QStringLiteral("ASI IN3"),
                                       QStringLiteral("ASI IN4"), QStringLiteral("ASI IN5"), QStringLiteral("ASI IN6"),
                                       QStringLiteral("ASI IN7"), QStringLiteral("ASI IN8")};
inline const QStringList ServiceTypes = {
    QStringLiteral("Digital TV"),        QStringLiteral("Digital Broadcast"),  QStringLiteral("Teletext"),
    QStringLiteral("NVOD Refrerence"),   QStringLiteral("NVOD Time-Shifted"),  QStringLiteral("Mosaic"),
    QStringLiteral("PAL coded signal"),  QStringLiteral("SECAM coded signal"), QStringLiteral("FM Broadcast"),
    QStringLiteral("NTSC coded signal"), QStringLiteral("Data broadcast"),     QStringLiteral("RCS Mapping"),
    QStringLiteral("RCS FLS"),           QStringLiteral("MHP Service"),        QStringLiteral("Unknown type")};
inline const QStringList GridTitles = {QStringLiteral("ParameterName"), QStringLiteral("Stream Type(Hex)"),
                                       QStringLiteral("InputValue"), QStringLiteral("OutputValue")};
inline const QString Generic = QStringLiteral("Generic ");
inline const QString Disable = QStringLiteral("Disable");
inline const QString PIDExceedLimit = QStringLiteral("PIDExceed MaxItem Limit 50!");
inline const QString ConfirmAddFromStream = QStringLiteral(" Confirm Add From Current Stream?");
inline const QString StreamTypeForbidden = QStringLiteral("StreamType Can not Be 0x7e,0x7f,0xff");
inline const QString StreamTypeRange = QStringLiteral("StreamType Exceed ValueRange 0~0xff");
inline const QString ExceedLengthLimitSpaced = QStringLiteral("Exceed LengthLimit ");
inline const QString ProgNoFormat = QStringLiteral("ProgNo OutputValue ErrorDataFormat");
inline const QString ProgNo = QStringLiteral("ProgNo");
inline const QString ConflictWithOtherProgNo = QStringLiteral("ConflictWithOtherProgNo");
inline const QString PMTPIDRange = QStringLiteral("PMT PID ExceedValueRange ");
inline const QString PMTPIDFormat = QStringLiteral("PMT PID OutputValue ErrorDataFormat");
inline const QString PCRPIDRange = QStringLiteral("PCR PID ExceedValueRange ");
inline const QString PCRPIDFormat = QStringLiteral("PCR PID OutputValue ErrorDataFormat");
inline const QString Range8191Tail = QStringLiteral("~8191");
inline const QString OutputValueWord = QStringLiteral("OutputValue");
inline const QString InputValueWord = QStringLiteral("InputValue");
inline const QString StreamTypeWord = QStringLiteral("StreamType");
inline const QString ExceedValueRange = QStringLiteral("ExceedValueRange");
inline const QString ExceedValueRangeSpaced = QStringLiteral("Exceed ValueRange");
inline const QString Range0xff = QStringLiteral(" 0~0xff");
inline const QString Range8191 = QStringLiteral(" 0~8191");
inline const QString Range65535 = QStringLiteral(" 0~65535");
inline const QString OutputValueFormatBang = QStringLiteral("OutputValue ErrorDataFormat!");
inline const QString InputValueFormat = QStringLiteral("InputValue ErrorDataFormat");
inline const QString ErrorDataFormat = QStringLiteral("ErrorDataFormat");
inline const QString ParamFormatErrorSpaced = QStringLiteral("Param Format Error");
inline const QString NoOutputMuxProg = QStringLiteral("No Output MuxProg!");
inline const QString EMMOutputTitle = QStringLiteral("EMM PID Output Value");
inline const QString EMMInputTitle = QStringLiteral("EMM PID Input Value");
inline const QString ExceedValueRange8191 = QStringLiteral("ExceedValueRange0~8191");
inline const QString PMTPIDLabel = QStringLiteral("PMT PID");
inline const QString PCRPIDLabel = QStringLiteral("PCR PID");
inline const QString ProgramNo = QStringLiteral("Program No");
inline const QString EcmLabel = QStringLiteral("ECM PID");

// Backup file.
inline const QString CanNotOpenFile = QStringLiteral("Can not OpenFile");
inline const QString ErrorInLoadingParamSpaced = QStringLiteral("Error In LoadingParam");
inline const QString CutProgramPrefix = QStringLiteral("Prgram ");
inline const QString CutProgramSuffix =
    QStringLiteral(" PID Number exceed MaxItem Limit:50,the device manager only saved the first 50 PID! ");
inline const QString AlarmKind = QStringLiteral("Alarm");
inline const QString LogChannel = QStringLiteral("Log");

// Stream chooser.
inline const QString ChooserCaption = QStringLiteral("select stream");
inline const QString InputProgramTitle = QStringLiteral("Input Program \uFF1A");
inline const QString InputStreamTitle = QStringLiteral("Input Stream\uFF1A");
inline const QString ChooserPortMux = QStringLiteral("ASI IN ");
inline const QString ChooserPortEnc = QStringLiteral("ENC");
inline const QString ChooserPortAsi = QStringLiteral("ASI IN");
inline const QString ProgramProviderLine = QStringLiteral("Program Provider:");
inline const QString CannotSelectCurrentProg = QStringLiteral("CannotSelectCurrentProg");
inline const QString SelectOneStream = QStringLiteral("SelectOneStream");
inline const QString MuxScrKind = QStringLiteral("MuxScr");
} // namespace OldMuxTexts
