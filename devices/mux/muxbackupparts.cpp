/*
 * Stores and restores the program bitrates and lookup table as two counted lists, so writer and
 * reader must keep the same order and field sizes.
 */
#include "devices/mux/muxbackupparts.h"

#include "devices/mux/muxcommontexts.h"

namespace mux {

namespace T = MuxCommonTexts;

void ReportBackupProgress(const BackupProgress &progress, const QString &status, double fraction)
{
    if (progress)
        progress(status, fraction);
}

void WriteProgramRatesAndLut(BackupWriter &w, const QList<quint32> &programRates, const std::vector<LutEntry> &lut,
                             const BackupProgress &progress)
{
    WriteBe16(w, programRates.size());
    for (quint32 rate : programRates)
        WriteU32(w, rate);
    WriteBe16(w, qsizetype(lut.size()));
    for (std::size_t e = 0; e < lut.size(); ++e) {
        // With four entries the fractions are 0.3, 0.325, 0.35 and 0.375; 0.4 is left to the next
        // stage.
        ReportBackupProgress(progress, T::WritingPIDTable, 0.3 + 0.1 * double(e) / double(lut.size()));
        w.fixed(EncodeLut({lut[e]}), LutEntrySize);
    }
}

void ReadProgramRatesAndLut(BackupItems &in, QList<quint32> &programRates, std::vector<LutEntry> &lut,
                            const BackupProgress &progress)
{
    const int rates = in.be16();
    // A failed read ends the loop whatever count was read; rates already appended stay.
    for (int i = 0; i < rates && in.ok; ++i)
        programRates << in.u32();
    const int entries = in.be16();
    for (int e = 0; e < entries && in.ok; ++e) {
        ReportBackupProgress(progress, T::LoadingPIDTable, 0.4 + 0.1 * double(e) / double(entries));
        const std::vector<LutEntry> one = DecodeLut(in.fixed(LutEntrySize));
        // An entry that decodes to nothing is skipped, so the table can end up shorter than its
        // count.
        if (!one.empty())
            lut.push_back(one.front());
    }
}

} // namespace mux
