#include "devices/mux/newmuxparse.h"

#include "core/messages/mainmessages.h"
#include "devices/mux/muxportpsi.h"
#include "devices/mux/muxtexts.h"
#include "devices/mux/newmuxpagetexts.h"
#include "devices/mux/outputassignment.h"
#include "devices/mux/outputpidcheck.h"
#include "psi/outputderivation.h"
#include "psi/sectionbuild.h"

#include <algorithm>
#include <memory>

namespace mux {

namespace {

namespace T = NewMuxTexts;

constexpr uint16_t NoInputPort = 0xFFFF;
constexpr uint16_t NullPid = 8191;

bool listed(const QByteArray &list, int inputPort)
{
    return inputPort >= 0 && inputPort < 256 && list.contains(char(inputPort));
}

// The programs and EMM entries of the listed inputs leave port p's SDT and
// CAT and their slots. A program without an input port leaves the SDT and
// its slot but keeps its PMT and its place in the program count.
// Tables a step cut short left out of step with the table are then brought
// in step with it (false when the CAT has no room).
[[nodiscard]] bool rebuildOutputSdtCat(OutputTSTable &out, OutputPortPsi &ps, const QByteArray &list,
                                       const psi::InputCatLookup &inputCats)
{
    const bool sdtInStep = psi::OutputSDTInStep(out.view(), ps.sdt);
    const bool catInStep = psi::OutputCATInStep(out.view(), ps.cat);
    for (int s = 0; s < MaxPrograms; ++s) {
        if (!out.used(s))
            continue;
        const uint16_t port = out.inputPort(s);
        if (port != NoInputPort && !listed(list, port))
            continue;
        // Removals: one that finds nothing to remove has nothing to do.
        (void)psi::UpdateOutputSDT(psi::keys::Delete, out.program(s), out.outputProgramNumber(s), ps.sdt, out.view());
        if (port == NoInputPort)
            out.setUsed(s, false);
        else
            (void)ReleaseOutputSlot(out, s);
    }
    // EMM entries of the listed inputs keep their places with the null PID;
    // only null entries at the end leave the count, so no other entry is lost.
    for (int h = 0; h < out.emmCount(); ++h) {
        if (!listed(list, out.emm(h).inputPort))
            continue;
        const psi::CATEditNode node{out.emmBytes(h), 0};
        // Removals: one that finds nothing to remove has nothing to do.
        (void)psi::EditOutputCAT(psi::keys::Delete, node, out.view(), {}, nullptr, ps.cat);
        OutputEmmEntry entry = out.emm(h);
        entry.outputEmmPid = NullPid;
        out.setEmm(h, entry);
    }
    int count = out.emmCount();
    while (count > 0 && (out.emm(count - 1).outputEmmPid & 0x1FFF) == NullPid)
        --count;
    out.setEmmCount(count);
    return BringInStepAfterCut(out, ps, sdtInStep, catInStep, inputCats);
}

// The first PMT of `number`, without a word when there is none.
int pmtIndexOf(const psi::PMTArray &pmts, uint16_t number)
{
    for (std::size_t i = 0; i < pmts.size(); ++i)
        if (pmts[i].header.idField() == number)
            return int(i);
    return -1;
}

// Tells the operator which table of the parse could not be built; false.
bool refuse(const QString &table, std::optional<uint16_t> programNumber = std::nullopt)
{
    ShowPsiMessage(psi::RefusalMessage({table, programNumber, false}));
    return false;
}

// The CAT and SDT sections of every port whose tables are loaded. An
// oversized SDT that the operator does not confirm ends the check: it and
// the later ports' tables are not sent. False (after the message) when a
// section could not be built.
bool checkSdtSize(const NewMuxTables &tables, int outputCount, ParseData &data)
{
    for (int p = 0; p < outputCount; ++p) {
        const OutputPortPsi &ps = tables.outputPsi[std::size_t(p)];
        if (ps.catLoaded) {
            if (!psi::BuildCATSection(ps.cat, data.outputCat[p]))
                return refuse(QStringLiteral("CAT"));
            data.changeMask |= 1u << (4 * p);
        }
        if (!ps.sdtLoaded)
            continue;
        QByteArray sdt;
        if (!psi::BuildSDTSections(ps.sdt, sdt))
            return refuse(QStringLiteral("SDT"));
        if (sdt.size() > MuxSdtLimit
            && ShowMainMessage(T::OutputPortTitle + QString::number(p + 1) + T::SDTSuffix,
                               LengthLimitQuestion(MuxSdtLimit), 0, 1, 1)
                != ResultYes)
            return true;
        data.changeMask |= 1u << (4 * p + 2);
        data.outputSdt[p] = sdt;
    }
    return true;
}

} // namespace

QByteArray ParseListOf(std::span<const uint32_t> selectedTags)
{
    QByteArray list;
    for (auto it = selectedTags.rbegin(); it != selectedTags.rend(); ++it)
        list.append(char(*it & 0x0F));
    return list;
}

bool PrepareParse(NewMuxTables &tables, const QByteArray &parseList, int outputCount, const ParseLoaders &load,
                  ParseData &data, const CaPidOwners &carried)
{
    if (!PrepareParseOnCopy(tables, parseList, outputCount, load, data, carried))
        return false;
    tables = std::move(*data.parsedTables);
    data.parsedTables.reset();
    return true;
}

bool PrepareParseOnCopy(NewMuxTables &tables, const QByteArray &parseList, int outputCount, const ParseLoaders &load,
                        ParseData &data, const CaPidOwners &carried)
{
    outputCount = std::clamp(outputCount, 0, NewMuxOutputPorts);
    // The window refuses a parse over a port whose table did not read.
    for (int p = 0; p < outputCount; ++p)
        if (tables.outputUnread[std::size_t(p)])
            return false;
    // Everything the parse reads is loaded before anything changes.
    for (int p = 0; p < outputCount; ++p) {
        const OutputTSTable &out = tables.outputs[std::size_t(p)];
        bool fed = false;
        for (int s = 0; s < MaxPrograms && !fed; ++s)
            fed = out.used(s) && listed(parseList, out.inputPort(s));
        if (fed && !load.outputTables(p))
            return false;
        // An output without programs has nothing to take out, unless a step
        // cut short left its tables out of step with it: they go out in step.
        if ((out.usedCount() > 0 || !DerivedTablesInStep(out, tables.outputPsi[std::size_t(p)])) && !load.sdtAndCat(p))
            return false;
    }

    auto work = std::make_shared<NewMuxTables>(tables);
    ParseData d;
    d.parseList = parseList;
    bool anyPrograms = false;
    for (int p = 0; p < outputCount; ++p) {
        OutputTSTable &out = work->outputs[std::size_t(p)];
        OutputPortPsi &ps = work->outputPsi[std::size_t(p)];
        for (int s = 0; s < MaxPrograms; ++s) {
            if (!out.used(s) || !listed(parseList, out.inputPort(s)))
                continue;
            // A PMT missing from a PMT array out of step with the table is
            // not looked for: the array is built from the table below.
            const int index = pmtIndexOf(ps.pmt, out.outputProgramNumber(s));
            if (index >= 0 && std::size_t(index) < ps.pmtPids.size())
                (void)psi::UpdateOutputPMT(psi::keys::Delete, out.programWriter(s), nullptr, nullptr, index, ps.pmtPids,
                                           ps.pmt);
        }
        // Every output port that still has programs gives up the parsed
        // inputs' programs, ports 3 and 4 too: their PMTs were just taken
        // out, and slots left behind would no longer match them.
        if (out.usedCount() > 0 || !DerivedTablesInStep(out, ps)) {
            anyPrograms = true;
            if (!rebuildOutputSdtCat(out, ps, parseList, LoadedInputCats(work->inputPsi)))
                return refuse(QStringLiteral("CAT"));
        }
    }
    for (int p = 0; p < outputCount; ++p) {
        d.outputCat << QByteArray();
        d.outputSdt << QByteArray();
        d.outputPmt << QByteArray();
    }
    if (anyPrograms && !checkSdtSize(*work, outputCount, d))
        return false;
    for (int p = 0; p < outputCount; ++p) {
        OutputTSTable &out = work->outputs[std::size_t(p)];
        OutputPortPsi &ps = work->outputPsi[std::size_t(p)];
        if (ps.pmtLoaded) {
            if (!PmtsInStep(out, ps.pmt)) {
                std::optional<PortPmts> inStep = PmtsFromTable(out, ps.pmt, LoadedInputPmts(work->inputPsi));
                if (!inStep) {
                    ShowMainMessage(T::OutputPortTitle + QString::number(p + 1), T::PMTNOMatchWithProg, 0, 2, 1);
                    return false;
                }
                ps.pmt = std::move(inStep->pmt);
                ps.pmtPids = std::move(inStep->pids);
            }
            if (!psi::BuildPMTSections(ps.pmt, d.outputPmt[p])) {
                ShowPsiMessage(psi::RefusalMessage(psi::PMTBuildRefusal(ps.pmt)));
                return false;
            }
            d.changeMask |= 1u << (4 * p + 1);
        }
        const std::optional<QByteArray> block =
            OutputBlockToSend(out, work->storedOutputs[std::size_t(p)], BuildOutputBlock);
        if (!block) {
            ShowMainMessage(OutputBlockRefusalTitle(p), OutputBlockRefusalText(), 0, 2, 0);
            return false;
        }
        if (!CheckOutputPids(out, work->storedClashes[std::size_t(p)], carried.atPort(p)))
            return false;
        d.outputBlocks << *block;
    }
    d.parsedTables = std::move(work);
    data = std::move(d);
    return true;
}

OperationArgs MakeParseNewMuxArgs(const ParseData &d)
{
    OperationArgs a;
    a.operation = NewMuxPageTexts::ParseNewMux;
    a.data[2] = qint32(d.changeMask);
    a.data[3] = d.parseList;
    a.data[4] = d.outputSdt;
    a.data[5] = d.outputCat;
    a.table[1] = d.outputBlocks;
    a.table[2] = d.outputPmt;
    a.changeMask = d.changeMask;
    return a;
}

} // namespace mux
