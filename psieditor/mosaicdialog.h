#pragma once

// The mosaic descriptor page of the SDT sheet and its cell dialog. The page
// shows one grid cell per elementary cell (its logical cell id in hex); the
// user marks cells with Ctrl- or Shift-click and double-clicks a cell to
// edit it in TfrmEditMosaic. The cell array and its rules live in
// mosaiccells.h.

#include "psieditor/mosaiccells.h"
#include "psieditor/sdtdescriptorpages.h"

#include <QDialog>
#include <QTableWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace psieditor {

// The modal dialog that edits one cell record; OK writes into `cell` and
// closes with 6, Cancel writes nothing.
class TfrmEditMosaic : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEditMosaic(psi::TMosaicCell *cell, QWidget *parent = nullptr);
    mosaic::CellForm form() const;

public slots:
    void presentationChanged(int item); // ComboBox1Change
    void linkageChanged(int item);      // ComboBox2Change
    void accept() override;             // BitBtn2Click

private:
    void fill(const mosaic::CellForm &form);
    psi::TMosaicCell *m_cell;
    QCheckBox *m_join;
    QLineEdit *m_id, *m_presentation, *m_linkage, *m_bouquet, *m_onId, *m_tsId, *m_serviceId, *m_eventId;
    QComboBox *m_presentationList, *m_linkageList;
};

// The grid of the page: row and column titles are the headers; item (r, c)
// shows elementary cell r x columns + c.
class MosaicCellGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit MosaicCellGrid(QWidget *parent = nullptr);
signals:
    void cellPressed(int row, int col, Qt::KeyboardModifiers modifiers);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

class SdtMosaicPage : public SdtDescriptorPage {
    Q_OBJECT
public:
    explicit SdtMosaicPage(QWidget *parent = nullptr);
    bool fill(const psi::TDescriptorSlot &d) override;
    PageVerdict encode(psi::TDescriptorSlot &out) override;
    void pageShown() override;

    const mosaic::MosaicLayout &layoutModel() const { return m_layout; }
    bool hasCells() const { return m_hasCells; }
    MosaicCellGrid *grid() const { return m_grid; }
    // The marking of a click on cell `index` (Ctrl: the cell; Shift: the selection).
    void markByClick(int index, Qt::KeyboardModifiers modifiers);
    // Opens the cell dialog on cell `index` and applies its result; true on OK.
    bool editCell(int index);
    // The cell painted yellow after a refused layout; -1 for none.
    int badCell() const { return m_badCell; }

private:
    void rowsChanged(int item);
    void colsChanged(int item);
    void rebuildGrid();
    void refreshTexts();
    psi::TMosaicCell *cellAt(int index);

    QComboBox *m_entryPoint, *m_rows, *m_cols;
    MosaicCellGrid *m_grid;
    mosaic::MosaicLayout m_layout;
    StoredDescriptor<mosaic::MosaicLayout> m_stored;
    std::optional<mosaic::StoredMosaic> m_filledFrom; // an edit is written over it
    bool m_hasCells = false;
    int m_badCell = -1;
};

} // namespace psieditor
