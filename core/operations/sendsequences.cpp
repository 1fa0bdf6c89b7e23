#include "core/operations/sendsequences.h"

#include "core/operations/devicecommands.h"
#include "core/operations/filesend.h"
#include "core/messages/mainmessages.h"
#include "core/network/netbridge.h"
#include "core/operations/programparse.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <bit>

using namespace SendTexts;

SendStep ProgressStep(const QString &status, double fraction)
{
    SendStep s;
    s.kind = StepKind::Progress;
    s.status = status;
    s.fraction = fraction;
    return s;
}

SendStep ListenStep()
{
    SendStep s;
    s.kind = StepKind::RestartListening;
    return s;
}

SendStep AbortStep()
{
    SendStep s;
    s.kind = StepKind::Abort;
    return s;
}

namespace {

constexpr double MaxRunningFraction = 0.99;
constexpr int LutEntrySize = 6;
constexpr int MuxScrACEntrySize = 280;
constexpr int EncoderBlockSize = 2592;  // 8 channels of 324
constexpr int EncoderChannelSize = 324;
constexpr int HDEnc4ChannelSize = 360;
constexpr int NewMuxPortParamSize = 68;
constexpr qint32 AllSlots = 65535;

QMutex listenMutex;
std::function<void()> &listenHook()
{
    static std::function<void()> hook;
    return hook;
}

// ---- argument helpers ---------------------------------------------------

const QByteArray *BlockAt(const OpValue &v, int i)
{
    const QList<QByteArray> *list = OpBlocks(v);
    if (!list || i < 0 || i >= list->size())
        return nullptr;
    return &list->at(i);
}

std::optional<QByteArray> Present(const QByteArray *b)
{
    if (!b)
        return std::nullopt;
    return *b;
}

// A fixed-size block: cut or zero-padded to its size so the library never
// reads past what we hold.
std::optional<QByteArray> Fixed(const QByteArray *b, int size)
{
    if (!b)
        return std::nullopt;
    QByteArray copy = b->left(size);
    if (copy.size() < size)
        copy.append(QByteArray(size - copy.size(), '\0'));
    return copy;
}

// A list of whole entries.
std::optional<QByteArray> Entries(const QByteArray *b, int entrySize)
{
    if (!b)
        return std::nullopt;
    return b->left(b->size() / entrySize * entrySize);
}

bool Bit(quint64 mask, int bit) { return bit < 64 && ((mask >> bit) & 1u); }

int Bits(quint64 mask, int from, int to)
{
    quint64 m = 0;
    for (int b = from; b <= to; ++b)
        m |= quint64(1) << b;
    return std::popcount(mask & m);
}

bool VersionAtLeast(const QString &version, const QString &than)
{
    return QString::compare(version, than, Qt::CaseSensitive) >= 0;
}

// ---- plan builder -------------------------------------------------------


class Builder {
public:
    explicit Builder(SendPlan &plan) : m_plan(plan) {}

