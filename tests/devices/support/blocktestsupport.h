// Shared by the device model and window tests: readers of the little-endian
// fields of a block, patterned stored bytes, and texts GoogleTest prints
// readably.
#pragma once

#include <QByteArray>
#include <QString>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace blocktest {

inline quint16 U16(const QByteArray &b, int at) { return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8); }
inline quint32 U32(const QByteArray &b, int at) { return U16(b, at) | quint32(U16(b, at + 2)) << 16; }

// Stored bytes no default holds, so that a byte moved, lost or rewritten
// shows: byte i is seed + (i % period) * step.
inline QByteArray Patterned(int size, int seed, int step, int period = 256)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char(seed + (i % period) * step);
    return b;
}

}  // namespace blocktest
