#pragma once

// Output program assignment of the old multiplexer: input programs and EMM
// PIDs put into its single output with their output program numbers, PMT
// PIDs, PID bands (output PIDs shared between programs of one input that
// carry the same input PID) and EMM PIDs; taken out again; and the compact
// renumbering of "Remap PID". The output PMT, SDT and CAT follow every change.

#include "devices/mux/emmcat.h"
#include "devices/mux/oldmuxtables.h"
#include "devices/mux/outputassignment.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace mux {

// The owners of the output beside its programs and EMM entries: the rows of
// the lookup table the window holds and the tables its parameter block sends.
[[nodiscard]] CaPidOwners MuxOutputOwners(const OldMuxTables &t);
// The same for a parameter block and lookup table about to go out; `gridRows`
// numbers the rows as the grid shows them (LookupRowsOf).
[[nodiscard]] CaPidOwners MuxOwnersOf(const QByteArray &param, const std::vector<LutEntry> &lut, bool hasLut,
                                      const std::vector<int> &gridRows = {});
// The rows of a lookup grid that read, as entries ("ASI n" is port index
// n - 1 + firstPort), with the grid rows they were read from.
struct GridLookup {
    std::vector<LutEntry> lut;
    std::vector<int> gridRows;
};
[[nodiscard]] GridLookup MuxGridLookup(const GridRows &rows, int firstPort = 0);
// The owners the next sends carry as the sheet shows them, beside the
// lookup rows the device holds: the grid's rows that read, numbered as the
// grid numbers them; the rows of the window's held table that no grid row
// carries on their PID (a row deleted in the grid owns its PID until the
// lookup table goes out, WithHeldLookup); and the tables `param` (the
// sheet's switches) and the held block send (WithHeldTables).
[[nodiscard]] CaPidOwners MuxSheetOwners(const OldMuxTables &t, const GridRows &rows, const QByteArray &param,
                                         int firstPort = 0);

// First output PID of an input port's band: 768 + 500 i for inputs 0-1,
// 2049 + 500 (i - 2) for 2-5, 4101 + 500 (i - 6) for 6-7.
int MuxPidBandBase(int inputPort);
// Program numbers, PMT PIDs and EMM PIDs are numbered as on the newer
// devices (OutputProgramNumberFor and its neighbours).
// Puts program k of input port i into the first free slot and numbers it;
// the slot, NoFreeSlot when all 80 are used, NoSuchProgram for an index the
// input table does not hold. Nothing changes unless a slot is returned.
int AddMuxOutputProgram(OldMuxTables &t, int inputPort, int k);

// Loads the PSI tables an edit needs: input CAT and PMT of the input port
// (-1 for none) and the output CAT, PMT and SDT.
using MuxTableLoader = std::function<bool(int inputPort)>;

// Adds every group's items, skipping those the output already holds.
AssignReport AddMuxItems(OldMuxTables &t, const std::vector<AddGroup> &groups, const MuxTableLoader &load);
// The same against `owners` (MuxSheetOwners: the lookup grid and switches as shown).
AssignReport AddMuxItems(OldMuxTables &t, const std::vector<AddGroup> &groups, const MuxTableLoader &load,
                         const CaPidOwners &owners);

struct MuxRemoveItem {
    enum class Kind { Program, Emm } kind = Kind::Program;
    int index = 0; // slot or EMM entry
};
// Removes the items in the given order; programs of input port 255 stay.
// EMM entries follow their identity while later entries move down.
AssignReport RemoveMuxItems(OldMuxTables &t, std::vector<MuxRemoveItem> items, const MuxTableLoader &load);

// "Delete Program": the program's PSI, then its slot. False when the PSI
// could not be deleted; the slot then stays used.
[[nodiscard]] bool DeleteMuxProgram(OldMuxTables &t, int slot);

// "Remap PID": renumbers every EMM entry and used slot and re-derives their
// output PMTs and CAT descriptors. A slot whose PMT is missing keeps its PMT
// as it was. A renumbering that puts two owners on one output PID (an EMM
// entry on a long program's PIDs, a program past 49 PIDs on the next slot's)
// is told and changes nothing: false. The new PIDs meet `sheet`, the lookup
// rows and boxes as the sheet shows them (MuxSheetOwners); without it, those
// the window holds.
[[nodiscard]] bool RemapMuxPids(OldMuxTables &t, const std::optional<CaPidOwners> &sheet = std::nullopt);

// The first input CAT section of each input port of the old multiplexer.
InputCatOf MuxInputCats(const OldMuxTables &t);

} // namespace mux
