// Every text of the QAM modulator window: captions, list items, messages,
// progress words and block names, kept together so tests can compare them.
// Texts the scrambler windows show as well are theirs (scrtexts.h).
#pragma once

#include "devices/scrambler/scrtexts.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace QamTexts {
// Shown here as well: written once in ScrTexts.
using ScrTexts::Add, ScrTexts::Delete, ScrTexts::Refresh, ScrTexts::ErrorDataFormat, ScrTexts::EditPMT,
    ScrTexts::EditCAT, ScrTexts::InitDisp;

// Window.
inline const QString TypeWord = QStringLiteral("QAM Modulator");
inline const QString FormName = QStringLiteral("FrmQAMMod");
inline const QString ConfigurationPage = QStringLiteral("Configuration");
inline const QString PSIPage = QStringLiteral("PSI/SI Info");
// The space at the end belongs to the text, as do the two ending "Apply  "; a trimmed copy no
// longer compares equal.
inline const QString LookupTableGroup = QStringLiteral("Lookup Table ");
inline const QString Apply = QStringLiteral("Apply  ");

// Labels (also the first part of the Apply messages).
inline const QString InputASI1 = QStringLiteral("Input ASI1");
inline const QString InputASI2 = QStringLiteral("Input ASI2");
inline const QString DS3Input = QStringLiteral("DS3 Input");
inline const QString OutputASI1 = QStringLiteral("OutPut ASI1");
inline const QString OutputASI2 = QStringLiteral("OutPut ASI2");
inline const QString DS3Output = QStringLiteral("DS3 OutPut");
inline const QString ModType = QStringLiteral("Mod Type");
inline const QString QAMMode = QStringLiteral("QAM Mode");
inline const QString RollOff = QStringLiteral("Roll-Off Factor");
inline const QString Interleaver = QStringLiteral("Interleaver");
inline const QString SymbolRate = QStringLiteral("Symbol Rate");
inline const QString IFFrequency = QStringLiteral("IF Frequency");
inline const QString IFLevel = QStringLiteral("IF Level");
inline const QString RFFrequency = QStringLiteral("RF Frequency");
inline const QString RFLevel = QStringLiteral("RF Level");
inline const QString UnitKSs = QStringLiteral("kS/s");
inline const QString UnitKHz = QStringLiteral("kHz");
inline const QString UnitDBuV = QStringLiteral("dBuV");
// The RF edit is in MHz but the block stores tenths: 474.5 in the edit is 4745 in RFFrequency,
// while the IF frequency is stored in whole kHz.
inline const QString UnitMHz = QStringLiteral("MHz");

// List items.
inline const QString Uninstalled = QStringLiteral("Uninstalled");
inline const QString Installed = QStringLiteral("Installed");
inline const QString InstalledLoopback = QStringLiteral("Installed Loopback");
inline const QString PhilipsProtocol = QStringLiteral("Philips Protocol");
inline const QString Tandberg = QStringLiteral("Tandberg");
inline const QString Other = QStringLiteral("Other");
inline const QString ASI = QStringLiteral("ASI");
// ASI1, ASI2, DS3 and QAM stand in the order of the output source codes 1 to 4; code 0 is the
// state without an installed output.
inline const QString ASI1 = QStringLiteral("ASI1");
inline const QString ASI2 = QStringLiteral("ASI2");
inline const QString DS3 = QStringLiteral("DS3");
inline const QString QAM = QStringLiteral("QAM");
inline const QString Singltone = QStringLiteral("Singltone");
inline const QString AnnexAC = QStringLiteral("Annex A/C");
inline const QString AnnexB = QStringLiteral("Annex B");
// The position equals the DS3Output code, 0 uninstalled and 1 loopback, so the two items must keep
// this order.
inline const QStringList DS3OutputItems{Uninstalled, InstalledLoopback};
// Position and code differ by one, because DS3InputProtocol uses 0 for none: Tandberg is at
// position 1 and has code 2.
inline const QStringList DS3ProtocolItems{PhilipsProtocol, Tandberg, Other};
// The window hands the chosen type back as text (modTypeText), and QAMChoiceCode finds codes by
// text, so the exact spelling counts, "Singltone" included.
inline const QStringList AnnexModTypes{Singltone, AnnexAC, AnnexB};
// QAMOrder holds log2 of the points, so the orders here are 2, 4, 5, 6, 7 and 8. With no item for
// 3, adding 2 to the position does not give the order: 64 QAM is at position 3 but has order 6.
inline const QStringList QAMModeItems{QStringLiteral("4 QAM"),  QStringLiteral("16 QAM"),  QStringLiteral("32 QAM"),
                                      QStringLiteral("64 QAM"), QStringLiteral("128 QAM"), QStringLiteral("256 QAM")};
// What older firmware shows for the controls it does not have.
inline const QString OldInterleaver = QStringLiteral("12x17");
inline const QString OldRollOff = QStringLiteral("15%");
// The older firmware's value is at position 1 here but at position 0 in InterleaverItems, so
// "first item" cannot stand for the old setting in both lists.
inline const QStringList RollOffItems{QStringLiteral("18%"), OldRollOff, QStringLiteral("12%")};
inline const QStringList InterleaverItems{OldInterleaver, QStringLiteral("128x1"), QStringLiteral("128x2"),
                                          QStringLiteral("128x3"), QStringLiteral("128x4"), QStringLiteral("64x2"),
                                          QStringLiteral("32x4"),  QStringLiteral("16x8"),  QStringLiteral("8x16")};
