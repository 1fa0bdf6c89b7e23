// Program editing of the multiplexer-scrambler window: "Add" and "Remove"
// between the trees, "Parse Program" and "Clear Program" of the input tree's
// menu, and "Apply Program" / "Start Multiplexing" of the output tree's menu.
// The rules are in muxscrprograms.h.

#include "core/messages/opendisplays.h"
#include "core/operations/psitransfer.h"
#include "devices/mux/muxwindowparts.h"
#include "devices/muxscr/muxscrwindow.h"

#include "core/messages/mainmessages.h"
#include "core/windows/formutils.h"
#include "core/messages/sharedtexts.h"
#include "core/network/netbridge.h"
#include "core/operations/opslots.h"
#include "devices/muxscr/muxscrca.h"
#include "devices/muxscr/muxscrprograms.h"
#include "devices/muxscr/muxscrprogramsderived.h"
#include "devices/muxscr/muxscrscramble.h"
#include "devices/muxscr/muxscrtexts.h"
#include "devices/muxscr/muxscrtrees.h"
#include "widgets/xtreeview.h"

#include <QTreeWidget>

namespace T = MuxScrTexts;
using namespace muxscr;

bool TFrmMuxSCR::loadForAdd(int inputPort)
{
    return loadTables(InputTablesReadable(inputPort, encoderBoards()) ? 0 : 2, inputPort, LoadFlag::AddWord);
}

mux::CarriedTables TFrmMuxSCR::heldCarries() { return CarriedByParam(m_data.param); }

mux::CaPidOwners TFrmMuxSCR::shownOwners()
{
    return m_parts ? m_parts->shownOwners() : CaPidOwnersOf(m_data);
}

void TFrmMuxSCR::addSelectedPrograms()
{
    if (mux::AddSourceNodes(m_inputTree, m_outputTree).isEmpty())
        return;
    if (m_outputTree->selectedItems().isEmpty())
        return;
    std::vector<uint16_t> conflicts;
    const StepEndsRefusedRead oneEnd;
    const mux::CaPidOwners owners = shownOwners();
    const mux::AssignReport report = AddSelected(
        m_data, inputSelection(), encoderBoards(), [this](int i, int) { return loadForAdd(i); }, owners, &conflicts);
    // Programs or EMM PIDs that found no room or no free output PID are not added.
    ShowAssignRefusals(report, conflicts, m_data.output(), owners);
    redrawOutput();
    endAssignment(report);
}

void TFrmMuxSCR::removeSelected()
{
    const mux::OutputTSTable &out = m_data.output();
    const QList<QTreeWidgetItem *> selected = m_outputTree->selectedItems();
    if ((out.usedCount() == 0 && out.emmCount() == 0) || selected.isEmpty())
        return;
    const std::vector<OutputNodeRef> nodes = RemovalNodes(selected);
    const StepEndsRefusedRead oneEnd;
    const mux::AssignReport report =
        RemoveNodes(m_data, nodes, [this](int, int) { return loadTables(2, -1, LoadFlag::RemoveWord); });
    // The tree follows the tables also after a failed load: what was
    // removed before it stays removed.
    finishRemoval(report);
}

