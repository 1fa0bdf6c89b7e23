/*
 * Drives one channel page without a window or device: showChannel fills the controls from a
 * record, and readChannel checks them and writes the result back into the record it is given.
 * Messages go to a sink installed before each test and removed after it. The tests cover a valid
 * edit, a refused one that is set back, and stored values that no list entry can show.
 */
#include "core/messages/mainmessages.h"
#include "devices/encoder/encchannelpage.h"
#include "tests/devices/support/windowtestsupport.h"
#include "widgets/xpbitbtn.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A record that passes the checks as it stands, so a failure comes from the one thing a test
// changes. 3000 + 192 stays under the system bitrate of 4000.
sdenc::TEncChannelParam Record()
{
    sdenc::TEncChannelParam p;
    p.raw[100] = char(0x42);
    p.VideoBitrate = 3000;
    p.Brightness = p.Contrast = p.Saturation = p.Hue = p.AudioVolume = 50;
    p.AudioInput = 1;
    p.AudioSampleRate = 2;
    p.AudioBitrate = 192;
    p.AudioLayer = 1;
    p.SystemBitrate = 4000;
    p.PMTPID = 256;
    p.VideoPID = 257;
    p.AudioPID = 258;
    p.PCRPID = 257;
    return p;
}

// Finds an edit by its place among the page's children, so adding or reordering edits on the page
// shifts these indexes. at() asserts on a bad index in debug builds.
QLineEdit *Edit(QWidget *page, int i) { return page->findChildren<QLineEdit *>().at(i); }

}  // namespace

class SdEncoderPageTest : public QObject {
    Q_OBJECT
    windowtest::Sink m_sink;

private slots:
    void init()
    {
        // Clears the messages of the previous test, since the comparisons below expect the
        // complete list.
        m_sink = windowtest::Sink();
        SetMainWindowSink(&m_sink);
    }
    void cleanup() { SetMainWindowSink(nullptr); }

    void validRecordIsWrittenAndApplyNamesTheChannel()
    {
        // Channel 2 rather than 0: if no signal arrived, the empty spy would convert to 0 and
        // could be mistaken for the first channel.
        TEncChannelPage page(2);
        page.showChannel(Record(), QStringLiteral("2.0.0"));
        QSignalSpy applied(&page, &TEncChannelPage::applyClicked);
        page.applyButton()->click();
        QCOMPARE(applied.value(0).value(0).toInt(), 2);
        // Edits in creation order: system, PMT, PCR, VID, AUD, video...
        Edit(&page, 0)->setText(QStringLiteral("5000"));
        sdenc::TEncChannelParam r = Record();
        QVERIFY(page.readChannel(r));
        // The page writes only up to offset 45, so everything from the packet size on must still
        // equal the record that was shown.
        QCOMPARE(r.SystemBitrate, 5000u);
        QCOMPARE(sdenc::Encode(r).mid(46), sdenc::Encode(Record()).mid(46));
        QVERIFY(m_sink.messages.isEmpty());
    }

    void pmtPidOutOfRangeNamesTheChannel()
    {
        TEncChannelPage page(0);
        page.showChannel(Record(), QStringLiteral("2.0.0"));
        Edit(&page, 1)->setText(QStringLiteral("49"));
        sdenc::TEncChannelParam r = Record();
        QVERIFY(!page.readChannel(r));
        QCOMPARE(m_sink.messages, QStringList{QStringLiteral("Channel 1 PMT PID Exceed Value Range:50~8190")});
        // A refused value is replaced by the stored one in the edit, and the record passed in
        // stays untouched.
        QCOMPARE(Edit(&page, 1)->text(), QStringLiteral("256"));
        QCOMPARE(sdenc::Encode(r), sdenc::Encode(Record()));
    }

    void unknownAudioBitrateStopsAtTheSumCheck()
    {
        TEncChannelPage page(0);
        sdenc::TEncChannelParam stored = Record();
        // 96 is not in the bitrate list, so the combo box has no selection and its text is empty.
        // The sum check is the first to need that text as a number.
        stored.AudioBitrate = 96;
        page.showChannel(stored, QStringLiteral("1.8.0"));
        // isHidden rather than isVisible, because the page itself is not shown and isVisible would
        // be false for every child.
        QVERIFY(Edit(&page, 1)->isHidden());  // PID edits hidden before "2.0.0"
        QVERIFY(!page.readChannel(stored));
        QCOMPARE(m_sink.messages, QStringList{QStringLiteral("Param Format Error")});
    }

    void storedAudioInputZeroIsInvalidType()
    {
        TEncChannelPage page(0);
        sdenc::TEncChannelParam stored = Record();
        // The audio input is stored as position + 1, so 0 maps to position -1, which is no
        // selection.
        stored.AudioInput = 0;
        page.showChannel(stored, QStringLiteral("2.0.0"));
        QVERIFY(!page.readChannel(stored));
        QCOMPARE(m_sink.messages, QStringList{QStringLiteral("InvalidType")});
    }
};

QTEST_MAIN(SdEncoderPageTest)
#include "sdencoder_page_qtest.moc"
