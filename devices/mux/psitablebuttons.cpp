/*
 * Carries one press of a table button through reading, editing and redrawing. BindPortPsi aims a
 * target at one port's storage, StandardPsiTableServices supplies the callbacks, WithReplacements
 * can swap two of them, and PressPsiTableButton runs them in order. The target holds raw pointers
 * into the port's state, so that state must outlive the press. The loaded flag behind the target
 * decides whether the load callback runs at all.
 */
#include "devices/mux/psitablebuttons.h"

#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/operations/psitransfer.h"
#include "devices/mux/newmuxpagetexts.h"
#include "devices/mux/newmuxtables.h"
#include "psi/sectionbuild.h"
#include "psi/tabletree.h"
#include "psieditor/tablearraytreewindow.h"

#include <exception>

namespace mux {

namespace T = NewMuxPageTexts;

QString PsiTableKey(PsiTableKind kind)
{
    switch (kind) {
    case PsiTableKind::PMT: return QStringLiteral("PMT");
    case PsiTableKind::SDT: return QStringLiteral("SDT");
    case PsiTableKind::NIT: return QStringLiteral("NIT");
    case PsiTableKind::CAT: return QStringLiteral("CAT");
    }
    return {};
}

int PsiSectionBufferSize(PsiTableKind kind)
{
    switch (kind) {
    case PsiTableKind::PMT: return 8192;
    case PsiTableKind::SDT: return 65536;
    case PsiTableKind::NIT: return 2048;
    case PsiTableKind::CAT: return 184;
    }
    return 0;
}

bool NewMuxEditorOpens(PsiTableKind kind, int port, int outputCount)
{
    if (kind == PsiTableKind::CAT)
        return true;
    // With two outputs, port 1 passes here while port 2 falls through to the last test and is
    // refused.
    if (port < 2)
        return outputCount == 2 || outputCount == 4;
    return outputCount == 4;
}

PsiTableServices StandardPsiTableServices(QWidget *owner, const TDevicenode *node,
                                          std::function<void(const PsiTableTarget &)> redraw)
{
    PsiTableServices s;
    // The node is captured as a bare pointer and must outlive the returned services; a null node
    // fails the load before anything is read.
    s.load = [node](const PsiTableTarget &t) {
        if (!node)
            return false;
        // The loader takes one reference type for all kinds, so the visit converts whichever array
        // pointer the variant holds.
        const PSITableRef ref = std::visit([](auto *array) -> PSITableRef { return array; }, t.array);
        return LoadOutputPSI(t.outputTable, t.blockName, t.port, *node, ref, *t.buffer, nullptr);
    };
    s.edit = [owner, node](const PsiTableTarget &t) {
        // Stays default-constructed for SDT, NIT and CAT, and for a PMT target without an output
        // table.
        psi::PMTPidSource pids;
        if (t.kind == PsiTableKind::PMT && t.outputTable)
            pids = {t.layout, psi::bytesOf(*t.outputTable), t.pmtPids};
        psieditor::DispPSITable(owner, PsiTableKey(t.kind), t.deviceKind, node, t.caSettings, pids, t.array, 0);
    };
    s.redraw = std::move(redraw);
    return s;
}

void BindPortPsi(PsiTableTarget &t, OutputPortPsi &ps, const std::array<QString, 4> &blockNames)
{
    // Sets the four fields together so that name, array, buffer and flag always belong to the same
    // kind.
    const auto bind = [&t](const QString &block, auto *array, QByteArray &buffer, bool &loaded) {
        t.blockName = block;
        t.array = array;
        t.buffer = &buffer;
        t.loaded = &loaded;
    };
    switch (t.kind) {
    case PsiTableKind::PMT:
        bind(blockNames[0], &ps.pmt, ps.pmtBytes, ps.pmtLoaded);
        t.pmtPids = &ps.pmtPids;
        break;
    case PsiTableKind::SDT: bind(blockNames[1], &ps.sdt, ps.sdtBytes, ps.sdtLoaded); break;
    case PsiTableKind::NIT: bind(blockNames[2], &ps.nit, ps.nitBytes, ps.nitLoaded); break;
    case PsiTableKind::CAT: bind(blockNames[3], &ps.cat, ps.catBytes, ps.catLoaded); break;
    }
}

// A redraw in the replacements is ignored; the one in the services stays.
PsiTableServices WithReplacements(PsiTableServices services, const PsiTableServices &replacements)
{
    if (replacements.load)
        services.load = replacements.load;
    if (replacements.edit)
        services.edit = replacements.edit;
    return services;
}

void PressPsiTableButton(const PsiTableTarget &target, const PsiTableServices &services, const QString &deviceName)
{
    if (!target.buffer || !target.loaded)
        return;
    const bool pmt = target.kind == PsiTableKind::PMT;
    if (!*target.loaded) {
        if (!pmt)
            ReportProgress(T::LoadingPSISITable, deviceName, 0.0);
        *target.buffer = QByteArray(PsiSectionBufferSize(target.kind), '\0');
        bool loaded = false;
        try {
            // A missing load callback counts as a failed load.
            loaded = services.load && services.load(target);
        } catch (const std::exception &) {
            // Returning with the flag still clear makes the next press read again.
            ShowMainMessage(deviceName, T::ErrorInAllocMem, 0, 2, 0);
            return;
        }
        if (!loaded) {
            // The variant may hold another array type, and the held pointer may be null, so both
            // are tested before clearing.
            if (psi::PMTArray *const *array = std::get_if<psi::PMTArray *>(&target.array); pmt && array && *array)
                (*array)->clear();
            return;
        }
        // The PID list is rebuilt only after a fresh read; later presses reuse it. Without an
        // output table an empty optional is passed on.
        if (pmt && target.pmtPids) {
            std::optional<psi::ConstBytes> table;
            if (target.outputTable)
                table = psi::bytesOf(*target.outputTable);
            psi::BuildPMTPIDList(table, *target.pmtPids, target.layout);
        }
        *target.loaded = true;
    }
    ReportProgress(T::InitDisp, deviceName, 0.4);
    // A target whose editor stays closed is still loaded and redrawn.
    if (target.editorOpens && services.edit)
        services.edit(target);
    if (services.redraw)
        services.redraw(target);
    ReportProgress(StatusText::Free, deviceName, 1.0);
}

} // namespace mux
