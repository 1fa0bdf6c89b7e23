/*
 * Tests the mosaic page and its cell dialog: marking and joining cells, resizing the grid, and
 * turning the layout into a descriptor and back. A cell is edited by a blocking call to editCell,
 * so each test first queues a step with OnDialog that fills in the fields and presses a button
 * once the dialog is up. Results are read from the grid's texts, from the layout model and from
 * the encoded bytes. Messages of the main window go to a recording sink.
 */
#include "psieditor/mosaicdialog.h"

#include "core/messages/mainmessages.h"
#include "psi/psimessages.h"
#include "tests/psieditor/support/modaltest.h"
#include "tests/psieditor/support/recordingsink.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>
#include <vector>

using namespace psieditor;
using namespace psieditortest;

namespace {

// Runs `step` on the cell dialog once it is shown.
void OnDialog(std::function<void(TfrmEditMosaic &)> step) { OnModal(std::move(step)); }

// Cells are numbered row by row, so in a grid of 6 columns index 7 is row 1, column 1. A position
// without an item gives an empty text.
QString CellText(SdtMosaicPage &page, int index)
{
    const int cols = page.layoutModel().cols();
    QTableWidgetItem *item = page.grid()->item(index / cols, index % cols);
    return item ? item->text() : QString();
}

} // namespace

class MosaicDialogTest : public QObject {
    Q_OBJECT
private slots:
    void init() { SetMainWindowSink(&sink); }
    void cleanup() { SetMainWindowSink(nullptr); }

    void newPageShowsDefaultGrid();
    void joinMarkedCellsAndEncode();
    void ctrlClickTogglesMark();
    void refusedIdResetsField();
    void cancelWritesNothing();
    void resizeKeepsCells();
    void disconnectedCellIsFlagged();
    void storedDescriptorOpensJoined();
    void dialogKeysPassTheFieldFilters_data();
    void dialogKeysPassTheFieldFilters();

private:
    RecordingSink sink;
    // Swallows the psi library's own messages for as long as the test object lives.
    psi::ScopedMessageSink psiSink{[](const psi::Message &) {}};
};

void MosaicDialogTest::newPageShowsDefaultGrid()
{
    SdtMosaicPage page;
    page.pageShown();
    QCOMPARE(page.grid()->rowCount(), 6);
    QCOMPARE(page.grid()->columnCount(), 6);
    QCOMPARE(CellText(page, 0), QStringLiteral("00"));
    // Ids are shown in hex: the last of 36 cells is number 35, shown as "23".
    QCOMPARE(CellText(page, 35), QStringLiteral("23"));
    QCOMPARE(page.grid()->horizontalHeaderItem(0)->text(), QStringLiteral("1"));
    psi::TDescriptorSlot d;
    // An empty verdict means that encoding succeeded.
    QVERIFY(!page.encode(d));
    QCOMPARE(d.tag, 0x51);
    QCOMPARE(d.length, 1);
    // Each half of the byte holds a count less one, so 6 by 6 gives 0x55. Cells left at their
    // defaults are not written, hence the length of 1.
    QCOMPARE(d.data[0], 0x55);
}

void MosaicDialogTest::joinMarkedCellsAndEncode()
{
    SdtMosaicPage page;
    page.pageShown();
    // With 6 columns, cell 6 lies directly below cell 0, so the three cells form one connected L
    // shape.
    for (int i : {0, 1, 6})
        page.markByClick(i, Qt::ControlModifier);
    OnDialog([](TfrmEditMosaic &dlg) {
        Find<QCheckBox>(dlg, "CheckBox1")->setChecked(true);
        Find<QLineEdit>(dlg, "Edit1")->setText(QStringLiteral("03"));
        Find<QComboBox>(dlg, "ComboBox1")->setCurrentIndex(1);
        Find<QComboBox>(dlg, "ComboBox2")->setCurrentIndex(2);
        // The choice in ComboBox2 decides which id fields are open: index 2 enables Edit3 and
        // leaves Edit2 closed.
        QVERIFY(Find<QLineEdit>(dlg, "Edit3")->isEnabled());
        QVERIFY(!Find<QLineEdit>(dlg, "Edit2")->isEnabled());
        Find<QLineEdit>(dlg, "Edit3")->setText(QStringLiteral("0001"));
        Find<QLineEdit>(dlg, "Edit4")->setText(QStringLiteral("0002"));
        Find<QLineEdit>(dlg, "Edit5")->setText(QStringLiteral("0003"));
        Find<QPushButton>(dlg, "BitBtn2")->click();
    });
    QVERIFY(page.editCell(0));
    for (int i : {0, 1, 6})
        QCOMPARE(CellText(page, i), QStringLiteral("03"));
    QCOMPARE(CellText(page, 2), QStringLiteral("02"));

    psi::TDescriptorSlot d;
    QVERIFY(!page.encode(d));
    QCOMPARE(d.length, 14);
    // After the grid byte comes 0x0C, the id 3 shifted left by two, then the presentation choice
    // 1, a count of 3 and the cells 0, 1 and 6. The 2 is the linkage choice, followed by the three
    // ids from Edit3 to Edit5 in two bytes each: 14 bytes in all.
    const std::vector<int> expected{0x55, 0x0C, 0x01, 0x03, 0x00, 0x01, 0x06, 0x02, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03};
    for (std::size_t i = 0; i < expected.size(); ++i)
        QCOMPARE(int(d.data[i]), expected[i]);

    // A new id on one member moves the whole logical cell.
    OnDialog([](TfrmEditMosaic &dlg) {
        QCOMPARE(Find<QLineEdit>(dlg, "Edit1")->text(), QStringLiteral("03"));
        Find<QLineEdit>(dlg, "Edit1")->setText(QStringLiteral("05"));
        Find<QPushButton>(dlg, "BitBtn2")->click();
    });
    // Opened from cell 6 with no new marks, the dialog still shows the shared id "03", and the new
    // id has to reach cells 0 and 1 as well.
    QVERIFY(page.editCell(6));
    for (int i : {0, 1, 6})
        QCOMPARE(CellText(page, i), QStringLiteral("05"));
    QCOMPARE(CellText(page, 7), QStringLiteral("07"));
}

