/*
 * Edits the programs of output port 0 and turns them into arguments for device operations. Adding
 * and removing work directly on the tables held in MuxScrData, reading missing tables through a
 * loader the caller supplies. The parse and the send work on copies instead: PrepareFamilyParse
 * hands its copy back to the caller, while PrepareProgramSend brings SDT, CAT and PMT in step with
 * the programs, builds the sections and the program block, and writes back only once every step
 * has passed. ReadEmmInputCats belongs before such a send, because the CAT step takes its data
 * from the input tables already held.
 */
#include "devices/muxscr/muxscrprograms.h"

#include "core/messages/sharedtexts.h"
#include "devices/mux/muxportpsi.h"
#include "devices/mux/outputpidcheck.h"
#include "devices/muxscr/muxscrca.h"
#include "devices/muxscr/muxscrprogramsderived.h"
#include "devices/muxscr/muxscrtexts.h"
#include "devices/muxscr/muxscrtrees.h"
#include "psi/cadescriptors.h"
#include "psi/sectionbuild.h"

#include <algorithm>
#include <memory>

namespace muxscr {

namespace T = MuxScrTexts;

namespace {

// Slack added to the output bitrate in OutputWillOverflow, so it has to be in the unit of that
// bitrate.
constexpr int OverflowMargin = 500;

} // namespace

// The shown port number is one-based: output port 0 of the tables is "1" in the title. An empty
// suffix gives the plain port title used when the PMTs do not match the programs.
QString OutputPortTitle(const QString &suffix) { return T::OutputPortTitle + QStringLiteral("1") + suffix; }

// Returning nullopt_t lets a caller tell the operator and leave in one return statement, whatever
// its optional holds.
std::nullopt_t RefuseSend(const SendDialogs &dialogs, const psi::TableRefusal &refusal)
{
    const psi::Message m = psi::RefusalMessage(refusal);
    dialogs.inform(m.title, m.text);
    return std::nullopt;
}

// The first number is the PCR band, the second the stream band. With encoder boards both are
// equal: port 2 gives 768 + 160 = 928, port 9 gives 1909, and every port from 10 on shares 4101.
// Without them the two drift apart: port 2 gives 1909 and 1859, port 4 gives 4601 and 4551.
mux::PidBands PidBandsFor(int p, bool encoderBoards)
{
    if (encoderBoards) {
        if (p <= 7)
            return {768 + 80 * p, 768 + 80 * p};
        if (p <= 9)
            return {1409 + 500 * (p - 8), 1409 + 500 * (p - 8)};
        return {4101, 4101};
    }
    if (p <= 0)
        return {768, 768};
    if (p <= 2)
        return {1409 + 500 * (p - 1), 1409 + 450 * (p - 1)};
    return {4101 + 500 * (p - 3), 4101 + 450 * (p - 3)};
}

mux::AssignReport AddSelected(MuxScrData &data, std::span<const mux::SelectedInputNode> selection,
                              bool encoderBoards, const mux::TableLoader &load, std::vector<uint16_t> *conflicts)
{
    return AddSelected(data, selection, encoderBoards, load, CaPidOwnersOf(data), conflicts);
}

mux::AssignReport AddSelected(MuxScrData &data, std::span<const mux::SelectedInputNode> selection,
                              bool encoderBoards, const mux::TableLoader &load, const mux::CaPidOwners &owners,
                              std::vector<uint16_t> *conflicts)
{
    // The view covers just the first MaxInputPorts input tables.
    const std::span<const mux::InputPortTable> inputs(data.tables->inputs.data(), MaxInputPorts);
    std::vector<mux::AddGroup> groups = mux::CollectAddItems(selection, inputs);
    static constexpr int Target[] = {0};
    // The output PCR PID follows the program's own PCR carrier whenever one
    // of its PIDs carries the PCR (not only the last): another program of
    // the port would otherwise lend a PCR PID this program may not carry.
    mux::AssignReport report = mux::AddItems(*data.tables, groups, Target, load,
                                             [encoderBoards](int port) { return PidBandsFor(port, encoderBoards); },
                                             owners);
    // Conflicting PIDs are appended, so a caller that reuses its vector must clear it first. The
    // same conflicts also stay in the returned report.
    if (conflicts)
        for (const mux::EmmConflict &c : report.emmConflicts)
            conflicts->push_back(c.pid);
    return report;
}

mux::AssignReport RemoveNodes(MuxScrData &data, std::span<const OutputNodeRef> nodes, const mux::TableLoader &load)
{
    std::vector<mux::RemoveItem> items;
    for (const OutputNodeRef &n : nodes) {
        // Nodes of other kinds are skipped without an error. The kept ones stay in the order
        // given, all for output port 0.
        if (n.kind == TreeNodeKind::Program)
            items.push_back({mux::RemoveItem::Kind::Program, 0, n.data});
        else if (n.kind == TreeNodeKind::Emm)
            items.push_back({mux::RemoveItem::Kind::Emm, 0, n.data});
    }
    return mux::RemoveItems(*data.tables, std::move(items), load);
}

QByteArray ParsePortList(std::span<const uint32_t> selectedStates, bool encoderBoards)
{
    QByteArray list;
    // Walking backwards puts the last selected port first. States with low digits 9, 2, 8 in
    // selection order give the list 8, 2, 9, or 8, 9 with encoder boards.
    for (auto it = selectedStates.rbegin(); it != selectedStates.rend(); ++it) {
        // The port number sits in the low four bits of the node state; the bits above must be
        // masked off.
        const int port = int(*it & 0x0F);
        if (!encoderBoards || port >= 8)
            list.append(char(port));
    }
    return list;
}

bool PrepareFamilyParse(MuxScrData &data, const QByteArray &ports, const mux::ParseLoaders &loaders,
                        const mux::CaPidOwners &held, mux::ParseData &parse, std::unique_ptr<mux::NewMuxTables> &parsed)
{
    if (data.outputUnread)
        return false;
    // The loads fill the window's tables; the copy follows each of them, as
    // the parse copies nothing before its loads are done.
    auto work = std::make_unique<mux::NewMuxTables>(*data.tables);
    // Wraps a loader so that each successful load refreshes the whole copy. Assigning into *work
    // keeps the object's address, so the reference PrepareParse holds stays valid, but changes
    // made to the copy before a load are lost. A failed load leaves the copy as it was.
    const auto following = [&data, &work](const std::function<bool(int)> &load) {
        return [&data, &work, load](int port) {
            if (!load(port))
                return false;
            *work = *data.tables;
            return true;
        };
    };
    const mux::ParseLoaders loadAndCopy{following(loaders.outputTables), following(loaders.sdtAndCat)};
    // A program without an input port (0xFFFF) leaves its slot but keeps its
    // place in the program count, as its PMT stays: dropping the count
    // would make every such parse stop at "PMTNOMatchWithProg".
    if (!mux::PrepareParse(*work, ports, 1, loadAndCopy, parse, held))
        return false;
    // With programs left, a loaded SDT is always built and asked about: no
    // SDT bit then means the operator kept the bytes held before.
    const mux::OutputPortPsi &ps = work->outputPsi[0];
    if (ps.sdtLoaded && work->outputs[0].usedCount() > 0 && !(parse.changeMask & mux::SendBit::SDT)) {
        parse.changeMask |= mux::SendBit::SDT;
        if (parse.outputSdt.isEmpty())
            parse.outputSdt << QByteArray();
        // Index 0 exists here because the line before adds an empty entry when the list has none.
        parse.outputSdt[0] = ps.sdtBytes;
    }
    // The caller's pointer is set on success only; after a false return it still holds what it
    // held before. Tables loaded on the way remain in the window's data either way.
    parsed = std::move(work);
    return true;
}

OperationArgs MakeParseArgs(const mux::ParseData &d)
{
    OperationArgs a;
    a.operation = T::ParseMuxScr;
    a.data[2] = qint32(d.changeMask);
    a.data[3] = d.parseList;
    // value(0) yields an empty entry when the parse produced none for the port, where plain
    // indexing would run past the end of the list.
    a.data[4] = d.outputSdt.value(0);
    a.data[5] = d.outputCat.value(0);
    a.table[1] = d.outputBlocks.value(0);
    a.table[2] = d.outputPmt.value(0);
    a.changeMask = d.changeMask;
    return a;
}

std::optional<OutputSections> BuildOutputSections(mux::OutputPortPsi &held, const mux::OutputTSTable &out,
                                                 const mux::InputPmtsOf &inputPmts, const SendDialogs &dialogs,
                                                 const PmtPreparation &preparePmt)
{
    OutputSections s;
    // All changes go to this copy, so each early return below leaves the caller's tables
    // untouched.
    mux::OutputPortPsi ps = held;
    const auto refuse = [&dialogs](const psi::TableRefusal &refusal) { return RefuseSend(dialogs, refusal); };
    // SDT and NIT: a length above the limit is asked about.
    const auto tooLong = [&dialogs](const QByteArray &bytes, int limit, const QString &suffix) {
        // A size equal to the limit passes without a question; the operator is asked from one byte
        // above it.
        return bytes.size() > limit && !dialogs.confirm(OutputPortTitle(suffix), mux::LengthLimitQuestion(limit));
    };
    if (ps.pmtLoaded) {
        if (!mux::PmtsInStep(out, ps.pmt)) {
            std::optional<mux::PortPmts> inStep = mux::PmtsFromTable(out, ps.pmt, inputPmts);
            if (!inStep) {
                dialogs.inform(OutputPortTitle(QString()), T::PMTNOMatchWithProg);
                return std::nullopt;
            }
            // The PMTs and their PIDs are replaced together, since they describe the same
            // programs.
            ps.pmt = std::move(inStep->pmt);
            ps.pmtPids = std::move(inStep->pids);
        }
        // The preparation may change the CAT as well as the PMT, so it must run before either is
        // built. It does not run at all when the PMT is not loaded, and the CAT is then built as
        // it stands.
        if (preparePmt)
            if (const std::optional<psi::TableRefusal> refusal = preparePmt(ps))
                return refuse(*refusal);
        if (!psi::BuildPMTSectionsForTable(ps.pmt, psi::bytesOf(out.bytes()), s.pmt))
            return refuse(psi::PMTBuildRefusal(ps.pmt));
        s.mask |= mux::SendBit::PMT;
    }
    if (ps.catLoaded) {
        if (!psi::BuildCATSection(ps.cat, s.cat))
            return refuse({QStringLiteral("CAT")});
        s.mask |= mux::SendBit::CAT;
    }
    if (ps.sdtLoaded) {
        if (!psi::BuildSDTSections(ps.sdt, s.sdt))
            return refuse({QStringLiteral("SDT")});
        if (tooLong(s.sdt, mux::MuxSdtLimit, T::SDTSuffix))
            return std::nullopt;
        s.mask |= mux::SendBit::SDT;
    }
    if (ps.nitLoaded) {
        if (!psi::BuildNITSections(ps.nit, s.nit))
            return refuse({QStringLiteral("NIT")});
        if (tooLong(s.nit, mux::MuxNitLimit, T::NITSuffix))
            return std::nullopt;
        s.mask |= mux::SendBit::NIT;
    }
    held = std::move(ps);
    return s;
}

std::optional<OperationArgs> PrepareProgramSend(MuxScrData &data, bool fromBackup, bool encoderBoards,
                                                const SendDialogs &dialogs, bool caDescriptors,
                                                const std::optional<mux::CarriedTables> &carries)
{
    // An empty table in place of the device's would replace its programs.
    if (data.outputUnread) {
        dialogs.inform(dialogs.deviceName, mux::UnreadOutputText(data.outputBlockName, 0));
        return std::nullopt;
    }
    if (!SendPidsClear(data.output(), data.tables->storedClashes[0],
                       carries ? CaPidOwnersOf(data, *carries) : CaPidOwnersOf(data)))
        return std::nullopt;
    // Copies of the output tables: the steps below edit them, and the window's own are replaced
    // only at the end.
    mux::OutputPortPsi ps = data.outputPsi();
    mux::OutputTSTable out = data.output();
    const psi::TMuxScrParam param(psi::bytesOf(data.param));
    // The SDT and the EMM entries' CAT descriptors follow the programs sent,
    // whatever a step cut short left in them.
    std::vector<uint16_t> channelEmms;
    // Without CA descriptors the loop condition is false at once and the list stays empty. PIDs
    // are cut to 13 bits to compare with those sent: 8200 becomes 8. A used channel without an EMM
    // PID adds 0.
    for (std::size_t c = 0; caDescriptors && c < data.channelUse.size(); ++c)
        if (data.channelUse[c])
            channelEmms.push_back(param.emmPid(c).value_or(0) & 0x1FFF);
    const mux::OutputTSTable device = DeviceOutputTable(data);
    const mux::OutputTableImage *const known[] = {&device};
    const ConsoleNumbers own =
        ConsoleNumbersOf(std::span<const mux::InputPortTable>(data.tables->inputs.data(), MaxInputPorts), known);
    if (!ServicesInStep(ps, out, own))
        return RefuseSend(dialogs, {QStringLiteral("SDT")});
    if (!EmmDescriptorsInStep(ps, out, std::span<const mux::InputPortPsi>(data.tables->inputPsi.data(), MaxInputPorts),
                              own, channelEmms))
        return RefuseSend(dialogs, {QStringLiteral("CAT")});
    const auto putCADescriptors = [&data, &out, &param](mux::OutputPortPsi &p) -> std::optional<psi::TableRefusal> {
        // Section 0 is always made.
        if (p.cat.empty())
            (void)psi::InitDeviceSection(p.cat, 0x01, 0);
        ScramblingDescriptorsInStep(p, out, param, data.channelUse);
        psi::TableRefusal refusal;
        // Needs the CAT section ensured above, because front() on an empty container is undefined.
        if (!psi::ApplyMuxScrCADescriptors(u"All", param, out.view(), p.pmt, p.cat.front(), data.channelUse,
                                           &refusal))
            return refusal;
        return std::nullopt;
    };
    const std::optional<OutputSections> sections =
        BuildOutputSections(ps, out, mux::LoadedInputPmts(data.tables->inputPsi), dialogs,
                            caDescriptors ? PmtPreparation(putCADescriptors) : nullptr);
    if (!sections)
        return std::nullopt;
    quint32 mask = sections->mask;
    const QByteArray &pmtBytes = sections->pmt, &catBytes = sections->cat, &sdtBytes = sections->sdt,
                     &nitBytes = sections->nit;
    // Built after the sections, from the table the steps above worked on.
    const std::optional<QByteArray> built = mux::OutputBlockToSend(out, data.storedOutput, mux::BuildOutputBlock);
    if (!built) {
        dialogs.inform(mux::OutputBlockRefusalTitle(0), mux::OutputBlockRefusalText());
        return std::nullopt;
    }
    const QByteArray &block = *built;

    OperationArgs a;
    a.operation = T::SetMuxScrProg;
    a.data[1] = block;
    a.data[2] = catBytes;
    a.data[3] = pmtBytes;
    a.table[1] = sdtBytes;
    a.table[2] = nitBytes;
    QList<QByteArray> inputCats, inputPmts;
    for (int k = 0; k < MaxInputPorts; ++k) {
        // One entry per input port, empty or not, so the position in each list is the port number.
        inputCats << data.tables->inputPsi[std::size_t(k)].catBytes;
        inputPmts << data.tables->inputPsi[std::size_t(k)].pmtBytes;
    }
    a.table[3] = inputCats;
    a.table[4] = inputPmts;
    if (fromBackup) {
        // Neither word overlaps the section bits 1, 2, 4 and 8 already in the mask: 0x7000 covers
        // bits 12 to 14 and 0x3FF0 bits 4 to 13.
        mask |= data.heldInputBits(encoderBoards ? 0x7000u : 0x3FF0u);
        a.table[7] = data.rawInput.left(data.rawInputLength);
    }
    a.changeMask = mask;

    // Everything passed: the window keeps the sections and blocks it sends.
    ps.pmtBytes = pmtBytes.isEmpty() ? ps.pmtBytes : pmtBytes;
    // An empty result means the table was not built for this send, so the bytes held before are
    // kept.
    ps.catBytes = catBytes.isEmpty() ? ps.catBytes : catBytes;
    ps.sdtBytes = sdtBytes.isEmpty() ? ps.sdtBytes : sdtBytes;
    ps.nitBytes = nitBytes.isEmpty() ? ps.nitBytes : nitBytes;
    // Nothing after this point can refuse, so tables, block and mask change together.
    data.outputPsi() = std::move(ps);
    data.output() = std::move(out);
    data.outputBlock = block;
    data.changeMask = mask;
    return a;
}

bool ReadEmmInputCats(const MuxScrData &data, bool encoderBoards, const std::function<bool(int inputPort)> &readCat)
{
    // Ports whose tables cannot be read are passed over and do not count as failures. The first
    // failed read ends the loop, and later ports stay unread.
    for (const int port : EmmInputCatsUnread(data.outputPsi(), data.output(), data.tables->inputPsi))
        if (InputTablesReadable(port, encoderBoards) && !readCat(port))
            return false;
    return true;
}

bool OutputWillOverflow(const MuxScrData &data)
{
    const mux::OutputTSTable &out = data.output();
    if (out.usedCount() == 0 && out.emmCount() == 0)
        return false;
    // The bitrate is widened before the margin is added, so the sum cannot wrap at 32 bits. The
    // limit itself still passes: with an output bitrate of 38000, a sum of 38500 is accepted and
    // 38501 overflows.
    return OutputBitrateSum(data) > quint64(data.outputBitrate()) + OverflowMargin;
}

OperationArgs MakeStartArgs()
{
    OperationArgs a;
    a.operation = T::StartMuxScr;
    return a;
}

} // namespace muxscr
