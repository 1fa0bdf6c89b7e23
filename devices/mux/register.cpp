/*
 * Binds two device type keys to factories, each of which creates a new parentless window when
 * called.
 */
#include "devices/mux/register.h"

#include "core/windows/deviceopen.h"
#include "devices/mux/muxtexts.h"
#include "devices/mux/newmuxwindow.h"
#include "devices/mux/oldmuxwindow.h"

void RegisterMuxWindows()
{
    RegisterDeviceWindow(NewMuxTexts::TypeKey, [] { return new TFrmNewMux; });
    RegisterDeviceWindow(QStringLiteral("Mux"), [] { return new TFrmMux; });
}
