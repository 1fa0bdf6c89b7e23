#include "psi/outputderivation.h"
#include "psi/sectionbuild.h"

#include "support/outputtables.h"
#include "support/psifixtures.h"

#include "tests/support/seeds.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

using namespace psi;
using psitest::desc;
using psitest::fixLengths;
using psitest::OutputTableBytes;
using psitest::PidRow;
using psitest::sectionBytes;

namespace {

TDescriptorSlot caDesc(uint16_t casId, uint16_t pidField)
{
    return desc(0x09, {uint8_t(casId >> 8), uint8_t(casId), uint8_t(pidField >> 8), uint8_t(pidField)});
}

TPMTStream stream(uint8_t type, uint16_t pidField, std::initializer_list<TDescriptorSlot> ds)
{
    TPMTStream s;
    s.streamType = type;
    s.elementaryPid.set(pidField);
    s.esInfoLength.set(0xF000);
    for (const auto &d : ds)
        s.descriptors.push_back(d);
    return s;
}

TPMTSection pmtWith(uint16_t programNumber, uint16_t pcrField, std::initializer_list<TDescriptorSlot> programDs,
                    std::initializer_list<TPMTStream> streams)
{
    TPMTSection s;
    s.header.bytes = {0x02, 0xB0, 0x00, uint8_t(programNumber >> 8), uint8_t(programNumber), 0xC1, 0, 0,
                      uint8_t(pcrField >> 8), uint8_t(pcrField), 0xF0, 0x00};
    for (const auto &d : programDs)
        s.programDescriptors.push_back(d);
    for (const auto &st : streams)
        s.streams.push_back(st);
    fixLengths(s);
    return s;
}

const TDescriptorSlot Lang = desc(0x0A, {'e', 'n', 'g', 0});
const TDescriptorSlot Private = desc(0x52, {1});

// Input program 10: a whole-program ECM 0x300, a CA descriptor of a PID that
// no entry routes (0x777), video 0x101 and audio 0x102 with its own ECM 0x301.
TPMTSection inputPmt()
{
    return pmtWith(10, 0xE100, {caDesc(0x0B00, 0xE300), caDesc(0x0B00, 0xE777), Private},
                   {stream(2, 0xE101, {Private}), stream(4, 0xE102, {Lang, caDesc(0x0B00, 0xE301)})});
}

// Slot 0 routes program 10 to program 20 on PMT PID 0x1020.
void routeProgram(OutputTableBytes &t, std::initializer_list<PidRow> rows)
{
    t.program(0, 10, 20, 0xE020, 0xE200);
    t.setPids(0, rows);
}

const std::initializer_list<PidRow> Routing = {
    {0x101, 2, 0x201}, {0x102, 4, 0x202}, {0x300, 256, 0x1300}, {0x301, 256, 0x1301}, {0x105, 6, 0x205},
    {0x050, 512, 0x150}, {0x106, 6, 0x4206}};

} // namespace

TEST(PsiOutputDerivation, AddDerivesThePmtThroughTheRouting)
{
    // Both slot layouts give the same PMT.
    for (const OutputTableLayout *layout : {&OutputLayout, &MuxOutputLayout}) {
        SCOPED_TRACE(layout == &OutputLayout ? "TOutputProgram" : "TMuxOutputProgram");
        OutputTableBytes table(*layout);
        routeProgram(table, Routing);
        const PMTArray inputs{psitest::pmt(9, 0x100, 1), inputPmt()};
        PMTArray outputs{psitest::pmt(1, 0x100, 1)};
        PMTInfoArray info{0x0030};

        ASSERT_TRUE(UpdateOutputPMT(keys::Add, table.slot(0), &inputs, nullptr, 0, info, outputs));

        // CA PIDs of ECM entries and stream PIDs follow the routing (reserved
        // bits kept); the unrouted CA descriptor stays (no OldPIDArray); the
        // routed type-6 entry gets a stream, ECM/EMM and unrouted entries none.
        const TPMTSection expected = pmtWith(
            20, 0xE200, {caDesc(0x0B00, 0xF300), caDesc(0x0B00, 0xE777), Private},
            {stream(2, 0xE201, {Private}), stream(4, 0xE202, {Lang, caDesc(0x0B00, 0xF301)}), stream(6, 0xE205, {})});
        ASSERT_EQ(outputs.size(), 2u);
        EXPECT_EQ(sectionBytes(outputs[1]), sectionBytes(expected));
        EXPECT_EQ(info, (PMTInfoArray{0x0030, 0x0020}));
    }
}

