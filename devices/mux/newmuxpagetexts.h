#pragma once

// Texts of the new multiplexer's program page, parse and clear; the texts
// the old multiplexer's page shows alike come from MuxProgramTexts.

#include "devices/mux/muxcommontexts.h"

#include <QString>
#include <QStringList>

namespace NewMuxPageTexts {
using namespace MuxProgramTexts;

// Program page controls.
// The program page of the multiplexer-scrambler names these two so.
inline const QString &InputValue = InputValueLabel;
inline const QString &OutputValue = OutputValueLabel;
inline const QString AsiIn = QStringLiteral("ASI IN");
inline const QString ProgramInformation = QStringLiteral("program information");
// The service type list shows the names of the service_type values
// (ServiceTypeItems in programpage.h).

// PID grid.
inline const QString Enable = QStringLiteral("Enable");
inline const QString Generic = QStringLiteral("Generic");
inline const QString &StreamType7e = StreamTypeForbidden;

// Program checks.
inline const QString ExceedLengthLimit40 = QStringLiteral("Exceed LengthLimit 40");
inline const QString InvalidType = QStringLiteral("Invalid Type!");
inline const QString ProgNoRange = QStringLiteral("ProgNo OutputValueExceed ValueRange 1~65535");

// Conflict list labels.
inline const QString VIDPID = QStringLiteral("VID PID");
inline const QString AUDPID = QStringLiteral("AUD PID");
inline const QString PVTPID = QStringLiteral("PVT PID");
inline const QString EMMPID = QStringLiteral("EMM PID");
inline const QString Digicypher = QStringLiteral("Digicypher-2 Video");
inline const QString AC3 = QStringLiteral("Dolby-AC3 Audio");
inline const QString UserPrivatePID = QStringLiteral("User Private PID");

// Parse and clear.
inline const QString ParseNewMux = QStringLiteral("ParseNewMux");
inline const QString ClearNewMuxProg = QStringLiteral("ClearNewMuxProg");

} // namespace NewMuxPageTexts
