#include "devices/mux/newmuxwindow.h"
#include "core/messages/opendisplays.h"
#include "core/windows/typinglimit.h"

#include "widgets/treeimages.h"

#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/network/netbridge.h"
#include "core/operations/opslots.h"
#include "core/operations/psitransfer.h"
#include "core/windows/formutils.h"
#include "devices/mux/gridkeyfilter.h"
#include "devices/mux/muxportpsi.h"
#include "devices/mux/muxtableparts.h"
#include "devices/mux/muxtexts.h"
#include "devices/mux/muxwindowparts.h"
#include "devices/mux/oldmuxassignment.h"
#include "devices/mux/outputassignment.h"
#include "psi/sectionbuild.h"
#include "psi/tabletree.h"
#include "psieditor/psitreeview.h"
#include "widgets/impstringgrid.h"
#include "widgets/treeimages.h"
#include "widgets/xtreeview.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace T = NewMuxTexts;
using namespace mux;

// ---- read-backs and operation results ----

void TFrmNewMux::renewStoredClashes(int port)
{
    const std::size_t p = std::size_t(port);
    if (port < 0 || port >= NewMuxOutputPorts || m_tables->outputUnread[p])
        return;
    OutputTSTable device = m_tables->outputs[p];
    if (!m_tables->storedOutputs[p].readImage.isEmpty())
        device.bytes() = m_tables->storedOutputs[p].readImage;
    m_tables->storedClashes[p] = StoredPidClashes(device, NewMuxOwners(m_lutBlock, m_param).atPort(port));
}

bool TFrmNewMux::adoptOutputBlock(int port, const LoadResult &readBack, bool takeDevicesTable)
{
    if (port < 0 || port >= NewMuxOutputPorts)
        return false;
    std::optional<QByteArray> bytes;
    if (port < 2) {
        // A block read empty has a length and no bytes; one not read has neither.
        const auto &slot = readBack.slot[std::size_t(6 + port)];
        if (const auto length = readBack.length[std::size_t(2 + port)])
            bytes = slot ? slot->left(std::max(0, *length)) : QByteArray();
    } else if (port - 2 < readBack.extraOutputTS.size()) {
        bytes = readBack.extraOutputTS[port - 2];
    }
    if (!bytes)
        return false;
    const std::size_t p = std::size_t(port);
    OutputTSTable device(uint16_t(port + 1));
    if (!DecodeOutputTSBlock(psi::bytesOf(*bytes), device))
        return false;
    if (takeDevicesTable || m_tables->outputUnread[p])
        m_tables->outputs[p] = device;
    m_tables->outputUnread[p] = false;
    m_tables->storedOutputs[p].keep(psi::bytesOf(*bytes), device);
    renewStoredClashes(port);
    m_settledBack = true;
    return true;
}

DeviceWindow::BlockCommits TFrmNewMux::parseCommits(const ParseData &data, std::shared_ptr<const NewMuxTables> before)
{
    BlockCommits commits;
    static const std::array<std::pair<quint32, const char *>, 3> tables{
        std::pair{SendBit::CAT, "NewMuxOutputCAT"}, {SendBit::PMT, "NewMuxOutputPMT"}, {SendBit::SDT, "NewMuxOutputSDT"}};
    for (int p = 0; p < outputCount(); ++p) {
        const std::size_t port = std::size_t(p);
        const OutputTSTable parsed = m_tables->outputs[port];
        const auto unchanged = [this, port, parsed] { return m_tables->outputs[port] == parsed; };
        // The block the device took is the baseline the next send is measured against.
        commits.append({T::NewMuxOutputBlockName, p,
                        [this, port, parsed, block = data.outputBlocks.value(p)] {
                            m_tables->storedOutputs[port].keep(psi::bytesOf(block), parsed);
                            renewStoredClashes(int(port));
                        },
                        [this, port, unchanged, before] {
                            if (unchanged())
                                m_tables->outputs[port] = before->outputs[port];
                            m_settledBack = true;
                        },
                        [this, p, unchanged](const LoadResult &readBack) {
                            return adoptOutputBlock(p, readBack, unchanged());
                        }});
        for (const auto &table : tables) {
            const auto bit = table.first;  // a named copy: the lambdas below capture it
            const auto block = table.second;
            if (!(data.changeMask & (bit << (4 * p))))
                continue;
            const auto putBack = [this, port, bit, before] {
                PutTableBack(m_tables->outputPsi[port], before->outputPsi[port], bit);
                m_settledBack = true;
            };
            // The read-back holds no PSI: the table is put back, and read
            // again only when its own Set failed (settleParseTables).
            commits.append({QLatin1String(block), p, {}, putBack, [this, port, bit, putBack](const LoadResult &) {
                                putBack();
                                m_putBackTables[port] |= bit;
                                return true;
                            }});
        }
    }
    m_parseSets = ParseSetOrder(outputCount(), data.changeMask);
    return commits;
}

