/*
 * Tests what adding or changing a descriptor, transport stream or service does when a section, a
 * loop or the whole document is nearly full. The helpers build sections of an exact section_length
 * from filler descriptors, so that a single byte decides between fitting, spilling into another
 * section and being refused. A refused call must leave the document equal to a copy taken before
 * it. Accepted calls are checked in the records, mostly followed by a trip through bytes with
 * roundTrip(). Adds name their target with a DataRef, changes with a packed node state.
 */
#include "psi/psidocument.h"
#include "psi/psidocumentadd.h"
#include "psi/psidocumenttexts.h"
#include "psi/psimessages.h"
#include "support/psidocfixtures.h"
#include "support/messagelog.h"
#include "support/psifixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace psi;
using namespace psitest;

namespace {

// In these tests the limit of 3 is reported when no section can take the descriptor, and the limit
// of 2 when no section can take a new transport stream entry.
const QString SectionLimit3 = QStringLiteral("Section Exceed MaxItem Limit 3\r\nCan not Add Data!");
const QString SectionLimit2 = QStringLiteral("Section Exceed MaxItem Limit 2\r\nCan not Add Data!");

// A descriptor of `wire` bytes on the wire (tag, length and data).
TDescriptorSlot sized(int wire, uint8_t tag = 0x5F)
{
    // The wire size must be from 2 to 257, because the length byte holds wire - 2. The data counts
    // up from 1, so misplaced data bytes show in a comparison.
    TDescriptorSlot d;
    d.tag = tag;
    d.length = static_cast<uint8_t>(wire - 2);
    for (int k = 0; k < d.length; ++k)
        d.data[static_cast<std::size_t>(k)] = static_cast<uint8_t>(k + 1);
    return d;
}

// Descriptors that take exactly `bytes` bytes (at least 2).
template <typename Loop>
void fill(Loop &loop, int bytes)
{
    // Pieces of 200 are taken while more than 257 bytes are left, so the last piece is then at
    // least 58 and can't be a single byte, which no descriptor could fill. 500 bytes become 200,
    // 200 and 100; 0 adds nothing.
    while (bytes > 257) {
        loop.push_back(sized(200, 0x80));
        bytes -= 200;
    }
    if (bytes > 0)
        loop.push_back(sized(bytes, 0x80));
}

TNITSection nitOfLength(int len, uint8_t number = 0, uint8_t last = 0, uint8_t tableId = 0x40)
{
    // The filler makes up the difference to the length that nit() starts with, so len can't be
    // smaller than that. The EXPECT at the end reports a length that was not reached.
    TNITSection s = nit(tableId, 0x0001, number, 0);
    fill(s.networkDescriptors, len - s.header.sectionLength());
    fixLengths(s);
    s.header.bytes[7] = last;
    EXPECT_EQ(s.header.sectionLength(), len);
    return s;
}

// A NIT section of `len` bytes whose one transport stream (id 7) holds
// the filler, or no descriptor at all.
TNITSection nitWithStream(int len, bool emptyStream)
{
    TNITSection s = nit(0x40, 0x0001, 0, 1);
    s.transportStreams[0].transportStreamId.set(7);
    s.transportStreams[0].descriptors.clear();
    if (!emptyStream)
        s.transportStreams[0].descriptors.push_back(sized(10, 0x41));
    // Needed before the filler is measured: the stream's loop has just changed, and
    // sectionLength() gives the stored value. The second call then takes in the filler.
    fixLengths(s);
    fill(s.networkDescriptors, len - s.header.sectionLength());
    fixLengths(s);
    EXPECT_EQ(s.header.sectionLength(), len);
    return s;
}

TPSIDocument docWithNits(std::initializer_list<TNITSection> nits)
{
    // Sections go into the sets from 0 up, and setCount ends as their number. A document has three
    // sets, so pass at most three.
    TPSIDocument doc;
    for (const auto &n : nits)
        doc.sets[static_cast<std::size_t>(doc.setCount++)].nit = n;
    return doc;
}

TPSIDocument docWithCat(int len)
{
    TPSIDocument doc = docWithNits({nit(0x40, 1, 0, 1)});
    doc.cat = cat(0);
    // A CAT without descriptors has section_length 9: 5 header bytes after the length field and 4
    // of CRC.
    fill(doc.cat.descriptors, len - 9);
    fixLengths(doc.cat);
    return doc;
}

TPSIDocument docWithPmt(int len)
{
    TPSIDocument doc;
    // The PAT, the PMT and its PID belong together: parsing makes PMT slots from the programs in
    // the PAT, so without this entry the document could not be read back.
    doc.pat = pat(1);
    TPMTSection p = pmt(1, 0x100, 1);
    fill(p.programDescriptors, len - p.header.sectionLength());
    fixLengths(p);
    doc.pmts.push_back(p);
    doc.pmtPids.push_back(0x100);
    return doc;
}

bool addTo(TPSIDocument &doc, const char *key, int wire, const DataRef &ref)
{
    // An add finds its target through ref, so the node state is passed as 0. The tests of "Modify"
    // do the reverse and pass a packed state with an empty DataRef.
    return AddDescriptorsToDocument(u"Add", QString::fromLatin1(key), doc, 0, sized(wire), ref);
}

// Serialises and parses back; the SDT records keep the CRC they were read with.
TPSIDocument roundTrip(const TPSIDocument &doc)
{
    QByteArray block;
    EXPECT_TRUE(BuildPSIDocumentSections(doc, block));
    TPSIDocument back;
    EXPECT_TRUE(ParsePSIDocument(block, block.size(), back));
    for (auto &set : back.sets)
        set.sdt.crc = {};
    return back;
}

} // namespace

