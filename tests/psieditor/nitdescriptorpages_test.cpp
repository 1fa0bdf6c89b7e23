/*
 * Checks the conversion of NIT descriptors between their stored bytes and the texts, list items
 * and grid cells an operator edits. A typical test builds field values or a grid, encodes them
 * into a psi::TDescriptorSlot and compares tag, length and data with literal bytes; many then
 * decode the slot and encode again. An encoder answers with a PageVerdict: std::nullopt means
 * accepted, otherwise it holds a message and the route by which it reaches the operator. The page
 * tests do the same through real widgets and need a widget application first. The last tests edit
 * decoded descriptors and check that the bytes the edit does not concern survive.
 */
#include "psieditor/nitcodecs.h"

#include "core/messages/mainmessages.h"
#include "psieditor/nitdescriptorpages.h"
#include "tests/psieditor/support/descriptorbytes.h"
#include "tests/psieditor/support/widgetapp.h"
#include "tests/psieditor/support/sinktest.h"

#include <gtest/gtest.h>

#include "psi/descriptordecoder.h"

#include <QComboBox>
#include <QLineEdit>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <functional>
#include <memory>
#include <vector>

using namespace psieditor;
using namespace psieditortest;
using namespace psieditor::nit;

namespace {

// A grid with the title row and the given entry rows (column 0 numbered).
TableGridCells Grid(int cols, const std::vector<QStringList> &rows)
{
    // At least one row stands under the title row, so Grid(3, {}) has two rows. The tests use that
    // lone row, blank but for its number, as the form of an empty list.
    TableGridCells g(cols, int(std::max<std::size_t>(rows.size(), 1)) + 1);
    // Needed for the empty case, where the loop below does not run; with entries the loop writes
    // the same number again.
    g.setCell(0, 1, QStringLiteral("1"));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        g.setCell(0, int(r + 1), QString::number(r + 1));
        // Entry texts start at column 1 because column 0 holds the row number. A row with fewer
        // texts than columns leaves its last cells unset, as the announcement rows without IDs do.
        for (int c = 0; c < rows[r].size(); ++c)
            g.setCell(c + 1, int(r + 1), rows[r][c]);
    }
    return g;
}

// Expects a refusal shown in a box by the page itself. The ASSERT returns from this helper only,
// which keeps the dereferences below from reading an empty verdict; the calling test goes on.
void ExpectLocal(const PageVerdict &v, const QString &text)
{
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->route, EditorMessage::Route::LocalBox);
    EXPECT_EQ(v->text, text);
}

// Expects a refusal handed to the main window, the route that also carries a title. Title and text
// are compared exactly, down to the exclamation mark.
void ExpectMain(const PageVerdict &v, const QString &title, const QString &text)
{
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->route, EditorMessage::Route::MainWindow);
    EXPECT_EQ(v->title, title);
    EXPECT_EQ(v->text, text);
}

// Expects a refusal whose message box is already on record in the sink, so the verdict only has to
// say that nothing was encoded.
void ExpectShown(const PageVerdict &v)
{
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->route, EditorMessage::Route::AlreadyShown);
}

// The base class provides `sink`, whose `boxes` collect the message boxes raised during a test.
// Tests read it to tell a returned message from one already shown.
class NitCodecs : public SinkTest {};

// ---- Delivery systems ----

TerrestrialFields Terrestrial(const QString &mhz, int priority)
{
    TerrestrialFields f;
    f.frequency = mhz;
    // These are list positions, not wire values, in the order the T... indexes address. There is a
    // single code rate item; the priority decides whether it is written to the HP or the LP bits.
    f.items = {0, priority, 0, 0, 2, 0, 1, 0, 1, 0}; // 8 MHz, ..., 64-QAM, non native, 2/3, 1/32, 8K, no use
    return f;
}

