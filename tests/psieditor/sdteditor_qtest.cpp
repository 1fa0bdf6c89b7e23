/*
 * Drives the modal item editor for SDT sections, services and descriptors through EditSDTItem and
 * checks what comes back, for a device array, a PSI document and an SDT-other set. Apart from the
 * caption check, each case builds table data, draws a tree over it, queues a step with OnEditor
 * and then calls EditSDTItem, whose result tells whether an edit was accepted. The step has to be
 * queued before the call, because the dialog is worked while the call is still running. Messages
 * are observed in two ways: through the RecordingSink the fixture installs around each test, and
 * through a local BoxCloser where a message box is expected.
 */
#include "psieditor/sdtitemeditor.h"

#include "core/messages/mainmessages.h"
#include "psi/psidocumentdisplay.h"
#include "psi/psimessages.h"
#include "psi/tabletree.h"
#include "psieditor/itemeditor.h"
#include "psieditor/nititemeditor.h"
#include "tests/psieditor/support/modaltest.h"
#include "tests/psieditor/support/recordingsink.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <set>
#include <vector>

using namespace psieditor;
using namespace psieditortest;

namespace {

// Runs `step` on the item editor once it is shown modally.
void OnEditor(std::function<void(TPSIEditor &)> step) { OnModal(std::move(step)); }

// The click is handled before this returns, so a step can check right afterwards whether the sheet
// closed or stayed open. On a disabled button click() does nothing.
void ClickOk(TPSIEditor &e) { Find<QPushButton>(e, "Button21")->click(); }

// Builds a service with both EIT flags set and no descriptors. 0x8000 puts running status 4 in the
// top three bits (4 << 5 = 0x80 in the first byte), leaves the scrambling bit clear and the 12-bit
// descriptor length at 0.
psi::TSDTService Service(uint16_t id)
{
    psi::TSDTService s;
    s.serviceId.set(id);
    s.eitFlags = 0x03;
    s.statusAndLength.set(0x8000);
    return s;
}

// The three data bytes are a service type of 1 followed by two zero lengths, for the provider name
// and the service name, so both names are empty.
psi::TDescriptorSlot ServiceDescriptor()
{
    psi::TDescriptorSlot d;
    d.tag = 0x48;
    d.length = 3;
    d.data = {0x01, 0x00, 0x00};
    return d;
}

// Appends a service and keeps both length fields in step with it. The descriptor loop length goes
// into the low 12 bits of the service, and the section grows by 5 fixed bytes (id 2, flags 1,
// status and length 2) plus that loop. A service without descriptors takes a section length of 12
// to 17. The service is taken by value, so the caller's copy does not get the loop length.
void AddToSection(psi::TSDTSection &sec, psi::TSDTService service)
{
    int length = 5;
    uint16_t loop = 0;
    for (const auto &d : service.descriptors)
        loop = static_cast<uint16_t>(loop + d.wireSize());
    service.statusAndLength.setLow12(loop);
    length += loop;
    sec.services.push_back(service);
    sec.header.setSectionLength(static_cast<uint16_t>(sec.header.sectionLength() + length));
}

// One device section, table 0x42, with transport stream id 0x0010, network id 0x0020 and one
// service holding one descriptor. The service goes in through sdtSubTable(a, 0, 0), the same
// section the tests read as array[0][0].
psi::SDTArray DeviceArray()
{
    psi::SDTArray a;
    // A failure here ends the whole run through qFatal, since the helper returns a value and
    // cannot use the QVERIFY macros.
    if (!psi::InitDeviceSection(a, 0x42, 0, 0x0010, 0x0020))
        qFatal("section 0 was not made");
    psi::TSDTService s = Service(0x0101);
    s.descriptors.push_back(ServiceDescriptor());
    AddToSection(psi::sdtSubTable(a, 0, 0), s);
    return a;
}

psi::TSDTSection DocumentSection()
{
    psi::TSDTSection s;
    // The length 0x00C counts what follows the length field in a section without services: 5
    // header bytes, 2 for the network id, 1 reserved and 4 of CRC, 12 in all. It must be right
    // before AddToSection, which only adds to it. 0xC1 is version 0 with the current bit set.
    s.header.bytes = {0x42, 0xF0, 0x0C, 0x00, 0x10, 0xC1, 0x00, 0x00};
    s.originalNetworkId.set(0x0020);
    s.reserved = 0xFF;
    AddToSection(s, Service(0x0101));
    return s;
}

// Both the image and the data reference have to match; the reference is what ties the node to a
// section record.
bool IsSectionNode(const psi::PsiTreeNode &n)
{
    return n.image == psi::PsiImage::SDTSection && n.ref.target == psi::DataRef::Target::Section;
}
bool IsServiceNode(const psi::PsiTreeNode &n) { return n.image == psi::PsiImage::Entry; }

} // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after every one, and
// again for each row of a data-driven test. A slot named with the suffix _data supplies the rows
// for the test of the same name.
class SdtEditorTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        SetMainWindowSink(&sink);
        // The sink lives as long as the fixture, so without this the exact box counts in the tests
        // would include boxes of earlier ones.
        sink.boxes.clear();
    }
    // Runs after a failed test too, so no pointer to the sink stays registered between tests.
    void cleanup() { SetMainWindowSink(nullptr); }

    void deviceAddService();
    void deviceModifySectionRefusesVersion();
    void deviceServiceDescriptorIsReadOnly();
    void deviceModifyDescriptorHandsBackNewRecord();
    void documentAddSectionToEmptyDocument();
    void documentAddSectionFillsFirstEmptySet();
    void documentAddDescriptorChosenByPage();
    void documentCancelChangesNothing();
    void documentUnknownKeyChangesNothing();
    void documentAddServiceRefusedAt80();
    void sdtOtherAddSection();
    void sdtOtherModifyService();
    void serviceOkWithoutAnEditKeepsItsRunningStatus_data();
    void serviceOkWithoutAnEditKeepsItsRunningStatus();
    void addedSectionVersionIsMaskedNotRefused();
    void hexIdFieldKeepsItsValueOnBadText_data();
    void hexIdFieldKeepsItsValueOnBadText();
    void descriptorHeaderKeepsItsDesignedValues();
    void descriptorTabsAreButtonsInRows();
    void tabCaptionsAreWhole();

