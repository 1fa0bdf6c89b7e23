#include "devices/registry.h"

#include "devices/encoder/register.h"
#include "devices/mux/register.h"
#include "devices/muxscr/register.h"
#include "devices/scrambler/qamregister.h"
#include "devices/scrambler/scrregister.h"

// Each family adds its Register...Windows() call here when its windows land.
void RegisterAllDeviceWindows()
{
    RegisterMuxWindows();
    RegisterEncoderWindows();
    RegisterScramblerWindows();
    RegisterQamWindows();
    RegisterMuxScrWindows();
}
