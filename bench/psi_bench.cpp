// PSI core throughput: CRC-32 next to memcpy over the same buffer, and
// sections built and parsed per second for a full output table set.

#include "psi/crc32.h"
#include "psi/sectionbuild.h"
#include "psi/sectionparse.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace psi;

namespace {

// Makes a descriptor whose first `length` data bytes all hold `fill`. fill_n checks no bounds, so
// `length` must fit both the slot's data array and the one-byte length field.
TDescriptorSlot descriptor(uint8_t tag, int length, uint8_t fill)
{
    TDescriptorSlot d;
    d.tag = tag;
    d.length = static_cast<uint8_t>(length);
    std::fill_n(d.data.begin(), length, fill);
    return d;
}

// Bytes a descriptor loop takes in a section: 2 for tag and length, plus the payload, for each
// element. One descriptor of length 11 gives 13; an element of length 0 still counts 2.
template <typename Loop>
uint16_t loopBytes(const Loop &l)
{
    int n = 0;
    for (const auto &d : l)
        n += 2 + d.length;
    return static_cast<uint16_t>(n);
}

// 80 services in 2 sections (an SDT section holds 1021 bytes).
SDTArray fullSdt()
{
    SDTArray sdt;
    for (int sec = 0; sec < 2; ++sec) {
        (void)InitDeviceSection(sdt, 0x42, sec, 1, 1); // sections 0 and 1 are always made
        TSDTSection &s = sdt[sec][0];
        // The section length counts what follows the length field: 8 more header bytes and the 4
        // of the CRC make 12 before the first service.
        int len = 12;
        for (int i = 0; i < 40; ++i) {
            TSDTService sv;
            // Ids run on across the sections, 1 to 40 and then 41 to 80, so no service appears
            // twice.
            InitTableLoopEntry(sv, static_cast<uint16_t>(sec * 40 + i + 1), 0);
            sv.descriptors[0] = descriptor(0x48, 16, 'a');
            sv.statusAndLength.setLow12(loopBytes(sv.descriptors));
            // Each service has 5 fixed bytes ahead of its descriptors.
            len += 5 + loopBytes(sv.descriptors);
            s.services.push_back(sv);
        }
        s.header.setSectionLength(static_cast<uint16_t>(len));
    }
    return sdt;
}

// 80 transport streams in 2 sections.
NITArray fullNit()
{
    NITArray nit;
    for (int sec = 0; sec < 2; ++sec) {
        (void)InitDeviceSection(nit, 0x40, sec, 0, 1); // sections 0 and 1 are always made
        TNITSection &s = nit[sec][0];
        // Sets the top four bits of the field; the loop length goes into the low 12 bits once all
        // streams are added.
        s.transportStreamLoopLength.set(0xF000);
        int loop = 0;
        for (int i = 0; i < 40; ++i) {
            TNITTransportStream t;
            InitTableLoopEntry(t, static_cast<uint16_t>(sec * 40 + i + 1), 1);
            t.descriptors.push_back(descriptor(0x44, 11, 0x11));
            t.transportDescriptorsLength.setLow12(loopBytes(t.descriptors));
            loop += 6 + loopBytes(t.descriptors);
            s.transportStreams.push_back(t);
        }
        s.transportStreamLoopLength.setLow12(static_cast<uint16_t>(loop));
        // 13 is 9 bytes from the network id to the stream loop length, plus 4 of CRC; there are no
        // network descriptors. Each stream takes 6 + 13 = 19 bytes, so 40 of them make a loop of
        // 760 and a section length of 773.
        s.header.setSectionLength(static_cast<uint16_t>(13 + loop));
    }
    return nit;
}

// 80 programs with one section each, numbered 1 to 80.
PMTArray fullPmts()
{
    PMTArray pmts(80);
    for (int p = 0; p < 80; ++p) {
        TPMTSection &s = pmts[p];
        // Both length fields start at zero here and are set at the end of the loop body, when the
        // descriptors and streams are known. The program number must stay below 256, as only its
        // low byte is filled.
        s.header.bytes = {0x02, 0xB0, 0, 0, uint8_t(p + 1), 0xC1, 0, 0, 0xE1, 0x00, 0xF0, 0x00};
        s.programDescriptors.push_back(descriptor(0x09, 4, 0x06));
        // 13 is again 9 header bytes after the length field plus the CRC. With 6 bytes of program
        // descriptors and four streams of 5 + 6 bytes, the section length comes to 13 + 6 + 44 =
        // 63.
        int len = 13 + loopBytes(s.programDescriptors);
        for (int i = 0; i < 4; ++i) {
            TPMTStream st;
            // The first stream gets another type than the other three. PIDs are 0x100 to 0x103 in
            // every program, with the three bits above the 13-bit PID set.
            InitTableLoopEntry(st, i == 0 ? 0x02 : 0x04, static_cast<uint16_t>(0xE000 | (0x100 + i)));
            st.descriptors.push_back(descriptor(0x0A, 4, 'e'));
            st.esInfoLength.setLow12(loopBytes(st.descriptors));
            len += 5 + loopBytes(st.descriptors);
            s.streams.push_back(st);
        }
        s.setProgramInfoLength(loopBytes(s.programDescriptors));
        s.header.setSectionLength(static_cast<uint16_t>(len));
    }
    return pmts;
}

// SDT, NIT and PMT sections in one set, 84 in all. Both table benchmarks count their items with
// it, so it must follow the loop bounds of the three functions above.
constexpr int SectionsPerSet = 2 + 2 + 80;

void BM_Crc32(benchmark::State &state)
{
    std::vector<uint8_t> buf(static_cast<std::size_t>(state.range(0)), 0x5A);
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32Mpeg2(buf));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Crc32)->Arg(1024)->Arg(64 * 1024)->Arg(8 << 20);

