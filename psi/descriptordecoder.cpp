/*
 * Turns the bytes of one descriptor into a node of labelled text lines under a given parent.
 * DecodeDescriptor looks the tag up in the Tags table, adds the caption node and runs the tag's
 * handler on a Ctx; a tag without a row gets a length line and a hex dump. Handlers read bytes
 * through Body and write lines through Ctx, and the two share one overrun flag: the first read
 * past the end sets it, and lines added through Ctx after that land in a node that is thrown away.
 * Handlers can therefore read fields in sequence with few length checks, as long as they don't
 * read a byte earlier than the first line that needs it. The editor and device entry points differ
 * only in the family they pass, which selects images, a few labels and the frequency format.
 */
#include "psi/descriptordecoder.h"

#include "psi/psitreetexts.h"
#include "psi/valuenames.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace psi {

namespace T = treetext;
using PSINodeState::None;

namespace {

using text::L;
using text::dec;

// The data bytes of one descriptor, d0 .. d(n-1). Reading outside them
// gives 0 and marks that the descriptor's bytes ran out.
class Body {
public:
    // The usable length is the smaller of the declared length and the bytes really held, so a slot
    // that declares 40 bytes but holds 30 is read as 30. Only a pointer is kept, so the slot's
    // data must stay alive and unchanged while the Body is in use.
    explicit Body(const TDescriptorSlot &s) : d_(s.data.data()), n_(std::min<int>(s.length, int(s.data.size()))) {}
    int n() const { return n_; }
    bool overrun() const { return overrun_; }
    // Tests a range without touching the overrun flag, so a handler can stop cleanly before a
    // cut-off entry. With 10 bytes, has(8, 2) is true, has(8, 3) is false, and has(10, 0) is true
    // because an empty range at the end counts as inside.
    bool has(int from, int count) const { return from >= 0 && count >= 0 && from + count <= n_; }
    int operator()(int i)
    {
        if (i < 0 || i >= n_) {
            // The flag is never cleared again; returning 0 merely lets the expression being built
            // finish without reading outside the data.
            overrun_ = true;
            return 0;
        }
        return d_[i];
    }
    // Big-endian: 0x12 followed by 0x34 gives 0x1234. If only the second byte is missing, the
    // result still holds the first, but the overrun flag is set.
    int u16(int i) { return (*this)(i) << 8 | (*this)(i + 1); }
    void fail() { overrun_ = true; }
    // The upper half is made unsigned before the shift, since a value such as 0xFFFF shifted by 16
    // would not fit a signed int.
    quint32 u32(int i) { return quint32(u16(i)) << 16 | quint32(u16(i + 2)); }
    // The bytes as characters (lossless 8-bit).
    QString chars(int from, int count)
    {
        // A zero or negative count gives an empty string and does not count as an overrun, so
        // callers may pass n() - 4 without checking that it is positive.
        if (count <= 0)
            return {};
        // All or nothing: a range that is partly outside yields no text at all rather than a
        // shortened one.
        if (!has(from, count)) {
            overrun_ = true;
            return {};
        }
        return QString::fromLatin1(reinterpret_cast<const char *>(d_ + from), count);
    }
    // Up to the first zero byte and at most `limit` characters.
    QString name(int from, int count, int limit)
    {
        // The whole field is fetched first, so a length that runs past the data sets the overrun
        // flag even if a zero byte or the limit would have ended the text earlier.
        QString s = chars(from, count);
        const int zero = int(s.indexOf(QChar(0)));
        if (zero >= 0)
            s.truncate(zero);
        s.truncate(limit);
        return s;
    }
    QString hexDump(const char *label, int from, int count)
    {
        // Bytes are read one by one through operator(), so an excessive count sets the overrun
        // flag; callers clamp the count first. Each byte is followed by a space, the last one
        // included.
        QString s = L(label);
        for (int i = 0; i < count; ++i)
            s += HexText(quint64((*this)(from + i)), 2) + QLatin1Char(' ');
        return s;
    }

private:
    const uint8_t *d_;
    int n_;
    bool overrun_ = false;
};

// The working state of one decoding run, passed to the tag's handler. It holds the slot by
// reference, so it must not outlive it.
struct Ctx {
    Ctx(DescriptorFamily f, const TDescriptorSlot &s, const DataRef &r) : family(f), slot(s), b(s), ref(r) {}

    DescriptorFamily family;
    const TDescriptorSlot &slot;
    Body b;
    DataRef ref;
    // The caption node. It is null until DecodeDescriptor sets it, and the line() overload without
    // a parent dereferences it, so it has to be set before the first line is added.
    PsiTreeNode *node = nullptr;
    // Position and owner are needed only by codeDownload, which builds states for its nested nodes
    // from them.
    int position = 0;
    int owner = 0;
    bool linesCarryData = true; // whether detail lines carry the slot
    // Once a line needs a byte past the descriptor's length, that line and
    // every later one go here instead of into the tree.
    PsiTreeNode dropped;

