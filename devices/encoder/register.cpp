#include "devices/encoder/register.h"

#include "core/deviceopen.h"
#include "devices/encoder/hdenc4window.h"
#include "devices/encoder/hdencwindow.h"
#include "devices/encoder/sdencoderwindow.h"

void RegisterEncoderWindows()
{
    RegisterDeviceWindow(QStringLiteral("Enc"), [] { return new TFrmEncoder; });
    RegisterDeviceWindow(QStringLiteral("HDEnc"), [] { return new TFrmHDEnc; });
    RegisterDeviceWindow(QStringLiteral("HDEnc4"), [] { return new TFrmHDEnc4; });
}
