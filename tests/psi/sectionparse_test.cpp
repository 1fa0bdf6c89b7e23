/*
 * Feeds section buffers to the device and scrambler parsers and checks the records, the buffer
 * bytes and the messages that result. A parse steps through the buffer by section length or slot
 * size and fills an array; for some PMT slots it also writes a made-up section back, so the tests
 * keep a copy of the buffer where its bytes matter. A failed parse must leave both array and
 * buffer as they were. Messages are collected by a Captured object, which has to exist before the
 * parse starts. Round trips run through the build functions, so a change on either side shows up
 * here.
 */
#include "psi/crc32.h"
#include "psi/psimessages.h"
#include "psi/sectionbuild.h"
#include "psi/sectionparse.h"

#include "support/psifixtures.h"

#include <gtest/gtest.h>

using namespace psi;
using psitest::hex;
using psitest::sectionBytes;

namespace {

// Collects messages sent while it is alive. The order of the members matters: messages is created
// before sink and destroyed after it, so the callback has a live vector to write to. The callback
// holds this object's address, so a copied or moved Captured would still write to the first one.
struct Captured {
    std::vector<Message> messages;
    ScopedMessageSink sink{[this](const Message &m) { messages.push_back(m); }};
};

QByteArray built(const PMTArray &a)
{
    QByteArray o;
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns one.
    EXPECT_TRUE(BuildPMTSections(a, o));
    return o;
}

QByteArray padTo(QByteArray a, qsizetype size)
{
    // Works on its own copy of the array, which must not be longer than size.
    a.append(QByteArray(size - a.size(), '\xFF'));
    return a;
}

// An input port table with the given (program_number, PCR PID) pairs.
QByteArray inputPortTable(std::vector<std::pair<uint16_t, uint16_t>> programs)
{
    // Each program takes 416 bytes. With two programs the second has its number at 14 + 416 = 430
    // and its PCR PID at 438, so the last field written ends exactly at the table's size, 24 + 416
    // x 2 = 856 less one unused 416-byte stretch.
    QByteArray t(24 + 416 * static_cast<qsizetype>(programs.size()), '\0');
    TInputPortTableWriter w(bytesOf(t));
    w.setU32(8, static_cast<uint32_t>(programs.size()));
    for (std::size_t i = 0; i < programs.size(); ++i) {
        w.setU16(14 + 416 * i, programs[i].first);
        w.setU16(22 + 416 * i, programs[i].second);
    }
    return t;
}

// Reads the 12-bit length of the section starting at at: the low four bits of the second byte,
// then the third. Bytes B0 15 give 0x015 = 21. The casts keep a byte above 0x7F from being
// extended with sign bits.
uint16_t sectionLength(const QByteArray &a, qsizetype at)
{
    return static_cast<uint16_t>((static_cast<uint8_t>(a[at + 1]) & 0x0F) << 8 | static_cast<uint8_t>(a[at + 2]));
}

} // namespace

TEST(PsiParse, CatSlotFollowedByPadding)
{
    QByteArray buf = padTo(sectionBytes(psitest::cat(1)), 1024);
    ASSERT_EQ(sectionBytes(psitest::cat(1)).size(), 18);
    CATArray cats;
    ASSERT_TRUE(ParseDevicePSIBuffer(buf, buf.size(), cats, PSIParseKind::CAT));
    // The padding ends the walk, so one CAT gives one record however much of the 1024 bytes is
    // left.
    ASSERT_EQ(cats.size(), 1u);
    EXPECT_EQ(cats[0].descriptors.size(), 1u);
    EXPECT_EQ(cats[0].header.sectionLength(), 15);
}

TEST(PsiParse, PatSectionThenEmptySlot)
{
    const TPATSection p = psitest::pat(3);
    QByteArray buf = sectionBytes(p) + QByteArray(184, '\xFF');
    PATArray pats;
    ASSERT_TRUE(ParseDevicePSIBuffer(buf, buf.size(), pats, PSIParseKind::PAT));
    // For a PAT, 184 bytes of padding count as an empty slot and give a default record, where CAT
    // padding gives none.
    ASSERT_EQ(pats.size(), 2u);
    EXPECT_EQ(pats[0].programs, p.programs);
    EXPECT_EQ(pats[0].header, p.header);
    EXPECT_EQ(pats[1], TPATSection{});
}

