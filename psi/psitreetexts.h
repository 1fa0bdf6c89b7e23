/*
 * Supplies the wording of tree lines and captions as compile-time constants, most of them prefixes
 * that callers complete with a number or a further part. The first namespace serves the table
 * trees and the descriptor decoder; the second holds the texts that editing writes, and borrows
 * from the first where the wording agrees. Borrowing goes through using declarations and
 * references, so one change reaches every user of a text. Several constants differ only in spacing
 * or in a trailing "0x", and are not interchangeable.
 */
#pragma once

// Every text fragment of the PSI trees (device table trees, the descriptor
// decoder and tree editing), in one place.

#include "psi/psimessages.h"

namespace psi::treetext {

// ---- Table trees --------------------------------------------------------
inline constexpr char InitDisp[] = "InitDisp";
// `auto &` binds to the existing text and keeps its type, so there is no second copy that could
// drift from the original.
inline constexpr auto &Port = texts::PortPrefix;
// These tables travel on fixed PIDs, so the number can be part of the text, in decimal and in hex:
// 17 is 0x11. A PMT has no such constant, since its PID differs from program to program.
inline constexpr char PATSuffix[] = "(PID=0[0x00])";
inline constexpr char CATSuffix[] = "(PID=1[0x01])";
inline constexpr char SDTSuffix[] = "(PID=17[0x11])";
inline constexpr char NITSuffix[] = "(PID=16[0x10])";
// The keys are the message titles themselves under another name. Rewording a title would also
// change the key, and comparisons against a literal such as u"NIT" in CanAddSection would stop
// matching.
inline constexpr auto &KeyPAT = texts::TitlePAT;
inline constexpr auto &KeyCAT = texts::TitleCAT;
inline constexpr auto &KeyPMT = texts::TitlePMT;
inline constexpr auto &KeyNIT = texts::TitleNIT;
inline constexpr auto &KeySDT = texts::TitleSDT;

// The table_id is fixed for these tables, so the line is complete and takes no number.
inline constexpr char PATTable[] = "Table ID=0x00";
inline constexpr char CATTable[] = "Table ID=0x01";
inline constexpr char DevTransportStreamId[] = "TransportStream ID=0x";
inline constexpr char EdTransportStreamId[] = "Transport Stream ID=0x";
// This and the next two constants differ only in spacing. The length update finds its line by node
// state and not by this text, so a line that started with one spelling can still be rewritten with
// another.
inline constexpr char DevSectionLength[] = "SectionLength=";
inline constexpr char EdSectionLength[] = "Section Length =";
inline constexpr char SectionLength[] = "Section Length=";
inline constexpr char VersionNumber[] = "Version Number=";
inline constexpr char VersionNumberLower[] = "Version number=";
inline constexpr char NITTableLine[] = "NITTable(ProgNo=0,NIT PID=";
inline constexpr char Program[] = "Program ";
// Opens a parenthesis that the caller has to close after the PID; the same goes for the other
// constants here that end inside one.
inline constexpr char PMTPidOpen[] = "(PMT PID=";
inline constexpr char PMTTableOpen[] = "Table ID=0x02, PMT (";
inline constexpr char ProgramWord[] = "Program";
inline constexpr char ProgramNumber[] = "Program Number=";
inline constexpr char PCRPid[] = "PCR PID=";
inline constexpr char StreamTypeOpen[] = "(StreamType=0x";
inline constexpr char PidPart[] = ",PID=";
inline constexpr char ElementStreamLength[] = "ElementStream Length=";
inline constexpr char NITActualTable[] = "Table ID=0x40(Current TransportStream)";
// The hex digits of the table_id must follow directly, unlike the line above, where 0x40 is
// already spelled out.
inline constexpr char TableIdHex[] = "Table ID=0x";
inline constexpr char SDTActualTable[] = "TableID=0x42(Current Transport Stream)";
inline constexpr char SDTTableIdHex[] = "TableID=0x";
inline constexpr char OtherTransportStream[] = "(Other Transport Stream)";
inline constexpr char OriginalNetworkIdPart[] = ",Original Network ID=0x";
inline constexpr char SectionNum[] = "Section_num=";
inline constexpr char NetworkId[] = "Network ID=0x";
inline constexpr char TransportStreamDescriptorLength[] = "TransportStream Descriptor Length=";
inline constexpr char EdTransportStreamDescriptorLength[] = "Transport Stream Descriptor Length=";
// Without "0x" this announces a decimal number, while EdServiceId below announces hex. Swapping
// the two without changing the number format would misstate the id: service 100 is 0x64, not
// 0x100.
inline constexpr char ServiceId[] = "Service ID=";
inline constexpr char EdServiceId[] = "Service ID=0x";
inline constexpr char EdNITActualTable[] = "Table ID=0x40(Current Transport Stream";
// 0x41 is the table_id of a NIT for another network and 0x46 that of an SDT for another transport
// stream; both are complete as they stand.
inline constexpr char EdNITOtherTable[] = "Table ID=0x41";
inline constexpr char EdSDTActualTable[] = "Table ID=0x42( Current Transport Stream )";
inline constexpr char EdSDTOtherTable[] = "Table ID=0x46";
// The 2 is written out and matches the limit tested in CanAddSection, so a change to that limit
// has to be made here as well. The line break is part of the message.
inline constexpr char NITRefusedText[] = "ExceedMaxItemLimit 2\r\nCannot Add Section";
inline constexpr char SDTRefusedText[] = "Exceed Max ItemLimit 2\r\nCan not Add Section";

// ---- Descriptor decoder -------------------------------------------------
inline constexpr char DescriptorTag[] = "Descriptor Tag=0x";
inline constexpr char DescriptorLength[] = "Descriptor Length=";
// For a descriptor named only by its tag; hex digits complete the caption.
inline constexpr char GenericCaption[] = "Generic DescriptorTag=0x";
inline constexpr char HexData[] = "Hex Data:";
inline constexpr char PrivateData[] = "Private Data :";
inline constexpr char DevPrivateData[] = "Private Data(Hex):";

inline constexpr char VideoStreamCaption[] = "Video Stream Descriptor";
inline constexpr char MultipleFrameRate[] = "Multiple Frame RateCode";
inline constexpr char OneFrameRate[] = "OneFrameRateCode";
inline constexpr char FrameRate[] = "FrameRate=";
inline constexpr char Contains13818[] = "VideoStreamContain 13818-2 Data";
inline constexpr char Contains11172[] = "Video Stream Contain 11172 Data";
inline constexpr char StillPicture[] = "Video Stream Contain Still Picture";
inline constexpr char StillOrMotion[] = "Video Stream Contain Still Or Motion Picture";

inline constexpr char AudioCaption[] = "Audio Descriptor";
inline constexpr char BitrateIndexZero[] = "BitrateIndex=0";
inline constexpr char BitrateIndexNonZero[] = "BitrateIndex<>0";
inline constexpr char Id[] = "ID=";
// Indexed from zero: 0 gives "Layer=I" and 3 gives "Layer=IV". The index must stay within 0 to 3,
// which a two-bit layer field cannot exceed.
inline constexpr const char *Layers[] = {"Layer=I", "Layer=II", "Layer=III", "Layer=IV"};

inline constexpr char HierarchyCaption[] = "Hierarchy Descriptor";
inline constexpr char HierarchyType[] = "Hierarchy Type=";
inline constexpr char LayerNumber[] = "Layer Number=";
inline constexpr char EmbeddedLayerNumber[] = "Embedded Layer Number";
inline constexpr char HierarchyPriority[] = "Hierarchy Priority=";

inline constexpr char RegistrationCaption[] = "Registeration Descriptor";
inline constexpr char FormatId[] = "Format ID=0x";
inline constexpr char AdditionalIdInfo[] = "Additional ID Info=";

inline constexpr char AlignmentCaption[] = "Data Stream Alignment Descriptor";
inline constexpr char AlignmentType[] = "Alignment Type=";

inline constexpr char TargetBgGridCaption[] = "TargetBgGrid Descriptor";
inline constexpr char HorizontalSize[] = "HorizontalSize=";
inline constexpr char VerticalSize[] = "VerticalSize=";
inline constexpr char AspectRatio[] = "AspectRatio=";

inline constexpr char VideoWindowCaption[] = "VideoWindow Descriptor";
inline constexpr char HorizontalOffset[] = "Horizontal Offset=";
inline constexpr char VerticalOffset[] = "Vertical Offset=";
inline constexpr char WindowPriority[] = "Window Priority=";

// Carries its tag in the text, 0x09 being the CA descriptor of MPEG-2 Systems, so nothing is
// appended.
inline constexpr char CACaption[] = "CA  DescriptorTag=0x09";
inline constexpr char CALength[] = "CA Descriptor Length=";
inline constexpr char CASystemId[] = "CA SystemID=0x";
// Takes a decimal PID, whereas the system id line above it takes hex digits.
inline constexpr char CAPid[] = "CA PID=";

inline constexpr char ISO639Caption[] = "ISO639 Language Descriptor";
inline constexpr char LanguageCode[] = "LanguageCode=";
inline constexpr char AudioType[] = "Audio Type=";

inline constexpr char SystemClockCaption[] = "SystemClock Descriptor";
inline constexpr char ExternalClockReference[] = "ExternalClockReference";
inline constexpr char ClockAccuracy[] = "ClockAccuracy=";
// The system clock descriptor codes accuracy as an integer and a negative power of ten, so 5 with
// exponent 1 means 0.5 ppm.
inline constexpr char Ppm[] = "ppm";

inline constexpr char MultiplexBuffCaption[] = "MultiplexBuffUtilization Descriptor";
inline constexpr char MultiplexDelayVariation[] = "Multiplex Delay Variation=";
inline constexpr char MHz[] = "MHz";
inline constexpr char MultiplexStrategy[] = "Multiplex Strategy=";

inline constexpr char CopyrightCaption[] = "CopyRight Descriptor";
inline constexpr char CopyrightId[] = "CopyRight ID=";
inline constexpr char AdditionalCopyrightInfo[] = "Additional CopyRight Info=";

inline constexpr char MaxBitrateCaption[] = "MaxBitrate Descriptor";
inline constexpr char MaxBitrate[] = "MaxBitrate=";
// MPEG-2 codes the maximum bitrate in units of 50 bytes per second, so the raw field needs scaling
// before this unit is true: 2500 units are 125000 bytes, or 1000 Kb, per second.
inline constexpr char KbPerSecond[] = "Kb/s";

// Tag included, so this caption too is complete without a number.
inline constexpr char PrivateDataIndicatorCaption[] = "private_data_indicator_descriptor(tag=0x0f)";
inline constexpr char LowerDescriptorLength[] = "descriptor_length=";
inline constexpr char PrivateDataIndicator[] = "private_data_indicator=0x";

inline constexpr char NetworkNameCaption[] = "Network Name Descriptor";
inline constexpr char NetworkName[] = "Network Name=";

inline constexpr char ServiceListCaption[] = "Service List Descriptor";
inline constexpr char ServiceTypePart[] = ",Service Type=";

inline constexpr char StuffingCaption[] = "Stuffing Descriptor";

inline constexpr char SatelliteCaption[] = "Satellite Delivery System Descriptor";
inline constexpr char Frequency[] = "Frequency=";
// DVB codes a satellite frequency as eight BCD digits with the decimal point after the third: the
// digits 01175725 mean 11.75725 GHz.
inline constexpr char GHz[] = "GHz";
inline constexpr char OrbitalPosition[] = "Orbital Postion=";
// The orbital position is four BCD digits with one decimal place, so 0192 means 19.2 degrees.
inline constexpr char Degree[] = "Degree";
// A complete line, as is the next; a single flag in the descriptor decides between them, so no
// value is appended.
inline constexpr char HemisphereEast[] = "Orbital Hemisphere=East";
inline constexpr char HemisphereWest[] = "Orbital Hemisphere=West";
inline constexpr char PolarizationMode[] = "Polarization Mode=";
inline constexpr char SatDeliveryPattern[] = "Satellite Delivery Pattern=";
inline constexpr char SymbolRate[] = "SymbolRate=";
// The symbol rate is seven BCD digits with the point after the third: 0275000 means 27.5 million
// symbols per second.
inline constexpr char MSymbolPerSecond[] = "MSymbol/s";
inline constexpr char FECInnercode[] = "FECInnercode=";

inline constexpr char CableCaption[] = "Cable Delivery System Descriptor";
inline constexpr char FECForeigncode[] = "FECForeigncode=";
inline constexpr char ModulateMode[] = "ModulateMode=";
inline constexpr char FECInnercodeSpaced[] = "FEC Innercode=";

inline constexpr char VBIDataCaption[] = "VBIData Descriptor";
inline constexpr char DataServiceId[] = "Data ServiceID=0x";
// The parity is part of the prefix, so the parity flag selects the constant and only the line
// offset is appended.
inline constexpr char FieldParityOdd[] = "FieldParity=Odd,LineOffset=";
inline constexpr char FieldParityEven[] = "FieldParity=Even,LineOffset=";

inline constexpr char VBITeletextCaption[] = "VBI TeleText Descriptor";
inline constexpr char TeletextCaption[] = "TeleText Descriptor";
inline constexpr char InfoDescribe[] = "InfoDescribe";
inline constexpr char TeletextType[] = "TeleText Type=0x";
inline constexpr char TeletextMagazine[] = "TeleText Magaine Number=";
inline constexpr char TeletextPage[] = "TeleText Page Number=";

inline constexpr char ServiceCaption[] = "Service Descriptor";
inline constexpr char ServiceType[] = "Service Type=";
inline constexpr char ProgProvider[] = "ProgProvider=";
inline constexpr char ProgramName[] = "Program Name=";

inline constexpr char LinkageCaption[] = "Linkage Descriptor";
inline constexpr char LinkOriginalNetworkId[] = "Original Network ID=";
inline constexpr char LinkageType[] = "Linkage Type=";
inline constexpr char UserDefined[] = "user Defined";
inline constexpr char HandOverType[] = "HandOver Type=";
// Complete lines for the one-bit origin type of a hand-over linkage, which in DVB is 1 for the SDT
// and 0 for the NIT.
inline constexpr char OriginalTypeSDT[] = "Original Type=SDT";
inline constexpr char OriginalTypeNIT[] = "Original Type=NIT";
inline constexpr char InitialNetworkId[] = "Initial Network ID=0x";

inline constexpr char NVODCaption[] = "NVOD Reference Descriptor";
inline constexpr char NVODServiceIdPart[] = ",Service ID=0x";

inline constexpr char MosaicCaption[] = "Mosaic Descriptor";
inline constexpr char MosaicEntryPoint[] = "Mosaic EntryPoint=";
inline constexpr char HorizontalCellNum[] = "Horizontal Elementary CellNum=";
inline constexpr char VerticalCellNum[] = "Vertical Elementary CellNum=";

inline constexpr char CAIDCaption[] = "CAID Descriptor";
inline constexpr char CASystemIdShort[] = "CASystemID=0x";

inline constexpr char TelephoneCaption[] = "Telephone Descriptor";
inline constexpr char ConnectType[] = "Connect Type=0x";
inline constexpr char CountryPrefix[] = "Country Prefix=";
inline constexpr char InternationalAreaCode[] = "International AreaCode=";
inline constexpr char OperatorCode[] = "Operator Code=";
inline constexpr char NationalAreaCode[] = "National AreaCode=";
inline constexpr char CoreNum[] = "CoreNum=";

inline constexpr char SubtitlingCaption[] = "Subtitling Descriptor";
inline constexpr char SubtitlingType[] = "Subtitling Type=0x";
inline constexpr char CompositionPageId[] = "CompositionPage ID=0x";
inline constexpr char AncillaryPageId[] = "AncillaryPage ID=0x";

inline constexpr char TerrestrialCaption[] = "Terrestrial Descriptor";
inline constexpr char CenterFrequency[] = "Center_Frequency=";
// The leading 0 belongs to the unit. DVB codes the centre frequency in steps of 10 Hz, so
// appending it to 47400000 reads 474000000Hz without any arithmetic; a value already in Hz would
// come out ten times too large.
inline constexpr char DevHz[] = "0Hz";
inline constexpr char BandWidth[] = "BandWidth=";
inline constexpr char Priority[] = "Priority=";
inline constexpr char TimeSlicing[] = "Time_Slicing_Indecator=";
inline constexpr char MpeFec[] = "MPE_FEC_Indicator=";
inline constexpr char Constellation[] = "Constellation=";
inline constexpr char HierarchyInfo[] = "Hierarchy_Info=";
inline constexpr char CodeRate[] = "CodeRate=";
inline constexpr char GuardInterval[] = "Guard_Inteval=";
inline constexpr char TransmissionMode[] = "Transmission_Mode=";
inline constexpr char OtherFrequencyFlag[] = "Other_Frequency_Flag=";

inline constexpr char MultilingualNetworkCaption[] = "Multilingual Network Name Descriptor";
inline constexpr char MultilingualServiceCaption[] = "Multilingual Service Name Descriptor";
inline constexpr char LanguageCodeSpaced[] = "Language Code=";
// Starts with a comma because it continues a line, after a language code for instance; the two
// parts below do the same.
inline constexpr char NetworkNamePart[] = ",Network Name=";
inline constexpr char ProgramProviderPart[] = ",Program Provider=";
inline constexpr char ProgramPart[] = ",Program=";

inline constexpr char PrivateDataSpecCaption[] = "Private Data Spec Descriptor";
inline constexpr char PrivateDataSpec[] = "Private Data Spec=";

inline constexpr char DataBroadcastCaption[] = "Data Broadcast Descriptor";
inline constexpr char DataBroadcastId[] = "Data Broadcast ID=0x";
inline constexpr char ComponentTagId[] = "Component Tag ID=0x";
inline constexpr char SelectorType[] = "Selector Type=";
inline constexpr char TextContent[] = "Text Content=";

inline constexpr char AnnounceCaption[] = "Announce Support Descriptor";
inline constexpr char SupportType[] = "Suppport Type:";
inline constexpr char AnnounceBit[] = "AnnounceB";
inline constexpr char Announcement[] = "Announcement ";
inline constexpr char AnnouncementType[] = "Announcement Type=";
inline constexpr char ReferenceType[] = ",Reference Type=";
// Has no leading comma and so begins the line; the three parts below each bring their own
// separator and can only follow it.
inline constexpr char OriginalNetworkIdDec[] = "Original NetworkID=";
inline constexpr char TransportStreamIdDec[] = ", Transport Stream ID=";
inline constexpr char ServiceIdDec[] = ", Service ID=";
inline constexpr char ComponentTag[] = ", ComponentTag=";

inline constexpr char LogicalChannelCaption[] = "Logical Channel Name Descriptor";
inline constexpr char VisibleServiceFlag[] = "Visible Service Flag=";
inline constexpr char LogicalChannelNumber[] = "Logical Channel Number=";

inline constexpr char CodeDownloadCaption[] = "Code Download Descriptor";
inline constexpr char STBManufacturerId[] = "STBmanufacturerID=";
inline constexpr char UpdataDelivery[] = "Updata Delivery  Descriptor";
inline constexpr char FECForeignCodeSpaced[] = "FEC Foreign code=";
inline constexpr char ModulateModeSpaced[] = "Modulate Mode=";
inline constexpr char SymbolRateSpaced[] = "Symbol Rate=";
inline constexpr char DownloadPid[] = "Download Pid=";
inline constexpr char DownloadType[] = "DownloadType=";
inline constexpr char ManualDownload[] = "Manual Download";
inline constexpr char AutomaticDownload[] = "Automatic Download";
inline constexpr char PrivateDatatype[] = "Private datatype=";

// ---- Value-to-text tables -----------------------------------------------
inline constexpr char UnknownType[] = "Unknown Type";
// Differs from UnknownType by the missing space alone, so the two are different texts to any
// comparison.
inline constexpr char UnknownTypeNoSpace[] = "UnknownType";

} // namespace psi::treetext

