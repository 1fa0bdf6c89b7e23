/*
 * Translates the old multiplexer's parameter block and lookup grid to and from what the window
 * shows, checks their PIDs, and prepares the operations sent to the device. Each Prepare function
 * checks and builds first and returns nothing when a step is refused; the matching Make function
 * only packs the finished bytes into OperationArgs. PrepareMuxParse edits copies of the output
 * tables, and TakeMuxParse is the step that puts them into the window's tables.
 */
#include "devices/mux/oldmuxparams.h"

#include "core/messages/mainmessages.h"
#include "devices/mux/listitems.h"
#include "devices/mux/muxtexts.h"
#include "devices/mux/oldmuxassignment.h"
#include "devices/mux/oldmuxtexts.h"
#include "devices/mux/outputpidcheck.h"
#include "psi/outputderivation.h"
#include "psi/sectionbuild.h"
#include "psi/tableitems.h"

#include <algorithm>

namespace mux {

namespace T = OldMuxTexts;

namespace {

// Bit b of this byte and the interval byte at 7 + b belong together, for b from 0 to 3.
// MuxOwnersOf reads the same byte through a constant of its own, so the two must stay equal.
constexpr std::size_t EnableAt = 6;
constexpr std::size_t IntervalsAt = 7;

// The two failures are kept apart because PrepareMuxParse stops on Refused but goes on with the
// held section bytes on Declined.
enum class Built { Yes, Declined, Refused };

// Builds the sections of one table: Declined when a length question was not
// answered Yes, Refused (after the message) when they could not be built.
template <typename Array, typename Build>
Built buildChecked(const Array &array, QByteArray &out, Build build, int limit, const QString &suffix,
                   const MuxDialogs &dialogs)
{
    QByteArray bytes;
    if (!build(array, bytes)) {
        InformRefusal(dialogs, {suffix.trimmed()});
        return Built::Refused;
    }
    // A limit of 0 turns the question off. A result exactly as long as the limit passes unasked;
    // one byte more asks. `out` is written only on Yes, so the caller's bytes survive both
    // failures.
    if (limit > 0 && bytes.size() > limit
        && !dialogs.confirm(T::OutputPortTitle + QStringLiteral("1") + suffix, LengthLimitQuestion(limit)))
        return Built::Declined;
    out = bytes;
    return Built::Yes;
}

// Gives the first match, or -1 without a message, since callers treat a missing PMT as nothing to
// delete. Sections of length 0 are passed over, so a blank entry is not taken for a program whose
// number it happens to hold.
int silentPmtIndex(const psi::PMTArray &pmts, uint16_t number)
{
    for (std::size_t i = 0; i < pmts.size(); ++i)
        if (pmts[i].header.sectionLength() != 0 && pmts[i].header.idField() == number)
            return int(i);
    return -1;
}

} // namespace

uint32_t MuxParamBitrate(const QByteArray &param)
{
    // The bitrate is the block's first four bytes; a block too short to hold them reads as 0.
    return psi::LeView<const uint8_t>(psi::bytesOf(param)).u32(0).value_or(0);
}

MuxParamControls MuxControlsOf(const QByteArray &param)
{
    const psi::LeView<const uint8_t> v(psi::bytesOf(param));
    MuxParamControls c;
    c.bitrate = QString::number(MuxParamBitrate(param));
    c.packetLength = ListItemOf(v.u8(4).value_or(0), 0, 1);
    c.outputMode = ListItemOf(v.u8(5).value_or(0), 0, 1);
    const uint8_t enables = v.u8(EnableAt).value_or(0);
    // An enable byte of 0x05 switches on entries 0 and 2. An interval byte the block lacks reads
    // as 1, the lowest value of its list, not as 0.
    for (std::size_t b = 0; b < 4; ++b) {
        c.enables[b] = (enables >> b) & 1u;
        c.intervals[b] = ListItemOf(v.u8(IntervalsAt + b).value_or(1), 1, 5);
    }
    return c;
}

void WriteMuxParam(QByteArray &param, const MuxParamControls &c)
{
    // The block is grown before the view is taken, because appending may move the bytes and leave
    // an earlier view pointing at the old ones. A longer block keeps its tail.
    if (param.size() < MuxParamSize)
        param.append(QByteArray(MuxParamSize - param.size(), '\0'));
    const psi::LeView<uint8_t> v(psi::bytesOf(param));
    // Text that is no number becomes 0 and the cast keeps 32 bits, without a message; the text is
    // judged in CheckApplyBitrate.
    v.setU32(0, uint32_t(c.bitrate.trimmed().toLongLong()));
    v.setU8(4, ListByteOf(c.packetLength, 0, v.u8(4).value_or(0)));
    v.setU8(5, ListByteOf(c.outputMode, 0, v.u8(5).value_or(0)));
    // The upper four bits belong to no control and are carried over: 0xA3 with only entry 2
    // switched on becomes 0xA4.
    uint8_t enables = v.u8(EnableAt).value_or(0) & 0xF0;
    for (std::size_t b = 0; b < 4; ++b) {
        enables |= uint8_t(c.enables[b] ? 1u << b : 0u);
        v.setU8(IntervalsAt + b, ListByteOf(c.intervals[b], 1, v.u8(IntervalsAt + b).value_or(0)));
    }
    v.setU8(EnableAt, enables);
}

// Returns the message to show, or nothing when the text is accepted. Empty and negative input
// count as format errors, not range errors; MaxMuxBitrate itself is still accepted.
std::optional<QString> CheckApplyBitrate(const QString &text)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < 0)
        return T::ParamFormatError;
    if (v > qlonglong(MaxMuxBitrate))
        return T::BitrateRangeAtApply;
    return std::nullopt;
}

