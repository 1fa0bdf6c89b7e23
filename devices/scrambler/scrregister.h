// Registers the stand-alone scrambler's window with the core's window table.
#pragma once

void RegisterScramblerWindows();