private:
    RecordingSink sink;
    std::vector<psi::Message> psiMessages;
    // Declared after psiMessages on purpose of lifetime: members are destroyed in reverse order,
    // so the vector the lambda writes to outlives the sink that calls it.
    psi::ScopedMessageSink psiSink{[this](const psi::Message &m) { psiMessages.push_back(m); }};
};

// In device mode an added service is read back from the record owned by the new tree node, not
// from the array.
void SdtEditorTest::deviceAddService()
{
    psi::SDTArray array = DeviceArray();
    psi::PsiTree tree;
    psi::DisplayDeviceTable(tree, &array, 1);
    psi::PsiTreeNode *section = FindNode(tree.top, IsSectionNode);
    QVERIFY(section);
    const int before = section->childCount();
    OnEditor([](TPSIEditor &e) {
        QCOMPARE(e.windowTitle(), QStringLiteral("Add ServiceID"));
        QCOMPARE(Find<QComboBox>(e, "ComboBox8")->currentIndex(), 4);
        // The field is read as hexadecimal: 1A is stored as 0x1A, decimal 26.
        Find<QLineEdit>(e, "Edit4")->setText(QStringLiteral("1A"));
        ClickOk(e);
    });
    QVERIFY(EditSDTItem("Add", "Mux", "ServiceID", section, &tree, &array, 1, TableModeDeviceArray));
    QCOMPARE(section->childCount(), before + 1);
    psi::PsiTreeNode *added = section->lastChild();
    QVERIFY(added->owned);
    const auto &service = std::get<psi::TSDTService>(*added->owned);
    QCOMPARE(service.serviceId.value(), 0x1A);
    QCOMPARE(service.eitFlags, 0x03);
    // The untouched status list stands at item 4, and 4 << 5 gives 0x80 with the scrambling bit
    // clear.
    QCOMPARE(service.statusAndLength.b[0], 0x80);
}