TEST(PsiParse, MuxPmtEmptySlotIsMadeUpAndWrittenBack)
{
    const PMTArray first{psitest::pmt(1, 0x100, 2)};
    const QByteArray s0 = built(first);
    QByteArray buf = s0 + QByteArray(1024, '\xFF');
    // The second entry supplies the made-up PMT, since the empty slot is the second one: program 5
    // with PCR PID 0x0200.
    const QByteArray table = inputPortTable({{1, 0x100}, {5, 0x0200}});
    PMTArray pmts;
    ASSERT_TRUE(ParseDevicePSIBuffer(buf, buf.size(), pmts, PSIParseKind::MuxPMT, TInputPortTable(bytesOf(table))));
    ASSERT_EQ(pmts.size(), 2u);
    EXPECT_EQ(pmts[0].streams, first[0].streams);
    // 13 is the smallest PMT: 9 header bytes after the length field and 4 for the CRC, with no
    // descriptors or streams.
    EXPECT_EQ(pmts[1].header.sectionLength(), 13);
    EXPECT_TRUE(pmts[1].streams.empty());
    const QByteArray madeUp = hex("02 B0 0D 00 05 C1 00 00 02 00 F0 00 F2 D8 28 7F");
    EXPECT_EQ(buf.mid(s0.size(), 16), madeUp);
    // Only the 16 bytes of the new section are overwritten; the rest of the slot keeps its
    // padding.
    EXPECT_EQ(buf.mid(s0.size() + 16), QByteArray(1024 - 16, '\xFF'));
    // The record rebuilds to the same section.
    QByteArray again;
    ASSERT_TRUE(BuildPMTSections({pmts[1]}, again));
    EXPECT_EQ(again, madeUp);
}

TEST(PsiParse, ScramblerEmptySlotAndOversizedPmtComeFromProgramTable)
{
    SCRProgArray progs(2);
    progs[0].setProgramNumber(0x10005); // low 16 bits used
    progs[0].setPcrPid(0x1FFF);
    progs[1].setProgramNumber(7);
    progs[1].setPcrPid(0x0100);
    progs[1].setStreamCount(2);
    progs[1].setStream(0, 0x0101, 0x02);
    progs[1].setStream(1, 0x0102, 0x04);

    // Slot 0 empty; slot 1 claims section_length 400, too long for its slot.
    QByteArray buf(2 * 367, '\xFF');
    // B1 90 holds the length 0x190 = 400, so the section would need 403 bytes in a slot of 367.
    buf[367] = 0x02;
    buf[368] = char(0xB1);
    buf[369] = char(0x90);
    PMTArray pmts{psitest::pmt(9, 9, 1)};
    ASSERT_TRUE(ParseScrPSIBuffer("Scr 0001", pmts, buf, &progs));
    ASSERT_EQ(pmts.size(), 2u);
    // Program number 0x10005 is cut to 00 05. The byte after it is FF here, while the PMT made up
    // for a multiplexing device has C1 there.
    EXPECT_EQ(buf.left(16), hex("02 B0 0D 00 05 FF 00 00 1F FF F0 00 11 CF 41 CD"));
    // Length 0x17 is 23: 9 header bytes, two streams of 5 bytes and the CRC. Type and PID come
    // from the program record, and both descriptor loops are empty.
    const QByteArray rebuilt = hex("02 B0 17 00 07 FF 00 00 01 00 F0 00 02 01 01 00 00 04 01 02 00 00 73 DE 32 DD");
    EXPECT_EQ(buf.mid(367, rebuilt.size()), rebuilt);
    EXPECT_EQ(pmts[1].streams.size(), 2u);
    EXPECT_EQ(pmts[1].header.sectionLength(), 23);
    QByteArray slotBytes;
    // Building the parsed records again must give the same slot bytes, so the records and the
    // rewritten buffer agree.
    ASSERT_TRUE(BuildScrPMTSlots(pmts, slotBytes));
    EXPECT_EQ(slotBytes.mid(367, rebuilt.size()), rebuilt);
}

