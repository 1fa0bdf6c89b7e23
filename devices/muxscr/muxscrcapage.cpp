/*
 * Shows the access-criteria list in a grid under a panel with an AC index pick list and an ECM PID
 * edit for each of the two channels. showBlock fills the grid and keeps two baselines: the stored
 * bytes of each row, and the cells as the grid gave them back. Adding and deleting rows keep the
 * stored bytes in step with the grid, so that blockOf can write a checked list over the entries it
 * came from. The "OK" path runs checkList, then the pick lists, then the signal; the Apply path
 * runs readList against the block the window holds.
 */
#include "devices/muxscr/muxscrcapage.h"
#include "core/windows/typinglimit.h"

#include "core/messages/mainmessages.h"
#include "core/windows/formutils.h"
#include "devices/mux/muxwindowparts.h"
#include "devices/muxscr/muxscrparamstexts.h"
#include "devices/scrambler/scrtexts.h"
#include "widgets/impstringgrid.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace muxscr;

namespace {
namespace S = ScrTexts;
}

TMuxScrACPage::TMuxScrACPage(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *panel = new QWidget(this);
    auto *g = new QGridLayout(panel);
    m_program = new QLabel(panel);
    m_program->setObjectName(QStringLiteral("Panel21"));
    m_program->setFrameShape(QFrame::Panel);
    g->addWidget(new QLabel(S::ProgramName, panel), 0, 0);
    g->addWidget(m_program, 0, 1, 1, 3);
    m_ac1 = new QComboBox(panel);
    m_ac2 = new QComboBox(panel);
    m_ecm1 = new QLineEdit(panel);
    m_ecm2 = new QLineEdit(panel);
    for (QLineEdit *e : {m_ecm1, m_ecm2}) {
        // Four decimal digits reach 8191, the highest 13-bit PID, but also admit 8192 to 9999, so
        // the range still has to be checked where the value is read.
        LimitTyping(e, 4);
        KeyPressFilter::install(e, KeyFilterDecimal);
    }
    g->addWidget(new QLabel(S::Channel1ACIndex, panel), 1, 0);
    g->addWidget(m_ac1, 1, 1);
    g->addWidget(new QLabel(S::ECMPIDCaption, panel), 1, 2);
    g->addWidget(m_ecm1, 1, 3);
    g->addWidget(new QLabel(S::Channel2ACIndex, panel), 2, 0);
    g->addWidget(m_ac2, 2, 1);
    g->addWidget(new QLabel(S::ECMPIDCaption, panel), 2, 2);
    g->addWidget(m_ecm2, 2, 3);
    layout->addWidget(panel);

    m_grid = new TImpStringgrid(this);
    m_grid->setObjectName(MuxScrPageTexts::ACList);
    m_grid->SetColCount(3);
    // Row 0 holds the titles, so two rows give one empty data row.
    m_grid->SetRowCount(2);
    m_grid->Columns().Resize(3);
    const QStringList titles{S::Number, S::ACIndexTitle, S::ACDataTitle};
    for (int c = 0; c < 3; ++c) {
        m_grid->Columns()[c]->Title()->SetCaption(titles[c]);
        m_grid->Columns()[c]->Title()->SetAlignment(taCenter);
    }
    m_grid->SetColWidths(1, 80);
    m_grid->SetColWidths(2, 250);
    // The index takes at most its characters, the data hex digits, two per byte.
    SetColumnRule(*m_grid, 1, TextRule(TImpCellRule::kEveryKey, MuxScrACLimits.indexSize));
    SetColumnRule(*m_grid, 2, TextRule(KeyFilterHex, 2 * MuxScrACLimits.dataSize));
    layout->addWidget(m_grid, 1);
    auto *add = new QPushButton(S::Add, this);
    auto *remove = new QPushButton(S::Delete, this);
    m_ok = new QPushButton(S::OK, this);
    mux::AddButtonRow(layout, {add, remove, m_ok});
    connect(add, &QPushButton::clicked, this, &TMuxScrACPage::addRow);
    connect(remove, &QPushButton::clicked, this, &TMuxScrACPage::deleteRow);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        // The outer optional tells whether the check passed, the inner one whether there is a
        // list. A grid accepted without a list therefore still rebuilds the pick lists and emits a
        // signal, with no block in it.
        if (const auto list = checkList()) {
            setPickItems(*list);
            emit listAccepted(blockOf(*list));
        }
    });
}

QComboBox *TMuxScrACPage::acIndexList(int channel) const { return channel == 1 ? m_ac1 : m_ac2; }
QLineEdit *TMuxScrACPage::ecmPidEdit(int channel) const { return channel == 1 ? m_ecm1 : m_ecm2; }

void TMuxScrACPage::enableChannel(int channel, bool enabled)
{
    // acIndexList and ecmPidEdit take every number but 1 as channel 2, so without this test a
    // channel 0 would switch the controls of channel 2.
    if (channel != 1 && channel != 2)
        return;
    acIndexList(channel)->setEnabled(enabled);
    ecmPidEdit(channel)->setEnabled(enabled);
}

