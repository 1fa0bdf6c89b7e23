// A device's stored blocks as a test reads and seeds them through the
// library: "Load" and "Set" of one block at one index.
#pragma once

#include "core/network/netbridge.h"

#include <QByteArray>
#include <QString>

namespace storedblocks {

// The block as the device holds it; empty when the load fails. `count`, if
// given, receives the index word the load answers (a count for some blocks).
inline QByteArray LoadBlock(const QString &ip, const char *block, int capacity, qint32 index = 0,
                            qint32 *count = nullptr)
{
    QByteArray bytes(capacity, '\0');
    qint32 size = capacity;
    if (!NetBridge::ParamOperation(QStringLiteral("Load"), block, ip, bytes.data(), &size, &index) || size < 0
        || size > capacity)
        return {};
    if (count)
        *count = index;
    return bytes.left(size);
}

inline bool StoreBlock(const QString &ip, const char *block, QByteArray bytes, qint32 index = 0)
{
    qint32 size = qint32(bytes.size());
    return NetBridge::ParamOperation(QStringLiteral("Set"), block, ip, bytes.data(), &size, &index);
}

}  // namespace storedblocks