    bool device() const { return family == DescriptorFamily::Device; }
    bool ended() const { return b.overrun(); }
    PsiTreeNode &line(PsiTreeNode &under, const QString &text, quint32 state = None)
    {
        return lineWithData(under, text, linesCarryData, state);
    }
    PsiTreeNode &line(const QString &text, quint32 state = None) { return line(*node, text, state); }
    PsiTreeNode &lineWithData(PsiTreeNode &under, const QString &text, bool data, quint32 state = None)
    {
        // The text argument is complete before this body runs, so a read past the end while
        // building the text is already visible here and drops that very line. The returned node
        // may be used as a parent either way: its children are dropped by the same test.
        if (ended())
            return dropped;
        return under.add(text, PsiImage::ValueLine, state, data ? ref : DataRef{});
    }
    void tagAndLength(quint32 tagState = None, quint32 lengthState = PSINodeState::DescriptorLengthLine)
    {
        // Neither line reads a data byte, so both appear even for an empty descriptor. The length
        // shown is the usable one from Body, not the declared one.
        line(L(T::DescriptorTag) + HexText(slot.tag, 2), tagState);
        line(L(T::DescriptorLength) + dec(b.n()), lengthState);
    }
};

// ---- value tables ---------------------------------------------------------

QString fieldName(const char *category, quint32 value)
{
    QString s;
    GetFieldValueName(L(category), value, s);
    return s;
}

// BCD helpers: the digits of a BCD field are the hex digits of its bytes.
QString bcdSymbolRate(Ctx &c, int at, int intDigits)
{
    auto &b = c.b;
    // Seven BCD digits fill three and a half bytes, three before the point and four after it. 0x02
    // 0x75 0x00 0x03 gives whole = 0x27 and frac = 0x5000, printed as 27.5000; the low half of the
    // last byte is left for the FEC field that the callers read.
    const int whole = b(at) * 16 + (b(at + 1) >> 4);
    const int frac = (b(at + 1) & 0x0F) * 4096 + b(at + 2) * 16 + (b(at + 3) >> 4);
    return HexText(quint64(whole), intDigits) + QLatin1Char('.') + HexText(quint64(frac), 4) + L(T::MSymbolPerSecond);
}

QString satFrequency(Body &b, int at)
{
    // The point falls in the middle of the second byte: 0x01 0x17 0x25 0x00 holds the digits
    // 011.72500. Printing in hex is what turns the BCD halves into decimal digits.
    return L(T::Frequency) + HexText(quint64(b(at)), 0) + HexText(quint64(b(at + 1) >> 4), 1) + QLatin1Char('.')
        + HexText(quint64(b(at + 1) & 0x0F), 1) + HexText(quint64(b(at + 2)), 2) + HexText(quint64(b(at + 3)), 2)
        + L(T::GHz);
}

QString cableFrequency(Body &b, int at)
{
    // Here the point falls between the second and third bytes: 0x03 0x46 0x00 0x00 holds the
    // digits 0346.0000.
    return L(T::Frequency) + HexText(quint64(b(at)), 0) + HexText(quint64(b(at + 1)), 2) + QLatin1Char('.')
        + HexText(quint64(b(at + 2)), 2) + HexText(quint64(b(at + 3)), 2) + L(T::MHz);
}

// ---- satellite and cable delivery, also embedded in the code download -----

// `at`: offset of the delivery descriptor's body within the data bytes;
// `embedded` selects the labels of the code-download copy.
void satelliteLines(Ctx &c, PsiTreeNode &under, int at, bool embedded)
{
    // Reads the bytes at to at + 10, so an embedded copy must be at least 11 bytes long;
    // codeDownload checks that before it calls.
    auto &b = c.b;
    c.lineWithData(under, satFrequency(b, at), false);
    c.lineWithData(under,
                   L(T::OrbitalPosition) + HexText(quint64(b(at + 4)), 0) + HexText(quint64(b(at + 5) >> 4), 1)
                       + QLatin1Char('.') + HexText(quint64(b(at + 5) & 0x0F), 1) + L(T::Degree),
                   false);
    // One byte carries three fields: bit 7 the hemisphere, bits 6 and 5 the polarization, bits 4
    // to 0 the modulation. 0xA1 splits into east, 1 and 1.
    const int d6 = b(at + 6);
    c.lineWithData(under, L((d6 & 0x80) ? T::HemisphereEast : T::HemisphereWest), false);
    c.lineWithData(under, L(T::PolarizationMode) + PolarizationText((d6 >> 5) & 3), false);
    c.lineWithData(under, L(T::SatDeliveryPattern) + SatModulationText(d6 & 0x1F), true);
    c.lineWithData(under, L(T::SymbolRate) + bcdSymbolRate(c, at + 7, 2), false);
    c.lineWithData(under, L(embedded ? T::FECInnercodeSpaced : T::FECInnercode) + InnerFECText(b(at + 10) & 0x0F),
                   false);
}

void cableLines(Ctx &c, PsiTreeNode &under, int at, bool embedded)
{
    auto &b = c.b;
    c.lineWithData(under, cableFrequency(b, at), false);
    c.lineWithData(under, L(embedded ? T::FECForeignCodeSpaced : T::FECForeigncode) + OuterFECText(b(at + 5) & 0x0F),
                   false);
    c.lineWithData(under, L(embedded ? T::ModulateModeSpaced : T::ModulateMode) + CableModulationText(b(at + 6)),
                   false);
    // In the standalone descriptor this is the one line added here that carries the slot; in the
    // embedded copy none of them does.
    c.lineWithData(under, L(embedded ? T::SymbolRateSpaced : T::SymbolRate) + bcdSymbolRate(c, at + 7, 1), !embedded);
    c.lineWithData(under, L(embedded ? T::FECInnercode : T::FECInnercodeSpaced) + InnerFECText(b(at + 10) & 0x0F),
                   false);
}

// ---- tags ---------------------------------------------------------------

void videoStream(Ctx &c)
{
    // With no data bytes this read already sets the overrun flag, so none of the lines below is
    // shown, instead of lines decoded from a made-up 0.
    const int d0 = c.b(0);
    c.line(L((d0 & 0x80) ? T::MultipleFrameRate : T::OneFrameRate));
    c.line(L(T::FrameRate) + fieldName("FrameRateCode", (d0 >> 3) & 0x0F));
    c.line(L((d0 & 0x04) ? T::Contains13818 : T::Contains11172));
    c.line(L((d0 & 0x01) ? T::StillPicture : T::StillOrMotion));
}

void audio(Ctx &c)
{
    const int d0 = c.b(0);
    c.line(L((d0 & 0x80) ? T::BitrateIndexZero : T::BitrateIndexNonZero));
    c.line(L(T::Id) + dec((d0 >> 6) & 1));
    // The two-bit mask keeps the index within 0 to 3.
    c.line(L(T::Layers[(d0 >> 4) & 3]));
}

void hierarchy(Ctx &c)
{
    auto &b = c.b;
    c.line(L(T::HierarchyType) + dec(b(0) & 0x0F));
    c.line(L(T::LayerNumber) + dec(b(1) & 0x3F));
    c.line(L(T::EmbeddedLayerNumber) + dec(b(2) & 0x3F));
    c.line(L(T::HierarchyPriority) + dec(b(3) & 0x3F));
}

void registration(Ctx &c)
{
    c.line(L(T::FormatId) + HexText(c.b.u32(0), 8));
    // A descriptor of exactly 4 bytes shows this label with no text after it; a shorter one has
    // already overrun on the line above.
    c.line(L(T::AdditionalIdInfo) + c.b.chars(4, c.b.n() - 4));
}

// Unpacks two 14-bit numbers from the first 28 bits; the low half of byte 3 is left to the caller.
// For 0x1E 0x00 0x43 0x83 the first is 30 * 64 + 0 = 1920 and the second is 0 * 4096 + 67 * 16 + 8
// = 1080, leaving 3.
void gridSizes(Ctx &c, const char *h, const char *v)
{
    auto &b = c.b;
    c.line(L(h) + dec(b(0) * 64 + b(1) / 4));
    c.line(L(v) + dec((b(1) & 3) * 4096 + b(2) * 16 + b(3) / 16));
}

void targetBgGrid(Ctx &c)
{
    gridSizes(c, T::HorizontalSize, T::VerticalSize);
    c.line(L(T::AspectRatio) + dec(c.b(3) & 0x0F));
}

void videoWindow(Ctx &c)
{
    gridSizes(c, T::HorizontalOffset, T::VerticalOffset);
    c.line(L(T::WindowPriority) + dec(c.b(3) & 0x0F));
}

void ca(Ctx &c)
{
    auto &b = c.b;
    // This tag's row turns the common tag and length lines off, so the handler adds its own length
    // line.
    c.line(L(T::CALength) + dec(b.n()), PSINodeState::DescriptorLengthLine);
    c.line(L(T::CASystemId) + HexText(quint64(b.u16(0)), 4));
    // Only the low 13 bits are the PID: 0xE1 0x00 gives 0x0100.
    const int pid = b.u16(2) & 0x1FFF;
    c.line(L(T::CAPid) + PidText(pid));
    // The cap of 20 counts from the start of the descriptor, so at most 16 bytes are dumped after
    // the 4 already decoded. The length test keeps the count at 1 or more.
    if (b.n() >= 5)
        c.line(b.hexDump(T::HexData, 4, std::min(20, b.n()) - 4));
}

void iso639(Ctx &c)
{
    auto &b = c.b;
    const int n = b.n();
    for (int k = 0; k < (n - 1) / 3; ++k)
        c.line(L(T::LanguageCode) + b.chars(3 * k, 3));
    if (n >= 1)
        c.line(L(T::AudioType) + fieldName("AudioType", quint32(b(n - 1))));
}

void systemClock(Ctx &c)
{
    const int d0 = c.b(0);
    if (d0 & 0x80)
        c.line(L(T::ExternalClockReference));
    const int e = c.b(1) >> 5;
    const int i = d0 & 0x3F;
    const qint64 a = i == 0 ? 20 : qint64(std::llround(i * std::pow(10.0, e)));
    c.line(L(T::ClockAccuracy) + dec(a) + L(T::Ppm));
}

void multiplexBuff(Ctx &c)
{
    auto &b = c.b;
    const int d0 = b(0);
    if (d0 & 0x80) {
        const int v = (d0 & 0x7F) * 256 + b(1);
        c.line(L(T::MultiplexDelayVariation) + dec(std::llround(v * 27.0 / 300.0)) + L(T::MHz));
    }
    c.line(L(T::MultiplexStrategy) + dec(b(2) >> 5));
}

void copyright(Ctx &c)
{
    c.line(L(T::CopyrightId) + c.b.chars(0, 4));
    c.line(L(T::AdditionalCopyrightInfo) + c.b.chars(4, c.b.n() - 4));
}

void maxBitrate(Ctx &c)
{
    auto &b = c.b;
    // x * 400 / 1000 has at most one decimal: work in tenths.
    const qint64 tenths = qint64((b(0) & 0x3F) * 65536 + b(1) * 256 + b(2)) * 4;
    // A field value of 15001 gives 60004 tenths, shown as 6000.4; 15000 gives 60000 tenths, shown
    // as 6000 with no decimal part.
    QString r = dec(tenths / 10);
    if (tenths % 10)
        r += QLatin1Char('.') + dec(tenths % 10);
    c.line(L(T::MaxBitrate) + r + L(T::KbPerSecond));
}

void privateDataIndicator(Ctx &c)
{
    c.line(L(T::LowerDescriptorLength) + dec(c.b.n()));
    c.line(L(T::PrivateDataIndicator) + HexText(c.b.u32(0), 8));
}

// The text ends at the first zero byte, if there is one.
void networkName(Ctx &c) { c.line(L(T::NetworkName) + c.b.name(0, c.b.n(), 255)); }

void serviceList(Ctx &c)
{
    auto &b = c.b;
    // The division counts whole 3-byte entries only: with 7 bytes, two entries are shown and the
    // last byte is ignored without an overrun.
    for (int k = 0; k < b.n() / 3; ++k)
        c.line(L(T::EdServiceId) + HexText(quint64(b.u16(3 * k)), 4) + L(T::ServiceTypePart)
               + ServiceTypeText(b(3 * k + 2)));
}

void stuffing(Ctx &c)
{
    c.line(L(T::DescriptorTag) + HexText(c.slot.tag, 2), PSINodeState::DescriptorLengthLine);
    c.line(L(T::DescriptorLength) + dec(c.b.n()));
    if (c.b.n() > 0)
        c.line(c.b.hexDump(T::HexData, 0, std::min(20, c.b.n())));
}

void vbiData(Ctx &c)
{
    auto &b = c.b;
    const int n = b.n();
    // An entry that runs past the descriptor shows what it has: its service
    // id line and the lines of the bytes that are there.
    for (int p = 0; p < n && !c.ended();) {
        const int id = b(p);
        auto &entry = c.line(L(T::DataServiceId) + HexText(quint64(id), 2) + QLatin1Char('(')
                             + fieldName("DataServiceID", quint32(id)) + QLatin1Char(')'));
        // The length is read only after the entry line is made, so an entry cut off right after
        // its id still shows that line.
        const int m = b(p + 1);
        if (id >= 1 && id <= 7) {
            // The data bytes start at p + 2, so for p = 0 and m = 2 the loop covers bytes 2 and 3.
            // Each byte becomes a line of its own, with parity in bit 5 and a number in the low
            // five bits.
            for (int i = p + 2; i <= p + 1 + m && !c.ended(); ++i) {
                const int x = b(i);
                c.line(entry, L((x & 0x20) ? T::FieldParityOdd : T::FieldParityEven) + dec(x & 0x1F));
            }
        } else if (const int there = std::clamp(n - (p + 2), 0, m); there > 0) {
            // An entry that runs past the descriptor dumps the bytes it has.
            c.line(entry, b.hexDump(T::HexData, p + 2, there));
        }
        // The step is at least 2, so the loop ends even if entries have a length of 0.
        p += m + 2;
    }
}

void teletext(Ctx &c)
{
    auto &b = c.b;
    for (int k = 0; k < b.n() / 5; ++k) {
        const int at = 5 * k;
        auto &entry = c.line(L(T::InfoDescribe) + QLatin1Char(' ') + dec(k + 1));
        c.line(entry, L(T::LanguageCode) + b.chars(at, 3));
        // This byte is shared: the top five bits are the type and the low three the magazine, so
        // 0x11 gives type 2 and magazine 1.
        const int t = b(at + 3) >> 3;
        c.line(entry, L(T::TeletextType) + HexText(quint64(t), 2) + QLatin1Char('(')
                          + fieldName("TeleTextType", quint32(t)) + QLatin1Char(')'));
        c.line(entry, L(T::TeletextMagazine) + dec(b(at + 3) & 7));
        c.line(entry, L(T::TeletextPage) + HexText(quint64(b(at + 4)), 2));
    }
}

void service(Ctx &c)
{
    auto &b = c.b;
    c.line(L(T::ServiceType) + ServiceTypeText(b(0)));
    // Each length decides where the next field lies. With a provider length of 3, the provider is
    // in bytes 2 to 4, the name length in byte 5 and the name starts at byte 6. A provider length
    // that runs past the end drops the provider line and the program line alike.
    const int providerLength = b(1);
    c.line(L(T::ProgProvider) + b.name(2, providerLength, 41));
    const int nameLength = b(2 + providerLength);
    c.line(L(T::ProgramName) + b.name(3 + providerLength, nameLength, 41));
}

void linkage(Ctx &c)
{
    auto &b = c.b;
    const int n = b.n();
    c.line(L(T::EdTransportStreamId) + HexText(quint64(b.u16(0)), 4));
    c.line(L(T::LinkOriginalNetworkId) + HexText(quint64(b.u16(2)), 4));
    c.line(L(T::ServiceId) + HexText(quint64(b.u16(4)), 4));
    const int type = b(6);
    QString name = fieldName("Linkage", quint32(type));
    // The same text can stand for several type numbers, so the number is appended to keep them
    // apart.
    if (name == L(T::UserDefined))
        name += QStringLiteral("(0x") + HexText(quint64(type), 2) + QLatin1Char(')');
    c.line(L(T::LinkageType) + name);
    int start = 7;
    if (type == 8) {
        const int d7 = b(7);
        const int handOver = d7 >> 4;
        c.line(L(T::HandOverType) + fieldName("HandOver", quint32(handOver)));
        c.line(L((d7 & 1) ? T::OriginalTypeSDT : T::OriginalTypeNIT));
        if (handOver >= 1 && handOver <= 3)
            c.line(L(T::NetworkId) + HexText(quint64(b.u16(8)), 4));
        if (!(d7 & 1))
            c.line(L(T::InitialNetworkId) + HexText(quint64(b.u16(10)), 4));
        start = (d7 & 1) ? 10 : 12;
    }
    // The private-bytes label is shown even when the fields above ran past
    // the descriptor: it then stands alone, as for any length below the start.
    if (n != start) {
        const char *label = c.device() ? T::DevPrivateData : (type == 8 ? T::HexData : T::PrivateData);
        // Below the start the count is 0, so the dump reads nothing and gives the bare label. With
        // start = 7, 12 bytes dump 5 and 40 bytes dump 20.
        const int count = n > start ? std::min(20, n - start) : 0;
        // Added to the node directly instead of through line(), which would drop it after an
        // overrun. It carries no slot data.
        c.node->add(b.hexDump(label, start, count), PsiImage::ValueLine, None);
    }
}

void nvodReference(Ctx &c)
{
    auto &b = c.b;
    for (int k = 0; k < b.n() / 6; ++k)
        c.line(L(T::DevTransportStreamId) + HexText(quint64(b.u16(6 * k)), 4) + L(T::OriginalNetworkIdPart)
               + HexText(quint64(b.u16(6 * k + 2)), 4) + L(T::NVODServiceIdPart)
               + HexText(quint64(b.u16(6 * k + 4)), 4));
}

void mosaic(Ctx &c)
{
    const int d0 = c.b(0);
    c.line(L(T::MosaicEntryPoint) + dec(d0 >> 7));
    // Cell counts are stored less one: 0x12 gives 1 + 1 = 2 horizontally and 2 + 1 = 3 vertically.
    c.line(L(T::HorizontalCellNum) + dec(((d0 >> 4) & 7) + 1));
    c.line(L(T::VerticalCellNum) + dec((d0 & 7) + 1));
}

void caIdentifier(Ctx &c)
{
    for (int k = 0; k < c.b.n() / 2; ++k)
        c.line(L(T::CASystemIdShort) + HexText(quint64(c.b.u16(2 * k)), 4));
}

void telephone(Ctx &c)
{
    auto &b = c.b;
    c.line(L(T::ConnectType) + HexText(quint64(b(0) & 0x1F), 2));
    const int d1 = b(1);
    const int d2 = b(2);
    // Two bytes hold five lengths, and the digits follow back to back from byte 3 in the order of
    // this array. With d1 = 0x45 and d2 = 0x38 the lengths are 2, 1, 1, 3 and 8, so the parts
    // start at bytes 3, 5, 6, 7 and 10. Reordering the rows would shift every later part.
    const std::pair<const char *, int> parts[] = {
        {T::CountryPrefix, (d1 >> 5) & 3},     {T::InternationalAreaCode, (d1 >> 2) & 7},
        {T::OperatorCode, d1 & 3},             {T::NationalAreaCode, (d2 >> 4) & 7},
        {T::CoreNum, d2 & 0x0F},
    };
    int at = 3;
    for (const auto &[label, length] : parts) {
        c.line(L(label) + b.chars(at, length));
        at += length;
    }
}

void subtitling(Ctx &c)
{
    auto &b = c.b;
    // The entry's last field ends at at + 7, so counting whole 8-byte entries keeps every read in
    // this loop inside the data.
    for (int k = 0; k < b.n() / 8; ++k) {
        const int at = 8 * k;
        auto &entry = c.line(L(T::InfoDescribe) + QLatin1Char(' ') + dec(k + 1));
        c.line(entry, L(T::LanguageCode) + b.chars(at, 3));
        c.line(entry, L(T::SubtitlingType) + HexText(quint64(b(at + 3)), 2));
        c.line(entry, L(T::CompositionPageId) + HexText(quint64(b.u16(at + 4)), 4));
        c.line(entry, L(T::AncillaryPageId) + HexText(quint64(b.u16(at + 6)), 4));
    }
}

void terrestrial(Ctx &c)
{
    auto &b = c.b;
    const quint32 f = b.u32(0);
    c.line(L(T::CenterFrequency)
           + (c.device() ? QString::number(f) + L(T::DevHz) : TerrestrialMHzText(f) + L(T::MHz)));
    // Each field reads its byte only when its line is made, so the lines end
    // where the descriptor's bytes do.
    const std::pair<const char *, std::function<int()>> fields[] = {
        {T::BandWidth, [&] { return b(4) >> 5; }},
        {T::Priority, [&] { return (b(4) >> 4) & 1; }},
        {T::TimeSlicing, [&] { return (b(4) >> 3) & 1; }},
        {T::MpeFec, [&] { return (b(4) >> 2) & 1; }},
        {T::Constellation, [&] { return b(5) >> 6; }},
        {T::HierarchyInfo, [&] { return (b(5) >> 3) & 7; }},
        {T::CodeRate, [&] { return ((b(4) >> 4) & 1) ? (b(5) & 7) : (b(6) >> 5); }},
        {T::GuardInterval, [&] { return (b(6) >> 3) & 3; }},
        {T::TransmissionMode, [&] { return (b(6) >> 1) & 3; }},
        {T::OtherFrequencyFlag, [&] { return b(6) & 1; }},
    };
    // The number passed on is the row's place in the table, counted from 1, so rows must not be
    // moved or inserted without matching TerrestrialFieldText. The code rate row depends on the
    // priority bit: when set it takes the low three bits of byte 5, otherwise the top three bits
    // of byte 6.
    int field = 1;
    for (const auto &[label, value] : fields)
        c.line(L(label) + TerrestrialFieldText(field++, value()));
}

void multilingualNetworkName(Ctx &c)
{
    auto &b = c.b;
    for (int p = 0; p + 3 < b.n();) {
        const int length = b(p + 3);
        // Stops before a name that runs past the end, so no partial entry is shown. The loop
        // condition has already made sure that the language code and the length byte exist.
        if (!b.has(p + 4, length))
            break;
        c.line(L(T::LanguageCodeSpaced) + b.chars(p, 3) + L(T::NetworkNamePart) + b.chars(p + 4, length));
        p += 4 + length;
    }
}

void multilingualServiceName(Ctx &c)
{
    auto &b = c.b;
    for (int p = 0; p + 3 < b.n();) {
        const int providerLength = b(p + 3);
        const int nameAt = p + 4 + providerLength;
        // The order of these tests matters: the second proves that the name length byte exists
        // before the third reads it. With p = 0 and a provider length of 3, that byte is at 7; a
        // name of 5 characters then fills bytes 8 to 12 and the next entry starts at 13.
        if (!b.has(p + 4, providerLength) || !b.has(nameAt, 1) || !b.has(nameAt + 1, b(nameAt)))
            break;
        const int nameLength = b(nameAt);
        c.line(L(T::LanguageCodeSpaced) + b.chars(p, 3) + L(T::ProgramProviderPart) + b.chars(p + 4, providerLength)
               + L(T::ProgramPart) + b.chars(nameAt + 1, nameLength));
        p = nameAt + 1 + nameLength;
    }
}

void privateDataSpec(Ctx &c)
{
    auto &b = c.b;
    c.line(L(T::PrivateDataSpec) + HexText(quint64(b(0)), 2) + HexText(quint64(b(1)), 2) + HexText(quint64(b(2)), 2)
           + HexText(quint64(b(3)), 2));
}

void dataBroadcast(Ctx &c)
{
    auto &b = c.b;
    c.line(L(T::DataBroadcastId) + HexText(quint64(b.u16(0)), 4));
    c.line(L(T::ComponentTagId) + HexText(quint64(b(2)), 2));
    // Everything after the selector moves with its length. For a length of 2, the selector is in
    // bytes 4 and 5, the language code in 6 to 8, the text length in 9 and the text starts at 10.
    const int selectorLength = b(3);
    c.line(L(T::SelectorType) + b.chars(4, selectorLength));
    c.line(L(T::LanguageCodeSpaced) + b.chars(selectorLength + 4, 3));
    const int textLength = b(selectorLength + 7);
    // A missing length byte reads as 0, so the text line is left out in that case too.
    if (textLength > 0)
        c.line(L(T::TextContent) + b.chars(selectorLength + 8, textLength));
}

void announceSupport(Ctx &c)
{
    auto &b = c.b;
    const int n = b.n();
    const int d1 = b(1);
    if (d1 != 0) {
        QString s = L(T::SupportType);
        // Lists the numbers of the set bits: 0x05 gives 0 and 2.
        for (int k = 0; k < 8; ++k)
            if (d1 & (1 << k))
                s += L(T::AnnounceBit) + dec(k) + QLatin1Char(' ');
        c.line(s);
    }
    if (n <= 2)
        return;
    auto &info = c.line(L(T::InfoDescribe));
    int number = 1;
    for (int p = 2; p < n; ++number) {
        const int first = b(p);
        const int reference = first & 7;
        // Entries have two sizes: reference types 1 to 3 are followed by three 16-bit ids and a
        // component tag, 8 bytes in all, while any other type is the single byte.
        const bool withReferences = reference >= 1 && reference <= 3;
        if (withReferences && !b.has(p, 8))
            break;
        QString s = L(T::Announcement) + dec(number) + QLatin1Char(':') + L(T::AnnouncementType) + dec(first >> 4)
            + L(T::ReferenceType) + dec(reference) + QLatin1Char(',');
        if (withReferences)
            s += L(T::OriginalNetworkIdDec) + dec(b.u16(p + 1)) + L(T::TransportStreamIdDec)
                + dec(b.u16(p + 3)) + L(T::ServiceIdDec) + dec(b.u16(p + 5)) + L(T::ComponentTag) + dec(b(p + 7))
                + QLatin1Char(',');
        // Each form of the text ends in a comma, so exactly one character is cut off.
        s.chop(1);
        c.line(info, s);
        p += withReferences ? 8 : 1;
    }
}

void logicalChannel(Ctx &c)
{
    auto &b = c.b;
    for (int k = 0; k < b.n() / 4; ++k) {
        const int at = 4 * k;
        const int s = b.u16(at);
        // A 10-bit number: the low two bits of the third byte above the whole fourth byte. 0x81
        // 0x2C gives 256 + 44 = 300, and the top bit of 0x81 is the visible flag.
        const int channel = (b(at + 2) & 3) << 8 | b(at + 3);
        auto &entry = c.line(L(T::ServiceId) + PidText(s));
        c.line(entry, L(T::VisibleServiceFlag) + dec(b(at + 2) >> 7));
        c.line(entry, L(T::LogicalChannelNumber) + PidText(channel));
    }
}

void codeDownload(Ctx &c)
{
    auto &b = c.b;
    const int n = b.n();
    c.line(L(T::STBManufacturerId) + HexText(quint64(b.u16(0)), 3));
    const int deliveryImageDevice = PsiImage::GenericDescriptor;
    // Both counters move by the entry size, so remaining stays equal to n - p + 2 and the loop's
    // first test means p < n.
    int remaining = n;
    for (int p = 2, k = 0; remaining > 2 && p + 1 < n && !c.ended(); ++k) {
        const int tag = b(p);
        const int length = b(p + 1);
        const int after = p + 2 + length; // PID/type bytes, then the private count
        // The first test proves that the private count byte at after + 2 exists before the second
        // reads it. Together they keep the whole entry inside the data, so the reads below cannot
        // overrun.
        if (!b.has(after, 3) || !b.has(after + 3, b(after + 2)))
            break;
        const int privateCount = b(after + 2);
        // The sum is the tag and length bytes (2), the delivery bytes, the PID/type bytes and
        // count (3) and the private bytes. A delivery length of 11 with 4 private bytes makes 20,
        // so an entry at 2 is followed by one at 22.
        const int size = length + 2 + 3 + privateCount;
        // An embedded delivery descriptor's fields are read within its own
        // length only: one too short for them ends the entries.
        if ((tag == 0x44 || tag == 0x43) && length < 11)
            break;

        auto &entry = c.node->add(L(T::UpdataDelivery), PsiImage::CodeDownloadEntry,
                                  PSINodeState::descriptor(unsigned(k), unsigned(c.owner), unsigned(c.position), 0xA1),
                                  c.ref);
        if (tag == 0x44 || tag == 0x43) {
            const bool cable = tag == 0x44;
            // The editor images 23 and 28 are those that Tags gives 0x44 and 0x43; keep the two
            // places in step.
            const int image = c.device() ? deliveryImageDevice : (cable ? 23 : 28);
            const unsigned kindField = cable ? unsigned(k) : 6u;
            auto &delivery = entry.add(L(cable ? T::CableCaption : T::SatelliteCaption), image,
                                       PSINodeState::descriptor(kindField, unsigned(c.owner), unsigned(c.position),
                                                                unsigned(tag)),
                                       c.ref);
            auto &tagLine = c.lineWithData(delivery, L(T::DescriptorTag) + HexText(quint64(tag), 2), cable);
            // For cable the length line hangs below the tag line; for satellite the two are
            // siblings.
            auto &lengthUnder = cable ? tagLine : delivery;
            c.lineWithData(lengthUnder, L(T::DescriptorLength) + dec(length), false,
                           PSINodeState::DescriptorLengthLine);
            if (cable)
                cableLines(c, delivery, p + 2, true);
            else
                satelliteLines(c, delivery, p + 2, true);
        }
        // The 13-bit PID takes all of the first byte and the top five bits of the second; the low
        // three are the type. 0x01 0x09 gives PID 33 and type 1, a manual download.
        const int pid = (b(after) << 5) | (b(after + 1) >> 3);
        const int type = b(after + 1) & 7;
        c.lineWithData(entry, L(T::DownloadPid) + dec(pid), false);
        c.lineWithData(entry,
                       L(T::DownloadType) + (type == 1 ? L(T::ManualDownload)
                                                       : type == 2 ? L(T::AutomaticDownload) : QString()),
                       false);
        QString priv = L(T::PrivateDatatype);
        for (int i = 0; i < privateCount; ++i)
            priv += HexText(quint64(b(after + 3 + i)), 2);
        c.lineWithData(entry, priv, false);
        remaining -= size;
        p += size;
    }
}

// One row of the Tags table: how a known tag is captioned and which handler writes its detail
// lines.
struct TagInfo {
    int tag;
    const char *caption;
    // Used for the Editor family only; DescriptorImage picks the Device images itself.
    int editorImage;
    void (*lines)(Ctx &);
    bool tagLines;       // the common "Descriptor Tag=" and "Descriptor Length=" lines
    bool linesCarryData; // whether the detail lines carry the slot
};

void satellite(Ctx &c) { satelliteLines(c, *c.node, 0, false); }
void cable(Ctx &c)
{
    // The tag line carries the slot, unlike the other lines of this tag.
    c.lineWithData(*c.node, L(T::DescriptorTag) + HexText(c.slot.tag, 2), true);
    c.line(L(T::DescriptorLength) + dec(c.b.n()), PSINodeState::DescriptorLengthLine);
    cableLines(c, *c.node, 0, false);
}

// Each tag has a single row, and findTag takes the first match, so the order of rows has no
// effect. A handler whose row has tagLines off must add the tag or length lines it wants itself.
const TagInfo Tags[] = {
    {0x02, T::VideoStreamCaption, 31, videoStream, true, true},
    {0x03, T::AudioCaption, 33, audio, true, true},
    {0x04, T::HierarchyCaption, 49, hierarchy, true, true},
    {0x05, T::RegistrationCaption, 49, registration, true, true},
    {0x06, T::AlignmentCaption, 49, [](Ctx &c) { c.line(L(T::AlignmentType) + dec(c.b(0))); }, true, true},
    {0x07, T::TargetBgGridCaption, 49, targetBgGrid, true, true},
    {0x08, T::VideoWindowCaption, 31, videoWindow, true, true},
    {0x09, T::CACaption, 9, ca, false, true},
    {0x0A, T::ISO639Caption, 30, iso639, true, true},
    {0x0B, T::SystemClockCaption, 51, systemClock, true, true},
    {0x0C, T::MultiplexBuffCaption, 49, multiplexBuff, true, true},
    {0x0D, T::CopyrightCaption, 49, copyright, true, true},
    {0x0E, T::MaxBitrateCaption, 49, maxBitrate, true, true},
    {0x0F, T::PrivateDataIndicatorCaption, 49, privateDataIndicator, false, true},
    {0x40, T::NetworkNameCaption, 12, networkName, true, true},
    {0x41, T::ServiceListCaption, 21, serviceList, true, true},
    {0x42, T::StuffingCaption, 49, stuffing, false, false},
    {0x43, T::SatelliteCaption, 28, satellite, true, false},
    {0x44, T::CableCaption, 23, cable, false, false},
    {0x45, T::VBIDataCaption, 26, vbiData, true, false},
    {0x46, T::VBITeletextCaption, 25, teletext, true, false},
    {0x48, T::ServiceCaption, 21, service, true, false},
    {0x4A, T::LinkageCaption, 49, linkage, true, true},
    {0x4B, T::NVODCaption, 23, nvodReference, true, true},
    {0x51, T::MosaicCaption, 31, mosaic, true, true},
    {0x53, T::CAIDCaption, 9, caIdentifier, true, true},
    {0x56, T::TeletextCaption, 25, teletext, true, false},
    {0x57, T::TelephoneCaption, 27, telephone, true, true},
    {0x59, T::SubtitlingCaption, 30, subtitling, true, true},
    {0x5A, T::TerrestrialCaption, 49, terrestrial, true, true},
    {0x5B, T::MultilingualNetworkCaption, 26, multilingualNetworkName, true, true},
    {0x5D, T::MultilingualServiceCaption, 26, multilingualServiceName, true, true},
    {0x5F, T::PrivateDataSpecCaption, 49, privateDataSpec, true, true},
    {0x64, T::DataBroadcastCaption, 29, dataBroadcast, true, true},
    {0x6E, T::AnnounceCaption, 49, announceSupport, true, false},
    {0x83, T::LogicalChannelCaption, 49, logicalChannel, true, true},
    {0xA1, T::CodeDownloadCaption, 25, codeDownload, true, false},
};

const TagInfo *findTag(int tag)
{
    for (const TagInfo &t : Tags)
        if (t.tag == tag)
            return &t;
    return nullptr;
}

PsiTreeNode &genericNode(const TDescriptorSlot &slot, PsiTreeNode &parent, quint32 state, const DataRef &ref)
{
    auto &node = parent.add(L(T::GenericCaption) + HexText(slot.tag, 2), PsiImage::GenericDescriptor, state, ref);
    Body b(slot);
    // Lines are added straight to the node, not through a Ctx; that works because the dump below
    // is clamped to the usable length and cannot overrun.
    node.add(L(T::DescriptorLength) + dec(b.n()), PsiImage::ValueLine, PSINodeState::DescriptorLengthLine, ref);
    if (b.n() > 0)
        node.add(b.hexDump(T::HexData, 0, std::min(20, b.n())), PsiImage::ValueLine, None, ref);
    return node;
}

} // namespace