void TFrmNewMux::settleParseTables(const OperationResult &result)
{
    const auto putBack = std::exchange(m_putBackTables, {});
    const auto failed = FailedParseTable(std::exchange(m_parseSets, {}), result.taken.size());
    if (!failed || failed->port >= NewMuxOutputPorts || !(putBack[std::size_t(failed->port)] & failed->bit))
        return;
    ForgetOutputTables(m_tables->outputPsi[std::size_t(failed->port)], failed->bit);
    m_forgottenTables[std::size_t(failed->port)] |= failed->bit;
}

void TFrmNewMux::applyOperationResult(const OperationResult &result)
{
    settleParseTables(result);
    // Only a step whose blocks went back to the device's changes what the window shows.
    if (!std::exchange(m_settledBack, false))
        return;
    // The read-back of a step cut short asks nothing and shows nothing: a
    // table it cannot read is left for its next use to read.
    const auto silent = MakeStopFlag();
    silent->store(true);
    const WorkerStopBinding quiet(silent);
    std::vector<int> ports;
    for (int p = 0; p < NewMuxOutputPorts; ++p) {
        (void)readForgottenTables(p);
        if (p < outputCount())
            ports.push_back(p);
    }
    refreshPortViews(ports, true);
}

bool TFrmNewMux::readForgottenTables(int port)
{
    quint32 &forgotten = m_forgottenTables[std::size_t(port)];
    unsigned flags = 0;
    for (const auto &[bit, load] : {std::pair{SendBit::CAT, PsiFlag::CAT}, {SendBit::PMT, PsiFlag::PMT},
                                   {SendBit::SDT, PsiFlag::SDT}, {SendBit::NIT, PsiFlag::NIT}})
        if (forgotten & bit)
            flags |= load;
    if (flags && !loadOutputTables(flags, port))
        return false;
    forgotten = 0;
    return true;
}

bool TFrmNewMux::readDerivationInputs(int port)
{
    const std::size_t p = std::size_t(port);
    if (m_tables->outputUnread[p] || DerivedTablesInStep(m_tables->outputs[p], m_tables->outputPsi[p]))
        return true;
    for (const int input : FeedingInputs(m_tables->outputs[p]))
        if (input < inputCount() && !loadInputTables(PsiFlag::CAT | PsiFlag::PMT, input))
            return false;
    return true;
}

// ---- PSI loads ----

bool TFrmNewMux::loadOutputTables(unsigned flags, int port)
{
    const TDevicenode *node = deviceNode();
    if (!node || !CheckDeviceIdle(node->IP))
        return false;
    if (!ParamOperationReady())
        return false;
    for (int p = 0; p < outputCount(); ++p) {
        if (port >= 0 && p != port)
            continue;
        OutputPortPsi &ps = m_tables->outputPsi[std::size_t(p)];
        const QByteArray *table = &m_tables->outputs[std::size_t(p)].bytes();
        const PsiLoad load{LoadOutputPSI, table, nullptr, p, *node, flags};
        if (!load(PsiFlag::CAT, ps.catLoaded, T::OutputCAT, 184, &ps.cat, ps.catBytes, [&] { ps.cat.clear(); }))
            return false;
        if (!load(PsiFlag::PMT, ps.pmtLoaded, T::OutputPMT, 8192, &ps.pmt, ps.pmtBytes, [&] { ps.pmt.clear(); }))
            return false;
        if (flags & PsiFlag::PMT)
            psi::BuildPMTPIDList(psi::bytesOf(*table), ps.pmtPids, psi::ProgramTableKind::Output);
        if (!load(PsiFlag::SDT, ps.sdtLoaded, T::OutputSDT, 65536, &ps.sdt, ps.sdtBytes, [&] { ps.sdt.clear(); }))
            return false;
        if (!load(PsiFlag::NIT, ps.nitLoaded, T::OutputNIT, 2048, &ps.nit, ps.nitBytes, [&] { ps.nit.clear(); }))
            return false;
    }
    return true;
}

