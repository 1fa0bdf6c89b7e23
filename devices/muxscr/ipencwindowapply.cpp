// The IP encoder window's program trees, Add and Remove, output PSI tables,
// and its Apply buttons. The rules are in ipencprograms.h and ipencapply.h.

#include "devices/muxscr/ipencwindow.h"

#include "core/messages/mainmessages.h"
#include "core/network/netbridge.h"
#include "core/operations/opslots.h"
#include "core/operations/psitransfer.h"
#include "devices/common/tsoverippage.h"
#include "devices/encoder/sdencoderchannel.h"
#include "devices/muxscr/ipencapply.h"
#include "devices/muxscr/ipencprograms.h"
#include "devices/muxscr/ipencwindowtexts.h"
#include "devices/muxscr/muxscrprogrampage.h"
#include "devices/muxscr/muxscrencmodpage.h"
#include "devices/muxscr/muxscrparamstexts.h"
#include "devices/muxscr/muxscrtexts.h"
#include "psi/sectionbuild.h"
#include "psi/tabletree.h"
#include "psieditor/psitreeview.h"
#include "widgets/xtreeview.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

namespace T = IPEncTexts;
namespace M = MuxScrTexts;
using namespace ipenc;

namespace {

QTreeWidgetItem *ancestorAt(QTreeWidgetItem *item, int level)
{
    while (item && muxscr::NodeLevel(item) > level)
        item = item->parent();
    return item;
}

muxscr::SendDialogs MessageDialogs()
{
    muxscr::SendDialogs dialogs;
    dialogs.inform = [](const QString &title, const QString &text) { ShowMainMessage(title, text, 0, 2, 0); };
    dialogs.confirm = [](const QString &title, const QString &text) {
        return ShowMainMessage(title, text, 0, 1, 1) == ResultYes;
    };
    return dialogs;
}

} // namespace

// ---- trees ----

void TFrmIPEnc::buildTrees()
{
    const TDevicenode *node = deviceNode();
    if (!node)
        return;
    muxscr::FillTreeView(m_inputTree, BuildInputTreeEnc(m_data, node->AlarmWord));
    muxscr::FillTreeView(m_outputTree, {BuildMuxOutputTree(m_data, node->AlarmWord)}, true);
}

void TFrmIPEnc::showOutputPsi()
{
    mux::OutputPortPsi &ps = m_data.mux.outputPsi();
    const psi::PMTPidSource pids{psi::ProgramTableKind::Output, psi::bytesOf(m_data.mux.output().bytes()), &ps.pmtPids};
    psi::DisplayDeviceTable(m_psiModel, &ps.pmt, 0, pids);
    psi::DisplayDeviceTable(m_psiModel, &ps.sdt, 0);
    psi::DisplayDeviceTable(m_psiModel, &ps.cat, 0);
    psi::DisplayDeviceTable(m_psiModel, &ps.nit, 0);
    psieditor::FillPsiTreeWidget(m_psiTree, m_psiModel);
}

void TFrmIPEnc::addSelectedPrograms()
{
    const QList<QTreeWidgetItem *> inputs = m_inputTree->selectedItems();
    if (inputs.isEmpty()) {
        ShowMainMessage(QString(), M::SelectInputPortOrProg, 0, 2, 0);
        return;
    }
    if (m_outputTree->selectedItems().isEmpty() && m_outputTree->topLevelItemCount() > 0)
        m_outputTree->topLevelItem(0)->setSelected(true);
    std::vector<mux::SelectedInputNode> selection;
    for (QTreeWidgetItem *item : inputs) {
        const int level = muxscr::NodeLevel(item);
        selection.push_back({level, muxscr::NodeState(level <= 1 ? item : ancestorAt(item, 1))});
    }
    const mux::AssignReport report = AddPrograms(m_data, selection);
    if (report.refusedFull > 0)
        ShowMainMessage(QString(), M::ExceedMaxItemLimit + QString::number(mux::MaxPrograms), 0, 2, 0);
    m_data.syncProgramRates();
    buildTrees();
    showOutputPsi();
}

