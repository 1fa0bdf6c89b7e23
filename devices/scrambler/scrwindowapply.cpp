// The scrambler window's Apply, program parse, PSI tables and backup blocks.
#include "devices/scrambler/scrwindow.h"

#include "core/backup/backupreaders.h"
#include "core/messages/mainmessages.h"
#include "core/messages/opendisplays.h"
#include "core/messages/sharedtexts.h"
#include "core/network/netbridge.h"
#include "core/operations/operationtexts.h"
#include "core/operations/opslots.h"
#include "devices/common/frametexts.h"
#include "devices/scrambler/editsontop.h"
#include "devices/scrambler/scraclist.h"
#include "devices/scrambler/scrtexts.h"
#include "psi/cadescriptors.h"
#include "psi/psitreeedit.h"
#include "psi/sectionbuild.h"
#include "psieditor/tablearraytreewindow.h"
#include "widgets/xtreeview.h"

#include <algorithm>
#include <utility>

using namespace ScrTexts;

namespace {

QByteArray Le32List(const QList<quint32> &values)
{
    QByteArray out;
    for (quint32 v : values)
        for (int i = 0; i < 4; ++i)
            out.append(char(v >> (8 * i)));
    return out;
}

struct PsiSend {
    psi::PMTArray pmts;
    psi::CATArray cats;
    psi::PByteArray pmtBytes, catBytes;
};

// The built PMT slots written over the stored ones: what lies past a
// section in its slot, and an empty slot the device marked with 0xFF, go
// back as the device gave them.
void KeepPastSections(const psi::PMTArray &pmts, const QByteArray &stored, QByteArray &built)
{
    constexpr int room = psi::ScrPMTSlotSize;
    const qsizetype count = std::min<qsizetype>({qsizetype(pmts.size()), stored.size() / room, built.size() / room});
    for (qsizetype i = 0; i < count; ++i) {
        const int length = pmts[std::size_t(i)].header.sectionLength();
        const int used = length != 0 ? length + 3 : (quint8(stored[i * room]) == 0xFF ? 0 : room);
        if (used < room)
            built.replace(i * room + used, room - used, stored.mid(i * room + used, room - used));
    }
}

// The built CAT written over the stored slot: the device's 184-byte slot
// keeps what lies past a shorter section, so that goes back as the device
// gave it. A CAT without descriptors builds to nothing and sends nothing.
void KeepPastCATSection(const QByteArray &stored, QByteArray &built)
{
    if (!built.isEmpty() && built.size() < stored.size())
        built.append(stored.mid(built.size()));
}

// Derives the CA descriptors of the send's PMTs and CAT from the records
// the device will hold, whatever the tables held before, and builds their
// bytes over the stored ones; the table that could not be built, if any.
std::optional<psi::TableRefusal> BuildPsiSend(const psi::TScrParam &param, const std::array<bool, 4> &channelUse,
                                              const psi::SCRProgArray *programs, const QByteArray &storedPmtBytes,
                                              const QByteArray &storedCatBytes, PsiSend &send)
{
    // Section 0 is always made.
    if (send.cats.empty())
        (void)psi::InitDeviceSection(send.cats, 0x01, 0);
    psi::TableRefusal refusal;
    const psi::ScrChannelUse use{channelUse[0], channelUse[1], channelUse[2], channelUse[3]};
    if (!psi::DeriveScrCADescriptors(param, programs, send.pmts, send.cats.front(), use, &refusal))
        return refusal;
    if (!psi::BuildScrPMTSlots(send.pmts, send.pmtBytes))
        return psi::PMTBuildRefusal(send.pmts, psi::ScrPMTSlotSize);
    KeepPastSections(send.pmts, storedPmtBytes, send.pmtBytes);
    if (!psi::BuildScrCATSection(send.cats, send.catBytes))
        return psi::TableRefusal{QStringLiteral("CAT")};
    KeepPastCATSection(storedCatBytes, send.catBytes);
    return std::nullopt;
}

}  // namespace

OperationArgs TFrmOldScr::setArgs(quint32 mask) const
{
    OperationArgs a;
    a.operation = m_variant.setOperation;
    if (m_ac)
        a.data[1] = scr::EncodeACArrayOver(*m_ac, m_acAsLoaded);
    if (m_param)
        a.data[2] = scr::EncodeScrParam(*m_param);
    if (m_programs)
        a.data[3] = psi::EncodeSCRProgArray(*m_programs);
    a.data[4] = qint32(m_tsBitRate);
    a.data[5] = Le32List(m_progBitRates);
    a.table[1] = m_programs ? qint32(m_programs->size()) : qint32(m_result);
    a.table[2] = m_pmtBytes;
    a.table[3] = m_catBytes;
    a.sizeCell = m_subType;
    a.changeMask = mask;
    return a;
}

