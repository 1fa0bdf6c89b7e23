#pragma once

// The mosaic descriptor page's model: the elementary cell array (rows x
// columns, row-major), its decoding from and encoding to a mosaic
// descriptor (tag 0x51), the resizing of the grid, the propagation of one
// edited cell to its logical cell, and the fields of the cell dialog.

#include "psi/editordefaults.h"
#include "psi/psirecords.h"
#include "psieditor/itemeditor.h"

#include <QString>

#include <optional>
#include <vector>

namespace psieditor::mosaic {

// Named access to the cell record's bytes.
inline uint8_t &Marked(psi::TMosaicCell &c) { return c.head[0]; }
inline uint8_t &InUse(psi::TMosaicCell &c) { return c.head[1]; }
inline uint8_t &LogicalCellId(psi::TMosaicCell &c) { return c.head[2]; }
inline uint8_t &Presentation(psi::TMosaicCell &c) { return c.logicalCellPresentationInfo; }
inline uint8_t &CellIndex(psi::TMosaicCell &c) { return c.reserved; }
inline uint8_t &Linkage(psi::TMosaicCell &c) { return c.cellLinkageInfo; }
inline uint8_t Marked(const psi::TMosaicCell &c) { return c.head[0]; }
inline uint8_t InUse(const psi::TMosaicCell &c) { return c.head[1]; }
inline uint8_t LogicalCellId(const psi::TMosaicCell &c) { return c.head[2]; }
inline uint8_t Presentation(const psi::TMosaicCell &c) { return c.logicalCellPresentationInfo; }
inline uint8_t CellIndex(const psi::TMosaicCell &c) { return c.reserved; }
inline uint8_t Linkage(const psi::TMosaicCell &c) { return c.cellLinkageInfo; }

// A free cell: not marked, not in use, its own index as id, linkage 1.
psi::TMosaicCell FreeCell(int index);
psi::MosaicCellArray DefaultCells(int rows, int cols);

// The page's state: list items of the three boxes and the cells.
struct MosaicLayout {
    int entryPointItem = 0; // ComboBox13
    int rowsItem = 5;       // ComboBox3: rows - 1
    int colsItem = 5;       // ComboBox4: columns - 1
    uint8_t headReserved = 0; // bit 3 of the first byte, written back as stored
    psi::MosaicCellArray cells;
    // The index each cell had in the decoded descriptor; -1 (or no entry)
    // for a cell the grid got since. Resizing moves it with its cell.
    std::vector<int> origins;
    int origin(int index) const;
    int rows() const { return rowsItem + 1; }
    int cols() const { return colsItem + 1; }
    friend bool operator==(const MosaicLayout &, const MosaicLayout &) = default;
};
MosaicLayout DefaultLayout();

// Decodes a stored descriptor. False when the data is cut short, names an
// elementary cell outside the grid or names one in two entries; `out` is
// then unchanged.
[[nodiscard]] bool DecodeMosaic(const psi::TDescriptorSlot &d, MosaicLayout &out);

// Rows or columns changed to `newRows` / `newCols` (1 to 8).
void ResizeRows(MosaicLayout &layout, int newRows);
void ResizeCols(MosaicLayout &layout, int newCols);

// After the dialog changed cell `edited` (its id was `oldId` before): every
// other cell in use with the old or new id, and every marked free cell when
// the edited one is in use, becomes a copy of it with its own index.
void PropagateEdit(psi::MosaicCellArray &cells, int edited, uint8_t oldId);

// The descriptor a page was filled from, and its decoding.
struct StoredMosaic {
    psi::TDescriptorSlot descriptor;
    MosaicLayout decoded;
};

// Encodes the page. `badCell` gets the index of a cell that is not connected
// to its logical cell (after the neighbour check's message); the refusal is
// then already shown. With `stored`, the layout is written over the stored
// descriptor: a logical cell the operator left as decoded keeps its stored
// entries, an edited one is written in its first stored entry keeping the
// reserved bits and member order there, and new logical cells follow.
PageVerdict EncodeMosaic(const MosaicLayout &layout, psi::TDescriptorSlot &out, int *badCell = nullptr,
                         const StoredMosaic *stored = nullptr);

// ---- The cell dialog's fields -----------------------------------------------
struct CellForm {
    bool inUse = false;     // CheckBox1
    QString id;             // Edit1
    int presentationItem = 0; // ComboBox1
    QString presentation;   // Edit7 (item 4)
    int linkageItem = 1;    // ComboBox2
    QString linkage;        // Edit8 (item 5)
    QString bouquetId;      // Edit2
    QString originalNetworkId; // Edit3
    QString transportStreamId; // Edit4
    QString serviceId;      // Edit5
    QString eventId;        // Edit6
};
inline constexpr int PresentationUnknownItem = 4;
inline constexpr int LinkageUnknownItem = 5;

CellForm FormOfCell(const psi::TMosaicCell &cell);
// Which identifier edits (Edit2 ... Edit6) a linkage item enables.
struct LinkageFieldStates {
    bool bouquet = false;
    bool ids = false; // Edit3, Edit4, Edit5
    bool event = false;
};
LinkageFieldStates FieldStatesOfLinkage(int linkageItem);
// Validates the form and writes it into `cell`. A refusal leaves `cell`
// alone; `resetId` is set when the id field must go back to "1".
PageVerdict ApplyForm(const CellForm &form, psi::TMosaicCell &cell, bool *resetId = nullptr);

} // namespace psieditor::mosaic
