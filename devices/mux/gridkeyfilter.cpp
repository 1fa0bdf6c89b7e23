#include "devices/mux/gridkeyfilter.h"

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

} // namespace mux
