/*
 * Holds the fixed strings and string lists of the NIT sheet, with no logic: keys that code
 * compares to choose a loop or tree level, captions, messages and list entries. Names taken from
 * psieditor::texts come in by using-declaration or by reference, so a change there shows here too.
 * List order carries meaning: code turns a position into a table_id or a bit, and several lists
 * follow the coded values of DVB descriptor fields, so entries must not be sorted or inserted in
 * the middle. Spaces at the ends of captions are part of the text.
 */
#pragma once

// Every text of the NIT sheet of the item editor: item and loop keys, page
// and control captions, list entries and messages.

#include "psieditor/editortexts.h"

#include <QString>
#include <QStringList>

namespace psieditor::nittexts {

// ---- Item and loop keys ----
using texts::ItemSection;
using texts::ItemTransportStream;
using texts::ItemDescriptor;
// NITLoopKey names this key and the next one as network-loop items; the comparison is exact, case
// included.
inline const QString ItemNetworkName = QStringLiteral("NetworkName");
inline const QString ItemMultiLangNetworkName = QStringLiteral("MultiLangNetworkName");
using texts::ItemLinkage;
using texts::ItemGeneric;
// From here to ItemLogicalChannel no key has a test in NITLoopKey: they fall through to its last
// return, the transport-stream loop. A new key for the network loop needs a test there.
inline const QString ItemCable = QStringLiteral("CaDes");
inline const QString ItemTerrestrial = QStringLiteral("Terrestrial");
inline const QString ItemSatellite = QStringLiteral("SatDes");
inline const QString ItemServiceList = QStringLiteral("ServiceList");
using texts::ItemPrivateData;
inline const QString ItemAnnounce = QStringLiteral("Announce");
inline const QString ItemStuffing = QStringLiteral("Stuffing");
inline const QString ItemLogicalChannel = QStringLiteral("LogicalChannel");
// NITTreeLevel compares the loop key of an addition with this and the next constant; any other key
// makes it look at the node's parent.
inline const QString &LoopNIT = texts::TableNIT;
// The same string is item key and loop key. As an item, the entry itself belongs to no loop, and
// NITLoopKey returns an empty key for it.
inline const QString &LoopTransportStream = texts::ItemTransportStream;
using texts::TableNIT;

// ---- Header panel and transport-stream group ----
inline const QString NetworkIdLabel = QStringLiteral("NetWork ID    0x");
inline const QString TableIdLabel = QStringLiteral("Table ID    0x");
// TableIdOfItem goes by position, not by this text: item 0 is written as 0x40, item 1 as 0x41. The
// 0x prefix is in the label.
inline const QStringList TableIdItems{QStringLiteral("40"), QStringLiteral("41")};
inline const QString &VersionLabel = texts::VersionNumberLabel;
inline const QString TSGroup = QStringLiteral("Transport Stream");
inline const QString StreamIdLabel = QStringLiteral("Transport Stream ID:(Hex)");
inline const QString &OriginalNetworkIdLabel = texts::OriginalNetworkIdHexLabel;

// Network pages, in page order.
inline const QStringList NetworkPages{QStringLiteral("Network Name Descriptor"),
                                      QStringLiteral("Multilingual Network Name"),
                                      texts::GenericDescriptorPage, QStringLiteral("Linkage")};
// Transport-stream pages, in page order.
inline const QStringList TSPages{QStringLiteral("Cable Delivery System"),
                                 QStringLiteral("Terrestrial Delivery System "),
                                 QStringLiteral("Satellite Delivery System"),
                                 QStringLiteral("Service List"),
                                 QStringLiteral("Private Data Specifier"),
                                 QStringLiteral("Generic"),
                                 QStringLiteral("Linkage"),
                                 QStringLiteral("Announcement Support"),
                                 QStringLiteral("Stuffing"),
                                 QStringLiteral("Logical Channel Name ")};

// ---- Messages of the sheet ----
inline const QString NetworkIdEmpty = QStringLiteral("NetworkID Can not Be Empty!");
// Within a set AddDocumentSection tests table_id first, so a set that matches in both gets this
// message and not the next.
inline const QString TableIdRepeat = QStringLiteral("Table ID Can not Repeat!");
inline const QString NetworkIdRepeat = QStringLiteral("NetworkID Can not Repeat!");
// Ends in a space because AddDocumentSection appends the number of sets allowed.
inline const QString SectionLimit = QStringLiteral("Section Exceed MaxItem Limit! ");
// The bounds are those of a five-bit version_number. Text that is no number at all does not lead
// here but to version 0.
inline const QString VersionRange = QStringLiteral("Version Number Exceed ValueRange :0~31!");
using texts::ErrorDataFormat;

// ---- Name, generic and linkage pages ----
inline const QString NetworkNameLabel = QStringLiteral("Network Name");
inline const QString MLTitle = QStringLiteral("MultilingualNetworkName");
inline const QStringList MLColumns{texts::GridNumber, QStringLiteral("ISO639Language"),
                                   QStringLiteral("NetworkName")};
inline const QString AddButtonUpper = QStringLiteral("ADD");
// NITTreeLevel tests the operation against the literal "Add" and does not use this constant, so a
// change of caption does not reach that test.
inline const QString &AddButton = texts::OpAdd;
inline const QString &DeleteButton = texts::OpDelete;
inline const QString DataExceed255 = QStringLiteral("Data Exceed LengthLimit : 255!");
inline const QString &LanguageCodeLength = texts::RowLanguageCodeLength;
using texts::RowPrefix;
inline const QString ExceedMaxItem51 = QStringLiteral("Exceed MaxItem Limit:51");

inline const QString NetworkGenericTagLabel = QStringLiteral("Descriptor Tag: 0x      ");
inline const QString NetworkGenericDataLabel = QStringLiteral("Private Data (Hex)    ");
// The colon here is the full-width one, unlike the one in the network page's caption, so the
// file's encoding must match what the compiler expects.
inline const QString TSGenericTagLabel = QStringLiteral("Descriptor Tag： 0x       ");
inline const QString TSGenericDataLabel = QStringLiteral("Private Data (Hex)：    ");
inline const QString TSGenericHint = QStringLiteral("(11~3F , 80~FE)");
inline const QString &PrivateDataTitle = texts::TitlePrivateData;
// Not the same as CannotBeEmpty further down: the names differ in one capital and the texts in a
// space and the final mark.
inline const QString CanNotBeEmpty = QStringLiteral("Can not Be Empty");
inline const QString GenericDataExceed = QStringLiteral("Private Data Exceed LengthLimit: 500!");

inline const QString LinkTSIdLabel = QStringLiteral("TS ID=0x");
inline const QString &LinkServiceIdLabel = texts::ServiceIdIs;
inline const QString &LinkNetworkIdLabel = texts::NetworkIdIs;
inline const QString &LinkOriginalNetworkIdLabel = texts::OriginalNetworkIdIs;
inline const QString LinkTypeLabel = QStringLiteral("Link Type");
inline const QString HandOverTypeLabel = QStringLiteral("Hand-over Type");
inline const QString OriginTypeLabel = QStringLiteral("Original Type");
inline const QString InitialServiceIdLabel = QStringLiteral("Intial Service ID=0x");
inline const QString &LinkPrivateDataLabel = texts::HexPrivateDataLabel;
// Entries 0 to 8 stand at their DVB linkage_type value, such as EPG at 2 and Service Replacement
// at 5. The last two stand for groups of values, so their positions 9 and 10 are not codes.
inline const QStringList LinkageTypes{QStringLiteral("Reserved"),
                                      QStringLiteral("Information Service"),
                                      QStringLiteral("EPG"),
                                      QStringLiteral("CA Replacement"),
                                      QStringLiteral("TS Including All Network/Bouquet SI"),
                                      QStringLiteral("Service Replacement"),
                                      QStringLiteral("Data Broadcast"),
                                      QStringLiteral("RCS Mapping"),
                                      QStringLiteral("Moblie Roaming"),
                                      QStringLiteral("user Defined"),
                                      QStringLiteral("Unknown Type")};
// Positions 0 to 3 equal the DVB hand-over_type codes; the last entry names no single code.
inline const QStringList HandOverTypes{QStringLiteral("Reserved"),
                                       QStringLiteral("Hand-over To Foreign Same Service"),
                                       QStringLiteral("Hand-over To Local Change of Same Service"),
                                       QStringLiteral("Hand-over To Related Service"),
                                       QStringLiteral("Unknown Type")};
// Position equals the origin_type bit: 0 for NIT, 1 for SDT.
inline const QStringList OriginTypes{QStringLiteral("NIT"), QStringLiteral("SDT")};
using texts::InputUserValue;
using texts::InvalidType;
inline const QString LinkDataExceed = QStringLiteral("PrivateData Exceed LengthLimit 486!");

// ---- Delivery system pages ----
inline const QString FrequencyLabel = QStringLiteral("Frequency:");
inline const QString MHzUnit = QStringLiteral("MHz  ");
inline const QString GHzUnit = QStringLiteral("GHz  ");
inline const QString SymbolRateUnit = QStringLiteral("MSymbol/s     ");
inline const QString SymbolRateLabel = QStringLiteral("Symbol Rate:");
// Positions 0 to 5 equal the modulation codes of the cable descriptor, so 64 QAM is 3. Code values
// from 6 up have no name of their own here.
inline const QStringList CableModulations{QStringLiteral("Undefined"), QStringLiteral("16 QAM"),
                                          QStringLiteral("32 QAM"),    QStringLiteral("64 QAM"),
                                          QStringLiteral("128 QAM"),   QStringLiteral("256 QAM"),
                                          QStringLiteral("Unknown type")};
inline const QStringList OuterFECs{QStringLiteral("Undefined"), QStringLiteral("No FEC Outer Code"),
                                   QStringLiteral("RS(204,188)"), QStringLiteral("Unknown type")};
// Positions 0 to 5 are the FEC_inner codes, with 3/4 at 3. The last entry stands at 6, while DVB
// codes the absence of convolutional coding as 15, so position and code part there.
inline const QStringList CableInnerFECs{QStringLiteral("Undefined"), QStringLiteral("Conv.1/2"),
                                        QStringLiteral("Conv.2/3"),  QStringLiteral("Conv.3/4"),
                                        QStringLiteral("Conv.5/6"),  QStringLiteral("Conv.7/8"),
                                        QStringLiteral("No Conv. BitRate")};
inline const QStringList SatInnerFECs{QStringLiteral("Undefined"), QStringLiteral("Conv.1/2"),
                                      QStringLiteral("Conv.2/3"),  QStringLiteral("Conv.3/4"),
                                      QStringLiteral("Conv.5/6"),  QStringLiteral("Conv.7/8"),
                                      QStringLiteral("No Conv. BitRate"), QStringLiteral("Unknown type")};
inline const QString CableSymbolRateDefault = QStringLiteral("  6.875 ");
inline const QString ModulateModeTitle = QStringLiteral("ModulateMode");
inline const QString FECInnerTitle = QStringLiteral("FECInnercode");
inline const QString FECOuterTitle = QStringLiteral("FECForeigncode");
inline const QString &InvalidTypeBang = texts::InvalidTypeMark;
inline const QString InvalidTypePlain = QStringLiteral("Invalid Type");

inline const QString CenterFrequencyLabel = QStringLiteral("Center_Frequency");
// Terrestrial lists: label and entries, in byte order.
inline const QString BandwidthLabel = QStringLiteral("BandWidth");
inline const QStringList Bandwidths{QStringLiteral("8 MHz"), QStringLiteral("7 MHz"), QStringLiteral("6 MHz"),
                                    QStringLiteral("5 MHz")};
inline const QString PriorityLabel = QStringLiteral("Priority");
// The priority bit is 1 for HP, hence the low priority comes first.
inline const QStringList Priorities{QStringLiteral("LP"), QStringLiteral("HP")};
inline const QString TimeSlicingLabel = QStringLiteral("Time_Slicing_Indicator");
inline const QString MPEFECLabel = QStringLiteral("MPE_FEC_indicator");
// For time slicing and MPE-FEC the bit is 0 when the feature is in use, so "use" comes first.
// NoUseUse has the opposite order and cannot take its place.
inline const QStringList UseNoUse{QStringLiteral("use"), QStringLiteral("no use")};
inline const QString ConstellationLabel = QStringLiteral("Constellation");
inline const QStringList Constellations{QStringLiteral("QPSK"), QStringLiteral("16-QAM"), QStringLiteral("64-QAM")};
inline const QString HierarchyLabel = QStringLiteral("Hierarchy_information");
// The position is the three-bit code: add 4 for the in-depth interleaver to 0 to 3 for
// non-hierarchical and alpha 1, 2, 4. The "2   in-depth" entry is 4 + 2 = 6.
inline const QStringList Hierarchies{QStringLiteral("non native"),   QStringLiteral("1   native"),
                                     QStringLiteral("2   native"),   QStringLiteral("4   native"),
                                     QStringLiteral("non in-depth"), QStringLiteral("1   in-depth"),
                                     QStringLiteral("2   in-depth"), QStringLiteral("4   in-depth")};
inline const QString CodeRateLabel = QStringLiteral("Code_Rate");
// Starts with 1/2 at 0, whereas the FEC inner lists have Undefined at 0 and 1/2 at 1: the same
// rate has different positions.
inline const QStringList CodeRates{QStringLiteral("1/2"), QStringLiteral("2/3"), QStringLiteral("3/4"),
                                   QStringLiteral("5/6"), QStringLiteral("7/8")};
inline const QString GuardIntervalLabel = QStringLiteral("Guard_Interval");
inline const QStringList GuardIntervals{QStringLiteral("1/32"), QStringLiteral("1/16"), QStringLiteral("1/8"),
                                        QStringLiteral("1/4")};
inline const QString TransmissionModeLabel = QStringLiteral("Transmission_Mode");
// In coded order, not in order of size: 8K is 1 and 4K is 2.
inline const QStringList TransmissionModes{QStringLiteral("2K Mode"), QStringLiteral("8K Mode"),
                                           QStringLiteral("4K Mode")};
inline const QString OtherFrequencyLabel = QStringLiteral("Other_Frequency_Flag");
// Here 1 means that other frequencies are in use, so the order is the reverse of UseNoUse.
inline const QStringList NoUseUse{QStringLiteral("no use"), QStringLiteral("use")};

inline const QString OrbitalPositionLabel = QStringLiteral("Orbital Position: ");
inline const QString DegreeUnit = QStringLiteral("Degree ");
// The order is that of west_east_flag: 0 for west, 1 for east.
inline const QStringList WestEast{QStringLiteral("West"), QStringLiteral("East")};
inline const QString PolarizationLabel = QStringLiteral("Polarization Mode: ");
inline const QStringList Polarizations{QStringLiteral("Horizontal linear"), QStringLiteral("Vertical linear"),
                                       QStringLiteral("Lavotatory circular"),
                                       QStringLiteral("Dextrogyrate circular")};
inline const QString SatModulationLabel = QStringLiteral("Modulation Mode: ");
inline const QStringList SatModulations{QStringLiteral("Undefined"), QStringLiteral("Qpsk"),
                                        QStringLiteral("Unknown type")};
inline const QString FECInnerLabel = QStringLiteral("FEC Inner Code: ");

inline const QString FrequencyFormatError = QStringLiteral("Frequency Param Format Error!");
inline const QString OrbitalFormatError = QStringLiteral("Orbital Position Param Format Error!");
inline const QString SymbolRateFormatError = QStringLiteral("SymbolRate Param Format Error!");

// ---- Service list, private data, announcement, stuffing, logical channel ----
inline const QStringList ServiceListColumns{QStringLiteral("NO"), QStringLiteral("ServiceID(Hex)"),
                                            QStringLiteral("Service Type")};
// Positions are not service_type codes. Digital TV, code 0x01, is at 0; Data Broadcast, 0x0C, is
// at 10; MHP, 0x10, is at 13, since codes without a name here are left out. A constant offset
// cannot convert them.
inline const QStringList ServiceTypePicks{QStringLiteral("Digital TV"),
                                          QStringLiteral("Digital Audio Broadcast"),
                                          QStringLiteral("TeleText"),
                                          QStringLiteral("NVOD Reference"),
                                          QStringLiteral("NVOD Time Shifted"),
                                          QStringLiteral("Mosaic"),
                                          QStringLiteral("PAL Coded Signal"),
                                          QStringLiteral("SECAM Coded Signal"),
                                          QStringLiteral("FM Broadcast"),
                                          QStringLiteral("NTSC Coded Signal"),
                                          QStringLiteral("Data Broadcast"),
                                          QStringLiteral("RCS Mapping"),
                                          QStringLiteral("RCS FLS"),
                                          QStringLiteral("MHP"),
                                          QStringLiteral("Unknown Type")};
// Same text as the last of ServiceTypePicks but written separately; an edit to one does not change
// the other.
inline const QString UnknownServiceType = QStringLiteral("Unknown Type");
inline const QString ServiceListLimit = QStringLiteral("Exceed Max ItemLimit:255");
inline const QString ServiceTypeUndefined = QStringLiteral("Row Service Type UnDefined!");
using texts::RowErrorDataFormat;

inline const QString PrivateDataSpecifierLabel = QStringLiteral("Private data specifier");

inline const QString AnnounceTitle = QStringLiteral("AnnounceSupport");
// NITAnnouncementPage indexes this list with bit numbers 0 to 7, so it needs at least eight
// entries in bit order: Traffic Express at 2 sets 1 << 2 = 0x04 in the indicator.
inline const QStringList AnnounceBoxes{QStringLiteral("Emergency Alaram"), QStringLiteral("Road Express"),
                                       QStringLiteral("Traffic Express"),  QStringLiteral("Alaram Info"),
                                       QStringLiteral("News Report"),      QStringLiteral("Weather Forecast"),
                                       QStringLiteral("Event Broadcast"),  QStringLiteral("Personal Call")};
inline const QStringList AnnounceColumns{texts::GridNumber,           QStringLiteral("AnnouncementType"),
                                         QStringLiteral("ReferenceType"),    QStringLiteral("OriginalNetworkID"),
                                         QStringLiteral("TransportStream ID"), QStringLiteral("Service ID"),
                                         QStringLiteral("ComponentTag")};
// Four names, positions 0 to 3, while the text of ReferenceRange gives 0 to 7: the values 4 to 7
// have no name here.
inline const QStringList ReferenceTypes{
    QStringLiteral("Broadcast Announcement By Common Audio-stream in The Same Service"),
    QStringLiteral("Broadcast Announcement By specifically Audio-stream in The Same Service"),
    QStringLiteral("Broadcast Announcement By another Service in the Same Stream"),
    QStringLiteral("Broadcast Announcement By the Service in the Other Stream")};
inline const QString AnnounceLimit = QStringLiteral("Exceed MaxItem Limit:255");
inline const QString AnnounceRowPrefix = QStringLiteral("No. ");
inline const QString &Row = texts::GridRow;
// A four-bit field gives 0 to 15; the three-bit reference type in the next message gives 0 to 7.
inline const QString TypeRange = QStringLiteral("Exceed ValueRange 0~15");
inline const QString ReferenceRange = QStringLiteral("Exceed Value Range 0~7");
inline const QString CannotBeEmpty = QStringLiteral("Cannot Be Empty!");
// Joined at start-up to one text, "Exceed Value Range! 0~65535", the span of a 16-bit identifier.
inline const QString WordRange = QStringLiteral("Exceed Value Range!") + QStringLiteral(" 0~65535");
inline const QString ByteRange = QStringLiteral("Exceed Value Range : 0~255!");

inline const QString StuffingLabel = QStringLiteral("Please input stuffing bytes");
// The two literals become one text, so the space before the break is needed. NITStuffingPage turns
// on word wrap for this long line.
inline const QString StuffingNote = QStringLiteral("Note:Please input stuffing byte with text format, and no more "
                                                   "than 255 English characters or 127 Chinese characters.");

inline const QString LogicalChannelTitle = QStringLiteral("LogicalChannel");
inline const QStringList LogicalChannelColumns{texts::GridNumber, QStringLiteral("ServiceID(Hex)"),
                                               QStringLiteral("Visible service Flag"),
                                               QStringLiteral("Logical Channel Number(Hex)")};

} // namespace psieditor::nittexts
