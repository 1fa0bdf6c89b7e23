/*
 * Reads a block of sections back as a receiver would and reports what is wrong with it as texts.
 * AssembleSent() cuts the block by section_length, readSection() checks and parses each piece
 * through a Reader, and readable sections are stored under their table in the order sent. Only
 * after the whole block is walked is each table's numbering checked. contentOf() and numbering()
 * then summarise the stored sections for comparison and for messages.
 */
#include "tableassembler.h"

#include <cstdio>

namespace psitest {

namespace {

std::string hex(unsigned v, int digits)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, v);
    return buf;
}

// MPEG-2 CRC-32 (polynomial 0x04C11DB7, no reflection); over a whole
// section, CRC bytes included, it leaves 0.
uint32_t mpegCrc(const uint8_t *p, int n)
{
    uint32_t crc = 0xFFFFFFFF;
    for (int i = 0; i < n; ++i) {
        // Bytes enter at the top of the register and leave it highest bit first, which is what an
        // unreflected polynomial needs.
        crc ^= uint32_t(p[i]) << 24;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x80000000) ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
    }
    return crc;
}

// Bounds-checked reading of one section's body.
class Reader {
public:
    Reader(const uint8_t *p, int size) : p_(p), size_(size) {}
    // Once false, this stays false. A read past the end gives 0 or an empty array, so callers can
    // read several fields in a row and test once at the end.
    bool ok() const { return ok_; }
    int pos() const { return pos_; }
    uint8_t u8()
    {
        if (pos_ + 1 > size_) {
            ok_ = false;
            return 0;
        }
        return p_[pos_++];
    }
    uint16_t u16()
    {
        // The high byte is read in a statement of its own because the operands of | have no fixed
        // order of evaluation, and both calls move the position.
        const uint16_t hi = u8();
        return uint16_t(hi << 8 | u8());
    }
    uint16_t len12() { return u16() & 0x0FFF; }
    QByteArray bytes(int n)
    {
        if (n < 0 || pos_ + n > size_) {
            ok_ = false;
            return {};
        }
        QByteArray out(reinterpret_cast<const char *>(p_ + pos_), n);
        pos_ += n;
        return out;
    }
    // Descriptors filling exactly n bytes, each one whole.
    std::vector<QByteArray> descriptors(int n)
    {
        std::vector<QByteArray> out;
        const int end = pos_ + n;
        while (ok_ && pos_ < end) {
            // A single byte left before the end cannot hold both tag and length. A body running
            // past the end fails in the same way: with n = 4, a length byte of 3 would need 5
            // bytes.
            if (pos_ + 2 > end) {
                ok_ = false;
                break;
            }
            const int len = p_[pos_ + 1];
            if (pos_ + 2 + len > end)
                ok_ = false;
            else
                out.push_back(bytes(2 + len));
        }
        return out;
    }

private:
    const uint8_t *p_;
    int size_;
    int pos_ = 0;
    bool ok_ = true;
};

QByteArray joined(const std::vector<QByteArray> &v)
{
    QByteArray out;
    for (const auto &d : v)
        out += d;
    return out;
}

// NIT and BAT: the first loop, then the transport streams; `end` is where
// the CRC starts.
bool readNetworkLike(Reader &r, int end, SentSection &s)
{
    s.loopDescriptors = r.descriptors(r.len12());
    const int loop = r.len12();
    // The position is taken after the length field has been read. The loop must then reach exactly
    // to the CRC, so a wrong length is refused before any entry is parsed.
    const int loopEnd = r.pos() + loop;
    if (loopEnd != end)
        return false;
    while (r.ok() && r.pos() < loopEnd) {
        SentEntry e;
        e.id = r.u16();
        e.second = r.u16();
        e.descriptors = joined(r.descriptors(r.len12()));
        s.entries.push_back(e);
    }
    return r.ok() && r.pos() == end;
}

bool readSdt(Reader &r, int end, SentSection &s)
{
    // An SDT has no length for its service loop, so services are read until the CRC and the last
    // one has to end exactly there.
    while (r.ok() && r.pos() < end) {
        SentEntry e;
        e.id = r.u16();
        const uint8_t eit = r.u8();
        const uint16_t statusAndLength = r.u16();
        // Packs the EIT byte above the four status bits: 0xFC with the word 0x8011 gives 0xFC80,
        // and the descriptor length is left out.
        e.flags = uint16_t(eit << 8 | (statusAndLength >> 8 & 0xF0));
        e.descriptors = joined(r.descriptors(statusAndLength & 0x0FFF));
        s.entries.push_back(e);
    }
    return r.ok() && r.pos() == end;
}

