#pragma once

// Rows the multiplexer family's backup files write alike: the program
// bitrates and the lookup table, with the progress they report.

#include "core/backup/backupfiles.h"
#include "devices/mux/newmuxparams.h"

#include <QList>
#include <QString>

#include <functional>
#include <vector>

namespace mux {

using BackupProgress = std::function<void(const QString &status, double fraction)>;
// Calls `progress` when there is one.
void ReportBackupProgress(const BackupProgress &progress, const QString &status, double fraction);

// The program bitrates (a 16-bit count, then the rates) and the lookup table
// (a 16-bit count, then the entries, "Writing PIDTable" from 0.3 on).
void WriteProgramRatesAndLut(BackupWriter &writer, const QList<quint32> &programRates,
                             const std::vector<LutEntry> &lut, const BackupProgress &progress);
// The same rows read back ("LoadingPIDTable" from 0.4 on); failures stick in `in`.
void ReadProgramRatesAndLut(BackupItems &in, QList<quint32> &programRates, std::vector<LutEntry> &lut,
                            const BackupProgress &progress);

} // namespace mux
