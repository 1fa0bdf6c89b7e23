#pragma once

// Helpers that the source files of the PSI document (reading, deleting,
// adding, the SDT-other set) share. Not for use outside psi/.

#include "psi/psidocument.h"
#include "psi/psidocumenttexts.h"
#include "psi/psimessages.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>

namespace psi::docparts {

inline std::size_t at(int i) { return static_cast<std::size_t>(i); }

inline bool validSetIndex(int s) { return s >= 0 && s < TPSIDocument::MaxSets; }
inline int usedSets(const TPSIDocument &doc) { return std::clamp(doc.setCount, 0, TPSIDocument::MaxSets); }

// A section whose section_length is 0 is absent.
template <typename Section>
bool isPresent(const Section &s)
{
    return s.header.sectionLength() > 0;
}

// Take n from a 12-bit length field; the bits above it are kept.
inline void shrink12(Be16 &field, int n) { field.setLow12(static_cast<uint16_t>(field.low12() - n)); }
template <std::size_t N>
void shrink12(SectionHeader<N> &h, int n)
{
    h.setSectionLength(static_cast<uint16_t>(h.sectionLength() - n));
}

inline void showDocMessage(const char *title, const QString &text, MessageStyle style = MessageStyle::Warning)
{
    showMessage(Message{style, QString::fromLatin1(title), text});
}
inline void showDocInfo(const char *title, const QString &text)
{
    showDocMessage(title, text, MessageStyle::Information);
}

// False, with the size-limit message, when `bytes` of sections do not fit
// the 10240-byte block.
[[nodiscard]] inline bool fitsBlockLimit(int bytes)
{
    if (bytes <= PSIBlockByteLimit)
        return true;
    showDocMessage("", QString::fromLatin1(doctexts::SectionLengthExceedLengthLimit)
                           + QString::number(PSIBlockByteLimit));
    return false;
}

// Sets `out` to `total` bytes of sections that `append` writes (false when
// a section does not build). No bytes at all empty `out`; more than the block
// holds, or a refused build (the message titled `title`), leave it as it was.
template <typename Append>
[[nodiscard]] bool buildSectionBlock(int total, const char *title, QByteArray &out, Append append)
{
    if (total == 0) {
        out.clear();
        return true;
    }
    if (!fitsBlockLimit(total))
        return false;
    QByteArray bytes;
    bytes.reserve(total);
    if (!append(bytes) || bytes.size() != total) {
        showDocMessage(title, QString::fromLatin1(doctexts::ErrorInSettingParam));
        return false;
    }
    out = bytes;
    return true;
}

} // namespace psi::docparts