    void progress(const QString &status, double fraction) { m_plan.steps.append(ProgressStep(status, fraction)); }
    void free() { progress(Free, 1.0); }
    void listen() { m_plan.steps.append(ListenStep()); }
    void abort() { m_plan.steps.append(AbortStep()); }
    // "Set" of a block; a missing block is sent with size 0 and no buffer.
    SendStep &set(const QString &block, const std::optional<QByteArray> &data,
                  std::optional<qint32> index, const QString &text)
    {
        SendStep s;
        s.op = QStringLiteral("Set");
        s.block = block.toLatin1();
        s.buffer = data;
        s.size = data ? qint32(data->size()) : 0;
        s.index = index;
        s.retryText = text;
        m_plan.steps.append(s);
        return m_plan.steps.last();
    }
    // A command with an empty block name and no buffer, size or index.
    void command(const QString &op, const QString &text)
    {
        SendStep s;
        s.op = op;
        s.retryText = text;
        m_plan.steps.append(s);
    }
    int position() const { return int(m_plan.steps.size()); }

private:
    SendPlan &m_plan;
};

// ---- the multiplexing family --------------------------------------------

struct PsiTables {
    const QByteArray *cat = nullptr, *pmt = nullptr, *sdt = nullptr, *nit = nullptr;
};

struct FamilyShape {
    QString prefix;          // "MuxScr", "IPEncMux", ...
    double psiBase = 0.6;    // fraction = base + span * n / N
    double psiSpan = 0.4;
    int inputCount = 11;     // inputs k with bit 4 + k
    int nInputFrom = 4, nInputTo = 14;  // bits counted four times in N
    bool otherSdt = false;
    bool saveProgress = true;
    bool listen = true;
};

// Output port 0's tables and the input tables of a single-output device,
// then the save command and the end.
void PlanTablesAndSave(Builder &b, const OperationArgs &a, const FamilyShape &f)
{
    const quint64 mask = a.changeMask;
    if (mask == 0) {
        b.free();
        if (f.listen)
            b.listen();
        return;
    }
    const int N = Bits(mask, 0, 3) + 4 * Bits(mask, f.nInputFrom, f.nInputTo);
    auto fraction = [&](int n) {
        return N == 0 ? f.psiBase : RunningFraction(f.psiBase + f.psiSpan * n / N);
    };
    int n = 1;
    const PsiTables out{OpBlock(a.data[2]), OpBlock(a.data[3]), OpBlock(a.table[1]),
                        OpBlock(a.table[2])};
    const std::array<const QByteArray *, 4> outTables{out.cat, out.pmt, out.sdt, out.nit};
    static const std::array<const char *, 4> outNames{"OutputCAT", "OutputPMT", "OutputSDT",
                                                      "OutputNIT"};
    for (int bit = 0; bit < 4; ++bit) {
        if (!Bit(mask, bit))
            continue;
        b.progress(SettingPSISITable, fraction(n));
        ++n;
        b.set(f.prefix + QLatin1String(outNames[bit]), Present(outTables[bit]), 0,
              CanNotSetPSISITable);
    }
    if (f.otherSdt && Bit(mask, 16)) {
        b.progress(SettingPSISITable, fraction(n));
        b.set(f.prefix + QStringLiteral("OutputOtherSDT"), Present(OpBlock(a.table[8])), 0,
              CanNotSetPSISITable);
    }
    for (int k = 0; k < f.inputCount; ++k) {
        if (!Bit(mask, 4 + k))
            continue;
        b.progress(SettingPSISITable, fraction(n));
        n += 4;
        b.set(f.prefix + QStringLiteral("InputCAT"), Present(BlockAt(a.table[3], k)), k,
              CanNotSetPSISITable);
        b.set(f.prefix + QStringLiteral("InputPMT"), Present(BlockAt(a.table[4], k)), k,
              CanNotSetPSISITable);
    }
    if (f.saveProgress)
        b.progress(SaveData, 0.9);
    b.command(f.prefix + QStringLiteral("SaveData"), CanNotSaveFlashData);
    b.free();
    if (f.listen)
        b.listen();
}

void PlanPrograms(Builder &b, const OperationArgs &a, const QString &prefix,
                  const QString &firstWord, double first, double second)
{
    b.progress(firstWord, first);
    b.set(prefix + QStringLiteral("AllProg"), Present(OpBlock(a.data[1])), std::nullopt,
          CanNotSetProgram);
    // The window hands the all-inputs record already cut to the length it loaded.
    if (const QByteArray *all = OpBlock(a.table[7])) {
        b.progress(SettingMuxProg, second);
        b.set(prefix + QStringLiteral("AllInPutProg"), *all, std::nullopt, CanNotSetProgram);
    }
}

void PlanLutACParam(Builder &b, const OperationArgs &a, const QString &lutName)
{
    const quint32 cap = a.node.Capability;
    b.progress(SettingPIDTable, 0.4);
    b.set(lutName, Entries(OpBlock(a.table[12]), LutEntrySize), std::nullopt, CanNotSetPIDTable);
    if ((cap >> 4) & 0xF) {
        b.progress(SettingACData, 0.4);
        b.set(QStringLiteral("MuxScrACIndex"), Entries(OpBlock(a.table[13]), MuxScrACEntrySize),
              std::nullopt, CanNotSetACData);
    }
    b.set(QStringLiteral("MuxScrParam"), Fixed(OpBlock(a.table[11]), 68), std::nullopt,
          CanNotSetParamNoSpace);
}

void PlanMuxScr(Builder &b, const OperationArgs &a, bool backup)
{
    const quint32 cap = a.node.Capability;
    b.progress(SettingBackupParameters, 0.1);
    if (backup) {
        if (cap & 0xF) {
            b.progress(SettingAllEncoderParameters, 0.2);
            b.set(QStringLiteral("MuxScrAllEncParam"), Fixed(OpBlock(a.table[9]), EncoderBlockSize),
                  std::nullopt, CanNotSetParam);
        }
        if (cap & 0x100) {
            b.progress(SettingQAMParameters, 0.3);
            b.set(QStringLiteral("MuxScrQamParam"), Fixed(OpBlock(a.table[10]), 320),
                  std::nullopt, CanNotSetParam);
        }
    }
    PlanLutACParam(b, a, QStringLiteral("MuxScrLut"));
    PlanPrograms(b, a, QStringLiteral("MuxScr"), SettingMuxProg, 0.5, 0.6);
    FamilyShape f;
    f.prefix = QStringLiteral("MuxScr");
    f.otherSdt = !backup;
    f.saveProgress = !backup;
    PlanTablesAndSave(b, a, f);
}

void PlanIPEncMux(Builder &b, const OperationArgs &a, bool backup)
{
    const quint32 cap = a.node.Capability;
    b.progress(SettingBackupParameters, 0.1);
    if (backup && (cap & 0xF)) {
        b.progress(SettingAllEncoderParameters, 0.2);
        b.set(QStringLiteral("IPEncMuxAllEncParam"), Fixed(OpBlock(a.table[9]), EncoderBlockSize),
              std::nullopt, CanNotSetParam);
    }
    b.progress(SettingPIDTable, 0.4);
    b.set(QStringLiteral("IPEncMuxLut"), Entries(OpBlock(a.table[12]), LutEntrySize), std::nullopt,
          CanNotSetPIDTable);
    if (cap & 0x1000)
        b.set(QStringLiteral("IPEncMuxIPParam"), Fixed(OpBlock(a.table[13]), 184), std::nullopt,
              CanNotSetParamNoSpace);
    b.set(QStringLiteral("IPEncMuxParam"), Fixed(OpBlock(a.table[11]), 92), std::nullopt,
          CanNotSetParamNoSpace);
    PlanPrograms(b, a, QStringLiteral("IPEncMux"), SettingMuxProg, 0.5, 0.6);
    FamilyShape f;
    f.prefix = QStringLiteral("IPEncMux");
    f.inputCount = 2;
    f.saveProgress = !backup;
    PlanTablesAndSave(b, a, f);
}

void PlanIPEnc(Builder &b, const OperationArgs &a, bool backup)
{
    const quint32 cap = a.node.Capability;
    const bool newSoftware = !backup && VersionAtLeast(a.node.SoftwareVersion, QStringLiteral("2.0.0"));
    b.progress(SettingBackupParameters, 0.1);
    if (backup) {
        b.progress(SettingAllEncoderParameters, 0.2);
        b.set(QStringLiteral("IPEncAllEncParam"), Fixed(OpBlock(a.data[5]), EncoderBlockSize),
              std::nullopt, CanNotSetParam);
    }
    b.progress(SettingPIDTable, 0.4);
    b.set(QStringLiteral("IPEncParam"), Fixed(OpBlock(a.table[3]), 92), std::nullopt,
          CanNotSetParamNoSpace);
    if (newSoftware || (cap & 0x1000))
        b.set(QStringLiteral("IPEncIPParam"), Fixed(OpBlock(a.table[4]), 184), std::nullopt,
              CanNotSetParamNoSpace);
    if (newSoftware) {
        b.free();
        b.listen();
        return;
    }
    PlanPrograms(b, a, QStringLiteral("IPEnc"), SettingProgram, 0.5, 0.6);
    FamilyShape f;
    f.prefix = QStringLiteral("IPEnc");
    f.inputCount = 0;
    PlanTablesAndSave(b, a, f);
}

void PlanNewMux(Builder &b, const OperationArgs &a)
{
    const quint32 cap = a.node.Capability;
    const int ports = std::min<int>((cap >> 8) & 0xFF, 4);
    const int inputs = std::min<int>(cap & 0xFF, 16);
    b.progress(SettingBackupParameters, 0.1);
    b.progress(SettingPIDTable, 0.4);
    b.set(QStringLiteral("NewMuxLut"), Entries(OpBlock(a.table[12]), LutEntrySize), std::nullopt,
          CanNotSetPIDTable);
    b.set(QStringLiteral("NewMuxParam"), Fixed(OpBlock(a.table[11]), ports * NewMuxPortParamSize),
          std::nullopt, CanNotSetParamNoSpace);
    for (int j = 0; j < ports; ++j) {
        b.progress(SettingMuxProg, 0.5);
        b.set(QStringLiteral("NewMuxOneOutputTS"), Present(BlockAt(a.data[1], j)), j,
              CanNotSetProgram);
    }
    if (const QByteArray *all = OpBlock(a.table[7])) {
        b.progress(SettingMuxProg, 0.6);
        b.set(QStringLiteral("NewMuxAllInPutProg"), *all, std::nullopt, CanNotSetProgram);
    }
    const quint64 mask = a.changeMask;
    if (mask == 0) {
        b.free();
        b.listen();
        return;
    }
    // The device takes the input tables of as many inputs as it has output
    // ports; the divisor counts bits 8-23 four times, as the device expects.
    const int N = Bits(mask, 0, 7) + 4 * Bits(mask, 8, 23);
    auto fraction = [&](int n) { return N == 0 ? 0.6 : RunningFraction(0.6 + 0.4 * n / N); };
    int n = 1;
    static const std::array<const char *, 4> outNames{"NewMuxOutputCAT", "NewMuxOutputPMT",
                                                      "NewMuxOutputSDT", "NewMuxOutputNIT"};
    for (int j = 0; j < ports; ++j) {
        const std::array<const OpValue *, 4> tables{&a.data[2], &a.data[3], &a.table[1], &a.table[2]};
        for (int t = 0; t < 4; ++t) {
            if (!Bit(mask, 4 * j + t))
                continue;
            b.progress(SettingPSISITable, fraction(n));
            ++n;
            b.set(QLatin1String(outNames[t]), Present(BlockAt(*tables[t], j)), j,
                  CanNotSetPSISITable);
        }
    }
    for (int k = 0; k < std::min(ports, inputs); ++k) {
        if (!Bit(mask, 16 + k))
            continue;
        b.progress(SettingPSISITable, fraction(n));
        n += 4;
        b.set(QStringLiteral("NewMuxInputCAT"), Present(BlockAt(a.table[3], k)), k,
              CanNotSetPSISITable);
        b.set(QStringLiteral("NewMuxInputPMT"), Present(BlockAt(a.table[4], k)), k,
              CanNotSetPSISITable);
    }
    b.progress(SaveData, 0.9);
    b.command(QStringLiteral("NewMuxSaveData"), CanNotSaveFlashData);
    b.free();
    b.listen();
}

void PlanMuxProgramsOnly(Builder &b, const OperationArgs &a, const QString &prefix)
{
    PlanPrograms(b, a, prefix, SettingMuxProg, 0.1, 0.2);
    FamilyShape f;
    f.prefix = prefix;
    f.psiBase = 0.1;
    f.psiSpan = 0.9;
    f.inputCount = prefix == QLatin1String("Mux") ? 8 : 11;
    f.nInputTo = prefix == QLatin1String("Mux") ? 11 : 14;
    f.saveProgress = false;
    f.listen = false;
    PlanTablesAndSave(b, a, f);
}

// ---- single-block senders -----------------------------------------------

void PlanMuxParam(Builder &b, const OperationArgs &a)
{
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

void PlanMuxScrParam(Builder &b, const OperationArgs &a)
{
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

void PlanHDEnc4One(Builder &b, const OperationArgs &a)
{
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

void PlanHDEnc4All(Builder &b, const OperationArgs &a)
{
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
void PlanHDEnc4Param(Builder &b, const OperationArgs &a)
{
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

void PlanChassis(Builder &b, const OperationArgs &a)
{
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
        const int start = b.position();
        b.progress(SettingSection, 0.7);
        SendStep &s = b.set(QStringLiteral("Section"), Present(OpBlock(a.data[4])), a.sizeCell,
                            NoSetSection);
        s.direct = true;
        s.retryFrom = start;
    }
    if (flags & 1) {
        b.progress(SettingQAMModParamStep, 0.7);
        PlanDirectParam(b, SettingQAMModParam, QStringLiteral("Qam"), a.data[1], 320);
    }
    b.free();
}

using Planner = void (*)(SendPlan &, const OperationArgs &);

struct PlannerEntry {
    Planner plan;
    bool listenOnGiveUp;
};

const QHash<QString, PlannerEntry> &Planners()
{
    static const QHash<QString, PlannerEntry> table = {
        {QStringLiteral("SetMuxParam"), {[](SendPlan &p, const OperationArgs &a) { Builder b(p); PlanMuxParam(b, a); }, false}},
        {QStringLiteral("SetMuxProg"), {[](SendPlan &p, const OperationArgs &a) { Builder b(p); PlanMuxProgramsOnly(b, a, QStringLiteral("Mux")); }, false}},
        {QStringLiteral("SetMuxScrProg"), {[](SendPlan &p, const OperationArgs &a) { Builder b(p); PlanMuxProgramsOnly(b, a, QStringLiteral("MuxScr")); }, false}},
        {QStringLiteral("SetMuxScr"), {[](SendPlan &p, const OperationArgs &a) { Builder b(p); PlanMuxScr(b, a, false); }, true}},
        {QStringLiteral("SetMuxScrBackupParam"), {[](SendPlan &p, const OperationArgs &a) { Builder b(p); PlanMuxScr(b, a, true); }, true}},
        {QStringLiteral("SetIPEncMux"), {[](SendPlan &p, const OperationArgs &a) { Builder b(p); PlanIPEncMux(b, a, false); }, true}},
        {QStringLiteral("SetIPEncMuxBackupParam"), {[](SendPlan &p, const OperationArgs &a) { Builder b(p); PlanIPEncMux(b, a, true); }, true}},
        {QStringLiteral("SetIPEnc"), {[](SendPlan &p, const OperationArgs &a) { Builder b(p); PlanIPEnc(b, a, false); }, true}},
        {QStringLiteral("SetIPEncBackupParam"), {[](SendPlan &p, const OperationArgs &a) { Builder b(p); PlanIPEnc(b, a, true); }, true}},
        {QStringLiteral("SetNewMux"), {[](SendPlan &p, const OperationArgs &a) { Builder b(p); PlanNewMux(b, a); }, true}},
        {QStringLiteral("SetMuxScrParam"), {[](SendPlan &p, const OperationArgs &a) { Builder b(p); PlanMuxScrParam(b, a); }, false}},
        {QStringLiteral("SetMuxScrQamParam"), {[](SendPlan &p, const OperationArgs &a) { Builder b(p); PlanDirectParam(b, SettingMuxScrQamParam, QStringLiteral("MuxScrQamParam"), a.data[1], 320); }, false}},
        {QStringLiteral("SetMuxScrEncParam"), {[](SendPlan &p, const OperationArgs &a) { Builder b(p); PlanEncoderBlock(b, a, QStringLiteral("MuxScrAllEncParam")); }, true}},
        {QStringLiteral("SetIPEncEncParam"), {[](SendPlan &p, const OperationArgs &a) { Builder b(p); PlanEncoderBlock(b, a, QStringLiteral("IPEncAllEncParam")); }, true}},
        {QStringLiteral("SetIPEncMuxEncParam"), {[](SendPlan &p, const OperationArgs &a) { Builder b(p); PlanEncoderBlock(b, a, QStringLiteral("IPEncMuxAllEncParam")); }, true}},
        {QStringLiteral("SetMuxScrOneEncParam"), {[](SendPlan &p, const OperationArgs &a) { Builder b(p); PlanEncoderBlock(b, a, QStringLiteral("MuxScrOneEncParam")); }, true}},
        {QStringLiteral("SetIPEncOneEncParam"), {[](SendPlan &p, const OperationArgs &a) { Builder b(p); PlanEncoderBlock(b, a, QStringLiteral("IPEncOneEncParam")); }, true}},
        {QStringLiteral("SetIPEncMuxOneEncParam"), {[](SendPlan &p, const OperationArgs &a) { Builder b(p); PlanEncoderBlock(b, a, QStringLiteral("IPEncMuxOneEncParam")); }, true}},
        {QStringLiteral("SetHDEnc4OneEncParam"), {[](SendPlan &p, const OperationArgs &a) { Builder b(p); PlanHDEnc4One(b, a); }, true}},
        {QStringLiteral("SetHDEnc4AllEncParam"), {[](SendPlan &p, const OperationArgs &a) { Builder b(p); PlanHDEnc4All(b, a); }, true}},
        {QStringLiteral("SetHDEnc4Param"), {[](SendPlan &p, const OperationArgs &a) { Builder b(p); PlanHDEnc4Param(b, a); }, true}},
        {QStringLiteral("MultiEncParam"), {[](SendPlan &p, const OperationArgs &a) { Builder b(p); PlanChassis(b, a); }, true}},
        {QStringLiteral("VekParam"), {[](SendPlan &p, const OperationArgs &a) { Builder b(p); PlanChassis(b, a); }, true}},
        {QStringLiteral("SetHDEncoder"), {[](SendPlan &p, const OperationArgs &a) { Builder b(p); PlanEncoder(b, a, true); }, false}},
        {QStringLiteral("SetEncoder"), {[](SendPlan &p, const OperationArgs &a) { Builder b(p); PlanEncoder(b, a, false); }, false}},
        {QStringLiteral("SetSCR"), {PlanScrambler, false}},
        {QStringLiteral("SetIPSCR"), {PlanScrambler, false}},
        {QStringLiteral("SetIPScrHostIPParam"), {[](SendPlan &p, const OperationArgs &a) { Builder b(p); b.set(QStringLiteral("IPScrHostIPParam"), Fixed(OpBlock(a.data[1]), 24), std::nullopt, CanNotSetIPParameters); }, false}},
        {QStringLiteral("SetQAMMod"), {PlanQamMod, false}},
        {QStringLiteral("StartMux"), {[](SendPlan &p, const OperationArgs &) { PlanStartCommand(p, CommandTexts::StartMux); }, false}},
        {QStringLiteral("StartMuxScr"), {[](SendPlan &p, const OperationArgs &) { PlanStartCommand(p, CommandTexts::StartMuxScr); }, false}},
    };
    return table;
}

void WriteBack(CellOut out, qint32 value, OperationResult &result)
{
    switch (out) {
    case CellOut::None:
        break;
    case CellOut::SizeCell:
        result.sizeCell = value;
        break;
    case CellOut::Table1:
        result.table[1] = value;
        break;
    case CellOut::Data3:
        result.data[3] = value;
        break;
    }
}

void GiveUp(const SendPlan &plan, const TDevicenode &node, OperationResult &result)
{
    result.givenUp = true;
    ReportProgress(UnFinish, node.Name, 1.0);
    if (plan.listenOnGiveUp)
        RestartListening();
}

// One call; true when it succeeded, false when given up. `retryAt` is set
// when a direct call's question was answered Yes.
bool RunCall(const SendStep &s, const TDevicenode &node, OperationResult &result,
             const StopFlag &stop, bool &retry)
{
    std::optional<QByteArray> buffer = s.buffer;
    std::optional<qint32> size = s.size;
    std::optional<qint32> index = s.index;
    void *data = buffer ? static_cast<void *>(buffer->data()) : nullptr;
    qint32 *sizePtr = size ? &*size : nullptr;
    qint32 *indexPtr = index ? &*index : nullptr;
    retry = false;
    if (!s.direct) {
        if (CallDevice(stop, s.op, s.block, node.IP, data, sizePtr, indexPtr, node, s.retryText) != 0)
            return false;
    } else {
        if (IsStopped(stop))
            return false;
        if (!NetBridge::ParamOperation(s.op, s.block, node.IP, data, sizePtr, indexPtr)) {
            retry = AskDevice(stop, node.Name.left(255), s.retryText, s.textFlag, 1, 1) == ResultYes;
            return false;
        }
    }
    if (size)
        WriteBack(s.sizeOut, *size, result);
    if (index)
        WriteBack(s.indexOut, *index, result);
    return true;
}

}  // namespace

double RunningFraction(double fraction) { return std::clamp(fraction, 0.0, MaxRunningFraction); }

void SetRestartListening(std::function<void()> hook)
{
    QMutexLocker lock(&listenMutex);
    listenHook() = std::move(hook);
}

void RestartListening()
{
    std::function<void()> hook;
    {
        QMutexLocker lock(&listenMutex);
        hook = listenHook();
    }
    if (hook)
        hook();
}

SendPlan PlanSendSteps(const OperationArgs &args)
{
    SendPlan plan;
    const auto it = Planners().constFind(args.operation);
    if (it == Planners().constEnd())
        return plan;
    plan.listenOnGiveUp = it->listenOnGiveUp;
    it->plan(plan, args);
    return plan;
}

SendPlan PlanSendSequence(const OperationArgs &args)
{
    SendPlan plan = PlanSendSteps(args);
    const QString start = StartCommandAfter(args.operation);
    if (!start.isEmpty())
        PlanStartCommand(plan, start);
    return plan;
}

QString StartCommandAfter(const QString &operation)
{
    static const QHash<QString, QString> starts = {
        {QStringLiteral("SetMuxScr"), CommandTexts::StartMuxScr},
        {QStringLiteral("SetMuxScrBackupParam"), CommandTexts::StartMuxScr},
        {QStringLiteral("SetIPEnc"), CommandTexts::StartIPEnc},
        {QStringLiteral("SetIPEncBackupParam"), CommandTexts::StartIPEnc},
        {QStringLiteral("SetIPEncMux"), CommandTexts::StartIPEncMux},
        {QStringLiteral("SetIPEncMuxBackupParam"), CommandTexts::StartIPEncMux},
        {QStringLiteral("SetNewMux"), CommandTexts::StartNewMux},
    };
    return starts.value(operation);
}

bool RunPlan(const SendPlan &plan, const TDevicenode &node, OperationResult &result,
             const StopFlag &stop)
{
    bool skipped = false;
    for (int i = 0; i < plan.steps.size(); ++i) {
        const SendStep &s = plan.steps.at(i);
        switch (s.kind) {
        case StepKind::Progress:
            if (skipped && s.status == Free && s.fraction >= 1.0) {
                GiveUp(plan, node, result);
                return false;
            }
            ReportProgress(s.status, node.Name, s.fraction);
            break;
        case StepKind::RestartListening:
            RestartListening();
            break;
        case StepKind::Abort:
            GiveUp(plan, node, result);
            return false;
        case StepKind::Call: {
            bool retry = false;
            if (RunCall(s, node, result, stop, retry))
                break;
            if (retry) {
                i = s.retryFrom - 1;
                break;
            }
            if (plan.stepsIndependent && !IsStopped(stop)) {
                skipped = true;
                break;
            }
            GiveUp(plan, node, result);
            return false;
        }
        }
    }
    if (skipped)
        GiveUp(plan, node, result);
    return !skipped;
}

bool RunSendSequence(const OperationArgs &args, OperationResult &result, const StopFlag &stop)
{
    result.operation = args.operation;
    const SendPlan plan = PlanSendSteps(args);
    const bool completed = RunPlan(plan, args.node, result, stop);
    const QString start = StartCommandAfter(args.operation);
    if (start.isEmpty())
        return completed;
    // The device goes back to multiplexing even after a given-up sequence;
    // then its success is not reported as the operation's.
    const bool started = StartDevice(args.node, start, stop, completed, &result);
    return completed && started;
}

bool OperationRestartsListening(const QString &operation)
{
    if (operation == QLatin1String("Recall") || operation == QLatin1String("LoadDefault") ||
        operation == QLatin1String("SaveDefault"))
        return true;
    const auto it = Planners().constFind(operation);
    return it != Planners().constEnd() && it->listenOnGiveUp;
}

OperationWork SendSequenceFor(const QString &operation)
{
    return Planners().contains(operation) ? &RunSendSequence : nullptr;
}

OperationWork WorkFor(const QString &operation)
{
    if (operation == QLatin1String("Update") || operation == QLatin1String("SendPSI"))
        return &RunFileSend;
    if (operation == QLatin1String("Recall") || operation == QLatin1String("LoadDefault") ||
        operation == QLatin1String("SaveDefault"))
        return &RunDeviceCommand;
    if (IsProgramParse(operation))
        return &RunParse;
    return SendSequenceFor(operation);
}
