/*
 * Checks that the PMT descriptor encoders turn edited fields and grid rows into exact descriptor
 * bytes or refuse with a given message, and that the decoders read such bytes back. Most tests
 * walk a table of cases, each pairing an input with an Outcome; the fixture's expect compares that
 * Outcome with the returned verdict and the slot the encoder filled. Grid pages get their rows
 * through Grid and are read back through Rows. Where a refusal has already been shown to the user,
 * the verdict carries no text, so tests that care look in the sink's boxes after the call. The
 * last grid tests also pass stored bytes and row origins, to check what survives an edit.
 */
#include "psieditor/pmtdescriptorpages.h"

#include "core/messages/mainmessages.h"
#include "psieditor/pmtcattexts.h"
#include "tests/psieditor/support/descriptorbytes.h"
#include "tests/psieditor/support/sinktest.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace psieditor;
using namespace psieditortest;

namespace {

// An entry grid with the given entry rows (columns 1...).
TableGridCells Grid(int cols, const std::vector<QStringList> &rows)
{
    // Row 0 is the header, and one entry row exists even without entries: no rows give a grid of 2
    // rows with a blank row 1, three rows give 4. Encoders therefore meet a blank row in the empty
    // cases and must write no entry for it.
    TableGridCells g(cols, std::max<int>(2, int(rows.size()) + 1));
    // Column 0 takes the row number, counted from 1, so the test rows start at column 1.
    for (std::size_t r = 0; r < rows.size(); ++r)
        g.setRow(int(r) + 1, QStringList{QString::number(r + 1)} + rows[r]);
    return g;
}

// The reverse of Grid: leaves out header row 0 and the number in column 0, so the result compares
// directly with the lists a test wrote. A grid whose single entry row is blank still yields one
// row, not none.
std::vector<QStringList> Rows(const TableGridCells &g)
{
    std::vector<QStringList> out;
    for (int r = 1; r < g.rowCount(); ++r)
        out.push_back(g.row(r).mid(1));
    return out;
}

// Counts copies, not characters: Repeat("AB", 250) is 500 hex digits and so 250 bytes of data.
QString Repeat(const QString &s, int n)
{
    QString out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// The expected outcome of one encoding: bytes, or a refusal.
struct Outcome {
    // The whole descriptor with tag and length byte; compared only when the encoding is not
    // refused.
    Bytes bytes;
    EditorMessage::Route route = EditorMessage::Route::LocalBox;
    QString title = {};
    QString text = {};
    // Decides which half of the outcome counts: bytes when false; route, title and text when true.
    bool refused = false;
};
// Ok leaves the refusal fields at their defaults. Of the three refusals, Local expects an empty
// title, while Shown expects title and text both empty, because the message has already gone to a
// box and must be looked up in the sink.
Outcome Ok(Bytes b) { return {std::move(b)}; }
Outcome Local(const QString &text) { return {{}, EditorMessage::Route::LocalBox, {}, text, true}; }
Outcome Main(const QString &title, const QString &text) { return {{}, EditorMessage::Route::MainWindow, title, text, true}; }
Outcome Shown() { return {{}, EditorMessage::Route::AlreadyShown, {}, {}, true}; }

// Adds the comparison shared by the page tests to the sink fixture, whose boxes record messages
// shown during encoding.
class PMTPages : public SinkTest {
protected:
    // Callers run the encoder inside the argument list. That works because `out` is a reference:
    // it is read here, after all arguments have been evaluated, so it holds the encoder's result
    // whatever order the compiler picks.
    void expect(const char *name, const PageVerdict &verdict, const psi::TDescriptorSlot &out, const Outcome &want)
    {
        // Adds the case name to each failure below, since table cases share the same source lines.
        SCOPED_TRACE(name);
        // An ASSERT because the refusal checks below dereference the verdict; a mismatch must
        // leave this function first. It ends only this function, so the calling test goes on with
        // its next statement.
        ASSERT_EQ(verdict.has_value(), want.refused) << (verdict ? verdict->text.toStdString() : std::string());
        if (!want.refused) {
            EXPECT_EQ(Wire(out), want.bytes);
            return;
        }
        EXPECT_EQ(int(verdict->route), int(want.route));
        EXPECT_EQ(verdict->text, want.text);
        EXPECT_EQ(verdict->title, want.title);
    }
};

namespace T = pmtcat;

// ---- Field pages ------------------------------------------------------------------

TEST_F(PMTPages, VideoStreamEncodings)
{
    // The encoder may rewrite the fields it is given, so a case also states their text afterwards.
    // The defaults show the reset values: a refused frame rate code goes back to 9 and an empty
    // profile to 48.
    struct Case {
        const char *name;
        VideoStreamFields in;
        Outcome want;
        QString codeAfter = QStringLiteral("9");
        QString profileAfter = QStringLiteral("48");
    };
    VideoStreamFields mpeg2;
    // The frame rate is a list index, one below its code: index 2 gives code 3, and 3 << 3 is the
    // 0x18 expected in the first data byte.
    mpeg2.frameRate = 2; // 25: code 3
    VideoStreamFields mpeg1;
    mpeg1.multipleFrameRate = true;
    // All flags around code 8 give 0xC7: the top bit for multiple frame rates, 8 << 3 = 0x40, then
    // the three low bits for MPEG-1 only, constrained and still picture. With MPEG-1 only the body
    // is this single byte instead of three.
    mpeg1.frameRate = 7; // 60: code 8
    mpeg1.mpeg1Only = true;
    mpeg1.constrainedParameter = 1;
    mpeg1.stillPicture = true;
    VideoStreamFields code15 = mpeg1;
    code15.multipleFrameRate = false;
    code15.constrainedParameter = 0;
    code15.stillPicture = false;
    // This choice takes the code from the typed text instead of the list. Code 15 gives 15 << 3 =
    // 0x78, plus 4 for MPEG-1 only: 0x7C. The neighbours 8 and 16 are refused, 8 being reachable
    // through list index 7.
    code15.frameRate = OtherFrameRate;
    code15.frameRateCode = QStringLiteral("15");
    VideoStreamFields code16 = code15;
    code16.frameRateCode = QStringLiteral("16");
    VideoStreamFields code8 = code15;
    code8.frameRateCode = QStringLiteral("8");
    VideoStreamFields noCode = code15;
    noCode.frameRateCode.clear();
    VideoStreamFields noProfile = mpeg2;
    noProfile.profileLevel.clear();
    VideoStreamFields chroma444 = mpeg2;
    // Chroma is an index too, stored one higher in the top two bits: index 0 gives 01 and a last
    // byte of 0x5F, index 2 gives 11. With the extension bit and five reserved ones that makes
    // 0xFF.
    chroma444.chromaFormat = 2;
    chroma444.frameRateExtension = 1;
    chroma444.profileLevel = QStringLiteral("85");

    const std::vector<Case> cases = {
        {"mpeg2 25", mpeg2, Ok({2, 3, 0x18, 0x48, 0x5F})},
        {"mpeg1 all flags", mpeg1, Ok({2, 1, 0xC7})},
        {"code 15", code15, Ok({2, 1, 0x7C}), QStringLiteral("15")},
        {"chroma 4:4:4", chroma444, Ok({2, 3, 0x18, 0x85, 0xFF}), QStringLiteral("9"), QStringLiteral("85")},
        {"code 16", code16, Main(T::LabelFrameRateCode, T::FrameRateCodeRange)},
        {"code 8", code8, Main(T::LabelFrameRateCode, T::FrameRateCodeRange)},
        {"no code", noCode, Main(T::LabelFrameRateCode, T::FrameRateCodeEmpty)},
        {"no profile", noProfile, Main(T::LabelProfileLevel, T::CanNotBeEmpty)},
    };
    for (const Case &c : cases) {
        // A copy, since encoding changes it; the original input is needed below for the decoded
        // comparison.
        VideoStreamFields f = c.in;
        psi::TDescriptorSlot out;
        expect(c.name, EncodeVideoStream(f, out), out, c.want);
        EXPECT_EQ(f.frameRateCode, c.codeAfter) << c.name;
        EXPECT_EQ(f.profileLevel, c.profileAfter) << c.name;
        if (!c.want.refused) {
            // Decoding also fills the stored slot, so the input must carry the same slot before
            // the two can be equal.
            VideoStreamFields shown = c.in;
            shown.stored = out; // what an edit is written over
            EXPECT_EQ(DecodeVideoStream(out), shown) << c.name;
        }
    }
}

TEST_F(PMTPages, AudioStreamEncodingsAndLayers)
{
    // The fields are two flags and a layer index; the expected byte holds the flags in its top
    // bits, then two layer bits, then four ones. The layer bits are 3 minus the index: 0 gives 11,
    // 1 gives 10 (0x2F), 2 gives 01 (0x1F). Index -1 stands for bits 00 (0x0F) and must come back
    // as -1.
    struct Case {
        AudioStreamFields in;
        int byte;
    };
    for (const Case &c : std::vector<Case>{{{true, 1, 0}, 0xFF}, {{false, 0, 2}, 0x1F}, {{false, 0, 1}, 0x2F},
                                           {{false, 0, -1}, 0x0F}}) {
        psi::TDescriptorSlot out;
        ASSERT_FALSE(EncodeAudioStream(c.in, out));
        EXPECT_EQ(Wire(out), (Bytes{3, 1, c.byte}));
        AudioStreamFields shown = c.in;
        shown.stored = out; // what an edit is written over
        EXPECT_EQ(DecodeAudioStream(out), shown);
    }
}

TEST_F(PMTPages, MaxBitrateEncodings)
{
    // Rates are typed in steps of 0.4 and stored as 22-bit counts below two reserved one bits.
    // 1000 / 0.4 = 2500 = 0x09C4, written as C0 09 C4. The largest count, 0x3FFFFF, is 1677721.2;
    // the next step, 1677721.6, needs a 23rd bit and is refused.
    struct Case {
        QString in;
        Outcome want;
        QString shown = {};
    };
    const std::vector<Case> cases = {
        {QStringLiteral("1000"), Ok({14, 3, 0xC0, 0x09, 0xC4}), QStringLiteral("1000")},
        {QStringLiteral("0"), Ok({14, 3, 0xC0, 0x00, 0x00}), QStringLiteral("0")},
        {QStringLiteral("0.4"), Ok({14, 3, 0xC0, 0x00, 0x01}), QStringLiteral("0.4")},
        {QStringLiteral("1677721.2"), Ok({14, 3, 0xFF, 0xFF, 0xFF}), QStringLiteral("1677721.2")},
        {QStringLiteral("1677721.6"), Local(T::MaxBitrateRange)},
        {QStringLiteral(""), Local(T::ErrorDataFormat)},
        {QStringLiteral("1.2.3"), Local(T::ErrorDataFormat)},
    };
    for (const Case &c : cases) {
        psi::TDescriptorSlot out;
        expect(qPrintable(c.in), EncodeMaxBitrate(c.in, out), out, c.want);
        if (!c.want.refused) {
            EXPECT_EQ(DecodeMaxBitrate(out), c.shown);
        }
    }
}

TEST_F(PMTPages, PrivateDataSpecifier)
{
    psi::TDescriptorSlot out;
    expect("value", EncodePrivateDataIndicator(QStringLiteral("1234abcd"), out), out,
           Ok({15, 4, 0x12, 0x34, 0xAB, 0xCD}));
    // Hex typed in lower case comes back in upper case, so the text differs from the input while
    // the bytes agree.
    EXPECT_EQ(DecodePrivateDataIndicator(out), QStringLiteral("1234ABCD"));
    expect("not hex", EncodePrivateDataIndicator(QStringLiteral("12G4"), out), out, Shown());
    // Exactly one box also shows that the accepted value before it opened none.
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].Text, QStringLiteral("Invalid Hex String:12G4"));
}