// Editing an existing section holds the version to 0 to 31 and, unlike adding a service, writes
// straight into the array. The refusal and the accepted edit happen in one opening of the sheet,
// which proves that it stays usable after a refusal.
void SdtEditorTest::deviceModifySectionRefusesVersion()
{
    psi::SDTArray array = DeviceArray();
    psi::PsiTree tree;
    psi::DisplayDeviceTable(tree, &array, 1);
    psi::PsiTreeNode *section = FindNode(tree.top, IsSectionNode);
    QVERIFY(section);
    // Has to exist before the editor opens, because the refused version raises its message box
    // inside the first click on OK.
    BoxCloser boxes;
    bool refusedStayedOpen = false;
    OnEditor([&](TPSIEditor &e) {
        QVERIFY(!Find<QComboBox>(e, "ComboBox6")->isEnabled());
        QCOMPARE(Find<QLineEdit>(e, "Edit2")->text(), QStringLiteral("0010"));
        auto *version = Find<QLineEdit>(e, "Edit24");
        version->setText(QStringLiteral("45"));
        ClickOk(e);
        // A QVERIFY that fails within a step leaves only the step, so the outcome is carried out
        // in a local and checked after the call. 45 is above 31: the sheet stays open and the
        // field goes back to 1.
        refusedStayedOpen = e.isVisible() && version->text() == QStringLiteral("1");
        version->setText(QStringLiteral("5"));
        Find<QLineEdit>(e, "Edit3")->setText(QStringLiteral("ABCD"));
        ClickOk(e);
    });
    QVERIFY(EditSDTItem("Modify", "Mux", "Section", section, &tree, &array, 1, TableModeDeviceArray));
    QVERIFY(refusedStayedOpen);
    QVERIFY(boxes.texts.contains(QStringLiteral("Exceed Value Range :0~31!")));
    const psi::TSDTSection &s = array[0][0];
    // Version 5 sits above the current bit and below the two reserved bits: 0xC0 | 5 << 1 | 1 =
    // 0xCB.
    QCOMPARE(s.header.versionByte(), 0xCB);
    QCOMPARE(s.header.tableId(), 0x42);
    QCOMPARE(s.originalNetworkId.value(), 0xABCD);
    QCOMPARE(s.services.size(), std::size_t(1));
}

// With OK disabled the sheet can only be cancelled here, so EditSDTItem has to return false.
void SdtEditorTest::deviceServiceDescriptorIsReadOnly()
{
    psi::SDTArray array = DeviceArray();
    psi::PsiTree tree;
    psi::DisplayDeviceTable(tree, &array, 1);
    psi::PsiTreeNode *descriptor =
        FindNode(tree.top, [](const psi::PsiTreeNode &n) { return n.ref.target == psi::DataRef::Target::Descriptor; });
    QVERIFY(descriptor);
    bool okEnabled = true;
    // Starts as a text the editor would not show, so the empty provider checked below must really
    // have been read from the field.
    QString provider = QStringLiteral("?");
    OnEditor([&](TPSIEditor &e) {
        okEnabled = Find<QPushButton>(e, "Button21")->isEnabled();
        provider = Find<QLineEdit>(e, "Edit9")->text();
        QCOMPARE(Find<QTabWidget>(e, "PageControl1")->currentIndex(), 0);
        Find<QPushButton>(e, "Button22")->click();
    });
    QVERIFY(!EditSDTItem("Modify", "Mux", "Service", descriptor, &tree, &array, 1, TableModeDeviceArray));
    QVERIFY(!okEnabled);
    QCOMPARE(provider, QString());
}

// A changed descriptor in device mode comes back as a record owned by a tree node under the same
// service.
void SdtEditorTest::deviceModifyDescriptorHandsBackNewRecord()
{
    psi::SDTArray array = DeviceArray();
    // Has to happen before the tree is drawn, so that the descriptor node found below stands for
    // this record.
    array[0][0].services[0].descriptors[0] = psi::TDescriptorSlot{0x5F, 4, {0, 0, 0, 7}};
    psi::PsiTree tree;
    psi::DisplayDeviceTable(tree, &array, 1);
    psi::PsiTreeNode *descriptor =
        FindNode(tree.top, [](const psi::PsiTreeNode &n) { return n.ref.target == psi::DataRef::Target::Descriptor; });
    QVERIFY(descriptor);
    // Taken before the edit, since afterwards the descriptor is looked up afresh below its service
    // instead of through the old node.
    psi::PsiTreeNode *service = descriptor->parent;
    OnEditor([](TPSIEditor &e) {
        auto *value = Find<QLineEdit>(e, "Edit27");
        QCOMPARE(value->text(), QStringLiteral("00000007"));
        value->setText(QStringLiteral("1"));
        ClickOk(e);
    });
    QVERIFY(EditSDTItem("Modify", "Mux", "PrivateData", descriptor, &tree, &array, 1, TableModeDeviceArray));
    psi::PsiTreeNode *replaced =
        FindNode(*service, [](const psi::PsiTreeNode &n) { return n.owned != nullptr; });
    QVERIFY(replaced);
    const auto &d = std::get<psi::TDescriptorSlot>(*replaced->owned);
    QCOMPARE(d.tag, 0x5F);
    // The four data bytes are one big-endian number, so 00000007 changed to 1 shows in the last
    // byte.
    QCOMPARE(d.data[3], 1);
}