GridRows MuxLutGridRows(const std::vector<LutEntry> &entries, int firstPort)
{
    return LutGridRows(entries, std::nullopt, firstPort);
}

QStringList MuxLutPickList() { return AsiPortNames(OldMuxInputPorts); }

bool ReadMuxLutGrid(GridRows &rows, std::vector<LutEntry> &lut, bool &hasLut, int firstPort)
{
    const GridCheck check = ValidateGridCells(T::Lut, rows, {false, true, true, true}, {}, 0b1110);
    if (check.result == -1)
        return false;
    // Rows are collected aside, so a row that does not read leaves the caller's table and flag as
    // they were. A check result other than 0 and -1 reads no rows, and the table ends up empty and
    // absent.
    std::vector<LutEntry> read;
    if (check.result == 0) {
        // Row 0 is not an entry, so grid row r belongs to entry r - 1.
        for (int r = 1; r < rows.size(); ++r) {
            const QStringList &row = rows[r];
            const auto n = ReadLutRowNumbers(row.value(1), row.value(2), row.value(3));
            if (!n) {
                ShowMainMessage(T::Lut, T::ParamFormatError, 0, 2, 0);
                return false;
            }
            // Starts from the entry held at the same position, so that fields the grid does not
            // show keep their values; a row past the old end starts from a default entry. The
            // match is by position, not by PID.
            LutEntry e = std::size_t(r - 1) < lut.size() ? lut[std::size_t(r - 1)] : LutEntry{};
            e.inputPort = uint8_t(n->port - 1 + firstPort);
            e.inputPid = n->inputPid;
            e.outputPid = n->outputPid;
            read.push_back(e);
        }
    }
    hasLut = !read.empty();
    lut = std::move(read);
    return true;
}

namespace {

// An output not read holds no programs of the device's: its rows meet the
// tables and each other only.
const MuxOutputTable &lutMeets(const OldMuxTables &t)
{
    // Static, because the function returns a reference that has to stay valid after the call.
    static const MuxOutputTable noPrograms;
    return t.outputUnread ? noPrograms : t.output;
}

} // namespace

bool CheckMuxLutOwners(const OldMuxTables &t, const std::vector<LutEntry> &lut, bool hasLut, const QByteArray &param,
                       const std::vector<int> &gridRows)
{
    const CaPidOwners ca = MuxOwnersOf(param, lut, hasLut, gridRows);
    const PidClashes stored = t.outputUnread ? PidClashes{} : t.storedClashes;
    // The first of two checks: the rows against the programs the window shows. The second, below,
    // takes the programs from the block last kept for the device.
    if (!CheckOutputPids(lutMeets(t), stored, ca))
        return false;
    // The lookup table goes out alone: until "Apply Program" sends the
    // window's programs, its rows meet the ones the device holds.
    MuxOutputTable held;
    // With no stored block, or one that does not decode, there is no second set of programs to
    // meet, and the first check decides.
    if (t.outputUnread || t.storedOutput.block.isEmpty() || !DecodeMuxOutputTSBlock(psi::bytesOf(t.storedOutput.block), held))
        return true;
    return CheckOutputPids(held, stored, ca);
}

