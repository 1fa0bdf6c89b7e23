/*
 * Loads PSI tables from a device into the caller's array and sends finished section buffers. A
 * load loops: one library call, then on refusal a question, where Yes repeats the call. Once bytes
 * arrive, the buffer is cut to the received length, the block name's ending picks the table kind,
 * and the array is sized before the parser fills it. Output and input loads share that preparation
 * with different sizing rules, while scrambler loads go straight to a parser of their own. A
 * per-thread counter decides whether a refused output read also ends the progress display.
 */
#include "core/operations/psitransfer.h"

#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/network/netbridge.h"
#include "core/operations/sendsequences.h"
#include "psi/recordviews.h"
#include "psi/sdtotherset.h"
#include "psi/sectionparse.h"

#include <algorithm>
#include <optional>

namespace {

using psi::PSIParseKind;

const QString LoadOp = QStringLiteral("Load");
// A buffer handed over empty gets this much room: the library must always be
// told a real capacity.
constexpr int DefaultCapacity = 65534;

bool endsWith(const QString &s, const char *suffix) { return s.endsWith(QLatin1String(suffix)); }

// Only the ending counts, so "NewMuxOutputSDT" gives SDT. A name ending in "OtherSDT" matches SDT
// as well, so a caller that treats it differently must test isOtherSDT first.
std::optional<PSIParseKind> kindOf(const QString &block)
{
    if (endsWith(block, "PAT"))
        return PSIParseKind::PAT;
    if (endsWith(block, "SDT"))
        return PSIParseKind::SDT;
    if (endsWith(block, "NIT"))
        return PSIParseKind::NIT;
    if (endsWith(block, "CAT"))
        return PSIParseKind::CAT;
    if (endsWith(block, "PMT"))
        return PSIParseKind::MuxPMT;
    return std::nullopt;
}

bool isOtherSDT(const QString &block) { return endsWith(block, "OtherSDT"); }

// One Load with the caller's buffer; the received count (clamped to the
// buffer), or nullopt when the library refused or the operation was stopped.
std::optional<qint32> loadOnce(const QString &block, const TDevicenode &node, QByteArray &buffer,
                               std::optional<qint32> port, const StopFlag &stop)
{
    // A stop and a refusal look the same to the caller: both come back as nullopt.
    if (IsStopped(stop))
        return std::nullopt;
    if (buffer.isEmpty())
        buffer = QByteArray(DefaultCapacity, '\0');
    // The cell works both ways: capacity goes in, the received count comes out. Capacity is the
    // buffer's present length, so a buffer cut short by an earlier load offers only that much
    // until the caller enlarges it.
    qint32 count = qint32(buffer.size());
    // A block without a port passes a null pointer, which keeps it apart from a load of port 0.
    qint32 portCell = port.value_or(0);
    if (!NetBridge::ParamOperation(LoadOp, block.toLatin1(), node.IP, buffer.data(), &count,
                                   port ? &portCell : nullptr))
        return std::nullopt;
    // A negative count becomes 0 and an oversized one the buffer's length, so the caller's resize
    // to it can never grow the buffer.
    return std::clamp<qint32>(count, 0, qint32(buffer.size()));
}

// Used for output tables: entries below the new length stay as they were. A negative length counts
// as 0.
template <typename Array>
void setLength(Array &array, qsizetype n)
{
    array.resize(std::size_t(std::max<qsizetype>(n, 0)));
}

// Used for input tables: clearing first means that no entry of an earlier load survives.
template <typename Array>
void emptyThenSize(Array &array, qsizetype n)
{
    array.clear();
    if (n > 0)
        array.resize(std::size_t(n));
}

qsizetype outputProgramCount(const QByteArray *table, const QString &block)
{
    if (!table)
        return 0;
    // The block name picks the table layout: only "MuxOutputPMT" uses the multiplexer's, and other
    // names use the newer one. A count that cannot be read gives 0, and a large one stops at the
    // number of output slots.
    const auto bytes = psi::bytesOf(*table);
    const auto view = block == QLatin1String("MuxOutputPMT") ? psi::TMuxOutputTSTable(bytes)
                                                              : psi::TOutputTSTable(bytes);
    return std::min<qsizetype>(view.programCount().value_or(0), qsizetype(psi::OutputSlotCount));
}

qsizetype inputProgramCount(const QByteArray *table)
{
    if (!table)
        return 0;
    const psi::TInputPortTable view(psi::bytesOf(*table));
    // Never more programs than the table's bytes can describe.
    const qsizetype held = table->size() / qsizetype(psi::TInputPortTable::ProgramSlotSize);
    return std::min<qsizetype>(view.programCount().value_or(0), held);
}

std::optional<psi::TInputPortTable> slotTable(const QByteArray *table)
{
    if (!table)
        return std::nullopt;
    return psi::TInputPortTable(psi::bytesOf(*table));
}

// Prepares the array as the output or input rules say, then parses.
struct Prepare {
    bool input = false;
    // Bytes received, from which the SDT, NIT and CAT array lengths are derived.
    qsizetype count = 0;
    // Length of a PMT array. It comes from the program table, since the byte count does not tell
    // it.
    qsizetype pmtPrograms = 0;
};

psi::PSIParseResult prepareAndParse(PSITableRef table, PSIParseKind kind, QByteArray &buffer, const Prepare &p,
                     const QByteArray *emptyPMTTable)
{
    const auto parse = [&](auto &array) {
        // An empty load is a success with nothing to parse. The array has already been sized by
        // then, except for PAT, which is left untouched.
        if (p.count <= 0)
            return psi::PSIParseResult{true, false};
        return psi::ParseDevicePSIBuffer(buffer, p.count, array, kind, slotTable(emptyPMTTable));
    };
    switch (kind) {
    case PSIParseKind::PAT:
        if (auto **a = std::get_if<psi::PATArray *>(&table))
            return parse(**a);
        return {};
    case PSIParseKind::SDT:
        if (auto **a = std::get_if<psi::SDTArray *>(&table)) {
            // Whole units only: 5000 input bytes give 5000 / 2048 = 2 entries, and 131072 output
            // bytes give 131072 / 65536 = 2.
            p.input ? emptyThenSize(**a, p.count / 2048) : setLength(**a, p.count / 65536);
            return parse(**a);
        }
        return {};
    case PSIParseKind::NIT:
        if (auto **a = std::get_if<psi::NITArray *>(&table)) {
            p.input ? emptyThenSize(**a, p.count / 2048) : setLength(**a, p.count / 2048);
            return parse(**a);
        }
        return {};
    case PSIParseKind::CAT:
        if (auto **a = std::get_if<psi::CATArray *>(&table)) {
            // The two directions divide differently: 3000 bytes make 2 entries for an input CAT
            // and 16 for an output one.
            p.input ? emptyThenSize(**a, p.count / 1024) : setLength(**a, p.count / 184);
            return parse(**a);
        }
        return {};
    case PSIParseKind::MuxPMT:
        if (auto **a = std::get_if<psi::PMTArray *>(&table)) {
            // An empty input load leaves no PMT entries, while an output array keeps one entry per
            // program even then.
            if (p.input)
                emptyThenSize(**a, p.count > 0 ? p.pmtPrograms : 0);
            else
                setLength(**a, p.pmtPrograms);
            return parse(**a);
        }
        return {};
    // kindOf never yields this kind; scrambler PMTs are parsed in loadScrTable.
    case PSIParseKind::ScrPMT:
        return {};
    }
    return {};
}

// A parse that stopped without the parser's own message is told here, once:
// a refused table never goes unsaid.
bool toldParse(const psi::PSIParseResult &result, const TDevicenode &node)
{
    if (!result && !result.told)
        ShowMainMessage(node.Name, ParamText::ErrorInSettingParam, 0, 2, 2);
    return result;
}

psi::PSIParseResult parseOtherSDT(PSITableRef table, const QByteArray &buffer, qint32 count)
{
    auto **set = std::get_if<psi::TSDTOtherSet *>(&table);
    if (!set || !*set)
        return {};
    // The set's parser tells its own refusal.
    const bool parsed = count <= 0 || psi::ParseSDTOtherSet(buffer, count, *set);
    // A failure is marked as told, so toldParse does not add a second message.
    return {parsed, !parsed};
}

}  // namespace