TEST(PsiOutputDerivation, AddWithoutAnInputPmtAppendsStreamsLastEntryFirst)
{
    OutputTableBytes table;
    routeProgram(table, Routing);
    const PMTArray inputs{psitest::pmt(9, 0x100, 1)};
    PMTArray outputs;
    PMTInfoArray info;
    ASSERT_TRUE(UpdateOutputPMT(keys::Add, table.slot(0), &inputs, nullptr, 0, info, outputs));
    const TPMTSection expected = pmtWith(20, 0xE200, {}, {stream(6, 0xE205, {}), stream(4, 0xE202, {}), stream(2, 0xE201, {})});
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(sectionBytes(outputs[0]), sectionBytes(expected));
}

namespace {

// The window's view of the output PMT before the update: where each PID
// entry stood, and the input stream it came from.
OldPIDArray oldPidsFor(const TPMTSection &input)
{
    return {{2, 0x201, input.streams[0]}, {4, 0x202, input.streams[1]}, {256, 0x1300, {}}, {256, 0x1301, {}},
            {6, 0x205, {}}, {512, 0x150, {}}, {6, 0x206, {}}};
}

} // namespace

TEST(PsiOutputDerivation, ModifyFollowsTheRoutingAndDropsWhatIsNoLongerRouted)
{
    OutputTableBytes table;
    routeProgram(table, Routing);
    const PMTArray inputs{inputPmt()};
    PMTArray outputs;
    PMTInfoArray info;
    ASSERT_TRUE(UpdateOutputPMT(keys::Add, table.slot(0), &inputs, nullptr, 0, info, outputs));

    // The operator moves the video to 0x211, disables the audio and enables
    // the second type-6 PID.
    routeProgram(table, {{0x101, 2, 0x211}, {0x102, 4, 0x4202}, {0x300, 256, 0x1300}, {0x301, 256, 0x1301},
                         {0x105, 6, 0x205}, {0x050, 512, 0x150}, {0x106, 6, 0x206}});
    const OldPIDArray old = oldPidsFor(inputs[0]);
    ASSERT_TRUE(UpdateOutputPMT(keys::Modify, table.slot(0), &inputs, &old, 0, info, outputs));

    // The audio stream leaves with its ECM PID, whose entry is no longer
    // routed; the CA descriptor of the unrouted 0x777 goes; the new stream
    // starts as a copy of nothing (no input stream on that entry).
    const TPMTSection expected = pmtWith(20, 0xE200, {caDesc(0x0B00, 0xF300), Private},
                                         {stream(2, 0xE211, {Private}), stream(6, 0xE205, {}), stream(6, 0xE206, {})});
    EXPECT_EQ(sectionBytes(outputs[0]), sectionBytes(expected));
    EXPECT_EQ(*table.constSlot(0).pid(3).outputPidWord(), 0x5301);
    EXPECT_EQ(*table.constSlot(0).pid(2).outputPidWord(), 0x1300);
}

