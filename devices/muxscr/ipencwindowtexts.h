#pragma once

// Texts of the IP encoder window: pages, buttons, messages, progress words,
// operations and the device blocks it reads.

#include <QString>

namespace IPEncTexts {
inline const QString TypeKey = QStringLiteral("IPEnc");
inline const QString FormName = QStringLiteral("FrmIPEnc");
inline const QString TypeWord = QStringLiteral("IPEncoder");

// Pages.
inline const QString EncodePage = QStringLiteral("Encode Parameters");
inline const QString OutputPage = QStringLiteral("Output Parameters");
inline const QString IPPage = QStringLiteral("IP Parameters");
inline const QString OutputGroup = QStringLiteral("Ouput Parameters");
inline const QString OutputPackLen = QStringLiteral("Output PackLen");
inline const QString OutputBitrate = QStringLiteral("Output Bitrate");
inline const QString KbpsUnit = QStringLiteral("kbps");

// Buttons.
inline const QString Apply = QStringLiteral("Apply ");
inline const QString ApplyBackup = QStringLiteral("Apply  Backup Parameters");
inline const QString IPApply = QStringLiteral("Apply");

// Messages.
inline const QString ExceedBitrateRange = QStringLiteral("Exceed Value Range:1000~70000!");
inline const QString ErrorDataFormat = QStringLiteral("Error Data Format");

// Input-port items of the program page.
inline const QString EncInItem = QStringLiteral("Enc IN");
inline const QString AsiInItem = QStringLiteral("ASI IN");

// Operations.
inline const QString SetIPEnc = QStringLiteral("SetIPEnc");
inline const QString SetIPEncBackupParam = QStringLiteral("SetIPEncBackupParam");
inline const QString SetIPEncOneEncParam = QStringLiteral("SetIPEncOneEncParam");
inline const QString SetIPEncEncParam = QStringLiteral("SetIPEncEncParam");

// Output PSI blocks read by the window.
inline const QString OutputCAT = QStringLiteral("IPEncOutputCAT");
inline const QString OutputPMT = QStringLiteral("IPEncOutputPMT");
inline const QString OutputSDT = QStringLiteral("IPEncOutputSDT");
inline const QString OutputNIT = QStringLiteral("IPEncOutputNIT");

// Firmware gates (compared as text).
inline const QString IPPageVersion = QStringLiteral("2.0.0");
inline const QString BitrateEditVersion = QStringLiteral("1.2.0");
} // namespace IPEncTexts