// The table form that CPUs without carry-less multiplication get.
void BM_Crc32Portable(benchmark::State &state)
{
    std::vector<uint8_t> buf(static_cast<std::size_t>(state.range(0)), 0x5A);
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32Mpeg2Portable(buf));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Crc32Portable)->Arg(1024)->Arg(64 * 1024)->Arg(8 << 20);

// Baseline for the CRC figures: it uses the same buffer sizes and fill and reports bytes per
// second the same way, so the rates compare directly.
void BM_Memcpy(benchmark::State &state)
{
    std::vector<uint8_t> src(static_cast<std::size_t>(state.range(0)), 0x5A), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Memcpy)->Arg(1024)->Arg(64 * 1024)->Arg(8 << 20);

void BM_BuildOutputTableSet(benchmark::State &state)
{
    // The tables are made once, outside the timed loop, so only the building of sections is
    // measured.
    const SDTArray sdt = fullSdt();
    const NITArray nit = fullNit();
    const PMTArray pmts = fullPmts();
    QByteArray a, b, c;
    for (auto _ : state) {
        if (!BuildSDTSections(sdt, a) || !BuildNITSections(nit, b) || !BuildPMTSections(pmts, c)) {
            state.SkipWithError("a table did not build");
            return;
        }
        benchmark::DoNotOptimize(a.size() + b.size() + c.size());
    }
    state.SetItemsProcessed(state.iterations() * SectionsPerSet);
    // The arrays still hold the output of the last round, which gives the size of one set.
    state.counters["bytes_per_set"] = static_cast<double>(a.size() + b.size() + c.size());
}
BENCHMARK(BM_BuildOutputTableSet);

void BM_ParseOutputTableSet(benchmark::State &state)
{
    QByteArray sdtBytes, nitBytes, pmtBytes;
    if (!BuildSDTSections(fullSdt(), sdtBytes) || !BuildNITSections(fullNit(), nitBytes)
        || !BuildPMTSections(fullPmts(), pmtBytes)) {
        state.SkipWithError("a table did not build");
        return;
    }
    for (auto _ : state) {
        // Fresh arrays each round, so no parse meets the entries of the one before; making and
        // freeing them is part of the measured time.
        SDTArray sdt;
        NITArray nit;
        PMTArray pmts;
        bool ok = ParseDevicePSIBuffer(sdtBytes, sdtBytes.size(), sdt, PSIParseKind::SDT)
            && ParseDevicePSIBuffer(nitBytes, nitBytes.size(), nit, PSIParseKind::NIT)
            && ParseDevicePSIBuffer(pmtBytes, pmtBytes.size(), pmts, PSIParseKind::MuxPMT);
        if (!ok)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(pmts.data());
    }
    state.SetItemsProcessed(state.iterations() * SectionsPerSet);
}
BENCHMARK(BM_ParseOutputTableSet);

} // namespace