TEST(PsiOutputDerivation, ModifyCopiesTheInputStreamWithoutItsCADescriptors)
{
    OutputTableBytes table;
    routeProgram(table, {{0x101, 2, 0x201}});
    const PMTArray inputs{inputPmt()};
    PMTArray outputs;
    PMTInfoArray info;
    ASSERT_TRUE(UpdateOutputPMT(keys::Add, table.slot(0), nullptr, nullptr, 0, info, outputs));
    routeProgram(table, {{0x101, 2, 0x201}, {0x102, 4, 0x202}});
    const OldPIDArray old{{2, 0x201, inputs[0].streams[0]}, {4, 0x102, inputs[0].streams[1]}};
    ASSERT_TRUE(UpdateOutputPMT(keys::Modify, table.slot(0), &inputs, &old, 0, info, outputs));
    const TPMTSection expected = pmtWith(20, 0xE200, {}, {stream(2, 0xE201, {}), stream(4, 0xE202, {Lang})});
    EXPECT_EQ(sectionBytes(outputs[0]), sectionBytes(expected));
}

TEST(PsiOutputDerivation, RefusedUpdateLeavesArraysAndSlotUntouched)
{
    OutputTableBytes table;
    routeProgram(table, Routing);
    const PMTArray inputs{inputPmt()};
    PMTArray outputs;
    PMTInfoArray info;
    ASSERT_TRUE(UpdateOutputPMT(keys::Add, table.slot(0), &inputs, nullptr, 0, info, outputs));

    // Disabling the audio would release its ECM entry, but 40 new routed
    // PIDs take the PMT past its 40 streams: nothing may change.
    table.setPids(0, {});
    auto slot = table.slot(0);
    slot.setU16(OutputLayout.pidCountAt, 47);
    const std::initializer_list<PidRow> head = {{0x101, 2, 0x201}, {0x102, 4, 0x4202}, {0x300, 256, 0x1300},
                                                {0x301, 256, 0x1301}, {0x105, 6, 0x205}, {0x050, 512, 0x150},
                                                {0x106, 6, 0x4206}};
    std::size_t j = 0;
    for (const auto &r : head) {
        slot.pid(j).setU16(2, r.inputPid);
        slot.pid(j).setU16(4, r.streamType);
        slot.pid(j++).setU16(6, r.outputPidWord);
    }
    for (; j < 47; ++j) {
        slot.pid(j).setU16(4, 6);
        slot.pid(j).setU16(6, static_cast<uint16_t>(0x400 + j));
    }
    OldPIDArray old = oldPidsFor(inputs[0]);
    const PMTArray outputsBefore = outputs;
    const PMTInfoArray infoBefore = info;
    const QByteArray tableBefore = table.raw();
    EXPECT_FALSE(UpdateOutputPMT(keys::Modify, table.slot(0), &inputs, &old, 0, info, outputs));
    EXPECT_EQ(outputs, outputsBefore);
    EXPECT_EQ(info, infoBefore);
    EXPECT_EQ(table.raw(), tableBefore);

    EXPECT_FALSE(UpdateOutputPMT(keys::Modify, table.slot(0), &inputs, &old, 3, info, outputs));
    EXPECT_FALSE(UpdateOutputPMT(keys::Delete, table.slot(0), &inputs, &old, 1, info, outputs));
    EXPECT_EQ(outputs, outputsBefore);
}

TEST(PsiOutputDerivation, DeleteRemovesFromBothArrays)
{
    OutputTableBytes table;
    PMTArray outputs{psitest::pmt(1, 0x100, 1), psitest::pmt(2, 0x200, 1), psitest::pmt(3, 0x300, 1)};
    PMTInfoArray info{0x10, 0x20, 0x30};
    const PMTArray before = outputs;
    ASSERT_TRUE(UpdateOutputPMT(keys::Delete, table.slot(0), nullptr, nullptr, 0, info, outputs));
    EXPECT_EQ(outputs, (PMTArray{before[1], before[2]}));
    EXPECT_EQ(info, (PMTInfoArray{0x20, 0x30}));
}

