// Messages, status words and captions of the operation slots, the shared form
// utilities, the device list file and the device tree events, kept together so
// tests compare them with the texts users see.
#pragma once

#include <QString>

namespace SlotText {
inline const QString TooManyOperations =
    QStringLiteral("Too many operations, please wait till last operation is completed!");
inline const QString IPForbidden = QStringLiteral("IP Forbidden");
inline const QString CannotStop = QStringLiteral("Can not Stop Current Operation!");
inline const QString UnFinish = QStringLiteral("UnFinish");
inline const QString All = QStringLiteral("All");
}  // namespace SlotText

namespace FormText {
inline const QString InvalidHex = QStringLiteral("Invalid Hex String!:");
inline const QString TooLong = QStringLiteral("Too Long String!:");
inline const QString ExpandAll = QStringLiteral("Expand All Nodes");
inline const QString ExpandChildren = QStringLiteral("Expand ChildNodes");
inline const QString CollapseAll = QStringLiteral("Collaps All Nodes");
}  // namespace FormText

namespace DeviceListText {
inline const QString FileName = QStringLiteral("TreeView.dls");
inline const QString CannotCreate = QStringLiteral("Can not Create File ");
inline const QString FileError = QStringLiteral("FileError");
inline const QString ListError = QStringLiteral("DeviceListFileError");
// Second lines of ListError after a damaged or refused file.
inline const QString TooLarge = QStringLiteral("\r\nThe file is too large to be read.");
inline const QString KeptIn = QStringLiteral("\r\nThe file as read is kept in ");
inline const QString NotKept = QStringLiteral("\r\nThe file as read could not be kept beside it.");
inline const QString Writing = QStringLiteral("WritingDevTree");
inline const QString Free = QStringLiteral("Free");
inline const QString Refreshing = QStringLiteral("RefreshingDeviceTree");
inline const QString SortPrefix = QStringLiteral("sort=");
inline const QString AscendPrefix = QStringLiteral("ascend=");
}  // namespace DeviceListText

namespace TreeText {
inline const QString NoSelection = QStringLiteral("NoSelectDevNode");
inline const QString NameTooLong = QStringLiteral("Name Exceed Length Limit:100");
// The device list file has no quoting and holds 8-bit characters, so these
// characters cannot be stored.
inline const QString NameBadChar =
    QStringLiteral("Name Cannot Contain Comma, Line Break Or Non-Latin-1 Character");
inline const QString SortNameUp = QStringLiteral("Sort By Device Name(Up)");
inline const QString SortNameDown = QStringLiteral("Sort By Device Name(Down)");
inline const QString SortIPUp = QStringLiteral("Sort By Device IP(Up)");
inline const QString SortIPDown = QStringLiteral("Sort By Device IP(Down)");
inline const QString Remote = QStringLiteral("Remote");
inline const QString MuxScr = QStringLiteral("MuxScr");
inline const QString PsiFileMinVersion = QStringLiteral("1.3.0");
inline const QString LogTime = QStringLiteral("Time");
inline const QString LogSerial = QStringLiteral("Device Serial Number");
inline const QString LogStatus = QStringLiteral("Status Description");
}  // namespace TreeText
