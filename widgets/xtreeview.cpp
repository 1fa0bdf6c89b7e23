/*
 * Draws and toggles per-node check boxes in a tree widget. The state index and image number live
 * as item data in column 0, and the delegate reads them back through the model each time it
 * measures or paints a row. StateImage decides whether a node shows a box at all, and painting,
 * sizing and hit testing go through it, so they agree. A click runs from press to release on the
 * same box, then stores the next state and emits OnStateClick.
 */
#include "widgets/xtreeview.h"

#include "widgets/treeimages.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidgetItemIterator>

using namespace widgets;

namespace {
constexpr int kImageSize = 16;
}

// Draws the state image before the node's own image and text; takes no part in
// check-state editing, so Qt's click and Space toggling never apply.
class TXTreeStateDelegate : public QStyledItemDelegate {
 public:
  // setItemDelegate takes no ownership, so making the tree the parent is what frees the delegate
  // and keeps m_tree valid while it lives.
  explicit TXTreeStateDelegate(TXTreeView* tree) : QStyledItemDelegate(tree), m_tree(tree) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QPixmap* img = m_tree->StateImage(index);
    if (!img) {
      QStyledItemDelegate::paint(p, option, index);
      return;
    }
    const QRect r = option.rect;
    p->drawPixmap(r.left(), r.top() + (r.height() - kImageSize) / 2, *img);
    // The base painter gets the row less the box's strip: a row starting at x = 20 has its box at
    // 20 to 35 and its image and text from 36. sizeHint adds the same 16 pixels, so the two must
    // change together.
    QStyleOptionViewItem rest = option;
    rest.rect.setLeft(r.left() + kImageSize);
    QStyledItemDelegate::paint(p, rest, index);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    if (m_tree->StateImage(index)) s = QSize(s.width() + kImageSize, std::max(s.height(), kImageSize));
    return s;
  }

  // The base paint and sizeHint both call this, so the image is drawn and also counted in the
  // width. A number without an image leaves the option as the base class filled it.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.column() != 0) return;
    const QVariant image = index.data(TXTreeView::ImageIndexRole);
    if (!image.isValid() || !TreeImages::HasImage(image.toInt())) return;
    option->icon = TreeImages::Icon(image.toInt());
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->decorationSize = QSize(kImageSize, kImageSize);
  }

  bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&,
                   const QModelIndex&) override {
    return false;
  }

 private:
  TXTreeView* m_tree;
};

TXTreeView::TXTreeView(QWidget* parent) : QTreeWidget(parent) {
  setItemDelegate(new TXTreeStateDelegate(this));
  SetCheckBitmap(QPixmap());
  setHeaderHidden(true);
  setFocusPolicy(Qt::StrongFocus);
}

