/*
 * Supplies the SDT sheet with constants only: strings, lists and a few limits, all inline so that
 * each including source file shares one object. Many names are references to the shared texts, so
 * a change there shows here as well. The order of the lists is part of their meaning, because the
 * code uses row numbers as page positions or as field values. A row inserted in the middle would
 * therefore change what is selected and what is written.
 */
#pragma once

// Every text of the SDT sheet of the item editor, its descriptor pages and
// the mosaic cell dialog: captions, list items, item keys and messages.

#include "core/messages/sharedtexts.h"
#include "psi/valuenames.h"
#include "psieditor/editortexts.h"

#include <QString>
#include <QStringList>

namespace psieditor::sdttexts {

// ---- Item keys ------------------------------------------------------------
inline const QString &KeySection = texts::ItemSection;
// Has two uses: the key of a service entry, and the name of the loop that a descriptor is added
// to.
inline const QString &KeyServiceID = texts::ItemServiceID;
// Stands for a descriptor whose type is not chosen yet. It is handled apart from the page keys and
// is the one kind that leaves all tabs open.
inline const QString &KeyDescriptor = texts::ItemDescriptor;
// The service descriptor on the first page, not to be mixed up with KeyServiceID, which is the
// service entry that holds it.
inline const QString &KeyService = texts::ItemService;
inline const QString &KeyGeneric = texts::ItemGeneric;
// Also shown to the user through TitleMultilingual, so changing this key changes a visible title
// too. KeyNVODReference is shared with TitleNVOD in the same way.
inline const QString KeyMultilingual = QStringLiteral("MultilingualServiceName");
inline const QString KeyMosaic = QStringLiteral("Mosaic");
inline const QString &KeyLinkage = texts::ItemLinkage;
inline const QString KeyNVODReference = QStringLiteral("NVODReference");
inline const QString &KeyCAID = texts::ItemCAID;
inline const QString KeyTelephone = QStringLiteral("Telephone");
inline const QString KeyDataBroadcast = QStringLiteral("DataBroadcast");
inline const QString &KeyPrivateData = texts::ItemPrivateData;
// Page order of the descriptor page control.
inline const QStringList PageKeys = {KeyService,   KeyGeneric,      KeyMultilingual, KeyMosaic,
                                     KeyLinkage,   KeyNVODReference, KeyCAID,         KeyTelephone,
                                     KeyDataBroadcast, KeyPrivateData};
// Runs parallel to PageKeys: caption 4 and key 4 both mean the linkage page. The page constructor
// takes one caption for each of its ten pages by position, so the lists must keep the same length
// and order.
inline const QStringList PageCaptions = {QStringLiteral("Service Descriptor"),
                                         texts::GenericDescriptorPage,
                                         QStringLiteral("Multilingual Service Name Descriptor"),
                                         QStringLiteral("Mosaic Descriptor"),
                                         QStringLiteral("Linkage Descriptor"),
                                         QStringLiteral("NVOD Reference Descriptor"),
                                         QStringLiteral("CA ID Descriptor"),
                                         QStringLiteral("Telephone Descriptor"),
                                         QStringLiteral("Data Broadcast Descriptor"),
                                         QStringLiteral("Private Data Specifier Descriptor")};

using texts::DeviceQAM;
// Treated like DeviceQAM: either one unlocks the id of a stored service and OK for its service
// descriptor.
inline const QString DeviceQPSK = QStringLiteral("QPSK");
inline const QString &FilterSDT = texts::TableSDT;

// ---- Header and service panels ----------------------------------------------
inline const QStringList TableIdItems = {QStringLiteral("42"), QStringLiteral("46")};
// The label ends in 0x, so the list items are bare hex digits and "42" means 0x42, not decimal 42.
// Row 0 is written as 0x42 and row 1 as 0x46.
inline const QString Label50 = QStringLiteral("SDT Table ID=0x");
inline const QString &Label51 = texts::TransportStreamIdIs;
inline const QString &Label52 = texts::OriginalNetworkIdIs;
inline const QString &Label53 = texts::VersionNumberIs;
// Shown beside the version field. The range is that of a five-bit number, with 31 as the largest
// value.
inline const QString StaticText9 = QStringLiteral("(0~31)");
// The row number equals the flag, so the selected index is used as the bit without conversion.
inline const QStringList FlagItems = {QStringLiteral("0"), QStringLiteral("1")};
inline const QString Label54 = QStringLiteral("EIT Schedule Flag:");
inline const QString Label55 = QStringLiteral("EIT Present/Following: ");
inline const QString Label56 = QStringLiteral("Free CA Mode:");
inline const QString Label57 = QStringLiteral("Running Status");
// Each row number is the running_status value, from 0 for "Undefined" to 5 for "Reserved". The
// field has three bits, so 6 and 7 can occur in a stored service and have no row; the sheet then
// shows no selection.
inline const QStringList RunningStatusItems = {QStringLiteral("Undefined"), QStringLiteral("Not Running"),
                                               QStringLiteral("Start In A Few Seconds"), QStringLiteral("Pause"),
                                               QStringLiteral("Running"), QStringLiteral("Reserved")};
inline const QString Label58 = QStringLiteral("Service ID:(Hex)");

// ---- Messages of the header and service panels --------------------------
inline const QString ExceedValueRange031 = QStringLiteral("Exceed Value Range :0~31!");
// The shared text, used when OK finds a version that is no number. ErrorDataFormat below is a
// separate text of this namespace, used on leaving the field, and it hides nothing in texts
// because the two namespaces differ.
inline const QString &ErrorDataFormatBang = texts::ErrorDataFormat;
inline const QString ErrorDataFormat = QStringLiteral("Error Data Format");
inline const QString VersionExceedValueRange = QStringLiteral("Version Number Exceed ValueRange : 0~31!");
// Ends in a colon because the limit is appended when it is shown, which gives "Limit:80".
inline const QString ServiceExceedMaxItemLimit = QStringLiteral("SDT Transport Stream Exceed MaxItem Limit:");
// The most services one section may hold. The check comes before the add, so the 80th is accepted
// and the 81st refused.
inline constexpr int MaxServices = 80;
inline const QString Edit2ExceedLength = QStringLiteral("Exceed Length Limit:4");
inline const QString Edit3ExceedLength = QStringLiteral("Exceed LengthLimit:4");
// No room for another section (document sets or SDT-other sections).
inline const QString SectionExceedMaxItemLimit = QStringLiteral("Section Exceed MaxItem Limit ");
using texts::CanNotAddData;

// ---- Service descriptor page ---------------------------------------------
inline const QString Label59 = QStringLiteral("Service Type");
inline const QString Label60 = QStringLiteral("Service Provider");
inline const QString Label61 = QStringLiteral("Service Name");
// The PSI library's service type names.
inline const QStringList ServiceTypeItems = psi::ServiceTypeItems();

// ---- Generic descriptor page -----------------------------------------------
inline const QString Label62 = QStringLiteral("Descriptor Tag(Hex):      ");
inline const QString &Label63 = texts::HexPrivateDataLabel;
using texts::TitlePrivateData;
using texts::CanNotBeEmpty;
// The limit counts hex digits: 510 digits are 255 bytes, the most that a descriptor's one-byte
// length can state.
inline const QString GenericDataTooLong = QStringLiteral("Private Data Exceed LengthLimit:510");
using texts::TagRangeHead;
using texts::TagRangeTail1;
// Starts with a comma because it continues a range text and is not shown alone.
inline const QString TagRangeTail2 = QStringLiteral(",0x80~0xFE");

// ---- Grid pages --------------------------------------------------------------
inline const QString &Add = texts::OpAdd;
inline const QString &Delete = texts::OpDelete;
// One title per grid column, with the row number first and the entry's data after it. The two
// lists below follow the same pattern.
inline const QStringList MulLanTitles = {texts::GridNumber, QStringLiteral("LanguageCode"),
                                         QStringLiteral("Program"), QStringLiteral("ProgProvider")};
inline const QStringList NVODTitles = {texts::GridNumber, QStringLiteral("TS ID(Hex)"),
                                       QStringLiteral("OriginalNetwork ID(Hex)"), QStringLiteral("Service ID(Hex)")};
inline const QStringList CAIDTitles = {texts::GridNumber, QStringLiteral("CASystemID(Hex)")};
inline const QString &TitleMultilingual = KeyMultilingual;
inline const QString &TitleNVOD = KeyNVODReference;
inline const QString &TitleCAID = texts::ItemCAID;
// An entry takes at least 5 bytes, three for the language code and one length byte for each of the
// two names, so 51 entries with empty names fill exactly 255 bytes. Longer names use up the space
// sooner.
inline const QString MulLanLimit = QStringLiteral("Exceed MaxItem Limit:51!");
// Each entry is three 16-bit ids, or 6 bytes: 42 entries take 252 bytes, and a 43rd would make
// 258, more than 255.
inline const QString NVODLimit = QStringLiteral("Exceed MaxItem Limit:42!");
// A CA system id takes 2 bytes, so 127 of them make 254 bytes and one more would make 256.
inline const QString CAIDLimit = QStringLiteral("Exceed MaxItem Limit:127");
// This and the next two constants are one above the number in the matching limit text: 52 with 51,
// 43 with 42 and 128 with 127. A change to one side needs the same change to the other.
inline constexpr int MulLanMaxRows = 52;
inline constexpr int NVODMaxRows = 43;
inline constexpr int CAIDMaxRows = 128;
using texts::RowPrefix;
inline const QString &LanguageCodeLength = texts::RowLanguageCodeLength;
using texts::RowErrorDataFormat;
// Concerns the total size of the data and not the number of rows, so a grid with few but long
// entries can reach it.
inline const QString DataExceed255 = QStringLiteral("Data Exceed Length Limit:255!");

// ---- Linkage descriptor page ---------------------------------------------
inline const QString LabelTsId = QStringLiteral("TS ID:(Hex)");
inline const QString &LabelOnId = texts::OriginalNetworkIdHexLabel;
// The same text as in the service panel, so a new wording there appears on the linkage page as
// well.
inline const QString &LabelServiceId = Label58;
inline const QString Label70 = QStringLiteral("Link Type:");
inline const QString LabelOriginType = QStringLiteral("Original Type:");
inline const QString Label72 = QStringLiteral("Roaming Type");
inline const QString LabelNetworkId = QStringLiteral("Network ID:(Hex)");
inline const QString LabelInitialServiceId = QStringLiteral("Initial Service ID:(Hex)");
inline const QString LabelLinkPrivate = QStringLiteral("Private Data(Hex):    ");
// Rows 0 to 8 stand in the order of the DVB linkage_type values. The last two rows name groups of
// values, so their row numbers are not types.
inline const QStringList LinkTypeItems = {
    QStringLiteral("Reserved"),       QStringLiteral("Information Service"),
    QStringLiteral("EPG"),            QStringLiteral("CA Replacement"),
    QStringLiteral("TS Including All Network/Bouquet SI"), QStringLiteral("Service Replacement"),
    QStringLiteral("Data Broadcast"), QStringLiteral("RCS Mapping"),
    QStringLiteral("Moblie Roaming"), QStringLiteral("User Defined"),
    QStringLiteral("Unknown Type")};
// The row is the origin_type bit: 0 for the NIT and 1 for the SDT.
inline const QStringList OriginTypeItems = {QStringLiteral("NIT"), QStringLiteral("SDT")};
// Rows 0 to 3 match the hand-over type values; the last row covers the rest and is not a value
// itself.
inline const QStringList RoamingTypeItems = {QStringLiteral("Reserved"), QStringLiteral("Roam to Foreign Same Service"),
                                             QStringLiteral("Roam to Local Change of Same Service"),
                                             QStringLiteral("Roam to Related Service"), QStringLiteral("Unknown Type")};
using texts::InputUserValue;
using texts::InvalidType;
inline const QString LinkPrivateTooLong = QStringLiteral("Private Data Exceed Length Limit:486");

// ---- Telephone descriptor page ---------------------------------------------
inline const QString TelForeign = QStringLiteral("Allow use outside appointed country/area");
inline const QString TelConnectionType = QStringLiteral("Connection Type:(Hex)");
inline const QString TelCountryPrefix = QStringLiteral("Country/Area Prefix:");
inline const QString TelInternational = QStringLiteral("International Area Code:");
inline const QString TelOperator = QStringLiteral("Operator Code:");
inline const QString TelNational = QStringLiteral("National Area Code:");
inline const QString TelCore = QStringLiteral("Core Number:");
// A decimal dialling prefix kept as text, unlike the connection type, which is typed in hex.
inline const QString TelCountryDefault = QStringLiteral("86");
inline const QString ConnectTypeRange = QStringLiteral("Connect Type Exceed ValueRange:0~0x1f!");
// Hex digits without a prefix, as the field's label already says hex. 1F is 31, the upper end of
// the range named in ConnectTypeRange.
inline const QString ConnectTypeReset = QStringLiteral("1F");

// ---- Data broadcast descriptor page ----------------------------------------
inline const QString DbId = QStringLiteral("Data Broadcast ID:(Hex)");
inline const QString DbComponentTag = QStringLiteral("Component Tag:(Hex)");
inline const QString Label86 = QStringLiteral("Selector:");
inline const QString DbLanguage = QStringLiteral("Language Code:");
inline const QString DbText = QStringLiteral("Text Content:");
inline const QString &LanguageCodeLengthTitle = texts::TitleLanguageCodeLength;
// Begins with a line break so that it can follow another text and appear on a line of its own.
inline const QString MustBe3 = QStringLiteral("\nMust Be 3!");
inline const QString TextContentTooLong = QStringLiteral("Text Content Exceed Length Limit!");
inline const QString ExceedLengthLimitBang = QStringLiteral("Exceed Length Limit!");

// ---- Private data specifier page -------------------------------------------
inline const QString PrivateSpecifier = QStringLiteral("Private Data Specifier ");

// ---- Mosaic page -------------------------------------------------------------
inline const QString Label64 = QStringLiteral("Mosaic Entry Point:");
inline const QString Label66 = QStringLiteral("Horizontal Cell Number:");
inline const QString Label65 = QStringLiteral("Vertical Cell Number:");
inline const QStringList EntryPointItems = {QStringLiteral("0"), QStringLiteral("1")};
// The text is one more than the row: row 0 reads "1" and row 7 reads "8". The three-bit cell count
// of the mosaic descriptor is stored in the same way, with 0 meaning one cell.
inline const QStringList CellCountItems = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                           QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                                           QStringLiteral("7"), QStringLiteral("8")};
using ParamText::ErrorInSettingParam;
inline const QString ErrorInAllocMem = QStringLiteral("ErrorInAllocMem");
using texts::ErrorInDisp;

