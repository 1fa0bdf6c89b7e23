// PSI tables to and from devices: load one table of one port through the
// network library and parse it into the caller's table array, or send a
// finished section buffer.
#pragma once

#include "core/device/devicenode.h"
#include "core/messages/sharedtexts.h"
#include "core/network/devicecall.h"
#include "core/operations/operationtexts.h"
#include "psi/psirecords.h"

#include <QByteArray>
#include <QString>
#include <variant>

namespace psi {
struct TSDTOtherSet;
}

// The table array a load parses into.
using PSITableRef = std::variant<psi::PATArray *, psi::CATArray *, psi::PMTArray *, psi::NITArray *,
                                 psi::SDTArray *, psi::TSDTOtherSet *>;

// `outputTable`: the device's output program table (old multiplexer's or the
// newer devices' layout, by block name) or null; it gives the program count
// that sizes an output PMT array. `emptyPMTTable`: the program table handed
// to the parser for empty PMT slots, or null. The buffer is sized by the
// caller; after a successful load its length is the byte count received.
// While one lives on this thread, the step that reads owns the end of the
// display: a refused output read only asks its question, and the step
// reports "UnFinish" once for whatever stopped it. A read without such a
// step (a window being shown, a table button) ends the display itself.
// A parse that fails shows the parser's message, or, where the parser said
// nothing, "ErrorInSettingParam" titled with the device's name.
class StepEndsRefusedRead {
public:
    StepEndsRefusedRead();
    ~StepEndsRefusedRead();
    StepEndsRefusedRead(const StepEndsRefusedRead &) = delete;
    StepEndsRefusedRead &operator=(const StepEndsRefusedRead &) = delete;
};

[[nodiscard]] bool LoadOutputPSI(const QByteArray *outputTable, const QString &blockName, int port,
                   const TDevicenode &node, PSITableRef table, QByteArray &buffer,
                   const QByteArray *emptyPMTTable, const StopFlag &stop = {});
// `inputTable`: the input port's program table (its program count sizes an
// input PMT array); also used for empty PMT slots.
[[nodiscard]] bool LoadInputPSI(const QByteArray *inputTable, const QString &blockName, int port,
                  const TDevicenode &node, PSITableRef table, QByteArray &buffer,
                  const QByteArray *emptyPMTTable, const StopFlag &stop = {});

// Scrambler tables ("PMT" or "CAT"); `scrPrograms` are the program records
// (436 bytes each) or null.
using ScrTableRef = std::variant<psi::PMTArray *, psi::CATArray *>;
[[nodiscard]] bool LoadScrPSI(const QString &tableKey, const TDevicenode &node, ScrTableRef table,
                QByteArray &buffer, const QByteArray *scrPrograms, const StopFlag &stop = {});
[[nodiscard]] bool LoadIPScrPSI(const QString &tableKey, const TDevicenode &node, ScrTableRef table,
                  QByteArray &buffer, const QByteArray *scrPrograms, const StopFlag &stop = {});

// Sends "Section"; null buffer sends a byte count of 0. Returns whether the
// device took it.
[[nodiscard]] bool SetDeviceSection(const TDevicenode &node, const QByteArray *sections, qint32 *portCell,
                      const StopFlag &stop = {});

// The kind of buffer a block name denotes (1 PAT, 2 SDT, 4 NIT, 7 CAT, 9 PMT),
// 0 for an unknown name.
int PSIKindOfBlock(const QString &blockName);
