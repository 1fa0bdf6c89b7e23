// Registers the window class of every device type that has its own window;
// the other types keep the generic block window.
#pragma once

void RegisterAllDeviceWindows();
