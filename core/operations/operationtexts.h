// Messages, status words and block names of the operations: device commands,
// file sending, initial loads, the operation thread, program parsing, PSI
// transfer, send sequences and the operation slots.
#pragma once

#include "core/messages/sharedtexts.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace CommandTexts {
// StartMux and StartMuxScr are also operation names, written as separate literals in the operation
// thread's lists. Changing the text here does not change those lists.
inline const QString StartMux = QStringLiteral("StartMux");
inline const QString StartMuxScr = QStringLiteral("StartMuxScr");
inline const QString StartNewMux = QStringLiteral("StartNewMux");
inline const QString StartIPEnc = QStringLiteral("StartIPEnc");
inline const QString StartIPEncMux = QStringLiteral("StartIPEncMux");
inline const QString NoStartMux = QStringLiteral("NoStartMux");
inline const QString CanNotStartMux = QStringLiteral("Can Not StartMux,Retry?");
// Equal to OperationTexts::Recall, which the operation thread uses to recognise the operation, but
// a separate constant.
inline const QString Recall = QStringLiteral("Recall");
inline const QString Recalling = QStringLiteral("Recalling");
inline const QString CanNotRecall = QStringLiteral("Can Not Recall");
inline const QString Load = QStringLiteral("Load");
inline const QString Default = QStringLiteral("Default");
inline const QString NoSetDefault = QStringLiteral("NoSetDefault");
inline const QString SaveDefault = QStringLiteral("SaveDefault");
inline const QString NoSaveDefault = QStringLiteral("NoSaveDefault");
inline const QString SettingSCRProg = QStringLiteral("SettingSCRProg");
inline const QString SettingSCRParam = QStringLiteral("SettingSCRParam");
// The same name and text exist in ParseTexts and SendTexts. The mux planners therefore write
// SendTexts:: in front of it, though they use their other words unqualified.
inline const QString CanNotSetProgram = QStringLiteral("Can Not Set Program!");
inline const QString SettingACIndex = QStringLiteral("SettingACIndex");
inline const QString NoSetACIndex = QStringLiteral("NoSetACIndex");
inline const QString SettingQAMModLut = QStringLiteral("Setting QAMMod Lut");
inline const QString CanNotSetQAMModLut = QStringLiteral("Can Not Set QAMMod Lut");
}  // namespace CommandTexts

namespace FileSendTexts {
// Update and SendPSI have twins in OperationTexts with the same values. The twins drive the
// operation thread, so a change made only here leaves the two sides unequal.
inline const QString Update = QStringLiteral("Update");
inline const QString SendPSI = QStringLiteral("SendPSI");
inline const QString CannotOpenFile = QStringLiteral("CannotOpenFile");
inline const QString CanNotUpdate = QStringLiteral("Can Not Update File System!Retry?");
inline const QString CanNotSendPSI = QStringLiteral("Can not send PSI,retry?");
// Shown after a successful update, right after the display name.
inline const QString UpdateSuccess = QStringLiteral("Updata Successfully,Please Restart Device!");
}  // namespace FileSendTexts

namespace LoadTexts {
// This and the next text differ only in the space before Param. They are two distinct strings, so
// code that compares or looks up a text must use the right one.
inline const QString CanNotLoadParam = QStringLiteral("Can Not LoadParam!Retry?");
inline const QString CanNotLoadParamSpaced = QStringLiteral("Can Not Load Param!Retry?");
inline const QString CanNotLoadProgram = QStringLiteral("Can Not Load Program!Retry?");
inline const QString CanNotLoadBitRate = QStringLiteral("Can Not Load BitRate!Retry?");
inline const QString CanNotLoadPIDTable = QStringLiteral("Can Not Load PIDTable!Retry?");
inline const QString CanNotLoadACIndex = QStringLiteral("Can Not Load ACIndex!Retry?");
inline const QString CanNotLoadEncParam = QStringLiteral("Can Not Load EncParam!Retry?");
inline const QString CanNotLoadQAMParam = QStringLiteral("Can Not Load QAMParam!Retry?");
inline const QString NoLoadParam = QStringLiteral("NoLoadParam");
inline const QString TooManyProg = QStringLiteral("TooManyProg");
inline const QString ErrorInLoadingParam = QStringLiteral("Error In Loading Param");

inline const QString LoadingMuxProg = QStringLiteral("LoadingMuxProg");
inline const QString LoadingBitRate = QStringLiteral("LoadingBitRate");
inline const QString LoadingPIDTable = QStringLiteral("LoadingPIDTable");
inline const QString InitParam = QStringLiteral("InitParam");
inline const QString InitDisp = QStringLiteral("InitDisp");
inline const QString LoadingPIDMap = QStringLiteral("Loading PID Map");
inline const QString LoadingSCRProg = QStringLiteral("LoadingSCRProg");
inline const QString LoadingACData = QStringLiteral("LoadingACData");
inline const QString LoadingSCRParam = QStringLiteral("LoadingSCRParam");
inline const QString LoadingPSISITable = QStringLiteral("LoadingPSISITable");
inline const QString LoadingEncoderParam = QStringLiteral("Loading Encoder Param...");
inline const QString LoadingParameters = QStringLiteral("Loading Parameters...");
}  // namespace LoadTexts

