// File name, messages and status words of the device list file.
#pragma once

#include "core/messages/sharedtexts.h"

#include <QString>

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
inline const QString Refreshing = QStringLiteral("RefreshingDeviceTree");
inline const QString SortPrefix = QStringLiteral("sort=");
inline const QString AscendPrefix = QStringLiteral("ascend=");
}  // namespace DeviceListText