// Whole kHz, the unit of IFFrequency, so 36125 needs no scaling between list and block.
inline const QStringList FixedIFItems{QStringLiteral("36000"), QStringLiteral("36125"), QStringLiteral("36150"),
                                      QStringLiteral("44000")};
// In dBuV, and written as TenthsText writes a stored 950, without a trailing ".0".
inline const QString FixedIFLevel = QStringLiteral("95");

// Apply checks (after the label) and field checks (alone).
inline const QString IFFrequencyRange = QStringLiteral("Exceed Value Range:5000~70000!");
inline const QString ExceedValueRange = QStringLiteral("Exceed Value Range");
// Joined with the prefix above, this reads exactly like IFLevelRange; they are separate strings,
// so a change to one does not reach the other.
inline const QString IFLevelRangeApply = ExceedValueRange + QStringLiteral(":90~99.5!");
inline const QString IFLevelRange = QStringLiteral("Exceed Value Range:90~99.5!");
// One tenth is the unit in which the levels and the RF frequency are stored; 95.55 would fall
// between 955 and 956.
inline const QString MinScale = QStringLiteral("Min Scale:0.1!");
inline const QString MinScaleNoMark = QStringLiteral("Min Scale:0.1");
inline const QString SymbolRateRange = QStringLiteral("Exceed Value Range:1000~7000!");
inline const QString RFFrequencyRange = QStringLiteral("Exceed Value Range:50~860!");
inline const QString RFLevelRangeApply = QStringLiteral("Exceed Value Range:105~118!");
inline const QString RFLevelRangeField = QStringLiteral("ExceedValueRange:105~120!");

// Lookup table.
inline const QString LutInputPort = QStringLiteral("InputPort");
inline const QString LutInputPID = QStringLiteral("Input PID");
inline const QString LutOutputPID = QStringLiteral("Output PID");
inline const QString LutCanNotBeEmpty = QStringLiteral("Can not Be Empty!");
// 8191 is the largest 13-bit number, the width of a PID in an MPEG transport stream. The leading
// space is part of the text.
inline const QString LutPidRange = QStringLiteral(" 0~8191");
inline const QString LutInputValue = QStringLiteral("InputValue");
inline const QString LutInputConflict = QStringLiteral("PID Table Conflict");
inline const QString LutOutputValue = QStringLiteral("Output Value");
inline const QString LutOutputConflict = QStringLiteral("PIDTableConflict");
inline const QString LutExceedMaxItemLimit = QStringLiteral("Exceed Max Item Limit ");

// PSI/SI page.
inline const QString EditSDT = QStringLiteral("Edit SDT");
inline const QString EditNIT = QStringLiteral("Edit NIT");
inline const QString ParsePSISI = QStringLiteral("Parse PSI/SI");
inline const QString ApplyPSISI = QStringLiteral("Apply  PSI/SI");
// LoadQAMSections shows this with Yes and Cancel, so it acts as a question although it does not
// read like one.
inline const QString CanNotLoadSection = QStringLiteral("Can Not LoadSection!");
inline const QString CanNotParseSection = QStringLiteral("Can Not Parse Section,Retry?");
inline const QString ErrorInSettingParamSpaced = QStringLiteral("Error In SettingParam");
inline const QString ErrorInDisp = QStringLiteral("ErrorInDisp");
inline const QString ModeQAMSection = QStringLiteral("QAMSection");
inline const QString TableSDT = QStringLiteral("SDT");
inline const QString TableNIT = QStringLiteral("NIT");
// The operation log entry of "Apply  PSI/SI".
inline const QString LogOperation = QStringLiteral("Operation");
inline const QString LogApplyPSI = QStringLiteral("Set QAM PSI/SI Section");
constexpr quint64 LogApplyPSICode = 38155;

// Progress words.
inline const QString SettingQAMModParam = QStringLiteral("Setting QAMMod Param");
inline const QString SettingSection = QStringLiteral("SettingSection");
// EnsureQAMSections reports this at 0.0; SettingPSISITable follows at 0.4 once the bytes have
// arrived.
inline const QString LoadingSection = QStringLiteral("LoadingSection");
inline const QString ParsingSection = QStringLiteral("ParsingSection");
inline const QString SettingPSISITable = QStringLiteral("SettingPSISITable");
inline const QString CreatingPSITree = QStringLiteral("CreatingPSITree");

// Operation, blocks and firmware gates.
inline const QString SetQAMMod = QStringLiteral("SetQAMMod");
// Passed to ParamOperation as the block to load, so it is a name the device call depends on and
// not a caption to reword.
inline const QByteArray BlockSection = QByteArrayLiteral("Section");
inline const QByteArray BlockParseSection = QByteArrayLiteral("ParseSection");
inline const QString AnnexFirmware = QStringLiteral("1.1.0");
// Versions compare as text and "1.1.0" sorts after "1.0.2", so firmware that has the annex types
// has the PSI page too.
inline const QString PSIFirmware = QStringLiteral("1.0.2");
}  // namespace QamTexts