TEST_F(PMTPages, CAEncodings)
{
    struct Case {
        const char *name;
        CAFields in;
        Outcome want;
        QString dataAfter = {};
    };
    const QString bytes250 = Repeat(QStringLiteral("AB"), 250);
    // Length 254 is 2 bytes of system ID, 2 of PID and 250 of data, the most data the page
    // accepts.
    Bytes full{9, 254, 0x0B, 0x00, 0x01, 0x00};
    for (int i = 0; i < 250; ++i)
        full.push_back(0xAB);
    // Data is trimmed and an odd digit count gets a leading zero: " ABC " becomes 0ABC, also in
    // the field itself. Refused data of 251 bytes stays as typed. PID 2000 is one past 1FFF, the
    // largest 13-bit value.
    const std::vector<Case> cases = {
        {"no data", {QStringLiteral("0B00"), QStringLiteral("1FFF"), QString()}, Ok({9, 4, 0x0B, 0x00, 0x1F, 0xFF})},
        {"odd data", {QStringLiteral("B00"), QStringLiteral("100"), QStringLiteral(" ABC ")},
         Ok({9, 6, 0x0B, 0x00, 0x01, 0x00, 0x0A, 0xBC}), QStringLiteral("0ABC")},
        {"250 bytes", {QStringLiteral("0B00"), QStringLiteral("0100"), bytes250}, Ok(full), bytes250},
        {"251 bytes", {QStringLiteral("0B00"), QStringLiteral("0100"), bytes250 + QStringLiteral("CD")},
         Local(T::CADataLimit), bytes250 + QStringLiteral("CD")},
        {"PID 0x2000", {QStringLiteral("0B00"), QStringLiteral("2000"), QString()}, Local(T::CAPIDRange)},
        {"bad id", {QStringLiteral("0X00"), QStringLiteral("0100"), QString()}, Shown()},
    };
    for (const Case &c : cases) {
        CAFields f = c.in;
        psi::TDescriptorSlot out;
        expect(c.name, EncodePMTCA(f, out), out, c.want);
        EXPECT_EQ(f.data, c.dataAfter) << c.name;
        if (!c.want.refused) {
            // Decoding is checked by encoding its result again and comparing slots. This way the
            // test does not depend on how a value is spelled, as with "B00" typed for 0B00.
            const CAFields back = DecodeCA(out);
            psi::TDescriptorSlot again;
            CAFields copy = back;
            ASSERT_FALSE(EncodePMTCA(copy, again));
            EXPECT_EQ(again, out) << c.name;
        }
    }
}

