// Program editing of the multiplexer-scrambler window: "Add" and "Remove"
// between the trees, "Parse Program" and "Clear Program" of the input tree's
// menu, and "Apply Program" / "Start Multiplexing" of the output tree's menu.
// The rules are in muxscrprograms.h.

#include "devices/muxscr/muxscrwindow.h"

#include "core/messages/mainmessages.h"
#include "core/network/netbridge.h"
#include "core/operations/opslots.h"
#include "devices/muxscr/muxscrprograms.h"
#include "devices/muxscr/muxscrtexts.h"
#include "devices/muxscr/muxscrtrees.h"
#include "widgets/xtreeview.h"

#include <QTreeWidget>

namespace T = MuxScrTexts;
using namespace muxscr;

namespace {

QTreeWidgetItem *ancestorAt(QTreeWidgetItem *item, int level)
{
    while (item && NodeLevel(item) > level)
        item = item->parent();
    return item;
}

} // namespace

bool TFrmMuxSCR::loadForAdd(int inputPort)
{
    // Encoder ports have no input PSI to read.
    const bool asi = !encoderBoards() || inputPort >= 8;
    return loadTables(asi && inputPort >= 0 ? 0 : 2, inputPort, LoadFlag::AddWord);
}

void TFrmMuxSCR::addSelectedPrograms()
{
    const QList<QTreeWidgetItem *> inputs = m_inputTree->selectedItems();
    if (inputs.isEmpty()) {
        ShowMainMessage(QString(), T::SelectInputPortOrProg, 0, 2, 0);
        return;
    }
    if (m_outputTree->selectedItems().isEmpty() && m_outputTree->topLevelItemCount() > 0)
        m_outputTree->topLevelItem(0)->setSelected(true);
    if (m_outputTree->selectedItems().isEmpty())
        return;
    std::vector<mux::SelectedInputNode> selection;
    for (QTreeWidgetItem *item : inputs) {
        const int level = NodeLevel(item);
        selection.push_back({level, NodeState(level <= 1 ? item : ancestorAt(item, 1))});
    }
    const mux::AssignReport report =
        AddSelected(m_data, selection, encoderBoards(), [this](int i, int) { return loadForAdd(i); });
    // Programs or EMM PIDs that found no room are not added.
    if (report.refusedFull > 0)
        ShowMainMessage(QString(), T::ExceedMaxItemLimit + QString::number(mux::MaxPrograms), 0, 2, 0);
    if (report.refusedEmmFull > 0)
        ShowMainMessage(QString(), T::ExceedMaxItemLimit + QString::number(mux::MaxOutputEmms), 0, 2, 0);
    buildOutputTree();
    showOutputPsi();
    ReportProgress(T::Free, deviceName(), 1.0);
}

void TFrmMuxSCR::removeSelected()
{
    const mux::OutputTSTable &out = m_data.output();
    const QList<QTreeWidgetItem *> selected = m_outputTree->selectedItems();
    if ((out.usedCount() == 0 && out.emmCount() == 0) || selected.isEmpty())
        return;
    // Candidates from the last selected to the first; the root gives its
    // children, a deeper node its parent.
    std::vector<QTreeWidgetItem *> candidates;
    for (auto it = selected.crbegin(); it != selected.crend(); ++it) {
        QTreeWidgetItem *item = *it;
        const int level = NodeLevel(item);
        if (level == 0) {
            for (int i = 0; i < item->childCount(); ++i)
                candidates.push_back(item->child(i));
        } else if (level == 1) {
            candidates.push_back(item);
        } else {
            candidates.push_back(item->parent());
        }
    }
    std::vector<OutputNodeRef> nodes;
    for (auto it = candidates.crbegin(); it != candidates.crend(); ++it) {
        const uint32_t kind = KindOf(NodeState(*it));
        if (NodeLevel(*it) == 1 && (kind == muxscr::TreeNodeKind::Program || kind == muxscr::TreeNodeKind::Emm))
            nodes.push_back({kind, NodeData(*it)});
    }
    const mux::AssignReport report =
        RemoveNodes(m_data, nodes, [this](int, int) { return loadTables(2, -1, LoadFlag::RemoveWord); });
    // The tree follows the tables also after a failed load: what was
    // removed before it stays removed. An open program or EMM page may name
    // a slot or entry that is gone or has moved: it closes.
    if (programPageVisible() && pageMode() != mux::PageMode::TS && !report.touchedPorts.empty())
        closeProgramPageTab();
    buildOutputTree();
    showOutputPsi();
    if (!report.ended)
        ReportProgress(T::Free, deviceName(), 1.0);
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
    ReportProgress(T::ParsingMuxProg, deviceName(), 0.0);
    const mux::ParseLoaders loaders{[this](int) { return loadTables(2, -1, LoadFlag::RemoveWord); },
                                    [this](int) { return loadTables(2, -1, 0x0500); }};
    mux::ParseData parse;
    if (!mux::PrepareParse(*m_data.tables, ports, 1, loaders, parse)) {
        ReportProgress(T::UnFinish, deviceName(), 1.0);
        return false;
    }
    m_lastParse = parse;
    m_data.outputBlock = parse.outputBlocks.value(0);
    m_data.changeMask = parse.changeMask;
    OperationArgs args = MakeParseArgs(parse);
    args.window = this;
    m_lastArgs = args;
    StartOptions options;
    options.dllMessage = T::CanNotLoadDLL;
    return startFrameOperation(std::move(args), options);
}

