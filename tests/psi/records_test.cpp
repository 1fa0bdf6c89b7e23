/*
 * Pins the byte layout and limits of the PSI section records, the editor's default values, the
 * mosaic descriptor encoding and the views over raw device tables. Most tests fill a record
 * through an Init function or setter, then compare it with literal bytes or read it back through a
 * separate reader. Failure is reported by a false result or an empty optional, so the refusal
 * cases sit beside the accepted ones at the exact boundary.
 */
#include "psi/editordefaults.h"
#include "psi/psimessages.h"
#include "psi/psirecords.h"
#include "psi/recordviews.h"
#include "psi/sectionbuild.h"

#include "support/psifixtures.h"

#include <gtest/gtest.h>

using namespace psi;
using psitest::hex;

namespace {
// N is deduced from the header type, so the same helper yields 8 bytes for an SDT header and 12
// for a PMT one.
template <std::size_t N>
QByteArray headerBytes(const SectionHeader<N> &h)
{
    return QByteArray(reinterpret_cast<const char *>(h.bytes.data()), N);
}
} // namespace

TEST(PsiRecords, NewSdtSectionZero)
{
    SDTArray sdt;
    ASSERT_TRUE(InitDeviceSection(sdt, 0x42, 0, 0x1234, 0x0001));
    ASSERT_EQ(sdt.size(), 1u);
    const TSDTSection &s = sdt[0][0];
    // The length 0x00C counts what follows the length field: 5 more header bytes, 2 for the
    // original network ID, 1 reserved byte and 4 for the CRC.
    EXPECT_EQ(headerBytes(s.header), hex("42 F0 0C 12 34 C1 00 00"));
    EXPECT_EQ(s.originalNetworkId.value(), 1);
    EXPECT_EQ(s.reserved, 0xFF);
    EXPECT_TRUE(s.services.empty());
    QByteArray out;
    ASSERT_TRUE(BuildSDTSections(sdt, out));
    EXPECT_TRUE(out.isEmpty()); // no service yet
}

TEST(PsiRecords, OpeningNitSectionTwoSetsLastSectionNumberInItsSubTableOnly)
{
    NITArray nit;
    // Table 0x41 is opened first, in column 1, so the later 0x40 sections could disturb it. Rows
    // are section numbers and columns are sub-tables.
    ASSERT_TRUE(InitDeviceSection(nit, 0x41, 0, 0, 9));
    for (int n = 0; n < 3; ++n)
        ASSERT_TRUE(InitDeviceSection(nit, 0x40, n, 0, 1));
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(nit[n][0].header.lastSectionNumber(), 2) << n;
    EXPECT_EQ(nit[0][1].header.lastSectionNumber(), 0);
    EXPECT_EQ(headerBytes(nit[2][0].header), hex("40 F0 0D 00 01 C1 02 02"));
    EXPECT_EQ(nit[2][0].networkDescriptorsLength.value(), 0xF000);
    // section_number is a one-byte field, so 255 is the highest that fits.
    EXPECT_FALSE(InitDeviceSection(nit, 0x40, 256, 0, 1));
}

TEST(PsiRecords, GrowingKeepsEarlierSections)
{
    SDTArray sdt(1);
    sdt[0].push_back(psitest::sdt(0x42, 5, 0, 3));
    const TSDTSection first = sdt[0][0];
    // Asking for row 2, column 1 of a one-row array adds an empty row 1 and fills column 0 of row
    // 2 with a default section.
    ASSERT_TRUE(InitDeviceSection(sdt, 0x46, 2, 7, 1));
    ASSERT_EQ(sdt.size(), 3u);
    EXPECT_EQ(sdt[0][0].services, first.services);
    EXPECT_TRUE(sdt[1].empty());
    ASSERT_EQ(sdt[2].size(), 2u);
    EXPECT_EQ(sdt[2][0], TSDTSection{});
}

TEST(PsiRecords, NewCatSection)
{
    CATArray cat;
    ASSERT_TRUE(InitDeviceSection(cat, 0x01, 0));
    EXPECT_EQ(headerBytes(cat[0].header), hex("01 B0 09 FF FF C1 00 00"));
}

TEST(PsiRecords, TableLoopEntries)
{
    TSDTService sv;
    InitTableLoopEntry(sv, 0x0102, 0x123);
    EXPECT_EQ(sv.serviceId.value(), 0x0102);
    EXPECT_EQ(sv.eitFlags, 0xFC);
    // 0x8123 is 0x123 in the low twelve bits with running status 4 in the top three.
    EXPECT_EQ(sv.statusAndLength.value(), 0x8123);
    EXPECT_EQ(sv.descriptors.size(), 1u);
    TPMTStream st;
    InitTableLoopEntry(st, 0x1B, 0x0456);
    EXPECT_EQ(st.streamType, 0x1B);
    EXPECT_EQ(st.elementaryPid.value(), 0x0456);
    EXPECT_EQ(st.esInfoLength.value(), 0xF000);
}