bool TFrmNewMux::loadInputTables(unsigned flags, int port)
{
    const TDevicenode *node = deviceNode();
    if (!node || !CheckDeviceIdle(node->IP))
        return false;
    if (!ParamOperationReady())
        return false;
    for (int i = 0; i < inputCount(); ++i) {
        const InputPortTable &in = m_tables->inputs[std::size_t(i)];
        if ((port >= 0 && i != port) || !in.hasData())
            continue;
        InputPortPsi &ps = m_tables->inputPsi[std::size_t(i)];
        const QByteArray *table = &in.bytes();
        const PsiLoad load{LoadInputPSI, table, table, i, *node, flags};
        if (!load(PsiFlag::CAT, ps.catLoaded, T::InputCAT, 1024, &ps.cat, ps.catBytes, [&] { ps.cat.clear(); }))
            return false;
        const bool pmtWasLoaded = ps.pmtLoaded;
        if (!load(PsiFlag::PMT, ps.pmtLoaded, T::InputPMT, 1024 * std::max(1, in.programCount()), &ps.pmt,
                  ps.pmtBytes, [&] { ps.pmt.clear(); }))
            return false;
        if (!pmtWasLoaded && ps.pmtLoaded)
            MatchPmtPids(in, ps);
        if (!load(PsiFlag::PAT, ps.patLoaded, T::InputPAT, 1024, &ps.pat, ps.patBytes, [&] { ps.pat.clear(); }))
            return false;
        if (!load(PsiFlag::NIT, ps.nitLoaded, T::InputNIT, 2048, &ps.nit, ps.nitBytes, [&] { ps.nit.clear(); }))
            return false;
    }
    return true;
}

bool TFrmNewMux::loadTables(int inputPort, int outputPort)
{
    if (inputPort >= 0 && !loadInputTables(PsiFlag::CAT | PsiFlag::PMT, inputPort))
        return false;
    return loadOutputTables(PsiFlag::CAT | PsiFlag::PMT | PsiFlag::SDT, outputPort);
}

// ---- Apply ----

void TFrmNewMux::bitrateLeft(int p)
{
    if (m_reloading)
        return;
    PortPage &page = m_pages[std::size_t(p)];
    if (const auto message = CheckBitrateOnLeave(page.bitrate->text())) {
        ShowMainMessage(QString(), *message, 0, 2, 0);
        const auto stored = ReadPortParam(m_param, p);
        page.bitrate->setText(QString::number(stored ? stored->bitrate : 0));
    }
}

PortControls TFrmNewMux::readControls(int p) const
{
    const PortPage &page = m_pages[std::size_t(p)];
    PortControls c;
    c.bitrate = page.bitrate->text();
    c.packetLength = page.packetLength->currentIndex();
    for (std::size_t t = 0; t < 4; ++t) {
        c.enables[t] = page.enables[t]->isChecked();
        c.intervals[t] = page.intervals[t]->currentIndex();
    }
    return c;
}

bool TFrmNewMux::refuseApply(bool unFinishWithoutDisplay)
{
    // The display of a step still running (this device's or another's)
    // stays that step's to end.
    EndRefusedStep(deviceName(), unFinishWithoutDisplay);
    return false;
}

// Listening stops only when the send starts (startOperation): a refused
// Apply leaves the tree hearing alarms and the window's blocks as they were.
// "UnFinish" ends a refused lookup grid and a start refused after the
// progress report; the other refusals come before any report and end with
// their own message.
bool TFrmNewMux::apply()
{
    if (!FinishGridEdits(this))
        return false;
    // A table a step cut short left unread is read first: the Apply sends
    // the port's tables in step with its program table (the load names a
    // table it cannot read).
    for (int p = 0; p < outputCount(); ++p)
        if (!readForgottenTables(p) || !readDerivationInputs(p))
            return false;
    ApplyRequest req;
    req.outputCount = outputCount();
    req.inputCount = inputCount();
    req.param = m_param;
    req.storedLut = m_lutBlock;
    for (int p = 0; p < req.outputCount; ++p) {
        req.controls[std::size_t(p)] = readControls(p);
        req.lutGrids[std::size_t(p)] = GridCells(*m_pages[std::size_t(p)].lut);
    }
    req.fromBackup = m_fromBackup;
    req.inputBlock = m_inputBlock;
    const ApplyDialogs dialogs{
        [](const QString &title, const QString &text, int type) { ShowMainMessage(title, text, 0, 2, quint8(type)); },
        [](const QString &title, const QString &text) { return ShowMainMessage(title, text, 0, 1, 1) == ResultYes; },
        deviceName()};
    const ApplyResult result = PrepareApply(req, *m_tables, dialogs);
    for (int p = 0; p < req.outputCount; ++p) {
        m_pages[std::size_t(p)].bitrate->setText(result.bitrateTexts[std::size_t(p)]);
        SetGridCells(*m_pages[std::size_t(p)].lut, result.lutGrids[std::size_t(p)]);
    }
    if (!result.ok)
        return result.lutRefused ? refuseApply(true) : false;
    const TDevicenode *node = deviceNode();
    if (!node || !CheckDeviceIdle(node->IP) || !ParamOperationReady())
        return false;
    ReportProgress(T::SettingMuxProg, deviceName(), 0.1);
    OperationArgs args = MakeSetNewMuxArgs(result.data);
    args.window = this;
    if (!startOperation(std::move(args), sentBlocks(result, req.outputCount)))
        return refuseApply(false);
    m_lastApply = result.data;
    return true;
}

