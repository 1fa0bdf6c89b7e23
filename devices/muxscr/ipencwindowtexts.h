#pragma once

// Texts of the IP encoder window: pages, buttons, messages, progress words,
// operations and the device blocks it reads.

#include "devices/muxscr/muxscrtexts.h"
#include "devices/scrambler/ipscrtexts.h"

#include <QString>

namespace IPEncTexts {
// Shown here as well: written once in MuxScrTexts and ScrTexts.
using MuxScrTexts::EncodePage, MuxScrTexts::Apply, MuxScrTexts::ApplyBackup, MuxScrTexts::AsiInItem;
using ScrTexts::OutputBitrate, ScrTexts::OutputPackLen, ScrTexts::ErrorDataFormat;

inline const QString TypeKey = QStringLiteral("IPEnc");
inline const QString FormName = QStringLiteral("FrmIPEnc");
inline const QString TypeWord = QStringLiteral("IPEncoder");

// Pages.
inline const QString &OutputPage = MuxCommonTexts::OutputParameters;

// Buttons.

// Messages.
inline const QString ExceedBitrateRange = QStringLiteral("Exceed Value Range:1000~70000!");

// Input-port items of the program page.
inline const QString EncInItem = QStringLiteral("Enc IN");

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
