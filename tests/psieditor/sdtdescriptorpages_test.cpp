/*
 * Tests the SDT descriptor codecs, the mosaic cell functions and the widget pages built on them.
 * An encoder turns fields or grid cells into a descriptor slot and returns a verdict: empty means
 * accepted, otherwise it holds the refusal and the route by which the user learns of it. Decoders
 * go the other way, and many tests run both to show that nothing is lost. The fixture installs a
 * recording main window sink, since some refusals are shown there before the encoder returns. The
 * page tests at the end need a widget application and are skipped without one.
 */
#include "psieditor/mosaiccells.h"
#include "psieditor/sdtdescriptorcodecs.h"
#include "psieditor/sdtdescriptorpages.h"
#include "psieditor/sdttexts.h"

#include "core/messages/mainmessages.h"
#include "psi/psimessages.h"

#include "tests/psieditor/support/widgetapp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QLineEdit>

#include <functional>
#include <memory>
#include <vector>

using namespace psieditor;
using Bytes = std::vector<int>;

namespace {

// Keeps each whole request, so tests can check title, text and dialog type, and how many boxes
// appeared. It answers Ok at once, so no test waits for a user.
struct Sink : MainWindowSink {
    std::vector<TMessageBoxRequest> boxes;
    int showMessageBox(const TMessageBoxRequest &r) override
    {
        boxes.push_back(r);
        return ResultOk;
    }
    void showProgress(const TProgressReport &) override {}
    void refreshNode(TDevicenode *) override {}
    void addLogRecord(const LogRecordVariant &, quint8) override {}
};

// Hooks both message channels for the length of one test. psiSink writes to psiMessages through
// this, so it is declared after the list: members are built in order and destroyed in reverse, and
// the list outlives the hook.
class SdtCodec : public ::testing::Test {
protected:
    void SetUp() override { SetMainWindowSink(&sink); }
    void TearDown() override { SetMainWindowSink(nullptr); }
    Sink sink;
    std::vector<psi::Message> psiMessages;
    psi::ScopedMessageSink psiSink{[this](const psi::Message &m) { psiMessages.push_back(m); }};
};

// Copies just the d.length bytes in use, so whatever lies behind them in the fixed array does not
// affect a comparison.
Bytes Data(const psi::TDescriptorSlot &d)
{
    Bytes b;
    for (int i = 0; i < d.length; ++i)
        b.push_back(d.data[static_cast<std::size_t>(i)]);
    return b;
}

// The length is taken from the data and narrowed to one byte, so callers must pass at most 255
// values: 256 would give a length of 0.
psi::TDescriptorSlot Slot(uint8_t tag, const Bytes &data)
{
    psi::TDescriptorSlot d;
    d.tag = tag;
    d.length = static_cast<uint8_t>(data.size());
    for (std::size_t i = 0; i < data.size(); ++i)
        d.data[i] = static_cast<uint8_t>(data[i]);
    return d;
}

// Gives an empty string both for an accepted verdict and for one on another route. Comparing with
// a refusal text therefore checks the route together with the wording.
QString LocalText(const PageVerdict &v) { return v && v->route == EditorMessage::Route::LocalBox ? v->text : QString(); }

} // namespace

// ---- Service descriptor -----------------------------------------------------

TEST_F(SdtCodec, ServiceDescriptorTypesAndNames)
{
    struct Case {
        int item;
        int type;
    };
    // The list position is not the service type: item 8 stands for 0x0A and item 13 for 0x10. No
    // selection (-1) and item 11 both encode as 0x0E.
    for (const Case &c : {Case{0, 0x01}, Case{8, 0x0A}, Case{13, 0x10}, Case{-1, 0x0E}, Case{11, 0x0E}}) {
        psi::TDescriptorSlot d;
        ASSERT_FALSE(sdt::EncodeServiceDescriptor({c.item, QStringLiteral("P1"), QStringLiteral("News")}, d));
        EXPECT_EQ(d.tag, 0x48);
        EXPECT_EQ(d.length, 9);
        // One type byte, then each text behind its own length: 2 for "P1" and 4 for "News", which
        // gives 1 + 1 + 2 + 1 + 4 = 9 bytes.
        EXPECT_EQ(Data(d), (Bytes{c.type, 0x02, 0x50, 0x31, 0x04, 0x4E, 0x65, 0x77, 0x73})) << c.item;
    }
    const auto back = sdt::DecodeServiceDescriptor(Slot(0x48, {0x10, 0x02, 0x50, 0x31, 0x04, 0x4E, 0x65, 0x77, 0x73}));
    EXPECT_EQ(back.typeItem, 13);
    EXPECT_EQ(back.provider, QStringLiteral("P1"));
    EXPECT_EQ(back.name, QStringLiteral("News"));
    // A stored type without an entry in the list decodes to -1, no selection, and not to a
    // neighbouring item.
    EXPECT_EQ(sdt::DecodeServiceDescriptor(Slot(0x48, {0x09, 0, 0})).typeItem, -1);
}

TEST_F(SdtCodec, ServiceDescriptorDecodeStopsAtLength)
{
    // Name length claims 200 bytes, only 2 present.
    const auto f = sdt::DecodeServiceDescriptor(Slot(0x48, {0x01, 0x00, 200, 0x41, 0x42}));
    EXPECT_EQ(f.name, QStringLiteral("AB"));
}

// ---- Generic descriptor ------------------------------------------------------

TEST_F(SdtCodec, GenericTagRange)
{
    const QString rangeText = QStringLiteral("Descriptor Tag Exceed Value Range 0x11~0x3F,0x80~0xFE");
    struct Case {
        const char *tag;
        bool accepted;
    };
    // Takes both ends of the two ranges and the values just outside them, with an empty tag and
    // "0" as further refusals.
    for (const Case &c : {Case{"10", false}, Case{"FF", false}, Case{"", false}, Case{"0", false}, Case{"11", true},
                          Case{"3F", true}, Case{"40", false}, Case{"80", true}, Case{"FE", true}}) {
        psi::TDescriptorSlot d;
        const PageVerdict v = sdt::EncodeGeneric({QLatin1String(c.tag), QStringLiteral("0ABC")}, d);
        if (c.accepted) {
            EXPECT_FALSE(v) << c.tag;
            EXPECT_EQ(d.tag, QString::fromLatin1(c.tag).toInt(nullptr, 16));
            // "0ABC" is read as pairs of hex digits, giving the two bytes 0A and BC.
            EXPECT_EQ(Data(d), (Bytes{0x0A, 0xBC}));
        } else {
            EXPECT_EQ(LocalText(v), rangeText) << c.tag;
        }
    }
}

