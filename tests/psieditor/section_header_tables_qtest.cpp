// Section header edits and added sections in the PSI document and the
// SDT-other set: a section whose table_id or table id extension the operator
// changes leaves one table and joins another, an added section may join an
// existing table; afterwards every table the block would send must be whole
// as a receiver assembles it (tests/psi/support/tableassembler, apart from
// psi/).

#include "core/messages/mainmessages.h"
#include "psi/editordefaults.h"
#include "psi/psidocument.h"
#include "psi/psidocumentdisplay.h"
#include "psi/sdtotherset.h"
#include "psi/tabletree.h"
#include "psieditor/itemeditor.h"
#include "psieditor/nititemeditor.h"
#include "psieditor/sdtitemeditor.h"
#include "tests/psi/support/tableassembler.h"
#include "tests/psieditor/support/headersheets.h"
#include "tests/psieditor/support/modaltest.h"
#include "tests/psieditor/support/recordingsink.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <utility>

using namespace psieditor;
using namespace psieditortest;

namespace {

// Pairs such as 0/1 are section_number/last_section_number. The Doc values fill a TPSIDocument,
// the Set values a TSDTOtherSet; IsSetFixture tells them apart, so a new Set value has to be added
// there too.
enum class Fixture {
    DocTwoNitSections,   // NIT actual, network 1: sets 0 and 1 (0/1, 1/1)
    DocTwoSdtSections,   // SDT 0x42 ts 0x10 onid 0x20: sets 0 and 1 (0/1, 1/1)
    DocSdtInSetOne,      // that SDT in set 1 only (0/0), set 0 empty
    DocSdtInSetZero,     // that SDT in set 0 only (0/0), set 1 empty
    SetTwoSdtSections,   // SDT-other 0x46 ts 0x10 onid 0x20: sections 0/1, 1/1
    SetOneSdtSection,    // SDT-other: that table's section 0/0 alone
};

// Bytes 6 and 7 are section_number and last_section_number. They are written after
// InitSectionHeader so that the fixture's numbering is what stands in the header.
psi::TNITSection Nit(uint16_t network, int number, int last)
{
    psi::TNITSection s;
    psi::InitSectionHeader(s, number, 0, network, 0x40);
    s.header.bytes[6] = uint8_t(number);
    s.header.bytes[7] = uint8_t(last);
    return s;
}

// Every SDT made here has transport_stream_id 0x0010 and original_network_id 0x0020, so two of
// them with the same table_id belong to one table until an edit changes a field.
psi::TSDTSection Sdt(uint8_t tableId, int number, int last)
{
    psi::TSDTSection s;
    psi::InitSectionHeader(s, 0x0010, 0, 0x0020, tableId);
    s.header.bytes[6] = uint8_t(number);
    s.header.bytes[7] = uint8_t(last);
    return s;
}

// Both sets count as present even where only one holds a section. A Set fixture takes the default
// branch and yields a document with no sections, which the test builds but does not use.
psi::TPSIDocument Document(Fixture f)
{
    psi::TPSIDocument doc;
    doc.setCount = 2;
    switch (f) {
    case Fixture::DocTwoNitSections:
        doc.sets[0].nit = Nit(0x0001, 0, 1);
        doc.sets[1].nit = Nit(0x0001, 1, 1);
        break;
    case Fixture::DocTwoSdtSections:
        doc.sets[0].sdt = Sdt(0x42, 0, 1);
        doc.sets[1].sdt = Sdt(0x42, 1, 1);
        break;
    case Fixture::DocSdtInSetOne: doc.sets[1].sdt = Sdt(0x42, 0, 0); break;
    case Fixture::DocSdtInSetZero: doc.sets[0].sdt = Sdt(0x42, 0, 0); break;
    default: break;
    }
    return doc;
}

// The last number follows from the count: two sections give 0/1 and 1/1, one gives 0/0. Document
// fixtures also get a one-section set, which their rows ignore.
psi::TSDTOtherSet OtherSet(Fixture f)
{
    psi::TSDTOtherSet set;
    set.sectionCount = f == Fixture::SetTwoSdtSections ? 2 : 1;
    set.sections[0] = Sdt(0x46, 0, set.sectionCount - 1);
    if (set.sectionCount == 2)
        set.sections[1] = Sdt(0x46, 1, 1);
    return set;
}

bool IsSetFixture(Fixture f) { return f == Fixture::SetTwoSdtSections || f == Fixture::SetOneSdtSection; }

// Depth-first search that tests a node before its children and returns the first match, or
// nullptr. The result points into the tree, so the tree must outlive it and keep that node.
psi::PsiTreeNode *FindIn(psi::PsiTreeNode &n, const std::function<bool(const psi::PsiTreeNode &)> &is)
{
    if (is(n))
        return &n;
    for (auto &c : n.children)
        if (psi::PsiTreeNode *found = FindIn(*c, is))
            return found;
    return nullptr;
}

// The section node of set (or set section) `index`; the tree's root for an Add.
psi::PsiTreeNode *NodeFor(psi::PsiTree &tree, Sheet sheet, const QString &operation, int index)
{
    // An added section has no node yet, so index plays no part here.
    if (operation == QLatin1String("Add"))
        return tree.top.firstChild();
    const auto image = sheet == Sheet::NIT ? psi::PsiImage::NITSection : psi::PsiImage::SDTSection;
    // A section node hangs under a parent with the same image. Requiring that parent keeps the
    // search from stopping at the outer node, and the section reference then picks the wanted
    // index.
    return FindIn(tree.top, [&](const psi::PsiTreeNode &n) {
        return n.image == image && n.ref.target == psi::DataRef::Target::Section && n.ref.section == index
            && n.parent && n.parent->image == image;
    });
}

void Apply(TPSIEditor &e, Sheet sheet, const QList<Setting> &settings)
{
    SetAndPressOk(e, sheet, settings);
}

// Text for a failed check: one fault per line, then the numbering the assembler saw.
std::string Faults(const psitest::AssembledBlock &b)
{
    std::string s;
    for (const std::string &f : b.faults)
        s += f + "\n";
    return s + b.numbering();
}

} // namespace

