/*
 * Turns a device's section buffer into the records of a PAT, CAT, PMT, NIT or SDT array.
 * parseBuffer sets up one Walk over copies of the buffer and the array. Its run loop looks at the
 * first byte of each slot, hands 0xFF slots to emptySlot and others to section, and steps on by
 * the room they report. Both use the same counter as array index and as index into the program
 * table that made-up PMTs come from. A negative room stops the walk, and the copies go back to the
 * caller after a successful walk.
 */
#include "psi/sectionparse.h"

#include "psi/crc32.h"
#include "psi/psimessages.h"
#include "psi/sectionrecordreader.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <type_traits>

namespace psi {

namespace {

// Selects the message text, the room a section takes, and whether a foreign table ends the walk
// quietly or with a message.
enum class Parser { Mux, Scrambler };

// State of one pass. An empty slot that is stepped over still advances the counter, so a later
// record keeps the index of its slot; the gap is filled with default records when grow next
// resizes the array.
struct Walk {
    Parser parser;
    PSIParseKind kind;
    QByteArray buffer; // working copy; made-up sections are written here
    // The smaller of the caller's byte count and the buffer size, so a count that is too large
    // cannot lead past the bytes.
    qsizetype end;
    std::optional<TInputPortTable> inputTable;
    const SCRProgArray *scrPrograms;
    // Zero-based, while the message shows it plus one. It goes back to 0 when a NIT buffer changes
    // between actual and other sections.
    int counter = 0;
    int previousTableId = -1;

    const uint8_t *at(qsizetype pos) const { return reinterpret_cast<const uint8_t *>(buffer.constData()) + pos; }
    // data() detaches a shared QByteArray, so writes stay out of the caller's buffer; pointers
    // taken earlier with at() may be stale after this call.
    uint8_t *writableAt(qsizetype pos) { return reinterpret_cast<uint8_t *>(buffer.data()) + pos; }

    void fail() const
    {
        Message m;
        m.style = MessageStyle::Warning;
        m.title = QString::fromUtf8(texts::PortPrefix) + QString::number(counter + 1) + QLatin1Char(' ')
            + PSIKindTableName(kind);
        m.text = QString::fromUtf8(parser == Parser::Mux ? texts::ErrorPSIData : texts::ErrorPSIDataScrambler);
        showMessage(m);
    }

    // Room a section takes in the buffer.
    qsizetype sectionRoom(uint8_t tableId, int sectionLength) const
    {
        // Multiplexer buffers are packed, so a section takes section_length + 3 bytes, except that
        // PMTs of the scrambler kind sit in fixed 367-byte slots.
        if (parser == Parser::Mux)
            return kind == PSIParseKind::ScrPMT && tableId == 0x02 ? PMTSlotSize : sectionLength + 3;
        if (kind != PSIParseKind::CAT && kind != PSIParseKind::ScrPMT)
            return sectionLength + 3;
        // In fixed-slot buffers the room depends on the table, not on the section length: a
        // 26-byte PMT still moves the walk on by 367 bytes.
        switch (tableId) {
        case 0x00: return PATSlotSize;
        case 0x01: return CATSlotSize;
        case 0x02: return PMTSlotSize;
        default: return SITableSlotSize;
        }
    }

    // Writes a 12-byte empty PMT head (plus `streams` stream entries already
    // in `section`) at `pos` with its CRC and reads the record back from it.
    bool writeMadeUp(qsizetype pos, const std::vector<uint8_t> &section, TPMTSection &record)
    {
        // The four extra bytes are the CRC: a bare 12-byte head makes a 16-byte section, which
        // must fit in the bytes still left to walk.
        const auto total = static_cast<qsizetype>(section.size()) + 4;
        if (total > end - pos)
            return false;
        std::memcpy(writableAt(pos), section.data(), section.size());
        if (!SetSectionCRC(std::span<uint8_t>(writableAt(pos), static_cast<std::size_t>(total))))
            return false;
        // Starts from a blank record, so nothing of an earlier parse of this slot stays behind.
        // Reading back from the buffer keeps record and bytes identical.
        record = TPMTSection{};
        if (!ReadSectionRecord(std::span<const uint8_t>(at(pos), static_cast<std::size_t>(total)), record))
            return false;
        // ReadSectionRecord does not fill the CRC field, so it is copied from the section's last
        // four bytes.
        std::copy_n(at(pos + total - 4), 4, record.crc.begin());
        return true;
    }