TEST_F(PMTPages, GenericTagsByOperation)
{
    struct Case {
        const char *operation;
        const char *tag;
        bool accepted;
    };
    // The tag limits hold for Add but not for Modify, so a descriptor already carrying tag 10 or
    // FF can still be edited. The accepted tags include both sides of the limits, such as 11 and
    // fe, and lower-case hex.
    const std::vector<Case> cases = {
        {"Add", "10", false}, {"Modify", "10", true}, {"Add", "FF", false}, {"Modify", "FF", true},
        {"Add", "11", true},  {"Add", "fe", true},    {"Add", "40", true},
    };
    for (const Case &c : cases) {
        GenericFields f{QLatin1String(c.tag), QStringLiteral("01")};
        psi::TDescriptorSlot out;
        const QString tagText = QLatin1String(c.tag);
        // The expected first byte is parsed from the same hex text, so "11" means 0x11 and not
        // eleven.
        const int tag = tagText.toInt(nullptr, 16);
        expect(c.tag, EncodeGeneric(QLatin1String(c.operation), f, out), out,
               c.accepted ? Ok({tag, 1, 1}) : Local(T::GenericTagRange));
    }
    // Spells the message out, because the cases above compare the constant with itself and would
    // not notice a changed wording.
    EXPECT_EQ(T::GenericTagRange, QStringLiteral("Descriptor Tag Exceed Value Range 0x11~0x3F,0x40~0xFE"));
}

