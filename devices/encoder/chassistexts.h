// Texts of the two encoder chassis windows ("MultiEnc", "Vek"): pages,
// captions, lists, messages and the names of the chassis's encoder channels.
#pragma once

#include <QString>
#include <QStringList>

namespace ChassisTexts {
// Form names and progress words.
inline const QString MultiEncFormName = QStringLiteral("FrmMultiEnc");
inline const QString VekFormName = QStringLiteral("FrmVek");
inline const QString ShowingEncoderParam = QStringLiteral("Showing Encoder Param...");
inline const QString SettingEncParam = QStringLiteral("Setting EncParam");
// Operations (the block names the send sequences use).
inline const QString MultiEncOperation = QStringLiteral("MultiEncParam");
inline const QString VekOperation = QStringLiteral("VekParam");

// Pages and buttons.
inline const QString MainSlot = QStringLiteral("Main Slot");
inline const QString Slot = QStringLiteral("Slot ");  // "Slot 1".."Slot 5"; messages "Slot 2 ..."
inline const QString BasicParameters = QStringLiteral("Basic Parameters");
inline const QString IPOutputParameters = QStringLiteral("IP Output Parameters");
inline const QString HostIPParameters = QStringLiteral("Host IP Parameters");
inline const QString ASIOutput1Parameters = QStringLiteral("ASI OutPut1 Parameters");
inline const QString ASIOutput2Parameters = QStringLiteral("ASI OutPut2 Parameters");
inline const QString MuxParameters = QStringLiteral("Mux Parameters");
inline const QString MuxProgram = QStringLiteral("Mux Program");
inline const QString IPSlot = QStringLiteral("IP_Slot");  // "IP_Slot1".."IP_Slot5"
inline const QString IPMux = QStringLiteral("IP_Mux");
inline const QString TSIPParameters = QStringLiteral("TS IP Parameters");
inline const QString ChannelA = QStringLiteral("Channel A");
inline const QString ChannelB = QStringLiteral("Channel B");
inline const QString SystemParameters = QStringLiteral("System Parameters");
inline const QString VideoParameters = QStringLiteral("Video Parameters");
inline const QString AudioParameters = QStringLiteral("Audio Parameters");
inline const QString Apply = QStringLiteral("Apply ");
inline const QString ApplyAll = QStringLiteral("Apply  All");
inline const QString Refresh = QStringLiteral("Refresh ");

// Main slot captions.
inline const QString HostIP = QStringLiteral("Host IP ");
inline const QString HostNetMask = QStringLiteral("Host NetMask");
inline const QString HostGateway = QStringLiteral("Host Gateway");
inline const QString TrapIP = QStringLiteral("Trap IP Address");
inline const QString HostMAC = QStringLiteral("Host MAC Address");
inline const QString OutputSource = QStringLiteral("Output Source");
inline const QString OutputBitrate = QStringLiteral("Output Bitrate");
inline const QString TSID = QStringLiteral("TS ID");
inline const QString KbpsSuffix = QStringLiteral(" Kbps");

// TS-over-IP output captions.
inline const QString SourceIP = QStringLiteral("Source IP ");
inline const QString SourceNetMask = QStringLiteral("Source NetMask");
inline const QString SourceGateway = QStringLiteral("Source Gateway");
inline const QString SourcePort = QStringLiteral("Source  Port");
inline const QString Protocol = QStringLiteral("Protocol");
inline const QString DestinationIP = QStringLiteral("Destination  IP");
inline const QString DestinationPort = QStringLiteral("Destination  Port");
inline const QString FECColumnOffset = QStringLiteral("FEC Column Offset Number");
inline const QString FECColumnNA = QStringLiteral("FEC Column NA Number");
inline const QString IGMP = QStringLiteral("IGMP");
inline const QString IPOutput = QStringLiteral("IP Output ");  // messages "IP Output 3Source  Port ..."
inline const QStringList ProtocolItems = {"UDP", "RTP"};
inline const QStringList FECItems = {"4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"};
inline const QStringList IGMPItems = {"Disable", "Enable"};

// Channel names of the source lists.
inline const QString NotUsed = QStringLiteral("Not used");
inline const QString Mux = QStringLiteral("Mux");
inline const QString SlotWord = QStringLiteral("Slot");
inline const QString ChannelASuffix = QStringLiteral("-ChannelA");
inline const QString ChannelBSuffix = QStringLiteral("-ChannelB");

// Slot page captions shared by both chassis.
inline const QString SystemBitrate = QStringLiteral("System Bitrate");
inline const QString PMTPID = QStringLiteral("PMT PID");
inline const QString PCRPID = QStringLiteral("PCR PID");
inline const QString VIDPID = QStringLiteral("VID PID");
inline const QString AUDPID = QStringLiteral("AUD PID");
inline const QString OutputMode = QStringLiteral("Output Mode");
inline const QString ServiceID = QStringLiteral("Service ID");
inline const QString ServiceName = QStringLiteral("Service Name");
inline const QString ServiceProviderName = QStringLiteral("Service Provider Name");
inline const QString VideoResolution = QStringLiteral("Video Resolution");
inline const QString AudioBitrate = QStringLiteral("Audio Bitrate");
inline const QString AudioGain = QStringLiteral("Audio Gain");
inline const QStringList OutputModeItems = {"CBR", "VBR"};
inline const QStringList AudioBitrateItems = {"32", "64", "128", "192", "256", "320", "384"};
}  // namespace ChassisTexts