TEST_F(SdtCodec, GenericDataRefusals)
{
    // The blanks around the text go first, then an odd number of digits gets a leading zero. ABC
    // thus keeps its value as 0ABC instead of turning into AB C0.
    EXPECT_EQ(sdt::PadOddHex(QStringLiteral(" ABC ")), QStringLiteral("0ABC"));
    EXPECT_EQ(sdt::PadOddHex(QStringLiteral("ABCD")), QStringLiteral("ABCD"));

    psi::TDescriptorSlot d;
    PageVerdict v = sdt::EncodeGeneric({QStringLiteral("80"), QStringLiteral("  ")}, d);
    ASSERT_TRUE(v);
    // AlreadyShown tells the caller that the user has seen the message, so showing the verdict
    // again would repeat it. The box itself has to be looked for in the sink.
    EXPECT_EQ(v->route, EditorMessage::Route::AlreadyShown);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].Title, QStringLiteral("Private Data"));
    EXPECT_EQ(sink.boxes[0].Text, QStringLiteral("Can not Be Empty!"));
    EXPECT_EQ(sink.boxes[0].DialogType, 1);

    // The limit counts hex digits, two to a byte: 512 digits are 256 bytes, one more than the
    // length byte can express, while 510 digits are exactly 255.
    EXPECT_EQ(LocalText(sdt::EncodeGeneric({QStringLiteral("80"), QString(512, QLatin1Char('A'))}, d)),
              QStringLiteral("Private Data Exceed LengthLimit:510"));
    EXPECT_FALSE(sdt::EncodeGeneric({QStringLiteral("80"), QString(510, QLatin1Char('A'))}, d));
    EXPECT_EQ(d.length, 255);

    sink.boxes.clear();
    v = sdt::EncodeGeneric({QStringLiteral("80"), QStringLiteral("01ZZ")}, d);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->route, EditorMessage::Route::AlreadyShown);
    ASSERT_EQ(sink.boxes.size(), 1u);
    // The message names the pair that failed, not the whole text: 01 is readable, ZZ is not.
    EXPECT_EQ(sink.boxes[0].Text, QStringLiteral("Invalid Hex String:ZZ"));
}

TEST_F(SdtCodec, GenericRoundTrip)
{
    const auto f = sdt::DecodeGeneric(Slot(0x83, {0x01, 0xAB, 0xFF}));
    EXPECT_EQ(f.tag, QStringLiteral("83"));
    EXPECT_EQ(f.data, QStringLiteral("01ABFF"));
    psi::TDescriptorSlot d;
    ASSERT_FALSE(sdt::EncodeGeneric(f, d));
    EXPECT_EQ(d, Slot(0x83, {0x01, 0xAB, 0xFF}));
}

// ---- Grid pages ------------------------------------------------------------

TEST_F(SdtCodec, MultilingualEncodeAndRefusals)
{
    TableGridCells grid(4, 3);
    // Row 0 is the heading, so data starts at row 1. The columns are the row number, language,
    // name and provider.
    grid.setRow(1, {QStringLiteral("1"), QStringLiteral("eng"), QStringLiteral("News"), QStringLiteral("P")});
    grid.setRow(2, {QStringLiteral("2"), QStringLiteral("en"), QStringLiteral("Nachr"), QString()});
    psi::TDescriptorSlot d;
    // The refusal names the grid row at fault. Row 1 is valid, so it is the two-letter code in row
    // 2 that is reported.
    EXPECT_EQ(LocalText(sdt::EncodeMultilingual(grid, d)), QStringLiteral("NO. 2 Row LanguageCode Length Must Be 3!"));

    // Two rows are the heading and one data row, so this drops the faulty second entry.
    grid.setRowCount(2);
    ASSERT_FALSE(sdt::EncodeMultilingual(grid, d));
    EXPECT_EQ(d.tag, 0x5D);
    // The provider in the last column is written before the name: language, 1, "P", 4, "News". The
    // columns are therefore not in wire order.
    EXPECT_EQ(Data(d), (Bytes{'e', 'n', 'g', 1, 'P', 4, 'N', 'e', 'w', 's'}));

    TableGridCells back(4, 2);
    sdt::DecodeMultilingual(d, back);
    EXPECT_EQ(back.row(1), grid.row(1));

    TableGridCells empty(4, 2);
    // A row that holds just its number counts as empty. It is skipped without a refusal, and the
    // result is a descriptor of length 0.
    empty.setCell(0, 1, QStringLiteral("1"));
    ASSERT_FALSE(sdt::EncodeMultilingual(empty, d));
    EXPECT_EQ(d.length, 0);

    // Names that together pass 255 bytes.
    TableGridCells big(4, 3);
    // An entry takes 3 bytes of language, two length bytes and its texts: 125 for the first row
    // and 135 for the second. Each fits alone, but the total of 260 does not.
    big.setRow(1, {QStringLiteral("1"), QStringLiteral("eng"), QString(120, QLatin1Char('a')), QString()});
    big.setRow(2, {QStringLiteral("2"), QStringLiteral("fre"), QString(130, QLatin1Char('b')), QString()});
    EXPECT_EQ(LocalText(sdt::EncodeMultilingual(big, d)), QStringLiteral("Data Exceed Length Limit:255!"));
}

