// The controls of one SD encoder channel that the stand-alone SD encoder's
// window and the channel pages of the IP encoders share, bound to a
// TEncChannelParam: shown from it, read back as ChannelInput, and set back
// from it after a failed check. Each page makes and lays out its own.
#pragma once

#include "devices/encoder/sdencoderchannel.h"

class QComboBox;
class QLineEdit;

struct EncChannelControls {
    QLineEdit *system = nullptr, *pmt = nullptr, *pcr = nullptr, *vid = nullptr, *aud = nullptr, *video = nullptr,
              *brightness = nullptr, *contrast = nullptr, *saturation = nullptr, *hue = nullptr, *volume = nullptr;
    QComboBox *rateMode = nullptr, *videoInput = nullptr, *videoFormat = nullptr, *resolution = nullptr,
              *audioInput = nullptr, *audioBitrate = nullptr, *sampleRate = nullptr, *layer = nullptr,
              *audioMode = nullptr;
    // The record stores the audio input's list position + this.
    int audioInputOffset = 1;

    // A value outside a list shows no selection.
    void show(const sdenc::TEncChannelParam &record) const;
    sdenc::ChannelInput read() const;
    // The system, PID and bitrate controls; other fields are the page's own.
    void restore(sdenc::EncField field, const sdenc::TEncChannelParam &record) const;
};
