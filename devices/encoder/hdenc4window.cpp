/*
 * Keeps the encoder's settings as three byte blocks (channels, IP outputs, multiplexed output)
 * while the pages hold what the operator is typing. A load goes through showBlocks, which stores
 * the blocks and fills the pages. An apply goes the other way: it copies the blocks, reads the
 * pages into the copies through the checks, and hands the copies to startSend with one commit for
 * each block sent. The members change only in a show or a commit, so a refused or failed apply
 * leaves them as they were. Applying needs an earlier successful show, because the size tests turn
 * away empty blocks.
 */
#include "devices/encoder/hdenc4window.h"

#include "core/backup/backupreaders.h"
#include "core/messages/mainmessages.h"
#include "core/windows/formutils.h"
#include "devices/encoder/hdenc4pages.h"
#include "devices/encoder/hdencform.h"
#include "devices/encoder/shownedits.h"
#include "widgets/xpbitbtn.h"

#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace hdenc4;
namespace T = HDEnc4Texts;

// Builds a page for every possible channel once; showBlocks later hides the tabs the device lacks.
// Pages are appended in tab order, so a channel index serves for the tab, the page list and the
// record in the block.
TFrmHDEnc4::TFrmHDEnc4(QWidget *parent) : DeviceFrame(parent)
{
    setObjectName(T::FormName);
    auto *layout = new QVBoxLayout(this);
    hdform::Compact(layout);
    m_pages = new QTabWidget(this);
    auto *encoderPage = new QWidget;
    auto *encoderLayout = new QVBoxLayout(encoderPage);
    hdform::Compact(encoderLayout);
    encoderLayout->addWidget(header());
    m_channelTabs = new QTabWidget(encoderPage);
    for (int i = 0; i < ChannelCount; ++i) {
        auto *page = new THDEnc4ChannelPage(i, m_channelTabs);
        m_channelTabs->addTab(page, T::Channel + QString::number(i + 1));
        m_channelPages << page;
        // The index is captured by value, since the loop variable is gone when the button is
        // clicked.
        connect(page->applyButton(), &QPushButton::clicked, this, [this, i] { applyChannel(i); });
    }
    encoderLayout->addWidget(m_channelTabs, 1);
    m_pages->addTab(encoderPage, T::EncoderPage);

    auto *outputPage = new QWidget;
    auto *outputLayout = new QVBoxLayout(outputPage);
    hdform::Compact(outputLayout);
    auto *outputTabs = new QTabWidget(outputPage);
    m_muxPage = new THDEnc4MuxPage(outputTabs);
    outputTabs->addTab(m_muxPage, HDEnc4OutTexts::MuxParameters);
    for (int i = 0; i < IPOutputCount; ++i) {
        auto *page = new THDEnc4IPOutputPage(i, outputTabs);
        outputTabs->addTab(page, HDEnc4OutTexts::IPOutput + QString::number(i + 1));
        m_ipOutputPages << page;
    }
    outputLayout->addWidget(outputTabs, 1);
    m_applyOutput = hdform::AddApplyButton(outputLayout, outputPage, T::Apply, QStringLiteral("BitBtn2"));
    m_pages->addTab(outputPage, T::OutputParameters);
    connect(m_applyOutput, &QPushButton::clicked, this, [this] { applyOutput(); });
    layout->addWidget(m_pages, 1);

    m_applyAll =
        addApplyRefreshRow(layout, T::ApplyAll, QStringLiteral("BitBtn1"), T::Refresh, [this] { applyAll(); });
}

