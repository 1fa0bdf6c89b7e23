/*
 * Fills the multiplexer-scrambler window's empty pages and carries values between their controls
 * and the data blocks the window holds. The window's showing signals decode a block and fill a
 * page; the apply methods read the pages back, encode them and hand the result to the window to
 * send. Most pages are read on copies, so a refused field leaves the held blocks alone, and a
 * HeldForSend guard puts blocks back if the send is not accepted. The guard must exist before
 * readParamPages commits, and keep() must follow only a successful send. The backup methods move
 * the same blocks to and from a file.
 */
#include "devices/muxscr/muxscrparamspages.h"

#include "core/messages/opendisplays.h"
#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/windows/formutils.h"
#include "core/operations/initialloads.h"
#include "core/operations/psitransfer.h"
#include "devices/encoder/encchannelpage.h"
#include "devices/mux/programtables.h"
#include "devices/muxscr/muxscrbackupapply.h"
#include "devices/muxscr/muxscrcapage.h"
#include "devices/muxscr/muxscrencmodpage.h"
#include "devices/muxscr/muxscrparamspage.h"
#include "devices/muxscr/muxscrparamstexts.h"
#include "devices/muxscr/muxscrprograms.h"
#include "devices/muxscr/muxscrscrambletree.h"
#include "devices/muxscr/muxscrtexts.h"
#include "devices/muxscr/muxscrwindow.h"
#include "widgets/xpbitbtn.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace muxscr;

namespace {

namespace T = MuxScrPageTexts;
namespace W = MuxScrTexts;


// Reuses the holder's layout if it has one, since a widget can hold only one; a second page placed
// in the same holder then lands in that layout too. Adding the page to the layout makes the holder
// its parent and so its owner.
template <typename Page>
Page *Place(QWidget *holder, Page *page)
{
    auto *layout = holder->layout() ? holder->layout() : new QVBoxLayout(holder);
    layout->addWidget(page);
    return page;
}

void Info(const QString &text) { ShowMainMessage(QString(), text, 0, 2, 0); }

// Pads a short block with zero bytes to the full parameter size before decoding, so an empty or
// cut block still gives usable values. A longer block is passed on uncut. If decoding fails, the
// result is a default parameter set, so callers need no failure path.
TMuxScrParam ParamOf(const QByteArray &block)
{
    return DecodeMuxScrParam(block.leftJustified(MuxScrParamSize, '\0')).value_or(TMuxScrParam{});
}

}  // namespace