namespace OperationTexts {
// Shown by TSaveThread::reportEnd when a parse operation has not failed, after the window's node
// refresh is requested.
inline const QString ParseProgFinish = QStringLiteral("ParseProgFinish");
inline const QString UpdateSuccess = QStringLiteral("Updata Successfully,Please Restart Device!");
// Not only a text but an operation name: it puts the operation in kFileOps, which gives its thread
// the highest priority and makes the work's return value count as success or failure. EndReportFor
// also compares with it to choose the update message.
inline const QString Update = QStringLiteral("Update");
// Shares the file operations' priority and result handling with Update, but its end report is the
// plain Free one.
inline const QString SendPSI = QStringLiteral("SendPSI");
// Recall, LoadDefault and SaveDefault make up kConfigOps: high thread priority, a node refresh 100
// ms after the end even when the work failed, and listening restarted if no slot was free. That
// list is built during static initialisation from these inline variables, whose definitions come
// earlier through the include and so are initialised first; moving them to a source file of their
// own would lose that order.
inline const QString Recall = QStringLiteral("Recall");
inline const QString LoadDefault = QStringLiteral("LoadDefault");
inline const QString SaveDefault = QStringLiteral("SaveDefault");
}  // namespace OperationTexts

namespace ParseTexts {
inline const QString SettingPSISITable = QStringLiteral("SettingPSISITable");
inline const QString ParsingMuxProg = QStringLiteral("ParsingMuxProg");
inline const QString ParsingSCRProg = QStringLiteral("ParsingSCRProg");
inline const QString CanNotSetProgram = QStringLiteral("Can Not Set Program!");
// Worded differently from SendTexts::CanNotSetPSISITable, which has no slash and no space, so the
// two cannot stand in for each other.
inline const QString CanNotSetPSISITable = QStringLiteral("Can Not Set PSI/SI Table!");
// The trailing space belongs to the text: it keeps anything appended apart from the last word.
inline const QString CanNotParseProgram = QStringLiteral("Can Not Parse Program!ASI ");
inline const QString ConfirmRetry = QStringLiteral("Confirm Retry?");
inline const QString CanNotParseProg = QStringLiteral("Can Not ParseProg!,Confirm Retry?");
inline const QString ParseProgFinish = QStringLiteral("ParseProgFinish");
}  // namespace ParseTexts

namespace PSITransferTexts {
inline const QString OutputPort = QStringLiteral("OutputPort");
// Joined directly to a block name: with SectionBlock it gives "NoLoadSection".
inline const QString NoLoadPrefix = QStringLiteral("NoLoad");
// Has no trailing space, so the block name follows at once: "PIDTable" with both parts gives "Can
// Not LoadPIDTable!Retry?", which is not the same string as LoadTexts::CanNotLoadPIDTable.
inline const QString CanNotLoadPrefix = QStringLiteral("Can Not Load");
inline const QString RetrySuffix = QStringLiteral("!Retry?");
using ParamText::ErrorInSettingParam;
inline const QString NoSetSection = QStringLiteral("NoSetSection");
inline const QString SettingSection = QStringLiteral("SettingSection");
inline const QString SectionBlock = QStringLiteral("Section");
}  // namespace PSITransferTexts

