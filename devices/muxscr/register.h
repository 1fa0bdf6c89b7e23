#pragma once

// Registers the multiplexer-scrambler's window with the device window factory.
void RegisterMuxScrWindows();