// A 22-byte descriptor at the section boundaries of the NIT, CAT and PMT.
TEST(PsiDocumentAdd, DescriptorAtTheSectionBoundary)
{
    struct Case {
        const char *name;
        std::function<TPSIDocument()> make;
        const char *key;
        bool accepted;
        QString title;
        QString text;
        // Called for accepted cases. The refused ones leave it empty, and calling an empty
        // std::function throws.
        std::function<void(const TPSIDocument &)> check;
    };
    const std::vector<Case> cases = {
        {"nit fits", [] { return docWithNits({nitOfLength(999)}); }, "NIT", true, {}, {},
         [](const TPSIDocument &d) {
             EXPECT_EQ(d.setCount, 1);
             EXPECT_EQ(d.sets[0].nit.header.sectionLength(), 1021);
             EXPECT_EQ(d.sets[0].nit.header.bytes[1] & 0xF0, 0xF0);
             EXPECT_EQ(d.sets[0].nit.networkDescriptorsLength.b[0] & 0xF0, 0xF0);
         }},
        {"nit spills", [] { return docWithNits({nitOfLength(1000)}); }, "NIT", true, {}, {},
         [](const TPSIDocument &d) {
             // 1000 + 22 would be 1022, one past the limit, so the descriptor goes whole into a
             // new section. That section starts from 13 bytes, which are 5 of header, two 2-byte
             // loop lengths and 4 of CRC. It repeats the table_id and network id, and both
             // sections must now give 1 as last_section_number.
             EXPECT_EQ(d.setCount, 2);
             EXPECT_EQ(d.sets[0].nit.header.sectionLength(), 1000);
             const TNITSection &n = d.sets[1].nit;
             EXPECT_EQ(n.header.tableId(), 0x40);
             EXPECT_EQ(n.header.idField(), 0x0001);
             EXPECT_EQ(n.header.sectionLength(), 13 + 22);
             EXPECT_EQ(n.header.sectionNumber(), 1);
             EXPECT_EQ(n.header.lastSectionNumber(), 1);
             EXPECT_EQ(d.sets[0].nit.header.lastSectionNumber(), 1);
             ASSERT_EQ(n.networkDescriptors.size(), 1u);
             EXPECT_EQ(n.networkDescriptors[0], sized(22));
         }},
        {"nit last section full",
         [] { return docWithNits({nitOfLength(1000, 0, 2), nitOfLength(1000, 1, 2), nitOfLength(1000, 2, 2)}); },
         "NIT", false, "NIT", SectionLimit3, {}},
        {"cat fits", [] { return docWithCat(998); }, "CAT", true, {}, {},
         [](const TPSIDocument &d) { EXPECT_EQ(d.cat.header.sectionLength(), 1020); }},
        {"cat full", [] { return docWithCat(999); }, "CAT", false, "CAT",
         "Section Exceed MaxItem Limit 1\r\nCan not Add Data!", {}},
        {"pmt fits", [] { return docWithPmt(338); }, "PMT", true, {}, {},
         [](const TPSIDocument &d) {
             EXPECT_EQ(d.pmts[0].header.sectionLength(), 360);
             EXPECT_EQ(d.pmts[0].header.bytes[1] & 0xF0, 0xB0);
             // Taken off 360 are the 13 fixed bytes of a PMT, the 5-byte stream entry and that
             // stream's 6-byte descriptor, which leaves 336.
             EXPECT_EQ(d.pmts[0].programInfoLength(), 360 - 13 - 5 - 4 - 2);
         }},
        {"pmt full", [] { return docWithPmt(339); }, "PMT", false, "PMT",
         "Exceed Length Limit 363\r\nCan not Add Data!", {}},
    };
    // The limits for an add differ by table. The NIT goes up to 999 + 22 = 1021. The CAT takes 998
    // + 22 = 1020 and refuses 1021. The PMT takes 338 + 22 = 360 and refuses 361, although the
    // message names 363, the limit that applies to a changed stream descriptor.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageLog log;
        TPSIDocument doc = c.make();
        const TPSIDocument before = doc;
        EXPECT_EQ(addTo(doc, c.key, 22, DataRef::sectionOf(0)), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(log.messages.empty());
            c.check(doc);
            EXPECT_EQ(roundTrip(doc), doc);
        } else {
            EXPECT_EQ(doc, before);
            ASSERT_EQ(log.messages.size(), 1u);
            EXPECT_EQ(log.messages[0].title, c.title);
            EXPECT_EQ(log.messages[0].text, c.text);
        }
    }
}