TEST(PsiOutputDerivation, CopyPMTWithPIDMapRemapsEachPidOnce)
{
    // 0x300 goes to 0x301 and the input's 0x301 to 0x302: a descriptor is
    // rewritten from its input value only.
    OutputTableBytes table;
    routeProgram(table, {{0x300, 256, 0x301}, {0x301, 256, 0x302}, {0x101, 2, 0x102}, {0x102, 2, 0x103}});
    const TPMTSection in = pmtWith(10, 0xE100, {caDesc(1, 0xE300), caDesc(1, 0xE301)}, {stream(2, 0xE101, {}), stream(2, 0xE102, {})});
    TPMTSection out;
    CopyPMTWithPIDMap(in, out, table.constSlot(0));
    EXPECT_EQ(*caPidField(out.programDescriptors[0]), 0xE301);
    EXPECT_EQ(*caPidField(out.programDescriptors[1]), 0xE302);
    EXPECT_EQ(out.streams[0].elementaryPid.value(), 0xE102);
    EXPECT_EQ(out.streams[1].elementaryPid.value(), 0xE103);
}

// --- SDT -------------------------------------------------------------------

namespace {

void nameSlot(OutputTableBytes &t, uint8_t serviceType, const char *provider, const char *name)
{
    auto p = t.slot(0);
    p.setU8(14, serviceType);
    for (std::size_t i = 0; i < 40; ++i) {
        p.setU8(16 + i, 0);
        p.setU8(56 + i, 0);
    }
    for (std::size_t i = 0; name[i]; ++i)
        p.setU8(16 + i, uint8_t(name[i]));
    for (std::size_t i = 0; provider[i]; ++i)
        p.setU8(56 + i, uint8_t(provider[i]));
}

QByteArray sdtBytes(const SDTArray &sdt)
{
    QByteArray out;
    EXPECT_TRUE(BuildSDTSections(sdt, out));
    return out;
}

} // namespace

TEST(PsiOutputDerivation, SdtAddModifyDelete)
{
    OutputTableBytes table(OutputLayout, 0x0777);
    routeProgram(table, {});
    nameSlot(table, 1, "Prov", "Sixsix");
    SDTArray sdt;
    ASSERT_TRUE(UpdateOutputSDT(keys::Add, table.constSlot(0), 0, sdt, table.view()));
    const QByteArray added = sdtBytes(sdt);
    EXPECT_EQ(added.left(added.size() - 4),
              psitest::hex("42 F0 20 07 77 C1 00 00 00 01 FF"
                           " 00 14 FC 80 0F 48 0D 01 04 50 72 6F 76 06 53 69 78 73 69 78"));

    // A second descriptor of the service is kept by "Modify".
    TSDTSection &section = sdt[0][0];
    ASSERT_TRUE(InsertTableDescriptor(LocSDTService, Private, section, 1, 0));
    const int before = section.header.sectionLength();
    nameSlot(table, 1, "Prov", "Tententent");
    table.slot(0).setU16(6, 21);
    ASSERT_TRUE(UpdateMuxOutputSDT(keys::Modify, table.constSlot(0), 20, sdt, table.view()));
    const TSDTService &svc = sdt[0][0].services[0];
    EXPECT_EQ(sdt[0][0].header.sectionLength(), before + 4);
    EXPECT_EQ(svc.serviceId.value(), 21);
    ASSERT_EQ(svc.descriptors.size(), 2u);
    EXPECT_EQ(svc.descriptors[1], Private);
    EXPECT_EQ(svc.descriptors[0].length, 0x0D + 4);
    sdtBytes(sdt); // lengths still agree

    // Another key does nothing; "Delete" takes the service out.
    const SDTArray kept = sdt;
    EXPECT_TRUE(UpdateOutputSDT(u"Rename", table.constSlot(0), 21, sdt, table.view()));
    EXPECT_EQ(sdt, kept);
    ASSERT_TRUE(UpdateOutputSDT(keys::Delete, table.constSlot(0), 21, sdt, table.view()));
    EXPECT_TRUE(sdt[0][0].services.empty());
    EXPECT_EQ(sdt[0][0].header.sectionLength(), 12);
}