TEST_F(SdtCodec, NVODAndCAIDGrids)
{
    // An entry is three 16-bit ids, 6 bytes, so 42 entries fill 252 bytes and one more would need
    // 258. The 43rd grid row is the heading.
    TableGridCells nvod(4, 43);
    for (int r = 1; r <= 42; ++r)
        nvod.setRow(r, {QString::number(r), QString::number(r, 16), QStringLiteral("1"), QString::number(0x100 + r, 16)});
    psi::TDescriptorSlot d;
    ASSERT_FALSE(sdt::EncodeNVOD(nvod, d));
    EXPECT_EQ(d.tag, 0x4B);
    EXPECT_EQ(d.length, 252);
    EXPECT_EQ((Bytes{d.data[0], d.data[1], d.data[2], d.data[3], d.data[4], d.data[5]}),
              (Bytes{0x00, 0x01, 0x00, 0x01, 0x01, 0x01}));
    // The grid starts with a single data row, so the decoder has to grow it to the 42 stored
    // entries.
    TableGridCells back(4, 2);
    sdt::DecodeNVOD(d, back);
    EXPECT_EQ(back.rowCount(), 43);
    // Ids come back as four upper-case hex digits whatever was typed: row 42 was entered as "2a"
    // and is shown as "002A".
    EXPECT_EQ(back.row(42), (QStringList{"42", "002A", "0001", "012A"}));

    // A repeated service id is refused by the grid check (through the main window).
    nvod.setCell(3, 2, nvod.cell(3, 1));
    const PageVerdict v = sdt::EncodeNVOD(nvod, d);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->route, EditorMessage::Route::AlreadyShown);
    EXPECT_FALSE(sink.boxes.empty());

    // A CA system id takes 2 bytes: 127 rows give 254, and a further one would need 256.
    TableGridCells caid(2, 128);
    for (int r = 1; r <= 127; ++r)
        caid.setRow(r, {QString::number(r), QString::number(0x0600 + r, 16)});
    ASSERT_FALSE(sdt::EncodeCAID(caid, d));
    EXPECT_EQ(d.tag, 0x53);
    EXPECT_EQ(d.length, 254);
    EXPECT_EQ(d.data[0], 0x06);
    EXPECT_EQ(d.data[1], 0x01);

    TableGridCells emptyCaid(2, 2);
    emptyCaid.setCell(0, 1, QStringLiteral("1"));
    ASSERT_FALSE(sdt::EncodeCAID(emptyCaid, d));
    EXPECT_EQ(d.length, 0);
}