TEST(PsiDocumentAdd, FullLoopRefusesAnAdd)
{
    struct Case {
        bool networkLoop;
        int loopCount;
        const char *text;
    };
    // Forty descriptors of 4 bytes take 160 bytes, far from the end of a section, so it is the
    // count that gets the add refused. A network loop holds 40 descriptors, a transport stream's
    // loop 20.
    for (const Case &c : {Case{true, 40, "Descriptor Exceed Max ItemLimit40"},
                          Case{false, 20, "Descriptor Exceed Max ItemLimit20"}}) {
        SCOPED_TRACE(c.text);
        TNITSection n = nit(0x40, 1, 0, 1);
        auto &loop = n.networkDescriptors;
        auto &streamLoop = n.transportStreams[0].descriptors;
        loop.clear();
        streamLoop.clear();
        // The casts to void give both arms of the conditional the same type, whatever the two
        // push_back() calls return.
        for (int k = 0; k < c.loopCount; ++k)
            c.networkLoop ? (void)loop.push_back(sized(4)) : (void)streamLoop.push_back(sized(4));
        fixLengths(n);
        TPSIDocument doc = docWithNits({n});
        const TPSIDocument before = doc;
        MessageLog log;
        EXPECT_FALSE(c.networkLoop ? addTo(doc, "NIT", 4, DataRef::sectionOf(0))
                                   : addTo(doc, "TransportStream", 4, DataRef::loopEntry(0, -1, 0)));
        EXPECT_EQ(doc, before);
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0].title, QString());
        EXPECT_EQ(log.messages[0].text, QLatin1String(c.text));
    }
}