TEST_F(PMTPages, GenericData)
{
    psi::TDescriptorSlot out;
    // Three digits are padded to 0ABC, two bytes, and the padded text is written back to the field
    // as well as to the descriptor.
    GenericFields odd{QStringLiteral("80"), QStringLiteral("ABC")};
    expect("odd", EncodeGeneric(QStringLiteral("Add"), odd, out), out, Ok({0x80, 2, 0x0A, 0xBC}));
    EXPECT_EQ(odd.data, QStringLiteral("0ABC"));
    EXPECT_EQ(DecodeGeneric(out).tag, QStringLiteral("80"));
    EXPECT_EQ(DecodeGeneric(out).data, QStringLiteral("0ABC"));

    // Blanks alone count as empty data and are refused.
    GenericFields empty{QStringLiteral("80"), QStringLiteral("  ")};
    const PageVerdict refused = EncodeGeneric(QStringLiteral("Add"), empty, out);
    expect("empty", refused, out, Main(T::TitlePrivateData, T::CanNotBeEmpty));
    // The dialog type is not part of Outcome, so expect does not cover it.
    EXPECT_EQ(refused->dialogType, 1);

    // The limit from both sides: 250 bytes are taken, 251 refused.
    GenericFields max{QStringLiteral("80"), Repeat(QStringLiteral("01"), 250)};
    ASSERT_FALSE(EncodeGeneric(QStringLiteral("Add"), max, out));
    EXPECT_EQ(out.length, 250);
    GenericFields over{QStringLiteral("80"), Repeat(QStringLiteral("01"), 251)};
    expect("251", EncodeGeneric(QStringLiteral("Add"), over, out), out, Local(T::GenericDataLimit));

    // Leaving the memo pads an odd digit count in place, as encoding does.
    QString memo = QStringLiteral("ABC");
    EXPECT_FALSE(LeaveGenericMemo(memo));
    EXPECT_EQ(memo, QStringLiteral("0ABC"));
    // 511 digits would be padded to 512, which is 256 bytes and more than a length byte can count.
    // The memo is refused and the text left without padding.
    QString longMemo = Repeat(QStringLiteral("A"), 511);
    EXPECT_EQ(LeaveGenericMemo(longMemo), T::GenericMemoLimit);
    EXPECT_EQ(longMemo.size(), 511);
}

// ---- Grid pages ------------------------------------------------------------------