bool TFrmOldScr::apply()
{
    if (!m_param)
        return false;
    QTreeWidgetItem *remembered = m_tree->currentItem() ? m_tree->currentItem() : tsNode();
    // Both refusals report as the frame's start does: they come before any
    // progress display of this step, so their box is the whole report.
    if (!CheckDeviceIdle(headerIP()))
        return false;
    // Without the library nothing could be sent: refused before the program
    // walk changes the pages the window shows.
    if (!NetBridge::ResolveNetProc(FrameTexts::ParamOperation)) {
        ShowMainMessage(QString(), FrameTexts::CanNotLoadDLLSpaced, 0, 2, 2);
        return false;
    }
    // Leaving the selected node stores the ECM PID and AC index typed for it;
    // a later refusal puts back what the window holds from here on. A
    // refusal of an earlier Apply is no refusal of this one.
    m_checkFailed = false;
    selectNode(tsNode());
    // A program or stream scrambled on an AC row the list lacks (a step cut
    // between the program table and the AC list, then a reopen), told by
    // the last Apply's check, goes out clear: put back each time, it would
    // refuse every Apply while the device scrambles on access criteria it
    // does not hold.
    if (std::exchange(m_acRowsTold, false) && m_programs && m_subType == 10
        && scr::ClearMissingACRows(*m_programs, m_ac ? int(m_ac->size()) : 0, {m_channelUse[0], m_channelUse[1]}))
        buildProgramTree();
    const StoredBlocks stored = storedBlocks();
    if (m_subType == 10 && m_programs && m_programs->empty())
        m_programs.reset();
    // A refusal from here on ends the display the walk opened, if it did,
    // and puts back what was stored.
    const auto refuse = [&] {
        EndRefusedStep(deviceName());
        return putBack(stored, remembered);
    };
    if (m_programs) {
        QTreeWidgetItem *ts = tsNode();
        const int count = ts ? ts->childCount() : 0;
        bool passed = !m_checkFailed;
        for (int i = 0; i < count && passed; ++i) {
            ReportProgress(SettingSCRProg, deviceName(), 0.2 * i / count);
            passed = checkProgramNodes(ts->child(i));
        }
        // The last program's AC indexes are stored when it is left.
        if (passed && count > 0) {
            selectNode(ts);
            passed = !m_checkFailed;
        }
        if (!passed) {
            // The node the walk refused was told; what its rules changed in
            // the records never went out, so the window shows the records
            // the device holds again, with the refused program selected.
            EndRefusedStep(deviceName(), true);
            QTreeWidgetItem *refused = m_tree->currentItem();
            while (refused && refused->parent() && refused->parent() != ts)
                refused = refused->parent();
            const int program = refused && refused != ts ? ts->indexOfChild(refused) : -1;
            m_acRowsTold = m_checkFailed;
            (void)putBack(stored, nullptr);
            buildProgramTree();
            selectNode(program >= 0 && program < tsNode()->childCount() ? tsNode()->child(program) : tsNode());
            return false;
        }
    }

    if (!storeEdits())
        return refuse();

    quint32 mask = m_variant.setMask;
    if (hasPSITables()) {
        // The CA descriptors go into copies; the window keeps them only when
        // every table could be built.
        PsiSend send{m_pmts, m_cats, {}, {}};
        const QByteArray record = scr::EncodeScrParam(*m_param);
        if (const auto refusal = BuildPsiSend(psi::TScrParam(psi::bytesOf(record)), scr::ChannelUseFlags(*m_param),
                                              m_programs ? &*m_programs : nullptr, m_pmtBytes, m_catBytes, send)) {
            ShowPsiMessage(psi::RefusalMessage(*refusal));
            return refuse();
        }
        m_pmts = std::move(send.pmts);
        m_cats = std::move(send.cats);
        m_pmtBytes = send.pmtBytes;
        m_catBytes = send.catBytes;
        // PMTs the load did not read are not sent over the device's.
        mask |= m_pmtsRead ? 8 | 16 : 16;
    }

    // The output and channel fields were stored by storeEdits above.
    if (!storeExtraParams())
        return refuse();

    // The device takes the scrambler record only as sub-type 8 or 10. For
    // another sub-type an unedited record is left out of the send, so an
    // Apply without edits still ends as a success; an edited one is refused
    // before anything goes out, as the sub-type is known from the load.
    if (m_subType != 8 && m_subType != 10 && m_param) {
        if (scr::EncodeScrParam(*m_param) != m_paramAsLoaded) {
            ShowMainMessage(deviceName(), SendTexts::ScrParamNotSent(m_subType), 0, 2, 2);
            return refuse();
        }
        mask &= ~2u;
    }

    StartOptions options;
    options.dllMessage = FrameTexts::CanNotLoadDLLSpaced;
    if (!startFrameOperation(setArgs(mask), options, sentBlocks(stored)))
        return putBack(stored, remembered);  // the frame told why and ended the display
    showPSITables();
    selectNode(remembered);
    return true;
}