bool CheckMuxLutGridOwners(const OldMuxTables &t, const GridRows &rows, const QByteArray &param, int row,
                           int firstPort)
{
    const GridLookup g = MuxGridLookup(rows, firstPort);
    // The rows are passed as a table that is present, whatever t.hasLut says, since the grid can
    // show rows that have not been taken over yet.
    const CaPidOwners ca = MuxOwnersOf(param, g.lut, true, g.gridRows);
    const OutputTableImage &out = lutMeets(t);
    return CheckLeftLutRow(out, t.outputUnread ? PidClashes{} : t.storedClashes, ca, LutRowPids(rows, row), row);
}

// Stops at the first refusal, in this order: an output that was not read, sections that could not
// be built, a PID clash. The output block is made only after all three have passed.
std::optional<MuxProgramSend> PrepareMuxProgramSend(OldMuxTables &t, const MuxDialogs &dialogs,
                                                    const std::optional<CaPidOwners> &owners)
{
    if (t.outputUnread) {
        InformUnreadOutput(dialogs, T::MuxOutputBlockName, 0);
        return std::nullopt;
    }
    const std::optional<PortPsiSections> built =
        BuildPortPsiSections(t.outputPsi, t.output, LoadedInputPmts(t.inputPsi), T::OutputPortTitle + QStringLiteral("1"),
                             dialogs, LoadedInputCats(t.inputPsi));
    if (!built)
        return std::nullopt;
    MuxProgramSend s;
    s.pmtInStep = built->pmtInStep;
    s.built = *built;
    s.changeMask = built->changeMask;
    s.cat = built->cat;
    s.pmt = built->pmt;
    s.sdt = built->sdt;
    s.nit = built->nit;
    // The programs go out alone: a clash of lookup rows and tables the table
    // has no owner in is "Apply Parameters"' to refuse.
    const CaPidOwners ca = owners ? *owners : MuxOutputOwners(t);
    if (!CheckOutputPids(t.output, ClashesBesidePids(t.output, t.storedClashes, ca, TablePids(t.output)), ca))
        return std::nullopt;
    s.outputBlock = MuxOutputBlockToSend(t.output, t.storedOutput);
    return s;
}

bool MuxOutputWillOverflow(const OldMuxTables &t)
{
    const MuxOutputTable &out = t.output;
    if (out.programCount() == 0 && out.emmCount() == 0 && out.usedCount() == 0)
        return false;
    // Added in 64 bits, so that a parameter bitrate near the top of 32 bits does not wrap when the
    // margin is added. A rate that exactly reaches the sum is not an overflow.
    return OutputBitrate(t) > quint64(MuxParamBitrate(t.param)) + OverflowMargin;
}

OperationArgs MakeSetMuxParamArgs(const OldMuxTables &t)
{
    OperationArgs a;
    a.operation = T::SetMuxParam;
    a.data[1] = t.param;
    // An absent table is sent as an empty array, even if t.lut still holds entries.
    a.data[2] = t.hasLut ? EncodeLut(t.lut) : QByteArray();
    return a;
}

OperationArgs MakeSetMuxProgArgs(const OldMuxTables &t, const MuxProgramSend &send, bool fromBackup)
{
    OperationArgs a;
    a.operation = T::SetMuxProg;
    a.data[1] = send.outputBlock;
    a.data[2] = send.cat;
    a.data[3] = send.pmt;
    a.table[1] = send.sdt;
    a.table[2] = send.nit;
    a.changeMask = send.changeMask;
    // A restore sends the input side as well: the CAT and PMT bytes in port order and the input
    // block. The mask gains bits 4 to 11 (0xFF0), while the bits of the output tables stay as they
    // were set.
    if (fromBackup) {
        QList<QByteArray> cats, pmts;
        for (const InputPortPsi &p : t.inputPsi) {
            cats << p.catBytes;
            pmts << p.pmtBytes;
        }
        a.table[3] = cats;
        a.table[4] = pmts;
        a.table[7] = t.inputBlock;
        a.changeMask |= 0xFFu << 4;
    }
    return a;
}

OperationArgs MakeStartMuxArgs()
{
    OperationArgs a;
    a.operation = T::StartMuxOp;
    return a;
}

// ---- parse ----

