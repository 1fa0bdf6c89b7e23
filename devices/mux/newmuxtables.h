#pragma once

// What a new multiplexer window holds of its device: the program tables, the
// PSI tables of each port with their section buffers and loaded flags, and
// the parameter and lookup blocks. Plain data, no widgets.

#include "devices/mux/outputpidcheck.h"
#include "devices/mux/programtables.h"
#include "psi/psirecords.h"

#include <QByteArray>
#include <QList>

#include <array>

namespace mux {

inline constexpr int NewMuxInputPorts = 16;
inline constexpr int NewMuxOutputPorts = 4;
// Records of the input program block the new multiplexer reads.
inline constexpr int NewMuxAllTSRecordLimit = 11;

struct OutputPortPsi {
    psi::CATArray cat;
    psi::PMTArray pmt;
    psi::PMTInfoArray pmtPids; // parallel to pmt
    psi::SDTArray sdt;
    psi::NITArray nit;
    QByteArray catBytes, pmtBytes, sdtBytes, nitBytes;
    bool catLoaded = false, pmtLoaded = false, sdtLoaded = false, nitLoaded = false;
};

struct InputPortPsi {
    psi::CATArray cat;
    psi::PMTArray pmt;
    psi::PMTInfoArray pmtPids;
    psi::PATArray pat;
    psi::NITArray nit;
    QByteArray catBytes, pmtBytes, patBytes, nitBytes;
    bool catLoaded = false, pmtLoaded = false, patLoaded = false, nitLoaded = false;
};

// Flag words of the on-demand PSI loads of the old multiplexer and the
// multiplexer-scrambler family: input tables in bits 0-7, output tables in
// bits 8-15 (0x703: input CAT and PMT, output CAT, PMT and SDT).
namespace MuxLoad {
inline constexpr unsigned InCat = 0x01;
inline constexpr unsigned InPmt = 0x02;
inline constexpr unsigned InPat = 0x08;
inline constexpr unsigned InNit = 0x10;
inline constexpr unsigned OutCat = 0x01;
inline constexpr unsigned OutPmt = 0x02;
inline constexpr unsigned OutSdt = 0x04;
inline constexpr unsigned OutNit = 0x10;
inline constexpr unsigned output(unsigned flags) { return flags << 8; }
} // namespace MuxLoad

// Bits of the PSI load flags (output: CAT, PMT, SDT, NIT; input: CAT, PMT, PAT, NIT).
namespace PsiFlag {
inline constexpr unsigned CAT = 1u << 1;
inline constexpr unsigned PMT = 1u << 2;
inline constexpr unsigned SDT = 1u << 4;
inline constexpr unsigned PAT = 1u << 8;
inline constexpr unsigned NIT = 1u << 16;
} // namespace PsiFlag

struct NewMuxTables {
    std::array<InputPortTable, NewMuxInputPorts> inputs;
    std::array<OutputTSTable, NewMuxOutputPorts> outputs{OutputTSTable(1), OutputTSTable(2), OutputTSTable(3),
                                                         OutputTSTable(4)};
    std::array<InputPortPsi, NewMuxInputPorts> inputPsi;
    std::array<OutputPortPsi, NewMuxOutputPorts> outputPsi;
    // An output port whose program block did not read: its table is not
    // the device's, so nothing built from it is sent.
    std::array<bool, NewMuxOutputPorts> outputUnread{};
    // The PID clashes each port's table held as read: the device's, so a
    // send does not refuse them.
    std::array<PidClashes, NewMuxOutputPorts> storedClashes{};
    std::array<StoredOutputBlock, NewMuxOutputPorts> storedOutputs;

    // Zero input tables, output tables with TS ID 1-4, no PSI loaded.
    void reset()
    {
        for (auto &t : inputs)
            t.clear();
        for (int p = 0; p < NewMuxOutputPorts; ++p)
            outputs[std::size_t(p)].reset(static_cast<uint16_t>(p + 1));
        inputPsi = {};
        outputPsi = {};
        outputUnread = {};
        storedClashes = {};
        storedOutputs = {};
    }
};

} // namespace mux
