// Update and PSI files: the library reads and transfers the file; we pass
// its path, the device's serial number, the file size and a type code.
// Runs on the operation's worker thread, never on the GUI thread.
#pragma once

#include "core/network/devicecall.h"
#include "core/operations/operationargs.h"
#include "core/operations/operationtexts.h"

// The library's code for a device type key; 0 for a key it does not know.
qint32 DeviceTypeCode(const QString &typeKey);

// One transfer. A missing file shows "CannotOpenFile" (titled with the path)
// and makes no call; a refused transfer asks under `kind` and Yes sends again;
// No reports "UnFinish" with an empty device name.
[[nodiscard]] bool SendDeviceFile(const QString &libraryOp, const QString &kind, const QString &path,
                    const TDevicenode &node, qint32 fileSize, const StopFlag &stop);

// Operation work for "Update" and "SendPSI": args.filePath (or Data1 as a
// zero-terminated text) and the file size cell in Data2.
[[nodiscard]] bool RunFileSend(const OperationArgs &args, OperationResult &result, const StopFlag &stop);