namespace {

bool inList(const QByteArray &list, int port)
{
    // The range is tested before the cast to char. Without it port 0xFFFF, a program with no
    // input, would shrink to 0xFF and match a list entry of 255.
    return port >= 0 && port < 256 && list.contains(char(port));
}

// The programs and EMM entries of the listed inputs leave the output SDT and
// CAT and the table. Programs without an input behind them (input port
// 0xFFFF) leave entirely, their PMT included, so that the table, its
// program count and the PMT array stay in step.
// Tables a step cut short left out of step with the table are then brought
// in step with it (false when the CAT has no room).
[[nodiscard]] bool rebuildOutputSdtCat(MuxOutputTable &out, OutputPortPsi &ps, const QByteArray &list,
                                       const psi::InputCatLookup &inputCats)
{
    // Both states are read before anything is removed, because the removals below change the
    // tables and BringInStepAfterCut has to know how they stood.
    const bool sdtInStep = psi::OutputSDTInStep(out.view(), ps.sdt);
    const bool catInStep = psi::OutputCATInStep(out.view(), ps.cat);
    for (int s = 0; s < MaxPrograms; ++s) {
        if (!out.used(s))
            continue;
        const uint16_t port = out.inputPort(s);
        if (port != 0xFFFF && !inList(list, port))
            continue;
        // Read while the slot is still filled: the SDT and PMT deletions need the number, and
        // releasing the slot comes last.
        const uint16_t number = out.outputProgramNumber(s);
        // Removals: one that finds nothing to remove has nothing to do.
        (void)psi::UpdateMuxOutputSDT(psi::keys::Delete, out.program(s), number, ps.sdt, out.view());
        // Only programs without an input still have a PMT here; PrepareMuxParse has already taken
        // out those of the listed inputs.
        if (port == 0xFFFF) {
            const int index = silentPmtIndex(ps.pmt, number);
            if (index >= 0)
                (void)psi::UpdateMuxOutputPMT(psi::keys::Delete, out.programWriter(s), nullptr, nullptr, index, ps.pmtPids,
                                        ps.pmt);
        }
        (void)ReleaseOutputSlot(out, s);
    }
    // Runs from the last entry to the first, because a removal moves later entries down. With
    // entries 0 to 4, removing 3 puts 4 in its place, and 4 has been seen already.
    for (int e = out.emmCount(); e-- > 0;) {
        if (!inList(list, out.emm(e).inputPort))
            continue;
        // The node is made from the entry's bytes, so the CAT is edited before the entry is
        // removed.
        const psi::CATEditNode node{out.emmBytes(e), uint32_t(out.emm(e).inputPort)};
        // Removals: one that finds nothing to remove has nothing to do.
        (void)psi::EditMuxCAT(psi::keys::Delete, node, out.view(), {}, nullptr, ps.cat);
        (void)RemoveEmmEntry(out, e);
    }
    return BringInStepAfterCut(out, ps, sdtInStep, catInStep, inputCats);
}

} // namespace

