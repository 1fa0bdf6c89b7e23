/*
 * Finds or makes room in a PSI document for a descriptor or a loop entry, and takes transport
 * streams out again. The adders at the end run the static helpers on a copy of the document, which
 * replaces the original only when the helper succeeds and the result fits the block. A helper
 * walks the sets upward from s, passes over sections of another table or without room, and opens a
 * section where a slot is absent. The descriptor itself is not written here: the caller gets set
 * s, entry i and descriptor position d, and puts its bytes there. Results are -1 for a refusal, 0
 * for room in what was there, and 1 or 2 as claimSet gives them when a section is opened.
 */
#include "psi/psidocumentroom.h"

#include "psi/psidocumenttables.h"

#include <algorithm>

namespace psi {

using namespace docparts;

namespace {

// A section of the same table as the template (several networks, bouquets
// or transport streams may share a table_id).
template <typename Section>
bool sameTable(const Section &sec, const DocSectionTemplate &tmpl)
{
    return TableKeyOf(sec) == TableKeyOf(tmpl);
}

// The set count grows to hold set s; 1 when that made a new set, else 2.
int claimSet(TPSIDocument &doc, int s)
{
    // A set below the count exists already, even if this table's section in it is absent, so
    // opening a section there gives 2. With setCount 1, s = 0 gives 2 and s = 1 gives 1 and a
    // count of 2.
    if (s < doc.setCount)
        return 2;
    doc.setCount = s + 1;
    return 1;
}

// The header of a section opened at s: id field and version byte follow the
// table's last present section before s, or the template when there is
// none. Its number, version and current_next are given when the table is
// numbered again with it.
template <typename Section, typename Pick>
SectionHeader<8> openedHeader(Pick pick, int s, const DocSectionTemplate &tmpl, uint8_t lengthByte,
                              const Section **previous)
{
    Section *prev = nullptr;
    // A later match replaces an earlier one, so the nearest section before s is the one copied.
    // Sections after s are not looked at.
    for (int q = 0; q < s; ++q)
        if (isPresent(pick(q)) && sameTable(pick(q), tmpl))
            prev = &pick(q);
    SectionHeader<8> h = prev ? prev->header : tmpl.header;
    h.bytes[0] = tmpl.header.tableId();
    // The copied header still carries its predecessor's section_length. This byte clears the upper
    // four bits of the length and the next one sets the lower eight, so the new section starts
    // with the length of an empty one.
    h.bytes[1] = 0xF0;
    h.bytes[2] = lengthByte;
    if (previous)
        *previous = prev;
    return h;
}

// Overwrites whatever slot s holds with an empty section, so callers come here only when that
// section is absent. The length byte 0x0D is 13: 5 header bytes after the length field, 2 for each
// of the two loop lengths and 4 for the CRC.
template <typename Table>
int openNetworkSection(TPSIDocument &doc, int s, const DocSectionTemplate &tmpl)
{
    // The set must be claimed first: usedSets below reads the set count, and the numbering has to
    // reach set s as well.
    const int result = claimSet(doc, s);
    auto pick = [&](int q) -> typename Table::Section & { return Table::of(doc, q); };
    typename Table::Section fresh{};
    fresh.header = openedHeader<typename Table::Section>(pick, s, tmpl, 0x0D, nullptr);
    // 0xF000 is a loop length of 0 with the four bits above the 12-bit length set.
    std::get<0>(SectionLoopOf(fresh)).set(0xF000);
    fresh.transportStreamLoopLength.set(0xF000);
    Table::of(doc, s) = std::move(fresh);
    Table::opened(doc, s);
    // Runs only after the section is stored, because it takes the table key and the address from
    // the slot in the document, not from the local copy.
    NumberTableWhole(pick, usedSets(doc), TableKeyOf(Table::of(doc, s)), &Table::of(doc, s));
    return result;
}

// Adds an entry without descriptors: 6 bytes, counted in both section_length and the transport
// stream loop length. In a section just opened these go from 13 to 19 and from 0 to 6. The caller
// has checked the room.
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

// Appends without looking for an entry with the same ids; networkLoopEntry does that search before
// it calls this. s moves on to the set that took the entry and i is its index there. Returns 0 for
// a section that was present and 1 for one opened here, whether or not the set was new.
template <typename Table>
int addTransportStream(TPSIDocument &doc, const DocSectionTemplate &tmpl, int &s, uint16_t onid, uint16_t tsid,
                       int &i)
{
    for (;;) {
        if (s >= doctexts::EntrySectionLimit) {
            showDocInfo("", sectionLimitText(doctexts::EntrySectionLimit));
            return -1;
        }
        if (s < doc.setCount && isPresent(Table::of(doc, s))) {
            auto &sec = Table::of(doc, s);
            // An entry takes 6 bytes, so a section of 1014 grows to 1020 and is still used, while
            // one of 1015 is passed over.
            if (!sameTable(sec, tmpl) || sec.header.sectionLength() > 1014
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

// Finds the transport stream with these ids, or adds it, from set s on. For an entry found, d is
// the number of its descriptors, which is the position after the last one; for a new entry d is 0.
// Success is 0 even if a section was opened on the way, since addToNetworkSection reports that
// itself.
template <typename Table>
int networkLoopEntry(TPSIDocument &doc, const DocSectionTemplate &tmpl, int size, const DocEntryIds &ids, int &d,
                     int &i, int &s)
{
    for (;;) {
        if (s >= TPSIDocument::MaxSets) {
            showDocInfo(Table::Title, sectionLimitText(doctexts::NetworkSectionLimit));
            return -1;
        }
        if (s < doc.setCount) {
            auto &sec = Table::of(doc, s);
            if (isPresent(sec) && sameTable(sec, tmpl)) {
                for (std::size_t k = 0; k < sec.transportStreams.size(); ++k) {
                    const auto &t = sec.transportStreams[k];
                    if (EntryIdsOf(t) == ids) {
                        i = static_cast<int>(k);
                        d = static_cast<int>(t.descriptors.size());
                        return 0;
                    }
                }
                // Room is needed for the descriptor and for the 6 fixed bytes of a new entry. With
                // size 20 the bound is 998: a section of 998 is used and one of 999 is passed
                // over. The search ends at the first section with room, so later sections are not
                // searched for the ids.
                if (sec.header.sectionLength() > 1024 - size - 6) {
                    ++s;
                    continue;
                }
            }
        }
        // ids.first is the transport_stream_id and ids.second the original_network_id, the reverse
        // of this parameter order. The call may move s further, past a set that holds another
        // table.
        if (addTransportStream<Table>(doc, tmpl, s, ids.second, ids.first, i) < 0)
            return -1;
        d = 0;
        return 0;
    }
}

// Gives room either in the section's own descriptor loop (kind is Table::SectionKind) or in a
// transport stream's loop. In the first case i is left alone, as no entry is involved.
template <typename Table>
int addToNetworkSection(TPSIDocument &doc, const DocSectionTemplate &tmpl, const DocEntryIds &ids, int &d, int &i,
                        int &s, int size, int kind)
{
    for (;;) {
        if (s >= TPSIDocument::MaxSets) {
            showDocMessage(Table::Title, sectionLimitText(doctexts::NetworkSectionLimit));
            return -1;
        }
        const bool exists = s < doc.setCount && isPresent(Table::of(doc, s));
        if (exists && !sameTable(Table::of(doc, s), tmpl)) {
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
            // The inner call returns 0 on success, so the result of opening the section is kept
            // and returned in its place.
            return networkLoopEntry<Table>(doc, tmpl, size, ids, d, i, s) < 0 ? -1 : opened;
        }
        auto &sec = Table::of(doc, s);
        if (sec.header.sectionLength() > MaxLen - size) {
            // A full section sends the search to the next set only while last_section_number is 0
            // or 1. At 2 the table already counts three sections and the item is refused.
            if (sec.header.lastSectionNumber() + 1 > 2) {
                showDocInfo(Table::Title, sectionLimitText(doctexts::NetworkSectionLimit));
                return -1;
            }
            ++s;
            continue;
        }
        if (kind == Table::SectionKind) {
            d = static_cast<int>(std::get<1>(SectionLoopOf(sec)).size());
            return 0;
        }
        return networkLoopEntry<Table>(doc, tmpl, size, ids, d, i, s) < 0 ? -1 : 0;
    }
}

// ---- SDT (sets 0 and 1) ----

TSDTSection &sdtOf(TPSIDocument &doc, int s) { return doc.sets[at(s)].sdt; }

// Unlike openNetworkSection, this may be called on a set whose SDT is present, and then changes
// nothing and returns 2. An absent one becomes an empty section of length 0x0C, or 12: 5 header
// bytes after the length field, 2 for original_network_id, 1 reserved and 4 for the CRC.
int openSdtSection(TPSIDocument &doc, int s, const DocSectionTemplate &tmpl)
{
    const int result = claimSet(doc, s);
    TSDTSection &sec = sdtOf(doc, s);
    if (result == 2 && isPresent(sec))
        return result; // a present section is used as it is
    auto pick = [&](int q) -> TSDTSection & { return sdtOf(doc, q); };
    const TSDTSection *prev = nullptr;
    TSDTSection fresh{};
    fresh.header = openedHeader<TSDTSection>(pick, s, tmpl, 0x0C, &prev);
    // The header has no place for original_network_id, so it is carried over separately from the
    // same predecessor the header came from.
    fresh.originalNetworkId.set(prev ? prev->originalNetworkId.value() : tmpl.originalNetworkId);
    fresh.reserved = 0xFF;
    sec = std::move(fresh);
    NumberSdtTableWhole(doc, TableKeyOf(sec), &sec);
    return result;
}

// flags packs two fields: bits 4 and 5 are the EIT flags, the low four bits are running_status and
// free_CA_mode. For 0x39, eitFlags becomes 3 and the first status byte 0x90, whose low nibble is
// the top of the descriptor loop length and stays 0.
void appendService(TSDTSection &sec, uint16_t flags, uint16_t serviceId)
{
    TSDTService sv;
    sv.serviceId.set(serviceId);
    sv.eitFlags = static_cast<uint8_t>((flags >> 4) & 0x03);
    sv.statusAndLength.b[0] = static_cast<uint8_t>((flags & 0x0F) << 4);
    sec.services.push_back(sv);
    // A service takes 5 bytes. A section with length 0 has not counted its 12 fixed bytes yet, so
    // it gets 12 + 5 = 17.
    LengthField::section(sec.header).add(sec.header.sectionLength() == 0 ? 17 : 5);
}

// The SDT counterpart of addTransportStream: it appends without a search for the service id, moves
// s to the set used and returns 0 or 1 in the same way. With 5 bytes per service, a section of
// 1015 still takes one and reaches 1020.
int addService(TPSIDocument &doc, const DocSectionTemplate &tmpl, int &s, uint16_t flags, uint16_t serviceId, int &i)
{
    for (;;) {
        if (s >= doctexts::EntrySectionLimit) {
            showDocInfo("", sectionLimitText(doctexts::EntrySectionLimit));
            return -1;
        }
        if (s < doc.setCount && isPresent(sdtOf(doc, s))) {
            TSDTSection &sec = sdtOf(doc, s);
            if (!sameTable(sec, tmpl) || sec.header.sectionLength() > 1015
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
        if (s >= doctexts::EntrySectionLimit) {
            showDocInfo(doctexts::TitleSDT, sectionLimitText(doctexts::EntrySectionLimit));
            return -1;
        }
        if (s < doc.setCount) {
            TSDTSection &sec = sdtOf(doc, s);
            if (isPresent(sec) && sameTable(sec, tmpl)) {
                for (std::size_t k = 0; k < sec.services.size(); ++k) {
                    // The service id alone decides. ids.second holds the flags and is used only
                    // for a new service, so a service found keeps the flags it has.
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

// Makes sure that set s, or the next one if s is full, has an SDT section, then leaves the service
// to sdtLoopEntry, which may move s again. A result of 2 can also mean that the next section was
// already present.
int addToSdtSection(TPSIDocument &doc, const DocSectionTemplate &tmpl, const DocEntryIds &ids, int &d, int &i, int &s,
                    int size)
{
    if (s >= doctexts::EntrySectionLimit) {
        showDocInfo(doctexts::TitleSDT, sectionLimitText(doctexts::EntrySectionLimit));
        return -1;
    }
    int opened = 0;
    if (s >= doc.setCount || !isPresent(sdtOf(doc, s))) {
        opened = openSdtSection(doc, s, tmpl);
    } else if (sdtOf(doc, s).header.sectionLength() >= MaxLen - size) {
        if (s + 1 >= doctexts::EntrySectionLimit) {
            showDocInfo(doctexts::TitleSDT, sectionLimitText(doctexts::EntrySectionLimit));
            return -1;
        }
        ++s;
        opened = openSdtSection(doc, s, tmpl);
    }
    return sdtLoopEntry(doc, tmpl, size, ids, d, i, s) < 0 ? -1 : opened;
}

// ---- CAT and PMT ----

int addToCat(TPSIDocument &doc, const DocSectionTemplate &tmpl, int &d, int s, int size)
{
    // The document has a single CAT, not one per set, so 0 is the only index that can be served.
    if (s >= 1) {
        showDocInfo(doctexts::TitleCAT, catLimitText(doctexts::CanNotAddDataNoBlank));
        return -1;
    }
    int opened = 0;
    if (s >= doc.setCount || !isPresent(doc.cat)) {
        opened = claimSet(doc, s);
        TCATSection fresh{};
        // An empty CAT: section_length 9 is the 5 header bytes after the length field and the 4
        // CRC bytes. The last 0xFF sets version 31 with current_next on, and both section numbers
        // are 0.
        fresh.header.bytes = {tmpl.header.tableId(), 0xB0, 0x09, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
        doc.cat = std::move(fresh);
    }
    if (doc.cat.header.sectionLength() >= MaxLen - size) {
        showDocInfo(doctexts::TitleCAT, catLimitText(doctexts::CanNotAddData));
        return -1;
    }
    d = static_cast<int>(doc.cat.descriptors.size());
    return opened;
}


QString pmtMaxLengthText()
{
    return withBreak(doctexts::ExceedMaxLengthLimit, doctexts::PMTByteLimit, doctexts::CanNotAddData);
}

// Only looks up a position: neither a PMT nor a stream is created, so an unknown PMT index, a
// different table_id or an elementary PID that is not listed is refused. s is an index into the
// document's PMTs here, not a set.
int addToPmt(TPSIDocument &doc, const DocSectionTemplate &tmpl, const DocEntryIds &ids, int &d, int &i, int s,
             int size, int kind)
{
    if (s >= doctexts::PMTIndexLimit) {
        showDocMessage(doctexts::TitlePMT,
             withBreak(doctexts::SectionExceedMaxItemLimit, doctexts::PMTIndexLimit, doctexts::CanNotAddData));
        return -1;
    }
    if (s < 0 || s >= doc.pmtCount() || !validIndex(doc.pmts, s) || !isPresent(doc.pmts[at(s)])
        || doc.pmts[at(s)].header.tableId() != tmpl.header.tableId()) {
        showDocInfo(doctexts::TitlePMT, pmtMaxLengthText());
        return -1;
    }
    const TPMTSection &pmt = doc.pmts[at(s)];
    // The limit applies to the length after the insertion. With size 20, a PMT of 340 is accepted
    // and one of 341 refused.
    if (pmt.header.sectionLength() > 360 - size) {
        showDocInfo(doctexts::TitlePMT, pmtLengthText());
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
    showDocInfo(doctexts::TitlePMT, pmtMaxLengthText());
    return -1;
}

} // namespace

namespace docparts {

QString catLimitText(const char *tail) { return withBreak(doctexts::SectionExceedMaxItemLimit, 1, tail); }
QString pmtLengthText() { return withBreak(doctexts::ExceedLengthLimit, doctexts::PMTByteLimit, doctexts::CanNotAddData); }

// The switch behind AddToDocumentSection. CAT and PMT take s by value, so only the NIT, BAT and
// SDT branches can move it. An unknown kind returns -1 without a message.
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
        showDocInfo(doctexts::TitleNIT, sectionLimitText(doctexts::NetworkSectionLimit));
        break;
    case LocBATBouquet:
    case LocBATTransportStream:
        showDocInfo(doctexts::TitleBAT, sectionLimitText(doctexts::NetworkSectionLimit));
        break;
    case LocCAT: showDocInfo(doctexts::TitleCAT, catLimitText(doctexts::CanNotAddData)); break;
    case LocSDTService:
        showDocInfo(doctexts::TitleSDT, sectionLimitText(doctexts::EntrySectionLimit));
        break;
    // Both PMT kinds end here, and so does a kind that is not listed above.
    default: showDocInfo(doctexts::TitlePMT, pmtLengthText()); break;
    }
}

// On success the contents of work are moved out, so the caller must not read it afterwards. On
// failure doc is untouched and fitsBlockLimit has shown the message.
bool commitWithinLimit(TPSIDocument &doc, TPSIDocument &work)
{
    if (!fitsBlockLimit(PSIDocumentByteSize(work)))
        return false;
    doc = std::move(work);
    return true;
}

} // namespace docparts

namespace {

// Runs `add` on copies of the document and of the positions d, i and s, and
// commits them only when it succeeded and the document still fits its block.
template <typename Add>
int addCommitted(TPSIDocument &doc, int &d, int &i, int &s, Add add)
{
    // The helpers change things before they know the outcome: they may open a section, renumber a
    // table or advance s and then reach a limit. Working on copies means that a refusal leaves
    // neither an empty section nor a shifted position behind.
    TPSIDocument work = doc;
    int dd = d;
    int ii = i;
    int ss = s;
    const int r = add(work, dd, ii, ss);
    if (r < 0 || !commitWithinLimit(doc, work))
        return -1;
    d = dd;
    i = ii;
    s = ss;
    return r;
}

// For adders that place a whole entry and have no descriptor position; a local d fills that place.
// Note the order: add receives s before i, while addCommitted passes i before s.
template <typename Add>
int addEntryCommitted(TPSIDocument &doc, int &s, int &i, Add add)
{
    int d = 0;
    return addCommitted(doc, d, i, s, [&](TPSIDocument &w, int &, int &ii, int &ss) { return add(w, ss, ii); });
}

} // namespace

// On success the caller inserts size bytes at descriptor position d, of entry i where the kind has
// one, in set or PMT s. Neither the descriptor nor its bytes in the length fields are added here.
// On -1 the document, d, i and s are as before.
int AddToDocumentSection(TPSIDocument &doc, const DocSectionTemplate &tmpl, const DocEntryIds &entry, int &d, int &i,
                         int &s, int size, int kind)
{
    return addCommitted(doc, d, i, s, [&](TPSIDocument &w, int &dd, int &ii, int &ss) {
        return addToSection(w, tmpl, entry, dd, ii, ss, size, kind);
    });
}

// Goes straight to the loop search, so success is always 0, even when a section had to be opened.
// For NIT and BAT, first is the transport_stream_id and second the original_network_id; for SDT
// they are the service id and the flags. Any other key gives -1 without a message.
int AddLoopEntryToDocument(QStringView tableKey, TPSIDocument &doc, const DocSectionTemplate &tmpl, int size,
                           uint16_t second, uint16_t first, int &d, int &i, int &s)
{
    const DocEntryIds ids{first, second};
    return addCommitted(doc, d, i, s, [&](TPSIDocument &w, int &dd, int &ii, int &ss) {
        if (tableKey == QLatin1String("NIT"))
            return networkLoopEntry<NitTable>(w, tmpl, size, ids, dd, ii, ss);
        if (tableKey == QLatin1String("BAT"))
            return networkLoopEntry<BatTable>(w, tmpl, size, ids, dd, ii, ss);
        if (tableKey == QLatin1String("SDT"))
            return sdtLoopEntry(w, tmpl, size, ids, dd, ii, ss);
        return -1;
    });
}

// Appends a new entry even if one with the same ids exists; AddLoopEntryToDocument is the call
// that reuses it. Returns 1 if a section was opened for it, 0 if a present one took it, and -1
// with nothing changed.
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

// Adds a service without checking whether its id is already listed. The flags are laid out as
// appendService unpacks them.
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

// byteCount must equal the entry's wire size, a guard against an index that no longer fits the
// caller's view: with 14 descriptor bytes it has to be 20. All checks come before the first
// change, so no working copy is needed. The section stays present even when its last transport
// stream goes.
bool DeleteBATTransportStream(int s, int i, int byteCount, TPSIDocument &doc)
{
    if (!validSetIndex(s))
        return false;
    TBATSection &bat = doc.sets[at(s)].bat;
    if (!validIndex(bat.transportStreams, i)
        || bat.transportStreams[at(i)].transportDescriptorsLength.low12() + 6 != byteCount)
        return false;
    // The bytes count in section_length and in the loop length alike; both must shrink by the same
    // amount or the section could not be parsed.
    LengthField::section(bat.header).add(-byteCount);
    LengthField::of(bat.transportStreamLoopLength).add(-byteCount);
    bat.transportStreams.erase(at(i));
    return true;
}

} // namespace psi
