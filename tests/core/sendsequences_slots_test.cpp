#include "core/messages/sharedtexts.h"
#include "core/operations/sendsequences.h"

#include "support/devicejournal.h"
#include "support/sendsequenceargs.h"

namespace {

using namespace sendtest;

// Sequences that address output ports, inputs and chassis slots by index.
class SequenceSlots : public DeviceJournalTest {};

// A new multiplexer sends the input tables of as many inputs as it has
// output ports; the divisor counts bits 0-7 once and 8-23 four times.
TEST_F(SequenceSlots, NewMuxSendsTheInputsOfItsOutputPortCount)
{
    addDevice(QStringLiteral(R"({"sn":"SIM16IN","ip":"192.168.10.98","type":"NewMux","hw":"1.2.0",)"
                             R"("sw":"4.0.2","capability":"0x0410"})"));
    TDevicenode node = With(SimNode("NewMux"), 0x0410);
    node.IP = QStringLiteral("192.168.10.98");
    OperationArgs a = Args("SetNewMux", node);
    a.data[1] = QList<QByteArray>{Bytes(100), Bytes(101), Bytes(102), Bytes(103)};
    a.data[2] = QList<QByteArray>{Bytes(10), Bytes(11), Bytes(12), Bytes(13)};
    QList<QByteArray> cats, pmts;
    for (int k = 0; k < 16; ++k) {
        cats << Bytes(20 + k);
        pmts << Bytes(40 + k);
    }
    a.table[3] = cats;
    a.table[4] = pmts;
    a.table[11] = Bytes(272);
    a.changeMask = 0x1u | (1u << 19) | (1u << 20) | (1u << 31);  // port 0's CAT, inputs 3, 4 and 15
    OperationResult result;
    EXPECT_TRUE(RunSendSequence(a, result, MakeStopFlag()));
    EXPECT_EQ(calls(), (QStringList{"Set NewMuxLut 0 -", "Set NewMuxParam 272 -",
                                    "Set NewMuxOneOutputTS 100 0", "Set NewMuxOneOutputTS 101 1",
                                    "Set NewMuxOneOutputTS 102 2", "Set NewMuxOneOutputTS 103 3",
                                    "Set NewMuxOutputCAT 10 0", "Set NewMuxInputCAT 23 3",
                                    "Set NewMuxInputPMT 43 3", "NewMuxSaveData \"\" - -",
                                    "StartNewMux \"\" - -"}));
    QList<double> psi;
    for (const TProgressReport &r : sink.progress)
        if (r.Status == SendTexts::SettingPSISITable)
            psi << r.Fraction;
    // N = 1 + 4 x 2 (bits 19 and 20; bit 31 lies outside 8-23) = 9
    ASSERT_EQ(psi.size(), 2);
    EXPECT_NEAR(psi[0], 0.6 + 0.4 / 9, 1e-9);
    EXPECT_NEAR(psi[1], 0.6 + 0.8 / 9, 1e-9);
}

TEST_F(SequenceSlots, ChassisAllLeavesTheLastSlotSentInTheIndexCell)
{
    OperationArgs a = Args("VekParam", SimNode("Vek"));
    a.data[1] = Bytes(816);
    a.data[2] = QList<QByteArray>{Bytes(816), {}, Bytes(816), {}, {}};
    a.data[3] = qint32(65535);
    OperationResult result;
    EXPECT_TRUE(RunSendSequence(a, result, MakeStopFlag()));
    EXPECT_EQ(calls(), (QStringList{"Set VekParam 816 0", "Set VekParam 816 1", "Set VekParam 816 3",
                                    "VekSaveData \"\" - -"}));
    EXPECT_EQ(OpCell(result.data[3]).value_or(-1), 3);
}

// An HD chassis block whose card type is neither 0x80 nor 0x81 is not sent,
// by one block's send or by "Apply  All" (which then sends nothing), and the
// operation says which one instead of ending "Free".
TEST_F(SequenceSlots, ChassisBlockOfAnUnknownCardIsRefusedAndNamed)
{
    struct Case {
        qint32 index;  // 65535: every block
        int cardAt;
        quint8 card;
        QString message;
    };
    const QList<Case> cases = {
        {0, 0, 0x00, QStringLiteral("Main Slot Not Sent: Unknown Card Type 0x00")},
        {0, 0, 0x7F, QStringLiteral("Main Slot Not Sent: Unknown Card Type 0x7F")},
        {5, 5, 0x00, QStringLiteral("Slot 5 Not Sent: Unknown Card Type 0x00")},
        {65535, 0, 0x00, QStringLiteral("Main Slot Not Sent: Unknown Card Type 0x00")},
        {65535, 0, 0x7F, QStringLiteral("Main Slot Not Sent: Unknown Card Type 0x7F")},
        {65535, 3, 0x00, QStringLiteral("Slot 3 Not Sent: Unknown Card Type 0x00")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        clearJournal();
        sink.messages.clear();
        sink.progress.clear();
        listenRestarts = 0;
        OperationArgs a = Args("VekParam", SimNode("Vek"));
        a.node.CardType[std::size_t(c.cardAt)] = c.card;
        a.data[1] = Bytes(816);
        if (c.index == 65535)
            a.data[2] = QList<QByteArray>{Bytes(816), {}, Bytes(816), {}, {}};
        else
            a.data[2] = Bytes(816);
        a.data[3] = c.index;
        OperationResult result;
        EXPECT_FALSE(RunSendSequence(a, result, MakeStopFlag()));
        EXPECT_TRUE(result.givenUp);
        EXPECT_TRUE(calls().isEmpty()) << calls().join(',').toStdString();
        ASSERT_EQ(sink.messages.size(), 1);
        EXPECT_EQ(sink.messages[0].Text, c.message);
        EXPECT_EQ(sink.messages[0].Title, a.node.Name);
        EXPECT_EQ(sink.statuses().last(), StatusText::UnFinish);
        EXPECT_FALSE(sink.statuses().contains(StatusText::Free));
        EXPECT_EQ(listenRestarts, 1);  // the window stopped listening for it
    }
}

}  // namespace