    static std::vector<uint8_t> emptyPmtHead(uint16_t programNumber, uint8_t versionByte, uint16_t pcrPid)
    {
        // The length 0x00D is 13: the 9 head bytes after the length field plus 4 CRC bytes. Bytes
        // 6 and 7, the section numbers, stay 0, and the program info length is 0.
        std::vector<uint8_t> s(12);
        s[0] = 0x02;
        s[1] = 0xB0;
        s[2] = 0x0D;
        putBe16(&s[3], programNumber);
        s[5] = versionByte;
        putBe16(&s[8], pcrPid);
        s[10] = 0xF0;
        s[11] = 0x00;
        return s;
    }

    // A scrambler PMT made from program record i: 0xFF version byte and,
    // when `withStreams`, one entry per program stream.
    static std::vector<uint8_t> scramblerPmt(const TScrProgram &p, bool withStreams)
    {
        std::vector<uint8_t> s = emptyPmtHead(static_cast<uint16_t>(p.programNumber()), 0xFF, p.pcrPid());
        if (!withStreams)
            return s;
        // The count is cut to its low byte and then to MaxStreams, so that streamType and
        // streamPid are not asked for an entry past the record.
        const std::size_t streams = std::min<std::size_t>(p.streamCount() & 0xFF, TScrProgram::MaxStreams);
        // Each entry adds 5 bytes: two streams give 13 + 10 = 23 (0x17), and the finished section
        // is 12 + 10 + 4 = 26 bytes, which is 23 + 3. The length has to be patched because the
        // head was made for no streams.
        const auto len = static_cast<uint16_t>(13 + 5 * streams);
        s[1] = static_cast<uint8_t>(0xB0 | (len >> 8));
        s[2] = static_cast<uint8_t>(len);
        for (std::size_t j = 0; j < streams; ++j) {
            s.push_back(p.streamType(j));
            s.push_back(static_cast<uint8_t>(p.streamPid(j) >> 8));
            s.push_back(static_cast<uint8_t>(p.streamPid(j)));
            // These two zero bytes are the ES info length: a made-up stream has no descriptors.
            s.push_back(0x00);
            s.push_back(0x00);
        }
        return s;
    }

    bool haveScrProgram() const
    {
        return scrPrograms && counter >= 0 && static_cast<std::size_t>(counter) < scrPrograms->size();
    }

    bool haveInputProgram() const
    {
        // A program count that cannot be read counts as 0, so no PMT is made up from such a table.
        return inputTable && counter >= 0 && counter < static_cast<qint64>(inputTable->programCount().value_or(0));
    }

    // An empty slot at `pos`; gives the room it takes, or -1 on malformed input.
    template <typename Array>
    qsizetype emptySlot(Array &work, qsizetype pos)
    {
        switch (kind) {
        case PSIParseKind::PAT:
            // An empty PAT slot keeps its place in the array as a zero record.
            if constexpr (std::is_same_v<Array, PATArray>)
                grow(work);
            // The slot is stepped over whole, although its first byte is all that was looked at.
            return PATSlotSize;
        case PSIParseKind::CAT: return CATSlotSize;
        case PSIParseKind::SDT:
        case PSIParseKind::NIT: return 0; // padding: the walk ends here
        case PSIParseKind::MuxPMT:
        case PSIParseKind::ScrPMT: break;
        }
        // Compiled for PMT arrays alone, because writeMadeUp needs a TPMTSection to fill.
        if constexpr (std::is_same_v<Array, PMTArray>) {
            if (parser == Parser::Mux && kind == PSIParseKind::MuxPMT && haveInputProgram()) {
                const auto number = inputTable->programNumber(static_cast<std::size_t>(counter));
                const auto pcr = inputTable->pcrPid(static_cast<std::size_t>(counter));
                // A program the table counts but cannot deliver makes the whole parse fail instead
                // of leaving a blank PMT.
                if (!number || !pcr)
                    return -1;
                if (!writeMadeUp(pos, emptyPmtHead(*number, 0xC1, *pcr), grow(work)))
                    return -1;
                return MuxPMTSlotSize;
            }
            if (parser == Parser::Scrambler && kind == PSIParseKind::ScrPMT && haveScrProgram()) {
                // An empty slot gets the head without streams; a PMT too long for its slot,
                // handled in section, is rebuilt with them.
                const auto section = scramblerPmt((*scrPrograms)[static_cast<std::size_t>(counter)], false);
                if (!writeMadeUp(pos, section, grow(work)))
                    return -1;
                return PMTSlotSize;
            }
        }
        if (kind == PSIParseKind::ScrPMT || inputTable)
            return PMTSlotSize;
        return MuxPMTSlotSize;
    }

