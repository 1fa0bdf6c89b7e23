// The stream chooser: port captions, the program tree of an input block,
// the refusal of the program being edited and the stream a choice returns.

#include "core/messages/mainmessages.h"
#include "devices/mux/oldmuxtexts.h"
#include "devices/mux/streamchooser.h"
#include "psi/tableitems.h"
#include "support/oldmuxfixtures.h"

#include <QTest>
#include <QTreeWidget>

using namespace mux;
namespace T = OldMuxTexts;

namespace {


// Makes a PMT for one program: the number goes big-endian into header bytes 3 and 4, so 200 gives
// 0x00 0xC8. Stream s gets type 2 + s and PID 0x300 + s under three set upper bits, so stream 1 is
// stored as 0xE301.
psi::TPMTSection pmtOf(int number, int streams)
{
    psi::TPMTSection pmt;
    pmt.header.bytes = {0x02, 0xB0, 0x0D, uint8_t(number >> 8), uint8_t(number), 0xC1, 0, 0, 0xE1, 0x00, 0xF0, 0x00};
    for (int s = 0; s < streams; ++s) {
        psi::TPMTStream stream;
        stream.streamType = uint8_t(2 + s);
        stream.elementaryPid.set(uint16_t(0xE000 | (0x300 + s)));
        stream.esInfoLength.set(0xF000);
        // Only the second stream carries a descriptor. Its loop length counts tag and length bytes
        // too: 2 + 4 = 6, hence 0xF006.
        if (s == 1) {
            psi::TDescriptorSlot d;
            d.tag = 0x0A;
            d.length = 4;
            stream.descriptors.push_back(d);
            stream.esInfoLength.set(0xF006);
        }
        pmt.streams.push_back(stream);
    }
    return pmt;
}

} // namespace

class StreamChooserTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function. Emptying the sink by assignment keeps its
    // address, so the pointer registered just before stays valid.
    void init() { SetMainWindowSink(&m_sink), m_sink = {}; }
    // The sink is a member, so its registration must not outlive the test object.
    void cleanup() { SetMainWindowSink(nullptr); }
    void portCaptionsByDeviceKind();
    void listsTheProgramsOfTheBlock();
    void theEditedProgramCannotBeChosen();
    void aProgramWithoutPmtKeepsTheStreamList();
    void aDescriptorLineReturnsItsStream();

private:
    std::unique_ptr<TfrmSelectStream> chooser();
    oldmuxtest::AnsweringSink m_sink;
    // Holds a PMT for program 200 alone; 201 on the same port stays without one on purpose.
    psi::PMTArray m_port1{pmtOf(200, 2)};
};

std::unique_ptr<TfrmSelectStream> StreamChooserTest::chooser()
{
    auto c = std::make_unique<TfrmSelectStream>();
    c->SetDeviceKind(T::TypeKey);
    c->SetInputBlock(oldmuxtest::InputBlockRecord(0, {100}) + oldmuxtest::InputBlockRecord(1, {200, 201}));
    c->SetCurrentProgram({0, 100});
    // Static because its address is handed to a chooser that outlives this call. The list is
    // indexed by port: no PMTs for port 0, one for port 1.
    static const psi::PMTArray none;
    c->SetInputPMTs({&none, &m_port1});
    c->FillProgramTree();
    return c;
}

void StreamChooserTest::portCaptionsByDeviceKind()
{
    QCOMPARE(ChooserPortCaptions(T::TypeKey).first(), QStringLiteral("ASI IN 1"));
    const QStringList scr = ChooserPortCaptions(T::MuxScrKind);
    QCOMPARE(scr.size(), 11);
    // Eight encoder inputs fill 0 to 7, then three ASI inputs fill 8 to 10.
    QCOMPARE(scr[7], QStringLiteral("ENC8"));
    QCOMPARE(scr[8], QStringLiteral("ASI IN1"));
    QCOMPARE(scr[10], QStringLiteral("ASI IN3"));
}

void StreamChooserTest::listsTheProgramsOfTheBlock()
{
    auto c = chooser();
    // Ports without a program record get a top-level node too: two records, eight nodes.
    QCOMPARE(c->progTree()->topLevelItemCount(), 8);
    QCOMPARE(c->progTree()->topLevelItem(0)->childCount(), 1);
    QTreeWidgetItem *prog = c->progTree()->topLevelItem(1)->child(1);
    QCOMPARE(prog->text(0), QStringLiteral("Prog201"));
    // Shifts bind tighter than the or, so the expected tag is 0x110000.
    QCOMPARE(prog->data(0, TfrmSelectStream::TagRole).toUInt(), 1u << 16 | 1u << 20);
    QCOMPARE(prog->child(2)->text(0), QStringLiteral("PMT PID:233"));
}

void StreamChooserTest::theEditedProgramCannotBeChosen()
{
    auto c = chooser();
    QVERIFY(!c->progTreeChange(c->progTree()->topLevelItem(0)->child(0)));
    QVERIFY(m_sink.sawText(T::CannotSelectCurrentProg));
    QCOMPARE(c->streamTree()->topLevelItemCount(), 0);
}

void StreamChooserTest::aProgramWithoutPmtKeepsTheStreamList()
{
    auto c = chooser();
    QVERIFY(c->progTreeChange(c->progTree()->topLevelItem(1)->child(0)));
    QCOMPARE(c->streamTree()->topLevelItemCount(), 2);
    QVERIFY(c->progTreeChange(c->progTree()->topLevelItem(1)->child(1))); // 201 has no PMT
    // The choice is accepted, yet the two streams still listed are those of program 200; an index
    // of -1 is what tells them apart.
    QCOMPARE(c->PMTIndex(), -1);
    QCOMPARE(c->streamTree()->topLevelItemCount(), 2);
}

void StreamChooserTest::aDescriptorLineReturnsItsStream()
{
    auto c = chooser();
    // No stream is current yet, so this press must only produce the message.
    c->BitBtn2Click();
    QVERIFY(m_sink.sawText(T::SelectOneStream));
    QVERIFY(c->progTreeChange(c->progTree()->topLevelItem(1)->child(0)));
    QTreeWidgetItem *stream = c->streamTree()->topLevelItem(1);
    QVERIFY(stream->childCount() > 0);
    // A child line, not the stream's own, so the index must come from its top-level ancestor.
    QTreeWidgetItem *deepest = stream->child(stream->childCount() - 1);
    c->streamTree()->setCurrentItem(deepest);
    c->BitBtn2Click();
    QCOMPARE(c->result(), int(ResultYes));
    QCOMPARE(c->ChosenPort(), 1);
    QCOMPARE(c->PMTIndex(), 0);
    QCOMPARE(c->StreamIndex(), 1);
}

QTEST_MAIN(StreamChooserTest)
#include "streamchooser_qtest.moc"