// An id cell is written exactly as shown or refused: more than four digits
// or a text that is not hexadecimal is a row that cannot be read, never the
// last four digits and never FF FF.
TEST_F(SdtCodec, IdCellsAreWrittenAsShownOrRefused)
{
    struct Case {
        const char *name;
        bool nvod;
        QString cell;
        QString refusal; // empty: passes
        Bytes data;
    };
    const QString rowError = QStringLiteral("NO. 1 Row Error Data Format!");
    const std::vector<Case> cases{
        {"NVOD four digits", true, QStringLiteral("ABCD"), {}, {0x00, 0x01, 0xAB, 0xCD, 0x00, 0x03}},
        {"NVOD short", true, QStringLiteral("2"), {}, {0x00, 0x01, 0x00, 0x02, 0x00, 0x03}},
        {"NVOD five digits", true, QStringLiteral("12345"), rowError, {}},
        {"NVOD not hex", true, QStringLiteral("12x3"), rowError, {}},
        {"CA four digits", false, QStringLiteral("0B00"), {}, {0x0B, 0x00}},
        {"CA five digits", false, QStringLiteral("12345"), rowError, {}},
        {"CA not hex", false, QStringLiteral("12x3"), rowError, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sink.boxes.clear();
        psi::TDescriptorSlot d;
        PageVerdict v;
        if (c.nvod) {
            TableGridCells grid(4, 2);
            // The neighbouring cells are valid, so a refusal can come from the cell under test
            // alone.
            grid.setRow(1, {QStringLiteral("1"), QStringLiteral("1"), c.cell, QStringLiteral("3")});
            v = sdt::EncodeNVOD(grid, d);
        } else {
            TableGridCells grid(2, 2);
            grid.setRow(1, {QStringLiteral("1"), c.cell});
            v = sdt::EncodeCAID(grid, d);
        }
        if (c.refusal.isEmpty()) {
            ASSERT_FALSE(v);
            EXPECT_EQ(Data(d), c.data);
        } else {
            EXPECT_EQ(LocalText(v), c.refusal);
        }
        // A bad id must not also trigger the hex routine's own box, or the user would see two
        // messages for one mistake.
        EXPECT_TRUE(sink.boxes.empty()); // one message: the row's
    }
}

// A hex field of a page whose text is not hexadecimal (pasted: typed keys
// are filtered) is reported once by the hex routine and OK ends: nothing is
// written as the low bytes of -1.
TEST_F(SdtCodec, BadHexInAPageFieldEndsOk)
{
    const QString bad = QStringLiteral("1x");
    // A complete mobile roaming linkage that would be accepted as it stands. Each linkage case
    // spoils one field of a copy, so the box it causes belongs to that field.
    sdt::LinkageFields roaming;
    roaming.transportStreamId = roaming.originalNetworkId = roaming.serviceId = QStringLiteral("1");
    roaming.linkItem = sdt::LinkItemMobileRoaming;
    roaming.roamingItem = 1;
    roaming.networkId = roaming.initialServiceId = QStringLiteral("2");
    struct Case {
        const char *name;
        std::function<PageVerdict(psi::TDescriptorSlot &)> encode;
    };
    // Turns a change to the fields into an encoder call. The returned function captures by value,
    // as it runs after this helper has returned, and it starts from a fresh copy of the base on
    // each call.
    const auto linkage = [&](auto change) {
        return [=](psi::TDescriptorSlot &d) {
            sdt::LinkageFields f = roaming;
            change(f);
            return sdt::EncodeLinkage(f, d);
        };
    };
    const std::vector<Case> cases{
        {"linkage TS id", linkage([&](sdt::LinkageFields &f) { f.transportStreamId = bad; })},
        {"linkage service id", linkage([&](sdt::LinkageFields &f) { f.serviceId = bad; })},
        {"linkage network id", linkage([&](sdt::LinkageFields &f) { f.networkId = bad; })},
        {"linkage initial service", linkage([&](sdt::LinkageFields &f) { f.initialServiceId = bad; })},
        {"linkage user type", linkage([&](sdt::LinkageFields &f) {
             // The typed link type counts only with the user-defined item. With the roaming item
             // the type byte is 8 whatever this field holds.
             f.linkItem = sdt::LinkItemUserDefined;
             f.userLinkType = bad;
         })},
        {"linkage private data", linkage([&](sdt::LinkageFields &f) { f.privateData = QStringLiteral("AB1x"); })},
        {"telephone connection", [&](psi::TDescriptorSlot &d) {
             sdt::TelephoneFields f;
             f.connectionType = bad;
             return sdt::EncodeTelephone(f, d);
         }},
        {"data broadcast id", [&](psi::TDescriptorSlot &d) {
             return sdt::EncodeDataBroadcast({bad, QStringLiteral("1"), QString(), QStringLiteral("eng"), QString()},
                                             d);
         }},
        {"private data specifier", [&](psi::TDescriptorSlot &d) { return sdt::EncodePrivateDataSpecifier(bad, d); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sink.boxes.clear();
        psi::TDescriptorSlot d;
        const PageVerdict v = c.encode(d);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->route, EditorMessage::Route::AlreadyShown);
        // Exactly one box: encoding stops at the first unreadable field and does not go on to
        // report others.
        ASSERT_EQ(sink.boxes.size(), 1u);
        EXPECT_TRUE(sink.boxes[0].Text.startsWith(QStringLiteral("Invalid Hex String:")));
    }
}

// ---- Linkage -------------------------------------------------------------------

TEST_F(SdtCodec, LinkageLayouts)
{
    struct Case {
        int linkItem, roamingItem, originItem;
        const char *privateData;
        Bytes expected;
    };
    // Three ids of two bytes and the link type come first. Type 8 adds a byte with the hand-over
    // type in the high four bits and the origin in the lowest: roaming item 1 with origin 0 is
    // 0x10, with origin 1 it is 0x11. The network id follows, and with origin 0 the initial
    // service id as well. Private data comes last, so the first case ends in AB.
    const Case cases[] = {
        {8, 1, 0, "AB", {0, 1, 0, 2, 0, 3, 8, 0x10, 0x00, 0x04, 0x00, 0x05, 0xAB}},
        {8, 1, 1, "", {0, 1, 0, 2, 0, 3, 8, 0x11, 0x00, 0x04}},
        {8, 3, 0, "", {0, 1, 0, 2, 0, 3, 8, 0x30, 0x00, 0x04, 0x00, 0x05}},
        {2, 1, 0, "", {0, 1, 0, 2, 0, 3, 2}},
        {5, 1, 0, "0102", {0, 1, 0, 2, 0, 3, 5, 1, 2}},
    };
    for (const Case &c : cases) {
        sdt::LinkageFields f;
        f.transportStreamId = QStringLiteral("1");
        f.originalNetworkId = QStringLiteral("2");
        f.serviceId = QStringLiteral("3");
        f.linkItem = c.linkItem;
        f.roamingItem = c.roamingItem;
        f.originItem = c.originItem;
        f.networkId = QStringLiteral("4");
        f.initialServiceId = QStringLiteral("5");
        f.privateData = QLatin1String(c.privateData);
        psi::TDescriptorSlot d;
        ASSERT_FALSE(sdt::EncodeLinkage(f, d)) << c.linkItem;
        EXPECT_EQ(d.tag, 0x4A);
        EXPECT_EQ(Data(d), c.expected) << c.linkItem << " " << c.originItem;

        const sdt::LinkageFields back = sdt::DecodeLinkage(d);
        EXPECT_EQ(back.linkItem, c.linkItem);
        EXPECT_EQ(back.privateData, QLatin1String(c.privateData));
        // Other link types have no hand-over byte, so there is nothing from which these two items
        // could be read back.
        if (c.linkItem == 8) {
            EXPECT_EQ(back.roamingItem, c.roamingItem);
            EXPECT_EQ(back.originItem, c.originItem);
        }
    }
}

TEST_F(SdtCodec, LinkageUserAndUnknownTypes)
{
    sdt::LinkageFields f = sdt::DecodeLinkage(Slot(0x4A, {0, 1, 0, 2, 0, 3, 0x80}));
    // 0x80 has no list item of its own, so the user-defined item is selected and the value moves
    // to the text field, from which it is encoded again.
    EXPECT_EQ(f.linkItem, sdt::LinkItemUserDefined);
    EXPECT_EQ(f.userLinkType, QStringLiteral("80"));
    EXPECT_TRUE(f.userLinkShown);
    psi::TDescriptorSlot d;
    ASSERT_FALSE(sdt::EncodeLinkage(f, d));
    EXPECT_EQ(d.data[6], 0x80);

    f.userLinkType.clear();
    PageVerdict v = sdt::EncodeLinkage(f, d);
    ASSERT_TRUE(v);
    // This refusal has not been shown yet: the route asks the caller to pass title and text to the
    // main window. That differs from AlreadyShown.
    EXPECT_EQ(v->route, EditorMessage::Route::MainWindow);
    EXPECT_EQ(v->title, QStringLiteral("Link Type:"));
    EXPECT_EQ(v->text, QStringLiteral("InputUserValue"));

    f = sdt::DecodeLinkage(Slot(0x4A, {0, 1, 0, 2, 0, 3, 0x20}));
    // 0x20 is kept as text so that it can be displayed, but the unknown item it selects is refused
    // when encoding.
    EXPECT_EQ(f.linkItem, sdt::LinkItemUnknown);
    EXPECT_EQ(f.userLinkType, QStringLiteral("20"));
    v = sdt::EncodeLinkage(f, d);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->text, QStringLiteral("InvalidType"));

    // The descriptor ends at the link type, without a hand-over byte. Decoding accepts that, and
    // the refusal comes when an unknown roaming type is to be encoded with no value given.
    f = sdt::DecodeLinkage(Slot(0x4A, {0, 1, 0, 2, 0, 3, 8}));
    f.roamingItem = sdt::RoamingItemUnknown;
    v = sdt::EncodeLinkage(f, d);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->title, QStringLiteral("Roaming Type"));
    EXPECT_EQ(v->text, QStringLiteral("InputUserValue"));

    // With roaming item 1 and origin 0, 7 + 1 + 2 + 2 = 12 bytes come before the private data.
    // That leaves 243 bytes, or 486 hex digits, and 488 digits would make the descriptor 256 bytes
    // long.
    f.privateData = QString(488, QLatin1Char('A'));
    f.roamingItem = 1;
    EXPECT_EQ(LocalText(sdt::EncodeLinkage(f, d)), QStringLiteral("Private Data Exceed Length Limit:486"));
}

TEST_F(SdtCodec, LinkageUnknownHandOverKeepsItsValue)
{
    // hand_over_type 0xF (item 4), origin SDT.
    const sdt::LinkageFields f = sdt::DecodeLinkage(Slot(0x4A, {0, 1, 0, 2, 0, 3, 8, 0xF1, 0x12, 0x34}));
    EXPECT_EQ(f.roamingItem, sdt::RoamingItemUnknown);
    // The high four bits of 0xF1 match no list item, so the digit F is carried as text. Encoding
    // puts it back over the origin bit, and as that bit is 1, no initial service id follows the
    // network id.
    EXPECT_EQ(f.userRoaming, QStringLiteral("F"));
    psi::TDescriptorSlot d;
    ASSERT_FALSE(sdt::EncodeLinkage(f, d));
    EXPECT_EQ(Data(d), (Bytes{0, 1, 0, 2, 0, 3, 8, 0xF1, 0x12, 0x34}));
}

