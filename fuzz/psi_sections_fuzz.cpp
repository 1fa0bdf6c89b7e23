// libFuzzer target for the device section buffer parsers. The first input
// byte picks the kind and array; the rest is the buffer. Whatever the bytes,
// a parse must stay in bounds and end; a successful parse must rebuild.

#include "fuzz/support/fuzzsupport.h"
#include "psi/psimessages.h"
#include "psi/sectionbuild.h"
#include "psi/sectionparse.h"

#include <cstddef>
#include <cstdint>

using namespace psi;

namespace {

// Two programs in an input port table, for made-up PMTs.
QByteArray inputTable()
{
    QByteArray t(24 + 416 * 2, '\0');
    TInputPortTableWriter w(bytesOf(t));
    w.setU32(8, 2);
    w.setU16(14, 1);
    w.setU16(22, 0x100);
    w.setU16(14 + 416, 2);
    w.setU16(22 + 416, 0x200);
    return t;
}

SCRProgArray scrPrograms()
{
    SCRProgArray p(2);
    p[0].setProgramNumber(1);
    p[1].setProgramNumber(2);
    p[1].setStreamCount(300); // more than a record holds
    for (int j = 0; j < 20; ++j)
        p[1].setStream(j, static_cast<uint16_t>(0x100 + j), 0x02);
    return p;
}

template <typename Array, typename Build>
void parseAndRebuild(QByteArray &buf, PSIParseKind kind, std::optional<TInputPortTable> table, Build build)
{
    Array tables;
    if (ParseDevicePSIBuffer(buf, buf.size(), tables, kind, table)) {
        // Parsed records keep their length invariants, so they always rebuild.
        QByteArray out;
        if (!build(tables, out))
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const QByteArray table = inputTable();
    static const SCRProgArray programs = scrPrograms();
    const uint8_t selector = data[0];
    QByteArray buf(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    const std::optional<TInputPortTable> withTable = (selector & 0x80) ? std::optional(TInputPortTable(bytesOf(table)))
                                                                       : std::nullopt;
    switch (selector % 8) {
    case 0:
        parseAndRebuild<PATArray>(buf, PSIParseKind::PAT, withTable, [](const PATArray &a, QByteArray &o) {
            for (const auto &s : a)
                if (s.header.sectionLength() != 0 && !AppendSection(s, o))
                    return false;
            return true;
        });
        break;
    case 1:
        parseAndRebuild<SDTArray>(buf, PSIParseKind::SDT, withTable, BuildSDTSections);
        break;
    case 2:
        parseAndRebuild<NITArray>(buf, PSIParseKind::NIT, withTable, BuildNITSections);
        break;
    case 3:
        parseAndRebuild<CATArray>(buf, PSIParseKind::CAT, withTable, BuildCATSection);
        break;
    case 4:
        parseAndRebuild<PMTArray>(buf, PSIParseKind::MuxPMT, withTable, BuildPMTSections);
        break;
    case 5:
        parseAndRebuild<PMTArray>(buf, PSIParseKind::ScrPMT, withTable, BuildScrPMTSlots);
        break;
    case 6: {
        PMTArray pmts;
        if (ParseScrPSIBuffer("fuzz", pmts, buf, (selector & 0x40) ? &programs : nullptr)) {
            QByteArray out;
            if (!BuildScrPMTSlots(pmts, out))
                __builtin_trap();
        }
        break;
    }
    case 7: {
        CATArray cats;
        if (ParseScrPSIBuffer("fuzz", cats, buf, nullptr)) {
            QByteArray out;
            if (!BuildScrCATSection(cats, out))
                __builtin_trap();
        }
        break;
    }
    }
    return 0;
}

// The simulated devices' section buffers, each under the parser of its table.
void FuzzSeeds(const fuzz::SeedWriter &write)
{
    const struct {
        uint8_t selector;
        const char *type;
        const char *block;
    } seeds[] = {
        {0, "NewMux", "NewMuxInputPAT"}, {1, "NewMux", "NewMuxOutputSDT"}, {1, "NewMux", "NewMuxInputSDT"},
        {2, "NewMux", "NewMuxOutputNIT"}, {3, "NewMux", "NewMuxInputCAT"}, {4 | 0x80, "NewMux", "NewMuxInputPMT"},
        {4, "MuxScr", "MuxScrInputPMT"},   {5, "Scr", "ScrPMT"},           {6 | 0x40, "Scr", "ScrPMT"},
        {7, "Scr", "ScrCAT"},
    };
    for (const auto &s : seeds) {
        const QByteArray block = fuzz::SimBlock(QLatin1String(s.type), s.block, 65535);
        if (!block.isEmpty())
            write(QByteArray(1, char(s.selector)) + block);
    }
}
