/*
 * Turns an operation's name and arguments into an ordered list of send steps, which is run
 * elsewhere. FindPlanner maps the name to a planner, and the planner appends progress, block,
 * command and abort steps to the SendPlan, mostly through a Builder. Steps stand in the order they
 * are added, so moving a call in a planner changes what the device gets first. Operations that
 * differ only in a block name or a flag share one routine, which Building binds to its argument. A
 * channel or slot index out of range becomes an abort step, since planners return nothing.
 */
#include "core/operations/sendplanners.h"

#include "core/operations/devicecommands.h"
#include "core/operations/sendplanparts.h"

#include <QHash>

namespace sendplan {
namespace {

// ---- single-block senders -----------------------------------------------

void PlanMuxParam(SendPlan &plan, const OperationArgs &a)
{
    Builder b(plan);
    b.progress(SettingMuxParam, 0.4);
    b.set(QStringLiteral("MuxParam"), Fixed(OpBlock(a.data[1]), MuxParam), std::nullopt,
          CanNotSetParamNoSpace);
    b.progress(SettingPIDTableShort, 0.7);
    b.set(QStringLiteral("MuxLut"), Entries(OpBlock(a.data[2]), MuxLutEntry), std::nullopt,
          CanNotSetPIDTable);
    b.free();
}

// Direct senders: one call; a failure asks and Yes runs the sender again.
void PlanDirectParam(Builder &b, const QString &word, const QString &block, const OpValue &data,
                     int size)
{
    // Taken before the progress step, so a retry shows the progress text again and does not only
    // resend the block.
    const int start = b.position();
    b.progress(word, 0.5);
    // The reference is to the step just added. Finish changing it before another step is appended,
    // since growing the list can move its elements.
    SendStep &s = b.set(block, Fixed(OpBlock(data), size), 0, NoSetParam);
    s.direct = true;
    s.retryFrom = start;
    s.textFlag = 1;
}

void PlanMuxScrParam(SendPlan &plan, const OperationArgs &a)
{
    Builder b(plan);
    b.progress(SettingMuxParam, 0.3);
    b.progress(SettingPIDTableShort, 0.5);
    b.set(QStringLiteral("MuxScrLut"), Entries(OpBlock(a.data[2]), MuxLutEntry), std::nullopt,
          CanNotSetPIDTable);
    // Bits 4 to 7 of the capability decide whether the AC table goes: 0x30 gives 3 and sends it,
    // 0x0F gives 0 and skips it.
    if ((a.node.Capability >> 4) & 0xF) {
        b.progress(SettingACData, 0.7);
        b.set(QStringLiteral("MuxScrACIndex"), Entries(OpBlock(a.data[3]), MuxScrACEntry),
              std::nullopt, CanNotSetACData);
    }
    // The parameter block goes last here, after the tables, whereas PlanMuxParam sends it first.
    b.set(QStringLiteral("MuxScrParam"), Fixed(OpBlock(a.data[1]), MuxScrParam), std::nullopt,
          CanNotSetParamNoSpace);
    b.free();
}

// Serves both the whole-encoder and the one-channel operations of three device families. The block
// name given in FindPlanner's table selects the size, the index and the progress text.
void PlanEncoderBlock(Builder &b, const OperationArgs &a, const QString &block)
{
    // Any name without this ending takes the one-channel path and therefore needs a channel cell
    // in data[2].
    const bool whole = block.endsWith(QLatin1String("AllEncParam"));
    const bool ipEncMux = block.startsWith(QLatin1String("IPEncMux"));
    if (whole) {
        b.progress(ipEncMux ? SettingIPEncMuxAllEncoder : SettingEncMuxAllEncoder, 0.3);
        b.set(block, Fixed(OpBlock(a.data[1]), EncAllChannels), std::nullopt, CanNotSetParam);
    } else {
        b.progress(ipEncMux ? SettingIPEncMuxOneEncParam : SettingMuxScrOneEncParam, 0.3);
        // A missing cell becomes -1 and so falls under the range check below.
        const qint32 channel = OpCell(a.data[2]).value_or(-1);
        const QByteArray *all = OpBlock(a.data[1]);
        // The plan ends here without a listen step. The table marks these operations
        // RestartsListening, which covers this way out.
        if (channel < 0 || channel > 7 || !all) {
            b.abort();
            return;
        }
        // The caller hands over all channels in one block, and only one slice is sent: channel 2
        // starts at 2 * EncChannel. The channel also goes along as the index, so the device knows
        // which one it gets.
        const QByteArray one = all->mid(channel * EncChannel, EncChannel);
        b.set(block, Fixed(&one, EncChannel), channel, CanNotSetParam);
    }
    b.listen();
    b.free();
}

void PlanHDEnc4One(SendPlan &plan, const OperationArgs &a)
{
    Builder b(plan);
    b.progress(SettingHDEncEncoder, 0.3);
    const qint32 channel = OpCell(a.data[2]).value_or(-1);
    const QByteArray *all = OpBlock(a.data[1]);
    // This encoder has four channels, so 3 is the last valid index.
    if (channel < 0 || channel > 3 || !all) {
        b.abort();
        return;
    }
    const QByteArray one = all->mid(channel * HDEnc4Channel, HDEnc4Channel);
    // The same block name carries one channel here and all four in PlanHDEnc4All; the size and the
    // index cell tell them apart.
    b.set(QStringLiteral("HDEnc4EncParam"), Fixed(&one, HDEnc4Channel), channel,
          CanNotSetParam);
    b.listen();
    b.free();
}

// The four-channel encoder's IP block (with its index cell) and output block.
void PlanHDEnc4IP(Builder &b, const OpValue &block, const OpValue &index)
{
    b.set(QStringLiteral("HDEnc4IPParam"), Fixed(OpBlock(block), HDEnc4IPBlock), OpCell(index), CanNotSetParam);
}

void PlanHDEnc4Output(Builder &b, const OpValue &block)
{
    b.set(QStringLiteral("HDEnc4OutputParam"), Fixed(OpBlock(block), HDEnc4Output), std::nullopt, CanNotSetParam);
}

void PlanHDEnc4All(SendPlan &plan, const OperationArgs &a)
{
    Builder b(plan);
    b.progress(SettingHDEncAllEncoder, 0.3);
    b.set(QStringLiteral("HDEnc4EncParam"), Fixed(OpBlock(a.data[1]), HDEnc4AllChannels), OpCell(a.data[2]),
          CanNotSetParam);
    b.progress(SettingHDEncIP, 0.5);
    // The IP block is in data[3] with its index in data[5]. PlanHDEnc4Param finds them in data[1]
    // and data[3], so the positions cannot be copied from one planner to the other.
    PlanHDEnc4IP(b, a.data[3], a.data[5]);
    b.progress(SettingHDEncOutput, 0.7);
    PlanHDEnc4Output(b, a.data[4]);
    b.listen();
    b.free();
}

// The IP block, then the output block, each sent as a block of its own:
// listening comes back and "Free" is reported after each one the device
// took. A given-up IP block does not hold back the output block; the
// operation then ends "UnFinish" after it.
void PlanHDEnc4Param(SendPlan &plan, const OperationArgs &a)
{
    // Lets the output block go even when the IP block was given up.
    plan.stepsIndependent = true;
    Builder b(plan);
    b.progress(SettingHDEncAllIP, 0.3);
    PlanHDEnc4IP(b, a.data[1], a.data[3]);
    // These steps are appended directly because the flag has to be set on each copy first. Without
    // it, "Free" would be reported for an IP block the device never took.
    for (SendStep step : {ListenStep(), ProgressStep(StatusText::Free, 1.0)}) {
        step.afterSuccessOnly = true;
        plan.steps.append(step);
    }
    b.progress(SettingHDEncOutput, 0.3);
    PlanHDEnc4Output(b, a.data[2]);
    b.listen();
    b.free();
}

// What differs between the two chassis families, so that one set of routines can plan both.
struct Chassis {
    QString block;      // "MultiEncParam" or "VekParam"
    QString save;       // "MultiEncSaveData" or "VekSaveData"
    // Size of the block at index 0; slotSize is that of the blocks at indexes 1 to 5.
    int mainSize;
    int slotSize;
};

// Closes every chassis plan that was not aborted. The save command has to follow the blocks, or it
// would store the parameters from before them.
void PlanChassisSave(Builder &b, const Chassis &c)
{
    b.command(c.save, CanNotSaveFlashData);
    b.listen();
    b.free();
}

// Only this chassis has its card types checked; for the other one RefusedCard lets every block
// through.
bool IsVek(const Chassis &c) { return c.block == QLatin1String("VekParam"); }

// The HD chassis's refusal of the block at `index`, as an abort step; false
// when the block may go.
bool RefusedCard(Builder &b, const OperationArgs &a, const Chassis &c, qint32 index)
{
    if (!IsVek(c))
        return false;
    // An empty text means that the block may go.
    const QString refusal = VekCardRefusal(a.node, index);
    if (refusal.isEmpty())
        return false;
    b.abort(refusal);
    return true;
}

void PlanChassisAll(Builder &b, const OperationArgs &a, const Chassis &c)
{
    // Every block is checked before the first goes, so a refused one leaves
    // the device as it was.
    if (RefusedCard(b, a, c, 0))
        return;
    // Slot i of the list is block i + 1, because index 0 is the main block. Empty slots are not
    // checked, since nothing is sent for them.
    for (int i = 0; i < 5; ++i) {
        const QByteArray *slot = BlockAt(a.data[2], i);
        if (slot && !slot->isEmpty() && RefusedCard(b, a, c, i + 1))
            return;
    }
    // The window's index cell ends holding the last slot number sent.
    b.progress(SettingParameters, 0.2);
    b.set(c.block, Fixed(OpBlock(a.data[1]), c.mainSize), 0, CanNotSetParam).indexOut = CellOut::Data3;
    b.progress(SettingParameters, 0.3);
    // A second pass over the same slots. Its test for empty ones must match the first pass, or a
    // block could go out unchecked.
    for (int i = 0; i < 5; ++i) {
        const QByteArray *slot = BlockAt(a.data[2], i);
        if (slot && !slot->isEmpty())
            b.set(c.block, Fixed(slot, c.slotSize), i + 1, CanNotSetParam).indexOut = CellOut::Data3;
        // Moves on for an empty slot too, so the display goes from 0.3 to 0.7 (0.3 + 0.1 * 4)
        // whatever was skipped.
        b.progress(SettingParameters, 0.3 + 0.1 * i);
    }
    PlanChassisSave(b, c);
}

void PlanChassisOne(Builder &b, const OperationArgs &a, const Chassis &c, qint32 index)
{
    b.progress(SettingParameters, 0.3);
    // Index 0 is the main block and 1 to 5 are the slots. The check comes before the index is used
    // to pick a list entry.
    if (index < 0 || index > 5) {
        b.abort();
        return;
    }
    const QByteArray *data = nullptr;
    // For a slot, data[2] may hold either that slot's block or the list of all slots. The single
    // block is tried first; otherwise index 3 takes list entry 2.
    if (index == 0)
        data = OpBlock(a.data[1]);
    else if (!(data = OpBlock(a.data[2])))  // one slot's block handed over itself
        data = BlockAt(a.data[2], index - 1);
    if (RefusedCard(b, a, c, index))
        return;
    // Must follow the same rule as the choice of data above, since the main and slot blocks can
    // differ in size.
    const int size = index == 0 ? c.mainSize : c.slotSize;
    b.set(c.block, Fixed(data, size), index, CanNotSetParam);
    PlanChassisSave(b, c);
}

void PlanChassis(SendPlan &plan, const OperationArgs &a)
{
    Builder b(plan);
    const bool vek = a.operation == QLatin1String("VekParam");
    // The HD chassis uses one block size for the main block and the slots alike.
    const Chassis c = vek ? Chassis{QStringLiteral("VekParam"), QStringLiteral("VekSaveData"), VekBlock, VekBlock}
                          : Chassis{QStringLiteral("MultiEncParam"),
                                    QStringLiteral("MultiEncSaveData"), MultiEncMain, MultiEncSlot};
    // Without an index cell only the main block is sent. AllSlots is a marker value and has to be
    // tested before the range check in PlanChassisOne, which would refuse it if it lies outside 0
    // to 5.
    const qint32 index = OpCell(a.data[3]).value_or(0);
    if (index == AllSlots)
        PlanChassisAll(b, a, c);
    else
        PlanChassisOne(b, a, c, index);
}

// Both encoder types follow one pattern: the encoder record first, then an IP block that depends
// on the device's version.
void PlanEncoder(Builder &b, const OperationArgs &a, bool hd)
{
    b.progress(SettingParameters, 0.1);
    if (hd) {
        b.set(QStringLiteral("HDEncParam"), Fixed(OpBlock(a.data[1]), HDEncRecord), std::nullopt,
              CanNotSetParamNoSpace);
        // An exact text comparison: only hardware that reports precisely "1.1.3" goes without the
        // IP block.
        if (a.node.HardwareVersion != QLatin1String("1.1.3"))
            b.set(QStringLiteral("HDEncIPParam"), Fixed(OpBlock(a.data[2]), EncIPBlock), std::nullopt,
                  CanNotSetParamNoSpace);
    } else {
        b.set(QStringLiteral("Enc"), Fixed(OpBlock(a.data[1]), EncChannel), std::nullopt,
              CanNotSetParamNoSpace);
        // Here the software version decides, as a minimum: a device at 1.9.0 gets the encoder
        // record alone.
        if (VersionAtLeast(a.node.SoftwareVersion, QStringLiteral("2.0.0")))
            b.set(QStringLiteral("EncIPParam"), Fixed(OpBlock(a.data[2]), EncIPBlock), std::nullopt,
                  CanNotSetParamNoSpace);
    }
    b.progress(SaveData, 0.9);
}

// Scrambler sequence: step flags in the mask's low byte.
void PlanScrambler(SendPlan &plan, const OperationArgs &a)
{
    Builder b(plan);
    const bool ip = a.operation == QLatin1String("SetIPSCR");
    const QString prefix = ip ? QStringLiteral("IPScr") : QStringLiteral("Scr");
    // Only the low byte counts, and the steps follow the order below, not that of the bits. With
    // sub-type 8, mask 0x11B gives 0x1B, that is 16 + 8 + 2 + 1: AC index, PMT, CAT, then the
    // parameter record.
    const quint32 flags = a.changeMask & 0xFF;
    // The size cell carries the scrambler's sub-type here. Without it the value is 0, which is not
    // a known sub-type, so neither the AC index nor the parameter record is planned.
    const qint32 subType = a.sizeCell.value_or(0);
    const bool knownSubType = subType == 8 || subType == 10;
    if ((flags & 4) && OpPresent(a.data[3]))
        PlanSetProgHeadIndex(plan, a.node, OpBlock(a.data[3]) ? *OpBlock(a.data[3]) : QByteArray(),
                             subType, OpCell(a.table[1]).value_or(0));
    if ((flags & 1) && knownSubType)
        PlanSetACIndex(plan, a.node, a.data[1], subType);
    if (flags & 8)
        b.set(prefix + QStringLiteral("PMT"), Present(OpBlock(a.table[2])), std::nullopt,
              CanNotSetPMT);
    if (flags & 16)
        b.set(prefix + QStringLiteral("CAT"), Present(OpBlock(a.table[3])), std::nullopt,
              CanNotSetCAT);
    // The flag has no effect for "SetSCR", as only the IP scrambler has this block.
    if (ip && (flags & 32))
        b.set(QStringLiteral("IPScrIPParam"), Fixed(OpBlock(a.table[4]), IPScrIPParam), std::nullopt,
              CanNotSetIPParameters);
    // The device takes the 100-byte record only as sub-type 8 or 10. Another
    // sub-type is not sent the record, and an Apply that asked for it is
    // not reported as a success: the operator is told, and it ends
    // "UnFinish" after the other blocks.
    if ((flags & 2) && !knownSubType) {
        b.abort(ScrParamNotSent(subType));
        return;
    }
    // The record goes last. Its retry position is 0, the start of the plan, so Yes after a failure
    // repeats the earlier blocks too, unlike PlanDirectParam, which repeats only its own steps.
    if (flags & 2) {
        b.progress(SettingSCRParam, 0.7);
        SendStep &s = b.set(prefix, Fixed(OpBlock(a.data[2]), ScrParam), std::nullopt, NoSetParam);
        s.direct = true;
        s.retryFrom = 0;
        s.textFlag = 0;
    }
}

void PlanQamMod(SendPlan &plan, const OperationArgs &a)
{
    // Look-up table, sections and parameters are separate requests, so giving one up does not hold
    // back the next.
    plan.stepsIndependent = true;
    Builder b(plan);
    // The flags come from data[5] here, not from the change mask. A value of 9 (8 + 1) plans the
    // sections and then the parameters; a missing cell gives 0 and leaves only the closing "Free".
    const quint32 flags = quint32(OpCell(a.data[5]).value_or(0)) & 0xFF;
    if (flags & 2) {
        b.progress(SettingLut, 0.3);
        PlanSetQamLut(plan, a.data[2], a.sizeCell);
    }
    if (flags & 8) {
        b.progress(SettingSection, 0.5);
        // In this operation the size cell carries the port. PlanSetSection opens its own Builder
        // on the same plan, so its steps land between those added here.
        PlanSetSection(plan, Present(OpBlock(a.data[4])), a.sizeCell);
    }
    if (flags & 1) {
        b.progress(SettingQAMModParamStep, 0.7);
        PlanDirectParam(b, SettingQAMModParam, QStringLiteral("Qam"), a.data[1], QamParam);
    }
    b.free();
}


// ---- one planner per operation ---------------------------------------------

// The planner of operations that one building routine serves, told apart by
// the argument it is given.
template <typename Step, typename Arg>
Planner Building(Step step, Arg arg)
{
    // Both values are captured by copy because the planner lives on in FindPlanner's static table,
    // long after this call has returned. Each run gets a fresh Builder on its own plan.
    return [step, arg](SendPlan &plan, const OperationArgs &a) {
        Builder b(plan);
        step(b, a, arg);
    };
}

// Same record and size as the parameter step of PlanQamMod, sent under a different block name.
void PlanMuxScrQamParam(SendPlan &p, const OperationArgs &a)
{
    Builder b(p);
    PlanDirectParam(b, SettingMuxScrQamParam, QStringLiteral("MuxScrQamParam"), a.data[1], QamParam);
}

void PlanIPScrHostIPParam(SendPlan &p, const OperationArgs &a)
{
    Builder b(p);
    b.set(QStringLiteral("IPScrHostIPParam"), Fixed(OpBlock(a.data[1]), IPScrHostIPParam), std::nullopt,
          CanNotSetIPParameters);
}

// Gives the start command the signature that the table expects; the arguments are not used.
void PlanStartMux(SendPlan &p, const OperationArgs &)
{
    PlanStartCommand(p, CommandTexts::StartMux);
}

void PlanStartMuxScr(SendPlan &p, const OperationArgs &)
{
    PlanStartCommand(p, CommandTexts::StartMuxScr);
}

}  // namespace
}  // namespace sendplan