// A transport stream without descriptors moves with its first descriptor
// into a newly opened section; an existing next section leaves it behind.
TEST(PsiDocumentAdd, EmptyTransportStreamMovesToNewSection)
{
    // 1000 + 22 does not fit. The stream has no descriptors yet, so its 6-byte entry moves along:
    // the old section shrinks to 994 and the new one has 13 + 6 + 22 = 41. The loop length there
    // counts entry and descriptor, 28, and the stream's own length the descriptor alone, 22.
    TPSIDocument doc = docWithNits({nitWithStream(1000, true)});
    ASSERT_TRUE(addTo(doc, "TransportStream", 22, DataRef::loopEntry(0, -1, 0)));
    EXPECT_EQ(doc.setCount, 2);
    EXPECT_TRUE(doc.sets[0].nit.transportStreams.empty());
    EXPECT_EQ(doc.sets[0].nit.header.sectionLength(), 1000 - 6);
    EXPECT_EQ(doc.sets[0].nit.transportStreamLoopLength.low12(), 0);
    const TNITSection &moved = doc.sets[1].nit;
    ASSERT_EQ(moved.transportStreams.size(), 1u);
    EXPECT_EQ(moved.transportStreams[0].transportStreamId.value(), 7);
    EXPECT_EQ(moved.transportStreams[0].originalNetworkId.value(), 1);
    EXPECT_EQ(moved.transportStreams[0].descriptors.size(), 1u);
    EXPECT_EQ(moved.header.sectionLength(), 13 + 6 + 22);
    EXPECT_EQ(moved.transportStreamLoopLength.value(), 0xF000 | 28);
    EXPECT_EQ(moved.transportStreams[0].transportDescriptorsLength.value(), 0xF000 | 22);
    EXPECT_EQ(roundTrip(doc), doc);

    // Now section 1 exists already. The empty entry stays in section 0, and section 1 gets an
    // entry of its own with the descriptor, growing from 100 to 128.
    TPSIDocument two = docWithNits({nitWithStream(1000, true), nitOfLength(100, 1, 1)});
    two.sets[0].nit.header.bytes[7] = 1;
    ASSERT_TRUE(addTo(two, "TransportStream", 22, DataRef::loopEntry(0, -1, 0)));
    EXPECT_EQ(two.sets[0].nit.transportStreams.size(), 1u);
    EXPECT_EQ(two.sets[1].nit.transportStreams.size(), 1u);
    EXPECT_EQ(two.sets[1].nit.header.sectionLength(), 100 + 6 + 22);
}

// The stream entry added for the descriptor in the next section may take
// the room the descriptor needs: the add is refused and nothing stays behind.
TEST(PsiDocumentAdd, StreamEntryThatLeavesNoRoomIsRefused)
{
    struct Case {
        int len1;
        const char *title;
        QString text;
    };
    // With 994 the entry itself fits, 994 + 6 = 1000, but the descriptor would bring the section
    // to 1022, one past 1021. An entry put in for it must not remain, which the comparison with
    // the copy checks. From 997 on the other message appears, the one for stream entries.
    for (const Case &c : {Case{994, "NIT", SectionLimit3}, Case{995, "NIT", SectionLimit3},
                          Case{996, "NIT", SectionLimit3}, Case{997, "", SectionLimit2}}) {
        SCOPED_TRACE(c.len1);
        TPSIDocument doc = docWithNits({nitWithStream(1000, false), nitOfLength(c.len1, 1, 1)});
        doc.sets[0].nit.header.bytes[7] = 1;
        const TPSIDocument before = doc;
        MessageLog log;
        EXPECT_FALSE(addTo(doc, "TransportStream", 22, DataRef::loopEntry(0, -1, 0)));
        EXPECT_EQ(doc, before);
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0].title, QLatin1String(c.title));
        EXPECT_EQ(log.messages[0].text, c.text);
    }
}

// A changed network descriptor that grows: the descriptors after it that no
// longer fit go, whole and in order, to the next section.
TEST(PsiDocumentAdd, ChangedDescriptorCarriesTheOverflowOn)
{
    // Five descriptors of 200 bytes make 13 + 1000 = 1013. Growing the second one to 250 would
    // give 1063, so the last one moves out: 863 bytes stay, and the next section has 13 + 200 =
    // 213.
    TNITSection n = nit(0x40, 1, 0, 0);
    n.networkDescriptors.clear();
    for (int k = 0; k < 5; ++k)
        n.networkDescriptors.push_back(sized(200, static_cast<uint8_t>(0x90 + k)));
    fixLengths(n); // 1013
    TPSIDocument doc = docWithNits({n});
    // Names the descriptor at position 1 of set 0's network loop; 0x91 is the tag it has before
    // the change.
    const uint32_t state = PSINodeState::pack(LocNITNetwork, 0, 0, 1, 0x91);
    ASSERT_TRUE(AddDescriptorsToDocument(u"Modify", u"NIT", doc, state, sized(250, 0xA1), {}));
    const TNITSection &first = doc.sets[0].nit;
    ASSERT_EQ(first.networkDescriptors.size(), 4u);
    EXPECT_EQ(first.networkDescriptors[1].tag, 0xA1);
    EXPECT_EQ(first.networkDescriptors[2].tag, 0x92);
    EXPECT_EQ(first.networkDescriptors[3].tag, 0x93);
    EXPECT_EQ(first.header.sectionLength(), 1013 + 50 - 200);
    ASSERT_EQ(doc.setCount, 2);
    const TNITSection &second = doc.sets[1].nit;
    ASSERT_EQ(second.networkDescriptors.size(), 1u);
    EXPECT_EQ(second.networkDescriptors[0].tag, 0x94);
    EXPECT_EQ(second.header.sectionLength(), 13 + 200);
    EXPECT_EQ(roundTrip(doc), doc);
}