// Adding to a document without sets creates the first one, and the fields the step leaves alone
// supply the rest of the header.
void SdtEditorTest::documentAddSectionToEmptyDocument()
{
    psi::TPSIDocument doc;
    psi::PsiTree tree;
    psi::DispPSIDocument(&doc, tree, QStringLiteral("All"));
    psi::PsiTreeNode *root = tree.top.firstChild();
    OnEditor([](TPSIEditor &e) {
        QCOMPARE(Find<QComboBox>(e, "ComboBox6")->currentText(), QStringLiteral("46"));
        QCOMPARE(Find<QLineEdit>(e, "Edit2")->text(), QStringLiteral("1"));
        QCOMPARE(Find<QLineEdit>(e, "Edit3")->text(), QStringLiteral("1"));
        QCOMPARE(Find<QLineEdit>(e, "Edit24")->text(), QStringLiteral("0"));
        Find<QLineEdit>(e, "Edit24")->setText(QStringLiteral("2"));
        ClickOk(e);
    });
    QVERIFY(EditSDTItem("Add", "QAM", "Section", root, &tree, &doc, 0, TableModeDocument));
    QCOMPARE(doc.setCount, 1);
    const psi::TSDTSection &s = doc.sets[0].sdt;
    QCOMPARE(s.header.bytes[0], 0x46);
    QCOMPARE(s.header.bytes[1], 0xF0);
    // An empty section still counts 12 bytes after its length field, the same sum as in
    // DocumentSection().
    QCOMPARE(s.header.bytes[2], 0x0C);
    QCOMPARE(s.header.idField(), 1);
    // Version 2 gives 0xC0 | 2 << 1 | 1 = 0xC5.
    QCOMPARE(s.header.versionByte(), 0xC5);
    QCOMPARE(s.originalNetworkId.value(), 1);
    // The tree now shows the SDT only.
    QVERIFY(FindNode(tree.top, [](const psi::PsiTreeNode &n) { return n.text.startsWith(QLatin1String("SDT")); }));
}

// Set 1 is counted but has no SDT, so the new section goes there: the count stays 2 and the
// section in set 0 is not touched.
void SdtEditorTest::documentAddSectionFillsFirstEmptySet()
{
    psi::TPSIDocument doc;
    doc.setCount = 2;
    doc.sets[0].sdt = DocumentSection();
    psi::PsiTree tree;
    psi::DispPSIDocument(&doc, tree, QStringLiteral("All"));
    OnEditor([](TPSIEditor &e) { ClickOk(e); });
    QVERIFY(EditSDTItem("Add", "QAM", "Section", tree.top.firstChild(), &tree, &doc, 0, TableModeDocument));
    QCOMPARE(doc.setCount, 2);
    QCOMPARE(doc.sets[1].sdt.header.tableId(), 0x46);
    QCOMPARE(doc.sets[0].sdt, DocumentSection());
}

// When a descriptor is added, the page in front decides its kind: page 9 yields tag 0x5F.
void SdtEditorTest::documentAddDescriptorChosenByPage()
{
    psi::TPSIDocument doc;
    doc.setCount = 1;
    doc.sets[0].sdt = DocumentSection();
    psi::PsiTree tree;
    psi::DispPSIDocument(&doc, tree, QStringLiteral("SDT"));
    psi::PsiTreeNode *service = FindNode(tree.top, IsServiceNode);
    QVERIFY(service);
    OnEditor([](TPSIEditor &e) {
        QCOMPARE(e.windowTitle(), QStringLiteral("Add Descriptor"));
        auto *pages = Find<QTabWidget>(e, "PageControl1");
        QVERIFY(pages->isEnabled());
        pages->setCurrentIndex(9);
        Find<QLineEdit>(e, "Edit27")->setText(QStringLiteral("1"));
        ClickOk(e);
    });
    QVERIFY(EditSDTItem("Add", "QAM", "Descriptor", service, &tree, &doc, 0, TableModeDocument));
    const psi::TSDTService &s = doc.sets[0].sdt.services[0];
    QCOMPARE(s.descriptors.size(), std::size_t(1));
    QCOMPARE(s.descriptors[0].tag, 0x5F);
    QCOMPARE(s.descriptors[0].data[3], 1);
    // Two bytes of tag and length plus four of data make 6. Both the service's loop length and the
    // section length must grow by it, the latter to 12 + 5 + 6 = 23.
    QCOMPARE(s.statusAndLength.low12(), 6);
    QCOMPARE(doc.sets[0].sdt.header.sectionLength(), 12 + 5 + 6);
}

