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
    b.set(QStringLiteral("MuxParam"), Fixed(OpBlock(a.data[1]), 16), std::nullopt,
          CanNotSetParamNoSpace);
    b.progress(SettingPIDTableShort, 0.7);
    b.set(QStringLiteral("MuxLut"), Entries(OpBlock(a.data[2]), LutEntrySize), std::nullopt,
          CanNotSetPIDTable);
    b.free();
}

// Direct senders: one call; a failure asks and Yes runs the sender again.
void PlanDirectParam(Builder &b, const QString &word, const QString &block, const OpValue &data,
                     int size)
{
    const int start = b.position();
    b.progress(word, 0.5);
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
    b.set(QStringLiteral("MuxScrLut"), Entries(OpBlock(a.data[2]), LutEntrySize), std::nullopt,
          CanNotSetPIDTable);
    if ((a.node.Capability >> 4) & 0xF) {
        b.progress(SettingACData, 0.7);
        b.set(QStringLiteral("MuxScrACIndex"), Entries(OpBlock(a.data[3]), MuxScrACEntrySize),
              std::nullopt, CanNotSetACData);
    }
    b.set(QStringLiteral("MuxScrParam"), Fixed(OpBlock(a.data[1]), 68), std::nullopt,
          CanNotSetParamNoSpace);
    b.free();
}