using namespace sendplan;

// ---- the modulator's sections ---------------------------------------------

void PlanSetSection(SendPlan &plan, const std::optional<QByteArray> &sections, std::optional<qint32> portCell)
{
    Builder b(plan);
    const int start = b.position();
    b.progress(SettingSection, 0.7);
    // Sections are sent at their actual length. SetDeviceSection relies on this when it passes an
    // empty array to send a byte count of 0.
    SendStep &s = b.set(QStringLiteral("Section"), sections, portCell, NoSetSection);
    s.direct = true;
    s.retryFrom = start;
    // The sections' own "Free" once the device took them, also inside the
    // modulator's sequence, whose later steps go on after a given-up one.
    SendStep free = ProgressStep(StatusText::Free, 1.0);
    // Without the flag, "Free" would also follow sections the device refused.
    free.afterSuccessOnly = true;
    plan.steps.append(free);
}

QString VekCardRefusal(const TDevicenode &node, qint32 index)
{
    // An index without a known card type is not refused here, so the block goes.
    if (index < 0 || index >= qint32(node.CardType.size()))
        return {};
    // The HD chassis takes a block only for its own card types; any other is
    // refused and named, never passed over as if it had been sent.
    const quint8 card = node.CardType[std::size_t(index)];
    if (card == 0x80 || card == 0x81)
        return {};
    return ChassisCardNotSent(index, card);
}

