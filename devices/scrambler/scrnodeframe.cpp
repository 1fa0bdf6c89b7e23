/*
 * Draws a one-pixel frame over a tree node with a child widget laid on the tree's viewport. The
 * overlay is created on first use, found again by its object name and reused for later nodes. It
 * does not follow its node: signals that announce moving or vanishing rows just hide it until a
 * node is framed again.
 */
#include "devices/scrambler/scrnodeframe.h"

#include <QPainter>
#include <QScrollBar>
#include <QTreeWidget>

namespace scr {

namespace {

const QColor NodeFrameColour(128, 0, 128);

class NodeFrame : public QWidget {
public:
    explicit NodeFrame(QWidget *viewport) : QWidget(viewport)
    {
        setObjectName(QStringLiteral("treeNodeFrame"));
        // Clicks pass through to the tree node underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(NodeFrameColour);
        // A one-pixel pen draws the right and bottom edges just outside the rectangle, where the
        // widget would clip them.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

QWidget *EnsureFrame(QTreeWidget *tree)
{
    // Reuse also keeps the signals below from being connected twice.
    if (QWidget *frame = TreeNodeFrame(tree))
        return frame;
    auto *frame = new NodeFrame(tree->viewport());
    const auto drop = [frame] { frame->hide(); };
    QObject::connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, frame, drop);
    QObject::connect(tree->horizontalScrollBar(), &QScrollBar::valueChanged, frame, drop);
    QObject::connect(tree, &QTreeWidget::itemExpanded, frame, drop);
    QObject::connect(tree, &QTreeWidget::itemCollapsed, frame, drop);
    QObject::connect(tree->model(), &QAbstractItemModel::modelAboutToBeReset, frame, drop);
    QObject::connect(tree->model(), &QAbstractItemModel::rowsAboutToBeRemoved, frame, drop);
    return frame;
}

}  // namespace

void FrameTreeNode(QTreeWidget *tree, QTreeWidgetItem *item)
{
    QWidget *frame = EnsureFrame(tree);
    const QRect r = item ? tree->visualItemRect(item) : QRect();
    frame->setVisible(r.isValid());
    if (r.isValid()) {
        frame->setGeometry(r);
        frame->raise();
    }
}

void DropTreeNodeFrame(QTreeWidget *tree)
{
    if (QWidget *frame = TreeNodeFrame(tree))
        frame->hide();
}

QWidget *TreeNodeFrame(const QTreeWidget *tree)
{
    // NodeFrame has no Q_OBJECT, so the name, not the type, identifies the overlay; keep it equal
    // to the constructor's.
    return tree->viewport()->findChild<NodeFrame *>(QStringLiteral("treeNodeFrame"), Qt::FindDirectChildrenOnly);
}

}  // namespace scr
