// What the scrambler and modulator windows hold after a step the device
// took only in part: the device's blocks, read back, with the operator's
// unsent edits on top.

#include "tests/devices/support/scrsteps.h"

class ScrSettleTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(unchanged::StartVariantHeadEnd(m_dir, m_sink, m_area)); }
    void cleanupTestCase()
    {
        psi::setMessageSink({});
        QVERIFY(windowtest::CloseWindowArea(m_area));
        SetMainWindowSink(nullptr);
    }
    void init()
    {
        m_sink.answer = ResultNo;
        m_sink.messages.clear();
    }
    void cleanup()
    {
        m_area->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A program ticked with an ECM PID, the program table refused: the tree
    // keeps the tick over the device's records, the PSI page shows what the
    // window holds (not the tables the Apply built), and the next Apply
    // sends the tick.
    void tickSurvivesARefusedProgramTable()
    {
        TDevicenode *record = present("Scr", 7900);
        QVERIFY(record);
        auto *w = windowtest::OpenFromStandIn<TFrmOldScr>(record);
        QVERIFY(w);
        QTreeWidgetItem *program = w->programNode(0);
        QVERIFY(program);
        w->clickNodeBox(program);
        w->chooseACIndex(1, 0);
        windowtest::Find<QLineEdit>(w, "Edit5")->setText(QStringLiteral("1000"));
        w->enterECMEdit(1);
        w->leaveECMEdit(1);
        windowtest::Find<QTreeWidget>(w, "SCRtree")->setCurrentItem(w->tsNode());
        QCOMPARE(m_sink.messages, QStringList{});

        SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","block":"ScrProgHeadIndex"})")
                       .arg(record->IP).toLatin1().constData());
        QVERIFY(w->apply());
        QVERIFY(windowtest::Settled());
        const QByteArray device = scrsteps::DevicePrograms(QStringLiteral("Scr"), record->IP);
        QCOMPARE(quint8(device[140]), quint8(0));
        QCOMPARE((*w->programs())[0].scrambleState(), 1);
        QCOMPARE(TXTreeView::StateIndex(w->programNode(0)), int(widgets::csChecked));
        QCOMPARE(w->pmtBytes(), storedblocks::LoadBlock(record->IP, "ScrPMT", 400 * 367));
        QCOMPARE(w->catBytes(), storedblocks::LoadBlock(record->IP, "ScrCAT", 184));
        QCOMPARE(scrsteps::TreeTexts(windowtest::Find<QTreeWidget>(w, "TreeView3")), shownTables(*w));

        QVERIFY(w->apply());
        QVERIFY(windowtest::Settled());
        const QByteArray sent = scrsteps::DevicePrograms(QStringLiteral("Scr"), record->IP);
        QCOMPARE(quint8(sent[140]), quint8(1));
        QCOMPARE(scrsteps::U16(sent, 146), quint16(1000));
    }

    // A period typed, its record refused and then taken with its answer
    // lost: each time the record is the device's, and the page keeps the
    // period until the device holds it.
    void typedPeriodWaitsInThePageUntilTheDeviceHoldsIt()
    {
        TDevicenode *record = present("Scr", 7902);
        QVERIFY(record);
        auto *w = windowtest::OpenFromStandIn<TFrmOldScr>(record);
        QVERIFY(w);
        const QByteArray before = storedblocks::LoadBlock(record->IP, "Scr", 100);
        windowtest::Find<QLineEdit>(w, "Edit1")->setText(QStringLiteral("77"));
        for (const char *lost : {"false", "true"}) {
            SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","block":"Scr","answerLost":%2})")
                           .arg(record->IP, QLatin1String(lost)).toLatin1().constData());
            QVERIFY(w->apply());
            QVERIFY(windowtest::Settled());
            const QByteArray device = storedblocks::LoadBlock(record->IP, "Scr", 100);
            QCOMPARE(scrsteps::U16(device, 2), qstrcmp(lost, "true") == 0 ? quint16(77) : scrsteps::U16(before, 2));
            QCOMPARE(scr::EncodeScrParam(*w->param()), device);
            QCOMPARE(windowtest::Find<QLineEdit>(w, "Edit1")->text(), QStringLiteral("77"));
        }
    }

    // The modulator's block set, its answer lost and the retry answered No:
    // the window holds the block the device took.
    void modulatorHoldsTheBlockWhoseAnswerWasLost()
    {
        TDevicenode *record = present("Qam", 7901);
        QVERIFY(record);
        auto *w = windowtest::OpenFromStandIn<TFrmQAMMod>(record);
        QVERIFY(w);
        windowtest::Find<QLineEdit>(w, "Edit3")->setText(QStringLiteral("6000"));
        SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","block":"Qam","answerLost":true})")
                       .arg(record->IP).toLatin1().constData());
        QVERIFY(w->apply());
        QVERIFY(windowtest::Settled());
        const QByteArray device = storedblocks::LoadBlock(record->IP, "Qam", 320);
        QCOMPARE(scrsteps::U16(device, 32), quint16(6000));
        QCOMPARE(w->qamBlock(), device);
        QCOMPARE(windowtest::Find<QLineEdit>(w, "Edit3")->text(), QStringLiteral("6000"));
    }

private:
    TDevicenode *present(const char *type, int n)
    {
        variants::Variant v;
        v.tag = "settle";
        v.type = type;
        TDevicenode *record = m_records.keep(variants::RecordOf(v, n));
        if (!variants::Present(v, *record))
            return nullptr;
        if (qstrcmp(type, "Scr") == 0 && !variants::SeedACList(record->IP, "ACIndex", 3))
            return nullptr;
        return record;
    }

    // The PSI page's texts for the tables the window holds.
    static QStringList shownTables(const TFrmOldScr &w)
    {
        psi::PsiTree model;
        psi::PMTInfoArray pids;
        psi::BuildScrPMTPIDList(&*w.programs(), pids, psi::ProgramTableKind::Scrambler);
        psi::DisplayDeviceTable(model, &w.pmts(), 0, psi::PMTPidSource{psi::ProgramTableKind::Scrambler, std::nullopt, &pids});
        psi::DisplayDeviceTable(model, &w.cats(), 0);
        QTreeWidget shown;
        psieditor::FillPsiTreeWidget(&shown, model);
        return scrsteps::TreeTexts(&shown);
    }

    QTemporaryDir m_dir;
    scrsteps::StepSink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
};

QTEST_MAIN(ScrSettleTest)
#include "scr_settle_qtest.moc"
