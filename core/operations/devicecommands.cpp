/*
 * Builds short device commands as lists of steps and has RunPlan carry them out. The planning
 * functions send nothing: they append to the plan they are given, so several can be chained into
 * one sequence. The functions that return bool start from an empty plan, fill it through one
 * planner and pass on RunPlan's answer. A retry position is an index into the whole plan, so
 * planners read the plan's size before they append anything.
 */
#include "core/operations/devicecommands.h"

#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"

using namespace CommandTexts;

namespace {



// A command whose failure asks (text flag 1) and whose Yes runs it again
// from `retryFrom`.
SendStep DirectCommand(const QString &op, const QString &block, const QString &text, int retryFrom)
{
    SendStep s;
    s.op = op;
    s.block = block.toLatin1();
    s.retryText = text;
    s.direct = true;
    s.retryFrom = retryFrom;
    s.textFlag = 1;
    return s;
}

// `listenOnGiveUp` belongs to the plan, not to a step, so it also covers steps that were in the
// plan before this call.
void PlanConfiguration(SendPlan &plan, const QString &op, const QString &block,
                       const QString &word, const QString &text)
{
    // Listening was stopped for the command: a command given up starts it
    // again as a completed one does, so discovery is not left stopped.
    plan.listenOnGiveUp = true;
    // Taken before the optional progress step, so a retry shows the word again. In an empty plan
    // with a word, progress is step 0, the command step 1, and the retry goes back to 0.
    const int start = int(plan.steps.size());
    if (!word.isEmpty())
        plan.steps.append(ProgressStep(word, 0.1));
    plan.steps.append(DirectCommand(op, block, text, start));
    plan.steps.append(ListenStep());
    plan.steps.append(ProgressStep(StatusText::Free, 1.0));
}

bool Run(const SendPlan &plan, const TDevicenode &node, const StopFlag &stop)
{
    // RunPlan needs a result to write to, but callers of these commands get only the bool.
    OperationResult ignored;
    return RunPlan(plan, node, ignored, stop);
}

}  // namespace

void PlanStartCommand(SendPlan &plan, const QString &command, bool reportFree)
{
    // Only StartMux has its own failure text; the other start commands share one. The name is not
    // checked here: whatever is passed becomes the op, with an empty block.
    const QString text = command == StartMux ? NoStartMux : CanNotStartMux;
    const int start = int(plan.steps.size());
    plan.steps.append(DirectCommand(command, QString(), text, start));
    if (reportFree)
        plan.steps.append(ProgressStep(StatusText::Free, 1.0));
}

// Recall alone passes a progress word; the other two begin with the command itself. Loading the
// default is the op `Load` with the block `Default`, while saving it is an op of its own without a
// block.
void PlanRecall(SendPlan &plan) { PlanConfiguration(plan, Recall, QString(), Recalling, CanNotRecall); }
void PlanLoadDefault(SendPlan &plan) { PlanConfiguration(plan, Load, Default, QString(), NoSetDefault); }
void PlanSaveDefault(SendPlan &plan) { PlanConfiguration(plan, SaveDefault, QString(), QString(), NoSaveDefault); }

void PlanSetProgHeadIndex(SendPlan &plan, const TDevicenode &node, const QByteArray &programs,
                          qint32 subType, qint32 programCount)
{
    // For other node types the plan gets only the progress step at 0.6.
    const bool scr = node.TypeKey == QLatin1String("Scr");
    const bool ipScr = node.TypeKey == QLatin1String("IPScr");
    if (scr || ipScr) {
        plan.steps.append(ProgressStep(SettingSCRProg, 0.3));
        // The library reads count x 436 bytes: hold at least that many.
        QByteArray records = programs;
        // A negative count needs 0 bytes, and the product is formed in 64 bits so that a large
        // count cannot overflow. With 3 programs 1308 bytes are needed: 1000 bytes get 308 zeros
        // appended, and longer data stays whole.
        const qint64 needed = qint64(std::max(programCount, 0)) * DeviceBlocks::ScrProgram;
        if (records.size() < needed)
            records.append(QByteArray(needed - records.size(), '\0'));
        SendStep s;
        s.op = QStringLiteral("Set");
        s.block = scr ? QByteArrayLiteral("ScrProgHeadIndex") : QByteArrayLiteral("IPScrProgHeadIndex");
        s.buffer = records;
        // Here `size` carries the sub-type, not a byte length. The buffer's length is not passed
        // on, which is why it must match the count in `index`.
        s.size = subType;
        s.index = programCount;
        s.retryText = CanNotSetProgram;
        s.sizeOut = CellOut::SizeCell;
        s.indexOut = CellOut::Table1;
        plan.steps.append(s);
    }
    plan.steps.append(ProgressStep(SettingSCRParam, 0.6));
}

void PlanSetACIndex(SendPlan &plan, const TDevicenode &node, const OpValue &acList, qint32 subType)
{
    const int start = int(plan.steps.size());
    plan.steps.append(ProgressStep(SettingACIndex, 0.6));
    // Every type other than IPScr gets the plain block name; unlike the program step, none is left
    // out.
    SendStep s = DirectCommand(QStringLiteral("Set"),
                               node.TypeKey == QLatin1String("IPScr") ? QStringLiteral("IPScrACIndex")
                                                                     : QStringLiteral("ACIndex"),
                               NoSetACIndex, start);
    if (const QByteArray *list = OpBlock(acList))
        s.buffer = DeviceBlocks::WholeEntries(*list, DeviceBlocks::ScrACEntry);
    // Measured on the stored buffer, not on the caller's list, so size and data agree. Without a
    // block in `acList` no buffer is set here and the size is 0.
    s.size = s.buffer ? qint32(s.buffer->size()) : 0;
    // The sub-type travels in `index` here, since `size` holds the byte length; in
    // PlanSetProgHeadIndex it is the other way round.
    s.index = subType;
    plan.steps.append(s);
}