namespace {
// A count, not a flag, so that nested steps work: the outer one still holds when the inner one is
// destroyed.
thread_local int stepsEndingRefusedReads = 0;
}  // namespace

StepEndsRefusedRead::StepEndsRefusedRead() { ++stepsEndingRefusedReads; }
StepEndsRefusedRead::~StepEndsRefusedRead() { --stepsEndingRefusedReads; }

int PSIKindOfBlock(const QString &blockName)
{
    const auto kind = kindOf(blockName);
    return kind ? int(*kind) : 0;
}

bool LoadOutputPSI(const QByteArray *outputTable, const QString &blockName, int port, const TDevicenode &node,
                   PSITableRef table, QByteArray &buffer, const QByteArray *emptyPMTTable, const StopFlag &stop)
{
    // Only these four blocks are addressed by port. For other names the port serves the question's
    // title alone.
    const bool newMux = blockName == QLatin1String("NewMuxOutputPMT") || blockName == QLatin1String("NewMuxOutputSDT")
        || blockName == QLatin1String("NewMuxOutputNIT") || blockName == QLatin1String("NewMuxOutputCAT");
    for (;;) {
        const auto count = loadOnce(blockName, node, buffer, newMux ? std::optional<qint32>(port) : std::nullopt, stop);
        if (!count) {
            // Ports count from 0 in the code and from 1 on the screen: port 0 is shown as 1.
            const QString title = node.Name + QLatin1Char(' ') + PSITransferTexts::OutputPort + QLatin1Char(' ')
                + QString::number(port + 1);
            if (AskDevice(stop, title, PSITransferTexts::NoLoadPrefix + blockName, 0, 1, 1) == ResultYes)
                continue;
            if (stepsEndingRefusedReads == 0)
                ReportProgress(StatusText::UnFinish, node.Name, 1.0);
            return false;
        }
        buffer.resize(*count);
        // Must come before kindOf, which would take the name for a plain SDT and look for the
        // wrong array.
        if (isOtherSDT(blockName))
            return toldParse(parseOtherSDT(table, buffer, *count), node);
        const auto kind = kindOf(blockName);
        if (!kind)
            return toldParse({}, node);
        Prepare p;
        p.count = *count;
        p.pmtPrograms = outputProgramCount(outputTable, blockName);
        return toldParse(prepareAndParse(table, *kind, buffer, p, emptyPMTTable), node);
    }
}

