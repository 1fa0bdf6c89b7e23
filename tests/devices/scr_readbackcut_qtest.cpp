// A read-back cut short on the modulator, scrambler and IP scrambler
// windows: a Set refused or its answer lost, answered No, then the quiet
// read-back fails at a later block. The window takes every block the
// read-back got and keeps the ones it never reached as it held them; what it
// holds is compared with the stand-in's bytes, decoded here.
#include "tests/devices/support/freshwindow.h"
#include "tests/devices/support/scrsteps.h"
#include "widgets/impstringgrid.h"

namespace {

using Entries = QList<std::pair<quint16, quint16>>;  // input word, output PID

QByteArray LutBytes(const Entries &entries)
{
    QByteArray out;
    for (const auto &[in, pid] : entries)
        out += char(in & 0xFF) + QByteArray(1, char(in >> 8)) + char(pid & 0xFF) + char(pid >> 8);
    return out;
}

// The whole 4-byte entries of the stand-in's lookup table.
Entries DecodeLut(const QByteArray &bytes)
{
    Entries out;
    for (int at = 0; at + 4 <= bytes.size(); at += 4)
        out.append({scrsteps::U16(bytes, at), scrsteps::U16(bytes, at + 2)});
    return out;
}

Entries WindowLut(const TFrmQAMMod &w)
{
    Entries out;
    if (w.lookupTable())
        for (const qam::TQAMPidEntry &e : *w.lookupTable())
            out.append({e.inputWord, e.outputPID});
    return out;
}

}  // namespace

class ScrReadBackCutTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(unchanged::StartVariantHeadEnd(m_dir, m_sink, m_area)); }
    void cleanupTestCase()
    {
        psi::setMessageSink({});
        QVERIFY(windowtest::StopVariantHeadEnd(m_area));
    }
    void cleanup() { windowtest::CloseAllWindows(m_area); }

    void theModulatorKeepsATableItNeverReadBack_data()
    {
        QTest::addColumn<bool>("answerLost");
        QTest::newRow("refused") << false;
        QTest::newRow("answer lost") << true;
    }
    // The table's Set fails, answered No, and the read-back stops after the
    // record: the table was never read back and stays as the window held it
    // (not "no table"), the grid keeps the edit, and the next Apply sends it.
    void theModulatorKeepsATableItNeverReadBack()
    {
        QFETCH(bool, answerLost);
        TDevicenode *record = present("Qam", 10 + answerLost);
        QVERIFY(record);
        const Entries lut{{17, 18}, {(1 << 13) | 100, 200}};
        QVERIFY(storedblocks::StoreBlock(record->IP, "QamLut", LutBytes(lut)));
        auto *w = windowtest::OpenFromStandIn<TFrmQAMMod>(record);
        QVERIFY(w);
        QCOMPARE(WindowLut(*w), lut);
        auto *grid = windowtest::Find<TImpStringgrid>(w, "LUTTable");
        grid->SetCells(3, 1, QStringLiteral("19"));
        fail(record, "Set", "QamLut", answerLost);
        fail(record, "Load", "Lut", false);
        m_sink.messages.clear();
        m_sink.answer = ResultNo;
        QVERIFY(w->apply());
        QVERIFY(windowtest::Settled());
        clearFailures(record);
        QVERIFY(!m_sink.messages.isEmpty());  // the Set's question; the read-back asks nothing
        QCOMPARE(w->qamBlock(), storedblocks::LoadBlock(record->IP, "Qam", 320));
        QCOMPARE(WindowLut(*w), lut);
        QCOMPARE(grid->Cells(3, 1), QStringLiteral("19"));

        m_sink.answer = ResultYes;
        m_sink.messages.clear();
        QVERIFY(w->apply());
        QVERIFY(windowtest::Settled());
        QCOMPARE(m_sink.messages, QStringList{});
        const Entries edited{{17, 19}, {(1 << 13) | 100, 200}};
        QCOMPARE(DecodeLut(storedblocks::LoadBlock(record->IP, "Lut", 800)), edited);
        QCOMPARE(WindowLut(*w), edited);
    }

    void aScramblerTakesTheRecordItReadBack_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("cut");  // the load that fails in the read-back
        for (const char *type : {"Scr", "IPScr"})
            for (const char *cut : {"BitRate", "ScrPMT", "ScrCAT"})
                QTest::addRow("%s, cut at %s", type, cut) << QString::fromLatin1(type) << QString::fromLatin1(cut);
    }
    // The record's Set is done with its answer lost (it goes last); the
    // read-back gets the record and stops at a later block: the window holds
    // the device's record, shows the edit, and the next Apply sends nothing
    // new for it.
    void aScramblerTakesTheRecordItReadBack()
    {
        QFETCH(QString, type);
        QFETCH(QString, cut);
        TDevicenode *record = present(type, ++m_n);
        QVERIFY(record);
        auto *w = windowtest::OpenFromStandIn<TFrmOldScr>(record);
        QVERIFY(w);
        const QByteArray paramName = scrsteps::Name(type, "Scr");
        const QByteArray before = storedblocks::LoadBlock(record->IP, paramName.constData(), 100);
        auto *port = windowtest::Find<QLineEdit>(w, "Edit7");  // channel 1's ECMG port, bytes 24-25
        const quint16 typed = quint16(scrsteps::U16(before, 24) % 60000 + 1);
        port->setText(QString::number(typed));
        fail(record, "Set", paramName.constData(), true);
        fail(record, "Load", cut == QLatin1String("BitRate") ? scrsteps::Name(type, "BitRate").constData()
                                                             : scrsteps::Name(type, cut.toLatin1().constData()).constData(),
             false);
        m_sink.messages.clear();
        m_sink.answer = ResultNo;
        QVERIFY(w->apply());
        QVERIFY(windowtest::Settled());
        clearFailures(record);
        QCOMPARE(m_sink.messages.size(), 1);
        const QByteArray device = storedblocks::LoadBlock(record->IP, paramName.constData(), 100);
        QCOMPARE(scrsteps::U16(device, 24), typed);
        QVERIFY(w->param());
        QCOMPARE(int(w->param()->Channel[0].ECMGPort), int(typed));
        QCOMPARE(port->text(), QString::number(typed));
        // The tables the read-back never reached stay as the window held them.
        QCOMPARE(w->catBytes(), storedblocks::LoadBlock(record->IP, scrsteps::Name(type, "ScrCAT").constData(), 184));

        SimControl(R"({"cmd":"clearJournal"})");
        m_sink.answer = ResultYes;
        m_sink.messages.clear();
        QVERIFY(w->apply());
        QVERIFY(windowtest::Settled());
        QVERIFY2(m_sink.messages.isEmpty(), qPrintable(m_sink.messages.join(QLatin1Char('|'))));
        QCOMPARE(storedblocks::LoadBlock(record->IP, paramName.constData(), 100), device);
    }

private:
    TDevicenode *present(const QString &type, int n)
    {
        variants::Variant v;
        v.tag = "readbackcut";
        const QByteArray t = type.toLatin1();
        v.type = type == QLatin1String("Qam") ? "Qam" : type == QLatin1String("Scr") ? "Scr" : "IPScr";
        return windowtest::FreshDevice(m_records, v, 7700 + n);
    }
    static void fail(const TDevicenode *record, const char *op, const char *block, bool answerLost)
    {
        SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"%2","block":"%3","answerLost":%4})")
                       .arg(record->IP, QLatin1String(op), QLatin1String(block),
                            answerLost ? QStringLiteral("true") : QStringLiteral("false"))
                       .toLatin1()
                       .constData());
    }
    static void clearFailures(const TDevicenode *record)
    {
        SimControl(QStringLiteral(R"({"cmd":"clearFailures","ip":"%1"})").arg(record->IP).toLatin1().constData());
    }

    QTemporaryDir m_dir;
    scrsteps::StepSink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
    int m_n = 20;
};

QTEST_MAIN(ScrReadBackCutTest)
#include "scr_readbackcut_qtest.moc"