TEST_F(PMTPages, VBIDataEncodings)
{
    // Row columns are service, parity, line offset and data. Lines of one service share an entry
    // placed at its first row, even with another id between them: the two CCST rows become 01 02
    // D5 FF, then 20 follows. A line byte is two reserved ones, a parity bit set for Odd, and a
    // 5-bit offset, so Even 21 is 0xD5 and offset 32 does not fit. An id with plain data may not
    // repeat.
    struct Case {
        const char *name;
        std::vector<QStringList> rows;
        Outcome want;
    };
    // Two entries of 2 + 127 bytes make 258, past the 255 a length byte can hold, although each
    // fits alone.
    const QString bytes127 = Repeat(QStringLiteral("11"), 127);
    const std::vector<Case> cases = {
        {"empty", {}, Ok({0x45, 0})},
        {"two CCST lines and another id",
         {{"CCST", "Even", "21", ""}, {"20", "", "", "AABB"}, {"CCST", "Odd", "31", ""}},
         Ok({0x45, 8, 0x01, 2, 0xD5, 0xFF, 0x20, 2, 0xAA, 0xBB})},
        {"offset 32", {{"VPS", "Odd", "32", ""}}, Main(QStringLiteral("NO. 1 Row Line Offset"), T::LineOffsetRange)},
        {"parity case", {{"VPS", "odd", "1", ""}}, Main(QStringLiteral("NO. 1 Row Field Parity"), T::InvalidType)},
        {"offset text", {{"VPS", "Odd", "x", ""}}, Local(QStringLiteral("NO. 1 Row Error Data Format!"))},
        {"repeated other id", {{"20", "", "", "01"}, {"20", "", "", "02"}},
         Main(QStringLiteral("NO. 2 Row Data Service ID"), T::CanNotRepeat)},
        {"odd data", {{"20", "", "", "ABC"}}, Local(QStringLiteral("NO. 1 Row Data Length Cannot Be Odd"))},
        {"id 0x1FF", {{"1FF", "", "", ""}}, Main(QStringLiteral("NO. 1 Row Service ID"), T::ServiceIdRange)},
        {"past 255", {{"20", "", "", bytes127}, {"21", "", "", bytes127}}, Local(T::DescriptorLengthLimit)},
        {"empty service", {{"CCST", "Odd", "1", ""}, {"", "Odd", "1", ""}}, Shown()},
    };
    for (const Case &c : cases) {
        TableGridCells grid = Grid(VBIGridColumns, c.rows);
        psi::TDescriptorSlot out;
        expect(c.name, EncodeVBIData(grid, out), out, c.want);
    }
    ASSERT_FALSE(sink.boxes.empty());
    // Relies on the empty service being the last case, as its message must be the latest box.
    // Columns are counted from 1 in the text, so column 2 is the service in grid column 1.
    EXPECT_EQ(sink.boxes.back().Text, QStringLiteral("NO. 2 Row,NO. 2 Col Cannot Be Empty!"));
}

TEST_F(PMTPages, VBIDataDecodesOneRowPerLine)
{
    // Starts with one entry row, so decoding three must enlarge the grid. The two line bytes of
    // service 01 become two rows, and the row number is filled in as well.
    TableGridCells grid(VBIGridColumns, 2);
    DecodeVBIData(Slot({0x45, 8, 0x01, 2, 0xD5, 0xFF, 0x20, 2, 0xAA, 0xBB}), grid);
    const std::vector<QStringList> want = {
        {"CCST", "Even", "21", ""}, {"CCST", "Odd", "31", ""}, {"20", "", "", "AABB"}};
    EXPECT_EQ(Rows(grid), want);
    EXPECT_EQ(grid.cell(0, 3), QStringLiteral("3"));
    // A length byte running past the descriptor is cut to its bytes.
    DecodeVBIData(Slot({0x45, 3, 0x20, 9, 0xAA}), grid);
    // The grid is used a second time, so this also proves that the three earlier rows are gone.
    EXPECT_EQ(Rows(grid), (std::vector<QStringList>{{"20", "", "", "AA"}}));
}

TEST_F(PMTPages, TeletextEncodings)
{
    // The type picks the tag: 0 gives 0x56, 1 gives 0x46. After the language comes a byte with the
    // teletext type in the upper five bits and the magazine in the lower three: type 1 with
    // magazine 7 is 1 << 3 | 7 = 0x0F, and 1F with 0 is 0xF8. Magazine 8 and type 20 are each the
    // first value too large for their bits.
    struct Case {
        const char *name;
        int type;
        std::vector<QStringList> rows;
        Outcome want;
    };
    const std::vector<Case> cases = {
        {"empty teletext", 0, {}, Ok({0x56, 0})},
        {"empty VBI teletext", 1, {}, Ok({0x46, 0})},
        {"two rows",
         0,
         {{"eng", "Initial Teletext", "7", "FF"}, {"fra", "1F", "0", "01"}},
         Ok({0x56, 10, 'e', 'n', 'g', 0x0F, 0xFF, 'f', 'r', 'a', 0xF8, 0x01})},
        {"magazine 8", 0, {{"eng", "1", "8", "01"}}, Main(QStringLiteral("NO. 1 Row Magaine Number"), T::MagazineRange)},
        {"type 0x20", 1, {{"eng", "20", "0", "01"}}, Main(QStringLiteral("NO. 1 Row TeleText"), T::TeletextTypeRange)},
        {"language", 0, {{"en", "1", "0", "01"}}, Main(T::TitleLanguageCodeLength, T::MustBe3)},
        {"page not hex", 0, {{"eng", "1", "0", "0G"}}, Shown()},
    };
    for (const Case &c : cases) {
        TableGridCells grid = Grid(TeletextGridColumns, c.rows);
        psi::TDescriptorSlot out;
        expect(c.name, EncodeTeletext(T::ItemTeletext, c.type, grid, out), out, c.want);
        if (c.want.refused)
            continue;
        // Decodes into a fresh grid and encodes again; equal slots show that names such as
        // "Initial Teletext" and hex types survive the trip. An empty descriptor passes too, as
        // the blank row left in the grid encodes to nothing.
        TableGridCells back(TeletextGridColumns, 2);
        EXPECT_EQ(DecodeTeletext(out, back), c.type);
        psi::TDescriptorSlot again;
        ASSERT_FALSE(EncodeTeletext(T::ItemTeletext, c.type, back, again));
        EXPECT_EQ(again, out) << c.name;
    }
}