// QTest columns and QFETCH carry values through QVariant, which needs both enums known as
// metatypes.
Q_DECLARE_METATYPE(Fixture)
Q_DECLARE_METATYPE(Sheet)

class SectionHeaderTablesTest : public QObject {
    Q_OBJECT
    RecordingSink sink;

private slots:
    // QTest runs init and cleanup around each data row, so the global sink pointer is set only
    // while a row runs.
    void init() { SetMainWindowSink(&sink); }
    void cleanup() { SetMainWindowSink(nullptr); }

    // The tables column is the number of distinct tables expected in the sent block: 2 where a
    // Modify splits a pair, 1 where an Add extends a table.
    void everyTableWholeAfterTheEdit_data()
    {
        QTest::addColumn<Fixture>("fixture");
        QTest::addColumn<Sheet>("sheet");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<Setting>>("settings");
        QTest::addColumn<int>("tables");
        const auto row = [](const char *name, Fixture f, Sheet sheet, const char *op, int index,
                            QList<Setting> settings, int tables) {
            QTest::newRow(name) << f << sheet << QString::fromLatin1(op) << index << settings << tables;
        };
        const QString network = QStringLiteral("NetworkID");
        const QString nitTableId = QStringLiteral("ComboBox1");
        const QString ts = QStringLiteral("Edit2");
        const QString onid = QStringLiteral("Edit3");
        const QString sdtTableId = QStringLiteral("ComboBox6");
        // Network 1 loses section 0/1 and keeps the one numbered 1/1. To be whole, both the
        // remaining table and the new one for network 2 must end up as 0/0.
        row("NIT network_id, section 0 of 2", Fixture::DocTwoNitSections, Sheet::NIT, "Modify", 0,
            {{network, "0002"}}, 2);
        row("NIT network_id, section 1 of 2", Fixture::DocTwoNitSections, Sheet::NIT, "Modify", 1,
            {{network, "0002"}}, 2);
        // The network_id stays 1 here; the changed table_id alone has to separate the sections.
        row("NIT table_id, section 0 of 2", Fixture::DocTwoNitSections, Sheet::NIT, "Modify", 0, {{nitTableId, "1"}},
            2);
        row("SDT transport_stream_id, section 0 of 2", Fixture::DocTwoSdtSections, Sheet::SDT, "Modify", 0,
            {{ts, "0011"}}, 2);
        // The transport_stream_id stays 0x0010, yet two tables are expected, so
        // original_network_id counts towards a table's identity.
        row("SDT original_network_id, section 1 of 2", Fixture::DocTwoSdtSections, Sheet::SDT, "Modify", 1,
            {{onid, "0021"}}, 2);
        // All three identifying fields repeat those of the stored SDT, so the two sections must be
        // numbered as one table, 0/1 and 1/1. This row and the next differ in which set is already
        // occupied.
        row("SDT Add Section joins the table after it", Fixture::DocSdtInSetOne, Sheet::SDT, "Add", 0,
            {{sdtTableId, "0"}, {ts, "0010"}, {onid, "0020"}}, 1);
        row("SDT Add Section joins the table before it", Fixture::DocSdtInSetZero, Sheet::SDT, "Add", 0,
            {{sdtTableId, "0"}, {ts, "0010"}, {onid, "0020"}}, 1);
        row("SDT-other transport_stream_id, section 0 of 2", Fixture::SetTwoSdtSections, Sheet::SDT, "Modify", 0,
            {{ts, "0011"}}, 2);
        row("SDT-other original_network_id, section 1 of 2", Fixture::SetTwoSdtSections, Sheet::SDT, "Modify", 1,
            {{onid, "0021"}}, 2);
        // No table_id is set, so joining the stored 0x46 table relies on what the sheet offers by
        // itself.
        row("SDT-other Add Section joins the table", Fixture::SetOneSdtSection, Sheet::SDT, "Add", 0,
            {{ts, "0010"}, {onid, "0020"}}, 1);
    }
    // Runs one row end to end: build the data, display it as a tree, edit through the real sheet,
    // build the sections to send and reassemble them. Checking the sent bytes rather than the
    // stored headers covers the numbering a receiver would get.
    void everyTableWholeAfterTheEdit()
    {
        QFETCH(Fixture, fixture);
        QFETCH(Sheet, sheet);
        QFETCH(QString, operation);
        QFETCH(int, index);
        QFETCH(QList<Setting>, settings);
        QFETCH(int, tables);

        const bool set = IsSetFixture(fixture);
        psi::TPSIDocument doc = Document(fixture);
        psi::TSDTOtherSet other = OtherSet(fixture);
        psi::PsiTree tree;
        if (set)
            psi::DisplaySDTTree(&other, tree, 0);
        else
            psi::DispPSIDocument(&doc, tree, QStringLiteral("All"));
        // Stop here if the node is missing, since the edit functions below are handed this
        // pointer.
        psi::PsiTreeNode *node = NodeFor(tree, sheet, operation, index);
        QVERIFY(node);

        BoxCloser boxes;
        // The handler has to be in place before the edit call, because the sheet is filled in and
        // confirmed while that call is still running.
        OnModal<TPSIEditor>([&](TPSIEditor &e) { Apply(e, sheet, settings); });
        const QString kind = QStringLiteral("Section");
        bool edited = false;
        // The mode must match the object passed: TableModeSDTOther goes with &other,
        // TableModeDocument with &doc.
        if (sheet == Sheet::NIT)
            edited = EditNITItem(operation, QStringLiteral("QAM"), kind, node, &tree, &doc, nullptr, 0,
                                 TableModeDocument);
        else if (set)
            edited = EditSDTItem(operation, QStringLiteral("MuxScr"), kind, node, &tree, &other, 0, TableModeSDTOther);
        else
            edited = EditSDTItem(operation, QStringLiteral("QAM"), kind, node, &tree, &doc, 0, TableModeDocument);
        // On failure the texts of the message boxes that were closed are printed, as they may tell
        // why the edit was refused.
        QVERIFY2(edited, qPrintable(boxes.texts.join(QLatin1Char('\n'))));

        QByteArray sent;
        QVERIFY(set ? psi::BuildSDTOtherSections(other, sent) : psi::BuildPSIDocumentSections(doc, sent));
        const psitest::AssembledBlock block = psitest::AssembleSent(sent);
        // Faults are checked before the count so that a broken table is reported with its details
        // and not just as a wrong number.
        QVERIFY2(block.faults.empty(), Faults(block).c_str());
        // Wholeness alone is not enough for a Modify: if the edit changed nothing, 0/1 and 1/1
        // would still form one whole table, and only the expected 2 shows it.
        QCOMPARE(int(block.tables.size()), tables);
    }
};

// QTEST_MAIN supplies main() and the application object that widgets need. The .moc include is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(SectionHeaderTablesTest)
#include "section_header_tables_qtest.moc"
