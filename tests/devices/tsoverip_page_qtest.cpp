/*
 * Drives the TS-over-IP page as an operator would and checks what it shows and what it reads back.
 * showParams fills the controls from a stored record, the test edits some of them, and readParams
 * writes the result into the caller's record or returns false. The page must be shown first, since
 * reading back depends on what each protocol list showed then. Error boxes land in a recording
 * sink, which is renewed for each test.
 */
#include "core/messages/mainmessages.h"
#include "devices/common/tsoverippage.h"
#include "tests/devices/support/windowtestsupport.h"
#include "widgets/ipedit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

namespace {

// The protocols cover the cases a list can meet: 0 has an item, 255 is "Disable", 2 is shown as
// "Disable" and 7 has no item. Outputs not named here are set to 0, so the pattern cannot bring in
// another value.
tsip::TIPEncIPParam Param()
{
    tsip::TIPEncIPParam p = *tsip::Decode(blocktest::Patterned(tsip::BlockSize, 1, 11));
    for (int n = 0; n < tsip::OutputCount; ++n)
        p.outputs[std::size_t(n)].protocol = 0;
    p.outputs[1].protocol = 255;
    p.outputs[2].protocol = 2;
    p.outputs[3].protocol = 7;
    p.outputs[4].destIP = 0x1401A8C0;  // 192.168.1.20
    p.StreamMAC = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    return p;
}

}  // namespace

class TsOverIpPageTest : public QObject {
    Q_OBJECT
    windowtest::Sink m_sink;

private slots:
    void init()
    {
        // A new sink drops the messages of the test before, so the checks for exact or empty
        // message lists hold in any order.
        m_sink = windowtest::Sink();
        SetMainWindowSink(&m_sink);
    }
    void cleanup() { SetMainWindowSink(nullptr); }

    void channelRowsShowProtocolsAndGreyDisabledRows()
    {
        TTsIpPage page(TTsIpPage::ChannelOutputs);
        page.showParams(Param(), TsIpHost{});
        QCOMPARE(page.rowCount(), 8);
        QCOMPARE(page.protocolList(1)->currentText(), QStringLiteral("Disable"));
        QVERIFY(!page.destIPEdit(1)->isEnabled());
        QVERIFY(!page.destPortEdit(1)->isEnabled());
        QCOMPARE(page.protocolList(2)->currentText(), QStringLiteral("Disable"));
        QVERIFY(page.destIPEdit(2)->isEnabled());  // stored 2: shown as "Disable", row left enabled
        QCOMPARE(page.protocolList(3)->currentIndex(), -1);
        QCOMPARE(page.destIPEdit(4)->GetIPString(), QStringLiteral("192.168.1.20"));
        QCOMPARE(page.macEdit()->displayText(), QStringLiteral("00-1A-2B-3C-4D-5E"));

        // Changing the item in code is enough to grey or free a row; no click is needed.
        page.protocolList(0)->setCurrentIndex(2);
        QVERIFY(!page.sourcePortEdit(0)->isEnabled());
        page.protocolList(1)->setCurrentIndex(1);
        QVERIFY(page.destIPEdit(1)->isEnabled());
    }