// Fields are changed before Cancel, so an editor that wrote into the document while being edited
// would fail the comparison with the copy.
void SdtEditorTest::documentCancelChangesNothing()
{
    psi::TPSIDocument doc;
    doc.setCount = 1;
    doc.sets[0].sdt = DocumentSection();
    const psi::TPSIDocument before = doc;
    psi::PsiTree tree;
    psi::DispPSIDocument(&doc, tree, QStringLiteral("SDT"));
    psi::PsiTreeNode *service = FindNode(tree.top, IsServiceNode);
    OnEditor([](TPSIEditor &e) {
        Find<QLineEdit>(e, "Edit4")->setText(QStringLiteral("7777"));
        Find<QComboBox>(e, "ComboBox9")->setCurrentIndex(1);
        Find<QPushButton>(e, "Button22")->click();
    });
    QVERIFY(!EditSDTItem("Modify", "QAM", "ServiceID", service, &tree, &doc, 0, TableModeDocument));
    QCOMPARE(doc, before);
}

// An item kind the editor does not handle for an SDT still lets OK close the sheet, yet the call
// returns false and the document stays as it was. This differs from a refused value, which keeps
// the sheet open.
void SdtEditorTest::documentUnknownKeyChangesNothing()
{
    psi::TPSIDocument doc;
    doc.setCount = 1;
    doc.sets[0].sdt = DocumentSection();
    const psi::TPSIDocument before = doc;
    psi::PsiTree tree;
    psi::DispPSIDocument(&doc, tree, QStringLiteral("SDT"));
    bool closed = false;
    OnEditor([&](TPSIEditor &e) {
        ClickOk(e);
        closed = !e.isVisible();
    });
    QVERIFY(!EditSDTItem("Modify", "QAM", "NetworkName", tree.top.firstChild(), &tree, &doc, 0, TableModeDocument));
    QVERIFY(closed);
    QCOMPARE(doc, before);
}

void SdtEditorTest::documentAddServiceRefusedAt80()
{
    psi::TPSIDocument doc;
    doc.setCount = 1;
    doc.sets[0].sdt = DocumentSection();
    // DocumentSection() already holds one service, so the 79 added here bring the section to
    // exactly 80, the limit.
    for (int i = 1; i < 80; ++i)
        AddToSection(doc.sets[0].sdt, Service(static_cast<uint16_t>(0x200 + i)));
    const psi::TPSIDocument before = doc;
    psi::PsiTree tree;
    psi::DispPSIDocument(&doc, tree, QStringLiteral("SDT"));
    psi::PsiTreeNode *section = FindNode(tree.top, [](const psi::PsiTreeNode &n) {
        return n.image == psi::PsiImage::SDTSection && n.text.startsWith(QLatin1String("Section"));
    });
    QVERIFY(section);
    BoxCloser boxes;
    OnEditor([](TPSIEditor &e) {
        ClickOk(e);
        // Ends the dialog after the refused OK.
        Find<QPushButton>(e, "Button22")->click();
    });
    QVERIFY(!EditSDTItem("Add", "QAM", "ServiceID", section, &tree, &doc, 0, TableModeDocument));
    QVERIFY(boxes.texts.contains(QStringLiteral("SDT Transport Stream Exceed MaxItem Limit:80")));
    QCOMPARE(doc, before);
}

void SdtEditorTest::sdtOtherAddSection()
{
    psi::TSDTOtherSet set;
    set.sectionCount = 1;
    set.sections[0] = DocumentSection();
    psi::PsiTree tree;
    psi::DisplaySDTTree(&set, tree, 0);
    OnEditor([](TPSIEditor &e) {
        Find<QLineEdit>(e, "Edit2")->setText(QStringLiteral("22"));
        ClickOk(e);
    });
    QVERIFY(EditSDTItem("Add", "MuxScr", "Section", tree.top.firstChild(), &tree, &set, 0, TableModeSDTOther));
    QCOMPARE(set.sectionCount, 2);
    QCOMPARE(set.sections[1].header.tableId(), 0x46);
    // The typed 22 is hexadecimal, 0x22, and not decimal 22.
    QCOMPARE(set.sections[1].header.idField(), 0x22);
    QCOMPARE(set.sections[1].header.sectionLength(), 12);
    // The redrawn tree shows the new section.
    QVERIFY(FindNode(tree.top, [](const psi::PsiTreeNode &n) { return n.text == QLatin1String("Section2"); }));
}

