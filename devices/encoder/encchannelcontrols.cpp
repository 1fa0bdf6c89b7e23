/*
 * Moves one SD encoder channel between its stored record and the edits and lists on screen. show()
 * writes a record into the controls, read() collects them as plain texts and list positions
 * without judging them, and restore() puts a single control back after a check has refused its
 * content. The pointers are dereferenced without a null test, so the page must have set them all
 * before the first call.
 */
#include "devices/encoder/encchannelcontrols.h"

#include "devices/encoder/hdencform.h"

#include <QComboBox>
#include <QLineEdit>

using hdform::SelectIndex;
using namespace sdenc;

void EncChannelControls::show(const TEncChannelParam &r) const
{
    system->setText(QString::number(r.SystemBitrate));
    pmt->setText(QString::number(r.PMTPID));
    pcr->setText(QString::number(r.PCRPID));
    vid->setText(QString::number(r.VideoPID));
    aud->setText(QString::number(r.AudioPID));
    SelectIndex(rateMode, r.RateMode);
    SelectIndex(videoInput, r.VideoInput);
    SelectIndex(videoFormat, r.VideoFormat);
    video->setText(QString::number(r.VideoBitrate));
    brightness->setText(QString::number(r.Brightness));
    contrast->setText(QString::number(r.Contrast));
    saturation->setText(QString::number(r.Saturation));
    hue->setText(QString::number(r.Hue));
    SelectIndex(resolution, r.VideoResolution);
    // The stored audio bitrate goes through a lookup to become a list position, unlike the lists
    // around it, whose stored number is the position itself.
    audioBitrate->setCurrentIndex(AudioBitrateIndex(r.AudioBitrate));
    // With the default offset of 1 a stored 3 selects position 2; with an offset of 0 it selects
    // position 3.
    SelectIndex(audioInput, int(r.AudioInput) - audioInputOffset);
    SelectIndex(layer, r.AudioLayer);
    SelectIndex(sampleRate, r.AudioSampleRate);
    SelectIndex(audioMode, r.AudioMode);
    volume->setText(QString::number(r.AudioVolume));
}

ChannelInput EncChannelControls::read() const
{
    ChannelInput in;
    in.systemBitrate = system->text();
    in.pmtPid = pmt->text();
    in.pcrPid = pcr->text();
    in.videoPid = vid->text();
    in.audioPid = aud->text();
    in.videoBitrate = video->text();
    in.brightness = brightness->text();
    in.contrast = contrast->text();
    in.saturation = saturation->text();
    in.hue = hue->text();
    in.audioVolume = volume->text();
    in.audioBitrateText = audioBitrate->currentText();
    in.rateMode = rateMode->currentIndex();
    in.videoInput = videoInput->currentIndex();
    in.videoFormat = videoFormat->currentIndex();
    in.videoResolution = resolution->currentIndex();
    in.audioBitrate = audioBitrate->currentIndex();
    // The check stores the position + 1.
    const int audio = audioInput->currentIndex();
    // With offset 1, position 2 gives 2 here and 3 once the check has added its 1; with offset 3
    // it gives 4, then 5. No selection stays -1, so that the shift can't turn it into a
    // valid-looking code.
    in.audioInput = audio < 0 ? -1 : audio + audioInputOffset - 1;
    in.audioLayer = layer->currentIndex();
    in.audioSampleRate = sampleRate->currentIndex();
    in.audioMode = audioMode->currentIndex();
    return in;
}

void EncChannelControls::restore(EncField field, const TEncChannelParam &r) const
{
    // The text comes from the record passed in, so the caller must hand over the stored record and
    // not the refused input. A field without a case changes nothing.
    switch (field) {
    case EncField::SystemBitrate: system->setText(QString::number(r.SystemBitrate)); break;
    case EncField::PMTPID: pmt->setText(QString::number(r.PMTPID)); break;
    case EncField::PCRPID: pcr->setText(QString::number(r.PCRPID)); break;
    case EncField::VideoPID: vid->setText(QString::number(r.VideoPID)); break;
    case EncField::AudioPID: aud->setText(QString::number(r.AudioPID)); break;
    case EncField::VideoBitrate: video->setText(QString::number(r.VideoBitrate)); break;
    case EncField::AudioBitrate: audioBitrate->setCurrentIndex(AudioBitrateIndex(r.AudioBitrate)); break;
    case EncField::Brightness: brightness->setText(QString::number(r.Brightness)); break;
    case EncField::Contrast: contrast->setText(QString::number(r.Contrast)); break;
    case EncField::Saturation: saturation->setText(QString::number(r.Saturation)); break;
    case EncField::Hue: hue->setText(QString::number(r.Hue)); break;
    case EncField::AudioVolume: volume->setText(QString::number(r.AudioVolume)); break;
    default: break;
    }
}
