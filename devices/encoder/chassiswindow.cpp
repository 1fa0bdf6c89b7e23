#include "devices/encoder/chassiswindow.h"

#include "core/backup/backupreaders.h"
#include "core/messages/mainmessages.h"
#include "core/operations/sendplanners.h"
#include "core/windows/formutils.h"
#include "devices/encoder/chassisipoutput.h"
#include "devices/encoder/chassismain.h"
#include "devices/encoder/chassispages.h"
#include "devices/encoder/chassistexts.h"
#include "devices/encoder/hdencform.h"
#include "devices/encoder/shownedits.h"
#include "widgets/xpbitbtn.h"

#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>
#include <utility>

using namespace chassis;
namespace T = ChassisTexts;

TChassisWindow::TChassisWindow(Kind kind, const QString &formName, QWidget *parent)
    : DeviceFrame(parent), m_kind(kind)
{
    setObjectName(formName);
    auto *layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_mainPage = new TChassisMainPage(kind, m_pages);
    // The header stands at the top of the first page.
    static_cast<QVBoxLayout *>(m_mainPage->layout())->insertWidget(0, header());
    m_pages->addTab(m_mainPage, T::MainSlot);
    connect(m_mainPage->applyButton(), &QPushButton::clicked, this, [this] { applyMain(); });
    layout->addWidget(m_pages, 1);

    m_applyAll =
        addApplyRefreshRow(layout, T::ApplyAll, QStringLiteral("BitBtn1"), T::Refresh, [this] { applyAll(); });
}

void TChassisWindow::addSlotPages(const SlotPageFactory &make)
{
    for (int slot = 1; slot <= SlotCount; ++slot) {
        TChassisSlotPage *page = make(slot, m_pages);
        m_slotPages[std::size_t(slot - 1)] = page;
        m_pages->addTab(page, T::Slot + QString::number(slot));
        connect(page->applyButton(), &QPushButton::clicked, this, [this, slot] { applySlot(slot); });
    }
}

bool TChassisWindow::showBlocks(const LoadResult &load)
{
    const TDevicenode *node = deviceNode();
    const Layout &layout = LayoutOf(m_kind);
    // The blocks of the previous show are let go; the new ones are the window's.
    m_main = load.chassis[0].value_or(QByteArray());
    for (int slot = 1; slot <= SlotCount; ++slot) {
        const std::optional<QByteArray> &block = load.chassis[std::size_t(slot)];
        const bool present = block && block->size() == layout.slotSize;
        m_slots[std::size_t(slot - 1)] = present ? block : std::nullopt;
        m_present[std::size_t(slot - 1)] = present;
    }
    // Without a main block there is nothing to show or apply.
    if (!node || !hasMain())
        return false;
    ReportProgress(T::ShowingEncoderParam, deviceName(), 0.6);
    for (int slot = 1; slot <= SlotCount; ++slot) {
        const bool present = m_present[std::size_t(slot - 1)];
        // A card fitted since the last show gets its page back; a page kept
        // hidden would leave that card out of reach until the window closed.
        m_pages->setTabVisible(slot, present);
        if (present)
            m_slotPages[std::size_t(slot - 1)]->showSlot(*m_slots[std::size_t(slot - 1)], *node);
    }
    for (int n = 1; n <= IPOutputCount; ++n)
        m_mainPage->ipOutput(n)->showIPOutput(*IPOutputOf(m_main, m_kind, n), m_present);
    m_mainPage->showMain(*DecodeMain(m_main, m_kind), m_present);
    return true;
}

bool TChassisWindow::readMain(QByteArray &main)
{
    const TChassisMainParam stored = *DecodeMain(main, m_kind);
    const MainCheck checked = CheckMain(stored, m_mainPage->mainInput());
    if (!checked.ok) {
        showFieldMessage(checked.message);
        m_mainPage->restore(checked.restore, stored);
        return false;
    }
    showBadMacGroups(checked.badMacGroups);
    main = EncodeMain(checked.value, m_kind);
    for (int n = 1; n <= IPOutputCount; ++n) {
        const TIPOutputParam record = *IPOutputOf(main, m_kind, n);
        TChassisIPOutputGroup *group = m_mainPage->ipOutput(n);
        const IPOutputCheck output = CheckIPOutput(record, group->input(), n);
        if (!output.ok) {
            showFieldMessage(output.message);
            group->restore(output.restore, record);
            return false;
        }
        main = WithIPOutput(main, m_kind, n, output.value);
    }
    return true;
}

bool TChassisWindow::readSlot(int slot, QByteArray &block)
{
    QString message;
    if (m_slotPages[std::size_t(slot - 1)]->readSlot(block, message))
        return true;
    showFieldMessage(message);
    return false;
}

OpValue TChassisWindow::allSlots() const
{
    QList<QByteArray> blocks;
    for (const std::optional<QByteArray> &block : m_slots)
        blocks << block.value_or(QByteArray());
    return blocks;
}

OpValue TChassisWindow::slotArgument(int slot) const
{
    if (m_kind == Kind::HD)
        return *m_slots[std::size_t(slot - 1)];
    return allSlots();
}

// Discovery listening stops when the operation starts (its send restarts it),
// not at the click: a click refused by a check leaves discovery running.
QString TChassisWindow::cardRefusal(qint32 index) const
{
    const TDevicenode *node = deviceNode();
    if (m_kind != Kind::HD || !node)
        return {};
    if (index != AllSlots)
        return VekCardRefusal(*node, index);
    QString refusal = VekCardRefusal(*node, 0);
    for (int slot = 1; slot <= SlotCount && refusal.isEmpty(); ++slot)
        if (m_present[std::size_t(slot - 1)])
            refusal = VekCardRefusal(*node, slot);
    return refusal;
}