// The service id is locked when an existing service is modified; only its other fields can change,
// here the status and the scrambling bit.
void SdtEditorTest::sdtOtherModifyService()
{
    psi::TSDTOtherSet set;
    set.sectionCount = 1;
    set.sections[0] = DocumentSection();
    set.sections[0].services[0].statusAndLength.set(0x8000 | 0x00);
    psi::PsiTree tree;
    psi::DisplaySDTTree(&set, tree, 0);
    psi::PsiTreeNode *service = FindNode(tree.top, IsServiceNode);
    QVERIFY(service);
    bool idEnabled = true;
    OnEditor([&](TPSIEditor &e) {
        idEnabled = Find<QLineEdit>(e, "Edit4")->isEnabled();
        QCOMPARE(Find<QComboBox>(e, "ComboBox8")->currentIndex(), 4);
        Find<QComboBox>(e, "ComboBox8")->setCurrentIndex(1);
        Find<QComboBox>(e, "ComboBox9")->setCurrentIndex(1);
        ClickOk(e);
    });
    QVERIFY(EditSDTItem("Modify", "MuxScr", "ServiceID", service, &tree, &set, 0, TableModeSDTOther));
    QVERIFY(!idEnabled);
    const psi::TSDTService &s = set.sections[0].services[0];
    QCOMPARE(s.serviceId.value(), 0x0101);
    // Status 1 gives 1 << 5 = 0x20 and the scrambling bit adds 0x10.
    QCOMPARE(s.statusAndLength.b[0], 0x30);
}

void SdtEditorTest::serviceOkWithoutAnEditKeepsItsRunningStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("item"); // -1: the list has no item for it
    // The list has items for 0 to 5 only, so 6 and 7 are expected to show as -1, no selection.
    for (int status = 0; status <= 7; ++status)
        QTest::addRow("running status %d", status) << status << (status <= 5 ? status : -1);
}

// Every running_status, 6 and 7 too (the list has no item for them), comes
// back as it was stored when OK is pressed without an edit.
void SdtEditorTest::serviceOkWithoutAnEditKeepsItsRunningStatus()
{
    QFETCH(int, status);
    QFETCH(int, item);
    psi::TSDTOtherSet set;
    set.sectionCount = 1;
    set.sections[0] = DocumentSection();
    psi::TSDTService &stored = set.sections[0].services[0];
    // Replaces the status and sets the scrambling bit, while the low nibble, the upper four bits
    // of the descriptor length, is kept. Status 6 gives 0xC0 | 0x10 = 0xD0.
    stored.statusAndLength.b[0] = static_cast<uint8_t>(status << 5 | 0x10 | (stored.statusAndLength.b[0] & 0x0F));
    // A copy, because stored refers into the very set the editor writes to.
    const psi::TSDTService before = stored;
    psi::PsiTree tree;
    psi::DisplaySDTTree(&set, tree, 0);
    psi::PsiTreeNode *service = FindNode(tree.top, IsServiceNode);
    QVERIFY(service);
    // Differs from -1, so a step that never ran cannot pass for a list without a selection.
    int shown = -2;
    OnEditor([&](TPSIEditor &e) {
        shown = Find<QComboBox>(e, "ComboBox8")->currentIndex();
        ClickOk(e);
    });
    QVERIFY(EditSDTItem("Modify", "MuxScr", "ServiceID", service, &tree, &set, 0, TableModeSDTOther));
    QCOMPARE(shown, item);
    QCOMPARE(set.sections[0].services[0], before);
}

// A new section's version is not held to 0-31: it is written masked with 31.
void SdtEditorTest::addedSectionVersionIsMaskedNotRefused()
{
    psi::TPSIDocument doc;
    psi::PsiTree tree;
    psi::DispPSIDocument(&doc, tree, QStringLiteral("All"));
    OnEditor([](TPSIEditor &e) {
        Find<QLineEdit>(e, "Edit24")->setText(QStringLiteral("45"));
        ClickOk(e);
    });
    QVERIFY(EditSDTItem("Add", "QAM", "Section", tree.top.firstChild(), &tree, &doc, 0, TableModeDocument));
    // 45 & 31 is 13, and 13 << 1 is 0x1A, so the byte becomes 0xC1 | 0x1A = 0xDB, which is version
    // 13.
    QCOMPARE(int(doc.sets[0].sdt.header.versionByte()), 0xC1 | (45 & 31) << 1);
    QVERIFY(sink.boxes.empty());
}

