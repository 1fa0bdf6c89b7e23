/*
 * Holds the strings of the tree windows as inline constants, so all source files that include it
 * share one object for each. Some are shown to the user, while others are keys that code compares
 * or passes to the item editors, so changing a key changes behaviour and not just wording. Texts
 * that exist elsewhere are not typed again: they come in through using declarations, references or
 * conversions from the PSI library's strings.
 */
#pragma once

// Every text of the two PSI/SI tree windows (one device table array; the PSI
// document or the SDT-other set): captions, menu items, confirmations,
// message keys, tree texts, and the keys they hand to the item editors.

#include "psieditor/editortexts.h"

#include <QString>

namespace psieditor::treetexts {

// ---- Window and buttons ----------------------------------------------------
inline const QString TreeCaption = QStringLiteral("PSI/SI Tree");
// The leading space matters: DispPSITable appends this directly to the table kind in the window
// title.
inline const QString EditorSuffix = QStringLiteral(" Editor");
using texts::OkButton;
using texts::CancelButton;

// ---- Menu of the table array window (PopupMenu1) --------------------------
inline const QString Property = QStringLiteral("Property...");
// AddTableTreeActions takes these captions by address, and the order in the menu comes from its
// table, not from the order here.
inline const QString AddSection = QStringLiteral("Add Section...");
inline const QString DeleteSection = QStringLiteral("Delete Section");
inline const QString AddTransportStream = QStringLiteral("Add Transport Stream");
inline const QString DeleteTransportStream = QStringLiteral("Delete Transport Stream");
inline const QString AddService = QStringLiteral("Add Service");
inline const QString DeleteService = QStringLiteral("Delete Service");
inline const QString AddDescriptor = QStringLiteral("Add Descriptor...");
inline const QString DeleteDescriptor = QStringLiteral("Delete Descriptor");

// ---- Menu of the document window (PSIPop) ---------------------------------
inline const QString DocAddDescriptor = QStringLiteral("Add Descriptor");
inline const QString PMTDescriptor = QStringLiteral("PMT Descriptor..");
inline const QString SDTDescriptor = QStringLiteral("SDT Descriptor..");
inline const QString CATDescriptor = QStringLiteral("CAT Descriptor..");
inline const QString NITDescriptor = QStringLiteral("NIT Descriptor..");
// Differs from AddSection only in the missing dots, so the two menus need separate constants.
inline const QString DocAddSection = QStringLiteral("Add Section");
inline const QString AddNIT = QStringLiteral("NIT...");
inline const QString AddCAT = QStringLiteral("CAT");
inline const QString AddPMT = QStringLiteral("PMT...");
inline const QString AddSDT = QStringLiteral("SDT");
// Here it is the document menu that has the dots and the table array menu that has none.
inline const QString DocAddTransportStream = QStringLiteral("Add Transport Stream...");
inline const QString AddOriginalStream = QStringLiteral("Add Original Stream");
inline const QString DeleteOriginalStream = QStringLiteral("Delete Original Stream");

// ---- Confirmations and refusals --------------------------------------------
inline const QString ConfirmDeleteSection = QStringLiteral("Confirm Delete Section?");
// deleteEntry asks this for a NIT entry and ConfirmDeleteService for an SDT entry.
inline const QString ConfirmDeleteTS = QStringLiteral("Confirm Delete TS?");
inline const QString ConfirmDeleteService = QStringLiteral("Confirm Delete Service?");
// Asked before the checks on the descriptor, so a Yes can still be followed by one of the refusals
// below.
inline const QString ConfirmDeleteDescriptor = QStringLiteral("Confirm Delete Descriptor?");
inline const QString ConfirmDeleteStream = QStringLiteral("Confirm Delete Stream?");
// Shown when a CAT section holds a CA descriptor that fails CheckCADescriptorPID; this applies to
// every device kind.
inline const QString NoAllowDelCA = QStringLiteral("NoAllowDelCA");
// The counterpart for deleting a single CA descriptor, used only when the device kind is
// DeviceScr.
inline const QString NoAllowDelSCRCA = QStringLiteral("NoAllowDelSCRCA");
inline const QString NoAllowDeleteServiceDescriptor = QStringLiteral("NoAllow Delete Service Descriptor");
using texts::ErrorInDisp;

// ---- Progress status words --------------------------------------------------
inline const QString InitDisp = QStringLiteral("InitDisp");
inline const QString SettingSection = QStringLiteral("SettingSection");
inline const QString RefreshingPSITree = QStringLiteral("RefreshingPSITree");

// ---- Keys ------------------------------------------------------------------
using texts::OpAdd;
using texts::OpModify;
using texts::OpDelete;
using texts::TablePMT;
using texts::TableSDT;
using texts::TableNIT;
using texts::TableCAT;
// TfrmPSINew::tableKey() never returns this key, because its variant holds only PMT, SDT, NIT and
// CAT arrays.
inline const QString TableBAT = QStringLiteral("BAT");
using texts::DeviceMux;
using texts::DeviceMuxScr;
using texts::DeviceScr;
using texts::DeviceQAM;
inline const QString ModeQAMSection = QStringLiteral("QAMSection");
inline const QString ModeSDTOther = QStringLiteral("SDTOther");
using texts::ItemSection;
using texts::ItemDescriptor;
using texts::ItemTransportStream;
using texts::ItemServiceID;
// A reference and not a second literal, so the item kind and the table key cannot drift apart.
inline const QString &ItemPMTTS = texts::TablePMTStream;
using texts::ItemCA;
// The CAT key serves both as table key and as item kind, again as one string.
inline const QString &ItemCAT = texts::TableCAT;
using texts::ItemService;
using texts::ItemGeneric;
inline const QString ItemVersionNum = QStringLiteral("VersionNum");
inline const QString ItemUpdataProgDescriptor = QStringLiteral("UpdataProgDescriptor");
inline const QString ItemUpdateDescriptorDes = QStringLiteral("UpdateDescriptorDes");
inline const QString NoSoftwareVersion = QStringLiteral("0.0.0");

// ---- Tree texts of the table array window ----------------------------------
// Lines the PSI library's trees show as well are the library's texts.
namespace lib = psi::treetext;
// The library's texts are narrow strings, and fromLatin1 turns each byte into one character, so
// they must stay within Latin-1 to show correctly.
inline const QString SuffixSDT = QString::fromLatin1(lib::SDTSuffix);
inline const QString SuffixNIT = QString::fromLatin1(lib::NITSuffix);
inline const QString SuffixCAT = QString::fromLatin1(lib::CATSuffix);
// In DVB, table_id 0x40 marks the NIT of the actual network and 0x41 that of another one. The
// number is fixed text here and is not taken from a section.
inline const QString NITActualTable = QStringLiteral("Table ID=0x40( Current Transport Stream )");
inline const QString SDTActualTable = QString::fromLatin1(lib::EdSDTActualTable);
inline const QString TableIdHex = QString::fromLatin1(lib::TableIdHex);
inline const QString OtherTransportStream = QStringLiteral("(Other Transport Stream )");
inline const QString SectionNum = QString::fromLatin1(lib::SectionNum);
inline const QString SectionLengthSpaced = QString::fromLatin1(lib::EdSectionLength);
inline const QString SectionLength = QString::fromLatin1(lib::SectionLength);
// Bound to the editors' texts by reference, so a change there also reaches this constant.
inline const QString &NetworkId = texts::NetworkIdIs;
inline const QString &VersionNumber = texts::VersionNumberIs;
inline const QString &TransportStreamId = texts::TransportStreamIdIs;
inline const QString &OriginalNetworkId = texts::OriginalNetworkIdIs;
// There is no space after the equals sign: appending 12 directly gives a line ending in "Length
// =12".
inline const QString TransportStreamDescriptorLength = QStringLiteral("Transport Stream Descriptor Length =");
inline const QString &ServiceId = texts::ServiceIdIs;
inline const QString PMTTableOpen = QString::fromLatin1(lib::PMTTableOpen);
inline const QString ProgramWord = QString::fromLatin1(lib::ProgramWord);
inline const QString Program = QString::fromLatin1(lib::Program);
inline const QString PMTPidOpen = QString::fromLatin1(lib::PMTPidOpen);
inline const QString PCRPid = QString::fromLatin1(lib::PCRPid);

} // namespace psieditor::treetexts
