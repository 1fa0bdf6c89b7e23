/*
 * Turns the alarm bits of a device record into one string of English text, chosen by the record's
 * type key. DecodeAlarmWords picks the decoder: types whose bits are independent go through a
 * BitRule table, while types with ports, slots or channels build numbered names in loops. The
 * input is the 64-bit AlarmWord, except for "Vek", whose text comes from the per-slot card arrays.
 * Fragments are joined in table or loop order, so moving a row or a loop changes the text. No
 * state is kept between calls.
 */
#include "core/device/alarms.h"

#include "core/device/devicenode.h"

#include <array>
#include <span>

namespace {

using namespace AlarmText;

// `bit` must be 0 to 63, as a wider shift is undefined; the 64-bit parameter lets callers reach
// the top bits, such as 63 for the eighth "Mux" port.
bool bitSet(quint64 word, int bit) { return (word >> bit) & 1u; }

// One row of a plain bit table: a set bit appends its fragment or replaces the text.
struct BitRule {
    int bit;
    bool replaces;
    // Points at a shared AlarmText constant, so the tables hold no copies of the strings.
    const QString *fragment;
};

// Rows are applied in table order, not bit order. A replacing row discards all text gathered
// before it, so it belongs at the head of its table.
void applyRules(QString &text, quint64 word, std::span<const BitRule> rules)
{
    for (const BitRule &r : rules) {
        if (!bitSet(word, r.bit))
            continue;
        if (r.replaces)
            text = *r.fragment;
        else
            text += *r.fragment;
    }
}

const BitRule ScrRules[] = {
    {53, false, &ScrInputSectionLost}, {54, false, &ScrOutput1Overflow},
    {55, false, &ScrOutput2Overflow},  {59, false, &Ecmg1NotConnect},
    {60, false, &Emmg1NotConnect},     {61, false, &Ecmg2NotConnect},
    {62, false, &Emmg2NotConnect},
};

// With word 0xC0, bit 7 sets the text to the ASI fragment and bit 6 then appends the ASI2 one.
// Placed later, the replacing row would wipe the fragments before it.
const BitRule QamRules[] = {
    {7, true, &QamAsiInputLost},   {6, false, &QamAsi2InputLost}, {5, false, &QamDs3InputLost},
    {4, false, &QamInputOverflow}, {3, false, &QamRfOutputError},
};

const BitRule QpskRules[] = {
    {0, false, &QpskAsiInputLost},  {4, false, &QpskAsi2InputLost}, {1, false, &QpskDs3InputLost},
    {2, false, &QpskInputOverflow}, {3, false, &QpskRfUnlock},
};

// Bits 0 to 6 mean the same as in ChannelBitFragments, but the rows run from bit 6 down, so audio
// losses are named before video ones.
const BitRule HDEncRules[] = {
    {6, false, &SdiAudioSignalLost}, {5, false, &HdmiAudioSignalLost},
    {4, false, &AnalogAudioLost},    {3, false, &SdiSignalLost},
    {2, false, &HdmiSignalLost},     {1, false, &YPrPbSignalLost},
    {0, false, &CvbsSignalLost},
};

const BitRule EncRules[] = {
    {7, true, &EncCvbsSignalLost},
    {6, false, &EncAnalogAudioLost},
    {5, false, &EncSdiInputLost},
    {4, false, &EncEmbeddedAudioLost},
};

const BitRule HDEnc4PowerRules[] = {
    {56, false, &HDEnc4Power1Failed},
    {57, false, &HDEnc4Power2Failed},
};

const BitRule MultiEncHeadRules[] = {
    {60, false, &MultiOutputOverflow},
    {61, false, &MultiPower1Failed},
    {62, false, &MultiPower2Failed},
};

// Same four fragments as the end of ScrRules, at bits 16 to 19; decodeEncoderMux applies them only
// when bit 58 is set.
const BitRule ScramblerRules[] = {
    {16, false, &Ecmg1NotConnect},
    {17, false, &Emmg1NotConnect},
    {18, false, &Ecmg2NotConnect},
    {19, false, &Emmg2NotConnect},
};

// Bit i of an HD encoder channel byte.
const std::array<const QString *, 8> ChannelBitFragments = {
    &CvbsSignalLost,  &YPrPbSignalLost,     &HdmiSignalLost,     &SdiSignalLost,
    &AnalogAudioLost, &HdmiAudioSignalLost, &SdiAudioSignalLost, &ChannelInitializedError,
};

QString decodeMux(quint64 w)
{
    QString text;
    // Bit 0 gates the port bits 56 to 63, which are ignored without it. Bits 0, 56 and 58 give
    // "Input Port ", then ASI 1 and ASI 3 with one separator between them, then " InputLost!".
    if (bitSet(w, 0)) {
        text = MuxInputPort;
        bool any = false;
        for (int k = 1; k <= 8; ++k) {
            if (bitSet(w, 55 + k)) {
                text += MuxAsi + QString::number(k) + MuxSeparator;
                any = true;
            }
        }
        // Each port leaves a separator behind it, so the last one is cut. Without the flag, a word
        // with no port bit would lose the end of "Input Port " instead.
        if (any)
            text.chop(MuxSeparator.size());
        text += Blank + MuxInputLost;
    }
    if (bitSet(w, 1))
        text += MuxOutputOverflow + MuxExclamation;
    return text;
}

QString decodeEncoderMux(quint64 w, quint32 capability)
{
    // The capability bit only selects the wording, SDI or CVBS, for the lost-input bits; the bit
    // positions are the same either way.
    const bool sdi = capability & 0x8000u;
    QString text;
    if (bitSet(w, 56)) {
        text += EncoderAlarm;
        // Bits 48 to 55 are lost inputs of encoders 1 to 8 and bits 40 to 47 their input errors.
        // Two loops list all losses before all errors, so one encoder can be named twice.
        for (int k = 1; k <= 8; ++k)
            if (bitSet(w, 47 + k))
                text += Encoder + QString::number(k) + (sdi ? SdiInputLost : CvbsInputLost);
        for (int k = 1; k <= 8; ++k)
            if (bitSet(w, 39 + k))
                text += Encoder + QString::number(k) + InputError;
        text += GroupEnd;
    }
    if (bitSet(w, 57)) {
        text += MultiplexerAlarm;
        // Bits 24 to 33 stand for ASI inputs 1 to 10; bit 33, for example, gives " ASI 10 input
        // Error".
        for (int n = 1; n <= 10; ++n)
            if (bitSet(w, 23 + n))
                text += AsiInput + QString::number(n) + InputError;
        text += GroupEnd;
    }
    if (bitSet(w, 58)) {
        text += ScramblerAlarm;
        applyRules(text, w, ScramblerRules);
        text += GroupEnd;
    }
    if (bitSet(w, 60))
        text += OutputOverflowAlarm;
    return text;
}

QString decodeMultiEnc(quint64 w)
{
    QString text;
    applyRules(text, w, MultiEncHeadRules);
    if (bitSet(w, 56)) {
        text += EncoderAlarm;
        bool any = false;
        // Two bits per slot, channel A on the even one: bit 51 is i = 3, so 3 / 2 + 1 = 2 and the
        // text is "Slot2_ChannelB,".
        for (int i = 0; i < 8; ++i) {
            if (bitSet(w, 48 + i)) {
                text += Slot + QString::number(i / 2 + 1) + Channel +
                        (i % 2 == 0 ? ChannelLetterA : ChannelLetterB) + ChannelSeparator;
                any = true;
            }
        }
        // The fifth slot does not continue the run above: its channels A and B are bits 40 and 41.
        for (int j = 0; j < 2; ++j) {
            if (bitSet(w, 40 + j)) {
                text += Slot5 + Channel + (j == 0 ? ChannelLetterA : ChannelLetterB) +
                        ChannelSeparator;
                any = true;
            }
        }
        if (any)
            text.chop(ChannelSeparator.size());
        text += Blank + MultiCvbsInputLost;
    }
    return text;
}

// Three adjacent bits from `firstBit` are video, audio and coder. The mask test comes first so
// that a channel without alarms is not named; 0x05000000 with firstBit 24 names channel A with
// video and coder.
void appendVekChannel(QString &text, quint32 w, int firstBit, const QString &channel)
{
    if (!(w & (0x7u << firstBit)))
        return;
    text += channel;
    if (bitSet(w, firstBit))
        text += VekVideoInputLost;
    if (bitSet(w, firstBit + 1))
        text += VekAudioInputLost;
    if (bitSet(w, firstBit + 2))
        text += VekCoderError;
}

QString decodeVek(const TDevicenode &r)
{
    QString text;
    for (int s = 0; s < 6; ++s) {
        // For this type the CardVersion entry serves as the slot's alarm word. Zero means nothing
        // to report, and the slot is skipped before its heading is written.
        const quint32 w = r.CardVersion[std::size_t(s)];
        if (w == 0)
            continue;
        switch (r.CardType[std::size_t(s)]) {
        case 128: {
            text += VekMainSlotAlarm;
            if (((w >> 24) & 0xFF) == 1)
                text += VekOutputOverflow;
            // This byte is compared as a whole value rather than bit by bit, so at most one power
            // or fan text is added.
            switch ((w >> 8) & 0xFF) {
            case 1: text += VekPower1Failed; break;
            case 2: text += VekPower2Failed; break;
            case 4: text += VekFan1Failed; break;
            case 8: text += VekFan2Failed; break;
            case 16: text += VekFan3Failed; break;
            default: break;
            }
            break;
        }
        case 129:
            // The array index is printed as the slot number. The heading is written for any
            // non-zero word, even when neither channel has a bit set.
            text += VekSlot + QString::number(s) + VekSlotAlarm;
            appendVekChannel(text, w, 24, VekChannelA);
            appendVekChannel(text, w, 16, VekChannelB);
            break;
        default:
            break;
        }
    }
    return text;
}

QString decodeHDEnc4(quint64 w)
{
    QString text;
    applyRules(text, w, HDEnc4PowerRules);
    for (int c = 1; c <= 4; ++c) {
        // Channel 1 is the highest of the four low bytes: c = 1 shifts by 24 and c = 4 by 0. Word
        // 0x02000000 therefore reports YPrPb lost on channel 1.
        const unsigned byte = unsigned(w >> (32 - 8 * c)) & 0xFFu;
        if (byte == 0)
            continue;
        text += AlarmText::HDEnc4Channel + QString::number(c) + HDEnc4ChannelColon;
        for (int b = 0; b < 8; ++b)
            if (byte & (1u << b))
                text += *ChannelBitFragments[std::size_t(b)];
        text += HDEnc4ChannelEnd;
    }
    return text;
}

QString decodeTable(quint64 w, std::span<const BitRule> rules)
{
    QString text;
    applyRules(text, w, rules);
    return text;
}

}  // namespace

