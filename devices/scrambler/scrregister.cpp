/*
 * Binds two type keys to factories; the lambdas build nothing here, so a window is made when its
 * factory is called.
 */
#include "devices/scrambler/scrregister.h"

#include "core/windows/deviceopen.h"
#include "devices/scrambler/ipscrtexts.h"
#include "devices/scrambler/ipscrwindow.h"
#include "devices/scrambler/scrtexts.h"
#include "devices/scrambler/scrwindow.h"

void RegisterScramblerWindows()
{
    RegisterDeviceWindow(ScrTexts::TypeKey, [] { return new TFrmOldScr; });
    RegisterDeviceWindow(IPScrTexts::TypeKey, [] { return new TFrmIPSCR; });
}
