// The window of the single HD encoder ("HDEnc"): one HD video and audio
// channel with its system parameters, and the TS-over-IP page with the
// host addresses (absent for hardware "1.1.3").
#pragma once

#include "core/backup/backupfiles.h"
#include "devices/common/deviceframe.h"
#include "devices/encoder/hdencparam.h"

#include <QString>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class TIPEdit;
class TxpBitBtn;

class TFrmHDEnc : public DeviceFrame, public BackupBlockSource {
    Q_OBJECT
public:
    explicit TFrmHDEnc(QWidget *parent = nullptr);

    const QByteArray &hdBlock() const { return m_hdBlock; }
    const std::optional<QByteArray> &ipBlock() const { return m_ipBlock; }

    // "Apply ": checks, stores and starts "SetHDEncoder". True when started.
    bool apply();

    // BackupBlockSource
    OperationArgs backupArgs() const override;

protected:
    bool showBlocks(const LoadResult &load) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildEncoderPage(QWidget *page);
    void buildIPPage(QWidget *page);
    void showLists();
    void showChannel();
    void showIPParam();
    void videoModeChanged();
    void protocolChanged();
    void setFECEnabled(bool enabled);
    void checkAverageOnExit();
    hdenc::HDEncInput input() const;
    hdenc::HDEncIPInput ipInput() const;
    QString storedText(hdenc::HDField field) const;
    QLineEdit *editOf(hdenc::HDField field) const;

    QByteArray m_hdBlock;
    std::optional<QByteArray> m_ipBlock;
    hdenc::THDEncParam m_record;
    hdenc::Gates m_gates;
    bool m_showing = false;

    QTabWidget *m_pages = nullptr;
    QWidget *m_ipPage = nullptr;
    // Encoder page.
    QLineEdit *m_pmt = nullptr, *m_pcr = nullptr, *m_vid = nullptr, *m_aud = nullptr, *m_average = nullptr,
              *m_maximum = nullptr, *m_minimum = nullptr, *m_system = nullptr, *m_serviceName = nullptr,
              *m_providerName = nullptr, *m_tsid = nullptr, *m_serviceId = nullptr;
    QComboBox *m_videoInput = nullptr, *m_resolution = nullptr, *m_videoMode = nullptr, *m_gop = nullptr,
              *m_audioInput = nullptr, *m_audioGain = nullptr, *m_audioBitrate = nullptr, *m_audioFormat = nullptr,
              *m_packetSize = nullptr;
    QLabel *m_maximumLabel = nullptr, *m_minimumLabel = nullptr, *m_gopLabel = nullptr, *m_systemLabel = nullptr,
           *m_kbpsLabel = nullptr, *m_packetSizeLabel = nullptr;
    // IP page.
    TIPEdit *m_streamIP = nullptr, *m_streamMask = nullptr, *m_streamGateway = nullptr, *m_destIP = nullptr;
    TIPEdit *m_hostIP = nullptr, *m_hostMask = nullptr, *m_hostGateway = nullptr, *m_alarmIP = nullptr;
    QLineEdit *m_streamMac = nullptr, *m_hostMac = nullptr, *m_destPort = nullptr;
    QComboBox *m_protocol = nullptr, *m_igmp = nullptr, *m_fecOffset = nullptr, *m_fecNA = nullptr;
    QLabel *m_fecOffsetLabel = nullptr, *m_fecNALabel = nullptr;
    TxpBitBtn *m_apply = nullptr;
    TxpBitBtn *m_refresh = nullptr;
};
