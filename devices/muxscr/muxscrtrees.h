#pragma once

// The input and output program trees of the multiplexer-scrambler window,
// built as plain node lists from the window's tables (so they can be
// checked without a window) and then put into the tree views. Every node
// carries a state index (node kind in bits 16-23: 0x11 TS ID, 0x12 EMM PID,
// 0x13 program), an image index and a data value (the slot, EMM entry or
// PID entry it shows; -1 for none).

#include "devices/mux/outputassignment.h"
#include "devices/muxscr/muxscrdata.h"
#include "widgets/treeimages.h"
#include "widgets/xtreeview.h"

#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QMouseEvent;
class QObject;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace muxscr {

// The multiplexers' node kinds and tag layout.
namespace TreeNodeKind = mux::MuxNodeKind;
inline constexpr uint32_t KindOf(uint32_t state) { return mux::nodeKind(state); }

// Image indexes of the main window's image list, with the names this tree
// gives its port, alarmed port and plain program images.
namespace Image {
using namespace TreeImages;
inline constexpr int Root = Port;
inline constexpr int AlarmedRoot = AlarmedPort;
inline constexpr int NoStream = PlainProgram;
} // namespace Image

struct TreeNode {
    QString text;
    int image = 0;
    uint32_t state = 0;
    int data = -1;
    int check = 0; // check box state: 0 none, 1 unchecked, 2 checked
    std::vector<TreeNode> children;
};

// The label of a stream type in the tree PID lines ("VID PID:", ...).
QString TreePidLabel(uint16_t streamType);
// The image of a program's content from its stream types (the last video,
// H.264 or first-found audio decides); `none` when no known stream is found.
int ContentImage(const std::vector<uint16_t> &streamTypes, int none = Image::NoStream);
// The scrambled variant of a content image.
int ScrambledImage(int image);

// Alarm rules of the ports: encoder port p alarmed by bit 40 + p or 48 + p;
// ASI port a by bit 57 together with bit 24 + a (in the output tree of a
// device with encoder boards bit 24 + a alone).
[[nodiscard]] bool InputPortAlarmed(int port, uint32_t capability, quint64 alarm, bool outputTree);
[[nodiscard]] inline bool OutputAlarmed(quint64 alarm) { return (alarm >> 60) & 1u; }
// The port's number as the trees show it ("ENC IN 3", "ASI IN 2").
QString PortName(int port, uint32_t capability);
// The capability word under which PortName gives encoder ports 0-7 and ASI
// ports from 8 on (the IP encoders' input ports).
inline constexpr uint32_t EncoderPortNaming = 0x08;

// The ten or eleven port roots with their programs.
std::vector<TreeNode> BuildInputTree(const MuxScrData &data, uint32_t capability, quint64 alarm);
// The output root; `scrambling` for the tree with scrambling state.
TreeNode BuildOutputTree(const MuxScrData &data, uint32_t capability, quint64 alarm, bool scrambling);

// Item roles of the tree views (the image is drawn from its number).
inline constexpr int StateRole = Qt::UserRole + 1;
inline constexpr int ImageRole = TXTreeView::ImageIndexRole;
inline constexpr int DataRole = Qt::UserRole + 3;

// An empty program tree of the family's windows: no header, several nodes selectable.
TXTreeView *MakeProgramTree(QWidget *parent, const QString &objectName);

// Where the family's tree pop-up menus open: the screen point of the click
// plus these offsets.
inline constexpr QPoint InputMenuOffset{25, 100};
inline constexpr QPoint OutputMenuOffset{50, 375};

// Calls `onRelease` for every mouse release on `target` (a tree's viewport).
void OnMouseRelease(QObject *target, std::function<void(QMouseEvent *)> onRelease);

// Replaces the tree's items by the nodes; `expandRoots` opens the top level.
void FillTreeView(QTreeWidget *tree, const std::vector<TreeNode> &roots, bool expandRoots = false);
uint32_t NodeState(const QTreeWidgetItem *item);
int NodeData(const QTreeWidgetItem *item);
int NodeLevel(const QTreeWidgetItem *item);
// The port index an input-tree node belongs to: the low four bits of its
// port root's state (the "TS ID:" line's own state names no port).
int NodePort(const QTreeWidgetItem *item);

} // namespace muxscr