void TMuxScrACPage::showBlock(const std::optional<QByteArray> &block)
{
    m_frames.clear();
    // Entry i belongs to grid row i + 1. addRow and deleteRow must keep this order, as blockOf
    // pairs list and stored bytes by position alone.
    m_storedRows = MuxScrACEntryBytes(block);
    const ACArray list = block ? DecodeMuxScrACList(*block, int(block->size())) : ACArray{};
    // Qualified: an ACArray argument would find the stand-alone scrambler's
    // ACRowsOf by its namespace, which cuts the index to that device's length.
    SetGridCells(*m_grid, muxscr::ACRowsOf(list));
    // The snapshot is read back from the grid after it is filled, not taken from the list, so
    // readList later compares like with like when the window still holds this block.
    m_shownBlock = block;
    m_shownRows = GridCells(*m_grid);
    m_grid->SetCurrentCell(1, m_grid->RowCount() - 1);
}

void TMuxScrACPage::showList(const std::optional<ACArray> &list)
{
    // An empty list is shown as no block at all. For any other list the stored bytes of the rows
    // become this new encoding, and later edits are written over it.
    showBlock(list && !list->isEmpty() ? std::optional<QByteArray>(EncodeMuxScrACList(*list)) : std::nullopt);
}

std::optional<QByteArray> TMuxScrACPage::blockOf(const std::optional<ACArray> &list) const
{
    return EncodeMuxScrACListOver(list, m_storedRows);
}

void TMuxScrACPage::setPickItemsFromGrid(bool listHeld)
{
    QStringList items;
    // Without a held list the loop does not run, and the empty item list clears both boxes.
    for (int row = 1; listHeld && row < m_grid->RowCount(); ++row)
        items << m_grid->Cells(1, row);
    fillPickLists(items);
}

void TMuxScrACPage::setPickItems(const std::optional<ACArray> &list) { fillPickLists(scr::ACIndexItems(list)); }

void TMuxScrACPage::fillPickLists(const QStringList &items)
{
    for (QComboBox *box : {m_ac1, m_ac2}) {
        box->clear();
        box->addItems(items);
        // Qt selects the first item when items are added to an empty box. Without this the first
        // index would look chosen for the program.
        box->setCurrentIndex(-1);
    }
}

void TMuxScrACPage::frameCell(const scr::ACStore &refusal)
{
    ShowMainMessage(QString(), refusal.message, 0, 2, 0);
    // Only a refusal that asks for it empties the cell; otherwise the refused text stays in place
    // to be corrected.
    if (refusal.clearCell)
        m_grid->SetCells(refusal.col, refusal.row, QString());
    m_frames.frame(*m_grid, {refusal.col, refusal.row, refusal.frame});
}

std::optional<std::optional<ACArray>> TMuxScrACPage::checkList()
{
    // A false result leaves before the grid is read, and the frame of the last refusal stays as it
    // was.
    if (!FinishGridEdits(this)) return std::nullopt;
    m_frames.clear();
    const scr::ACStore store = CheckACRows(GridCells(*m_grid));
    if (!store.ok) {
        frameCell(store);
        return std::nullopt;
    }
    return store.list;
}

ACApply TMuxScrACPage::readList(const std::optional<QByteArray> &held)
{
    m_frames.clear();
    GridRows rows = GridCells(*m_grid);
    // The grid as it showed the held block (the cells keep what the grid
    // made of the texts); a held block the grid never showed, by its rows.
    const GridRows heldRows = held == m_shownBlock ? m_shownRows : ACRowsOfBlock(held);
    // ReadACGrid may change `rows`, so they go back into the grid below, even after a refused
    // cell. Rows over the limit are the exception: the grid then keeps its cells.
    ACApply a = ReadACGrid(rows, heldRows);
    if (!a.limitRefused)
        SetGridCells(*m_grid, rows);
    if (a.refusal)
        frameCell(*a.refusal);
    return a;
}

void TMuxScrACPage::addRow()
{
    if (!FinishGridEdits(this)) return;
    GridRows rows = GridCells(*m_grid);
    const scr::RowEdit r = scr::AddACRow(rows, m_grid->Row());
    if (!r.ok) {
        ShowMainMessage(QString(), r.message, 0, 2, 0);
        return;
    }
    SetGridCells(*m_grid, rows);
    // Rows past the stored ones (a Tab on the last cell appends one) are new.
    while (m_storedRows.size() < r.changedRow - 1)
        m_storedRows.append(QByteArray());
    // With one stored row and the new one at grid row 4, the loop pads the list to three entries
    // and the empty one goes in at index 3.
    m_storedRows.insert(r.changedRow - 1, QByteArray());
    m_grid->SetCurrentCell(1, r.currentRow);
}

void TMuxScrACPage::deleteRow()
{
    GridRows rows = GridCells(*m_grid);
    const scr::RowEdit r = scr::DeleteACRow(rows, m_grid->Row());
    // A row past the stored ones has nothing to remove. For the others, leaving the entry in would
    // write each later row over the bytes of its former neighbour.
    if (r.changedRow >= 1 && r.changedRow <= m_storedRows.size())
        m_storedRows.removeAt(r.changedRow - 1);
    SetGridCells(*m_grid, rows);
    if (r.currentRow > 0)
        m_grid->SetCurrentCell(1, r.currentRow);
}
