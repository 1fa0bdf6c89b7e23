// Generated sequences on the multiplexer-scrambler window, run against the
// stand-in with real operations, aimed at programs scrambled stream by
// stream whose output PMT lists the streams in another order than the
// program's PID list: the programs of an input port added and applied
// (an encoder board's inputs give no input PMT, so the derived streams
// stand in the reverse order of the list; now and then another console
// reverses a PMT's streams as well), an access-criteria row taken, two or
// more streams of a program ticked with ECM PIDs of their own, then
// "Apply " again and again, unedited or after a stream's ECM PID edited.
// After every Apply the device's blocks
// are decoded on the test's side and each stream's CA descriptors must sit
// on the PMT stream of its own PID entry (cadescplacement.h) and the
// receiver find every descriptor owned (muxscrstepfaults.h). Seeds through
// ZEVU_SEEDS (tests/support/seeds.h).

#include "core/windows/deviceopen.h"
#include "devices/registry.h"
#include "tests/devices/support/cadescplacement.h"
#include "tests/devices/support/muxscrfixtures.h"
#include "tests/devices/support/muxscrstepfaults.h"
#include "tests/devices/support/muxscrsteps.h"
#include "tests/support/seeds.h"

#include <QMdiArea>

#include <random>
#include <set>

namespace {

using namespace muxscrsteps;
using Random = std::mt19937;

constexpr int kSequences = 8;
constexpr int kRounds = 4;  // Applies after the streams are ticked

const Kind kMuxScr{"MuxScr", "MuxScr", "192.168.10.21", "3.2.0", 0x1114};

int Below(Random &r, int n) { return int(r() % unsigned(n)); }

// The stream nodes (a box of their own) under a program node.
std::vector<QTreeWidgetItem *> StreamNodes(QTreeWidgetItem *program)
{
    std::vector<QTreeWidgetItem *> out;
    for (int i = 0; program && i < program->childCount(); ++i) {
        QTreeWidgetItem *child = program->child(i);
        if (TXTreeView::StateIndex(child) > 0)
            out.push_back(child);
        for (QTreeWidgetItem *below : StreamNodes(child))
            out.push_back(below);
    }
    return out;
}

// The program nodes of the output tree (under the root, or under a group).
std::vector<QTreeWidgetItem *> ProgramNodes(TFrmMuxSCR *w)
{
    std::vector<QTreeWidgetItem *> out;
    const auto isProgram = [](QTreeWidgetItem *n) {
        return muxscr::KindOf(muxscr::NodeState(n)) == muxscr::TreeNodeKind::Program;
    };
    QTreeWidgetItem *root = w->outputTree()->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i) {
        if (isProgram(root->child(i)))
            out.push_back(root->child(i));
        else
            for (int j = 0; j < root->child(i)->childCount(); ++j)
                if (isProgram(root->child(i)->child(j)))
                    out.push_back(root->child(i)->child(j));
    }
    return out;
}

// Ticks `stream`, chooses AC position 0 and types `ecmPid` on channel 1.
bool ScrambleStream(TFrmMuxSCR *w, QTreeWidgetItem *stream, unsigned ecmPid)
{
    TMuxScrScrambling *s = Pages(w)->scrambling();
    Select(w, stream);
    TXTreeView::SetStateIndex(stream, 2);
    s->stateClicked();
    s->treeClicked();
    Pages(w)->acPage()->acIndexList(1)->setCurrentIndex(0);
    s->acIndexChosen(1);
    s->ecmPidEntered(1);
    Pages(w)->acPage()->ecmPidEdit(1)->setText(QString::number(ecmPid));
    s->ecmPidLeft(1);
    return TXTreeView::StateIndex(stream) == 2;
}

