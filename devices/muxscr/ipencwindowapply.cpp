// The IP encoder window's program trees, Add and Remove, output PSI tables,
// and its Apply buttons. The rules are in ipencprograms.h and ipencapply.h.

#include "devices/mux/muxwindowparts.h"
#include "devices/muxscr/ipencwindow.h"

#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/network/netbridge.h"
#include "core/operations/opslots.h"
#include "core/operations/psitransfer.h"
#include "devices/common/tsoverippage.h"
#include "devices/encoder/sdencoderchannel.h"
#include "devices/muxscr/ipencapply.h"
#include "devices/muxscr/ipencprograms.h"
#include "devices/muxscr/ipencwindowtexts.h"
#include "devices/muxscr/muxscrca.h"
#include "devices/muxscr/muxscrencmodpage.h"
#include "devices/muxscr/muxscrparamstexts.h"
#include "devices/muxscr/muxscrprogrampage.h"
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

using muxscr::AncestorAt;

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
    showOutputTables(m_data.mux, {});
}

void TFrmIPEnc::addSelectedPrograms()
{
    if (mux::AddSourceNodes(m_inputTree, m_outputTree).isEmpty())
        return;
    const mux::AssignReport report = AddPrograms(m_data, inputSelection());
    if (report.refusedFull > 0)
        ShowMainMessage(QString(), M::ExceedMaxItemLimit + QString::number(mux::MaxPrograms), 0, 2, 0);
    m_data.syncProgramRates();
    redrawOutput();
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
            candidates.push_back(AncestorAt(item, 1));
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
    redrawOutput();
}

void TFrmIPEnc::redrawOutput()
{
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
        ShowMainMessage(QString(), DllText::CanNotLoadDLL, 0, 2, 2);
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
    if (!loadOne(TableFlag::OutCat, ps.catLoaded, ps.catBytes, 184, T::OutputCAT, &ps.cat, [&] { ps.cat.clear(); }))
        return false;
    const bool pmtWasLoaded = ps.pmtLoaded;
    if (!loadOne(TableFlag::OutPmt, ps.pmtLoaded, ps.pmtBytes, 8192, T::OutputPMT, &ps.pmt, [&] { ps.pmt.clear(); }))
        return false;
    // The PMT PID list runs parallel to the PMTs: taken with a fresh read
    // only, never rebuilt from a table that edits have moved on since.
    if (!pmtWasLoaded && ps.pmtLoaded)
        psi::BuildPMTPIDList(psi::bytesOf(*table), ps.pmtPids, psi::ProgramTableKind::Output);
    if (!loadOne(TableFlag::OutSdt, ps.sdtLoaded, ps.sdtBytes, 65536, T::OutputSDT, &ps.sdt, [&] { ps.sdt.clear(); }))
        return false;
    return loadOne(TableFlag::OutNit, ps.nitLoaded, ps.nitBytes, 2048, T::OutputNIT, &ps.nit, [&] { ps.nit.clear(); });
}

void TFrmIPEnc::editPsiTable(int kind)
{
    pressOutputTableButton(kind, m_data.mux, {T::OutputPMT, T::OutputSDT, T::OutputNIT, T::OutputCAT});
}

// ---- applies ----

QByteArray TFrmIPEnc::readOutputParams()
{
    auto param = DecodeParam(m_data.param);
    if (!param)
        return m_data.param;
    const bool newGeneration = ipPageGeneration();
    OutputInput input;
    input.bitrateText = m_bitrate->text();
    input.packetLength = m_packLen->currentIndex();
    input.alarmIP = (newGeneration ? m_channelIp : m_outputTsIp)->alarmIP();
    const OutputRead read = ReadOutputParams(*param, input, newGeneration);
    if (!read.message.isEmpty()) {
        showFieldMessage(read.message);
        m_bitrate->setText(QString::number(param->OutputBitrate));
        return m_data.param;
    }
    return EncodeParam(*param);
}

std::optional<QByteArray> TFrmIPEnc::readTsIpTab(TTsIpPage *page) const
{
    auto ip = tsip::Decode(m_data.ipParam.leftJustified(tsip::BlockSize, '\0', true));
    if (!ip || !page->readParams(*ip))
        return std::nullopt;
    return tsip::Encode(*ip);
}

void TFrmIPEnc::listUnlearntFromFile(BlockCommits &commits, bool backupApply, bool programs)
{
    // From a file the blocks before the send are the file's.
    if (!backupApply && !m_fromBackup)
        return;
    if (programs)
        commits.append({programBlockName(), std::nullopt, {}});
    muxscr::ListUnlearntOnPutBack(commits, m_data.mux);
}

namespace {
struct IPEncBlocks {
    QByteArray param, ipParam, encParam;
};
}  // namespace

