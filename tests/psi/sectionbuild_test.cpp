/*
 * Checks that section records become exact section bytes and that PMT PID lists are read correctly
 * from device tables. Each test fills records by hand or with the psitest helpers, passes them to
 * a build function, then compares the output with literal bytes or runs the CRC over it. Refusal
 * tests start from a non-empty output, because a refused build must return false and also leave
 * the output empty. The tests share only helpers and constant data, so none relies on another
 * having run first.
 */
#include "psi/crc32.h"
#include "psi/sectionbuild.h"

#include "support/psifixtures.h"

#include <gtest/gtest.h>

using namespace psi;
using psitest::desc;
using psitest::hex;

namespace {

// Runs the CRC over n bytes starting at from, with the section's four stored CRC bytes included.
// Data followed by its own checksum gives 0 with this CRC, so tests compare with 0 instead of
// working out a value. The range must lie inside the array, as nothing here checks it.
uint32_t crcOf(const QByteArray &a, qsizetype from, qsizetype n)
{
    return Crc32Mpeg2({reinterpret_cast<const uint8_t *>(a.constData()) + from, static_cast<std::size_t>(n)});
}

// Program 1, PCR 0x100, one MPEG-2 video stream 0x101 with one descriptor.
TPMTSection goldenPmt()
{
    TPMTSection s;
    // section_length 0x015 is 21: 9 header bytes after the length field, 5 for the stream, 3 for
    // its descriptor and 4 for the CRC. With the 3 bytes up to the length field the section takes
    // 24, the figure used below. Changing the streams means changing this length too, since a
    // mismatch is refused.
    s.header.bytes = {0x02, 0xB0, 0x15, 0x00, 0x01, 0xC1, 0x00, 0x00, 0xE1, 0x00, 0xF0, 0x00};
    TPMTStream st;
    st.streamType = 0x02;
    st.elementaryPid.set(0xE101);
    // The low 12 bits are the descriptor loop length, 3: one tag, one length and one data byte.
    st.esInfoLength.set(0xF003);
    st.descriptors.push_back(desc(0x52, {0x01}));
    s.streams.push_back(st);
    return s;
}
// The last four bytes are the CRC over the 20 before them, so editing an earlier byte needs a new
// CRC as well.
const char *GoldenPmtBytes = "02 B0 15 00 01 C1 00 00 E1 00 F0 00 02 E1 01 F0 03 52 01 01 8B 66 86 AB";

} // namespace

TEST(PsiBuild, PmtGoldenBytes)
{
    QByteArray out;
    ASSERT_TRUE(BuildPMTSections({goldenPmt()}, out));
    EXPECT_EQ(out, hex(GoldenPmtBytes));
    QByteArray same;
    ASSERT_TRUE(BuildPMTSectionsForTable({goldenPmt()}, {}, same));
    EXPECT_EQ(same, out);
}

TEST(PsiBuild, PmtArrayWithEmptyMiddleRecordIsBackToBack)
{
    const PMTArray pmts{goldenPmt(), TPMTSection{}, psitest::pmt(2, 0x200, 2)};
    QByteArray out;
    ASSERT_TRUE(BuildPMTSections(pmts, out));
    // section_length counts only the bytes after its own field, so 3 is added to get the size on
    // the wire.
    const int second = pmts[2].header.sectionLength() + 3;
    ASSERT_EQ(out.size(), 24 + second);
    EXPECT_EQ(out.left(24), hex(GoldenPmtBytes));
    EXPECT_EQ(static_cast<uint8_t>(out[24]), 0x02);
    EXPECT_EQ(crcOf(out, 24, second), 0u);
}

TEST(PsiBuild, ScramblerPmtSlots)
{
    // Here an empty record keeps its place instead of vanishing: three slots of 367 bytes make
    // 1101, and the third record starts at 2 x 367 = 734.
    const PMTArray pmts{goldenPmt(), TPMTSection{}, goldenPmt()};
    QByteArray out;
    ASSERT_TRUE(BuildScrPMTSlots(pmts, out));
    ASSERT_EQ(out.size(), 1101);
    EXPECT_EQ(out.left(24), hex(GoldenPmtBytes));
    EXPECT_EQ(out.mid(24, 367 - 24), QByteArray(367 - 24, '\0'));
    EXPECT_EQ(out.mid(367, 367), QByteArray(367, '\0'));
    EXPECT_EQ(out.mid(734, 24), hex(GoldenPmtBytes));
}

