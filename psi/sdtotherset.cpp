/*
 * Reads a byte block into at most two SDT sections, edits them and turns them back into bytes. The
 * section count is clamped to 0..2 before it bounds a loop, and the slots below it are the ones
 * numbered and serialised. Removing a section renumbers the rest of its table, while removing a
 * service or descriptor works inside one section. Building trusts no length blindly: a section
 * whose stored lengths disagree with its contents makes the whole build fail.
 */
#include "psi/sdtotherset.h"

#include "psi/psidocument.h"
#include "psi/psidocumentparts.h"
#include "psi/psidocumentsections.h"
#include "psi/psidocumenttables.h"
#include "psi/psidocumenttexts.h"
#include "psi/psimessages.h"
#include "psi/sectionbuild.h"

#include <algorithm>
#include <span>

namespace psi {

using namespace docparts;

namespace {

bool isUsed(const TSDTSection &s) { return s.header.tableId() != 0 && s.header.sectionLength() > 0; }

int usedCount(const TSDTOtherSet &set) { return std::clamp(set.sectionCount, 0, TSDTOtherSet::MaxSections); }

// Takes one section per round until the bytes run out. On failure `out` may already hold parsed
// sections, so the caller hands in a scratch set.
bool parseInto(std::span<const uint8_t> bytes, TSDTOtherSet &out)
{
    std::size_t pos = 0;
    int count = 0;
    while (pos < bytes.size()) {
        const uint8_t tableId = bytes[pos];
        if ((tableId != 0x42 && tableId != 0x46) || count >= TSDTOtherSet::MaxSections)
            return false;
        const auto rest = bytes.subspan(pos);
        const int len = PeekSectionLength(rest);
        // section_length leaves out the three bytes that end with the length field itself, hence +
        // 3: a length of 17 takes 20 bytes. The size test must come before rest.first(), which
        // requires that many bytes to exist.
        if (len < 0 || static_cast<std::size_t>(len) + 3 > rest.size()
            || !ReadDocSection(rest.first(static_cast<std::size_t>(len) + 3),
                               out.sections[static_cast<std::size_t>(count)]))
            return false;
        pos += static_cast<std::size_t>(len) + 3;
        ++count;
    }
    out.sectionCount = count;
    return true;
}

auto sectionPick(TSDTOtherSet &set)
{
    // The callable keeps a reference to `set` and returns references into it, so numbering changes
    // the set itself and the callable must not outlive it.
    return [&set](int k) -> TSDTSection & { return set.sections[static_cast<std::size_t>(k)]; };
}

void numberTableWhole(TSDTOtherSet &set, const TableKey &table, const void *newcomer = nullptr)
{
    NumberTableWhole(sectionPick(set), usedCount(set), table, newcomer);
}

} // namespace

bool ParseSDTOtherSet(const QByteArray &buffer, qsizetype byteCount, TSDTOtherSet *set)
{
    if (!set)
        return true;
    TSDTOtherSet parsed;
    // A negative count is refused before the cast to size_t could turn it into a huge length.
    const bool ok = byteCount >= 0 && byteCount <= buffer.size()
        && parseInto(std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(buffer.constData()),
                                              static_cast<std::size_t>(byteCount)),
                     parsed);
    if (!ok) {
        showDocMessage(doctexts::TitleSDT, QString::fromLatin1(doctexts::ErrorInSettingParam));
        return false;
    }
    *set = std::move(parsed);
    return true;
}

bool DeleteSDTOtherSection(TSDTOtherSet &set, uint32_t nodeState)
{
    const int s = static_cast<int>((nodeState >> 12) & 0xFF);
    // A node state of 0x50001000 reads as kind 5, section 1.
    if ((nodeState >> 28) != 5 || s >= usedCount(set))
        return false;
    // The key is taken now because the shift below overwrites slot s.
    const TableKey table = TableKeyOf(set.sections[static_cast<std::size_t>(s)]);
    for (int k = s; k + 1 < usedCount(set); ++k)
        set.sections[static_cast<std::size_t>(k)] = set.sections[static_cast<std::size_t>(k) + 1];
    // usedCount still gives the old count here. With two sections and s = 0, section 1 has moved
    // to slot 0 and slot 1 is emptied. The count drops to 1 before the numbering, so the emptied
    // slot takes no part in it.
    emptySdtSection(set.sections[static_cast<std::size_t>(usedCount(set)) - 1]);
    set.sectionCount = usedCount(set) - 1;
    numberTableWhole(set, table);
    return true;
}

void NumberSDTOtherTableWhole(TSDTOtherSet &set, const TSDTSection &member)
{
    numberTableWhole(set, TableKeyOf(member), &member);
}

void NumberSDTOtherTablesAfterHeaderEdit(TSDTOtherSet &set, const TSDTSection &before, const TSDTSection &after)
{
    NumberTablesAfterHeaderEdit(sectionPick(set), usedCount(set), before, after);
}

bool DeleteSDTOtherService(int sectionIndex, int serviceIndex, int byteCount, TSDTOtherSet &set)
{
    if (sectionIndex < 0 || sectionIndex >= TSDTOtherSet::MaxSections)
        return false;
    TSDTSection &sdt = set.sections[static_cast<std::size_t>(sectionIndex)];
    return eraseEntryOfSize(sdt, sdt.services, serviceIndex, byteCount);
}

bool DeleteSDTOtherNodeItem(TSDTOtherSet &set, uint32_t nodeState)
{
    const int s = static_cast<int>((nodeState >> 12) & 0xFF);
    const int i = static_cast<int>((nodeState >> 20) & 0xFF);
    const int d = static_cast<int>((nodeState >> 8) & 0x0F);
    // For example, 0x50301200 gives kind 5, section 1, service 3 and descriptor 2.
    if ((nodeState >> 28) != 5 || s >= TSDTOtherSet::MaxSections)
        return false;
    return eraseServiceDescriptor(set.sections[static_cast<std::size_t>(s)], i, d);
}

int SDTOtherSetByteSize(const TSDTOtherSet &set)
{
    int total = 0;
    for (int k = 0; k < usedCount(set); ++k) {
        const TSDTSection &s = set.sections[static_cast<std::size_t>(k)];
        // The filter must stay the same as in BuildSDTOtherSections, which passes this sum on as
        // the block's size. Lengths of 17 and 30 give 20 + 33 = 53 bytes.
        if (isUsed(s))
            total += s.header.sectionLength() + 3;
    }
    return total;
}

bool BuildSDTOtherSections(const TSDTOtherSet &set, QByteArray &out)
{
    return buildSectionBlock(SDTOtherSetByteSize(set), doctexts::TitleSDT, out, [&](QByteArray &bytes) {
        for (int k = 0; k < usedCount(set); ++k) {
            const TSDTSection &s = set.sections[static_cast<std::size_t>(k)];
            if (isUsed(s) && !AppendSection(s, bytes))
                return false;
        }
        return true;
    });
}

} // namespace psi