bool TFrmIPEnc::startApply(bool backupApply, const std::optional<QByteArray> &encoderBlock)
{
    if (!deviceNode())
        return false;
    // The output parameters are read before the TS IP tab, so their message
    // comes first; both are kept only once the tab has been read too, so a
    // refused tab leaves the window's blocks as they were.
    const QByteArray param = readOutputParams();
    std::optional<QByteArray> ipBlock;
    // The TS IP tab the window shows: the IP page's from "2.0.0" on (the
    // output page's is neither shown nor filled then, and would send zeros
    // over the device's addresses).
    if (ipPageGeneration() ? !m_data.ipParam.isEmpty() : HasTsIpBoard(capability())) {
        ipBlock = readTsIpTab(ipPageGeneration() ? m_channelIp : m_outputTsIp);
        if (!ipBlock)
            return false;
    }
    // The window takes what was read only once the send has started.
    muxscr::HeldForSend held(m_data.mux);
    const IPEncBlocks before{m_data.param, m_data.ipParam, m_data.encParam};
    m_data.param = param;
    if (ipBlock)
        m_data.ipParam = *ipBlock;
    if (encoderBlock)
        m_data.encParam = *encoderBlock;
    // Each block the device does not take goes back to what it holds; the
    // pages keep the operator's edits.
    BlockCommits commits{{QStringLiteral("IPEncParam"), std::nullopt, {}, [this, v = before.param] { m_data.param = v; }}};
    if (ipBlock)
        commits.append({QStringLiteral("IPEncIPParam"), std::nullopt, {}, [this, v = before.ipParam] { m_data.ipParam = v; }});
    if (encoderBlock)
        commits.append(
            {QStringLiteral("IPEncAllEncParam"), std::nullopt, {}, [this, v = before.encParam] { m_data.encParam = v; }});
    listUnlearntFromFile(commits, backupApply, m_data.hasOutputTable);
    if (!sendPrepared(PrepareApply(m_data, m_fromBackup, backupApply, muxscr::MainMessageDialogs(deviceName())),
                      std::move(commits))) {
        m_data.param = before.param;
        m_data.ipParam = before.ipParam;
        m_data.encParam = before.encParam;
        return false;
    }
    held.keep();
    m_fromBackup = false;
    return true;
}

bool TFrmIPEnc::applyOutput() { return heldBlocksKnown() && startApply(false, std::nullopt); }

std::optional<QByteArray> TFrmIPEnc::readAllChannels()
{
    if (m_data.encParam.size() < EncBlockSize)
        return std::nullopt;
    QByteArray block = m_data.encParam;
    if (!muxscr::ReadEncoderChannels(*m_encoder, block, -1))
        return std::nullopt;
    return block;
}

bool TFrmIPEnc::applyBackup()
{
    // The pages are read over the blocks the device holds.
    if (!heldBlocksKnown())
        return false;
    const std::optional<QByteArray> channels = readAllChannels();
    return channels && startApply(true, channels);
}

bool TFrmIPEnc::applyIP()
{
    if (!deviceNode() || !heldBlocksKnown())
        return false;
    // A window that holds no TS-over-IP block (its tab hidden) sends none:
    // a zeroed block would replace the device's addresses.
    const bool holdsIpBlock = !m_data.ipParam.isEmpty();
    const QByteArray param = readOutputParams();
    std::optional<QByteArray> ipBlock;
    if (holdsIpBlock) {
        ipBlock = readTsIpTab(m_channelIp);
        if (!ipBlock)
            return false;
    }
    OperationArgs args;
    args.operation = T::SetIPEnc;
    args.table[3] = param;
    if (ipBlock)
        args.table[4] = *ipBlock;
    args.window = this;
    // Each block is taken once the device took it: a refused start, or a
    // step given up, leaves the window's block as the device holds it and
    // the page with the operator's edit.
    BlockCommits commits{{QStringLiteral("IPEncParam"), std::nullopt, [this, param] { m_data.param = param; }}};
    if (ipBlock)
        commits.append({QStringLiteral("IPEncIPParam"), std::nullopt, [this, ip = *ipBlock] { m_data.ipParam = ip; }});
    listUnlearntFromFile(commits, false, false);
    if (!startSend(std::move(args), M::SettingMuxProg, 0.1, std::move(commits)))
        return false;
    m_data.mux.changeMask = 0;
    m_fromBackup = false;
    return true;
}

bool TFrmIPEnc::applyChannel(int channel)
{
    if (!deviceNode() || m_data.encParam.size() < EncBlockSize)
        return false;
    return sendEncoderChannels(*m_encoder, m_data.encParam, channel, [channel](const QByteArray &block) {
        return sdenc::ChannelApplyArgs(T::SetIPEncOneEncParam, block, channel);
    });
}

bool TFrmIPEnc::applyAllChannels()
{
    if (!deviceNode() || m_data.encParam.size() < EncBlockSize)
        return false;
    return sendEncoderChannels(*m_encoder, m_data.encParam, -1, [](const QByteArray &block) {
        return sdenc::ChannelApplyArgs(T::SetIPEncEncParam, block, std::nullopt);
    });
}