// One section of `size` bytes at p; a fault text when it cannot be read.
std::string readSection(const uint8_t *p, int size, SentTableId &table, SentSection &s)
{
    // Eight header bytes and the CRC are the least that the reads below need.
    if (size < 12)
        return "a section of " + std::to_string(size) + " bytes";
    // Checked before any field is used, so a damaged section is reported as such and not as a loop
    // fault.
    if (mpegCrc(p, size) != 0)
        return "a bad CRC";
    if (!(p[1] & 0x80))
        return "section_syntax_indicator 0";
    Reader r(p, size);
    table.tableId = r.u8();
    // Skips section_length, from which the caller has already worked out the size.
    r.u16();
    table.id = r.u16();
    const uint8_t versionByte = r.u8();
    s.version = versionByte >> 1 & 0x1F;
    s.currentNext = versionByte & 1;
    s.number = r.u8();
    s.last = r.u8();
    const int end = size - 4;
    bool ok = true;
    switch (table.tableId) {
    case 0x40:
    case 0x41:
    case 0x4A: ok = readNetworkLike(r, end, s); break;
    case 0x42:
    case 0x46:
        table.originalNetworkId = r.u16();
        r.u8();
        ok = readSdt(r, end, s);
        break;
    case 0x01:
        // A CAT has no id in these two bytes. Keeping them would file sections with differing
        // reserved bits under separate tables.
        table.id = 0; // reserved bits
        s.loopDescriptors = r.descriptors(end - r.pos());
        ok = r.ok();
        break;
    default: break; // PAT, PMT: only their numbering is looked at
    }
    return ok ? std::string() : "loops disagreeing with their lengths";
}

// The numbers a receiver needs: 0, 1, ... in the order sent, one last; and
// one version and current_next, or it never holds the table as one.
std::string wholeFault(const std::vector<SentSection> &sections)
{
    const int last = int(sections.size()) - 1;
    for (std::size_t k = 0; k < sections.size(); ++k) {
        // Two sections must come as 0/1 then 1/1. A lost, repeated or swapped section breaks
        // either the position or the last number.
        if (sections[k].number != int(k) || sections[k].last != last)
            return "not whole";
        if (sections[k].version != sections.front().version)
            return "with versions mixed";
        if (sections[k].currentNext != sections.front().currentNext)
            return "with current_next mixed";
    }
    return {};
}

} // namespace

std::string describe(const SentTableId &t)
{
    std::string s = "table 0x" + hex(t.tableId, 2) + " id 0x" + hex(t.id, 4);
    // Only the SDT branch of readSection() fills in the original network id, so it is shown for
    // those table ids alone.
    if (t.tableId == 0x42 || t.tableId == 0x46)
        s += " onid 0x" + hex(t.originalNetworkId, 4);
    return s;
}

std::string describe(const TableContent &c)
{
    std::string s = std::to_string(c.loopDescriptors.size()) + " loop descriptors; entries";
    for (const SentEntry &e : c.entries)
        s += " " + hex(e.id, 4) + "/" + hex(e.second, 4) + "/" + hex(e.flags, 4) + "+" + std::to_string(e.descriptors.size());
    // An entry reads as id/second/flags+size, for example 0001/0001/0000+13 for a transport stream
    // with 13 descriptor bytes.
    return s;
}

TableContent AssembledBlock::contentOf(const SentTableId &t) const
{
    TableContent c;
    const auto it = tables.find(t);
    // A table that was not sent gives empty content, not an error.
    if (it == tables.end())
        return c;
    for (const SentSection &s : it->second) {
        for (const QByteArray &d : s.loopDescriptors)
            c.loopDescriptors.insert(d.toStdString());
        // Entries of all the table's sections go into one collection, so how they were divided
        // among sections does not show.
        c.entries.insert(s.entries.begin(), s.entries.end());
    }
    return c;
}

std::string AssembledBlock::numbering() const
{
    std::string out;
    for (const auto &[id, sections] : tables) {
        out += describe(id) + ":";
        // Prints each section as number/last, then its version, with a final "n" when current_next
        // is 0: "0/1v3n".
        for (const SentSection &s : sections)
            out += " " + std::to_string(s.number) + "/" + std::to_string(s.last) + "v" + std::to_string(s.version)
                + (s.currentNext ? "" : "n");
        out += "\n";
    }
    return out;
}

AssembledBlock AssembleSent(const QByteArray &block)
{
    AssembledBlock out;
    const auto *p = reinterpret_cast<const uint8_t *>(block.constData());
    const int n = int(block.size());
    int at = 0;
    while (at < n) {
        // Without three bytes there is no section_length and so no way to find the next section,
        // which ends the walk.
        if (at + 3 > n) {
            out.faults.push_back("a section header cut at byte " + std::to_string(at));
            break;
        }
        // section_length counts the bytes after itself: 02 B0 1D gives 3 + 29 = 32.
        const int size = 3 + ((p[at + 1] & 0x0F) << 8 | p[at + 2]);
        if (at + size > n) {
            out.faults.push_back("a section running past the block at byte " + std::to_string(at));
            break;
        }
        SentTableId table;
        SentSection section;
        const std::string fault = readSection(p + at, size, table, section);
        // A faulty section is left out of its table, which can then also be reported as not whole.
        // The walk goes on, since the size still leads to the next section.
        if (!fault.empty())
            out.faults.push_back(fault + " at byte " + std::to_string(at));
        else
            out.tables[table].push_back(section);
        at += size;
    }
    for (const auto &[id, sections] : out.tables) {
        const std::string fault = wholeFault(sections);
        if (!fault.empty())
            out.faults.push_back(describe(id) + " " + fault);
    }
    return out;
}

QByteArray wireDescriptor(uint8_t tag, const QByteArray &body)
{
    QByteArray out;
    out.append(char(tag));
    // The length field is one byte, so the body may have at most 255.
    out.append(char(body.size()));
    return out + body;
}

} // namespace psitest
