#pragma once

// Every text the PSI/SI item editor shows or hands on: captions, message
// texts and the keys of operations, tables and items. A text that several
// sheets or windows show is written here once; each family's texts header
// names it among its own.

#include "psi/psitreetexts.h"

#include <QString>

namespace psieditor::texts {

// Hexadecimal fields.
inline const QString InvalidHexString = QStringLiteral("Invalid Hex String:");
inline const QString TooLongString = QStringLiteral("Too Long String:");

// Entry grids: "NO. 2 Row,NO. 3 Col Cannot Be Empty!".
inline const QString RowPrefix = QStringLiteral("NO. ");
inline const QString GridRow = QStringLiteral("Row");
inline const QString GridColPrefix = QStringLiteral("NO.");
inline const QString GridCol = QStringLiteral("Col");
inline const QString CannotBeEmptyRows = QStringLiteral("Cannot Be Empty!");
inline const QString CannotBeEmptyOneRow = QStringLiteral("Cannot BeEmpty");
inline const QString CannotRepeat = QStringLiteral("Can not Repeat!");
inline const QString ExceedMaxItemLimit = QStringLiteral("Exceed MaxItem Limit ");

// Mosaic layout: "RowNO. 1 ,ColNO. 3  No Logical Neighbor!".
inline const QString MosaicRowPrefix = QStringLiteral("RowNO. ");
inline const QString MosaicCol = QStringLiteral("Col");
inline const QString MosaicNo = QStringLiteral("NO.");
inline const QString NoLogicalNeighbor = QStringLiteral("No Logical Neighbor!");

// A text field holding a character that has no 8-bit code: "<field>" + this.
inline const QString NotLatin1Tail = QStringLiteral(": only Latin-1 characters can be written!");

// Item editor frame.
inline const QString EditorCaption = QStringLiteral("PSI/SI Editor");
inline const QString PMTSheet = QStringLiteral("PMTEditor");
inline const QString SDTSheet = QStringLiteral("SDTEditor");
inline const QString NITSheet = QStringLiteral("NITEditor");
inline const QString CATSheet = QStringLiteral("CATEditor");
inline const QString OkButton = QStringLiteral("OK");
inline const QString CancelButton = QStringLiteral("Cancel");
inline const QString ErrorInDisp = QStringLiteral("ErrorInDisp");

// Operations, tables and items.
inline const QString OpAdd = QStringLiteral("Add");
inline const QString OpModify = QStringLiteral("Modify");
inline const QString OpDelete = QStringLiteral("Delete");
inline const QString TablePMT = QStringLiteral("PMT");
inline const QString TablePMTStream = QStringLiteral("PMTTS");
inline const QString TableSDT = QStringLiteral("SDT");
inline const QString TableNIT = QStringLiteral("NIT");
inline const QString TableCAT = QStringLiteral("CAT");
inline const QString ItemDescriptor = QStringLiteral("Descriptor");
inline const QString ItemSection = QStringLiteral("Section");
inline const QString ItemGeneric = QStringLiteral("Generic");
inline const QString ItemTransportStream = QStringLiteral("TransportStream");
inline const QString ItemService = QStringLiteral("Service");
inline const QString ItemServiceID = QStringLiteral("ServiceID");
inline const QString ItemCA = QStringLiteral("CA");
inline const QString ItemCAID = QStringLiteral("CAID");
inline const QString ItemLinkage = QStringLiteral("Linkage");
inline const QString ItemPrivateData = QStringLiteral("PrivateData");
inline const QString DeviceMux = QStringLiteral("Mux");
inline const QString DeviceMuxScr = QStringLiteral("MuxScr");
inline const QString DeviceScr = QStringLiteral("Scr");
inline const QString DeviceQAM = QStringLiteral("QAM");

// Captions and messages of several sheets.
inline const QString GridNumber = QStringLiteral("Number");
inline const QString GenericDescriptorPage = QStringLiteral("Generic Descriptor");
inline const QString VersionNumberLabel = QStringLiteral("Version Number:");
inline const QString OriginalNetworkIdHexLabel = QStringLiteral("Original Network ID:(Hex)");
inline const QString HexPrivateDataLabel = QStringLiteral("Private Data(Hex):     ");
inline const QString TitlePrivateData = QStringLiteral("Private Data");
inline const QString ErrorDataFormat = QStringLiteral("Error Data Format!");
inline const QString RowErrorDataFormat = QStringLiteral("Row Error Data Format!");
inline const QString RowLanguageCodeLength = QStringLiteral("Row LanguageCode Length Must Be 3!");
inline const QString TitleLanguageCodeLength = QStringLiteral("Language Code Length");
inline const QString CanNotBeEmpty = QStringLiteral("Can not Be Empty!");
inline const QString CanNotAddData = QStringLiteral("Can not Add Data!");
inline const QString InvalidTypeMark = QStringLiteral("Invalid Type!");
inline const QString InvalidType = QStringLiteral("InvalidType");
inline const QString InputUserValue = QStringLiteral("InputUserValue");
inline const QString TagRangeHead = QStringLiteral("Descriptor Tag Exceed Value Range 0x");
inline const QString TagRangeTail1 = QStringLiteral("~0x3F");

// Tree and header lines: "Original Network ID=0x1234". Those the PSI
// library's trees show as well are the library's texts.
inline const QString NetworkIdIs = QString::fromLatin1(psi::treetext::NetworkId);
inline const QString OriginalNetworkIdIs = QStringLiteral("Original Network ID=0x");
inline const QString TransportStreamIdIs = QString::fromLatin1(psi::treetext::EdTransportStreamId);
inline const QString ServiceIdIs = QString::fromLatin1(psi::treetext::EdServiceId);
inline const QString VersionNumberIs = QString::fromLatin1(psi::treetext::VersionNumber);

} // namespace psieditor::texts