void PlanEncoderBlock(Builder &b, const OperationArgs &a, const QString &block)
{
    const bool whole = block.endsWith(QLatin1String("AllEncParam"));
    const bool ipEncMux = block.startsWith(QLatin1String("IPEncMux"));
    if (whole) {
        b.progress(ipEncMux ? SettingIPEncMuxAllEncoder : SettingEncMuxAllEncoder, 0.3);
        b.set(block, Fixed(OpBlock(a.data[1]), EncoderBlockSize), std::nullopt, CanNotSetParam);
    } else {
        b.progress(ipEncMux ? SettingIPEncMuxOneEncParam : SettingMuxScrOneEncParam, 0.3);
        const qint32 channel = OpCell(a.data[2]).value_or(-1);
        const QByteArray *all = OpBlock(a.data[1]);
        if (channel < 0 || channel > 7 || !all) {
            b.abort();
            return;
        }
        const QByteArray one = all->mid(channel * EncoderChannelSize, EncoderChannelSize);
        b.set(block, Fixed(&one, EncoderChannelSize), channel, CanNotSetParam);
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
    if (channel < 0 || channel > 3 || !all) {
        b.abort();
        return;
    }
    const QByteArray one = all->mid(channel * HDEnc4ChannelSize, HDEnc4ChannelSize);
    b.set(QStringLiteral("HDEnc4EncParam"), Fixed(&one, HDEnc4ChannelSize), channel,
          CanNotSetParam);
    b.listen();
    b.free();
}

void PlanHDEnc4All(SendPlan &plan, const OperationArgs &a)
{
    Builder b(plan);
    b.progress(SettingHDEncAllEncoder, 0.3);
    b.set(QStringLiteral("HDEnc4EncParam"), Fixed(OpBlock(a.data[1]), 1440), OpCell(a.data[2]),
          CanNotSetParam);
    b.progress(SettingHDEncIP, 0.5);
    b.set(QStringLiteral("HDEnc4IPParam"), Fixed(OpBlock(a.data[3]), 400), OpCell(a.data[5]),
          CanNotSetParam);
    b.progress(SettingHDEncOutput, 0.7);
    b.set(QStringLiteral("HDEnc4OutputParam"), Fixed(OpBlock(a.data[4]), 320), std::nullopt,
          CanNotSetParam);
    b.listen();
    b.free();
}

// The IP block, then the output block, each sent as a block of its own:
// listening comes back and "Free" is reported after each.
void PlanHDEnc4Param(SendPlan &plan, const OperationArgs &a)
{
    Builder b(plan);
    b.progress(SettingHDEncAllIP, 0.3);
    b.set(QStringLiteral("HDEnc4IPParam"), Fixed(OpBlock(a.data[1]), 400), OpCell(a.data[3]),
          CanNotSetParam);
    b.listen();
    b.free();
    b.progress(SettingHDEncOutput, 0.3);
    b.set(QStringLiteral("HDEnc4OutputParam"), Fixed(OpBlock(a.data[2]), 320), std::nullopt,
          CanNotSetParam);
    b.listen();
    b.free();
}

struct Chassis {
    QString block;      // "MultiEncParam" or "VekParam"
    QString save;       // "MultiEncSaveData" or "VekSaveData"
    int mainSize;
    int slotSize;
};

void PlanChassisSave(Builder &b, const Chassis &c)
{
    b.command(c.save, CanNotSaveFlashData);
    b.listen();
    b.free();
}

void PlanChassisAll(Builder &b, const OperationArgs &a, const Chassis &c)
{
    // The window's index cell ends holding the last slot number sent.
    b.progress(SettingParameters, 0.2);
    b.set(c.block, Fixed(OpBlock(a.data[1]), c.mainSize), 0, CanNotSetParam).indexOut = CellOut::Data3;
    b.progress(SettingParameters, 0.3);
    for (int i = 0; i < 5; ++i) {
        const QByteArray *slot = BlockAt(a.data[2], i);
        if (slot && !slot->isEmpty())
            b.set(c.block, Fixed(slot, c.slotSize), i + 1, CanNotSetParam).indexOut = CellOut::Data3;
        b.progress(SettingParameters, 0.3 + 0.1 * i);
    }
    PlanChassisSave(b, c);
}

void PlanChassisOne(Builder &b, const OperationArgs &a, const Chassis &c, qint32 index)
{
    b.progress(SettingParameters, 0.3);
    if (index < 0 || index > 5) {
        b.abort();
        return;
    }
    const QByteArray *data = nullptr;
    if (index == 0)
        data = OpBlock(a.data[1]);
    else if (!(data = OpBlock(a.data[2])))  // one slot's block handed over itself
        data = BlockAt(a.data[2], index - 1);
    const bool vek = c.block == QLatin1String("VekParam");
    int size = index == 0 ? c.mainSize : c.slotSize;
    if (vek) {
        const quint8 card = a.node.CardType[index];
        size = (card == 0x80 || card == 0x81) ? c.mainSize : 0;
    }
    if (size > 0)  // a chassis slot without a known card is not sent
        b.set(c.block, Fixed(data, size), index, CanNotSetParam);
    PlanChassisSave(b, c);
}

void PlanChassis(SendPlan &plan, const OperationArgs &a)
{
    Builder b(plan);
    const bool vek = a.operation == QLatin1String("VekParam");
    const Chassis c = vek ? Chassis{QStringLiteral("VekParam"), QStringLiteral("VekSaveData"), 816, 816}
                          : Chassis{QStringLiteral("MultiEncParam"),
                                    QStringLiteral("MultiEncSaveData"), 684, 292};
    const qint32 index = OpCell(a.data[3]).value_or(0);
    if (index == AllSlots)
        PlanChassisAll(b, a, c);
    else
        PlanChassisOne(b, a, c, index);
}

void PlanEncoder(Builder &b, const OperationArgs &a, bool hd)
{
    b.progress(SettingParameters, 0.1);
    if (hd) {
        b.set(QStringLiteral("HDEncParam"), Fixed(OpBlock(a.data[1]), 232), std::nullopt,
              CanNotSetParamNoSpace);
        if (a.node.HardwareVersion != QLatin1String("1.1.3"))
            b.set(QStringLiteral("HDEncIPParam"), Fixed(OpBlock(a.data[2]), 44), std::nullopt,
                  CanNotSetParamNoSpace);
    } else {
        b.set(QStringLiteral("Enc"), Fixed(OpBlock(a.data[1]), 324), std::nullopt,
              CanNotSetParamNoSpace);
        if (VersionAtLeast(a.node.SoftwareVersion, QStringLiteral("2.0.0")))
            b.set(QStringLiteral("EncIPParam"), Fixed(OpBlock(a.data[2]), 44), std::nullopt,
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
    const quint32 flags = a.changeMask & 0xFF;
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
    if (ip && (flags & 32))
        b.set(QStringLiteral("IPScrIPParam"), Fixed(OpBlock(a.table[4]), 56), std::nullopt,
              CanNotSetIPParameters);
    // The record goes whatever the sub-type: only the access criteria depend on it.
    if (flags & 2) {
        b.progress(SettingSCRParam, 0.7);
        SendStep &s = b.set(prefix, Fixed(OpBlock(a.data[2]), 100), std::nullopt, NoSetParam);
        s.direct = true;
        s.retryFrom = 0;
        s.textFlag = 0;
    }
}

void PlanQamMod(SendPlan &plan, const OperationArgs &a)
{
    plan.stepsIndependent = true;
    Builder b(plan);
    const quint32 flags = quint32(OpCell(a.data[5]).value_or(0)) & 0xFF;
    if (flags & 2) {
        b.progress(SettingLut, 0.3);
        PlanSetQamLut(plan, a.data[2], a.sizeCell, false);
    }
    if (flags & 8) {
        b.progress(SettingSection, 0.5);
        PlanSetSection(plan, Present(OpBlock(a.data[4])), a.sizeCell);
    }
    if (flags & 1) {
        b.progress(SettingQAMModParamStep, 0.7);
        PlanDirectParam(b, SettingQAMModParam, QStringLiteral("Qam"), a.data[1], 320);
    }
    b.free();
}


// ---- one planner per operation ---------------------------------------------

void PlanMuxProg(SendPlan &p, const OperationArgs &a)
{
    Builder b(p);
    PlanMuxProgramsOnly(b, a, QStringLiteral("Mux"));
}

void PlanMuxScrProg(SendPlan &p, const OperationArgs &a)
{
    Builder b(p);
    PlanMuxProgramsOnly(b, a, QStringLiteral("MuxScr"));
}

void PlanMuxScrOp(SendPlan &p, const OperationArgs &a)
{
    Builder b(p);
    PlanMuxScr(b, a, false);
}

void PlanMuxScrBackupParam(SendPlan &p, const OperationArgs &a)
{
    Builder b(p);
    PlanMuxScr(b, a, true);
}

void PlanIPEncMuxOp(SendPlan &p, const OperationArgs &a)
{
    Builder b(p);
    PlanIPEncMux(b, a, false);
}

void PlanIPEncMuxBackupParam(SendPlan &p, const OperationArgs &a)
{
    Builder b(p);
    PlanIPEncMux(b, a, true);
}

void PlanIPEncOp(SendPlan &p, const OperationArgs &a)
{
    Builder b(p);
    PlanIPEnc(b, a, false);
}

void PlanIPEncBackupParam(SendPlan &p, const OperationArgs &a)
{
    Builder b(p);
    PlanIPEnc(b, a, true);
}

void PlanMuxScrQamParam(SendPlan &p, const OperationArgs &a)
{
    Builder b(p);
    PlanDirectParam(b, SettingMuxScrQamParam, QStringLiteral("MuxScrQamParam"), a.data[1], 320);
}

void PlanMuxScrEncParam(SendPlan &p, const OperationArgs &a)
{
    Builder b(p);
    PlanEncoderBlock(b, a, QStringLiteral("MuxScrAllEncParam"));
}

void PlanIPEncEncParam(SendPlan &p, const OperationArgs &a)
{
    Builder b(p);
    PlanEncoderBlock(b, a, QStringLiteral("IPEncAllEncParam"));
}

void PlanIPEncMuxEncParam(SendPlan &p, const OperationArgs &a)
{
    Builder b(p);
    PlanEncoderBlock(b, a, QStringLiteral("IPEncMuxAllEncParam"));
}

void PlanMuxScrOneEncParam(SendPlan &p, const OperationArgs &a)
{
    Builder b(p);
    PlanEncoderBlock(b, a, QStringLiteral("MuxScrOneEncParam"));
}

void PlanIPEncOneEncParam(SendPlan &p, const OperationArgs &a)
{
    Builder b(p);
    PlanEncoderBlock(b, a, QStringLiteral("IPEncOneEncParam"));
}

void PlanIPEncMuxOneEncParam(SendPlan &p, const OperationArgs &a)
{
    Builder b(p);
    PlanEncoderBlock(b, a, QStringLiteral("IPEncMuxOneEncParam"));
}

void PlanHDEncoder(SendPlan &p, const OperationArgs &a)
{
    Builder b(p);
    PlanEncoder(b, a, true);
}

void PlanEncoderOp(SendPlan &p, const OperationArgs &a)
{
    Builder b(p);
    PlanEncoder(b, a, false);
}

void PlanIPScrHostIPParam(SendPlan &p, const OperationArgs &a)
{
    Builder b(p);
    b.set(QStringLiteral("IPScrHostIPParam"), Fixed(OpBlock(a.data[1]), 24), std::nullopt, CanNotSetIPParameters);
}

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
    SendStep &s = b.set(QStringLiteral("Section"), sections, portCell, NoSetSection);
    s.direct = true;
    s.retryFrom = start;
}

const PlannerEntry *FindPlanner(const QString &operation)
{
    // Operation name, its planner, and whether the window stopped discovery
    // listening before it (then every way out of the plan listens again).
    static const QHash<QString, PlannerEntry> table = {
        {QStringLiteral("SetMuxParam"),            {PlanMuxParam,            KeepsListening}},
        {QStringLiteral("SetMuxProg"),             {PlanMuxProg,             KeepsListening}},
        {QStringLiteral("SetMuxScrProg"),          {PlanMuxScrProg,          KeepsListening}},
        {QStringLiteral("SetMuxScr"),              {PlanMuxScrOp,            RestartsListening}},
        {QStringLiteral("SetMuxScrBackupParam"),   {PlanMuxScrBackupParam,   RestartsListening}},
        {QStringLiteral("SetIPEncMux"),            {PlanIPEncMuxOp,          RestartsListening}},
        {QStringLiteral("SetIPEncMuxBackupParam"), {PlanIPEncMuxBackupParam, RestartsListening}},
        {QStringLiteral("SetIPEnc"),               {PlanIPEncOp,             RestartsListening}},
        {QStringLiteral("SetIPEncBackupParam"),    {PlanIPEncBackupParam,    RestartsListening}},
        {QStringLiteral("SetNewMux"),              {PlanNewMux,              RestartsListening}},
        {QStringLiteral("SetMuxScrParam"),         {PlanMuxScrParam,         KeepsListening}},
        {QStringLiteral("SetMuxScrQamParam"),      {PlanMuxScrQamParam,      KeepsListening}},
        {QStringLiteral("SetMuxScrEncParam"),      {PlanMuxScrEncParam,      RestartsListening}},
        {QStringLiteral("SetIPEncEncParam"),       {PlanIPEncEncParam,       RestartsListening}},
        {QStringLiteral("SetIPEncMuxEncParam"),    {PlanIPEncMuxEncParam,    RestartsListening}},
        {QStringLiteral("SetMuxScrOneEncParam"),   {PlanMuxScrOneEncParam,   RestartsListening}},
        {QStringLiteral("SetIPEncOneEncParam"),    {PlanIPEncOneEncParam,    RestartsListening}},
        {QStringLiteral("SetIPEncMuxOneEncParam"), {PlanIPEncMuxOneEncParam, RestartsListening}},
        {QStringLiteral("SetHDEnc4OneEncParam"),   {PlanHDEnc4One,           RestartsListening}},
        {QStringLiteral("SetHDEnc4AllEncParam"),   {PlanHDEnc4All,           RestartsListening}},
        {QStringLiteral("SetHDEnc4Param"),         {PlanHDEnc4Param,         RestartsListening}},
        {QStringLiteral("MultiEncParam"),          {PlanChassis,             RestartsListening}},
        {QStringLiteral("VekParam"),               {PlanChassis,             RestartsListening}},
        {QStringLiteral("SetHDEncoder"),           {PlanHDEncoder,           KeepsListening}},
        {QStringLiteral("SetEncoder"),             {PlanEncoderOp,           KeepsListening}},
        {QStringLiteral("SetSCR"),                 {PlanScrambler,           KeepsListening}},
        {QStringLiteral("SetIPSCR"),               {PlanScrambler,           KeepsListening}},
        {QStringLiteral("SetIPScrHostIPParam"),    {PlanIPScrHostIPParam,    KeepsListening}},
        {QStringLiteral("SetQAMMod"),              {PlanQamMod,              KeepsListening}},
        {QStringLiteral("StartMux"),               {PlanStartMux,            KeepsListening}},
        {QStringLiteral("StartMuxScr"),            {PlanStartMuxScr,         KeepsListening}},
    };
    const auto it = table.constFind(operation);
    return it == table.constEnd() ? nullptr : &*it;
}
