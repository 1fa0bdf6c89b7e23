#pragma once

// Pieces both multiplexer windows build and show alike.

#include "core/operations/psitransfer.h"
#include "devices/mux/newmuxparams.h"
#include "devices/mux/outputassignment.h"

#include <QList>
#include <QPoint>
#include <QVariant>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QAbstractScrollArea;
class QBoxLayout;
class QComboBox;
class QGridLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class QWidget;
class TImpStringgrid;
struct TDevicenode;

namespace mux {

// Roles of the program tree items: the node tag, and the slot a program node shows.
struct ProgramTreeRoles {
    static constexpr int TagRole = Qt::UserRole + 1;
    static constexpr int SlotRole = Qt::UserRole + 2;
};

// Program tree items: their tag and slot (0 and -1 for no item), their depth
// below the top level, and their ancestor at a depth.
uint32_t ItemTag(const QTreeWidgetItem *item);
int ItemSlot(const QTreeWidgetItem *item);
int ItemLevel(const QTreeWidgetItem *item);
QTreeWidgetItem *AncestorAt(QTreeWidgetItem *item, int level);

struct MuxHeaderLabels {
    QLabel *name = nullptr;
    QLabel *hardware = nullptr;
    QLabel *software = nullptr;
    QLabel *ip = nullptr;
    QLabel *model = nullptr;
    QLabel *status = nullptr;
};

// The controls of a "Program Infomation" sheet: TS ID, EMM and program panels
// and the PID grid (the old multiplexer's page has no buttons of its own here).
struct ProgramSheetControls {
    QWidget *tsPanel = nullptr;
    QLabel *tsLabel = nullptr;
    QLineEdit *tsId = nullptr;
    QWidget *emmPanel = nullptr;
    QLineEdit *emmInput = nullptr;
    QLineEdit *emmOutput = nullptr;
    QWidget *programPanel = nullptr;
    QLineEdit *serviceName = nullptr;
    QLineEdit *provider = nullptr;
    QComboBox *inputPort = nullptr;
    QComboBox *serviceType = nullptr;
    TImpStringgrid *pidGrid = nullptr;
    QPushButton *deletePid = nullptr;
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
};

// An edit that takes decimal digits only, at most `maxLength` of them.
QLineEdit *MakeDigitEdit(QWidget *parent, int maxLength);
// The program page's PID grid: four columns, none fixed, a pick list on the
// input value column. Its rows are the program's PIDs, so Tab on its last
// cell does not append a row: a row from nowhere has no PID for OK to read.
TImpStringgrid *MakeProgramPidGrid(QWidget *parent);
// Fills the sheet's TS and EMM panels (made by the window): "TS ID" with its
// 5-digit edit; "EMM PID" with the read-only input value and the output value.
void FillTsAndEmmPanels(ProgramSheetControls &sheet);
// Makes the program panel's fields (the panel made by the window): the
// service and provider names of at most 40 characters, the input port list
// (read only) and the service type list. The window lays them out.
void FillProgramPanelFields(ProgramSheetControls &sheet);
// Lays the four fields out with their labels in two rows of two: the
// service and provider names side by side on the first row when
// `namesInFirstRow`, otherwise one under the other in the first column.
void LayOutProgramPanelFields(QGridLayout *grid, const ProgramSheetControls &sheet, bool namesInFirstRow);
// The TS, EMM and program panels one under the other (the program panel
// takes the room left) and the sheet's buttons below them.
void StackSheetPanels(QVBoxLayout *layout, const ProgramSheetControls &sheet, QLayout *buttons);
// A row of buttons at its right end, added below what `layout` holds.
void AddButtonRow(QBoxLayout *layout, const std::vector<QPushButton *> &buttons);
// Turns on the panel a program page edits and the others off (the EMM value
// edits with their panel); the EMM values are emptied unless their panel is on.
enum class SheetPanel { TS, Emm, Program };
void ShowSheetPanel(const ProgramSheetControls &sheet, SheetPanel panel);

// The tree image of a program's content (`plain` for neither video nor audio).
int ProgramContentImage(ProgramContent content, int plain);

// The six header labels, the status word on its own background.
MuxHeaderLabels MakeMuxHeaderLabels(QWidget *parent);
// Fills the header labels from the node, colours the status word and sets
// the window caption; `title` goes before the node's name.
void ShowMuxHeader(QWidget *window, const MuxHeaderLabels &labels, const TDevicenode &n, const QString &title);

// One table of an on-demand load of a port: read unless not asked for or
// loaded already; a failed read clears the table.
struct PsiLoad {
    bool (*read)(const QByteArray *, const QString &, int, const TDevicenode &, PSITableRef, QByteArray &,
                 const QByteArray *, const StopFlag &);
    const QByteArray *table;
    const QByteArray *emptyTable;
    int port;
    const TDevicenode &node;
    unsigned flags;