// The device's output PMTs with the streams of every PMT of two or more
// streams reversed (their descriptors go with them), CRC made anew.
QByteArray ReversedStreams(const QByteArray &bytes)
{
    QByteArray out;
    const B::Reader r(bytes);
    int at = 0;
    while (r.has(at, 3) && r.u8(at) != 0xFF && r.u8(at) != 0) {
        const int length = int(r.be16(at + 1) & 0x0FFF);
        QByteArray section = bytes.mid(at, 3 + length);
        if (section.size() != 3 + length)
            return bytes;
        if (r.u8(at) == 2) {
            const int info = int(r.be16(at + 10) & 0x0FFF);
            QList<QByteArray> streams;
            for (int e = 12 + info; e + 5 <= length + 3 - 4;) {
                const int es = int(r.be16(at + e + 3) & 0x0FFF);
                streams.prepend(section.mid(e, 5 + es));
                e += 5 + es;
            }
            section = section.left(12 + info) + streams.join() + QByteArray(4, '\0');
            const unsigned crc = B::Crc32Mpeg(section.left(section.size() - 4));
            for (int k = 0; k < 4; ++k)
                section[section.size() - 4 + k] = char(crc >> (24 - 8 * k));
        }
        out += section;
        at += 3 + length;
    }
    return out + bytes.mid(out.size());
}

// Programs of the device scrambled stream by stream with two or more
// scrambled streams whose PMT lists them in another order than the PID list.
int ProgramsOutOfListOrder(const Kind &k)
{
    const std::optional<B::OutputBlock> out = B::DecodeOutput(Device(k, "OutputTS"));
    const auto pmts = B::DecodeSections(Device(k, "OutputPMT"));
    if (!out || !pmts)
        return 0;
    int n = 0;
    for (const B::OutputSlot &slot : out->programs) {
        const auto pmt = std::find_if(pmts->begin(), pmts->end(), [&slot](const B::Section &s) {
            return s.tableId == 2 && s.extension == slot.outputProgram;
        });
        if (pmt == pmts->end() || slot.scrambleMode != 2)
            continue;
        int scrambled = 0;
        bool moved = false;
        for (std::size_t j = 0; j < slot.pids.size(); ++j) {
            const B::Section::Stream *s = cadescplacement::StreamOf(*pmt, slot.pids[j]);
            scrambled += s && slot.pids[j].scrambled == 1;
            moved |= s && s != &pmt->streams[std::min(j, pmt->streams.size() - 1)];
        }
        n += scrambled >= 2 && moved;
    }
    return n;
}

}  // namespace

class GeneratedMuxScrPlacementTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(windowtest::StartStandIn(m_dir, m_sink));
        RegisterAllDeviceWindows();
    }
    void init() { m_area = windowtest::NewWindowArea(m_started); }
    void cleanup() { QVERIFY(windowtest::CloseWindowArea(m_area)); }

    void sequences()
    {
        const Kind &k = kMuxScr;
        int reached = 0, applies = 0;
        for (int n = 0; n < testseeds::Count(kSequences); ++n) {
            const uint32_t seed = testseeds::Seed(uint32_t(n + 1) * 131u);
            Random random(seed);
            QStringList trail;
            const auto fail = [&](const QString &what) {
                return qPrintable(QStringLiteral("seed %1 (ZEVU_SEEDS offset %2): %3\n    %4")
                                      .arg(seed).arg(testseeds::Offset()).arg(what, trail.join(QStringLiteral("\n    "))));
            };
            QVERIFY(SimControl(R"({"cmd":"reset","wipeState":true})"));
            m_area->closeAllSubWindows();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            TDevicenode *record = m_records.keep(SimMuxScrNode(k.capability, QString::fromLatin1(k.version)));
            TFrmMuxSCR *w = windowtest::OpenFromStandIn<TFrmMuxSCR>(record);
            QVERIFY2(w, fail(QStringLiteral("the window did not open")));

            const int port = Below(random, 2);
            AddPortPrograms(w, port);
            trail << QStringLiteral("programs of input %1 added").arg(port + 1);
            QVERIFY2(PressApply(w) && windowtest::Settled(), fail(QStringLiteral("the first Apply")));
            if (Below(random, 2) == 0) {
                QVERIFY(StoreDeviceBlock(record->IP, "MuxScrOutputPMT", ReversedStreams(Device(k, "OutputPMT"))));
                trail << QStringLiteral("another console reverses the PMTs' streams");
                m_area->closeAllSubWindows();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                QVERIFY2(windowtest::OpenFromStandIn<TFrmMuxSCR>(record), fail(QStringLiteral("the reopen")));
            }
            w = qobject_cast<TFrmMuxSCR *>(DeviceWindowOf(record));
            QVERIFY2(w && TakeACRow(w, QStringLiteral("1"), QStringLiteral("0A0B")), fail(QStringLiteral("the AC row")));

            // Two or more streams of one program, each on an ECM PID of its own.
            const std::vector<QTreeWidgetItem *> programs = ProgramNodes(w);
            QVERIFY2(!programs.empty(), fail(QStringLiteral("no output program")));
            const int programNode = Below(random, int(programs.size()));
            std::vector<QTreeWidgetItem *> streams = StreamNodes(programs[std::size_t(programNode)]);
            trail << QStringLiteral("program %1: %2 streams").arg(programs[std::size_t(programNode)]->text(0)).arg(streams.size());
            std::vector<unsigned> ecms;
            for (std::size_t i = 0; i < streams.size(); ++i) {
                if (i >= 2 && Below(random, 2))
                    continue;
                const unsigned ecm = 4000 + unsigned(ecms.size()) * 10 + unsigned(Below(random, 10));
                if (ScrambleStream(w, streams[i], ecm))
                    ecms.push_back(ecm);
                trail << QStringLiteral("stream %1 ticked, ECM PID %2").arg(streams[i]->text(0)).arg(ecm);
            }
            m_sink.messages.clear();

            for (int round = 0; round < kRounds; ++round) {
                w = qobject_cast<TFrmMuxSCR *>(DeviceWindowOf(record));
                QVERIFY2(w, fail(QStringLiteral("no window")));
                const int edit = round == 0 ? 0 : Below(random, 2);
                if (edit == 1 && !ecms.empty()) {
                    const std::vector<QTreeWidgetItem *> programsNow = ProgramNodes(w);
                    std::vector<QTreeWidgetItem *> now =
                        programNode < int(programsNow.size()) ? StreamNodes(programsNow[std::size_t(programNode)])
                                                              : std::vector<QTreeWidgetItem *>{};
                    const auto ticked = std::find_if(now.begin(), now.end(), [](QTreeWidgetItem *s) {
                        return TXTreeView::StateIndex(s) == 2;
                    });
                    if (ticked != now.end()) {
                        const unsigned ecm = 4500 + unsigned(Below(random, 400));
                        (void)ScrambleStream(w, *ticked, ecm);
                        trail << QStringLiteral("stream %1's ECM PID := %2").arg((*ticked)->text(0)).arg(ecm);
                    }
                }
                m_sink.messages.clear();
                const bool started = PressApply(w);
                QVERIFY2(windowtest::Settled(), fail(QStringLiteral("the Apply did not end")));
                trail << QStringLiteral("Apply %1").arg(started ? QStringLiteral("started") : QStringLiteral("refused: ") + m_sink.messages.join(QLatin1Char('|')));
                if (!started)
                    continue;
                ++applies;
                const auto out = B::DecodeOutput(Device(k, "OutputTS"));
                const auto pmts = B::DecodeSections(Device(k, "OutputPMT"));
                QVERIFY2(out && pmts, fail(QStringLiteral("the output does not decode")));
                const QStringList faults = cadescplacement::PlacementFaults(Device(k, "Param", B::ParamSize), *out, *pmts);
                QVERIFY2(faults.isEmpty(), fail(faults.join(QStringLiteral("; "))));
                const QString receiver = ReceiverFault(k);
                QVERIFY2(receiver.isEmpty(), fail(receiver));
                reached += round == 0 ? ProgramsOutOfListOrder(k) > 0 : 0;
                if (round == 0)
                    trail << QStringLiteral("out of list order: %1").arg(ProgramsOutOfListOrder(k));
            }
            if (qEnvironmentVariableIsSet("GENERATED_MUXSCR_TRAIL"))
                qInfo("seed %u:\n    %s", seed, qPrintable(trail.join(QStringLiteral("\n    "))));
        }
        qInfo("%d Applies; %d sequences with streams scrambled one by one out of their list's order", applies, reached);
        // The sequences must reach the state they are aimed at.
        QVERIFY(reached > 0);
    }

private:
    QTemporaryDir m_dir;
    ReloadingSink m_sink;
    QMdiArea *m_area = nullptr;
    QList<OperationArgs> m_started;
    windowtest::Records m_records;
};

QTEST_MAIN(GeneratedMuxScrPlacementTest)
#include "generated_muxscr_placement_qtest.moc"
