// Captions, menu items and messages of the windows: the main window and its
// commands, its dialogs, the device tree, device opening, the device-window
// routines and the form utilities.
#pragma once

#include "core/messages/sharedtexts.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace AddRemoteTexts {
// Inline makes each text one object shared by the files that include it, and QStringLiteral lays
// its characters down at compile time, so passing these around copies no characters until a copy
// is changed. Ok, Cancel and Caption occur in SystemSettingTexts too: with using directives for
// both namespaces the bare names become ambiguous, so qualify them.
inline const QString Caption = QStringLiteral("Add Remote Node");
inline const QString AddressLabel = QStringLiteral("Device IP Address:");
inline const QString Ok = QStringLiteral("OK");
inline const QString Cancel = QStringLiteral("Cancel");
inline const QString InitialAddress = QStringLiteral("192.168.0.0");
inline const QString CanNotFindDevice = QStringLiteral("Can Not FindDevice");
inline const QString UnknownDevice = QStringLiteral("Unknown Device");
}  // namespace AddRemoteTexts

namespace OpenTexts {
inline const QString TooManyChildWindow = QStringLiteral("Too Many Child Window");
inline const QString DeviceNotOnLine = QStringLiteral("Device not on line!");
inline const QString LoadingParam = QStringLiteral("LoadingParam");
inline const QString Describe = QStringLiteral("Describe");
inline const QString Parent = QStringLiteral("Parent");
}  // namespace OpenTexts

namespace RoutineTexts {
// Pieces ending in a blank can have a value joined on directly: No with 3 gives "NO. 3", while
// NoShort with 3 gives "NO.3". Trimming these literals would run words and numbers together.
inline const QString No = QStringLiteral("NO. ");
inline const QString NoShort = QStringLiteral("NO.");
inline const QString Row = QStringLiteral("Row");
inline const QString Col = QStringLiteral("Col");
inline const QString CannotBeEmptyOne = QStringLiteral("Cannot BeEmpty");
inline const QString CannotBeEmpty = QStringLiteral("Cannot Be Empty!");
inline const QString CanNotRepeat = QStringLiteral("Can not Repeat!");
inline const QString CannotRepeatRow = QStringLiteral("CannotRepeat");
inline const QString ExceedMaxItemLimit = QStringLiteral("Exceed MaxItem Limit ");
inline const QString ProgramNo = QStringLiteral("Program No");
inline const QString PMTPID = QStringLiteral("PMT PID");
inline const QString PCRPID = QStringLiteral("PCR PID");
inline const QString Generic = QStringLiteral("Generic ");
inline const QString Disable = QStringLiteral("Disable");
inline const QString ECMPID = QStringLiteral("ECM PID ");
inline const QString ConflictWithProgPID = QStringLiteral("Conflict With ProgPID");
inline const QString ConflictWithECMPID = QStringLiteral("Conflict With ECMPID");
inline const QString InputPID = QStringLiteral("Input PID ");
inline const QString OutputValueMustBe = QStringLiteral("Output Value Must Be ");
inline const QString OutputValue = QStringLiteral("Output Value");
inline const QString ConflictWithOtherPID = QStringLiteral("Conflict With Other PID!");
}  // namespace RoutineTexts

namespace GenericWindowTexts {
inline const QString Refresh = QStringLiteral("Refresh");
}  // namespace GenericWindowTexts

