// The rules of the device window frame that need no widget: the device name
// value, the status word and colour, the caption, firmware gates and the
// number checks of edit fields with their messages.
#pragma once

#include "core/device/devicenode.h"

#include <QColor>
#include <QString>
#include <optional>

// The header's device name: the type word followed by the node's name from
// its 4th character on; an empty type word shows the name unchanged.
QString DeviceNameValue(const TDevicenode &node, const QString &typeWord);

enum class DeviceStatus { Normal, Abnormal, Stop };
DeviceStatus StatusOf(const TDevicenode &node);
QString DeviceStatusText(DeviceStatus status);
QColor StatusColor(DeviceStatus status);

// "<name> :IP=<ip>".
QString FrameCaption(const QString &name, const QString &ip);

// Firmware gates compare version texts byte by byte; an empty text sorts first.
[[nodiscard]] bool VersionBefore(const QString &version, const QString &gate);
[[nodiscard]] inline bool VersionFrom(const QString &version, const QString &gate) { return !VersionBefore(version, gate); }

// An integer as an edit holds it (surrounding blanks allowed); nullopt when
// the text is not a decimal integer.
[[nodiscard]] std::optional<qint64> ParseEditInteger(const QString &text);

// One edit with a range check. Messages: prefix + caption + " Exceed Value
// Range:" + "min~max", and caption + " Param Format Error".
struct IntegerField {
    QString caption;
    qint64 min = 0;
    qint64 max = 0;
    QString prefix;  // "Channel 1 ", "Slot 2 "... or empty
};

enum class FieldError { None, Range, Format };
struct FieldResult {
    FieldError error = FieldError::None;
    qint64 value = 0;
    QString message;  // empty when the text passed
    [[nodiscard]] bool ok() const { return error == FieldError::None; }
};

QString RangeText(qint64 min, qint64 max);
QString RangeMessage(const IntegerField &field);
QString FormatMessage(const IntegerField &field);
FieldResult CheckIntegerField(const QString &text, const IntegerField &field);

// The toolkit's message for a text that does not convert to a number.
QString ConversionErrorMessage(const QString &text);