// The port goes to the library for every block here. There is no branch for "OtherSDT", so such a
// name is handled as SDT and needs an SDTArray. A refused read returns false without reporting
// "UnFinish"; that is left to the caller.
bool LoadInputPSI(const QByteArray *inputTable, const QString &blockName, int port, const TDevicenode &node,
                  PSITableRef table, QByteArray &buffer, const QByteArray *emptyPMTTable, const StopFlag &stop)
{
    for (;;) {
        const auto count = loadOnce(blockName, node, buffer, port, stop);
        if (!count) {
            if (AskDevice(stop, node.Name, PSITransferTexts::NoLoadPrefix + blockName, 0, 1, 1) == ResultYes)
                continue;
            return false;
        }
        buffer.resize(*count);
        const auto kind = kindOf(blockName);
        if (!kind)
            return toldParse({}, node);
        Prepare p;
        p.input = true;
        p.count = *count;
        p.pmtPrograms = inputProgramCount(inputTable);
        return toldParse(prepareAndParse(table, *kind, buffer, p, emptyPMTTable), node);
    }
}

namespace {

// The block name is the prefix plus the key, so "Scr" and "PMT" load "ScrPMT". Unlike the port
// loads, an empty answer still goes to the parser, and the result is returned without toldParse.
bool loadScrTable(const QString &prefix, const QString &tableKey, const TDevicenode &node, ScrTableRef table,
                  QByteArray &buffer, const QByteArray *scrPrograms, const StopFlag &stop)
{
    const QString block = prefix + tableKey;
    for (;;) {
        const auto count = loadOnce(block, node, buffer, std::nullopt, stop);
        if (!count) {
            if (AskDevice(stop, node.Name + QLatin1Char(' '),
                          PSITransferTexts::CanNotLoadPrefix + tableKey + PSITransferTexts::RetrySuffix, 0, 1, 1)
                == ResultYes)
                continue;
            return false;
        }
        buffer.resize(*count);
        // Lives until the parser returns, because the parser receives a pointer into it.
        std::optional<psi::SCRProgArray> programs;
        if (scrPrograms)
            programs = psi::DecodeSCRProgArray(psi::bytesOf(*scrPrograms));
        const psi::SCRProgArray *progs = programs ? &*programs : nullptr;
        if (tableKey == QLatin1String("PMT")) {
            if (auto **a = std::get_if<psi::PMTArray *>(&table))
                return psi::ParseScrPSIBuffer(node.Name, **a, buffer, progs);
        } else if (tableKey == QLatin1String("CAT")) {
            if (auto **a = std::get_if<psi::CATArray *>(&table))
                return psi::ParseScrPSIBuffer(node.Name, **a, buffer, progs);
        }
        // Reached when the key is neither "PMT" nor "CAT", or when the caller's array does not
        // match the key.
        return false;
    }
}

}  // namespace

bool LoadScrPSI(const QString &tableKey, const TDevicenode &node, ScrTableRef table, QByteArray &buffer,
                const QByteArray *scrPrograms, const StopFlag &stop)
{
    return loadScrTable(QStringLiteral("Scr"), tableKey, node, table, buffer, scrPrograms, stop);
}

bool LoadIPScrPSI(const QString &tableKey, const TDevicenode &node, ScrTableRef table, QByteArray &buffer,
                  const QByteArray *scrPrograms, const StopFlag &stop)
{
    return loadScrTable(QStringLiteral("IPScr"), tableKey, node, table, buffer, scrPrograms, stop);
}

// Runs the same plan as the modulator's section step. The port is copied into the plan, so the
// caller's cell is only read, and a null cell sends no port.
bool SetDeviceSection(const TDevicenode &node, const QByteArray *sections, qint32 *portCell, const StopFlag &stop)
{
    SendPlan plan;
    PlanSetSection(plan, sections ? *sections : QByteArray(),
                   portCell ? std::optional<qint32>(*portCell) : std::nullopt);
    OperationResult result;
    return RunPlan(plan, node, result, stop);
}
