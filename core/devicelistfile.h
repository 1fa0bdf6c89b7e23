// The device list file "TreeView.dls": the device tree between runs, one line
// of ten comma-separated fields per node in tree order, then the sort line.
#pragma once

#include <QString>

class DeviceTreeModel;
class QTreeView;

// The file beside the program (in the program folder that settings use).
QString DeviceListFilePath();

// Whether a text can go into a node line unchanged: the format has no
// quoting (no "," and no line break) and holds 8-bit characters only.
[[nodiscard]] bool IsStorableNodeText(const QString &text);

// Replaces the tree's content with the file's (every device offline), or with
// the skeleton when the file does not exist. A sort line sets App().sortKey
// and that key's reverse flag. `view`, when given, gets the first three nodes
// expanded. Returns false after a "DeviceListFileError".
[[nodiscard]] bool LoadDeviceList(DeviceTreeModel &tree, const QString &path, QTreeView *view = nullptr);

// Writes the file atomically; shows its own error boxes. Returns whether the
// file was written.
[[nodiscard]] bool SaveDeviceList(const DeviceTreeModel &tree, const QString &path, int sortKey, bool reverse);
