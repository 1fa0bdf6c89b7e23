// What the read-back of a page's controls gives the window: the messages to
// show, the controls to set back from the stored record, and the new record,
// built on a copy and committed only when every check passed.
#pragma once

#include <QList>
#include <QStringList>

template <typename Field, typename Value>
struct CheckOutcome {
    bool ok = false;
    QStringList messages;         // information boxes, in order
    QList<Field> restore;         // controls set back from the stored record
    Value value;                  // the record to commit when ok
};