bool TChassisWindow::start(qint32 index, OpValue main, OpValue slotBlocks, BlockCommits commits)
{
    // The card types are known before the start: a block the device cannot
    // take is refused here, with nothing sent and the window's blocks kept.
    if (const QString refusal = cardRefusal(index); !refusal.isEmpty()) {
        ShowMainMessage(deviceName().left(255), refusal, 0, 2, 2);
        return false;
    }
    OperationArgs args;
    args.operation = m_kind == Kind::SD ? T::MultiEncOperation : T::VekOperation;
    args.data[1] = std::move(main);
    args.data[2] = std::move(slotBlocks);
    args.data[3] = index;
    StartOptions options;
    options.progressWord = T::SettingEncParam;
    return startFrameOperation(std::move(args), options, std::move(commits));
}

QString TChassisWindow::blockName() const { return m_kind == Kind::SD ? T::MultiEncOperation : T::VekOperation; }

// Each commit takes the sent block once the device took it, and otherwise
// learns the device's block from the read-back; the operator's edits stay
// in the pages for the next Apply.
DeviceWindow::BlockCommit TChassisWindow::mainTaken(const QByteArray &main)
{
    return {blockName(), 0, [this, main] { m_main = main; }, {}, [this](const LoadResult &device) {
                const std::optional<QByteArray> &held = device.chassis[0];
                if (!held || held->size() != m_main.size())
                    return false;
                const QByteArray was = m_main;
                reshowWithEdits([this, was] { m_main = was; }, [this, &held] { m_main = *held; });
                return true;
            }};
}

DeviceWindow::BlockCommit TChassisWindow::slotTaken(int slot, const QByteArray &block)
{
    return {blockName(), slot, [this, slot, block] { m_slots[std::size_t(slot - 1)] = block; }, {},
            [this, slot](const LoadResult &device) {
                const std::optional<QByteArray> &held = device.chassis[std::size_t(slot)];
                std::optional<QByteArray> &own = m_slots[std::size_t(slot - 1)];
                if (!held || !own || held->size() != own->size())
                    return false;
                const std::optional<QByteArray> was = own;
                reshowWithEdits([&own, was] { own = was; }, [&own, &held] { own = *held; });
                return true;
            }};
}

// Another console may have changed the device: the pages show what the
// read-back brought, with the operator's edits on top, so that the next
// Apply sends only what the operator typed over the device's values.
void TChassisWindow::reshowWithEdits(const std::function<void()> &takeHeld, const std::function<void()> &takeNew)
{
    const auto show = [this] {
        LoadResult blocks;
        blocks.chassis[0] = m_main;
        for (int slot = 1; slot <= SlotCount; ++slot)
            blocks.chassis[std::size_t(slot)] = m_slots[std::size_t(slot - 1)];
        // Blocks the window held or has just checked: the show takes them.
        (void)showBlocks(blocks);
    };
    encedits::ReshowWithEdits(
        this, [&] { takeHeld(); show(); }, [&] { takeNew(); show(); });
}

bool TChassisWindow::applyMain()
{
    if (!hasMain())
        return false;
    QByteArray main = m_main;
    if (!readMain(main))
        return false;
    return start(0, main, {}, {mainTaken(main)});
}

bool TChassisWindow::applySlot(int slot)
{
    if (!hasMain() || slot < 1 || slot > SlotCount || !m_present[std::size_t(slot - 1)])
        return false;
    QByteArray block = *m_slots[std::size_t(slot - 1)];
    if (!readSlot(slot, block))
        return false;
    // The send carries the edited slot; the window keeps it once the device took it.
    const std::optional<QByteArray> previous = std::exchange(m_slots[std::size_t(slot - 1)], block);
    OpValue sent = slotArgument(slot);
    m_slots[std::size_t(slot - 1)] = previous;
    return start(slot, {}, std::move(sent), {slotTaken(slot, block)});
}

bool TChassisWindow::applyAll()
{
    if (!hasMain())
        return false;
    // Everything is read back on copies and kept only when every page passed:
    // a refused click leaves the blocks as they were.
    std::array<std::optional<QByteArray>, SlotCount> slotBlocks = m_slots;
    for (int slot = 1; slot <= SlotCount; ++slot) {
        std::optional<QByteArray> &block = slotBlocks[std::size_t(slot - 1)];
        if (block && !readSlot(slot, *block))
            return false;
    }
    QByteArray main = m_main;
    if (!readMain(main))
        return false;
    BlockCommits commits{mainTaken(main)};
    for (int slot = 1; slot <= SlotCount; ++slot)
        if (const std::optional<QByteArray> &block = slotBlocks[std::size_t(slot - 1)])
            commits.append(slotTaken(slot, *block));
    std::swap(m_slots, slotBlocks);
    OpValue sent = allSlots();
    std::swap(m_slots, slotBlocks);
    return start(AllSlots, main, std::move(sent), std::move(commits));
}

void TChassisWindow::SaveBackupFile(const QString &path, const TDevicenode &node)
{
    ChassisBackupBlocks blocks;
    if (hasMain())
        blocks.blocks[0] = m_main;
    for (int slot = 1; slot <= SlotCount; ++slot)
        blocks.blocks[std::size_t(slot)] = m_slots[std::size_t(slot - 1)];
    // A failed write has shown its message and reported "UnFinish".
    if (m_kind == Kind::SD)
        (void)WriteMultiEncBackup(path, node, blocks);
    else
        (void)WriteVekBackup(path, node, blocks);
}
