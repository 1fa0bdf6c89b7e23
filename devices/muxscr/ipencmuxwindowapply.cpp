// The IP encoder-multiplexer window's sends and programs: "Add", "Remove",
// "Parse Program", "Clear Program", the encoder channels' "Apply" and
// "Apply All", "Apply ", "Apply  Backup Parameters" and the backup file.

#include "devices/muxscr/ipencmuxwindow.h"

#include "core/messages/mainmessages.h"
#include "core/network/netbridge.h"
#include "core/operations/opslots.h"
#include "devices/common/tsoverippage.h"
#include "devices/muxscr/ipencmuxbackup.h"
#include "devices/muxscr/ipencmuxtexts.h"
#include "devices/muxscr/muxscrprogrampage.h"
#include "devices/muxscr/muxscrencmodpage.h"
#include "devices/muxscr/muxscrparamspage.h"
#include "devices/muxscr/muxscrparamstexts.h"
#include "devices/muxscr/muxscrtexts.h"
#include "devices/muxscr/muxscrtrees.h"
#include "widgets/xtreeview.h"

#include <QItemSelectionModel>
#include <QTreeWidget>

namespace T = IPEncMuxTexts;
namespace W = MuxScrTexts;
using namespace ipencmux;
using muxscr::LoadFlag::AddWord;
using muxscr::LoadFlag::OkWord;
using muxscr::LoadFlag::RemoveWord;

namespace {

QTreeWidgetItem *ancestorAt(QTreeWidgetItem *item, int level)
{
    while (item && muxscr::NodeLevel(item) > level)
        item = item->parent();
    return item;
}

muxscr::SendDialogs Dialogs()
{
    muxscr::SendDialogs d;
    d.inform = [](const QString &title, const QString &text) { ShowMainMessage(title, text, 0, 2, 0); };
    d.confirm = [](const QString &title, const QString &text) {
        return ShowMainMessage(title, text, 0, 1, 1) == ResultYes;
    };
    return d;
}

}  // namespace

// ---- programs ----

void TFrmIPEncMux::addSelectedPrograms()
{
    const QList<QTreeWidgetItem *> inputs = m_inputTree->selectedItems();
    if (inputs.isEmpty()) {
        ShowMainMessage(QString(), W::SelectInputPortOrProg, 0, 2, 0);
        return;
    }
    std::vector<mux::SelectedInputNode> selection;
    for (QTreeWidgetItem *item : inputs) {
        const int level = muxscr::NodeLevel(item);
        selection.push_back({level, muxscr::NodeState(level <= 1 ? item : ancestorAt(item, 1))});
    }
    // Encoder ports have no input PSI to read.
    const auto load = [this](int port, int) {
        const bool asi = !encoders() || port >= 8;
        return loadTables(asi && port >= 0 ? 0 : 2, port, AddWord);
    };
    const mux::AssignReport report = muxscr::AddSelected(m_data.mux, selection, encoders(), load);
    if (report.refusedFull > 0)
        ShowMainMessage(QString(), W::ExceedMaxItemLimit + QString::number(mux::MaxPrograms), 0, 2, 0);
    if (report.refusedEmmFull > 0)
        ShowMainMessage(QString(), W::ExceedMaxItemLimit + QString::number(mux::MaxOutputEmms), 0, 2, 0);
    buildOutputTree();
    showOutputPsi();
    ReportProgress(W::Free, deviceName(), 1.0);
}

void TFrmIPEncMux::removeSelected()
{
    const mux::OutputTSTable &out = m_data.mux.output();
    const QList<QTreeWidgetItem *> selected = m_outputTree->selectedItems();
    if ((out.usedCount() == 0 && out.emmCount() == 0) || selected.isEmpty())
        return;
    // Candidates from the last selected to the first; the root gives its
    // children, a deeper node its parent.
    std::vector<QTreeWidgetItem *> candidates;
    for (auto it = selected.crbegin(); it != selected.crend(); ++it) {
        QTreeWidgetItem *item = *it;
        const int level = muxscr::NodeLevel(item);
        if (level == 0) {
            for (int i = 0; i < item->childCount(); ++i)
                candidates.push_back(item->child(i));
        } else {
            candidates.push_back(ancestorAt(item, 1));
        }
    }
    std::vector<muxscr::OutputNodeRef> nodes;
    for (auto it = candidates.crbegin(); it != candidates.crend(); ++it) {
        const uint32_t kind = muxscr::KindOf(muxscr::NodeState(*it));
        if (kind == muxscr::TreeNodeKind::Program || kind == muxscr::TreeNodeKind::Emm)
            nodes.push_back({kind, muxscr::NodeData(*it)});
    }
    const mux::AssignReport report =
        muxscr::RemoveNodes(m_data.mux, nodes, [this](int, int) { return loadTables(2, -1, RemoveWord); });
    // An open program or EMM page may name a slot that is gone or has moved.
    if (programPageVisible() && m_programPage->mode() != mux::PageMode::TS && !report.touchedPorts.empty())
        m_programPage->cancel();
    buildOutputTree();
    showOutputPsi();
    if (!report.ended)
        ReportProgress(W::Free, deviceName(), 1.0);
}

