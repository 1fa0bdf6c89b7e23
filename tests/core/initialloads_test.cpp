/*
 * Loads the parameters of simulated devices and checks which blocks are asked for, in which order,
 * and what the result holds. A test takes a node for a device type, may change its fields or the
 * blocks stored on the device, arms failures and answers, and then loads. The journal shows the
 * calls, the sink the questions and progress, and LoadResult the data. The last tests feed bitrate
 * blocks and version texts straight to the decoding and comparing functions, without a device.
 */
#include "core/network/netbridge.h"
#include "core/operations/initialloads.h"
#include "support/devicejournal.h"

#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Adds two steps to the device fixture: store changes what a simulated device will answer, and
// load runs the loader for a node. Use store first, since load reads the device at once.
class InitialLoadsTest : public DeviceJournalTest {
public:
    std::optional<LoadResult> load(const TDevicenode &node, const StopFlag &stop = MakeStopFlag())
    {
        // Clearing here makes calls() list this load alone, without the set-up before it. Failures
        // armed earlier with failNext stay armed. The sink is left as it is, so a test that loads
        // twice has to clear its progress itself.
        clearJournal();
        return LoadDeviceParams(node, stop);
    }
    // Stores a block on the simulated device.
    void store(const TDevicenode &node, const char *block, QByteArray bytes, std::optional<qint32> index = {})
    {
        // The bytes come in by value because the bridge takes a writable buffer. A missing index
        // is passed as a null pointer, which is different from index 0. The assertion leaves just
        // this helper, not the test that called it.
        qint32 size = qint32(bytes.size());
        qint32 cell = index.value_or(0);
        ASSERT_TRUE(NetBridge::ParamOperation(QStringLiteral("Set"), block, node.IP, bytes.data(), &size,
                                              index ? &cell : nullptr));
    }
};

// Builds a block of 32-bit words, low byte first on any host, so that the decoders can be fed
// readable numbers: the word 100 becomes the bytes 64 00 00 00 in hex.
QByteArray Le32Words(std::initializer_list<quint32> words)
{
    QByteArray out;
    for (quint32 w : words) {
        char b[4];
        qToLittleEndian(w, b);
        out.append(b, 4);
    }
    return out;
}

struct JournalCase {
    const char *name;
    const char *type;
    // Changes the test's copy of the node, not the simulated device: the loader picks its blocks
    // by the fields of the node it is given.
    std::function<void(TDevicenode &)> adjust;
    QStringList expected;  // "op block sizeIn index"
};

}  // namespace