TEST(PsiOutputDerivation, SdtDeleteOfALargeServiceAndAModifyThatWouldNotFit)
{
    OutputTableBytes table;
    routeProgram(table, {});
    SDTArray sdt{TSDTSubTables{}};
    sdt[0].push_back(psitest::sdt(0x42, 1, 0, 2));
    TSDTService big;
    InitTableLoopEntry(big, 20, 0);
    big.descriptors.clear();
    TDescriptorSlot half;
    half.tag = 0x48;
    half.length = 148;
    big.descriptors.push_back(half);
    big.descriptors.push_back(half);
    sdt[0][0].services.push_back(big);
    fixLengths(sdt[0][0]);
    ASSERT_EQ(sdt[0][0].services[2].statusAndLength.low12(), 300);

    // Rewriting both 150-byte service descriptors from a long name would
    // still fit; a section already near 1021 would not.
    SDTArray nearFull = sdt;
    for (int i = 0; i < 4; ++i) {
        TDescriptorSlot pad;
        pad.tag = 0x5F;
        pad.length = 200;
        nearFull[0][0].services[i / 2].descriptors.push_back(pad);
    }
    TDescriptorSlot small = desc(0x48, {1, 0, 0});
    nearFull[0][0].services[2].descriptors[0] = small;
    nearFull[0][0].services[2].descriptors[1] = small;
    fixLengths(nearFull[0][0]);
    nameSlot(table, 1, "0123456789012345678901234567890123456789", "0123456789012345678901234567890123456789");
    const SDTArray nearBefore = nearFull;
    ASSERT_LE(nearFull[0][0].header.sectionLength(), 1021);
    ASSERT_GT(nearFull[0][0].header.sectionLength() + 2 * 80, 1021);
    EXPECT_FALSE(UpdateOutputSDT(keys::Modify, table.constSlot(0), 20, nearFull, table.view()));
    EXPECT_EQ(nearFull, nearBefore);

    const int before = sdt[0][0].header.sectionLength();
    ASSERT_TRUE(UpdateOutputSDT(keys::Delete, table.constSlot(0), 20, sdt, table.view()));
    EXPECT_EQ(sdt[0][0].header.sectionLength(), before - 305);
    EXPECT_EQ(sdt[0][0].services.size(), 2u);
}

TEST(PsiOutputDerivation, SdtModifyRewritesOnlyTheSectionsHoldingTheService)
{
    OutputTableBytes table;
    routeProgram(table, {});
    nameSlot(table, 1, "Prov", "Name");
    // Section 0 holds services 100 and 101, section 1 service 100 only; the
    // flag bits above section 1's length are as the device sent them.
    SDTArray sdt(2);
    sdt[0].push_back(psitest::sdt(0x42, 1, 0, 2));
    sdt[1].push_back(psitest::sdt(0x42, 1, 1, 1));
    sdt[0][0].header.bytes[1] = static_cast<uint8_t>(0x70 | (sdt[0][0].header.bytes[1] & 0x0F));
    sdt[1][0].header.bytes[1] = static_cast<uint8_t>(0x70 | (sdt[1][0].header.bytes[1] & 0x0F));
    const TSDTSection untouched = sdt[1][0];

    ASSERT_TRUE(UpdateOutputSDT(keys::Modify, table.constSlot(0), 101, sdt, table.view()));
    EXPECT_EQ(sdt[1][0], untouched);
    EXPECT_EQ(sdt[0][0].services[1].serviceId.value(), 20);
    EXPECT_EQ(sdt[0][0].header.bytes[1] & 0xF0, 0xF0);
}

// ---- the output SDT as one whole table; the tables in step with the block ----

