#include "devices/mux/gridkeyfilter.h"

#include "core/devicewindowroutines.h"
#include "devices/mux/programpage.h"
#include "widgets/impstringgrid.h"

#include <QKeyEvent>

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

} // namespace mux
