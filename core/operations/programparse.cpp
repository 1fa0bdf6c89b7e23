/*
 * Makes a device analyse its input programs again, in one of two ways chosen by the operation
 * name. For multiplexers a table row supplies the block names, PlanMuxParse turns the arguments
 * into an ordered list of steps, and RunPlan carries them out. For scramblers a single Load fills
 * a local buffer, repeated for as long as the operator agrees to retry. Both ways record the
 * outcome in the result as well as returning it.
 */
#include "core/operations/programparse.h"

#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/network/netbridge.h"
#include "core/operations/devicecommands.h"

#include <QHash>
#include <algorithm>
#include <bit>

using namespace ParseTexts;

namespace {

struct MuxParser {
    QString programBlock;  // "MuxAllProg"; "NewMuxOneOutputTS" per port
    QString prefix;        // table block prefix, "Mux" -> "MuxOutputCAT"
    QString parseBlock;
    // When set, the program block and the output tables are lists with one element per output
    // port, and each program block is sent with its port index.
    bool perPort = false;
};

// The key is the operation name, and IsProgramParse, PlanMuxParse and RunParse all look it up
// here, so a new row makes a name known to all three. The values follow the field order of
// MuxParser.
const QHash<QString, MuxParser> &MuxParsers()
{
    static const QHash<QString, MuxParser> table = {
        {QStringLiteral("ParseMux"), {QStringLiteral("MuxAllProg"), QStringLiteral("Mux"), QStringLiteral("ParseMuxProg"), false}},
        {QStringLiteral("ParseMuxScr"), {QStringLiteral("MuxScrAllProg"), QStringLiteral("MuxScr"), QStringLiteral("ParseMuxScrProg"), false}},
        {QStringLiteral("ParseIPEncMux"), {QStringLiteral("IPEncMuxAllProg"), QStringLiteral("IPEncMux"), QStringLiteral("ParseIPEncMuxProg"), false}},
        {QStringLiteral("ParseNewMux"), {QStringLiteral("NewMuxOneOutputTS"), QStringLiteral("NewMux"), QStringLiteral("ParseNewMuxProg"), true}},
    };
    return table;
}

// One port's block: the value itself, or element `port` of a per-port list.
const QByteArray *PortBlock(const OpValue &v, int port, bool perPort)
{
    // A single value belongs to port 0. A null return means the arguments hold no block for that
    // port. The pointer refers into the argument value and must not outlive it.
    if (!perPort)
        return port == 0 ? OpBlock(v) : nullptr;
    const QList<QByteArray> *list = OpBlocks(v);
    return list && port < list->size() ? &list->at(port) : nullptr;
}


// Copies the data, so the step does not depend on the arguments staying alive. Null data still
// yields a step, with an empty buffer and size 0.
SendStep SetStep(const QString &block, const QByteArray *data, std::optional<qint32> index,
                 const QString &text)
{
    SendStep s;
    s.op = QStringLiteral("Set");
    s.block = block.toLatin1();
    if (data)
        s.buffer = *data;
    s.size = data ? qint32(data->size()) : 0;
    s.index = index;
    s.retryText = text;
    return s;
}

bool RunMuxParse(const OperationArgs &args, OperationResult &result, const StopFlag &stop)
{
    result.operation = args.operation;
    const bool ok = RunPlan(PlanMuxParse(args), args.node, result, stop);
    result.failed = !ok;
    return ok;
}

// Returns true once a Load succeeds and false once the operator declines a retry. The block name
// is the one thing in which the two scrambler parses differ.
bool RunScrParse(const OperationArgs &args, OperationResult &result, const StopFlag &stop,
                 const QByteArray &block)
{
    result.operation = args.operation;
    const TDevicenode &node = args.node;
    const qint32 subType = args.sizeCell.value_or(0);
    QByteArray holder = OpBlock(args.data[2]) ? *OpBlock(args.data[2]) : QByteArray();
    // The Load writes straight into this buffer, so a missing or short table is padded with zeros
    // to at least ScrProgHead bytes. A longer table keeps its length.
    if (holder.size() < DeviceBlocks::ScrProgHead)
        holder.append(QByteArray(DeviceBlocks::ScrProgHead - holder.size(), '\0'));
    for (;;) {
        ReportProgress(ParsingSCRProg, node.Name, 0.1);
        // Read afresh from the arguments on each attempt, because the call receives its address
        // and a failed one may have changed it.
        qint32 count = OpCell(args.table[1]).value_or(0);
        qint32 size = 0;
        if (!IsStopped(stop) &&
            NetBridge::ParamOperation(QStringLiteral("Load"), block, node.IP, holder.data(), &size, &count)) {
            // The reported count is limited to the whole records the buffer can hold, and a
            // negative one becomes 0. With room for 40 records and a count of 50, 40 records are
            // returned while the count cell still says 50.
            const qint64 records = std::clamp<qint64>(count, 0, holder.size() / DeviceBlocks::ScrProgram);
            result.data[2] = holder.left(records * DeviceBlocks::ScrProgram);
            result.table[1] = count;
            return true;
        }
        if (AskDevice(stop, node.Name.left(255), CanNotParseProg, 1, 1, 1) != ResultYes)
            break;
    }
    // For this sub-type a parse given up hands back an empty table and a zero count. For the
    // others both result fields stay as they were.
    if (subType == 10) {
        result.data[2] = QByteArray();
        result.table[1] = 0;
    }
    result.givenUp = true;
    result.failed = true;
    ReportProgress(StatusText::UnFinish, node.Name, 1.0);
    return false;
}

}  // namespace

