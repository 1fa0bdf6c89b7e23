#include "devices/mux/register.h"

#include "core/deviceopen.h"
#include "devices/mux/muxtexts.h"
#include "devices/mux/newmuxwindow.h"

void RegisterMuxWindows()
{
    RegisterDeviceWindow(NewMuxTexts::TypeKey, [] { return new TFrmNewMux; });
}
