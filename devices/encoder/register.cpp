/*
 * Enters five encoder device names in the core's window table, each with a factory that makes a
 * new window of the matching class on every call, so the registration itself holds no window
 * object.
 */
#include "devices/encoder/register.h"

#include "core/windows/deviceopen.h"
#include "devices/encoder/hdenc4window.h"
#include "devices/encoder/hdencwindow.h"
#include "devices/encoder/multiencwindow.h"
#include "devices/encoder/sdencoderwindow.h"
#include "devices/encoder/vekwindow.h"

void RegisterEncoderWindows()
{
    RegisterDeviceWindow(QStringLiteral("Enc"), [] { return new TFrmEncoder; });
    RegisterDeviceWindow(QStringLiteral("HDEnc"), [] { return new TFrmHDEnc; });
    RegisterDeviceWindow(QStringLiteral("HDEnc4"), [] { return new TFrmHDEnc4; });
    RegisterDeviceWindow(QStringLiteral("MultiEnc"), [] { return new TFrmMultiEnc; });
    RegisterDeviceWindow(QStringLiteral("Vek"), [] { return new TFrmVek; });
}
