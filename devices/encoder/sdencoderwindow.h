// The window of the stand-alone SD encoder ("Enc"): one encoder channel with
// its system, video and audio settings and, from software "2.0.0", the
// TS-over-IP output and the host addresses on a second page.
#pragma once

#include "core/backup/backupfiles.h"
#include "devices/common/deviceframe.h"
#include "devices/encoder/encipparam.h"
#include "devices/encoder/sdencoderapply.h"

#include <QString>
#include <array>
#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class TIPEdit;
class TxpBitBtn;

namespace EncWindowTexts {
inline const QString TypeWord = QStringLiteral("Encoder");
inline const QString FormName = QStringLiteral("FrmEncoder");
inline const QString ShowingEncoderParam = QStringLiteral("Showing Encoder Param...");
inline const QString ShowingIPParam = QStringLiteral("Showing IP Param...");
inline const QString SettingEncoderParam = QStringLiteral("Setting EncderParam");
inline const QString Apply = QStringLiteral("Apply ");
inline const QString Refresh = QStringLiteral("Refresh ");
inline const QString EncoderPage = QStringLiteral("Encoder Parameters");
}  // namespace EncWindowTexts

class TFrmEncoder : public DeviceFrame, public BackupBlockSource {
    Q_OBJECT
public:
    explicit TFrmEncoder(QWidget *parent = nullptr);

    // The window's blocks as they stand (what Apply and the backup send).
    const QByteArray &channelBlock() const { return m_channelBlock; }
    const std::optional<QByteArray> &ipBlock() const { return m_ipBlock; }

    // Apply ("Apply "): checks, stores and starts "SetEncoder". True when started.
    bool apply();

    // BackupBlockSource
    OperationArgs backupArgs() const override;

protected:
    QString typeWord() const override { return EncWindowTexts::TypeWord; }
    bool showBlocks(const LoadResult &load) override;

private:
    void buildEncoderPage(QWidget *page);
    void buildIPPage(QWidget *page);
    QLineEdit *addEdit(const QString &name, int maxLength, bool digitsOnly);
    QComboBox *addCombo(const QString &name, const QStringList &items);
    void showChannel();
    void showNamesAndIds(const QString &version);
    void showIPParam();
    sdenc::ChannelInput channelInput() const;
    sdenc::EncoderIPInput ipInput() const;
    void restore(sdenc::EncField field);
    QString storedText(sdenc::EncField field) const;

    QByteArray m_channelBlock;
    std::optional<QByteArray> m_ipBlock;
    sdenc::TEncChannelParam m_record;
    QString m_version;

    QTabWidget *m_pages = nullptr;
    QWidget *m_ipPage = nullptr;
    // Channel page (Edit1..Edit15, ComboBox1..ComboBox9, ComboBox12).
    QLineEdit *m_systemBitrate = nullptr, *m_pmtPid = nullptr, *m_pcrPid = nullptr, *m_vidPid = nullptr,
              *m_audPid = nullptr, *m_videoBitrate = nullptr, *m_brightness = nullptr, *m_contrast = nullptr,
              *m_saturation = nullptr, *m_hue = nullptr, *m_volume = nullptr, *m_serviceName = nullptr,
              *m_providerName = nullptr, *m_tsid = nullptr, *m_serviceId = nullptr;
    QComboBox *m_videoInput = nullptr, *m_videoFormat = nullptr, *m_audioInput = nullptr, *m_audioBitrate = nullptr,
              *m_sampleRate = nullptr, *m_rateMode = nullptr, *m_layer = nullptr, *m_audioMode = nullptr,
              *m_resolution = nullptr, *m_packetSize = nullptr;
    QLabel *m_packetSizeLabel = nullptr;
    std::array<QLabel *, 4> m_nameIdLabels{};  // service name, provider, TS ID, service ID
    // IP page (IPEdit1..IPEdit8, MaskEdit1..2, Edit16, ComboBox10..11).
    TIPEdit *m_streamIP = nullptr, *m_streamMask = nullptr, *m_streamGateway = nullptr, *m_destIP = nullptr;
    TIPEdit *m_hostIP = nullptr, *m_hostMask = nullptr, *m_hostGateway = nullptr, *m_alarmIP = nullptr;
    QLineEdit *m_streamMac = nullptr, *m_hostMac = nullptr, *m_destPort = nullptr;
    QComboBox *m_protocol = nullptr, *m_igmp = nullptr;
    TxpBitBtn *m_apply = nullptr;
    TxpBitBtn *m_refresh = nullptr;
    // Every list of the window in the form's order (all must have a selection).
    QList<QComboBox *> m_lists;
    QWidget *m_form = nullptr;  // labels are made under this
};
