// The window of the four-channel HD encoder ("HDEnc4"): up to four HD
// encoder channels, each applied alone or all together, the multiplexed
// output and five TS-over-IP outputs; it writes its own backup section.
#pragma once

#include "core/backup/backupfiles.h"
#include "devices/common/deviceframe.h"
#include "devices/encoder/hdenc4channel.h"

#include <QList>

class QTabWidget;
class THDEnc4ChannelPage;
class THDEnc4IPOutputPage;
class THDEnc4MuxPage;
class TxpBitBtn;

class TFrmHDEnc4 : public DeviceFrame, public BackupFileWriter {
    Q_OBJECT
public:
    explicit TFrmHDEnc4(QWidget *parent = nullptr);

    const QByteArray &channelBlock() const { return m_channels; }
    const QByteArray &ipOutputBlock() const { return m_ipOutputs; }
    const QByteArray &outputBlock() const { return m_output; }
    int channelCount() const { return m_channelCount; }

    // A channel's "Apply " (index 0-3): "SetHDEnc4OneEncParam". True when started.
    bool applyChannel(int index);
    // "Apply  All": the shown channels, the output page, "SetHDEnc4AllEncParam".
    bool applyAll();
    // The output page's "Apply ": "SetHDEnc4Param".
    bool applyOutput();

    // BackupFileWriter: the device strings, then the three blocks as they stand.
    void SaveBackupFile(const QString &path, const TDevicenode &node) override;

protected:
    bool showBlocks(const LoadResult &load) override;

private:
    // ReadChannel on `channels` (a copy): false after its messages, with the
    // failed edits set back.
    [[nodiscard]] bool readChannel(int index, QByteArray &channels);
    // ReadOutputParam, then ReadIPOutput for outputs 1 to 5, on copies.
    [[nodiscard]] bool readOutputs(QByteArray &ipOutputs, QByteArray &output);
    // What the window takes once the device took each block.
    BlockCommit channelsTaken(const QByteArray &channels, std::optional<qint32> index);
    BlockCommit ipOutputsTaken(const QByteArray &ipOutputs);
    BlockCommit outputTaken(const QByteArray &output);
    void takeIPOutputs(const QByteArray &ipOutputs);
    // `held` := the device's block from a read-back; false when it lacks it.
    // `held` is one of the three blocks the window holds.
    [[nodiscard]] bool adoptBlock(const std::optional<QByteArray> &device, QByteArray &held);
    [[nodiscard]] bool startSend(OperationArgs args, BlockCommits commits);

    QByteArray m_channels;
    QByteArray m_ipOutputs;
    QByteArray m_output;
    int m_channelCount = hdenc4::ChannelCount;

    QTabWidget *m_pages = nullptr;
    QTabWidget *m_channelTabs = nullptr;
    QList<THDEnc4ChannelPage *> m_channelPages;
    THDEnc4MuxPage *m_muxPage = nullptr;
    QList<THDEnc4IPOutputPage *> m_ipOutputPages;
    TxpBitBtn *m_applyOutput = nullptr;
    TxpBitBtn *m_applyAll = nullptr;
};
