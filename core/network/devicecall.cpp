/*
 * Repeats one library call for a worker until it succeeds, the user declines a retry, or the stop
 * flag is set.
 */
#include "core/network/devicecall.h"

#include "core/messages/mainmessages.h"
#include "core/network/netbridge.h"

int AskDevice(const StopFlag &stop, const QString &title, const QString &text, quint8 textFlag,
              quint8 buttons, quint8 dialogType)
{
    if (IsStopped(stop))
        return ResultNo;
    const int answer = ShowMainMessage(title, text, textFlag, buttons, dialogType);
    // The flag can be set while the box is open, so a Yes given after a stop still comes back as
    // No.
    return IsStopped(stop) ? int(ResultNo) : answer;
}

int CallDevice(const StopFlag &stop, const QString &op, const QByteArray &block,
               const QString &ip, void *buffer, qint32 *size, qint32 *port,
               const TDevicenode &node, const QString &message, quint8 buttons)
{
    const qint32 sizeIn = size ? *size : 0;
    for (;;) {
        // Checked on every pass, so a stop that follows a Yes prevents the repeat.
        if (IsStopped(stop))
            return 2;
        if (NetBridge::ParamOperation(op, block, ip, buffer, size, port))
            return 0;
        if (AskDevice(stop, node.Name.left(255), message, 0, buttons, 1) != ResultYes)
            return 2;
        if (size)
            *size = sizeIn;  // a retry sends what the first try sent
    }
}
