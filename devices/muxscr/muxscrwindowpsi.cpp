// The multiplexer-scrambler's PSI tables: reading the input and output
// tables once per show, and the "Edit PMT", "Edit SDT", "Edit NIT",
// "Edit CAT" and "SDT_Other" buttons of the "PSI/SI Infomation" page.

#include "devices/muxscr/muxscrwindow.h"

#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/network/netbridge.h"
#include "core/operations/opslots.h"
#include "core/operations/psitransfer.h"
#include "core/windows/deviceopen.h"
#include "devices/muxscr/muxscrtexts.h"
#include "psi/psidocumentdisplay.h"
#include "psi/sdtotherset.h"
#include "psi/sectionbuild.h"
#include "psi/tableitems.h"
#include "psieditor/psidocumenttreewindow.h"
#include "psieditor/psitreeview.h"
#include "psieditor/tablearraytreewindow.h"

#include <QTreeWidget>

#include <functional>

namespace T = MuxScrTexts;
using namespace muxscr;

namespace {

// Reads one table when it is requested and not yet loaded; a failed read
// empties the array and its bytes: what was not read is neither sent nor
// saved.
bool loadOne(bool requested, bool &loaded, QByteArray &buffer, int size, const std::function<bool()> &read,
             const std::function<void()> &clear)
{
    // A table that is not wanted or already held counts as success, so callers can chain these
    // reads and stop at the first real failure.
    if (!requested || loaded)
        return true;
    // The buffer gets its full size before the read, and zeros in place of whatever an earlier
    // attempt left.
    buffer = QByteArray(size, '\0');
    if (!read()) {
        // The flag stays false here, so the next request reads the table again.
        clear();
        buffer.clear();
        return false;
    }
    loaded = true;
    return true;
}

} // namespace

// The low byte of the flags selects input tables and the next byte output tables: 0x0500 splits
// into 0x00 for input and 0x05 for output. A value of 0 for the first argument loads both sides, 1
// the input and 2 the output. Input goes first, and its failure leaves the output unread.
bool TFrmMuxSCR::loadTables(int which, int inputPort, unsigned flags)
{
    const unsigned inputFlags = flags & 0xFF;
    const unsigned outputFlags = (flags >> 8) & 0xFF;
    if (which == 0 || which == 1) {
        if (!loadInputTables(inputFlags, inputPort))
            return false;
        // Only one request for the full set, 0x0F, sets the mark; separate loads that add up to it
        // do not. The range check protects the index, since a port the device lacks also comes
        // back as success.
        if (inputFlags == 0x0F && inputPort >= 0 && inputPort < MaxInputPorts)
            m_data.inputAllLoaded[std::size_t(inputPort)] = true;
    }
    if (which == 0 || which == 2) {
        if (!loadOutputTables(outputFlags))
            return false;
        // As on the input side, the mark needs the exact full mask, 0x17, in a single successful
        // request.
        if (outputFlags == 0x17)
            m_data.outputAllLoaded = true;
    }
    return true;
}

bool TFrmMuxSCR::loadInputTables(unsigned flags, int port)
{
    return LoadInputPsi(m_data, deviceNode(), MuxScrPsiNames(), flags, port, InputPortCount(capability()));
}

// The tables are read in three steps: everything except the NIT, then the other SDT, then the NIT.
// Each step can end the load, and tables read before that stay loaded, so a retry fetches just the
// rest.
bool TFrmMuxSCR::loadOutputTables(unsigned flags)
{
    const PsiBlockNames names = MuxScrPsiNames();
    if (!LoadOutputPsi(m_data, deviceNode(), names, flags & ~LoadFlag::OutNit))
        return false;
    const TDevicenode *node = deviceNode();
    // The node can be dereferenced because the load above fails on a null one. A software version
    // without the other SDT skips it and still succeeds.
    if ((flags & LoadFlag::OutOtherSDT) && OtherSdtSupported(node->SoftwareVersion) && !loadOtherSdt())
        return false;
    return LoadOutputPsi(m_data, node, names, flags & LoadFlag::OutNit);
}

