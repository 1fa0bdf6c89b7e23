/*
 * Checks the CAT sheet's item functions directly, with no dialog opened. The encoders and the
 * version function take the typed text by reference and may rewrite it, so the tests look at the
 * text afterwards as well as at the bytes written. A refusal comes back as a verdict with a title
 * and a text, which tests false when the input is accepted. Most tests walk a table whose rows sit
 * on both sides of a limit.
 */
#include "psieditor/catitemeditor.h"

#include "core/messages/mainmessages.h"
#include "psieditor/pmtcattexts.h"
#include "tests/psieditor/support/sinktest.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace psieditor;
using namespace psieditortest;
namespace T = psieditor::pmtcat;

namespace {

class CATItems : public SinkTest {};

// Gives two hex digits per byte, so a row can state its size in bytes while the encoder receives
// text.
QString Hex(int bytes)
{
    QString s;
    for (int i = 0; i < bytes; ++i)
        s += QStringLiteral("5A");
    return s;
}

TEST_F(CATItems, VersionByte)
{
    struct Case {
        const char *in;
        int byte; // -1: refused
        const char *after;
        QString notice;
    };
    // The version sits in bits 1 to 5 and the other bits of 0xC3 stay: 5 becomes 0x0A, and with
    // the kept 0xC1 gives 0xCB. An empty text is not refused: it is replaced by 31 and a notice is
    // returned.
    const std::vector<Case> cases = {
        {"31", 0xFF, "31", {}}, {"5", 0xCB, "5", {}}, {"0", 0xC1, "0", {}},
        {"32", -1, "32", {}},   {"", 0xFF, "31", T::ErrorDataFormat},
    };
    for (const Case &c : cases) {
        psi::TCATSection section;
        section.header.bytes = {0x01, 0xB0, 0x09, 0xFF, 0xFF, 0xC3, 0, 0};
        QString version = QLatin1String(c.in);
        const CATVersionResult r = ApplyCATVersion(version, section);
        EXPECT_EQ(version, QLatin1String(c.after)) << c.in;
        EXPECT_EQ(r.notice, c.notice) << c.in;
        if (c.byte < 0) {
            ASSERT_TRUE(r.refusal) << c.in;
            EXPECT_EQ(r.refusal->text, QStringLiteral("Version Number Exceed ValueRange:0~31!"));
            EXPECT_TRUE(r.refusal->title.isEmpty());
            // A refused version must leave the stored byte as it was.
            EXPECT_EQ(section.header.versionByte(), 0xC3);
        } else {
            EXPECT_FALSE(r.refusal) << c.in;
            EXPECT_EQ(section.header.versionByte(), c.byte) << c.in;
        }
    }
}

TEST_F(CATItems, CADescriptorData)
{
    struct Case {
        const char *name;
        CAFields in;
        int length; // -1: refused
        QString refusal;
    };
    // The length is 4 bytes for the CA system ID and PID plus the data, so 250 data bytes give
    // 254. The limit is on the data: 251 is refused although 255 would still fit a length byte.
    // 1FFF is the largest PID 13 bits can hold.
    const std::vector<Case> cases = {
        {"empty data", {"0B00", "1FFF", ""}, 4, {}},
        {"odd data", {"0B00", "0100", "ABC"}, 6, {}},
        {"250 bytes", {"0B00", "0100", Hex(250)}, 254, {}},
        {"251 bytes", {"0B00", "0100", Hex(251)}, -1, T::CADataLimit},
        {"PID 0x2000", {"0B00", "2000", ""}, -1, T::CAPIDRange},
    };
    for (const Case &c : cases) {
        // The encoder works on a copy because it may pad the data text; the row's own PID is
        // compared after decoding.
        CAFields f = c.in;
        psi::TDescriptorSlot out;
        const PageVerdict v = EncodeCATCA(f, out);
        if (c.length < 0) {
            ASSERT_TRUE(v) << c.name;
            EXPECT_EQ(v->text, c.refusal) << c.name;
            continue;
        }
        ASSERT_FALSE(v) << c.name;
        EXPECT_EQ(out.tag, 9);
        EXPECT_EQ(out.length, c.length) << c.name;
        EXPECT_EQ(DecodeCA(out).pid, c.in.pid) << c.name;
    }
    // An odd count of digits gets a leading zero, not a trailing one: ABC becomes 0ABC, stored as
    // 0A BC after the four ID and PID bytes.
    CAFields odd{"0B00", "0100", "ABC"};
    psi::TDescriptorSlot out;
    ASSERT_FALSE(EncodeCATCA(odd, out));
    EXPECT_EQ(odd.data, QStringLiteral("0ABC"));
    EXPECT_EQ(out.data[4], 0x0A);
    EXPECT_EQ(out.data[5], 0xBC);
}

TEST_F(CATItems, UserDescriptorTagsAndData)
{
    struct Case {
        const char *tag;
        int bytes;
        QString refusal; // empty: accepted
    };
    // Tags one outside and exactly at each end of the two accepted ranges, then the data size: 255
    // bytes fill the length byte, 256 and 0 are refused.
    const std::vector<Case> cases = {
        {"10", 1, T::CATTagRange},        {"40", 1, T::CATTagRange}, {"7F", 1, T::CATTagRange},
        {"FF", 1, T::CATTagRange},        {"11", 1, {}},             {"3F", 1, {}},
        {"80", 1, {}},                    {"FE", 255, {}},           {"FE", 256, T::CATUserDataLimit},
        {"80", 0, T::CanNotBeEmpty},
    };
    for (const Case &c : cases) {
        QString data = Hex(c.bytes);
        psi::TDescriptorSlot out;
        const PageVerdict v = EncodeCATUserDescriptor(QLatin1String(c.tag), data, out);
        if (!c.refusal.isEmpty()) {
            ASSERT_TRUE(v) << c.tag << " " << c.bytes;
            EXPECT_EQ(v->text, c.refusal) << c.tag;
            continue;
        }
        ASSERT_FALSE(v) << c.tag;
        EXPECT_EQ(out.tag, QString::fromLatin1(c.tag).toInt(nullptr, 16));
        EXPECT_EQ(out.length, c.bytes);
    }
    // The rows compare with the constant itself, so its wording is pinned here once.
    EXPECT_EQ(T::CATTagRange, QStringLiteral("Descriptor Tag Exceed ValueRange 0x11~0x3F,0x80~0xFE"));
    QString empty;
    psi::TDescriptorSlot out;
    const PageVerdict v = EncodeCATUserDescriptor(QStringLiteral("80"), empty, out);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->title, QStringLiteral("Private Data"));
    EXPECT_EQ(v->dialogType, 1);
}

