#include "devices/mux/gridkeyfilter.h"

#include "core/windows/devicewindowroutines.h"
#include "devices/mux/muxtexts.h"
#include "devices/mux/newmuxparams.h"
#include "devices/mux/programpage.h"
#include "widgets/impstringgrid.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace mux {

GridKeyFilter::GridKeyFilter(QObject *target) : QObject(target) { target->installEventFilter(this); }

GridKeyFilter *GridKeyFilter::of(QObject *target)
{
    for (QObject *child : target->children())
        if (auto *filter = dynamic_cast<GridKeyFilter *>(child))
            return filter;
    return nullptr;
}

GridKeyFilter *GridKeyFilter::ensure(QObject *target)
{
    GridKeyFilter *filter = of(target);
    return filter ? filter : new GridKeyFilter(target);
}

bool GridKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const std::optional<char16_t> code = FilteredKeyCode(*static_cast<QKeyEvent *>(event));
        if (code && *code >= u' ' && !KeyPassesFilter(*code, mode))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

bool DeleteCurrentPidRow(TImpStringgrid &grid, bool &updating)
{
    GridRows rows = GridCells(grid);
    TImpColumn *inputColumn = grid.Columns()[2];
    bool pick = inputColumn->ButtonStyle() == cbsPicklist;
    QStringList pickList = inputColumn->PickLines();
    if (!DeletePidRow(rows, grid.Row(), pick, pickList))
        return false;
    if (pick && inputColumn->ButtonStyle() != cbsPicklist) {
        inputColumn->GetPickList() = pickList;
        inputColumn->SetButtonStyle(cbsPicklist);
    }
    updating = true;
    SetGridCells(grid, rows);
    updating = false;
    return true;
}

GridEditorHook::GridEditorHook(TImpStringgrid *grid, std::function<void(QLineEdit *)> setUp)
    : QObject(grid), m_setUp(std::move(setUp))
{
    grid->viewport()->installEventFilter(this);
}

bool GridEditorHook::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ChildPolished)
        if (auto *edit = qobject_cast<QLineEdit *>(static_cast<QChildEvent *>(event)->child()))
            m_setUp(edit);
    return QObject::eventFilter(watched, event);
}

void InstallLutCellEditors(TImpStringgrid &grid)
{
    TImpCellRule port;
    port.keyMode = KeyFilterNone;
    SetColumnRule(grid, 1, port);
    // The "9999" mask only: a PID above 8191 is committed as typed, and the
    // check made when another cell is selected tells it and puts "0" there.
    TImpCellRule pid = DigitsRule(KeyFilterDecimal, 4, 0, MaxLutPid, QString(), NewMuxTexts::ExceedValueRange8191);
    pid.hasRange = false;
    SetColumnRule(grid, 2, pid);
    SetColumnRule(grid, 3, pid);
}

} // namespace mux