// A stream loop keeps its later descriptors up to section_length 363: one
// pushed out has no further section to go to, so the change is refused.
TEST(PsiDocumentAdd, ChangeWithNowhereToGoIsRefused)
{
    // 340 and the added 20 bytes make 360. The stream's first descriptor takes 6 bytes, so a new
    // one of 10 gives 364 and is refused. One of 9 gives 363, and the descriptor after it can
    // stay.
    TPSIDocument doc = docWithPmt(340);
    doc.pmts[0].streams[0].descriptors.push_back(sized(20, 0x52));
    fixLengths(doc.pmts[0]);
    ASSERT_EQ(doc.pmts[0].header.sectionLength(), 360);
    const TPSIDocument before = doc;
    MessageLog log;
    const uint32_t state = PSINodeState::pack(LocPMTStream, 0, 0, 0, 0x0A);
    EXPECT_FALSE(AddDescriptorsToDocument(u"Modify", u"PMTTS", doc, state, sized(10), {}));
    EXPECT_EQ(doc, before);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].text, QStringLiteral("Exceed Length Limit 363\r\nCan not Add Data!"));

    // The same change that fits replaces the descriptor in place.
    EXPECT_TRUE(AddDescriptorsToDocument(u"Modify", u"PMTTS", doc, state, sized(9), {}));
    EXPECT_EQ(doc.pmts[0].streams[0].descriptors[0], sized(9));
    EXPECT_EQ(doc.pmts[0].streams[0].descriptors[1].tag, 0x52);
    EXPECT_EQ(doc.pmts[0].header.sectionLength(), 363);
}

// The PMT loops' keep limits: a changed program descriptor keeps the ones
// after it up to section_length 1021, a changed stream descriptor up to 363;
// a PMT above 360 takes a change of the same length.
TEST(PsiDocumentAdd, PmtChangesKeepUpToTheLoopsLimits)
{
    struct Case {
        const char *name;
        int loc;
        int length; // section_length before
        int wire;   // the changed descriptor's size (was 6)
        bool taken;
    };
    const Case cases[] = {
        {"program, same length above 360", LocPMTProgram, 361, 6, true},
        {"program, grows past 363", LocPMTProgram, 361, 20, true},
        {"stream, same length above 360", LocPMTStream, 362, 6, true},
        {"stream, up to 363", LocPMTStream, 361, 8, true},
        {"stream, past 363", LocPMTStream, 362, 8, false},
    };
    // The length after a change is length + wire - 6. The program loop accepts 361 + 14 = 375. The
    // stream loop accepts 361 + 2 = 363 and refuses 362 + 2 = 364.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Program loop: the CA descriptor, then filler; stream loop: a
        // 6-byte descriptor, then a 4-byte one. Both changes are at position 0.
        TPSIDocument doc = docWithPmt(c.length - 4);
        // Cases of both kinds get this second stream descriptor, whose 4 bytes were left out of
        // the length given to docWithPmt(). It is the one that would be pushed out, so the size of
        // 2 checked below shows that it stayed.
        doc.pmts[0].streams[0].descriptors.push_back(sized(4, 0x52));
        fixLengths(doc.pmts[0]);
        ASSERT_EQ(doc.pmts[0].header.sectionLength(), c.length);
        const TPSIDocument before = doc;
        MessageLog log;
        const bool stream = c.loc == LocPMTStream;
        const uint32_t state = PSINodeState::pack(unsigned(c.loc), 0, 0, 0, stream ? 0x0A : 0x09);
        EXPECT_EQ(AddDescriptorsToDocument(u"Modify", stream ? u"PMTTS" : u"PMT", doc, state, sized(c.wire), {}),
                  c.taken);
        if (!c.taken) {
            EXPECT_EQ(doc, before);
            continue;
        }
        EXPECT_TRUE(log.messages.empty());
        EXPECT_EQ(doc.pmts[0].header.sectionLength(), c.length + c.wire - 6);
        EXPECT_EQ(doc.pmts[0].streams[0].descriptors.size(), 2u);
        EXPECT_EQ(doc.pmts[0].programDescriptors.size(), before.pmts[0].programDescriptors.size());
        // Position 0 was named in the state, so the new descriptor has to stand there and not at
        // the end of the loop.
        const auto &changed = stream ? doc.pmts[0].streams[0].descriptors[0] : doc.pmts[0].programDescriptors[0];
        EXPECT_EQ(changed, sized(c.wire));
        EXPECT_EQ(roundTrip(doc), doc);
    }
}

