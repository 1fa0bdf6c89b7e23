// Arguments and journal helpers that the send-sequence tests share.
#pragma once

#include "core/operations/operationargs.h"

#include "tests/core/support/devicejournal.h"

#include <QByteArray>
#include <QStringList>

namespace sendtest {

// The journal marks failed calls; expectations name "fail" on the failing line only.
inline QStringList MarkFailures(const QStringList &withResult)
{
    QStringList out;
    for (QString line : withResult) {
        if (line.endsWith(QLatin1String(" ok")))
            line.chop(3);
        out << line;
    }
    return out;
}

inline QByteArray Bytes(int n, char fill = 'x') { return QByteArray(n, fill); }

inline OperationArgs Args(const QString &operation, const TDevicenode &node)
{
    OperationArgs a;
    a.operation = operation;
    a.node = node;
    return a;
}

inline TDevicenode With(TDevicenode node, quint32 capability, const QString &software = QString(),
                 const QString &hardware = QString())
{
    node.Capability = capability;
    if (!software.isEmpty())
        node.SoftwareVersion = software;
    if (!hardware.isEmpty())
        node.HardwareVersion = hardware;
    return node;
}

// The blocks a multiplexer-scrambler window hands over.
inline OperationArgs MuxScrArgs(const QString &operation, quint32 capability, quint32 mask)
{
    OperationArgs a = Args(operation, With(SimNode("MuxScr"), capability));
    a.data[1] = Bytes(100);                          // output programs
    a.data[2] = Bytes(10);                           // output CAT
    a.data[3] = Bytes(30);                           // output PMT
    a.table[1] = Bytes(40);                          // output SDT
    a.table[2] = Bytes(50);                          // output NIT
    a.table[3] = QList<QByteArray>{Bytes(11), Bytes(21), Bytes(31)};  // input CATs
    a.table[4] = QList<QByteArray>{Bytes(12), Bytes(22), Bytes(32)};  // input PMTs
    a.table[7] = Bytes(60);                          // all inputs
    a.table[8] = Bytes(70);                          // other SDT
    a.table[9] = Bytes(2592);
    a.table[10] = Bytes(320);
    a.table[11] = Bytes(68);
    a.table[12] = Bytes(14);                         // two whole lookup entries
    a.table[13] = Bytes(280);
    a.changeMask = mask;
    return a;
}

}  // namespace sendtest
