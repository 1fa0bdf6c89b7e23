#pragma once

// Texts of the new multiplexer's program page, parse and clear, and of the
// PSI table buttons that both multiplexer windows share.

#include <QString>
#include <QStringList>

namespace NewMuxPageTexts {
// Program page controls.
inline const QString TSIDLabel = QStringLiteral("TS ID    ");
inline const QString EMMPIDLabel = QStringLiteral("EMM PID  ");
inline const QString InputValue = QStringLiteral("Input Value");
inline const QString OutputValue = QStringLiteral("Output Value");
inline const QString ServiceNameLabel = QStringLiteral("Service Name         ");
inline const QString ServiceProviderLabel = QStringLiteral("Service Provider    ");
inline const QString InputPortLabel = QStringLiteral("Input Port       ");
inline const QString ServiceTypeLabel = QStringLiteral("Service Type");
inline const QString DeletePID = QStringLiteral("Delete PID");
inline const QString OK = QStringLiteral("OK");
inline const QString Cancel = QStringLiteral("Cancel");
inline const QString AsiIn = QStringLiteral("ASI IN");
inline const QString ProgramInformation = QStringLiteral("program information");
inline const QString SubmitProgram = QStringLiteral("Submit Program");
inline const QString StartMux = QStringLiteral("Start Mux");
// The service type list shows the names of the service_type values
// (ServiceTypeItems in programpage.h).

// PID grid.
inline const QStringList GridTitles = {QStringLiteral("ParameterName"), QStringLiteral("Stream Type(Hex)"),
                                       QStringLiteral("InputValue"), QStringLiteral("OutputValue")};
inline const QString Disable = QStringLiteral("Disable");
inline const QString Enable = QStringLiteral("Enable");
inline const QString Generic = QStringLiteral("Generic");
inline const QString ECMPID = QStringLiteral("ECM PID");
inline const QString StreamType7e = QStringLiteral("StreamType Can not Be 0x7e,0x7f,0xff");
inline const QString StreamTypeRange = QStringLiteral("StreamType Exceed ValueRange 0~0xff");

// Program checks.
inline const QString ExceedLengthLimit40 = QStringLiteral("Exceed LengthLimit 40");
inline const QString InvalidType = QStringLiteral("Invalid Type!");
inline const QString ProgNoRange = QStringLiteral("ProgNo OutputValueExceed ValueRange 1~65535");
inline const QString ProgNoFormat = QStringLiteral("ProgNo OutputValue ErrorDataFormat");
inline const QString ProgNo = QStringLiteral("ProgNo");
inline const QString ConflictWithOtherProgNo = QStringLiteral("ConflictWithOtherProgNo");
inline const QString PMTPIDRange = QStringLiteral("PMT PID ExceedValueRange ");
inline const QString PMTPIDFormat = QStringLiteral("PMT PID OutputValue ErrorDataFormat");
inline const QString PCRPIDRange = QStringLiteral("PCR PID ExceedValueRange ");
inline const QString PCRPIDFormat = QStringLiteral("PCR PID OutputValue ErrorDataFormat");
inline const QString To8191 = QStringLiteral("~8191");
inline const QString OutputValueWord = QStringLiteral("OutputValue");
inline const QString InputValueWord = QStringLiteral("InputValue");
inline const QString StreamTypeWord = QStringLiteral("StreamType");
inline const QString ExceedValueRange = QStringLiteral("ExceedValueRange");
inline const QString Range0xff = QStringLiteral(" 0~0xff");
inline const QString Range8191 = QStringLiteral(" 0~8191");
inline const QString OutputValueErrorDataFormat = QStringLiteral("OutputValue ErrorDataFormat!");
inline const QString InputValueErrorDataFormat = QStringLiteral("InputValue ErrorDataFormat");
inline const QString ErrorDataFormat = QStringLiteral("ErrorDataFormat");
inline const QString NoOutputMuxProg = QStringLiteral("No Output MuxProg!");
inline const QString EMMOutputTitle = QStringLiteral("EMM PID Output Value");
inline const QString EMMInputTitle = QStringLiteral("EMM PID Input Value");
inline const QString ExceedValueRange8191 = QStringLiteral("ExceedValueRange0~8191");
inline const QString TSIDRange = QStringLiteral(" 0~65535");
inline const QString ParamFormatError = QStringLiteral("ParamFormatError");

// Conflict list labels.
inline const QString PMTPID = QStringLiteral("PMT PID");
inline const QString PCRPID = QStringLiteral("PCR PID");
inline const QString VIDPID = QStringLiteral("VID PID");
inline const QString AUDPID = QStringLiteral("AUD PID");
inline const QString PVTPID = QStringLiteral("PVT PID");
inline const QString EMMPID = QStringLiteral("EMM PID");
inline const QString Digicypher = QStringLiteral("Digicypher-2 Video");
inline const QString AC3 = QStringLiteral("Dolby-AC3 Audio");
inline const QString UserPrivatePID = QStringLiteral("User Private PID");
inline const QString GenericPrefix = QStringLiteral("Generic ");

// Progress.
inline const QString LoadingPSISITable = QStringLiteral("LoadingPSISITable");
inline const QString InitDisp = QStringLiteral("InitDisp");
inline const QString Free = QStringLiteral("Free");
inline const QString UnFinish = QStringLiteral("UnFinish");

// Parse and clear.
inline const QString ParseProgram = QStringLiteral("Parse Program");
inline const QString ClearProgram = QStringLiteral("Clear Program");
inline const QString SelectInputPort = QStringLiteral("Select InputPort");
inline const QString ParsingMuxProg = QStringLiteral("ParsingMuxProg");
inline const QString ParseNewMux = QStringLiteral("ParseNewMux");
inline const QString ConfirmClearProgram = QStringLiteral("Confirm Clear Program!");
inline const QString ClearNewMuxProg = QStringLiteral("ClearNewMuxProg");
inline const QString CanNotClearProgram = QStringLiteral("Can Not Clear Program!");

// PSI table buttons.
inline const QString EditPMT = QStringLiteral("Edit PMT");
inline const QString EditSDT = QStringLiteral("Edit SDT");
inline const QString EditNIT = QStringLiteral("Edit NIT");
inline const QString EditCAT = QStringLiteral("Edit CAT");
inline const QString ErrorInAllocMem = QStringLiteral("ErrorInAllocMem");
inline const QString MuxScrKind = QStringLiteral("MuxScr");
} // namespace NewMuxPageTexts