TMuxScrPages::TMuxScrPages(TFrmMuxSCR &w) : m_w(w)
{
    m_scrBasic = Place(w.scrBasicPage(), new TMuxScrBasicPage(true));
    m_muxBasic = Place(w.muxBasicPage(), new TMuxScrBasicPage(false));
    m_lut = Place(w.lutPage(), new TMuxScrLutPage);
    // The check gets the rows under test from the lookup page and works out the owners from those
    // same rows, not from the stored table, so an edit is judged before it is committed.
    m_lut->setOwnersCheck(TMuxScrLutPage::OwnersCheck(
        [this](const GridRows &rows, int row) { return LutRowsOwnersClear(m_w.data(), rows, ownersWith(rows), row); }));
    m_ac = Place(w.acPage(), new TMuxScrACPage);
    m_mod = Place(w.modPage(), new TMuxScrModPage);
    m_enc = new TMuxScrEncoderPages(w.encoderChannelTabs(), w.encodePage(), true);

    // The scrambling part reaches the window only through these hooks. They fetch the data at each
    // call instead of keeping a copy, so they follow blocks that are replaced later by a send or a
    // backup.
    TMuxScrScrambling::Hooks hooks;
    hooks.data = [this]() -> MuxScrData & { return m_w.data(); };
    hooks.acList = [this] { return ACEntries(m_w.data().acList); };
    hooks.scrambler = [this] { return m_w.scrambler(); };
    hooks.showACPage = [this] {
        m_w.innerTabs()->setCurrentIndex(0);
        m_w.parameterTabs()->setCurrentWidget(m_w.acPage());
    };
    hooks.showing = [this] { return m_w.showing(); };
    hooks.owners = [this] { return shownOwners(); };
    m_scrambling = new TMuxScrScrambling(w.outputTree(), m_ac, hooks, this);

    // The clicked signal comes from the operator's click and not from setChecked, so showScrambler
    // can set these boxes without starting a change of channel use.
    for (int k = 1; k <= 2; ++k)
        connect(m_scrBasic->channelPage(k)->useBox(), &QCheckBox::clicked, this,
                [this, k](bool on) { m_scrambling->useChannel(k, on); });
    connect(m_ac, &TMuxScrACPage::listAccepted, this, [this](const std::optional<QByteArray> &block) {
        m_w.data().acList = block;
        ReportProgress(StatusText::Free, m_w.deviceName(), 1.0);
    });
    connect(&w, &TFrmMuxSCR::showingScramblerPages, this, &TMuxScrPages::showScrambler);
    connect(&w, &TFrmMuxSCR::showingMuxBasicPage, this, &TMuxScrPages::showMuxBasic);
    connect(&w, &TFrmMuxSCR::showingModulatorPage, this, &TMuxScrPages::showModulator);
    connect(&w, &TFrmMuxSCR::showingEncoderPages, this, &TMuxScrPages::showEncoders);
    connect(m_mod->applyButton(), &QPushButton::clicked, this, &TMuxScrPages::applyModulator);
    // An operation's end settled the blocks the window holds as the device's.
    connect(&w, &DeviceWindow::operationEnded, this, [this] {
        // The order matters: the window first learns the blocks it was missing, then the modulator
        // page is renewed from the block now held.
        m_w.learnUnlearnt();
        renewModulator();
    });
    connect(m_mod->refreshButton(), &QPushButton::clicked, &w, &DeviceWindow::refresh);
    connect(m_enc, &TMuxScrEncoderPages::applyClicked, this, &TMuxScrPages::applyChannel);
    connect(m_enc->applyAllButton(), &QPushButton::clicked, this, &TMuxScrPages::applyAllChannels);
    connect(m_enc->refreshButton(), &QPushButton::clicked, &w, &DeviceWindow::refresh);
    // The program page's OK or Cancel enables the modulator page's "Apply"
    // and "Refresh" and "Apply All".
    connect(&w, &TFrmMuxSCR::programPageClosed, this, [this] {
        m_mod->applyButton()->setEnabled(true);
        m_mod->refreshButton()->setEnabled(true);
        m_enc->applyAllButton()->setEnabled(true);
    });
}

// Gives null both when the window has no parts and when its parts are of another class, so callers
// must test the result.
TMuxScrPages *TMuxScrPages::of(const TFrmMuxSCR &window) { return dynamic_cast<TMuxScrPages *>(window.parts()); }

int TMuxScrPages::ecmPidCountCheck() const
{
    return CheckEcmPidCount(m_w.data().output().bytes(), m_w.data().channelUse);
}

mux::CarriedTables TMuxScrPages::shownCarries() const
{
    // Only one of the two basic pages is in use for a given capability; the boxes of the other
    // must not be read, since nothing fills them for this window.
    const TMuxScrBasicPage *basic = HasScrambler(m_w.capability()) ? m_scrBasic : m_muxBasic;
    return CarriedByBoxes(basic->controls().enables);
}

mux::CaPidOwners TMuxScrPages::ownersWith(const GridRows &lutRows) const
{
    const mux::CaPidOwners ca = ShownOwners(m_w.data(), lutRows, m_w.encoderBoards(), shownCarries());
    if (!HasScrambler(m_w.capability()))
        return ca;
    // Adds the EMM PIDs as typed in both channels' fields, so a PID not yet applied already counts
    // as taken. Without a scrambler there are no such fields in use, and the plain owners are
    // returned above.
    return WithShownEmmPids(ca, {m_scrBasic->channelPage(1)->emmPidEdit()->text(),
                                 m_scrBasic->channelPage(2)->emmPidEdit()->text()});
}

