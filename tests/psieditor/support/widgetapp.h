#pragma once

// The widget application the psieditor GoogleTest programs need for their
// pages; false when a core-only application was made first.

#include <QApplication>

namespace psieditortest {

inline bool EnsureWidgetApp()
{
    static int argc = 1;
    static char name[] = "psieditor_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

} // namespace psieditortest
