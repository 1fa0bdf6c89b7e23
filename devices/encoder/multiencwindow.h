// The window of the SD encoder chassis ("MultiEnc"): the main slot and five
// slots of two SD encoder channels, sent with the block "MultiEncParam".
#pragma once

#include "devices/encoder/chassispages.h"
#include "devices/encoder/chassiswindow.h"
#include "devices/encoder/multiencslot.h"

#include <array>

class QComboBox;
class QLineEdit;

// One channel ("Channel A" or "Channel B") of a slot page.
class TMultiEncChannelGroup : public QGroupBox {
    Q_OBJECT
public:
    TMultiEncChannelGroup(int slot, int channel, QWidget *parent = nullptr);

    void showChannel(const multienc::TMultiEncChannel &record);
    multienc::ChannelInput input() const;
    void restore(multienc::SlotField field, const multienc::TMultiEncChannel &record);

private:
    QLineEdit *edit(const char *what, int maxLength, bool digits);
    QComboBox *list(const char *what, const QStringList &items);

    QString m_names;  // object name prefix "Slot<n><A|B>"
    std::array<QLineEdit *, multienc::NumberFieldCount> m_numbers{};
    QLineEdit *m_brightness, *m_contrast, *m_saturation, *m_hue, *m_serviceName, *m_providerName;
    QComboBox *m_outputMode, *m_resolution, *m_videoFormat, *m_audioBitrate, *m_samplingRate, *m_layer, *m_esMode,
        *m_gain;
};

class TMultiEncSlotPage : public TChassisSlotPage {
    Q_OBJECT
public:
    explicit TMultiEncSlotPage(int slot, QWidget *parent = nullptr);

    void showSlot(const QByteArray &block, const TDevicenode &node) override;
    bool readSlot(QByteArray &block, QString &message) override;

private:
    std::array<TMultiEncChannelGroup *, 2> m_channels{};
};

class TFrmMultiEnc : public TChassisWindow {
    Q_OBJECT
public:
    explicit TFrmMultiEnc(QWidget *parent = nullptr);
};