void MosaicDialogTest::ctrlClickTogglesMark()
{
    SdtMosaicPage page;
    page.resize(400, 400);
    // The page has to be shown for the grid to be laid out, since the click position comes from
    // the cell's rectangle.
    page.show();
    page.pageShown();
    QTest::mouseClick(page.grid()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      page.grid()->visualRect(page.grid()->model()->index(0, 2)).center());
    QCOMPARE(mosaic::Marked(page.layoutModel().cells[2]), 1);
    // The second toggle calls the handler directly. Taking the mark away must not leave the cell
    // in use.
    page.markByClick(2, Qt::ControlModifier);
    QCOMPARE(mosaic::Marked(page.layoutModel().cells[2]), 0);
    QCOMPARE(mosaic::InUse(page.layoutModel().cells[2]), 0);
}

void MosaicDialogTest::refusedIdResetsField()
{
    SdtMosaicPage page;
    page.pageShown();
    // Set up before the dialog opens, because the refusal raises a message box that has to be
    // closed for the step to go on.
    BoxCloser boxes;
    bool stayedOpen = false;
    QString idAfter;
    OnDialog(
        [&](TfrmEditMosaic &dlg) {
            // The field is read as hex, so "20" is 32, one above the highest id 0x1f.
            Find<QLineEdit>(dlg, "Edit1")->setText(QStringLiteral("20"));
            Find<QPushButton>(dlg, "BitBtn2")->click();
            stayedOpen = dlg.isVisible();
            idAfter = Find<QLineEdit>(dlg, "Edit1")->text();
            // The refused dialog is still open, and editCell returns only when it closes, so the
            // step ends by cancelling it.
            Find<QPushButton>(dlg, "BitBtn5")->click();
        });
    QVERIFY(!page.editCell(4));
    QVERIFY(stayedOpen);
    QCOMPARE(idAfter, QStringLiteral("1"));
    QVERIFY(boxes.texts.contains(QStringLiteral("LogicCell ID Exceed ValueRange:0~0x1f!")));
    QCOMPARE(mosaic::LogicalCellId(page.layoutModel().cells[4]), 4);
}

void MosaicDialogTest::cancelWritesNothing()
{
    SdtMosaicPage page;
    page.pageShown();
    // A copy of the cells, so the byte-wise comparison below covers every field and not only the
    // id.
    const auto before = page.layoutModel().cells;
    OnDialog([](TfrmEditMosaic &dlg) {
        Find<QCheckBox>(dlg, "CheckBox1")->setChecked(true);
        Find<QLineEdit>(dlg, "Edit1")->setText(QStringLiteral("11"));
        Find<QPushButton>(dlg, "BitBtn5")->click();
    });
    QVERIFY(!page.editCell(3));
    QCOMPARE(std::memcmp(before.data(), page.layoutModel().cells.data(), before.size() * sizeof(psi::TMosaicCell)), 0);
}