TEST(PsiBuild, ScramblerSlotRefusesAPmtLongerThanItsSlot)
{
    // 13 + 1 program descriptor (6) + 40 streams x (5 + 4 x 6)... well past 367.
    TPMTSection big = psitest::pmt(1, 0x100, 12, 4);
    ASSERT_GT(big.header.sectionLength() + 3, 367);
    QByteArray out("stale");
    EXPECT_FALSE(BuildScrPMTSlots({big}, out));
    EXPECT_TRUE(out.isEmpty());
    // One byte over the slot is refused; exactly 367 bytes still fits.
    EXPECT_FALSE(BuildScrPMTSlots({psitest::pmtOfLength(365)}, out));
    // 364 + 3 = 367 fills the slot to its last byte, so the CRC can run over the whole slot
    // without meeting any zero fill.
    const TPMTSection fits = psitest::pmtOfLength(364);
    ASSERT_TRUE(BuildScrPMTSlots({fits}, out));
    EXPECT_EQ(crcOf(out, 0, 367), 0u);
}

TEST(PsiBuild, CatGoldenBytesAndFirstRecordOnly)
{
    TCATSection c;
    // section_length 0x0F is 15: 5 header bytes after the length field, 6 for the descriptor and 4
    // for the CRC.
    c.header.bytes = {0x01, 0xB0, 0x0F, 0xFF, 0xFF, 0xC1, 0x00, 0x00};
    c.descriptors.push_back(desc(0x09, {0x06, 0x04, 0xE1, 0x00}));
    QByteArray out;
    ASSERT_TRUE(BuildCATSection({c, psitest::cat(3)}, out));
    EXPECT_EQ(out, hex("01 B0 0F FF FF C1 00 00 09 04 06 04 E1 00 35 98 3C 85"));
    QByteArray scr;
    ASSERT_TRUE(BuildScrCATSection({c}, scr));
    EXPECT_EQ(scr, out);

    // A first CAT without descriptors gives nothing, whatever follows it.
    ASSERT_TRUE(BuildCATSection({psitest::cat(0), psitest::cat(2)}, out));
    EXPECT_TRUE(out.isEmpty());
    ASSERT_TRUE(BuildCATSection({}, out));
    EXPECT_TRUE(out.isEmpty());
}

TEST(PsiBuild, SdtGoldenBytesActualFirstEmptySectionsLeftOut)
{
    TSDTSection actual;
    actual.header.bytes = {0x42, 0xF0, 0x16, 0x00, 0x01, 0xC1, 0x00, 0x00};
    actual.originalNetworkId.set(2);
    actual.reserved = 0xFF;
    TSDTService sv;
    sv.serviceId.set(0x10);
    sv.eitFlags = 0xFC;
    // The low 12 bits give 5 bytes of descriptors: tag, length and three data bytes. The
    // section_length 22 is then 8 fixed bytes, 5 of service header, these 5 and the CRC.
    sv.statusAndLength.set(0x8005);
    sv.descriptors.push_back(desc(0x48, {0x01, 0x00, 0x00}));
    actual.services.push_back(sv);
    const char *golden = "42 F0 16 00 01 C1 00 00 00 02 FF 00 10 FC 80 05 48 03 01 00 00 C4 FF D1 01";

    // Element 0 holds only an "other" section, element 1 the actual one.
    SDTArray sdts(2);
    sdts[0].resize(2);
    // Inner index 0 is the place of the actual section and stays a default record here, which adds
    // no bytes. The actual section must still come out first, although its outer index is higher.
    sdts[0][1] = psitest::sdt(0x46, 9, 0, 2);
    sdts[1].push_back(actual);
    QByteArray out;
    ASSERT_TRUE(BuildSDTSections(sdts, out));
    ASSERT_EQ(out.size(), 25 + sdts[0][1].header.sectionLength() + 3);
    EXPECT_EQ(out.left(25), hex(golden));
    EXPECT_EQ(static_cast<uint8_t>(out[25]), 0x46);

    // A section with no services (section_length 12) is not written.
    SDTArray empty(1);
    empty[0].push_back(psitest::sdt(0x42, 1, 0, 0));
    ASSERT_EQ(empty[0][0].header.sectionLength(), 12);
    ASSERT_TRUE(BuildSDTSections(empty, out));
    EXPECT_TRUE(out.isEmpty());
}

