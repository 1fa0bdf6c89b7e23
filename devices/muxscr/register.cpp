/*
 * Hands the window factory a creator for each of three device type keys, every call of which makes
 * a new window, and then registers the family's parameter pages.
 */
#include "devices/muxscr/register.h"

#include "core/windows/deviceopen.h"
#include "devices/muxscr/ipencmuxwindow.h"
#include "devices/muxscr/ipencwindow.h"
#include "devices/muxscr/muxscrparamspages.h"
#include "devices/muxscr/muxscrtexts.h"
#include "devices/muxscr/muxscrwindow.h"

void RegisterMuxScrWindows()
{
    RegisterDeviceWindow(MuxScrTexts::TypeKey, [] { return new TFrmMuxSCR; });
    RegisterDeviceWindow(QStringLiteral("IPEncMux"), [] { return new TFrmIPEncMux; });
    RegisterDeviceWindow(QStringLiteral("IPEnc"), [] { return new TFrmIPEnc; });
    RegisterMuxScrPages();
}
