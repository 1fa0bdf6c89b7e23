#pragma once

// Output program assignment of the new multiplexer: input programs and EMM
// PIDs put into the slots of an output port's table with their output
// program numbers, PMT PIDs, PID bands and EMM PIDs, and taken out again,
// with the port's output PMT, SDT and CAT kept in step.

#include "devices/mux/newmuxtables.h"
#include "devices/mux/outputpidcheck.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace mux {

// Tree node kinds (bits 16-23 of a node tag).
namespace MuxNodeKind {
inline constexpr uint32_t TSID = 0x11;
inline constexpr uint32_t Emm = 0x12;
inline constexpr uint32_t Program = 0x13;
} // namespace MuxNodeKind
inline constexpr uint32_t nodeKind(uint32_t tag) { return (tag >> 16) & 0xFF; }
inline constexpr uint32_t makeTag(uint32_t low, uint32_t index, uint32_t kind, uint32_t high = 0)
{
    return (low & 0xFF) | (index & 0xFF) << 8 | (kind & 0xFF) << 16 | (high & 0xFF) << 24;
}

// First output PID of an input port's band: 768 for input 0, 1409 + 500 (i - 1)
// for inputs 1 and 2, 4101 + 500 (i - 3) from input 3.
int PidBandBase(int inputPort);
// Output program number and PMT PID of program k of input i.
inline int OutputProgramNumberFor(int inputPort, int k) { return 80 * inputPort + k + 1; }
inline int OutputPmtPidFor(int inputPort, int k) { return 257 + 80 * inputPort + k; }
inline int OutputEmmPidFor(int inputPort, int j) { return 8000 + 50 * inputPort + j; }

// The rules below serve the output tables of both multiplexers alike.
[[nodiscard]] bool IsDuplicateProgram(const OutputTableImage &out, int inputPort, uint16_t inputProgramNumber);
// Entries a parse left with the null PID do not count.
[[nodiscard]] bool IsDuplicateEmm(const OutputTableImage &out, const InputPortTable &in, int emmIndex);
// The null PID. Output EMM PIDs run past 8191 and go out with their low 13
// bits only.
inline constexpr uint16_t NullPid = 8191;
// True when the low 13 bits of `pid` are a PID a table the output carries
// holds, or one an owner of the table holds (mux::IsPidOwned, the CA owners,
// the lookup rows and the PIDs disabled streams keep included).
[[nodiscard]] bool IsOutputPidTaken(const OutputTableImage &out, uint16_t pid, const CaPidOwners &ca = {});

inline constexpr int NoFreeSlot = -1;
inline constexpr int NoSuchProgram = -2;
// Puts program k of input port i into the first free slot of `out` (output
// port p) and numbers it; returns the slot, NoFreeSlot when all 80 are used
// or NoSuchProgram for an index the input table does not hold.
int AddOutputProgram(const InputPortTable &in, int inputPort, int k, OutputTSTable &out, int outputPort);
// The PCR band (output PCR PID = pcr + offset) and stream band (PID entry e
// = stream + offset + 1 + e) of an input port; devices number differently.
struct PidBands {
    int pcr = 0;
    int stream = 0;
};
using PidBandsOf = std::function<PidBands(int inputPort)>;
int AddOutputProgram(const InputPortTable &in, int inputPort, int k, OutputTSTable &out, int outputPort,
                     const PidBands &bands);
// Fills free slot `slot` of `out` with program k of input port i: marks it
// used, counts it, copies the head and PIDs and numbers them from `bands`;
// an input PID the port already carries keeps that output PID, and the PCR
// follows the PID that carries it or another program of the input with the
// same PCR. The caller has checked i, k and the slot.
void FillOutputProgram(const InputPortTable &in, int inputPort, int k, OutputTableImage &out, int slot, int outputPort,
                       const PidBands &bands);
// Appends the EMM entry of EMM PID j of input i; false when the port already
// holds 50 entries or j is not an EMM PID of the input.
[[nodiscard]] bool AddEmmEntry(OutputTableImage &out, const InputPortTable &in, int inputPort, int emmIndex,
                               int outputPort);
// Frees a used slot (its contents stay) and lowers the program count.
[[nodiscard]] bool ReleaseOutputSlot(OutputTableImage &out, int slot);
// Removes EMM entry h; the later entries move one place down.
[[nodiscard]] bool RemoveEmmEntry(OutputTableImage &out, int index);
// The output PMT and SDT entries of a slot's program go; false (nothing
// changed) when its PMT is not in the port's PMT array.
[[nodiscard]] bool DeleteOutputProgramPsi(OutputTableImage &out, OutputPortPsi &psi, int slot);

