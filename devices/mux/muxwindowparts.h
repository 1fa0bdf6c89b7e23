#pragma once

// Pieces both multiplexer windows build and show alike.

#include "core/psitransfer.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QTreeWidgetItem;
class QWidget;
class TImpStringgrid;
struct TDevicenode;

namespace mux {

struct MuxHeaderLabels {
    QLabel *name = nullptr;
    QLabel *hardware = nullptr;
    QLabel *software = nullptr;
    QLabel *ip = nullptr;
    QLabel *model = nullptr;
    QLabel *status = nullptr;
};

// The six header labels, the status word on its own background.
MuxHeaderLabels MakeMuxHeaderLabels(QWidget *parent);
// Fills the header labels from the node, colours the status word and sets
// the window caption; `title` goes before the node's name.
void ShowMuxHeader(QWidget *window, const MuxHeaderLabels &labels, const TDevicenode &n, const QString &title);

// One table of an on-demand load of a port: read unless not asked for or
// loaded already; a failed read clears the table.
struct PsiLoad {
    bool (*read)(const QByteArray *, const QString &, int, const TDevicenode &, PSITableRef, QByteArray &,
                 const QByteArray *, const StopFlag &);
    const QByteArray *table;
    const QByteArray *emptyTable;
    int port;
    const TDevicenode &node;
    unsigned flags;

    [[nodiscard]] bool operator()(unsigned flag, bool &loaded, const QString &block, int size, PSITableRef array, QByteArray &buffer,
                    const std::function<void()> &clear) const;
};

// True when the network library offers "ParamOperation"; otherwise says
// "Can Not LoadDLL!".
[[nodiscard]] bool ParamOperationReady();
// A grid of two rows and four centred columns under `titles`.
TImpStringgrid *MakeFourColumnGrid(QWidget *parent, const QStringList &titles);

// The output tree nodes "Remove" works on, in the order it takes them: for
// each selected node from the last to the first, a root gives its children,
// a level-1 node itself and a deeper node its parent, each group from the
// last to the first. Only level-1 nodes are kept, so a line under a
// program's "PID List:" removes nothing.
QList<QTreeWidgetItem *> RemoveTargets(const QList<QTreeWidgetItem *> &selected);

} // namespace mux