// The window holds the blocks it sent from the start. A block the device
// took becomes the block as stored; after a step that did not go through,
// each other block is taken as the device holds it (read back) with the
// operator's edits that have not reached the device on top, so the next
// Apply sends them again. Without a read-back (a stopped step) the window
// keeps its edits and the tables it built go back to what they were.
DeviceWindow::BlockCommits TFrmOldScr::sentBlocks(const StoredBlocks &stored)
{
    const bool ip = m_variant.setOperation == QLatin1String("SetIPSCR");
    const QString prefix = ip ? QStringLiteral("IPScr") : QStringLiteral("Scr");
    BlockCommits commits{
        {prefix + QStringLiteral("ProgHeadIndex"), std::nullopt,
         [this, sent = programBytes()] { m_programsAsStored = sent; }, {},
         [this](const LoadResult &readBack) { return adoptPrograms(readBack); }},
        {ip ? QStringLiteral("IPScrACIndex") : QStringLiteral("ACIndex"), std::nullopt,
         [this, sent = acBytes()] { m_acAsLoaded = sent; }, {},
         [this](const LoadResult &readBack) { return adoptAC(readBack); }},
        {prefix + QStringLiteral("PMT"), std::nullopt, [this, sent = m_pmts] { m_pmtsAsStored = sent; },
         [this, pmts = stored.pmts, bytes = stored.pmtBytes] {
             m_pmts = pmts;
             m_pmtBytes = bytes;
         },
         [this, edited = stored.pmts](const LoadResult &readBack) { return adoptPMTs(readBack, edited); }},
        {prefix + QStringLiteral("CAT"), std::nullopt, [this, sent = m_cats] { m_catsAsStored = sent; },
         [this, cats = stored.cats, bytes = stored.catBytes] {
             m_cats = cats;
             m_catBytes = bytes;
         },
         [this, edited = stored.cats](const LoadResult &readBack) { return adoptCATs(readBack, edited); }},
        {prefix, std::nullopt,
         [this, sent = m_param ? scr::EncodeScrParam(*m_param) : QByteArray()] { m_paramAsLoaded = sent; },
         [this] {
             if (m_param)
                 holdStoredParam(scr::EncodeScrParam(*m_param));
         },
         [this](const LoadResult &readBack) { return adoptParam(readBack); }},
    };
    commits += extraSentBlocks();
    return commits;
}

QByteArray TFrmOldScr::programBytes() const
{
    return m_programs ? psi::EncodeSCRProgArray(*m_programs) : QByteArray();
}

QByteArray TFrmOldScr::acBytes() const { return m_ac ? scr::EncodeACArrayOver(*m_ac, m_acAsLoaded) : QByteArray(); }

bool TFrmOldScr::adoptPrograms(const LoadResult &readBack)
{
    if (!readBack.progHeadResult)
        return false;
    const QByteArray device = readBack.slot[3].value_or(QByteArray());
    const QByteArray window = programBytes();
    const QByteArray shown = scr::EditsOnTop(device, m_programsAsStored, window, scr::ScrProgramFields(),
                                             int(psi::TScrProgram::Size));
    m_programsAsStored = device;
    m_result = *readBack.progHeadResult;
    if (shown == window)
        return true;
    if (shown.isEmpty() && !readBack.slot[3])
        m_programs.reset();
    else
        m_programs = psi::DecodeSCRProgArray(psi::bytesOf(shown));
    if (m_subType == 10 && m_programs && m_programs->empty())
        m_programs.reset();
    m_programsChanged = true;
    return true;
}

