// The chassis windows' own rewrites of an unedited Apply, which the
// generated tests and the fuzz target both allow.
#pragma once

#include "devices/encoder/chassismain.h"

#include <QByteArray>
#include <QString>

#include <array>

// The one rewrite an unedited Apply makes by the chassis's own rule: an IP
// output's source list offers "Not used" and the output's own channel only,
// and a stored source it does not offer (another channel's, an empty
// slot's, a code outside the table) shows "Not used" and is stored as 0.
inline bool ChassisSourceToNotUsed(const QString &type, const QString &key, qsizetype offset, char sent)
{
    const bool sd = type == QLatin1String("MultiEnc");
    if ((!sd && type != QLatin1String("Vek")) || !key.endsWith(QLatin1String("#0")) || sent != 0)
        return false;
    const int first = sd ? 204 : 240;
    const int size = sd ? 40 : 48;
    return offset >= first && offset < first + 11 * size && (offset - first) % size == 1;
}

// The chassis's other own rule: the "Mux Program" boxes of a slot without a
// card show unchecked, and the apply clears bit 0 of their program entries.
// Returns `sent` with those bits as stored, for the comparison.
inline QByteArray AbsentSlotProgramsAsStored(const QString &type, const QByteArray &sent, const QByteArray &stored,
                                      const std::array<bool, 5> &present)
{
    const chassis::Kind kind = type == QLatin1String("Vek") ? chassis::Kind::HD : chassis::Kind::SD;
    auto s = chassis::DecodeMain(sent, kind);
    const auto old = chassis::DecodeMain(stored, kind);
    if (!s || !old)
        return sent;
    for (std::size_t a = 0; a < s->ASI.size(); ++a)
        for (int slot = 1; slot <= 5; ++slot)
            for (const bool b : {false, true})
                if (!present[std::size_t(slot - 1)]) {
                    const auto i = std::size_t(chassis::ProgramIndex(slot, b));
                    s->ASI[a].Programs[i] = (s->ASI[a].Programs[i] & ~1u) | (old->ASI[a].Programs[i] & 1u);
                }
    return chassis::EncodeMain(*s, kind);
}
