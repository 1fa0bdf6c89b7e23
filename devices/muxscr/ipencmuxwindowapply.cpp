// The IP encoder-multiplexer window's sends and programs: "Add", "Remove",
// "Parse Program", "Clear Program", the encoder channels' "Apply" and
// "Apply All", "Apply ", "Apply  Backup Parameters" and the backup file.

#include "devices/muxscr/ipencmuxwindow.h"

#include "core/messages/opendisplays.h"
#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "devices/muxscr/muxscrbackupapply.h"
#include "core/windows/formutils.h"
#include "core/network/netbridge.h"
#include "core/operations/opslots.h"
#include "core/operations/psitransfer.h"
#include "devices/common/tsoverippage.h"
#include "devices/muxscr/ipencmuxbackup.h"
#include "devices/muxscr/ipencmuxtexts.h"
#include "devices/muxscr/muxscrencmodpage.h"
#include "devices/muxscr/muxscrparamspage.h"
#include "devices/muxscr/muxscrparamstexts.h"
#include "devices/muxscr/muxscrprogrampage.h"
#include "devices/muxscr/muxscrprograms.h"
#include "devices/muxscr/muxscrprogramsderived.h"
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

using muxscr::AncestorAt;
using muxscr::MainMessageDialogs;

}  // namespace

// ---- programs ----

void TFrmIPEncMux::addSelectedPrograms()
{
    const QList<QTreeWidgetItem *> inputs = m_inputTree->selectedItems();
    if (inputs.isEmpty()) {
        ShowMainMessage(QString(), W::SelectInputPortOrProg, 0, 2, 0);
        return;
    }
    const auto load = [this](int port, int) {
        return loadTables(muxscr::InputTablesReadable(port, encoders()) ? 0 : 2, port, AddWord);
    };
    std::vector<uint16_t> conflicts;
    const StepEndsRefusedRead oneEnd;
    const mux::CaPidOwners owners = shownOwners();
    const mux::AssignReport report =
        muxscr::AddSelected(m_data.mux, inputSelection(), encoders(), load, owners, &conflicts);
    muxscr::ShowAssignRefusals(report, conflicts, m_data.mux.output(), owners);
    redrawOutput();
    endAssignment(report);
}

void TFrmIPEncMux::removeSelected()
{
    const mux::OutputTSTable &out = m_data.mux.output();
    const QList<QTreeWidgetItem *> selected = m_outputTree->selectedItems();
    if ((out.usedCount() == 0 && out.emmCount() == 0) || selected.isEmpty())
        return;
    const std::vector<muxscr::OutputNodeRef> nodes = muxscr::RemovalNodes(selected);
    const StepEndsRefusedRead oneEnd;
    finishRemoval(
        muxscr::RemoveNodes(m_data.mux, nodes, [this](int, int) { return loadTables(2, -1, RemoveWord); }));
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
    // Only what was read goes out: never an empty table over the device's.
    if (m_data.mux.outputUnread) {
        ShowMainMessage(deviceName(), mux::UnreadOutputText(m_data.mux.outputBlockName, 0), 0, 2, 0);
        return false;
    }
    // The parse goes out over the output table the device holds.
    if (!heldBlocksKnown())
        return false;
    ReportProgress(W::ParsingMuxProg, deviceName(), 0.0);
    const mux::ParseLoaders loaders{[this](int) { return loadTables(2, -1, RemoveWord); },
                                    [this](int) { return loadTables(2, -1, 0x0500); }};
    mux::ParseData parse;
    std::unique_ptr<mux::NewMuxTables> parsed;
    if (!muxscr::PrepareFamilyParse(m_data.mux, ports, loaders, HeldOwners(m_data), parse, parsed)) {
        EndRefusedStep(deviceName());
        return false;
    }
    OperationArgs args = muxscr::MakeParseArgs(parse);
    args.operation = QStringLiteral("ParseIPEncMux");
    args.window = this;
    if (!startSend(std::move(args), QString(), 0.0))
        return false;
    m_data.mux.tables = std::move(parsed);
    m_data.mux.outputBlock = parse.outputBlocks.value(0);
    m_data.mux.changeMask = parse.changeMask;
    return true;
}

bool TFrmIPEncMux::clearPrograms()
{
    return clearProgramsWith(QStringLiteral("ClearIPEncMuxProg"), [](int answer) { return answer == 2; });
}

// ---- encoder channels ----

bool TFrmIPEncMux::applyChannel(int channel)
{
    if (!deviceNode() || !m_data.mux.encParam)
        return false;
    return sendEncoderChannels(*m_enc, *m_data.mux.encParam, channel,
                               [channel](const QByteArray &block) { return EncoderApplyArgs(block, channel); });
}

