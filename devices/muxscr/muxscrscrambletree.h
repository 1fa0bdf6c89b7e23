// Keeps the output tree's check boxes, the "AC Setting" panel and the output
// table's scrambling fields in step: ticking programs and streams, choosing
// AC indexes, editing ECM PIDs, and the "Use Channel" switches.
#pragma once

#include "devices/muxscr/muxscrca.h"
#include "devices/muxscr/muxscrscramble.h"

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

class QTreeWidgetItem;
class TMuxScrACPage;
class TXTreeView;

namespace muxscr {
struct MuxScrData;
}

class TMuxScrScrambling : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<muxscr::MuxScrData &()> data;
        std::function<std::optional<muxscr::ACArray>()> acList;
        std::function<bool()> scrambler;
        std::function<void()> showACPage;  // the inner pages go to "AC Setting"
        // The window is showing the device's blocks: a selection moved or a
        // pick list refilled then is no edit.
        std::function<bool()> showing;
        // The owners of the output the next send carries: the lookup grid
        // and the "NIT:"/"SDT:" boxes as shown.
        std::function<mux::CaPidOwners()> owners;
    };
    TMuxScrScrambling(TXTreeView *tree, TMuxScrACPage *page, Hooks hooks, QObject *parent = nullptr);

    // The tree's events, callable directly.
    void stateClicked();
    void treeClicked();
    // Before the selection moves from `from` to `to`.
    void selectionChanging(QTreeWidgetItem *from, QTreeWidgetItem *to);
    void acIndexChosen(int channel);
    void ecmPidEntered(int channel);
    void ecmPidLeft(int channel);
    // "Use Channel" of channel 1 or 2 switched to `on`.
    void useChannel(int channel, bool on);

    void applyNodeCheck(QTreeWidgetItem *node);
    bool applyNodeACIndex(QTreeWidgetItem *node, int channel);
    // The edited ECM PIDs into `node` (the selected node when null).
    bool applyEcmPidEdits(QTreeWidgetItem *node = nullptr);
    void showNodeScrambling(QTreeWidgetItem *node);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool showingBlocks() const;
    QByteArray &table();
    bool channelUsed(int channel);
    int slotOf(QTreeWidgetItem *program);
    // The entry of a stream node; -1 for any other node.
    int entryOf(QTreeWidgetItem *node);
    void showChannel(int channel, quint16 ecmPid, quint8 acIndex);
    void showNodeEcmPid(QTreeWidgetItem *node, int channel);
    void followImage(QTreeWidgetItem *program);
    QTreeWidgetItem *selected() const;
    // The node a panel value goes to: its program for a node without a box.
    QTreeWidgetItem *owner(QTreeWidgetItem *node) const;

    TXTreeView *m_tree;
    TMuxScrACPage *m_page;
    QPointer<QWidget> m_pageObject;  // the page, for checks that must not touch it
    Hooks m_hooks;
    bool m_checkClicked = false;
    bool m_resetting = false;  // the tree is being refilled
    std::array<bool, 2> m_ecmEdited{};
    // The page's ECM PID edits this object filters, compared by address only.
    std::array<QPointer<QLineEdit>, 2> m_ecmEdits{};
};
