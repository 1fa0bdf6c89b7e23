/*
 * Builds the trees' number texts; PidText reuses HexText, which pads short values with zeros and
 * cuts no digits.
 */
#include "psi/byteutils.h"

#include <algorithm>

namespace psi {

QString HexText(quint64 value, int digits)
{
    return QString::number(value, 16).toUpper().rightJustified(std::max(digits, 1), QLatin1Char('0'));
}

QString PidText(int pid, int digits)
{
    return QString::number(pid) + QStringLiteral("[0x") + HexText(quint64(pid), digits) + QLatin1Char(']');
}

} // namespace psi
