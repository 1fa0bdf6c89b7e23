#pragma once
// One test program run as several ctest entries side by side: the entry's
// environment names its share of the rows ("k/n": every n-th row, from the
// k-th); without it the program runs every row.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>

namespace testshares {

inline bool InShare(const char *variable, int ordinal)
{
    const QStringList part = qEnvironmentVariable(variable, QStringLiteral("0/1")).split(QLatin1Char('/'));
    const int n = part.size() == 2 ? std::max(part[1].toInt(), 1) : 1;
    return ordinal % n == part[0].toInt();
}

} // namespace testshares