// ---- Telephone, data broadcast, private data specifier --------------------------

TEST_F(SdtCodec, Telephone)
{
    sdt::TelephoneFields f;
    f.connectionType = QStringLiteral("20");
    psi::TDescriptorSlot d;
    EXPECT_EQ(LocalText(sdt::EncodeTelephone(f, d)), QStringLiteral("Connect Type Exceed ValueRange:0~0x1f!"));
    // The encoder changes its argument: on this refusal it sets the field to the largest permitted
    // value, which the page then shows.
    EXPECT_EQ(f.connectionType, QStringLiteral("1F"));

    f = {};
    f.foreignAvailability = true;
    f.connectionType = QStringLiteral("3");
    f.countryPrefix = QStringLiteral("86");
    f.internationalAreaCode = QStringLiteral("10");
    f.coreNumber = QStringLiteral("123456");
    ASSERT_FALSE(sdt::EncodeTelephone(f, d));
    EXPECT_EQ(d.tag, 0x57);
    EXPECT_EQ(d.length, 13);
    // 0x23 is the availability flag 0x20 with connection type 3. 0x48 packs the lengths of the
    // country prefix (2), international area code (2) and operator code (0), and 0x06 is the core
    // number's length. The digits follow without separators: 3 + 2 + 2 + 6 = 13 bytes.
    EXPECT_EQ(Data(d), (Bytes{0x23, 0x48, 0x06, '8', '6', '1', '0', '1', '2', '3', '4', '5', '6'}));
    const sdt::TelephoneFields back = sdt::DecodeTelephone(d);
    EXPECT_TRUE(back.foreignAvailability);
    EXPECT_EQ(back.connectionType, QStringLiteral("03"));
    EXPECT_EQ(back.countryPrefix, f.countryPrefix);
    EXPECT_EQ(back.internationalAreaCode, f.internationalAreaCode);
    EXPECT_EQ(back.coreNumber, f.coreNumber);
    EXPECT_TRUE(back.operatorCode.isEmpty());
}

TEST_F(SdtCodec, DataBroadcast)
{
    sdt::DataBroadcastFields f{QStringLiteral("0123"), QStringLiteral("5"), QStringLiteral("ab"), QStringLiteral("en"),
                               QStringLiteral("hi")};
    psi::TDescriptorSlot d;
    PageVerdict v = sdt::EncodeDataBroadcast(f, d);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->route, EditorMessage::Route::MainWindow);
    EXPECT_EQ(v->title, QStringLiteral("Language Code Length"));
    EXPECT_EQ(v->text, QStringLiteral("\nMust Be 3!"));

    f.language = QStringLiteral("eng");
    ASSERT_FALSE(sdt::EncodeDataBroadcast(f, d));
    EXPECT_EQ(d.tag, 0x64);
    // The id and component tag come first, then the selector behind its length, the three language
    // letters with no length, and the text behind its own length.
    EXPECT_EQ(Data(d), (Bytes{0x01, 0x23, 0x05, 2, 'a', 'b', 'e', 'n', 'g', 2, 'h', 'i'}));
    const sdt::DataBroadcastFields back = sdt::DecodeDataBroadcast(d);
    EXPECT_EQ(back.selector, f.selector);
    EXPECT_EQ(back.language, f.language);
    EXPECT_EQ(back.text, f.text);
    EXPECT_EQ(back.dataBroadcastId, QStringLiteral("0123"));

    // 4 + 2 selector + 3 language + 1 + m: m = 246 reaches 256.
    f.text = QString(246, QLatin1Char('x'));
    EXPECT_EQ(LocalText(sdt::EncodeDataBroadcast(f, d)), QStringLiteral("Text Content Exceed Length Limit!"));
    f.text = QString(245, QLatin1Char('x'));
    ASSERT_FALSE(sdt::EncodeDataBroadcast(f, d));
    EXPECT_EQ(d.length, 255);

    // Even with no text this needs 4 + 248 + 3 + 1 = 256 bytes, so the selector is blamed and not
    // the text.
    f.selector = QString(248, QLatin1Char('s'));
    f.text.clear();
    EXPECT_EQ(LocalText(sdt::EncodeDataBroadcast(f, d)), QStringLiteral("Selector: Exceed Length Limit!"));
}

TEST_F(SdtCodec, PrivateDataSpecifier)
{
    psi::TDescriptorSlot d;
    // The blanks are dropped and the number is widened to four bytes, high byte first.
    ASSERT_FALSE(sdt::EncodePrivateDataSpecifier(QStringLiteral(" 1 "), d));
    EXPECT_EQ(d.tag, 0x5F);
    EXPECT_EQ(Data(d), (Bytes{0, 0, 0, 1}));
    EXPECT_EQ(sdt::DecodePrivateDataSpecifier(Slot(0x5F, {0x12, 0x34, 0xAB, 0xCD})), QStringLiteral("1234ABCD"));
}

// ---- Mosaic ----------------------------------------------------------------------

namespace {
// Lists the logical cell ids in grid order as hex text, so the last of 36 default cells reads
// "23", which is 35.
QStringList Ids(const psi::MosaicCellArray &cells)
{
    QStringList ids;
    for (const auto &c : cells)
        ids << QString::number(mosaic::LogicalCellId(c), 16);
    return ids;
}

// Puts grid cells into one logical cell by giving each the same id, presentation and linkage. It
// does not check that they touch, which lets a test build a layout the encoder must refuse.
void Join(psi::MosaicCellArray &cells, std::initializer_list<int> members, int id, int presentation, int linkage)
{
    for (int m : members) {
        auto &c = cells[static_cast<std::size_t>(m)];
        mosaic::Marked(c) = 1;
        mosaic::InUse(c) = 1;
        mosaic::LogicalCellId(c) = static_cast<uint8_t>(id);
        mosaic::Presentation(c) = static_cast<uint8_t>(presentation);
        mosaic::Linkage(c) = static_cast<uint8_t>(linkage);
        c.originalNetworkId = 1;
        c.transportStreamId = 2;
        c.serviceId = 3;
    }
}
} // namespace

