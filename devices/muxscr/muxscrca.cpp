/*
 * Converts access-criteria entries between fixed-size blocks and grid rows, stores a channel's
 * typed settings in the parameter block, and checks output tables for PID clashes before a send.
 * The owner builders gather the channels' EMM PIDs, the lookup rows and the carried tables into
 * one CaPidOwners. SendPidsClear then looks for clashes that are not yet in
 * data.tables->storedClashes[0]. RenewStoredClashes sets that baseline from the device's own
 * table, so the result of each check depends on the baseline being current.
 */
#include "devices/muxscr/muxscrca.h"

#include "core/messages/mainmessages.h"
#include "core/windows/formutils.h"
#include "devices/common/framemodel.h"
#include "devices/mux/newmuxparams.h"
#include "devices/mux/outputassignment.h"
#include "devices/muxscr/muxscrbackupapply.h"
#include "devices/muxscr/muxscrparamstexts.h"
#include "devices/muxscr/muxscrscramble.h"
#include "devices/scrambler/scrtexts.h"
#include "psi/cadescriptors.h"
#include "psi/recordviews.h"

#include <algorithm>

namespace muxscr {

namespace {

namespace S = ScrTexts;

// Layout of one stored entry: the index text from byte 0, a 16-bit length with its low byte first
// at 22, and the data from 24.
constexpr int IndexAt = 0;
constexpr int LengthAt = 22;
constexpr int DataAt = 24;

// A number that does not fit its 16-bit field (a five-digit port above
// 65535) is refused as a format error rather than stored cut to 16 bits,
// which would send the device another port than the one typed.
std::optional<quint16> Word(const QString &text)
{
    const auto v = ParseEditInteger(text);
    if (!v || *v < 0 || *v > 0xFFFF)
        return std::nullopt;
    return quint16(*v);
}

std::optional<quint16> HexWord(const QString &text)
{
    // A blank field is refused here and does not count as zero; StoreMuxScrChannel then reports it
    // as a format error.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const HexText v = ParseHexText(text.trimmed());
    if (v.error != HexTextError::None || v.value < 0)
        return std::nullopt;
    return quint16(v.value & 0xFFFF);
}

quint32 Address(const std::array<quint8, 4> &ip)
{
    return quint32(ip[0]) | quint32(ip[1]) << 8 | quint32(ip[2]) << 16 | quint32(ip[3]) << 24;
}

void MoveCA(const CATables &t, const QString &key, int index, quint16 match, quint16 oldValue, quint16 newValue)
{
    // With no output table or no PMT list there is nothing to rewrite; the caller still stores the
    // new value in the parameter block.
    if (!t.outputTable || !t.pmts)
        return;
    const std::optional<psi::OutputTable> table = psi::TOutputTSTable(psi::bytesOf(*t.outputTable));
    psi::SetMuxScrCAParam(key, QString(), *t.pmts, t.cat, table, index, 0, match, oldValue, newValue);
}

}  // namespace

std::optional<scr::TACEntry> DecodeMuxScrACEntry(const QByteArray &bytes)
{
    if (bytes.size() < ACEntrySize)
        return std::nullopt;
    scr::TACEntry e;
    const QByteArray index = bytes.mid(IndexAt, ACIndexTextSize);
    // The text ends at its first zero byte; a text that fills the whole field has none and is
    // taken in full.
    const qsizetype zero = index.indexOf('\0');
    e.IndexText = zero < 0 ? index : index.left(zero);
    // The stored length is limited to the data field, so a larger number in a damaged entry cannot
    // reach past it. Bytes 05 00 give a length of 5.
    const int length = std::min(int(quint8(bytes[LengthAt])) | int(quint8(bytes[LengthAt + 1])) << 8, ACDataSize);
    e.Data = bytes.mid(DataAt, length);
    return e;
}

QByteArray EncodeMuxScrACEntry(const scr::TACEntry &e)
{
    // Starting from zero bytes leaves the gaps after a short text or short data zeroed. Text and
    // data too long for their fields are cut, and the length written is that of the cut data.
    QByteArray out(ACEntrySize, '\0');
    const QByteArray index = e.IndexText.left(ACIndexTextSize);
    std::copy(index.begin(), index.end(), out.begin() + IndexAt);
    const QByteArray data = e.Data.left(ACDataSize);
    out[LengthAt] = char(data.size() & 0xFF);
    out[LengthAt + 1] = char(data.size() >> 8);
    std::copy(data.begin(), data.end(), out.begin() + DataAt);
    return out;
}

QByteArray EncodeMuxScrACEntryOver(const scr::TACEntry &e, const QByteArray &stored)
{
    QByteArray out = EncodeMuxScrACEntry(e);
    const std::optional<scr::TACEntry> old = DecodeMuxScrACEntry(stored);
    // Without a stored entry of exactly the right size there are no old bytes to keep, so the
    // plain encoding is used.
    if (!old || stored.size() != ACEntrySize)
        return out;
    // Equality is judged on the decoded text, but the raw field is copied back, so bytes after the
    // text's terminating zero survive an edit of the data alone.
    if (old->IndexText == e.IndexText.left(ACIndexTextSize))
        out.replace(IndexAt, ACIndexTextSize, stored.mid(IndexAt, ACIndexTextSize));
    // Length, data and the bytes past the data are restored as one piece. If the data changed,
    // none of the old remainder is kept and the padding is zero.
    if (old->Data == e.Data.left(ACDataSize))
        out.replace(LengthAt, ACEntrySize - LengthAt, stored.mid(LengthAt));
    return out;
}

std::optional<QByteArray> EncodeMuxScrACListOver(const std::optional<ACArray> &list,
                                                 const QList<QByteArray> &storedRows)
{
    if (!list || list->isEmpty())
        return std::nullopt;
    QByteArray out;
    // Entries are paired with stored rows by position. Past the end of storedRows, value(i) gives
    // an empty array, and that entry is encoded afresh.
    for (qsizetype i = 0; i < list->size(); ++i)
        out += EncodeMuxScrACEntryOver(list->at(i), storedRows.value(i));
    return out;
}

QList<QByteArray> MuxScrACEntryBytes(const std::optional<QByteArray> &block)
{
    QList<QByteArray> entries;
    // Only whole entries are taken: a block of two and a half entries gives two. A missing block
    // gives an empty list.
    for (qsizetype at = 0; block && at + ACEntrySize <= block->size(); at += ACEntrySize)
        entries.append(block->mid(at, ACEntrySize));
    return entries;
}

ACArray DecodeMuxScrACList(const QByteArray &block, int received)
{
    ACArray list;
    // The received count may be negative or exceed the block, so it is brought into range first.
    // The loop then passes only full-sized pieces, which is why the decoder's result can be
    // dereferenced unchecked.
    const int usable = std::clamp(received, 0, int(block.size()));
    for (int at = 0; at + ACEntrySize <= usable; at += ACEntrySize)
        list.append(*DecodeMuxScrACEntry(block.mid(at, ACEntrySize)));
    return list;
}

QByteArray EncodeMuxScrACList(const ACArray &list)
{
    QByteArray out;
    for (const scr::TACEntry &e : list)
        out += EncodeMuxScrACEntry(e);
    return out;
}

QString IPText(quint32 a)
{
    return QStringLiteral("%1.%2.%3.%4").arg(a & 0xFF).arg((a >> 8) & 0xFF).arg((a >> 16) & 0xFF).arg(a >> 24);
}

scr::ChannelInput ChannelControlsOf(const TScrChannelParam &c)
{
    scr::ChannelInput in = scr::ShownChannelNumbers(c);
    // Both identifiers are shown as four upper-case hex digits with leading zeros, so 0x1a appears
    // as 001A.
    in.casID = QStringLiteral("%1").arg(c.CASID, 4, 16, QLatin1Char('0')).toUpper();
    in.subCasID = QStringLiteral("%1").arg(c.SubCASID, 4, 16, QLatin1Char('0')).toUpper();
    in.emmgMode = c.EMMGMode;
    return in;
}

scr::ChannelStoreResult StoreMuxScrChannel(int k, const scr::ChannelInput &in, bool bothUsed, TMuxScrParam &param,
                                           const CATables &tables)
{
    using scr::ChannelEdit;
    // Any other channel number stores nothing and returns the same default result as a completed
    // store.
    if (k != 1 && k != 2)
        return {};
    const TScrChannelParam &other = param.channel(k == 1 ? 2 : 1);
    const scr::ChannelStoreResult formatError{false, S::Channel + QString::number(k) + QLatin1Char(' ')
                                                         + S::ParamFormatError,
                                              ChannelEdit::None};
    const quint32 ip = Address(in.ecmgIP);

    const auto emmPid = ParseEditInteger(in.emmPID);
    if (!emmPid)
        return formatError;
    // Both limits are inclusive: 32 and 8191 pass, 31 and 8192 are refused and the edit is marked
    // for restoring.
    if (*emmPid < 32 || *emmPid > 8191)
        return {false, S::EMMPIDExceed, ChannelEdit::EMMPIDRestore};

    // Numbers, not texts: "0256" names the same PID as 256.
    const auto repeats = [](const QString &text, quint32 stored) {
        const auto value = ParseEditInteger(text);
        return value && *value == qint64(stored);
    };
    // Repeated numbers matter only when both channels are in use with the same ECMG address. The
    // first repeat found decides the message and which edit is to be cleared.
    if (bothUsed && ip == other.ECMGIP) {
        if (repeats(in.emmgTCPPort, other.EMMGTCPPort))
            return {false, S::EMMGTCPPortRepeat, ChannelEdit::EMMGTCPPortClear};
        if (repeats(in.emmPID, other.EMMPID))
            return {false, S::EMMPIDRepeat, ChannelEdit::EMMPIDClear};
        if (repeats(in.channelID, other.ECMChannelID))
            return {false, S::ECMChannelIDRepeat, ChannelEdit::ChannelIDClear};
    }

    const auto port = Word(in.ecmgPort);
    const auto channelID = Word(in.channelID);
    const auto tcp = Word(in.emmgTCPPort);
    const auto udp = Word(in.emmgUDPPort);
    const auto cas = HexWord(in.casID);
    const auto subCas = HexWord(in.subCasID);
    if (!port || !channelID || !tcp || !udp || !cas || !subCas)
        return formatError;

    // Every field passed: store the channel. None is stored before: a
    // refused page would leave the block holding values the device never
    // got, and a backup saved then would keep them.
    TScrChannelParam &c = param.channel(k);
    c.ECMGIP = ip;
    c.ECMGPort = *port;
    c.ECMChannelID = *channelID;
    c.EMMGTCPPort = *tcp;
    c.EMMGUDPPort = *udp;
    // The tables are rewritten before the field is overwritten, because MoveCA needs the old PID
    // as well as the new one. The channel's CASID, still the old one here, serves as the match.
    if (quint16(*emmPid) != c.EMMPID) {
        MoveCA(tables, QStringLiteral("emmpid"), 0, c.CASID, c.EMMPID, quint16(*emmPid));
        c.EMMPID = quint16(*emmPid);
    }
    // A negative mode stands for no choice and leaves the stored mode as it is.
    if (in.emmgMode >= 0)
        c.EMMGMode = quint16(in.emmgMode);
    // This step comes after the EMM PID's: it matches on c.EMMPID, which by now is the PID that
    // the first rewrite put into the tables. Swapping the two steps would pair old and new values
    // wrongly.
    if (*cas != c.CASID) {
        MoveCA(tables, QStringLiteral("SuperCASID"), k - 1, c.EMMPID, c.CASID, *cas);
        c.CASID = *cas;
    }
    c.SubCASID = *subCas;
    return {};
}

GridRows ACRowsOf(const std::optional<ACArray> &list)
{
    return scr::ACRowsOf(list.value_or(ACArray{}), MuxScrACLimits);
}

scr::ACStore CheckACRows(const GridRows &rows) { return scr::StoreACRows(rows, MuxScrACLimits); }

GridRows ACRowsOfBlock(const std::optional<QByteArray> &block)
{
    // A missing block is shown as an empty list.
    return ACRowsOf(block ? DecodeMuxScrACList(*block, int(block->size())) : ACArray{});
}

ACApply ReadACGrid(GridRows &rows, const std::optional<GridRows> &held)
{
    // Taken before validation, so the comparison uses the rows exactly as the caller passed them.
    const bool asHeld = held && rows == *held;
    ACApply result;
    // One grid row is not counted as an entry, so a grid of MaxACEntries + 1 rows still passes.
    if (rows.size() - 1 > MaxACEntries) {
        ShowMainMessage(QString(), S::ExceedMaximumItemLimit + QString::number(MaxACEntries), 0, 2, 0);
        result.limitRefused = true;
        return result;
    }
    const GridCheck check = ValidateGridCells(MuxScrPageTexts::ACList, rows, {false, true, true},
                                              {false, true, true}, 0);
    // Result 1 is reported as a change but without a list; any other nonzero result ends the read
    // with no change reported.
    if (check.result == 1) {
        result.changed = true;
        return result;
    }
    if (check.result != 0)
        return result;
    scr::ACStore store = CheckACRows(rows);
    if (!store.ok) {
        result.refusal = store;
        return result;
    }
    // Rows equal to the held ones still had to pass the checks above, but they yield neither a
    // change nor a new list.
    if (asHeld)
        return result;
    result.changed = true;
    result.list = store.list;
    return result;
}

mux::CarriedTables CarriedByParam(const QByteArray &param)
{
    // The block must reach past the enables byte before that byte is read; a shorter one gives the
    // default CarriedTables.
    if (param.size() <= qsizetype(head::EnablesAt))
        return {};
    return mux::CarriedByEnables(uint8_t(param[qsizetype(head::EnablesAt)]));
}

// The first table counts as carried whatever the boxes say; only boxes 2 and 3 are consulted.
mux::CarriedTables CarriedByBoxes(const std::array<bool, 4> &enables) { return {true, enables[2], enables[3]}; }

mux::CaPidOwners CaPidOwnersOf(const MuxScrData &data)
{
    return mux::WithLookup(CaPidOwnersOf(data.param, data.channelUse), LutEntries(data.lut));
}

mux::CaPidOwners CaPidOwnersOf(const MuxScrData &data, const mux::CarriedTables &carries)
{
    mux::CaPidOwners ca = CaPidOwnersOf(data);
    ca.carries = carries;
    return ca;
}

mux::CaPidOwners ShownOwners(const MuxScrData &data, const GridRows &lutRows, bool encoderBoards,
                             const mux::CarriedTables &carries)
{
    std::vector<mux::LutEntry> lut;
    std::vector<int> gridRows;
    for (const mux::LutRowNumbers &n : mux::ReadableLutRows(lutRows)) {
        // Grid ports count from 1 while entries count from LutFirstPort, so port 1 becomes
        // LutFirstPort itself. The two lists grow together, which keeps each entry tied to its
        // grid row even when unreadable rows were skipped.
        lut.push_back({uint8_t(n.port - 1 + LutFirstPort(encoderBoards)), 0, n.inputPid, n.outputPid});
        gridRows.push_back(n.gridRow);
    }
    mux::CaPidOwners ca = mux::WithLookup(CaPidOwnersOf(data.param, data.channelUse), lut, false, gridRows);
    ca.carries = carries;
    return ca;
}

mux::CaPidOwners WithHeldSends(mux::CaPidOwners ca, const MuxScrData &data, const mux::CarriedTables &held)
{
    // Only the carried tables are set in this record; the held lookup rows are added separately
    // from data.lut.
    mux::CaPidOwners tables;
    tables.carries = held;
    return mux::WithHeldTables(mux::WithHeldLookup(std::move(ca), LutEntries(data.lut)), tables);
}

mux::CaPidOwners WithShownEmmPids(mux::CaPidOwners ca, const std::array<QString, 2> &emmPidTexts)
{
    for (std::size_t c = 0; c < 2; ++c) {
        const std::optional<qint64> pid = ParseEditInteger(emmPidTexts[c]);
        // A text that is no number or lies outside 32 to 8191 leaves the channel's PID from the
        // parameter block in place, and a channel not in use gains none.
        if (ca.ecmChannel[c] && pid && *pid >= 32 && *pid <= 8191)
            ca.channelEmmPid[c] = uint16_t(*pid);
    }
    return ca;
}

mux::CaPidOwners CaPidOwnersOf(const QByteArray &paramBlock, const std::array<bool, 2> &channelUse)
{
    mux::CaPidOwners ca;
    ca.carries = CarriedByParam(paramBlock);
    const psi::TMuxScrParam param(psi::bytesOf(paramBlock));
    for (std::size_t c = 0; c < 2; ++c) {
        if (!channelUse[c])
            continue;
        // When the block yields no EMM PID the channel gets NullPid, yet it still counts as one
        // whose ECMs go out.
        ca.channelEmmPid[c] = param.emmPid(c).value_or(mux::NullPid);
        ca.ecmChannel[c] = true;
    }
    return ca;
}

namespace {

// The first used slot scrambled with ECM PID `pid` on a channel whose ECMs
// go out. A disabled stream goes out with none: it names no slot.
std::optional<int> SlotWithEcmPid(const mux::OutputTSTable &out, uint16_t pid, const std::array<bool, 2> &channels)
{
    constexpr uint16_t DisabledBit = 0x4000;
    // Only the low 13 bits are compared, as a PID has no more: a stored word 0xE123 matches PID
    // 0x0123.
    const auto is = [pid](uint16_t ecm) { return (ecm & 0x1FFF) == pid; };
    for (int s = 0; s < mux::MaxPrograms; ++s) {
        if (!out.used(s))
            continue;
        const uint16_t mode = out.slotU16(s, mux::OutputSlot::ScrambleMode);
        for (std::size_t c = 0; c < 2; ++c) {
            if (!channels[c])
                continue;
            // In mode 1 one ECM PID per channel serves the whole slot; the second channel's word
            // lies two bytes after the first's.
            if (mode == 1 && is(out.slotU16(s, mux::OutputSlot::EcmPids + 2 * c)))
                return s;
            // In mode 2 each stream has its own ECM PIDs, so every entry is looked at. For other
            // modes the loop condition fails at once.
            for (int e = 0; mode == 2 && e < out.pidCount(s); ++e)
                if (out.pidU16(s, e, mux::OutputPidField::Scrambled) == 1
                    && !(out.pidU16(s, e, mux::OutputPidField::OutputPid) & DisabledBit)
                    && is(out.pidU16(s, e, mux::OutputPidField::EcmPids + 2 * c)))
                    return s;
        }
    }
    return std::nullopt;
}

}  // namespace

bool SendPidsClear(const mux::OutputTSTable &out, const mux::PidClashes &stored, const mux::CaPidOwners &ca)
{
    std::optional<mux::PidClash> clash = mux::FindNewPidClash(stored, out, ca);
    if (!clash)
        return true;
    // Only a clash titled as an ECM PID gets the service name in front, and only if a slot using
    // that PID is found; otherwise the title is shown unchanged.
    if (clash->title == ClashTexts::EcmPid + QString::number(clash->pid))
        if (const std::optional<int> slot = SlotWithEcmPid(out, clash->pid, ca.ecmChannel))
            clash->title = QString::fromLatin1(out.serviceName(*slot)) + QLatin1Char(':') + clash->title;
    mux::TellOutputPidClash(*clash);
    return false;
}

void RenewStoredClashes(MuxScrData &data, const mux::CarriedTables &carries)
{
    // With the output unread there is no device table to measure, so the earlier baseline stays.
    if (data.outputUnread)
        return;
    // A channel ticked on and not yet sent is no owner the device holds.
    const uint16_t use = data.heldChannelUse.value_or(data.channelUseWord());
    // Bit 0 of the word is the first channel and bit 1 the second: a word of 2 makes only the
    // second an owner.
    mux::CaPidOwners ca =
        mux::WithLookup(CaPidOwnersOf(data.param, {bool(use & 1u), bool(use & 2u)}), LutEntries(data.lut));
    ca.carries = carries;
    data.tables->storedClashes[0] = mux::StoredPidClashes(DeviceOutputTable(data), ca);
}

bool OutputOwnersClear(const MuxScrData &data, const QByteArray &param, const std::optional<QByteArray> &lut,
                       bool programsSent)
{
    // Measured against the table as read, with the channel use as loaded:
    // "Use Channel" changes the flags at the tick, so a channel ticked since
    // is this send's owner, not one the device already holds.
    const mux::CaPidOwners ca = mux::WithLookup(CaPidOwnersOf(param, data.channelUse), LutEntries(lut));
    if (!SendPidsClear(data.output(), data.tables->storedClashes[0], ca))
        return false;
    // A send without the programs leaves the device carrying the table it
    // holds: the tables and lookup rows going out meet that one too.
    return programsSent || SendPidsClear(DeviceOutputTable(data), data.tables->storedClashes[0], ca);
}

bool LutRowsOwnersClear(const MuxScrData &data, const GridRows &rows, const mux::CaPidOwners &ca, int row)
{
    // A clash elsewhere in the output (a program's unsent ECM PID on the
    // PAT's, say) is the Apply's to refuse: it is no fault of these rows, and
    // emptying a row for it would lose what the operator typed.
    return SendPidsClear(data.output(), mux::ClashesBesidePids(data.output(), data.tables->storedClashes[0], ca,
                                                                  mux::LutRowPids(rows, row)),
                         ca);
}

bool LutGridOwnersClear(const MuxScrData &data, const GridRows &rows, bool encoderBoards,
                        const std::optional<mux::CarriedTables> &carries)
{
    return LutRowsOwnersClear(data, rows,
                              ShownOwners(data, rows, encoderBoards, carries.value_or(CarriedByParam(data.param))));
}

bool ChannelPidsClear(const MuxScrData &data, const QByteArray &param)
{
    // The block about to be sent is checked together with the lookup table already held in the
    // data.
    return OutputOwnersClear(data, param, data.lut);
}

bool EcmPidClear(const MuxScrData &data, int slot, int entry, int channel, quint16 value,
                 const mux::CaPidOwners &owners)
{
    mux::OutputTSTable after = data.output();
    // The trial value is judged on the table alone; an empty PMT list is handed over, so no real
    // PMT is touched by it.
    psi::PMTArray noPmts;
    SetEcmPid(after.bytes(), slot, entry, channel, value, noPmts, 0);
    // The rule of the send: the clashes the device's table held pass, any
    // other on this PID is refused, whatever the table held since.
    return mux::CheckOutputPidAt(after, value, data.tables->storedClashes[0], owners, mux::PidOwner::Kind::Ecm);
}

}  // namespace muxscr
