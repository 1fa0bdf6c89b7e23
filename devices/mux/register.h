#pragma once

// Registers the multiplexer family's windows with the device window factory.
void RegisterMuxWindows();
