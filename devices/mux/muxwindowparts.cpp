/*
 * Builds and fills the controls of the multiplexer windows: the program sheet's panels, the header
 * labels, the grids, and the selections read from the input and output trees. A sheet is made in
 * steps that share one ProgramSheetControls: its panels must exist first, then the fill functions
 * create the fields, and only then can they be laid out, stacked and switched. Tree helpers work
 * by level, 0 being a top-level item, and take an item's tag and slot from its data roles. The
 * lookup grid checks correct the grid itself and report through message boxes.
 */
#include "devices/mux/muxwindowparts.h"
#include "core/windows/typinglimit.h"

#include "core/device/devicenode.h"
#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/network/netbridge.h"
#include "core/windows/devicewindowroutines.h"
#include "core/windows/formutils.h"
#include "core/windows/windowtexts.h"
#include "devices/mux/muxcommontexts.h"
#include "devices/mux/muxtexts.h"
#include "devices/mux/newmuxparams.h"
#include "devices/mux/programpage.h"
#include "psi/psimessages.h"
#include "widgets/impstringgrid.h"
#include "widgets/treeimages.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>
#include <QPalette>

#include <algorithm>

namespace mux {

namespace T = MuxCommonTexts;

// The length limit and the key filter restrict typing only in length and kind of character; the
// range of the number is left to whoever reads the field.
QLineEdit *MakeDigitEdit(QWidget *parent, int maxLength)
{
    auto *edit = new QLineEdit(parent);
    LimitTyping(edit, maxLength);
    KeyPressFilter::install(edit, KeyFilterDecimal);
    return edit;
}

TImpStringgrid *MakeProgramPidGrid(QWidget *parent)
{
    auto *grid = new TImpStringgrid(parent);
    grid->SetColCount(4);
    grid->SetFixedCols(0);
    grid->SetRowCount(2);
    // The column objects are sized apart from the column count and must exist before one is
    // indexed below.
    grid->Columns().Resize(4);
    grid->Columns()[2]->GetPickList();
    grid->SetAppendsRowOnTab(false);
    return grid;
}

int ProgramContentImage(ProgramContent content, int plain)
{
    // Plain leaves the switch for the caller's own image. There is no default label, so a compiler
    // can warn when a new kind of content is not handled.
    switch (content) {
    case ProgramContent::Video: return TreeImages::Video;
    case ProgramContent::H264: return TreeImages::H264;
    case ProgramContent::Audio: return TreeImages::Audio;
    case ProgramContent::Plain: break;
    }
    return plain;
}

void FillTsAndEmmPanels(ProgramSheetControls &s)
{
    namespace P = MuxProgramTexts;
    // A layout built on a panel installs itself there, so both panels must exist and have no
    // layout yet.
    auto *tsRow = new QHBoxLayout(s.tsPanel);
    s.tsLabel = new QLabel(P::TSIDLabel, s.tsPanel);
    // Five digits are needed for 65535, the greatest 16-bit TS ID, but they also let 99999
    // through.
    s.tsId = MakeDigitEdit(s.tsPanel, 5);
    tsRow->addWidget(s.tsLabel);
    tsRow->addWidget(s.tsId);

    auto *emmRow = new QHBoxLayout(s.emmPanel);
    s.emmInput = MakeDigitEdit(s.emmPanel, 4);
    // The input PID is shown for comparison only; the output PID beside it is the one to edit.
    s.emmInput->setReadOnly(true);
    s.emmOutput = MakeDigitEdit(s.emmPanel, 4);
    emmRow->addWidget(new QLabel(P::EMMPIDLabel, s.emmPanel));
    emmRow->addWidget(new QLabel(P::InputValueLabel, s.emmPanel));
    emmRow->addWidget(s.emmInput);
    emmRow->addWidget(new QLabel(P::OutputValueLabel, s.emmPanel));
    emmRow->addWidget(s.emmOutput);
}

void FillProgramPanelFields(ProgramSheetControls &s)
{
    s.serviceName = new QLineEdit(s.programPanel);
    LimitTyping(s.serviceName, 40);
    s.provider = new QLineEdit(s.programPanel);
    LimitTyping(s.provider, 40);
    s.inputPort = new QComboBox(s.programPanel);
    // Shows where the program comes from; the operator cannot choose another port here.
    s.inputPort->setEnabled(false);
    s.serviceType = new QComboBox(s.programPanel);
    s.serviceType->addItems(ServiceTypeItems());
}

void LayOutProgramPanelFields(QGridLayout *grid, const ProgramSheetControls &s, bool namesInFirstRow)
{
    namespace P = MuxProgramTexts;
    const std::pair<const QString &, QWidget *> fields[] = {{P::ServiceNameLabel, s.serviceName},
                                                            {P::ServiceProviderLabel, s.provider},
                                                            {P::InputPortLabel, s.inputPort},
                                                            {P::ServiceTypeLabel, s.serviceType}};
    for (int i = 0; i < 4; ++i) {
        // The four fields fill two rows of two label and field pairs, row by row or column by
        // column. The provider (i = 1) lands in row 0, column 2 with the names in the first row,
        // else in row 1, column 0.
        const int row = namesInFirstRow ? i / 2 : i % 2;
        const int col = 2 * (namesInFirstRow ? i % 2 : i / 2);
        grid->addWidget(new QLabel(fields[i].first, s.programPanel), row, col);
        grid->addWidget(fields[i].second, row, col + 1);
    }
}

void StackSheetPanels(QVBoxLayout *layout, const ProgramSheetControls &s, QLayout *buttons)
{
    layout->addWidget(s.tsPanel);
    layout->addWidget(s.emmPanel);
    // The stretch gives spare height to the program panel alone.
    layout->addWidget(s.programPanel, 1);
    layout->addLayout(buttons);
}

void AddButtonRow(QBoxLayout *layout, const std::vector<QPushButton *> &buttons)
{
    auto *row = new QHBoxLayout;
    // The stretch before the buttons pushes them to the right edge.
    row->addStretch(1);
    for (QPushButton *b : buttons)
        row->addWidget(b);
    layout->addLayout(row);
}

void ShowSheetPanel(const ProgramSheetControls &s, SheetPanel panel)
{
    const bool emm = panel == SheetPanel::Emm;
    // PIDs of the EMM entry shown before must not stay visible beside another kind of node.
    if (!emm) {
        s.emmInput->clear();
        s.emmOutput->clear();
    }
    s.tsPanel->setEnabled(panel == SheetPanel::TS);
    s.emmPanel->setEnabled(emm);
    // The edits are switched along with their panel, since in Qt a child disabled on its own stays
    // disabled when its parent is enabled.
    s.emmInput->setEnabled(emm);
    s.emmOutput->setEnabled(emm);
    s.programPanel->setEnabled(panel == SheetPanel::Program);
}

uint32_t ItemTag(const QTreeWidgetItem *item) { return item ? item->data(0, ProgramTreeRoles::TagRole).toUInt() : 0; }

// Only a null item gives -1; an item whose slot role was not set reads as 0.
int ItemSlot(const QTreeWidgetItem *item) { return item ? item->data(0, ProgramTreeRoles::SlotRole).toInt() : -1; }

int ItemLevel(const QTreeWidgetItem *item)
{
    // Counts the parents: a top-level item has level 0, and so does a null item.
    int level = 0;
    for (const QTreeWidgetItem *p = item ? item->parent() : nullptr; p; p = p->parent())
        ++level;
    return level;
}

QTreeWidgetItem *AncestorAt(QTreeWidgetItem *item, int level)
{
    // An item already at or above the level comes back itself, and null stays null. From level 3
    // to level 1 it climbs two parents.
    while (item && ItemLevel(item) > level)
        item = item->parent();
    return item;
}

QList<QTreeWidgetItem *> AddSourceNodes(QTreeWidget *inputTree, QTreeWidget *outputTree)
{
    const QList<QTreeWidgetItem *> inputs = inputTree->selectedItems();
    if (inputs.isEmpty()) {
        ShowMainMessage(QString(), T::SelectInputPortOrProg, 0, 2, 0);
        return {};
    }
    // With no output selected the first one becomes the target, so the caller finds a selection
    // unless the output tree is empty.
    if (outputTree->selectedItems().isEmpty() && outputTree->topLevelItemCount() > 0)
        outputTree->topLevelItem(0)->setSelected(true);
    return inputs;
}

std::vector<SelectedInputNode> SelectedInputNodes(const QList<QTreeWidgetItem *> &selected)
{
    std::vector<SelectedInputNode> nodes;
    for (QTreeWidgetItem *item : selected) {
        const int level = ItemLevel(item);
        // The level is that of the selected item, but the tag of anything deeper than level 1
        // comes from its level 1 ancestor. An item at level 3 thus gives level 3 with its
        // ancestor's tag.
        nodes.push_back({level, ItemTag(level <= 1 ? item : AncestorAt(item, 1))});
    }
    return nodes;
}

QPoint TreeMenuPosition(const QAbstractScrollArea *tree, const QPoint &click, const QPoint &offset)
{
    // The click counts from the viewport, not from the tree's outer frame, so the viewport has to
    // map it.
    return tree->viewport()->mapToGlobal(click) + offset;
}

void TellAddRefusals(const AssignReport &report, const std::function<const OutputTableImage &(int port)> &output,
                     const CaPidOwners &owners)
{
    // The reasons are independent, so one Add can bring several boxes. Entries refused for want of
    // room share one box per limit, however many there were.
    if (report.refusedFull > 0)
        ShowMainMessage(T::ProgramTitle, T::ExceedMaxItemLimit + QString::number(MaxPrograms), 0, 2, 0);
    if (report.refusedEmmFull > 0)
        ShowMainMessage(QString(), T::ExceedMaxItemLimit + QString::number(MaxOutputEmms), 0, 2, 0);
    if (report.refusedCat)
        ShowPsiMessage(psi::RefusalMessage({QStringLiteral("CAT"), std::nullopt, true}));
    // Each conflict gets its own box, judged against the table and the CA owners of its own port.
    for (const EmmConflict &c : report.emmConflicts)
        TellOutputPidClash(EmmAddRefusal(output(c.port), c.pid, owners.atPort(c.port)));
}

MuxHeaderLabels MakeMuxHeaderLabels(QWidget *parent)
{
    MuxHeaderLabels h;
    for (QLabel **label : {&h.name, &h.hardware, &h.software, &h.ip, &h.model, &h.status})
        *label = new QLabel(parent);
    // A label does not paint its background by default; without this the status colour set in
    // ShowMuxHeader would not show.
    h.status->setAutoFillBackground(true);
    return h;
}

void ShowMuxHeader(QWidget *window, const MuxHeaderLabels &labels, const TDevicenode &n, const QString &title)
{
    // The name label drops the first three characters of the node's name, and a name of three or
    // fewer leaves the title alone; the window caption keeps the whole name.
    labels.name->setText(title + n.Name.mid(3));
    labels.hardware->setText(n.HardwareVersion);
    labels.software->setText(n.SoftwareVersion);
    labels.ip->setText(n.IP);
    labels.model->setText(n.ModelName.left(15));
    QPalette pal = labels.status->palette();
    // Online is asked first: the alarm word of a device that is offline has no effect on the
    // status.
    if (n.Online) {
        labels.status->setText(n.AlarmWord ? T::Abnormal : T::Normal);
        pal.setColor(QPalette::Window, n.AlarmWord ? QColor(Qt::yellow) : QColor(0, 255, 0));
    } else {
        labels.status->setText(T::Stop);
        pal.setColor(QPalette::Window, Qt::red);
    }
    labels.status->setPalette(pal);
    window->setWindowTitle(n.Name + QLatin1Char(' ') + T::CaptionIP + n.IP);
}

bool PsiLoad::operator()(unsigned flag, bool &loaded, const QString &block, int size, PSITableRef array,
                         QByteArray &buffer, const std::function<void()> &clear) const
{
    // A table not asked for, or already loaded, counts as success and leaves array and buffer
    // alone.
    if (!(flags & flag) || loaded)
        return true;
    // Every read starts from a zeroed buffer of the block's full size, so no bytes of an earlier
    // load remain.
    buffer = QByteArray(size, '\0');
    // A refused read has told the operator (its question, or the parse's message).
    if (!this->read(table, block, port, node, array, buffer, emptyTable, {})) {
        // `loaded` stays false and the table is emptied, so the next call reads it again instead
        // of using half of it.
        clear();
        return false;
    }
    loaded = true;
    return true;
}

bool ParamOperationReady()
{
    // Asked before an operation that needs this library entry, so that a failure ends in a message
    // and not in a call that cannot be made.
    if (NetBridge::ResolveNetProc("ParamOperation"))
        return true;
    ShowMainMessage(QString(), DllText::CanNotLoadDLL, 0, 2, 2);
    return false;
}

TImpStringgrid *MakeFourColumnGrid(QWidget *parent, const QStringList &titles)
{
    auto *grid = new TImpStringgrid(parent);
    grid->SetColCount(4);
    grid->SetRowCount(2);
    grid->Columns().Resize(4);
    for (int c = 0; c < 4; ++c) {
        // `titles` must hold at least four texts, as they are indexed without a check.
        grid->Columns()[c]->Title()->SetCaption(titles[c]);
        grid->Columns()[c]->Title()->SetAlignment(taCenter);
        grid->Columns()[c]->SetAlignment(taCenter);
    }
    return grid;
}

namespace {

void CheckLutRowOwners(TImpStringgrid &grid, int row, const std::function<bool(const GridRows &rows)> &ownersAccept)
{
    // Without an owner check, or with a row outside 1 to RowCount() - 1, there is nothing to
    // judge.
    if (!ownersAccept || row < 1 || row >= grid.RowCount())
        return;
    const GridRows rows = GridCells(grid);
    const QStringList &left = rows[row];
    // A row whose three numbers cannot all be read is left as it is, so a half-typed row brings no
    // owner check.
    if (!ReadLutRowNumbers(left.value(1), left.value(2), left.value(3)))
        return;
    // The owners see the whole grid, since a row can clash with other rows; a refusal empties only
    // column 3 of the row just left.
    if (!ownersAccept(rows))
        grid.SetCells(3, row, QString());
}

} // namespace

bool CheckLutGridCells(TImpStringgrid &grid, const std::vector<LutEntry> &stored)
{
    GridRows rows = GridCells(grid);
    const QStringList messages = CheckLutCellMessages(rows, stored);
    if (messages.isEmpty())
        return true;
    // The corrected cells go into the grid before the boxes open, so the operator already sees
    // them while reading.
    SetGridCells(grid, rows);
    for (const QString &message : messages)
        ShowMainMessage(QString(), message, 0, 2, 0);
    return false;
}

void CheckLutGridLeave(TImpStringgrid &grid, int leftRow, const std::function<bool(const GridRows &rows)> &ownersAccept,
                       const std::vector<LutEntry> &stored)
{
    // A cell just put to "0" has had its message: the owners are the
    // Apply's to check, not a second box for the same move.
    if (CheckLutGridCells(grid, stored))
        CheckLutRowOwners(grid, leftRow, ownersAccept);
}


void FitLutGridColumns(TImpStringgrid &grid)
{
    const QFontMetrics titles = grid.horizontalHeader()->fontMetrics();
    const QFontMetrics cells = grid.fontMetrics();
    constexpr int Padding = 6;
    const int portName = cells.horizontalAdvance(NewMuxTexts::AsiPrefix + QStringLiteral("16"));
    int total = 0;
    // Bounded by both counts, since the column objects are sized apart from the grid's columns.
    for (int c = 0; c < grid.ColCount() && c < grid.Columns().Count(); ++c) {
        int width = titles.horizontalAdvance(grid.Columns()[c]->Title()->GetCaption()) + Padding;
        // Column 1 must also fit a port name with a two-digit number: a title 50 wide and a name
        // 60 wide give max(56, 66) = 66.
        if (c == 1)
            width = std::max(width, portName + Padding);
        grid.SetColWidths(c, width);
        // Sums the width the grid really took, which need not be the one asked for.
        total += grid.columnWidth(c);
    }
    grid.setMinimumWidth(total + 2 * grid.frameWidth());
}

QList<QTreeWidgetItem *> RemoveTargets(const QList<QTreeWidgetItem *> &selected)
{
    const auto levelOf = [](const QTreeWidgetItem *item) {
        int level = 0;
        for (const QTreeWidgetItem *p = item->parent(); p; p = p->parent())
            ++level;
        return level;
    };
    QList<QTreeWidgetItem *> targets;
    // Going backwards through the selection, and below through each item's contribution, gives the
    // reverse order: a top-level item with children A and B yields B, then A.
    for (auto it = selected.crbegin(); it != selected.crend(); ++it) {
        QList<QTreeWidgetItem *> contributed;
        if (!(*it)->parent()) {
            for (int c = 0; c < (*it)->childCount(); ++c)
                contributed << (*it)->child(c);
        } else {
            // A level 1 item stands for itself and a deeper one for its parent. The same target
            // can therefore appear twice, as when two children of one item are selected, and a
            // caller that deletes must allow for that.
            contributed << (levelOf(*it) == 1 ? *it : (*it)->parent());
        }
        for (auto c = contributed.crbegin(); c != contributed.crend(); ++c)
            if (levelOf(*c) == 1)
                targets << *c;
    }
    return targets;
}

} // namespace mux