void TFrmIPEnc::removeSelected()
{
    const QList<QTreeWidgetItem *> selected = m_outputTree->selectedItems();
    if (m_data.mux.output().usedCount() == 0 || selected.isEmpty())
        return;
    // The root stands for all its programs, a deeper node for its program.
    std::vector<QTreeWidgetItem *> candidates;
    for (QTreeWidgetItem *item : selected) {
        const int level = muxscr::NodeLevel(item);
        if (level == 0)
            for (int i = 0; i < item->childCount(); ++i)
                candidates.push_back(item->child(i));
        else
            candidates.push_back(ancestorAt(item, 1));
    }
    // Removed from the last to the first.
    std::vector<muxscr::OutputNodeRef> nodes;
    for (auto it = candidates.crbegin(); it != candidates.crend(); ++it) {
        const uint32_t kind = muxscr::KindOf(muxscr::NodeState(*it));
        if (kind == muxscr::TreeNodeKind::Program)
            nodes.push_back({kind, muxscr::NodeData(*it)});
    }
    RemovePrograms(m_data, nodes, [this](int, int) { return loadOutputTables(TableFlag::Remove); });
    // An open program page may name a slot that is gone.
    if (programPageVisible() && m_programPage->mode() != mux::PageMode::TS && !nodes.empty())
        m_programPage->cancel();
    buildTrees();
    showOutputPsi();
}

// ---- output PSI ----

bool TFrmIPEnc::loadOutputTables(unsigned flags)
{
    const TDevicenode *node = deviceNode();
    if (!node || !CheckDeviceIdle(node->IP))
        return false;
    if (!NetBridge::ResolveNetProc("ParamOperation")) {
        ShowMainMessage(QString(), M::CanNotLoadDLL, 0, 2, 2);
        return false;
    }
    mux::OutputPortPsi &ps = m_data.mux.outputPsi();
    const QByteArray *table = &m_data.mux.output().bytes();
    // Each requested table not yet loaded; a failed read empties it and ends the loading.
    const auto loadOne = [&](unsigned flag, bool &loaded, QByteArray &buffer, int size, const QString &block,
                             PSITableRef array, const std::function<void()> &clear) {
        if (!(flags & flag) || loaded)
            return true;
        buffer = QByteArray(size, '\0');
        if (!LoadOutputPSI(table, block, 0, *node, array, buffer, nullptr)) {
            clear();
            return false;
        }
        loaded = true;
        return true;
    };
    if (!loadOne(TableFlag::CAT, ps.catLoaded, ps.catBytes, 184, T::OutputCAT, &ps.cat, [&] { ps.cat.clear(); }))
        return false;
    const bool pmtWasLoaded = ps.pmtLoaded;
    if (!loadOne(TableFlag::PMT, ps.pmtLoaded, ps.pmtBytes, 8192, T::OutputPMT, &ps.pmt, [&] { ps.pmt.clear(); }))
        return false;
    // The PMT PID list runs parallel to the PMTs: taken with a fresh read
    // only, never rebuilt from a table that edits have moved on since.
    if (!pmtWasLoaded && ps.pmtLoaded)
        psi::BuildPMTPIDList(psi::bytesOf(*table), ps.pmtPids, psi::ProgramTableKind::Output);
    if (!loadOne(TableFlag::SDT, ps.sdtLoaded, ps.sdtBytes, 65536, T::OutputSDT, &ps.sdt, [&] { ps.sdt.clear(); }))
        return false;
    return loadOne(TableFlag::NIT, ps.nitLoaded, ps.nitBytes, 2048, T::OutputNIT, &ps.nit, [&] { ps.nit.clear(); });
}

void TFrmIPEnc::editPsiTable(int kindValue)
{
    const auto kind = mux::PsiTableKind(kindValue);
    mux::OutputPortPsi &ps = m_data.mux.outputPsi();
    mux::PsiTableTarget t;
    t.kind = kind;
    t.port = 0;
    t.deviceKind = M::TypeKey;
    const auto table = [&t](const QString &block, psi::WorkingTable array, QByteArray *buffer, bool *loaded) {
        t.blockName = block;
        t.array = array;
        t.buffer = buffer;
        t.loaded = loaded;
    };
    switch (kind) {
    case mux::PsiTableKind::PMT:
        table(T::OutputPMT, &ps.pmt, &ps.pmtBytes, &ps.pmtLoaded);
        t.pmtPids = &ps.pmtPids;
        t.outputTable = &m_data.mux.output().bytes();
        break;
    case mux::PsiTableKind::SDT:
        table(T::OutputSDT, &ps.sdt, &ps.sdtBytes, &ps.sdtLoaded);
        break;
    case mux::PsiTableKind::NIT:
        table(T::OutputNIT, &ps.nit, &ps.nitBytes, &ps.nitLoaded);
        break;
    case mux::PsiTableKind::CAT:
        table(T::OutputCAT, &ps.cat, &ps.catBytes, &ps.catLoaded);
        break;
    }
    const auto redraw = [this](const mux::PsiTableTarget &) { showOutputPsi(); };
    mux::PsiTableServices services = m_psiServices;
    if (!services.load || !services.edit) {
        const mux::PsiTableServices standard = mux::StandardPsiTableServices(this, deviceNode(), redraw);
        if (!services.load)
            services.load = standard.load;
        if (!services.edit)
            services.edit = standard.edit;
    }
    services.redraw = redraw;
    mux::PressPsiTableButton(t, services, deviceName());
}