bool TFrmIPEncMux::applyAllChannels()
{
    if (!deviceNode() || !m_data.mux.encParam)
        return false;
    return sendEncoderChannels(*m_enc, *m_data.mux.encParam, -1,
                               [](const QByteArray &block) { return EncoderApplyArgs(block, -1); });
}

// ---- "Apply " and "Apply  Backup Parameters" ----

bool TFrmIPEncMux::readMuxPages()
{
    if (!FinishGridEdits(this)) return false;
    const TDevicenode *node = deviceNode();
    if (!node || !heldBlocksKnown())
        return false;
    // A refusal puts back what the pages stored: the window, and a backup
    // saved from it, must not hold values the device never got.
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
            tsip::Decode(m_data.ipParam.value_or(QByteArray(tsip::BlockSize, '\0'))).value_or(tsip::TIPEncIPParam{});
        if (!m_tsIp->readParams(ip))
            return refuse();
        m_data.ipParam = tsip::Encode(ip);
    }
    // Over the stored entries: the byte after each port is the device's.
    std::vector<mux::LutEntry> lut = muxscr::LutEntries(m_data.mux.lut);
    bool hasLut = m_data.mux.lut.has_value();
    if (!m_lut->readLut(lut, hasLut, encoders())) {
        EndRefusedStep(deviceName(), true);
        return refuse();
    }
    m_data.mux.lut = hasLut && !lut.empty() ? std::optional<QByteArray>(mux::EncodeLut(lut)) : std::nullopt;
    return true;
}

bool TFrmIPEncMux::sendMux(bool backupApply, const std::optional<QByteArray> &encoderBlock)
{
    const TDevicenode *node = deviceNode();
    if (!node)
        return false;
    if (!muxscr::ReadEmmInputCats(m_data.mux, encoders(), [this](int port) { return loadTables(1, port, mux::MuxLoad::InCat); }))
        return false;
    // A refused step puts back what the pages and the send took.
    muxscr::HeldForSend held(m_data.mux);
    const TIPEncMuxParam param = m_data.param;
    const std::optional<QByteArray> ipParam = m_data.ipParam;
    if (!readMuxPages())
        return false;
    if (encoderBlock)
        m_data.mux.encParam = *encoderBlock;
    muxscr::HeldForSend::SentBlocks sent;
    sent.lut = QStringLiteral("IPEncMuxLut");
    if (encoderBlock)
        sent.encoder = QStringLiteral("IPEncMuxAllEncParam");
    BlockCommits commits = held.putBacks(sent);
    commits.append({QStringLiteral("IPEncMuxParam"), std::nullopt, {}, [this, param] { m_data.param = param; }});
    commits.append({QStringLiteral("IPEncMuxIPParam"), std::nullopt, {}, [this, ipParam] { m_data.ipParam = ipParam; }});
    // From a file the blocks before the send are the file's: one neither
    // taken nor read back is unknown, and is read once the step ended.
    if (backupApply || m_fromBackup) {
        commits.append({QStringLiteral("IPEncMuxAllProg"), std::nullopt, {}});
        muxscr::ListUnlearntOnPutBack(commits, m_data.mux);
    }
    if (!sendPrepared(PrepareIPEncMuxApply(m_data, *node, backupApply || m_fromBackup, backupApply,
                                           MainMessageDialogs(deviceName())),
                      std::move(commits))) {
        m_data.param = param;
        m_data.ipParam = ipParam;
        return false;
    }
    held.keep();
    m_fromBackup = false;
    return true;
}

bool TFrmIPEncMux::applyMux() { return sendMux(false, std::nullopt); }

bool TFrmIPEncMux::applyBackup()
{
    QByteArray enc = m_data.mux.encParam.value_or(QByteArray(muxscr::EncoderBlockSize, '\0'));
    if (!deviceNode() || (encoders() && !muxscr::ReadEncoderChannels(*m_enc, enc, -1)))
        return false;
    if (!sendMux(true, encoders() ? std::optional<QByteArray>(enc) : std::nullopt))
        return false;
    setBackupButtons(false);
    return true;
}

// ---- backup file ----

void TFrmIPEncMux::SaveBackupFile(const QString &path, const TDevicenode &node)
{
    if (!muxscr::OutputReadForBackup(deviceName(), m_data.mux.outputBlockName, m_data.mux.outputUnread))
        return;
    // Every table the file holds is read first; a table the device does not
    // deliver writes no file at all.
    const StepEndsRefusedRead oneEnd;
    for (int p = 0; p < InputPorts; ++p) {
        ReportProgress(T::WritingPSISIData, deviceName(), 0.5 + 0.4 * p / 10.0);
        if (!loadTables(0, p, OkWord)) {
            ReportProgress(StatusText::UnFinish, deviceName(), 1.0);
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
