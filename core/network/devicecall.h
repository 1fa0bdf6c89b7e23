// A device call made by a worker that can be stopped. The stop flag is
// checked before every library call and every question; a question on a
// stopped operation is answered No.
#pragma once

#include "core/device/devicenode.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>

using StopFlag = std::shared_ptr<std::atomic<bool>>;
inline StopFlag MakeStopFlag() { return std::make_shared<std::atomic<bool>>(false); }
[[nodiscard]] inline bool IsStopped(const StopFlag &flag) { return flag && flag->load(); }

// As CallParamOperation (0 success, 2 given up), honouring the stop flag.
[[nodiscard]] int CallDevice(const StopFlag &stop, const QString &op, const QByteArray &block,
               const QString &ip, void *buffer, qint32 *size, qint32 *port,
               const TDevicenode &node, const QString &message, quint8 buttons = 1);
// A question asked by a worker: No (7) without asking once the flag is set.
int AskDevice(const StopFlag &stop, const QString &title, const QString &text, quint8 textFlag,
              quint8 buttons, quint8 dialogType);