int DescriptorImage(DescriptorFamily family, int tag)
{
    // A device tag without a case here gets the generic image even if it has a row in Tags and is
    // fully decoded. The families can also differ for one tag: 0xA1 is 53 here and 25 in the
    // table.
    if (family == DescriptorFamily::Device) {
        switch (tag) {
        case 0x02:
        case 0x08:
            return 31;
        case 0x03:
            return 33;
        case 0x0B:
            return 51;
        case 0xA1:
            return 53;
        default:
            return PsiImage::GenericDescriptor;
        }
    }
    const TagInfo *t = findTag(tag);
    return t ? t->editorImage : PsiImage::GenericDescriptor;
}

// Adds one descriptor under the parent and returns its caption node, for known and unknown tags
// alike.
PsiTreeNode &DecodeDescriptor(DescriptorFamily family, const TDescriptorSlot &slot, PsiTreeNode &parent, int position,
                              int location, int owner, const DataRef &ref)
{
    const quint32 state = PSINodeState::descriptor(unsigned(location), unsigned(owner), unsigned(position), slot.tag);
    const TagInfo *info = findTag(slot.tag);
    if (!info)
        return genericNode(slot, parent, state, ref);

    Ctx c(family, slot, ref);
    c.position = position;
    c.owner = owner;
    // This flag and the node must be in place before tagAndLength and the handler run, since their
    // lines depend on both.
    c.linesCarryData = info->linesCarryData;
    c.node = &parent.add(L(info->caption), DescriptorImage(family, slot.tag), state, ref);
    if (info->tagLines)
        c.tagAndLength();
    info->lines(c);
    return *c.node;
}

PsiTreeNode &DescriptorToTree(const TDescriptorSlot &slot, PsiTreeNode &parent, int position, int location, int owner,
                              const DataRef &ref)
{
    return DecodeDescriptor(DescriptorFamily::Editor, slot, parent, position, location, owner, ref);
}

PsiTreeNode &DeviceDescriptorToTree(const TDescriptorSlot &slot, PsiTreeNode &parent, int position, int location,
                                    int owner, const DataRef &ref)
{
    return DecodeDescriptor(DescriptorFamily::Device, slot, parent, position, location, owner, ref);
}

} // namespace psi