TEST(PsiDocumentAdd, TransportStreamsAtTheSectionBoundary)
{
    struct Case {
        int len0;
        int expected; // section of the new stream, -1 refused
    };
    // A stream entry of 6 bytes may bring a section up to 1020, one less than a descriptor may in
    // the NIT. 1014 + 6 stays in section 0, while 1015 + 6 = 1021 opens section 1 with 13 + 6 = 19
    // bytes.
    for (const Case &c : {Case{1014, 0}, Case{1015, 1}}) {
        SCOPED_TRACE(c.len0);
        TPSIDocument doc = docWithNits({nitOfLength(c.len0)});
        // Both variables go in as the wanted section and index and come back as the place used, so
        // the checks below index with them. The index starts just behind the existing streams.
        int s = 0;
        int i = static_cast<int>(doc.sets[0].nit.transportStreams.size());
        const int r = AddNITTransportStream(doc, TemplateOf(doc.sets[0].nit), s, 1, 9, i);
        EXPECT_EQ(r, c.expected);
        EXPECT_EQ(s, c.expected);
        EXPECT_EQ(doc.sets[static_cast<std::size_t>(s)].nit.transportStreams[static_cast<std::size_t>(i)]
                      .transportStreamId.value(),
                  9);
        if (c.expected == 1) {
            EXPECT_EQ(doc.sets[1].nit.header.sectionLength(), 19);
            EXPECT_EQ(doc.sets[1].nit.header.sectionNumber(), 1);
        }
        EXPECT_EQ(roundTrip(doc), doc);
    }

    // Neither section has room for 6 more bytes, and a third is not opened for a stream entry
    // although the document has a free set. The refusal is reported as -1.
    TPSIDocument full = docWithNits({nitOfLength(1015, 0, 1), nitOfLength(1015, 1, 1)});
    const TPSIDocument before = full;
    MessageLog log;
    int s = 0;
    int i = 0;
    EXPECT_EQ(AddNITTransportStream(full, TemplateOf(full.sets[0].nit), s, 1, 9, i), -1);
    EXPECT_EQ(full, before);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].title, QString());
    EXPECT_EQ(log.messages[0].text, SectionLimit2);
}

