// Random bytes and little-endian words for the generated stored blocks.
#pragma once

#include <QByteArray>

#include <random>

namespace generated {

using Rng = std::mt19937;

inline int Below(Rng &rng, int bound) { return int(rng() % unsigned(bound)); }

inline QByteArray RandomBytes(Rng &rng, int n)
{
    QByteArray b(n, '\0');
    for (char &c : b)
        c = char(rng() & 0xFF);
    return b;
}

inline void PutLe16(QByteArray &b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

inline int Le16(const QByteArray &b, int at) { return quint8(b[at]) | quint8(b[at + 1]) << 8; }

} // namespace generated
