/*
 * Keeps the old multiplexer's wording in inline QString constants, one object per text for the
 * whole program. The using directives put the shared multiplexer texts behind the same qualifier,
 * and a name declared here hides a shared one of the same name. Some strings are shown to the
 * operator, others go as names to operations, PSI loads and the log. They are set up at program
 * start, so another static object must not read them during its own initialisation.
 */
#pragma once

// Every text the old multiplexer window, its models and the stream chooser
// show or send.

#include "devices/mux/muxcommontexts.h"

#include <QString>
#include <QStringList>

namespace OldMuxTexts {
using namespace MuxCommonTexts;
using namespace MuxProgramTexts;

inline const QString TypeKey = QStringLiteral("Mux");
inline const QString FormName = QStringLiteral("FrmMux");

// Header and status.
inline const QString Multiplexer = QStringLiteral("Multiplexer");
inline const QString DeviceNameLabel = QStringLiteral("Device Name");
inline const QString HardwareVersionLabel = QStringLiteral("Hardware Version");
inline const QString StatusLabel = QStringLiteral("Status");
inline const QString IPAddressLabel = QStringLiteral("IP Address");
inline const QString SoftwareVersionLabel = QStringLiteral("Software Version");
inline const QString ModelNameLabel = QStringLiteral("Model Name");

// Sheets, groups and buttons.
inline const QString Configuration = QStringLiteral("Configuration");
inline const QString PSISIInfo = QStringLiteral("PSI/SI Info");
inline const QString RemapPID = QStringLiteral("Remap PID");
// The PSI/SI sheet's context menu (bound to the Edit buttons' handlers, shown nowhere).
inline const QString PopEditNIT = QStringLiteral("编辑NIT...");
// The Chinese captions stand in the source as plain characters, so the compiler has to read this
// file as UTF-8 or they come out garbled.
inline const QString PopEditSDT = QStringLiteral("编辑SDT...");
inline const QString PopEditCAT = QStringLiteral("编辑CAT...");
inline const QString PopEditPMT = QStringLiteral("编辑PMT...");
inline const QString MuxKind = QStringLiteral("Mux");

// Progress words.
inline const QString CheckingParam = QStringLiteral("CheckingParam");

// Messages.
inline const QString ConfirmDeleteProgram = QStringLiteral("Confirm Delete Program!");
inline const QString ConfirmRemap = QStringLiteral("Confirm to re-map all output PID ?");

// Operations and commands.
inline const QString SetMuxParam = QStringLiteral("SetMuxParam");
inline const QString SetMuxProg = QStringLiteral("SetMuxProg");
inline const QString StartMuxOp = QStringLiteral("StartMux");
inline const QString ParseMux = QStringLiteral("ParseMux");
inline const QString ClearMuxProg = QStringLiteral("ClearMuxProg");
inline const QString ParamOperation = QStringLiteral("ParamOperation");

// Device blocks of the on-demand PSI loads.
inline const QString InputCAT = QStringLiteral("MuxInputCAT");
// Loaded with a size of 1024 bytes per program of the port, so 3 programs give 3072; a port
// without programs is marked loaded beforehand.
inline const QString InputPMT = QStringLiteral("MuxInputPMT");
inline const QString InputPAT = QStringLiteral("MuxInputPAT");
inline const QString InputNIT = QStringLiteral("MuxInputNIT");
// The block commits of Parse and Apply spell the output CAT, PMT, SDT and NIT names as literals of
// their own, so a name changed here must be changed there too.
inline const QString OutputCAT = QStringLiteral("MuxOutputCAT");
inline const QString OutputPMT = QStringLiteral("MuxOutputPMT");
inline const QString OutputSDT = QStringLiteral("MuxOutputSDT");
inline const QString OutputNIT = QStringLiteral("MuxOutputNIT");

// Parameters sheet.
inline const QString OutputModeLabel = QStringLiteral("Output Mode:");
inline const QString BitrateRangeAtApply = QStringLiteral("outputport:ExceedValueRange 0~200000");
inline const QString ConfirmApplyParameters = QStringLiteral("Confirm to apply the parameters?");
// Asked when the start comes from the menu; otherwise startMultiplexing asks the shared
// ConfirmStartMultiplexing.
inline const QString ConfirmStartMux = QStringLiteral("Confirm Start Mux!");

// Program page.
inline const QString HexLabel = QStringLiteral("0x");
// The 50 is plain text here and in CutProgramSuffix, so a changed limit means editing both.
inline const QString PIDExceedLimit = QStringLiteral("PIDExceed MaxItem Limit 50!");
inline const QString ConfirmAddFromStream = QStringLiteral(" Confirm Add From Current Stream?");
inline const QString ExceedLengthLimitSpaced = QStringLiteral("Exceed LengthLimit ");
inline const QString ProgramNo = QStringLiteral("Program No");

// Backup file.
inline const QString CutProgramPrefix = QStringLiteral("Prgram ");
inline const QString CutProgramSuffix =
    QStringLiteral(" PID Number exceed MaxItem Limit:50,the device manager only saved the first 50 PID! ");
// Kind of the log record made when a loaded backup had programs cut; it is posted to LogChannel
// only if the record could be made.
inline const QString AlarmKind = QStringLiteral("Alarm");
inline const QString LogChannel = QStringLiteral("Log");

// Stream chooser.
inline const QString ChooserCaption = QStringLiteral("select stream");
// The escape is the full-width colon, which keeps this literal independent of the file's encoding.
inline const QString InputProgramTitle = QStringLiteral("Input Program \uFF1A");
inline const QString InputStreamTitle = QStringLiteral("Input Stream\uFF1A");
inline const QString ChooserPortEnc = QStringLiteral("ENC");
inline const QString ChooserPortAsi = QStringLiteral("ASI IN");
inline const QString CannotSelectCurrentProg = QStringLiteral("CannotSelectCurrentProg");
inline const QString SelectOneStream = QStringLiteral("SelectOneStream");
} // namespace OldMuxTexts
