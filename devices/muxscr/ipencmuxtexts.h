// Texts of the IP encoder-multiplexer window ("IPEncMux"), kept together so
// tests can compare them. Texts shared with the multiplexer-scrambler come
// from muxscrtexts.h and muxscrparamstexts.h, and are named here too.
#pragma once

#include "devices/muxscr/muxscrparamstexts.h"
#include "devices/muxscr/muxscrtexts.h"

#include <QString>
#include <QStringList>

namespace IPEncMuxTexts {
// Shown here as well: written once in MuxScrTexts, ScrTexts and MuxScrPageTexts.
using MuxScrTexts::BasicParameters, MuxScrTexts::LookupTable, MuxScrTexts::ParametersSetting,
    MuxScrTexts::ProgramInfomation, MuxScrTexts::ChannelPrefix, MuxScrTexts::Add, MuxScrTexts::Apply,
    MuxScrTexts::ApplyBackup, MuxScrTexts::Refresh, MuxScrTexts::Remove, MuxScrTexts::EncIn,
    MuxScrTexts::LoadingPSISITable;
using ScrTexts::Delete;
using MuxScrPageTexts::LoadingBitRate, MuxScrPageTexts::LoadingMuxParam, MuxScrPageTexts::LoadingPIDTable,
    MuxScrPageTexts::WritingBitRate, MuxScrPageTexts::WritingPIDTable, MuxScrPageTexts::WritingPSISIData,
    MuxScrPageTexts::WritingTSData;

inline const QString TypeKey = QStringLiteral("IPEncMux");

// Pages.
inline const QString &PsiSiGroup = ScrTexts::PSISI;
inline const QString PsiSiEnable = QStringLiteral("PSI/SI Enable");
inline const QString PsiSiInterval = QStringLiteral("PSI/SI Interval");


// Input ports of the trees and the lookup table.
using MuxCommonTexts::AsiIn;

// Checks and messages.
inline const QString BitrateRange = QStringLiteral("Exceed Value Range:1000~160000!");
inline const QString NotValidInteger = QStringLiteral("'%1' is not a valid integer value");

// Operations.
inline const QString SetIPEncMux = QStringLiteral("SetIPEncMux");
inline const QString SetIPEncMuxBackupParam = QStringLiteral("SetIPEncMuxBackupParam");
inline const QString SetIPEncMuxEncParam = QStringLiteral("SetIPEncMuxEncParam");
inline const QString SetIPEncMuxOneEncParam = QStringLiteral("SetIPEncMuxOneEncParam");

// Backup file.
}  // namespace IPEncMuxTexts