namespace muxscr {

// The null check must come first, as the idle check needs the node's IP. Both loaders below call
// this before looking at their flags, so a busy device fails even a request whose tables are all
// held.
bool TableReadReady(const TDevicenode *node)
{
    if (!node || !CheckDeviceIdle(node->IP))
        return false;
    if (!NetBridge::ResolveNetProc("ParamOperation")) {
        ShowMainMessage(QString(), DllText::CanNotLoadDLL, 0, 2, 2);
        return false;
    }
    return true;
}

PsiBlockNames MuxScrPsiNames()
{
    // The values are matched by position, so their order must follow the members of the struct:
    // four input blocks, then four output blocks.
    return {T::InputCAT, T::InputPMT, T::InputPAT, T::InputNIT, T::OutputCAT, T::OutputPMT, T::OutputSDT,
            T::OutputNIT};
}

bool LoadInputPsi(MuxScrData &data, const TDevicenode *node, const PsiBlockNames &names, unsigned flags, int port,
                  int portCount)
{
    if (!TableReadReady(node))
        return false;
    // A port outside the device's range has nothing to read and is no error; callers that want
    // output only pass -1.
    if (port < 0 || port >= portCount)
        return true;
    const mux::InputPortTable &in = data.input(port);
    mux::InputPortPsi &ps = data.inputPsi(port);
    const QByteArray *table = &in.bytes();
    const int programs = in.hasData() ? in.programCount() : 0;
    const auto read = [&](const QString &block, PSITableRef array, QByteArray &buffer) {
        // The returned reader runs after this lambda has ended, so it copies the array reference,
        // while the buffer it refers to belongs to the port's tables and lives on.
        return [&, block, array] { return LoadInputPSI(table, block, port, *node, array, buffer, table); };
    };
    if (!loadOne(flags & LoadFlag::InCat, ps.catLoaded, ps.catBytes, 1024,
                 read(names.inputCAT, &ps.cat, ps.catBytes), [&] { ps.cat.clear(); }))
        return false;
    // Taken before the call because loadOne sets the flag; comparing the two tells a fresh read
    // from a table already held.
    const bool pmtWasLoaded = ps.pmtLoaded;
    // The buffer allows 1024 bytes per program and at least one such share: 5 programs give 5120
    // bytes, none still gives 1024.
    if (!loadOne(flags & LoadFlag::InPmt, ps.pmtLoaded, ps.pmtBytes, 1024 * std::max(1, programs),
                 read(names.inputPMT, &ps.pmt, ps.pmtBytes), [&] { ps.pmt.clear(); }))
        return false;
    if (!pmtWasLoaded && ps.pmtLoaded) {
        // The PMT PID of each input PMT, from the port's program list.
        ps.pmtPids.clear();
        for (const psi::TPMTSection &pmt : ps.pmt) {
            uint16_t pid = 0;
            for (int k = 0; k < in.programCount(); ++k) {
                // The first entry with the PMT's program number wins.
                if (in.programNumber(k) == pmt.header.idField()) {
                    pid = in.pmtPid(k);
                    break;
                }
            }
            // One PID is stored per PMT, 0 when no program matched, so both lists keep the same
            // indexes.
            ps.pmtPids.push_back(pid);
        }
    }
    if (!loadOne(flags & LoadFlag::InPat, ps.patLoaded, ps.patBytes, 1024,
                 read(names.inputPAT, &ps.pat, ps.patBytes), [&] { ps.pat.clear(); }))
        return false;
    return loadOne(flags & LoadFlag::InNit, ps.nitLoaded, ps.nitBytes, 2048,
                   read(names.inputNIT, &ps.nit, ps.nitBytes), [&] { ps.nit.clear(); });
}

// Works like the input loader, but with fixed buffer sizes and always for port 0. A failure
// returns at once and leaves the tables read before it marked as loaded.
bool LoadOutputPsi(MuxScrData &data, const TDevicenode *node, const PsiBlockNames &names, unsigned flags)
{
    if (!TableReadReady(node))
        return false;
    mux::OutputPortPsi &ps = data.outputPsi();
    const QByteArray *table = &data.output().bytes();
    const auto read = [&](const QString &block, PSITableRef array, QByteArray &buffer) {
        return [&, block, array] { return LoadOutputPSI(table, block, 0, *node, array, buffer, nullptr); };
    };
    if (!loadOne(flags & LoadFlag::OutCat, ps.catLoaded, ps.catBytes, 184,
                 read(names.outputCAT, &ps.cat, ps.catBytes), [&] { ps.cat.clear(); }))
        return false;
    const bool pmtWasLoaded = ps.pmtLoaded;
    if (!loadOne(flags & LoadFlag::OutPmt, ps.pmtLoaded, ps.pmtBytes, 8192,
                 read(names.outputPMT, &ps.pmt, ps.pmtBytes), [&] { ps.pmt.clear(); }))
        return false;
    // The PMT PID list runs parallel to the PMTs: taken with a fresh read
    // only, never rebuilt (in slot order) from a table that edits have moved
    // on since.
    if (!pmtWasLoaded && ps.pmtLoaded)
        psi::BuildPMTPIDList(psi::bytesOf(*table), ps.pmtPids, psi::ProgramTableKind::Output);
    if (!loadOne(flags & LoadFlag::OutSdt, ps.sdtLoaded, ps.sdtBytes, 65536,
                 read(names.outputSDT, &ps.sdt, ps.sdtBytes), [&] { ps.sdt.clear(); }))
        return false;
    return loadOne(flags & LoadFlag::OutNit, ps.nitLoaded, ps.nitBytes, 2048,
                   read(names.outputNIT, &ps.nit, ps.nitBytes), [&] { ps.nit.clear(); });
}

} // namespace muxscr

