#pragma once

// The trees that show PSI table arrays: one root per table, port, table and
// section nodes, loop entries, decoded descriptors and value lines, each
// coded by image, packed state (PSINodeState) and a data reference by index.
//
// Device family: DisplayDeviceTable and the AddDev* builders (device windows
// and the PSI/SI tree window of one device table). Editor family: the Add*
// builders used by the PSI document display and by tree editing.

#include "psi/descriptordecoder.h"
#include "psi/psirecords.h"
#include "psi/psitree.h"
#include "psi/psitreetexts.h"
#include "psi/recordviews.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace psi {

// Progress of a display: status word, name, fraction (the main window's
// progress report on the application side).
using ProgressSink = std::function<void(const QString &status, const QString &name, double fraction)>;

// Where the PMT PIDs shown on program nodes come from. Kinds 1 and 5 look the
// program number up among the used slots of the device's output program
// table; any other kind takes element i of `pmtPids` (low 13 bits).
struct PMTPidSource {
    ProgramTableKind kind = ProgramTableKind::None;
    std::optional<ConstBytes> programTable;
    const PMTInfoArray *pmtPids = nullptr;
};

// PID shown when the source has no PMT PID for a program.
inline constexpr int NoPid = 8191;

// Root caption of a table kind ("PAT", "CAT", "SDT", "NIT" with their PID
// suffix; "PMT" and other keys as they are).
QString DeviceTableRootCaption(const QString &tableKind);

// A transport stream's ids as the trees show them: `tsLabel` (the editor
// family's "Transport Stream ID=0x" unless given) and four hex digits, then
// ",Original Network ID=0x" and four hex digits.
QString TsAndNetworkIdsText(int tsid, int onid, const char *tsLabel = treetext::EdTransportStreamId);

// Builds or refreshes one table's root among the top-level nodes of `view`:
// an existing root whose caption contains the table's caption is emptied and
// refilled, the other roots are left alone. With no array the root stays
// empty. Returns the root.
PsiTreeNode &DisplayDeviceTable(PsiTree &view, const PATArray *items, int port, const ProgressSink &progress = {});
PsiTreeNode &DisplayDeviceTable(PsiTree &view, const CATArray *items, int port, const ProgressSink &progress = {});
PsiTreeNode &DisplayDeviceTable(PsiTree &view, const NITArray *items, int port, const ProgressSink &progress = {});
PsiTreeNode &DisplayDeviceTable(PsiTree &view, const SDTArray *items, int port, const ProgressSink &progress = {});
PsiTreeNode &DisplayDeviceTable(PsiTree &view, const PMTArray *items, int port, const PMTPidSource &pids,
                                const ProgressSink &progress = {});

// A port node: "Port " + (port + 1), image 11, state kind x 2^28 + port.
PsiTreeNode &AddPortNode(PsiTreeNode &parent, int port, int kind);

// ---- Device family (nullptr for an unused record: section_length 0) ----
PsiTreeNode *AddDevPATNode(const TPATSection &section, PsiTreeNode &parent, int port, int kind, int sectionIndex,
                           const DataRef &ref);
PsiTreeNode *AddDevCATNode(const TCATSection &section, PsiTreeNode &parent, int port, int kind, const DataRef &ref);
PsiTreeNode &AddDevStreamNode(const TPMTStream &entry, PsiTreeNode &parent, int entryIndex, int kind, int ownerIndex,
                              const DataRef &ref);

// ---- Editor family ----
PsiTreeNode *AddPATSectionNode(const TPATSection &section, PsiTreeNode &parent, int port, int kind, int sectionIndex,
                               const DataRef &ref);
PsiTreeNode *AddCATSectionNode(const TCATSection &section, PsiTreeNode &parent, int port, int kind,
                               const DataRef &ref);
PsiTreeNode *AddPMTSectionNode(const TPMTSection &section, PsiTreeNode &parent, int low, int kind, int sectionIndex,
                               int pmtPid, const DataRef &ref);
// The node takes the record over (shared with its new table node). Refused,
// with the table's message, when the port node already holds 2 (NIT) or 3
// (SDT) children; the record is then released and nullptr returned.
PsiTreeNode *AddNITSectionNode(std::unique_ptr<TNITSection> section, PsiTreeNode &root, int port, int kind);
PsiTreeNode *AddSDTSectionNode(std::unique_ptr<TSDTSection> section, PsiTreeNode &root, int port, int kind);
PsiTreeNode &AddStreamNode(const TPMTStream &entry, PsiTreeNode &parent, int entryIndex, int kind, int ownerIndex,
                           const DataRef &ref);
PsiTreeNode &AddTransportStreamNode(const TNITTransportStream &entry, PsiTreeNode &parent, int entryIndex, int kind,
                                    int ownerIndex, const DataRef &ref);
PsiTreeNode &AddServiceNode(const TSDTService &entry, PsiTreeNode &parent, int entryIndex, int kind, int ownerIndex,
                            const DataRef &ref);

// ---- Resolving data references against the array a tree was built from ----
const TDescriptorSlot *ResolveDescriptor(const PMTArray &a, const DataRef &ref);
const TDescriptorSlot *ResolveDescriptor(const NITArray &a, const DataRef &ref);
const TDescriptorSlot *ResolveDescriptor(const SDTArray &a, const DataRef &ref);
const TDescriptorSlot *ResolveDescriptor(const CATArray &a, const DataRef &ref);

} // namespace psi
