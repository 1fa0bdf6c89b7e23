/*
 * Keeps an output port's PMT, CAT and SDT in agreement with its program table and turns them, with
 * the NIT, into sections to send. BuildPortPsiSections leaves the held tables alone: corrected
 * copies travel in its result, and TakeSentTable moves them into the held state one table at a
 * time. For a parse, ParseSetOrder lays out the steps, FailedParseTable finds the table at which
 * they stopped, and PutTableBack restores a table from an earlier copy.
 */
#include "devices/mux/muxportpsi.h"

#include "devices/mux/muxcommontexts.h"
#include "psi/outputderivation.h"
#include "psi/sectionbuild.h"

#include <algorithm>
#include <vector>

namespace mux {

namespace T = MuxCommonTexts;

QString LengthLimitQuestion(int limit)
{
    return T::ExceedLengthLimit + QString::number(limit) + QStringLiteral("\r\n") + T::ConfirmDataLost;
}

void InformRefusal(const MuxDialogs &dialogs, const psi::TableRefusal &refusal)
{
    const psi::Message m = psi::RefusalMessage(refusal);
    dialogs.inform(m.title, m.text, 0);
}

namespace {

// The first PMT of `number` that `given` has not handed out; -1 when none.
int freePmtOf(const psi::PMTArray &pmts, uint16_t number, const std::vector<bool> &given)
{
    // The marks run parallel to the PMTs, so both lists must have the same length.
    for (std::size_t i = 0; i < pmts.size(); ++i)
        if (!given[i] && pmts[i].header.idField() == number)
            return int(i);
    return -1;
}

} // namespace

bool PmtsInStep(const OutputTableImage &table, const psi::PMTArray &pmts)
{
    if (int(pmts.size()) != table.programCount())
        return false;
    // Nothing is marked as handed out, so each used slot searches the whole list and the order of
    // the PMTs does not matter.
    const std::vector<bool> none(pmts.size(), false);
    for (int s = 0; s < MaxPrograms; ++s)
        if (table.used(s) && freePmtOf(pmts, table.outputProgramNumber(s), none) < 0)
            return false;
    return true;
}

bool DerivedTablesInStep(const OutputTableImage &table, const OutputPortPsi &ps)
{
    // A table that is not loaded counts as in step. The NIT is not compared, as it is not derived
    // from the programs here.
    return (!ps.pmtLoaded || PmtsInStep(table, ps.pmt)) && (!ps.sdtLoaded || psi::OutputSDTInStep(table.view(), ps.sdt))
        && (!ps.catLoaded || psi::OutputCATInStep(table.view(), ps.cat));
}

bool BringInStepAfterCut(const OutputTableImage &table, OutputPortPsi &ps, bool sdtWasInStep, bool catWasInStep,
                         const psi::InputCatLookup &inputCats)
{
    // An SDT whose derived services do not fit stays as the removals left
    // it: the parse goes out, and the next Apply refuses the SDT by name.
    if (ps.sdtLoaded && !sdtWasInStep) {
        // Worked on as a copy, so a failed attempt leaves the held SDT as it was.
        psi::SDTArray sdt = ps.sdt;
        if (psi::BringOutputSDTInStep(table.view(), sdt))
            ps.sdt = std::move(sdt);
    }
    // The CAT is changed in place, and its failure is the only one the caller hears of.
    return !ps.catLoaded || catWasInStep || psi::BringOutputCATInStep(table.view(), inputCats, ps.cat);
}

std::vector<int> FeedingInputs(const OutputTableImage &table)
{
    std::vector<int> inputs;
    // Keeps the first occurrence of each port and drops 0xFF and above. Programs on ports 2, 0, 2
    // and an EMM on port 1 give 2, 0, 1.
    const auto note = [&inputs](int port) {
        if (port < 0xFF && std::find(inputs.begin(), inputs.end(), port) == inputs.end())
            inputs.push_back(port);
    };
    for (int s = 0; s < MaxPrograms; ++s)
        if (table.used(s))
            note(table.inputPort(s));
    for (int e = 0; e < table.emmCount(); ++e)
        note(table.emm(e).inputPort);
    return inputs;
}

std::optional<PortPmts> PmtsFromTable(OutputTableImage table, const psi::PMTArray &held, const InputPmtsOf &inputPmts)
{
    PortPmts built;
    std::vector<bool> given(held.size(), false);
    for (int s = 0; s < MaxPrograms; ++s) {
        if (!table.used(s))
            continue;
        // Marking a PMT as given lets two slots with the same program number take two different
        // PMTs.
        const int index = freePmtOf(held, table.outputProgramNumber(s), given);
        if (index >= 0) {
            given[std::size_t(index)] = true;
            built.pmt.push_back(held[std::size_t(index)]);
            // Pushed together with the PMT, since the two lists are matched by position; the PID
            // comes from the table, not from the held state.
            built.pids.push_back(table.pmtPid(s));
            continue;
        }
        const psi::PMTArray *input = inputPmts ? inputPmts(table.inputPort(s)) : nullptr;
        // The writer needs a changeable table, which is why the table is taken by value: the
        // caller's own stays untouched. One failure discards the whole set.
        if (!psi::UpdateOutputPMT(psi::keys::Add, table.programWriter(s), input, nullptr, 0, built.pids, built.pmt))
            return std::nullopt;
    }
    return built;
}

std::optional<PortPsiSections> BuildPortPsiSections(const OutputPortPsi &ps, const OutputTableImage &table,
                                                    const InputPmtsOf &inputPmts, const QString &portName,
                                                    const MuxDialogs &dialogs, const psi::InputCatLookup &inputCats)
{
    PortPsiSections s;
    const auto refused = [&](const psi::TableRefusal &refusal) {
        InformRefusal(dialogs, refusal);
        return std::nullopt;
    };
    // SDT and NIT: built, then a length above the limit asked about.
    const auto built = [&](bool ok, const QByteArray &bytes, int limit, const QString &suffix) {
        if (!ok) {
            InformRefusal(dialogs, {suffix.trimmed()});
            return false;
        }
        // A length equal to the limit passes without a question; above it, the operator's answer
        // decides.
        return bytes.size() <= limit || dialogs.confirm(portName + suffix, LengthLimitQuestion(limit));
    };
    if (ps.pmtLoaded) {
        if (!PmtsInStep(table, ps.pmt)) {
            s.pmtInStep = PmtsFromTable(table, ps.pmt, inputPmts);
            if (!s.pmtInStep) {
                dialogs.inform(portName, T::PMTNOMatchWithProg, 1);
                return std::nullopt;
            }
        }
        // From here on the corrected set, if there is one, stands in for the held PMTs, also when
        // a refusal is worded.
        const psi::PMTArray &pmt = s.pmtInStep ? s.pmtInStep->pmt : ps.pmt;
        if (!psi::BuildPMTSections(pmt, s.pmt))
            return refused(psi::PMTBuildRefusal(pmt));
        s.changeMask |= SendBit::PMT;
    }
    if (ps.catLoaded) {
        if (!psi::OutputCATInStep(table.view(), ps.cat)) {
            s.catInStep = ps.cat;
            if (!psi::BringOutputCATInStep(table.view(), inputCats, *s.catInStep))
                return refused({QStringLiteral("CAT")});
        }
        if (!psi::BuildCATSection(s.catInStep ? *s.catInStep : ps.cat, s.cat))
            return refused({QStringLiteral("CAT")});
        // Set only after the section is built, so the mask names just the tables that have bytes
        // to send.
        s.changeMask |= SendBit::CAT;
    }
    if (ps.sdtLoaded) {
        if (!psi::OutputSDTInStep(table.view(), ps.sdt)) {
            s.sdtInStep = ps.sdt;
            if (!psi::BringOutputSDTInStep(table.view(), *s.sdtInStep)) {
                InformRefusal(dialogs, {T::SDTSuffix.trimmed()});
                return std::nullopt;
            }
        }
        const psi::SDTArray &sdt = s.sdtInStep ? *s.sdtInStep : ps.sdt;
        if (!built(psi::BuildSDTSections(sdt, s.sdt), s.sdt, MuxSdtLimit, T::SDTSuffix))
            return std::nullopt;
        s.changeMask |= SendBit::SDT;
    }
    if (ps.nitLoaded) {
        if (!built(psi::BuildNITSections(ps.nit, s.nit), s.nit, MuxNitLimit, T::NITSuffix))
            return std::nullopt;
        s.changeMask |= SendBit::NIT;
    }
    return s;
}

void ForgetOutputTables(OutputPortPsi &ps, quint32 sendBits)
{
    // The bits are tested singly, so one call can forget several tables.
    if (sendBits & SendBit::CAT) {
        ps.cat.clear();
        ps.catBytes.clear();
        ps.catLoaded = false;
    }
    if (sendBits & SendBit::PMT) {
        ps.pmt.clear();
        ps.pmtPids.clear();
        ps.pmtBytes.clear();
        ps.pmtLoaded = false;
    }
    if (sendBits & SendBit::SDT) {
        ps.sdt.clear();
        ps.sdtBytes.clear();
        ps.sdtLoaded = false;
    }
    if (sendBits & SendBit::NIT) {
        ps.nit.clear();
        ps.nitBytes.clear();
        ps.nitLoaded = false;
    }
}

std::vector<ParseSet> ParseSetOrder(int ports, quint32 changeMask)
{
    std::vector<ParseSet> order;
    for (int p = 0; p < ports; ++p)
        order.push_back({p, 0});
    // Each port owns four bits of the mask, so at most eight ports fit in 32 bits. With two ports
    // and only port 1's CAT bit set, the order is {0, 0}, {1, 0}, {1, CAT}.
    for (int p = 0; p < ports; ++p)
        for (const quint32 bit : {SendBit::CAT, SendBit::PMT, SendBit::SDT})
            if (changeMask & (bit << (4 * p)))
                order.push_back({p, bit});
    return order;
}

std::optional<ParseSet> FailedParseTable(const std::vector<ParseSet> &order, qsizetype taken)
{
    // The count of steps taken is also the index of the first one not taken. In that example 2
    // gives port 1's CAT, while 1 gives a step without a table and 3 means all went through, so
    // both return nothing.
    if (taken < 0 || std::size_t(taken) >= order.size() || order[std::size_t(taken)].bit == 0)
        return std::nullopt;
    return order[std::size_t(taken)];
}

void InformUnreadOutput(const MuxDialogs &dialogs, const QString &blockName, int port)
{
    dialogs.inform(dialogs.deviceName, UnreadOutputText(blockName, port), 2);
}

void PutTableBack(OutputPortPsi &psi, const OutputPortPsi &was, quint32 bit)
{
    // Expects a single CAT, PMT or SDT bit: any other value would land in the SDT branch. The
    // loaded flags are not restored.
    if (bit == SendBit::CAT) {
        psi.cat = was.cat;
        psi.catBytes = was.catBytes;
    } else if (bit == SendBit::PMT) {
        psi.pmt = was.pmt;
        psi.pmtPids = was.pmtPids;
        psi.pmtBytes = was.pmtBytes;
    } else {
        psi.sdt = was.sdt;
        psi.sdtBytes = was.sdtBytes;
    }
}

void TakeSentTable(OutputPortPsi &ps, quint32 bit, const QByteArray &section, const PortPsiSections &built)
{
    // Compared for equality, so a combination of bits matches nothing. The parsed table is
    // replaced only if a corrected copy was built; otherwise the held one already matches the
    // bytes.
    if (bit == SendBit::CAT) {
        ps.catBytes = section;
        if (built.catInStep)
            ps.cat = *built.catInStep;
    } else if (bit == SendBit::PMT) {
        ps.pmtBytes = section;
        if (built.pmtInStep) {
            ps.pmt = built.pmtInStep->pmt;
            ps.pmtPids = built.pmtInStep->pids;
        }
    } else if (bit == SendBit::SDT) {
        ps.sdtBytes = section;
        if (built.sdtInStep)
            ps.sdt = *built.sdtInStep;
    } else if (bit == SendBit::NIT) {
        // The NIT has no corrected copy, so only its bytes are taken.
        ps.nitBytes = section;
    }
}

} // namespace mux
