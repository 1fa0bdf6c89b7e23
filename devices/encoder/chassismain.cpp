/*
 * Converts the host addresses and ASI outputs of a main block to a record and back, and checks the
 * texts of the page that edits them. DecodeMain and EncodeMain walk the same field list, so
 * reading and writing cannot disagree on an offset. CheckMain starts from the stored record and
 * returns a changed copy, which the caller can then encode.
 */
#include "devices/encoder/chassismain.h"

#include "devices/encoder/chassistexts.h"
#include "devices/encoder/hdencbytes.h"

namespace chassis {

namespace {

// Offsets within one ASI output; byte 4, between the bitrate and the source, belongs to no field.
enum ASIOffset : std::size_t { BitrateAt = 0, SourceAt = 5, TSIDAt = 6, ProgramsAt = 8 };
constexpr int CardEntryBytes = 16;
constexpr int ChannelEntryBytes = 4;

std::size_t ProgramAt(const Layout &l, int asi, int slot, bool channelB)
{
    // The HD layout has one more card entry ahead of slot 1, hence firstProgramCard. Slot 2
    // channel B of the first output is at 28 + 8 + 16 * 1 + 4 = 56 in the SD block and at 32 + 8 +
    // 16 * 2 + 4 = 76 in the HD block.
    const int card = l.firstProgramCard + slot - 1;
    return std::size_t(l.asiAt[std::size_t(asi)] + ProgramsAt + CardEntryBytes * card
                       + ChannelEntryBytes * (channelB ? 1 : 0));
}

// The main block's fields at the layout's offsets, for reading and writing alike.
template <typename Record, typename Visit>
void MainFields(Record &p, const Layout &l, Visit &&field)
{
    field(std::size_t(l.hostIPAt), p.HostIP);
    field(std::size_t(l.hostNetMaskAt), p.HostNetMask);
    field(std::size_t(l.hostGatewayAt), p.HostGateway);
    field(std::size_t(l.trapIPAt), p.TrapIP);
    field(std::size_t(l.hostMACAt), p.HostMAC);
    for (int a = 0; a < ASIOutputCount; ++a) {
        auto &asi = p.ASI[std::size_t(a)];
        const std::size_t at = std::size_t(l.asiAt[std::size_t(a)]);
        field(at + BitrateAt, asi.Bitrate);
        field(at + SourceAt, asi.Source);
        field(at + TSIDAt, asi.TSID);
        for (int slot = 1; slot <= SlotCount; ++slot)
            for (bool b : {false, true})
                field(ProgramAt(l, a, slot, b), asi.Programs[std::size_t(ProgramIndex(slot, b))]);
    }
}

}  // namespace

std::optional<TChassisMainParam> DecodeMain(const QByteArray &block, Kind kind)
{
    const Layout &l = LayoutOf(kind);
    return hdbytes::DecodeRecord<TChassisMainParam>(block, l.mainSize,
                                                    [&l](auto &p, auto field) { MainFields(p, l, field); });
}

QByteArray EncodeMain(const TChassisMainParam &p, Kind kind)
{
    const Layout &l = LayoutOf(kind);
    return hdbytes::EncodeRecord(p, l.mainSize, [&l](auto &q, auto field) { MainFields(q, l, field); });
}

QStringList ASISourceItems(const SlotPresence &present)
{
    QStringList items;
    for (int slot = 1; slot <= SlotCount; ++slot)
        if (present[std::size_t(slot - 1)])
            items << ChannelName(slot, false) << ChannelName(slot, true);
    items << ChassisTexts::Mux;
    return items;
}

QString ASISourceText(quint8 source, const SlotPresence &present)
{
    const std::optional<QString> name = SourceCodeToName(source, Numbering::WithoutNotUsed);
    // The text is empty both for a code outside the table and for a channel whose slot holds no
    // card.
    return name && ASISourceItems(present).contains(*name) ? *name : QString();
}

namespace {

constexpr qint64 BitrateMin = 2000;
constexpr qint64 BitrateMax = 99000;

struct MainChecker {
    MainCheck &r;

    bool check(const QString &text, const IntegerField &field, MainField which, qint64 &value,
               const QString &rangeSuffix = {})
    {
        const FieldResult result = CheckField(text, field);
        // The value is passed out even when the check fails, so it may be used only after a true
        // result.
        value = result.value;
        if (result.ok())
            return true;
        r.message = result.message;
        if (result.error == FieldError::Range)
            r.message += rangeSuffix;
        r.restore = which;
        return false;
    }
};

void StoreASI(TASIOutputParam &asi, const ASIInput &in, qint64 bitrate, qint64 tsid)
{
    asi.Bitrate = quint32(bitrate);
    // A list without a selection (a channel of an empty slot) keeps the stored source.
    if (const auto code = SourceNameToCode(in.sourceText, Numbering::WithoutNotUsed))
        asi.Source = quint8(*code);
    asi.TSID = quint16(tsid);
    // Only bit 0 follows the check box: a stored 6 becomes 7 when ticked, and a 7 becomes 6 when
    // not.
    for (std::size_t i = 0; i < asi.Programs.size(); ++i)
        asi.Programs[i] = in.programs[i] ? (asi.Programs[i] | 1u) : (asi.Programs[i] & ~1u);
}

}  // namespace

MainCheck CheckMain(const TChassisMainParam &stored, const MainInput &in)
{
    namespace T = ChassisTexts;
    MainCheck r;
    MainChecker c{r};
    const IntegerField bitrate{T::OutputBitrate, BitrateMin, BitrateMax, {}};
    qint64 bitrates[2] = {}, tsids[2] = {};
    // The chain stops at the first failure, so there is one message and one field to restore. The
    // second output is checked as well, although its tab is hidden.
    const bool passed = c.check(in.asi[0].bitrate, bitrate, MainField::Bitrate1, bitrates[0], T::KbpsSuffix)
        && c.check(in.asi[1].bitrate, bitrate, MainField::Bitrate2, bitrates[1], T::KbpsSuffix)
        && c.check(in.asi[0].tsid, {T::TSID, 0, 65535, T::ASIOutput1Parameters}, MainField::TSID1, tsids[0])
        && c.check(in.asi[1].tsid, {T::TSID, 0, 65535, T::ASIOutput2Parameters}, MainField::TSID2, tsids[1]);
    if (!passed)
        return r;
    TChassisMainParam &next = r.value;
    // Starting from the stored record also carries over its raw bytes, which hold what no field
    // covers.
    next = stored;
    for (std::size_t a = 0; a < next.ASI.size(); ++a)
        StoreASI(next.ASI[a], in.asi[a], bitrates[a], tsids[a]);
    // MAC groups that are not hexadecimal are only collected here; they do not make the check
    // fail.
    StoreHostInput(next, in, &r.badMacGroups);
    r.ok = true;
    return r;
}

}  // namespace chassis
