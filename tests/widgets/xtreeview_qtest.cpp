/*
 * Drives a check-box tree widget with real mouse and key events and with pixel grabs, on a small
 * fixture of two top-level nodes, the first with two children. Qt Test calls init before each test
 * function and each data row, and cleanup after it, so no state index, signal connection or
 * replaced image set carries over. Clicks go to the viewport at points worked out from
 * StateIconRect, and the results are read back through the state accessors, signal spies or
 * grabbed images.
 */
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include "widgets/treeimages.h"
#include "widgets/xtreeview.h"

using namespace widgets;

class XTreeViewTest : public QObject {
  Q_OBJECT

  TXTreeView* tree = nullptr;
  QTreeWidgetItem* root = nullptr;   // absolute 0, collapsed
  QTreeWidgetItem* child0 = nullptr; // absolute 1
  QTreeWidgetItem* child1 = nullptr; // absolute 2
  QTreeWidgetItem* other = nullptr;  // absolute 3

  QPoint BoxCentre(QTreeWidgetItem* item) const { return tree->StateIconRect(item).center(); }
  // Returns a point 12 pixels right of the box, at mid-row, in the viewport coordinates that
  // visualItemRect uses. The item needs a box and a visible row: a child of the collapsed root has
  // an empty visualItemRect.
  QPoint LabelPoint(QTreeWidgetItem* item) const {
    const QRect r = tree->visualItemRect(item);
    return QPoint(tree->StateIconRect(item).right() + 12, r.center().y());
  }

