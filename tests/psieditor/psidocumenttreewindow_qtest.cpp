// The PSI document tree window: OK encodes within 10240 bytes and refuses
// past it; deletions ask, report progress and change the opener's data in
// place; double clicks reach the item editor with the right keys.

#include "core/device/devicenode.h"
#include "core/messages/mainmessages.h"
#include "psi/psidocument.h"
#include "psi/psimessages.h"
#include "psi/sdtotherset.h"
#include "psieditor/psidocumenttreewindow.h"

#include <QtTest>

#include <functional>

using namespace psieditor;
using psi::PsiTreeNode;

namespace {

// Stands in for the main window and records what the tree window sends it. A box with Buttons == 1
// gets the scripted answer and the rest get ResultOk, so a test steers the confirmation prompts
// without also changing its reply to plain notices.
struct Sink : MainWindowSink {
    int answer = ResultYes;
    QStringList boxes;
    QList<TProgressReport> progress;
    int showMessageBox(const TMessageBoxRequest &r) override
    {
        boxes.append(r.Text);
        return r.Buttons == 1 ? answer : ResultOk;
    }
    void showProgress(const TProgressReport &r) override { progress.append(r); }
    void refreshNode(TDevicenode *) override {}
    void addLogRecord(const LogRecordVariant &, quint8) override {}
};

// Builds an SDT section with one service and no descriptors. The section length counts what
// follows the length field: 5 header bytes, 2 for the network id, 1 reserved and 4 of CRC make 12,
// and the service adds 5. With the 3 leading bytes the encoded section is 12 + 5 + 3 = 20 bytes.
psi::TSDTSection sdtSection(uint8_t tableId)
{
    psi::TSDTSection s;
    s.header.bytes = {tableId, 0xF0, 0, 0x00, 0x07, 0xC1, 0, 0};
    s.originalNetworkId.set(9);
    psi::TSDTService sv;
    sv.serviceId.set(0x101);
    sv.statusAndLength.set(0x8000);
    s.services.push_back(sv);
    s.header.setSectionLength(12 + 5);
    return s;
}

// Searches depth first from the top node, parent before children, and returns the first node whose
// text starts with the prefix, or null. The pointer goes into the window's own model, so look the
// node up again once a command has redrawn the tree.
PsiTreeNode *byText(TfrmPSI &w, const QString &prefix)
{
    std::function<PsiTreeNode *(PsiTreeNode &)> find = [&](PsiTreeNode &n) -> PsiTreeNode * {
        if (n.text.startsWith(prefix))
            return &n;
        for (auto &c : n.children)
            if (PsiTreeNode *f = find(*c))
                return f;
        return nullptr;
    };
    return find(w.model().top);
}

} // namespace

class PSIDocumentTreeWindowTest : public QObject {
    Q_OBJECT

    Sink sink;
    QList<psi::Message> libraryMessages;
    std::optional<psi::ScopedMessageSink> librarySink;
    TDevicenode device;

private slots:
    // Both sinks are process-wide hooks that point into this object, so they are installed afresh
    // before each test and removed in cleanup().
    void init()
    {
        sink = Sink{};
        SetMainWindowSink(&sink);
        libraryMessages.clear();
        librarySink.emplace([this](const psi::Message &m) { libraryMessages.append(m); });
        device.Name = "QAM-1";
        device.SoftwareVersion = "2.0.1";
    }
    void cleanup()
    {
        librarySink.reset();
        SetMainWindowSink(nullptr);
    }

    void okEncodesTheDocumentAndClearsLastSectionNumberOfTheCAT()
    {
        psi::TPSIDocument doc;
        QVERIFY(psi::AddDocumentCATSection(doc));
        doc.setCount = 1;
        // Byte 7 is last_section_number. It starts at a nonzero value so that the check for 0
        // after confirm() proves the window wrote to the caller's document and not just to its
        // output.
        doc.cat.header.bytes[7] = 5;
        TfrmPSI w;
        w.setMode("QAMSection");
        w.setDeviceNode(&device);
        w.setDeviceKind("QAM");
        w.setPSIDoc(&doc);
        w.fillTree();
        w.confirm();
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(doc.cat.header.bytes[7], uint8_t(0));
        // The expected bytes are built after confirm(), from the document it has already changed.
        // An empty CAT is 8 header bytes plus 4 of CRC, hence 12.
        QByteArray expected;
        QVERIFY(psi::BuildPSIDocumentSections(doc, expected));
        QCOMPARE(w.sectionBytes(), expected);
        QCOMPARE(w.sectionBytes().size(), 12);
    }

