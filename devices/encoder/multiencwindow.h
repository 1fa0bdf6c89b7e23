// The window of the SD encoder chassis ("MultiEnc"): the main slot and five
// slots of two SD encoder channels, sent with the block "MultiEncParam".
#pragma once

#include "devices/encoder/chassispages.h"
#include "devices/encoder/chassiswindow.h"
#include "devices/encoder/multiencslot.h"

class QComboBox;
class QLineEdit;

// One channel of a slot page: system, video and audio parameters.
class TMultiEncChannelGroup : public TChassisChannelGroup {
    Q_OBJECT
public:
    TMultiEncChannelGroup(int slot, int channel, QWidget *parent = nullptr);

    void showChannel(const multienc::TMultiEncChannel &record, const TDevicenode &node);
    multienc::ChannelInput input() const;

private:
    QLineEdit *m_brightness, *m_contrast, *m_saturation, *m_hue;
    QComboBox *m_resolution, *m_videoFormat, *m_audioBitrate, *m_samplingRate, *m_layer, *m_esMode, *m_gain;
};

using TMultiEncSlotPage = TChassisSlotPageOf<TMultiEncChannelGroup, &multienc::DecodeSlot>;

class TFrmMultiEnc : public TChassisWindow {
    Q_OBJECT
public:
    explicit TFrmMultiEnc(QWidget *parent = nullptr);
};
