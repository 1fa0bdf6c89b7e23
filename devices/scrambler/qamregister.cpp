/*
 * The core gets a factory for "Qam"; each call builds a new window.
 */
#include "devices/scrambler/qamregister.h"

#include "core/windows/deviceopen.h"
#include "devices/scrambler/qamwindow.h"

void RegisterQamWindows()
{
    RegisterDeviceWindow(QStringLiteral("Qam"), [] { return new TFrmQAMMod; });
}