// What each type's load asks the device, in order, with the capacity passed in
// and the index argument ("-" none).
TEST_F(InitialLoadsTest, EachTypeAsksItsBlocksInOrder)
{
    const auto none = [](TDevicenode &) {};
    // Some rows rest on rules that are easy to miss. Version 10.1.0 counts as below 2.0.0 because
    // versions compare as text. A Vek loads slot 0 although its card type is 0x80, while slot 4
    // with the same type is skipped. The first MultiEnc block is larger than the five that follow,
    // 684 bytes against 292.
    const JournalCase cases[] = {
        {"Mux", "Mux", none,
         {"Load MuxParam 16 -", "Load MuxAllTS 65534 0", "Load MuxOutputTS 65534 0", "Load MuxBitRate 1000 -",
          "Load MuxLut 1200 -"}},
        {"NewMux two outputs", "NewMux", none,
         {"Load NewMuxParam 136 -", "Load NewMuxAllTS 65534 0", "Load NewMuxOneOutputTS 65534 0",
          "Load NewMuxOneOutputTS 65534 1", "Load NewMuxBitRate 1000 -", "Load NewMuxLut 1200 -"}},
        // Outputs 3 and 4 are loaded too: an Apply sends every output's block.
        {"NewMux four outputs", "NewMux",
         [](TDevicenode &n) {
             // This node is pointed at the extra device added below. The high byte of 0x0408 is
             // the number of outputs, 4, so the output blocks run from index 0 to 3.
             n.IP = QStringLiteral("192.168.10.99");
             n.Capability = 0x0408;
         },
         {"Load NewMuxParam 368 -", "Load NewMuxAllTS 65534 0", "Load NewMuxOneOutputTS 65534 0",
          "Load NewMuxOneOutputTS 65534 1", "Load NewMuxOneOutputTS 65534 2", "Load NewMuxOneOutputTS 65534 3",
          "Load NewMuxBitRate 1000 -", "Load NewMuxLut 1200 -"}},
        {"Scr with PSI", "Scr", none,
         {"Load ScrProgHeadIndex 174400 0", "Load ACIndex 22400 -", "Load Scr 100 -", "Load BitRate 1632 -",
          "Load ScrPMT 1101 -", "Load ScrCAT 184 -"}},
        {"Scr 0.0.0 without PSI", "Scr", [](TDevicenode &n) { n.SoftwareVersion = QStringLiteral("0.0.0"); },
         {"Load ScrProgHeadIndex 174400 0", "Load ACIndex 22400 -", "Load Scr 100 -", "Load BitRate 1632 -"}},
        {"IPScr", "IPScr", none,
         {"Load IPScrProgHeadIndex 174400 0", "Load IPScrACIndex 22400 -", "Load IPScr 100 -",
          "Load IPScrBitRate 1632 -", "Load IPScrPMT 1101 -", "Load IPScrCAT 184 -", "Load IPScrIPParam 56 -",
          "Load IPScrHostIPParam 24 -"}},
        {"Qam", "Qam", none, {"Load Qam 320 -", "Load Lut 800 -"}},
        {"Enc 2.x", "Enc", none, {"Load Enc 324 0", "Load EncIPParam 44 0"}},
        {"Enc below 2.0.0", "Enc", [](TDevicenode &n) { n.SoftwareVersion = QStringLiteral("10.1.0"); },
         {"Load Enc 324 0"}},
        {"HDEnc", "HDEnc", none, {"Load HDEncParam 232 0", "Load HDEncIPParam 44 0"}},
        {"HDEnc hardware 1.1.3", "HDEnc", [](TDevicenode &n) { n.HardwareVersion = QStringLiteral("1.1.3"); },
         {"Load HDEncParam 232 0"}},
        {"HDEnc4", "HDEnc4", none,
         {"Load HDEnc4EncParam 1440 65535", "Load HDEnc4IPParam 400 0", "Load HDEnc4OutPutParam 320 0"}},
        {"MultiEnc", "MultiEnc", none,
         {"Load MultiEncParam 684 0", "Load MultiEncParam 292 1", "Load MultiEncParam 292 2",
          "Load MultiEncParam 292 3", "Load MultiEncParam 292 4", "Load MultiEncParam 292 5"}},
        {"Vek slots of card type 0x81 only", "Vek", [](TDevicenode &n) { n.CardType = {0x80, 0x81, 0, 0x81, 0x80, 0}; },
         {"Load VekParam 816 0", "Load VekParam 816 1", "Load VekParam 816 3"}},
        {"MuxScr", "MuxScr", none,
         {"Load MuxScrParam 68 -", "Load MuxScrAllTS 65534 0", "Load MuxScrOutputTS 65534 0",
          "Load MuxScrBitRate 1000 -", "Load MuxScrLut 1200 -", "Load MuxScrACIndex 22400 -",
          "Load MuxScrAllEncParam 2592 -", "Load MuxScrQamParam 320 -"}},
        {"IPEncMux with TS over IP", "IPEncMux", none,
         {"Load IPEncMuxParam 92 -", "Load IPEncMuxIPParam 184 -", "Load IPEncMuxLut 1200 -",
          "Load IPEncMuxAllTS 65534 0", "Load IPEncMuxOutputTS 65534 0", "Load IPEncMuxBitRate 1000 -",
          "Load IPEncMuxAllEncParam 2592 -"}},
        {"IPEncMux without capability bit 12", "IPEncMux", [](TDevicenode &n) { n.Capability = 0; },
         {"Load IPEncMuxParam 92 -", "Load IPEncMuxLut 1200 -", "Load IPEncMuxAllTS 65534 0",
          "Load IPEncMuxOutputTS 65534 0", "Load IPEncMuxBitRate 1000 -", "Load IPEncMuxAllEncParam 2592 -"}},
        {"IPEnc below 2.0.0", "IPEnc", none,
         {"Load IPEncParam 92 -", "Load IPEncIPParam 184 -", "Load IPEncAllTS 65534 0", "Load IPEncOutputTS 65534 0",
          "Load IPEncBitRate 1000 -", "Load IPEncAllEncParam 2592 -"}},
        {"IPEnc 2.0.0", "IPEnc", [](TDevicenode &n) { n.SoftwareVersion = QStringLiteral("2.0.0"); },
         {"Load IPEncParam 92 -", "Load IPEncIPParam 184 -", "Load IPEncAllEncParam 2592 -"}},
    };
    // The four-output device has to exist before the loop, since one of the cases moves its node
    // to this address.
    addDevice(QStringLiteral(R"({"sn":"SIM4OUT","ip":"192.168.10.99","type":"NewMux","hw":"1.2.0",)"
                             R"("sw":"2.0.0","capability":"0x0408"})"));
    for (const JournalCase &c : cases) {
        clearJournal();
        TDevicenode node = Node(QString::fromLatin1(c.type));
        c.adjust(node);
        const auto result = load(node);
        // These are expectations, not assertions, so a type that fails does not hide the results
        // of the types after it.
        EXPECT_TRUE(result.has_value()) << c.name;
        EXPECT_EQ(calls(), c.expected) << c.name;
        EXPECT_TRUE(sink.messages.isEmpty()) << c.name;
        // Boxes pile up over the cases, so they are dropped here to keep one failure from being
        // blamed on the next type.
        sink.messages.clear();
    }
}

