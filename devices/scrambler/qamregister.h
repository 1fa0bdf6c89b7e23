// Registers the QAM modulator window with the core's window table.
#pragma once

void RegisterQamWindows();
