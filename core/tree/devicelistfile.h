// The device list file "TreeView.dls": the device tree between runs, one line
// of ten comma-separated fields per node in tree order, then the sort line.
#pragma once

#include <QByteArray>
#include <QModelIndex>
#include <QString>
#include <functional>
#include <QtGlobal>

class DeviceTreeModel;
class QIODevice;

// The file beside the program (in the program folder that settings use).
QString DeviceListFilePath();

// Whether a text can go into a node line unchanged: the format has no
// quoting (no "," and no line break) and holds 8-bit characters only.
[[nodiscard]] bool IsStorableNodeText(const QString &text);

// Where a damaged device list is kept: the file's path + ".bak".
QString DeviceListBackupPath(const QString &path);

// The largest file the loader reads (some 300,000 nodes of usual lines).
inline constexpr qint64 MaxDeviceListFileBytes = 64 * 1024 * 1024;

// The device's bytes from its position, but at most `limit` + 1 of them (so
// that a caller sees when there were more).
QByteArray ReadBoundedBytes(QIODevice &device, qint64 limit);

// Replaces the tree's content with the file's (every device offline), or with
// the skeleton when the file does not exist. A sort line sets App().sortKey
// and that key's reverse flag. `expandNode`, when given, is called for the
// first three nodes (the views expand them). A file without node lines gives
// an empty tree. A file read with errors (a damaged line, a line without its
// parent, node lines without a root line, an unreadable or too large file) gives
// "DeviceListFileError" and false; what could be read stays (at least the
// skeleton), and the file as read is kept at DeviceListBackupPath first.
[[nodiscard]] bool LoadDeviceList(DeviceTreeModel &tree, const QString &path,
                                  const std::function<void(const QModelIndex &)> &expandNode = {});

// Writes the file atomically; shows its own error boxes. Returns whether the
// file was written.
[[nodiscard]] bool SaveDeviceList(const DeviceTreeModel &tree, const QString &path, int sortKey, bool reverse);
