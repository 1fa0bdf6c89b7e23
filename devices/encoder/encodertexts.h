// Texts that several encoder windows show alike: the captions and lists of
// an encoder channel, the words of a window's buttons and progress, and the
// captions of a TS-over-IP output record. Each family's texts take these in
// (`using namespace`) and keep beside them only what is their own.
#pragma once

#include <QString>
#include <QStringList>

namespace EncoderTexts {
// Window words.
inline const QString EncoderPage = QStringLiteral("Encoder Parameters");
// The trailing space is part of the caption, as in "Refresh " below, and "Apply  All" has two
// spaces inside. A comparison with the trimmed word would not match.
inline const QString Apply = QStringLiteral("Apply ");
inline const QString ApplyAll = QStringLiteral("Apply  All");
inline const QString Refresh = QStringLiteral("Refresh ");
inline const QString ShowingEncoderParam = QStringLiteral("Showing Encoder Param...");
inline const QString ShowingIPParam = QStringLiteral("Showing IP Param...");
inline const QString SettingEncoderParam = QStringLiteral("Setting EncderParam");
inline const QString SettingEncParam = QStringLiteral("Setting EncParam");

// Channel groups and captions.
inline const QString SystemParameters = QStringLiteral("System Parameters");
inline const QString VideoParameters = QStringLiteral("Video Parameters");
inline const QString AudioParameters = QStringLiteral("Audio Parameters");
// The captions of bitrates and sampling rates carry no unit. A window joins one on through
// WithUnit, so the bare caption can still serve elsewhere.
inline const QString SystemBitrate = QStringLiteral("System Bitrate");
// The PID captions serve as row labels on the channel page; texts of the same names head the rules
// that the four-channel check builds, so a new wording can reach messages too.
inline const QString PMTPID = QStringLiteral("PMT PID");
inline const QString PCRPID = QStringLiteral("PCR PID");
inline const QString VIDPID = QStringLiteral("VID PID");
inline const QString AUDPID = QStringLiteral("AUD PID");
// On the SD channel page this is the label of the list with RateModeItems, not of a separate
// setting.
inline const QString OutputMode = QStringLiteral("Output Mode");
inline const QString ServiceName = QStringLiteral("Service Name");
inline const QString ServiceProviderName = QStringLiteral("Service Provider Name");
inline const QString TSID = QStringLiteral("TS ID");
inline const QString ServiceID = QStringLiteral("Service ID");
inline const QString PacketSize = QStringLiteral("Packet Size");
inline const QString VideoInput = QStringLiteral("Video Input");
inline const QString VideoResolution = QStringLiteral("Video Resolution");
inline const QString VideoFormat = QStringLiteral("Video Format");
inline const QString VideoBitrate = QStringLiteral("Video Bitrate");
inline const QString VideoBrightness = QStringLiteral("Video Brightness");
inline const QString VideoContrast = QStringLiteral("Video Contrast");
inline const QString VideoSaturation = QStringLiteral("Video Saturation");
inline const QString VideoHue = QStringLiteral("Video Hue");
inline const QString VideoGOP = QStringLiteral("Video GOP");
inline const QString AudioInput = QStringLiteral("Audio Input");
inline const QString AudioBitrate = QStringLiteral("Audio Bitrate");
inline const QString AudioSamplingRate = QStringLiteral("Audio Sampling Rate");
inline const QString AudioLayer = QStringLiteral("Audio Layer");
inline const QString AudioEsMode = QStringLiteral("Audio Es Mode");
inline const QString AudioVolume = QStringLiteral("Audio Volume");
inline const QString AudioGain = QStringLiteral("Audio Gain");
inline const QString AudioFormat = QStringLiteral("Audio Format");
// The bare unit is for joining to a caption; the variant below brings its own leading space and
// can be appended straight to a number.
inline const QString Kbps = QStringLiteral("Kbps");
inline const QString KbpsSuffix = QStringLiteral(" Kbps");
// The limit is written into the text, so it has to change together with the limit that the name
// check applies. A caller puts its channel prefix in front.
inline const QString NameTooLong = QStringLiteral("Service Name Exceed LengthLimit 40!");

// Lists.
inline const QStringList RateModeItems = {"CBR", "VBR"};
inline const QStringList PacketSizeItems = {"188", "204 FEC OFF", "204 FEC ON"};
// For the SD channel the position in this list is the stored number, as it is for the video
// format, sample rate, layer and audio mode lists below. Items must not be sorted or inserted in
// between: a stored sample rate of 1, for example, shows as "44.1".
inline const QStringList ResolutionItems = {"D1", "HD1", "SIF", "QSIF"};
inline const QStringList VideoFormatItems = {"PAL", "NTSC"};
inline const QStringList SampleRateItems = {"32", "44.1", "48"};
inline const QStringList LayerItems = {"Layer I", "Layer II"};
// The last item ends in a space, which counts when the text is compared.
inline const QStringList AudioModeItems = {"Stereo", "Joint Stereo", "Dual Channel", "Single Channel "};
// Unlike its neighbours this list is selected through AudioBitrateIndex, and the read-back takes
// the text along with the position. A change to the items has to agree with that lookup.
inline const QStringList AudioBitrateItems = {"32", "64", "128", "192", "256", "320", "384"};
inline const QStringList GOPItems = {"IBBP", "IPPP", "IBP"};
// Thirteen consecutive values, so that value = position + 4. StorePage relies on this: position 3
// is the item "7" and is stored as 7. A gap or another first item would break the sum.
inline const QStringList FECItems = {"4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"};
// The position is the stored value, 0 or 1. EncIPTexts has a list of the same name, so code that
// opens both namespaces must qualify it.
inline const QStringList IGMPItems = {"Disable", "Enable"};
}  // namespace EncoderTexts

// The captions of a TS-over-IP output record (the four-channel HD encoder's
// "IP Output n" pages, the chassis's eleven output groups).
namespace IPOutputTexts {
inline const QString IPOutput = QStringLiteral("IP Output ");  // messages "IP Output 3Source  Port ..."
inline const QString MuxParameters = QStringLiteral("Mux Parameters");
inline const QString OutputBitrate = QStringLiteral("Output Bitrate");
inline const QString TrapIP = QStringLiteral("Trap IP Address");
inline const QString SourceIP = QStringLiteral("Source IP ");
inline const QString SourceNetMask = QStringLiteral("Source NetMask");
inline const QString SourceGateway = QStringLiteral("Source Gateway");
// The double space is part of the text, here as in the destination captions, and shows up in
// messages composed from it.
inline const QString SourcePort = QStringLiteral("Source  Port");
inline const QString Protocol = QStringLiteral("Protocol");
inline const QString DestinationIP = QStringLiteral("Destination  IP");
inline const QString DestinationPort = QStringLiteral("Destination  Port");
// The stream group of the encoders' IP page borrows this caption and the next one for its FEC
// rows, so a new wording appears there as well.
inline const QString FECColumnOffset = QStringLiteral("FEC Column Offset Number");
inline const QString FECColumnNA = QStringLiteral("FEC Column NA Number");
inline const QString IGMP = QStringLiteral("IGMP");
}  // namespace IPOutputTexts