// Returns at once when the set is held. A failed read drops the set and its bytes, so callers must
// not use the set after a false result.
bool TFrmMuxSCR::loadOtherSdt()
{
    if (m_data.otherSdtLoaded)
        return true;
    if (!m_data.otherSdt)
        m_data.otherSdt = std::make_unique<psi::TSDTOtherSet>();
    const TDevicenode *node = deviceNode();
    m_data.otherSdtBytes = QByteArray(65536, '\0');
    // A missing node takes the same path as a failed read.
    if (!node || !LoadOutputPSI(&m_data.output().bytes(), T::OutputOtherSDT, 0, *node, m_data.otherSdt.get(),
                                m_data.otherSdtBytes, nullptr)) {
        m_data.otherSdt.reset();
        m_data.otherSdtBytes.clear();
        return false;
    }
    m_data.otherSdtLoaded = true;
    return true;
}

// ---- buttons ----

void TFrmMuxSCR::editPsiTable(int kindValue)
{
    // The target gathers pointers to the window's own arrays and buffers, so the load and the
    // editor work on the held tables directly.
    const auto kind = mux::PsiTableKind(kindValue);
    mux::OutputPortPsi &ps = m_data.outputPsi();
    mux::PsiTableTarget t;
    t.kind = kind;
    t.port = 0;
    t.deviceKind = T::TypeKey;
    t.layout = psi::ProgramTableKind::Output;
    mux::BindPortPsi(t, ps, {T::OutputPMT, T::OutputSDT, T::OutputNIT, T::OutputCAT});
    // Only the PMT needs the output program table, from which the editor takes its PMT PIDs.
    if (kind == mux::PsiTableKind::PMT)
        t.outputTable = &m_data.output().bytes();
    // This record is local and the target keeps its address, so it has to outlive the button call
    // below.
    const psi::CADeviceRecord caSettings = psi::TMuxScrParam(psi::bytesOf(m_data.param));
    t.caSettings = &caSettings;

    // Hooks already set on the window are kept and only empty ones are filled. Working on a copy
    // keeps lambdas that hold this call's node and mask out of the member.
    mux::PsiTableServices services = m_psiServices;
    const TDevicenode *node = deviceNode();
    if (!services.load)
        services.load = [node](const mux::PsiTableTarget &target) {
            if (!TableReadReady(node))
                return false;
            const PSITableRef ref = std::visit([](auto *array) -> PSITableRef { return array; }, target.array);
            return LoadOutputPSI(target.outputTable, target.blockName, 0, *node, ref, *target.buffer, nullptr);
        };
    if (!services.edit) {
        // Bit 0 stands for the first channel in use and bit 1 for the second: both give 3, the
        // second alone 2. Tables other than the CAT pass 0.
        const quint8 mask = kind == mux::PsiTableKind::CAT
            ? quint8((m_data.channelUse[0] ? 1 : 0) | (m_data.channelUse[1] ? 2 : 0))
            : quint8(0);
        services.edit = [this, node, mask](const mux::PsiTableTarget &target) {
            psi::PMTPidSource pids;
            if (target.kind == mux::PsiTableKind::PMT && target.outputTable)
                pids = {target.layout, psi::bytesOf(*target.outputTable), target.pmtPids};
            psieditor::DispPSITable(this, mux::PsiTableKey(target.kind), target.deviceKind, node, target.caSettings,
                                    pids, target.array, mask);
        };
    }
    services.redraw = [this](const mux::PsiTableTarget &) { showOutputPsi(); };
    m_psiEditorOpen = true;
    mux::PressPsiTableButton(t, services, deviceName());
    m_psiEditorOpen = false;
}

void TFrmMuxSCR::editOtherSdt()
{
    if (!m_data.otherSdt)
        m_data.otherSdt = std::make_unique<psi::TSDTOtherSet>();
    if (!m_data.otherSdtLoaded) {
        ReportProgress(T::LoadingPSISITable, deviceName(), 0.0);
        // The return is needed, as the failed load has reset the set that is copied next.
        if (!loadOtherSdt())
            return;
    }
    // Editing a copy leaves the held set untouched when the editor is cancelled.
    psi::TSDTOtherSet work = *m_data.otherSdt;
    QByteArray sections;
    bool ok = false;
    if (m_otherSdtEditor) {
        ReportProgress(StatusText::Free, deviceName(), 1.0);
        ok = m_otherSdtEditor(work, sections);
    } else {
        psieditor::TfrmPSI dialog(this);
        dialog.setMode(QStringLiteral("SDTOther"));
        dialog.setTableFilter(QStringLiteral("SDT"));
        dialog.setDeviceNode(deviceNode());
        dialog.setSDTOther(&work);
        dialog.setDeviceKind(T::TypeKey);
        dialog.fillTree();
        // The progress display is released before exec, which blocks until the dialog closes.
        ReportProgress(StatusText::Free, deviceName(), 1.0);
        ok = dialog.exec() == 1;
        sections = dialog.sectionBytes();
    }
    if (ok) {
        *m_data.otherSdt = work;
        // The set and its section bytes are replaced together so that they describe the same
        // table.
        m_data.otherSdtBytes = sections;
    }
    // Redrawn after a cancel too, since the load above may have brought in the table.
    showOutputPsi();
}
