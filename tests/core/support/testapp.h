// The one QApplication of the core test program. Suites that need widgets or
// an event loop call EnsureTestApp(); it is created once and never destroyed.
#pragma once

#include <QApplication>

void EnsureTestApp();
