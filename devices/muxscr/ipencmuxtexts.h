// Texts of the IP encoder-multiplexer window ("IPEncMux"), kept together so
// tests can compare them. Texts shared with the multiplexer-scrambler come
// from muxscrtexts.h and muxscrparamstexts.h, and are named here too.
#pragma once

#include "devices/muxscr/muxscrparamstexts.h"
#include "devices/muxscr/muxscrtexts.h"

#include <QString>
#include <QStringList>

namespace IPEncMuxTexts {
inline const QString TypeKey = QStringLiteral("IPEncMux");

// Pages.
inline const QString &EncodeParameters = MuxScrTexts::EncodePage;
inline const QString &MuxParameters = MuxScrTexts::MuxPage;
using MuxScrTexts::BasicParameters;
using MuxScrTexts::LookupTable;
using MuxScrTexts::ParametersSetting;
using MuxScrTexts::ProgramInformation;
inline const QString &PsiSiInformation = MuxScrTexts::PsiInformation;
inline const QString &OutputGroup = ScrTexts::OutputParameters;
inline const QString &PsiSiGroup = ScrTexts::PSISI;
inline const QString PsiSiEnable = QStringLiteral("PSI/SI Enable");
inline const QString PsiSiInterval = QStringLiteral("PSI/SI Interval");
using MuxScrTexts::ChannelPrefix;

// Buttons.
using MuxScrTexts::Add;
using MuxScrTexts::Apply;
using MuxScrTexts::ApplyBackup;
using MuxScrTexts::Refresh;
using MuxScrTexts::Remove;
using ScrTexts::Delete;

// Input ports of the trees and the lookup table.
using MuxScrTexts::EncIn;
inline const QString AsiIn = QStringLiteral("ASI IN ");
inline const QString &Asi = MuxScrPageTexts::AsiPrefix;

// Checks and messages.
inline const QString BitrateRange = QStringLiteral("Exceed Value Range:1000~160000!");
inline const QString NotValidInteger = QStringLiteral("'%1' is not a valid integer value");

// Operations.
inline const QString SetIPEncMux = QStringLiteral("SetIPEncMux");
inline const QString SetIPEncMuxBackupParam = QStringLiteral("SetIPEncMuxBackupParam");
inline const QString SetIPEncMuxEncParam = QStringLiteral("SetIPEncMuxEncParam");
inline const QString SetIPEncMuxOneEncParam = QStringLiteral("SetIPEncMuxOneEncParam");

// Backup file.
using MuxScrPageTexts::LoadingBitRate;
using MuxScrPageTexts::LoadingMuxParam;
using MuxScrPageTexts::LoadingPIDTable;
using MuxScrPageTexts::WritingBitRate;
using MuxScrPageTexts::WritingPIDTable;
using MuxScrPageTexts::WritingPSISIData;
using MuxScrPageTexts::WritingTSData;
using MuxScrTexts::LoadingPSISITable;
}  // namespace IPEncMuxTexts