TEST(PsiParse, ScramblerBuffersSizeTheirArrays)
{
    QByteArray pmtBuf(3 * 367, '\xFF');
    PMTArray pmts(10);
    // Without program records empty slots are still accepted. The array ends up with one record
    // per slot, so the 10 it had before become 3.
    ASSERT_TRUE(ParseScrPSIBuffer("d", pmts, pmtBuf, nullptr));
    EXPECT_EQ(pmts.size(), 3u);

    QByteArray catBuf = padTo(sectionBytes(psitest::cat(2)), 1024);
    CATArray cats;
    ASSERT_TRUE(ParseScrPSIBuffer("d", cats, catBuf, nullptr));
    // The scrambler parser sizes the CAT array by 184-byte units, giving 5 for 1024 bytes,
    // although only the first record holds a section here.
    ASSERT_EQ(cats.size(), 1024u / 184u);
    EXPECT_EQ(cats[0].descriptors.size(), 2u);

    QByteArray none;
    cats.resize(3);
    // An empty buffer is a success and clears the three records left in the array.
    ASSERT_TRUE(ParseScrPSIBuffer("d", cats, none, nullptr));
    EXPECT_TRUE(cats.empty());
}

TEST(PsiParse, NitActualAndOtherAreNumberedSeparately)
{
    QByteArray buf = sectionBytes(psitest::nit(0x40, 1, 0, 2)) + sectionBytes(psitest::nit(0x40, 1, 1, 1))
        + sectionBytes(psitest::nit(0x41, 7, 0, 3));
    buf = padTo(buf, 2048);
    NITArray nits;
    ASSERT_TRUE(ParseDevicePSIBuffer(buf, buf.size(), nits, PSIParseKind::NIT));
    // The outer index is the section number. Sections of the actual network go to inner index 0
    // and others follow, so the other section 0 joins the actual section 0 in nits[0].
    ASSERT_EQ(nits.size(), 2u);
    ASSERT_EQ(nits[0].size(), 2u);
    EXPECT_EQ(nits[0][0].transportStreams.size(), 2u);
    EXPECT_EQ(nits[0][1].transportStreams.size(), 3u);
    EXPECT_EQ(nits[0][1].header.idField(), 7);
    ASSERT_EQ(nits[1].size(), 1u);
    EXPECT_EQ(nits[1][0].header.sectionNumber(), 1);
}

TEST(PsiParse, SdtOtherSectionsFollowTheActualNumbers)
{
    QByteArray buf = sectionBytes(psitest::sdt(0x42, 1, 0, 2)) + sectionBytes(psitest::sdt(0x46, 2, 0, 1));
    SDTArray sdts;
    ASSERT_TRUE(ParseDevicePSIBuffer(buf, buf.size(), sdts, PSIParseKind::SDT));
    // Unlike the NIT case, the other section does not share element 0. One actual section takes
    // outer index 0, so the other one lands at outer index 1, behind a default record that fills
    // the actual place.
    ASSERT_EQ(sdts.size(), 2u);
    ASSERT_EQ(sdts[0].size(), 1u);
    EXPECT_EQ(sdts[0][0].services.size(), 2u);
    ASSERT_EQ(sdts[1].size(), 2u);
    EXPECT_EQ(sdts[1][0], TSDTSection{});
    EXPECT_EQ(sdts[1][1].services.size(), 1u);
}

