#pragma once

// Pieces both multiplexer windows build and show alike.

#include <QString>
#include <QStringList>

class QLabel;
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

// Fills the header labels from the node, colours the status word and sets
// the window caption; `title` goes before the node's name.
void ShowMuxHeader(QWidget *window, const MuxHeaderLabels &labels, const TDevicenode &n, const QString &title);
// True when the network library offers "ParamOperation"; otherwise says
// "Can Not LoadDLL!".
bool ParamOperationReady();
// A grid of two rows and four centred columns under `titles`.
TImpStringgrid *MakeFourColumnGrid(QWidget *parent, const QStringList &titles);

} // namespace mux