void SdtEditorTest::hexIdFieldKeepsItsValueOnBadText_data()
{
    QTest::addColumn<QString>("itemKind");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("kept");
    // An existing section shows its ids with four digits, while a new service starts from a plain
    // 0; the kept text must match in that form too.
    QTest::newRow("section TS id") << "Section" << "Modify" << "Edit2" << "0010";
    QTest::newRow("section network id") << "Section" << "Modify" << "Edit3" << "0020";
    QTest::newRow("new service id") << "ServiceID" << "Add" << "Edit4" << "0";
}

// Text that is not hexadecimal (pasted: typed letters are refused) is
// reported, the field takes back its value and the sheet is not accepted;
// nothing of 0xFFFF reaches the table.
void SdtEditorTest::hexIdFieldKeepsItsValueOnBadText()
{
    QFETCH(QString, itemKind);
    QFETCH(QString, operation);
    QFETCH(QString, field);
    QFETCH(QString, kept);
    psi::SDTArray array = DeviceArray();
    const psi::SDTArray before = array;
    psi::PsiTree tree;
    psi::DisplayDeviceTable(tree, &array, 1);
    psi::PsiTreeNode *section = FindNode(tree.top, IsSectionNode);
    QVERIFY(section);
    const int children = section->childCount();
    bool stayedOpen = false;
    QString shown, typed, left;
    OnEditor([&](TPSIEditor &e) {
        auto *edit = Find<QLineEdit>(e, field.toLatin1().constData());
        edit->clear();
        // Typed keys pass the field's input check, which drops the g and leaves 12. setText()
        // below goes round that check, as pasted text is meant to here.
        QTest::keyClicks(edit, QStringLiteral("1g2"));
        typed = edit->text();
        // Leaving the field with such a text puts the old value back at once.
        edit->setText(QStringLiteral("9z"));
        // Sent straight to the field, so the leave check runs without depending on which window
        // really has the focus.
        QFocusEvent leave(QEvent::FocusOut);
        QApplication::sendEvent(edit, &leave);
        left = edit->text();
        edit->setText(QStringLiteral("12x3"));
        ClickOk(e);
        stayedOpen = e.isVisible();
        shown = edit->text();
        Find<QPushButton>(e, "Button22")->click();
    });
    QVERIFY(!EditSDTItem(operation, "Mux", itemKind, section, &tree, &array, 1, TableModeDeviceArray));
    QCOMPARE(typed, QStringLiteral("12"));
    QVERIFY(stayedOpen);
    QCOMPARE(shown, kept);
    // Edit4 has no leave check; Edit2 and Edit3 report on leaving too.
    const bool checkedOnLeave = field != QLatin1String("Edit4");
    QCOMPARE(left, checkedOnLeave ? kept : QStringLiteral("9z"));
    // Edit2 and Edit3 report twice, for 9z on leaving and for 12x3 on OK. Edit4 reports only on
    // OK.
    QCOMPARE(sink.boxes.size(), std::size_t(checkedOnLeave ? 2 : 1));
    for (const auto &box : sink.boxes)
        QVERIFY(box.Text.contains(QStringLiteral("Invalid Hex String")));
    QCOMPARE(array[0][0], before[0][0]);
    // In device mode a new service appears as a tree node, so the array alone would not reveal one
    // that was added by mistake.
    QCOMPARE(section->childCount(), children);
}

// The disabled header of a descriptor item keeps its designed values: the
// owner's ids are not shown there.
void SdtEditorTest::descriptorHeaderKeepsItsDesignedValues()
{
    psi::SDTArray array = DeviceArray();
    psi::PsiTree tree;
    psi::DisplayDeviceTable(tree, &array, 1);
    psi::PsiTreeNode *descriptor =
        FindNode(tree.top, [](const psi::PsiTreeNode &n) { return n.ref.target == psi::DataRef::Target::Descriptor; });
    QVERIFY(descriptor);
    const auto header = [](TPSIEditor &e) {
        return QStringList{Find<QComboBox>(e, "ComboBox6")->currentText(), Find<QLineEdit>(e, "Edit2")->text(),
                           Find<QLineEdit>(e, "Edit3")->text(), Find<QLineEdit>(e, "Edit4")->text()};
    };
    QStringList ids;
    OnEditor([&](TPSIEditor &e) {
        ids = header(e);
        Find<QPushButton>(e, "Button22")->click();
    });
    QVERIFY(!EditSDTItem("Modify", "Mux", "Service", descriptor, &tree, &array, 1, TableModeDeviceArray));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(ids, (QStringList{"42", "0", "0", "0"}));
    // Without this the second comparison could pass on the values left from the first opening.
    ids.clear();
    OnEditor([&](TPSIEditor &e) {
        ids = header(e);
        Find<QPushButton>(e, "Button22")->click();
    });
    QVERIFY(!EditSDTItem("Add", "Mux", "Descriptor", descriptor->parent, &tree, &array, 1, TableModeDeviceArray));
    QCOMPARE(ids, (QStringList{"42", "0", "0", "0"}));
}