// The window takes each block once the device took it, and holds what the
// device holds until then: a refused Set leaves the stored block, the one a
// refused field is put back to. After a step that did not go through, the
// blocks the device did not answer for are read back; the sheets and grids
// keep the operator's values for the next Apply.
DeviceWindow::BlockCommits TFrmNewMux::sentBlocks(const ApplyResult &result, int outputCount)
{
    const NewMuxApplyData &sent = result.data;
    const auto renewAll = [this] {
        for (int p = 0; p < NewMuxOutputPorts; ++p)
            renewStoredClashes(p);
    };
    // The grids as sent: the table the window holds once the device took it.
    std::array<GridRows, NewMuxOutputPorts> shownLuts;
    for (std::size_t p = 0; p < shownLuts.size(); ++p)
        shownLuts[p] = GridCells(*m_pages[p].lut);
    BlockCommits commits{{QStringLiteral("NewMuxParam"), std::nullopt,
                          [this, renewAll, param = sent.param] {
                              m_param = param;
                              renewAll();
                          },
                          {},
                          [this, renewAll](const LoadResult &readBack) {
                              if (!readBack.slot[1])
                                  return false;
                              m_param = *readBack.slot[1];
                              renewAll();
                              return true;
                          }},
                         {QStringLiteral("NewMuxLut"), std::nullopt,
                          [this, renewAll, lut = sent.lut, shown = shownLuts] {
                              m_lutBlock = lut;
                              for (std::size_t p = 0; p < shown.size(); ++p)
                                  m_heldLuts[p].drew(shown[p]);
                              renewAll();
                          },
                          {},
                          [this, renewAll](const LoadResult &readBack) {
                              // A table the read-back never reached stays as held; one
                              // read empty has no bytes.
                              if (!readBack.slotRead[3])
                                  return false;
                              const auto &lut = readBack.slot[3];
                              m_lutBlock = lut ? lut->left(readBack.slotLength[3] / LutEntrySize * LutEntrySize) : QByteArray();
                              renewAll();
                              // Rows typed that read as the port's table read back (the
                              // device took them, its answer lost) show the held table from now on.
                              const std::vector<LutEntry> held = DecodeLut(m_lutBlock);
                              for (int p = 0; p < NewMuxOutputPorts; ++p) {
                                  std::vector<LutEntry> port;
                                  std::copy_if(held.begin(), held.end(), std::back_inserter(port),
                                               [p](const LutEntry &e) { return e.outputPort == p; });
                                  TImpStringgrid &grid = *m_pages[std::size_t(p)].lut;
                                  (void)m_heldLuts[std::size_t(p)].readBack(grid, [this, p] { drawLutGrid(p); },
                                                                            SameLutRows(MuxGridLookup(GridCells(grid)).lut, port));
                              }
                              return true;
                          }}};
    if (sent.inputBlock)
        commits.append({QStringLiteral("NewMuxAllInPutProg"), std::nullopt, [this] { m_fromBackup = false; }});
    static const std::array<const char *, 4> tableNames{"NewMuxOutputCAT", "NewMuxOutputPMT", "NewMuxOutputSDT",
                                                        "NewMuxOutputNIT"};
    const std::array<const QList<QByteArray> *, 4> sections{&sent.outputCat, &sent.outputPmt, &sent.outputSdt,
                                                            &sent.outputNit};
    for (int p = 0; p < outputCount; ++p) {
        const std::size_t port = std::size_t(p);
        // The built table carries the Length words of the block sent; edits
        // made while the send ran stay the window's.
        commits.append({T::NewMuxOutputBlockName, p,
                        [this, port, asSent = m_tables->outputs[port], built = result.outputs[port],
                         block = sent.outputBlocks.value(p)] {
                            if (m_tables->outputs[port] == asSent)
                                m_tables->outputs[port] = built;
                            m_tables->storedOutputs[port].keep(psi::bytesOf(block), built);
                            renewStoredClashes(int(port));
                        },
                        {},
                        [this, p](const LoadResult &readBack) { return adoptOutputBlock(p, readBack, false); }});
        for (std::size_t t = 0; t < tableNames.size(); ++t)
            if (sent.changeMask & (1u << (4 * p + int(t))))
                commits.append({QLatin1String(tableNames[t]), p,
                                [this, port, bit = quint32(1u << t), section = sections[t]->value(p),
                                 built = result.built[port]] {
                                    TakeSentTable(m_tables->outputPsi[port], bit, section, built);
                                }});
    }
    return commits;
}
