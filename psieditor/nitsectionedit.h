#pragma once

// The NIT sheet's section header and transport-stream entry, without
// widgets: the fields they show, the checks of OK and the changes to a
// section record, a transport-stream entry or the PSI document.

#include "psi/psidocument.h"
#include "psi/psirecords.h"
#include "psi/psitree.h"
#include "psi/psitreeedit.h"
#include "psieditor/itemeditor.h"

#include <QString>

#include <optional>

namespace psieditor::nit {

// The header panel: network_id (hex), table_id list item (0 = 0x40,
// 1 = 0x41) and version_number (decimal).
struct SectionFields {
    QString networkId;
    int tableIdItem = 0;
    QString version;
    friend bool operator==(const SectionFields &, const SectionFields &) = default;
};
// "01", item 0, "0": what an added section proposes.
SectionFields NewSectionFields();
SectionFields DecodeSectionHeader(const psi::TNITSection &s);
quint8 TableIdOfItem(int item);

// What OK makes of the header panel before anything is written.
struct SectionInput {
    quint8 tableId = 0x40;
    quint16 networkId = 0;
    int version = 0;
    // Set when the version text was not a number: "Error Data Format!" is
    // shown, the field becomes "0" and OK goes on with version 0.
    bool versionReset = false;
};
// Refusals: an empty network ID (the field is then set to "01"), a network
// ID that is not hex (the parser said why), a version outside 0-31 (when
// `checkVersion`, that is for "Modify").
struct SectionCheck {
    std::optional<SectionInput> input;
    PageVerdict refusal;
    bool resetNetworkId = false;
};
SectionCheck CheckSectionFields(const SectionFields &f, bool checkVersion);

// "Modify": table_id, network_id and version into the header; loops, the
// reserved bits and current_next_indicator stay, and so does a stored
// table_id other than 0x40 while the list still shows 0x41.
void ModifySectionHeader(psi::TNITSection &s, const SectionInput &in);
// "Add" in device-table mode: a new empty section, section_number 0, version 0.
psi::TNITSection NewDeviceSection(const SectionInput &in);
// "Add" in document mode: refuses a table_id or network_id that a set's NIT
// section in use already has, and a fourth set; else opens (or reuses) the
// last set's NIT section. `doc` is unchanged on refusal.
PageVerdict AddDocumentSection(psi::TPSIDocument &doc, const SectionInput &in);

// The transport-stream group: both identifiers in hex.
struct TransportStreamFields {
    QString transportStreamId;
    QString originalNetworkId;
    friend bool operator==(const TransportStreamFields &, const TransportStreamFields &) = default;
};
TransportStreamFields DecodeTransportStream(const psi::TNITTransportStream &e);
// "Add": the (n + 1)th transport stream of a section with n and "0001".
TransportStreamFields NewTransportStreamFields(int existingCount);
// The two identifiers (an empty field gives 0); nothing when a field is not
// hex (the parser said why) or wider than 16 bits (`refusal` says why).
std::optional<std::pair<quint16, quint16>> CheckTransportStreamFields(const TransportStreamFields &f,
                                                                      PageVerdict *refusal);

// The number of transport-stream children of a section node.
int TransportStreamChildren(const psi::PsiTreeNode &section);
// Whether a node shows a transport-stream entry.
bool IsTransportStreamNode(const psi::PsiTreeNode &node);

// The loop key ("NIT" network loop, "TransportStream") an item of this kind
// on this node belongs to; empty for the section and the entry themselves.
QString NITLoopKey(const QString &itemKind, const psi::PsiTreeNode &node);
// The TreeItemLevel the tree edit gets, by the caller's item key.
psi::TreeItemLevel NITTreeLevel(const QString &operation, const QString &itemKind, const QString &loopKey,
                                const psi::PsiTreeNode &node);

// Records of the document that a node of its NIT tree shows.
psi::TNITSection *DocNITSection(psi::TPSIDocument &doc, const psi::DataRef &ref);
psi::TNITTransportStream *DocNITTransportStream(psi::TPSIDocument &doc, const psi::DataRef &ref);
const psi::TDescriptorSlot *DocNITDescriptor(const psi::TPSIDocument &doc, const psi::DataRef &ref);

} // namespace psieditor::nit
