// Texts of the multiplexer-scrambler's parameter, CA channel, scrambling,
// encoder, modulator and backup pages, kept together so tests can compare
// them. Texts shared with the stand-alone scrambler and the QAM modulator
// come from their headers.
#pragma once

#include <QString>
#include <QStringList>

namespace MuxScrPageTexts {
// Pages and captions.
inline const QString BasicParameters = QStringLiteral("Basic Parameters");
inline const QString ACSetting = QStringLiteral("AC Setting");
inline const QString LookupTable = QStringLiteral("Lookup Table");
inline const QString OutputBitrate = QStringLiteral("Output Bitrate");
inline const QString Kbps = QStringLiteral("kbps");
inline const QString OutputPackLen = QStringLiteral("Output PackLen");
inline const QString OutputMode = QStringLiteral("Output Mode:");
inline const QString EncryptingPeriod = QStringLiteral("Encrypting period");
inline const QString Seconds = QStringLiteral("s");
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

// Scrambling.
inline const QString ChannelAndPrefix = QStringLiteral("Channel 1 and Channel 2 ");
inline const QString Channel1Prefix = QStringLiteral("Channel 1 ");
inline const QString Channel2Prefix = QStringLiteral("Channel 2 ");
inline const QString EcmPidLimit =
    QStringLiteral("ECMPID Number can not be more then 15!Please reduce the scrambled program!");

// Encoder and modulator pages.
inline const QString EncodeParameters = QStringLiteral("Encode Parameters");
inline const QString ModParameters = QStringLiteral("Mod Parameters");
inline const QString ModLayoutHardware = QStringLiteral("1.1.0");
inline const QString SettingEncParam = QStringLiteral("Setting EncParam");
inline const QString SettingEncderParam = QStringLiteral("Setting EncderParam");
inline const QString SetMuxScrOneEncParam = QStringLiteral("SetMuxScrOneEncParam");
inline const QString SetMuxScrEncParam = QStringLiteral("SetMuxScrEncParam");
inline const QString SetMuxScrQamParam = QStringLiteral("SetMuxScrQamParam");
inline const QString SetMuxScrParam = QStringLiteral("SetMuxScrParam");
inline const QString SettingMuxParam = QStringLiteral("SettingMuxParam");
inline const QString KHzUnit = QStringLiteral("KHz");
inline const QString DBuVUnit = QStringLiteral("dBuV");
inline const QString MHzUnit = QStringLiteral("MHz");
inline const QString KSsUnit = QStringLiteral("KS/s");
inline const QStringList NewModTypeItems{QStringLiteral("Annex A/C"), QStringLiteral("Annex B")};
inline const QString NotValidFloat = QStringLiteral("'%1' is not a valid floating point value");

// Apply all.
inline const QString SetMuxScr = QStringLiteral("SetMuxScr");
inline const QString SetMuxScrBackupParam = QStringLiteral("SetMuxScrBackupParam");
inline const QString SettingMuxProg = QStringLiteral("SettingMuxProg");
inline const QString PMTNOMatchWithProg = QStringLiteral("PMTNOMatchWithProg");
inline const QString OutputPort = QStringLiteral("OutputPort");
inline const QString SdtSuffix = QStringLiteral(" SDT");
inline const QString NitSuffix = QStringLiteral(" NIT");
inline const QString ExceedLengthLimit = QStringLiteral("ExceedLengthLimit ");
inline const QString ConfirmDataLost = QStringLiteral("ConfirmDataLost");
inline const QString CanNotLoadDLL = QStringLiteral("Can Not LoadDLL!");
inline const QString OtherSdtFirmware = QStringLiteral("2.3.0");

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
inline const QString LoadingPSISITable = QStringLiteral("LoadingPSISITable");
inline const QString ErrorInLoadingParam = QStringLiteral("Error In LoadingParam");

// Status words.
inline const QString Free = QStringLiteral("Free");
inline const QString UnFinish = QStringLiteral("UnFinish");
}  // namespace MuxScrPageTexts
