#include "devices/encoder/singleencoderwindow.h"

#include "core/backup/backupreaders.h"
#include "core/messages/mainmessages.h"
#include "devices/common/tsoverip.h"
#include "devices/encoder/encodertexts.h"
#include "devices/encoder/shownedits.h"

#include <QEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace T = EncoderTexts;

TSingleEncoderWindow::TSingleEncoderWindow(const QString &formName, const QString &typeKey, QWidget *parent)
    : DeviceFrame(parent), m_typeKey(typeKey), m_layout(new QVBoxLayout(this))
{
    setObjectName(formName);
}

QWidget *TSingleEncoderWindow::addPages(const TEncIPPage::Form &ipForm)
{
    m_pages = new QTabWidget(this);
    auto *encoderPage = new QWidget;
    m_ipPage = new TEncIPPage(ipForm);
    m_pages->addTab(encoderPage, T::EncoderPage);
    m_pages->addTab(m_ipPage, TsIpTexts::IPParameters);
    m_layout->addWidget(m_pages, 1);
    return encoderPage;
}

void TSingleEncoderWindow::addApplyRow()
{
    m_apply = addApplyRefreshRow(m_layout, T::Apply, QStringLiteral("BitBtn5"), T::Refresh, [this] { apply(); });
}

void TSingleEncoderWindow::setBlocks(const QByteArray &channelBlock, const std::optional<QByteArray> &ipBlock)
{
    m_block = channelBlock;
    m_ipBlock = ipBlock;
    m_ipPage->setStored(m_ipBlock ? encip::Decode(*m_ipBlock) : std::nullopt);
}

bool TSingleEncoderWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (m_filling && event->type() == QEvent::FocusOut)
        return DeviceWindow::eventFilter(watched, event);
    return DeviceFrame::eventFilter(watched, event);
}

void TSingleEncoderWindow::setIPTabVisible(bool visible) { m_pages->setTabVisible(m_pages->indexOf(m_ipPage), visible); }

void TSingleEncoderWindow::reportShowingIP() { ReportProgress(T::ShowingIPParam, deviceName(), 0.9); }

bool TSingleEncoderWindow::startApply(OperationArgs args, const BlockNames &names, const QByteArray &channel,
                                      const std::optional<QByteArray> &ip)
{
    StartOptions options;
    options.progressWord = T::SettingEncoderParam;
    // A block the device did not answer as taken is learnt from the
    // device's read-back; the operator's edits stay in the controls.
    BlockCommits commits{{names.channel, std::nullopt, [this, channel] { takeChannel(channel); }, {},
                          [this](const LoadResult &device) { return adoptChannel(device.slot[1]); }}};
    if (ip)
        commits.append({names.ip, std::nullopt, [this, ip] { setBlocks(m_block, ip); }, {},
                        [this](const LoadResult &device) { return adoptIP(device.slot[2]); }});
    return startFrameOperation(std::move(args), options, std::move(commits));
}

void TSingleEncoderWindow::takeChannel(const QByteArray &channel)
{
    setBlocks(channel, m_ipBlock);
    channelBlockTaken();
}

bool TSingleEncoderWindow::adoptChannel(const std::optional<QByteArray> &device)
{
    // The device's block may be longer than the one the window holds (an HD
    // encoder's backup carries 232 bytes of its 324): its size is the type's
    // to judge, not the window's.
    if (!device || !channelBlockValid(*device))
        return false;
    const QByteArray held = m_block;
    reshowWithEdits([this, held] { takeChannel(held); }, [this, &device] { takeChannel(*device); });
    return true;
}

bool TSingleEncoderWindow::adoptIP(const std::optional<QByteArray> &device)
{
    if (!device || !m_ipBlock || device->size() != m_ipBlock->size() || !encip::Decode(*device))
        return false;
    const std::optional<QByteArray> held = m_ipBlock;
    reshowWithEdits([this, held] { setBlocks(m_block, held); }, [this, &device] { setBlocks(m_block, device); });
    return true;
}

// Another console may have changed the device: the pages show what the
// read-back brought, with the operator's edits on top, so that the next
// Apply sends only what the operator typed over the device's values.
void TSingleEncoderWindow::reshowWithEdits(const std::function<void()> &takeHeld, const std::function<void()> &takeNew)
{
    const auto show = [this] {
        LoadResult blocks;
        blocks.slot[1] = m_block;
        blocks.slot[2] = m_ipBlock;
        // Blocks the window held or has just checked: the show takes them.
        (void)showBlocks(blocks);
    };
    encedits::ReshowWithEdits(
        this, [&] { takeHeld(); show(); }, [&] { takeNew(); show(); });
}

OperationArgs TSingleEncoderWindow::backupArgs() const
{
    return EncoderBackupArgs(m_typeKey, {m_block, m_ipBlock.value_or(QByteArray())});
}