bool TFrmHDEnc4::showBlocks(const LoadResult &load)
{
    const TDevicenode *node = deviceNode();
    const auto sized = [&load](int slot, int size) { return load.slot[slot] && load.slot[slot]->size() == size; };
    // All three sizes are tested before anything is stored, so a bad load leaves the window
    // unchanged. The decoders' results below are dereferenced without a test and rely on this.
    if (!node || !sized(1, ChannelBlockSize) || !sized(2, IPOutputBlockSize) || !sized(3, OutputBlockSize))
        return false;
    // The blocks of the previous show are let go; the new ones are the window's.
    m_channels = *load.slot[1];
    m_ipOutputs = *load.slot[2];
    m_output = *load.slot[3];
    ReportProgress(T::ShowingEncoderParam, deviceName(), 0.6);
    // The count also bounds applyChannel and applyAll. Channels beyond it are neither shown nor
    // read back, so their records stay in the block as loaded.
    m_channelCount = ChannelCountOf(node->Capability);
    for (int i = 0; i < ChannelCount; ++i) {
        const bool shown = i < m_channelCount;
        m_channelTabs->setTabVisible(i, shown);
        if (shown)
            m_channelPages[i]->showChannel(*ChannelOf(m_channels, i), node->HardwareVersion);
    }
    m_muxPage->showOutput(*DecodeOutput(m_output));
    for (THDEnc4IPOutputPage *page : m_ipOutputPages)
        page->showIPOutput(*IPOutputOf(m_ipOutputs, page->index()));
    return true;
}

// Replaces only record `index` in `channels`, so calls for several channels add up in the same
// copy. On failure the copy is left untouched by this call.
bool TFrmHDEnc4::readChannel(int index, QByteArray &channels)
{
    const THDEnc4ChannelParam stored = *ChannelOf(channels, index);
    THDEnc4ChannelPage *page = m_channelPages[index];
    const ChannelCheck checked = CheckChannel(stored, page->input(), index);
    if (!takeOutcome(checked, [&](Ch4Field field) { page->restore(field, stored); }))
        return false;
    channels = WithChannel(channels, index, checked.value);
    return true;
}

// Each Apply reads back on copies and keeps them only when every page passed;
// discovery listening stops when the operation starts (its send restarts it),
// so a click refused by a check leaves both the blocks and discovery as they were.
bool TFrmHDEnc4::applyChannel(int index)
{
    if (m_channels.size() != ChannelBlockSize || index < 0 || index >= m_channelCount)
        return false;
    QByteArray channels = m_channels;
    if (!readChannel(index, channels))
        return false;
    // The whole channel block is sent along with the index, and the commit takes the whole copy;
    // it differs from m_channels in this one record at most.
    return startSend(OneChannelArgs(channels, index), {channelsTaken(channels, index)});
}

bool TFrmHDEnc4::applyAll()
{
    // This one test stands for all three blocks, because showBlocks fills them together and later
    // commits keep their sizes.
    if (m_channels.size() != ChannelBlockSize)
        return false;
    // Everything is read back on copies and kept only when every page passed.
    QByteArray channels = m_channels;
    // The first page that fails ends the apply, so later channels and the outputs are not checked
    // until the next click.
    for (int i = 0; i < m_channelCount; ++i)
        if (!readChannel(i, channels))
            return false;
    QByteArray ipOutputs = m_ipOutputs;
    QByteArray output = m_output;
    if (!readOutputs(ipOutputs, output))
        return false;
    return startSend(AllArgs(channels, ipOutputs, output),
                     {channelsTaken(channels, std::nullopt), ipOutputsTaken(ipOutputs), outputTaken(output)});
}

// Reads the mux page first, then the IP outputs in page order. `output` may already be changed
// when an IP output fails, so on false the caller must drop both copies.
bool TFrmHDEnc4::readOutputs(QByteArray &ipOutputs, QByteArray &output)
{
    const THDEnc4OutputParam storedOutput = *DecodeOutput(output);
    const OutputCheck mux = CheckOutput(storedOutput, m_muxPage->input());
    if (!takeOutcome(mux, [&](OutField field) { m_muxPage->restore(field, storedOutput); }))
        return false;
    // Bad MAC groups are reported but do not stop the read-back.
    showBadMacGroups(mux.badMacGroups);
    output = EncodeOutput(mux.value);
    for (THDEnc4IPOutputPage *page : m_ipOutputPages) {
        const TIPOutputParam stored = *IPOutputOf(ipOutputs, page->index());
        const IPOutputCheck checked = CheckIPOutput(stored, page->input(), page->index());
        if (!takeOutcome(checked, [&](IPOutField field) { page->restore(field, stored); }))
            return false;
        ipOutputs = WithIPOutput(ipOutputs, page->index(), checked.value);
    }
    return true;
}

