#pragma once

// The "Edit PMT", "Edit SDT", "Edit NIT" and "Edit CAT" buttons of the
// multiplexer windows' PSI/SI sheets. A button reads its output port's table
// from the device the first time, opens the table array editor on it and
// redraws the sheet's tree; it sends nothing. Both multiplexer windows
// describe one button press as a PsiTableTarget and call PressPsiTableButton.

#include "psi/psirecords.h"
#include "psi/psitreeedit.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>

class QWidget;
struct TDevicenode;

namespace mux {

struct OutputPortPsi;

enum class PsiTableKind { PMT, SDT, NIT, CAT };

// "PMT", "SDT", "NIT", "CAT".
QString PsiTableKey(PsiTableKind kind);
// Room of the section buffer a table is read into: 8192, 65536, 2048, 184.
int PsiSectionBufferSize(PsiTableKind kind);
// Whether the new multiplexer's button of output port `port` (0-based)
// opens the editor: CAT always; the others on ports 1-2 of a device with 2
// or 4 outputs and on ports 3-4 of a four-output device.
[[nodiscard]] bool NewMuxEditorOpens(PsiTableKind kind, int port, int outputCount);

// One button of one output port: the window's table array of the kind, its
// section buffer and loaded flag, and what the editor is given.
struct PsiTableTarget {
    PsiTableKind kind = PsiTableKind::PMT;
    int port = 0; // 0-based output port
    QString blockName; // "NewMuxOutputPMT", "MuxOutputSDT", ...
    psi::WorkingTable array;
    QByteArray *buffer = nullptr;
    bool *loaded = nullptr;
    psi::PMTInfoArray *pmtPids = nullptr;  // PMT: the port's PMT PID list
    const QByteArray *outputTable = nullptr; // the port's output program table
    psi::ProgramTableKind layout = psi::ProgramTableKind::Output;
    QString deviceKind;                    // "MuxScr" (new multiplexer) or "Mux"
    const psi::CADeviceRecord *caSettings = nullptr;
    bool editorOpens = true;
};

// What a press does besides bookkeeping; the window supplies the sheet's
// redraw, tests may replace the device read and the editor.
struct PsiTableServices {
    std::function<bool(const PsiTableTarget &)> load; // read the device and parse into the array
    std::function<void(const PsiTableTarget &)> edit; // the modal table array editor
    std::function<void(const PsiTableTarget &)> redraw;
};

// The device read (LoadOutputPSI) and the editor (DispPSITable) of a window.
PsiTableServices StandardPsiTableServices(QWidget *owner, const TDevicenode *node,
                                          std::function<void(const PsiTableTarget &)> redraw);

// Points the target at the port's table of its kind: the array, section
// buffer, loaded flag (and for PMT the PMT PID list) in `ps` and the block
// name of the kind, `blockNames` being PMT, SDT, NIT, CAT.
void BindPortPsi(PsiTableTarget &t, OutputPortPsi &ps, const std::array<QString, 4> &blockNames);

// `services` with the device read and the editor replaced where
// `replacements` has them (the windows' test hooks).
PsiTableServices WithReplacements(PsiTableServices services, const PsiTableServices &replacements);

// One press: load once, then edit and redraw. A failed load stops after the
// loader's own messages and leaves the flag clear (a PMT array is emptied).
void PressPsiTableButton(const PsiTableTarget &target, const PsiTableServices &services, const QString &deviceName);

} // namespace mux