bool TFrmOldScr::adoptAC(const LoadResult &readBack)
{
    if (!readBack.slot[1])
        return false;
    const int received = readBack.slotLength[1] > 0 ? readBack.slotLength[1] : int(readBack.slot[1]->size());
    const scr::ACArray device = scr::DecodeACArray(*readBack.slot[1], received);
    const QByteArray deviceBytes = readBack.slot[1]->left(int(device.size()) * scr::ACEntrySize);
    const QByteArray window = acBytes();
    // An edited list stays whole on top; an unedited one becomes the device's.
    if (window == m_acAsLoaded && window != deviceBytes) {
        m_ac = device;
        m_acChanged = true;
    }
    m_acAsLoaded = deviceBytes;
    return true;
}

bool TFrmOldScr::adoptPMTs(const LoadResult &readBack, const psi::PMTArray &edited)
{
    if (!m_psiTaken || !readBack.hasPMTs)
        return false;
    // The tables this Apply built never reached the device: they are built
    // again from the records by the next Apply.
    m_pmts = scr::EditsOnTop(readBack.pmts, m_pmtsAsStored, edited);
    m_pmtBytes = readBack.pmtBytes;
    m_pmtsAsStored = readBack.pmts;
    return true;
}

bool TFrmOldScr::adoptCATs(const LoadResult &readBack, const psi::CATArray &edited)
{
    if (!m_psiTaken || !readBack.hasCATs)
        return false;
    psi::CATArray device = readBack.cats;
    // Section 0 is always made.
    if (device.empty())
        (void)psi::InitDeviceSection(device, 0x01, 0);
    m_cats = scr::EditsOnTop(device, m_catsAsStored, edited);
    m_catBytes = readBack.catBytes;
    m_catsAsStored = device;
    return true;
}

bool TFrmOldScr::adoptParam(const LoadResult &readBack)
{
    if (!readBack.slot[2] || !m_param)
        return false;
    const QByteArray device = readBack.slot[2]->left(scr::ParamSize);
    const QByteArray window = scr::EncodeScrParam(*m_param);
    // The pages show the device's record with the fields typed into them on
    // top; they hold those edits for the next Apply.
    const QByteArray shown = scr::EditsOnTop(device, m_paramAsLoaded, window, scr::ScrParamFields());
    if (shown != window)
        m_paramShown = scr::DecodeScrParam(shown);
    m_paramAsLoaded = device;
    holdStoredParam(shown);
    return true;
}

// The record is what the device holds; only the channel use, which "Use
// Channel" changes in the record itself, keeps the operator's boxes.
void TFrmOldScr::holdStoredParam(const QByteArray &withEdits)
{
    QByteArray held = m_paramAsLoaded;
    if (held.size() >= 2 && withEdits.size() >= 2)
        held.replace(0, 2, withEdits.left(2));
    if (const auto decoded = scr::DecodeScrParam(held)) {
        m_param = *decoded;
        m_paramChanged = true;
    }
}

void TFrmOldScr::showSettled()
{
    if (std::exchange(m_programsChanged, false)) {
        m_pmtPids.clear();
        if (m_subType == 10 && !versionBefore(QStringLiteral("0.0.0")))
            psi::BuildScrPMTPIDList(m_programs ? &*m_programs : nullptr, m_pmtPids, psi::ProgramTableKind::Scrambler);
        rebuildTreeKeepingSelection();
    }
    if (std::exchange(m_acChanged, false)) {
        initACGrid();
        fillACCombos(scr::ACIndexItems(m_ac));
        if (QTreeWidgetItem *item = m_tree->currentItem())
            showNodeCAParams(item);
    }
    if (std::exchange(m_paramChanged, false) && m_param) {
        for (int k = 1; k <= scr::ChannelCount; ++k)
            m_channelUse[std::size_t(k - 1)] = m_param->channelUsed(k);
    }
    // Fields the device holds otherwise than the pages show are shown again,
    // the typed edits on top.
    if (const std::optional<scr::TScrParam> shown = std::exchange(m_paramShown, std::nullopt); shown && m_param) {
        const scr::TScrParam held = *m_param;
        m_param = *shown;
        const bool initialising = std::exchange(m_initialising, true);
        showOutputParams();
        showChannelParams();
        m_initialising = initialising;
        m_param = held;
    }
    showSettledRecords();
    showPSITables(false);
}

// The tree shows the records again; the node selected stays selected, and
// nothing is stored or asked on the way (no node is left).
void TFrmOldScr::rebuildTreeKeepingSelection()
{
    const QTreeWidgetItem *current = m_tree->currentItem();
    const scr::NodeRef selected = nodeRef(current);
    const int child = selected.kind == scr::ProgramNodeKind::Info || selected.kind == scr::ProgramNodeKind::Stream
        ? current->parent()->indexOfChild(const_cast<QTreeWidgetItem *>(current))
        : -1;
    buildProgramTree();
    const QSignalBlocker block(m_tree);
    QTreeWidgetItem *item = programNode(selected.program);
    if (item && child >= 0)
        item = child < item->childCount() ? item->child(child) : nullptr;
    m_tree->setCurrentItem(item ? item : tsNode());
    showNodeCAParams(m_tree->currentItem());
    frameSelectedNode(m_tree->currentItem());
}