namespace {

// A service added by hand: no service descriptor, one private one.
TSDTService handService(uint16_t id, int privateLength)
{
    TSDTService sv;
    InitTableLoopEntry(sv, id, uint16_t(privateLength + 2));
    sv.descriptors[0].tag = 0x80;
    sv.descriptors[0].length = uint8_t(privateLength);
    for (int i = 0; i < privateLength; ++i)
        sv.descriptors[0].data[std::size_t(i)] = 0x11;
    return sv;
}

// Section 0 of hand-added services under `onid` and `versionByte`, with
// fewer than 10 bytes left: no derived service fits beside them.
SDTArray fullHandSection(uint16_t tsid, uint16_t onid, uint8_t versionByte)
{
    TSDTSection s = psitest::sdt(0x42, tsid, 0, 0);
    s.header.bytes[5] = versionByte;
    s.originalNetworkId.set(onid);
    for (int k = 0; k < 37; ++k)
        s.services.push_back(handService(uint16_t(3000 + k), k == 36 ? 26 : 20));
    fixLengths(s);
    EXPECT_EQ(s.header.sectionLength(), 1017);
    SDTArray sdt(1);
    sdt[0].push_back(s);
    return sdt;
}

struct SentSection {
    int tsid, versionByte, number, last, onid;
};

// The sections BuildSDTSections sends, as a receiver reads their heads.
std::vector<SentSection> sentSections(const SDTArray &sdt)
{
    const QByteArray b = sdtBytes(sdt);
    std::vector<SentSection> out;
    for (qsizetype at = 0; at + 3 <= b.size();) {
        const auto u8 = [&](qsizetype i) { return int(uint8_t(b[at + i])); };
        out.push_back({u8(3) << 8 | u8(4), u8(5), u8(6), u8(7), u8(8) << 8 | u8(9)});
        at += 3 + ((u8(1) & 0x0F) << 8 | u8(2));
    }
    return out;
}

} // namespace

// A program's service spilling into section 1 takes the table's ids,
// version and current_next; removing it leaves section 0 whole on its own.
TEST(PsiOutputDerivation, OutputSdtStaysOneWholeTableThroughAddAndDelete)
{
    struct Case {
        uint16_t onid;
        uint8_t versionByte;
    } cases[] = {{8442, 0xC1}, {1, 0xCB}, {0xFFFF, 0xC6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.onid);
        for (const OutputTableLayout *layout : {&OutputLayout, &MuxOutputLayout}) {
            OutputTableBytes table(*layout, 0x0777);
            routeProgram(table, {});
            nameSlot(table, 1, "Prov", "Name");
            SDTArray sdt = fullHandSection(0x0777, c.onid, c.versionByte);
            ASSERT_TRUE(UpdateOutputSDT(keys::Add, table.constSlot(0), 0, sdt, table.view()));
            std::vector<SentSection> sent = sentSections(sdt);
            ASSERT_EQ(sent.size(), 2u);
            for (int n = 0; n < 2; ++n) {
                const SentSection &s = sent[std::size_t(n)];
                EXPECT_EQ(s.tsid, 0x0777);
                EXPECT_EQ(s.versionByte, c.versionByte);
                EXPECT_EQ(s.onid, c.onid);
                EXPECT_EQ(s.number, n);
                EXPECT_EQ(s.last, 1);
            }
            ASSERT_TRUE(UpdateMuxOutputSDT(keys::Delete, table.constSlot(0), 20, sdt, table.view()));
            sent = sentSections(sdt);
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].number, 0);
            EXPECT_EQ(sent[0].last, 0);
        }
    }
}

// Section 0 emptied while section 1 still holds a service: the one section
// sent is section 0 of 0..0.
TEST(PsiOutputDerivation, OutputSdtRenumbersWhenSectionZeroEmpties)
{
    OutputTableBytes table(OutputLayout, 0x0777);
    routeProgram(table, {});
    nameSlot(table, 1, "Prov", "Name");
    SDTArray sdt = fullHandSection(0x0777, 8442, 0xC1);
    ASSERT_TRUE(UpdateOutputSDT(keys::Add, table.constSlot(0), 0, sdt, table.view()));
    for (int k = 0; k < 37; ++k)
        ASSERT_TRUE(UpdateOutputSDT(keys::Delete, table.constSlot(0), uint16_t(3000 + k), sdt, table.view()));
    const std::vector<SentSection> sent = sentSections(sdt);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].number, 0);
    EXPECT_EQ(sent[0].last, 0);
    EXPECT_EQ(sent[0].onid, 8442);
}