// Texts of tree editing and rebuilding.
namespace psi::treeedittext {
// Shown under the table's key as title when an edit finds no record, length line or parent to work
// on, or when a length leaves its 12-bit range.
inline constexpr char ErrorInPSI[] = "ErrorInPSI";
using texts::ExceedLengthLimit;
using texts::ReportedSectionLimit;
using texts::TitleNIT;
inline constexpr char NoAllowDelCA[] = "NoAllowDelCA";
// Length lines as an edit rewrites them.
using treetext::SectionLength;
// Despite the equal name this is not treetext::TransportStreamDescriptorLength: it resolves to the
// spelling with a space, "Transport Stream Descriptor Length=". Length edits use it for NIT
// transport streams and for SDT services; a length of 26 gives "Transport Stream Descriptor
// Length=26".
inline constexpr auto &TransportStreamDescriptorLength = treetext::EdTransportStreamDescriptorLength;
// Defined anew because the treetext constant of this name writes "ElementStream" as one word. The
// PMT length update appends the decimal length.
inline constexpr char ElementStreamLength[] = "Element Stream Length=";
// Section and entry texts as a modification rewrites them.
inline constexpr char NITActualTable[] = "Table ID=0x40( Current Transport Stream)";
inline constexpr auto &NITOtherTable = treetext::EdNITOtherTable;
// Complete like its treetext namesake, but worded differently: "Table ID" has a space here.
inline constexpr char SDTActualTable[] = "Table ID=0x42(Current Transport Stream)";
inline constexpr auto &SDTOtherTable = treetext::EdSDTOtherTable;
using treetext::NetworkId;
using treetext::SectionNum;
using treetext::VersionNumber;
// Another name that changes meaning between the namespaces: here it ends in "0x" and needs hex
// digits, while treetext::ServiceId takes a decimal number.
inline constexpr auto &ServiceId = treetext::EdServiceId;
inline constexpr char StreamType[] = "Stream Type=0x";
// Begins with a comma, so it has to follow another part, such as StreamType and its hex digits;
// the PID after it is announced as decimal.
inline constexpr auto &Pid = treetext::PidPart;
} // namespace psi::treeedittext
