// The pages of the four-channel HD encoder window: one channel page per
// encoder channel. Each binds its controls to one channel record; the window
// owns the blocks and starts the operations.
#pragma once

#include "devices/encoder/hdenc4channel.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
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
