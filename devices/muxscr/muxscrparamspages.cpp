#include "devices/muxscr/muxscrparamspages.h"

#include "core/operations/initialloads.h"
#include "core/messages/mainmessages.h"
#include "devices/encoder/encchannelpage.h"
#include "devices/mux/programtables.h"
#include "devices/muxscr/muxscrbackupapply.h"
#include "devices/muxscr/muxscrcapage.h"
#include "devices/muxscr/muxscrencmodpage.h"
#include "devices/muxscr/muxscrparamspage.h"
#include "devices/muxscr/muxscrparamstexts.h"
#include "devices/muxscr/muxscrtexts.h"
#include "devices/muxscr/muxscrscrambletree.h"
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

constexpr const char *PagesProperty = "muxScrPages";
constexpr int RawInputBytes = 65534;

template <typename Page>
Page *Place(QWidget *holder, Page *page)
{
    auto *layout = holder->layout() ? holder->layout() : new QVBoxLayout(holder);
    layout->addWidget(page);
    return page;
}

void Info(const QString &text) { ShowMainMessage(QString(), text, 0, 2, 0); }

SendDialogs Dialogs()
{
    SendDialogs d;
    d.inform = [](const QString &title, const QString &text) { ShowMainMessage(title, text, 0, 2, 0); };
    d.confirm = [](const QString &title, const QString &text) {
        return ShowMainMessage(title, text, 0, 1, 1) == ResultYes;
    };
    return d;
}

TMuxScrParam ParamOf(const QByteArray &block)
{
    return DecodeMuxScrParam(block.leftJustified(MuxScrParamSize, '\0')).value_or(TMuxScrParam{});
}

}  // namespace