TEST_F(SdtCodec, MosaicDefaultAndJoinedEncoding)
{
    mosaic::MosaicLayout layout = mosaic::DefaultLayout();
    ASSERT_EQ(layout.cells.size(), 36u);
    EXPECT_EQ(Ids(layout.cells).back(), QStringLiteral("23"));
    psi::TDescriptorSlot d;
    ASSERT_FALSE(mosaic::EncodeMosaic(layout, d));
    EXPECT_EQ(d.tag, 0x51);
    // Free cells are not written, so a fresh layout is a single byte. Its bits 6-4 hold the
    // columns less one and bits 2-0 the rows less one: 6 x 6 gives 0x55.
    EXPECT_EQ(Data(d), (Bytes{0x55}));

    Join(layout.cells, {0, 1, 6}, 3, 1, 2);
    ASSERT_FALSE(mosaic::EncodeMosaic(layout, d));
    EXPECT_EQ(d.length, 14);
    // The id sits in the top six bits, so 3 becomes 0x0C. Then come the presentation, the member
    // count 3, the cells 0, 1 and 6, linkage 2 and the three 16-bit ids it needs: 14 bytes with
    // the first one.
    EXPECT_EQ(Data(d), (Bytes{0x55, 0x0C, 0x01, 0x03, 0x00, 0x01, 0x06, 0x02, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03}));

    mosaic::MosaicLayout back;
    ASSERT_TRUE(mosaic::DecodeMosaic(d, back));
    EXPECT_EQ(Ids(back.cells), Ids(layout.cells));
    EXPECT_EQ(mosaic::InUse(back.cells[6]), 1);
    EXPECT_EQ(back.cells[6].serviceId, 3);
}

// Two entries of one logical cell naming the same cell show it once; an edit
// writes the logical cell as one entry naming each cell once.
TEST_F(SdtCodec, MosaicCellNamedTwiceByOneLogicalCell)
{
    const psi::TDescriptorSlot stored =
        Slot({0x51, 12, 0x55, 0x04, 0x01, 0x02, 0x01, 0x02, 0x00, 0x04, 0x01, 0x01, 0x02, 0x00});
    mosaic::StoredMosaic from{stored, {}};
    ASSERT_TRUE(mosaic::DecodeMosaic(stored, from.decoded));
    for (int i : {1, 2}) {
        EXPECT_EQ(mosaic::InUse(from.decoded.cells[std::size_t(i)]), 1) << i;
        EXPECT_EQ(mosaic::LogicalCellId(from.decoded.cells[std::size_t(i)]), 1) << i;
    }
    EXPECT_EQ(mosaic::InUse(from.decoded.cells[3]), 0);

    psi::TDescriptorSlot d;
    // With the stored descriptor passed in and nothing edited, the stored bytes go back as they
    // were, both entries included. Merging happens only after an edit.
    ASSERT_FALSE(mosaic::EncodeMosaic(from.decoded, d, nullptr, &from));
    EXPECT_EQ(Data(d), Data(stored));

    mosaic::MosaicLayout edited = from.decoded;
    mosaic::Presentation(edited.cells[1]) = 2;
    // Cell 1 was edited alone, so its new presentation has to reach cell 2. The last argument is
    // the id the logical cell had before the edit, by which its members are found.
    mosaic::PropagateEdit(edited.cells, 1, 1);
    ASSERT_FALSE(mosaic::EncodeMosaic(edited, d, nullptr, &from));
    EXPECT_EQ(Data(d), (Bytes{0x55, 0x04, 0x02, 0x02, 0x01, 0x02, 0x00}));
}

TEST_F(SdtCodec, MosaicDisconnectedCellIsRefused)
{
    mosaic::MosaicLayout layout = mosaic::DefaultLayout();
    // In a row of six, cells 0 and 2 have cell 1 between them, so they do not form one area.
    Join(layout.cells, {0, 2}, 3, 1, 0);
    psi::TDescriptorSlot d;
    int bad = -1;
    const PageVerdict v = mosaic::EncodeMosaic(layout, d, &bad);
    ASSERT_TRUE(v);
    // The encoder also reports which cell breaks the connection, so a caller can point it out. The
    // output slot stays empty.
    EXPECT_EQ(bad, 2);
    EXPECT_EQ(d.length, 0);
}

TEST_F(SdtCodec, MosaicResizing)
{
    mosaic::MosaicLayout layout = mosaic::DefaultLayout();
    // Removing rows cuts cells off the end and adding them appends free ones. Row by row numbering
    // is unaffected, so each id equals its index again.
    mosaic::ResizeRows(layout, 4);
    ASSERT_EQ(layout.cells.size(), 24u);
    mosaic::ResizeRows(layout, 6);
    ASSERT_EQ(layout.cells.size(), 36u);
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(mosaic::LogicalCellId(layout.cells[static_cast<std::size_t>(i)]), i);

    Join(layout.cells, {7}, 9, 1, 0); // row 1, column 1 (from 0)
    // A new column count moves cells: row 1, column 1 goes from index 1 x 6 + 1 = 7 to 1 x 4 + 1 =
    // 5. The joined cell keeps its id 9 and gets the new index, while free cells are renumbered to
    // match their new place.
    mosaic::ResizeCols(layout, 4);
    ASSERT_EQ(layout.cells.size(), 24u);
    EXPECT_EQ(mosaic::LogicalCellId(layout.cells[5]), 9); // row 1, column 1 of 4 columns
    EXPECT_EQ(mosaic::CellIndex(layout.cells[5]), 5);
    EXPECT_EQ(mosaic::LogicalCellId(layout.cells[4]), 4);
    EXPECT_EQ(mosaic::LogicalCellId(layout.cells[23]), 23);

    mosaic::ResizeCols(layout, 6);
    ASSERT_EQ(layout.cells.size(), 36u);
    EXPECT_EQ(mosaic::LogicalCellId(layout.cells[7]), 9);
    EXPECT_EQ(mosaic::LogicalCellId(layout.cells[10]), 10); // a new column-5 cell
    // A cell added by growing starts with linkage 1, as a free cell does, and takes nothing over
    // from its neighbours.
    EXPECT_EQ(mosaic::Linkage(layout.cells[10]), 1);
    EXPECT_EQ(mosaic::LogicalCellId(layout.cells[12]), 12);
}

TEST_F(SdtCodec, MosaicPropagation)
{
    psi::MosaicCellArray cells = mosaic::DefaultCells(6, 6);
    Join(cells, {0, 1}, 3, 1, 2);
    mosaic::Marked(cells[20]) = 1; // a marked free cell joins an in-use edit
    mosaic::LogicalCellId(cells[0]) = 5;
    // The id was changed from 3 to 5 on cell 0 before this call, so the old id must be passed in:
    // cell 1 still carries 3 and could not be matched otherwise.
    mosaic::PropagateEdit(cells, 0, 3);
    EXPECT_EQ(mosaic::LogicalCellId(cells[1]), 5);
    // The edit is copied to the other members, but each keeps its own position in the grid.
    EXPECT_EQ(mosaic::CellIndex(cells[1]), 1);
    EXPECT_EQ(mosaic::LogicalCellId(cells[20]), 5);
    EXPECT_EQ(mosaic::InUse(cells[20]), 1);
    // Cell 2 is neither marked nor a member of the old logical cell, so it is left alone.
    EXPECT_EQ(mosaic::LogicalCellId(cells[2]), 2);
}