// ---- applies ----

void TFrmIPEnc::readOutputParams()
{
    auto param = DecodeParam(m_data.param);
    if (!param)
        return;
    const bool newGeneration = ipPageGeneration();
    OutputInput input;
    input.bitrateText = m_bitrate->text();
    input.packetLength = m_packLen->currentIndex();
    input.alarmIP = (newGeneration ? m_channelIp : m_outputTsIp)->alarmIP();
    const OutputRead read = ReadOutputParams(*param, input, newGeneration);
    if (!read.message.isEmpty()) {
        showFieldMessage(read.message);
        m_bitrate->setText(QString::number(param->OutputBitrate));
        return;
    }
    m_data.param = EncodeParam(*param);
}

bool TFrmIPEnc::start(OperationArgs args, const QString &word, double fraction, bool stopDiscovery)
{
    DeviceFrame::StartOptions o;
    o.progressWord = word;
    o.fraction = fraction;
    o.dllMessage = M::CanNotLoadDLL;
    o.stopDiscovery = stopDiscovery;
    return startFrameOperation(std::move(args), o);
}

std::optional<QByteArray> TFrmIPEnc::readTsIpTab(TTsIpPage *page) const
{
    auto ip = tsip::Decode(m_data.ipParam.leftJustified(tsip::BlockSize, '\0', true));
    if (!ip || !page->readParams(*ip))
        return std::nullopt;
    return tsip::Encode(*ip);
}

bool TFrmIPEnc::startApply(bool backupApply)
{
    if (!deviceNode())
        return false;
    std::optional<QByteArray> ipBlock;
    if (HasTsIpBoard(capability())) {
        ipBlock = readTsIpTab(m_outputTsIp);
        if (!ipBlock)
            return false;
    }
    readOutputParams();
    if (ipBlock)
        m_data.ipParam = *ipBlock;
    std::optional<OperationArgs> args = PrepareApply(m_data, m_fromBackup, backupApply, MessageDialogs());
    if (!args) {
        ReportProgress(M::UnFinish, deviceName(), 1.0);
        return false;
    }
    args->window = this;
    if (!start(std::move(*args), M::SettingMuxProg, 0.1, true))
        return false;
    m_fromBackup = false;
    return true;
}

bool TFrmIPEnc::applyOutput() { return startApply(false); }

bool TFrmIPEnc::readAllChannels()
{
    if (m_data.encParam.size() < EncBlockSize)
        return false;
    QByteArray block = m_data.encParam;
    for (int c = 0; c < 8; ++c)
        if (!m_encoder->readChannel(block, c))
            return false;
    m_data.encParam = block;
    return true;
}

bool TFrmIPEnc::applyBackup() { return readAllChannels() && startApply(true); }

bool TFrmIPEnc::applyIP()
{
    if (!deviceNode())
        return false;
    const std::optional<QByteArray> ipBlock = readTsIpTab(m_channelIp);
    if (!ipBlock)
        return false;
    readOutputParams();
    m_data.ipParam = *ipBlock;
    m_data.mux.changeMask = 0;
    OperationArgs args;
    args.operation = T::SetIPEnc;
    args.table[3] = m_data.param;
    args.table[4] = m_data.ipParam;
    args.window = this;
    if (!start(std::move(args), M::SettingMuxProg, 0.1, true))
        return false;
    m_fromBackup = false;
    return true;
}

bool TFrmIPEnc::applyChannel(int channel)
{
    if (!deviceNode() || m_data.encParam.size() < EncBlockSize)
        return false;
    QByteArray block = m_data.encParam;
    if (!m_encoder->readChannel(block, channel))
        return false;
    m_data.encParam = block;
    return start(sdenc::ChannelApplyArgs(T::SetIPEncOneEncParam, block, channel), MuxScrPageTexts::SettingEncParam,
                 0.0, true);
}

bool TFrmIPEnc::applyAllChannels()
{
    if (!deviceNode() || !readAllChannels())
        return false;
    OperationArgs args = sdenc::ChannelApplyArgs(T::SetIPEncEncParam, m_data.encParam, std::nullopt);
    args.window = this;
    return start(std::move(args), MuxScrPageTexts::SettingEncderParam, 0.0, true);
}
