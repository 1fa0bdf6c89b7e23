// The window both encoder chassis share: a main slot (host addresses, two
// ASI outputs, eleven TS-over-IP outputs) and five slots whose cards carry
// two encoder channels each. It owns the main block and the slot blocks it
// took over, applies the main slot, one slot or everything, and writes the
// chassis's backup file. The SD ("MultiEnc") and HD ("Vek") windows differ
// in their block layouts and slot pages.
#pragma once

#include "core/backup/backupfiles.h"
#include "devices/common/deviceframe.h"
#include "devices/encoder/chassisblocks.h"

#include <QByteArray>
#include <array>
#include <functional>
#include <optional>

class QTabWidget;
class TChassisMainPage;
class TChassisSlotPage;
class TxpBitBtn;

class TChassisWindow : public DeviceFrame, public BackupFileWriter {
    Q_OBJECT
public:
    chassis::Kind kind() const { return m_kind; }
    const QByteArray &mainBlock() const { return m_main; }
    // Slot 1-5's block; nullopt when the slot holds no card.
    const std::optional<QByteArray> &slotBlock(int slot) const { return m_slots[std::size_t(slot - 1)]; }
    const chassis::SlotPresence &slotPresent() const { return m_present; }
    TChassisMainPage *mainPage() const { return m_mainPage; }

    // The main slot's "Apply ": operation index 0. True when started.
    bool applyMain();
    // A slot's "Apply ": operation index 1-5.
    bool applySlot(int slot);
    // "Apply  All": slots 1-5, the main slot and its outputs; index 65535.
    bool applyAll();

    // BackupFileWriter: the device strings, the main block as it stands,
    // then each slot's block (two zero bytes for a slot without a card).
    void SaveBackupFile(const QString &path, const TDevicenode &node) override;

protected:
    TChassisWindow(chassis::Kind kind, const QString &formName, QWidget *parent);
    using SlotPageFactory = std::function<TChassisSlotPage *(int slot, QWidget *parent)>;
    // Creates the five slot pages; called once by the window's constructor.
    void addSlotPages(const SlotPageFactory &make);

    bool showBlocks(const LoadResult &load) override;

private:
    // ReadMainSlot, then the read-back of outputs 1 to 11, on `main` (a copy).
    [[nodiscard]] bool readMain(QByteArray &main);
    [[nodiscard]] bool readSlot(int slot, QByteArray &block);
    // The slot blocks as the send sequence takes them: the SD chassis hands
    // over all five, the HD chassis the applied slot's own block.
    OpValue slotArgument(int slot) const;
    OpValue allSlots() const;
    [[nodiscard]] bool start(qint32 index, OpValue main, OpValue slotBlocks, BlockCommits commits);
    // The block name the device sets main and slot blocks under, and what the
    // window takes once the device took each.
    QString blockName() const;
    BlockCommit mainTaken(const QByteArray &main);
    BlockCommit slotTaken(int slot, const QByteArray &block);
    // The pages re-shown from the blocks `takeNew` leaves, the edits typed
    // over what `takeHeld` leaves on top.
    void reshowWithEdits(const std::function<void()> &takeHeld, const std::function<void()> &takeNew);
    // The HD chassis's refusal of a block its card type there cannot take,
    // told before anything starts; empty when every block of the send may go.
    [[nodiscard]] QString cardRefusal(qint32 index) const;
    bool hasMain() const { return m_main.size() == chassis::LayoutOf(m_kind).mainSize; }

    chassis::Kind m_kind;
    QByteArray m_main;
    std::array<std::optional<QByteArray>, chassis::SlotCount> m_slots{};
    chassis::SlotPresence m_present{};

    QTabWidget *m_pages = nullptr;
    TChassisMainPage *m_mainPage = nullptr;
    std::array<TChassisSlotPage *, chassis::SlotCount> m_slotPages{};
    TxpBitBtn *m_applyAll = nullptr;
};
