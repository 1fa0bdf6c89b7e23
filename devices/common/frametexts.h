// Texts of the device window frame that every device window shares; the
// status words and the library message are the shared texts' own.
#pragma once

#include "core/messages/sharedtexts.h"

#include <QString>

namespace FrameTexts {
// Header captions.
inline const QString DeviceName = QStringLiteral("Device Name");
inline const QString ModelName = QStringLiteral("Model Name");
inline const QString HardwareVersion = QStringLiteral("Hardware Version");
inline const QString SoftwareVersion = QStringLiteral("Software Version");
inline const QString IPAddress = QStringLiteral("IP Address");
inline const QString Status = QStringLiteral("Status");
// Status words.
inline const QString Normal = QStringLiteral("Normal");
inline const QString Abnormal = QStringLiteral("Abnormal");
inline const QString Stop = QStringLiteral("Stop");
// Buttons.
inline const QString Apply = QStringLiteral("Apply");
inline const QString Refresh = QStringLiteral("Refresh");
// Caption: node name, a blank, ":IP=", the IP.
inline const QString CaptionIP = QStringLiteral(":IP=");
// Operation start.
inline const QString CanNotLoadDLLSpaced = QStringLiteral("Can Not Load DLL!");
inline const char *const ParamOperation = "ParamOperation";
// Progress words.
inline const QString InitDisp = QStringLiteral("InitDisp");
using ParamText::ErrorInSettingParam;
// Field checks.
inline const QString ExceedValueRange = QStringLiteral(" Exceed Value Range:");
inline const QString ParamFormatError = QStringLiteral(" Param Format Error");
inline const QString RangeSeparator = QStringLiteral("~");
inline const QString InvalidType = QStringLiteral("InvalidType");
// What a failed number conversion reports (the toolkit's own wording).
inline const QString NotValidInteger = QStringLiteral("'%1' is not a valid integer value");
}  // namespace FrameTexts
