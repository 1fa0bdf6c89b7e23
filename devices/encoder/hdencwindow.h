// The window of the single HD encoder ("HDEnc"): one HD video and audio
// channel with its system parameters, and the TS-over-IP page with the
// host addresses (absent for hardware "1.1.3").
#pragma once

#include "devices/encoder/hdencparam.h"
#include "devices/encoder/singleencoderwindow.h"

#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;

class TFrmHDEnc : public TSingleEncoderWindow {
    Q_OBJECT
public:
    explicit TFrmHDEnc(QWidget *parent = nullptr);

    const QByteArray &hdBlock() const { return block(); }

    // "Apply ": checks, stores and starts "SetHDEncoder". True when started.
    bool apply() override;
    void channelBlockTaken() override;
    bool channelBlockValid(const QByteArray &channel) const override;

protected:
    bool showBlocks(const LoadResult &load) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildEncoderPage(QWidget *page);
    void showLists();
    void showChannel();
    void videoModeChanged();
    void checkAverageOnExit();
    hdenc::HDEncInput input() const;
    QString storedText(hdenc::HDField field) const;
    QLineEdit *editOf(hdenc::HDField field) const;

    hdenc::THDEncParam m_record;
    hdenc::Gates m_gates;
    bool m_showing = false;

    // Encoder page.
    QLineEdit *m_pmt = nullptr, *m_pcr = nullptr, *m_vid = nullptr, *m_aud = nullptr, *m_average = nullptr,
              *m_maximum = nullptr, *m_minimum = nullptr, *m_system = nullptr, *m_serviceName = nullptr,
              *m_providerName = nullptr, *m_tsid = nullptr, *m_serviceId = nullptr;
    QComboBox *m_videoInput = nullptr, *m_resolution = nullptr, *m_videoMode = nullptr, *m_gop = nullptr,
              *m_audioInput = nullptr, *m_audioGain = nullptr, *m_audioBitrate = nullptr, *m_audioFormat = nullptr,
              *m_packetSize = nullptr;
    QLabel *m_maximumLabel = nullptr, *m_minimumLabel = nullptr, *m_gopLabel = nullptr, *m_systemLabel = nullptr,
           *m_kbpsLabel = nullptr, *m_packetSizeLabel = nullptr;
};