// The reserved bit 3 of the first byte stays through an edit of the layout.
TEST_F(SdtCodec, MosaicEditKeepsTheReservedBitOfTheFirstByte)
{
    mosaic::MosaicLayout l;
    ASSERT_TRUE(mosaic::DecodeMosaic(Slot(0x51, {0x5D}), l));
    // Selecting the entry point sets the top bit: 0x5D becomes 0xDD, with the reserved 0x08 still
    // in place. Rebuilding the byte from the visible fields alone would give 0xD5.
    l.entryPointItem = 1;
    psi::TDescriptorSlot d;
    ASSERT_FALSE(mosaic::EncodeMosaic(l, d));
    EXPECT_EQ(Data(d), (Bytes{0xDD}));
}

TEST_F(SdtCodec, MosaicDecodeMarksMembersAndRefusesBadIndexes)
{
    // Logical cell 4 of cells 0 and 7, linkage 0.
    mosaic::MosaicLayout l;
    ASSERT_TRUE(mosaic::DecodeMosaic(Slot(0x51, {0x55, 0x10, 0x01, 0x02, 0x00, 0x07, 0x00}), l));
    EXPECT_EQ(mosaic::Marked(l.cells[0]), 1);
    EXPECT_EQ(mosaic::InUse(l.cells[7]), 1);
    EXPECT_EQ(mosaic::LogicalCellId(l.cells[7]), 4);
    EXPECT_EQ(mosaic::LogicalCellId(l.cells[1]), 1);
    // Cell 1 is named by no entry, so it stays unmarked and keeps its own index as id.
    EXPECT_EQ(mosaic::Marked(l.cells[1]), 0);

    mosaic::MosaicLayout untouched = mosaic::DefaultLayout();
    // Cell 40 outside a 6 x 6 grid; and a descriptor cut inside its ids.
    EXPECT_FALSE(mosaic::DecodeMosaic(Slot(0x51, {0x55, 0x10, 0x01, 0x01, 40, 0x00}), untouched));
    // Linkage 2 calls for six bytes of ids and one is left. The entry is refused as a whole and
    // missing ids are not filled with zeros.
    EXPECT_FALSE(mosaic::DecodeMosaic(Slot(0x51, {0x55, 0x10, 0x01, 0x01, 0x00, 0x02, 0x00}), untouched));
    EXPECT_EQ(untouched.cells.size(), 36u);
}

TEST_F(SdtCodec, MosaicCellForm)
{
    psi::TMosaicCell cell = mosaic::FreeCell(7);
    mosaic::CellForm f = mosaic::FormOfCell(cell);
    EXPECT_EQ(f.id, QStringLiteral("07"));
    EXPECT_EQ(f.linkageItem, 1);

    f.inUse = true;
    f.id = QStringLiteral("20");
    bool reset = false;
    PageVerdict v = mosaic::ApplyForm(f, cell, &reset);
    // Ids have six bits on the wire, but the form accepts nothing above 0x1F, so 0x20 is the first
    // value refused.
    EXPECT_EQ(LocalText(v), QStringLiteral("LogicCell ID Exceed ValueRange:0~0x1f!"));
    // The flag tells the dialog to reset the id it shows. The cell is not written on a refusal, so
    // it is still free although the form asks for it to be in use.
    EXPECT_TRUE(reset);
    EXPECT_EQ(mosaic::InUse(cell), 0);

    f.id = QStringLiteral("1F");
    f.presentationItem = mosaic::PresentationUnknownItem;
    v = mosaic::ApplyForm(f, cell);
    ASSERT_TRUE(v);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].Text, QStringLiteral("InputUserValue"));

    f.presentation = QStringLiteral("6");
    // Linkage 4 uses the event id besides the network, transport stream and service ids, so all
    // four are filled in.
    f.linkageItem = 4;
    f.originalNetworkId = QStringLiteral("1");
    f.transportStreamId = QStringLiteral("2");
    f.serviceId = QStringLiteral("3");
    f.eventId = QStringLiteral("ABCD");
    ASSERT_FALSE(mosaic::ApplyForm(f, cell));
    EXPECT_EQ(mosaic::LogicalCellId(cell), 0x1F);
    EXPECT_EQ(mosaic::Presentation(cell), 6);
    EXPECT_EQ(cell.eventId, 0xABCD);
    const mosaic::CellForm back = mosaic::FormOfCell(cell);
    // Presentation 6 has no list item of its own. It comes back as the unknown item with its digit
    // as text, so opening and confirming the form does not lose it.
    EXPECT_EQ(back.presentationItem, mosaic::PresentationUnknownItem);
    EXPECT_EQ(back.presentation, QStringLiteral("6"));
    EXPECT_EQ(back.eventId, QStringLiteral("ABCD"));
}

// ---- Pages -----------------------------------------------------------------------