bool TFrmIPEncMux::parsePrograms()
{
    TDevicenode *node = deviceNode();
    if (!node || !m_inputPopupItem)
        return false;
    // The node of the last mouse-up joins the selection; every selected
    // node names its port.
    m_inputTree->setCurrentItem(m_inputPopupItem, 0, QItemSelectionModel::Select);
    if (!CheckDeviceIdle(node->IP))
        return false;
    std::vector<uint32_t> states;
    for (QTreeWidgetItem *item : m_inputTree->selectedItems())
        states.push_back(uint32_t(muxscr::NodePort(item)));
    const QByteArray ports = muxscr::ParsePortList(states, encoders());
    // Only encoder ports: nothing to parse (the menu opens on ASI nodes only).
    if (ports.isEmpty()) {
        ShowMainMessage(deviceName(), W::SelectInputPort, 0, 2, 0);
        return false;
    }
    ReportProgress(W::ParsingMuxProg, deviceName(), 0.0);
    const mux::ParseLoaders loaders{[this](int) { return loadTables(2, -1, RemoveWord); },
                                    [this](int) { return loadTables(2, -1, 0x0500); }};
    mux::ParseData parse;
    if (!mux::PrepareParse(*m_data.mux.tables, ports, 1, loaders, parse)) {
        ReportProgress(W::UnFinish, deviceName(), 1.0);
        return false;
    }
    m_data.mux.outputBlock = parse.outputBlocks.value(0);
    m_data.mux.changeMask = parse.changeMask;
    OperationArgs args = muxscr::MakeParseArgs(parse);
    args.operation = QStringLiteral("ParseIPEncMux");
    args.window = this;
    StartOptions options;
    options.dllMessage = W::CanNotLoadDLL;
    return startFrameOperation(std::move(args), options);
}

bool TFrmIPEncMux::clearPrograms()
{
    TDevicenode *node = deviceNode();
    if (!node || !CheckDeviceIdle(node->IP))
        return false;
    if (ShowMainMessage(QString(), W::ConfirmClearProgram, 0, 1, 1) != ResultYes)
        return false;
    if (!NetBridge::ResolveNetProc("ParamOperation")) {
        ShowMainMessage(QString(), W::CanNotLoadDLL, 0, 2, 2);
        return false;
    }
    qint32 size = 0;
    if (CallParamOperation(QStringLiteral("ClearIPEncMuxProg"), QByteArray(), node->IP, nullptr, &size, nullptr,
                           *node, W::CanNotClearProgram, 1)
        == 2)
        return false;
    RequestNodeRefresh(node);
    return true;
}

// ---- encoder channels ----

bool TFrmIPEncMux::startApply(OperationArgs args, const QString &word, double fraction)
{
    StartOptions o;
    o.progressWord = word;
    o.fraction = fraction;
    o.dllMessage = W::CanNotLoadDLL;
    o.stopDiscovery = true;
    return startFrameOperation(std::move(args), o);
}

bool TFrmIPEncMux::applyChannel(int channel)
{
    if (!deviceNode() || !m_data.mux.encParam)
        return false;
    QByteArray block = *m_data.mux.encParam;
    if (!m_enc->readChannel(block, channel))
        return false;
    m_data.mux.encParam = block;
    return startApply(EncoderApplyArgs(block, channel), MuxScrPageTexts::SettingEncParam, 0.0);
}

