#pragma once

// Plain encoders and decoders of the NIT sheet: the fields of each page as
// texts and list indexes, turned into descriptor bytes and back. No widgets:
// the pages bind their controls to these.
//
// An encoder writes tag, length and data into a fresh slot, or over the
// stored descriptor its fields were read from, and returns nothing when it
// passed or the refusal to show (the slot is then of no use). A refusal that a called routine has
// already shown (the hex parser, the grid validation) is EditorMessage::shown().

#include "psi/psirecords.h"
#include "psieditor/descriptorbytes.h"
#include "psieditor/editorgridrows.h"
#include "psieditor/itemeditor.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace psieditor::nit {

inline constexpr int NoItem = -1; // a list without a selected item

// The descriptor a page was filled from; none for an added descriptor. An
// encoder given one writes over its bytes: what the page does not show
// (reserved bits, bytes past the last field) goes back as stored.
using psieditor::StoredSlot;

// A page of one text: the text and the descriptor it was read from.
struct TextFields {
    QString text;
    StoredSlot stored;
    friend bool operator==(const TextFields &, const TextFields &) = default;
};

// What an entry grid showed of a stored descriptor: each whole entry's cells
// (columns 1 on) and bytes, the bytes before the entries, the descriptor and
// where its whole entries end (a trailing partial entry lies past, which no
// row shows). A row that still reads as one loaded goes back as that entry's
// stored bytes; the partial entry always goes back.
struct LoadedEntries {
    std::vector<QStringList> cells;
    std::vector<QByteArray> bytes;
    QByteArray head;
    StoredSlot stored;
    int end = 0;
};

// Writes a grid's entries over what it loaded. Made before the grid is
// validated, which may rewrite its cells: the rows are compared as they read
// when OK was pressed.
class EntryWriter {
public:
    EntryWriter(const GridCells &grid, const LoadedEntries *loaded);
    // A cell of `row`: as it read on OK when the row is a loaded entry's,
    // else as the grid holds it now.
    QString cell(const GridCells &grid, int col, int row) const;
    // The bytes of `row`: a loaded entry's stored bytes when the row's cells
    // still read as that entry's (rows and loaded entries are aligned in
    // order), else `encoded`.
    QByteArray entry(int row, const QByteArray &encoded) const;

private:
    const LoadedEntries *m_loaded;
    std::vector<QStringList> m_rows; // index 0: grid row 1
    std::vector<int> m_match;        // the loaded entry of each row, -1 for none
};
// The cells of a grid row, columns 1 on.
QStringList RowCells(const GridCells &grid, int row);
// Head and entries into a descriptor of `tag`, written over the loaded one;
// refused when they pass the 255 data bytes.
PageVerdict WriteEntries(quint8 tag, const QByteArray &head, const QByteArray &entries, const LoadedEntries *loaded,
                         psi::TDescriptorSlot &out);

// A text ended by a zero byte (network name, stuffing), in bytes, over a
// stored descriptor: a text left as read goes back as the stored bytes; else
// the text and a zero byte, then what followed the stored text's zero byte.
PageVerdict EncodeZeroEndedText(quint8 tag, const QByteArray &text, const StoredSlot &stored,
                                psi::TDescriptorSlot &out);
// The data bytes before the first zero byte, as text.
QString ZeroEndedText(const psi::TDescriptorSlot &d);

// ---- Network name (0x40) ----
// A new descriptor: the name and a zero byte.
PageVerdict EncodeNetworkName(const QString &name, psi::TDescriptorSlot &out);
// Over a stored one: a name left as read goes back as its stored bytes; an
// edited name and a zero byte replace the text, and what followed the stored
// text's zero byte stays behind them.
PageVerdict EncodeNetworkName(const TextFields &f, psi::TDescriptorSlot &out);
QString DecodeNetworkName(const psi::TDescriptorSlot &d);
TextFields DecodeNetworkNameFields(const psi::TDescriptorSlot &d);

// ---- Multilingual network name (0x5B); grid columns 1 code, 2 name ----
PageVerdict EncodeMultilingualNetworkName(GridCells &grid, psi::TDescriptorSlot &out, GridCellMark *mark = nullptr,
                                          const LoadedEntries *loaded = nullptr);
