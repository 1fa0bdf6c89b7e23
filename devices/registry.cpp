#include "devices/registry.h"

// Each family adds its Register...Windows() call here when its windows land.
void RegisterAllDeviceWindows()
{
}
