// The bridge to the network library, loaded by name from the program's folder
// on first use and unloaded at exit.
#pragma once

#include "core/messages/sharedtexts.h"
#include "netsim/netdll_abi.h"

#include <QString>
#include <optional>
#include <vector>

struct TDevicenode;

namespace NetBridge {

// What callers show when the library or an export is missing.
namespace Texts {
inline const QString CannotLoadDllWord = QStringLiteral("CannotLoadDLL");
}

// The folder the library is loaded from; defaults to the running program's folder.
void SetLibraryFolder(const QString &folder);
// Loads the library when no handle is held (a failed load is retried at the
// next call), looks the export up and returns whether it exists.
[[nodiscard]] bool ResolveNetProc(const char *name);
void Unload();
[[nodiscard]] bool IsLoaded();

// Direct calls; each resolves its export first and fails when it is missing.
[[nodiscard]] bool ParamOperation(const QString &op, const QByteArray &block, const QString &ip, void *buffer,
                    qint32 *size, qint32 *port);
[[nodiscard]] std::optional<TDevicenode> RemoteUDP(const QString &ip);
// nullopt: the library returned no list.
[[nodiscard]] std::optional<std::vector<TDevicenode>> UDPListen(qint32 mode, const QByteArray &addresses,
                                                  quint8 stop);

}  // namespace NetBridge

// A failed ParamOperation asks "<message>" with Yes/No; Yes repeats.
// Returns 0 on success, 2 when given up.
[[nodiscard]] int CallParamOperation(const QString &op, const QByteArray &block, const QString &ip,
                       void *buffer, qint32 *size, qint32 *port, const TDevicenode &node,
                       const QString &message, quint8 buttons = 1);