mux::CaPidOwners TMuxScrPages::shownOwners() const
{
    // Joins two views: what the pages show now and what the stored parameter block carries. A PID
    // is thus counted as owned if either the screen or the held block uses it.
    return WithHeldSends(ownersWith(GridCells(*m_lut->grid())), m_w.data(), CarriedByParam(m_w.data().param));
}

// ---- show ----

void TMuxScrPages::showLut() { m_lut->showLut(LutEntries(m_w.data().lut), m_w.encoderBoards(), !m_w.fromBackup()); }

void TMuxScrPages::showScrambler()
{
    const MuxScrData &d = m_w.data();
    // All channel values come from this one decoded copy; the used state comes from channelUse
    // instead, where channel 1 is index 0 and channel 2 is index 1.
    const TMuxScrParam param = ParamOf(d.param);
    for (int k = 1; k <= 2; ++k) {
        const bool used = d.channelUse[std::size_t(k - 1)];
        m_ac->enableChannel(k, used);
        m_scrBasic->channelPage(k)->useBox()->setChecked(used);
        m_scrBasic->channelPage(k)->showChannel(param.channel(k));
    }
    m_ac->showBlock(d.acList);
    m_ac->setPickItems(ACEntries(d.acList));
    m_scrBasic->showParams(param, false);
    // On a device with a modulator the output controls of this page are locked; without one they
    // can be edited.
    m_scrBasic->setOutputControlsEnabled(!HasModulator(m_w.capability()));
    showLut();
}

void TMuxScrPages::showMuxBasic()
{
    m_muxBasic->showParams(ParamOf(m_w.data().param), HasModulator(m_w.capability()));
    showLut();
}

void TMuxScrPages::showModulator()
{
    // With no block held, a zero block of the full size stands in so that the page still gets
    // values. A block that does not decode leaves the page as it was.
    const QByteArray block = m_w.data().qamParam.value_or(QByteArray(ModBlockSize, '\0'));
    if (const auto p = qam::DecodeQamParam(block))
        m_mod->showMod(*p, m_w.deviceNode() ? m_w.deviceNode()->HardwareVersion : QString());
    m_mod->applyButton()->setEnabled(!m_w.fromBackup());
}

bool TMuxScrPages::heldBlocksKnown() { return m_w.heldBlocksKnown(); }

void TMuxScrPages::renewModulator()
{
    if (!HasModulator(m_w.capability()) || !m_w.data().qamParam)
        return;
    if (const auto p = qam::DecodeQamParam(*m_w.data().qamParam))
        m_mod->renewHeld(*p);
}

void TMuxScrPages::showEncoders()
{
    if (m_w.data().encParam)
        m_enc->showChannels(*m_w.data().encParam, PictureControlsShown(m_w.capability()));
    // Set even when there is no encoder block to show. In backup mode single pages cannot be
    // applied; applyBackup enables the buttons again after its send.
    m_enc->setApplyEnabled(!m_w.fromBackup());
}

// ---- apply ----