// The descriptor pages' tabs are buttons of one width, at least 179, in
// several rows, every tab in sight; a click on one shows its page.
void SdtEditorTest::descriptorTabsAreButtonsInRows()
{
    psi::TPSIDocument doc;
    doc.setCount = 1;
    doc.sets[0].sdt = DocumentSection();
    AddToSection(doc.sets[0].sdt, Service(0x0101));
    psi::PsiTree tree;
    psi::DispPSIDocument(&doc, tree, QStringLiteral("SDT"));
    psi::PsiTreeNode *service = FindNode(tree.top, IsServiceNode);
    QVERIFY(service);
    std::set<int> rows;
    std::vector<int> widths;
    int shownPage = -1;
    bool tabBarShown = true;
    bool allInSight = true;
    OnEditor([&](TPSIEditor &e) {
        auto *pages = Find<QTabWidget>(e, "PageControl1");
        tabBarShown = pages->tabBar()->isVisible();
        auto *tabs = Find<QWidget>(e, "PageControl1Tabs");
        const QList<QToolButton *> buttons = tabs->findChildren<QToolButton *>();
        for (QToolButton *b : buttons) {
            // The set keeps each distinct vertical position once, so its size is the number of
            // button rows.
            rows.insert(b->y());
            widths.push_back(b->width());
            allInSight = allInSight && b->isVisible() && b->isEnabled() && tabs->rect().contains(b->geometry());
        }
        if (!buttons.isEmpty())
            buttons.at(7)->click();
        shownPage = pages->currentIndex();
        Find<QPushButton>(e, "Button22")->click();
    });
    QVERIFY(!EditSDTItem("Add", "QAM", "Descriptor", service, &tree, &doc, 0, TableModeDocument));
    QVERIFY(!tabBarShown);
    // Must come before the width checks: a failing QCOMPARE leaves the test, so front() is not
    // reached with an empty vector.
    QCOMPARE(widths.size(), std::size_t(10));
    QVERIFY(widths.front() >= 179);
    QCOMPARE(widths, std::vector<int>(10, widths.front()));
    QVERIFY(rows.size() >= 2);
    QVERIFY(allInSight);
    QCOMPARE(shownPage, 7);
}

// Every caption of the button-style tabs of the SDT and NIT sheets is whole:
// a tool button narrower than its caption cuts it at both ends.
void SdtEditorTest::tabCaptionsAreWhole()
{
    // Both sheets are built directly and not shown, so the widths compared are those set at
    // construction.
    SdtEditorPage sdt;
    NITItemPage nit;
    int tabs = 0;
    // The list type is spelled out because the two addresses have different pointer types and a
    // bare brace list could not be deduced.
    for (QWidget *sheet : std::initializer_list<QWidget *>{&sdt, &nit})
        for (QToolButton *tab : sheet->findChildren<QToolButton *>()) {
            // Other tool buttons on the sheets are passed over; the tab buttons sit in a container
            // whose name ends in Tabs, such as PageControl1Tabs.
            if (!tab->parentWidget()->objectName().endsWith(QLatin1String("Tabs")))
                continue;
            ++tabs;
            QVERIFY2(tab->sizeHint().width() <= tab->width(),
                     qPrintable(QStringLiteral("\"%1\": %2 wide, needs %3")
                                    .arg(tab->text())
                                    .arg(tab->width())
                                    .arg(tab->sizeHint().width())));
        }
    // Keeps the test from passing with nothing checked, should the container names change and the
    // loop skip every button.
    QVERIFY(tabs >= 10);
}

// Creates the application object the widgets need and runs the slots. The moc output is included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(SdtEditorTest)
#include "sdteditor_qtest.moc"