namespace MainTexts {
inline const QString AppTitle = QStringLiteral("Zevu-ved Ezerivi");
// The version is part of the literal rather than taken from the build, so a release that changes
// it has to edit this text; AppTitle carries no version and can stay as it is.
inline const QString Caption = QStringLiteral("Corvane Zevu-ved Ezerivi1.1.7R09");
inline const QString TreeHint = QStringLiteral("device tree");
inline const QString StatusInitial = QStringLiteral("Current Time");
// Start-up wording of panel 1 ("Data" is the start-up text), then the timer's.
inline const QString ClockStartDate = QStringLiteral("Current Data:");
inline const QString ClockStartTime = QStringLiteral("Current Time");
inline const QString ClockDate = QStringLiteral("Current Date:");
inline const QString ClockTime = QStringLiteral("Current Time:");
// Base and extension join to "TreeView.dls"; the dot belongs to the extension. A list stored under
// that name is no longer found once either part changes.
inline const QString DeviceListBase = QStringLiteral("TreeView");
inline const QString DeviceListExtension = QStringLiteral(".dls");
inline const QString All = QStringLiteral("All");

// Message box window titles by dialog type.
inline const QString BoxInformation = QStringLiteral("Information");
inline const QString BoxConfirm = QStringLiteral("Confirm");
inline const QString BoxWarning = QStringLiteral("Warning");
inline const QString BoxError = QStringLiteral("Error");

// Tree pop-up menu
inline const QString PopSortByName = QStringLiteral("Sort By Device Name(Up)");
inline const QString PopSortBySN = QStringLiteral("Sort By Device ID");
// Same wording as TreeText::SortIPUp, and PopSortByName likewise matches SortNameUp. These two
// items show their direction in the caption, so change each pair together or one menu item appears
// under two wordings.
inline const QString PopSortByIP = QStringLiteral("Sort By Device IP(Up)");
inline const QString PopClearOffline = QStringLiteral("Clear Offline Devices");
inline const QString RefreshDeviceTree = QStringLiteral("Refresh Device Tree");
inline const QString RefreshDevice = QStringLiteral("Refresh Device");
inline const QString ClearAllLog = QStringLiteral("Clear All Log");
inline const QString StopOperation = QStringLiteral("Stop Operation");
inline const QString SendPSIFile = QStringLiteral("Send PSI File");
inline const QString UpdateFileSystem = QStringLiteral("Update File System");
inline const QString UpdateKernel = QStringLiteral("Update Kernel");
inline const QString RestoreInitial = QStringLiteral("Restore Initial");
inline const QString SaveBackupParameters = QStringLiteral("Save Backup Parameters");
inline const QString LoadBackupParameters = QStringLiteral("Load Backup Parameters");
inline const QString SaveConfiguration = QStringLiteral("Save Configuration");
inline const QString LoadConfiguration = QStringLiteral("Load Configuration");
inline const QString AddRemoteDevice = QStringLiteral("Add Remote Device");

// Main menu
inline const QString MenuDeviceTree = QStringLiteral("DeviceTree Operation");
// The closing blanks belong to the caption, here and in MenuFile and MenuHelp; code that looks up
// a menu by its text has to include them.
inline const QString MenuSort = QStringLiteral("Sort      ");
inline const QString SortByName = QStringLiteral("Sort By Device Name");
inline const QString SortByIP = QStringLiteral("Sort By Device IP");
inline const QString ClearOfflineDevice = QStringLiteral("Clear Offline Device");
inline const QString StopAllOperation = QStringLiteral("Stop All Operation");
inline const QString MenuWindow = QStringLiteral("Window");
// An ampersand marks the next letter as the menu shortcut and is not drawn; a literal one is
// written twice. The commands from here to TileVertical use C, M, A, H and V, so a new item beside
// them needs another letter: pressing a shared one only moves between the items.
inline const QString Cascade = QStringLiteral("&Cascade");
inline const QString MinimizeAll = QStringLiteral("&Minimize All");
inline const QString CloseAll = QStringLiteral("Close &All");
inline const QString TileHorizontal = QStringLiteral("Tile &Horizontally");
inline const QString TileVertical = QStringLiteral("Tile &Vertically");
inline const QString MenuSystemSetting = QStringLiteral("System Setting");
inline const QString MenuFile = QStringLiteral("File(&F)  ");
inline const QString MenuHelp = QStringLiteral("Help(&H)  ");
inline const QString MenuAdvanced = QStringLiteral("Device Advanced Opration");
inline const QString SaveBackupParam = QStringLiteral("Save Backup Param");
inline const QString LoadBackupParam = QStringLiteral("Load Backup Param");
inline const QString Recall = QStringLiteral("Recall");

}  // namespace MainTexts

