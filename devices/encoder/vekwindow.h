// The window of the HD encoder chassis ("Vek"): the main slot and five
// slots of two HD encoder channels, sent with the block "VekParam". A slot
// has a block only when its card-type byte names an HD encoder card.
#pragma once

#include "devices/encoder/chassispages.h"
#include "devices/encoder/chassiswindow.h"
#include "devices/encoder/vekslot.h"

class QComboBox;

// One channel of a slot page: system, video and audio parameters.
class TVekChannelGroup : public TChassisChannelGroup {
    Q_OBJECT
public:
    TVekChannelGroup(int slot, int channel, QWidget *parent = nullptr);

    // The audio format items follow the node's hardware version.
    void showChannel(const vek::TVekChannelParam &record, const TDevicenode &node);
    vek::ChannelInput input() const;

private:
    QComboBox *m_resolution, *m_gop, *m_audioBitrate, *m_gain, *m_audioFormat;
};

using TVekSlotPage = TChassisSlotPageOf<TVekChannelGroup, &vek::DecodeSlot>;

class TFrmVek : public TChassisWindow {
    Q_OBJECT
public:
    explicit TFrmVek(QWidget *parent = nullptr);
};
