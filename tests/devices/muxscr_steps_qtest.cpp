// The multiplexer-scrambler family's windows across steps on the stand-in:
// what one step leaves is the next step's start. A reload shows what the
// device holds and changes nothing; the "as stored" baselines follow what
// the device took; a step that did not go through leaves the device's
// blocks with the operator's unsent edits on top.

#include "core/windows/backupcommands.h"
#include "core/windows/deviceopen.h"
#include "devices/registry.h"
#include "devices/muxscr/ipencmuxwindow.h"
#include "devices/muxscr/ipencwindow.h"
#include "devices/muxscr/muxscrcapage.h"
#include "devices/muxscr/muxscrparams.h"
#include "devices/muxscr/muxscrparamspage.h"
#include "devices/muxscr/muxscrparamspages.h"
#include "devices/muxscr/muxscrscrambletree.h"
#include "devices/muxscr/muxscrtrees.h"
#include "devices/muxscr/muxscrwindow.h"
#include "devices/scrambler/scrtexts.h"
#include "tests/devices/support/muxscrfixtures.h"
#include "tests/devices/support/muxscrsteps.h"
#include "tests/devices/support/windowtestsupport.h"
#include "widgets/impstringgrid.h"
#include "widgets/xtreeview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>

using namespace muxscrsteps;

class MuxScrStepsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(windowtest::StartStandIn(m_dir, m_sink));
        RegisterAllDeviceWindows();
    }
    void init();
    void cleanup();
    void reloadAfterAScrambledApplyChangesNothing();

private:
    TFrmMuxSCR *openMuxScr(uint32_t capability);

    QTemporaryDir m_dir;
    ReloadingSink m_sink;
    QMdiArea *m_area = nullptr;
    QList<OperationArgs> m_started;
    windowtest::Records m_records;
};

void MuxScrStepsTest::init()
{
    QVERIFY(SimControl(R"({"cmd":"reset","wipeState":true})"));
    m_area = windowtest::NewWindowArea(m_started);
    m_sink = {};
}

void MuxScrStepsTest::cleanup() { QVERIFY(windowtest::CloseWindowArea(m_area)); }

TFrmMuxSCR *MuxScrStepsTest::openMuxScr(uint32_t capability)
{
    TDevicenode *record = m_records.keep(SimMuxScrNode(capability));
    return windowtest::OpenFromStandIn<TFrmMuxSCR>(record);
}

// Capability 0x1114: the programs of "ENC IN 1" added and applied, an AC
// row (1, 0A0B) taken, the first program scrambled on channel 1 with AC
// index 1 and ECM PID 4321, then "Apply " three times with nothing between.
void MuxScrStepsTest::reloadAfterAScrambledApplyChangesNothing()
{
    TFrmMuxSCR *w = openMuxScr(0x1114);
    QVERIFY(w);
    const QString ip = w->deviceNode()->IP;
    AddPortPrograms(w, 0);
    QVERIFY(PressApply(w));
    QVERIFY(windowtest::Settled());
    QCOMPARE(m_sink.reloads, 1);
    w = Current(w);
    QVERIFY(w);
    QVERIFY(TakeACRow(w, QStringLiteral("1"), QStringLiteral("0A0B")));
    QVERIFY(ScrambleFirstProgram(w, 1, 0, QStringLiteral("4321")));
    m_sink.messages.clear();

    QList<QByteArray> held;
    for (int press = 0; press < 3; ++press) {
        w = qobject_cast<TFrmMuxSCR *>(DeviceWindowOf(w->deviceNode()));
        QVERIFY(w);
        QVERIFY(PressApply(w));
        QVERIFY(windowtest::Settled());
        held.append(DeviceOutput(ip));
    }
    QCOMPARE(m_sink.reloads, 4);
    QCOMPARE(m_sink.messages, QStringList());
    // The program went out scrambled and stays so.
    QVERIFY(held[0].contains(QByteArray::fromHex("09040b0010e1")));
    QCOMPARE(held[1], held[0]);
    QCOMPARE(held[2], held[0]);
    w = qobject_cast<TFrmMuxSCR *>(DeviceWindowOf(w->deviceNode()));
    QVERIFY(w);
    QCOMPARE(TXTreeView::StateIndex(FirstProgramNode(w)), 2);
}

QTEST_MAIN(MuxScrStepsTest)
#include "muxscr_steps_qtest.moc"
