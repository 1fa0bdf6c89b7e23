#pragma once

// What the files that put items into the PSI document share: the length
// fields they grow, the NIT and BAT as one kind of table, the refusal texts,
// and finding room for an item in a table's sections. Not for use outside
// psi/.

#include "psi/psidocumentadd.h"
#include "psi/psidocumentparts.h"

#include <QString>

#include <algorithm>
#include <cstdint>

namespace psi::docparts {

inline constexpr int MaxLen = MaxSectionLength; // 1021

inline QString withBreak(const char *head, int limit, const char *tail)
{
    return QString::fromLatin1(head) + QString::number(limit) + QString::fromLatin1(doctexts::LineBreak)
        + QString::fromLatin1(tail);
}

inline QString sectionLimitText(int limit)
{
    return withBreak(doctexts::SectionExceedMaxItemLimit, limit, doctexts::CanNotAddData);
}

// A 12-bit length field (two wire bytes); the four bits above it are kept
// as stored.
class LengthField {
public:
    explicit LengthField(uint8_t *p) : p_(p) {}
    static LengthField of(Be16 &f) { return LengthField(f.b.data()); }
    template <std::size_t N>
    static LengthField section(SectionHeader<N> &h)
    {
        return LengthField(&h.bytes[1]);
    }

    int get() const { return (p_[0] & 0x0F) << 8 | p_[1]; }
    void add(int delta) const
    {
        const int v = std::clamp(get() + delta, 0, 0x0FFF);
        p_[0] = static_cast<uint8_t>((p_[0] & 0xF0) | ((v >> 8) & 0x0F));
        p_[1] = static_cast<uint8_t>(v);
    }

private:
    uint8_t *p_;
};

// The NIT and the BAT: the same layout, their own section loop.
struct NitTable {
    using Section = TNITSection;
    static constexpr int SectionKind = LocNITNetwork;
    static constexpr const char *Title = doctexts::TitleNIT;
    static Section &of(TPSIDocument &doc, int s) { return doc.sets[at(s)].nit; }
    static void opened(TPSIDocument &, int) {}
};

struct BatTable {
    using Section = TBATSection;
    static constexpr int SectionKind = LocBATBouquet;
    static constexpr const char *Title = doctexts::TitleBAT;
    static Section &of(TPSIDocument &doc, int s) { return doc.sets[at(s)].bat; }
    static void opened(TPSIDocument &doc, int s) { doc.batCount = std::max(doc.batCount, s + 1); }
};

QString catLimitText(const char *tail);
QString pmtLengthText();

// Finds room for `size` bytes of kind `kind` from section s on, in `doc`
// itself (see AddToDocumentSection).
int addToSection(TPSIDocument &doc, const DocSectionTemplate &tmpl, const DocEntryIds &ids, int &d, int &i, int &s,
                 int size, int kind);

// Shows the message of a table whose last allowed section cannot take an item.
void refuseAtLimit(int kind);

// Replaces `doc` by `work` when the serialised `work` fits the block;
// otherwise shows the size-limit message and leaves `doc` as it was.
[[nodiscard]] bool commitWithinLimit(TPSIDocument &doc, TPSIDocument &work);

} // namespace psi::docparts