void MosaicDialogTest::resizeKeepsCells()
{
    SdtMosaicPage page;
    page.pageShown();
    auto *rows = Find<QComboBox>(page, "ComboBox3");
    auto *cols = Find<QComboBox>(page, "ComboBox4");
    // The combo index is the count less one: index 3 gives 4 rows, and 4 times 6 columns leaves 24
    // cells.
    rows->setCurrentIndex(3);
    QCOMPARE(page.grid()->rowCount(), 4);
    QCOMPARE(page.layoutModel().cells.size(), std::size_t(24));
    rows->setCurrentIndex(5);
    // Cell 30 was dropped by the smaller grid and comes back with its default id, 30 in hex.
    QCOMPARE(CellText(page, 30), QStringLiteral("1E"));
    cols->setCurrentIndex(3);
    QCOMPARE(page.grid()->columnCount(), 4);
    QCOMPARE(CellText(page, 4), QStringLiteral("04")); // row 2, column 1 renumbered
    psi::TDescriptorSlot d;
    QVERIFY(!page.encode(d));
    // Columns are in the high half and rows in the low half: 4 columns and 6 rows give 0x35.
    QCOMPARE(d.data[0], 0x35);
}

void MosaicDialogTest::disconnectedCellIsFlagged()
{
    psi::TDescriptorSlot stored;
    stored.tag = 0x51;
    // Logical cell 3 is made of cells 0 and 2, which are in the same row with cell 1 between them
    // and so do not touch.
    const std::vector<int> bytes{0x55, 0x0C, 0x00, 0x02, 0x00, 0x02, 0x00};
    stored.length = static_cast<uint8_t>(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        stored.data[i] = static_cast<uint8_t>(bytes[i]);
    SdtMosaicPage page;
    // Opening accepts the split cell, so that it can be shown and corrected; only encoding refuses
    // it and names cell 2 as the bad one.
    QVERIFY(page.fill(stored));
    psi::TDescriptorSlot d;
    QVERIFY(page.encode(d).has_value());
    QCOMPARE(page.badCell(), 2);
    QVERIFY(!sink.boxes.empty());
}

void MosaicDialogTest::storedDescriptorOpensJoined()
{
    psi::TDescriptorSlot stored;
    stored.tag = 0x51;
    // 0x10 is id 4 shifted left by two. It covers two cells, 0 and 7, so both show "04" while cell
    // 1 between them keeps its own id.
    const std::vector<int> bytes{0x55, 0x10, 0x01, 0x02, 0x00, 0x07, 0x00};
    stored.length = static_cast<uint8_t>(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        stored.data[i] = static_cast<uint8_t>(bytes[i]);
    SdtMosaicPage page;
    QVERIFY(page.fill(stored));
    page.pageShown();
    QCOMPARE(CellText(page, 0), QStringLiteral("04"));
    QCOMPARE(CellText(page, 7), QStringLiteral("04"));
    QCOMPARE(CellText(page, 1), QStringLiteral("01"));

    // Byte 5 is the second cell number, 7 until now. The highest valid number is 35.
    stored.data[5] = 40; // outside the 6 x 6 grid
    SdtMosaicPage refused;
    // init does not empty the sink in this class, so a test that counts boxes has to do it first.
    sink.boxes.clear();
    QVERIFY(!refused.fill(stored));
    QCOMPARE(sink.boxes.size(), std::size_t(1));
    QCOMPARE(sink.boxes[0].Text, QStringLiteral("ErrorInSettingParam"));
}

void MosaicDialogTest::dialogKeysPassTheFieldFilters_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("Escape in the hex id") << "Edit1" << int(Qt::Key_Escape) << false;
    QTest::newRow("Escape in a hex id of the linkage") << "Edit3" << int(Qt::Key_Escape) << false;
    QTest::newRow("Return in the hex id") << "Edit1" << int(Qt::Key_Return) << true;
}

// A field's key filter takes only its digits; Return and Escape still close
// the dialog as OK and Cancel.
void MosaicDialogTest::dialogKeysPassTheFieldFilters()
{
    QFETCH(QString, field);
    QFETCH(int, key);
    QFETCH(bool, accepted);
    // The dialog works on this cell through a pointer, so the cell is declared first and outlives
    // it.
    psi::TMosaicCell cell{};
    TfrmEditMosaic dlg(&cell);
    dlg.show();
    dlg.activateWindow();
    // Keys reach the field only in an active window, where setFocus takes effect.
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    auto *edit = dlg.findChild<QLineEdit *>(field);
    QVERIFY(edit);
    // A linkage field can be disabled while no linkage is chosen, and a disabled field takes no
    // keys.
    edit->setEnabled(true);
    edit->setFocus();
    edit->clear();
    // The filter drops "g", which is no hex digit, and keeps "1". That leaves a valid id, so
    // Return can close the dialog as accepted.
    QTest::keyClicks(edit, QStringLiteral("1g"));
    QCOMPARE(edit->text(), QStringLiteral("1"));
    QTest::keyClick(edit, Qt::Key(key));
    QTRY_VERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result() != QDialog::Rejected, accepted);
}

QTEST_MAIN(MosaicDialogTest)
#include "mosaicdialog_qtest.moc"