TEST(PsiRecords, CapacitiesAreLimits)
{
    TPMTStream st;
    for (std::size_t i = 0; i < TPMTStream::MaxDescriptors; ++i)
        ASSERT_TRUE(st.descriptors.push_back({}));
    EXPECT_FALSE(st.descriptors.push_back({}));
    EXPECT_FALSE(st.descriptors.insert(0, {}));
    TSDTSection s;
    EXPECT_FALSE(s.services.resize(81));
    EXPECT_TRUE(s.services.resize(80));
    EXPECT_EQ(TCATSection::MaxDescriptors, 50u);
    EXPECT_EQ(TNITSection::MaxNetworkDescriptors, 40u);
    EXPECT_EQ(TBATSection::MaxBouquetDescriptors, 20u);
}

TEST(PsiEditorDefaults, SectionHeadersAndEntries)
{
    TPMTSection p;
    InitSectionHeader(p, 3, 0xC3, 0x100, 0x0042);
    // The first argument, 3, leaves no trace in these bytes: both section number fields stay 0.
    // The PID 0x100 appears as E1 00 because its three reserved bits are set.
    EXPECT_EQ(headerBytes(p.header), hex("02 B0 0D 00 42 C3 00 00 E1 00 F0 00"));
    TNITSection n;
    InitSectionHeader(n, 1, 0x55, 0x0203, 0x41);
    // Here the argument 1 becomes the section number, while 0x55 does not reach the version byte,
    // which is C1.
    EXPECT_EQ(headerBytes(n.header), hex("41 F0 0D 02 03 C1 01 00"));
    EXPECT_EQ(n.transportStreamLoopLength.value(), 0xF000);
    TSDTSection s;
    InitSectionHeader(s, 0x0A0B, 0xC5, 0x0001, 0x46);
    EXPECT_EQ(headerBytes(s.header), hex("46 F0 0C 0A 0B C5 00 00"));
    EXPECT_EQ(s.reserved, 0xFF);

    TSDTService sv;
    InitLoopEntry(sv, 7, 0x3F);
    // The flags are stored without reserved bits, 0x3F becoming 0x03, whereas InitTableLoopEntry
    // above sets the six upper bits.
    EXPECT_EQ(sv.eitFlags, 0x03);
    EXPECT_EQ(sv.statusAndLength.b[0], 0xF0);
    EXPECT_EQ(sv.statusAndLength.b[1], 0x00);
    TPMTStream st;
    InitLoopEntry(st, 0x02, 0xFFFF);
    EXPECT_EQ(st.elementaryPid.value(), 0x1FFF);
}

TEST(PsiEditorDefaults, MosaicLogicalCells)
{
    MosaicCellArray cells(4);
    cells[2].logicalCellPresentationInfo = 0x03;
    cells[2].originalNetworkId = 0x0102;
    cells[2].transportStreamId = 0x0304;
    cells[2].serviceId = 0x0506;
    cells[2].eventId = 0x0708;
    cells[2].bouquetId = 0x0A0B;
    // Logical cell 5 covers elementary cells 2 and 3. Its presentation and linkage data come from
    // cells[2], as cells[3] is left at its defaults.
    const MosaicLogicalArray one{{5, {2, 3}}};
    struct Case {
        uint8_t linkage;
        int length;
        QByteArray body;
    };
    const std::vector<Case> cases{
        {4, 15, hex("14 03 02 02 03 04 01 02 03 04 05 06 07 08")},
        {1, 9, hex("14 03 02 02 03 01 0A 0B")},
        {0, 7, hex("14 03 02 02 03 00")},
    };
    for (const auto &c : cases) {
        cells[2].cellLinkageInfo = c.linkage;
        TDescriptorSlot d;
        int length = -1;
        ASSERT_TRUE(CheckDescriptorLength(d, cells, one, length));
        EXPECT_EQ(length, c.length);
        // The comparison starts at the second byte; the leading one is counted in length but not
        // checked.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(d.data.data()) + 1, length - 1), c.body);
    }
    TDescriptorSlot d;
    int length = -1;
    ASSERT_TRUE(CheckDescriptorLength(d, cells, {}, length));
    EXPECT_EQ(length, 1);
}

TEST(PsiEditorDefaults, MosaicPastTwoHundredFiftyFiveIsRefused)
{
    // Declared before the sink, whose lambda refers to it, so it is destroyed after the sink.
    std::vector<Message> seen;
    ScopedMessageSink sink([&](const Message &m) { seen.push_back(m); });
    MosaicCellArray cells(1);
    cells[0].cellLinkageInfo = 4; // 12 + elementary cells per logical cell
    MosaicLogicalArray logical(20, TMosaicLogical{1, std::vector<uint8_t>(1, 0)});
    TDescriptorSlot d;
    int length = -1;
    EXPECT_FALSE(CheckDescriptorLength(d, cells, logical, length)); // 20 x 13 + 1 > 255
    ASSERT_EQ(seen.size(), 1u);
    // The literal is split because a hex escape takes every hex digit that follows, and would
    // swallow 255.
    EXPECT_EQ(seen[0].text, QString::fromUtf8("Descriptor Exceed Length Limit\xEF\xBC\x9A" "255"));
    EXPECT_EQ(seen[0].style, MessageStyle::Information);
    logical.resize(19); // 19 x 13 + 1 = 248
    EXPECT_TRUE(CheckDescriptorLength(d, cells, logical, length));
    EXPECT_EQ(length, 248);
}