// A step cut short left services of programs the block no longer holds, a
// second service of a program and none of another: the SDT brought in step
// keeps one service per program and what was added by hand.
TEST(PsiOutputDerivation, SdtBroughtInStepWithTheBlock)
{
    OutputTableBytes table(OutputLayout, 0x0777);
    table.program(0, 10, 81, 0x100, 0x1FFF);
    table.program(1, 11, 82, 0x101, 0x1FFF);
    table.program(2, 12, 90, 0x102, 0x1FFF);
    TSDTSection s = psitest::sdt(0x42, 0x0777, 0, 0);
    const TSDTSection derived = psitest::sdt(0x42, 0x0777, 0, 1); // one service with a service descriptor
    const auto service = [&](uint16_t id) {
        TSDTService sv = derived.services[0];
        sv.serviceId.set(id);
        return sv;
    };
    // Program 82's service carries a descriptor the operator added on top.
    TSDTService handOn82 = service(82);
    handOn82.descriptors.push_back(desc(0x80, {1}));
    for (const TSDTService &sv : {service(1), service(2), service(81), service(3), handOn82, service(81)})
        s.services.push_back(sv);
    s.services.push_back(handService(3000, 4));
    fixLengths(s);
    SDTArray sdt(1);
    sdt[0].push_back(s);
    EXPECT_FALSE(OutputSDTInStep(table.view(), sdt));
    ASSERT_TRUE(BringOutputSDTInStep(table.view(), sdt));
    EXPECT_TRUE(OutputSDTInStep(table.view(), sdt));
    std::vector<int> ids;
    for (const TSDTService &sv : sdt[0][0].services)
        ids.push_back(sv.serviceId.value());
    EXPECT_EQ(ids, (std::vector<int>{81, 82, 3000, 90}));
    sdtBytes(sdt); // lengths agree
    // A table in step is left alone.
    const SDTArray again = sdt;
    ASSERT_TRUE(BringOutputSDTInStep(table.view(), sdt));
    EXPECT_EQ(sdt, again);
}

// The CAT brought in step with the EMM entries: one descriptor per carried
// EMM PID (a missing one from its input CAT), none the console placed for a
// PID no entry carries; a descriptor added by hand (reserved bits set) stays.
TEST(PsiOutputDerivation, CatBroughtInStepWithTheEmmEntries)
{
    OutputTableBytes table(OutputLayout);
    table.addEmmRoute(0, 0x50, 0x150);
    table.addEmmRoute(1, 0x60, 0x1FFF); // a place kept, nothing carried
    table.addEmmRoute(2, 0x70, 0x170);
    TCATSection cat;
    InitCATSectionRecord(cat);
    for (const TDescriptorSlot &d : {caDesc(0x0B00, 0x0150), caDesc(0x0B00, 0x0151), caDesc(0x0B00, 0xE152),
                                     caDesc(0x0B00, 0x0150)})
        cat.descriptors.push_back(d);
    fixLengths(cat);
    TCATSection input2;
    InitCATSectionRecord(input2);
    input2.descriptors.push_back(caDesc(0x0C00, 0xE070));
    fixLengths(input2);
    CATArray cats{cat};
    EXPECT_FALSE(OutputCATInStep(table.view(), cats));
    const InputCatLookup inputs = [&](uint8_t port) { return port == 2 ? &input2 : nullptr; };
    ASSERT_TRUE(BringOutputCATInStep(table.view(), inputs, cats));
    EXPECT_TRUE(OutputCATInStep(table.view(), cats));
    std::vector<int> pids;
    for (const TDescriptorSlot &d : cats[0].descriptors)
        pids.push_back(*caPidField(d));
    EXPECT_EQ(pids, (std::vector<int>{0x0150, 0xE152, 0x0170}));
    QByteArray bytes;
    ASSERT_TRUE(BuildCATSection(cats, bytes));
    EXPECT_EQ(bytes.size(), 3 + cats[0].header.sectionLength());
}

