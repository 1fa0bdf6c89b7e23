// Shared by the multiplexer-scrambler window tests: the stand-in's default
// "MuxScr" device and its window opened on the blocks of the real loader.
#pragma once

#include "core/operations/initialloads.h"
#include "devices/muxscr/muxscrwindow.h"
#include "tests/devices/muxtestsupport.h"

#include <memory>

// The stand-in's default multiplexer-scrambler with the given capability
// word and software.
inline TDevicenode SimMuxScrNode(uint32_t capability, const QString &version = QStringLiteral("3.2.0"))
{
    TDevicenode node;
    node.TypeKey = QStringLiteral("MuxScr");
    node.IP = QStringLiteral("192.168.10.21");
    node.Name = QStringLiteral("MuxScr-SIM");
    node.ModelName = QStringLiteral("SIM-MUXSCR");
    node.HardwareVersion = QStringLiteral("1.2.0");
    node.SoftwareVersion = version;
    node.Capability = capability;
    node.Online = 1;
    return node;
}

// Loads the device's blocks as the application does and opens its window;
// null when the load failed.
inline std::unique_ptr<TFrmMuxSCR> OpenSimMuxScr(TDevicenode &node)
{
    return OpenOnSimLoad<TFrmMuxSCR>(node, LoadMuxScrParams);
}
