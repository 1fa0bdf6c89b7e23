#include "core/network/netbridge.h"

#include "core/device/devicenode.h"
#include "core/messages/mainmessages.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QWriteLocker>
#include <cstring>
#include <memory>

// Calls into the library hold the read lock for their duration; loading and
// unloading take the write lock, so the library is never unloaded under a
// call that is still running.

namespace {

struct NetLibrary {
    QReadWriteLock lock;
    QString folder;  // guarded by lock
    std::unique_ptr<QLibrary> library;
    NetParamOperationFn paramOperation = nullptr;
    NetRemoteUDPFn remoteUDP = nullptr;
    NetUDPListenFn udpListen = nullptr;
    NetOnlineDeviceFn onlineDevice = nullptr;
    NetInitialFn initial = nullptr;
};

NetLibrary &Net()
{
    static NetLibrary net;
    return net;
}

QString DefaultFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

// Serialise the calls of one kind: each returns records the library reuses
// at its next call of that kind, so one answer is copied before the next call
// starts. The kinds do not wait for each other: a single-device query of the
// GUI thread never queues behind a listen pass of the discovery worker.
QMutex &ListenAnswerMutex()
{
    static QMutex mutex;
    return mutex;
}

QMutex &RemoteAnswerMutex()
{
    static QMutex mutex;
    return mutex;
}

// Caller holds the write lock.
void LoadLocked(NetLibrary &net)
{
    if (net.library)
        return;
    const QString folder = net.folder.isEmpty() ? DefaultFolder() : net.folder;
    auto lib = std::make_unique<QLibrary>(folder + QLatin1Char('/')
                                          + QLatin1String(NETDLL_LIBRARY_FILE));
    if (!lib->load()) {
        qWarning().noquote() << "network library:" << lib->errorString();
        return;
    }
    net.paramOperation = reinterpret_cast<NetParamOperationFn>(lib->resolve("ParamOperation"));
    net.remoteUDP = reinterpret_cast<NetRemoteUDPFn>(lib->resolve("RemoteUDP"));
    net.udpListen = reinterpret_cast<NetUDPListenFn>(lib->resolve("UDPListen"));
    net.onlineDevice = reinterpret_cast<NetOnlineDeviceFn>(lib->resolve("OnlineDevice"));
    net.initial = reinterpret_cast<NetInitialFn>(lib->resolve("Initial"));
    net.library = std::move(lib);
}

bool EnsureLoaded()
{
    NetLibrary &net = Net();
    {
        QReadLocker read(&net.lock);
        if (net.library)
            return true;
    }
    QWriteLocker write(&net.lock);
    LoadLocked(net);
    return bool(net.library);
}

NetShortString ShortString(const QString &text)
{
    NetShortString s{};
    const QByteArray bytes = text.toLatin1().left(255);
    s.length = quint8(bytes.size());
    std::memcpy(s.chars, bytes.constData(), std::size_t(bytes.size()));
    return s;
}

}  // namespace

namespace NetBridge {

void SetLibraryFolder(const QString &folder)
{
    QWriteLocker write(&Net().lock);
    Net().folder = folder;
}

bool ResolveNetProc(const char *name)
{
    if (!EnsureLoaded())
        return false;
    NetLibrary &net = Net();
    QReadLocker read(&net.lock);
    if (!net.library)
        return false;
    if (std::strcmp(name, "ParamOperation") == 0)
        return net.paramOperation;
    if (std::strcmp(name, "RemoteUDP") == 0)
        return net.remoteUDP;
    if (std::strcmp(name, "UDPListen") == 0)
        return net.udpListen;
    if (std::strcmp(name, "OnlineDevice") == 0)
        return net.onlineDevice;
    if (std::strcmp(name, "Initial") == 0)
        return net.initial;
    return net.library->resolve(name) != nullptr;
}

void Unload()
{
    NetLibrary &net = Net();
    // A call still under way (a worker that was told to stop returns after
    // it) must not hold the close: the library then stays loaded.
    if (!net.lock.tryLockForWrite()) {
        qWarning() << "network library still in use; left loaded";
        return;
    }
    if (net.library) {
        net.paramOperation = nullptr;
        net.remoteUDP = nullptr;
        net.udpListen = nullptr;
        net.onlineDevice = nullptr;
        net.initial = nullptr;
        net.library->unload();
        net.library.reset();
    }
    net.lock.unlock();
}

bool IsLoaded()
{
    QReadLocker read(&Net().lock);
    return bool(Net().library);
}

bool ParamOperation(const QString &op, const QByteArray &block, const QString &ip, void *buffer,
                    qint32 *size, qint32 *port)
{
    if (!ResolveNetProc("ParamOperation"))
        return false;
    const NetShortString netOp = ShortString(op);
    const NetShortString netIp = ShortString(ip);
    // Block names end at their first zero byte on the other side too.
    const QByteArray netBlock(block.constData(), qstrnlen(block.constData(), std::size_t(block.size())));
    NetLibrary &net = Net();
    QReadLocker read(&net.lock);
    if (!net.paramOperation)
        return false;
    return net.paramOperation(&netOp, netBlock.constData(), &netIp, buffer, size, port) != 0;
}

std::optional<TDevicenode> RemoteUDP(const QString &ip)
{
    if (!ResolveNetProc("RemoteUDP"))
        return std::nullopt;
    const NetShortString netIp = ShortString(ip);
    NetLibrary &net = Net();
    QReadLocker read(&net.lock);
    if (!net.remoteUDP)
        return std::nullopt;
    // The answer lives in the library until its next discovery call.
    QMutexLocker answer(&RemoteAnswerMutex());
    const NetDeviceRecord *record = net.remoteUDP(&netIp);
    if (!record)
        return std::nullopt;
    return DeviceRecordFromNet(*record);
}

std::optional<std::vector<TDevicenode>> UDPListen(qint32 mode, const QByteArray &addresses, quint8 stop)
{
    if (!ResolveNetProc("UDPListen"))
        return std::nullopt;
    NetLibrary &net = Net();
    QReadLocker read(&net.lock);
    if (!net.udpListen)
        return std::nullopt;
    qint32 count = 0;
    const QByteArray netAddresses(addresses.constData(),
                                  qstrnlen(addresses.constData(), std::size_t(addresses.size())));
    if (stop) {
        // A stop request ends a call in progress, so it cannot queue behind
        // it; what it returns is not read.
        net.udpListen(mode, netAddresses.constData(), stop, &count);
        return std::nullopt;
    }
    // The list lives in the library until its next discovery call.
    QMutexLocker answer(&ListenAnswerMutex());
    const NetDeviceRecord *records = net.udpListen(mode, netAddresses.constData(), stop, &count);
    if (!records)
        return std::nullopt;
    std::vector<TDevicenode> list;
    if (count > 0) {
        list.reserve(std::size_t(count));
        for (qint32 i = 0; i < count; ++i)
            list.push_back(DeviceRecordFromNet(records[i]));
    }
    return list;
}

}  // namespace NetBridge

int CallParamOperation(const QString &op, const QByteArray &block, const QString &ip, void *buffer,
                       qint32 *size, qint32 *port, const TDevicenode &node, const QString &message,
                       quint8 buttons)
{
    const qint32 sizeIn = size ? *size : 0;
    for (;;) {
        if (NetBridge::ParamOperation(op, block, ip, buffer, size, port))
            return 0;
        if (ShowMainMessage(node.Name.left(255), message, 0, buttons, 1, 0) != ResultYes)
            return 2;
        if (size)
            *size = sizeIn;  // a retry sends what the first try sent
    }
}
