/*
 * Holds the wording of the multiplexer windows as named constants in three namespaces: general
 * window texts, program page texts and the owner names used for PID clashes. Being inline, each
 * constant is one object for the whole program, however many sources include the header. Some are
 * fragments that callers join with numbers or other texts, so a space at either end is part of the
 * wording. MuxProgramTexts takes three names from MuxCommonTexts by using-declarations; they mean
 * the same objects, so code that opens both namespaces can use them without ambiguity.
 */
#pragma once

// Texts the multiplexer windows (the old and new multiplexer and the
// multiplexer-scrambler family) show alike. Each window's texts header takes
// them into its own namespace (`using namespace`), so a text is written once
// and each window still names it as its own.

#include "core/messages/sharedtexts.h"

#include <QString>
#include <QStringList>

namespace MuxCommonTexts {
using ParamText::CanNotOpenFile, ParamText::ErrorInLoadingParam, ParamText::ErrorInSettingParam;

// The output program blocks, as a refusal of one names it.
inline const QString NewMuxOutputBlockName = QStringLiteral("NewMuxOneOutputTS");
// Shared routines such as InformUnreadOutput take the block name as an argument and do not pick
// one themselves.
inline const QString MuxOutputBlockName = QStringLiteral("MuxOutputTS");
inline const QString MuxScrOutputBlockName = QStringLiteral("MuxScrOutputTS");
inline const QString IPEncMuxOutputBlockName = QStringLiteral("IPEncMuxOutputTS");
inline const QString IPEncOutputBlockName = QStringLiteral("IPEncOutputTS");

// Header and status.
inline const QString Normal = QStringLiteral("Normal");
inline const QString Abnormal = QStringLiteral("Abnormal");
inline const QString Stop = QStringLiteral("Stop");
// Carries no spaces, so the texts put before and after it join on directly.
inline const QString CaptionIP = QStringLiteral(":IP=");

// Pages, groups and buttons.
inline const QString ProgramInfomation = QStringLiteral("Program Infomation");
inline const QString OutputParameters = QStringLiteral("Output Parameters");
inline const QString PSISI = QStringLiteral("PSI/SI");
inline const QString Add = QStringLiteral("Add");
inline const QString Remove = QStringLiteral("Remove");
inline const QString Delete = QStringLiteral("Delete");
inline const QString Refresh = QStringLiteral("Refresh");
inline const QString EditPMT = QStringLiteral("Edit PMT");
inline const QString EditSDT = QStringLiteral("Edit SDT");
inline const QString EditNIT = QStringLiteral("Edit NIT");
inline const QString EditCAT = QStringLiteral("Edit CAT");
// The new multiplexer and the multiplexer-scrambler family.
inline const QString Apply = QStringLiteral("Apply ");
// The old multiplexer and the multiplexer-scrambler.
inline const QString LookupTable = QStringLiteral("Lookup Table");
inline const QString ApplyParameters = QStringLiteral("Apply Parameters");
inline const QString ApplyProgram = QStringLiteral("Apply Program");
inline const QString StartMultiplexing = QStringLiteral("Start Multiplexing");

// Tree menus of the old multiplexer and the multiplexer-scrambler.
inline const QString ExpandChildNodes = QStringLiteral("Expand ChildNodes");
inline const QString CollapsChildNodes = QStringLiteral("Collaps ChildNodes");
inline const QString EditProgram = QStringLiteral("Edit Program");
inline const QString DeleteProgram = QStringLiteral("Delete Program");
inline const QString AddProgramMenu = QStringLiteral("Add Program...");

// Parameters sheet and lookup grid.
inline const QString OutputBitrateLabel = QStringLiteral("Output Bitrate:");
// Written with a small k, while Kbps of the program trees has a capital one; swapping them changes
// what is displayed.
inline const QString KbpsUnit = QStringLiteral("kbps");
// A text, not a number, so it needs converting before any arithmetic. Read in kbps it means 38
// Mbit/s.
inline const QString DefaultBitrate = QStringLiteral("38000");
inline const QString PacketLengthLabel = QStringLiteral("Packet Length:");
// In bytes: 188 is the plain transport stream packet, and 204 is the same packet with 16
// Reed-Solomon parity bytes, 188 + 16.
inline const QStringList PacketLengths = {QStringLiteral("188"), QStringLiteral("204")};
inline const QStringList OutputModes = {QStringLiteral("TS"), QStringLiteral("Packet")};
// Found by position: PAT 0, PMT 1, NIT 2, SDT 3. ParseSetOrder goes CAT, PMT, SDT, so a position
// in one order must not be used in the other.
inline const QStringList TableLabels = {QStringLiteral("PAT:"), QStringLiteral("PMT:"), QStringLiteral("NIT:"),
                                        QStringLiteral("SDT:")};
// Item i reads (i + 1) * 100 ms: item 0 is 100ms and item 4 is 500ms. Inserting or reordering
// items breaks that relation.
inline const QStringList Intervals = {QStringLiteral("100ms"), QStringLiteral("200ms"), QStringLiteral("300ms"),
                                      QStringLiteral("400ms"), QStringLiteral("500ms")};
// This title and the next three follow the lookup grid's columns 0 to 3; InstallLutCellEditors
// relies on the port being column 1 and the PIDs columns 2 and 3.
inline const QString LutNumber = QStringLiteral("Number");
inline const QString LutInputPort = QStringLiteral("InputPort");
inline const QString LutInputPID = QStringLiteral("Input PID");
inline const QString LutOutputPID = QStringLiteral("Output PID");
// The space at the end separates whatever is appended: with "2" it gives "ASI 2". AsiIn below is a
// different wording, "ASI IN ".
inline const QString AsiPrefix = QStringLiteral("ASI ");
inline const QString Lut = QStringLiteral("Lut");
// The spaced and the unspaced form are separate texts; only the unspaced one is also reachable
// through MuxProgramTexts.
inline const QString ParamFormatErrorSpaced = QStringLiteral("Param Format Error");
inline const QString ParamFormatError = QStringLiteral("ParamFormatError");

// Program trees.
inline const QString AsiIn = QStringLiteral("ASI IN ");
// Opens a bracket that stays open, as AsiOutBitrate does, so the code that appends the value has
// to close it.
inline const QString BitrateOpen = QStringLiteral("  (");
// The tree labels that end in a colon have no space after it: a value appended directly gives
// "Bitrate:38000".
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
inline const QString VIDPID = QStringLiteral("VID PID:");
inline const QString AUDPID = QStringLiteral("AUD PID:");
inline const QString PVTPID = QStringLiteral("PVT PID:");
inline const QString H264PID = QStringLiteral("H.264 Video PID:");
inline const QString DigicypherPID = QStringLiteral("Digicypher-2 Video PID:");
inline const QString AC3PID = QStringLiteral("Dolby-AC3 Audio PID:");
inline const QString ECMPID = QStringLiteral("ECM PID:");
inline const QString UserPrivatePID = QStringLiteral("User Private PID:");
inline const QString InputPortLine = QStringLiteral("Input Port:");
// Equal to InputPortLine followed by AsiIn, but written out on its own, so a change to either of
// those does not reach it.
inline const QString InputPortAsiIn = QStringLiteral("Input Port:ASI IN ");
inline const QString InputValue = QStringLiteral("Input Value:");
inline const QString OutputValue = QStringLiteral("Output Value:");
inline const QString InputProgramNumber = QStringLiteral("Input Program Number:");
inline const QString OutputProgramNumber = QStringLiteral("Output Program Number:");
inline const QString ProgramProvider = QStringLiteral("Program Provider:");
// Used as a pair with HexClose around hexadecimal digits: "1f" between them gives "[0x1f]". The 0x
// is already here and must not come from the number's formatting as well.
inline const QString HexOpen = QStringLiteral("[0x");
inline const QString HexClose = QStringLiteral("]");
// The output root of the old multiplexer and the multiplexer-scrambler.
inline const QString AsiOutBitrate = QStringLiteral("ASI OUT(Bitrate:");

// Messages and progress.
inline const QString InitDisp = QStringLiteral("InitDisp");
inline const QString SettingMuxProg = QStringLiteral("SettingMuxProg");
inline const QString SelectInputPortOrProg = QStringLiteral("SelectInputPortOrProg");
inline const QString ErrorInDisp = QStringLiteral("ErrorInDisp");
inline const QString ErrorInAllocMem = QStringLiteral("ErrorInAllocMem");
// A separate wording from ErrorInAllocMem above, not a longer name for it; only the shorter one is
// taken into MuxProgramTexts.
inline const QString ErrorInAllocMemory = QStringLiteral("Error In Alloc Memory");
// A full output port (80 programs) or EMM list (50 entries).
inline const QString ProgramTitle = QStringLiteral("Program");
// Ends in a space so that the limit can follow: a full output port reads "Exceed MaxItem Limit
// 80".
inline const QString ExceedMaxItemLimit = QStringLiteral("Exceed MaxItem Limit ");
inline const QString MuxScrKind = QStringLiteral("MuxScr");

// Apply and the PSI tables of an output port.
inline const QString OutputPortTitle = QStringLiteral("OutputPort");
// Differs from MuxProgramTexts::ExceedValueRange by the space inside it. The two names must stay
// different too, or code that opens both namespaces could not use the name unqualified.
inline const QString ExceedValueRangeSpaced = QStringLiteral("Exceed ValueRange");
// BuildPortPsiSections shows this when the held PMTs do not match the table's programs and no
// matching set could be built.
inline const QString PMTNOMatchWithProg = QStringLiteral("PMTNOMatchWithProg");
// LengthLimitQuestion puts the number straight after this, so the space at the end is needed: a
// limit of 1000 reads "ExceedLengthLimit 1000".
inline const QString ExceedLengthLimit = QStringLiteral("ExceedLengthLimit ");
// Forms the second line of LengthLimitQuestion's text, after the line break; answering no there
// abandons the whole build of the port's sections.
inline const QString ConfirmDataLost = QStringLiteral("ConfirmDataLost");
// The leading space separates it from the port name in the title of the length question. Where the
// table is named alone, BuildPortPsiSections trims it to "SDT".
inline const QString SDTSuffix = QStringLiteral(" SDT");
// Used like the SDT suffix: joined to the port name in the question, trimmed to "NIT" in a
// refusal.
inline const QString NITSuffix = QStringLiteral(" NIT");

// Parameters, programs and the start of multiplexing (the old multiplexer
// and the multiplexer-scrambler).
inline const QString SettingMuxParam = QStringLiteral("SettingMuxParam");
inline const QString CheckingMux = QStringLiteral("CheckingMux");
inline const QString StartingMux = QStringLiteral("StartingMux");
inline const QString ConfirmApplyPrograms = QStringLiteral("Confirm to apply the programs?");
inline const QString ConfirmStartMultiplexing = QStringLiteral("Confirm to start multiplexing?");
inline const QString OutputPortSpaced = QStringLiteral("Output Port");
inline const QString WillOverflow = QStringLiteral("Will Overflow");

// Progress words of the backup file.
inline const QString WritingTSData = QStringLiteral("Writing TSData!");
inline const QString WritingBitRate = QStringLiteral("Writing BitRate");
// WriteProgramRatesAndLut reports this once per lookup entry, so the same text arrives repeatedly
// with a rising fraction.
inline const QString WritingPIDTable = QStringLiteral("Writing PIDTable");
inline const QString WritingPSISIData = QStringLiteral("WritingPSISIData");
inline const QString LoadingMuxParam = QStringLiteral("LoadingMuxParam");
inline const QString LoadingBitRate = QStringLiteral("LoadingBitRate");
// The reading counterpart of WritingPIDTable, reported by ReadProgramRatesAndLut before each entry
// is decoded.
inline const QString LoadingPIDTable = QStringLiteral("LoadingPIDTable");
} // namespace MuxCommonTexts