 private slots:
  void init() {
    tree = new TXTreeView;
    root = new QTreeWidgetItem(tree, {"program 1"});
    child0 = new QTreeWidgetItem(root, {"video"});
    child1 = new QTreeWidgetItem(root, {"audio"});
    other = new QTreeWidgetItem(tree, {"program 2"});
    // Index 1 is the unchecked state, so each node starts with a box; a test that needs another
    // state sets it itself.
    for (auto* item : {root, child0, child1, other}) TXTreeView::SetStateIndex(item, 1);
    tree->resize(300, 200);
    tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(tree));
  }
  void cleanup() {
    // The tree owns its items, so this frees them too; the four item pointers dangle until the
    // next init assigns them.
    delete tree;
    tree = nullptr;
  }

  void clickCycling_data() {
    QTest::addColumn<bool>("threeState");
    QTest::addColumn<int>("startIndex");
    QTest::addColumn<QList<int>>("afterEachClick");
    // Each list holds the state index expected after successive clicks: from 1 in two-state mode,
    // the clicks give 2, 1, 2.
    QTest::newRow("two-state") << false << 1 << QList<int>{2, 1, 2};
    QTest::newRow("three-state") << true << 1 << QList<int>{2, 3, 1, 2};
    // A grayed node (3) goes to 1 in both modes; three-state mode differs in what follows 2, which
    // is 3 instead of 1.
    QTest::newRow("grayed, two-state") << false << 3 << QList<int>{1, 2};
    QTest::newRow("grayed, three-state") << true << 3 << QList<int>{1, 2, 3};
  }
  void clickCycling() {
    QFETCH(bool, threeState);
    QFETCH(int, startIndex);
    QFETCH(QList<int>, afterEachClick);
    tree->SetThreeState(threeState);
    TXTreeView::SetStateIndex(other, startIndex);
    QSignalSpy spy(tree, &TXTreeView::OnStateClick);
    for (int expected : afterEachClick) {
      QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, BoxCentre(other));
      // Comparing the index first matters: each expected value differs from the one before, so a
      // click without effect fails here and returns before spy.last() reads an empty list.
      QCOMPARE(TXTreeView::StateIndex(other), expected);
      QCOMPARE(spy.last().at(0).value<TCheckState>(), TCheckState(expected));
    }
    QCOMPARE(spy.count(), afterEachClick.size());
  }

  void stateClickComesBeforeTheClick() {
    QStringList order;
    // Both handlers append to one list, so its order is the order in which the signals were
    // emitted.
    connect(tree, &TXTreeView::OnStateClick, this, [&](TCheckState s) {
      order << QString("state %1").arg(int(s));
    });
    connect(tree, &QTreeWidget::itemClicked, this, [&] { order << "click"; });
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, BoxCentre(other));
    QCOMPARE(order, (QStringList{"state 2", "click"}));
  }

  void labelClickAndKeysChangeNothing() {
    QSignalSpy spy(tree, &TXTreeView::OnStateClick);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, LabelPoint(other));
    QCOMPARE(tree->currentItem(), other);  // the click itself did select
    tree->setFocus();
    // The key goes to the viewport and to the tree itself, so neither route may toggle the node
    // that the click made current.
    QTest::keyClick(tree->viewport(), Qt::Key_Space);
    QTest::keyClick(tree, Qt::Key_Space);
    QTest::keyClick(tree, Qt::Key_Select);
    QCOMPARE(TXTreeView::StateIndex(other), 1);
    QCOMPARE(spy.count(), 0);
  }

  void nodeWithoutBox() {
    TXTreeView::SetStateIndex(other, -1);
    QVERIFY(tree->StateIconRect(other).isEmpty());
    QSignalSpy spy(tree, &TXTreeView::OnStateClick);
    const QRect r = tree->visualItemRect(other);
    // BoxCentre can't be used with an empty rectangle, so the click lands 4 pixels in from the
    // row's left edge instead.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.left() + 4, r.center().y()));
    QCOMPARE(TXTreeView::StateIndex(other), -1);
    QCOMPARE(spy.count(), 0);
  }

  void absoluteIndexCountsCollapsedNodes() {
    QVERIFY(!root->isExpanded());
    // Index 2 is reached by counting root 0, video 1, audio 2; counting visible rows alone would
    // give two nodes and miss it.
    tree->SetCheckState(2, csChecked);
    QCOMPARE(TXTreeView::StateIndex(child1), 2);
    tree->SetCheckState(0, csNone);
    QCOMPARE(TXTreeView::StateIndex(root), -1);
    QCOMPARE(tree->CheckState(0), csNone);
    QCOMPARE(tree->CheckState(3), csUnchecked);
    // Stored indexes 0 and -1 both read back as csNone, as do positions outside the tree.
    TXTreeView::SetStateIndex(other, 0);
    QCOMPARE(tree->CheckState(3), csNone);
    QCOMPARE(tree->CheckState(4), csNone);
    QCOMPARE(tree->CheckState(-1), csNone);
    tree->SetCheckState(4, csChecked);  // past the last node: ignored
    tree->SetCheckState(-1, csChecked);
    QCOMPARE(tree->AbsoluteIndex(other), 3);
  }

  void checkBoxesOffHidesWithoutChangingStates() {
    TXTreeView::SetStateIndex(other, 2);
    tree->SetCheckBoxes(false);
    QVERIFY(tree->StateIconRect(other).isEmpty());
    // The state must survive while the boxes are hidden, so that turning them on again shows the
    // same checks.
    QCOMPARE(tree->CheckState(3), csChecked);
    tree->SetCheckBoxes(true);
    QVERIFY(!tree->StateIconRect(other).isEmpty());
  }

  void drawsTheStateImages() {
    TXTreeView::SetStateIndex(other, 2);
    QTest::qWait(20);
    const QRect box = tree->StateIconRect(other);
    const QImage shot = tree->viewport()->grab(box).toImage();
    // The state index is also the position in StateImageList. Both sides are converted to RGB32
    // because images in different formats don't compare equal.
    QCOMPARE(shot.copy(0, 0, 16, 16).convertToFormat(QImage::Format_RGB32),
             tree->StateImageList().at(2).toImage().convertToFormat(QImage::Format_RGB32));
  }

  // The node's image number is drawn from the console's image list, after the box.
  void drawsTheNodeImageAfterTheBox() {
    TXTreeView::SetImageIndex(other, TreeImages::AlarmedPort);
    QTest::qWait(20);
    const QRect box = tree->StateIconRect(other);
    const QRect row = tree->visualItemRect(other);
    const QImage shot = tree->viewport()->grab(row).toImage().convertToFormat(QImage::Format_RGB32);
    QImage expected(16, 16, QImage::Format_RGB32);
    // The image may have transparent parts, so the expected picture is painted over the Base
    // colour; a row drawn with a selection colour wouldn't match.
    expected.fill(tree->palette().color(QPalette::Base));
    // The temporary painter is destroyed at the end of this statement, which finishes painting
    // before expected is compared.
    QPainter(&expected).drawPixmap(0, 0, TreeImages::Pixmap(TreeImages::AlarmedPort));
    const int top = (row.height() - 16) / 2;
    bool found = false;
    // The exact gap after the box isn't fixed: 12 offsets are tried, starting at the box's last
    // pixel column. Subtracting row.left() turns viewport positions into positions in the grabbed
    // row.
    for (int x = box.right() - row.left(); x < box.right() - row.left() + 12 && !found; ++x)
      found = shot.copy(x, top, 16, 16) == expected;
    QVERIFY(found);
    QCOMPARE(TXTreeView::ImageIndex(other), int(TreeImages::AlarmedPort));
    QCOMPARE(TXTreeView::ImageIndex(root), -1);
  }

  // Every image number a tree uses has a picture of its own.
  void everyNamedImageIsDistinct() {
    using namespace TreeImages;
    const QList<int> named{Group,       Root,     Stopped,        DeviceAlarm,    DeviceNormal,
                           ParentNode,  Video,    Port,           TextLine,       Audio,
                           AlarmedPort, PidLine,  OutputEmm,      ScrambledAudio, ScrambledVideo,
                           ScrambledPlain, H264,  ScrambledH264,
                           PsiCATSection, PsiNITSection, PsiValueLine, PsiEntry, PsiCADescriptor,
                           PsiPort, PsiPATProgram, PsiPATSection, PsiPMTProgram, PsiSDTSection,
                           PsiBATSection, PsiPATNetwork, PsiDescriptor, PsiVideoStream,
                           PsiAudioStream, PsiOtherStream};
    QList<QImage> seen;
    for (int index : named) {
      QVERIFY2(HasImage(index), qPrintable(QString::number(index)));
      const QImage image = Pixmap(index).toImage();
      QCOMPARE(image.size(), QSize(16, 16));
      // The failing number is printed, since a duplicate picture would otherwise not show which
      // entry caused it.
      QVERIFY2(!seen.contains(image), qPrintable(QString::number(index)));
      seen.append(image);
    }
    QVERIFY(!HasImage(10));
    QVERIFY(Pixmap(Count).isNull());
  }

  void newCheckBitmapReplacesAllImages() {
    // Four 16x16 cells side by side, each with its own red value: cell 2 covers x 32 to 47 and has
    // red 20, so a wrong cut or order shows in the pixel check.
    QImage strip(64, 16, QImage::Format_RGB32);
    for (int i = 0; i < 4; ++i)
      for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y) strip.setPixel(i * 16 + x, y, qRgb(10 * i, 20, 30));
    tree->SetCheckBitmap(QPixmap::fromImage(strip));
    QCOMPARE(tree->StateImageList().size(), 4);
    for (int i = 0; i < 4; ++i)
      QCOMPARE(tree->StateImageList()[i].toImage().pixel(5, 5), qRgb(10 * i, 20, 30));
    tree->SetCheckBitmap(QPixmap());  // back to the built-in images
    // White differs from the strip's first cell (0, 20, 30), so this can't pass with the replaced
    // images still in place.
    QCOMPARE(tree->StateImageList()[0].toImage().pixel(5, 5), qRgb(255, 255, 255));
  }
};

QTEST_MAIN(XTreeViewTest)
#include "xtreeview_qtest.moc"