TEST_F(PMTPages, SubtitlingEncodings)
{
    // Page ids take two bytes whatever was typed, so "2" becomes 00 02. Two entries of 8 bytes
    // give length 16.
    TableGridCells grid = Grid(SubtitlingGridColumns, {{"eng", "10", "0001", "ABCD"}, {"deu", "20", "2", "3"}});
    psi::TDescriptorSlot out;
    expect("two rows", EncodeSubtitling(grid, out), out,
           Ok({0x59, 16, 'e', 'n', 'g', 0x10, 0x00, 0x01, 0xAB, 0xCD, 'd', 'e', 'u', 0x20, 0x00, 0x02, 0x00, 0x03}));
    TableGridCells back(SubtitlingGridColumns, 2);
    DecodeSubtitling(out, back);
    // Page ids below 0x100 are shown with two digits: "0001" comes back as "01" and "3" as "03".
    // The second encoding checks that the shorter text still gives the same bytes.
    EXPECT_EQ(Rows(back), (std::vector<QStringList>{{"eng", "10", "01", "ABCD"}, {"deu", "20", "02", "03"}}));
    psi::TDescriptorSlot again;
    ASSERT_FALSE(EncodeSubtitling(back, again));
    EXPECT_EQ(again, out);

    // A wholly blank row is skipped, while the row below with one blank cell is refused.
    TableGridCells empty = Grid(SubtitlingGridColumns, {});
    expect("empty", EncodeSubtitling(empty, out), out, Ok({0x59, 0}));
    TableGridCells missing = Grid(SubtitlingGridColumns, {{"eng", "10", "", "1"}});
    expect("missing", EncodeSubtitling(missing, out), out, Shown());
}