TEST(PsiRecordViews, InputPortTableReadsAreBounded)
{
    // The size ends exactly after the last field written for entry 1: 22 + 416 + 2 = 440. Entry 2
    // would begin its program number at 846, past the end.
    QByteArray t(24 + 416, '\0');
    TInputPortTableWriter w(bytesOf(t));
    ASSERT_TRUE(w.setU32(8, 2));
    ASSERT_TRUE(w.setU16(14 + 416, 0x1234));
    ASSERT_TRUE(w.setU16(22 + 416, 0x0100));
    EXPECT_EQ(static_cast<uint8_t>(t[14 + 416]), 0x34); // little-endian
    TInputPortTable r(bytesOf(std::as_const(t)));
    EXPECT_EQ(r.programCount(), 2u);
    EXPECT_EQ(r.programNumber(1), 0x1234);
    EXPECT_EQ(r.pcrPid(1), 0x0100);
    EXPECT_FALSE(r.programNumber(2).has_value());
    // A two-byte write at the last byte would run one past the buffer, so it is refused.
    EXPECT_FALSE(w.setU16(t.size() - 1, 1));
}

TEST(PsiRecordViews, OutputProgramFieldsAndPidEntries)
{
    QByteArray t(MuxOutputLayout.totalSize + 8, '\0');
    auto w = TMuxOutputTSTableWriter(bytesOf(t));
    auto slot = w.program(1);
    ASSERT_TRUE(slot.setU16(2, 3));
    ASSERT_TRUE(slot.setPmtPid(0xE101));
    // Program 1 starts at 8 + 744 and its name 16 bytes further on. The zero-filled table supplies
    // the bytes that end the name.
    std::memcpy(t.data() + 8 + 744 + 16, "News", 4);
    ASSERT_TRUE(slot.setU16(96, 1));
    ASSERT_TRUE(slot.pid(0).setU8(0, 0xFF));
    ASSERT_TRUE(slot.pid(0).setOutputPidWord(0x4123));
    ASSERT_TRUE(w.setU16(MuxOutputLayout.emmCountAt, 1));
    ASSERT_TRUE(w.setU16(MuxOutputLayout.emmEntriesAt + 6, 0xE050));
    const auto r = TMuxOutputTSTable(bytesOf(std::as_const(t)));
    const auto p = r.program(1);
    EXPECT_EQ(p.inputPort(), 3);
    // The readers keep the low 13 bits: 0xE101 gives 0x101, 0x4123 gives 0x123 and 0xE050 gives
    // 0x50.
    EXPECT_EQ(p.pmtPid(), 0x101);
    EXPECT_EQ(p.serviceName(), QByteArray("News"));
    EXPECT_EQ(p.pidCount(), 1);
    EXPECT_EQ(p.pid(0).inputPort(), 0xFF);
    EXPECT_EQ(p.pid(0).outputPid(), 0x123);
    EXPECT_EQ(p.pid(0).notRouted(), true);
    EXPECT_EQ(r.emmRoute(0)->outputEmmPid, 0x50);
    EXPECT_FALSE(r.emmRoute(1).has_value());
    // Taking a program past the table is allowed; the miss shows up as an empty optional when a
    // field is read.
    EXPECT_FALSE(r.program(80).pmtPid().has_value());
}

TEST(PsiRecordViews, ScramblerProgramRoundTrip)
{
    TScrProgram p;
    p.setProgramNumber(0x00012345);
    p.setPmtPid(0x0100);
    p.setStreamCount(2);
    p.setStream(1, 0x0123, 0x04);
    p.setProgramName("Channel One");
    p.setProgramEcm(3, 2, 0x0777);
    p.setStreamEcm(1, 19, 1, 0x0888);
    const QByteArray bytes = p.encode();
    ASSERT_EQ(bytes.size(), 436);
    EXPECT_EQ(bytes.mid(4, 4), hex("45 23 01 00"));
    EXPECT_EQ(static_cast<uint8_t>(bytes[54 + 1]), 0x04);
    EXPECT_EQ(static_cast<uint8_t>(bytes[141 + 3]), 2);
    // Stream ECM PIDs start at 256, with 40 bytes per stream and 2 per slot, so stream 1, slot 19
    // lies at 256 + 40 + 38, stored low byte first.
    EXPECT_EQ(bytes.mid(256 + 40 + 38, 2), hex("88 08"));
    const auto back = TScrProgram::decode(bytesOf(bytes));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, p);
    EXPECT_EQ(back->programName(), QByteArray("Channel One"));
    EXPECT_FALSE(TScrProgram::decode(bytesOf(bytes.left(435))).has_value());
    // The array decoder takes whole 436-byte records: one stray byte rejects the input instead of
    // being dropped, while 872 bytes give two programs.
    EXPECT_FALSE(DecodeSCRProgArray(bytesOf(bytes + "x")).has_value());
    EXPECT_EQ(DecodeSCRProgArray(bytesOf(bytes + bytes))->size(), 2u);
}
