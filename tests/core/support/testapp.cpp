/*
 * Creates the QApplication on the first call, on the offscreen platform unless QT_QPA_PLATFORM is
 * set.
 */
#include "testapp.h"

void EnsureTestApp()
{
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // These are static because QApplication keeps referring to argc and argv.
    static int argc = 1;
    static char name[] = "core_tests";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
}