// Blocks a device does not have, or returns empty, are absent from the
// result; the window then shows nothing for them.
TEST_F(InitialLoadsTest, EmptyOrSkippedBlocksAreAbsent)
{
    struct Case {
        const char *name;
        const char *type;
        // Gets the fixture as well as the node, so a case can either store a block on the device
        // or change the node's own fields.
        std::function<void(InitialLoadsTest &, TDevicenode &)> prepare;
        std::function<void(const LoadResult &)> check;
    };
    const auto none = [](InitialLoadsTest &, TDevicenode &) {};
    const Case cases[] = {
        {"multiplexer without input programs", "Mux",
         [](InitialLoadsTest &t, TDevicenode &n) { t.store(n, "MuxAllTS", QByteArray()); },
         [](const LoadResult &r) {
             // An empty answer still leaves its length, 0, in length[1], while the block in
             // slot[2] stays unset. The load goes on to the blocks behind it, as slot[6] shows.
             EXPECT_FALSE(r.slot[2]);
             ASSERT_TRUE(r.length[1]);
             EXPECT_EQ(*r.length[1], 0);
             EXPECT_TRUE(r.slot[6]);
         }},
        {"modulator with an empty lookup table", "Qam", none,
         [](const LoadResult &r) {
             // Nothing is prepared for this case: the simulated modulator's lookup table is empty
             // from the start.
             EXPECT_TRUE(r.slot[1]);
             EXPECT_FALSE(r.slot[2]);
         }},
        {"scrambler without a program table", "Scr",
         [](InitialLoadsTest &t, TDevicenode &n) { t.store(n, "ScrProgHeadIndex", QByteArray(), -1); },
         [](const LoadResult &r) {
             // The table is stored with index -1, and the load hands that value back as
             // progHeadResult. Without programs there are no PMT sections to fetch, but the CAT
             // sections are loaded all the same.
             ASSERT_TRUE(r.progHeadResult);
             EXPECT_EQ(*r.progHeadResult, -1);
             EXPECT_FALSE(r.slot[3]);
             EXPECT_TRUE(r.pmtBytes.isEmpty());
             EXPECT_FALSE(r.hasPMTs);
             EXPECT_TRUE(r.hasCATs);
         }},
        {"scrambler 0.0.0 loads no sections", "Scr",
         [](InitialLoadsTest &, TDevicenode &n) { n.SoftwareVersion = QStringLiteral("0.0.0"); },
         [](const LoadResult &r) {
             // The version alone decides this: the node is changed and the device still holds its
             // sections.
             EXPECT_FALSE(r.hasPMTs);
             EXPECT_FALSE(r.hasCATs);
             EXPECT_TRUE(r.catBytes.isEmpty());
         }},
        {"HD encoder hardware 1.1.3", "HDEnc",
         [](InitialLoadsTest &, TDevicenode &n) { n.HardwareVersion = QStringLiteral("1.1.3"); },
         [](const LoadResult &r) {
             EXPECT_TRUE(r.slot[1]);
             EXPECT_FALSE(r.slot[2]);
         }},
        {"chassis slot of another card type", "Vek",
         [](InitialLoadsTest &, TDevicenode &n) { n.CardType = {0x80, 0x81, 0x80, 0x81, 0x81, 0}; },
         [](const LoadResult &r) {
             // Slot 0 is loaded with card type 0x80, but slot 2 with the same type is not; beyond
             // slot 0 the type has to be 0x81. The last slot, with type 0, is left out too.
             EXPECT_TRUE(r.chassis[0]);
             EXPECT_TRUE(r.chassis[1]);
             EXPECT_FALSE(r.chassis[2]);
             EXPECT_FALSE(r.chassis[5]);
         }},
        {"IP encoder-multiplexer without TS over IP", "IPEncMux",
         [](InitialLoadsTest &, TDevicenode &n) { n.Capability = 0; },
         [](const LoadResult &r) {
             EXPECT_FALSE(r.slot[3]);
             // This type has two port words, not the eight of the plain multiplexer, so its
             // program bitrates start at byte 8 of the block.
             EXPECT_EQ(r.bitRateWordCount, 2);
             EXPECT_EQ(r.portBitRates.size(), 2);
         }},
        {"IP encoder 2.0.0 has no programs or bitrates", "IPEnc",
         [](InitialLoadsTest &, TDevicenode &n) { n.SoftwareVersion = QStringLiteral("2.0.0"); },
         [](const LoadResult &r) {
             EXPECT_FALSE(r.slot[2]);
             EXPECT_FALSE(r.slot[6]);
             // Version 2.0.0 asks for no bitrate block, so the word count stays 0 as well and
             // agrees with the empty list.
             EXPECT_TRUE(r.portBitRates.isEmpty());
             EXPECT_EQ(r.bitRateWordCount, 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDevicenode node = Node(QString::fromLatin1(c.type));
        c.prepare(*this, node);
        const auto r = load(node);
        ASSERT_TRUE(r);
        // An assertion that fails inside a check ends just that lambda; the loop then goes on with
        // the next case.
        c.check(*r);
    }
}

// Every block a load hands over says how many of its bytes the device sent.
TEST_F(InitialLoadsTest, EveryBlockCarriesTheLengthReceived)
{
    for (const char *type : {"Mux", "NewMux", "Scr", "IPScr", "Qam", "Enc", "HDEnc", "HDEnc4", "MultiEnc", "Vek",
                             "MuxScr", "IPEncMux", "IPEnc"}) {
        SCOPED_TRACE(type);
        const auto r = load(Node(QString::fromLatin1(type)));
        ASSERT_TRUE(r);
        // The numbering of the blocks starts at 1. Absent ones are skipped, because which blocks a
        // type has is checked elsewhere.
        for (std::size_t i = 1; i < r->slot.size(); ++i) {
            if (!r->slot[i])
                continue;
            EXPECT_GT(r->slotLength[i], 0) << "slot " << i;
            // The buffer may be larger than what arrived, so a reader has to stop at slotLength
            // and not at the buffer's size.
            EXPECT_LE(r->slotLength[i], r->slot[i]->size()) << "slot " << i;
        }
    }
}

TEST_F(InitialLoadsTest, MuxResultHoldsBlocksLengthsAndBitrates)
{
    const auto r = load(Node(QStringLiteral("Mux")));
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->slot[1]);
    EXPECT_EQ(r->slot[1]->size(), 16);
    ASSERT_TRUE(r->slot[2] && r->length[1]);
    // The program block keeps its full capacity whatever the device sent; length[1] tells how much
    // of it is filled.
    EXPECT_EQ(r->slot[2]->size(), DeviceBlocks::ProgramBlock);
    EXPECT_GT(*r->length[1], 0);
    EXPECT_LE(*r->length[1], DeviceBlocks::ProgramBlock);
    EXPECT_EQ(r->portBitRates.size(), 8);
    // LoadingMuxProg appears twice because the block of input programs and the block of output
    // programs are announced separately.
    EXPECT_EQ(sink.statuses(),
              (QStringList{"LoadingMuxProg", "LoadingMuxProg", "LoadingBitRate", "LoadingPIDTable", "InitParam"}));
}

TEST_F(InitialLoadsTest, ScramblerResultCarriesSubTypeProgramsAndSections)
{
    const auto r = load(Node(QStringLiteral("Scr")));
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->indexCell && r->progHeadResult);
    EXPECT_EQ(*r->indexCell, 10);
    // The result of the table call is the number of programs. It sets the size of slot[3], which
    // is cut to three entries, and matches the number of PMTs and of program bitrates.
    EXPECT_EQ(*r->progHeadResult, 3);
    ASSERT_TRUE(r->slot[3]);
    EXPECT_EQ(r->slot[3]->size(), 3 * DeviceBlocks::ScrProgram);
    EXPECT_TRUE(r->hasPMTs);
    EXPECT_EQ(r->pmts.size(), 3u);
    EXPECT_TRUE(r->hasCATs);
    EXPECT_EQ(r->progBitRates.size(), 3);
    // The decoder keeps 16 bits of each word. 38000 is below 65536, so the mask changes nothing
    // here and the value arrives whole.
    EXPECT_EQ(r->scrTSBitRates[0], 38000u & 0xFFFF);
}

// Each program block is announced, those of output ports 3 and 4 included.
TEST_F(InitialLoadsTest, EveryProgramBlockIsAnnounced)
{
    addDevice(QStringLiteral(R"({"sn":"SIM4OUT","ip":"192.168.10.99","type":"NewMux","hw":"1.2.0",)"
                             R"("sw":"2.0.0","capability":"0x0408"})"));
    // One block of input programs plus one block for each output: 0x0208 has two outputs and gives
    // 3, 0x0408 has four and gives 5.
    for (const auto &[capability, blocks] : {std::pair{0x0208u, 3}, std::pair{0x0408u, 5}}) {
        TDevicenode node = Node(QStringLiteral("NewMux"));
        if (capability == 0x0408u)
            node.IP = QStringLiteral("192.168.10.99");
        node.Capability = capability;
        // The progress list runs on from load to load, so without this the second count would
        // include the first load's reports.
        sink.progress.clear();
        ASSERT_TRUE(load(node));
        EXPECT_EQ(sink.statuses().count(QStringLiteral("LoadingMuxProg")), blocks) << capability;
    }
}

TEST_F(InitialLoadsTest, MuxScrPortWordCountFollowsEncoderChannels)
{
    TDevicenode node = Node(QStringLiteral("MuxScr"));
    auto r = load(node);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->bitRateWordCount, 10);
    EXPECT_EQ(r->portBitRates.size(), 10);
    // The device stays the same and just this field of the node changes, yet the count falls from
    // 10 to 3. The number of port words thus follows the node passed in, and the list of port
    // bitrates has to follow it.
    node.Capability = 0x2;
    r = load(node);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->bitRateWordCount, 3);
    EXPECT_EQ(r->portBitRates.size(), 3);
}

