// Log records handed to the main window; they travel by value.
#pragma once

#include "core/device/devicenode.h"

#include <QString>
#include <array>

// An alarm entry.
struct TLogStruct {
    QString Time;
    QString Kind;
    QString DeviceName;
    QString SN;
    QString Code;
    QString Text;
    // Snapshot of the device when the entry was made: the record in the tree
    // may change or go before the row is written to a file.
    TDevicenode Device;
    bool HasDevice = false;
};

// Operation and management entries: bit i of PendingMask marks entry i.
struct TOperationLog {
    TDevicenode Device;
    bool HasDevice = false;
    quint64 PendingMask = 0;
    std::array<qint32, 64> Codes{};
    std::array<QString, 64> Texts{};
};

enum LogKind : quint8 { LogKindAlarm = 0, LogKindOperation = 1, LogKindManagement = 2 };