TEST(PsiBuild, NitGoldenBytesWithZeroLengthDescriptor)
{
    TNITSection n;
    n.header.bytes = {0x40, 0xF0, 0x15, 0x00, 0x01, 0xC1, 0x00, 0x00};
    n.networkDescriptorsLength.set(0xF002);
    n.networkDescriptors.push_back(desc(0x40, {}));
    // The loop length 6 covers one transport stream entry without descriptors: two IDs and a
    // length field of 2 bytes each.
    n.transportStreamLoopLength.set(0xF006);
    TNITTransportStream t;
    t.transportStreamId.set(1);
    t.originalNetworkId.set(2);
    t.transportDescriptorsLength.set(0xF000);
    n.transportStreams.push_back(t);

    NITArray nits(1);
    nits[0].resize(2);
    nits[0][1] = psitest::nit(0x41, 7, 0, 1);
    nits[0][0] = n;
    QByteArray out;
    ASSERT_TRUE(BuildNITSections(nits, out));
    EXPECT_EQ(out.left(24), hex("40 F0 15 00 01 C1 00 00 F0 02 40 00 F0 06 00 01 00 02 F0 00 33 54 DA 54"));
    EXPECT_EQ(static_cast<uint8_t>(out[24]), 0x41);
    EXPECT_EQ(crcOf(out, 24, out.size() - 24), 0u);
}

TEST(PsiBuild, EveryBuiltSectionChecksToZero)
{
    QByteArray out;
    ASSERT_TRUE(BuildPMTSections({psitest::pmt(1, 0x100, 5, 3)}, out));
    EXPECT_EQ(crcOf(out, 0, out.size()), 0u);
    SDTArray sdts(1);
    sdts[0].push_back(psitest::sdt(0x42, 1, 0, 30));
    ASSERT_TRUE(BuildSDTSections(sdts, out));
    EXPECT_EQ(crcOf(out, 0, out.size()), 0u);
    QByteArray pat;
    ASSERT_TRUE(AppendSection(psitest::pat(80), pat));
    // 80 programs take 4 bytes each, between 8 header bytes and the CRC.
    EXPECT_EQ(pat.size(), 8 + 320 + 4);
    EXPECT_EQ(crcOf(pat, 0, pat.size()), 0u);
}

// Records whose lengths disagree with their loops, or that pass 1021 + 3
// bytes, are refused instead of giving a malformed section.
TEST(PsiBuild, InconsistentRecordsAreRefused)
{
    struct Case {
        const char *name;
        // Each case builds its own bad record behind one signature, because the build functions
        // take different array types.
        std::function<bool(QByteArray &)> build;
    };
    const std::vector<Case> cases{
        {"pmt section_length", [](QByteArray &o) {
             auto p = psitest::pmt(1, 0x100, 2);
             p.header.setSectionLength(p.header.sectionLength() + 1);
             return BuildPMTSections({p}, o);
         }},
        {"pmt es_info_length", [](QByteArray &o) {
             auto p = psitest::pmt(1, 0x100, 2);
             p.streams[1].esInfoLength.setLow12(0);
             return BuildPMTSections({p}, o);
         }},
        {"cat section_length", [](QByteArray &o) {
             auto c = psitest::cat(2);
             c.header.setSectionLength(30);
             return BuildCATSection({c}, o);
         }},
        {"sdt loop length", [](QByteArray &o) {
             SDTArray s(1);
             s[0].push_back(psitest::sdt(0x42, 1, 0, 2));
             s[0][0].services[0].statusAndLength.setLow12(3);
             return BuildSDTSections(s, o);
         }},
        {"sdt past 1024 bytes", [](QByteArray &o) {
             SDTArray s(1);
             s[0].push_back(psitest::sdt(0x42, 1, 0, 60)); // 60 x 18 bytes
             // Makes sure the case is refused for its size: 60 x 18 = 1080 bytes of services alone
             // already pass the limit.
             EXPECT_GT(s[0][0].header.sectionLength(), MaxSectionLength);
             return BuildSDTSections(s, o);
         }},
        {"nit transport loop length", [](QByteArray &o) {
             NITArray n(1);
             n[0].push_back(psitest::nit(0x40, 1, 0, 2));
             // Two transport streams need at least 12 bytes, so a loop length of 6 cannot match
             // them.
             n[0][0].transportStreamLoopLength.setLow12(6);
             return BuildNITSections(n, o);
         }},
    };
    for (const auto &c : cases) {
        QByteArray out("stale");
        EXPECT_FALSE(c.build(out)) << c.name;
        EXPECT_TRUE(out.isEmpty()) << c.name;
    }
}