    void okPastTheByteLimitStaysOpen_data()
    {
        QTest::addColumn<int>("programs");
        QTest::addColumn<bool>("accepted");
        // Each PMT section takes its section_length + 3 bytes: 10 x 1024 fits exactly.
        QTest::newRow("10240 bytes") << 10 << true;
        QTest::newRow("11264 bytes") << 11 << false;
    }
    void okPastTheByteLimitStaysOpen()
    {
        QFETCH(int, programs);
        QFETCH(bool, accepted);
        psi::TPSIDocument doc;
        for (int i = 0; i < programs; ++i) {
            psi::TPMTSection p;
            // Twelve fixed bytes, from the table id to a program_info_length of 0. The program
            // number is i + 1, which keeps the programs distinct.
            p.header.bytes = {0x02, 0xB0, 0, 0x00, uint8_t(i + 1), 0xC1, 0, 0, 0xE1, 0x00, 0xF0, 0};
            psi::TPMTStream st;
            st.streamType = 0x06;
            st.elementaryPid.set(uint16_t(0xE100 + i));
            // The low 12 bits hold the length and the top four are reserved bits, set to 1.
            st.esInfoLength.set(0xF000 | 1003);
            for (int k = 0; k < 4; ++k) {
                psi::TDescriptorSlot d;
                d.tag = 0x80;
                // Each descriptor costs 2 bytes more than its length: 3 x (2 + 248) + (2 + 251) =
                // 1003, the ES info length set above.
                d.length = k == 3 ? 251 : 248;
                st.descriptors.push_back(d);
            }
            p.streams.push_back(st);
            // 13 bytes of fixed part and CRC, 5 of stream head and 1003 of descriptors give 1021.
            // With the 3 bytes up to the length field each section is exactly 1024 bytes.
            p.header.setSectionLength(13 + 5 + 1003);
            doc.pmts.push_back(p);
            doc.pmtPids.push_back(uint16_t(0x100 + i));
        }
        TfrmPSI w;
        w.setMode("QAMSection");
        w.setTableFilter("PMT");
        w.setDeviceNode(&device);
        w.setPSIDoc(&doc);
        w.fillTree();
        w.confirm();
        if (accepted) {
            QCOMPARE(w.result(), int(QDialog::Accepted));
            QCOMPARE(w.sectionBytes().size(), 10240);
            QVERIFY(libraryMessages.isEmpty());
        } else {
            // A refusal must leave no partial result: the dialog is not accepted, no bytes are
            // handed out and the user gets a single message.
            QVERIFY(w.result() != int(QDialog::Accepted));
            QVERIFY(w.sectionBytes().isEmpty());
            QCOMPARE(libraryMessages.size(), 1);
            QCOMPARE(libraryMessages[0].text, QString("Section Length Exceed Length Limit 10240"));
        }
    }

    void sdtOtherOkEncodesTheSet()
    {
        psi::TSDTOtherSet set;
        set.sectionCount = 1;
        set.sections[0] = sdtSection(0x46);
        TfrmPSI w;
        w.setMode("SDTOther");
        w.setTableFilter("SDT");
        w.setDeviceKind("MuxScr");
        w.setSDTOther(&set);
        w.fillTree();
        QVERIFY(byText(w, "SDT_Other(PID=17[0x11])"));
        w.confirm();
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QByteArray expected;
        QVERIFY(psi::BuildSDTOtherSections(set, expected));
        QCOMPARE(w.sectionBytes(), expected);
        QCOMPARE(w.sectionBytes().size(), 20);
    }

