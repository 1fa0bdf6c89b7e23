/*
 * Writes and reads the backup file of the IP encoder-multiplexer and moves its contents between
 * the window's data and a plain backup structure. Saving goes from BackupDataOf through the writer
 * to the file; loading goes from the reader through TakeBackupData into the window. The start of
 * the file and the program tables are left to the muxscr functions, and only the parameter,
 * encoder and TS-over-IP blocks between them are handled here, in the same order both ways.
 */
#include "devices/muxscr/ipencmuxbackup.h"

#include "core/messages/mainmessages.h"
#include "devices/mux/outputpidcheck.h"
#include "devices/muxscr/ipencmuxdata.h"
#include "devices/muxscr/ipencmuxtexts.h"
#include "devices/muxscr/muxscrca.h"
#include "devices/muxscr/muxscrencmod.h"
#include "devices/muxscr/muxscrparamstexts.h"

#include <memory>

namespace ipencmux {

namespace {

namespace T = IPEncMuxTexts;
using muxscr::MuxScrBackupError;

// Shared by writer and reader, which must agree on the number of input ports for a file to read
// back.
constexpr muxscr::TablesLayout TablesLayout{InputPorts, false, 10.0, 10.0};

}  // namespace

BackupWriter WriteIPEncMuxBackup(const TDevicenode &node, const IPEncMuxBackupData &d,
                                 const muxscr::BackupProgress &progress)
{
    BackupWriter w;
    muxscr::WriteBackupStart(w, node);
    muxscr::WriteSizedBlock(w, d.param, ParamSize);
    muxscr::WriteSizedBlock(w, d.encoder, muxscr::EncoderBlockSize);
    // The node's capability decides, not whether ipParam is held, because the reader expects the
    // block whenever the file's word names the board.
    if (HasTsOverIp(node.Capability))
        muxscr::WriteSizedBlock(w, d.ipParam.value_or(QByteArray()), tsip::BlockSize);
    muxscr::WriteFamilyTables(w, d, TablesLayout, progress);
    return w;
}

MuxScrBackupError ReadIPEncMuxBackup(const QByteArray &bytes, const TDevicenode &node, IPEncMuxBackupData &result,
                                     const muxscr::BackupProgress &progress)
{
    BackupReader reader(bytes);
    BackupItems in{reader};
    quint16 word = 0;
    if (const MuxScrBackupError e = muxscr::ReadBackupStart(in, node, word); e != MuxScrBackupError::None)
        return e;

    // Filled apart and moved into `result` only at the end, so an error on the way leaves the
    // caller's data alone.
    auto d = std::make_unique<IPEncMuxBackupData>();
    d->capability = word;
    muxscr::ReportBackupProgress(progress, T::LoadingMuxParam, 0.1);
    d->param = in.fixed(ParamSize);
    d->encoder = in.fixed(muxscr::EncoderBlockSize);
    if (HasTsOverIp(word))
        d->ipParam = in.fixed(tsip::BlockSize);
    if (const MuxScrBackupError e = muxscr::ReadFamilyTables(in, *d, TablesLayout, progress);
        e != MuxScrBackupError::None)
        return e;
    result = std::move(*d);
    return MuxScrBackupError::None;
}

bool SaveIPEncMuxBackupFile(const QString &path, const TDevicenode &node, const IPEncMuxBackupData &data)
{
    // Output tables that do not build stop the save before anything is written.
    if (!muxscr::OutputTablesBuild(data.output, node))
        return false;
    const BackupWriter w = WriteIPEncMuxBackup(
        node, data, [&](const QString &status, double fraction) { ReportProgress(status, node.Name, fraction); });
    return SaveBackupBytes(path, node, w, MuxScrPageTexts::ErrorInSavingParam);
}

bool LoadIPEncMuxBackupFile(const QString &path, TDevicenode &node, IPEncMuxBackupData &out)
{
    const std::optional<QByteArray> bytes = muxscr::ReadFamilyBackupBytes(path, node);
    if (!bytes)
        return false;
    const auto error = ReadIPEncMuxBackup(
        *bytes, node, out, [&](const QString &status, double fraction) { ReportProgress(status, node.Name, fraction); });
    return muxscr::FinishBackupRead(error, node, out.capability);
}

IPEncMuxBackupData BackupDataOf(IPEncMuxData &data, quint16 capability)
{
    IPEncMuxBackupData out;
    out.capability = capability;
    out.param = EncodeIPEncMuxParam(data.param);
    // A missing encoder block becomes an empty one here, while ipParam stays optional and so keeps
    // the difference between missing and empty.
    out.encoder = data.mux.encParam.value_or(QByteArray());
    out.ipParam = data.ipParam;
    muxscr::CollectFamilyTables(data.mux, out, InputPorts);
    return out;
}

void TakeBackupData(IPEncMuxData &data, const IPEncMuxBackupData &f)
{
    // Clears what came from the device before the file's contents go in. The PID clashes come
    // last, since they are taken from the output table that TakeFamilyTables fills.
    data.reset();
    data.param = DecodeIPEncMuxParam(f.param);
    data.ipParam = f.ipParam;
    data.mux.encParam = f.encoder;
    muxscr::TakeFamilyTables(data.mux, f, InputPorts);
    // The file's table is applied as the device's: its clashes are named, not refused.
    data.mux.tables->storedClashes[0] = mux::TakeStoredPidClashes(data.mux.output(), HeldOwners(data));
}

}  // namespace ipencmux
