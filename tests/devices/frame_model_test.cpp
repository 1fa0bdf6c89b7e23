/*
 * Checks the helpers that turn a device record or typed text into what a device window shows,
 * without creating a window. Node builds the record for the name and status tests; the caption,
 * version and field tests pass plain values. The status and field tests walk a table of cases and
 * print the row's alarm word or text when a comparison fails.
 */
#include "devices/common/framemodel.h"
#include "devices/common/frametexts.h"

#include <gtest/gtest.h>

namespace {

TDevicenode Node(const QString &name, quint8 online, quint64 alarm)
{
    TDevicenode n;
    n.Name = name;
    n.Online = online;
    n.AlarmWord = alarm;
    return n;
}

// With the type word "Encoder", "Enc-0042" loses "Enc" and becomes "Encoder" plus "-0042". "Ab"
// has fewer than three characters, so only the type word is left. A null type word leaves the name
// whole.
TEST(FrameModel, DeviceNameDropsThreeCharactersAfterTheTypeWord)
{
    EXPECT_EQ(DeviceNameValue(Node("Enc-0042", 1, 0), "Encoder"), "Encoder-0042");
    EXPECT_EQ(DeviceNameValue(Node("Ab", 1, 0), "Encoder"), "Encoder");
    EXPECT_EQ(DeviceNameValue(Node("HDEnc-7", 1, 0), QString()), "HDEnc-7");
}

TEST(FrameModel, StatusFollowsOnlineStateAndBothAlarmHalves)
{
    struct Case {
        quint8 online;
        quint64 alarm;
        QString text;
        QColor color;
    };
    // Offline wins over the alarm: online 0 with alarm 5 is still "Stop". The last row sets only
    // bit 32, so a status that looked at the low 32 bits alone would wrongly give "Normal".
    const Case cases[] = {
        {0, 0, "Stop", QColor(255, 0, 0)},
        {0, 5, "Stop", QColor(255, 0, 0)},
        {1, 0, "Normal", QColor(0, 255, 0)},
        {1, 1, "Abnormal", QColor(255, 255, 0)},
        {1, quint64(1) << 32, "Abnormal", QColor(255, 255, 0)},
    };
    for (const Case &c : cases) {
        const DeviceStatus s = StatusOf(Node("x", c.online, c.alarm));
        EXPECT_EQ(DeviceStatusText(s), c.text) << c.alarm;
        EXPECT_EQ(StatusColor(s), c.color) << c.alarm;
    }
}

TEST(FrameModel, CaptionJoinsNameBlankAndIP)
{
    EXPECT_EQ(FrameCaption("Enc-1", "10.0.0.9"), "Enc-1 :IP=10.0.0.9");
}

TEST(FrameModel, VersionGatesCompareTextNotNumbers)
{
    // A null version sorts before every other text. "10.0.0" comes before "2.0.0" because the
    // character 1 sorts before 2, and equal versions are not before each other.
    EXPECT_TRUE(VersionBefore(QString(), "0.0.0"));
    EXPECT_TRUE(VersionBefore("10.0.0", "2.0.0"));
    EXPECT_TRUE(VersionBefore("1.0.4", "1.0.5"));
    EXPECT_FALSE(VersionBefore("2.0.0", "2.0.0"));
    EXPECT_TRUE(VersionFrom("2.1.0", "2.0.0"));
}

TEST(FrameModel, IntegerFieldMessages)
{
    // The last member carries its own trailing space and appears only in range messages; format
    // messages start at the field name.
    const IntegerField f{"PMT PID", 50, 8190, "Channel 3 "};
    struct Case {
        QString text;
        FieldError error;
        QString message;
    };
    // Both bounds belong to the range, and blanks around a number are accepted. An empty text is a
    // format error, not a range error.
    const Case cases[] = {
        {"50", FieldError::None, ""},
        {"8190", FieldError::None, ""},
        {" 77 ", FieldError::None, ""},
        {"49", FieldError::Range, "Channel 3 PMT PID Exceed Value Range:50~8190"},
        {"8191", FieldError::Range, "Channel 3 PMT PID Exceed Value Range:50~8190"},
        {"", FieldError::Format, "PMT PID Param Format Error"},
        {"12a", FieldError::Format, "PMT PID Param Format Error"},
    };
    for (const Case &c : cases) {
        const FieldResult r = CheckIntegerField(c.text, f);
        EXPECT_EQ(r.error, c.error) << c.text.toStdString();
        EXPECT_EQ(r.message, c.message) << c.text.toStdString();
    }
    EXPECT_EQ(ConversionErrorMessage(""), "'' is not a valid integer value");
}

}  // namespace
