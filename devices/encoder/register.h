// Registers the encoder family's device windows with the core's window table.
#pragma once

void RegisterEncoderWindows();