TEST(PsiParse, RoundTripsAreByteExact)
{
    PMTArray pmts;
    // The first program has no streams, so the smallest sections make the round trip as well.
    for (int i = 0; i < 6; ++i)
        pmts.push_back(psitest::pmt(static_cast<uint16_t>(i + 1), static_cast<uint16_t>(0x100 + 0x10 * i), i, i % 3));
    const QByteArray pmtBytes = built(pmts);
    QByteArray buf = pmtBytes;
    PMTArray parsedPmts;
    ASSERT_TRUE(ParseDevicePSIBuffer(buf, buf.size(), parsedPmts, PSIParseKind::MuxPMT));
    EXPECT_EQ(built(parsedPmts), pmtBytes);
    EXPECT_EQ(parsedPmts, pmts);
    // No slot was empty, so nothing was written back into the buffer.
    EXPECT_EQ(buf, pmtBytes);

    SDTArray sdts(2);
    sdts[0].push_back(psitest::sdt(0x42, 1, 0, 40));
    sdts[1].push_back(psitest::sdt(0x42, 1, 1, 5));
    sdts[1].resize(2);
    sdts[1][1] = psitest::sdt(0x46, 3, 0, 7);
    QByteArray sdtBytes;
    ASSERT_TRUE(BuildSDTSections(sdts, sdtBytes));
    buf = sdtBytes;
    SDTArray parsedSdts;
    ASSERT_TRUE(ParseDevicePSIBuffer(buf, buf.size(), parsedSdts, PSIParseKind::SDT));
    QByteArray again;
    ASSERT_TRUE(BuildSDTSections(parsedSdts, again));
    // Only the bytes are compared for the SDT. The parser places the other section after the
    // actual ones, so its outer index may differ from the one in sdts while the output stays the
    // same.
    EXPECT_EQ(again, sdtBytes);

    NITArray nits(1);
    nits[0].push_back(psitest::nit(0x40, 1, 0, 40));
    nits[0].resize(2);
    nits[0][1] = psitest::nit(0x41, 2, 0, 3);
    QByteArray nitBytes;
    ASSERT_TRUE(BuildNITSections(nits, nitBytes));
    buf = nitBytes;
    NITArray parsedNits;
    ASSERT_TRUE(ParseDevicePSIBuffer(buf, buf.size(), parsedNits, PSIParseKind::NIT));
    ASSERT_TRUE(BuildNITSections(parsedNits, again));
    EXPECT_EQ(again, nitBytes);
    EXPECT_EQ(parsedNits, nits);

    QByteArray catBytes = sectionBytes(psitest::cat(50));
    buf = catBytes;
    CATArray cats;
    ASSERT_TRUE(ParseDevicePSIBuffer(buf, buf.size(), cats, PSIParseKind::CAT));
    ASSERT_TRUE(BuildCATSection(cats, again));
    EXPECT_EQ(again, catBytes);
    EXPECT_EQ(cats, CATArray{psitest::cat(50)});

    // 80 programs is the most one record holds; a section with 81 is refused further down.
    const PATArray pats{psitest::pat(80), psitest::pat(1)};
    const QByteArray patBytes = sectionBytes(pats[0]) + sectionBytes(pats[1]);
    buf = patBytes;
    PATArray parsedPats;
    ASSERT_TRUE(ParseDevicePSIBuffer(buf, buf.size(), parsedPats, PSIParseKind::PAT));
    EXPECT_EQ(parsedPats, pats);
}

// Room a slot takes: a made-up PMT of a multiplexing device takes 1024 bytes,
// an empty slot past the program count 367; in a kind 11 buffer each PMT
// section takes its whole 367-byte slot.
TEST(PsiParse, SlotRoomOfMuxAndScramblerPmtBuffers)
{
    const QByteArray s0 = built({psitest::pmt(1, 0x100, 1)});
    const QByteArray s3 = built({psitest::pmt(4, 0x400, 2)});
    // The last section is found only if the parser steps 1024 bytes over the slot it fills for
    // program 2 and then 367 over the slot past the table's two programs.
    QByteArray buf = s0 + QByteArray(1024 + 367, '\xFF') + s3;
    const QByteArray table = inputPortTable({{1, 0x100}, {2, 0x200}});
    PMTArray pmts;
    ASSERT_TRUE(ParseDevicePSIBuffer(buf, buf.size(), pmts, PSIParseKind::MuxPMT, TInputPortTable(bytesOf(table))));
    ASSERT_EQ(pmts.size(), 4u);
    EXPECT_EQ(pmts[1].header.idField(), 2);
    EXPECT_EQ(pmts[2], TPMTSection{});
    EXPECT_EQ(built({pmts[3]}), s3);

    // The zero fill after each section has to be skipped as part of its slot, and not read as the
    // start of another section.
    QByteArray slotBuf = s0 + QByteArray(367 - s0.size(), '\0') + s3 + QByteArray(367 - s3.size(), '\0');
    PMTArray scr;
    ASSERT_TRUE(ParseDevicePSIBuffer(slotBuf, slotBuf.size(), scr, PSIParseKind::ScrPMT));
    ASSERT_EQ(scr.size(), 2u);
    EXPECT_EQ(built(scr), s0 + s3);
}

