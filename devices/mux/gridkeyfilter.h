#pragma once

// The key filter of the program pages' PID grids: typed characters follow
// the current cell's key mode (FilterKeyPress modes); control keys such as
// Return and Escape still reach the grid and its cell editor.

#include "core/formutils.h"

#include <QObject>

namespace mux {

class GridKeyFilter : public QObject {
public:
    explicit GridKeyFilter(QObject *target);
    int mode = KeyFilterDecimal;

    // The filter installed on `target`, or null.
    static GridKeyFilter *of(QObject *target);
    // The filter of `target`, installed when it has none.
    static GridKeyFilter *ensure(QObject *target);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace mux
