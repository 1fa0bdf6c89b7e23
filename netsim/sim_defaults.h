// Default contents of the simulated devices' parameter blocks: values that
// lie inside the ranges the device windows check, so a fresh device opens
// populated and an Apply without edits is accepted.
#ifndef NETSIM_SIM_DEFAULTS_H
#define NETSIM_SIM_DEFAULTS_H

#include "netsim/sim_catalog.h"

#include <QByteArray>
#include <cstdint>
#include <string>

namespace netsim {

// Fills the fixed parameter blocks already present in `blocks` (at their
// nominal sizes) for the device's type; blocks of other types are left alone.
void fillParameterDefaults(const DeviceConfig &device, BlockStore &blocks);

// Output PSI of a multiplexing device whose output carries no program yet
// (CAT, SDT and NIT sections; no PMT), and the QAM modulator's "Section" block.
void fillOutputPsi(const DeviceConfig &device, const std::string &prefix, int outputs, BlockStore &blocks);
QByteArray qamSectionBlock();

// An IPv4 text as the devices store it: a 32-bit little-endian word with the
// first dotted number in the lowest byte. 0 for a text that is not an address.
uint32_t ipWord(const std::string &dotted);

} // namespace netsim

#endif