    template <typename Array>
    auto &grow(Array &work)
    {
        // Grows up to the current slot and never shrinks, so records already there keep their
        // place.
        if (work.size() <= static_cast<std::size_t>(counter))
            work.resize(static_cast<std::size_t>(counter) + 1);
        return work[static_cast<std::size_t>(counter)];
    }

    // The record a section of `tableId` goes to, or null when this array
    // does not hold that table.
    template <typename Array>
    auto *destination(Array &work, uint8_t tableId)
    {
        // Finding the place also changes state: the array may grow, and the NIT branch may restart
        // the counter. The counter must therefore be read after this call, not before.
        if constexpr (std::is_same_v<Array, PATArray>)
            return tableId == 0x00 ? &grow(work) : nullptr;
        else if constexpr (std::is_same_v<Array, CATArray>)
            return tableId == 0x01 ? &grow(work) : nullptr;
        else if constexpr (std::is_same_v<Array, PMTArray>)
            return tableId == 0x02 ? &grow(work) : nullptr;
        else if constexpr (std::is_same_v<Array, NITArray>) {
            if (tableId != 0x40 && tableId != 0x41)
                return static_cast<TNITSection *>(nullptr);
            // Actual and other NIT sections are numbered separately.
            if ((previousTableId == 0x40 || previousTableId == 0x41) && previousTableId != tableId && counter > 0)
                counter = 0;
            // For sections 0x40, 0x40, 0x41 the places are record 0, record 1, then record 0 again
            // in its second half. SDT sections below do not restart: 0x42, 0x42, 0x46 end up in
            // records 0, 1 and 2.
            return &nitSubTable(work, static_cast<std::size_t>(counter), tableId == 0x40 ? 0 : 1);
        } else {
            static_assert(std::is_same_v<Array, SDTArray>);
            if (tableId != 0x42 && tableId != 0x46)
                return static_cast<TSDTSection *>(nullptr);
            return &sdtSubTable(work, static_cast<std::size_t>(counter), tableId == 0x42 ? 0 : 1);
        }
    }

    // A section at `pos`; gives the room it takes, -1 on malformed input,
    // -2 for a table this array does not hold.
    template <typename Array>
    qsizetype section(Array &work, qsizetype pos)
    {
        const uint8_t tableId = *at(pos);
        // The length field needs three bytes. A cut-off section of a foreign table is still
        // reported as foreign, so the caller gets the right kind of ending.
        if (end - pos < 3)
            return destination(work, tableId) ? -1 : -2;
        // The low four bits of the second byte are the top of the 12-bit length: 0xB0 0x17 gives
        // 23.
        const int length = (*at(pos + 1) & 0x0F) << 8 | *at(pos + 2);
        const qsizetype room = sectionRoom(tableId, length);

        if constexpr (std::is_same_v<Array, PMTArray>) {
            // A scrambler PMT too long for its slot is rebuilt from its program
            // record. Too long means the whole section (section_length + 3)
            // passes the 367-byte slot, so that nothing is read from the next slot.
            if (parser == Parser::Scrambler && kind == PSIParseKind::ScrPMT && tableId == 0x02
                && length + 3 > PMTSlotSize) {
                if (!haveScrProgram())
                    return -1;
                const auto rebuilt = scramblerPmt((*scrPrograms)[static_cast<std::size_t>(counter)], true);
                return writeMadeUp(pos, rebuilt, grow(work)) ? room : -1;
            }
        }

        auto *record = destination(work, tableId);
        // Checked ahead of the length, so a foreign table gives -2 even when its section is also
        // cut short.
        if (!record)
            return -2;
        // The section itself must lie within both the bytes and its slot. The rest of the slot may
        // be missing at the end of the buffer; the walk then simply ends.
        if (length + 3 > end - pos || length + 3 > room)
            return -1;
        const std::span<const uint8_t> whole(at(pos), static_cast<std::size_t>(length) + 3);
        return ReadSectionRecord(whole, *record) ? room : -1;
    }

