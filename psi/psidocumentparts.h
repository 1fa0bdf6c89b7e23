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

// Removes slot d of a descriptor loop; n becomes its wire size.
template <typename Loop>
bool eraseDescriptor(Loop &loop, int d, int &n)
{
    if (!validIndex(loop, d))
        return false;
    n = loop[static_cast<std::size_t>(d)].wireSize();
    loop.erase(static_cast<std::size_t>(d));
    return true;
}

// Removes descriptor d of service i with the bytes it took from the
// service's and the section's lengths.
inline bool eraseServiceDescriptor(TSDTSection &sdt, int i, int d)
{
    TSDTService *service = elementAt(sdt.services, i);
    int n = 0;
    if (!service || !eraseDescriptor(service->descriptors, d, n))
        return false;
    shrink12(service->statusAndLength, n);
    shrink12(sdt.header, n);
    return true;
}

// The bytes a loop entry takes: its fixed fields and its descriptors.
inline int entryWireSize(const TNITTransportStream &t) { return t.transportDescriptorsLength.low12() + 6; }
inline int entryWireSize(const TSDTService &s) { return s.statusAndLength.low12() + 5; }

// Removes entry i of a section's loop when `byteCount` is its wire size, and
// takes the bytes from section_length (and from `loopLength`, if given).
template <typename Section, typename Loop>
bool eraseEntryOfSize(Section &sec, Loop &loop, int i, int byteCount, Be16 *loopLength = nullptr)
{
    if (!validIndex(loop, i) || entryWireSize(loop[static_cast<std::size_t>(i)]) != byteCount)
        return false;
    shrink12(sec.header, byteCount);
    if (loopLength)
        shrink12(*loopLength, byteCount);
    loop.erase(static_cast<std::size_t>(i));
    return true;
}

// An emptied section keeps no section numbers: a section written into its
// slot later starts as section 0 of 0, not with its predecessor's place.
template <std::size_t N>
void clearSectionNumbers(SectionHeader<N> &h)
{
    h.bytes[6] = 0;
    h.bytes[7] = 0;
}

// An SDT section emptied to its absent form.
inline void emptySdtSection(TSDTSection &sdt)
{
    sdt.header.bytes[0] = 0;
    sdt.header.bytes[1] |= 0xF0;
    sdt.header.setSectionLength(0);
    clearSectionNumbers(sdt.header);
    sdt.services.clear();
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