// Every page bound to a codec fills its controls from a stored descriptor and
// encodes them back to the same bytes.
TEST_F(SdtCodec, PagesFillFromAStoredDescriptorAndEncodeItBack)
{
    // The pages are widgets, and Qt cannot create a widget before an application object exists.
    if (!psieditortest::EnsureWidgetApp())
        GTEST_SKIP() << "no widget application";
    // The page is held as a factory, so each widget is created in the loop and owned there by a
    // unique_ptr. A case then starts with a new page and takes over no state from the one before.
    struct Case {
        const char *name;
        std::function<SdtDescriptorPage *()> make;
        uint8_t tag;
        Bytes data;
    };
    const std::vector<Case> cases{
        {"service", [] { return new SdtServicePage; }, 0x48, {0x10, 0x02, 0x50, 0x31, 0x04, 0x4E, 0x65, 0x77, 0x73}},
        {"generic", [] { return new SdtGenericPage; }, 0x80, {0x0A, 0xBC}},
        {"data broadcast", [] { return new SdtDataBroadcastPage; }, 0x64,
         {0x01, 0x23, 0x05, 2, 'a', 'b', 'e', 'n', 'g', 2, 'h', 'i'}},
        {"private data specifier", [] { return new SdtPrivateDataPage; }, 0x5F, {0x12, 0x34, 0xAB, 0xCD}},
        {"multilingual", [] { return new SdtGridPage(SdtGrid::Multilingual); }, 0x5D,
         {'e', 'n', 'g', 1, 'P', 4, 'N', 'e', 'w', 's'}},
        {"NVOD", [] { return new SdtGridPage(SdtGrid::NVOD); }, 0x4B, {0x00, 0x01, 0x00, 0x01, 0x01, 0x01}},
        {"CA ID", [] { return new SdtGridPage(SdtGrid::CAID); }, 0x53, {0x0B, 0x00, 0x01, 0x00}},
        {"telephone", [] { return new SdtTelephonePage; }, 0x57,
         {0x23, 0x48, 0x06, '8', '6', '1', '0', '1', '2', '3', '4', '5', '6'}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<SdtDescriptorPage> page(c.make());
        ASSERT_TRUE(page->fill(Slot(c.tag, c.data)));
        psi::TDescriptorSlot out;
        EXPECT_FALSE(page->encode(out));
        EXPECT_EQ(out.tag, c.tag);
        EXPECT_EQ(Data(out), c.data);
    }
    // Opening and confirming an unchanged descriptor must not bother the user with a box.
    EXPECT_TRUE(sink.boxes.empty());
}

// An edit is written over the stored bytes: the edited text loses its
// blanks (' ') and nothing else, the texts left as loaded go back whole, and
// bits and bytes no field shows stay as stored.
TEST_F(SdtCodec, AnEditIsWrittenOverTheStoredBytes)
{
    if (!psieditortest::EnsureWidgetApp())
        GTEST_SKIP() << "no widget application";
    // The bytes as stored, the control to change and what is typed into it, and the bytes expected
    // afterwards.
    struct Case {
        const char *name;
        std::function<SdtDescriptorPage *()> make;
        uint8_t tag;
        Bytes stored;
        const char *edit;
        QString typed;
        Bytes written;
    };
    // In the service case the typed name loses its outer blanks but keeps 0x0B and the tab, so its
    // length goes from 2 to 6 and AA BB still follow. In the telephone case 0x81 becomes 0x82: the
    // core number's length grows by one while the reserved top bit stays.
    const std::vector<Case> cases{
        {"service name; provider with blanks and bytes past the name kept", [] { return new SdtServicePage; }, 0x48,
         {0x01, 5, 'A', 'R', 'D', ' ', ' ', 2, 0x0B, 'C', 0xAA, 0xBB}, "Edit10", QStringLiteral(" \x0BNews\t "),
         {0x01, 5, 'A', 'R', 'D', ' ', ' ', 6, 0x0B, 'N', 'e', 'w', 's', '\t', 0xAA, 0xBB}},
        {"telephone core number; reserved bits and bytes past it kept", [] { return new SdtTelephonePage; }, 0x57,
         {0xE1, 0xA0, 0x81, '8', '1', 0xCC}, "Edit20", QStringLiteral("12"),
         {0xE1, 0xA0, 0x82, '8', '1', '2', 0xCC}},
        {"data broadcast text; selector with 0A and 20 edges and bytes past the text kept",
         [] { return new SdtDataBroadcastPage; }, 0x64,
         {0x00, 0x05, 0x01, 3, 0x0A, 0x01, 0x20, 'e', 'n', 'g', 1, 't', 0xDD}, "Memo4", QStringLiteral(" hi "),
         {0x00, 0x05, 0x01, 3, 0x0A, 0x01, 0x20, 'e', 'n', 'g', 2, 'h', 'i', 0xDD}},
        {"linkage service id; reserved bits 3-1 of the hand-over byte kept", [] { return new SdtLinkagePage; }, 0x4A,
         {0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x08, 0x1E, 0x00, 0x10, 0x00, 0x20}, "Edit12", QStringLiteral("0005"),
         {0x00, 0x01, 0x00, 0x02, 0x00, 0x05, 0x08, 0x1E, 0x00, 0x10, 0x00, 0x20}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<SdtDescriptorPage> page(c.make());
        ASSERT_TRUE(page->fill(Slot(c.tag, c.stored)));
        // Controls are found by object name. The field may be a line edit or a memo, so both are
        // tried, and a name that matches neither fails the test instead of leaving the page
        // unedited.
        if (auto *edit = page->findChild<QLineEdit *>(QLatin1String(c.edit)))
            edit->setText(c.typed);
        else if (auto *memo = page->findChild<QPlainTextEdit *>(QLatin1String(c.edit)))
            memo->setPlainText(c.typed);
        else
            FAIL() << "no control " << c.edit;
        psi::TDescriptorSlot out;
        ASSERT_FALSE(page->encode(out));
        EXPECT_EQ(Data(out), c.written);
    }
}

// An edit that would push the bytes past the fields beyond 255 is refused:
// none of them is cut off.
TEST_F(SdtCodec, AnEditNeverCutsTheBytesPastTheFields)
{
    // Three bytes that declare all numbers empty, followed by 252 bytes belonging to no field. The
    // descriptor is full at 255, so one digit more would make 256.
    Bytes stored{0x20, 0x00, 0x00};
    stored.resize(255, 0xEE);
    sdt::TelephoneFields f = sdt::DecodeTelephone(Slot(0x57, stored));
    // The decoded fields also carry the trailing bytes: the encoder gets nothing but f and an
    // empty slot, yet has to count them to refuse.
    f.coreNumber = QStringLiteral("1");
    psi::TDescriptorSlot out;
    EXPECT_EQ(LocalText(sdt::EncodeTelephone(f, out)), QStringLiteral("Data Exceed Length Limit:255!"));
}

// A connection type the encoder refuses is put back to "1F" on the page.
TEST_F(SdtCodec, TelephonePageShowsTheResetConnectionType)
{
    if (!psieditortest::EnsureWidgetApp())
        GTEST_SKIP() << "no widget application";
    SdtTelephonePage page;
    auto *connection = page.findChild<QLineEdit *>(QStringLiteral("Edit14"));
    ASSERT_TRUE(connection);
    connection->setText(QStringLiteral("20"));
    psi::TDescriptorSlot out;
    EXPECT_EQ(LocalText(page.encode(out)), QStringLiteral("Connect Type Exceed ValueRange:0~0x1f!"));
    // The encoder corrects its copy of the fields, so the page has to copy the value back into the
    // control for the user to see it.
    EXPECT_EQ(connection->text(), QStringLiteral("1F"));
}
