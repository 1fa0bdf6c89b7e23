#include "psi/psidocumentadd.h"

#include "psi/psidocumenttexts.h"
#include "psi/psimessages.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

namespace psi {

namespace {

constexpr std::size_t MaxPATPrograms = TPATSection::MaxPrograms;

void showInfo(const char *title, const QString &text)
{
    showMessage(Message{MessageStyle::Information, QString::fromLatin1(title), text});
}

// Index in the PAT of the entry that PMT m stands for, or -1.
int patEntryOfPmt(const TPATSection &pat, int pmtIndex)
{
    int program = 0;
    for (std::size_t k = 0; k < pat.programs.size(); ++k) {
        const uint16_t number = pat.programs[k].programNumber.value();
        if (number < 1 || number > 0xFFFD)
            continue;
        if (program == pmtIndex)
            return static_cast<int>(k);
        ++program;
    }
    return -1;
}

void growPatLength(TPATSection &pat, int delta)
{
    pat.header.setSectionLength(static_cast<uint16_t>(pat.header.sectionLength() + delta));
}

bool addProgram(TPSIDocument &doc, uint16_t pmtPid, uint16_t programNumber)
{
    TPATSection &pat = doc.pat;
    if (pat.programs.size() >= MaxPATPrograms || doc.pmts.full()) {
        showInfo(doctexts::TitleProgram,
                 QString::fromLatin1(doctexts::ExceedMaxItemLimit) + QString::number(MaxPATPrograms));
        return false;
    }
    if (pat.header.sectionLength() == 0) {
        auto &h = pat.header.bytes;
        h[1] = 0xB0;
        h[2] = 0x09;
        h[5] = 0xC1;
        h[6] = 0;
        h[7] = 0;
    }
    TPATProgram entry;
    entry.programNumber.set(programNumber);
    entry.pid.set(pmtPid);
    pat.programs.push_back(entry);
    growPatLength(pat, 4);
    doc.pmtPids.push_back(pmtPid);
    doc.pmts.push_back(TPMTSection{});
    return true;
}

} // namespace

bool EditPATProgram(const QString &operation, TPSIDocument &doc, int pmtIndex, uint16_t pmtPid,
                    uint16_t programNumber)
{
    if (operation == QLatin1String("Add"))
        return addProgram(doc, pmtPid, programNumber);
    const bool modify = operation == QLatin1String("Modify");
    if (!modify && operation != QLatin1String("Delete"))
        return true;
    const int k = patEntryOfPmt(doc.pat, pmtIndex);
    if (k < 0 || pmtIndex >= doc.pmtCount() || static_cast<std::size_t>(pmtIndex) >= doc.pmts.size())
        return false;
    const auto m = static_cast<std::size_t>(pmtIndex);
    if (modify) {
        doc.pat.programs[static_cast<std::size_t>(k)].programNumber.set(programNumber);
        doc.pat.programs[static_cast<std::size_t>(k)].pid.set(pmtPid);
        doc.pmtPids[m] = pmtPid;
        return true;
    }
    doc.pat.programs.erase(static_cast<std::size_t>(k));
    growPatLength(doc.pat, -4);
    doc.pmtPids.erase(m);
    doc.pmts.erase(m);
    return true;
}

uint16_t FindPATProgram(const TPATSection &pat, uint16_t programNumber, int &index)
{
    index = -1;
    for (std::size_t k = 0; k < pat.programs.size(); ++k) {
        if (pat.programs[k].programNumber.value() == programNumber) {
            index = static_cast<int>(k);
            return pat.programs[k].pid.value();
        }
    }
    return 0;
}

bool IsProgramNumberUnique(const TPSIDocument &doc, uint16_t programNumber, int skipIndex)
{
    for (std::size_t k = 0; k < doc.pmts.size(); ++k)
        if (static_cast<int>(k) != skipIndex && doc.pmts[k].header.idField() == programNumber)
            return false;
    return true;
}

bool IsPMTPIDUnique(const TPSIDocument &doc, uint16_t pmtPid, int skipIndex)
{
    for (std::size_t k = 0; k < doc.pmtPids.size(); ++k)
        if (static_cast<int>(k) != skipIndex && doc.pmtPids[k] == pmtPid)
            return false;
    return true;
}

} // namespace psi

// ---------------------------------------------------------------------------
// Descriptors, transport streams and services.

namespace psi {

namespace {

constexpr int MaxLen = MaxSectionLength; // 1021

template <typename Section>
bool isPresent(const Section &s)
{
    return s.header.sectionLength() > 0;
}

void show(MessageStyle style, const char *title, const QString &text)
{
    showMessage(Message{style, QString::fromLatin1(title), text});
}

QString withBreak(const char *head, int limit, const char *tail)
{
    return QString::fromLatin1(head) + QString::number(limit) + QString::fromLatin1(doctexts::LineBreak)
        + QString::fromLatin1(tail);
}

QString sectionLimitText(int limit)
{
    return withBreak(doctexts::SectionExceedMaxItemLimit, limit, doctexts::CanNotAddData);
}

// A 12-bit length field (two wire bytes); the four bits above it are kept,
// except for a PMT's section_length, whose first byte becomes 0xB_.
class LengthField {
public:
    explicit LengthField(uint8_t *p, bool pmtSection = false) : p_(p), pmt_(pmtSection) {}
    static LengthField of(Be16 &f) { return LengthField(f.b.data()); }
    template <std::size_t N>
    static LengthField section(SectionHeader<N> &h, bool pmt = false)
    {
        return LengthField(&h.bytes[1], pmt);
    }