bool TMuxScrPages::readParamPages(bool programsSent)
{
    // An open cell editor is closed first so that its text is in the grid before the grids are
    // read. Reading also stops while a held block is unknown, because the copies below start from
    // the held blocks.
    if (!FinishGridEdits(&m_w) || !heldBlocksKnown())
        return false;
    MuxScrData &d = m_w.data();
    TMuxScrParam param = ParamOf(d.param);
    psi::PMTArray pmts = d.outputPsi().pmt;
    psi::CATArray cats = d.outputPsi().cat;
    // Two levels of optional tell three cases apart: outer empty means the list did not change,
    // outer set with inner empty means there is now no list, and both set means a new list.
    std::optional<std::optional<ACArray>> newList;
    if (HasScrambler(m_w.capability())) {
        const std::array<bool, 2> boxes{m_scrBasic->channelPage(1)->useBox()->isChecked(),
                                        m_scrBasic->channelPage(2)->useBox()->isChecked()};
        if (!m_scrBasic->readParams(param, boxes))
            return false;
        const bool bothUsed = d.channelUse[0] && d.channelUse[1];
        // These pointers lead to the local copies of the PMTs and CATs, so both must stay in place
        // and keep their size until the loop ends. No CAT at all is passed as null, as front() on
        // an empty container is not allowed.
        const CATables tables{&pmts, cats.empty() ? nullptr : &cats.front(), &d.output().bytes()};
        for (int k = 1; k <= 2; ++k) {
            TMuxScrChannelPage *page = m_scrBasic->channelPage(k);
            // Channel 2 is stored on top of channel 1's result, in the same parameter and tables.
            // A refusal in channel 2 therefore drops channel 1's changes as well, because the
            // copies are simply left behind.
            const scr::ChannelStoreResult r = StoreMuxScrChannel(k, page->input(), bothUsed, param, tables);
            if (!r.ok) {
                Info(r.message);
                page->applyRefusal(r.edit, param.channel(k));
                return false;
            }
        }
        const ACApply ac = m_ac->readList(d.acList);
        if (ac.changed)
            newList = ac.list;
        // The pick list follows the grid as just read, before the commit. The flag says whether a
        // list exists: the new one decides if the list changed, otherwise the held one.
        m_ac->setPickItemsFromGrid(newList ? newList->has_value() : d.acList.has_value());
    } else if (!m_muxBasic->readParams(param, std::nullopt)) {
        return false;
    }
    std::vector<mux::LutEntry> lut = LutEntries(d.lut);
    bool hasLut = d.lut.has_value();
    if (!m_lut->readLut(lut, hasLut, m_w.encoderBoards())) {
        // A step still running keeps its display.
        EndRefusedStep(m_w.deviceName(), true);
        return false;
    }
    // The lookup rows own their output PIDs as the programs and channels do.
    if (!OutputOwnersClear(d, EncodeMuxScrParam(param), LutBlock(lut, hasLut), programsSent))
        return false;
    // Every page passed: commit.
    d.param = EncodeMuxScrParam(param);
    d.outputPsi().pmt = std::move(pmts);
    d.outputPsi().cat = std::move(cats);
    // An unchanged list is not encoded again, so the held block keeps its exact bytes.
    if (newList)
        d.acList = m_ac->blockOf(*newList);
    d.lut = LutBlock(lut, hasLut);
    return true;
}

bool TMuxScrPages::readEmmInputCats()
{
    return ReadEmmInputCats(m_w.data(), m_w.encoderBoards(),
                            [this](int port) { return m_w.loadTables(1, port, LoadFlag::InCat); });
}

bool TMuxScrPages::applyAll()
{
    const TDevicenode *node = m_w.deviceNode();
    if (!node)
        return false;
    // A result of zero passes; any other count is put into the message and stops the work before
    // tables are loaded or pages read.
    if (const int count = CheckEcmPidCount(m_w.data().output().bytes(), m_w.data().channelUse)) {
        Info(EcmPidCountMessage(count));
        return false;
    }
    if (!readEmmInputCats())
        return false;
    // Takes the blocks before the pages overwrite them. Every return before keep() lets the guard
    // put them back, so the window does not show values the device never took. The tables loaded
    // just above are already in by then.
    HeldForSend held(m_w.data());
    if (!readParamPages())
        return false;
    if (!m_w.sendPrepared(PrepareApplyAll(m_w.data(), *node, m_w.fromBackup(), false, MainMessageDialogs(m_w.deviceName())),
                          held.putBacks(HeldForSend::MuxScrBlocks(false))))
        return false;
    held.keep();
    if (m_w.fromBackup())
        m_w.leaveBackupMode();
    return true;
}