TMuxScrPages::TMuxScrPages(TFrmMuxSCR &w) : QObject(&w), m_w(w)
{
    w.setProperty(PagesProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    m_scrBasic = Place(w.scrBasicPage(), new TMuxScrBasicPage(true));
    m_muxBasic = Place(w.muxBasicPage(), new TMuxScrBasicPage(false));
    m_lut = Place(w.lutPage(), new TMuxScrLutPage);
    m_ac = Place(w.acPage(), new TMuxScrACPage);
    m_mod = Place(w.modPage(), new TMuxScrModPage);
    m_enc = new TMuxScrEncoderPages(w.encoderChannelTabs(), w.encodePage(), true);

    TMuxScrScrambling::Hooks hooks;
    hooks.data = [this]() -> MuxScrData & { return m_w.data(); };
    hooks.acList = [this] { return ACEntries(m_w.data().acList); };
    hooks.scrambler = [this] { return m_w.scrambler(); };
    hooks.showACPage = [this] {
        m_w.innerTabs()->setCurrentIndex(0);
        m_w.parameterTabs()->setCurrentWidget(m_w.acPage());
    };
    m_scrambling = new TMuxScrScrambling(w.outputTree(), m_ac, hooks, this);

    for (int k = 1; k <= 2; ++k)
        connect(m_scrBasic->channelPage(k)->useBox(), &QCheckBox::clicked, this,
                [this, k](bool on) { m_scrambling->useChannel(k, on); });
    connect(m_ac, &TMuxScrACPage::listAccepted, this, [this](const std::optional<ACArray> &list) {
        m_w.data().acList = ACBlock(list);
        ReportProgress(W::Free, m_w.deviceName(), 1.0);
    });
    connect(&w, &TFrmMuxSCR::showingScramblerPages, this, &TMuxScrPages::showScrambler);
    connect(&w, &TFrmMuxSCR::showingMuxBasicPage, this, &TMuxScrPages::showMuxBasic);
    connect(&w, &TFrmMuxSCR::showingModulatorPage, this, &TMuxScrPages::showModulator);
    connect(&w, &TFrmMuxSCR::showingEncoderPages, this, &TMuxScrPages::showEncoders);
    connect(w.applyButton(), &QPushButton::clicked, this, &TMuxScrPages::applyAll);
    connect(w.applyBackupButton(), &QPushButton::clicked, this, &TMuxScrPages::applyBackup);
    connect(w.applyParametersButton(), &QPushButton::clicked, this, &TMuxScrPages::applyParameters);
    connect(m_mod->applyButton(), &QPushButton::clicked, this, &TMuxScrPages::applyModulator);
    connect(m_mod->refreshButton(), &QPushButton::clicked, &w, &DeviceWindow::refresh);
    connect(m_enc, &TMuxScrEncoderPages::applyClicked, this, &TMuxScrPages::applyChannel);
    connect(m_enc->applyAllButton(), &QPushButton::clicked, this, &TMuxScrPages::applyAllChannels);
    connect(m_enc->refreshButton(), &QPushButton::clicked, &w, &DeviceWindow::refresh);
    w.setEcmPidCountCheck([](const TFrmMuxSCR &window) {
        return CheckEcmPidCount(window.data().output().bytes(), window.data().channelUse);
    });
}

TMuxScrPages *TMuxScrPages::of(const TFrmMuxSCR &window)
{
    return qobject_cast<TMuxScrPages *>(window.property(PagesProperty).value<QObject *>());
}

// ---- show ----

void TMuxScrPages::showLut() { m_lut->showLut(LutEntries(m_w.data().lut), m_w.encoderBoards()); }

void TMuxScrPages::showScrambler()
{
    const MuxScrData &d = m_w.data();
    const TMuxScrParam param = ParamOf(d.param);
    for (int k = 1; k <= 2; ++k) {
        const bool used = d.channelUse[std::size_t(k - 1)];
        m_ac->enableChannel(k, used);
        m_scrBasic->channelPage(k)->useBox()->setChecked(used);
        m_scrBasic->channelPage(k)->showChannel(param.channel(k));
    }
    const std::optional<ACArray> list = ACEntries(d.acList);
    m_ac->showList(list);
    m_ac->setPickItems(list);
    m_scrBasic->showParams(param, false);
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
    const QByteArray block = m_w.data().qamParam.value_or(QByteArray(ModBlockSize, '\0'));
    if (const auto p = qam::DecodeQamParam(block))
        m_mod->showMod(*p, m_w.deviceNode() ? m_w.deviceNode()->HardwareVersion : QString());
    m_mod->applyButton()->setEnabled(!m_w.fromBackup());
}

void TMuxScrPages::showEncoders()
{
    if (m_w.data().encParam)
        m_enc->showChannels(*m_w.data().encParam, PictureControlsShown(m_w.capability()));
    m_enc->setApplyEnabled(!m_w.fromBackup());
}

// ---- apply ----

bool TMuxScrPages::readParamPages()
{
    MuxScrData &d = m_w.data();
    TMuxScrParam param = ParamOf(d.param);
    psi::PMTArray pmts = d.outputPsi().pmt;
    psi::CATArray cats = d.outputPsi().cat;
    std::optional<std::optional<ACArray>> newList;
    if ((m_w.capability() >> 4) & 0xF) {
        const std::array<bool, 2> boxes{m_scrBasic->channelPage(1)->useBox()->isChecked(),
                                        m_scrBasic->channelPage(2)->useBox()->isChecked()};
        if (!m_scrBasic->readParams(param, boxes))
            return false;
        const bool bothUsed = d.channelUse[0] && d.channelUse[1];
        const CATables tables{&pmts, cats.empty() ? nullptr : &cats.front(), &d.output().bytes()};
        for (int k = 1; k <= 2; ++k) {
            TMuxScrChannelPage *page = m_scrBasic->channelPage(k);
            const scr::ChannelStoreResult r = StoreMuxScrChannel(k, page->input(), bothUsed, param, tables);
            if (!r.ok) {
                Info(r.message);
                page->applyRefusal(r.edit, param.channel(k));
                return false;
            }
        }
        const ACApply ac = m_ac->readList();
        if (ac.changed)
            newList = ac.list;
        m_ac->setPickItems(newList ? *newList : ACEntries(d.acList));
    } else if (!m_muxBasic->readParams(param, std::nullopt)) {
        return false;
    }
    std::vector<mux::LutEntry> lut = LutEntries(d.lut);
    bool hasLut = d.lut.has_value();
    if (!m_lut->readLut(lut, hasLut, m_w.encoderBoards())) {
        ReportProgress(W::UnFinish, m_w.deviceName(), 1.0);
        return false;
    }
    // Every page passed: commit.
    d.param = EncodeMuxScrParam(param);
    d.outputPsi().pmt = std::move(pmts);
    d.outputPsi().cat = std::move(cats);
    if (newList)
        d.acList = ACBlock(*newList);
    d.lut = LutBlock(lut, hasLut);
    return true;
}

bool TMuxScrPages::start(OperationArgs args, const QString &word, double fraction, bool stopDiscovery)
{
    DeviceFrame::StartOptions o;
    o.progressWord = word;
    o.fraction = fraction;
    o.dllMessage = W::CanNotLoadDLL;
    o.stopDiscovery = stopDiscovery;
    return m_w.startFrameOperation(std::move(args), o);
}

bool TMuxScrPages::applyAll()
{
    const TDevicenode *node = m_w.deviceNode();
    if (!node)
        return false;
    if (const int count = CheckEcmPidCount(m_w.data().output().bytes(), m_w.data().channelUse)) {
        Info(EcmPidCountMessage(count));
        return false;
    }
    if (!readParamPages())
        return false;
    std::optional<OperationArgs> args = PrepareApplyAll(m_w.data(), *node, m_w.fromBackup(), false, Dialogs());
    if (!args) {
        ReportProgress(W::UnFinish, m_w.deviceName(), 1.0);
        return false;
    }
    args->window = &m_w;
    if (!start(std::move(*args), W::SettingMuxProg, 0.1, true))
        return false;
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
    QByteArray enc = d.encParam.value_or(QByteArray(EncoderBlockSize, '\0'));
    if (m_w.encoderBoards())
        for (int c = 0; c < 8; ++c)
            if (!m_enc->readChannel(enc, c))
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
    if (!readParamPages())
        return false;
    if (m_w.encoderBoards())
        d.encParam = enc;
    if (HasModulator(m_w.capability()))
        d.qamParam = qamBlock;
    std::optional<OperationArgs> args = PrepareApplyAll(d, *node, true, true, Dialogs());
    if (!args) {
        ReportProgress(W::UnFinish, m_w.deviceName(), 1.0);
        return false;
    }
    args->window = &m_w;
    if (!start(std::move(*args), W::SettingMuxProg, 0.1, true))
        return false;
    m_w.leaveBackupMode();
    m_mod->applyButton()->setEnabled(true);
    m_enc->setApplyEnabled(true);
    return true;
}

bool TMuxScrPages::applyParameters()
{
    if (!m_w.deviceNode() || !readParamPages())
        return false;
    return start(ParamApplyArgs(m_w.data()), T::SettingMuxParam, 0.6, false);
}

bool TMuxScrPages::applyModulator()
{
    const TDevicenode *node = m_w.deviceNode();
    if (!node)
        return false;
    QByteArray block = m_w.data().qamParam.value_or(QByteArray(ModBlockSize, '\0'));
    qam::TQamParam p = qam::DecodeQamParam(block).value_or(qam::TQamParam{});
    if (const auto error = StoreModParams(m_mod->controls(), node->HardwareVersion, p)) {
        Info(*error);
        return false;
    }
    block = qam::EncodeQamParam(block, p);
    m_w.data().qamParam = block;
    m_mod->setStored(p);
    return start(QamParamArgs(block), T::SettingEncderParam, 0.0, false);
}

bool TMuxScrPages::applyChannel(int channel)
{
    if (!m_w.deviceNode() || !m_w.data().encParam)
        return false;
    QByteArray block = *m_w.data().encParam;
    if (!m_enc->readChannel(block, channel))
        return false;
    m_w.data().encParam = block;
    return start(OneEncParamArgs(block, channel), T::SettingEncParam, 0.0, true);
}

bool TMuxScrPages::applyAllChannels()
{
    if (!m_w.deviceNode() || !m_w.data().encParam)
        return false;
    QByteArray block = *m_w.data().encParam;
    for (int c = 0; c < 8; ++c)
        if (!m_enc->readChannel(block, c))
            return false;
    m_w.data().encParam = block;
    OperationArgs args = AllEncParamArgs(block);
    args.window = &m_w;
    return start(std::move(args), T::SettingEncderParam, 0.0, true);
}

// ---- backup file ----

bool TMuxScrPages::collectBackup(MuxScrBackupData &out)
{
    const uint32_t cap = m_w.capability();
    const int ports = InputPortCount(cap);
    for (int p = 0; p < ports; ++p)
        if (!m_w.loadTables(0, p, LoadFlag::OkWord))
            return false;
    MuxScrData &d = m_w.data();
    out = {};
    out.capability = quint16(cap);
    out.param = d.param;
    out.encoder = d.encParam.value_or(QByteArray());
    out.modulator = d.qamParam.value_or(QByteArray());
    out.acList = ACEntries(d.acList);
    out.inputBlock = d.rawInput.left(d.rawInputLength);
    out.outputBlock = mux::BuildOutputBlock(d.output());
    d.outputBlock = out.outputBlock;
    out.portBitrates = d.portRates;
    out.progBitrates = d.progRates;
    out.lut = LutEntries(d.lut);
    for (int p = 0; p < ports; ++p) {
        const mux::InputPortPsi &in = d.inputPsi(p);
        MuxScrPortSections s;
        s.cat = in.catBytes;
        s.pmt = in.pmtBytes;
        s.pmtInfo = in.pmtPids;
        s.pat = in.patBytes;
        out.inputs << s;
    }
    const mux::OutputPortPsi &o = d.outputPsi();
    out.output.cats = o.cat;
    out.output.pmts = o.pmt;
    out.output.pmtInfo = o.pmtPids;
    out.output.sdts = o.sdt;
    out.output.nits = o.nit;
    out.output.otherSdt = d.otherSdtBytes;
    return true;
}

void TMuxScrPages::saveBackup(const QString &path, const TDevicenode &node)
{
    MuxScrBackupData data;
    if (!collectBackup(data)) {
        ReportProgress(W::UnFinish, m_w.deviceName(), 1.0);
        return;
    }
    // A failed write has shown its message and reported "UnFinish".
    (void)SaveMuxScrBackupFile(path, node, data);
}

bool TMuxScrPages::readBackup(const LoadResult &load)
{
    TDevicenode *node = m_w.deviceNode();
    MuxScrBackupData f;
    if (!node || !LoadMuxScrBackupFile(load.backupFileName, *node, f))
        return false;
    MuxScrData &d = m_w.data();
    d.param = f.param;
    d.encParam = f.encoder;
    d.qamParam = f.modulator;
    d.acList = ACBlock(f.acList);
    d.rawInput = QByteArray(RawInputBytes, '\0');
    const int length = int(std::min<qsizetype>(f.inputBlock.size(), RawInputBytes));
    std::copy_n(f.inputBlock.constData(), length, d.rawInput.data());
    d.rawInputLength = length;
    const std::span<mux::InputPortTable> inputs(d.tables->inputs.data(), MaxInputPorts);
    if (length > 0 && !mux::DecodeAllTSBlock(psi::bytesOf(d.rawInput).first(std::size_t(length)), MaxInputPorts, inputs))
        for (auto &t : inputs)
            t.clear();
    // A file without an output block leaves an empty output table (TS ID 1).
    d.output().reset(1);
    if (!f.outputBlock.isEmpty() && !mux::DecodeOutputTSBlock(psi::bytesOf(f.outputBlock), d.output()))
        d.output().reset(1);
    d.portRates = f.portBitrates;
    d.progRates = f.progBitrates;
    d.lut = LutBlock(f.lut, !f.lut.empty());
    TakeSections(d, f.inputs, f.output, MaxInputPorts);
    if (f.output.otherSet) {
        d.otherSdt = std::make_unique<psi::TSDTOtherSet>(*f.output.otherSet);
        d.otherSdtBytes = f.output.otherSdt;
        d.otherSdtLoaded = true;
    }
    return true;
}

void RegisterMuxScrPages()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    TFrmMuxSCR::AddPageInstaller([](TFrmMuxSCR &w) { new TMuxScrPages(w); });
    TFrmMuxSCR::SetBackupWriter([](TFrmMuxSCR &w, const QString &path, const TDevicenode &node) {
        if (TMuxScrPages *pages = TMuxScrPages::of(w))
            pages->saveBackup(path, node);
    });
    TFrmMuxSCR::SetBackupReader([](TFrmMuxSCR &w, const LoadResult &load) {
        TMuxScrPages *pages = TMuxScrPages::of(w);
        return pages && pages->readBackup(load);
    });
}
