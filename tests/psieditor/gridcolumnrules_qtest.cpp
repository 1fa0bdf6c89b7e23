// Every editable column of the item editor's entry grids, typed into through
// the grid's own cell editor: what stays in the editor and what the cell
// holds once the editor is left.

#include "psieditor/nitdescriptorpages.h"
#include "psieditor/pmtdescriptorpages.h"
#include "psieditor/sdtdescriptorpages.h"
#include "widgets/impstringgrid.h"

#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

using namespace psieditor;

namespace {

// Opens a descriptor page, empties one cell of a named grid and sends real key events to it, to
// see which characters the column lets through. One test types a whole string into the open cell
// editor and then leaves the cell, so the filter and the commit are both checked. The other sends
// a single key to the grid itself and looks at whether an editor opened with it. Both get their
// page from MakePage and their grid from ShownAtEmptyCell, which must succeed before any key is
// sent. The data rows name page, grid and column, so a new column needs only a new row.
enum class Page { SdtNVOD, SdtCAID, SdtMultilingual, NitMultilingual, NitServiceList, NitAnnouncement,
                  NitLogicalChannel, PmtDescriptors };

// The caller owns the page, and with it the grid found inside, so the pointer must be kept until
// the last check.
std::unique_ptr<QWidget> MakePage(Page page)
{
    switch (page) {
    case Page::SdtNVOD:
        return std::make_unique<SdtGridPage>(SdtGrid::NVOD);
    case Page::SdtCAID:
        return std::make_unique<SdtGridPage>(SdtGrid::CAID);
    case Page::SdtMultilingual:
        return std::make_unique<SdtGridPage>(SdtGrid::Multilingual);
    case Page::NitMultilingual:
        return std::make_unique<NITGridPage>(nit::NITGrid::MultilingualName);
    case Page::NitServiceList:
        return std::make_unique<NITGridPage>(nit::NITGrid::ServiceList);
    case Page::NitAnnouncement:
        return std::make_unique<NITAnnouncementPage>();
    case Page::NitLogicalChannel:
        return std::make_unique<NITGridPage>(nit::NITGrid::LogicalChannel);
    case Page::PmtDescriptors:
        return std::make_unique<PMTDescriptorPages>();
    }
    // Reached only for a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new page is left out.
    return nullptr;
}

// Shows the page and makes the grid's cell (col, 1) empty and current, with
// the focus on the grid; null when the page has no such grid.
TImpStringgrid *ShownAtEmptyCell(QWidget &owner, const QString &grid, int col)
{
    // The search goes by object name through all levels of children, so a grid deep inside the
    // page is found too, and renaming it breaks the rows that use it.
    auto *g = owner.findChild<TImpStringgrid *>(grid);
    owner.show();
    owner.activateWindow();
    // Key focus needs an active window, so the test waits for it here; a platform that never
    // activates the window gives null, just as a missing grid does.
    if (!g || !QTest::qWaitForWindowActive(&owner))
        return nullptr;
    // Emptied before it becomes current, so that nothing but the typed keys can end up in the
    // editor.
    g->SetCells(col, 1, QString());
    g->SetCurrentCell(col, 1);
    g->setFocus();
    return g;
}

} // namespace

// Lets Page be the type of a test data column. The macro must stand at global scope, after the
// enumeration and before the first column that uses it.
Q_DECLARE_METATYPE(Page)

class GridColumnRulesTest : public QObject {
    Q_OBJECT
private slots:
    void typedIntoTheCellEditor_data();
    void typedIntoTheCellEditor();
    void firstKeyTypedOnTheGrid_data();
    void firstKeyTypedOnTheGrid();
};

