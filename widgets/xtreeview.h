#pragma once

#include <QList>
#include <QPixmap>
#include <QTreeWidget>

#include "widgets/checkstate.h"

// Tree with a check box in front of each node that has one. A node's check
// state is its state index (kept in StateIndexRole of column 0) and is drawn
// from CheckBitmap; only a mouse click on the box changes it. A node's image
// number (ImageIndexRole of column 0) is drawn after the box from the
// console's tree image list.
class TXTreeView : public QTreeWidget {
  Q_OBJECT
 public:
  static constexpr int StateIndexRole = Qt::UserRole + 0x301;
  static constexpr int ImageIndexRole = Qt::UserRole + 0x302;

  explicit TXTreeView(QWidget* parent = nullptr);

  bool CheckBoxes() const { return m_checkBoxes; }
  void SetCheckBoxes(bool on);
  bool ThreeState() const { return m_threeState; }
  void SetThreeState(bool on) { m_threeState = on; }

  // Four 16 x 16 images side by side: blank, empty box, ticked, grey tick.
  // A null pixmap restores the built-in images.
  const QPixmap& CheckBitmap() const { return m_checkBitmap; }
  void SetCheckBitmap(const QPixmap& bitmap);
  const QList<QPixmap>& StateImageList() const { return m_stateImages; }
  static QPixmap DefaultCheckBitmap();

  // Check state by absolute node index (tree order from 0, collapsed nodes counted).
  widgets::TCheckState CheckState(int absoluteIndex) const;
  void SetCheckState(int absoluteIndex, widgets::TCheckState state);

  // A node's image number: -1 when it has none.
  static int ImageIndex(const QTreeWidgetItem* item);
  static void SetImageIndex(QTreeWidgetItem* item, int image);

  // Raw state index of a node: -1 when never set.
  static int StateIndex(const QTreeWidgetItem* item);
  static void SetStateIndex(QTreeWidgetItem* item, int stateIndex);

  QTreeWidgetItem* ItemAtAbsoluteIndex(int absoluteIndex) const;
  int AbsoluteIndex(const QTreeWidgetItem* item) const;  // -1 when not in this tree

  // Where the node's box is drawn; empty when it shows none.
  QRect StateIconRect(const QTreeWidgetItem* item) const;

 signals:
  void OnStateClick(widgets::TCheckState newState);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  friend class TXTreeStateDelegate;
  const QPixmap* StateImage(const QModelIndex& index) const;
  QTreeWidgetItem* StateIconHit(const QPoint& pos) const;

  QPixmap m_checkBitmap;
  QList<QPixmap> m_stateImages;
  bool m_checkBoxes = true;
  bool m_threeState = false;
  QPersistentModelIndex m_pressedBox;  // node whose box the left button went down on
};
