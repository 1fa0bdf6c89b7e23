// The multiplexer-scrambler's "AC Setting" page: the upper panel of the
// selected program's per-channel AC index and ECM PID, and the access-
// criteria grid with "Add", "Delete" and "OK". Thin: the rules live in
// muxscrca.h and muxscrscramble.h.
#pragma once

#include "devices/mux/gridcellframes.h"
#include "devices/muxscr/muxscrca.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TImpStringgrid;

class TMuxScrACPage : public QWidget {
    Q_OBJECT
public:
    explicit TMuxScrACPage(QWidget *parent = nullptr);

    // ShowACList: the grid from the block's entries, the current row the
    // last one. The page keeps each row's stored bytes, so that a list read
    // back from the grid is written over them (blockOf).
    void showBlock(const std::optional<QByteArray> &block);
    void showList(const std::optional<muxscr::ACArray> &list);
    // The block of a list read from the grid, each row's entry written over
    // the bytes it showed: what the operator did not edit stays as stored.
    std::optional<QByteArray> blockOf(const std::optional<muxscr::ACArray> &list) const;
    // Both AC index pick lists from the list's index texts.
    void setPickItems(const std::optional<muxscr::ACArray> &list);
    // Both AC index pick lists from the "AC Index" texts of the grid's data
    // rows as they stand, or emptied when the window holds no list.
    void setPickItemsFromGrid(bool listHeld);
    // CheckACList on the grid: the new list (nothing: no list) when every
    // row passed; after a refusal the cell is framed and nothing comes back.
    std::optional<std::optional<muxscr::ACArray>> checkList();
    // ReadACList, the Apply step; the grid is judged against `held`, the
    // block the window holds (not the one the grid was filled from).
    muxscr::ACApply readList(const std::optional<QByteArray> &held);

    // Upper panel, channel 1 or 2.
    QComboBox *acIndexList(int channel) const;
    QLineEdit *ecmPidEdit(int channel) const;
    QLabel *programLabel() const { return m_program; }
    void enableChannel(int channel, bool enabled);

    TImpStringgrid *grid() const { return m_grid; }
    QPushButton *okButton() const { return m_ok; }
    // The cell framed by the last refusal (none after a clean check).
    const mux::GridCellFrames &cellFrames() const { return m_frames; }

signals:
    // "OK" accepted a new list, given as its block (the pick lists are
    // already rebuilt).
    void listAccepted(const std::optional<QByteArray> &block);

private:
    void fillPickLists(const QStringList &items);
    void addRow();
    void deleteRow();
    void frameCell(const scr::ACStore &refusal);

    QLabel *m_program = nullptr;
    QComboBox *m_ac1 = nullptr, *m_ac2 = nullptr;
    QLineEdit *m_ecm1 = nullptr, *m_ecm2 = nullptr;
    TImpStringgrid *m_grid = nullptr;
    QPushButton *m_ok = nullptr;
    mux::GridCellFrames m_frames;
    std::optional<QByteArray> m_shownBlock;  // the block the grid was filled from
    GridRows m_shownRows;                    // the grid as that block filled it
    QList<QByteArray> m_storedRows;  // the stored entry of each data row (empty: added since)
};