TEST_F(InitialLoadsTest, RetryYesRepeatsTheSameCall)
{
    const TDevicenode node = Node(QStringLiteral("Mux"));
    // The failure is armed for one call, so the repeat that follows the Yes succeeds.
    failNext(node.IP, QStringLiteral("Load"), QStringLiteral("MuxOutputTS"));
    sink.answers = {ResultYes};
    ASSERT_TRUE(load(node));
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_EQ(sink.messages[0].Title, node.Name);
    EXPECT_EQ(sink.messages[0].Text, LoadTexts::CanNotLoadProgram);
    EXPECT_EQ(sink.messages[0].Buttons, 1);
    const QStringList journal = calls(true);
    // Entries 0 and 1 are MuxParam and MuxAllTS. Entries 2 and 3 are the refused call and its
    // repeat with the same capacity and index; the blocks already loaded are not asked again.
    EXPECT_EQ(journal.mid(2, 2), (QStringList{"Load MuxOutputTS 65534 0 fail", "Load MuxOutputTS 65534 0 ok"}));
}

TEST_F(InitialLoadsTest, GivingUpEndsTheLoadWithNoFurtherCall)
{
    const TDevicenode node = Node(QStringLiteral("Qam"));
    failNext(node.IP, QStringLiteral("Load"), QStringLiteral("Qam"));
    // No answer is queued, so the first question ends the load, and the Lut block that would come
    // next is not requested.
    EXPECT_FALSE(load(node));
    EXPECT_EQ(calls(true), QStringList{"Load Qam 320 - fail"});
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_EQ(sink.messages[0].Text, LoadTexts::CanNotLoadParam);
}

