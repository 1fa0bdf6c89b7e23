// Texts that several modules show: the progress panel's status words, the
// message of a network library that could not be loaded, and the columns of
// the log views. Each is written here once.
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

namespace LogColumnText {
inline const QString Number = QStringLiteral("Num");
inline const QString Time = QStringLiteral("Time");
inline const QString Type = QStringLiteral("Type");
inline const QString DeviceName = QStringLiteral("Device Name");
inline const QString SerialNumber = QStringLiteral("Device Serial Number");
inline const QString Status = QStringLiteral("Status Description");
inline const QStringList Columns = {Number, Time, Type, DeviceName, SerialNumber, Status};
}  // namespace LogColumnText
