#pragma once

// Every text the PSI/SI item editor shows or hands on: captions, message
// texts and the keys of operations, tables and items.

#include <QString>

namespace psieditor::texts {

// Hexadecimal fields.
inline const QString InvalidHexString = QStringLiteral("Invalid Hex String:");
inline const QString TooLongString = QStringLiteral("Too Long String:");

// Entry grids: "NO. 2 Row,NO. 3 Col Cannot Be Empty!".
inline const QString GridRowPrefix = QStringLiteral("NO. ");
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

} // namespace psieditor::texts
