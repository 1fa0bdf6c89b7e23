// Alarm words to the English alarm text of the alarm log.
#pragma once

#include <QString>

// A forward declaration is enough because the record is only taken by reference; code that reads
// its fields has to include the device node header itself.
struct TDevicenode;

// Every fragment the decoder appends, kept together so a test can compare them.
namespace AlarmText {
// "Mux"
inline const QString MuxInputPort = QStringLiteral("Input Port ");
// The port number is appended directly, so the trailing space is what separates "ASI" from it.
inline const QString MuxAsi = QStringLiteral("ASI ");
// The decoder cuts the last separator by this string's size, so its length can change without
// touching the code there.
inline const QString MuxSeparator = QStringLiteral("\u3001");       // ideographic comma, GBK A1 A2
// Carries its own ASCII "!", whereas the overflow text gets the full-width MuxExclamation
// appended.
inline const QString MuxInputLost = QStringLiteral("InputLost!");
inline const QString MuxOutputOverflow = QStringLiteral("Output Port OverFlow");
inline const QString MuxExclamation = QStringLiteral("\uFF01");     // full-width "!", GBK A3 A1
// "MuxScr", "IPEnc", "IPEncMux"
inline const QString EncoderAlarm = QStringLiteral(" Encoder Alarm:");
// The number and then a reason follow, as in " Encoder 3 SDI input Lost"; each reason brings its
// own leading space.
inline const QString Encoder = QStringLiteral(" Encoder ");
inline const QString SdiInputLost = QStringLiteral(" SDI input Lost");
inline const QString CvbsInputLost = QStringLiteral(" CVBS input Lost");
inline const QString InputError = QStringLiteral(" input Error");
inline const QString MultiplexerAlarm = QStringLiteral(" Multiplexer Alarm:");
// Differs from MuxAsi by its leading space, which is needed because these entries follow one
// another without a separator.
inline const QString AsiInput = QStringLiteral(" ASI ");
inline const QString ScramblerAlarm = QStringLiteral(" Scrambler Alarm:");
// The four ECMG and EMMG texts are shared by the scrambler group here and by the "Scr" type, whose
// bits lie elsewhere in the word.
inline const QString Ecmg1NotConnect = QStringLiteral(" ECMG1 Not Connect");
inline const QString Emmg1NotConnect = QStringLiteral(" EMMG1 Not Connect");
inline const QString Ecmg2NotConnect = QStringLiteral(" ECMG2 Not Connect");
inline const QString Emmg2NotConnect = QStringLiteral(" EMMG2 Not Connect");
// Two spaces close the encoder, multiplexer and scrambler groups, keeping a following group apart.
inline const QString GroupEnd = QStringLiteral("  ");
inline const QString OutputOverflowAlarm = QStringLiteral(" OutPut OverFlow Alarm");
// "MultiEnc"
inline const QString MultiOutputOverflow = QStringLiteral(" OutPut OverFlow ");
inline const QString MultiPower1Failed = QStringLiteral(" Power1 Failed ");
inline const QString MultiPower2Failed = QStringLiteral(" Power2 Failed ");
// Slots 1 to 4 get their number appended, while the fifth has a constant of its own because its
// bits are decoded in a separate loop.
inline const QString Slot = QStringLiteral("Slot");
inline const QString Slot5 = QStringLiteral("Slot5");
inline const QString Channel = QStringLiteral("_Channel");
inline const QString ChannelLetterA = QStringLiteral("A");
inline const QString ChannelLetterB = QStringLiteral("B");
// Written after every channel, then cut once from the end of the list by its size.
inline const QString ChannelSeparator = QStringLiteral(",");
// Joins a finished list to its closing words, for "Mux" as well as "MultiEnc".
inline const QString Blank = QStringLiteral(" ");
inline const QString MultiCvbsInputLost = QStringLiteral("CVBS input Lost");
// "Vek"
inline const QString VekMainSlotAlarm = QStringLiteral(" Main Slot Alarm:");
inline const QString VekOutputOverflow = QStringLiteral(" OutPut OverFlow ");
inline const QString VekPower1Failed = QStringLiteral(" Power1 Failed ");
inline const QString VekPower2Failed = QStringLiteral(" Power2 Failed ");
inline const QString VekFan1Failed = QStringLiteral(" Fan1 Failed ");
inline const QString VekFan2Failed = QStringLiteral(" Fan2 Failed ");
inline const QString VekFan3Failed = QStringLiteral(" Fan3 Failed ");
inline const QString VekSlot = QStringLiteral(" Slot ");
inline const QString VekSlotAlarm = QStringLiteral(" Alarm:");
inline const QString VekChannelA = QStringLiteral(" ChannelA");
inline const QString VekChannelB = QStringLiteral(" ChannelB");
// The spaces on both sides mean that two faults in a row are separated by two blanks.
inline const QString VekVideoInputLost = QStringLiteral(" Video Input Lost ");
inline const QString VekAudioInputLost = QStringLiteral(" Audio Input Lost ");
inline const QString VekCoderError = QStringLiteral(" Coder Error ");
// "Scr"
inline const QString ScrInputSectionLost = QStringLiteral(" Input Port SectionLost");
inline const QString ScrOutput1Overflow = QStringLiteral(" Output Port 1 OverFlow");
inline const QString ScrOutput2Overflow = QStringLiteral(" Output Port 2 OverFlow");
// "Qam"
inline const QString QamAsiInputLost = QStringLiteral(" ASI  InputLost");
inline const QString QamAsi2InputLost = QStringLiteral(" ASI2 InputLost");
inline const QString QamDs3InputLost = QStringLiteral(" DS3  InputLost");
inline const QString QamInputOverflow = QStringLiteral(" Input Stream OverFlow");
inline const QString QamRfOutputError = QStringLiteral(" RF Output Error");
// "QPSKMod"
inline const QString QpskAsiInputLost = QStringLiteral(" ASI Input Lost");
inline const QString QpskAsi2InputLost = QStringLiteral(" ASI2 Input Lost");
inline const QString QpskDs3InputLost = QStringLiteral(" DS3 Input Lost");
inline const QString QpskInputOverflow = QStringLiteral(" Input Stream OverFlow");
inline const QString QpskRfUnlock = QStringLiteral(" RF Unlock");
// "HDEnc4"
inline const QString HDEnc4Power1Failed = QStringLiteral("power1 failed! ");
inline const QString HDEnc4Power2Failed = QStringLiteral("power2 failed! ");
inline const QString HDEnc4Channel = QStringLiteral("channel ");
// Signal fragments start with a space of their own, so the result shows two: "channel 1:  CVBS
// Signal Lost;".
inline const QString HDEnc4ChannelColon = QStringLiteral(": ");
inline const QString HDEnc4ChannelEnd = QStringLiteral(";");
// "HDEnc4" channel bits and "HDEnc" bits 0-6 share these
inline const QString CvbsSignalLost = QStringLiteral(" CVBS Signal Lost");
inline const QString YPrPbSignalLost = QStringLiteral(" YPrPb Signal Lost");
inline const QString HdmiSignalLost = QStringLiteral(" HDMI Signal Lost");
inline const QString SdiSignalLost = QStringLiteral(" SDI Signal Lost");
inline const QString AnalogAudioLost = QStringLiteral(" Analog Audio Lost");
inline const QString HdmiAudioSignalLost = QStringLiteral(" HDMI Audio Signal Lost");
inline const QString SdiAudioSignalLost = QStringLiteral(" SDI Audio Signal Lost");
// Belongs to bit 7 of a four-channel encoder's channel byte; the "HDEnc" table has no row for that
// bit.
inline const QString ChannelInitializedError = QStringLiteral(" Channel Initialized Error");
// "Enc"
inline const QString EncCvbsSignalLost = QStringLiteral(" CVBS Signal Lost");
inline const QString EncAnalogAudioLost = QStringLiteral(" Analog Audio Lost");
inline const QString EncSdiInputLost = QStringLiteral(" SDI Input Lost");
inline const QString EncEmbeddedAudioLost = QStringLiteral(" Embedded Audio Lost");
}  // namespace AlarmText

// The alarm text of the record's type; empty for a type without rules.
QString DecodeAlarmWords(const TDevicenode &record);
