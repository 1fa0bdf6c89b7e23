/*
 * Turns a "Section" block into a TPSIDocument and back, and carries out deletions and a few other
 * edits on the document. Parsing walks the bytes in passes and builds a fresh document, which
 * replaces the caller's once the whole block has been read. Building computes the byte size first,
 * then appends the present sections in the order the passes can read back. Edits find their item
 * by the kind, owner and entry packed in a tree node's state, and keep the stored length fields in
 * step with the loops they change. PMTs and their PIDs run parallel to the PAT's programs, so a
 * PMT is removed by way of its PAT program.
 */
#include "psi/psidocument.h"

#include "psi/crc32.h"
#include "psi/psidocumentadd.h"
#include "psi/psidocumentparts.h"
#include "psi/psidocumentsections.h"
#include "psi/psidocumenttables.h"
#include "psi/psidocumenttexts.h"
#include "psi/psimessages.h"
#include "psi/sectionbuild.h"

#include <algorithm>
#include <span>
#include <vector>

namespace psi {

using namespace docparts;

namespace {

// Gives the message title for a table_id. The actual and other forms of NIT and SDT share a title,
// and an id the document does not hold falls back to the general PSI title.
const char *tableTitle(uint8_t tableId)
{
    switch (tableId) {
    case 0x00: return doctexts::TitlePAT;
    case 0x01: return doctexts::TitleCAT;
    case 0x02: return doctexts::TitlePMT;
    case 0x40:
    case 0x41: return doctexts::TitleNIT;
    case 0x42:
    case 0x46: return doctexts::TitleSDT;
    case 0x4A: return doctexts::TitleBAT;
    default: return doctexts::TitlePSI;
    }
}

// Walks a "Section" block into a fresh document.
class DocumentParse {
public:
    // Keeps a view of the bytes, not a copy, so the buffer must outlive the parse.
    explicit DocumentParse(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    // False with `failTitle` set on malformed input.
    bool run()
    {
        while (pos_ < bytes_.size()) {
            const std::size_t passStart = pos_;
            if (!pass())
                return false;
            // A pass that took nothing has met a section the document cannot place, such as an
            // unknown table_id or a PMT with no program left. Without this check the loop would
            // never end.
            if (pos_ == passStart)
                return failAt(pos_);
        }
        // The three tables are counted separately, so two NITs and one SDT give a set count of 2,
        // with the SDT of the second set left absent.
        doc.setCount = std::max({nitCount_, sdtCount_, batCount_});
        doc.batCount = batCount_;
        return true;
    }

    TPSIDocument doc;
    const char *failTitle = doctexts::TitlePSI;

private:
    bool more() const { return pos_ < bytes_.size(); }
    uint8_t tableId() const { return bytes_[pos_]; }
    // Tests for the end of the bytes before reading the table_id, so it may be called at any
    // position.
    bool at(std::initializer_list<uint8_t> ids) const
    {
        return more() && std::find(ids.begin(), ids.end(), tableId()) != ids.end();
    }
    // Returns false so that callers can return its result directly. Past the last byte there is no
    // table_id to name, and the general title is used.
    bool failAt(std::size_t pos)
    {
        failTitle = pos < bytes_.size() ? tableTitle(bytes_[pos]) : doctexts::TitlePSI;
        return false;
    }

    template <typename Section>
    bool take(Section &record)
    {
        // section_length counts the bytes after the first three, so a section_length of 9 takes 12
        // bytes. The reader gets exactly that slice and cannot run into the next section. The
        // position moves on success alone, which leaves it on the failing section for the message
        // title.
        const auto rest = bytes_.subspan(pos_);
        const int len = PeekSectionLength(rest);
        if (len < 0 || static_cast<std::size_t>(len) + 3 > rest.size()
            || !ReadDocSection(rest.first(static_cast<std::size_t>(len) + 3), record))
            return failAt(pos_);
        pos_ += static_cast<std::size_t>(len) + 3;
        return true;
    }

    // A counted table (NIT, BAT, SDT) into the set its counter names.
    template <typename Pick>
    bool takeCounted(int counter, bool &found, Pick pick)
    {
        // The counter is the index of the next free set, so with three sets a fourth section of
        // the same table is refused here, before the array is indexed. The counter itself is
        // raised at the end of the pass, through `found`.
        if (counter >= TPSIDocument::MaxSets)
            return failAt(pos_);
        found = true;
        return take(pick(doc.sets[static_cast<std::size_t>(counter)]));
    }

    bool takePat()
    {
        // A block may hold one PAT. A second would add to the PMT slots that the first one laid
        // out.
        if (havePat_ || !take(doc.pat))
            return failAt(pos_);
        havePat_ = true;
        for (const auto &p : doc.pat.programs) {
            // Program number 0 and the others outside the PMT range get no slot. Programs 0, 5 and
            // 7 thus give two slots: index 0 for program 5 and index 1 for program 7.
            if (!IsPMTProgramNumber(p.programNumber.value()))
                continue;
            // The PID and an empty PMT are added together to keep both lists the same length. A
            // program beyond their capacity fails the parse.
            if (!doc.pmtPids.push_back(p.pid.low13()) || !doc.pmts.push_back(TPMTSection{}))
                return failAt(pos_);
        }
        pmtFilled_.assign(doc.pmts.size(), false);
        return true;
    }

    // A PMT goes to the unfilled program of its program_number, or else to
    // the first unfilled one; a PMT with no program left is not taken. PMT i
    // must describe the i-th PAT program (its PID, its deletion), so a block
    // whose PMTs come in another order than the PAT's programs is not
    // filled in by position.
    bool takePmts()
    {
        while (at({0x02})) {
            TPMTSection pmt;
            const std::size_t start = pos_;
            // The PMT is read into a local first, because its program number has to be known
            // before a slot can be chosen.
            if (!take(pmt))
                return false;
            const int slot = pmtSlot(pmt.header.idField());
            if (slot < 0) {
                // Hands the bytes back. The next pass then starts on this PMT, makes no progress
                // and fails with the PMT's title. A PMT that comes before the PAT ends the same
                // way, as there are no slots yet.
                pos_ = start;
                return true;
            }
            doc.pmts[static_cast<std::size_t>(slot)] = std::move(pmt);
            pmtFilled_[static_cast<std::size_t>(slot)] = true;
        }
        return true;
    }

    // Counts just the programs that own a PMT, so the result indexes `doc.pmts` and not the PAT's
    // program list. With programs 5 and 7, a PMT for 7 takes slot 1, and a following PMT for 9
    // matches nothing and takes slot 0. If two programs share a number, the second PMT of that
    // number goes to the second one. Gives -1 when every slot is filled.
    int pmtSlot(uint16_t programNumber) const
    {
        int firstFree = -1;
        int programIndex = 0;
        for (const auto &p : doc.pat.programs) {
            if (!IsPMTProgramNumber(p.programNumber.value()))
                continue;
            if (!pmtFilled_[static_cast<std::size_t>(programIndex)]) {
                if (p.programNumber.value() == programNumber)
                    return programIndex;
                if (firstFree < 0)
                    firstFree = programIndex;
            }
            ++programIndex;
        }
        return firstFree;
    }

    // Takes at most one NIT, CAT, PAT, BAT and SDT, in that order, then as many PMTs as follow. A
    // section that comes out of this order is left for the next pass: SDT then NIT needs two
    // passes, yet both land in set 0, because each table has its own counter.
    bool pass()
    {
        bool nit = false, sdt = false, bat = false;
        if (at({0x40, 0x41}) && !takeCounted(nitCount_, nit, [](TPSISectionSet &s) -> auto & { return s.nit; }))
            return false;
        if (at({0x01})) {
            if (haveCat_ || !take(doc.cat))
                return failAt(pos_);
            haveCat_ = true;
        }
        if (at({0x00}) && !takePat())
            return false;
        if (at({0x4A}) && !takeCounted(batCount_, bat, [](TPSISectionSet &s) -> auto & { return s.bat; }))
            return false;
        if (at({0x42, 0x46}) && !takeCounted(sdtCount_, sdt, [](TPSISectionSet &s) -> auto & { return s.sdt; }))
            return false;
        if (!takePmts())
            return false;
        nitCount_ += nit;
        sdtCount_ += sdt;
        batCount_ += bat;
        return true;
    }

    std::span<const uint8_t> bytes_;
    std::size_t pos_ = 0;
    int nitCount_ = 0, sdtCount_ = 0, batCount_ = 0;
    bool havePat_ = false, haveCat_ = false;
    // One flag per entry of `doc.pmts`, sized when the PAT is read.
    std::vector<bool> pmtFilled_;
};

// The 3 is the table_id and the two bytes holding section_length, which that length does not
// count.
template <typename Section>
int presentSize(const Section &s)
{
    return isPresent(s) ? s.header.sectionLength() + 3 : 0;
}

// An absent section counts as success and writes nothing, so callers can chain these calls with
// &&.
template <typename Section>
bool appendPresent(const Section &s, QByteArray &dest)
{
    return !isPresent(s) || AppendSection(s, dest);
}

bool appendSet(const TPSISectionSet &set, QByteArray &dest)
{
    return appendPresent(set.nit, dest) && appendPresent(set.bat, dest) && appendPresent(set.sdt, dest);
}

// PSINodeState fields.
int stateKind(uint32_t s) { return static_cast<int>(PSINodeState::kind(s)); }
int stateEntry(uint32_t s) { return static_cast<int>(PSINodeState::entry(s)); }
int stateOwner(uint32_t s) { return static_cast<int>(PSINodeState::owner(s)); }
int statePosition(uint32_t s) { return static_cast<int>(PSINodeState::position(s)); }

// Descriptor deletion in the NIT or BAT (same layout).
template <typename Section>
bool deleteNetworkLikeDescriptor(Section &sec, bool inStream, int i, int d)
{
    auto [firstLength, firstLoop] = SectionLoopOf(sec);
    int n = 0;
    if (!inStream) {
        // `n` comes back as the number of bytes removed, and each length that covers the
        // descriptor must drop by it. A 6-byte descriptor of a transport stream takes 6 from the
        // stream's descriptor length, the stream loop length and section_length; one in the first
        // loop takes 6 from that loop's length and section_length.
        if (!eraseDescriptor(firstLoop, d, n))
            return false;
        shrink12(firstLength, n);
    } else {
        if (!validIndex(sec.transportStreams, i))
            return false;
        auto &ts = sec.transportStreams[static_cast<std::size_t>(i)];
        if (!eraseDescriptor(ts.descriptors, d, n))
            return false;
        shrink12(ts.transportDescriptorsLength, n);
        shrink12(sec.transportStreamLoopLength, n);
    }
    shrink12(sec.header, n);
    return true;
}

// The four bits above the PMT's section_length stay as stored.
void shrinkPmtLength(TPMTSection &pmt, int n)
{
    pmt.header.setSectionLength(static_cast<uint16_t>(pmt.header.sectionLength() - n));
}

// `s` is a PMT index here, not a set index. A PMT has no length field for its whole stream loop,
// so a stream's descriptor changes just two lengths: the stream's own and section_length.
bool deletePmtDescriptor(TPSIDocument &doc, int s, bool inStream, int i, int d)
{
    if (!validIndex(doc.pmts, s))
        return false;
    TPMTSection &pmt = doc.pmts[static_cast<std::size_t>(s)];
    int n = 0;
    if (!inStream) {
        if (!eraseDescriptor(pmt.programDescriptors, d, n))
            return false;
        pmt.setProgramInfoLength(static_cast<uint16_t>(pmt.programInfoLength() - n));
    } else {
        if (!validIndex(pmt.streams, i))
            return false;
        auto &es = pmt.streams[static_cast<std::size_t>(i)];
        if (!eraseDescriptor(es.descriptors, d, n))
            return false;
        shrink12(es.esInfoLength, n);
    }
    shrinkPmtLength(pmt, n);
    return true;
}

// Clears a NIT or BAT section to its empty form.
template <typename Section>
void emptyNetworkLike(Section &sec)
{
    auto [firstLength, firstLoop] = SectionLoopOf(sec);
    // Bytes 3 and 4 hold the network_id or bouquet_id, so the section can no longer be matched to
    // its table after this. The zero section_length set below is what makes it absent for sizing
    // and building.
    sec.header.bytes[0] = 0;
    sec.header.bytes[3] = 0;
    sec.header.bytes[4] = 0;
    sec.header.bytes[1] |= 0xF0;
    sec.header.setSectionLength(0);
    clearSectionNumbers(sec.header);
    firstLength.b[0] |= 0xF0;
    firstLength.setLow12(0);
    firstLoop.clear();
    sec.transportStreamLoopLength.b[0] |= 0xF0;
    sec.transportStreamLoopLength.setLow12(0);
    sec.transportStreams.clear();
}

// A deleted section leaves the rest of its own table numbered whole; the
// other tables keep their numbers.
void deleteNitSection(TPSIDocument &doc, int s)
{
    TNITSection &nit = doc.sets[static_cast<std::size_t>(s)].nit;
    // The key must be read before the section is emptied, since emptying wipes the ids it is made
    // of. The BAT and SDT deletions below depend on the same order.
    const TableKey table = TableKeyOf(nit);
    emptyNetworkLike(nit);
    NumberNitTableWhole(doc, table);
}

void deleteBatSection(TPSIDocument &doc, int s)
{
    TBATSection &bat = doc.sets[static_cast<std::size_t>(s)].bat;
    const TableKey table = TableKeyOf(bat);
    emptyNetworkLike(bat);
    NumberBatTableWhole(doc, table);
}

void deleteSdtSection(TPSIDocument &doc, int s)
{
    TSDTSection &sdt = doc.sets[static_cast<std::size_t>(s)].sdt;
    const TableKey table = TableKeyOf(sdt);
    emptySdtSection(sdt);
    NumberSdtTableWhole(doc, table);
}

} // namespace

bool ParsePSIDocument(const QByteArray &buffer, qsizetype byteCount, TPSIDocument &doc)
{
    // `byteCount` may be less than the buffer's size, and the bytes after it are ignored. A larger
    // or negative count would make the span reach outside the buffer.
    if (byteCount < 0 || byteCount > buffer.size()) {
        showDocMessage(doctexts::TitlePSI, QString::fromLatin1(doctexts::ErrorInSettingParam));
        return false;
    }
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t *>(buffer.constData()),
                                         static_cast<std::size_t>(byteCount));
    DocumentParse parse(bytes);
    if (!parse.run()) {
        showDocMessage(parse.failTitle, QString::fromLatin1(doctexts::ErrorInSettingParam));
        return false;
    }
    // The caller's document is replaced only here, so a failed parse leaves it as it was.
    doc = std::move(parse.doc);
    return true;
}

// Has to count the same sections that BuildPSIDocumentSections appends, as that function passes
// this total on as the block's size. A document holding nothing but a fresh CAT, with
// section_length 9, gives 12.
int PSIDocumentByteSize(const TPSIDocument &doc)
{
    int total = presentSize(doc.cat) + presentSize(doc.pat);
    for (int s = 0; s < usedSets(doc); ++s) {
        const auto &set = doc.sets[static_cast<std::size_t>(s)];
        total += presentSize(set.nit) + presentSize(set.sdt) + presentSize(set.bat);
    }
    for (const auto &pmt : doc.pmts)
        total += presentSize(pmt);
    return total;
}

bool BuildPSIDocumentSections(const TPSIDocument &doc, QByteArray &out)
{
    return buildSectionBlock(PSIDocumentByteSize(doc), doctexts::TitlePSI, out, [&](QByteArray &bytes) {
        const int sets = usedSets(doc);
        // Set 0 goes ahead of the CAT and PAT, and the later sets follow the PMTs. On reading, one
        // pass takes set 0, the next the CAT, PAT and PMTs, and each further set its own pass.
        // `ok` stops the writing at the first section that fails.
        bool ok = sets == 0 || appendSet(doc.sets[0], bytes);
        ok = ok && appendPresent(doc.cat, bytes) && BuildPATSection(doc.pat, bytes);
        for (std::size_t m = 0; ok && m < doc.pmts.size(); ++m)
            ok = BuildPMTSection(doc.pmts[m], bytes);
        for (int s = 1; ok && s < sets; ++s)
            ok = appendSet(doc.sets[static_cast<std::size_t>(s)], bytes);
        return ok;
    });
}

bool BuildPATSection(const TPATSection &pat, QByteArray &dest) { return appendPresent(pat, dest); }
bool BuildPMTSection(const TPMTSection &pmt, QByteArray &dest) { return appendPresent(pmt, dest); }

bool DeleteDocDescriptor(TPSIDocument &doc, const PsiTreeNode &node)
{
    // The packed state keeps 4 bits of the position, so descriptor 20 would read as 4 and the
    // wrong one would go. The data reference is therefore preferred, and the packed position
    // serves nodes that do not refer to a descriptor.
    const bool referenced = node.ref.target == DataRef::Target::Descriptor;
    return DeleteDocDescriptor(doc, node.state, referenced ? node.ref.descriptor : statePosition(node.state));
}

// The owner is a set index for the NIT, BAT and SDT kinds and a PMT index for kinds 6 and 12; the
// CAT kind ignores it. Kinds 3, 11 and 12 mean a descriptor inside the loop entry `i`, while 1, 7
// and 6 mean the section's own first loop, where `i` is not used.
bool DeleteDocDescriptor(TPSIDocument &doc, uint32_t nodeState, int position)
{
    const int kind = stateKind(nodeState);
    const int s = stateOwner(nodeState);
    const int i = stateEntry(nodeState);
    const int d = position;
    int n = 0;
    switch (kind) {
    case 1:
    case 3: {
        if (!validSetIndex(s))
            return false;
        TNITSection &nit = doc.sets[static_cast<std::size_t>(s)].nit;
        return deleteNetworkLikeDescriptor(nit, kind == 3, i, d);
    }
    case 7:
    case 11: {
        if (!validSetIndex(s))
            return false;
        TBATSection &bat = doc.sets[static_cast<std::size_t>(s)].bat;
        return deleteNetworkLikeDescriptor(bat, kind == 11, i, d);
    }
    case 2:
        // The CAT has a single descriptor loop without a length field of its own, so
        // section_length is all there is to shrink.
        if (!eraseDescriptor(doc.cat.descriptors, d, n))
            return false;
        shrink12(doc.cat.header, n);
        return true;
    case 5: {
        if (!validSetIndex(s))
            return false;
        return eraseServiceDescriptor(doc.sets[static_cast<std::size_t>(s)].sdt, i, d);
    }
    case 6:
    case 12: return deletePmtDescriptor(doc, s, kind == 12, i, d);
    default: return false;
    }
}

bool DeleteDocNITTransportStream(int setIndex, int streamIndex, int byteCount, TPSIDocument &doc)
{
    if (!validSetIndex(setIndex))
        return false;
    TNITSection &nit = doc.sets[static_cast<std::size_t>(setIndex)].nit;
    // The NIT stores a length for its transport stream loop, which must shrink along with
    // section_length. A stream with 10 bytes of descriptors has to be given as 16 bytes.
    return eraseEntryOfSize(nit, nit.transportStreams, streamIndex, byteCount, &nit.transportStreamLoopLength);
}

bool DeleteDocSDTService(int setIndex, int serviceIndex, int byteCount, TPSIDocument &doc)
{
    if (!validSetIndex(setIndex))
        return false;
    TSDTSection &sdt = doc.sets[static_cast<std::size_t>(setIndex)].sdt;
    // The SDT has no length field for its service loop, so no loop length is passed.
    return eraseEntryOfSize(sdt, sdt.services, serviceIndex, byteCount);
}

bool DeleteDocSection(TPSIDocument &doc, uint32_t nodeState)
{
    const int kind = stateKind(nodeState);
    const int s = stateOwner(nodeState);
    switch (kind) {
    case 1:
        if (!validSetIndex(s))
            return false;
        deleteNitSection(doc, s);
        return true;
    case 2:
        // A section_length of 0 makes the CAT absent. The document holds a single CAT section, so
        // nothing is left to renumber, and AddDocumentCATSection can create it again.
        doc.cat.header.bytes[0] = 0;
        doc.cat.header.bytes[1] = 0xB0;
        doc.cat.header.bytes[2] = 0;
        doc.cat.descriptors.clear();
        return true;
    case 5: {
        if (!validSetIndex(s))
            return false;
        deleteSdtSection(doc, s);
        return true;
    }
    case 6:
        if (!validIndex(doc.pmts, s))
            return false;
        // Goes through the PAT edit because PMT `s` describes the PAT's program at the same place;
        // erasing the PMT alone would shift the later ones onto the wrong programs.
        return EditPATProgram(QStringLiteral("Delete"), doc, s, 0, 0);
    case 7:
        if (!validSetIndex(s))
            return false;
        deleteBatSection(doc, s);
        return true;
    default: return false;
    }
}

bool AddDocumentCATSection(TPSIDocument &doc)
{
    if (doc.setCount == 0)
        doc.setCount = 1;
    // 9 is the length of a CAT without descriptors: five header bytes after section_length and
    // four of CRC. Anything longer holds descriptors, which the reset below would lose.
    if (doc.cat.header.sectionLength() > 9) {
        showDocMessage(doctexts::TitleCAT, QString::fromLatin1(doctexts::SectionExceedMaxItemLimit1));
        return false;
    }
    auto &h = doc.cat.header.bytes;
    h[0] = 0x01;
    h[1] = 0xB0;
    h[2] = 0x09;
    h[3] = 0xFF;
    h[4] = 0xFF;
    // Sets the reserved bits, version_number 31 and current_next_indicator 1.
    h[5] = 0xFF;
    doc.cat.descriptors.clear();
    return true;
}

void NumberDocTableWhole(TPSIDocument &doc, const TNITSection &member)
{
    // `member` is also passed by address as the section that may have just joined the table, so
    // that it can take the version of the others. The deletions above pass none, as no section
    // joins there.
    NumberNitTableWhole(doc, TableKeyOf(member), &member);
}

void NumberDocTableWhole(TPSIDocument &doc, const TSDTSection &member)
{
    NumberSdtTableWhole(doc, TableKeyOf(member), &member);
}

void NumberDocTableWhole(TPSIDocument &doc, const TBATSection &member)
{
    NumberBatTableWhole(doc, TableKeyOf(member), &member);
}

// `before` has to be a copy made ahead of the edit, because `after` is the section inside the
// document. Sets beyond the used ones are not looked at.
void NumberDocTablesAfterHeaderEdit(TPSIDocument &doc, const TNITSection &before, const TNITSection &after)
{
    NumberTablesAfterHeaderEdit(NitPick(doc), usedSets(doc), before, after);
}

void NumberDocTablesAfterHeaderEdit(TPSIDocument &doc, const TSDTSection &before, const TSDTSection &after)
{
    NumberTablesAfterHeaderEdit(SdtPick(doc), usedSets(doc), before, after);
}

} // namespace psi