void PlanSetQamLut(SendPlan &plan, const OpValue &lut, std::optional<qint32> indexCell)
{
    // The retry position includes the progress step, so a Yes reports the 0.6 stage again before
    // the table is resent.
    const int start = int(plan.steps.size());
    plan.steps.append(ProgressStep(SettingQAMModLut, 0.6));
    SendStep s = DirectCommand(QStringLiteral("Set"), QStringLiteral("QamLut"), CanNotSetQAMModLut, start);
    if (const QByteArray *table = OpBlock(lut))
        s.buffer = DeviceBlocks::WholeEntries(*table, DeviceBlocks::QamLutEntry);
    s.size = s.buffer ? qint32(s.buffer->size()) : 0;
    // An empty `indexCell` is handed on as it is, not turned into 0.
    s.index = indexCell;
    plan.steps.append(s);
    // The table's own "Free", also inside the modulator's sequence, whose
    // later steps go on after a table that was given up.
    SendStep free = ProgressStep(StatusText::Free, 1.0);
    free.afterSuccessOnly = true;
    plan.steps.append(free);
}

bool StartDevice(const TDevicenode &node, const QString &command, const StopFlag &stop,
                 bool reportFree, OperationResult *result)
{
    SendPlan plan;
    PlanStartCommand(plan, command, reportFree);
    // Takes the results when the caller passed no place for them.
    OperationResult own;
    return RunPlan(plan, node, result ? *result : own, stop);
}

// These five keep the defaults of StartDevice: a success reports "Free", and the caller learns
// only the bool.
bool StartDeviceMux(const TDevicenode &node, const StopFlag &stop) { return StartDevice(node, StartMux, stop); }
bool StartDeviceMuxScr(const TDevicenode &node, const StopFlag &stop) { return StartDevice(node, StartMuxScr, stop); }
bool StartDeviceNewMux(const TDevicenode &node, const StopFlag &stop) { return StartDevice(node, StartNewMux, stop); }
bool StartDeviceIPEnc(const TDevicenode &node, const StopFlag &stop) { return StartDevice(node, StartIPEnc, stop); }
bool StartDeviceIPEncMux(const TDevicenode &node, const StopFlag &stop) { return StartDevice(node, StartIPEncMux, stop); }

bool RecallDevice(const TDevicenode &node, const StopFlag &stop)
{
    SendPlan plan;
    PlanRecall(plan);
    return Run(plan, node, stop);
}

bool LoadDeviceDefault(const TDevicenode &node, const StopFlag &stop)
{
    SendPlan plan;
    PlanLoadDefault(plan);
    return Run(plan, node, stop);
}

bool SaveDeviceDefault(const TDevicenode &node, const StopFlag &stop)
{
    SendPlan plan;
    PlanSaveDefault(plan);
    return Run(plan, node, stop);
}

bool SetProgHeadIndex(const TDevicenode &node, const QByteArray &programs, qint32 subType,
                      qint32 programCount, const StopFlag &stop, OperationResult &result)
{
    SendPlan plan;
    PlanSetProgHeadIndex(plan, node, programs, subType, programCount);
    // The plan holds no "Free", so it leaves the progress at 0.6 and does not end the display
    // itself.
    return RunPlan(plan, node, result, stop);
}

bool SetACIndex(const TDevicenode &node, const OpValue &acList, qint32 subType,
                const StopFlag &stop, OperationResult &result)
{
    SendPlan plan;
    PlanSetACIndex(plan, node, acList, subType);
    // This plan also has no "Free" of its own, unlike the one for the lookup table.
    return RunPlan(plan, node, result, stop);
}

bool SetQamLut(const TDevicenode &node, const OpValue &lut, std::optional<qint32> indexCell,
               const StopFlag &stop, OperationResult &result)
{
    SendPlan plan;
    PlanSetQamLut(plan, lut, indexCell);
    return RunPlan(plan, node, result, stop);
}

bool RunDeviceCommand(const OperationArgs &args, OperationResult &result, const StopFlag &stop)
{
    // Set before the choice below, so the result carries the name even when the operation is not
    // one of these. In that case nothing is sent, `failed` is left as it was and the answer is
    // true.
    result.operation = args.operation;
    SendPlan plan;
    if (args.operation == Recall)
        PlanRecall(plan);
    else if (args.operation == QLatin1String("LoadDefault"))
        PlanLoadDefault(plan);
    else if (args.operation == SaveDefault)
        PlanSaveDefault(plan);
    else if (args.operation == StartMux || args.operation == StartMuxScr)
        PlanStartCommand(plan, args.operation);
    else
        return true;
    const bool ok = RunPlan(plan, args.node, result, stop);
    // Only this entry point fills `failed` here; the per-block senders leave their callers to
    // judge by the returned bool.
    result.failed = !ok;
    return ok;
}