bool TFrmIPEncMux::applyAllChannels()
{
    if (!deviceNode() || !m_data.mux.encParam)
        return false;
    QByteArray block = *m_data.mux.encParam;
    for (int c = 0; c < 8; ++c)
        if (!m_enc->readChannel(block, c))
            return false;
    m_data.mux.encParam = block;
    OperationArgs args = EncoderApplyArgs(block, -1);
    args.window = this;
    return startApply(std::move(args), MuxScrPageTexts::SettingEncderParam, 0.0);
}

// ---- "Apply " and "Apply  Backup Parameters" ----

bool TFrmIPEncMux::readMuxPages()
{
    const TDevicenode *node = deviceNode();
    if (!node)
        return false;
    // The pages are read on copies: a refusal leaves the window's blocks as they were.
    const TIPEncMuxParam param = m_data.param;
    const std::optional<QByteArray> ipParam = m_data.ipParam;
    const auto refuse = [&] {
        m_data.param = param;
        m_data.ipParam = ipParam;
        return false;
    };
    if (!readMuxParams())
        return refuse();
    if (HasTsOverIp(node->Capability)) {
        tsip::TIPEncIPParam ip =
            tsip::Decode(m_data.ipParam.value_or(QByteArray(IpParamSize, '\0'))).value_or(tsip::TIPEncIPParam{});
        if (!m_tsIp->readParams(ip))
            return refuse();
        m_data.ipParam = tsip::Encode(ip);
    }
    std::vector<mux::LutEntry> lut;
    bool hasLut = false;
    if (!m_lut->readLut(lut, hasLut, encoders())) {
        ReportProgress(W::UnFinish, deviceName(), 1.0);
        return refuse();
    }
    m_data.mux.lut = hasLut && !lut.empty() ? std::optional<QByteArray>(mux::EncodeLut(lut)) : std::nullopt;
    return true;
}

bool TFrmIPEncMux::applyMux()
{
    const TDevicenode *node = deviceNode();
    if (!node || !readMuxPages())
        return false;
    std::optional<OperationArgs> args = PrepareIPEncMuxApply(m_data, *node, m_fromBackup, false, Dialogs());
    if (!args) {
        ReportProgress(W::UnFinish, deviceName(), 1.0);
        return false;
    }
    args->window = this;
    if (!startApply(std::move(*args), W::SettingMuxProg, 0.1))
        return false;
    m_fromBackup = false;
    return true;
}

bool TFrmIPEncMux::applyBackup()
{
    const TDevicenode *node = deviceNode();
    if (!node)
        return false;
    QByteArray enc = m_data.mux.encParam.value_or(QByteArray(muxscr::EncoderBlockSize, '\0'));
    if (encoders())
        for (int c = 0; c < 8; ++c)
            if (!m_enc->readChannel(enc, c))
                return false;
    if (!readMuxPages())
        return false;
    const std::optional<QByteArray> previousEnc = m_data.mux.encParam;
    if (encoders())
        m_data.mux.encParam = enc;
    std::optional<OperationArgs> args = PrepareIPEncMuxApply(m_data, *node, true, true, Dialogs());
    if (!args) {
        m_data.mux.encParam = previousEnc;
        ReportProgress(W::UnFinish, deviceName(), 1.0);
        return false;
    }
    args->window = this;
    if (!startApply(std::move(*args), W::SettingMuxProg, 0.1))
        return false;
    m_fromBackup = false;
    setBackupButtons(false);
    return true;
}

// ---- backup file ----

void TFrmIPEncMux::SaveBackupFile(const QString &path, const TDevicenode &node)
{
    // Every table the file holds is read first; a table the device does not
    // deliver writes no file at all.
    for (int p = 0; p < InputPorts; ++p) {
        ReportProgress(T::WritingPSISIData, deviceName(), 0.5 + 0.4 * p / 10.0);
        if (!loadTables(0, p, OkWord)) {
            ReportProgress(W::UnFinish, deviceName(), 1.0);
            return;
        }
    }
    // A failed write has shown its message and reported "UnFinish".
    (void)SaveIPEncMuxBackupFile(path, node, BackupDataOf(m_data, quint16(node.Capability)));
}

bool TFrmIPEncMux::loadBackupFile(const QString &path)
{
    TDevicenode *node = deviceNode();
    IPEncMuxBackupData file;
    if (!node || !LoadIPEncMuxBackupFile(path, *node, file))
        return false;
    TakeBackupData(m_data, file);
    return true;
}