// Keys are compared whole and case-sensitively, so "Mux" does not catch "MuxScr" and the order of
// the tests is free. An empty result means either an unknown type or a known one with no
// reportable bit set.
QString DecodeAlarmWords(const TDevicenode &record)
{
    const QString &type = record.TypeKey;
    const quint64 w = record.AlarmWord;
    if (type == QLatin1String("Mux"))
        return decodeMux(w);
    if (type == QLatin1String("MuxScr") || type == QLatin1String("IPEnc") ||
        type == QLatin1String("IPEncMux"))
        return decodeEncoderMux(w, record.Capability);
    if (type == QLatin1String("MultiEnc"))
        return decodeMultiEnc(w);
    // The whole record is passed here, since the word in `w` plays no part for this type.
    if (type == QLatin1String("Vek"))
        return decodeVek(record);
    if (type == QLatin1String("Scr"))
        return decodeTable(w, ScrRules);
    if (type == QLatin1String("Qam"))
        return decodeTable(w, QamRules);
    if (type == QLatin1String("QPSKMod"))
        return decodeTable(w, QpskRules);
    if (type == QLatin1String("HDEnc4"))
        return decodeHDEnc4(w);
    if (type == QLatin1String("HDEnc"))
        return decodeTable(w, HDEncRules);
    if (type == QLatin1String("Enc"))
        return decodeTable(w, EncRules);
    return {};
}