// ---- operations over a window's tables ----

struct AddItem {
    enum class Kind { Program, Emm } kind = Kind::Program;
    int inputPort = 0;
    int index = 0; // program index or EMM index of the input port
    friend bool operator==(const AddItem &, const AddItem &) = default;
};
using AddGroup = std::vector<AddItem>;

// A selected input tree node: its level and the tag of the node itself
// (levels 0 and 1) or of its level-1 ancestor (deeper nodes).
struct SelectedInputNode {
    int level = 0;
    uint32_t tag = 0;
};
// The items of each selected node, from the last selected to the first: a
// port gives its EMM PIDs and programs, a program or EMM node itself, a
// deeper node its program or EMM node; a second deeper node ends the list.
std::vector<AddGroup> CollectAddItems(std::span<const SelectedInputNode> selection,
                                      std::span<const InputPortTable> inputs);

// Loads the PSI tables an item needs (input CAT and PMT of the input port,
// output CAT, PMT and SDT of the output port); input port -1 for none.
using TableLoader = std::function<bool(int inputPort, int outputPort)>;

// An EMM PID an "Add" left out: the output port and its output PID (13 bits).
struct EmmConflict {
    int port = 0;
    uint16_t pid = 0;
    friend bool operator==(const EmmConflict &, const EmmConflict &) = default;
};

struct AssignReport {
    bool ended = false;       // a load or lookup failed; later items were not done
    int programsAdded = 0;
    int emmsAdded = 0;
    int refusedFull = 0;      // programs that found no free slot
    int refusedEmmFull = 0;   // EMM PIDs that found no room
    int refusedPsi = 0;       // programs the output PMT or SDT had no room for
    bool refusedCat = false;  // an EMM PID's CA descriptor found no room in the output CAT (ends the Add)
    std::vector<EmmConflict> emmConflicts; // EMM PIDs left out: taken or reserved
    std::vector<int> touchedPorts;
};

// What the add and remove routines need of a device's tables, and where the
// two multiplexers differ in them.
struct AssignTables {
    std::span<const InputPortTable> inputs;
    std::span<const InputPortPsi> inputPsi;
    int outputPorts = 0;
    std::function<OutputTableImage &(int outputPort)> output;
    std::function<OutputPortPsi &(int outputPort)> outputPsi;
    // Puts an input program into a free slot of the port: the slot,
    // NoFreeSlot or NoSuchProgram, and nothing changed unless a slot.
    std::function<int(const AddItem &item, int outputPort)> place;
    // The node data the CAT editor is given for EMM entry `entry` just added.
    std::function<psi::ConstBytes(const AddItem &item, int outputPort, int entry)> addedEmmNode;
    // The node tag the CAT editor is given for EMM entry `index` to be removed.
    std::function<uint32_t(int outputPort, int index)> removedEmmTag;
    // Output PIDs the device's CA channels, scrambled programs and lookup
    // rows take (each port meets its own rows: CaPidOwners::atPort).
    CaPidOwners ca;
};
AssignReport AddToOutputs(const AssignTables &tables, const std::vector<AddGroup> &groups, std::span<const int> targets,
                          const TableLoader &load);

// Adds every group's items to every target output port, skipping items the
// port already holds.
// `bands` numbers the PIDs (empty: the new multiplexer's bands). A program
// or EMM PID whose output PIDs would meet another owner's is left out; a
// clash the port already held stops nothing.
AssignReport AddItems(NewMuxTables &tables, const std::vector<AddGroup> &groups, std::span<const int> targets,
                      const TableLoader &load, const PidBandsOf &bands = {}, const CaPidOwners &ca = {});

struct RemoveItem {
    enum class Kind { Program, Emm } kind = Kind::Program;
    int outputPort = 0;
    int index = 0; // slot or EMM entry index
};
// Removes the items in the given order. Programs typed in on a program page
// (input port 255) stay. EMM entries are taken out by identity: the
// indexes of later items follow the entries that moved down.
AssignReport RemoveItems(NewMuxTables &tables, std::vector<RemoveItem> items, const TableLoader &load);
AssignReport RemoveFromOutputs(const AssignTables &tables, std::vector<RemoveItem> items, const TableLoader &load);

} // namespace mux
