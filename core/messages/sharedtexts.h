// Texts that several modules show: the progress panel's status words, the
// message of a network library that could not be loaded, the messages of
// parameter and backup-file steps, and the columns of the log views. Each is
// written here once.
#pragma once

#include <QString>
#include <QStringList>

namespace StatusText {
inline const QString Free = QStringLiteral("Free");
inline const QString UnFinish = QStringLiteral("UnFinish");
}  // namespace StatusText

namespace DllText {
// The box shown when the network library cannot be loaded.
inline const QString CanNotLoadDLL = QStringLiteral("Can Not LoadDLL!");
// The same failure where file commands report it, without the mark.
inline const QString CanNotLoadDLLFile = QStringLiteral("Can Not LoadDLL");
}  // namespace DllText

namespace ParamText {
// A parameter step whose data could not be built or stored.
inline const QString ErrorInSettingParam = QStringLiteral("ErrorInSettingParam");
// A backup file that could not be read, or whose contents did not load.
inline const QString CanNotOpenFile = QStringLiteral("Can not OpenFile");
inline const QString ErrorInLoadingParam = QStringLiteral("Error In LoadingParam");
}  // namespace ParamText

namespace LogColumnText {
inline const QString Number = QStringLiteral("Num");
inline const QString Time = QStringLiteral("Time");
inline const QString Type = QStringLiteral("Type");
inline const QString DeviceName = QStringLiteral("Device Name");
inline const QString SerialNumber = QStringLiteral("Device Serial Number");
inline const QString Status = QStringLiteral("Status Description");
inline const QStringList Columns = {Number, Time, Type, DeviceName, SerialNumber, Status};
}  // namespace LogColumnText