TEST(PsiParse, UnknownTableIdStopsWithoutMessageAndKeepsTheCallersData)
{
    Captured captured;
    const PMTArray before{psitest::pmt(3, 0x300, 1)};
    PMTArray pmts = before;
    QByteArray buf = hex("70 00 00 00");
    EXPECT_FALSE(ParseDevicePSIBuffer(buf, buf.size(), pmts, PSIParseKind::MuxPMT));
    // A good section, then a table this array does not hold.
    buf = built({psitest::pmt(1, 0x100, 1)}) + sectionBytes(psitest::cat(1));
    const QByteArray bufBefore = buf;
    // The first section is good, but its record must not reach the caller: the result is handed
    // over only when the whole buffer parses.
    EXPECT_FALSE(ParseDevicePSIBuffer(buf, buf.size(), pmts, PSIParseKind::MuxPMT));
    EXPECT_TRUE(captured.messages.empty());
    EXPECT_EQ(pmts, before);
    EXPECT_EQ(buf, bufBefore);
}

TEST(PsiParse, EmptyAndNegativeCounts)
{
    SDTArray sdts(3);
    QByteArray buf("\x42", 1);
    // A negative count returns true and leaves the three elements alone, while a count of 0
    // returns true and clears them.
    EXPECT_TRUE(ParseDevicePSIBuffer(buf, -1, sdts, PSIParseKind::SDT));
    EXPECT_EQ(sdts.size(), 3u);
    EXPECT_TRUE(ParseDevicePSIBuffer(buf, 0, sdts, PSIParseKind::SDT));
    EXPECT_TRUE(sdts.empty());
}

