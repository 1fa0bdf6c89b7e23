// What the windows of the stand-alone SD and HD encoders share: a channel
// block and, where the device has one, the 44-byte IP block; the encoder
// page beside the IP page; the Apply and Refresh row; the start of the
// apply operation and the blocks a backup sends.
#pragma once

#include "core/backup/backupfiles.h"
#include "devices/common/deviceframe.h"
#include "devices/encoder/encippage.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class QTabWidget;
class QVBoxLayout;
class TxpBitBtn;

class TSingleEncoderWindow : public DeviceFrame, public BackupBlockSource {
    Q_OBJECT
public:
    const std::optional<QByteArray> &ipBlock() const { return m_ipBlock; }

    // "Apply ": checks, stores and starts the window's operation. True when started.
    virtual bool apply() = 0;

    // BackupBlockSource: the channel block, then the IP block (empty when there is none).
    OperationArgs backupArgs() const override;

protected:
    // `typeKey` names the device type in backups.
    TSingleEncoderWindow(const QString &formName, const QString &typeKey, QWidget *parent);
    // The two pages; returns the encoder page for the window to fill.
    QWidget *addPages(const TEncIPPage::Form &ipForm);
    // The window's last row; call after the pages are filled.
    void addApplyRow();

    // The blocks as loaded or applied; the IP page keeps the IP block's FEC values.
    void setBlocks(const QByteArray &channelBlock, const std::optional<QByteArray> &ipBlock);
    const QByteArray &block() const { return m_block; }
    // Shows the IP page only when there is an IP block, filled from it and
    // from the host fields of `record`.
    template <typename ChannelRecord>
    void showIPPage(const ChannelRecord &record)
    {
        setIPTabVisible(m_ipBlock.has_value());
        if (m_ipBlock) {
            reportShowingIP();
            m_ipPage->showIPParam(*encip::Decode(*m_ipBlock), record);
        }
    }
    TEncIPPage *ipPage() const { return m_ipPage; }
    // The names the device sets the two blocks under.
    struct BlockNames {
        QString channel;
        QString ip;
    };
    // Starts the apply operation that sends `channel` and `ip`; the window
    // takes each once the device took it.
    [[nodiscard]] bool startApply(OperationArgs args, const BlockNames &names, const QByteArray &channel,
                                  const std::optional<QByteArray> &ip);
    // Held while a load fills the controls: an edit the load disables or
    // hides with the cursor in it is left without its exit check, so a
    // reload shows what the device holds and asks nothing.
    class Filling {
    public:
        explicit Filling(TSingleEncoderWindow &window) : m_window(window), m_was(window.m_filling)
        {
            window.m_filling = true;
        }
        ~Filling() { m_window.m_filling = m_was; }
        Filling(const Filling &) = delete;
        Filling &operator=(const Filling &) = delete;

    private:
        TSingleEncoderWindow &m_window;
        bool m_was;
    };
    bool filling() const { return m_filling; }
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The channel block the window holds changed: decode it again.
    virtual void channelBlockTaken() = 0;
    // Whether `channel` decodes as the window's channel block.
    [[nodiscard]] virtual bool channelBlockValid(const QByteArray &channel) const = 0;

private:
    void takeChannel(const QByteArray &channel);
    // The device's block from a read-back becomes the window's; false when
    // the read-back lacks it.
    [[nodiscard]] bool adoptChannel(const std::optional<QByteArray> &device);
    [[nodiscard]] bool adoptIP(const std::optional<QByteArray> &device);
    // The pages re-shown from the blocks `takeNew` leaves, the edits typed
    // over what `takeHeld` leaves on top.
    void reshowWithEdits(const std::function<void()> &takeHeld, const std::function<void()> &takeNew);
    void setIPTabVisible(bool visible);
    void reportShowingIP();

    QString m_typeKey;
    QByteArray m_block;
    std::optional<QByteArray> m_ipBlock;
    QVBoxLayout *m_layout = nullptr;
    QTabWidget *m_pages = nullptr;
    TEncIPPage *m_ipPage = nullptr;
    TxpBitBtn *m_apply = nullptr;
    bool m_filling = false;
};