TEST_F(InitialLoadsTest, ScramblerProgramQuestionOffersCancel)
{
    const TDevicenode node = Node(QStringLiteral("Scr"));
    failNext(node.IP, QStringLiteral("Load"), QStringLiteral("ScrProgHeadIndex"));
    // This question has another set of buttons than the multiplexer's, 0 instead of 1, and Cancel
    // ends the load without a result.
    sink.answers = {ResultCancel};
    EXPECT_FALSE(load(node));
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_EQ(sink.messages[0].Buttons, 0);
    EXPECT_EQ(sink.messages[0].Text, LoadTexts::CanNotLoadProgram);
}

TEST_F(InitialLoadsTest, EncoderFailureYesRestartsFromTheFirstBlock)
{
    const TDevicenode node = Node(QStringLiteral("HDEnc4"));
    failNext(node.IP, QStringLiteral("Load"), QStringLiteral("HDEnc4IPParam"));
    sink.answers = {ResultYes};
    ASSERT_TRUE(load(node));
    // An encoder starts over after a Yes: HDEnc4EncParam is loaded a second time although it had
    // succeeded. The multiplexer above repeats just the call that failed.
    EXPECT_EQ(calls(true), (QStringList{"Load HDEnc4EncParam 1440 65535 ok", "Load HDEnc4IPParam 400 0 fail",
                                        "Load HDEnc4EncParam 1440 65535 ok", "Load HDEnc4IPParam 400 0 ok",
                                        "Load HDEnc4OutPutParam 320 0 ok"}));
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_EQ(sink.messages[0].Text, LoadTexts::NoLoadParam);
}