    // Unedited lists keep the stored protocols, 2 and 7 (no item) too; a row
    // the operator sets to "Disable" is written as 255.
    void readBackKeepsStoredProtocolsAndWritesChosenDisableAs255()
    {
        TTsIpPage page(TTsIpPage::ChannelOutputs);
        const tsip::TIPEncIPParam stored = Param();
        page.showParams(stored, TsIpHost{});
        // 65536 wraps to 0 in a 16-bit port and raises no message.
        page.destPortEdit(5)->setText(QStringLiteral("65536"));
        // Row 6 was stored and shown as 0, so moving its list counts as an edit without the
        // activated signal.
        page.protocolList(6)->setCurrentIndex(2);
        tsip::TIPEncIPParam p = stored;
        QVERIFY(page.readParams(p));
        QCOMPARE(p.outputs[1].protocol, quint8(255));
        QCOMPARE(p.outputs[2].protocol, quint8(2));
        QCOMPARE(p.outputs[3].protocol, quint8(7));
        QCOMPARE(p.outputs[6].protocol, quint8(255));
        QCOMPARE(p.outputs[0].protocol, quint8(0));
        QCOMPARE(p.outputs[5].destPort, quint16(0));
        // Output 4's address starts at 104 + 4 * 4 = 120.
        QCOMPARE(tsip::Encode(p).mid(104 + 16, 4), QByteArray("\xC0\xA8\x01\x14", 4));
        QCOMPARE(tsip::Encode(p).mid(12, 4), tsip::Encode(stored).mid(12, 4));
        QVERIFY(m_sink.messages.isEmpty());
        // Output 3's stored 2 shows "Disable"; picking it there writes 255.
        QCOMPARE(page.protocolList(2)->currentIndex(), 2);
        // The list already stands at 2, so setting that index again would change nothing and emit
        // nothing. Qt emits activated when a user picks an item, even the current one, so the
        // signal is sent by hand.
        emit page.protocolList(2)->activated(2);
        QVERIFY(page.readParams(p));
        QCOMPARE(p.outputs[2].protocol, quint8(255));
        QCOMPARE(p.outputs[3].protocol, quint8(7));
        // A new show starts afresh: nothing picked.
        page.showParams(stored, TsIpHost{});
        // The record still holds 255 from the read above; without this reset the check could not
        // tell a kept 2 from a leftover.
        p = stored;
        QVERIFY(page.readParams(p));
        QCOMPARE(p.outputs[2].protocol, quint8(2));
    }

    void emptyPortLeavesTheBlockAlone()
    {
        TTsIpPage page(TTsIpPage::ChannelOutputs);
        const tsip::TIPEncIPParam stored = Param();
        page.showParams(stored, TsIpHost{});
        page.sourcePortEdit(7)->clear();
        // An edit in the first row, ahead of the bad port in the last, would show up in the record
        // if a refused read wrote part of its input.
        page.protocolList(0)->setCurrentIndex(1);
        tsip::TIPEncIPParam p = stored;
        QVERIFY(!page.readParams(p));
        QCOMPARE(m_sink.messages, QStringList{QStringLiteral("'' is not a valid integer value")});
        QCOMPARE(tsip::Encode(p), tsip::Encode(stored));
    }

    void singleOutputPageEditsOutputOneOnly()
    {
        TTsIpPage page(TTsIpPage::SingleOutput);
        tsip::TIPEncIPParam stored = Param();
        page.showParams(stored, TsIpHost{{1, 2, 3, 4}, {}, {}, {10, 0, 0, 9}, {}});
        QCOMPARE(page.rowCount(), 1);
        QCOMPARE(page.protocolList(0)->count(), 2);
        QCOMPARE(page.alarmIP(), (IPv4Bytes{10, 0, 0, 9}));
        // Output 0 was stored as 0 and shown as an item, so clearing the selection is a change and
        // is written as 255.
        page.protocolList(0)->setCurrentIndex(-1);
        page.macEdit()->setText(QStringLiteral("G1-1A-2B-3C-4D-5E"));
        tsip::TIPEncIPParam p = stored;
        QVERIFY(page.readParams(p));
        // The bad group is reported in a box, yet readParams succeeds and stores FF for it.
        QCOMPARE(m_sink.messages, QStringList{QStringLiteral("Invalid Hex String!:G1")});
        QCOMPARE(p.outputs[0].protocol, quint8(255));
        QCOMPARE(p.StreamMAC[0], quint8(0xFF));
        QCOMPARE(p.outputs[1].protocol, quint8(255));
        QCOMPARE(p.outputs[2].protocol, quint8(2));  // untouched outputs keep their bytes
    }
};

QTEST_MAIN(TsOverIpPageTest)
#include "tsoverip_page_qtest.moc"
