// The stand-in library's test control, reached through the copy of the
// library the test program has already loaded.
#pragma once

#include "core/network/netbridge.h"
#include "netsim/netsim_control.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QTemporaryDir>
#include <QString>

#include <dlfcn.h>
#include <optional>

// One command of the stand-in's test control (the library is loaded by
// then); the reply, or nothing when the command was refused.
inline std::optional<QString> SimControl(const char *json)
{
    // Only a reference to the library already loaded: whoever loaded it
    // stays the one to unload it.
    const QByteArray path = (QCoreApplication::applicationDirPath() + QStringLiteral("/")
                             + QLatin1String(NETDLL_LIBRARY_FILE)).toLocal8Bit();
    void *handle = dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return std::nullopt;
    const auto control = reinterpret_cast<NetSimControlFn>(dlsym(handle, NETSIM_CONTROL_EXPORT));
    QByteArray reply(1 << 20, '\0');
    const int n = control ? control(json, reply.data(), int32_t(reply.size())) : -1;
    dlclose(handle);
    if (n < 0)
        return std::nullopt;
    return QString::fromLatin1(reply.left(n));
}

// The calls the stand-in has journalled since it was last cleared.
inline QString SimJournal() { return SimControl(R"({"cmd":"journal"})").value_or(QString()); }

// Loads the stand-in library from the test program's folder with its state
// (and, when `journal`, its call journal) kept in `dir`, and wipes that
// state. The library stays loaded for the rest of the program.
inline bool LoadStandIn(const QTemporaryDir &dir, bool journal)
{
    qputenv("NETSIM_STATE", dir.filePath(QStringLiteral("state")).toLocal8Bit());
    if (journal)
        qputenv("NETSIM_JOURNAL", dir.filePath(QStringLiteral("journal.txt")).toLocal8Bit());
    else
        qunsetenv("NETSIM_JOURNAL");
    qunsetenv("NETSIM_CONFIG");
    NetBridge::SetLibraryFolder(QCoreApplication::applicationDirPath());
    static QLibrary lib(QCoreApplication::applicationDirPath() + QStringLiteral("/")
                        + QLatin1String(NETDLL_LIBRARY_FILE));
    if (!lib.load()) {
        qWarning("%s", qPrintable(lib.errorString()));
        return false;
    }
    return SimControl(R"({"cmd":"reset","wipeState":true})").has_value();
}