TEST_F(InitialLoadsTest, EncoderFailureNoEndsWithUnFinish)
{
    const TDevicenode node = Node(QStringLiteral("Enc"));
    failNext(node.IP, QStringLiteral("Load"), QStringLiteral("Enc"));
    EXPECT_FALSE(load(node));
    EXPECT_EQ(calls(), QStringList{"Load Enc 324 0"});
    // The first block fails and the second, EncIPParam, is not asked. The load closes its progress
    // with UnFinish, so the last status tells the window that it did not complete.
    EXPECT_EQ(sink.statuses().last(), QStringLiteral("UnFinish"));
}

TEST_F(InitialLoadsTest, ScramblerAnnouncingMoreThan400ProgramsFails)
{
    const TDevicenode node = Node(QStringLiteral("Scr"));
    // Eight words of 4 bytes come first, then one word for each program: 32 + 4 * 401 = 1636
    // bytes. The load offers room for 1632, which is exactly 400 programs, so this block is one
    // program over the limit.
    store(node, "BitRate", QByteArray(32 + 4 * 401, '\0'));
    EXPECT_FALSE(load(node));
    ASSERT_FALSE(sink.messages.isEmpty());
    EXPECT_EQ(sink.messages.last().Text, LoadTexts::TooManyProg);
    EXPECT_EQ(sink.messages.last().DialogType, 2);
    // No section block is asked after the refusal.
    EXPECT_FALSE(calls().contains(QStringLiteral("Load ScrPMT 1101 -")));
}

TEST_F(InitialLoadsTest, AStoppedLoadMakesNoCall)
{
    const StopFlag stop = MakeStopFlag();
    // The flag is raised before the load begins, so not even the first block is requested, and the
    // user sees no question about a load that was stopped.
    stop->store(true);
    EXPECT_FALSE(load(Node(QStringLiteral("MuxScr")), stop));
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_TRUE(sink.messages.isEmpty());
}

TEST_F(InitialLoadsTest, UnknownTypeHasNoLoader)
{
    // Starts as true so that the false checked below has to come from the loader. An unknown type
    // gives an empty result just as a load given up does, and this flag tells that the type has no
    // loader.
    bool had = true;
    EXPECT_FALSE(LoadDeviceParams(Node(QStringLiteral("QPSKMod")), MakeStopFlag(), &had));
    EXPECT_FALSE(had);
}

