#pragma once

// Texts both multiplexer windows show alike; each window's texts header
// names them again in its own namespace.

#include <QString>

namespace MuxCommonTexts {
// Header and status.
inline const QString Normal = QStringLiteral("Normal");
inline const QString Abnormal = QStringLiteral("Abnormal");
inline const QString Stop = QStringLiteral("Stop");
inline const QString CaptionIP = QStringLiteral(":IP=");

// PID lines of the program trees.
inline const QString VIDPID = QStringLiteral("VID PID:");
inline const QString AUDPID = QStringLiteral("AUD PID:");
inline const QString PVTPID = QStringLiteral("PVT PID:");
inline const QString H264PID = QStringLiteral("H.264 Video PID:");
inline const QString DigicypherPID = QStringLiteral("Digicypher-2 Video PID:");
inline const QString AC3PID = QStringLiteral("Dolby-AC3 Audio PID:");
inline const QString ECMPID = QStringLiteral("ECM PID:");
inline const QString UserPrivatePID = QStringLiteral("User Private PID:");
inline const QString HexOpen = QStringLiteral("[0x");
inline const QString HexClose = QStringLiteral("]");

// Messages.
inline const QString CanNotLoadDLL = QStringLiteral("Can Not LoadDLL!");
} // namespace MuxCommonTexts