bool TMuxScrPages::applyBackup()
{
    const TDevicenode *node = m_w.deviceNode();
    if (!node)
        return false;
    MuxScrData &d = m_w.data();
    if (const int count = CheckEcmPidCount(d.output().bytes(), d.channelUse)) {
        Info(EcmPidCountMessage(count));
        return false;
    }
    // Encoder and modulator pages are read into local blocks first. A refusal there returns before
    // the window's data has changed, and before the input tables are loaded.
    QByteArray enc = d.encParam.value_or(QByteArray(EncoderBlockSize, '\0'));
    if (m_w.encoderBoards() && !ReadEncoderChannels(*m_enc, enc, -1))
        return false;
    QByteArray qamBlock = d.qamParam.value_or(QByteArray(ModBlockSize, '\0'));
    if (HasModulator(m_w.capability())) {
        qam::TQamParam p = qam::DecodeQamParam(qamBlock).value_or(qam::TQamParam{});
        if (const auto error = StoreModParams(m_mod->controls(), node->HardwareVersion, p)) {
            Info(*error);
            return false;
        }
        qamBlock = qam::EncodeQamParam(qamBlock, p);
    }
    if (!readEmmInputCats())
        return false;
    HeldForSend held(d);
    if (!readParamPages())
        return false;
    // Assigned only now that the last page has passed, and after the guard was made, because
    // PrepareApplyAll builds its send from the window's data.
    if (m_w.encoderBoards())
        d.encParam = enc;
    if (HasModulator(m_w.capability()))
        d.qamParam = qamBlock;
    // The file's blocks are no device's: one neither taken nor read back is unknown.
    BlockCommits commits = held.putBacks(HeldForSend::MuxScrBlocks(true));
    commits.append({QStringLiteral("MuxScrAllProg"), std::nullopt, {}});
    ListUnlearntOnPutBack(commits, d);
    if (!m_w.sendPrepared(PrepareApplyAll(d, *node, true, true, MainMessageDialogs(m_w.deviceName())),
                          std::move(commits)))
        return false;
    held.keep();
    m_w.leaveBackupMode();
    // The show methods switched these buttons off for backup mode; that mode has just ended and
    // the pages are not shown anew here.
    m_mod->applyButton()->setEnabled(true);
    m_enc->setApplyEnabled(true);
    return true;
}

bool TMuxScrPages::applyParameters()
{
    if (!m_w.deviceNode())
        return false;
    // The pages are read into the window's blocks for the send alone: the
    // window takes each block once the device took it and holds what the
    // device holds until then, so a failed Set leaves a backup as it was.
    MuxScrData &d = m_w.data();
    std::optional<OperationArgs> args;
    DeviceWindow::BlockCommits commits;
    {
        // This inner scope is the point of the method: the arguments and the commits copy the new
        // blocks while the window holds them, and the closing brace then puts the old blocks back.
        // Building either of them after the brace would send or store the old values.
        HeldForSend held(d);
        if (!readParamPages(false))
            return false;
        args = ParamApplyArgs(d);
        commits = {{QStringLiteral("MuxScrLut"), std::nullopt, [&d, lut = d.lut] { d.lut = lut; }},
                   {QStringLiteral("MuxScrACIndex"), std::nullopt, [&d, list = d.acList] { d.acList = list; }},
                   {QStringLiteral("MuxScrParam"), std::nullopt,
                    [&d, param = d.param, psi = d.outputPsi()] {
                        // The channels' descriptors in the output tables go with them.
                        d.param = param;
                        d.outputPsi().pmt = psi.pmt;
                        d.outputPsi().cat = psi.cat;
                    }}};
    }
    return m_w.startSend(std::move(*args), T::SettingMuxParam, 0.6, std::move(commits));
}

bool TMuxScrPages::applyModulator()
{
    const TDevicenode *node = m_w.deviceNode();
    if (!node)
        return false;
    // Starts from the held block, or zeros without one, and encodes the controls over it. A
    // refused control is told and leaves the held block as it was, since all work is on this copy.
    QByteArray block = m_w.data().qamParam.value_or(QByteArray(ModBlockSize, '\0'));
    qam::TQamParam p = qam::DecodeQamParam(block).value_or(qam::TQamParam{});
    if (const auto error = StoreModParams(m_mod->controls(), node->HardwareVersion, p)) {
        Info(*error);
        return false;
    }
    block = qam::EncodeQamParam(block, p);
    // The window takes the block once the device took it; the fields keep
    // the operator's edit either way, so the next Apply sends it again.
    DeviceWindow::BlockCommit commit{QStringLiteral("MuxScrQamParam"), std::nullopt, [this, block, p] {
                                         m_w.data().qamParam = block;
                                         m_mod->setStored(p);
                                     }};
    return m_w.startSend(QamParamArgs(block), T::SettingEncderParam, 0.0, {std::move(commit)});
}