bool TFrmMuxSCR::clearPrograms()
{
    TDevicenode *node = deviceNode();
    if (!node || !CheckDeviceIdle(node->IP))
        return false;
    if (ShowMainMessage(QString(), T::ConfirmClearProgram, 0, 1, 1) != ResultYes)
        return false;
    if (!NetBridge::ResolveNetProc("ParamOperation")) {
        ShowMainMessage(QString(), T::CanNotLoadDLL, 0, 2, 2);
        return false;
    }
    qint32 size = 0;
    if (CallParamOperation(T::ClearMuxScrProg, QByteArray(), node->IP, nullptr, &size, nullptr, *node,
                           T::CanNotClearProgram, 1)
        != 0)
        return false;
    RequestNodeRefresh(node);
    return true;
}

// ---- apply and start ----

bool TFrmMuxSCR::applyProgram()
{
    if (!deviceNode())
        return false;
    if (m_data.outputBitrate() <= 50000
        && ShowMainMessage(QString(), T::ConfirmApplyPrograms, 0, 1, 1) != ResultYes)
        return false;
    if (m_ecmCheck) {
        static const QStringList prefixes{QString(), T::Channel1, T::Channel2, T::Channel1And2};
        const int result = m_ecmCheck(*this);
        if (result > 0 && result <= 3) {
            ShowMainMessage(QString(), prefixes[result] + T::EcmPidTooMany, 0, 2, 0);
            return false;
        }
    }
    if (!CheckDeviceIdle(headerIP()))
        return false;
    OperationArgs args;
    if (!prepareProgramSend(args))
        return false;
    StartOptions options;
    options.progressWord = T::SettingMuxProg;
    options.fraction = 0.1;
    options.dllMessage = T::CanNotLoadDLL;
    m_lastArgs = args;
    return startFrameOperation(std::move(args), options);
}

bool TFrmMuxSCR::prepareProgramSend(OperationArgs &args)
{
    SendDialogs dialogs;
    dialogs.inform = [](const QString &title, const QString &text) { ShowMainMessage(title, text, 0, 2, 0); };
    dialogs.confirm = [](const QString &title, const QString &text) {
        return ShowMainMessage(title, text, 0, 1, 1) == ResultYes;
    };
    std::optional<OperationArgs> prepared = PrepareProgramSend(m_data, m_fromBackup, encoderBoards(), dialogs);
    if (!prepared) {
        ReportProgress(T::UnFinish, deviceName(), 1.0);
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
        && ShowMainMessage(QString(), T::OutputPortWord + QStringLiteral("1") + T::WillOverflow, 0, 1, 1)
            != ResultYes) {
        ReportProgress(T::UnFinish, deviceName(), 1.0);
        return false;
    }
    if (ShowMainMessage(QString(), T::ConfirmStartMux, 0, 1, 1) != ResultYes) {
        ReportProgress(T::UnFinish, deviceName(), 1.0);
        return false;
    }
    OperationArgs args = MakeStartArgs();
    args.window = this;
    m_lastArgs = args;
    StartOptions options;
    options.progressWord = T::StartingMux;
    options.fraction = 0.2;
    options.dllMessage = T::CanNotLoadDLL;
    if (!startFrameOperation(std::move(args), options))
        return false;
    ReportProgress(T::Free, deviceName(), 1.0);
    return true;
}
