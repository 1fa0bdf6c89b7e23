// Backup files of every device type. Input: the type (one byte), the device
// record's bytes (fuzz::Node), then the file. The core's types go through
// LoadBackupFile and their writers; the multiplexing family's through their
// own readers and writers.
//
// Checks: a refused file leaves the caller's record and the node as they
// were; an accepted file is written back, and that file reads again to the
// same data (the family's data compared by what its writer makes of it).

#include "core/backup/backupfiles.h"
#include "core/backup/backupreaders.h"
#include "devices/mux/oldmuxbackup.h"
#include "devices/mux/oldmuxtables.h"
#include "devices/muxscr/ipencapply.h"
#include "devices/muxscr/ipencmuxbackup.h"
#include "devices/muxscr/muxscrbackup.h"
#include "fuzz/support/fuzzsupport.h"

#include <QFile>

using namespace fuzz;

namespace {

// Parsed sections without their CRCs: a rewrite computes them anew.
template <typename Array>
Array WithoutCrcs(Array sections)
{
    for (auto &s : sections)
        s.crc = {};
    return sections;
}

void CoreType(const TDevicenode &start, const QByteArray &file)
{
    const QString path = ScratchFile(QStringLiteral("in.bac"), file);
    TDevicenode node = start;
    LoadResult load;
    load.typeKey = QStringLiteral("untouched");
    load.bitRateBytes = "sentinel";
    const QByteArray before = Digest(load);
    if (!LoadBackupFile(path, node, load)) {
        Require(Digest(load) == before, "refused backup file changed the load result");
        Require(node == start, "refused backup file changed the device record");
        return;
    }
    const QString again = ScratchPath(QStringLiteral("again.bac"));
    Require(WriteCoreBackup(again, node, load), "accepted backup file does not write back");
    // The file name is part of the result; read the rewrite under the same name.
    Require(QFile::remove(path) && QFile::rename(again, path), "cannot move the rewritten file");
    TDevicenode reread = node;
    LoadResult second;
    Require(LoadBackupFile(path, reread, second), "rewritten backup file is refused");
    Require(Digest(second) == Digest(load) && WithoutCrcs(second.pmts) == WithoutCrcs(load.pmts)
                && WithoutCrcs(second.cats) == WithoutCrcs(load.cats),
            "rewritten backup file reads to other data");
    Require(reread == node, "rewritten backup file changes the device record");
}

// The family's readers fill `out` only on success; its writer stands for the
// data when two records are compared.
template <typename Data, typename Read, typename Write>
void FamilyType(const QByteArray &file, Read read, Write write)
{
    Data out = Data();
    const QByteArray before = write(out);
    if (!read(file, out)) {
        Require(write(out) == before, "refused backup file changed the window's data");
        return;
    }
    const QByteArray first = write(out);
    Require(!first.isNull(), "accepted backup file does not write back");
    Data second = Data();
    Require(read(first, second), "rewritten backup file is refused");
    Require(write(second) == first, "rewritten backup file reads to other data");
}

QByteArray Bytes(const BackupWriter &w) { return w.ok() ? w.bytes() : QByteArray(); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Init();
    Input in(data, size);
    const QString type = QLatin1String(DeviceTypes[in.byte() % DeviceTypeCount]);
    const TDevicenode node = Node(type, in);
    const QByteArray file = in.rest();
    if (type == QLatin1String("Mux")) {
        FamilyType<mux::OldMuxTables>(
            file,
            [&](const QByteArray &b, mux::OldMuxTables &t) {
                return mux::ReadMuxBackup(b, node, t).error == mux::MuxBackupError::None;
            },
            [&](mux::OldMuxTables &t) { return Bytes(mux::WriteMuxBackup(node, t)); });
    } else if (type == QLatin1String("MuxScr")) {
        FamilyType<muxscr::MuxScrBackupData>(
            file,
            [&](const QByteArray &b, muxscr::MuxScrBackupData &d) {
                return muxscr::ReadMuxScrBackup(b, node, d) == muxscr::MuxScrBackupError::None;
            },
            [&](const muxscr::MuxScrBackupData &d) { return Bytes(muxscr::WriteMuxScrBackup(node, d)); });
    } else if (type == QLatin1String("IPEncMux")) {
        FamilyType<ipencmux::IPEncMuxBackupData>(
            file,
            [&](const QByteArray &b, ipencmux::IPEncMuxBackupData &d) {
                return ipencmux::ReadIPEncMuxBackup(b, node, d) == muxscr::MuxScrBackupError::None;
            },
            [&](const ipencmux::IPEncMuxBackupData &d) { return Bytes(ipencmux::WriteIPEncMuxBackup(node, d)); });
    } else if (type == QLatin1String("IPEnc")) {
        FamilyType<ipenc::IPEncData>(
            file,
            [&](const QByteArray &b, ipenc::IPEncData &d) {
                quint16 capability = 0;
                return ipenc::ReadBackup(b, node, d, capability) == muxscr::MuxScrBackupError::None;
            },
            [&](ipenc::IPEncData &d) { return Bytes(ipenc::WriteBackup(node, d)); });
    } else {
        CoreType(node, file);
    }
    return 0;
}

// One file per type: the core's types written from the simulated device's
// load, the family's from small records of their own.
void FuzzSeeds(const SeedWriter &write)
{
    const auto seed = [&](const char *type, const QByteArray &nodeBytes, const QByteArray &file) {
        if (!file.isEmpty())
            write(char(TypeIndex(type)) + nodeBytes + file);
    };
    for (const char *type : {"Scr", "IPScr", "Qam", "Enc", "HDEnc", "HDEnc4", "MultiEnc", "Vek"}) {
        const std::optional<LoadResult> load = SimLoad(QLatin1String(type));
        if (!load)
            continue;
        const std::array<quint8, 6> cards = qstrcmp(type, "Vek") == 0 ? std::array<quint8, 6>{0x80, 0x81, 0x81, 0x81, 0x81, 0}
                                                                       : std::array<quint8, 6>{};
        const QByteArray nodeBytes = NodeBytes(6, qstrcmp(type, "MultiEnc") == 0 ? 10 : 0, cards);
        Input in(reinterpret_cast<const uint8_t *>(nodeBytes.constData()), std::size_t(nodeBytes.size()));
        const TDevicenode node = Node(QLatin1String(type), in);
        const QString path = ScratchPath(QStringLiteral("seed.bac"));
        if (WriteCoreBackup(path, node, *load))
            seed(type, nodeBytes, FileBytes(path));
    }
    const QByteArray nodeBytes = NodeBytes(6);
    Input in(reinterpret_cast<const uint8_t *>(nodeBytes.constData()), std::size_t(nodeBytes.size()));
    const TDevicenode base = Node(QStringLiteral("Mux"), in);
    const auto nodeOf = [&](const char *type) {
        TDevicenode n = base;
        n.TypeKey = QLatin1String(type);
        n.ModelName = n.TypeKey;
        return n;
    };
    mux::OldMuxTables tables;
    tables.reset();
    tables.param = QByteArray(16, '\0');
    seed("Mux", nodeBytes, Bytes(mux::WriteMuxBackup(nodeOf("Mux"), tables)));
    muxscr::MuxScrBackupData muxScr;
    muxScr.param = QByteArray(68, '\0');
    seed("MuxScr", nodeBytes, Bytes(muxscr::WriteMuxScrBackup(nodeOf("MuxScr"), muxScr)));
    ipencmux::IPEncMuxBackupData ipEncMux;
    ipEncMux.param = QByteArray(92, '\0');
    seed("IPEncMux", nodeBytes, Bytes(ipencmux::WriteIPEncMuxBackup(nodeOf("IPEncMux"), ipEncMux)));
    ipenc::IPEncData ipEnc;
    seed("IPEnc", nodeBytes, Bytes(ipenc::WriteBackup(nodeOf("IPEnc"), ipEnc)));
}
