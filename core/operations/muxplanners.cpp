/*
 * Turns the arguments of a multiplexer or encoder operation into steps on a Builder: progress
 * reports, blocks to set, a save command and the closing free and listen steps. The family
 * planners add their own parameter steps and then, unless they end early, use PlanPrograms and
 * PlanTablesAndSave, with a FamilyShape telling where they differ; PlanNewMux lays out its
 * per-port tables itself. Bits of node.Capability decide which optional blocks are planned, and
 * changeMask decides which PSI/SI tables follow. The calls are made in sending order, so the save
 * comes after the tables.
 */
#include "core/operations/sendplanparts.h"

#include "core/operations/devicecommands.h"

namespace sendplan {
namespace {


// A block the window holds: a fixed-size block it never read (none, or
// empty) is not sent at all, rather than padded with zeros over the
// device's own.
const QByteArray *Held(const QByteArray *b) { return b && !b->isEmpty() ? b : nullptr; }

// Borrowed pointers into the OperationArgs, valid only as long as those live. A pointer is null
// when its argument holds no single block.
struct PsiTables {
    const QByteArray *cat = nullptr, *pmt = nullptr, *sdt = nullptr, *nit = nullptr;
};

// The defaults describe MuxScr; the other planners override what differs for them before calling
// PlanTablesAndSave.
struct FamilyShape {
    QString prefix;          // "MuxScr", "IPEncMux", ...
    double psiBase = 0.6;    // fraction = base + span * n / N
    double psiSpan = 0.4;
    int inputCount = 11;     // inputs k with bit 4 + k
    // This range only weighs the progress divisor; which input tables are sent depends on
    // inputCount.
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
    // With no table changed the sequence ends here. The window stopped
    // listening before it, so listening starts again here too: left
    // stopped, no device would be found until the next search.
    if (mask == 0) {
        b.free();
        if (f.listen)
            b.listen();
        return;
    }
    // Each input bit weighs four because n moves on by four per input. With the default shape,
    // mask 0x31 (bits 0, 4 and 5) gives N = 1 + 4 * 2 = 9, and n runs 1, 2, 6.
    const int N = Bits(mask, 0, 3) + 4 * Bits(mask, f.nInputFrom, f.nInputTo);
    auto fraction = [&](int n) {
        // The double psiSpan stands first so that the division is not an integer one. N is 0 when
        // the mask holds only bits outside both ranges, such as bit 16 alone; psiBase then avoids
        // a division by zero.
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
    // Bit 16 has no share in N and n is not moved on, so the first input table after it reports
    // the same fraction.
    if (f.otherSdt && Bit(mask, 16)) {
        b.progress(SettingPSISITable, fraction(n));
        b.set(f.prefix + QStringLiteral("OutputOtherSDT"), Present(OpBlock(a.table[8])), 0,
              CanNotSetPSISITable);
    }
    for (int k = 0; k < f.inputCount; ++k) {
        if (!Bit(mask, 4 + k))
            continue;
        // One report covers both the CAT and the PMT of input k. It uses n before the step of
        // four, so a lone input (N = 4, n = 1) reports 0.6 + 0.4 / 4 = 0.7 with the default shape.
        b.progress(SettingPSISITable, fraction(n));
        n += 4;
        b.set(f.prefix + QStringLiteral("InputCAT"), Present(BlockAt(a.table[3], k)), k,
              CanNotSetPSISITable);
        b.set(f.prefix + QStringLiteral("InputPMT"), Present(BlockAt(a.table[4], k)), k,
              CanNotSetPSISITable);
    }
    // Only the progress word is optional; the save command below is planned either way. Neither is
    // reached with a zero mask, which returned above.
    if (f.saveProgress)
        b.progress(SaveData, 0.9);
    b.command(f.prefix + QStringLiteral("SaveData"), CanNotSaveFlashData);
    b.free();
    if (f.listen)
        b.listen();
}

// The output programs are planned in every case, the all-inputs record only when table[7] holds a
// block. That test looks at the kind of value, not its length, so an empty block still reaches
// b.set.
void PlanPrograms(Builder &b, const OperationArgs &a, const QString &prefix,
                  const QString &firstWord, double first, double second)
{
    b.progress(firstWord, first);
    b.set(prefix + QStringLiteral("AllProg"), Present(OpBlock(a.data[1])), std::nullopt,
          SendTexts::CanNotSetProgram);
    // The window hands the all-inputs record already cut to the length it loaded.
    if (const QByteArray *all = OpBlock(a.table[7])) {
        b.progress(SettingMuxProg, second);
        b.set(prefix + QStringLiteral("AllInPutProg"), *all, std::nullopt, SendTexts::CanNotSetProgram);
    }
}

// The backup's whole encoder block ("...AllEncParam", eight channels).
void PlanAllEncoders(Builder &b, const QString &block, const OpValue &data)
{
    b.progress(SettingAllEncoderParameters, 0.2);
    b.set(block, Fixed(OpBlock(data), EncAllChannels), std::nullopt, CanNotSetParam);
}

void PlanLutACParam(Builder &b, const OperationArgs &a, const QString &lutName)
{
    const quint32 cap = a.node.Capability;
    b.progress(SettingPIDTable, 0.4);
    b.set(lutName, Entries(OpBlock(a.table[12]), MuxLutEntry), std::nullopt, CanNotSetPIDTable);
    // Capability bits 4 to 7 must not all be zero for the AC index to go out: 0x120 gives 2 and
    // plans it, 0x10F gives 0 and skips it.
    if ((cap >> 4) & 0xF) {
        b.progress(SettingACData, 0.4);
        b.set(QStringLiteral("MuxScrACIndex"), Entries(OpBlock(a.table[13]), MuxScrACEntry),
              std::nullopt, CanNotSetACData);
    }
    b.set(QStringLiteral("MuxScrParam"), Fixed(OpBlock(a.table[11]), MuxScrParam), std::nullopt,
          CanNotSetParamNoSpace);
}

}  // namespace

// A backup run puts the encoder and QAM blocks ahead of the steps shared with a normal send.
// Capability 0x101 passes both tests below: 0x1 for the encoders, 0x100 for QAM.
void PlanMuxScr(Builder &b, const OperationArgs &a, bool backup)
{
    const quint32 cap = a.node.Capability;
    b.progress(SettingBackupParameters, 0.1);
    if (backup) {
        if (cap & 0xF)
            PlanAllEncoders(b, QStringLiteral("MuxScrAllEncParam"), a.table[9]);
        if (cap & 0x100) {
            b.progress(SettingQAMParameters, 0.3);
            b.set(QStringLiteral("MuxScrQamParam"), Fixed(OpBlock(a.table[10]), QamParam),
                  std::nullopt, CanNotSetParam);
        }
    }
    PlanLutACParam(b, a, QStringLiteral("MuxScrLut"));
    PlanPrograms(b, a, QStringLiteral("MuxScr"), SettingMuxProg, 0.5, 0.6);
    FamilyShape f;
    f.prefix = QStringLiteral("MuxScr");
    // A backup run leaves out the other SDT even when bit 16 of the mask is set.
    f.otherSdt = !backup;
    f.saveProgress = !backup;
    PlanTablesAndSave(b, a, f);
}

void PlanIPEncMux(Builder &b, const OperationArgs &a, bool backup)
{
    const quint32 cap = a.node.Capability;
    b.progress(SettingBackupParameters, 0.1);
    if (backup && (cap & 0xF))
        PlanAllEncoders(b, QStringLiteral("IPEncMuxAllEncParam"), a.table[9]);
    b.progress(SettingPIDTable, 0.4);
    b.set(QStringLiteral("IPEncMuxLut"), Entries(OpBlock(a.table[12]), MuxLutEntry), std::nullopt,
          CanNotSetPIDTable);
    // Both conditions must hold: a block with bytes in it, and capability bit 12.
    if (const QByteArray *ip = Held(OpBlock(a.table[13])); ip && (cap & 0x1000))
        b.set(QStringLiteral("IPEncMuxIPParam"), Fixed(ip, TsIpBlock), std::nullopt, CanNotSetParamNoSpace);
    b.set(QStringLiteral("IPEncMuxParam"), Fixed(OpBlock(a.table[11]), IPEncParam), std::nullopt,
          CanNotSetParamNoSpace);
    PlanPrograms(b, a, QStringLiteral("IPEncMux"), SettingMuxProg, 0.5, 0.6);
    FamilyShape f;
    f.prefix = QStringLiteral("IPEncMux");
    // Two inputs means only mask bits 4 and 5 lead to input tables.
    f.inputCount = 2;
    f.saveProgress = !backup;
    PlanTablesAndSave(b, a, f);
}

void PlanIPEnc(Builder &b, const OperationArgs &a, bool backup)
{
    const quint32 cap = a.node.Capability;
    // Always false for a backup, whatever the version, so a backup never takes the early end below
    // and goes on to the programs and tables.
    const bool newSoftware = !backup && VersionAtLeast(a.node.SoftwareVersion, QStringLiteral("2.0.0"));
    b.progress(SettingBackupParameters, 0.1);
    if (backup)
        PlanAllEncoders(b, QStringLiteral("IPEncAllEncParam"), a.data[5]);
    b.progress(SettingPIDTable, 0.4);
    b.set(QStringLiteral("IPEncParam"), Fixed(OpBlock(a.table[3]), IPEncParam), std::nullopt,
          CanNotSetParamNoSpace);
    if (const QByteArray *ip = Held(OpBlock(a.table[4])); ip && (newSoftware || (cap & 0x1000)))
        b.set(QStringLiteral("IPEncIPParam"), Fixed(ip, TsIpBlock), std::nullopt, CanNotSetParamNoSpace);
    // This path ends after the parameter blocks: no programs, no tables and no save command,
    // whatever the change mask holds.
    if (newSoftware) {
        b.free();
        b.listen();
        return;
    }
    PlanPrograms(b, a, QStringLiteral("IPEnc"), SettingProgram, 0.5, 0.6);
    FamilyShape f;
    f.prefix = QStringLiteral("IPEnc");
    // Zero inputs is required here, not just a saving: table[3] and table[4] carry this family's
    // parameter and IP blocks, while PlanTablesAndSave would read them as input CAT and PMT lists.
    f.inputCount = 0;
    PlanTablesAndSave(b, a, f);
}

void PlanNewMux(SendPlan &plan, const OperationArgs &a)
{
    Builder b(plan);
    const quint32 cap = a.node.Capability;
    // Four ports of four tables fill mask bits 0 to 15, and the input bits start at 16, so a
    // larger port count would run into them. Capability 0x0208 gives 2 ports and 8 inputs.
    const int ports = std::min<int>((cap >> 8) & 0xFF, 4);
    const int inputs = std::min<int>(cap & 0xFF, 16);
    b.progress(SettingBackupParameters, 0.1);
    b.progress(SettingPIDTable, 0.4);
    b.set(QStringLiteral("NewMuxLut"), Entries(OpBlock(a.table[12]), MuxLutEntry), std::nullopt,
          CanNotSetPIDTable);
    b.set(QStringLiteral("NewMuxParam"), Fixed(OpBlock(a.table[11]), ports * NewMuxPortParam),
          std::nullopt, CanNotSetParamNoSpace);
    // A port without a block (one the window could not read) is not sent.
    for (int j = 0; j < ports; ++j) {
        const QByteArray *block = Held(BlockAt(a.data[1], j));
        if (!block)
            continue;
        b.progress(SettingMuxProg, 0.5);
        b.set(QStringLiteral("NewMuxOneOutputTS"), *block, j, SendTexts::CanNotSetProgram);
    }
    if (const QByteArray *all = OpBlock(a.table[7])) {
        b.progress(SettingMuxProg, 0.6);
        b.set(QStringLiteral("NewMuxAllInPutProg"), *all, std::nullopt, SendTexts::CanNotSetProgram);
    }
    const quint64 mask = a.changeMask;
    if (mask == 0) {
        b.free();
        b.listen();
        return;
    }
    // The divisor counts bits 8-23 four times, as the device expects.
    const int N = Bits(mask, 0, 7) + 4 * Bits(mask, 8, 23);
    auto fraction = [&](int n) { return N == 0 ? 0.6 : RunningFraction(0.6 + 0.4 * n / N); };
    int n = 1;
    static const std::array<const char *, 4> outNames{"NewMuxOutputCAT", "NewMuxOutputPMT",
                                                      "NewMuxOutputSDT", "NewMuxOutputNIT"};
    for (int j = 0; j < ports; ++j) {
        // Same order as outNames, since t indexes both. Each value is looked up per port with
        // BlockAt, unlike the single blocks in PlanTablesAndSave.
        const std::array<const OpValue *, 4> tables{&a.data[2], &a.data[3], &a.table[1], &a.table[2]};
        for (int t = 0; t < 4; ++t) {
            // Four bits per port: the PMT (t = 1) of port 2 is bit 9.
            if (!Bit(mask, 4 * j + t))
                continue;
            b.progress(SettingPSISITable, fraction(n));
            ++n;
            b.set(QLatin1String(outNames[t]), Present(BlockAt(*tables[t], j)), j,
                  CanNotSetPSISITable);
        }
    }
    // The device takes the input tables of as many inputs as it has output
    // ports, and never of an input it does not have (the window's input
    // count is the same capability byte): a mask bit past either sends
    // nothing.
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
    // Eight inputs take bits 4 to 11, eleven take bits 4 to 14; the next line must end its range
    // at the same bit for the weights to match the tables sent.
    f.inputCount = prefix == QLatin1String("Mux") ? 8 : 11;
    f.nInputTo = prefix == QLatin1String("Mux") ? 11 : 14;
    f.saveProgress = false;
    // Both ends of PlanTablesAndSave then stop at the free step, without restarting listening.
    f.listen = false;
    PlanTablesAndSave(b, a, f);
}

}  // namespace sendplan