    void deletingADocumentServiceAsksAndReportsProgress_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << int(ResultYes);
        QTest::newRow("no") << int(ResultNo);
    }
    void deletingADocumentServiceAsksAndReportsProgress()
    {
        QFETCH(int, answer);
        sink.answer = answer;
        psi::TPSIDocument doc;
        doc.setCount = 1;
        doc.sets[0].sdt = sdtSection(0x42);
        // A full copy, so that answering "no" can be checked against the whole document and not
        // just the service list.
        const psi::TPSIDocument before = doc;
        TfrmPSI w;
        w.setMode("QAMSection");
        w.setTableFilter("SDT");
        w.setDeviceNode(&device);
        w.setPSIDoc(&doc);
        w.fillTree();
        // Drops what filling the tree may have reported, so the steps compared below come from the
        // command alone.
        sink.progress.clear();
        PsiTreeNode *service = byText(w, "Service ID=0x0101");
        QVERIFY(service);
        w.setClickedNode(service);
        QVERIFY(w.prepareMenu());
        QVERIFY(w.documentMenuState().deleteService.enabled);
        // The clicked node decides what this command removes: on a service node it asks about the
        // service and deletes that, not the transport stream.
        w.runCommand(DocumentCommand::DeleteTransportStream);
        QCOMPARE(sink.boxes, QStringList{"Confirm Delete Service?"});
        QStringList steps;
        for (const auto &p : sink.progress)
            if (p.DeviceName == device.Name)
                steps << p.Status;
        if (answer == ResultYes) {
            QCOMPARE(steps, (QStringList{"SettingSection", "RefreshingPSITree", "Free"}));
            QCOMPARE(int(doc.sets[0].sdt.services.size()), 0);
            // The section length follows the deletion: 12 + 5 with the service, 12 without it.
            QCOMPARE(int(doc.sets[0].sdt.header.sectionLength()), 12);
        } else {
            QVERIFY(steps.isEmpty());
            QVERIFY(doc == before);
        }
    }

    void sdtOtherDoubleClickOpensTheServiceInTableMode2()
    {
        struct Call {
            QString op, deviceKind, key;
            quint8 mode;
        };
        QList<Call> calls;
        TreeItemEditors fakes;
        // A QVERIFY that fails in here returns from the lambda only. The call is then not
        // recorded, and the test body runs on.
        fakes.sdt = [&calls](const QString &op, const QString &dk, const QString &key, PsiTreeNode *, psi::PsiTree *,
                             ItemTable table, quint8, quint8 mode) {
            QVERIFY(std::holds_alternative<psi::TSDTOtherSet *>(table));
            calls.append({op, dk, key, mode});
        };
        // The editors are process-wide and the fake holds a reference to the local list of calls,
        // so the previous set is put back before the test ends.
        const TreeItemEditors previous = SetTreeWindowItemEditors(fakes);
        psi::TSDTOtherSet set;
        set.sectionCount = 1;
        set.sections[0] = sdtSection(0x42);
        {
            // The window lives in its own scope, so it is gone before the editors are restored and
            // the recorded calls are checked.
            TfrmPSI w;
            w.setMode("SDTOther");
            w.setDeviceKind("MuxScr");
            w.setSDTOther(&set);
            w.fillTree();
            PsiTreeNode *service = byText(w, "Service ID=");
            QVERIFY(service && service->firstChild());
            w.setClickedNode(service->firstChild()); // a value line of the service
            w.runSDTOtherCommand(TableTreeCommand::Property);
            // "Delete Service" on a node that is not a service only redraws:
            // the tree then shows what the set holds now.
            set.sections[0].services[0].serviceId.set(0x0202);
            w.setClickedNode(byText(w, "PSI"));
            w.runSDTOtherCommand(TableTreeCommand::DeleteService);
            QVERIFY(sink.boxes.isEmpty());
            QVERIFY(byText(w, "Service ID=0x0202"));
            QVERIFY(!byText(w, "Service ID=0x0101"));
        }
        SetTreeWindowItemEditors(previous);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].op, QString("Modify"));
        QCOMPARE(calls[0].deviceKind, QString("MuxScr"));
        QCOMPARE(calls[0].key, QString("ServiceID"));
        QCOMPARE(calls[0].mode, quint8(2));
        // DeleteService ran on the "PSI" node, so the set must still hold its service.
        QCOMPARE(int(set.sections[0].services.size()), 1);
    }
};

QTEST_MAIN(PSIDocumentTreeWindowTest)
#include "psidocumenttreewindow_qtest.moc"