std::optional<MuxParseSend> PrepareMuxParse(OldMuxTables &t, const QByteArray &list, const MuxOutputLoader &load,
                                            const MuxDialogs &dialogs)
{
    if (t.outputUnread) {
        InformUnreadOutput(dialogs, T::MuxOutputBlockName, 0);
        return std::nullopt;
    }
    constexpr unsigned Cat = MuxLoad::OutCat, Pmt = MuxLoad::OutPmt, Sdt = MuxLoad::OutSdt;
    // True when a used slot takes its program from a listed input; only then is the output PMT
    // loaded here, as only then is there one to delete.
    bool feeds = false;
    for (int s = 0; s < MaxPrograms; ++s)
        feeds = feeds || (t.output.used(s) && inList(list, t.output.inputPort(s)));
    if (feeds && load && !load(Cat | Pmt | Sdt))
        return std::nullopt;
    // An output without programs has nothing to take out, unless a step cut
    // short left its tables out of step with it: they go out in step.
    const bool rebuild = t.output.programCount() != 0 || !DerivedTablesInStep(t.output, t.outputPsi);
    if (rebuild && load && !load(Cat | Sdt))
        return std::nullopt;

    // Copied after both loads, so that the copies hold what was loaded. From here on only the
    // copies are edited, and a refusal leaves the window's output as it was.
    MuxOutputTable out = t.output;
    OutputPortPsi ps = t.outputPsi;
    // The PMTs go first, while the slots still give their program numbers; rebuildOutputSdtCat
    // releases those slots.
    for (int s = 0; s < MaxPrograms; ++s) {
        if (!out.used(s) || !inList(list, out.inputPort(s)))
            continue;
        // A PMT missing from a PMT array out of step with the table is not
        // looked for: the array is built from the table below.
        const int index = silentPmtIndex(ps.pmt, out.outputProgramNumber(s));
        // The deletion works on the PMTs and their PIDs together, so the index has to exist in
        // both lists.
        if (index >= 0 && std::size_t(index) < ps.pmtPids.size())
            (void)psi::UpdateMuxOutputPMT(psi::keys::Delete, out.programWriter(s), nullptr, nullptr, index, ps.pmtPids,
                                          ps.pmt);
    }

    MuxParseSend send;
    send.parseList = list;
    if (rebuild) {
        if (!rebuildOutputSdtCat(out, ps, list, LoadedInputCats(t.inputPsi))) {
            InformRefusal(dialogs, {QStringLiteral("CAT")});
            return std::nullopt;
        }
        if (ps.catLoaded) {
            if (!psi::BuildCATSection(ps.cat, send.cat)) {
                InformRefusal(dialogs, {QStringLiteral("CAT")});
                return std::nullopt;
            }
            send.changeMask |= SendBit::CAT;
        }
        if (ps.sdtLoaded) {
            send.changeMask |= SendBit::SDT;
            const Built sdt = buildChecked(ps.sdt, send.sdt, psi::BuildSDTSections, MuxSdtLimit, T::SDTSuffix, dialogs);
            if (sdt == Built::Refused)
                return std::nullopt;
            // A No to the length question does not stop the parse: the section bytes held so far
            // go out in place of the new ones, and the SDT bit stays set.
            if (sdt == Built::Declined)
                send.sdt = ps.sdtBytes;
        }
    }
    if (ps.pmtLoaded) {
        // PMTs that do not match the remaining slots are derived again from the table and the
        // loaded input PMTs. When that fails the user is told and nothing is sent.
        if (!PmtsInStep(out, ps.pmt)) {
            std::optional<PortPmts> inStep = PmtsFromTable(out, ps.pmt, LoadedInputPmts(t.inputPsi));
            if (!inStep) {
                dialogs.inform(T::OutputPortTitle + QStringLiteral("1"), T::PMTNOMatchWithProg, 1);
                return std::nullopt;
            }
            ps.pmt = std::move(inStep->pmt);
            ps.pmtPids = std::move(inStep->pids);
        }
        if (!psi::BuildPMTSections(ps.pmt, send.pmt)) {
            InformRefusal(dialogs, psi::PMTBuildRefusal(ps.pmt));
            return std::nullopt;
        }
        send.changeMask |= SendBit::PMT;
    }
    // Checked on the edited copy, so the PIDs of programs just taken out no longer count as owned.
    if (!CheckOutputPids(out, t.storedClashes, MuxOutputOwners(t)))
        return std::nullopt;
    send.outputBlock = MuxOutputBlockToSend(out, t.storedOutput);
    // The held bytes of each table that goes out are set to what is sent, so they agree once
    // TakeMuxParse has run.
    if (send.changeMask & SendBit::CAT)
        ps.catBytes = send.cat;
    if (send.changeMask & SendBit::PMT)
        ps.pmtBytes = send.pmt;
    if (send.changeMask & SendBit::SDT)
        ps.sdtBytes = send.sdt;
    // Moved last: the output block above was still made from this table.
    send.output = std::move(out);
    send.outputPsi = std::move(ps);
    return send;
}

// Takes only the two tables out of send. The fields MakeParseMuxArgs reads stay filled, so the
// arguments can be made before or after this call.
void TakeMuxParse(OldMuxTables &t, MuxParseSend &send)
{
    t.output = std::move(send.output);
    t.outputPsi = std::move(send.outputPsi);
}

OperationArgs MakeParseMuxArgs(const MuxParseSend &send)
{
    OperationArgs a;
    a.operation = T::ParseMux;
    // The places differ from those in MakeSetMuxProgArgs: the output block is table[1] here and
    // data[1] there, the CAT data[5] here and data[2] there.
    a.table[1] = send.outputBlock;
    a.data[5] = send.cat;
    a.table[2] = send.pmt;
    a.data[4] = send.sdt;
    a.data[3] = send.parseList;
    // The mask travels twice, as a signed value among the data and in changeMask itself; both have
    // to carry the same bits.
    a.data[2] = qint32(send.changeMask);
    a.changeMask = send.changeMask;
    return a;
}

} // namespace mux
