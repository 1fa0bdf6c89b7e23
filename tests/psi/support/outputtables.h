/*
 * Builds an output program table in a zeroed byte block that it owns. Writes go through views made
 * over those bytes, and the offsets of the counts and the EMM list come from the layout chosen at
 * construction. A test fills a slot's head with program() and its PID rows with setPids(), appends
 * EMM routes one at a time, then reads the result through view(), constSlot() or raw().
 */
#pragma once

// Byte-level builders of the output program tables (little-endian device
// blocks) for the derivation and CA descriptor tests.

#include "psi/recordviews.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace psitest {

struct PidRow {
    uint16_t inputPid = 0;
    uint16_t streamType = 0;
    uint16_t outputPidWord = 0;
    uint16_t scrambled = 0;
    uint16_t ecm1 = 0;
    uint16_t ecm2 = 0;
    uint8_t inputPort = 0;
};

// A zeroed TOutputTSTable (or TMuxOutputTSTable) with room for its EMM list.
class OutputTableBytes {
public:
    // The layout is kept by pointer and must outlive this object. The block ends after room for
    // fifty EMM entries of eight bytes.
    explicit OutputTableBytes(const psi::OutputTableLayout &layout = psi::OutputLayout, uint16_t tsid = 0x0101)
        : layout_(&layout), bytes_(static_cast<qsizetype>(layout.emmEntriesAt + 8 * 50), '\0')
    {
        writer().setU16(2, tsid);
    }

    psi::BasicOutputTSTable<uint8_t> writer() { return {psi::bytesOf(bytes_), *layout_}; }
    psi::BasicOutputTSTable<const uint8_t> view() const
    {
        return {psi::bytesOf(static_cast<const QByteArray &>(bytes_)), *layout_};
    }
    psi::BasicOutputProgram<uint8_t> slot(std::size_t s) { return writer().program(s); }
    psi::BasicOutputProgram<const uint8_t> constSlot(std::size_t s) const { return view().program(s); }

    // Marks slot `s` used and fills its head.
    psi::BasicOutputProgram<uint8_t> program(std::size_t s, uint16_t inputProgram, uint16_t outputProgram,
                                             uint16_t pmtPid, uint16_t pcrPid)
    {
        writer().setUsed(s, true);
        auto p = slot(s);
        p.setU16(2, 0);
        p.setU16(4, inputProgram);
        p.setU16(6, outputProgram);
        p.setU16(8, pmtPid);
        p.setU16(12, pcrPid);
        return p;
    }

    void setPids(std::size_t s, std::initializer_list<PidRow> rows) { setPids(s, std::vector<PidRow>(rows)); }
    void setPids(std::size_t s, const std::vector<PidRow> &rows)
    {
        auto p = slot(s);
        // The count is replaced, not added to: a second call with fewer rows lowers it but leaves
        // the bytes of the former later rows in place.
        p.setU16(layout_->pidCountAt, static_cast<uint16_t>(rows.size()));
        std::size_t j = 0;
        for (const PidRow &r : rows) {
            auto e = p.pid(j++);
            e.setU8(0, r.inputPort);
            e.setU16(2, r.inputPid);
            e.setU16(4, r.streamType);
            e.setU16(6, r.outputPidWord);
            e.setScrambled(r.scrambled);
            e.setChannelEcmPid(0, r.ecm1);
            e.setChannelEcmPid(1, r.ecm2);
        }
    }

    void addEmmRoute(uint8_t port, uint16_t inputPid, uint16_t outputPid)
    {
        auto w = writer();
        const uint16_t n = *w.emmRouteCount();
        // The current count is the index of the first free entry: with two routes stored, the new
        // one starts 16 bytes into the list. The count is raised once the entry is filled.
        const std::size_t at = layout_->emmEntriesAt + 8 * n;
        w.setU8(at, port);
        w.setU16(at + 2, inputPid);
        w.setU16(at + 6, outputPid);
        w.setU16(layout_->emmCountAt, static_cast<uint16_t>(n + 1));
    }

    QByteArray &raw() { return bytes_; }

private:
    const psi::OutputTableLayout *layout_;
    QByteArray bytes_;
};

} // namespace psitest