TEST(PsiDocumentAdd, SdtServices)
{
    TPSIDocument doc;
    doc.setCount = 1;
    doc.sets[0].sdt = sdt(0x42, 0x10, 0, 0);
    // With section_length 0 this counts as no section at all. The add then opens one here from the
    // template, and its length of 17 is the 12 bytes of an SDT without services plus 5 for the
    // entry.
    doc.sets[0].sdt.header.setSectionLength(0);
    const DocSectionTemplate tmpl = TemplateOf(sdt(0x42, 0x10, 0, 0));
    int s = 0;
    int i = 0;
    // EIT_schedule 1, EIT_present_following 0, running_status 4, free_CA 1.
    ASSERT_GE(AddSDTService(doc, tmpl, s, 0x29, 300, i), 0);
    const TSDTSection &sec = doc.sets[0].sdt;
    EXPECT_EQ(sec.header.sectionLength(), 17);
    ASSERT_EQ(sec.services.size(), 1u);
    EXPECT_EQ(sec.services[0].serviceId.value(), 300);
    // In bits, 0x29 is 1, 0, 100 and 1. The two EIT flags go into eitFlags as binary 10.
    // running_status 4 and free_CA 1 become the top four bits, 1001, of 0x9000, above a descriptor
    // length of 0. EntryIdsOf() joins them again into 0x29.
    EXPECT_EQ(sec.services[0].eitFlags, 0x02);
    EXPECT_EQ(sec.services[0].statusAndLength.value(), 0x9000);
    EXPECT_EQ(EntryIdsOf(sec.services[0]), (DocEntryIds{300, 0x29}));
    ASSERT_EQ(AddSDTService(doc, tmpl, s, 0x08, 301, i), 0);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(doc.sets[0].sdt.header.sectionLength(), 22);

    // A descriptor for the service spills with it into a new section.
    TPSIDocument full;
    full.setCount = 1;
    full.sets[0].sdt = sdt(0x42, 0x10, 0, 1);
    // Fills the service's own loop until 22 more bytes no longer fit. The section opened for them
    // repeats service id 100, because a descriptor can't stand there without its service: 12 + 5 +
    // 22 = 39 bytes.
    fill(full.sets[0].sdt.services[0].descriptors, 1000 - full.sets[0].sdt.header.sectionLength());
    fixLengths(full.sets[0].sdt);
    ASSERT_EQ(full.sets[0].sdt.header.sectionLength(), 1000);
    ASSERT_TRUE(addTo(full, "ServiceID", 22, DataRef::loopEntry(0, -1, 0)));
    ASSERT_EQ(full.setCount, 2);
    const TSDTSection &next = full.sets[1].sdt;
    EXPECT_EQ(next.header.sectionNumber(), 1);
    EXPECT_EQ(full.sets[0].sdt.header.lastSectionNumber(), 1);
    EXPECT_EQ(next.header.idField(), 0x10);
    ASSERT_EQ(next.services.size(), 1u);
    EXPECT_EQ(next.services[0].serviceId.value(), 100);
    EXPECT_EQ(next.header.sectionLength(), 12 + 5 + 22);
    EXPECT_EQ(roundTrip(full), full);
}

// Each add keeps the serialised document within 10240 bytes.
TEST(PsiDocumentAdd, DocumentByteLimit)
{
    // The bytes left free before a 22-byte add. With 22 the document ends at exactly 10240; with
    // 21 it would be one byte over, although the NIT section, at 900, has ample room itself.
    for (int spare : {22, 21}) {
        SCOPED_TRACE(spare);
        TPSIDocument doc = docWithNits({nitOfLength(900, 0, 2), nitOfLength(900, 1, 2), nitOfLength(900, 2, 2)});
        for (uint8_t q = 0; q < 3; ++q) {
            TBATSection b = bat(0x22, q, 0);
            fill(b.bouquetDescriptors, 1000 - b.header.sectionLength());
            fixBatLengths(b);
            doc.sets[q].bat = b;
            // Three NITs, three BATs, two SDTs and six PMTs take 9542 bytes. A third SDT of 1003
            // would pass the limit before the CAT is added.
            if (q < 2) {
                TSDTSection d = sdt(0x42, 0x10, q, 1);
                fill(d.services[0].descriptors, 1000 - d.header.sectionLength());
                fixLengths(d);
                doc.sets[q].sdt = d;
            }
        }
        doc.batCount = 3;
        for (int k = 0; k < 6; ++k) {
            TPMTSection p = pmt(static_cast<uint16_t>(k + 1), 0x100, 1);
            fill(p.programDescriptors, 300 - p.header.sectionLength());
            fixLengths(p);
            doc.pmts.push_back(p);
            doc.pmtPids.push_back(static_cast<uint16_t>(0x100 + k));
        }
        // Has to be measured while the CAT is still absent, because the CAT is then sized to fill
        // the gap. Its 3 leading bytes and section_length of 9 come off first, which leaves 664
        // bytes of filler for a spare of 22.
        const int base = PSIDocumentByteSize(doc);
        doc.cat = cat(0);
        fill(doc.cat.descriptors, PSIBlockByteLimit - spare - base - 3 - 9);
        fixLengths(doc.cat);
        ASSERT_EQ(PSIDocumentByteSize(doc), PSIBlockByteLimit - spare);
        const TPSIDocument before = doc;
        MessageLog log;
        const bool added = addTo(doc, "NIT", 22, DataRef::sectionOf(0));
        if (spare == 22) {
            EXPECT_TRUE(added);
            EXPECT_EQ(PSIDocumentByteSize(doc), PSIBlockByteLimit);
            EXPECT_TRUE(log.messages.empty());
        } else {
            EXPECT_FALSE(added);
            EXPECT_EQ(doc, before);
            ASSERT_EQ(log.messages.size(), 1u);
            EXPECT_EQ(log.messages[0].text, QStringLiteral("Section Length Exceed Length Limit 10240"));
        }
    }
}