TEST(BitRateDecoding, PortAndProgramWords)
{
    struct Case {
        const char *name;
        QByteArray block;
        qint32 received;
        int ports;
        int programs;
    };
    QByteArray thousand(1000, '\0');
    // The number of ports is fixed by the caller and the rest of the received words are programs.
    // 40 bytes are ten words, so two programs remain after eight ports; 38 bytes hold nine whole
    // words and leave one. 5000 is cut to the buffer's 1000 bytes: 250 words less 8 ports is 242.
    // A short or negative length still gives eight ports, with no programs.
    const Case cases[] = {
        {"eight ports, two programs", Le32Words({1, 2, 3, 4, 5, 6, 7, 8, 100, 200}), 40, 8, 2},
        {"partial trailing word is dropped", Le32Words({1, 2, 3, 4, 5, 6, 7, 8, 100, 200}), 38, 8, 1},
        {"shorter than the port words", Le32Words({1, 2}), 8, 8, 0},
        {"reported beyond the buffer", thousand, 5000, 8, 242},
        {"negative length", Le32Words({1}), -4, 8, 0},
    };
    for (const Case &c : cases) {
        QByteArray buffer = c.block;
        // The buffer is padded with zeros to the capacity a load uses, so the received length, not
        // the buffer's size, has to mark the end of the data.
        buffer.resize(1000, '\0');
        const BitRates r = DecodeBitRates(buffer, c.received, 8);
        EXPECT_EQ(r.ports.size(), c.ports) << c.name;
        EXPECT_EQ(r.programs.size(), c.programs) << c.name;
    }
    // The same ten words are decoded twice. With eight port words the programs are 100 and 200.
    // With two port words and 16 bytes received, the third and fourth word, 3 and 4, become the
    // programs.
    QByteArray buffer = Le32Words({1, 2, 3, 4, 5, 6, 7, 8, 100, 200});
    buffer.resize(1000, '\0');
    const BitRates r = DecodeBitRates(buffer, 40, 8);
    EXPECT_EQ(r.ports.first(), 1u);
    EXPECT_EQ(r.ports.last(), 8u);
    EXPECT_EQ(r.programs, (QList<quint32>{100, 200}));
    // Two port words (IP encoder-multiplexer): programs start at byte 8.
    EXPECT_EQ(DecodeBitRates(buffer, 16, 2).programs, (QList<quint32>{3, 4}));
}

TEST(BitRateDecoding, ScramblerSixteenBitValues)
{
    QByteArray buffer(1000, '\0');
    // The words run from 0x10001 to 0x10012. The 1 in the high half would show up in the result if
    // a decoder took the whole word.
    for (int i = 0; i < 18; ++i)
        qToLittleEndian<quint32>(0x10000u + quint32(i + 1), buffer.data() + 4 * i);
    // 72 bytes are 18 words: eight for the streams, with values 1 to 8, and ten for programs, with
    // values 9 to 18.
    const ScrBitRates r = DecodeScrBitRates(buffer, 72);
    EXPECT_EQ(r.ts[0], 1u);  // the high half of each word is not part of the value
    EXPECT_EQ(r.ts[7], 8u);
    EXPECT_EQ(r.announced, 10);
    ASSERT_EQ(r.programs.size(), 10);
    EXPECT_EQ(r.programs.first(), 9u);
    EXPECT_EQ(r.programs.last(), 18u);
    // A count announced beyond the buffer decodes only what the buffer holds.
    const ScrBitRates big = DecodeScrBitRates(buffer, 32 + 4 * 390);
    // The announced count follows the length reported, 390 here, and is not cut to the buffer. The
    // list stops at the 242 words that fit behind the first 32 bytes, so use its size and not the
    // announced count as a loop bound.
    EXPECT_EQ(big.announced, 390);
    EXPECT_EQ(big.programs.size(), (1000 - 32) / 4);
}

// Versions are compared character by character, not as numbers: 10.0.0 sorts before 2.0.0 because
// 1 comes before 2, and an empty version sorts before 0.0.0. The loads choose their blocks by this
// order, so a switch to numeric comparison would change what a device with version 10.1.0 is
// asked.
TEST(VersionCompare, ComparesAsText)
{
    EXPECT_LT(CompareVersion(QStringLiteral("10.0.0"), QStringLiteral("2.0.0")), 0);
    EXPECT_LT(CompareVersion(QString(), QStringLiteral("0.0.0")), 0);
    EXPECT_EQ(CompareVersion(QStringLiteral("2.0.0"), QStringLiteral("2.0.0")), 0);
    EXPECT_GT(CompareVersion(QStringLiteral("0.0.1"), QStringLiteral("0.0.0")), 0);
}