namespace MainCommandTexts {
inline const QString DeviceInUse = QStringLiteral("DeviceInUse");
inline const QString NoProperDevice = QStringLiteral("No Proper Device");
inline const QString Recalling = QStringLiteral("Recalling");
inline const QString SavingConfiguration = QStringLiteral("Saving Configuration");
inline const QString LoadingConfiguration = QStringLiteral("Loading Configuration");
inline const QString PleaseOpenOneDeviceWindow = QStringLiteral("Please Open One Device Window!");
inline const QString SaveBackupTitle = QStringLiteral("Save BackUP Param As ...");
// Description and pattern are separated by a bar. QFileDialog instead takes the pattern from the
// closing brackets of "Backup File (*.bac)" and separates several filters with two semicolons, so
// this form has to be converted before it is given to that class.
inline const QString BackupFilter = QStringLiteral("Backup File(*.bac)|*.bac");
// The extension without its dot, and BackupExtension with it: joined to "unit1" they give
// "unit1bac" and "unit1.bac", so only the second can be appended to a bare name.
inline const QString BackupDefaultExt = QStringLiteral("bac");
inline const QString BackupExtension = QStringLiteral(".bac");
inline const QString VersionMark = QStringLiteral("V");
inline const QString SelectBackupTitle = QStringLiteral("Select BackupParam File");
inline const QString LoadingBackupParam = QStringLiteral("Loading BackupParam");
inline const QString SelectFile = QStringLiteral("Select File");
inline const QString UpdateFilterRr = QStringLiteral("UpdateFileSystem(*.rr)|*.rr");
inline const QString UpdateFilterGz = QStringLiteral("UpdateFileSystem(*.gz)|*.gz");
inline const QString PSIFileFilter = QStringLiteral("PSIFile(*.rsi)|*.rsi");
inline const QString CanNotOpenFile = QStringLiteral("Can not Open File!");
inline const QString UpdatingFileSystem = QStringLiteral("Updating File Syetem");
inline const QString SendingPSIFile = QStringLiteral("Sending PSI File...");
// Already holds the carriage return. Written to a file opened with QIODevice::Text on Windows, it
// would come out as two carriage returns and a line feed, since that mode expands the line feed
// itself.
inline const QString LineBreak = QStringLiteral("\r\n");
}  // namespace MainCommandTexts

namespace SystemSettingTexts {
inline const QString Caption = QStringLiteral("System Setting");
inline const QString BroadcastGroup = QStringLiteral("Broadcast IP");
inline const QString LocalLabel = QStringLiteral("Local IP address");
inline const QString BroadcastLabel = QStringLiteral("Broadcast IP address");
inline const QString Add = QStringLiteral("Add");
inline const QString Remove = QStringLiteral("Remove");
inline const QString AutoRefreshGroup = QStringLiteral("Auto Refresh");
// Every and MinutesLabel read as one sentence around a number, such as "Every 5 Minutes to
// auto-refresh device tree", so rewording one means rereading both.
inline const QString Every = QStringLiteral("Every        ");
inline const QString MinutesLabel = QStringLiteral("Minutes to auto-refresh device tree");
inline const QString Ok = QStringLiteral("OK");
inline const QString Cancel = QStringLiteral("Cancel");
}  // namespace SystemSettingTexts

namespace FormText {
// Ends in a colon because the refused text follows it, as when DeviceFrame::showBadMacGroups
// passes a group to HexStrToBytes.
inline const QString InvalidHex = QStringLiteral("Invalid Hex String!:");
inline const QString TooLong = QStringLiteral("Too Long String!:");
inline const QString ExpandAll = QStringLiteral("Expand All Nodes");
inline const QString ExpandChildren = QStringLiteral("Expand ChildNodes");
inline const QString CollapseAll = QStringLiteral("Collaps All Nodes");
}  // namespace FormText

namespace TreeText {
inline const QString NoSelection = QStringLiteral("NoSelectDevNode");
// The 100 repeats MaxNodeNameLength from treeevents.h as plain text; changing the constant alone
// would leave the operator with the wrong number.
inline const QString NameTooLong = QStringLiteral("Name Exceed Length Limit:100");
// The device list file has no quoting and holds 8-bit characters, so these
// characters cannot be stored.
inline const QString NameBadChar =
    QStringLiteral("Name Cannot Contain Comma, Line Break Or Non-Latin-1 Character");
// Up and Down have to stay different texts, because the sort item's caption is where the operator
// sees the direction; the same goes for the IP pair.
inline const QString SortNameUp = QStringLiteral("Sort By Device Name(Up)");
inline const QString SortNameDown = QStringLiteral("Sort By Device Name(Down)");
inline const QString SortIPUp = QStringLiteral("Sort By Device IP(Up)");
inline const QString SortIPDown = QStringLiteral("Sort By Device IP(Down)");
inline const QString Remote = QStringLiteral("Remote");
inline const QString MuxScr = QStringLiteral("MuxScr");
// A dotted version kept as text. Compared as plain strings, "1.10.0" comes before "1.3.0", because
// 1 is less than 3 at the third character; compared part by part it comes after.
inline const QString PsiFileMinVersion = QStringLiteral("1.3.0");
}  // namespace TreeText
