// A stream scrambled by itself on the scrambler and the IP scrambler, while
// the device's PMT lists the program's streams otherwise than its record:
// in another order, or with a stream's PID renumbered as "Edit PMT"'s
// "Modify" leaves it. What the stand-in holds after the Apply is decoded
// here, apart from the window code: the stream's CA descriptor is on the
// PMT stream of its PID and on no other (on none when the PMT lists none
// on that PID: the device scrambles the record's PID).

#include "tests/devices/support/scrreceiver.h"
#include "tests/devices/support/scrsteps.h"

#include <QComboBox>
#include <QTreeWidget>

namespace {

// Typed into the window as channel 1's ECM PID and then looked for in the stored PMT, so a CA
// descriptor carrying another PID does not count.
constexpr quint16 kEcm = 1020;

// What is done to the first PMT before the window opens. "Other" and "Own" are relative to the
// ticked stream; only OwnRenumbered leaves the PMT without a stream on that stream's PID.
enum class Pmt { AsRecord, Reversed, OtherRenumbered, OwnRenumbered };

}  // namespace

// QTest carries column values in QVariants, so addColumn and QFETCH need the enum known as a
// metatype.
Q_DECLARE_METATYPE(Pmt)

class ScrStreamPlacementTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(unchanged::StartVariantHeadEnd(m_dir, m_sink, m_area)); }
    void cleanupTestCase()
    {
        // The main window's sink is taken away last, when the area is closed and no window is left
        // to report to it.
        psi::setMessageSink({});
        QVERIFY(windowtest::CloseWindowArea(m_area));
        SetMainWindowSink(nullptr);
    }
    void cleanup()
    {
        m_area->closeAllSubWindows();
        // Objects given to deleteLater wait for an event loop. Sending their DeferredDelete events
        // here destroys the closed windows before the next row opens its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void aStreamsDescriptorIsOnItsPid_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<Pmt>("pmt");
        QTest::addColumn<int>("stream");  // of the record, ticked
        // Two types, two streams and four PMT states make 16 rows.
        for (const QString &type : {QStringLiteral("Scr"), QStringLiteral("IPScr")}) {
            for (int stream : {0, 1}) {
                QTest::addRow("%s: PMT as the record, stream %d", qPrintable(type), stream) << type << Pmt::AsRecord << stream;
                QTest::addRow("%s: PMT streams reversed, stream %d", qPrintable(type), stream) << type << Pmt::Reversed << stream;
                QTest::addRow("%s: the other stream's PID renumbered, stream %d", qPrintable(type), stream)
                    << type << Pmt::OtherRenumbered << stream;
                // The PMT lists no stream on its PID: nothing announces it.
                QTest::addRow("%s: its own PID renumbered, stream %d", qPrintable(type), stream)
                    << type << Pmt::OwnRenumbered << stream;
            }
        }
    }

    void aStreamsDescriptorIsOnItsPid()
    {
        QFETCH(QString, type);
        QFETCH(Pmt, pmt);
        QFETCH(int, stream);
        // Each row gets a number of its own, from 7971 for the first row to 7986 for the sixteenth
        // when all are run.
        TDevicenode *record = present(type, ++m_n);
        QVERIFY(record);
        const QByteArray pmtName = scrsteps::Name(type, "ScrPMT");
        // The whole block of 400 slots is read although only its first slot is edited, so that the
        // other slots can be written back unchanged behind it.
        const QByteArray stored = storedblocks::LoadBlock(record->IP, pmtName.constData(), 400 * scrca::kPmtSlot);
        std::optional<scrdecode::Pmt> first = scrdecode::DecodePmt(stored.left(scrca::kPmtSlot));
        QVERIFY(first && first->streams.size() == 2);
        // Taken before the PMT is altered: after OwnRenumbered the same index would give 7000, and
        // the expectation would follow the change instead of the record.
        const int ownPid = first->streams[std::size_t(stream)].pid;
        if (pmt == Pmt::Reversed)
            std::swap(first->streams[0], first->streams[1]);
        if (pmt == Pmt::OtherRenumbered)
            first->streams[std::size_t(1 - stream)].pid = 7000;
        if (pmt == Pmt::OwnRenumbered)
            first->streams[std::size_t(stream)].pid = 7000;
        QVERIFY(storedblocks::StoreBlock(record->IP, pmtName.constData(),
                                         scrdecode::EncodePmt(*first) + stored.mid(scrca::kPmtSlot)));

        auto *w = windowtest::OpenFromStandIn<TFrmOldScr>(record);
        QVERIFY(w && w->programs() && !w->programs()->empty());
        QTreeWidgetItem *program = w->programNode(0);
        QVERIFY(program);
        QTreeWidgetItem *node = nullptr;
        // Children are matched by the stream index they carry, not by their place under the
        // program.
        for (int i = 0; i < program->childCount(); ++i)
            if (program->child(i)->data(0, TFrmOldScr::StreamRole).toInt() == stream)
                node = program->child(i);
        QVERIFY(node);
        w->clickNodeBox(node);
        w->chooseACIndex(1, 0);
        windowtest::Find<QLineEdit>(w, "Edit5")->setText(QString::number(kEcm));
        w->enterECMEdit(1);
        w->leaveECMEdit(1);
        // Leaving the program's nodes makes the window take the typed ECM PID before the Apply.
        windowtest::Find<QTreeWidget>(w, "SCRtree")->setCurrentItem(w->tsNode());
        QCOMPARE(m_sink.messages, QStringList{});
        QVERIFY(w->apply() && windowtest::Settled());
        QCOMPARE(m_sink.messages, QStringList{});

        const QByteArray param = storedblocks::LoadBlock(record->IP, scrsteps::Name(type, "Scr").constData(), 100);
        // The CAS is read back from the stored parameters, so the search uses what the device
        // holds for channel 1 and no fixed value.
        const quint16 cas = scrca::ChannelsOf(param).value()[0].cas;
        const std::optional<scrdecode::Pmt> sent =
            scrdecode::DecodePmt(storedblocks::LoadBlock(record->IP, pmtName.constData(), 400 * scrca::kPmtSlot).left(scrca::kPmtSlot));
        QVERIFY(sent);
        // One entry per matching descriptor, so a descriptor on a wrong stream or a second one on
        // the right stream both make the comparison fail.
        QStringList carriers;
        for (const scrdecode::Stream &s : sent->streams)
            for (const scrdecode::Descriptor &d : s.descriptors)
                if (scrreceiver::CAOf(d) == std::optional(scrreceiver::Owned{cas, kEcm}))
                    carriers << QString::number(s.pid);
        QCOMPARE(carriers, pmt == Pmt::OwnRenumbered ? QStringList{} : QStringList{QString::number(ownPid)});
        // The stream is scrambled by itself, so nothing may be announced for the program as a
        // whole.
        QVERIFY(sent->descriptors.empty());
        const QByteArray programs = storedblocks::LoadBlock(record->IP, scrsteps::Name(type, "ScrProgHeadIndex").constData(),
                                                            400 * scrca::kProgramSize);
        const QStringList faults = scrreceiver::ReceiverFaults(
            param, programs, 2, storedblocks::LoadBlock(record->IP, pmtName.constData(), 400 * scrca::kPmtSlot),
            storedblocks::LoadBlock(record->IP, scrsteps::Name(type, "ScrCAT").constData(), 184), {});
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

private:
    // Sets up a device with two AC entries, which the window needs before a box can be ticked. Any
    // step that fails gives nullptr, which the test checks first.
    TDevicenode *present(const QString &type, int n)
    {
        variants::Variant v;
        v.tag = "streamplacement";
        v.type = type == QLatin1String("Scr") ? "Scr" : "IPScr";
        TDevicenode *record = m_records.keep(variants::RecordOf(v, 7970 + n));
        if (!variants::Present(v, *record))
            return nullptr;
        const std::vector<scrdecode::ACEntry> ac{{"AC0", "aa"}, {"AC1", "bb"}};
        if (!storedblocks::StoreBlock(record->IP, scrsteps::Name(type, "ACIndex").constData(), scrdecode::EncodeAC(ac)))
            return nullptr;
        // The plain scrambler is ready here; the IP scrambler also needs its receive address
        // seeded, and a failure of that counts as a failed setup.
        return type == QLatin1String("Scr") || variants::SeedReceiveAddress(record->IP, 0x010101E0) ? record : nullptr;
    }

    QTemporaryDir m_dir;
    scrsteps::StepSink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
    int m_n = 0;
};

QTEST_MAIN(ScrStreamPlacementTest)
#include "scr_streamplacement_qtest.moc"