bool TFrmMuxSCR::parsePrograms()
{
    TDevicenode *node = deviceNode();
    const QList<QTreeWidgetItem *> selected = m_inputTree->selectedItems();
    if (!node || selected.isEmpty())
        return false;
    m_popupItem = m_inputTree->currentItem();
    if (!CheckDeviceIdle(node->IP))
        return false;
    // Every selected node names its port, a program or one of its lines too.
    std::vector<uint32_t> states;
    for (QTreeWidgetItem *item : selected)
        states.push_back(uint32_t(NodePort(item)));
    const QByteArray ports = ParsePortList(states, encoderBoards());
    if (ports.isEmpty()) {
        ShowMainMessage(deviceName(), T::SelectInputPort, 0, 2, 0);
        return false;
    }
    // Only what was read goes out: never an empty table over the device's.
    if (m_data.outputUnread) {
        ShowMainMessage(deviceName(), mux::UnreadOutputText(m_data.outputBlockName, 0), 0, 2, 0);
        return false;
    }
    // The parse goes out over the output table the device holds.
    if (m_parts && !m_parts->heldBlocksKnown())
        return false;
    ReportProgress(T::ParsingMuxProg, deviceName(), 0.0);
    const mux::ParseLoaders loaders{[this](int) { return loadTables(2, -1, LoadFlag::RemoveWord); },
                                    [this](int) { return loadTables(2, -1, 0x0500); }};
    mux::ParseData parse;
    std::unique_ptr<mux::NewMuxTables> parsed;
    if (!PrepareFamilyParse(m_data, ports, loaders, CaPidOwnersOf(m_data), parse, parsed)) {
        EndRefusedStep(deviceName());
        return false;
    }
    OperationArgs args = MakeParseArgs(parse);
    args.window = this;
    if (!startSend(args, QString(), 0.0))
        return false;
    m_data.tables = std::move(parsed);
    m_lastParse = parse;
    m_data.outputBlock = parse.outputBlocks.value(0);
    m_data.changeMask = parse.changeMask;
    m_lastArgs = args;
    return true;
}

bool TFrmMuxSCR::clearPrograms()
{
    return clearProgramsWith(T::ClearMuxScrProg, [](int answer) { return answer != 0; });
}

// ---- apply and start ----

bool TFrmMuxSCR::applyProgram()
{
    if (!deviceNode())
        return false;
    // No progress is shown yet: a refusal here ends with its box alone, as
    // the same refusals of "Apply " do.
    if (!FinishGridEdits(this))
        return false;
    if (m_data.outputBitrate() <= 50000
        && ShowMainMessage(QString(), T::ConfirmApplyPrograms, 0, 1, 1) != ResultYes)
        return false;
    if (m_parts)
        if (const int result = m_parts->ecmPidCountCheck(); result > 0 && result <= 3) {
            ShowMainMessage(QString(), EcmPidCountMessage(result), 0, 2, 0);
            return false;
        }
    if (!CheckDeviceIdle(headerIP()) || (m_parts && !m_parts->heldBlocksKnown()))
        return false;
    HeldForSend held(m_data);
    OperationArgs args;
    if (!prepareProgramSend(args))
        return false;
    m_lastArgs = args;
    if (!startSend(std::move(args), T::SettingMuxProg, 0.1))
        return false;
    held.keep();
    return true;
}

bool TFrmMuxSCR::prepareProgramSend(OperationArgs &args)
{
    std::optional<OperationArgs> prepared =
        PrepareProgramSend(m_data, m_fromBackup, encoderBoards(), MainMessageDialogs(deviceName()));
    if (!prepared) {
        EndRefusedStep(deviceName(), true);
        return false;
    }
    args = std::move(*prepared);
    args.window = this;
    return true;
}

bool TFrmMuxSCR::startMultiplexing()
{
    if (!deviceNode())
        return false;
    ReportProgress(T::CheckingMux, deviceName(), 0.0);
    if (OutputWillOverflow(m_data)
        && ShowMainMessage(QString(), T::OutputPortSpaced + QStringLiteral("1") + T::WillOverflow, 0, 1, 1)
            != ResultYes) {
        EndRefusedStep(deviceName());
        return false;
    }
    // Answered No: the step ends the display its "CheckingMux" opened; one
    // that another step's operation holds stays that step's.
    if (ShowMainMessage(QString(), T::ConfirmStartMultiplexing, 0, 1, 1) != ResultYes) {
        EndRefusedStep(deviceName());
        return false;
    }
    ReportProgress(T::StartingMux, deviceName(), 0.2);
    OperationArgs args = MakeStartArgs();
    args.window = this;
    m_lastArgs = args;
    // "StartingMux" is already shown; a busy device or a missing library
    // ends the step with the frame's one "UnFinish".
    if (!startSend(std::move(args), QString(), 0.0))
        return false;
    ReportProgress(StatusText::Free, deviceName(), 1.0);
    return true;
}