    [[nodiscard]] bool operator()(unsigned flag, bool &loaded, const QString &block, int size, PSITableRef array, QByteArray &buffer,
                    const std::function<void()> &clear) const;
};

// True when the network library offers "ParamOperation"; otherwise says
// "Can Not LoadDLL!".
[[nodiscard]] bool ParamOperationReady();
// A grid of two rows and four centred columns under `titles`.
TImpStringgrid *MakeFourColumnGrid(QWidget *parent, const QStringList &titles);
// Widens each column of a lookup grid to its title (and the "InputPort"
// column to the longest port name) and asks for the width that shows every
// column, so that no title is cut at the smallest main window.
void FitLutGridColumns(TImpStringgrid &grid);
// The lookup grid's check of the operator's move to another cell: every PID
// cell above 8191 or not a number becomes "0", each told by its own message.
// A window filling the grid with stored values does not call it. True when
// every cell passed.
// Values above 8191 that `stored` holds stay (CheckLutCellMessages).
bool CheckLutGridCells(TImpStringgrid &grid, const std::vector<LutEntry> &stored = {});
// The same, then, when no cell was put to "0", the owner check of grid row
// `leftRow` the operator left: a row whose cells all read and that
// `ownersAccept` (given the grid's rows) refuses has been told; its "Output
// PID" cell is emptied for another value, so neither "Add" nor an Apply
// takes the refused one.
void CheckLutGridLeave(TImpStringgrid &grid, int leftRow, const std::function<bool(const GridRows &rows)> &ownersAccept,
                       const std::vector<LutEntry> &stored = {});

// The input nodes "Add" takes: none (after "SelectInputPortOrProg") when no
// input node is selected; the output tree's first node is selected when no
// output node is.
QList<QTreeWidgetItem *> AddSourceNodes(QTreeWidget *inputTree, QTreeWidget *outputTree);
// The selected input tree nodes as "Add" reads them: each node's level and
// the tag of the node itself (levels 0 and 1) or of its level-1 ancestor.
std::vector<SelectedInputNode> SelectedInputNodes(const QList<QTreeWidgetItem *> &selected);
// Where a program tree's popup opens: the click moved by the window's
// offset for that tree. The click is taken in the tree's own coordinates:
// the trees stand elsewhere in this window's layout than the offsets were
// measured for, and read as a point of the whole window the menu would open
// away from the tree.
inline constexpr QPoint NewMuxInputMenuOffset{25, 100};
inline constexpr QPoint OutputMenuOffset{25, 275};
inline constexpr QPoint OldMuxInputMenuOffset{15, 25};
QPoint TreeMenuPosition(const QAbstractScrollArea *tree, const QPoint &click, const QPoint &offset);

// The messages of an "Add" that found the output (80 programs), its EMM
// list (50 entries) or its CAT full, and of the EMM PIDs it left out as
// taken, named with the owner each met (`output`: a port's table after the
// Add; `owners`: those the Add judged by).
void TellAddRefusals(const AssignReport &report, const std::function<const OutputTableImage &(int port)> &output,
                     const CaPidOwners &owners);

// The output tree nodes "Remove" works on, in the order it takes them: for
// each selected node from the last to the first, a root gives its children,
// a level-1 node itself and a deeper node its parent, each group from the
// last to the first. Only level-1 nodes are kept, so a line under a
// program's "PID List:" removes nothing.
QList<QTreeWidgetItem *> RemoveTargets(const QList<QTreeWidgetItem *> &selected);

} // namespace mux