    int get() const { return (p_[0] & 0x0F) << 8 | p_[1]; }
    void add(int delta) const
    {
        const int v = std::clamp(get() + delta, 0, 0x0FFF);
        p_[0] = static_cast<uint8_t>((pmt_ ? 0xB0 : (p_[0] & 0xF0)) | ((v >> 8) & 0x0F));
        p_[1] = static_cast<uint8_t>(v);
    }

private:
    uint8_t *p_;
    bool pmt_;
};

// Placement limit P and keep limit T (compared with section_length) and the
// count cap C of a loop kind. Nothing is kept past 1021 (the NIT and BAT
// included), so no section grows past 1021 + 3 bytes and every section still
// serialises. What a changed descriptor pushes out of a PMT has nowhere to go
// and the change is refused instead.
struct Limits {
    int place;
    int keep;
    int cap;
};

Limits limitsOf(int kind)
{
    switch (kind) {
    case LocPMTProgram: return {360, MaxLen, 40};
    case LocPMTStream: return {360, 363, 20};
    case LocNITNetwork: return {MaxLen, MaxLen, 40};
    case LocBATBouquet: return {MaxLen, MaxLen, 20};
    case LocCAT: return {MaxLen, MaxLen, 40};
    case LocSDTService: return {MaxLen, MaxLen, 10};
    default: return {MaxLen, MaxLen, 20}; // transport streams
    }
}

// Loop count at which an "Add" is refused.
int addLimitOf(int kind)
{
    switch (kind) {
    case LocNITNetwork:
    case LocCAT:
    case LocPMTProgram: return 40;
    case LocSDTService: return 10;
    default: return 20;
    }
}

int wireOf(const TDescriptorSlot &d) { return d.length + 2; }

// The descriptor's tag, length and data bytes; the rest of the slot zero.
TDescriptorSlot whole(const TDescriptorSlot &d)
{
    TDescriptorSlot out;
    out.tag = d.tag;
    out.length = d.length;
    std::copy_n(d.data.begin(), d.length, out.data.begin());
    return out;
}

template <std::size_t Cap>
void placeInLoop(DescriptorLoop<Cap> &loop, std::initializer_list<LengthField> lengths, const Limits &lim, int d,
                 std::vector<TDescriptorSlot> &pending)
{
    const int n = static_cast<int>(loop.size());
    d = std::clamp(d, 0, n);
    const int c = static_cast<int>(pending.size());
    auto old = [&](int k) -> const TDescriptorSlot & { return loop[static_cast<std::size_t>(k)]; };
    auto pend = [&](int k) -> const TDescriptorSlot & { return pending[static_cast<std::size_t>(k)]; };

    int leaving = 0;
    for (int k = d; k < n; ++k)
        leaving += wireOf(old(k));
    for (const LengthField &f : lengths)
        f.add(-leaving);
    const int sectionLength = lengths.begin()->get();

    int g = 0;
    int h = 0;
    while (g < c && sectionLength + h + wireOf(pend(g)) <= lim.place)
        h += wireOf(pend(g++));
    int kept = 0;
    int keptBytes = 0;
    if (g == c) {
        for (int k = d + c; k < n; ++k) {
            const int w = wireOf(old(k));
            if (sectionLength + keptBytes + w + h > lim.keep)
                break;
            keptBytes += w;
            ++kept;
        }
    }
    if (d + kept + g > lim.cap) {
        g = std::max(0, lim.cap - d - kept);
        h = 0;
        for (int k = 0; k < g; ++k)
            h += wireOf(pend(k));
    }

    std::vector<TDescriptorSlot> next(loop.begin(), loop.begin() + d);
    for (int k = 0; k < g; ++k)
        next.push_back(whole(pend(k)));
    for (int k = 0; k < kept; ++k)
        next.push_back(old(d + c + k));
    std::vector<TDescriptorSlot> rest(pending.begin() + g, pending.end());
    for (int k = d + c + kept; k < n; ++k)
        rest.push_back(old(k));

    loop.clear();
    for (const auto &slot : next)
        loop.push_back(slot);
    for (const LengthField &f : lengths)
        f.add(h + keptBytes);
    pending = std::move(rest);
}

int pendingBytes(const std::vector<TDescriptorSlot> &pending)
{
    int n = 0;
    for (const auto &d : pending)
        n += wireOf(d);
    return n;
}

bool validSetIndex(int s) { return s >= 0 && s < TPSIDocument::MaxSets; }
template <typename Vec>
bool validIndexIn(const Vec &v, int i)
{
    return i >= 0 && static_cast<std::size_t>(i) < v.size();
}
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// ---- NIT and BAT ----

struct NitTable {
    using Section = TNITSection;
    static constexpr int SectionKind = LocNITNetwork;
    static constexpr const char *Title = doctexts::TitleNIT;
    static Section &of(TPSIDocument &doc, int s) { return doc.sets[at(s)].nit; }
    static Be16 &descriptorsLength(Section &s) { return s.networkDescriptorsLength; }
    static auto &descriptors(Section &s) { return s.networkDescriptors; }
    static void opened(TPSIDocument &, int) {}
};

struct BatTable {
    using Section = TBATSection;
    static constexpr int SectionKind = LocBATBouquet;
    static constexpr const char *Title = doctexts::TitleBAT;
    static Section &of(TPSIDocument &doc, int s) { return doc.sets[at(s)].bat; }
    static Be16 &descriptorsLength(Section &s) { return s.bouquetDescriptorsLength; }
    static auto &descriptors(Section &s) { return s.bouquetDescriptors; }
    static void opened(TPSIDocument &doc, int s) { doc.batCount = std::max(doc.batCount, s + 1); }
};

// A section of the same table as the template: the same table_id and the
// same network_id, bouquet_id or transport_stream_id (several networks,
// bouquets or transport streams may share a table_id).
bool sameTable(const SectionHeader<8> &h, const DocSectionTemplate &tmpl)
{
    return h.tableId() == tmpl.header.tableId() && h.idField() == tmpl.header.idField();
}

// The set count grows to hold set s; 1 when that made a new set, else 2.
int claimSet(TPSIDocument &doc, int s)
{
    if (s < doc.setCount)
        return 2;
    doc.setCount = s + 1;
    return 1;
}

// The header of a section opened at s: id field, version byte and number
// follow the table's last present section before s (same table_id), or the
// template when there is none. Every earlier section of the table then
// carries the new number as last_section_number.
template <typename Section, typename Pick>
SectionHeader<8> openedHeader(Pick pick, int s, const DocSectionTemplate &tmpl, uint8_t lengthByte,
                              bool sdtVersion, const Section **previous)
{
    const uint8_t tid = tmpl.header.tableId();
    Section *prev = nullptr;
    for (int q = 0; q < s; ++q)
        if (isPresent(pick(q)) && sameTable(pick(q).header, tmpl))
            prev = &pick(q);
    SectionHeader<8> h = prev ? prev->header : tmpl.header;
    const int number = prev ? prev->header.lastSectionNumber() + 1 : (s == 0 ? 0 : tmpl.header.lastSectionNumber() + 1);
    h.bytes[0] = tid;
    h.bytes[1] = 0xF0;
    h.bytes[2] = lengthByte;
    if (sdtVersion && prev)
        h.bytes[5] = static_cast<uint8_t>(prev->header.versionByte() | 1);
    h.bytes[6] = static_cast<uint8_t>(number);
    h.bytes[7] = static_cast<uint8_t>(number);
    for (int q = 0; q < s; ++q)
        if (isPresent(pick(q)) && sameTable(pick(q).header, tmpl))
            pick(q).header.bytes[7] = static_cast<uint8_t>(number);
    if (previous)
        *previous = prev;
    return h;
}

template <typename Table>
int openNetworkSection(TPSIDocument &doc, int s, const DocSectionTemplate &tmpl)
{
    const int result = claimSet(doc, s);
    auto pick = [&](int q) -> typename Table::Section & { return Table::of(doc, q); };
    typename Table::Section fresh{};
    fresh.header = openedHeader<typename Table::Section>(pick, s, tmpl, 0x0D, false, nullptr);
    Table::descriptorsLength(fresh).set(0xF000);
    fresh.transportStreamLoopLength.set(0xF000);
    Table::of(doc, s) = std::move(fresh);
    Table::opened(doc, s);
    return result;
}

template <typename Table>
void appendTransportStream(typename Table::Section &sec, uint16_t tsid, uint16_t onid)
{
    TNITTransportStream t;
    t.transportStreamId.set(tsid);
    t.originalNetworkId.set(onid);
    t.transportDescriptorsLength.set(0xF000);
    sec.transportStreams.push_back(t);
    LengthField::section(sec.header).add(6);
    LengthField::of(sec.transportStreamLoopLength).add(6);
}

template <typename Table>
int addTransportStream(TPSIDocument &doc, const DocSectionTemplate &tmpl, int &s, uint16_t onid, uint16_t tsid,
                       int &i)
{
    for (;;) {
        if (s >= doctexts::EntrySectionLimit) {
            show(MessageStyle::Information, "", sectionLimitText(doctexts::EntrySectionLimit));
            return -1;
        }
        if (s < doc.setCount && isPresent(Table::of(doc, s))) {
            auto &sec = Table::of(doc, s);
            if (!sameTable(sec.header, tmpl) || sec.header.sectionLength() > 1014
                || sec.transportStreams.full()) {
                ++s;
                continue;
            }
            appendTransportStream<Table>(sec, tsid, onid);
            i = static_cast<int>(sec.transportStreams.size()) - 1;
            return 0;
        }
        openNetworkSection<Table>(doc, s, tmpl);
        appendTransportStream<Table>(Table::of(doc, s), tsid, onid);
        i = 0;
        return 1;
    }
}

template <typename Table>
int networkLoopEntry(TPSIDocument &doc, const DocSectionTemplate &tmpl, int size, const DocEntryIds &ids, int &d,
                     int &i, int &s)
{
    for (;;) {
        if (s >= TPSIDocument::MaxSets)
            return -1;
        if (s < doc.setCount) {
            auto &sec = Table::of(doc, s);
            if (isPresent(sec) && sameTable(sec.header, tmpl)) {
                for (std::size_t k = 0; k < sec.transportStreams.size(); ++k) {
                    const auto &t = sec.transportStreams[k];
                    if (EntryIdsOf(t) == ids) {
                        i = static_cast<int>(k);
                        d = static_cast<int>(t.descriptors.size());
                        return 0;
                    }
                }
                if (sec.header.sectionLength() > 1024 - size - 6) {
                    ++s;
                    continue;
                }
            }
        }
        if (addTransportStream<Table>(doc, tmpl, s, ids.second, ids.first, i) < 0)
            return -1;
        d = 0;
        return 0;
    }
}

template <typename Table>
int addToNetworkSection(TPSIDocument &doc, const DocSectionTemplate &tmpl, const DocEntryIds &ids, int &d, int &i,
                        int &s, int size, int kind)
{
    for (;;) {
        if (s >= TPSIDocument::MaxSets) {
            show(MessageStyle::Warning, Table::Title, sectionLimitText(doctexts::NetworkSectionLimit));
            return -1;
        }
        const bool exists = s < doc.setCount && isPresent(Table::of(doc, s));
        if (exists && !sameTable(Table::of(doc, s).header, tmpl)) {
            // Another network's (bouquet's) section holds this set: never
            // mix tables, look further.
            ++s;
            continue;
        }
        if (!exists) {
            const int opened = openNetworkSection<Table>(doc, s, tmpl);
            if (kind == Table::SectionKind) {
                d = 0;
                return opened;
            }
            return networkLoopEntry<Table>(doc, tmpl, size, ids, d, i, s) < 0 ? -1 : opened;
        }
        auto &sec = Table::of(doc, s);
        if (sec.header.sectionLength() > MaxLen - size) {
            if (sec.header.lastSectionNumber() + 1 > 2) {
                show(MessageStyle::Information, Table::Title, sectionLimitText(doctexts::NetworkSectionLimit));
                return -1;
            }
            ++s;
            continue;
        }
        if (kind == Table::SectionKind) {
            d = static_cast<int>(Table::descriptors(sec).size());
            return 0;
        }
        return networkLoopEntry<Table>(doc, tmpl, size, ids, d, i, s) < 0 ? -1 : 0;
    }
}

// ---- SDT (sets 0 and 1) ----

TSDTSection &sdtOf(TPSIDocument &doc, int s) { return doc.sets[at(s)].sdt; }

int openSdtSection(TPSIDocument &doc, int s, const DocSectionTemplate &tmpl)
{
    const int result = claimSet(doc, s);
    TSDTSection &sec = sdtOf(doc, s);
    if (result == 2 && isPresent(sec))
        return result; // a present section is used as it is
    auto pick = [&](int q) -> TSDTSection & { return sdtOf(doc, q); };
    const TSDTSection *prev = nullptr;
    TSDTSection fresh{};
    fresh.header = openedHeader<TSDTSection>(pick, s, tmpl, 0x0C, true, &prev);
    fresh.originalNetworkId.set(prev ? prev->originalNetworkId.value() : tmpl.originalNetworkId);
    fresh.reserved = 0xFF;
    sec = std::move(fresh);
    return result;
}

void appendService(TSDTSection &sec, uint16_t flags, uint16_t serviceId)
{
    TSDTService sv;
    sv.serviceId.set(serviceId);
    sv.eitFlags = static_cast<uint8_t>((flags >> 4) & 0x03);
    sv.statusAndLength.b[0] = static_cast<uint8_t>((flags & 0x0F) << 4);
    sec.services.push_back(sv);
    LengthField::section(sec.header).add(sec.header.sectionLength() == 0 ? 17 : 5);
}

int addService(TPSIDocument &doc, const DocSectionTemplate &tmpl, int &s, uint16_t flags, uint16_t serviceId, int &i)
{
    for (;;) {
        if (s >= doctexts::EntrySectionLimit) {
            show(MessageStyle::Information, "", sectionLimitText(doctexts::EntrySectionLimit));
            return -1;
        }
        if (s < doc.setCount && isPresent(sdtOf(doc, s))) {
            TSDTSection &sec = sdtOf(doc, s);
            if (!sameTable(sec.header, tmpl) || sec.header.sectionLength() > 1015
                || sec.services.full()) {
                ++s;
                continue;
            }
            appendService(sec, flags, serviceId);
            i = static_cast<int>(sec.services.size()) - 1;
            return 0;
        }
        openSdtSection(doc, s, tmpl);
        appendService(sdtOf(doc, s), flags, serviceId);
        i = 0;
        return 1;
    }
}

int sdtLoopEntry(TPSIDocument &doc, const DocSectionTemplate &tmpl, int size, const DocEntryIds &ids, int &d, int &i,
                 int &s)
{
    for (;;) {
        if (s >= doctexts::EntrySectionLimit)
            return -1;
        if (s < doc.setCount) {
            TSDTSection &sec = sdtOf(doc, s);
            if (isPresent(sec) && sameTable(sec.header, tmpl)) {
                for (std::size_t k = 0; k < sec.services.size(); ++k) {
                    if (sec.services[k].serviceId.value() == ids.first) {
                        i = static_cast<int>(k);
                        d = static_cast<int>(sec.services[k].descriptors.size());
                        return 0;
                    }
                }
                if (sec.header.sectionLength() > 1024 - size - 6) {
                    ++s;
                    continue;
                }
            }
        }
        if (addService(doc, tmpl, s, ids.second, ids.first, i) < 0)
            return -1;
        d = 0;
        return 0;
    }
}

int addToSdtSection(TPSIDocument &doc, const DocSectionTemplate &tmpl, const DocEntryIds &ids, int &d, int &i, int &s,
                    int size)
{
    if (s >= doctexts::EntrySectionLimit) {
        show(MessageStyle::Information, doctexts::TitleSDT, sectionLimitText(doctexts::EntrySectionLimit));
        return -1;
    }
    int opened = 0;
    if (s >= doc.setCount || !isPresent(sdtOf(doc, s))) {
        opened = openSdtSection(doc, s, tmpl);
    } else if (sdtOf(doc, s).header.sectionLength() >= MaxLen - size) {
        if (s + 1 >= doctexts::EntrySectionLimit) {
            show(MessageStyle::Information, doctexts::TitleSDT, sectionLimitText(doctexts::EntrySectionLimit));
            return -1;
        }
        ++s;
        opened = openSdtSection(doc, s, tmpl);
    }
    return sdtLoopEntry(doc, tmpl, size, ids, d, i, s) < 0 ? -1 : opened;
}

// ---- CAT and PMT ----

QString catLimitText(const char *tail) { return withBreak(doctexts::SectionExceedMaxItemLimit, 1, tail); }

int addToCat(TPSIDocument &doc, const DocSectionTemplate &tmpl, int &d, int s, int size)
{
    if (s >= 1) {
        show(MessageStyle::Information, doctexts::TitleCAT, catLimitText(doctexts::CanNotAddDataNoBlank));
        return -1;
    }
    int opened = 0;
    if (s >= doc.setCount || !isPresent(doc.cat)) {
        opened = claimSet(doc, s);
        TCATSection fresh{};
        fresh.header.bytes = {tmpl.header.tableId(), 0xB0, 0x09, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
        doc.cat = std::move(fresh);
    }
    if (doc.cat.header.sectionLength() >= MaxLen - size) {
        show(MessageStyle::Information, doctexts::TitleCAT, catLimitText(doctexts::CanNotAddData));
        return -1;
    }
    d = static_cast<int>(doc.cat.descriptors.size());
    return opened;
}

QString pmtMaxLengthText()
{
    return withBreak(doctexts::ExceedMaxLengthLimit, doctexts::PMTByteLimit, doctexts::CanNotAddData);
}
QString pmtLengthText() { return withBreak(doctexts::ExceedLengthLimit, doctexts::PMTByteLimit, doctexts::CanNotAddData); }

int addToPmt(TPSIDocument &doc, const DocSectionTemplate &tmpl, const DocEntryIds &ids, int &d, int &i, int s,
             int size, int kind)
{
    if (s >= doctexts::PMTIndexLimit) {
        show(MessageStyle::Warning, doctexts::TitlePMT,
             withBreak(doctexts::SectionExceedMaxItemLimit, doctexts::PMTIndexLimit, doctexts::CanNotAddData));
        return -1;
    }
    if (s < 0 || s >= doc.pmtCount() || !validIndexIn(doc.pmts, s) || !isPresent(doc.pmts[at(s)])
        || doc.pmts[at(s)].header.tableId() != tmpl.header.tableId()) {
        show(MessageStyle::Information, doctexts::TitlePMT, pmtMaxLengthText());
        return -1;
    }
    const TPMTSection &pmt = doc.pmts[at(s)];
    if (pmt.header.sectionLength() > 360 - size) {
        show(MessageStyle::Information, doctexts::TitlePMT, pmtLengthText());
        return -1;
    }
    if (kind == LocPMTProgram) {
        d = static_cast<int>(pmt.programDescriptors.size());
        return 0;
    }
    for (std::size_t k = 0; k < pmt.streams.size(); ++k) {
        if (pmt.streams[k].elementaryPid.low13() == ids.first) {
            i = static_cast<int>(k);
            d = static_cast<int>(pmt.streams[k].descriptors.size());
            return 0;
        }
    }
    show(MessageStyle::Information, doctexts::TitlePMT, pmtMaxLengthText());
    return -1;
}

int addToSection(TPSIDocument &doc, const DocSectionTemplate &tmpl, const DocEntryIds &ids, int &d, int &i, int &s,
                 int size, int kind)
{
    switch (kind) {
    case LocNITNetwork:
    case LocNITTransportStream: return addToNetworkSection<NitTable>(doc, tmpl, ids, d, i, s, size, kind);
    case LocBATBouquet:
    case LocBATTransportStream: return addToNetworkSection<BatTable>(doc, tmpl, ids, d, i, s, size, kind);
    case LocCAT: return addToCat(doc, tmpl, d, s, size);
    case LocSDTService: return addToSdtSection(doc, tmpl, ids, d, i, s, size);
    case LocPMTProgram:
    case LocPMTStream: return addToPmt(doc, tmpl, ids, d, i, s, size, kind);
    default: return -1;
    }
}

// The message of a table whose last allowed section cannot take an item.
void refuseAtLimit(int kind)
{
    switch (kind) {
    case LocNITNetwork:
    case LocNITTransportStream:
        show(MessageStyle::Information, doctexts::TitleNIT, sectionLimitText(doctexts::NetworkSectionLimit));
        break;
    case LocBATBouquet:
    case LocBATTransportStream:
        show(MessageStyle::Information, doctexts::TitleBAT, sectionLimitText(doctexts::NetworkSectionLimit));
        break;
    case LocCAT: show(MessageStyle::Information, doctexts::TitleCAT, catLimitText(doctexts::CanNotAddData)); break;
    case LocSDTService:
        show(MessageStyle::Information, doctexts::TitleSDT, sectionLimitText(doctexts::EntrySectionLimit));
        break;
    default: show(MessageStyle::Information, doctexts::TitlePMT, pmtLengthText()); break;
    }
}

void place(TPSIDocument &doc, int kind, int s, int i, int d, std::vector<TDescriptorSlot> &pending)
{
    if (kind == LocPMTProgram || kind == LocPMTStream) {
        if (validIndexIn(doc.pmts, s))
            InsertPMTDescriptors(doc.pmts[at(s)], i, d, kind, pending);
        return;
    }
    InsertDocumentDescriptors(doc, s, i, kind, pending, d);
}

bool commitWithinLimit(TPSIDocument &doc, TPSIDocument &work)
{
    if (PSIDocumentByteSize(work) > PSIBlockByteLimit) {
        show(MessageStyle::Warning, "",
             QString::fromLatin1(doctexts::SectionLengthExceedLengthLimit) + QString::number(PSIBlockByteLimit));
        return false;
    }
    doc = std::move(work);
    return true;
}

// The loop that an item (kind, s, i) names in the document.
struct Located {
    int count = 0;
    DocSectionTemplate tmpl;
    DocEntryIds ids;
};

template <typename Section>
bool presentSet(const TPSIDocument &doc, int s, const Section &(*pick)(const TPSIDocument &, int))
{
    return validSetIndex(s) && s < doc.setCount && isPresent(pick(doc, s));
}
const TNITSection &nitAt(const TPSIDocument &doc, int s) { return doc.sets[at(s)].nit; }
const TBATSection &batAt(const TPSIDocument &doc, int s) { return doc.sets[at(s)].bat; }
const TSDTSection &sdtAt(const TPSIDocument &doc, int s) { return doc.sets[at(s)].sdt; }

// A NIT or BAT loop: the section's own descriptors, or a transport stream's.
template <typename Section, typename Loop>
std::optional<Located> locateNetworkLoop(const TPSIDocument &doc, int s, int i,
                                         const Section &(*pick)(const TPSIDocument &, int),
                                         Loop Section::*sectionDescriptors, bool sectionLoop)
{
    if (!presentSet(doc, s, pick))
        return std::nullopt;
    const Section &sec = pick(doc, s);
    Located l;
    l.tmpl = TemplateOf(sec);
    if (sectionLoop) {
        l.count = static_cast<int>((sec.*sectionDescriptors).size());
        return l;
    }
    if (!validIndexIn(sec.transportStreams, i))
        return std::nullopt;
    l.count = static_cast<int>(sec.transportStreams[at(i)].descriptors.size());
    l.ids = EntryIdsOf(sec.transportStreams[at(i)]);
    return l;
}

std::optional<Located> locate(const TPSIDocument &doc, int kind, int s, int i)
{
    Located l;
    switch (kind) {
    case LocNITNetwork:
    case LocNITTransportStream:
        return locateNetworkLoop(doc, s, i, nitAt, &TNITSection::networkDescriptors, kind == LocNITNetwork);
    case LocBATBouquet:
    case LocBATTransportStream:
        return locateNetworkLoop(doc, s, i, batAt, &TBATSection::bouquetDescriptors, kind == LocBATBouquet);
    case LocSDTService: {
        if (!presentSet(doc, s, sdtAt) || !validIndexIn(sdtAt(doc, s).services, i))
            return std::nullopt;
        const TSDTSection &sec = sdtAt(doc, s);
        l.tmpl = TemplateOf(sec);
        l.count = static_cast<int>(sec.services[at(i)].descriptors.size());
        l.ids = EntryIdsOf(sec.services[at(i)]);
        return l;
    }
    case LocCAT:
        if (s != 0)
            return std::nullopt;
        l.tmpl = TemplateOf(doc.cat);
        if (!isPresent(doc.cat))
            l.tmpl.header.bytes[0] = 0x01;
        l.count = static_cast<int>(doc.cat.descriptors.size());
        return l;
    case LocPMTProgram:
    case LocPMTStream: {
        if (s < 0 || s >= doc.pmtCount() || !validIndexIn(doc.pmts, s))
            return std::nullopt;
        const TPMTSection &pmt = doc.pmts[at(s)];
        l.tmpl = TemplateOf(pmt);
        if (kind == LocPMTProgram) {
            l.count = static_cast<int>(pmt.programDescriptors.size());
            return l;
        }
        if (!validIndexIn(pmt.streams, i))
            return std::nullopt;
        l.count = static_cast<int>(pmt.streams[at(i)].descriptors.size());
        l.ids = EntryIdsOf(pmt.streams[at(i)]);
        return l;
    }
    default: return std::nullopt;
    }
}

bool hasEntry(int kind)
{
    return kind == LocNITTransportStream || kind == LocBATTransportStream || kind == LocSDTService
        || kind == LocPMTStream;
}

bool addDescriptor(TPSIDocument &doc, int kind, const TDescriptorSlot &descriptor, const DataRef &record)
{
    const int s0 = kind == LocCAT ? 0 : record.section;
    const int i0 = hasEntry(kind) ? record.entry : 0;
    const std::optional<Located> loc = locate(doc, kind, s0, i0);
    if (!loc)
        return false;
    const int limit = addLimitOf(kind);
    if (loc->count >= limit) {
        show(MessageStyle::Information, "", QString::fromLatin1(doctexts::DescriptorExceedMaxItemLimit)
                                                + QString::number(limit));
        return false;
    }
    TPSIDocument work = doc;
    int d = 0;
    int i = i0;
    int s = s0;
    const int r = addToSection(work, loc->tmpl, loc->ids, d, i, s, wireOf(descriptor), kind);
    if (r < 0)
        return false;
    std::vector<TDescriptorSlot> pending{descriptor};
    place(work, kind, s, i, d, pending);
    if (!pending.empty()) {
        // The entry added for it took the room the descriptor needed.
        refuseAtLimit(kind);
        return false;
    }
    if (r > 0 && (kind == LocNITTransportStream || kind == LocBATTransportStream)) {
        // The transport stream has moved to the new section.
        auto &streams = kind == LocNITTransportStream ? work.sets[at(s0)].nit.transportStreams
                                                      : work.sets[at(s0)].bat.transportStreams;
        if (validIndexIn(streams, i0) && streams[at(i0)].descriptors.empty()) {
            const int bytes = streams[at(i0)].transportDescriptorsLength.low12() + 6;
            // The entry and its size were just read from the section.
            if (kind == LocNITTransportStream)
                (void)DeleteNITTransportStream(s0, i0, bytes, work);
            else
                (void)DeleteBATTransportStream(s0, i0, bytes, work);
        }
    }
    return commitWithinLimit(doc, work);
}

bool changeDescriptor(TPSIDocument &doc, uint32_t nodeState, const TDescriptorSlot &descriptor, const DataRef &record)
{
    const int kind = static_cast<int>(PSINodeState::kind(nodeState));
    int s = static_cast<int>(PSINodeState::owner(nodeState));
    int i = hasEntry(kind) ? static_cast<int>(PSINodeState::entry(nodeState)) : 0;
    int d = static_cast<int>(PSINodeState::position(nodeState));
    if (record.target == DataRef::Target::Descriptor && record.descriptor >= 0)
        d = record.descriptor;
    const std::optional<Located> loc = locate(doc, kind, s, i);
    if (!loc || d >= loc->count)
        return false;
    TPSIDocument work = doc;
    std::vector<TDescriptorSlot> pending{descriptor};
    place(work, kind, s, i, d, pending);
    while (!pending.empty()) {
        if (kind == LocCAT || kind == LocPMTProgram || kind == LocPMTStream) {
            // One section only: the overflow has nowhere to go.
            refuseAtLimit(kind);
            return false;
        }
        ++s;
        if (addToSection(work, loc->tmpl, loc->ids, d, i, s, pendingBytes(pending), kind) < 0)
            return false;
        place(work, kind, s, i, d, pending);
    }
    return commitWithinLimit(doc, work);
}

template <typename Table>
void insertNetworkDescriptors(typename Table::Section &sec, int i, int kind, std::vector<TDescriptorSlot> &pending,
                              int d)
{
    const LengthField sectionLength = LengthField::section(sec.header);
    if (kind == Table::SectionKind) {
        placeInLoop(Table::descriptors(sec), {sectionLength, LengthField::of(Table::descriptorsLength(sec))},
                    limitsOf(kind), d, pending);
        return;
    }
    if (!validIndexIn(sec.transportStreams, i))
        return;
    TNITTransportStream &t = sec.transportStreams[at(i)];
    const LengthField loopLength = LengthField::of(sec.transportStreamLoopLength);
    placeInLoop(t.descriptors, {sectionLength, loopLength, LengthField::of(t.transportDescriptorsLength)},
                limitsOf(kind), d, pending);
    if (t.descriptors.empty()) {
        sec.transportStreams.erase(at(i));
        sectionLength.add(-6);
        loopLength.add(-6);
    }
}

} // namespace

DocSectionTemplate TemplateOf(const TNITSection &s) { return {s.header, 0}; }
DocSectionTemplate TemplateOf(const TBATSection &s) { return {s.header, 0}; }
DocSectionTemplate TemplateOf(const TSDTSection &s) { return {s.header, s.originalNetworkId.value()}; }
DocSectionTemplate TemplateOf(const TCATSection &s) { return {s.header, 0}; }
DocSectionTemplate TemplateOf(const TPMTSection &s)
{
    DocSectionTemplate t;
    std::copy_n(s.header.bytes.begin(), 8, t.header.bytes.begin());
    return t;
}

DocEntryIds EntryIdsOf(const TNITTransportStream &e)
{
    return {e.transportStreamId.value(), e.originalNetworkId.value()};
}
DocEntryIds EntryIdsOf(const TSDTService &e)
{
    return {e.serviceId.value(), static_cast<uint16_t>((e.eitFlags & 0x03) << 4 | e.statusAndLength.b[0] >> 4)};
}
DocEntryIds EntryIdsOf(const TPMTStream &e) { return {e.elementaryPid.low13(), e.streamType}; }

int DocumentKindOfItemKey(QStringView itemKey)
{
    static const std::pair<const char *, int> keys[] = {
        {"NIT", LocNITNetwork},   {"BAT", LocBATBouquet},       {"CAT", LocCAT},
        {"PMT", LocPMTProgram},   {"TransportStream", LocNITTransportStream},
        {"BatTransportStream", LocBATTransportStream},          {"PMTTS", LocPMTStream},
        {"ServiceID", LocSDTService},
    };
    for (const auto &[key, kind] : keys)
        if (itemKey == QLatin1String(key))
            return kind;
    return 0;
}

bool AddDescriptorsToDocument(QStringView operation, QStringView itemKey, TPSIDocument &doc, uint32_t nodeState,
                              const TDescriptorSlot &descriptor, const DataRef &record)
{
    if (operation == QLatin1String("Add")) {
        const int kind = DocumentKindOfItemKey(itemKey);
        return kind != 0 && addDescriptor(doc, kind, descriptor, record);
    }
    return changeDescriptor(doc, nodeState, descriptor, record);
}

int AddToDocumentSection(TPSIDocument &doc, const DocSectionTemplate &tmpl, const DocEntryIds &entry, int &d, int &i,
                         int &s, int size, int kind)
{
    TPSIDocument work = doc;
    int dd = d;
    int ii = i;
    int ss = s;
    const int r = addToSection(work, tmpl, entry, dd, ii, ss, size, kind);
    if (r < 0 || !commitWithinLimit(doc, work))
        return -1;
    d = dd;
    i = ii;
    s = ss;
    return r;
}

void InsertPMTDescriptors(TPMTSection &pmt, int i, int d, int kind, std::vector<TDescriptorSlot> &pending)
{
    const LengthField sectionLength = LengthField::section(pmt.header, true);
    if (kind == LocPMTProgram) {
        placeInLoop(pmt.programDescriptors, {sectionLength, LengthField(&pmt.header.bytes[10])}, limitsOf(kind), d,
                    pending);
    } else if (kind == LocPMTStream && validIndexIn(pmt.streams, i)) {
        TPMTStream &st = pmt.streams[at(i)];
        placeInLoop(st.descriptors, {sectionLength, LengthField::of(st.esInfoLength)}, limitsOf(kind), d, pending);
    }
}

void InsertDocumentDescriptors(TPSIDocument &doc, int s, int i, int kind, std::vector<TDescriptorSlot> &pending, int d)
{
    if (!validSetIndex(s))
        return;
    switch (kind) {
    case LocNITNetwork:
    case LocNITTransportStream: insertNetworkDescriptors<NitTable>(doc.sets[at(s)].nit, i, kind, pending, d); break;
    case LocBATBouquet:
    case LocBATTransportStream: insertNetworkDescriptors<BatTable>(doc.sets[at(s)].bat, i, kind, pending, d); break;
    case LocCAT:
        if (s == 0)
            placeInLoop(doc.cat.descriptors, {LengthField::section(doc.cat.header)}, limitsOf(kind), d, pending);
        break;
    case LocSDTService: {
        TSDTSection &sec = doc.sets[at(s)].sdt;
        if (!validIndexIn(sec.services, i))
            return;
        TSDTService &sv = sec.services[at(i)];
        const LengthField sectionLength = LengthField::section(sec.header);
        placeInLoop(sv.descriptors, {sectionLength, LengthField::of(sv.statusAndLength)}, limitsOf(kind), d, pending);
        if (sv.descriptors.empty()) {
            sec.services.erase(at(i));
            sectionLength.add(-5);
        }
        break;
    }
    default: break;
    }
}

int AddLoopEntryToDocument(QStringView tableKey, TPSIDocument &doc, const DocSectionTemplate &tmpl, int size,
                           uint16_t second, uint16_t first, int &d, int &i, int &s)
{
    const DocEntryIds ids{first, second};
    TPSIDocument work = doc;
    int dd = d;
    int ii = i;
    int ss = s;
    int r = -1;
    if (tableKey == QLatin1String("NIT"))
        r = networkLoopEntry<NitTable>(work, tmpl, size, ids, dd, ii, ss);
    else if (tableKey == QLatin1String("BAT"))
        r = networkLoopEntry<BatTable>(work, tmpl, size, ids, dd, ii, ss);
    else if (tableKey == QLatin1String("SDT"))
        r = sdtLoopEntry(work, tmpl, size, ids, dd, ii, ss);
    if (r < 0 || !commitWithinLimit(doc, work))
        return -1;
    d = dd;
    i = ii;
    s = ss;
    return 0;
}

namespace {
template <typename Add>
int addEntryCommitted(TPSIDocument &doc, int &s, int &i, Add add)
{
    TPSIDocument work = doc;
    int ss = s;
    int ii = i;
    const int r = add(work, ss, ii);
    if (r < 0 || !commitWithinLimit(doc, work))
        return -1;
    s = ss;
    i = ii;
    return r;
}
} // namespace

int AddNITTransportStream(TPSIDocument &doc, const DocSectionTemplate &tmpl, int &s, uint16_t originalNetworkId,
                          uint16_t transportStreamId, int &i)
{
    return addEntryCommitted(doc, s, i, [&](TPSIDocument &w, int &ss, int &ii) {
        return addTransportStream<NitTable>(w, tmpl, ss, originalNetworkId, transportStreamId, ii);
    });
}

int AddBATTransportStream(TPSIDocument &doc, const DocSectionTemplate &tmpl, int &s, uint16_t originalNetworkId,
                          uint16_t transportStreamId, int &i)
{
    return addEntryCommitted(doc, s, i, [&](TPSIDocument &w, int &ss, int &ii) {
        return addTransportStream<BatTable>(w, tmpl, ss, originalNetworkId, transportStreamId, ii);
    });
}

int AddSDTService(TPSIDocument &doc, const DocSectionTemplate &tmpl, int &s, uint16_t flags, uint16_t serviceId,
                  int &i)
{
    return addEntryCommitted(doc, s, i, [&](TPSIDocument &w, int &ss, int &ii) {
        return addService(w, tmpl, ss, flags, serviceId, ii);
    });
}

bool DeleteNITTransportStream(int s, int i, int byteCount, TPSIDocument &doc)
{
    return DeleteDocNITTransportStream(s, i, byteCount, doc);
}

bool DeleteBATTransportStream(int s, int i, int byteCount, TPSIDocument &doc)
{
    if (!validSetIndex(s))
        return false;
    TBATSection &bat = doc.sets[at(s)].bat;
    if (!validIndexIn(bat.transportStreams, i)
        || bat.transportStreams[at(i)].transportDescriptorsLength.low12() + 6 != byteCount)
        return false;
    LengthField::section(bat.header).add(-byteCount);
    LengthField::of(bat.transportStreamLoopLength).add(-byteCount);
    bat.transportStreams.erase(at(i));
    return true;
}

} // namespace psi