TEST(PsiDocumentAdd, RecordsThatNameNothingAreRefused)
{
    TPSIDocument doc = psitest::realisticDocument();
    const TPSIDocument before = doc;
    // The five calls name an unknown key, set 3, service 80, PMT 4 and a descriptor at position 9.
    // The document is compared once after all of them, so a difference there may come from any of
    // the five.
    EXPECT_FALSE(addTo(doc, "Unknown", 4, DataRef::sectionOf(0)));
    EXPECT_FALSE(addTo(doc, "NIT", 4, DataRef::sectionOf(3)));
    EXPECT_FALSE(addTo(doc, "ServiceID", 4, DataRef::loopEntry(0, -1, 80)));
    EXPECT_FALSE(addTo(doc, "PMTTS", 4, DataRef::loopEntry(4, -1, 0)));
    EXPECT_FALSE(AddDescriptorsToDocument(u"Modify", u"", doc, PSINodeState::pack(1, 0, 0, 9, 0), sized(4), {}));
    EXPECT_EQ(doc, before);
}

// A spill never goes into a section of another table that shares the
// table_id (another network or bouquet); it looks further.
TEST(PsiDocumentAdd, SpillSkipsSectionsOfOtherTables)
{
    TPSIDocument doc = psitest::realisticDocument();
    TNITSection &nit1 = doc.sets[1].nit; // 0x40, section 1 of 1; set 2 holds 0x41
    // Leaves no room for 22 bytes in section 1. The one set after it belongs to another network,
    // so the add has nowhere to go.
    fill(nit1.networkDescriptors, 1000 - nit1.header.sectionLength());
    fixLengths(nit1);
    const TPSIDocument before = doc;
    MessageLog log;
    EXPECT_FALSE(addTo(doc, "NIT", 22, DataRef::sectionOf(1)));
    EXPECT_EQ(doc, before);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].style, MessageStyle::Warning);
    EXPECT_EQ(log.messages[0].title, QStringLiteral("NIT"));
    EXPECT_EQ(log.messages[0].text, SectionLimit3);

    TPSIDocument bats = psitest::realisticDocument();
    // Puts bouquet 0x0033 between the full section of bouquet 0x0022 in set 0 and the free set 2.
    // The spill has to step over it although the table_id is the same.
    bats.sets[1].bat = bat(0x0033, 0, 1);
    TBATSection &bat0 = bats.sets[0].bat;
    fill(bat0.bouquetDescriptors, 1000 - bat0.header.sectionLength());
    fixBatLengths(bat0);
    ASSERT_TRUE(addTo(bats, "BAT", 22, DataRef::sectionOf(0)));
    EXPECT_EQ(bats.sets[1].bat, psitest::bat(0x0033, 0, 1));
    const TBATSection &opened = bats.sets[2].bat;
    EXPECT_EQ(opened.header.idField(), 0x0022);
    // Counts the sections of this bouquet, not the sets, so it is 1 although the section sits in
    // set 2. batCount goes from 2 to 3.
    EXPECT_EQ(opened.header.sectionNumber(), 1);
    EXPECT_EQ(bats.sets[0].bat.header.lastSectionNumber(), 1);
    EXPECT_EQ(opened.header.sectionLength(), 13 + 22);
    EXPECT_EQ(bats.batCount, 3);
    EXPECT_EQ(roundTrip(bats), bats);
}
