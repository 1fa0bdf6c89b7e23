// The windows build every section they send and close it with its own CRC,
// so a section whose stored CRC does not fit goes back with the one that
// does: an oracle rule shared by the unchanged-Apply checks.
#pragma once

#include "psi/crc32.h"

#include <QByteArray>

#include <algorithm>

namespace sectioncrc {

// True when the difference at `at` lies in the CRC of a section of `sent`
// that is otherwise as stored and whose CRC is right; `end` is then where
// that section ends. The section may end with the block, so a difference in
// a block's last bytes is looked at like any other.
inline bool CrcMadeRight(const QByteArray &sent, const QByteArray &stored, qsizetype at, qsizetype &end)
{
    const qsizetype last = std::min(at, sent.size() - 3);
    for (qsizetype start = last; start >= 0 && at - start < 4096; --start) {
        end = start + 3 + ((quint8(sent[start + 1]) & 0x0F) << 8 | quint8(sent[start + 2]));
        if (end - 4 > at || at >= end || end > sent.size() || end > stored.size() || end - start < 8)
            continue;
        const auto bytes = reinterpret_cast<const uint8_t *>(sent.constData() + start);
        if (sent.mid(start, end - 4 - start) == stored.mid(start, end - 4 - start)
            && psi::Crc32Mpeg2Bitwise({bytes, std::size_t(end - start)}) == 0)
            return true;
    }
    return false;
}

}  // namespace sectioncrc
