/*
 * Converts addresses between byte arrays, words and text by fixed positions, keeping no state.
 */
#include "devices/common/netaddress.h"

#include "core/windows/formutils.h"

quint32 IPWordFromBytes(const IPv4Bytes &b)
{
    return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
}

IPv4Bytes IPBytesFromWord(quint32 w)
{
    return {quint8(w), quint8(w >> 8), quint8(w >> 16), quint8(w >> 24)};
}

QString IPBytesText(const IPv4Bytes &b) { return IPToString(IPWordFromBytes(b)); }

QString MacText(const MacBytes &mac)
{
    QStringList parts;
    for (quint8 byte : mac)
        parts << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char('-'));
}

MacBytes MacFromText(const QString &text, QStringList *badGroups)
{
    MacBytes mac{};
    for (int i = 0; i < 6; ++i) {
        const QString group = text.mid(3 * i, 2);
        const qint64 value = ParseHexValue(group);
        // The loop goes on after a bad group, so all six bytes get a value.
        if (value < 0 && badGroups)
            badGroups->append(group);
        mac[std::size_t(i)] = quint8(value & 0xFF);
    }
    return mac;
}
