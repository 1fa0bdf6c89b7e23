#pragma once

// Plain encoders and decoders behind the SDT sheet of the item editor: the
// section header and service entry fields, and one pair per descriptor page.
// Fields are held as the controls hold them (texts and list indexes), so a
// page only copies between its controls and these structs.
//
// Encoders fill a descriptor slot (tag, length, data; bytes not written are
// 0) and return nothing when they passed, or the refusal to show. Hex fields
// go through HexStrToInt64, which reports a text that is not hexadecimal
// itself; the encoder then refuses (nothing of such a text is written).
// Decoders never read past the descriptor's length.

#include "psi/psirecords.h"
#include "psieditor/descriptorbytes.h"
#include "psieditor/editorgridrows.h"
#include "psieditor/itemeditor.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <cstdint>

namespace psieditor::sdt {

// ---- Section header and service entry ---------------------------------------
// The version byte 0xC1 | (version & 31) << 1.
uint8_t SdtVersionByte(int version);
// EIT_schedule x 32 + EIT_present_following x 16 + running_status x 2 + free_CA_mode.
uint16_t ServiceFlags(int eitSchedule, int eitPresentFollowing, int runningStatus, int freeCAMode);
// Writes service_id and the flags into an entry, keeping its loop length and
// the reserved bits of byte 2.
void WriteServiceEntry(psi::TSDTService &service, uint16_t serviceId, uint16_t flags);
// Header of a section added to the document or the SDT-other set: table_id,
// section_length 12 (F0 0C), ids and version byte, no services. The section
// number bytes and the reserved byte are left alone.
void WriteNewSectionHeader(psi::TSDTSection &section, uint8_t tableId, uint16_t transportStreamId,
                           uint8_t versionByte, uint16_t originalNetworkId);
// Ids and version of an existing section; its table_id, length and the
// reserved and current_next bits of the version byte stay.
void WriteSectionFields(psi::TSDTSection &section, uint16_t transportStreamId, int version,
                        uint16_t originalNetworkId);

// Reads a version text: the version, or -1 for a text that is not a number.
int ParseVersionText(const QString &text, bool *isNumber);

// ---- Service descriptor (0x48) ---------------------------------------------
// service_type of a list item; -1 (no selection) gives 0x0E.
uint8_t ServiceTypeOfItem(int item);
// The type written: the selected item's, else a stored type the list has no
// item for (kept as it was read), else 0x0E.
uint8_t ServiceTypeWritten(int item, int keptType);
// The list item of a service_type; -1 when the list has none.
int ServiceItemOfType(uint8_t serviceType);
struct ServiceDescriptorFields {
    int typeItem = 0;
    QString provider;
    QString name;
    int keptType = -1; // a stored service_type without an item; -1 for none
    StoredSlot stored; // written over: its bytes past the service name stay
    friend bool operator==(const ServiceDescriptorFields &, const ServiceDescriptorFields &) = default;
};
ServiceDescriptorFields DecodeServiceDescriptor(const psi::TDescriptorSlot &d);
PageVerdict EncodeServiceDescriptor(const ServiceDescriptorFields &f, psi::TDescriptorSlot &out);

// ---- Generic descriptor --------------------------------------------------------
using psieditor::DecodeGeneric;
using psieditor::GenericFields;
using psieditor::PadOddHex;
PageVerdict EncodeGeneric(const GenericFields &f, psi::TDescriptorSlot &out);

// ---- Grid pages ------------------------------------------------------------
// `stored`, when given, is the descriptor the grid was filled from: the rows
// are written over its whole entries, a trailing partial entry (no row shows
// it) stays.
// Columns: 0 number, 1 language code, 2 service name, 3 provider name.
void DecodeMultilingual(const psi::TDescriptorSlot &d, GridCells &grid);
PageVerdict EncodeMultilingual(GridCells &grid, psi::TDescriptorSlot &out, GridCellMark *mark = nullptr,
                               const StoredSlot &stored = std::nullopt);
// Columns: 0 number, 1 transport_stream_id, 2 original_network_id, 3 service_id.
void DecodeNVOD(const psi::TDescriptorSlot &d, GridCells &grid);
PageVerdict EncodeNVOD(GridCells &grid, psi::TDescriptorSlot &out, GridCellMark *mark = nullptr,
                       const StoredSlot &stored = std::nullopt);
// Columns: 0 number, 1 CA_system_id.
void DecodeCAID(const psi::TDescriptorSlot &d, GridCells &grid);
PageVerdict EncodeCAID(GridCells &grid, psi::TDescriptorSlot &out, GridCellMark *mark = nullptr,
                       const StoredSlot &stored = std::nullopt);

// ---- Linkage descriptor (0x4A) ---------------------------------------------
inline constexpr int LinkItemMobileRoaming = 8;
inline constexpr int LinkItemUserDefined = 9;
inline constexpr int LinkItemUnknown = 10;
inline constexpr int RoamingItemUnknown = 4;
struct LinkageFields {
    QString transportStreamId; // Edit5
    QString originalNetworkId; // Edit11
    QString serviceId;         // Edit12
    int linkItem = 0;          // ComboBox10
    QString userLinkType;      // Edit6
    bool userLinkShown = false;
    int originItem = 0;        // ComboBox12: 0 NIT, 1 SDT
    int roamingItem = 1;       // ComboBox11
    QString userRoaming;       // Edit13
    bool userRoamingShown = false;
    QString networkId;         // Edit22
    bool networkIdEnabled = false;
    QString initialServiceId;  // Edit23
    bool initialServiceIdEnabled = false;
    bool roamingEnabled = false; // ComboBox11 and ComboBox12
    QString privateData;       // Memo3
    quint8 keptHandOverBits = 0; // bits 3-1 of the stored hand-over byte
    friend bool operator==(const LinkageFields &, const LinkageFields &) = default;
};
LinkageFields DecodeLinkage(const psi::TDescriptorSlot &d);
PageVerdict EncodeLinkage(const LinkageFields &f, psi::TDescriptorSlot &out);

// ---- Telephone descriptor (0x57) -------------------------------------------
struct TelephoneFields {
    bool foreignAvailability = false;
    QString connectionType;
    QString countryPrefix = QStringLiteral("86");
    QString internationalAreaCode;
    QString operatorCode;
    QString nationalAreaCode;
    QString coreNumber;
    // What no field shows: the reserved bits of the three head bytes, and the
    // descriptor written over (its bytes past the core number stay).
    std::array<uint8_t, 3> reserved{};
    StoredSlot stored;
    friend bool operator==(const TelephoneFields &, const TelephoneFields &) = default;
};
TelephoneFields DecodeTelephone(const psi::TDescriptorSlot &d);
// A connection type above 0x1F is refused and its field reset to "1F".
PageVerdict EncodeTelephone(TelephoneFields &f, psi::TDescriptorSlot &out);

// ---- Data broadcast descriptor (0x64) --------------------------------------
struct DataBroadcastFields {
    QString dataBroadcastId;
    QString componentTag;
    QString selector;
    QString language;
    QString text;
    StoredSlot stored; // written over: its bytes past the text stay
    friend bool operator==(const DataBroadcastFields &, const DataBroadcastFields &) = default;
};
DataBroadcastFields DecodeDataBroadcast(const psi::TDescriptorSlot &d);
PageVerdict EncodeDataBroadcast(const DataBroadcastFields &f, psi::TDescriptorSlot &out);

// ---- Private data specifier descriptor (0x5F) ------------------------------
QString DecodePrivateDataSpecifier(const psi::TDescriptorSlot &d);
PageVerdict EncodePrivateDataSpecifier(const QString &value, psi::TDescriptorSlot &out);
// The page's fields: the value and the descriptor it was read from, which an
// edit is written over.
struct PrivateDataFields {
    QString value;
    std::optional<psi::TDescriptorSlot> stored;
    friend bool operator==(const PrivateDataFields &, const PrivateDataFields &) = default;
};
PrivateDataFields DecodePrivateDataFields(const psi::TDescriptorSlot &d);
PageVerdict EncodePrivateDataFields(const PrivateDataFields &f, psi::TDescriptorSlot &out);

} // namespace psieditor::sdt
