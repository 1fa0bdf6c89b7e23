// Byte builders for the simulated devices' default contents: MPEG-2 sections
// with their CRC, input program blocks and scrambler program records.
#ifndef NETSIM_SIM_SECTIONS_H
#define NETSIM_SIM_SECTIONS_H

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace netsim {

uint32_t crc32Mpeg2(const uint8_t *data, std::size_t size);

struct SimProgram {
    uint16_t number = 0;
    uint16_t pmtPid = 0;
    uint16_t videoPid = 0;   // also the PCR PID
    uint16_t audioPid = 0;
    uint8_t serviceType = 1;
    std::string name;
    std::string provider;
};

struct SimInput {
    uint16_t portIndex = 0;
    uint16_t tsid = 0;
    uint16_t originalNetworkId = 1;
    uint16_t networkId = 1;
    std::string networkName;
    std::vector<SimProgram> programs;
};

// The programs a simulated input carries (empty for most ports).
SimInput makeSimInput(uint16_t portIndex, int programCount);

// Little-endian writer of device blocks.
class LeWriter {
public:
    void u8(uint8_t v) { bytes.append(char(v)); }
    void u16(uint16_t v) { u8(uint8_t(v)); u8(uint8_t(v >> 8)); }
    void u32(uint32_t v) { u16(uint16_t(v)); u16(uint16_t(v >> 16)); }
    void text(const std::string &s, int width);
    void zeros(int n) { bytes.append(QByteArray(n, '\0')); }
    QByteArray bytes;
};

// Sections in the device section-buffer layout (back to back, CRC closed).
QByteArray patSection(const SimInput &in);
QByteArray pmtSections(const SimInput &in);
QByteArray sdtSection(const SimInput &in);
QByteArray nitSection(const SimInput &in);
QByteArray catSection();
// A CAT with one CA descriptor (the EMM PID of a scrambler's CA channel).
QByteArray catSection(uint16_t caSystemId, uint16_t emmPid);
// One PMT section for the scrambler's 367-byte slot layout.
QByteArray pmtSection(const SimProgram &p);

// One port record of the input program block.
QByteArray allTsRecord(const SimInput &in);
// An output program block with no programs.
QByteArray emptyOutputTs(uint16_t tsid);
// The old multiplexer's empty output program block: its 8-byte head and the
// EMM count word.
QByteArray emptyMuxOutputTs(uint16_t tsid);
// One 436-byte scrambler program record.
QByteArray scrProgramRecord(const SimProgram &p, uint16_t tsIndex);

} // namespace netsim

#endif