// Generated EMM entries, input CATs and output CATs (descriptors the console
// placed, reserved bits 0, and descriptors added by hand, reserved bits set,
// on shared PIDs, doubled, of entries and of none): brought in step, the
// CAT keeps every hand descriptor in order, holds a placed one only under a
// carried PID and at most one descriptor the console placed per PID, and
// every carried entry whose input CAT has its PID is announced.
TEST(PsiOutputDerivation, GeneratedCatsComeInStepWithTheEmmEntries)
{
    const int count = testseeds::Count(300);
    for (int n = 0; n < count; ++n) {
        const uint32_t seed = testseeds::Seed(9100 + uint32_t(n));
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const auto outPid = [&] { return uint16_t(rng() % 7 == 0 ? 0x1FFF : 0x100 + rng() % 8); };
        OutputTableBytes table(rng() % 2 ? OutputLayout : MuxOutputLayout);
        std::set<uint16_t> carried;
        std::map<uint8_t, TCATSection> inputs;
        struct Route {
            uint8_t port;
            uint16_t in, out;
        };
        std::vector<Route> routes;
        for (int r = int(rng() % 6); r > 0; --r) {
            const uint8_t port = uint8_t(rng() % 4);
            const uint16_t in = uint16_t(0x20 + rng() % 16), out = outPid();
            table.addEmmRoute(port, in, out);
            if (out != 0x1FFF) {
                carried.insert(out);
                routes.push_back({port, in, out});
            }
            if (rng() % 3) {
                TCATSection &cat = inputs[port];
                if (cat.header.sectionLength() == 0)
                    InitCATSectionRecord(cat);
                cat.descriptors.push_back(caDesc(uint16_t(0x0B00 + port), uint16_t(0xE000 | in)));
                fixLengths(cat);
            }
        }
        TCATSection held;
        InitCATSectionRecord(held);
        std::vector<uint16_t> hand;
        for (int k = int(rng() % 7); k > 0; --k) {
            const uint16_t pid = outPid() & 0x1FFF;
            const bool byHand = rng() % 4 == 0;
            held.descriptors.push_back(caDesc(0x0D00, uint16_t((byHand ? 0xE000 : 0) | pid)));
            if (byHand)
                hand.push_back(pid);
        }
        fixLengths(held);
        CATArray cats{held};
        const InputCatLookup lookup = [&](uint8_t port) -> const TCATSection * {
            const auto it = inputs.find(port);
            return it == inputs.end() ? nullptr : &it->second;
        };
        ASSERT_TRUE(BringOutputCATInStep(table.view(), lookup, cats));
        std::vector<uint16_t> handAfter;
        std::map<uint16_t, int> placed;
        std::set<uint16_t> announced;
        for (const TDescriptorSlot &d : cats[0].descriptors) {
            const uint16_t field = *caPidField(d), pid = field & 0x1FFF;
            announced.insert(pid);
            if (field & 0xE000) {
                handAfter.push_back(pid);
                continue;
            }
            EXPECT_TRUE(carried.count(pid)) << "a placed descriptor of PID " << pid << " no entry carries";
            EXPECT_EQ(++placed[pid], 1) << "PID " << pid << " placed twice";
        }
        EXPECT_EQ(handAfter, hand);
        for (const Route &r : routes) {
            const auto it = inputs.find(r.port);
            const bool given = it != inputs.end()
                && std::any_of(it->second.descriptors.begin(), it->second.descriptors.end(),
                               [&](const TDescriptorSlot &d) { return (*caPidField(d) & 0x1FFF) == r.in; });
            if (given)
                EXPECT_TRUE(announced.count(r.out)) << "entry onto " << r.out << " not announced";
        }
        QByteArray bytes;
        ASSERT_TRUE(BuildCATSection(cats, bytes));
        EXPECT_EQ(bytes.size(), cats[0].descriptors.empty() ? 0 : 3 + cats[0].header.sectionLength());
    }
}
