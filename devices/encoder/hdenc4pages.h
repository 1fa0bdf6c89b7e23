// The pages of the four-channel HD encoder window: one page per encoder
// channel, the "Mux Parameters" page and one page per TS-over-IP output.
// Each binds its controls to one record; the window owns the blocks and
// starts the operations.
#pragma once

#include "devices/encoder/hdenc4channel.h"
#include "devices/encoder/hdenc4output.h"
#include "devices/encoder/ipoutputcontrols.h"

#include <array>

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class THostGroup;
class TxpBitBtn;

class THDEnc4ChannelPage : public QWidget {
    Q_OBJECT
public:
    // `index` 0-3 names the controls as the form does and the messages "Channel n ".
    explicit THDEnc4ChannelPage(int index, QWidget *parent = nullptr);

    int index() const { return m_index; }
    // ShowChannel: fills the page; the audio format list follows the hardware version.
    void showChannel(const hdenc4::THDEnc4ChannelParam &record, const QString &hardwareVersion);
    hdenc4::ChannelInput input() const;
    // Sets an edit back to the record's value.
    void restore(hdenc4::Ch4Field field, const hdenc4::THDEnc4ChannelParam &record);
    TxpBitBtn *applyButton() const { return m_apply; }

private:
    QLineEdit *edit(int number, int maxLength, bool digits);
    QComboBox *list(int number, const QStringList &items);
    QLineEdit *editOf(hdenc4::Ch4Field field) const;
    void videoModeChanged();

    int m_index;
    QLineEdit *m_pmt, *m_pcr, *m_vid, *m_aud, *m_serviceName, *m_providerName, *m_tsid, *m_serviceId, *m_average,
        *m_maximum, *m_minimum;
    QComboBox *m_packetSize, *m_videoInput, *m_resolution, *m_videoMode, *m_gop, *m_audioInput, *m_audioFormat,
        *m_audioBitrate, *m_audioGain, *m_enable;
    QLabel *m_maximumLabel = nullptr, *m_minimumLabel = nullptr;
    TxpBitBtn *m_apply = nullptr;
};

class THDEnc4MuxPage : public QWidget {
    Q_OBJECT
public:
    explicit THDEnc4MuxPage(QWidget *parent = nullptr);

    // ShowOutputParam.
    void showOutput(const hdenc4::THDEnc4OutputParam &record);
    hdenc4::OutputInput input() const;
    void restore(hdenc4::OutField field, const hdenc4::THDEnc4OutputParam &record);

private:
    QLineEdit *m_tsid, *m_bitrate;
    QComboBox *m_packLen;
    std::array<QCheckBox *, 4> m_encoders{};
    THostGroup *m_host;
};

class THDEnc4IPOutputPage : public QWidget {
    Q_OBJECT
public:
    // `index` 0-4 names the controls as the form does.
    explicit THDEnc4IPOutputPage(int index, QWidget *parent = nullptr);

    int index() const { return m_index; }
    // ShowIPOutput: fills the page; the record is also what a protocol
    // change takes its FEC values from.
    void showIPOutput(const hdenc4::TIPOutputParam &record);
    // The record as stored after an apply.
    void setStored(const hdenc4::TIPOutputParam &record) { m_stored = record; }
    hdenc4::IPOutputInput input() const;
    void restore(hdenc4::IPOutField field, const hdenc4::TIPOutputParam &record);

private:
    void protocolChanged();

    int m_index;
    hdenc4::TIPOutputParam m_stored;
    QComboBox *m_source;
    IPOutputControls m_controls;
};