TEST(PsiBuild, PmtPidListFromOutputTables)
{
    // New layout: count at 4, slots of 1548 from 6, used flags at 123846.
    QByteArray table(OutputLayout.totalSize, '\0');
    auto w = TOutputTSTableWriter(bytesOf(table));
    ASSERT_TRUE(w.setU16(OutputLayout.programCountAt, 3));
    for (int i = 0; i < 4; ++i) {
        // Two rules each drop one slot: slot 1 is not marked used, and slot 3 is used but beyond
        // the count of 3.
        ASSERT_TRUE(w.setUsed(i, i != 1));
        // The upper bits set here must not reach the list: 0xE100 in the table is expected as
        // 0x100.
        ASSERT_TRUE(w.program(i).setPmtPid(static_cast<uint16_t>(0xE000 | (0x100 + i))));
    }
    // The old entry 99 must disappear, since the list is replaced and not extended.
    PMTInfoArray list{99};
    BuildPMTPIDList(bytesOf(std::as_const(table)), list, ProgramTableKind::Output);
    EXPECT_EQ(list, (PMTInfoArray{0x100, 0x102})); // slot 3 lies past the count

    BuildPMTPIDList(std::nullopt, list, ProgramTableKind::Output);
    EXPECT_TRUE(list.empty());

    // A table cut short ends the list instead of reading past it.
    const QByteArray cut = table.left(OutputLayout.usedFlagsAt + 1);
    BuildPMTPIDList(bytesOf(cut), list, ProgramTableKind::Output);
    EXPECT_EQ(list, (PMTInfoArray{0x100}));

    QByteArray old(MuxOutputLayout.totalSize, '\0');
    auto m = TMuxOutputTSTableWriter(bytesOf(old));
    ASSERT_TRUE(m.setU16(MuxOutputLayout.programCountAt, 1));
    ASSERT_TRUE(m.setUsed(0, true));
    ASSERT_TRUE(m.program(0).setPmtPid(0x0321));
    BuildPMTPIDList(bytesOf(std::as_const(old)), list, ProgramTableKind::MuxOutput);
    EXPECT_EQ(list, (PMTInfoArray{0x321}));
}

TEST(PsiBuild, ScramblerPmtPidList)
{
    SCRProgArray progs(2);
    // Scrambler PIDs are listed as stored: 0xE100 keeps its upper bits, unlike a PID from an
    // output table.
    progs[0].setPmtPid(0xE100);
    progs[1].setPmtPid(0x0200);
    PMTInfoArray list;
    BuildScrPMTPIDList(&progs, list, ProgramTableKind::Scrambler);
    EXPECT_EQ(list, (PMTInfoArray{0xE100, 0x0200}));
    BuildScrPMTPIDList(&progs, list, ProgramTableKind::Output);
    EXPECT_TRUE(list.empty());
    BuildScrPMTPIDList(nullptr, list, ProgramTableKind::Scrambler);
    EXPECT_TRUE(list.empty());
}