// ---- Mosaic cell dialog --------------------------------------------------
inline const QString MosaicCaption = QStringLiteral("马赛克基本单元属性");
inline const QString MosaicJoin = QStringLiteral("加入逻辑单元");
// As with the table id label, the 0x is in the caption and the field beside it holds only the
// digits. The id labels of the link parameters below do the same.
inline const QString MosaicLabel1 = QStringLiteral("逻辑单元ID=0x");
inline const QString MosaicLabel2 = QStringLiteral("逻辑单元显示信息");
// Rows 0 to 3 follow the presentation values (undefined, video, still picture, graphics or text).
// The fifth row stands for an unknown type, not for the value 4.
inline const QStringList PresentationItems = {QStringLiteral("未定义"), QStringLiteral("视频"),
                                              QStringLiteral("静止图像"), QStringLiteral("图形/文本"),
                                              QStringLiteral("未知类型")};
inline const QString MosaicLabel3 = QStringLiteral("单元链接信息");
// Rows 0 to 4 are the link kinds: undefined, bouquet, service, other mosaic and event. The last
// row is for unknown kinds.
inline const QStringList LinkageItems = {QStringLiteral("未定义"),         QStringLiteral("与业务群相关"),
                                         QStringLiteral("与业务相关"),     QStringLiteral("与其他马赛克相关"),
                                         QStringLiteral("与事件相关"),     QStringLiteral("未知类型")};
inline const QString MosaicGroup = QStringLiteral("链接参数");
// This label and the next four name the ids a cell link can carry. Which of them apply depends on
// the link kind: a bouquet link needs just the bouquet id, while an event link needs the network,
// stream, service and event ids.
inline const QString MosaicLabel4 = QStringLiteral("业务群ID=0x");
inline const QString MosaicLabel5 = QStringLiteral("原始网络ID=0x");
inline const QString MosaicLabel6 = QStringLiteral("传输流ID=0x");
inline const QString MosaicLabel7 = QStringLiteral("业务ID=0x");
inline const QString MosaicLabel8 = QStringLiteral("事件ID=0x");
inline const QString &MosaicOk = texts::OkButton;
inline const QString &MosaicCancel = texts::CancelButton;
inline const QString LogicCellIdRange = QStringLiteral("LogicCell ID Exceed ValueRange:0~0x1f!");

} // namespace psieditor::sdttexts
