/*
 * Gathers the window's captions, messages and device block names as one shared constant each. The
 * using directive makes the common multiplexer texts reachable through this namespace as well, so
 * code can write NewMuxTexts::AsiPrefix although that text is not declared here.
 */
#pragma once

// Every text the new multiplexer window and its models show or send.

#include "devices/mux/muxcommontexts.h"

#include <QString>
#include <QStringList>

namespace NewMuxTexts {
using namespace MuxCommonTexts;

// Header and status.
inline const QString NewMultiplexer = QStringLiteral("New Multiplexer");

// Pages and groups.
inline const QString OutputPortPage = QStringLiteral("Output Port ");
inline const QString ParametersSetting = QStringLiteral("Parameters Setting");
inline const QString PSISIInfomation = QStringLiteral("PSI/SI Infomation");
inline const QString LookUpTable = QStringLiteral("Look up Table");
inline const QString PatLabel = QStringLiteral("PAT:");
inline const QString PmtLabel = QStringLiteral("PMT:");
inline const QString NitLabel = QStringLiteral("NIT:");
inline const QString SdtLabel = QStringLiteral("SDT:");


// Lookup grid.
inline const QString PortLutPrefix = QStringLiteral("Port ");
// The spaces belong to the two parts: with 3 between them they read "Port 3 Lut".
inline const QString PortLutSuffix = QStringLiteral(" Lut");
// 8191 is 0x1FFF, the greatest 13-bit value.
inline const QString ExceedValueRange8191 = QStringLiteral("Exceed ValueRange 0~8191");

// Trees.
inline const QString AsiOut = QStringLiteral("ASI OUT");

// Apply.
inline const QString OutputPortWord = QStringLiteral("OutputPort ");
inline const QString ErrorDataFormat = QStringLiteral("Error Data Format");
inline const QString ExceedValueRange1000 = QStringLiteral("Exceed Value Range:1000~50000!");
inline const QString Range200000 = QStringLiteral(" 0~200000");
inline const QString SetNewMux = QStringLiteral("SetNewMux");

// Device blocks of the on-demand PSI loads.
inline const QString OutputCAT = QStringLiteral("NewMuxOutputCAT");
inline const QString OutputPMT = QStringLiteral("NewMuxOutputPMT");
inline const QString OutputSDT = QStringLiteral("NewMuxOutputSDT");
inline const QString OutputNIT = QStringLiteral("NewMuxOutputNIT");
inline const QString InputCAT = QStringLiteral("NewMuxInputCAT");
inline const QString InputPMT = QStringLiteral("NewMuxInputPMT");
inline const QString InputPAT = QStringLiteral("NewMuxInputPAT");
inline const QString InputNIT = QStringLiteral("NewMuxInputNIT");
inline const QString TypeKey = QStringLiteral("NewMux");
} // namespace NewMuxTexts
