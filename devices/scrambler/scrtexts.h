// Texts of the stand-alone scrambler window: captions, messages and the
// words of its operations, kept together so tests can compare them.
#pragma once

#include <QString>

namespace ScrTexts {
// The key under which RegisterScramblerWindows files the factory of TFrmOldScr; changing the text
// changes the key that window is found by. As with the other texts here, inline makes it one
// object for the whole program, however many sources include the header.
inline const QString TypeKey = QStringLiteral("Scr");
inline const QString TypeWord = QStringLiteral("Scrambler");
// Serves as both the object name and the window title of the form, so a new wording changes how
// the form is looked up by name as well.
inline const QString FormName = QStringLiteral("FrmOldScr");

// Pages and groups.
inline const QString ParametersSetting = QStringLiteral("Parameters Setting");
inline const QString PSIInformation = QStringLiteral("PSI/SI Infomation");
inline const QString BasicParameters = QStringLiteral("Basic Parameters");
inline const QString ACSetting = QStringLiteral("AC Setting");
inline const QString OutputParameters = QStringLiteral("Ouput Parameters");
inline const QString Channel1 = QStringLiteral("Channel 1");
inline const QString Channel2 = QStringLiteral("Channel 2");
inline const QString ECMGParameters = QStringLiteral("ECMG Parameters");
inline const QString EMMGParameters = QStringLiteral("EMMG Parameters");
inline const QString PSISI = QStringLiteral("PSI/SI");

// Output group captions.
inline const QString InputPort = QStringLiteral("Input Port");
// The order of the two input names matters: the combo lists A at position 0 and B at position 1,
// while the record counts ports from 1, so port 2 is shown as "Input B".
inline const QString InputA = QStringLiteral("Input A");
inline const QString InputB = QStringLiteral("Input B");
inline const QString OutputMode = QStringLiteral("Output Mode:");
inline const QString OutputPackLen = QStringLiteral("Output PackLen");
inline const QString OutputBitrate = QStringLiteral("Output Bitrate");
inline const QString EncryptingPeriod = QStringLiteral("Encrypting period");
inline const QString Kbps = QStringLiteral("kbps");
inline const QString Seconds = QStringLiteral("s");

// Channel page captions.
inline const QString ECMGIP = QStringLiteral("ECMG IP");
inline const QString ECMGPort = QStringLiteral("ECMG Port");
inline const QString ECMGChannelID = QStringLiteral("ECMG Channel ID");
inline const QString EMMGMode = QStringLiteral("EMMG Mode");
inline const QString EMMGTCPPort = QStringLiteral("EMMG TCP Port");
inline const QString EMMGUDPPort = QStringLiteral("EMMG UDP Port");
inline const QString EMMPID = QStringLiteral("EMM PID");
inline const QString CASID = QStringLiteral("CAS ID");
inline const QString SubCASID = QStringLiteral("Sub CAS ID");
inline const QString UseChannel = QStringLiteral("Use Channel");
inline const QString TCP = QStringLiteral("TCP");
// Second entry of the mode combo. The record's EMMGMode is used directly as the combo position, so
// 0 shows TCP and 1 shows this text.
inline const QString TCPUDP = QStringLiteral("TCP+UDP");

// AC Setting page.
inline const QString ProgramName = QStringLiteral("Program Name");
inline const QString Channel1ACIndex = QStringLiteral("Channel 1  AC Index:");
// Paired with the channel 1 caption in a list indexed by k - 1, so channel 2 finds this text at
// position 1.
inline const QString Channel2ACIndex = QStringLiteral("Channel 2  AC Index:");
inline const QString ECMPIDCaption = QStringLiteral("ECM PID");
inline const QString Add = QStringLiteral("Add");
inline const QString Delete = QStringLiteral("Delete");
// Add, Delete and OK are told apart by their place in the button list (0, 1, 2), not by their
// text.
inline const QString OK = QStringLiteral("OK");
inline const QString Number = QStringLiteral("Number");
inline const QString ACIndexTitle = QStringLiteral("AC Index");
inline const QString ACDataTitle = QStringLiteral("AC Data (Hex)");

// Buttons and menus.
inline const QString Apply = QStringLiteral("Apply");
inline const QString Refresh = QStringLiteral("Refresh");
inline const QString EditPMT = QStringLiteral("Edit PMT");
// Like the PMT caption above, it is used twice: on a visible button of the PSI page and on a menu
// entry of the tree that is kept hidden.
inline const QString EditCAT = QStringLiteral("Edit CAT");
inline const QString PraseProgram = QStringLiteral("Prase Program");
inline const QString ApplyParam = QStringLiteral("Apply  Param");
inline const QString ClearProgram = QStringLiteral("Clear Program");

// Output and channel checks.
inline const QString ExceedBitrate = QStringLiteral("Exceed Value Range:1000~50000!");
inline const QString ErrorDataFormat = QStringLiteral("Error Data Format");
inline const QString ExceedPeriod = QStringLiteral("Exceed Value Range:5~3600!");
inline const QString ErrorDataFormatBang = QStringLiteral("Error Data Format!");
inline const QString ExceedValueRangeShort = QStringLiteral("Exceed ValueRange");
inline const QString ErrorDataFormatShort = QStringLiteral("Error DataFormat");
inline const QString ErrorDataFormatTight = QStringLiteral("ErrorDataFormat");
// This suffix and the next two begin with a colon and name no field, so they make sense only
// behind a caption, as in "ECMG Port:1~65535!".
inline const QString PortRange = QStringLiteral(":1~65535!");
inline const QString ChannelIdRange = QStringLiteral(":1~9999!");
inline const QString EmmPidRange = QStringLiteral(":1~8191!");
// A complete sentence, unlike the suffixes above. Its upper bound is 0x1FFF, the largest value a
// 13-bit PID can take.
inline const QString EMMPIDExceed = QStringLiteral("EMM PID  Exceed ValueRange (32~8191)!");
inline const QString EMMGTCPPortRepeat = QStringLiteral("EMMG TCP Port Can not Repeat");
inline const QString EMMPIDRepeat = QStringLiteral("EMM PID  Can not Repeat!");
inline const QString ECMChannelIDRepeat = QStringLiteral("ECM  Channel ID  Can not Repeat!");
inline const QString Channel = QStringLiteral("Channel");
inline const QString ParamFormatError = QStringLiteral("Param Format Error!");
// Told by useChannel when the box of the last used channel is unticked; that channel is switched
// on again at once.
inline const QString AtLeastOneChannel = QStringLiteral("At Least One Channel Be Used!");

// Access-criteria list.
inline const QString ExceedMaximumItemLimit = QStringLiteral("Exceed maximum item limit ");
inline const QString No = QStringLiteral("NO. ");
inline const QString Row = QStringLiteral("Row");
inline const QString ACIndexWord = QStringLiteral("ACIndex");
// Begins with a colon, so it needs the name of the offending entry in front of it.
inline const QString NotLatin1 = QStringLiteral(": only Latin-1 characters can be written!");
inline const QString ACDataWord = QStringLiteral("ACData");
inline const QString ExceedLengthLimit = QStringLiteral("Exceed Length Limit");
inline const QString ExceedLengthLimitBang = QStringLiteral("Exceed Length Limit!");
inline const QString Length = QStringLiteral("Length");
// Two hex digits make one byte: "A1B2" is two bytes, while "A1B" leaves half a byte over.
inline const QString CanNotBeOdd = QStringLiteral("Can not Be Odd!");

// Program tree.
inline const QString TS = QStringLiteral("TS");
// Carries the closing bracket of a text whose opening bracket has to come from the part before it;
// KbpsTail below is the form without a bracket.
inline const QString Kbps2 = QStringLiteral("Kbps)");
inline const QString ProgramBitRate = QStringLiteral("Program BitRate:");
inline const QString KbpsTail = QStringLiteral("Kbps");
inline const QString ProgramNumber = QStringLiteral("Program Number:");
inline const QString ProgramProvider = QStringLiteral("Program Provider:");
inline const QString PMTPID = QStringLiteral("PMT PID:");
inline const QString PCRPID = QStringLiteral("PCR PID:");
inline const QString ACIndexBeEmpty = QStringLiteral("ACIndex Be Empty");
inline const QString Channel1ACIndexRange = QStringLiteral("Channel 1 ACIndex ExceedValueRange!");
inline const QString Channel2ACIndexRange = QStringLiteral("Channel 2 ACIndex ExceedValueRange!");
inline const QString Channel1ACIndexWrong = QStringLiteral("Channel1 ACIndex is Wrong!");
inline const QString Channel2ACIndexWrong = QStringLiteral("Channel2 ACIndex is Wrong!");
// The ECM PID edit takes four digits, so 9999 can be typed although a PID ends at 8191. Limiting
// the length therefore doesn't replace this range.
inline const QString ExceedValueRangeEcm = QStringLiteral("ExceedValueRange0~8191");

// Rules of firmware before "3.1.7".
inline const QString RestrictedByProgram = QStringLiteral("Restricted By Program");
// The variants from here to CanNotRepeat differ in blanks and punctuation and are separate texts.
// Merging two that look alike would change a message that is compared word for word.
inline const QString RestrictedByProgramColon = QStringLiteral("Restricted By Program:");
inline const QString RestrictedByProgrameTight = QStringLiteral("RestrictedBy Programe");
inline const QString RestrictedByPrograme = QStringLiteral("Restricted By Programe");
inline const QString MustBe = QStringLiteral("Must Be");
inline const QString CannotRepeat = QStringLiteral("Cannot Repeat");
inline const QString CanNotRepeatBang = QStringLiteral("Can not Repeat!");
inline const QString CanNotRepeat = QStringLiteral("Can not Repeat");
// The blanks at both ends are part of the text, as they are in PidWord: it stands between two
// other parts, which would otherwise run together.
inline const QString EcmPidWord = QStringLiteral(" ECM PID ");
inline const QString PidWord = QStringLiteral(" PID ");

// Operations and progress.
inline const QString SetSCR = QStringLiteral("SetSCR");
// With SetSCR this forms the pair of operation words that the default constructor of TFrmOldScr
// puts into its Variant.
inline const QString ParseOldSCR = QStringLiteral("ParseOldSCR");
inline const QString SettingSCRProg = QStringLiteral("SettingSCRProg");
inline const QString ParsingSCRProg = QStringLiteral("ParsingSCRProg");
// Status word that showBlocks reports twice while filling the form, at 0.8 before the tree and
// grid are built and at 0.9 before the parameters are shown.
inline const QString InitDisp = QStringLiteral("InitDisp");
// Besides being a table name, this is the argument by which editTable learns which of the two edit
// buttons was pressed; CAT is the other.
inline const QString PMT = QStringLiteral("PMT");
inline const QString CAT = QStringLiteral("CAT");
}  // namespace ScrTexts
