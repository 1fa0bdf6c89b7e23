/*
 * Translates between the modulator block's fields and the texts and list positions a page shows,
 * and packs the encoder and modulator blocks into operation arguments. ModViewOf turns a held
 * block into display values, and StoreModParams turns the controls back into a block, changing the
 * caller's copy only if every text converts. Both pick their layout from the hardware version and
 * must be given the same one, since the two layouts number the mod type differently. Nothing is
 * kept between calls.
 */
#include "devices/muxscr/muxscrencmod.h"

#include "devices/common/framemodel.h"
#include "devices/common/frametexts.h"
#include "devices/encoder/sdencoderchannel.h"
#include "devices/muxscr/muxscrparamstexts.h"
#include "devices/scrambler/qamtexts.h"

#include <cmath>

namespace muxscr {

namespace {

namespace T = MuxScrPageTexts;
namespace Q = QamTexts;

// Only the first failure writes `error`, so a run of calls reports the earliest bad field and the
// caller tests once at the end.
std::optional<double> Decimal(const QString &text, QString &error)
{
    const auto v = qam::ParseDecimal(text.trimmed());
    if (!v && error.isEmpty())
        error = T::NotValidFloat.arg(text);
    return v;
}

std::optional<qint64> Integer(const QString &text, QString &error)
{
    const auto v = ParseEditInteger(text);
    if (!v && error.isEmpty())
        error = FrameTexts::NotValidInteger.arg(text);
    return v;
}

// Negatives are raised to 0 first, because the cast would wrap them: -1 would become 4294967295.
quint32 Rounded(double v) { return quint32(std::llround(std::max(0.0, v))); }

}  // namespace

std::optional<int> EncoderTabs(quint32 capability)
{
    const int n = int(capability & 0xF);
    if (n == 4 || n == 6 || n == 8)
        return n;
    return std::nullopt;
}

bool PictureControlsShown(quint32 capability) { return (capability & 0x8000) == 0; }

OperationArgs OneEncParamArgs(const QByteArray &encoderBlock, int channel)
{
    return sdenc::ChannelApplyArgs(T::SetMuxScrOneEncParam, encoderBlock, channel);
}

OperationArgs AllEncParamArgs(const QByteArray &encoderBlock)
{
    return sdenc::ChannelApplyArgs(T::SetMuxScrEncParam, encoderBlock, std::nullopt);
}

OperationArgs QamParamArgs(const QByteArray &modBlock)
{
    OperationArgs a;
    a.operation = T::SetMuxScrQamParam;
    a.data[1] = modBlock;
    return a;
}

QString ModCodeToText(int code) { return qam::QAMChoiceName(code, 0); }

// Searches the names ModCodeToText gives, so the two directions cannot drift apart. An unknown
// text is indistinguishable from code 0, which is why StoreModParams skips the call for an empty
// text.
quint16 ModTextToCode(const QString &text)
{
    const QString trimmed = text.trimmed();
    for (int code = 0; code <= 3; ++code)
        if (ModCodeToText(code) == trimmed)
            return quint16(code);
    return 0;
}

bool NewModLayout(const QString &hardwareVersion) { return VersionFrom(hardwareVersion, T::ModLayoutHardware); }

ModView ModViewOf(const qam::TQamParam &p, const QString &hardwareVersion)
{
    ModView v;
    v.annexControls = NewModLayout(hardwareVersion);
    if (v.annexControls) {
        v.modTypeItems = T::NewModTypeItems;
        // The stored code counts from 1 and the list from 0, so code 0 becomes -1, no selection.
        // StoreModParams adds the 1 back.
        v.modType = int(p.ModType) - 1;
        v.rollOff = p.RollOff;
        v.interleaver = p.Interleaver;
    } else {
        // The items depend on the inputs the block reports, so a position is not a code: with only
        // the second input present, "ASI2" (code 2) sits at position 1. The selection is therefore
        // found by name.
        v.modTypeItems << Q::Singltone;
        if (p.InputASI1 == 1)
            v.modTypeItems << Q::ASI1;
        if (p.InputASI2 == 1)
            v.modTypeItems << Q::ASI2;
        v.modType = int(v.modTypeItems.indexOf(ModCodeToText(p.ModType)));
    }
    // The list names the held frequency or nothing, whichever layout shows.
    v.fixedIF = int(Q::FixedIFItems.indexOf(QString::number(p.IFFrequency)));
    v.ifFrequency = QString::number(p.IFFrequency);
    if (p.IFMode == 1) {
        v.ifLayout = IFLayout::FixedList;
        // ifLevelEnabled stays false here: the level is a fixed text, and StoreModParams writes no
        // level in mode 1.
        v.ifLevel = Q::FixedIFLevel;
        v.ifFrequencyEnabled = true;
    } else {
        // Mode 0, and a mode without a layout of its own: the held values,
        // not what an earlier show left, and editable only in mode 0.
        v.ifLayout = IFLayout::FreeEdit;
        v.ifLevel = qam::TenthsText(p.IFLevel);
        v.ifFrequencyEnabled = v.ifLevelEnabled = p.IFMode == 0;
    }
    v.rfFrequency = qam::TenthsText(p.RFFrequency);
    v.rfLevel = qam::TenthsText(p.RFLevel);
    v.symbolRate = QString::number(p.SymbolRate);
    v.qamMode = qam::QAMModeIndex(p.QAMOrder);
    return v;
}

bool IFShownFromHeld(quint16 shownMode, const qam::TQamParam &held)
{
    // With mode 0 shown and held the answer is false and typed IF values stay; with mode 2 shown
    // and held it is true.
    return held.IFMode != shownMode || (held.IFMode != 0 && held.IFMode != 1);
}

std::optional<QString> StoreModParams(const ModControls &c, const QString &hardwareVersion, qam::TQamParam &p)
{
    QString error;
    // Edits collect in a copy, while `p` goes on supplying the held IF mode that decides which IF
    // controls are read.
    qam::TQamParam n = p;
    if (NewModLayout(hardwareVersion)) {
        if (c.modType >= 0)
            n.ModType = quint16(c.modType + 1);
        if (c.rollOff >= 0)
            n.RollOff = quint16(c.rollOff);
        if (c.interleaver >= 0)
            n.Interleaver = quint16(c.interleaver);
    } else if (!c.modTypeText.trimmed().isEmpty()) {
        // A list without a selection (a stored code it has no item for)
        // keeps the stored code.
        n.ModType = ModTextToCode(c.modTypeText);
    }
    n.QAMOrder = qam::QAMOrderOfMode(c.qamMode, p.QAMOrder);
    if (const auto rate = Decimal(c.symbolRate, error))
        n.SymbolRate = quint16(Rounded(*rate));
    if (p.IFMode == 0) {
        // Levels are held in tenths: "110.5" becomes 1105. Rounding matters because the product
        // can land just below the whole number, where a plain cast would lose a tenth.
        if (const auto level = Decimal(c.ifLevel, error))
            n.IFLevel = Rounded(*level * 10.0);
        if (const auto frequency = Integer(c.ifFrequency, error))
            n.IFFrequency = quint32(*frequency);
    } else if (p.IFMode == 1 && !c.fixedIFText.isEmpty()) {
        // No selection: a stored frequency the list does not name stays.
        if (const auto frequency = Integer(c.fixedIFText, error))
            n.IFFrequency = quint32(*frequency);
    }
    if (const auto rf = Decimal(c.rfFrequency, error))
        n.RFFrequency = Rounded(*rf * 10.0);
    if (const auto level = Decimal(c.rfLevel, error))
        n.RFLevel = Rounded(*level * 10.0);
    if (!error.isEmpty())
        return error;
    p = n;
    return std::nullopt;
}

qam::EditCheck CheckModEdit(qam::QamEdit edit, const QString &text)
{
    qam::EditCheck check = qam::CheckQamEdit(edit, text);
    // Only the restore flag is forced; the messages of the general check stay as they are.
    if (edit == qam::QamEdit::IFFrequency && !qam::ParseDecimal(text))
        check.restore = true;
    return check;
}

}  // namespace muxscr