// An edit is written over the stored descriptor: rows left as shown keep
// their bytes, the stored entries their layout, and bytes past the last
// entry stay.
TEST_F(PMTPages, VBIDataEditedOverStoredBytes)
{
    // `edit` works on the decoded grid and on the origins, which tie each grid row to the stored
    // row it came from. An edit that adds or moves rows must keep the origins in step.
    struct Case {
        const char *name;
        Bytes stored;
        std::function<void(TableGridCells &, RowOrigins &)> edit;
        Bytes want;
    };
    // Changes one cell, given as column then row, and leaves the origins alone, as the row still
    // stands for the same stored line.
    const auto cell = [](int col, int row, const char *text) {
        return [=](TableGridCells &g, RowOrigins &) { g.setCell(col, row, QLatin1String(text)); };
    };
    // In the first case row 2 is byte 0x26, Odd with offset 6 and reserved bits clear. Setting
    // offset 8 rebuilds that byte alone as 11 1 01000 = 0xE8; 0x05 beside it keeps its clear
    // reserved bits, which encoding from scratch would set.
    const std::vector<Case> cases = {
        {"one offset edited: the other line bytes keep their reserved bits",
         {0x45, 5, 0x01, 3, 0x05, 0x26, 0xC7}, cell(3, 2, "8"), {0x45, 5, 0x01, 3, 0x05, 0xE8, 0xC7}},
        {"repeated ids keep their entries, a lone last byte stays",
         {0x45, 10, 0x01, 1, 0x05, 0x04, 1, 0x06, 0x01, 1, 0x07, 0x99}, cell(3, 2, "9"),
         {0x45, 10, 0x01, 1, 0x05, 0x04, 1, 0xC9, 0x01, 1, 0x07, 0x99}},
        {"a length running past the end stays while its data is unchanged",
         {0x45, 8, 0x05, 2, 0x01, 0x02, 0x20, 9, 0xAA, 0xBB}, cell(3, 1, "3"),
         {0x45, 8, 0x05, 2, 0xC3, 0x02, 0x20, 9, 0xAA, 0xBB}},
        {"edited data gives its entry the new count, an empty line entry stays", {0x45, 6, 0x20, 2, 0xAA, 0xBB, 0x01, 0},
         cell(4, 1, "AABBCC"), {0x45, 7, 0x20, 3, 0xAA, 0xBB, 0xCC, 0x01, 0}},
        {"another service's id edited in place: the entries keep their layout", {0x45, 8, 0x86, 1, 0x1D, 0x07, 1, 0xD1, 0x06, 0},
         cell(1, 1, "87"), {0x45, 8, 0x87, 1, 0x1D, 0x07, 1, 0xD1, 0x06, 0}},
        {"every row emptied: a lone last byte stays", {0x45, 4, 0x20, 1, 0xAA, 0xE4},
         [](TableGridCells &g, RowOrigins &) { g.setRow(1, {QStringLiteral("1"), {}, {}, {}, {}}); }, {0x45, 1, 0xE4}},
        {"an added row regroups by id; rows left as shown keep their bytes", {0x45, 4, 0x01, 2, 0x05, 0x06},
         [](TableGridCells &g, RowOrigins &origins) {
             // The stored entry gives rows 1 and 2, so the grid needs 4 rows with the header. The
             // new third row gets origin -1, meaning it has no stored bytes, and is built as 0xE1:
             // reserved ones, Odd, offset 1.
             g.setRowCount(4);
             g.setRow(3, {QStringLiteral("3"), QStringLiteral("VPS"), QStringLiteral("Odd"), QStringLiteral("1"), {}});
             origins.push_back(-1);
         },
         {0x45, 7, 0x01, 2, 0x05, 0x06, 0x04, 1, 0xE1}},
        {"a row's service id edited: an earlier line entry without line bytes stays first",
         {0x45, 5, 0x01, 0, 0x02, 1, 0xC5}, cell(1, 1, "4"), {0x45, 5, 0x01, 0, 0x04, 1, 0xC5}},
        {"a row typed into the empty grid goes between the empty line entries",
         {0x45, 4, 0x01, 0, 0x02, 0}, cell(1, 1, "A"), {0x45, 6, 0x01, 0, 0x0A, 0, 0x02, 0}},
        {"every row emptied: an empty line entry before them stays", {0x45, 5, 0x01, 0, 0x20, 1, 0xAA},
         [](TableGridCells &g, RowOrigins &) { g.setRow(1, {QStringLiteral("1"), {}, {}, {}, {}}); }, {0x45, 2, 0x01, 0}},
        {"regrouped rows keep the empty line entries at their places",
         {0x45, 10, 0x01, 1, 0xC1, 0x05, 0, 0x01, 1, 0xC2, 0x07, 0},
         [](TableGridCells &g, RowOrigins &) {
             // Entries 05 and 07 hold no lines and give no rows, so row 1 is C1 and row 2 is C2.
             // Offset 9 turns C2 into C9, and the new service gives the first entry id 4, while 05
             // and 07 stay where they were.
             g.setCell(3, 2, QStringLiteral("9"));
             g.setCell(1, 1, QStringLiteral("VPS"));
         },
         {0x45, 10, 0x04, 1, 0xC1, 0x05, 0, 0x01, 1, 0xC9, 0x07, 0}},
    };
    for (const Case &c : cases) {
        const psi::TDescriptorSlot stored = Slot(c.stored);
        TableGridCells grid(VBIGridColumns, 2);
        DecodeVBIData(stored, grid);
        // Taken from the stored descriptor before the edit runs, since an edit may append to it.
        RowOrigins origins = StoredRowOrigins(VBIRowCount(stored));
        c.edit(grid, origins);
        psi::TDescriptorSlot out;
        expect(c.name, EncodeVBIData(grid, out, nullptr, &stored, origins), out, Ok(c.want));
    }
}

