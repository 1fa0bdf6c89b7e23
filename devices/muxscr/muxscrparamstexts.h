// Texts of the multiplexer-scrambler's parameter, CA channel, scrambling,
// encoder, modulator and backup pages, kept together so tests can compare
// them. Texts the window already names (muxscrtexts.h) and those shared with
// the multiplexers, the stand-alone scrambler and the QAM modulator come from
// their headers.
#pragma once

#include "devices/mux/muxcommontexts.h"
#include "devices/scrambler/qamtexts.h"
#include "devices/scrambler/scrtexts.h"

#include <QString>
#include <QStringList>

namespace MuxScrPageTexts {
// Shown here as well: written once in ScrTexts.
using ScrTexts::EncryptingPeriod, ScrTexts::Kbps, ScrTexts::OutputBitrate, ScrTexts::OutputMode,
    ScrTexts::OutputPackLen, ScrTexts::Seconds;
// Shown by the multiplexers as well: written once in MuxCommonTexts.
using namespace MuxCommonTexts;

// Pages and captions.
inline const QString EMMBandWidth = QStringLiteral("EMM BandWidth");

// Lookup table.
inline const QString LUTTable = QStringLiteral("LUTTable");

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
inline const QString KHzUnit = QStringLiteral("KHz");
inline const QString KSsUnit = QStringLiteral("KS/s");
inline const QStringList NewModTypeItems{QamTexts::AnnexAC, QamTexts::AnnexB};
inline const QString NotValidFloat = QStringLiteral("'%1' is not a valid floating point value");

// Apply all.
inline const QString SetMuxScr = QStringLiteral("SetMuxScr");
inline const QString SetMuxScrBackupParam = QStringLiteral("SetMuxScrBackupParam");

// Backup file.
inline const QString WritingACData = QStringLiteral("WritingACData");
inline const QString FileError = QStringLiteral("FileError");
inline const QString ErrorInSavingParam = QStringLiteral("ErrorInSavingParam");
inline const QString UnMatchTypeWithParam = QStringLiteral("UnMatchTypeWithParam");
inline const QString DeviceTypeDifferent =
    QStringLiteral("Can not Load Backup Parameter,DeviceType is Different! ");
inline const QString LoadingACData = QStringLiteral("Loading ACData");

}  // namespace MuxScrPageTexts