TEST_F(NitCodecs, DeliverySystemsEncodeToTheirBytesAndDecodeBack)
{
    // `wire` is the whole descriptor: tag, length, then the data bytes.
    struct Case {
        const char *name;
        std::function<PageVerdict(psi::TDescriptorSlot &)> encode;
        Bytes wire;
    };
    // The decimals become packed digits: 474.0 is written as 04 74 00 00, and 6.875 as the seven
    // digits 0068750. The last half byte is the inner FEC, where list item 6 stands for 0xF, hence
    // the ending 0x0F.
    const CableFields cable{"474.0", 3, "6.875", 2, 6};
    const CableFields cableNoFraction{"474", 3, "6.875", 2, 6};
    // 11.75725 is stored as the digits 011 75725 and 19.2 as 019 2. The three ones between them
    // and the symbol rate share one byte: 0xA1 is 1 for east, 01 for the polarization and 00001
    // for the rest.
    const SatelliteFields sat{"11.75725", "19.2", 1, 1, 1, "27.5", 3};
    // The terrestrial frequency is a binary count of 10 Hz steps: 474 MHz is 47400000, or
    // 0x02D34440. Code rate item 1 gives 0x81 in the sixth data byte with high priority; with low
    // priority that byte is 0x80 and the rate moves to the top bits of the next one, 0x22.
    const std::vector<Case> cases{
        {"cable", [&](auto &d) { return EncodeCable(cable, d); },
         {0x44, 0x0B, 0x04, 0x74, 0x00, 0x00, 0x00, 0x02, 0x03, 0x00, 0x68, 0x75, 0x0F}},
        {"cable without fraction digits", [&](auto &d) { return EncodeCable(cableNoFraction, d); },
         {0x44, 0x0B, 0x04, 0x74, 0x00, 0x00, 0x00, 0x02, 0x03, 0x00, 0x68, 0x75, 0x0F}},
        {"satellite", [&](auto &d) { return EncodeSatellite(sat, d); },
         {0x43, 0x0B, 0x01, 0x17, 0x57, 0x25, 0x01, 0x92, 0xA1, 0x02, 0x75, 0x00, 0x03}},
        {"terrestrial HP", [&](auto &d) { return EncodeTerrestrial(Terrestrial("474.0", PriorityHP), d); },
         {0x5A, 0x0B, 0x02, 0xD3, 0x44, 0x40, 0x10, 0x81, 0x02, 0, 0, 0, 0}},
        {"terrestrial LP", [&](auto &d) { return EncodeTerrestrial(Terrestrial("474.0", PriorityLP), d); },
         {0x5A, 0x0B, 0x02, 0xD3, 0x44, 0x40, 0x00, 0x80, 0x22, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new slot for each case, so bytes left by the case before cannot make a comparison
        // pass.
        psi::TDescriptorSlot d;
        EXPECT_EQ(c.encode(d), std::nullopt);
        EXPECT_EQ(Wire(d), c.wire);
    }
    // Decoding and encoding again gives the same bytes.
    for (const Bytes &wire : {cases[0].wire, cases[2].wire, cases[3].wire, cases[4].wire}) {
        // The second case is left out of this list because its bytes equal those of the first.
        const psi::TDescriptorSlot stored = Slot(wire);
        psi::TDescriptorSlot again;
        // The tag picks the codec pair; what is neither cable (0x44) nor satellite (0x43) is
        // terrestrial here.
        PageVerdict v = stored.tag == 0x44 ? EncodeCable(DecodeCable(stored), again)
            : stored.tag == 0x43           ? EncodeSatellite(DecodeSatellite(stored), again)
                                           : EncodeTerrestrial(DecodeTerrestrial(stored), again);
        EXPECT_EQ(v, std::nullopt);
        EXPECT_EQ(Wire(again), wire);
    }
}

TEST_F(NitCodecs, StoredDeliveryDescriptorsShowAsTheEditorWritesThem)
{
    // The last four bytes hold seven symbol rate digits and the inner FEC: 02 75 00 0 reads as
    // 27.5000 and the final 3 as the FEC. Leading zeros are dropped, while the four decimals are
    // kept.
    const CableFields cable = DecodeCable(Slot({0x44, 0x0B, 0x04, 0x74, 0x00, 0x00, 0x00, 0x02, 0x07, 0x02, 0x75,
                                                0x00, 0x03}));
    EXPECT_EQ(cable.frequency, QStringLiteral("474.0000"));
    EXPECT_EQ(cable.symbolRate, QStringLiteral("27.5000"));
    EXPECT_EQ(cable.modulation, 6); // 7 shows "Unknown type"
    EXPECT_EQ(cable.fecInner, 3);   // "Conv.3/4"
    const SatelliteFields sat = DecodeSatellite(Slot({0x43, 0x0B, 0x01, 0x17, 0x57, 0x25, 0x01, 0x92, 0xA1, 0x02,
                                                      0x75, 0x00, 0x0F}));
    EXPECT_EQ(sat.frequency, QStringLiteral("11.75725"));
    EXPECT_EQ(sat.orbitalPosition, QStringLiteral("19.2"));
    EXPECT_EQ(sat.fecInner, 6); // 0xF: "No Conv. BitRate"
    // The values are picked to have no list item: 0x90 holds bandwidth 4 with the priority bit
    // set, 0xC7 holds constellation 3 and HP code rate 7, and 0x06 holds transmission mode 3.
    // Because the priority is high, the code rate item comes from the HP bits.
    const TerrestrialFields terr = DecodeTerrestrial(Slot({0x5A, 0x0B, 0x02, 0xD3, 0x44, 0x40, 0x90, 0xC7, 0x06}));
    EXPECT_EQ(terr.frequency, QStringLiteral("474.00000"));
    EXPECT_EQ(terr.items[TBandwidth], NoItem);     // 4
    EXPECT_EQ(terr.items[TConstellation], NoItem); // 3
    EXPECT_EQ(terr.items[TCodeRate], NoItem);      // HP code rate 7
    EXPECT_EQ(terr.items[TTransmissionMode], NoItem);
    // A count of 100 steps of 10 Hz is 1000 Hz, shown as 0.00100 MHz with its five decimals.
    EXPECT_EQ(DecodeTerrestrial(Slot({0x5A, 0x0B, 0, 0, 0, 100})).frequency, QStringLiteral("0.00100"));
}

TEST_F(NitCodecs, DeliveryInputThatDoesNotFitIsRefused)
{
    psi::TDescriptorSlot d;
    CableFields cable{"474", 3, "6.875", 2, 6};
    // Changes one field in a copy of an otherwise valid cable entry, so each refusal below can
    // only come from that field.
    auto with = [&](auto change) {
        CableFields f = cable;
        change(f);
        return EncodeCable(f, d);
    };
    // An item that is not chosen goes to the main window, while a badly formed number below is
    // reported in a local box.
    ExpectMain(with([](CableFields &f) { f.modulation = NoItem; }), "ModulateMode", "Invalid Type!");
    ExpectMain(with([](CableFields &f) { f.fecInner = NoItem; }), "FECInnercode", "Invalid Type");
    ExpectMain(with([](CableFields &f) { f.fecOuter = NoItem; }), "FECForeigncode", "Invalid Type!");
    // The cable frequency has room for four digits before the point; this text has five.
    ExpectLocal(with([](CableFields &f) { f.frequency = "12345.1"; }), "Frequency Param Format Error!");
    // A blank between digits is refused; it is not skipped to read 44.1.
    ExpectLocal(with([](CableFields &f) { f.frequency = "4 4.1"; }), "Frequency Param Format Error!");
    // Five decimals where the symbol rate holds four: the text is refused, not rounded.
    ExpectLocal(with([](CableFields &f) { f.symbolRate = "1.23456"; }), "SymbolRate Param Format Error!");
    // Only the orbital position is wrong here, with two decimals where one fits.
    SatelliteFields sat{"11.7", "119.25", 1, 1, 1, "27.5", 3};
    ExpectLocal(EncodeSatellite(sat, d), "Orbital Position Param Format Error!");
    // Here the digits fit but the value does not: in 10 Hz steps it is 9999999999, more than the
    // 4294967295 that four bytes can hold.
    ExpectLocal(EncodeTerrestrial(Terrestrial("99999.99999", PriorityHP), d), "Frequency Param Format Error!");
    TerrestrialFields terr = Terrestrial("474", PriorityHP);
    terr.items[TCodeRate] = NoItem;
    ExpectMain(EncodeTerrestrial(terr, d), "Code_Rate", "Invalid Type!");
    // The encoders only return these refusals. Had one of them raised a box itself, the operator
    // would see the message twice.
    EXPECT_TRUE(sink.boxes.empty());
}

// The two numbers are the digits kept before and after the point. The whole part is filled from
// the right and the fraction from the left, with zeros for the rest.
TEST(NitBcd, DigitsAreAlignedAroundThePoint)
{
    using D = std::array<quint8, 8>;
    // 11 becomes 011 and 7 becomes 70000, which makes the eight digits 01170000.
    EXPECT_EQ(DecimalToBcdDigits("11.7", 3, 5), (D{0, 1, 1, 7, 0, 0, 0, 0}));
    // Blanks around the number are dropped. Only four digits are asked for, so the other half of
    // the array stays zero.
    EXPECT_EQ(DecimalToBcdDigits(" 19.2 ", 3, 1), (D{0, 1, 9, 2}));
    // A point without digits counts as zero and is not refused.
    EXPECT_EQ(DecimalToBcdDigits(".", 4, 4), D{});
    EXPECT_EQ(DecimalToBcdDigits("9999.9999", 4, 4), (D{9, 9, 9, 9, 9, 9, 9, 9}));
    // A second point or a sign gives no value at all, which the encoders can turn into a format
    // error.
    EXPECT_FALSE(DecimalToBcdDigits("1.2.3", 4, 4));
    EXPECT_FALSE(DecimalToBcdDigits("-1", 4, 4));
}

// ---- Name, generic and linkage ----

TEST_F(NitCodecs, NetworkNameIsTrimmedAndClosedByAZeroByte)
{
    psi::TDescriptorSlot d;
    // The length 6 counts the five letters and the closing zero byte.
    EXPECT_EQ(EncodeNetworkName("  ABCDE  ", d), std::nullopt);
    EXPECT_EQ(Wire(d), (Bytes{0x40, 6, 'A', 'B', 'C', 'D', 'E', 0}));
    // An empty name is accepted and still gets its zero byte, so the length is 1 and not 0.
    EXPECT_EQ(EncodeNetworkName("", d), std::nullopt);
    EXPECT_EQ(Wire(d), (Bytes{0x40, 1, 0}));
    // The length ends the text when there is no zero byte: Q lies past the four bytes and must not
    // appear.
    EXPECT_EQ(DecodeNetworkName(Slot({0x40, 4, 'W', 'X', 'Y', 'Z', 'Q'})), QStringLiteral("WXYZ"));
    // 254 letters and the zero byte fill the 255 that the one-byte length can express; one letter
    // more is refused.
    EXPECT_EQ(EncodeNetworkName(QString(254, QLatin1Char('n')), d), std::nullopt);
    EXPECT_EQ(d.length, 255);
    ExpectLocal(EncodeNetworkName(QString(255, QLatin1Char('n')), d), "Data Exceed LengthLimit : 255!");
}

TEST_F(NitCodecs, MultilingualNamesAreCheckedAndLimitedTo255Bytes)
{
    psi::TDescriptorSlot d;
    // An entry takes three bytes of language code, one length byte and the name: 7 for Net and 10
    // for Reseau, together the 17 in the length byte.
    TableGridCells two = Grid(3, {{"eng", "Net"}, {"fra", "Reseau"}});
    EXPECT_EQ(EncodeMultilingualNetworkName(two, d), std::nullopt);
    const Bytes wire{0x5B, 17, 'e', 'n', 'g', 3, 'N', 'e', 't', 'f', 'r', 'a', 6, 'R', 'e', 's', 'e', 'a', 'u'};
    EXPECT_EQ(Wire(d), wire);
    // Starts with one entry row on purpose; decoding has to enlarge the grid to the two stored
    // entries.
    TableGridCells shown(3, 2);
    DecodeMultilingualNetworkName(d, shown);
    EXPECT_EQ(shown.rowCount(), 3);
    EXPECT_EQ(shown.row(2), (QStringList{"2", "fra", "Reseau"}));

    // A row with only its number counts as no entry, so the descriptor is written with length 0
    // instead of being refused.
    TableGridCells empty = Grid(3, {});
    EXPECT_EQ(EncodeMultilingualNetworkName(empty, d), std::nullopt);
    EXPECT_EQ(Wire(d), (Bytes{0x5B, 0}));
    TableGridCells shortCode = Grid(3, {{"en", "Net"}});
    ExpectLocal(EncodeMultilingualNetworkName(shortCode, d), "NO. 1 Row LanguageCode Length Must Be 3!");
    // Each entry needs 3 + 1 + 2 = 6 bytes, so 50 of them need 300. The row count is allowed; it
    // is the byte total that is refused.
    std::vector<QStringList> fifty(50, QStringList{"eng", "ab"});
    TableGridCells many = Grid(3, fifty);
    ExpectLocal(EncodeMultilingualNetworkName(many, d), "Data Exceed LengthLimit : 255!");
    // An empty required cell is caught by the grid check, which shows its own box.
    TableGridCells missing = Grid(3, {{"eng", "x"}, {"deu", ""}});
    ExpectShown(EncodeMultilingualNetworkName(missing, d));
    // One box for the whole test: the refusals above went back as verdicts without showing
    // anything. The ASSERT also keeps boxes[0] from being read when the list is empty.
    ASSERT_EQ(sink.boxes.size(), std::size_t(1));
    EXPECT_EQ(sink.boxes[0].Title, QStringLiteral("MultilingualNetworkName"));
}

TEST_F(NitCodecs, GenericDataIsHexTextOfAtMost250Bytes)
{
    psi::TDescriptorSlot d;
    // Outer blanks go first, then a leading zero makes the digit count even. The value stays the
    // same, which a zero at the end would not achieve.
    EXPECT_EQ(PadOddHex(" ABC "), QStringLiteral("0ABC"));
    // An empty tag text is accepted and written as tag 0x00.
    EXPECT_EQ(EncodeGeneric({"", PadOddHex("ABC")}, d), std::nullopt);
    EXPECT_EQ(Wire(d), (Bytes{0x00, 2, 0x0A, 0xBC}));
    // Without the padding, seven digits give three bytes and the final 0 is lost, so a caller that
    // wants to keep every digit has to pad first.
    EXPECT_EQ(EncodeGeneric({"8F", "0102030"}, d), std::nullopt); // odd last character ignored
    EXPECT_EQ(Wire(d), (Bytes{0x8F, 3, 1, 2, 3}));
    // Blanks alone count as empty data.
    ExpectMain(EncodeGeneric({"80", "  "}, d), "Private Data", "Can not Be Empty");
    // The limit is counted in hex digits: 500 digits are 250 bytes and pass, 502 are refused.
    EXPECT_EQ(EncodeGeneric({"80", QString(500, QLatin1Char('F'))}, d), std::nullopt);
    EXPECT_EQ(d.length, 250);
    ExpectLocal(EncodeGeneric({"80", QString(502, QLatin1Char('F'))}, d), "Private Data Exceed LengthLimit: 500!");
    // G is not a hex digit, and the check of the tag shows its own message.
    ExpectShown(EncodeGeneric({"8G", "00"}, d));
    // Decoding writes two upper-case digits for each byte, so 1 comes back as 01 and the text can
    // be encoded again without padding.
    const GenericFields back = DecodeGeneric(Slot({0x8F, 3, 1, 0xAB, 3}));
    EXPECT_EQ(back.tag, QStringLiteral("8F"));
    EXPECT_EQ(back.data, QStringLiteral("01AB03"));
}

LinkageFields Link(int type)
{
    // Sets only what every linkage type needs. Fields for user values, hand-over and private data
    // keep their defaults, and a test that uses them fills them in.
    LinkageFields f;
    f.tsId = "0001";
    f.originalNetworkId = "0002";
    f.serviceId = "0003";
    f.linkageType = type;
    return f;
}

TEST_F(NitCodecs, LinkageEncodesTypesHandOverAndPrivateData)
{
    struct Case {
        const char *name;
        LinkageFields fields;
        Bytes wire;
    };
    // For a user-defined type the byte comes from the hex text 90. The seven fixed bytes and two
    // private ones make the length 9.
    LinkageFields user = Link(LinkageUserDefined);
    user.userLinkageType = "90";
    user.privateData = "ABCD";
    // Hand-over data starts with a byte holding the hand-over type in its upper half and the
    // origin in its lowest bit, 1 for SDT. An SDT origin has no initial service ID, so the length
    // is 7 + 1 + 2 = 10.
    LinkageFields sdt = Link(LinkageMobileHandOver);
    sdt.handOverType = 0;
    sdt.originType = OriginSDT;
    // With NIT as origin the lowest bit is 0 and the initial service ID follows the network ID:
    // type 2 gives 0x20 and the length becomes 12.
    LinkageFields nit = Link(LinkageMobileHandOver);
    nit.handOverType = 2;
    nit.originType = OriginNIT;
    nit.networkId = "1234";
    nit.initialServiceId = "0005";
    // hand_over_type 0 still carries a network_id: it is kept, not written as 0.
    LinkageFields handOverZero = nit;
    handOverZero.handOverType = 0;
    const std::vector<Case> cases{
        {"user defined", user, {0x4A, 9, 0, 1, 0, 2, 0, 3, 0x90, 0xAB, 0xCD}},
        {"mobile, SDT origin", sdt, {0x4A, 10, 0, 1, 0, 2, 0, 3, 0x08, 0x01, 0x00, 0x00}},
        {"mobile, NIT origin", nit, {0x4A, 12, 0, 1, 0, 2, 0, 3, 0x08, 0x20, 0x12, 0x34, 0x00, 0x05}},
        {"hand-over type 0", handOverZero, {0x4A, 12, 0, 1, 0, 2, 0, 3, 0x08, 0x00, 0x12, 0x34, 0x00, 0x05}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        psi::TDescriptorSlot d;
        EXPECT_EQ(EncodeLinkage(c.fields, d), std::nullopt);
        EXPECT_EQ(Wire(d), c.wire);
        LinkageStates states;
        // The decoded fields go straight back into the encoder below, so a field that decoding
        // loses or shifts shows up as a difference in the bytes.
        const LinkageFields back = DecodeLinkage(d, true, &states);
        psi::TDescriptorSlot again;
        EXPECT_EQ(EncodeLinkage(back, again), std::nullopt);
        EXPECT_EQ(Wire(again), c.wire);
    }
}

TEST_F(NitCodecs, LinkageRefusalsAndLimits)
{
    psi::TDescriptorSlot d;
    LinkageFields user = Link(LinkageUserDefined);
    // The user-defined item is chosen but its value is still blank.
    ExpectMain(EncodeLinkage(user, d), "Link Type", "InputUserValue");
    ExpectMain(EncodeLinkage(Link(LinkageUnknown), d), "Link Type", "InvalidType");
    LinkageFields handOver = Link(LinkageMobileHandOver);
    handOver.handOverType = HandOverUnknown;
    ExpectMain(EncodeLinkage(handOver, d), "Hand-over Type", "InputUserValue");
    // A typed hex value takes the place of the unknown hand-over item; 3 ends up in the upper half
    // of data[7], giving 0x30.
    handOver.userHandOverType = "3";
    // 486 digits are 243 bytes. With 7 fixed bytes and 5 of hand-over data, that fills the
    // descriptor to exactly 255.
    handOver.privateData = QString(486, QLatin1Char('E'));
    EXPECT_EQ(EncodeLinkage(handOver, d), std::nullopt);
    EXPECT_EQ(d.length, 255);
    EXPECT_EQ(d.data[7], 0x30);
    // Two more digits are one more byte, which would make 256.
    handOver.privateData += QStringLiteral("EE");
    ExpectLocal(EncodeLinkage(handOver, d), "PrivateData Exceed LengthLimit 486!");

    // A stored type 0x20 shows "Unknown Type" and cannot be saved as it is.
    LinkageStates states;
    const LinkageFields stored = DecodeLinkage(Slot({0x4A, 7, 0, 1, 0, 2, 0, 3, 0x20}), true, &states);
    EXPECT_EQ(stored.linkageType, LinkageUnknown);
    EXPECT_EQ(stored.userLinkageType, QStringLiteral("20"));
    EXPECT_TRUE(states.userLinkageVisible);
    EXPECT_EQ(stored.networkId, QStringLiteral("0"));
    // The text 20 in the user field does not help: the unknown item is refused before any value is
    // taken from it.
    ExpectMain(EncodeLinkage(stored, d), "Link Type", "InvalidType");
}

// These functions take the current states and return new ones. They decide only what can be edited
// or seen; the encoder does not follow them, since a network ID is written for hand-over type 0
// although its field is disabled here.
TEST(NitLinkageStates, ListsEnableTheFieldsTheyUse)
{
    const LinkageStates mobile = StatesForLinkageType(LinkageMobileHandOver, {});
    EXPECT_TRUE(mobile.handOverEnabled && mobile.networkIdEnabled && mobile.initialServiceIdEnabled);
    EXPECT_FALSE(mobile.userLinkageVisible);
    // Starts from the mobile states to prove that changing the type switches the hand-over fields
    // off again.
    const LinkageStates user = StatesForLinkageType(LinkageUserDefined, mobile);
    EXPECT_TRUE(user.userLinkageVisible);
    EXPECT_FALSE(user.handOverEnabled || user.networkIdEnabled || user.initialServiceIdEnabled);
    EXPECT_FALSE(StatesForLinkageType(4, {}).serviceIdEnabled);
    EXPECT_TRUE(StatesForHandOverType(HandOverUnknown, mobile).userHandOverVisible);
    EXPECT_FALSE(StatesForHandOverType(0, mobile).networkIdEnabled);
    EXPECT_TRUE(StatesForHandOverType(3, mobile).networkIdEnabled);
    EXPECT_FALSE(StatesForOriginType(OriginSDT, mobile).initialServiceIdEnabled);
}

// ---- Service list, private data, announcement, stuffing, logical channel ----

TEST_F(NitCodecs, ServiceListRowsBecomeThreeBytesEach)
{
    psi::TDescriptorSlot d;
    // An entry is a two-byte service ID and one type byte, and the type is found by its list name:
    // Digital TV is 1 and MHP is 0x10.
    TableGridCells rows = Grid(3, {{"0001", "Digital TV"}, {"0002", "MHP"}});
    EXPECT_EQ(EncodeServiceList(rows, d), std::nullopt);
    EXPECT_EQ(Wire(d), (Bytes{0x41, 6, 0, 1, 1, 0, 2, 0x10}));
    TableGridCells shown(3, 2);
    DecodeServiceList(d, shown);
    // IDs come back with at least two digits, so 0001 reads as 01; the comparison is of texts, not
    // values.
    EXPECT_EQ(shown.row(1), (QStringList{"1", "01", "Digital TV"}));
    EXPECT_EQ(shown.row(2), (QStringList{"2", "02", "MHP"}));

    TableGridCells empty = Grid(3, {});
    EXPECT_EQ(EncodeServiceList(empty, d), std::nullopt);
    EXPECT_EQ(Wire(d), (Bytes{0x41, 0}));

    TableGridCells unknown = Grid(3, {{"0001", "Digital TV"}, {"0002", "Unknown Type"}});
    // The optional mark receives the refused cell. Columns and rows count from the number column
    // and the title row, so 2, 2 is the type of the second entry.
    GridCellMark mark;
    ExpectLocal(EncodeServiceList(unknown, d, &mark), "NO. 2 Row Service Type UnDefined!");
    EXPECT_EQ(mark.col, 2);
    EXPECT_EQ(mark.row, 2);
    // The encoder gets a changeable grid, so this makes sure that a refusal leaves the operator's
    // text in place.
    EXPECT_EQ(unknown.cell(2, 2), QStringLiteral("Unknown Type"));
    // The repeated ID is caught by the grid check although the two types differ.
    TableGridCells repeated = Grid(3, {{"0001", "Digital TV"}, {"0001", "MHP"}});
    ExpectShown(EncodeServiceList(repeated, d));
}

// A row the grid check refuses on OK is framed where the check points: the
// empty required cell in purple, the repeated one in light blue.
TEST_F(NitCodecs, RefusedGridCellsAreMarkedOnOk)
{
    struct Case {
        const char *name;
        // A common signature for the three encoders, so that one loop can check both kinds of
        // refusal on each grid layout.
        std::function<PageVerdict(GridCells &, psi::TDescriptorSlot &, GridCellMark *)> encode;
        int cols;
        std::vector<QStringList> rows;
        int col, row;
        QColor frame;
    };
    // In each case the first entry is valid and the second is at fault, which tells a correct row
    // mark from one that stays at the first row.
    const std::vector<Case> cases{
        {"language missing", [](auto &g, auto &d, auto *m) { return EncodeMultilingualNetworkName(g, d, m); }, 3, {{"eng", "Net"}, {"", "Other"}}, 1, 2,
         MissingCellFrame},
        {"service repeated", [](auto &g, auto &d, auto *m) { return EncodeServiceList(g, d, m); }, 3, {{"0001", "Digital TV"}, {"0001", "MHP"}}, 1, 2, RepeatCellFrame},
        {"flag missing", [](auto &g, auto &d, auto *m) { return EncodeLogicalChannel(g, d, m); }, 4, {{"0101", "1", "00A"}, {"0102", "", "00B"}}, 2, 2,
         MissingCellFrame},
        {"channel service repeated", [](auto &g, auto &d, auto *m) { return EncodeLogicalChannel(g, d, m); }, 4, {{"0101", "1", "00A"}, {"0101", "0", "00B"}}, 1, 2,
         RepeatCellFrame},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TableGridCells grid = Grid(c.cols, c.rows);
        psi::TDescriptorSlot d;
        // Made anew for each case, so a mark left by the case before cannot pass for this one.
        GridCellMark mark;
        ExpectShown(c.encode(grid, d, &mark));
        EXPECT_EQ(mark.col, c.col);
        EXPECT_EQ(mark.row, c.row);
        EXPECT_EQ(mark.color, c.frame);
    }
}

TEST_F(NitCodecs, AnnouncementSupportEntries)
{
    psi::TDescriptorSlot d;
    // An entry byte holds the type in its upper half and the reference type in its low three bits:
    // News Report is 4 and this reference 0, so 0x40. Reference 0 has no IDs, and two indicator
    // bytes plus this one give length 3.
    TableGridCells plain = Grid(7, {{"News Report", "Broadcast Announcement By Common Audio-stream in The Same Service"}});
    EXPECT_EQ(EncodeAnnouncement(0x11, plain, d), std::nullopt);
    EXPECT_EQ(Wire(d), (Bytes{0x6E, 3, 0x00, 0x11, 0x40}));

    // The reference type may be typed as a number. Type 1 brings three two-byte IDs and a
    // component tag, so the entry takes 8 bytes and the descriptor 10.
    TableGridCells withIds = Grid(7, {{"News Report", "1", "1", "2", "3", "4"}});
    EXPECT_EQ(EncodeAnnouncement(0, withIds, d), std::nullopt);
    EXPECT_EQ(Wire(d), (Bytes{0x6E, 10, 0, 0, 0x41, 0, 1, 0, 2, 0, 3, 4}));
    TableGridCells back(7, 2);
    // The return value is the second indicator byte; the entries go into the grid, with numbers
    // replaced by names where there is one.
    EXPECT_EQ(DecodeAnnouncement(d, back), 0);
    EXPECT_EQ(back.row(1), (QStringList{"1", "News Report",
                                        "Broadcast Announcement By specifically Audio-stream in The Same Service",
                                        "1", "2", "3", "4"}));

    struct Refusal {
        QStringList row;
        QString text;
    };
    // Each row breaks one rule. The bounds follow from the field sizes: four bits for the type,
    // three for the reference, two bytes for an ID and one for the component tag. The IDs are
    // decimal here, not hex as in the linkage fields.
    const std::vector<Refusal> refusals{
        {{"News Report", "1", "1", "2", "3", ""}, "No. 1 Row ComponentTag Cannot Be Empty!"},
        {{"16", "0"}, "No. 1 Row AnnouncementType Exceed ValueRange 0~15"},
        {{"4", "8"}, "No. 1 Row ReferenceType Exceed Value Range 0~7"},
        {{"4", "2", "65536", "2", "3", "4"}, "No. 1 Row OriginalNetworkID Exceed Value Range! 0~65535"},
        {{"4", "2", "1", "2", "3", "256"}, "No. 1 Row ComponentTag Exceed Value Range : 0~255!"},
        {{"Nonsense", "0"}, "Error Data Format!"},
    };
    for (const Refusal &r : refusals) {
        TableGridCells grid = Grid(7, {r.row});
        ExpectLocal(EncodeAnnouncement(0, grid, d), r.text);
    }
    // A stored type 3 / reference 0 entry shows names and is written back unchanged; type 12 shows 12.
    const psi::TDescriptorSlot stored = Slot({0x6E, 4, 0, 0x08, 0x30, 0xC0});
    TableGridCells shown(7, 2);
    EXPECT_EQ(DecodeAnnouncement(stored, shown), 0x08);
    EXPECT_EQ(shown.cell(1, 1), QStringLiteral("Alaram Info"));
    EXPECT_EQ(shown.cell(1, 2), QStringLiteral("12"));
    // Encodes the names and the bare 12 just as decoding left them, so both forms must be accepted
    // as input.
    EXPECT_EQ(EncodeAnnouncement(0x08, shown, d), std::nullopt);
    EXPECT_EQ(Wire(d), Wire(stored));
    // 32 entries with references need 258 bytes.
    std::vector<QStringList> many(32, QStringList{"1", "1", "1", "1", "1", "1"});
    // One entry fewer would fit: 2 + 31 * 8 = 250.
    TableGridCells full = Grid(7, many);
    ExpectLocal(EncodeAnnouncement(0, full, d), "Data Exceed LengthLimit : 255!");
}

TEST_F(NitCodecs, PrivateDataStuffingAndLogicalChannels)
{
    psi::TDescriptorSlot d;
    // The hex text is the value of a 32-bit number, filled with zeros on the left; decoding always
    // shows the eight digits.
    EXPECT_EQ(EncodePrivateDataSpecifier("28", d), std::nullopt);
    EXPECT_EQ(Wire(d), (Bytes{0x5F, 4, 0, 0, 0, 0x28}));
    EXPECT_EQ(DecodePrivateDataSpecifier(d), QStringLiteral("00000028"));

    EXPECT_EQ(EncodeStuffing("  abc  ", d), std::nullopt);
    EXPECT_EQ(Wire(d), (Bytes{0x42, 4, 'a', 'b', 'c', 0}));
    // The closing zero byte ends the text and does not become part of it.
    EXPECT_EQ(DecodeStuffing(d), QStringLiteral("abc"));
    // A typed text loses its blanks only; its lines are joined by CR LF.
    EXPECT_EQ(EncodeStuffing(" a\nb\t ", d), std::nullopt);
    // Only the outer blanks go and the tab stays. The single line break takes two bytes, so with
    // the closing zero the length is 6.
    EXPECT_EQ(Wire(d), (Bytes{0x42, 6, 'a', '\r', '\n', 'b', '\t', 0}));
    // 255 characters and the zero byte would make 256.
    ExpectLocal(EncodeStuffing(QString(255, QLatin1Char('s')), d), "Data Exceed LengthLimit : 255!");

    // After the service ID come the flag in the top bit, five bits written as ones and a ten-bit
    // channel number. Flag 1 with 00A gives FC 0A, and flag 0 with 3FF gives 7F FF.
    TableGridCells lcn = Grid(4, {{"0101", "1", "00A"}, {"0102", "0", "3FF"}});
    EXPECT_EQ(EncodeLogicalChannel(lcn, d), std::nullopt);
    EXPECT_EQ(Wire(d), (Bytes{0x83, 8, 0x01, 0x01, 0xFC, 0x0A, 0x01, 0x02, 0x7F, 0xFF}));
    TableGridCells shown(4, 2);
    DecodeLogicalChannel(d, shown);
    // The ID typed as 0102 is shown as 102: leading zeros are kept only up to two digits.
    EXPECT_EQ(shown.row(2), (QStringList{"2", "102", "0", "3FF"}));
    TableGridCells empty = Grid(4, {});
    EXPECT_EQ(EncodeLogicalChannel(empty, d), std::nullopt);
    EXPECT_EQ(Wire(d), (Bytes{0x83, 0}));
}

TEST_F(NitCodecs, AddButtonsKeepTheirRowLimitsAndStartValues)
{
    struct Case {
        NITGrid grid;
        int cols;
        QStringList fullRow; // a row that validates, for each number n: n substituted
        // The expected message. Its number is not always the number of rows the grid takes: the
        // service list says 255 but stops at 85 rows.
        const char *limit;
    };
    const std::vector<Case> cases{
        {NITGrid::ServiceList, 3, {"%1", "Digital TV"}, "Exceed Max ItemLimit:255"},
        {NITGrid::LogicalChannel, 4, {"%1", "1", "1"}, "Exceed Max ItemLimit:255"},
        {NITGrid::Announcement, 7, {"1", "0"}, "Exceed MaxItem Limit:255"},
        {NITGrid::MultilingualName, 3, {"eng", "n%1"}, "Exceed MaxItem Limit:51"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.limit);
        // Read from the code under test so that the grid can be filled to the brim; three of the
        // limits are pinned as numbers after the loop.
        const int max = NITGridMaxRows(c.grid);
        std::vector<QStringList> rows;
        for (int n = 1; n <= max; ++n) {
            QStringList row;
            // Putting n into the ID keeps the rows distinct where repeated IDs are refused. Cells
            // without %1 are copied as they are, because QString::arg warns when there is no place
            // to fill.
            for (const QString &cell : c.fullRow)
                row << (cell.contains(QLatin1String("%1")) ? cell.arg(n, 4, 16, QLatin1Char('0')) : cell);
            rows.push_back(row);
        }
        TableGridCells full = Grid(c.cols, rows);
        QString limit;
        // A full grid gives -1 with the message, and the check below makes sure that no row was
        // added.
        EXPECT_EQ(AddNITGridRow(c.grid, full, &limit), -1);
        EXPECT_EQ(limit, QString::fromLatin1(c.limit));
        EXPECT_EQ(full.rowCount(), max + 1);
        // With one row less the same grid has room again, which places the limit exactly at `max`.
        rows.pop_back();
        TableGridCells room = Grid(c.cols, rows);
        // With the last row current the new row goes below it, and it becomes the current one.
        room.setCurrentRow(room.rowCount() - 1);
        EXPECT_EQ(AddNITGridRow(c.grid, room, &limit), max);
        EXPECT_EQ(room.currentRow(), max);
    }
    // 85 service entries of three bytes are exactly 255, and 63 channel entries of four bytes are
    // 252, so in both lists one more row could not be encoded.
    EXPECT_EQ(NITGridMaxRows(NITGrid::ServiceList), 85);
    EXPECT_EQ(NITGridMaxRows(NITGrid::LogicalChannel), 63);
    EXPECT_EQ(NITGridMaxRows(NITGrid::Announcement), 51);

    TableGridCells services = Grid(3, {{"01", "MHP"}});
    // The new row proposes the ID after the existing one and a default type.
    EXPECT_EQ(AddNITGridRow(NITGrid::ServiceList, services), 2);
    EXPECT_EQ(services.row(2), (QStringList{"2", "02", "Digital TV"}));
    TableGridCells channels = Grid(4, {});
    // In an empty list the blank first row is filled instead of a second one being added. Flag and
    // channel number stay blank for the operator.
    EXPECT_EQ(AddNITGridRow(NITGrid::LogicalChannel, channels), 1);
    EXPECT_EQ(channels.row(1), (QStringList{"1", "01", "", ""}));
    TableGridCells inserted = Grid(3, {{"01", "MHP"}, {"02", "MHP"}});
    // When the current row is not the last one, the new row takes its place. The old entry moves
    // down and its number in column 0 changes from 1 to 2.
    inserted.setCurrentRow(1);
    EXPECT_EQ(AddNITGridRow(NITGrid::ServiceList, inserted), 1);
    EXPECT_EQ(inserted.row(2), (QStringList{"2", "01", "MHP"}));
}

} // namespace

// ---- Pages ----

// Every page bound to a codec shows a stored descriptor in its controls and
// encodes those controls back to the same bytes.
TEST_F(NitCodecs, PagesShowAStoredDescriptorAndEncodeItBack)
{
    // Qt widgets cannot be created without a QApplication, so the test is skipped where none can
    // be set up.
    if (!psieditortest::EnsureWidgetApp())
        GTEST_SKIP() << "no widget application";
    struct Case {
        const char *name;
        // A factory rather than a ready page, so that each widget is built inside the loop and
        // only one exists at a time.
        std::function<psieditor::NITDescriptorPage *()> make;
        Bytes wire;
    };
    const std::vector<Case> cases{
        {"network name", [] { return NewNetworkNamePage(); }, {0x40, 6, 'A', 'B', 'C', 'D', 'E', 0}},
        {"private data specifier", [] { return NewPrivateDataPage(); }, {0x5F, 4, 0, 0, 0, 0x28}},
        {"stuffing", [] { return new NITStuffingPage; }, {0x42, 4, 'a', 'b', 'c', 0}},
        {"generic", [] { return new NITGenericPage(true); }, {0x80, 3, 0x0A, 0xBC, 0xDE}},
        {"cable", [] { return NewCablePage(); },
         {0x44, 0x0B, 0x04, 0x74, 0x00, 0x00, 0x00, 0x02, 0x03, 0x00, 0x68, 0x75, 0x0F}},
        {"satellite", [] { return NewSatellitePage(); },
         {0x43, 0x0B, 0x01, 0x17, 0x57, 0x25, 0x01, 0x92, 0xA1, 0x02, 0x75, 0x00, 0x03}},
        {"terrestrial", [] { return NewTerrestrialPage(); },
         {0x5A, 0x0B, 0x02, 0xD3, 0x44, 0x40, 0x10, 0x81, 0x02, 0, 0, 0, 0}},
        {"multilingual name", [] { return new NITGridPage(NITGrid::MultilingualName); },
         {0x5B, 17, 'e', 'n', 'g', 3, 'N', 'e', 't', 'f', 'r', 'a', 6, 'R', 'e', 's', 'e', 'a', 'u'}},
        {"service list", [] { return new NITGridPage(NITGrid::ServiceList); }, {0x41, 6, 0, 1, 1, 0, 2, 0x10}},
        {"logical channel", [] { return new NITGridPage(NITGrid::LogicalChannel); },
         {0x83, 8, 0x01, 0x01, 0xFC, 0x0A, 0x01, 0x02, 0x7F, 0xFF}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The factory returns a bare pointer to a page without a parent, so the test owns it and
        // frees it at the end of the pass.
        const std::unique_ptr<psieditor::NITDescriptorPage> page(c.make());
        ASSERT_TRUE(page->fill(Slot(c.wire)));
        psi::TDescriptorSlot out;
        EXPECT_EQ(page->encode(out), std::nullopt);
        EXPECT_EQ(Wire(out), c.wire);
    }
    // Filling and encoding valid descriptors must not raise any message on any of these pages.
    EXPECT_TRUE(sink.boxes.empty());
}

// The satellite west/east and polarization lists take typed text: a text
// naming an item selects it, any other text writes (and shows) the item the
// list showed before.
TEST_F(NitCodecs, SatelliteListsTakeTypedItemNames)
{
    if (!psieditortest::EnsureWidgetApp())
        GTEST_SKIP() << "no widget application";
    // 0xA1 is the seventh data byte: east in the top bit, then 01 for vertical linear. This is
    // what an unmatched text has to fall back to.
    const Bytes stored{0x43, 0x0B, 0x01, 0x17, 0x57, 0x25, 0x01, 0x92, 0xA1, 0x02, 0x75, 0x00, 0x03};
    struct Case {
        const char *westEast, *polarization;
        // The expected data[6], which holds both lists' values. West with the last polarization
        // gives 0 11 00001, or 0x61.
        int byte6;
        const char *shownWestEast;
    };
    const std::vector<Case> cases{
        {"west", "Dextrogyrate circular", 0x61, "West"},
        {"EAST", "vertical linear", 0xA1, "East"},
        {"north", "spiral", 0xA1, "East"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.westEast);
        const std::unique_ptr<psieditor::NITDescriptorPage> page(NewSatellitePage());
        ASSERT_TRUE(page->fill(Slot(stored)));
        auto *westEast = page->findChild<QComboBox *>(QStringLiteral("west_east_flag"));
        auto *polarization = page->findChild<QComboBox *>(QStringLiteral("polarization"));
        // setEditText has an effect only on an editable list, so without this check a plain list
        // would make the fallback case pass for the wrong reason.
        ASSERT_TRUE(westEast && westEast->isEditable() && polarization && polarization->isEditable());
        // Changes the text but not the selected item, like typing does. The encoder therefore has
        // to match the text itself, without regard to case.
        westEast->setEditText(QString::fromLatin1(c.westEast));
        polarization->setEditText(QString::fromLatin1(c.polarization));
        psi::TDescriptorSlot out;
        EXPECT_EQ(page->encode(out), std::nullopt);
        EXPECT_EQ(out.data[6], c.byte6);
        // No key or focus event happens in the test, so the signal is sent by hand. It comes after
        // encoding, which shows that the bytes do not depend on it; only the displayed text is
        // corrected here.
        emit westEast->lineEdit()->editingFinished();
        EXPECT_EQ(westEast->currentText(), QString::fromLatin1(c.shownWestEast));
    }
}

// Showing a stuffing descriptor replaces the memo's first line only.
TEST_F(NitCodecs, StuffingPageKeepsTheLinesUnderItsText)
{
    if (!psieditortest::EnsureWidgetApp())
        GTEST_SKIP() << "no widget application";
    NITStuffingPage page;
    // The second line stands for text the operator already had in the memo before a descriptor was
    // shown.
    page.text()->setPlainText(QStringLiteral("old\nnote"));
    ASSERT_TRUE(page.fill(Slot({0x42, 4, 'a', 'b', 'c', 0})));
    EXPECT_EQ(page.text()->toPlainText(), QStringLiteral("abc\nnote"));
    // Filled again, every line of the text shown before gives way.
    ASSERT_TRUE(page.fill(Slot({0x42, 4, 'x', '\n', 'y', 0})));
    ASSERT_TRUE(page.fill(Slot({0x42, 2, 'z', 0})));
    EXPECT_EQ(page.text()->toPlainText(), QStringLiteral("z\nnote"));
}

// Showing a stored linkage descriptor runs none of the lists' handlers: the
// fields show the stored bytes (a type 4 keeps its service ID, a type 8 its
// network and initial service IDs), and an edit of the TS ID changes only
// its own bytes.
TEST_F(NitCodecs, ShowingALinkageRunsNoHandler)
{
    if (!psieditortest::EnsureWidgetApp())
        GTEST_SKIP() << "no widget application";
    struct Case {
        const char *name;
        Bytes stored;
        Bytes written;
    };
    // Each case stores a value in a field that the lists' state functions would disable: the
    // service ID for type 4 and the network ID for hand-over 0. A handler that ran during fill
    // could clear it, and the written bytes would differ.
    const std::vector<Case> cases{
        {"type 4", {0x4A, 8, 0x79, 0x60, 0x94, 0xE7, 0x4B, 0x16, 0x04, 0xEE},
         {0x4A, 8, 0x79, 0x61, 0x94, 0xE7, 0x4B, 0x16, 0x04, 0xEE}},
        {"type 8, hand-over 0, origin NIT", {0x4A, 12, 0, 1, 0, 2, 0, 3, 0x08, 0x00, 0x12, 0x34, 0x56, 0x78},
         {0x4A, 12, 0, 2, 0, 2, 0, 3, 0x08, 0x00, 0x12, 0x34, 0x56, 0x78}},
        {"type 8, hand-over 2, origin SDT", {0x4A, 10, 0, 1, 0, 2, 0, 3, 0x08, 0x21, 0x12, 0x34},
         {0x4A, 10, 0, 2, 0, 2, 0, 3, 0x08, 0x21, 0x12, 0x34}},
    };
    for (const bool networkLoop : {true, false})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (networkLoop ? ", network loop" : ", stream loop"));
            NITLinkagePage page(networkLoop);
            ASSERT_TRUE(page.fill(Slot(c.stored)));
            // The edit field has another object name in each variant of the page.
            auto *tsId = page.findChild<QLineEdit *>(QLatin1String(networkLoop ? "NITLinkTSID" : "LinkTSID"));
            ASSERT_NE(tsId, nullptr);
            // The stored bytes begin with tag and length, so the TS ID is at index 2 and 3. It is
            // raised by one, for example from 7960 to 7961, so that the page holds a real edit.
            tsId->setText(psi::HexText(quint16(((c.stored[2] << 8) | c.stored[3]) + 1), 4));
            psi::TDescriptorSlot out;
            ASSERT_EQ(page.encode(out), std::nullopt);
            EXPECT_EQ(Wire(out), c.written);
        }
}

// Rows that read alike keep their own entries when another row is edited:
// each announcement entry below shows "News Report" and reference type 0,
// the first with bit 3 set, which no cell shows.
TEST_F(NitCodecs, EditedRowLeavesLookAlikeRowsTheirOwnEntries)
{
    struct Case {
        const char *name;
        Bytes stored;
        int row, col;
        const char *typed;
        Bytes written;
    };
    // 0x48 is type 4 with bit 3 set and reference 0. A retyped row is built from its cells and
    // loses that bit: Weather Forecast gives 0x50. In the last case the middle row turns into
    // 0x40, while the last row, which now reads the same, must keep 0x48.
    const std::vector<Case> cases{
        {"first row retyped", {0x6E, 4, 0, 0xFF, 0x48, 0x40}, 1, 1, "Weather Forecast", {0x6E, 4, 0, 0xFF, 0x50, 0x40}},
        {"an unused ID typed into the first row", {0x6E, 4, 0, 0xFF, 0x48, 0x40}, 1, 3, "1",
         {0x6E, 4, 0, 0xFF, 0x40, 0x40}},
        {"middle row retyped to read as the last", {0x6E, 5, 0, 0xFF, 0x40, 0x58, 0x48}, 2, 1, "News Report",
         {0x6E, 5, 0, 0xFF, 0x40, 0x40, 0x48}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const psi::TDescriptorSlot stored = Slot(c.stored);
        TableGridCells grid(7, 2);
        // Ties the rows to the entries they were read from. The same object has to go back to the
        // encoder, since the cells alone cannot tell 0x48 from 0x40.
        LoadedEntries loaded;
        const quint8 indicator = DecodeAnnouncement(stored, grid, &loaded);
        grid.setCell(c.col, c.row, QString::fromLatin1(c.typed));
        psi::TDescriptorSlot out;
        ASSERT_EQ(EncodeAnnouncement(indicator, grid, out, &loaded), std::nullopt);
        EXPECT_EQ(Wire(out), c.written);
    }
}

// An edit of a stuffing text writes the characters the operator did not
// touch as stored: a no-break space (0xA0) stays 0xA0, not a blank.
TEST_F(NitCodecs, StuffingEditKeepsNoBreakSpaces)
{
    if (!psieditortest::EnsureWidgetApp())
        GTEST_SKIP() << "no widget application";
    NITStuffingPage page;
    // QPlainTextEdit::toPlainText returns a no-break space as an ordinary blank, so a page writing
    // back that text alone would turn 0xA0 into 0x20.
    ASSERT_TRUE(page.fill(Slot({0x42, 4, 'a', 0xA0, 'b', 0})));
    QTextCursor typed = page.text()->document()->find(QStringLiteral("b")); // typed over, as the operator does
    // Replaces the selected b and leaves the rest of the document alone; setting the whole text
    // anew would not test untouched characters.
    typed.insertText(QStringLiteral("c"));
    psi::TDescriptorSlot out;
    ASSERT_EQ(page.encode(out), std::nullopt);
    EXPECT_EQ(Wire(out), Bytes({0x42, 4, 'a', 0xA0, 'c', 0}));
}

// An edit is encoded over the stored descriptor: the edited field as typed,
// everything the page does not show as stored.
TEST_F(NitCodecs, EditsAreWrittenOverTheStoredBytes)
{
    struct Case {
        const char *name;
        Bytes stored;
        // Gets the stored slot, decodes it, changes something and encodes into the second slot.
        // The verdict it returns has to be empty.
        std::function<PageVerdict(const psi::TDescriptorSlot &, psi::TDescriptorSlot &)> edit;
        Bytes written;
    };
    const std::vector<Case> cases{
        {"network name: the bytes after the zero stay", {0x40, 6, 'N', 'e', 't', 0, 0xAB, 0x01},
         [](const auto &s, auto &d) {
             // The decoded fields carry the stored bytes along with the text. One letter more
             // moves the zero byte and the two bytes after it, so the length grows from 6 to 7.
             TextFields f = DecodeNetworkNameFields(s);
             f.text = QStringLiteral("Next");
             return EncodeNetworkName(f, d);
         },
         {0x40, 7, 'N', 'e', 'x', 't', 0, 0xAB, 0x01}},
        {"network name without a zero byte gains one when edited", {0x40, 3, 'N', 'e', 't'},
         [](const auto &s, auto &d) {
             // Two letters and the added zero byte take the place of three letters, so the length
             // stays 3.
             TextFields f = DecodeNetworkNameFields(s);
             f.text = QStringLiteral("Ne");
             return EncodeNetworkName(f, d);
         },
         {0x40, 3, 'N', 'e', 0}},
        {"cable frequency: reserved bytes 4-5 and bytes past 11 stay",
         {0x44, 12, 0x04, 0x74, 0, 0, 0xFF, 0xF2, 0x03, 0x02, 0x75, 0x00, 0x03, 0xEE},
         [](const auto &s, auto &d) {
             // Only the first four data bytes may change. In FF F2 the low half byte is the outer
             // FEC and the twelve bits before it are reserved.
             CableFields f = DecodeCable(s);
             f.frequency = QStringLiteral("306.0");
             return EncodeCable(f, d);
         },
         {0x44, 12, 0x03, 0x06, 0, 0, 0xFF, 0xF2, 0x03, 0x02, 0x75, 0x00, 0x03, 0xEE}},
        {"terrestrial LP to HP: the LP code rate and the reserved bits stay",
         {0x5A, 11, 0x02, 0xD3, 0x44, 0x40, 0x03, 0x80, 0x62, 0xDE, 0xAD, 0xBE, 0xEF},
         [](const auto &s, auto &d) {
             // The one code rate item, 3, was read from the LP bits (0x62). Under high priority it
             // is written to the HP bits, turning 0x80 into 0x83, while 0x62 stays. Setting the
             // priority bit turns 0x03 into 0x13.
             TerrestrialFields f = DecodeTerrestrial(s);
             f.items[TPriority] = PriorityHP;
             return EncodeTerrestrial(f, d);
         },
         {0x5A, 11, 0x02, 0xD3, 0x44, 0x40, 0x13, 0x83, 0x62, 0xDE, 0xAD, 0xBE, 0xEF}},
        {"terrestrial stored without its reserved bytes 7-10: an edit does not add them",
         {0x5A, 7, 0x02, 0xD3, 0x44, 0x40, 0x03, 0x80, 0x62},
         [](const auto &s, auto &d) {
             TerrestrialFields f = DecodeTerrestrial(s);
             f.items[TPriority] = PriorityHP;
             return EncodeTerrestrial(f, d);
         },
         {0x5A, 7, 0x02, 0xD3, 0x44, 0x40, 0x13, 0x83, 0x62}},
        {"a new terrestrial descriptor writes its reserved bytes 7-10 zero", {0x5A, 0},
         [](const auto &s, auto &d) {
             TerrestrialFields f = DecodeTerrestrial(s);
             // Dropping the stored descriptor makes the fields count as new, so the full length of
             // 11 is written instead of the stored one being kept.
             f.stored.reset();
             f.frequency = QStringLiteral("474");
             return EncodeTerrestrial(f, d);
         },
         {0x5A, 11, 0x02, 0xD3, 0x44, 0x40, 0x00, 0x00, 0x00, 0, 0, 0, 0}},
        {"linkage hand-over type: the reserved bits stay", {0x4A, 10, 0, 1, 0, 2, 0, 3, 8, 0x2F, 0x12, 0x34},
         [](const auto &s, auto &d) {
             // 0x2F is hand-over type 2, three reserved ones and the SDT origin; type 1 changes
             // only the upper half, to 0x1F.
             LinkageFields f = DecodeLinkage(s, false);
             f.handOverType = 1;
             return EncodeLinkage(f, d);
         },
         {0x4A, 10, 0, 1, 0, 2, 0, 3, 8, 0x1F, 0x12, 0x34}},
        {"logical channel row added: the loaded row and the partial entry stay",
         {0x83, 6, 0x00, 0x01, 0x80, 0x05, 0xAA, 0xBB},
         [](const auto &s, auto &d) {
             TableGridCells grid(4, 2);
             LoadedEntries loaded;
             DecodeLogicalChannel(s, grid, &loaded);
             grid.setRowCount(3);
             grid.setRow(1, {"1", "0101", "1", "00A"});
             // This row has to read exactly as decoding shows the stored entry, since that is how
             // it finds its old bytes 80 05. The new row above gets FC 0A with the reserved bits
             // set, and the odd bytes AA BB stay at the end.
             grid.setRow(2, {"2", "01", "1", "05"});
             return EncodeLogicalChannel(grid, d, nullptr, &loaded);
         },
         {0x83, 10, 0x01, 0x01, 0xFC, 0x0A, 0x00, 0x01, 0x80, 0x05, 0xAA, 0xBB}},
        {"announcement boxes: byte 0 and the entries stay", {0x6E, 4, 0xA5, 0x01, 0x4C, 0x40},
         [](const auto &s, auto &d) {
             TableGridCells grid(7, 2);
             LoadedEntries loaded;
             DecodeAnnouncement(s, grid, &loaded);
             // The new indicator replaces only the second byte. The entry 0x4C has reference type
             // 4 and bit 3 set, and is written from what was loaded.
             return EncodeAnnouncement(0x81, grid, d, &loaded);
         },
         {0x6E, 4, 0xA5, 0x81, 0x4C, 0x40}},
        // The slot holds a leftover byte past the length: it is no indicator.
        {"announcement with one indicator byte: edited, its stored byte 0 stays", {0x6E, 1, 0xA5, 0x7F},
         [](const auto &s, auto &d) {
             TableGridCells grid(7, 2);
             LoadedEntries loaded;
             // With length 1 there is no second indicator byte, so decoding must give 0 and not
             // the leftover 0x7F. The message returned here makes the ASSERT in the loop below
             // fail with that reason.
             if (DecodeAnnouncement(s, grid, &loaded) != 0)
                 return PageVerdict(EditorMessage::local(QStringLiteral("indicator read past the descriptor")));
             // Writing an indicator needs the second byte, so the descriptor grows from length 1
             // to 2.
             return EncodeAnnouncement(0x02, grid, d, &loaded);
         },
         {0x6E, 2, 0xA5, 0x02}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        psi::TDescriptorSlot d;
        // On a refusal the slot holds no result worth comparing, so the test stops here, with the
        // case name in the trace.
        ASSERT_EQ(c.edit(Slot(c.stored), d), std::nullopt);
        EXPECT_EQ(Wire(d), c.written);
    }
}