TEST_F(CATItems, SectionRoom)
{
    struct Case {
        const char *operation;
        bool user;
        int length, oldSize, newSize;
        QString refusal;
    };
    const QString ca = QStringLiteral("Exceed Length Limit 1024\r\nCan not Add Data!");
    // In these rows the new length is length - oldSize + newSize, and 1021 is the most accepted:
    // 1019 - 16 + 18 = 1021 passes, 1020 - 16 + 18 = 1022 does not. With the 3 bytes a section
    // length leaves out, 1021 makes the 1024 of the message. The texts differ in spacing and in
    // the final mark by kind and operation, so they are spelled out.
    const std::vector<Case> cases = {
        {"Add", false, 1000, 0, 21, {}},
        {"Add", false, 1000, 0, 22, ca},
        {"Modify", false, 1019, 16, 18, {}},
        {"Modify", false, 1020, 16, 18, ca},
        {"Add", true, 1020, 0, 3, QStringLiteral("Exceed LengthLimit 1024\r\nCan not Add Data!")},
        {"Modify", true, 1021, 3, 4, QStringLiteral("Exceed LengthLimit 1024\r\nCan not Add Data")},
    };
    for (const Case &c : cases) {
        const PageVerdict v = CheckCATRoom(QLatin1String(c.operation), c.user, c.length, c.oldSize, c.newSize);
        if (c.refusal.isEmpty()) {
            EXPECT_FALSE(v) << c.operation << c.length;
            continue;
        }
        ASSERT_TRUE(v) << c.operation << c.length;
        EXPECT_EQ(v->title, QStringLiteral("CAT"));
        EXPECT_EQ(v->text, c.refusal);
    }
}

TEST_F(CATItems, CAIdsInUseByTheScrambler)
{
    psi::TDescriptorSlot d{9, 4, {0x0B, 0x00, 0x01, 0x00}};
    std::array<uint8_t, psi::TScrParam::Size> bytes{};
    bytes[34] = 0x00; // channel 1 CA system id 0x0B00 (high half of SuperCASID)
    bytes[35] = 0x0B;
    const psi::CADeviceRecord scr = psi::TScrParam(std::span<const uint8_t>(bytes));
    const qint32 locked = psi::ScrSubTypeLocked;
    const qint32 other = 3;
    // The IDs are locked only in this first call; each later one changes a single argument
    // (channel mask, subtype or record) and that alone makes them editable.
    EXPECT_FALSE(CATCAIdsEditable(QStringLiteral("Scr"), d, &scr, 0x01, locked));
    EXPECT_TRUE(CATCAIdsEditable(QStringLiteral("Scr"), d, &scr, 0x02, locked)); // channel 1 disabled
    EXPECT_TRUE(CATCAIdsEditable(QStringLiteral("Scr"), d, &scr, 0x01, other));
    EXPECT_TRUE(CATCAIdsEditable(QStringLiteral("Scr"), d, nullptr, 0x01, locked));
}

} // namespace
