// The console's settings: the process-wide record, "Config.ini" beside the
// program, and the host's IPv4 list that the defaults and the settings
// dialog offer.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

struct TSysInfo {
    bool AutoRefresh = false;
    qint32 RefreshInterval = 10;  // minutes
    QString BroadcastIP;          // addresses separated by ","
    QString ListenIP;
    QString LogDir;
};

namespace SettingsTexts {
inline const QString ConfigFileName = QStringLiteral("Config.ini");
inline const QString Section = QStringLiteral("Parameter");
inline const QString KeyAutoRefresh = QStringLiteral("AutoRefresh");
inline const QString KeyRefreshInterval = QStringLiteral("RefreshInterval");
inline const QString KeyBroadcastIP = QStringLiteral("BroadcastIP");
inline const QString LogDirName = QStringLiteral("Log");
// %1: the text typed; %2: the file name.
inline const QString NotAnInteger = QStringLiteral("'%1' is not a valid integer value");
inline const QString UnableToWrite = QStringLiteral("Unable to write to %1");
}  // namespace SettingsTexts

// The current settings; replaced at start-up, edited in place by the dialog.
TSysInfo &SysInfo();

// The running program's folder with a trailing "/". Tests point it at a
// scratch folder with SetProgramDirectory (empty restores the default).
QString ProgramDirectory();
void SetProgramDirectory(const QString &folder);

// The host's IPv4 addresses (interfaces that are up, loopback left out).
QStringList LocalIPv4Addresses();
// The same joined by CR LF.
QString GetLocalIPList();

// Builds the settings from `fileName` in the program folder, or from the
// defaults when the file is in neither the current nor the program folder.
TSysInfo ReadConfigIni(const QString &fileName);
TSysInfo ReadConfigIni(const QString &fileName, const QString &programDir,
                       const QStringList &localIPs);

// A decimal integer (or hexadecimal after "$" or "0x"), optionally signed,
// that fits 32 bits; nullopt for anything else.
[[nodiscard]] std::optional<qint32> ParseInteger(const QString &text);

// The value forms the file holds. `text` is the raw value after "=".
[[nodiscard]] bool IniBool(const QString &text, bool fallback);
qint32 IniInteger(const QString &text, qint32 fallback);

// Updates section "Parameter" of the INI file at `path` (created when
// missing), keeping every other line; "RefreshInterval" is written only when
// `refreshInterval` is given. Atomic: a failure leaves the old file whole.
[[nodiscard]] bool WriteConfigIni(const QString &path, bool autoRefresh, const qint32 *refreshInterval,
                    const QString &broadcastIP);

// Joins list items by ","; items with blanks, commas or double quotes are
// enclosed in double quotes (inner quotes doubled).
QString JoinBroadcastList(const QStringList &items);
