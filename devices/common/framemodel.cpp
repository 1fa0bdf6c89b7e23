/*
 * Turns a device record and the texts of edit fields into the strings, colours and verdicts a
 * device window shows. A status goes from StatusOf to the text and colour functions; an edit's
 * text goes through ParseEditInteger to CheckIntegerField, which adds the message. Nothing is kept
 * between calls, so they can come in any order.
 */
#include "devices/common/framemodel.h"

#include "core/operations/initialloads.h"
#include "devices/common/frametexts.h"

QString DeviceNameValue(const TDevicenode &node, const QString &typeWord)
{
    if (typeWord.isEmpty())
        return node.Name;
    // Type word "Mux" and name "abc-01" give "Mux-01"; a name of three characters or fewer leaves
    // the type word alone.
    return typeWord + node.Name.mid(3);
}

DeviceStatus StatusOf(const TDevicenode &node)
{
    // Tested before the alarms, so an offline device shows Stop whatever alarm bits its record
    // holds.
    if (node.Online == 0)
        return DeviceStatus::Stop;
    const quint32 low = quint32(node.AlarmWord & 0xFFFFFFFFu);
    const quint32 high = quint32(node.AlarmWord >> 32);
    return (low == 0 && high == 0) ? DeviceStatus::Normal : DeviceStatus::Abnormal;
}

QString DeviceStatusText(DeviceStatus status)
{
    switch (status) {
    case DeviceStatus::Normal:
        return FrameTexts::Normal;
    case DeviceStatus::Abnormal:
        return FrameTexts::Abnormal;
    case DeviceStatus::Stop:
        break;
    }
    return FrameTexts::Stop;
}

QColor StatusColor(DeviceStatus status)
{
    switch (status) {
    case DeviceStatus::Normal:
        return QColor(0, 255, 0);
    case DeviceStatus::Abnormal:
        return QColor(255, 255, 0);
    case DeviceStatus::Stop:
        break;
    }
    return QColor(255, 0, 0);
}

QString FrameCaption(const QString &name, const QString &ip)
{
    return name + QLatin1Char(' ') + FrameTexts::CaptionIP + ip;
}

bool VersionBefore(const QString &version, const QString &gate) { return CompareVersion(version, gate) < 0; }

std::optional<qint64> ParseEditInteger(const QString &text)
{
    bool ok = false;
    // An empty text, trailing letters and a number beyond 64 bits all clear `ok`: " 12 " gives 12,
    // "0x10" gives nullopt.
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

QString RangeText(qint64 min, qint64 max)
{
    return QString::number(min) + FrameTexts::RangeSeparator + QString::number(max);
}

QString RangeMessage(const IntegerField &field)
{
    return field.prefix + field.caption + FrameTexts::ExceedValueRange + RangeText(field.min, field.max);
}

QString FormatMessage(const IntegerField &field) { return field.caption + FrameTexts::ParamFormatError; }

FieldResult CheckIntegerField(const QString &text, const IntegerField &field)
{
    FieldResult result;
    const std::optional<qint64> value = ParseEditInteger(text);
    if (!value) {
        result.error = FieldError::Format;
        result.message = FormatMessage(field);
        return result;
    }
    // Stored before the range test, so a Range refusal still carries the number; after a Format
    // refusal it stays 0.
    result.value = *value;
    if (*value < field.min || *value > field.max) {
        result.error = FieldError::Range;
        result.message = RangeMessage(field);
    }
    return result;
}

QString ConversionErrorMessage(const QString &text) { return FrameTexts::NotValidInteger.arg(text); }
