// "Config.ini". Input: the file.
//
// Checks: the settings read from any file are written back, and the written
// file reads to the same settings; writing them again changes no byte (the
// file's other lines are kept as they are).

#include "core/settings/settings.h"
#include "fuzz/support/fuzzsupport.h"

#include <QFile>
#include <QFileInfo>

using namespace fuzz;

namespace {

bool Same(const TSysInfo &a, const TSysInfo &b)
{
    return a.AutoRefresh == b.AutoRefresh && a.RefreshInterval == b.RefreshInterval && a.BroadcastIP == b.BroadcastIP
           && a.ListenIP == b.ListenIP && a.LogDir == b.LogDir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Init();
    Input in(data, size);
    const QString name = QStringLiteral("Config.ini");
    const QString path = ScratchFile(name, in.rest());
    const QString folder = QFileInfo(path).absolutePath();
    const QStringList local{QStringLiteral("10.0.0.5"), QStringLiteral("192.168.1.2")};
    const TSysInfo read = ReadConfigIni(name, folder, local);
    if (!WriteConfigIni(path, read.AutoRefresh, &read.RefreshInterval, read.BroadcastIP))
        return 0;
    const QByteArray once = FileBytes(path);
    const TSysInfo reread = ReadConfigIni(name, folder, local);
    Require(Same(read, reread), "written settings read back to other settings");
    Require(WriteConfigIni(path, reread.AutoRefresh, &reread.RefreshInterval, reread.BroadcastIP),
            "settings written once cannot be written again");
    Require(FileBytes(path) == once, "writing the same settings again changes the file");
    return 0;
}

void FuzzSeeds(const SeedWriter &write)
{
    const QString path = ScratchPath(QStringLiteral("seed.ini"));
    const qint32 interval = 15;
    QFile::remove(path);
    if (WriteConfigIni(path, true, &interval, QStringLiteral("10.0.0.1,192.168.1.255")))
        write(FileBytes(path));
    write(QByteArray("[Other]\r\nKey=1\r\n[Parameter]\r\nAutoRefresh=0\r\nRefreshInterval=$1F\r\nBroadcastIP=\"a b\",c\r\n"));
}
