// Texts of the IP scrambler window that the stand-alone scrambler's window
// does not have, kept together so tests can compare them.
#pragma once

#include <QString>

namespace IPScrTexts {
// Holds captions, option texts and operation names as inline QString constants, so every file that
// includes them shares one definition. The IP scrambler window builds its groups and combo boxes
// from them. It also compares the name in an operation result with SetIPScrHostIPParam, so the
// operation names act as keys and not only as display text.
inline const QString TypeKey = QStringLiteral("IPScr");
inline const QString FormName = QStringLiteral("FrmIPSCR");

// "Basic Parameters": the host group.
inline const QString HostIPParameters = QStringLiteral("Host IP Parameters");
inline const QString IPAdress = QStringLiteral("IP Adress");
inline const QString SubnetMask = QStringLiteral("Subnet Mask");
inline const QString DefaultGateway = QStringLiteral("Default Gateway");
inline const QString ApplyHostIP = QStringLiteral("Apply Host IP");

// "IP Parameters".
inline const QString IPParameters = QStringLiteral("IP Parameters");
// The trailing space is part of the text, as are the double spaces in the destination and source
// captions below; an exact comparison needs them.
inline const QString HostIP = QStringLiteral("Host IP ");
inline const QString HostNetMask = QStringLiteral("Host NetMask");
inline const QString HostGateway = QStringLiteral("Host Gateway");
inline const QString ReceiveIPParameters = QStringLiteral("Receive IP Parameters");
inline const QString SendIPParameters = QStringLiteral("Send IP Parameters");
inline const QString Protocol = QStringLiteral("Protocol");
// Both protocol boxes list UDP first and RTP second, and the window selects the item by the
// record's number: 0 is UDP, 1 is RTP.
inline const QString UDP = QStringLiteral("UDP");
inline const QString RTP = QStringLiteral("RTP");
inline const QString DestinationIP = QStringLiteral("Destination  IP");
inline const QString DestinationPort = QStringLiteral("Destination  Port");
inline const QString SendEnable = QStringLiteral("Send Enable");
inline const QString Disable = QStringLiteral("Disable");
inline const QString Enable = QStringLiteral("Enable");
inline const QString SourcePort = QStringLiteral("Source  Port");
inline const QString PortFieldRange = QStringLiteral(":0~65535!");

// Operations and progress.
inline const QString SetIPSCR = QStringLiteral("SetIPSCR");
inline const QString ParseIPSCR = QStringLiteral("ParseIPSCR");
inline const QString SetIPScrHostIPParam = QStringLiteral("SetIPScrHostIPParam");
inline const QString SettingIPMux = QStringLiteral("SettingIPMux");
}  // namespace IPScrTexts