void DecodeMultilingualNetworkName(const psi::TDescriptorSlot &d, GridCells &grid, LoadedEntries *loaded = nullptr);

// ---- Generic (any tag) ----
using psieditor::DecodeGeneric;
using psieditor::GenericFields;
using psieditor::PadOddHex;
PageVerdict EncodeGeneric(const GenericFields &f, psi::TDescriptorSlot &out);

// ---- Linkage (0x4A) ----
enum LinkageItem : int { LinkageMobileHandOver = 8, LinkageUserDefined = 9, LinkageUnknown = 10 };
enum HandOverItem : int { HandOverUnknown = 4 };
enum OriginItem : int { OriginNIT = 0, OriginSDT = 1 };

struct LinkageFields {
    QString tsId, originalNetworkId, serviceId; // hex
    int linkageType = 1;                        // list item
    QString userLinkageType;                    // hex, used by item 9
    int handOverType = 2;                       // list item
    QString userHandOverType;                   // hex, used by item 4
    int originType = OriginNIT;
    QString networkId;         // hex
    QString initialServiceId;  // hex
    QString privateData;       // hex data text
    // Bits 3-1 of a stored hand-over byte, which no field shows.
    quint8 keptHandOverBits = 0;
};
// Which linkage controls are enabled or visible.
struct LinkageStates {
    bool userLinkageVisible = false;
    bool userHandOverVisible = false;
    bool handOverEnabled = false; // hand-over and origin lists
    bool networkIdEnabled = false;
    bool initialServiceIdEnabled = false;
    bool serviceIdEnabled = true;
    friend bool operator==(const LinkageStates &, const LinkageStates &) = default;
};
// The network ID field is written for every hand-over type, as it is shown
// for every one (a stored network_id is never written back as 0); an empty
// field writes 0.
PageVerdict EncodeLinkage(const LinkageFields &f, psi::TDescriptorSlot &out);
// The fields and control states of a stored descriptor. `networkLoop`: the
// network page also clears its network and initial service ID fields for
// types other than 8.
LinkageFields DecodeLinkage(const psi::TDescriptorSlot &d, bool networkLoop, LinkageStates *states = nullptr);
// Control states after the operator changed one of the three lists.
LinkageStates StatesForLinkageType(int item, const LinkageStates &now);
LinkageStates StatesForHandOverType(int item, const LinkageStates &now);
LinkageStates StatesForOriginType(int item, const LinkageStates &now);

// ---- Delivery systems (0x44, 0x43, 0x5A) ----
struct CableFields {
    QString frequency;  // MHz, up to 4 + 4 digits
    int modulation = 0;
    QString symbolRate; // Msymbol/s, up to 3 + 4 digits
    int fecOuter = 1;
    int fecInner = 6;
    // A stored FEC_inner the list has no item for (6-14): the list shows no
    // selection and it is written back as it was; -1 for none.
    int keptFecInner = -1;
    // Stored values the lists show as "Unknown type": written back as read
    // while that item stays chosen; -1 for none.
    int keptModulation = -1;
    int keptFecOuter = -1;
    StoredSlot stored;
    friend bool operator==(const CableFields &, const CableFields &) = default;
};
struct SatelliteFields {
    QString frequency;       // GHz, up to 3 + 5 digits
    QString orbitalPosition; // degrees, up to 3 + 1 digits
    int westEast = 0;
    int polarization = 0;
    int modulation = 0;
    QString symbolRate;
    int fecInner = 0;
    // Stored values the lists show as "Unknown type" (see CableFields).
    int keptModulation = -1;
    int keptFecInner = -1;
    StoredSlot stored;
    friend bool operator==(const SatelliteFields &, const SatelliteFields &) = default;
};
// The terrestrial lists, in the order of nittexts' labels.
enum TerrestrialList : int {
    TBandwidth, TPriority, TTimeSlicing, TMpeFec, TConstellation, THierarchy, TCodeRate, TGuardInterval,
    TTransmissionMode, TOtherFrequency, TerrestrialListCount
};
inline constexpr int PriorityLP = 0;
inline constexpr int PriorityHP = 1;
struct TerrestrialFields {
    QString frequency; // MHz, up to 5 + 5 digits
    std::array<int, TerrestrialListCount> items{};
    // The page shows the code rate of the chosen priority only: the other
    // stream's code rate, and a stored value a list has no item for (the list
    // then shows none), go back as stored.
    StoredSlot stored;
    friend bool operator==(const TerrestrialFields &, const TerrestrialFields &) = default;
};

