// Texts of the multiplexer-scrambler's parameter, CA channel, scrambling,
// encoder, modulator and backup pages, kept together so tests can compare
// them. Texts the window already names (muxscrtexts.h) and those shared with
// the stand-alone scrambler and the QAM modulator come from their headers.
#pragma once

#include "devices/scrambler/qamtexts.h"
#include "devices/scrambler/scrtexts.h"

#include <QString>
#include <QStringList>

namespace MuxScrPageTexts {
// Shown here as well: written once in ScrTexts.
using ScrTexts::EncryptingPeriod, ScrTexts::Kbps, ScrTexts::OutputBitrate, ScrTexts::OutputMode,
    ScrTexts::OutputPackLen, ScrTexts::Seconds;

// Pages and captions.
inline const QStringList PackLenItems{QStringLiteral("188"), QStringLiteral("204")};
inline const QStringList OutputModeItems{QStringLiteral("TS"), QStringLiteral("Packet")};
inline const QStringList TableCaptions{QStringLiteral("PAT:"), QStringLiteral("PMT:"), QStringLiteral("NIT:"),
                                       QStringLiteral("SDT:")};
inline const QStringList IntervalItems{QStringLiteral("100ms"), QStringLiteral("200ms"), QStringLiteral("300ms"),
                                       QStringLiteral("400ms"), QStringLiteral("500ms")};
inline const QString EMMBandWidth = QStringLiteral("EMM BandWidth");

// Lookup table.
inline const QString LUTTable = QStringLiteral("LUTTable");
inline const QString AsiPrefix = QStringLiteral("ASI ");

// Access-criteria list.
inline const QString ACList = QStringLiteral("ACList");

// Encoder and modulator pages.
inline const QString ModLayoutHardware = QStringLiteral("1.1.0");
inline const QString SettingEncParam = QStringLiteral("Setting EncParam");
inline const QString SettingEncderParam = QStringLiteral("Setting EncderParam");
inline const QString SetMuxScrOneEncParam = QStringLiteral("SetMuxScrOneEncParam");
inline const QString SetMuxScrEncParam = QStringLiteral("SetMuxScrEncParam");
inline const QString SetMuxScrQamParam = QStringLiteral("SetMuxScrQamParam");
inline const QString SetMuxScrParam = QStringLiteral("SetMuxScrParam");
inline const QString SettingMuxParam = QStringLiteral("SettingMuxParam");
inline const QString KHzUnit = QStringLiteral("KHz");
inline const QString KSsUnit = QStringLiteral("KS/s");
inline const QStringList NewModTypeItems{QamTexts::AnnexAC, QamTexts::AnnexB};
inline const QString NotValidFloat = QStringLiteral("'%1' is not a valid floating point value");

// Apply all.
inline const QString SetMuxScr = QStringLiteral("SetMuxScr");
inline const QString SetMuxScrBackupParam = QStringLiteral("SetMuxScrBackupParam");

// Backup file.
inline const QString WritingACData = QStringLiteral("WritingACData");
inline const QString WritingTSData = QStringLiteral("Writing TSData!");
inline const QString WritingBitRate = QStringLiteral("Writing BitRate");
inline const QString WritingPIDTable = QStringLiteral("Writing PIDTable");
inline const QString WritingPSISIData = QStringLiteral("WritingPSISIData");
inline const QString FileError = QStringLiteral("FileError");
inline const QString ErrorInSavingParam = QStringLiteral("ErrorInSavingParam");
inline const QString CanNotOpenFile = QStringLiteral("Can not OpenFile");
inline const QString UnMatchTypeWithParam = QStringLiteral("UnMatchTypeWithParam");
inline const QString DeviceTypeDifferent =
    QStringLiteral("Can not Load Backup Parameter,DeviceType is Different! ");
inline const QString LoadingMuxParam = QStringLiteral("LoadingMuxParam");
inline const QString LoadingACData = QStringLiteral("Loading ACData");
inline const QString LoadingBitRate = QStringLiteral("LoadingBitRate");
inline const QString LoadingPIDTable = QStringLiteral("LoadingPIDTable");
inline const QString ErrorInLoadingParam = QStringLiteral("Error In LoadingParam");

}  // namespace MuxScrPageTexts
