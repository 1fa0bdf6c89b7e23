// One SD encoder channel page of the IP encoders and the multiplexer-
// scrambler: system, video and audio groups and the channel's "Apply".
// It binds its controls to one TEncChannelParam record; the window owns the
// block and starts the operations.
#pragma once

#include "devices/encoder/encchannelcontrols.h"

#include <QWidget>
#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class TxpBitBtn;

class TEncChannelPage : public QWidget {
    Q_OBJECT
public:
    // `channel` 0-7: the "Channel n " prefix of its messages.
    explicit TEncChannelPage(int channel, QWidget *parent = nullptr);

    int channel() const { return m_channel; }
    // ShowEncChannel: fills the controls from the record. Below software
    // "2.0.0" the PID edits and their labels are hidden.
    void showChannel(const sdenc::TEncChannelParam &record, const QString &softwareVersion);
    // The same with the PID edits and the brightness, contrast, saturation
    // and hue edits shown or hidden as told.
    void showRecord(const sdenc::TEncChannelParam &record, bool pidsShown, bool pictureShown);
    // Digits only in the PID edits too.
    void filterPidEdits();
    // Shows the (normally hidden) "Audio Input" list with these items; the
    // record stores list position + `codeOffset`.
    void showAudioInputs(const QStringList &items, int codeOffset);
    sdenc::ChannelInput input() const;
    // ReadEncChannel: checks the controls; on success writes them into
    // `record` and returns true. A failure shows its message, sets the named
    // controls back from `record` and leaves it unchanged.
    [[nodiscard]] bool readChannel(sdenc::TEncChannelParam &record);

    TxpBitBtn *applyButton() const { return m_apply; }

signals:
    void applyClicked(int channel);

private:
    QLineEdit *edit(int maxLength, bool filtered);
    QComboBox *list(const QStringList &items);

    int m_channel;
    EncChannelControls m_c;
    std::array<QLabel *, 4> m_pidLabels{};
    std::array<QLabel *, 4> m_pictureLabels{};
    QLabel *m_audioInputLabel = nullptr;
    TxpBitBtn *m_apply = nullptr;
};