// Malformed buffers: each ends with the parser's message and false, and
// leaves the caller's array and buffer untouched.
TEST(PsiParse, MalformedBuffersEndCleanly)
{
    const QByteArray pmt1 = built({psitest::pmt(1, 0x100, 2)});
    const QByteArray cat1 = sectionBytes(psitest::cat(2));
    const QByteArray sdt1 = sectionBytes(psitest::sdt(0x42, 1, 0, 2));
    const QByteArray nit1 = sectionBytes(psitest::nit(0x40, 1, 0, 2));
    const QByteArray table2 = inputPortTable({{1, 0x100}, {2, 0x200}});

    // Overwrites bytes from offset at on a copy, so the good sections can serve several cases.
    auto patch = [](QByteArray a, qsizetype at, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes)
            a[at++] = static_cast<char>(b);
        return a;
    };
    // Stores a 12-bit length and keeps the upper four bits of its first byte: 1022 is 0x3FE and
    // becomes 3 in the low half, then FE.
    auto setLen = [](QByteArray a, qsizetype at, int len) {
        a[at + 1] = static_cast<char>((static_cast<uint8_t>(a[at + 1]) & 0xF0) | (len >> 8));
        a[at + 2] = static_cast<char>(len);
        return a;
    };
    // 81 PAT programs: one more than a record holds.
    QByteArray pat81 = hex("00 B1 4D 00 01 C1 00 00") + QByteArray(81 * 4, '\x01') + QByteArray(4, '\0');
    TSDTSection sdt11 = psitest::sdt(0x42, 1, 0, 1);
    QByteArray sdtTooMany = sectionBytes(sdt11);
    {
        // Give the one service 11 empty descriptors (22 bytes).
        QByteArray body = sdtTooMany.left(sdtTooMany.size() - 4);
        const int oldLoop = sdt11.services[0].statusAndLength.low12();
        body.append(QByteArray(22, '\0').replace('\0', '\x5F'));
        for (int i = 0; i < 11; ++i) {
            body[body.size() - 22 + 2 * i] = 0x5F;
            body[body.size() - 22 + 2 * i + 1] = 0;
        }
        // Both lengths must grow by the same 22 bytes, or the section would fail for a length
        // mismatch and not for its eleventh descriptor.
        body = setLen(body, 0, sectionLength(body, 0) + 22);
        // The service starts at offset 11, after 8 header bytes, the network ID and one reserved
        // byte; its status and length field follows 3 bytes later.
        body[11 + 3] = static_cast<char>(0x80 | ((oldLoop + 22) >> 8));
        body[11 + 4] = static_cast<char>(oldLoop + 22);
        sdtTooMany = body + QByteArray(4, '\0');
    }

    // A section of the given head (table_id through the fixed fields) and
    // body, with its section_length set and a zero CRC.
    auto section = [](const char *head, const QByteArray &body) {
        QByteArray a = hex(head) + body + QByteArray(4, '\0');
        const int len = static_cast<int>(a.size()) - 3;
        a[1] = static_cast<char>((static_cast<uint8_t>(a[1]) & 0xF0) | (len >> 8));
        a[2] = static_cast<char>(len);
        return a;
    };
    QByteArray streams41;
    for (int i = 0; i < 41; ++i)
        streams41 += hex("02 E1 00 F0 00");
    const QByteArray pmt41 = section("02 B0 00 00 01 C1 00 00 E1 00 F0 00", streams41);
    QByteArray emptyDescriptors21;
    for (int i = 0; i < 21; ++i)
        emptyDescriptors21 += hex("05 00");
    // 0x2A is 42, the size of 21 descriptors of 2 bytes, so the loop length agrees with the data.
    const QByteArray pmtDesc21 = section("02 B0 00 00 01 C1 00 00 E1 00 F0 00", hex("02 E1 00 F0 2A") + emptyDescriptors21);
    QByteArray nitStreams81;
    for (int i = 0; i < 81; ++i)
        nitStreams81 += hex("00 01 00 02 F0 00");
    const QByteArray nit81 =
        section("40 F0 00 00 01 C1 00 00 F0 00 F1 E6", nitStreams81); // loop length 486
    // One entry less of each fits its record.
    {
        // These parses show the limits from the allowed side: 40 streams, 20 descriptors (0x28 =
        // 40 bytes) and 80 transport streams (0x1E0 = 480 bytes). They must also stay silent.
        Captured quiet;
        PMTArray a;
        QByteArray b = section("02 B0 00 00 01 C1 00 00 E1 00 F0 00", streams41.left(40 * 5));
        EXPECT_TRUE(ParseDevicePSIBuffer(b, b.size(), a, PSIParseKind::MuxPMT));
        b = section("02 B0 00 00 01 C1 00 00 E1 00 F0 00", hex("02 E1 00 F0 28") + emptyDescriptors21.left(40));
        EXPECT_TRUE(ParseDevicePSIBuffer(b, b.size(), a, PSIParseKind::MuxPMT));
        NITArray n;
        b = section("40 F0 00 00 01 C1 00 00 F0 00 F1 E0", nitStreams81.left(480));
        EXPECT_TRUE(ParseDevicePSIBuffer(b, b.size(), n, PSIParseKind::NIT));
        EXPECT_TRUE(quiet.messages.empty());
    }

    struct Case {
        const char *name;
        PSIParseKind kind;
        QByteArray buffer;
        QString title;
        // Off by default, so only the case with a made-up PMT gets a program table to build it
        // from.
        bool withTable = false;
    };
    // The number in each title is the position of the failing section, counted from 1. In the
    // second PMT case the length equals the full section size, so the section claims 3 bytes more
    // than are left. In the last case 10 bytes remain where a made-up PMT needs 16.
    const std::vector<Case> cases{
        {"pmt cut short", PSIParseKind::MuxPMT, pmt1.left(pmt1.size() - 1), "Port 1 PMT"},
        {"header cut short", PSIParseKind::MuxPMT, hex("02 B0"), "Port 1 PMT"},
        {"second pmt past the end", PSIParseKind::MuxPMT, pmt1 + setLen(pmt1, 0, pmt1.size()), "Port 2 PMT"},
        {"program_info_length past the section", PSIParseKind::MuxPMT, patch(pmt1, 10, {0xF3, 0xFF}), "Port 1 PMT"},
        {"es_info_length past the section", PSIParseKind::MuxPMT, patch(pmt1, 12 + 6 + 3, {0xF1, 0x00}), "Port 1 PMT"},
        {"section_length below the header", PSIParseKind::MuxPMT, setLen(pmt1, 0, 5), "Port 1 PMT"},
        {"section_length past 1021", PSIParseKind::CAT,
         setLen(cat1 + QByteArray(2000, '\0'), 0, 1022), "Port 1 CAT"},
        {"cat descriptor past its loop", PSIParseKind::CAT, patch(cat1, 9, {0x20}), "Port 1 CAT"},
        {"81 pat programs", PSIParseKind::PAT, pat81, "Port 1 PAT"},
        {"sdt service with 11 descriptors", PSIParseKind::SDT, sdtTooMany, "Port 1 SDT"},
        {"sdt descriptors loop past the section", PSIParseKind::SDT, patch(sdt1, 14, {0x8F, 0xFF}), "Port 1 SDT"},
        {"nit transport loop past the section", PSIParseKind::NIT, patch(nit1, 10 + 5, {0xF3, 0x00}), "Port 1 NIT"},
        {"nit network loop past the section", PSIParseKind::NIT, patch(nit1, 8, {0xF0, 0xFF}), "Port 1 NIT"},
        {"41 pmt streams", PSIParseKind::MuxPMT, pmt41, "Port 1 PMT"},
        {"pmt stream with 21 descriptors", PSIParseKind::MuxPMT, pmtDesc21, "Port 1 PMT"},
        {"81 nit transport streams", PSIParseKind::NIT, nit81, "Port 1 NIT"},
        {"made-up pmt with no room", PSIParseKind::MuxPMT, pmt1 + QByteArray(10, '\xFF'), "Port 2 PMT", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh collector for each case keeps the count of one message exact.
        Captured captured;
        QByteArray buf = c.buffer;
        const QByteArray bufBefore = buf;
        const std::optional<TInputPortTable> table =
            c.withTable ? std::optional<TInputPortTable>(TInputPortTable(bytesOf(table2))) : std::nullopt;
        bool ok = true;
        // Each kind needs its own array type, hence one branch apiece. The array starts with one
        // default record so that both clearing and filling it would be noticed.
        switch (c.kind) {
        case PSIParseKind::PAT: {
            PATArray a(1);
            ok = ParseDevicePSIBuffer(buf, buf.size(), a, c.kind);
            EXPECT_EQ(a, PATArray(1));
            break;
        }
        case PSIParseKind::CAT: {
            CATArray a(1);
            ok = ParseDevicePSIBuffer(buf, buf.size(), a, c.kind);
            EXPECT_EQ(a, CATArray(1));
            break;
        }
        case PSIParseKind::SDT: {
            SDTArray a(1);
            ok = ParseDevicePSIBuffer(buf, buf.size(), a, c.kind);
            EXPECT_EQ(a, SDTArray(1));
            break;
        }
        case PSIParseKind::NIT: {
            NITArray a(1);
            ok = ParseDevicePSIBuffer(buf, buf.size(), a, c.kind);
            EXPECT_EQ(a, NITArray(1));
            break;
        }
        default: {
            PMTArray a(1);
            ok = ParseDevicePSIBuffer(buf, buf.size(), a, c.kind, table);
            EXPECT_EQ(a, PMTArray(1));
            break;
        }
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(buf, bufBefore);
        ASSERT_EQ(captured.messages.size(), 1u);
        EXPECT_EQ(captured.messages[0].title, c.title);
        EXPECT_EQ(captured.messages[0].text, QStringLiteral("Error PSI Data!"));
        EXPECT_EQ(captured.messages[0].style, MessageStyle::Warning);
    }
}

TEST(PsiParse, ScramblerFailureUsesItsOwnText)
{
    Captured captured;
    QByteArray buf(367, '\xFF');
    buf[0] = 0x02;
    buf[1] = char(0xB1);
    buf[2] = char(0x90); // too long for its slot, and no program record for it
    PMTArray pmts{psitest::pmt(1, 1, 1)};
    const PMTArray before = pmts;
    // An oversized section needs a program record to be rebuilt from; without one the whole parse
    // fails, although empty slots without a record are accepted.
    EXPECT_FALSE(ParseScrPSIBuffer("Scr 0001", pmts, buf, nullptr));
    EXPECT_EQ(pmts, before);
    ASSERT_EQ(captured.messages.size(), 1u);
    // The title is made from the slot's position and the table name, not from the device name
    // passed in.
    EXPECT_EQ(captured.messages[0].title, QStringLiteral("Port 1 PMT"));
    EXPECT_EQ(captured.messages[0].text, QStringLiteral("Error PSIData"));
}

TEST(PsiParse, PaddingEndsSdtAndNitWalks)
{
    Captured captured;
    QByteArray buf = padTo(sectionBytes(psitest::sdt(0x42, 1, 0, 1)), 4096);
    // Whatever lies after the padding is not read as a section.
    buf.replace(3000, 4, hex("70 70 70 70"));
    SDTArray sdts;
    EXPECT_TRUE(ParseDevicePSIBuffer(buf, buf.size(), sdts, PSIParseKind::SDT));
    EXPECT_EQ(sdts.size(), 1u);

    buf = padTo(sectionBytes(psitest::nit(0x40, 1, 0, 1)), 2048);
    buf.replace(1500, 4, hex("70 70 70 70"));
    NITArray nits;
    EXPECT_TRUE(ParseDevicePSIBuffer(buf, buf.size(), nits, PSIParseKind::NIT));
    EXPECT_EQ(nits.size(), 1u);
    EXPECT_TRUE(captured.messages.empty());
}

// A scrambler PMT fits its slot while the whole section (section_length + 3)
// stays within 367 bytes; one byte more and it is rebuilt from its program.
TEST(PsiParse, ScramblerSlotFitCountsTheWholeSection)
{
    SCRProgArray progs(1);
    progs[0].setProgramNumber(1);
    progs[0].setPcrPid(0x0100);
    // 364 + 3 = 367 just fits the slot, while 365 + 3 = 368 is one byte too long.
    for (int sectionLength : {364, 365}) {
        SCOPED_TRACE(sectionLength);
        const TPMTSection p = psitest::pmtOfLength(sectionLength);
        ASSERT_EQ(p.header.sectionLength(), sectionLength);
        // The slot holds what fits of the section; the next slot is empty.
        QByteArray buf = sectionBytes(p).left(367);
        buf.append(QByteArray(2 * 367 - buf.size(), '\xFF'));
        PMTArray pmts;
        Captured captured;
        ASSERT_TRUE(ParseScrPSIBuffer("Scr", pmts, buf, &progs));
        ASSERT_FALSE(pmts.empty());
        if (sectionLength == 364) {
            EXPECT_EQ(pmts[0], p);
        } else {
            // The program record lists no streams, so the rebuilt section has the minimum length
            // of 13 and keeps nothing of the section that did not fit.
            EXPECT_EQ(pmts[0].header.sectionLength(), 13);
            EXPECT_TRUE(pmts[0].programDescriptors.empty());
            EXPECT_EQ(buf.left(12), hex("02 B0 0D 00 01 FF 00 00 01 00 F0 00"));
        }
        EXPECT_TRUE(captured.messages.empty());
    }
}
