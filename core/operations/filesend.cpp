/*
 * Sends an update or PSI file to a device by giving the network library the file's path rather
 * than its contents. RunFileSend takes the path and size out of the operation's arguments and
 * picks the operation name and the question's title. SendDeviceFile then repeats the library call
 * until it succeeds, the user declines another try, the file is gone or the stop flag is set.
 */
#include "core/operations/filesend.h"

#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/network/netbridge.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

using namespace FileSendTexts;

qint32 DeviceTypeCode(const QString &typeKey)
{
    static const QHash<QString, qint32> codes = {
        {QStringLiteral("Mux"), 1},       {QStringLiteral("Scr"), 2},
        {QStringLiteral("Qam"), 3},       {QStringLiteral("Enc"), 4},
        {QStringLiteral("MuxScr"), 5},    {QStringLiteral("QPSKMod"), 6},
        {QStringLiteral("IPEnc"), 7},     {QStringLiteral("HDEnc"), 8},
        {QStringLiteral("NewMux"), 9},    {QStringLiteral("IPEncMux"), 10},
        {QStringLiteral("HDEnc4"), 11},   {QStringLiteral("MultiEnc"), 12},
        {QStringLiteral("Vek"), 13},      {QStringLiteral("IPScr"), 14},
    };
    return codes.value(typeKey, 0);
}

bool SendDeviceFile(const QString &libraryOp, const QString &kind, const QString &path,
                    const TDevicenode &node, qint32 fileSize, const StopFlag &stop)
{
    for (;;) {
        if (IsStopped(stop))
            return false;
        // The file may have gone since the command measured it. The display
        // the command started is ended as for a refused transfer, so it does
        // not stay on the status line.
        if (!QFileInfo(path).isFile()) {
            ShowMainMessage(path.left(255), CannotOpenFile, 0, 2, 3);
            ReportProgress(StatusText::UnFinish, QString(), 1.0);
            return false;
        }
        // The serial is passed as a bare pointer, so it carries its own terminating zero. It is
        // rebuilt with the size and type code on each pass: the call gets their addresses, and a
        // retry has to start from the original values.
        QByteArray serial = node.SN.toLatin1();
        serial.append('\0');
        qint32 size = fileSize;
        qint32 typeCode = DeviceTypeCode(node.TypeKey);
        if (NetBridge::ParamOperation(libraryOp, QFile::encodeName(path), node.IP, serial.data(),
                                      &size, &typeCode))
            return true;
        const QString text = libraryOp == Update ? CanNotUpdate : CanNotSendPSI;
        if (AskDevice(stop, kind.left(255), text, 0, 1, 1) != ResultYes) {
            ReportProgress(StatusText::UnFinish, QString(), 1.0);
            return false;
        }
    }
}

bool RunFileSend(const OperationArgs &args, OperationResult &result, const StopFlag &stop)
{
    result.operation = args.operation;
    QString path = args.filePath;
    // A path given directly wins over the data block. The block is cut at its first zero byte, so
    // "a.bin" followed by padding zeros gives "a.bin"; without a zero the whole block is the path.
    if (path.isEmpty()) {
        if (const QByteArray *data = OpBlock(args.data[1])) {
            const qsizetype end = data->indexOf('\0');
            path = QFile::decodeName(end < 0 ? *data : data->left(end));
        }
    }
    const qint32 size = OpCell(args.data[2]).value_or(qint32(QFileInfo(path).size()));
    const bool update = args.operation == Update;
    const QString kind = update ? args.node.Name : SendPSI;
    const bool ok = SendDeviceFile(update ? Update : SendPSI, kind, path, args.node, size, stop);
    // Both flags follow the same outcome, so a missing file, a declined retry and a stop look
    // alike to whoever reads the result.
    result.failed = !ok;
    result.givenUp = !ok;
    return ok;
}