bool TMuxScrPages::applyChannel(int channel)
{
    if (!m_w.deviceNode() || !m_w.data().encParam)
        return false;
    // The closure keeps the channel number for building the arguments later from the block. In
    // applyAllChannels the channel is -1, which stands for all channels, and the arguments carry
    // the whole block.
    return m_w.sendEncoderChannels(*m_enc, *m_w.data().encParam, channel,
                                   [channel](const QByteArray &block) { return OneEncParamArgs(block, channel); });
}

bool TMuxScrPages::applyAllChannels()
{
    if (!m_w.deviceNode() || !m_w.data().encParam)
        return false;
    return m_w.sendEncoderChannels(*m_enc, *m_w.data().encParam, -1, AllEncParamArgs);
}

// ---- backup file ----

bool TMuxScrPages::collectBackup(MuxScrBackupData &out)
{
    const uint32_t cap = m_w.capability();
    const int ports = InputPortCount(cap);
    // Every table is read before anything is written: a table the device
    // does not deliver leaves an earlier file whole, not a truncated one.
    for (int p = 0; p < ports; ++p)
        if (!m_w.loadTables(0, p, LoadFlag::OkWord))
            return false;
    MuxScrData &d = m_w.data();
    // Cleared only after all tables were read, so a failed read leaves the caller's structure
    // untouched. Blocks the window does not hold are stored as empty arrays.
    out = {};
    out.capability = quint16(cap);
    out.param = d.param;
    out.encoder = d.encParam.value_or(QByteArray());
    out.modulator = d.qamParam.value_or(QByteArray());
    out.acList = d.acList;
    CollectFamilyTables(d, out, ports);
    out.output.otherSdt = d.otherSdtBytes;
    return true;
}

void TMuxScrPages::saveBackup(const QString &path, const TDevicenode &node)
{
    // Without the output tables read there is nothing complete to save, so this returns before a
    // file is touched.
    if (!OutputReadForBackup(m_w.deviceName(), m_w.data().outputBlockName, m_w.data().outputUnread))
        return;
    MuxScrBackupData data;
    const StepEndsRefusedRead oneEnd;
    if (!collectBackup(data)) {
        ReportProgress(StatusText::UnFinish, m_w.deviceName(), 1.0);
        return;
    }
    // A failed write has shown its message and reported "UnFinish".
    (void)SaveMuxScrBackupFile(path, node, data);
}

bool TMuxScrPages::readBackup(const LoadResult &load)
{
    TDevicenode *node = m_w.deviceNode();
    MuxScrBackupData f;
    // The file is read into a local structure, so a file that is refused changes nothing in the
    // window.
    if (!node || !LoadMuxScrBackupFile(load.backupFileName, *node, f))
        return false;
    MuxScrData &d = m_w.data();
    d.param = f.param;
    d.encParam = f.encoder;
    d.qamParam = f.modulator;
    // An access-criteria block that is present but empty counts as no list, so later tests need
    // only ask whether the optional is set.
    d.acList = f.acList && !f.acList->isEmpty() ? f.acList : std::nullopt;
    TakeFamilyTables(d, f, MaxInputPorts);
    // The file's table, an empty one too: "SDT_Other" shows it and reads
    // nothing from the device.
    if (f.output.otherSet) {
        d.otherSdt = std::make_unique<psi::TSDTOtherSet>(*f.output.otherSet);
        d.otherSdtBytes = f.output.otherSdt;
        d.otherSdtLoaded = true;
    }
    return true;
}

void RegisterMuxScrPages()
{
    // The maker is kept by the window class and runs for windows created afterwards, so this must
    // be called before the first window is made.
    TFrmMuxSCR::SetPartsMaker([](TFrmMuxSCR &w) { return std::make_unique<TMuxScrPages>(w); });
}
