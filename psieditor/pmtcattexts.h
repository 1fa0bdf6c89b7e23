/*
 * Holds the texts, column titles and a few number limits of the PMT and CAT pages as inline
 * constants, so the whole program shares one object of each. Texts that `texts` already has are
 * reached by a `using` or a `const QString &`, and a change there shows here too. Messages joined
 * with +, and the page caption list, instead copy such texts at start-up and need them initialised
 * by then.
 */
#pragma once

// Every text of the PMT and CAT sheets of the item editor: captions, list
// entries, item keys and messages, exactly as the operator sees them.

#include "psieditor/editortexts.h"

#include <QString>
#include <QStringList>

namespace psieditor::pmtcat {

// ---- Item keys --------------------------------------------------------------
using texts::ItemSection;
inline const QString &ItemStream = texts::TablePMTStream;
using texts::ItemDescriptor;
inline const QString ItemVBIData = QStringLiteral("VBIData");
inline const QString ItemTeletext = QStringLiteral("TeleText");
inline const QString ItemVBITeletext = QStringLiteral("VBITeleText");
inline const QString ItemSubtitling = QStringLiteral("Subtitling");
using texts::ItemGeneric;
inline const QString ItemVideoStream = QStringLiteral("VideoStream");
inline const QString ItemAudioStream = QStringLiteral("AudioStream");
inline const QString ItemISO639 = QStringLiteral("ISO639Language");
// The key's spelling differs from the constant's name, so use the constant: a key typed as
// "MaxBitrate" does not equal this one. The same goes for ItemPrivateDataIndicator.
inline const QString ItemMaxBitrate = QStringLiteral("MaxBiterate");
inline const QString ItemPrivateDataIndicator = QStringLiteral("PrivataDataIndicator");
using texts::ItemCA;
inline const QString ItemStreamDes = QStringLiteral("StreamDes");
using texts::ItemCAID;

using texts::TablePMT;
using texts::TablePMTStream;
using texts::TableCAT;

using texts::DeviceMux;
using texts::DeviceMuxScr;
using texts::DeviceScr;
using texts::DeviceQAM;

// ---- PMT sheet --------------------------------------------------------------
inline const QString LabelProgramNumber = QStringLiteral("Program Number:");
inline const QString &LabelVersion = texts::VersionNumberLabel;
// The caption ends in "0x", so the number beside it reads as hex without a prefix of its own: 1FFF
// for 0x1FFF.
inline const QString LabelPCRPID = QStringLiteral("PCR PID=0x");
inline const QString LabelPMTPID = QStringLiteral("PMT PID=0x");
inline const QString LabelStreamType = QStringLiteral("Stream Type=0x");
inline const QString LabelElementaryPID = QStringLiteral("Elementary PID=0x");

// The whole range of a 16-bit field, 2^16 - 1 = 65535. DocumentProgramNumberRange is narrower:
// 65534 lies within this range but outside that one.
inline const QString ProgramNumberRange = QStringLiteral("Program Number Exceed ValueRange 0~65535");
// A document PMT's program number: 0 is the NIT's PAT entry, 0xFFFE and
// 0xFFFF have no PMT.
inline const QString DocumentProgramNumberRange = QStringLiteral("Program Number Exceed ValueRange 1~65533");
inline const QString TitleProgramNumber = QStringLiteral("Program  Number");
inline const QString ProgramNumberConflict = QStringLiteral("Conflict With Other Program Number!");
inline const QString PCRPIDRange = QStringLiteral("PCR PID Exceed ValueRange 0x0~1FFF");
inline const QString VersionRange = QStringLiteral("Version Number Exceed ValueRange 0~31!");
// A PID has 13 bits: 2^13 - 1 = 8191 = 0x1FFF. ElementaryPIDRange names the same limit in decimal.
inline const QString PMTPIDRange = QStringLiteral("PMT PID Exceed ValueRange 0x0~1FFF!");
inline const QString &TitlePMT = texts::TablePMT;
inline const QString TitlePMTPID = QStringLiteral("PMT PID");
inline const QString PMTPIDConflict = QStringLiteral("Conflict With Another PMT PID!");
inline const QString ElementaryPIDRange = QStringLiteral("Elementary PID Exceed Value Range 0~8191");
// Ends in a blank, so a number joined to it stands apart; MaxDocumentStreams is an int and needs
// QString::number for that.
inline const QString StreamLimit = QStringLiteral("Transport Stream Exceed MaxItem Limit ");
inline constexpr int MaxDocumentStreams = 40;
inline const QString SoftwareNoSupport = QStringLiteral("Software No Support");
using texts::ErrorDataFormat;

// ---- PMT descriptor pages -----------------------------------------------------
inline const QStringList PMTPageCaptions = {
    QStringLiteral("VBI Data Descriptor"),         QStringLiteral("(VBI)Teletext Descriptor"),
    QStringLiteral("Subtitling Descriptor"),       texts::GenericDescriptorPage,
    QStringLiteral("Video Stream Descriptor"),     QStringLiteral("Audio Stream Descriptor"),
    QStringLiteral("ISO 639 Language Descriptor"), QStringLiteral("Max Bitrate Descriptor"),
    QStringLiteral("Private Data Specifier"),      QStringLiteral("CA System Descriptor"),
};

inline const QString &Add = texts::OpAdd;
inline const QString &Delete = texts::OpDelete;
inline const QString &Modify = texts::OpModify;

using texts::GridNumber;
// In column order. NewEntryGrid makes as many columns as its list has titles, so adding or moving
// a title shifts the cells for code that reads them by column number. GridNumber is not in this
// list or the next three.
inline const QStringList VBIColumns = {QStringLiteral("DataService ID(Hex)"), QStringLiteral("FieldParity"),
                                       QStringLiteral("LineOffset"), QStringLiteral("Data(Hex)")};
inline const QStringList TeletextColumns = {QStringLiteral("LanguageCode"), QStringLiteral("TeleText Type(Hex)"),
                                            QStringLiteral("MagaineNumber"), QStringLiteral("PageNumber(Hex)")};
inline const QStringList SubtitlingColumns = {QStringLiteral("LanguageCode"), QStringLiteral("Subtitling Type(Hex)"),
                                              QStringLiteral("CompositionPage ID(Hex)"),
                                              QStringLiteral("AncillaryPage ID(Hex)")};
inline const QStringList ISO639Columns = {QStringLiteral("LanguageCode")};
// In the order of the field parity bit of the DVB VBI data descriptor, Even at index 0 and Odd at
// index 1; swapping the names would part the index from the bit.
inline const QStringList FieldParityNames = {QStringLiteral("Even"), QStringLiteral("Odd")};

inline const QString LabelDescriptorType = QStringLiteral("Descriptor Type:");
inline const QStringList TeletextDescriptorTypes = {QStringLiteral("Teletext Descriptor"),
                                                    QStringLiteral("VBI Teletext Descriptor")};

inline const QString LabelDescriptorTag = QStringLiteral("Descriptor Tag: 0x");
inline const QString LabelPrivateDataHex = QStringLiteral("Private Data: (Hex)");

// Three pairs start here, each wording the two states of one choice: the frame rate, the kind of
// MPEG data and the kind of picture. Change the texts of a pair together.
inline const QString MultipleFrameRate = QStringLiteral("Contain Multiple Frame Rate ");
inline const QString OneFrameRate = QStringLiteral("Contain One Frame Rate");
inline const QString Contains13818 = QStringLiteral("Contain 13818-2 Data");
inline const QString Contains11172 = QStringLiteral("Contain 11172-2 Data");
inline const QString OnlyStillPicture = QStringLiteral("Contain Only Still Picture");
inline const QString MovingPicture = QStringLiteral("Contain Moving Picture ");
inline const QStringList ZeroOne = {QStringLiteral("0"), QStringLiteral("1")};
// MPEG-2 video codes these formats as 1, 2 and 3, one more than the index: "4:2:2" is at index 1
// and has code 2.
inline const QStringList ChromaFormats = {QStringLiteral("4:2:0"), QStringLiteral("4:2:2"), QStringLiteral("4:4:4")};
// The ninth entry stands for a frame rate code typed in.
inline const QStringList FrameRates = {QStringLiteral("23.976"), QStringLiteral("24"),    QStringLiteral("25"),
                                       QStringLiteral("29.97"),  QStringLiteral("30"),    QStringLiteral("50"),
                                       QStringLiteral("59.94"),  QStringLiteral("60"),    QStringLiteral("Other")};
inline const QString LabelConstrainedParameter = QStringLiteral("Constrained Parameter Flag:");
inline const QString LabelProfileLevel = QStringLiteral("Profile And Level Indication:");
inline const QString LabelChromaFormat = QStringLiteral("Chroma Format:");
inline const QString LabelFrameRateExtension = QStringLiteral("Frame Rate Extension Flag:");
inline const QString LabelFrameRate = QStringLiteral("Frame Rate:");
inline const QString LabelFrameRateCode = QStringLiteral("Frame Rate Code");
// MPEG-2 frame rate codes 1 to 8 are the named entries of FrameRates, index plus one: "25" at
// index 2 is code 3, "60" at index 7 is code 8. A typed code therefore starts at 9.
inline const QString DefaultFrameRateCode = QStringLiteral("9");
inline const QString DefaultProfileLevel = QStringLiteral("48");
inline const QString FrameRateCodeEmpty = QStringLiteral("Input User Value 9~16!");
inline const QString FrameRateCodeRange = QStringLiteral("Exceed Value Range 9~16!");
using texts::CanNotBeEmpty;

inline const QString BitrateIndexZero = QStringLiteral("The Bitrate_index Is '0000'");
inline const QString BitrateIndexNotZero = QStringLiteral("The Bitrate_index Is Not '0000'");
inline const QString LabelID = QStringLiteral("ID");
inline const QString LabelLayer = QStringLiteral("Layer");
inline const QStringList Layers = {QStringLiteral("I"), QStringLiteral("II"), QStringLiteral("III")};

inline const QString LabelAudioType = QStringLiteral("Audio Type");
// The first four stand at their MPEG-2 audio type values, 0 to 3: "Hearing Impaired" is at index 2
// and has the value 2. "Reserved" at index 4 names no single value.
inline const QStringList AudioTypes = {QStringLiteral("Undefined"), QStringLiteral("Clean Effect"),
                                       QStringLiteral("Hearing Impaired"),
                                       QStringLiteral("Visual Impaired Commentary"), QStringLiteral("Reserved")};
inline const QString DefaultAudioTypeValue = QStringLiteral("64");
inline const QString AudioTypeEmpty = QStringLiteral("Please Input User Value 64~255!");
inline const QString AudioTypeRange = QStringLiteral("Exceed Value Range 64~255!");

inline const QString LabelMaxBitrate = QStringLiteral("Max Bitrate :");
inline const QString UnitKbps = QStringLiteral("Kb/s");
inline const QString LabelPrivateDataSpecifier = QStringLiteral("Private Data Specifier:(Hex)");
inline const QString LabelCASystemId = QStringLiteral("CA System ID:0x");
inline const QString LabelCAPID = QStringLiteral("CA PID:0x");
inline const QString LabelCAPrivateData = QStringLiteral("Private Data(Hex):");

// Row messages: "NO. 3 Row Service ID".
using texts::RowPrefix;
inline const QString RowServiceId = QStringLiteral("Row Service ID");
inline const QString ServiceIdRange = QStringLiteral("ExceedValueRange 0~0xFF!");
inline const QString RowFieldParity = QStringLiteral("Row Field Parity");
inline const QString &InvalidType = texts::InvalidTypeMark;
inline const QString RowLineOffset = QStringLiteral("Row Line Offset");
inline const QString LineOffsetRange = QStringLiteral("Exceed ValueRange 0~31!");
// Two hex digits make a byte: "ABC" would be one and a half, so an odd count cannot be encoded.
inline const QString RowOddData = QStringLiteral("Row Data Length Cannot Be Odd");
inline const QString RowDataServiceId = QStringLiteral("Row Data Service ID");
inline const QString &CanNotRepeat = texts::CannotRepeat;
using texts::RowErrorDataFormat;
// A descriptor's length is stored in one byte, which holds at most 255; it counts the bytes after
// itself, not the tag or the length byte.
inline const QString DescriptorLengthLimit = QStringLiteral("Descriptor Exceed Length Limit 255!");
using texts::TitleLanguageCodeLength;
inline const QString MustBe3 = QStringLiteral("Must Be 3");
inline const QString MustBe3Mark = QStringLiteral("Must Be 3!");
inline const QString RowTeletext = QStringLiteral("Row TeleText");
// The teletext type has 5 bits, up to 0x1F = 31, and the magazine number 3 bits, up to 7; together
// they fill one byte.
inline const QString TeletextTypeRange = QStringLiteral("Exceed Value Range 0~0x1F!");
inline const QString RowMagazine = QStringLiteral("Row Magaine Number");
inline const QString MagazineRange = QStringLiteral("Exceed Value Range 0~7");
using texts::TitlePrivateData;
// This text and GenericMemoLimit name different limits, 500 and 486, so one cannot replace the
// other: a length of 490 is over the second only.
inline const QString GenericDataLimit = QStringLiteral("Private Data Exceed Length Limit 500!");
inline const QString GenericMemoLimit = QStringLiteral("Private Data Exceed LengthLimit:486");
// The last span starts at 0x40 here and at 0x80 in CATTagRange: tag 0x50 lies inside this one and
// outside that one.
inline const QString GenericTagRange = texts::TagRangeHead + QStringLiteral("11") + texts::TagRangeTail1
    + QStringLiteral(",0x40~0xFE");
inline const QString CADataLimit = QStringLiteral("PrivateData Exceed Length Limit 500!");
// Four hex digits are enough for a PID up to 1FFF but do not bound it: "2000" has four digits and
// is 8192, past the highest PID 8191, which is what CAPIDRange is for.
inline const QString CAPIDLengthLimit = QStringLiteral("Exceed LengthLimit 4!");
// Not a text of the original pages: refuses what would not fit the field.
inline const QString CAPIDRange = QStringLiteral("CA PID Exceed ValueRange 0x0~1FFF");
// The MPEG-2 descriptor holds 22 bits in units of 50 bytes per second: (2^22 - 1) * 50 * 8 =
// 1677721200 bit/s, which is 1677721.2 Kb/s.
inline const QString MaxBitrateRange = QStringLiteral("Max Bitrate Exceed ValueRange 0~1677721.2");

// Grid keys (titles of the grid messages).
inline const QString GridVBIData = QStringLiteral("VBIData");
// The grid titles have the same letters as the item keys but are separate objects: changing
// ItemSubtitling leaves GridSubtitling as it was.
inline const QString GridSubtitling = QStringLiteral("Subtitling");
inline const QString GridTeletext = QStringLiteral("TeleText");
inline const QString GridISO639 = QStringLiteral("ISO639Language");

// ---- CAT sheet --------------------------------------------------------------
inline const QString LabelCATTableId = QStringLiteral("CAT Table ID: (Hex)");
inline const QString CATTableId = QStringLiteral("01");
inline const QString CATPageCA = QStringLiteral("CA Descriptor");
inline const QString CATPageUser = QStringLiteral("User Define Descriptor");
inline const QString LabelCATSystemId = QStringLiteral("CA System ID:(Hex)");
inline const QString LabelCATPID = QStringLiteral("CA PID:(Hex)");
inline const QString LabelCATPrivateData = QStringLiteral("Private Data (Hex):");
inline const QString LabelCATTag = QStringLiteral("Descriptor Tag: (Hex)");

inline const QString CATVersionRange = QStringLiteral("Version Number Exceed ValueRange:0~31!");
inline const QString CATDefaultVersion = QStringLiteral("31");
inline const QString CATUserDataLimit = QStringLiteral("PrivateData Exceed Length Limit:510");
inline const QString &TitleCAT = texts::TableCAT;
inline const QString CAExceedLength = QStringLiteral("Exceed Length Limit ");
inline const QString UserExceedLength = QStringLiteral("Exceed LengthLimit ");
// An int, so joining it to CAExceedLength or UserExceedLength, which both end in a blank, takes
// QString::number: "Exceed Length Limit 1024".
inline constexpr int ReportedSectionLimit = 1024;
// Two characters, so a text grows by 2 for each break, while a memo shows the pair as a single
// line end.
inline const QString LineBreak = QStringLiteral("\r\n");
using texts::CanNotAddData;
inline const QString CanNotAddDataPlain = QStringLiteral("Can not Add Data");
inline const QString TitleEMMPID = QStringLiteral("EMM PID");
inline const QString CannotRepeatKey = QStringLiteral("CannotRepeat");
// Joined once at start-up, so texts::TagRangeTail1 must be initialised by then. The head is
// written out here, where GenericTagRange takes texts::TagRangeHead, so a change to that one does
// not reach this message.
inline const QString CATTagRange = QStringLiteral("Descriptor Tag Exceed ValueRange 0x") + QStringLiteral("11")
    + texts::TagRangeTail1 + QStringLiteral(",0x80~0xFE");

} // namespace psieditor::pmtcat