    template <typename Array>
    PSIParseResult run(Array &work)
    {
        qsizetype pos = 0;
        while (pos < end) {
            const uint8_t tableId = *at(pos);
            qsizetype room;
            if (tableId == 0xFF) {
                room = emptySlot(work, pos);
                // Room 0 marks padding in an SDT or NIT buffer; what was read so far counts as a
                // complete parse.
                if (room == 0)
                    break;
            } else {
                room = section(work, pos);
                // A table the buffer cannot hold ends the multiplexers' parse
                // quietly; a scrambler's buffer is its device's one table of
                // the kind, so a stranger there means it did not read.
                if (room == -2 && parser == Parser::Mux)
                    return {};
                // Set after section has run, because destination compares the new table id with
                // that of the section before.
                previousTableId = tableId;
            }
            if (room < 0) {
                fail();
                return {false, true};
            }
            // Advanced after the failure check, so that the message names the slot that failed.
            ++counter;
            pos += room;
        }
        return {true, false};
    }
};

template <typename Array>
PSIParseResult parseBuffer(Parser parser, QByteArray &buffer, qsizetype byteCount, Array &tables, PSIParseKind kind,
                 std::optional<TInputPortTable> inputTable, const SCRProgArray *scrPrograms)
{
    if (byteCount < 0)
        return {true, false};
    if (byteCount == 0) {
        tables.clear();
        return {true, false};
    }
    Walk walk{parser, kind, buffer, std::min(byteCount, buffer.size()), inputTable, scrPrograms};
    // Starts from the caller's records, so those beyond the last slot walked keep their old
    // contents.
    Array work = tables;
    const PSIParseResult result = walk.run(work);
    if (!result)
        return result;
    tables = std::move(work);
    buffer = std::move(walk.buffer);
    return result;
}

// Sizes the array from the buffer first: 1101 bytes of PMT slots give 3 records. An empty buffer
// skips the walk and leaves an empty array, which is a success.
template <typename Array>
bool parseScr(const QString &deviceName, Array &tables, QByteArray &buffer, const SCRProgArray *programs,
              PSIParseKind kind, int recordRoom)
{
    try {
        Array work;
        work.resize(static_cast<std::size_t>(buffer.size() / recordRoom));
        if (!buffer.isEmpty()
            && !parseBuffer(Parser::Scrambler, buffer, buffer.size(), work, kind, std::nullopt, programs))
            return false;
        // Reached after a full walk or for an empty buffer; on failure the caller's array has not
        // been touched.
        tables = std::move(work);
        return true;
    } catch (const std::exception &) {
        // Exceptions, such as a failed allocation, end here with a message of their own; a
        // malformed buffer has already been reported by the walk.
        showMessage({MessageStyle::Warning, deviceName, QString::fromUtf8(texts::ErrorInSettingParam)});
        return false;
    }
}

} // namespace

QString PSIKindTableName(PSIParseKind kind)
{
    switch (kind) {
    case PSIParseKind::PAT: return QStringLiteral("PAT");
    case PSIParseKind::SDT: return QStringLiteral("SDT");
    case PSIParseKind::NIT: return QStringLiteral("NIT");
    case PSIParseKind::CAT: return QStringLiteral("CAT");
    case PSIParseKind::MuxPMT:
    case PSIParseKind::ScrPMT: return QStringLiteral("PMT");
    }
    // Reached for a value outside the enumeration, for instance one cast from an integer.
    return QString();
}

template <DevicePSIArray Array>
PSIParseResult ParseDevicePSIBuffer(QByteArray &buffer, qsizetype byteCount, Array &tables, PSIParseKind kind,
                          std::optional<TInputPortTable> programTable)
{
    return parseBuffer(Parser::Mux, buffer, byteCount, tables, kind, programTable, nullptr);
}

// The template body is in this source file, so each array type needs its instantiation here for
// other sources to link.
template PSIParseResult ParseDevicePSIBuffer(QByteArray &, qsizetype, PATArray &, PSIParseKind, std::optional<TInputPortTable>);
template PSIParseResult ParseDevicePSIBuffer(QByteArray &, qsizetype, CATArray &, PSIParseKind, std::optional<TInputPortTable>);
template PSIParseResult ParseDevicePSIBuffer(QByteArray &, qsizetype, PMTArray &, PSIParseKind, std::optional<TInputPortTable>);
template PSIParseResult ParseDevicePSIBuffer(QByteArray &, qsizetype, NITArray &, PSIParseKind, std::optional<TInputPortTable>);
template PSIParseResult ParseDevicePSIBuffer(QByteArray &, qsizetype, SDTArray &, PSIParseKind, std::optional<TInputPortTable>);

bool ParseScrPSIBuffer(const QString &deviceName, PMTArray &pmts, QByteArray &buffer, const SCRProgArray *programs)
{
    return parseScr(deviceName, pmts, buffer, programs, PSIParseKind::ScrPMT, PMTSlotSize);
}

bool ParseScrPSIBuffer(const QString &deviceName, CATArray &cats, QByteArray &buffer, const SCRProgArray *programs)
{
    // The programs have no effect on a CAT: empty CAT slots are stepped over, and rebuilding is
    // limited to PMTs.
    return parseScr(deviceName, cats, buffer, programs, PSIParseKind::CAT, PATSlotSize);
}

} // namespace psi