namespace SendTexts {
// Progress words.
inline const QString SettingBackupParameters = QStringLiteral("Setting Backup Parameters");
// The mux planners report this spaced form; the short form on the next line is a different string.
inline const QString SettingPIDTable = QStringLiteral("Setting PIDTable");
inline const QString SettingPIDTableShort = QStringLiteral("SettingPIDTable");
inline const QString SettingACData = QStringLiteral("SettingACData");
// Reported for the output programs, for each NewMux port block and for the all-inputs record.
inline const QString SettingMuxProg = QStringLiteral("SettingMuxProg");
// PlanIPEnc passes this as its first program word; the all-inputs step after it still reports
// SettingMuxProg.
inline const QString SettingProgram = QStringLiteral("SettingProgram");
// One word serves output and input tables alike, so during those steps only the fraction tells the
// operator how far the send is.
inline const QString SettingPSISITable = QStringLiteral("SettingPSISITable");
// Reported at 0.9 just before the save command. Shapes with saveProgress off skip the word but
// still save.
inline const QString SaveData = QStringLiteral("Save Data");
inline const QString SettingAllEncoderParameters = QStringLiteral("Setting All Encoder Parameters");
inline const QString SettingQAMParameters = QStringLiteral("Setting QAM Parameters");
inline const QString SettingMuxParam = QStringLiteral("SettingMuxParam");
inline const QString SettingMuxScrQamParam = QStringLiteral("Setting MuxScr QamParam");
inline const QString SettingQAMModParam = QStringLiteral("Setting QAMMod Param");
inline const QString SettingEncMuxAllEncoder = QStringLiteral("Setting EncMux All Encoder Parameters");
inline const QString SettingIPEncMuxAllEncoder = QStringLiteral("Setting IPEncMux All Encoder Parameters");
inline const QString SettingMuxScrOneEncParam = QStringLiteral("Setting MuxScr One EncParam");
inline const QString SettingIPEncMuxOneEncParam = QStringLiteral("Setting IPEncMux One EncParam");
inline const QString SettingHDEncAllEncoder = QStringLiteral("Setting HDEnc All Encoder Parameters");
inline const QString SettingHDEncIP = QStringLiteral("Setting HDEnc IP Parameters");
inline const QString SettingHDEncOutput = QStringLiteral("Setting HDEnc Output Parameters");
inline const QString SettingHDEncEncoder = QStringLiteral("Setting HDEnc Encoder Parameters");
inline const QString SettingHDEncAllIP = QStringLiteral("Setting HDEnc All IP Parameters");
inline const QString SettingParameters = QStringLiteral("Setting Parameters");
inline const QString SettingSCRParam = QStringLiteral("SettingSCRParam");
// The modulator operation's own words.
inline const QString SettingLut = QStringLiteral("SettingLut");
inline const QString SettingSection = QStringLiteral("SettingSection");
// The Step ending is needed because SettingQAMModParam above already names the spaced form in this
// namespace.
inline const QString SettingQAMModParamStep = QStringLiteral("SettingQAMModParam");
// Retry questions.
inline const QString CanNotSetPIDTable = QStringLiteral("Can Not Set PIDTable!");
inline const QString CanNotSetACData = QStringLiteral("Can Not Set ACData!");
// The planners use this form for the parameter and IP blocks, and the spaced form on the next line
// for the encoder and QAM blocks.
inline const QString CanNotSetParamNoSpace = QStringLiteral("Can Not SetParam!");
inline const QString CanNotSetParam = QStringLiteral("Can Not Set Param!");
inline const QString CanNotSetProgram = QStringLiteral("Can Not Set Program!");
inline const QString CanNotSetPSISITable = QStringLiteral("Can Not Set PSISITable!");
// Goes with the save command rather than with a block that is set.
inline const QString CanNotSaveFlashData = QStringLiteral("Can Not Save FlashData!");
inline const QString NoSetParam = QStringLiteral("NoSetParam");
inline const QString CanNotSetPMT = QStringLiteral("Can Not SetPMT!");
inline const QString CanNotSetCAT = QStringLiteral("Can Not SetCAT!");
inline const QString CanNotSetIPParameters = QStringLiteral("Can Not Set IPParameters!");
inline const QString NoSetSection = QStringLiteral("NoSetSection");
// A chassis block that the send refuses: "Main Slot" for index 0, else "Slot n".
inline QString ChassisCardNotSent(int index, quint8 cardType)
{
    // Index 0 gets a name instead of a number, so numbered slots start at "Slot 1".
    const QString slot = index == 0 ? QStringLiteral("Main Slot") : QStringLiteral("Slot %1").arg(index);
    // The type is written as two hex digits, padded with a zero. Only the digits go through
    // toUpper, so the 0x stays lower case: index 3 with type 10 gives "Slot 3 Not Sent: Unknown
    // Card Type 0x0A". Both values go into a single arg call, so neither is searched for place
    // marks of the other.
    return QStringLiteral("%1 Not Sent: Unknown Card Type 0x%2")
        .arg(slot, QStringLiteral("%1").arg(cardType, 2, 16, QLatin1Char('0')).toUpper());
}
// A scrambler record that the send leaves out: the device's sub-type is
// neither 8 nor 10.
inline QString ScrParamNotSent(qint32 subType)
{
    // Decimal, unlike the card type above: sub-type 9 ends the text with "Sub-Type 9". The
    // function does not test the value, so the caller decides when a record is left out.
    return QStringLiteral("Scrambler Parameters Not Sent: Unknown Sub-Type %1").arg(subType);
}
}  // namespace SendTexts

namespace SlotText {
inline const QString TooManyOperations =
    QStringLiteral("Too many operations, please wait till last operation is completed!");
inline const QString IPForbidden = QStringLiteral("IP Forbidden");
inline const QString CannotStop = QStringLiteral("Can not Stop Current Operation!");
inline const QString All = QStringLiteral("All");
}  // namespace SlotText