void GridColumnRulesTest::typedIntoTheCellEditor_data()
{
    // The column names must match the QFETCH names in the test, which looks them up at run time.
    QTest::addColumn<Page>("page");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    // SDT: ids as four hex digits; names any text.
    QTest::newRow("NVOD TS id") << Page::SdtNVOD << "NVODList" << 1 << "12x3g45" << "1234";
    // A character that is not taken is dropped and typing goes on: the dash and the colon vanish,
    // and a, b and c remain.
    QTest::newRow("NVOD network id") << Page::SdtNVOD << "NVODList" << 2 << "a-b:c" << "abc";
    // The length limit: four digits fill the cell, so the fifth key has no effect.
    QTest::newRow("NVOD service id") << Page::SdtNVOD << "NVODList" << 3 << "ffff1" << "ffff";
    // Both rules at once: z is dropped without using up a place, the next 0 is the fourth digit,
    // and the 1 no longer fits.
    QTest::newRow("CA system id") << Page::SdtCAID << "ImpStringgrid1" << 1 << "0b0z01" << "0b00";
    QTest::newRow("SDT service name") << Page::SdtMultilingual << "MulLanList" << 2 << "Any Name!" << "Any Name!";
    // NIT.
    QTest::newRow("NIT language") << Page::NitMultilingual << "MLNetworkName" << 1 << "e-n_g1" << "eng";
    QTest::newRow("NIT network name") << Page::NitMultilingual << "MLNetworkName" << 2 << "Net 1!" << "Net 1!";
    QTest::newRow("service id") << Page::NitServiceList << "ServiceList" << 1 << "1g2h3" << "123";
    QTest::newRow("service type") << Page::NitServiceList << "ServiceList" << 2 << "abc" << "";
    // A decimal column: the a is dropped here, although the hexadecimal columns take it.
    QTest::newRow("announcement ONID") << Page::NitAnnouncement << "CAIDList" << 3 << "12a3" << "123";
    QTest::newRow("announcement tag") << Page::NitAnnouncement << "CAIDList" << 6 << "x4" << "4";
    QTest::newRow("LCN service id") << Page::NitLogicalChannel << "LogicalChannel" << 1 << "0x1f2g3" << "01f2";
    // The 2 is refused and leaves the place free, so the 1 that follows is taken.
    QTest::newRow("LCN visible flag") << Page::NitLogicalChannel << "LogicalChannel" << 2 << "21" << "1";
    // Hexadecimal with three places: 3, f and f fill them, g is dropped on the way, and the last 1
    // is too much.
    QTest::newRow("LCN number") << Page::NitLogicalChannel << "LogicalChannel" << 3 << "3fgf1" << "3ff";
    // PMT.
    QTest::newRow("VBI line") << Page::PmtDescriptors << "VBIDataList" << 3 << "1a23" << "12";
    // Letters only and three at most: the dots are dropped, and the x comes too late.
    QTest::newRow("teletext language") << Page::PmtDescriptors << "TeleTextList" << 1 << "e.n.g.x" << "eng";
    QTest::newRow("subtitling page id") << Page::PmtDescriptors << "SubList" << 3 << "12g345" << "1234";
}

void GridColumnRulesTest::typedIntoTheCellEditor()
{
    QFETCH(Page, page);
    QFETCH(QString, grid);
    QFETCH(int, col);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    const std::unique_ptr<QWidget> owner = MakePage(page);
    TImpStringgrid *g = ShownAtEmptyCell(*owner, grid, col);
    QVERIFY(g);
    g->ShowEditor();
    QLineEdit *editor = g->InplaceEditor();
    QVERIFY(editor);
    editor->clear();
    // Sent key by key, so the column's rule is applied to each character as it would be for a
    // user.
    QTest::keyClicks(editor, typed);
    QCOMPARE(editor->text(), kept);
    QTest::keyClick(editor, Qt::Key_Tab); // leaves the cell, which commits it
    // Checked a second time in the grid, since the text could still be changed or lost on its way
    // from the editor to the cell.
    QCOMPARE(g->Cells(col, 1), kept);
}

// A key typed on the grid opens the cell editor with that key, when the
// column takes it.
void GridColumnRulesTest::firstKeyTypedOnTheGrid_data()
{
    QTest::addColumn<Page>("page");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("opened"); // the editor's text; empty: no editor
    QTest::newRow("NIT network name") << Page::NitMultilingual << "MLNetworkName" << 2 << "N" << "N";
    QTest::newRow("NVOD hex digit") << Page::SdtNVOD << "NVODList" << 1 << "a" << "a";
    // The same column as in the row before, but g is no hexadecimal digit, so the key must not
    // open the editor.
    QTest::newRow("NVOD letter") << Page::SdtNVOD << "NVODList" << 1 << "g" << "";
    QTest::newRow("service type") << Page::NitServiceList << "ServiceList" << 2 << "a" << "";
}

void GridColumnRulesTest::firstKeyTypedOnTheGrid()
{
    QFETCH(Page, page);
    QFETCH(QString, grid);
    QFETCH(int, col);
    QFETCH(QString, key);
    QFETCH(QString, opened);
    const std::unique_ptr<QWidget> owner = MakePage(page);
    TImpStringgrid *g = ShownAtEmptyCell(*owner, grid, col);
    QVERIFY(g);
    // Goes to the grid, not to an editor, and ShowEditor is not called beforehand: opening is what
    // is tested. The key must have at least one character, and it must exist in Latin-1.
    QTest::keyClick(g, key.at(0).toLatin1());
    QLineEdit *editor = g->InplaceEditor();
    // No editor reads as empty text, which is how the rows with a refused key express it.
    QCOMPARE(editor ? editor->text() : QString(), opened);
}

// Supplies main() with the application object the widgets need. The moc file is included after it
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(GridColumnRulesTest)
#include "gridcolumnrules_qtest.moc"