QPixmap TXTreeView::DefaultCheckBitmap() {
  QImage img(4 * kImageSize, kImageSize, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  for (int i = 1; i <= 3; ++i) {
    const int x0 = i * kImageSize;
    p.setPen(QColor(128, 128, 128));
    p.drawRect(x0 + 2, 2, 10, 10);  // 11 x 11 frame
    if (i == 1) continue;
    p.setPen(QPen(i == 2 ? QColor(Qt::black) : QColor(192, 192, 192), 2));
    p.drawLine(x0 + 4, 7, x0 + 6, 9);
    p.drawLine(x0 + 6, 9, x0 + 10, 5);
  }
  p.end();
  return QPixmap::fromImage(img);
}

void TXTreeView::SetCheckBitmap(const QPixmap& bitmap) {
  m_checkBitmap = bitmap.isNull() ? DefaultCheckBitmap() : bitmap;
  m_stateImages.clear();
  // Only whole cells are cut: a 70-pixel-wide bitmap gives four images and drops the last 6
  // pixels. A state beyond the last cell shows no box and so can't be clicked.
  for (int x = 0; x + kImageSize <= m_checkBitmap.width(); x += kImageSize)
    m_stateImages.append(m_checkBitmap.copy(x, 0, kImageSize, kImageSize));
  scheduleDelayedItemsLayout();
  viewport()->update();
}

void TXTreeView::SetCheckBoxes(bool on) {
  m_checkBoxes = on;
  scheduleDelayedItemsLayout();
  viewport()->update();
}

int TXTreeView::ImageIndex(const QTreeWidgetItem* item) {
  const QVariant v = item->data(0, ImageIndexRole);
  return v.isValid() ? v.toInt() : -1;
}

void TXTreeView::SetImageIndex(QTreeWidgetItem* item, int image) { item->setData(0, ImageIndexRole, image); }

int TXTreeView::StateIndex(const QTreeWidgetItem* item) {
  const QVariant v = item->data(0, StateIndexRole);
  return v.isValid() ? v.toInt() : -1;
}

void TXTreeView::SetStateIndex(QTreeWidgetItem* item, int stateIndex) {
  item->setData(0, StateIndexRole, stateIndex);
}

QTreeWidgetItem* TXTreeView::ItemAtAbsoluteIndex(int absoluteIndex) const {
  if (absoluteIndex < 0) return nullptr;
  int i = 0;
  for (QTreeWidgetItemIterator it(const_cast<TXTreeView*>(this)); *it; ++it, ++i)
    if (i == absoluteIndex) return *it;
  return nullptr;
}

// Walks the tree from its first node, so the cost grows with the node count; a null item matches
// nothing and gives -1.
int TXTreeView::AbsoluteIndex(const QTreeWidgetItem* item) const {
  int i = 0;
  for (QTreeWidgetItemIterator it(const_cast<TXTreeView*>(this)); *it; ++it, ++i)
    if (*it == item) return i;
  return -1;
}

TCheckState TXTreeView::CheckState(int absoluteIndex) const {
  const QTreeWidgetItem* item = ItemAtAbsoluteIndex(absoluteIndex);
  return item ? CheckStateFromIndex(StateIndex(item)) : csNone;
}

void TXTreeView::SetCheckState(int absoluteIndex, TCheckState state) {
  if (QTreeWidgetItem* item = ItemAtAbsoluteIndex(absoluteIndex))
    SetStateIndex(item, StateIndexFromCheckState(state));
}

// Index 0, the blank cell, counts as no box, like an unset or out-of-range index. The pointer
// refers into m_stateImages and is valid only until SetCheckBitmap rebuilds that list.
const QPixmap* TXTreeView::StateImage(const QModelIndex& index) const {
  if (!m_checkBoxes || index.column() != 0) return nullptr;
  const QVariant v = index.data(StateIndexRole);
  const int s = v.isValid() ? v.toInt() : -1;
  if (s <= 0 || s >= m_stateImages.size()) return nullptr;
  return &m_stateImages[s];
}

// Must match the position used in the delegate's paint: a row at y = 40 and 20 high has its box at
// y = 42.
QRect TXTreeView::StateIconRect(const QTreeWidgetItem* item) const {
  const QModelIndex index = indexFromItem(item, 0);
  if (!index.isValid() || !StateImage(index)) return {};
  const QRect r = visualRect(index);
  return QRect(r.left(), r.top() + (r.height() - kImageSize) / 2, kImageSize, kImageSize);
}

QTreeWidgetItem* TXTreeView::StateIconHit(const QPoint& pos) const {
  QTreeWidgetItem* item = itemAt(pos);
  return (item && StateIconRect(item).contains(pos)) ? item : nullptr;
}

void TXTreeView::mousePressEvent(QMouseEvent* e) {
  QTreeWidgetItem* hit = e->button() == Qt::LeftButton ? StateIconHit(e->position().toPoint()) : nullptr;
  // A persistent index, unlike an item pointer, turns invalid if the node is removed before the
  // button is released.
  m_pressedBox = hit ? QPersistentModelIndex(indexFromItem(hit, 0)) : QPersistentModelIndex();
  QTreeWidget::mousePressEvent(e);
}

void TXTreeView::mouseReleaseEvent(QMouseEvent* e) {
  QTreeWidgetItem* pressed = m_pressedBox.isValid() ? itemFromIndex(m_pressedBox) : nullptr;
  m_pressedBox = QPersistentModelIndex();
  if (e->button() == Qt::LeftButton && pressed && StateIconHit(e->position().toPoint()) == pressed) {
    const TCheckState next = ToggleCheckState(CheckStateFromIndex(StateIndex(pressed)), m_threeState);
    // Stored before the signal, so a slot that reads the node sees the new state. SetCheckState
    // stores a state without emitting OnStateClick.
    SetStateIndex(pressed, StateIndexFromCheckState(next));
    emit OnStateClick(next);
  }
  QTreeWidget::mouseReleaseEvent(e);
}

void TXTreeView::mouseDoubleClickEvent(QMouseEvent* e) {
  // Qt sends the second press of a double click here. With no box remembered, the release that
  // follows toggles nothing, so double-clicking one box moves it a single step.
  m_pressedBox = QPersistentModelIndex();
  QTreeWidget::mouseDoubleClickEvent(e);
}