// Packs a decimal text into BCD: `intDigits` digits before the point
// (right-aligned), `fracDigits` after it (left-aligned), two per byte, first
// digit in the high nibble. Nothing for a text that is not such a number.
std::optional<std::array<quint8, 8>> DecimalToBcdDigits(const QString &text, int intDigits, int fracDigits);

PageVerdict EncodeCable(const CableFields &f, psi::TDescriptorSlot &out);
CableFields DecodeCable(const psi::TDescriptorSlot &d);
PageVerdict EncodeSatellite(const SatelliteFields &f, psi::TDescriptorSlot &out);
SatelliteFields DecodeSatellite(const psi::TDescriptorSlot &d);
PageVerdict EncodeTerrestrial(const TerrestrialFields &f, psi::TDescriptorSlot &out);
TerrestrialFields DecodeTerrestrial(const psi::TDescriptorSlot &d);

// ---- Service list (0x41); grid columns 1 service id (hex), 2 type name ----
// `mark` gets the cell to frame when a service type is refused (the cell is
// then set to "Unknown Type").
PageVerdict EncodeServiceList(GridCells &grid, psi::TDescriptorSlot &out, GridCellMark *mark = nullptr,
                              const LoadedEntries *loaded = nullptr);
void DecodeServiceList(const psi::TDescriptorSlot &d, GridCells &grid, LoadedEntries *loaded = nullptr);

// ---- Private data specifier (0x5F) ----
PageVerdict EncodePrivateDataSpecifier(const QString &hex, psi::TDescriptorSlot &out);
PageVerdict EncodePrivateDataSpecifier(const TextFields &f, psi::TDescriptorSlot &out);
QString DecodePrivateDataSpecifier(const psi::TDescriptorSlot &d);
TextFields DecodePrivateDataSpecifierFields(const psi::TDescriptorSlot &d);

// ---- Announcement support (0x6E); bit n of `indicator` = check box n ----
// Data byte 0, which no control shows, comes from `loaded`'s head.
PageVerdict EncodeAnnouncement(quint8 indicator, GridCells &grid, psi::TDescriptorSlot &out,
                               const LoadedEntries *loaded = nullptr);
quint8 DecodeAnnouncement(const psi::TDescriptorSlot &d, GridCells &grid, LoadedEntries *loaded = nullptr);

// ---- Stuffing (0x42) ----
// As the network name: a new text, or a text over a stored descriptor.
PageVerdict EncodeStuffing(const QString &text, psi::TDescriptorSlot &out);
PageVerdict EncodeStuffing(const TextFields &f, psi::TDescriptorSlot &out);
QString DecodeStuffing(const psi::TDescriptorSlot &d);
TextFields DecodeStuffingFields(const psi::TDescriptorSlot &d);

// ---- Logical channel (0x83); grid columns 1 service id, 2 flag, 3 number ----
PageVerdict EncodeLogicalChannel(GridCells &grid, psi::TDescriptorSlot &out, GridCellMark *mark = nullptr,
                                 const LoadedEntries *loaded = nullptr);
void DecodeLogicalChannel(const psi::TDescriptorSlot &d, GridCells &grid, LoadedEntries *loaded = nullptr);

// ---- Entry grids ----
enum class NITGrid { MultilingualName, ServiceList, Announcement, LogicalChannel };
// Most entry rows of each grid.
int NITGridMaxRows(NITGrid grid);
// The Add button of a grid: the row limit, the validation, then one row
// with its start values. The row added (or filled), or -1 when refused:
// `limitMessage` is set for the row limit (the caller's own box), `mark`
// for a validation refusal (already shown).
int AddNITGridRow(NITGrid which, GridCells &grid, QString *limitMessage = nullptr, GridCellMark *mark = nullptr);

} // namespace psieditor::nit