// Each commit takes the sent block once the device took it, and otherwise
// learns the device's block from the read-back; the operator's edits stay
// in the pages for the next Apply.
DeviceWindow::BlockCommit TFrmHDEnc4::channelsTaken(const QByteArray &channels, std::optional<qint32> index)
{
    // The block is captured by value because the callback can outlive the apply method whose local
    // copy it came from. A null index stands for all channels together.
    return {QStringLiteral("HDEnc4EncParam"), index, [this, channels] { m_channels = channels; }, {},
            [this](const LoadResult &device) { return adoptBlock(device.slot[1], m_channels); }};
}

DeviceWindow::BlockCommit TFrmHDEnc4::ipOutputsTaken(const QByteArray &ipOutputs)
{
    // Goes through takeIPOutputs rather than a plain assignment: each page keeps its own stored
    // record for protocol changes, and that must follow the block.
    return {QStringLiteral("HDEnc4IPParam"), std::nullopt, [this, ipOutputs] { takeIPOutputs(ipOutputs); }, {},
            [this](const LoadResult &device) {
                if (!adoptBlock(device.slot[2], m_ipOutputs))
                    return false;
                takeIPOutputs(m_ipOutputs);
                return true;
            }};
}

void TFrmHDEnc4::takeIPOutputs(const QByteArray &ipOutputs)
{
    // The argument may be m_ipOutputs itself, as in the read-back above; assigning a QByteArray to
    // itself leaves it unchanged.
    m_ipOutputs = ipOutputs;
    for (THDEnc4IPOutputPage *page : m_ipOutputPages)
        page->setStored(*IPOutputOf(m_ipOutputs, page->index()));
}

DeviceWindow::BlockCommit TFrmHDEnc4::outputTaken(const QByteArray &output)
{
    return {QStringLiteral("HDEnc4OutputParam"), std::nullopt, [this, output] { m_output = output; }, {},
            [this](const LoadResult &device) { return adoptBlock(device.slot[3], m_output); }};
}

// Another console may have changed the device: the pages show what the
// read-back brought, with the operator's edits on top.
bool TFrmHDEnc4::adoptBlock(const std::optional<QByteArray> &device, QByteArray &held)
{
    // On a missing block or another size nothing is changed. Equal size also keeps the block
    // acceptable to showBlocks.
    if (!device || device->size() != held.size())
        return false;
    // `held` refers to a member that `show` reads, so changing it decides what gets shown. The old
    // bytes are kept because the first callback shows the block as held so far and the second the
    // device's.
    const QByteArray was = held;
    const auto show = [this] {
        // Uses the same slot numbers as a real load: 1 channels, 2 IP outputs, 3 output. The other
        // two blocks are shown again as they stand.
        LoadResult blocks;
        blocks.slot[1] = m_channels;
        blocks.slot[2] = m_ipOutputs;
        blocks.slot[3] = m_output;
        // Blocks the window held or has just checked: the show takes them.
        (void)showBlocks(blocks);
    };
    encedits::ReshowWithEdits(
        this, [&] { held = was; show(); }, [&] { held = *device; show(); });
    return true;
}

bool TFrmHDEnc4::applyOutput()
{
    // readOutputs dereferences the decoded records without a test, so both sizes must be right
    // before it is called.
    if (m_output.size() != OutputBlockSize || m_ipOutputs.size() != IPOutputBlockSize)
        return false;
    QByteArray ipOutputs = m_ipOutputs;
    QByteArray output = m_output;
    if (!readOutputs(ipOutputs, output))
        return false;
    return startSend(OutputArgs(ipOutputs, output), {ipOutputsTaken(ipOutputs), outputTaken(output)});
}

// The window takes each edited block only once the device took it.
bool TFrmHDEnc4::startSend(OperationArgs args, BlockCommits commits)
{
    StartOptions options;
    options.progressWord = T::SettingEncParam;
    return startFrameOperation(std::move(args), options, std::move(commits));
}

// Edits that have not been applied are not in the backup, since the members hold only loaded or
// committed blocks.
void TFrmHDEnc4::SaveBackupFile(const QString &path, const TDevicenode &node)
{
    // A failed write has shown its message and reported "UnFinish".
    (void)WriteHDEnc4Backup(path, node, {m_channels, m_ipOutputs, m_output});
}