bool IsProgramParse(const QString &operation)
{
    return MuxParsers().contains(operation) || operation == QLatin1String("ParseOldSCR") ||
           operation == QLatin1String("ParseIPSCR");
}

// The number shown counts from 1, so input 0 is asked about as 1.
QString ParseInputQuestion(int input)
{
    return CanNotParseProgram + QString::number(input + 1) + QLatin1Char(',') + ConfirmRetry;
}

// The order of steps is program blocks, then changed tables, then one parse request per input, so
// the device has the new output settings before it parses. An unknown operation gives an empty
// plan.
SendPlan PlanMuxParse(const OperationArgs &args)
{
    SendPlan plan;
    const auto it = MuxParsers().constFind(args.operation);
    if (it == MuxParsers().constEnd())
        return plan;
    const MuxParser &p = *it;
    // The port count is in bits 8 to 15 of Capability and is capped at 4: 0x0200 gives 2 ports,
    // 0x0600 gives 4. With 0 ports just the parse requests remain.
    const int ports = p.perPort ? std::min<int>((args.node.Capability >> 8) & 0xFF, 4) : 1;
    // The cell in Data2 takes precedence; changeMask is used when there is none.
    const quint32 mask = quint32(OpCell(args.data[2]).value_or(qint32(args.changeMask)));

    for (int j = 0; j < ports; ++j)
        plan.steps.append(SetStep(p.programBlock, PortBlock(args.table[1], j, p.perPort),
                                  p.perPort ? std::optional<qint32>(j) : std::nullopt,
                                  CanNotSetProgram));

    // The divisor counts bits 0-4 only; with none of them set the tables of
    // later ports are shown at the start of the range.
    const int N = std::popcount(mask & 0x1Fu);
    int n = 1;
    static const std::array<const char *, 3> names{"OutputCAT", "OutputPMT", "OutputSDT"};
    for (int j = 0; j < ports; ++j) {
        // The order must match `names` and the mask bits: CAT, PMT, SDT.
        const std::array<const QByteArray *, 3> tables{PortBlock(args.data[5], j, p.perPort),
                                                       PortBlock(args.table[2], j, p.perPort),
                                                       PortBlock(args.data[4], j, p.perPort)};
        for (int t = 0; t < 3; ++t) {
            // Each port has a group of four bits, of which the lowest three are read. Bit 9, for
            // example, is the PMT of port 2.
            if (!((mask >> (4 * j + t)) & 1u))
                continue;
            // With mask 0x13 and two ports, N is 3 and the values passed are about 0.17, 0.23 and
            // 0.3. The test for 0 avoids a division by zero.
            plan.steps.append(ProgressStep(SettingPSISITable, N == 0 ? 0.1 : RunningFraction(0.1 + 0.2 * n / N)));
            ++n;
            // Tables carry the port index even on a single-port device, where it is 0, unlike the
            // program block.
            plan.steps.append(SetStep(p.prefix + QLatin1String(names[t]), tables[t], j, CanNotSetPSISITable));
        }
    }

    const QByteArray inputs = OpBlock(args.data[3]) ? *OpBlock(args.data[3]) : QByteArray();
    const int count = int(inputs.size());
    for (int j = 0; j < count; ++j) {
        // Read as unsigned, so input numbers above 127 do not turn negative.
        const int k = quint8(inputs.at(j));
        plan.steps.append(ProgressStep(ParsingMuxProg, RunningFraction(0.3 + double(j) / count)));
        SendStep s;
        s.op = QStringLiteral("Load");
        s.block = p.parseBlock.toLatin1();
        // Here the size field carries the input number rather than a length, and the step has no
        // buffer.
        s.size = k;
        s.retryText = ParseInputQuestion(k);
        plan.steps.append(s);
    }
    return plan;
}

// These four share one body, since args.operation selects the table row, not the function called.
bool ParseMuxPrograms(const OperationArgs &args, OperationResult &result, const StopFlag &stop) { return RunMuxParse(args, result, stop); }
bool ParseNewMuxPrograms(const OperationArgs &args, OperationResult &result, const StopFlag &stop) { return RunMuxParse(args, result, stop); }
bool ParseMuxScrPrograms(const OperationArgs &args, OperationResult &result, const StopFlag &stop) { return RunMuxParse(args, result, stop); }
bool ParseIPEncMuxPrograms(const OperationArgs &args, OperationResult &result, const StopFlag &stop) { return RunMuxParse(args, result, stop); }

bool ParseOldScrPrograms(const OperationArgs &args, OperationResult &result, const StopFlag &stop)
{
    return RunScrParse(args, result, stop, QByteArrayLiteral("ParseProgHeadIndex"));
}

bool ParseIPScrPrograms(const OperationArgs &args, OperationResult &result, const StopFlag &stop)
{
    return RunScrParse(args, result, stop, QByteArrayLiteral("IPScrParseProgHeadIndex"));
}

// A name that is no program parse returns true and leaves the result untouched.
bool RunParse(const OperationArgs &args, OperationResult &result, const StopFlag &stop)
{
    if (args.operation == QLatin1String("ParseOldSCR"))
        return ParseOldScrPrograms(args, result, stop);
    if (args.operation == QLatin1String("ParseIPSCR"))
        return ParseIPScrPrograms(args, result, stop);
    if (MuxParsers().contains(args.operation))
        return RunMuxParse(args, result, stop);
    return true;
}