TFrmOldScr::StoredBlocks TFrmOldScr::storedBlocks() const
{
    return {m_param, m_ac, m_programs, m_pmts, m_cats, m_pmtBytes, m_catBytes};
}

bool TFrmOldScr::putBack(const StoredBlocks &stored, QTreeWidgetItem *remembered)
{
    m_param = stored.param;
    m_ac = stored.ac;
    m_programs = stored.programs;
    m_pmts = stored.pmts;
    m_cats = stored.cats;
    m_pmtBytes = stored.pmtBytes;
    m_catBytes = stored.catBytes;
    selectNode(remembered);
    return false;
}

bool TFrmOldScr::parse()
{
    if (!m_tree->currentItem() || !CheckDeviceIdle(headerIP()))
        return false;
    ReportProgress(ParsingSCRProg, deviceName(), 0);
    if (!m_programs)
        m_programs = psi::SCRProgArray();
    if (!m_ac)
        m_ac = scr::ACArray();
    OperationArgs a;
    a.operation = m_variant.parseOperation;
    a.window = this;
    a.data[2] = psi::EncodeSCRProgArray(*m_programs);
    a.data[3] = scr::EncodeACArrayOver(*m_ac, m_acAsLoaded);
    a.data[4] = qint32(m_tsBitRate);
    a.data[5] = Le32List(m_progBitRates);
    a.table[1] = qint32(m_result);
    a.sizeCell = m_subType;
    return startFrameOperation(std::move(a), StartOptions{});
}

void TFrmOldScr::operationStopped(const OperationResult &result, const BlockCommits &commits)
{
    DeviceFrame::operationStopped(result, commits);
    if (!isClosed())
        showSettled();
}

void TFrmOldScr::applyOperationResult(const OperationResult &result)
{
    if (result.operation == m_variant.setOperation)
        showSettled();
    if (result.operation != m_variant.parseOperation || !result.failed || m_subType != 10)
        return;
    // A parse given up empties the program list.
    if (const QByteArray *programs = OpBlock(result.data[2]); programs && programs->isEmpty()) {
        m_programs = psi::SCRProgArray();
        buildProgramTree();
    }
}

void TFrmOldScr::editTable(const QString &tableKind)
{
    if (!m_param)
        return;
    quint8 mask = 0;
    for (int k = 1; k <= scr::ChannelCount; ++k)
        if (m_channelUse[std::size_t(k - 1)])
            mask |= quint8(1u << (k - 1));
    const QByteArray record = scr::EncodeScrParam(*m_param);
    const psi::CADeviceRecord settings = psi::TScrParam(psi::bytesOf(record));
    const psi::PMTPidSource pids{psi::ProgramTableKind::Scrambler, std::nullopt, &m_pmtPids};
    if (tableKind == PMT)
        psieditor::DispPSITable(this, PMT, TypeKey, deviceNode(), &settings, pids, psi::WorkingTable(&m_pmts),
                                mask, m_subType);
    else
        psieditor::DispPSITable(this, CAT, TypeKey, deviceNode(), &settings, {}, psi::WorkingTable(&m_cats),
                                mask, m_subType);
    // Section 0 is always made.
    if (m_cats.empty())
        (void)psi::InitDeviceSection(m_cats, 0x01, 0);
    showPSITables();
    ReportProgress(StatusText::Free, deviceName(), 1.0);
}

ScrBackupBlocks TFrmOldScr::backupBlocks() const
{
    ScrBackupBlocks b;
    b.subType = m_subType;
    b.progHeadResult = m_result;
    if (m_ac)
        b.acEntries = scr::EncodeACArrayOver(*m_ac, m_acAsLoaded);
    if (m_param)
        b.record = scr::EncodeScrParam(*m_param);
    if (m_programs)
        b.programs = psi::EncodeSCRProgArray(*m_programs);
    b.tsBitRate = m_tsBitRate;
    b.progBitRates = m_progBitRates;
    b.pmtBytes = m_pmtBytes;
    b.catBytes = m_catBytes;
    return b;
}

OperationArgs TFrmOldScr::backupArgs() const { return ScrBackupArgs(TypeKey, backupBlocks()); }
