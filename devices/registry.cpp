#include "devices/registry.h"

#include "devices/mux/register.h"

// Each family adds its Register...Windows() call here when its windows land.
void RegisterAllDeviceWindows()
{
    RegisterMuxWindows();
}
