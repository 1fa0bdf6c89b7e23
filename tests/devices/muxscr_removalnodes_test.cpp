// Which output nodes a "Remove" of the multiplexer-scrambler family takes
// from the selection, and in which order.

#include "devices/muxscr/muxscrfamilyframe.h"
#include "devices/muxscr/muxscrprograms.h"
#include "devices/muxscr/muxscrtrees.h"

#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <memory>

using namespace muxscr;

namespace {

// Root > program 0 (stream > descriptor line), EMM 1, program 2.
struct OutputTree {
    // Declared first because members initialise in declaration order and the nodes below attach to
    // it; as their ancestor it also deletes them all.
    std::unique_ptr<QTreeWidgetItem> root = std::make_unique<QTreeWidgetItem>();
    QTreeWidgetItem *program0 = add(root.get(), TreeNodeKind::Program, 0);
    QTreeWidgetItem *emm1 = add(root.get(), TreeNodeKind::Emm, 1);
    QTreeWidgetItem *program2 = add(root.get(), TreeNodeKind::Program, 2);
    // Data 7 and 8 occur on no level-one node, so a stream or line wrongly taken would show in the
    // result: selecting the stream must give 0, not 7.
    QTreeWidgetItem *stream = add(program0, 0, 7);
    QTreeWidgetItem *line = add(stream, 0, 8);

    // The parent's constructor argument appends the item as its last child, so the order of the
    // calls is the order of the children. The kind sits above bit 15 of the state word, leaving
    // the low 16 bits zero.
    static QTreeWidgetItem *add(QTreeWidgetItem *parent, uint32_t kind, int data)
    {
        auto *item = new QTreeWidgetItem(parent);
        item->setData(0, StateRole, kind << 16);
        item->setData(0, DataRole, data);
        return item;
    }
};

// Keeps the order of the nodes, so comparing the result checks the removal order too.
std::vector<int> Data(const std::vector<OutputNodeRef> &nodes)
{
    std::vector<int> out;
    for (const OutputNodeRef &n : nodes)
        out.push_back(n.data);
    return out;
}

}  // namespace

TEST(MuxScrRemovalNodes, SelectionGivesTheLevelOneNodesInRemovalOrder)
{
    // Owns the items whose raw pointers the cases hold, so it must outlive them.
    OutputTree t;
    struct Case {
        const char *name;
        QList<QTreeWidgetItem *> selected;
        std::vector<int> taken;
    };
    const Case cases[] = {
        {"root takes every child, the last first", {t.root.get()}, {2, 1, 0}},
        {"programs and EMM as selected", {t.program2, t.emm1}, {2, 1}},
        {"a stream takes its program", {t.stream}, {0}},
        {"a line further down takes nothing", {t.line}, {}},
        {"a line further down and a program: the program", {t.line, t.program2}, {2}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Data(RemovalNodes(c.selected)), c.taken) << c.name;
}
