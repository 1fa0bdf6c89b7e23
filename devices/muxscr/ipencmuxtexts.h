// Texts of the IP encoder-multiplexer window ("IPEncMux"), kept together so
// tests can compare them. Texts shared with the multiplexer-scrambler come
// from muxscrtexts.h and muxscrparamstexts.h.
#pragma once

#include <QString>
#include <QStringList>

namespace IPEncMuxTexts {
inline const QString TypeKey = QStringLiteral("IPEncMux");

// Pages.
inline const QString EncodeParameters = QStringLiteral("Encode Parameters");
inline const QString MuxParameters = QStringLiteral("Mux Parameters");
inline const QString ParametersSetting = QStringLiteral("Parameters Setting");
inline const QString PsiSiInformation = QStringLiteral("PSI/SI Infomation");
inline const QString ProgramInformation = QStringLiteral("Program Infomation");
inline const QString BasicParameters = QStringLiteral("Basic Parameters");
inline const QString LookupTable = QStringLiteral("Lookup Table");
inline const QString OutputGroup = QStringLiteral("Ouput Parameters");
inline const QString PsiSiGroup = QStringLiteral("PSI/SI");
inline const QString PsiSiEnable = QStringLiteral("PSI/SI Enable");
inline const QString PsiSiInterval = QStringLiteral("PSI/SI Interval");
inline const QString ChannelPrefix = QStringLiteral("Channel ");

// Buttons.
inline const QString Apply = QStringLiteral("Apply ");
inline const QString ApplyBackup = QStringLiteral("Apply  Backup Parameters");
inline const QString Refresh = QStringLiteral("Refresh");
inline const QString Add = QStringLiteral("Add");
inline const QString Remove = QStringLiteral("Remove");
inline const QString Delete = QStringLiteral("Delete");

// Input ports of the trees and the lookup table.
inline const QString EncIn = QStringLiteral("ENC IN ");
inline const QString AsiIn = QStringLiteral("ASI IN ");
inline const QString Asi = QStringLiteral("ASI ");

// Checks and messages.
inline const QString BitrateRange = QStringLiteral("Exceed Value Range:1000~160000!");
inline const QString NotValidInteger = QStringLiteral("'%1' is not a valid integer value");

// Operations.
inline const QString SetIPEncMux = QStringLiteral("SetIPEncMux");
inline const QString SetIPEncMuxBackupParam = QStringLiteral("SetIPEncMuxBackupParam");
inline const QString SetIPEncMuxEncParam = QStringLiteral("SetIPEncMuxEncParam");
inline const QString SetIPEncMuxOneEncParam = QStringLiteral("SetIPEncMuxOneEncParam");

// Backup file.
inline const QString WritingTSData = QStringLiteral("Writing TSData!");
inline const QString WritingBitRate = QStringLiteral("Writing BitRate");
inline const QString WritingPIDTable = QStringLiteral("Writing PIDTable");
inline const QString WritingPSISIData = QStringLiteral("WritingPSISIData");
inline const QString LoadingMuxParam = QStringLiteral("LoadingMuxParam");
inline const QString LoadingBitRate = QStringLiteral("LoadingBitRate");
inline const QString LoadingPIDTable = QStringLiteral("LoadingPIDTable");
inline const QString LoadingPSISITable = QStringLiteral("LoadingPSISITable");
}  // namespace IPEncMuxTexts
