// Delivery system descriptors: cable (0x44) and satellite (0x43) with BCD
// frequencies, orbital position and symbol rates; terrestrial (0x5A) with a
// binary centre frequency in units of 10 Hz.

#include "psi/descriptordecoder.h"
#include "psieditor/nitcodecs.h"
#include "psieditor/nittexts.h"

#include <algorithm>

namespace psieditor::nit {

namespace T = nittexts;

namespace {

constexpr quint8 NoConvBitRateItem = 6;
// The "Unknown type" items of the lists.
constexpr int CableUnknownModulation = 6;
constexpr int CableUnknownFecOuter = 3;
constexpr int SatUnknownModulation = 2;
constexpr int SatUnknownFecInner = 7;

QChar Nibble(int v) { return QChar::fromLatin1("0123456789ABCDEF"[v & 0xF]); }
QString NoLeadingZero(int v) { return QString::number(v, 16).toUpper(); }

// Writes `count` BCD digits from `digits` into data bytes from `at`, two per byte.
void PutDigits(psi::TDescriptorSlot &out, int at, const std::array<quint8, 8> &digits, int count)
{
    for (int i = 0; i < count; ++i) {
        quint8 &b = out.data[std::size_t(at + i / 2)];
        b = i % 2 ? quint8((b & 0xF0) | digits[std::size_t(i)]) : quint8(digits[std::size_t(i)] << 4 | (b & 0x0F));
    }
}

// Symbol rate (3 + 4 digits) into bytes 7-9 and the high nibble of byte 10,
// inner FEC into its low nibble ("No Conv. BitRate" is 0xF).
PageVerdict PutSymbolRate(const QString &text, quint8 fecInner, psi::TDescriptorSlot &out)
{
    const auto digits = DecimalToBcdDigits(text, 3, 4);
    if (!digits)
        return EditorMessage::local(T::SymbolRateFormatError);
    PutDigits(out, 7, *digits, 7);
    out.data[10] = quint8((out.data[10] & 0xF0) | (fecInner & 0xF));
    return std::nullopt;
}

QString SymbolRateText(const psi::TDescriptorSlot &d)
{
    const int first = d.data[7] << 4 | d.data[8] >> 4;
    return NoLeadingZero(first) + QLatin1Char('.') + Nibble(d.data[8]) + Nibble(d.data[9] >> 4) + Nibble(d.data[9])
        + Nibble(d.data[10] >> 4);
}

bool InList(int item, const QStringList &list) { return item >= 0 && item < list.size(); }

quint8 FecInnerOfItem(int item) { return item == NoConvBitRateItem ? 0xF : quint8(item & 0xF); }

// A list item's value, or the stored value its "Unknown type" item stands for.
int ValueOfItem(int item, int unknownItem, int kept) { return item == unknownItem && kept >= 0 ? kept : item; }

// The cable FEC_inner written: the chosen item's, else a kept stored value.
std::optional<quint8> CableFecInner(const CableFields &f)
{
    if (InList(f.fecInner, T::CableInnerFECs))
        return FecInnerOfItem(f.fecInner);
    if (f.fecInner < 0 && f.keptFecInner >= 0)
        return quint8(f.keptFecInner);
    return std::nullopt;
}

// The slot an encoder writes over: the stored descriptor's bytes (none past
// its length), or a fresh one.
psi::TDescriptorSlot Over(const StoredSlot &stored)
{
    psi::TDescriptorSlot out{};
    if (stored) {
        out.length = stored->length;
        std::copy_n(stored->data.begin(), stored->length, out.data.begin());
    }
    return out;
}

// The data bytes of a delivery system's fields.
constexpr int DeliveryFieldBytes = 11;
// Terrestrial bytes 7-10 are reserved and shown by no list: a new descriptor
// writes them zero, a stored one keeps what it holds of them.
constexpr int TerrestrialShownBytes = 7;

// The first `count` data bytes of `fields` written over the stored
// descriptor as its fields.
PageVerdict Finish(quint8 tag, const psi::TDescriptorSlot &fields, int count, const StoredSlot &stored,
                   psi::TDescriptorSlot &out)
{
    const QByteArray bytes(reinterpret_cast<const char *>(fields.data.data()), count);
    if (!WriteOverStored(tag, bytes, stored, count, out)) // as many bytes as they replace: never refused
        return EditorMessage::local(T::DataExceed255);
    return std::nullopt;
}

} // namespace

std::optional<std::array<quint8, 8>> DecimalToBcdDigits(const QString &text, int intDigits, int fracDigits)
{
    if (intDigits < 0 || fracDigits < 0 || intDigits + fracDigits > 8)
        return std::nullopt;
    const QString t = text.trimmed();
    const qsizetype point = t.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? t : t.left(point);
    const QString fraction = point < 0 ? QString() : t.mid(point + 1);
    if (whole.size() > intDigits || fraction.size() > fracDigits)
        return std::nullopt;
    std::array<quint8, 8> digits{};
    auto put = [&digits](const QString &part, int at) {
        for (qsizetype i = 0; i < part.size(); ++i) {
            const QChar c = part[i];
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            digits[std::size_t(at + i)] = quint8(c.unicode() - '0');
        }
        return true;
    };
    if (!put(whole, intDigits - int(whole.size())) || !put(fraction, intDigits))
        return std::nullopt;
    return digits;
}

// ---- Cable ----

PageVerdict EncodeCable(const CableFields &f, psi::TDescriptorSlot &out)
{
    if (!InList(f.modulation, T::CableModulations))
        return EditorMessage::main(T::ModulateModeTitle, T::InvalidTypeBang);
    const std::optional<quint8> fecInner = CableFecInner(f);
    if (!fecInner)
        return EditorMessage::main(T::FECInnerTitle, T::InvalidTypePlain);
    if (!InList(f.fecOuter, T::OuterFECs))
        return EditorMessage::main(T::FECOuterTitle, T::InvalidTypeBang);
    const auto frequency = DecimalToBcdDigits(f.frequency, 4, 4);
    if (!frequency)
        return EditorMessage::local(T::FrequencyFormatError);
    // Byte 4 and the high nibble of byte 5 are reserved: zero in a new
    // descriptor, as stored in a modified one.
    psi::TDescriptorSlot fields = Over(f.stored);
    PutDigits(fields, 0, *frequency, 8);
    fields.data[5] =
        quint8((fields.data[5] & 0xF0) | (ValueOfItem(f.fecOuter, CableUnknownFecOuter, f.keptFecOuter) & 0x0F));
    fields.data[6] = quint8(ValueOfItem(f.modulation, CableUnknownModulation, f.keptModulation));
    if (PageVerdict refused = PutSymbolRate(f.symbolRate, *fecInner, fields))
        return refused;
    return Finish(0x44, fields, DeliveryFieldBytes, f.stored, out);
}

CableFields DecodeCable(const psi::TDescriptorSlot &d)
{
    CableFields f;
    f.stored = d;
    f.frequency = NoLeadingZero(d.data[0]) + psi::HexText(d.data[1], 2) + QLatin1Char('.')
        + psi::HexText(d.data[2], 2) + psi::HexText(d.data[3], 2);
    f.modulation = d.data[6] <= 5 ? d.data[6] : CableUnknownModulation;
    if (f.modulation == CableUnknownModulation)
        f.keptModulation = d.data[6];
    f.symbolRate = SymbolRateText(d);
    const int outer = d.data[5] & 0x0F;
    f.fecOuter = outer > 2 ? CableUnknownFecOuter : outer;
    if (f.fecOuter == CableUnknownFecOuter)
        f.keptFecOuter = outer;
    const int inner = d.data[10] & 0x0F;
    if (inner <= 5 || inner == 0xF) {
        f.fecInner = inner == 0xF ? int(NoConvBitRateItem) : inner;
    } else {
        f.fecInner = -1;
        f.keptFecInner = inner;
    }
    return f;
}

// ---- Satellite ----

PageVerdict EncodeSatellite(const SatelliteFields &f, psi::TDescriptorSlot &out)
{
    if (!InList(f.westEast, T::WestEast) || !InList(f.polarization, T::Polarizations))
        return EditorMessage::main(T::PolarizationLabel.trimmed(), T::InvalidTypeBang);
    if (!InList(f.modulation, T::SatModulations))
        return EditorMessage::main(T::ModulateModeTitle, T::InvalidTypeBang);
    if (!InList(f.fecInner, T::SatInnerFECs))
        return EditorMessage::main(T::FECInnerTitle, T::InvalidTypePlain);
    const auto frequency = DecimalToBcdDigits(f.frequency, 3, 5);
    if (!frequency)
        return EditorMessage::local(T::FrequencyFormatError);
    psi::TDescriptorSlot fields = Over(f.stored);
    PutDigits(fields, 0, *frequency, 8);
    const auto orbital = DecimalToBcdDigits(f.orbitalPosition, 3, 1);
    if (!orbital)
        return EditorMessage::local(T::OrbitalFormatError);
    PutDigits(fields, 4, *orbital, 4);
    const int modulation = ValueOfItem(f.modulation, SatUnknownModulation, f.keptModulation);
    fields.data[6] = quint8(f.westEast << 7 | (f.polarization & 3) << 5 | (modulation & 0x1F));
    const quint8 fecInner = f.fecInner == SatUnknownFecInner && f.keptFecInner >= 0 ? quint8(f.keptFecInner)
                                                                                   : FecInnerOfItem(f.fecInner);
    if (PageVerdict refused = PutSymbolRate(f.symbolRate, fecInner, fields))
        return refused;
    return Finish(0x43, fields, DeliveryFieldBytes, f.stored, out);
}

SatelliteFields DecodeSatellite(const psi::TDescriptorSlot &d)
{
    SatelliteFields f;
    f.stored = d;
    f.frequency = NoLeadingZero(d.data[0]) + Nibble(d.data[1] >> 4) + QLatin1Char('.') + Nibble(d.data[1])
        + psi::HexText(d.data[2], 2) + psi::HexText(d.data[3], 2);
    f.orbitalPosition = NoLeadingZero(d.data[4]) + Nibble(d.data[5] >> 4) + QLatin1Char('.') + Nibble(d.data[5]);
    f.westEast = d.data[6] >> 7;
    f.polarization = (d.data[6] >> 5) & 3;
    const int modulation = d.data[6] & 0x1F;
    f.modulation = modulation > 1 ? SatUnknownModulation : modulation;
    if (f.modulation == SatUnknownModulation)
        f.keptModulation = modulation;
    f.symbolRate = SymbolRateText(d);
    const int inner = d.data[10] & 0x0F;
    f.fecInner = inner <= 5 ? inner : inner == 0xF ? int(NoConvBitRateItem) : SatUnknownFecInner;
    if (f.fecInner == SatUnknownFecInner)
        f.keptFecInner = inner;
    return f;
}

// ---- Terrestrial ----

namespace {

const QStringList &ListOf(int which)
{
    static const QStringList *const lists[TerrestrialListCount] = {
        &T::Bandwidths, &T::Priorities, &T::UseNoUse,   &T::UseNoUse,       &T::Constellations,
        &T::Hierarchies, &T::CodeRates, &T::GuardIntervals, &T::TransmissionModes, &T::NoUseUse};
    return *lists[which];
}

const QString &LabelOf(int which)
{
    static const QString *const labels[TerrestrialListCount] = {
        &T::BandwidthLabel,     &T::PriorityLabel,  &T::TimeSlicingLabel,   &T::MPEFECLabel,
        &T::ConstellationLabel, &T::HierarchyLabel, &T::CodeRateLabel,      &T::GuardIntervalLabel,
        &T::TransmissionModeLabel, &T::OtherFrequencyLabel};
    return *labels[which];
}

// The centre frequency in units of 10 Hz; nothing for a text that is not a
// number with at most five fraction digits or does not fit 32 bits.
std::optional<quint32> TensOfHz(const QString &text)
{
    const QString t = text.trimmed();
    const qsizetype point = t.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? t : t.left(point);
    QString fraction = point < 0 ? QString() : t.mid(point + 1);
    if (fraction.size() > 5)
        return std::nullopt;
    fraction = fraction.leftJustified(5, QLatin1Char('0'));
    const QString digits = whole + fraction;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const qulonglong v = digits.toULongLong(&ok);
    if (!ok || v > 0xFFFFFFFFull)
        return std::nullopt;
    return quint32(v);
}

int ItemOrNone(int value, int which) { return value < ListOf(which).size() ? value : NoItem; }

} // namespace

PageVerdict EncodeTerrestrial(const TerrestrialFields &f, psi::TDescriptorSlot &out)
{
    const std::optional<quint32> count = TensOfHz(f.frequency);
    if (!count)
        return EditorMessage::local(T::FrequencyFormatError);
    psi::TDescriptorSlot slot = Over(f.stored);
    // A list's item into its bits; a list without an item leaves the stored
    // bits (a new descriptor has none to leave: refused).
    PageVerdict refused;
    auto put = [&](int which, int byte, int shift, int mask) {
        const int item = f.items[std::size_t(which)];
        if (refused)
            return;
        if (!InList(item, ListOf(which))) {
            if (!f.stored)
                refused = EditorMessage::main(LabelOf(which), T::InvalidTypeBang);
            return;
        }
        quint8 &b = slot.data[std::size_t(byte)];
        b = quint8((b & ~(mask << shift)) | (item & mask) << shift);
    };
    for (int i = 0; i < 4; ++i)
        slot.data[std::size_t(i)] = quint8(*count >> (24 - 8 * i));
    put(TBandwidth, 4, 5, 7);
    put(TPriority, 4, 4, 1);
    put(TTimeSlicing, 4, 3, 1);
    put(TMpeFec, 4, 2, 1);
    put(TConstellation, 5, 6, 3);
    put(THierarchy, 5, 3, 7);
    // The code rate of the stream the priority names; the other stays.
    const bool hp = f.items[TPriority] == PriorityHP;
    put(TCodeRate, hp ? 5 : 6, hp ? 0 : 5, 7);
    put(TGuardInterval, 6, 3, 3);
    put(TTransmissionMode, 6, 1, 3);
    put(TOtherFrequency, 6, 0, 1);
    if (refused)
        return refused;
    return Finish(0x5A, slot, f.stored ? TerrestrialShownBytes : DeliveryFieldBytes, f.stored, out);
}

TerrestrialFields DecodeTerrestrial(const psi::TDescriptorSlot &d)
{
    TerrestrialFields f;
    f.stored = d;
    const quint32 count = quint32(d.data[0]) << 24 | quint32(d.data[1]) << 16 | quint32(d.data[2]) << 8 | d.data[3];
    QString text = QString::number(count).rightJustified(5, QLatin1Char('0'));
    text.insert(text.size() - 5, QLatin1Char('.'));
    if (text.startsWith(QLatin1Char('.')))
        text.prepend(QLatin1Char('0'));
    f.frequency = text;
    const quint8 b4 = d.data[4], b5 = d.data[5], b6 = d.data[6];
    f.items[TBandwidth] = ItemOrNone(b4 >> 5, TBandwidth);
    f.items[TPriority] = (b4 >> 4) & 1;
    f.items[TTimeSlicing] = (b4 >> 3) & 1;
    f.items[TMpeFec] = (b4 >> 2) & 1;
    f.items[TConstellation] = ItemOrNone(b5 >> 6, TConstellation);
    f.items[THierarchy] = (b5 >> 3) & 7;
    const int codeRate = f.items[TPriority] == PriorityHP ? b5 & 7 : b6 >> 5;
    f.items[TCodeRate] = ItemOrNone(codeRate, TCodeRate);
    f.items[TGuardInterval] = (b6 >> 3) & 3;
    f.items[TTransmissionMode] = ItemOrNone((b6 >> 1) & 3, TTransmissionMode);
    f.items[TOtherFrequency] = b6 & 1;
    return f;
}

} // namespace psieditor::nit