// Returns null for a name that is not in the table, which the caller has to check. Some planners
// compare the operation name again ("VekParam" in PlanChassis, "SetIPSCR" in PlanScrambler), so
// renaming such a key means changing it there as well.
const PlannerEntry *FindPlanner(const QString &operation)
{
    // Operation name, its planner, and whether the window stopped discovery
    // listening before it (then every way out of the plan listens again).
    static const QHash<QString, PlannerEntry> table = {
        {QStringLiteral("SetMuxParam"),            {PlanMuxParam,                                                      KeepsListening}},
        {QStringLiteral("SetMuxProg"),             {Building(PlanMuxProgramsOnly, QStringLiteral("Mux")),              KeepsListening}},
        {QStringLiteral("SetMuxScrProg"),          {Building(PlanMuxProgramsOnly, QStringLiteral("MuxScr")),           KeepsListening}},
        {QStringLiteral("SetMuxScr"),              {Building(PlanMuxScr, false),                                       RestartsListening}},
        {QStringLiteral("SetMuxScrBackupParam"),   {Building(PlanMuxScr, true),                                        RestartsListening}},
        {QStringLiteral("SetIPEncMux"),            {Building(PlanIPEncMux, false),                                     RestartsListening}},
        {QStringLiteral("SetIPEncMuxBackupParam"), {Building(PlanIPEncMux, true),                                      RestartsListening}},
        {QStringLiteral("SetIPEnc"),               {Building(PlanIPEnc, false),                                        RestartsListening}},
        {QStringLiteral("SetIPEncBackupParam"),    {Building(PlanIPEnc, true),                                         RestartsListening}},
        {QStringLiteral("SetNewMux"),              {PlanNewMux,                                                        RestartsListening}},
        {QStringLiteral("SetMuxScrParam"),         {PlanMuxScrParam,                                                   KeepsListening}},
        {QStringLiteral("SetMuxScrQamParam"),      {PlanMuxScrQamParam,                                                KeepsListening}},
        {QStringLiteral("SetMuxScrEncParam"),      {Building(PlanEncoderBlock, QStringLiteral("MuxScrAllEncParam")),   RestartsListening}},
        {QStringLiteral("SetIPEncEncParam"),       {Building(PlanEncoderBlock, QStringLiteral("IPEncAllEncParam")),    RestartsListening}},
        {QStringLiteral("SetIPEncMuxEncParam"),    {Building(PlanEncoderBlock, QStringLiteral("IPEncMuxAllEncParam")), RestartsListening}},
        {QStringLiteral("SetMuxScrOneEncParam"),   {Building(PlanEncoderBlock, QStringLiteral("MuxScrOneEncParam")),   RestartsListening}},
        {QStringLiteral("SetIPEncOneEncParam"),    {Building(PlanEncoderBlock, QStringLiteral("IPEncOneEncParam")),    RestartsListening}},
        {QStringLiteral("SetIPEncMuxOneEncParam"), {Building(PlanEncoderBlock, QStringLiteral("IPEncMuxOneEncParam")), RestartsListening}},
        {QStringLiteral("SetHDEnc4OneEncParam"),   {PlanHDEnc4One,                                                     RestartsListening}},
        {QStringLiteral("SetHDEnc4AllEncParam"),   {PlanHDEnc4All,                                                     RestartsListening}},
        {QStringLiteral("SetHDEnc4Param"),         {PlanHDEnc4Param,                                                   RestartsListening}},
        {QStringLiteral("MultiEncParam"),          {PlanChassis,                                                       RestartsListening}},
        {QStringLiteral("VekParam"),               {PlanChassis,                                                       RestartsListening}},
        {QStringLiteral("SetHDEncoder"),           {Building(PlanEncoder, true),                                       KeepsListening}},
        {QStringLiteral("SetEncoder"),             {Building(PlanEncoder, false),                                      KeepsListening}},
        {QStringLiteral("SetSCR"),                 {PlanScrambler,                                                     KeepsListening}},
        {QStringLiteral("SetIPSCR"),               {PlanScrambler,                                                     KeepsListening}},
        {QStringLiteral("SetIPScrHostIPParam"),    {PlanIPScrHostIPParam,                                              KeepsListening}},
        {QStringLiteral("SetQAMMod"),              {PlanQamMod,                                                        KeepsListening}},
        {QStringLiteral("StartMux"),               {PlanStartMux,                                                      KeepsListening}},
        {QStringLiteral("StartMuxScr"),            {PlanStartMuxScr,                                                   KeepsListening}},
    };
    const auto it = table.constFind(operation);
    // The pointer stays valid until the program ends, because the table is static and never
    // changes after its first use.
    return it == table.constEnd() ? nullptr : &*it;
}
