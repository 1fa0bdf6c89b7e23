// The device list file "TreeView.dls". Input: the file.
//
// Checks: a file that loads is saved, and the saved file loads to a tree
// that saves to the same node lines, so the nodes survive a close and a
// start, though not always in the same order. (The sort line's direction flag is read inverted for the start-up
// sort command to toggle back, so it is left out of the comparison.)

#include "core/settings/appstate.h"
#include "core/tree/devicelistfile.h"
#include "core/tree/devicetree.h"
#include "fuzz/support/fuzzsupport.h"

#include <algorithm>

using namespace fuzz;

namespace {

QByteArray Saved(const DeviceTreeModel &tree, const QString &name)
{
    const AppState &app = App();
    const int key = (app.sortKey >= 0 && app.sortKey < 3) ? app.sortKey : 0;
    const QString path = ScratchPath(name);
    Require(SaveDeviceList(tree, path, key, app.sortAscending[std::size_t(key)]), "a loaded device list cannot be saved");
    return FileBytes(path);
}

// The node lines in byte order: a damaged file may hold several top-level
// nodes, whose order a load does not keep (their lines name their parents,
// so no node moves).
QList<QByteArray> NodeLines(const QByteArray &file)
{
    const qsizetype sort = file.lastIndexOf("sort=");
    QList<QByteArray> lines = (sort < 0 ? file : file.left(sort)).split('\n');
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Init();
    Input in(data, size);
    App().sortKey = 0;
    App().sortAscending = {};
    const QString path = ScratchFile(QStringLiteral("TreeView.dls"), in.rest());
    DeviceTreeModel tree;
    if (!LoadDeviceList(tree, path))
        return 0;
    const QByteArray once = Saved(tree, QStringLiteral("once.dls"));
    DeviceTreeModel again;
    Require(LoadDeviceList(again, ScratchPath(QStringLiteral("once.dls"))), "a saved device list does not load");
    Require(NodeLines(Saved(again, QStringLiteral("twice.dls"))) == NodeLines(once),
            "a saved device list loads to other nodes");
    return 0;
}

// A tree of the three groups with a device in the local and the remote group.
void FuzzSeeds(const SeedWriter &write)
{
    write(QByteArray(",RodEdavora,,Console,0,,,null,0,0\r\n"
                     ",Local,,Local,0,,,RodEdavora,1,0\r\n"
                     ",Remote,,Remote,0,,,RodEdavora,1,0\r\n"
                     "sort=0,ascend=0\r\n"));
    DeviceTreeModel tree;
    if (!LoadDeviceList(tree, ScratchPath(QStringLiteral("absent.dls"))))
        return;
    write(Saved(tree, QStringLiteral("seed.dls")));
}