// Each entry is a language code and its own audio type.
TEST_F(PMTPages, ISO639Encodings)
{
    // `origins` gives the stored entry index for each row, counted from 0, with -1 for a new row.
    // `userAfter` is the typed audio type after encoding, which is reset to 64 when it is empty or
    // out of range.
    struct Case {
        const char *name;
        AudioTypeFields in;
        std::vector<QStringList> rows;
        Outcome want;
        QString userAfter = {};
        RowOrigins origins = {};
    };
    // The loop puts codes a00 to a62 into rows63 and only a63 into rows64; the insert then places
    // the first 63 before it. The codes must all differ because a repeated language is refused.
    std::vector<QStringList> rows63, rows64;
    for (int i = 0; i < 64; ++i)
        (i < 63 ? rows63 : rows64).push_back({QStringLiteral("a%1").arg(i, 2, 10, QLatin1Char('0'))});
    rows64.insert(rows64.begin(), rows63.begin(), rows63.end());
    // 63 entries of 4 bytes make 252, the most whole entries that fit; a 64th would need 256.
    Bytes full{10, 252};
    for (const QStringList &r : rows63) {
        for (QChar ch : r[0])
            full.push_back(ch.toLatin1());
        full.push_back(2);
    }
    // Stored entries eng with type 0 and fra with type 3, followed by two bytes of a partial
    // entry. The byte array needs its explicit size, as its first byte is zero and would otherwise
    // end the string.
    AudioTypeFields kept{1, {}, false, QByteArray("\x00\x03", 2),
                         Slot({10, 10, 'e', 'n', 'g', 0, 'f', 'r', 'a', 3, 0xAA, 0xBB})};
    AudioTypeFields retyped = kept;
    retyped.typeEdited = true;
    // Without languages the audio type is written alone. In the reordering case, origins {1, -1,
    // 0} give fra its stored type 3, the new deu the shown type 1, and eng its stored type 0;
    // three entries and the partial one make length 14.
    const std::vector<Case> cases = {
        {"empty", {1, {}}, {}, Ok({10, 1, 1})},
        {"two languages", {3, {}}, {{"eng"}, {"fra"}}, Ok({10, 8, 'e', 'n', 'g', 3, 'f', 'r', 'a', 3})},
        {"reserved 255", {ReservedAudioType, "255"}, {{"eng"}}, Ok({10, 4, 'e', 'n', 'g', 255}), "255"},
        {"reserved empty", {ReservedAudioType, ""}, {{"eng"}}, Main(T::LabelAudioType, T::AudioTypeEmpty), "64"},
        {"reserved 63", {ReservedAudioType, "63"}, {{"eng"}}, Main(T::LabelAudioType, T::AudioTypeRange), "64"},
        {"repeat", {1, {}}, {{"eng"}, {"eng"}}, Shown()},
        {"short code", {1, {}}, {{"en"}}, Main(T::TitleLanguageCodeLength, T::MustBe3Mark)},
        {"63 languages", {2, {}}, rows63, Ok(full)},
        {"64 languages", {2, {}}, rows64, Local(T::DescriptorLengthLimit)},
        {"stored entries keep their types, a new one takes the shown type, the partial entry stays", kept,
         {{"fra"}, {"deu"}, {"eng"}},
         Ok({10, 14, 'f', 'r', 'a', 3, 'd', 'e', 'u', 1, 'e', 'n', 'g', 0, 0xAA, 0xBB}), {}, {1, -1, 0}},
        {"a renamed language keeps its row's audio type", kept, {{"ger"}, {"fre"}},
         Ok({10, 10, 'g', 'e', 'r', 0, 'f', 'r', 'e', 3, 0xAA, 0xBB}), {}, {0, 1}},
        {"an edited audio type covers every entry", retyped, {{"fra"}, {"eng"}},
         Ok({10, 10, 'f', 'r', 'a', 1, 'e', 'n', 'g', 1, 0xAA, 0xBB}), {}, {1, 0}},
    };
    for (const Case &c : cases) {
        TableGridCells grid = Grid(ISO639GridColumns, c.rows);
        AudioTypeFields f = c.in;
        psi::TDescriptorSlot out;
        expect(c.name, EncodeISO639(T::ItemISO639, f, grid, out, nullptr, c.origins), out, c.want);
        EXPECT_EQ(f.userValue, c.userAfter) << c.name;
        // With the type unedited, entries keep their own types, such as 3, 1 and 0, so there is no
        // single value to compare with the input.
        if (c.want.refused || !c.in.typeEdited)
            continue;
        TableGridCells back(ISO639GridColumns, 2);
        const AudioTypeFields shown = DecodeISO639(out, back);
        EXPECT_EQ(shown.audioType, c.in.audioType) << c.name;
        EXPECT_EQ(shown.userValue, c.in.userValue) << c.name;
        // A grid without languages still has one blank entry row, hence at least 1.
        EXPECT_EQ(Rows(back).size(), std::max<std::size_t>(1, c.rows.size()));
    }
}

TEST_F(PMTPages, PageKeys)
{
    // Pins the keys letter by letter, "MaxBiterate" included, so a tidied spelling fails here.
    EXPECT_EQ(PMTPageItemKey(PMTPage::MaxBitrate), QStringLiteral("MaxBiterate"));
    EXPECT_EQ(PMTPageItemKey(PMTPage::PrivateDataIndicator), QStringLiteral("PrivataDataIndicator"));
    // The VBI teletext item opens the same page as teletext, where the type tells the two tags
    // apart.
    EXPECT_EQ(PMTPageOfItem(QStringLiteral("VBITeleText")), PMTPage::Teletext);
    EXPECT_EQ(PMTPageOfItem(QStringLiteral("CA")), PMTPage::CA);
    // Item names without a page of their own give no value rather than falling back to the generic
    // page.
    EXPECT_FALSE(PMTPageOfItem(QStringLiteral("StreamDes")));
    EXPECT_FALSE(PMTPageOfItem(QStringLiteral("Descriptor")));
}

} // namespace
