/*
 * Controls typing, editors and row deletion in the multiplexers' PID grids. GridKeyFilter and
 * GridEditorHook are event filters owned by the object they watch, so they live and die with it.
 * Ordinary keys are judged by the filter's current mode, while column rules set by
 * InstallLutCellEditors govern what the lookup grids' cell editors take. Row deletion works on a
 * copy of the cells and writes it back under the caller's updating flag.
 */
#include "devices/mux/gridkeyfilter.h"

#include "core/windows/devicewindowroutines.h"
#include "devices/mux/muxtexts.h"
#include "devices/mux/newmuxparams.h"
#include "devices/mux/programpage.h"
#include "widgets/impinplaceedit.h"
#include "widgets/impstringgrid.h"

#include <QChildEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpressionValidator>

#include <algorithm>

namespace mux {

GridKeyFilter::GridKeyFilter(QObject *target) : QObject(target) { target->installEventFilter(this); }

GridKeyFilter *GridKeyFilter::of(QObject *target)
{
    // Only direct children are searched, which is enough because the constructor makes the target
    // the filter's parent.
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
        // Returning true swallows the key. Codes below the space character pass in any mode:
        // Return, code 13, is under 32 and still reaches the editor.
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
    // True only when DeletePidRow has just switched pick on, since pick started as the column's
    // own state.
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
    // ChildPolished comes once the child is fully constructed; at ChildAdded the cast to QLineEdit
    // could still fail.
    if (event->type() == QEvent::ChildPolished)
        if (auto *edit = qobject_cast<QLineEdit *>(static_cast<QChildEvent *>(event)->child()))
            m_setUp(edit);
    return QObject::eventFilter(watched, event);
}

QFont FontFittingLines(QFont font, int lineHeight)
{
    // A font sized in points reports pixelSize -1, so the search starts from its line height. It
    // stops at 1 pixel even if the line still does not fit.
    int size = font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height();
    font.setPixelSize(std::max(size, 1));
    while (size > 1 && QFontMetrics(font).height() > lineHeight)
        font.setPixelSize(--size);
    return font;
}

void InstallLutCellEditors(TImpStringgrid &grid)
{
    // The pick list's lines keep their height; the port names are drawn in a
    // font that fits them, so that no line runs into the next.
    QObject::connect(&grid, &TImpStringgrid::OnPicklistDropdown, &grid, [](QWidget *editor, int, int, QStringList &) {
        auto *edit = qobject_cast<TImpGridInplaceEdit *>(editor);
        if (QListWidget *list = edit ? edit->PickListBox() : nullptr)
            list->setFont(FontFittingLines(list->font(), kPickListItemHeight));
    });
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