// Texts of the program pages, parse and clear that the multiplexer windows share.
namespace MuxProgramTexts {
using MuxCommonTexts::InitDisp;
using MuxCommonTexts::ParamFormatError;
using MuxCommonTexts::ErrorInAllocMem;

// Program page controls.
inline const QString TSIDLabel = QStringLiteral("TS ID    ");
// Padded with two spaces to nine characters, the length of TSIDLabel, whose five letters and
// spaces are followed by four more. Changing one label's wording means counting its padding again.
inline const QString EMMPIDLabel = QStringLiteral("EMM PID  ");
inline const QString InputValueLabel = QStringLiteral("Input Value");
inline const QString OutputValueLabel = QStringLiteral("Output Value");
inline const QString ServiceNameLabel = QStringLiteral("Service Name         ");
inline const QString ServiceProviderLabel = QStringLiteral("Service Provider    ");
inline const QString InputPortLabel = QStringLiteral("Input Port       ");
inline const QString ServiceTypeLabel = QStringLiteral("Service Type");
inline const QString DeletePID = QStringLiteral("Delete PID");
inline const QString OK = QStringLiteral("OK");
inline const QString Cancel = QStringLiteral("Cancel");
inline const QString SubmitProgram = QStringLiteral("Submit Program");
inline const QString StartMux = QStringLiteral("Start Mux");

// PID grid.
inline const QStringList GridTitles = {QStringLiteral("ParameterName"), QStringLiteral("Stream Type(Hex)"),
                                       QStringLiteral("InputValue"), QStringLiteral("OutputValue")};
inline const QString Disable = QStringLiteral("Disable");
inline const QString EcmLabel = QStringLiteral("ECM PID");
// Ends in a space so that the word or number appended to it stands apart.
inline const QString GenericPrefix = QStringLiteral("Generic ");
// These three values lie inside the 0~0xff range that the next text names, so a range check alone
// would let them through; they need a refusal of their own.
inline const QString StreamTypeForbidden = QStringLiteral("StreamType Can not Be 0x7e,0x7f,0xff");
inline const QString StreamTypeRange = QStringLiteral("StreamType Exceed ValueRange 0~0xff");

// Program checks.
inline const QString ProgNoFormat = QStringLiteral("ProgNo OutputValue ErrorDataFormat");
inline const QString ProgNo = QStringLiteral("ProgNo");
inline const QString ConflictWithOtherProgNo = QStringLiteral("ConflictWithOtherProgNo");
inline const QString PMTPIDRange = QStringLiteral("PMT PID ExceedValueRange ");
inline const QString PMTPIDFormat = QStringLiteral("PMT PID OutputValue ErrorDataFormat");
inline const QString PCRPIDRange = QStringLiteral("PCR PID ExceedValueRange ");
inline const QString PCRPIDFormat = QStringLiteral("PCR PID OutputValue ErrorDataFormat");
// Starts at the tilde because the lower bound is not fixed here. With 32 as an example bound,
// PMTPIDRange, the number and this tail read "PMT PID ExceedValueRange 32~8191".
inline const QString Range8191Tail = QStringLiteral("~8191");
inline const QString OutputValueWord = QStringLiteral("OutputValue");
inline const QString InputValueWord = QStringLiteral("InputValue");
inline const QString StreamTypeWord = QStringLiteral("StreamType");
inline const QString ExceedValueRange = QStringLiteral("ExceedValueRange");
// This range and the two after it begin with a space, so they can follow a word such as
// ExceedValueRange directly.
inline const QString Range0xff = QStringLiteral(" 0~0xff");
// 8191 is 0x1FFF, the largest value of a 13-bit PID.
inline const QString Range8191 = QStringLiteral(" 0~8191");
// 65535 is 0xFFFF, the largest 16-bit value, which is the width of a program number.
inline const QString Range65535 = QStringLiteral(" 0~65535");
inline const QString OutputValueFormatBang = QStringLiteral("OutputValue ErrorDataFormat!");
inline const QString InputValueFormat = QStringLiteral("InputValue ErrorDataFormat");
inline const QString ErrorDataFormat = QStringLiteral("ErrorDataFormat");
inline const QString NoOutputMuxProg = QStringLiteral("No Output MuxProg!");
inline const QString EMMOutputTitle = QStringLiteral("EMM PID Output Value");
inline const QString EMMInputTitle = QStringLiteral("EMM PID Input Value");
// Title of an EMM PID left out of an Add, followed by its output PID.
inline const QString EmmPidTitle = QStringLiteral("EMM PID ");
// Written without a space before the 0; joining ExceedValueRange and Range8191 gives
// "ExceedValueRange 0~8191" instead, so the two are not interchangeable.
inline const QString ExceedValueRange8191 = QStringLiteral("ExceedValueRange0~8191");
// Has no colon, unlike PMTPID in MuxCommonTexts, which is the tree's form of the label.
inline const QString PMTPIDLabel = QStringLiteral("PMT PID");
inline const QString PCRPIDLabel = QStringLiteral("PCR PID");

// Loading, parse and clear.
inline const QString LoadingPSISITable = QStringLiteral("LoadingPSISITable");
inline const QString ParseProgram = QStringLiteral("Parse Program");
inline const QString ClearProgram = QStringLiteral("Clear Program");
inline const QString SelectInputPort = QStringLiteral("Select InputPort");
inline const QString ParsingMuxProg = QStringLiteral("ParsingMuxProg");
inline const QString ConfirmClearProgram = QStringLiteral("Confirm Clear Program!");
inline const QString CanNotClearProgram = QStringLiteral("Can Not Clear Program!");
} // namespace MuxProgramTexts

// The output PID owners a clash names besides the programs' and the EMM
// entries', and the word that starts the line naming a clash the device's
// table already holds (its PID and both owners).
namespace ClashTexts {
// The owner texts here end in a space because a number follows: "Channel " and 3 give "Channel 3".
inline const QString Channel = QStringLiteral("Channel ");
// The same words appear as EcmLabel without the space and as ECMPID with a colon; only this form
// is ready for a number.
inline const QString EcmPid = QStringLiteral("ECM PID ");
inline const QString PidWord = QStringLiteral("PID ");
// The tables the output carries, named as the other owners are:
// "<table> PID <pid>".
inline const QString PatPid = QStringLiteral("PAT PID ");
// With the standard CAT PID, 1, the owner reads "CAT PID 1".
inline const QString CatPid = QStringLiteral("CAT PID ");
inline const QString NitPid = QStringLiteral("NIT PID ");
// The DVB standard puts the SDT on PID 0x0011, which in decimal gives "SDT PID 17".
inline const QString SdtPid = QStringLiteral("SDT PID ");
} // namespace ClashTexts
