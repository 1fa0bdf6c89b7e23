// The output group and the two CA channel pages of the scrambler window as
// model code: the exit checks of their edits, and the stores that Apply runs,
// which check a page against the record and write it only when every field
// passed (moving the CA descriptors of a changed EMM PID or CAS ID).
#pragma once

#include "devices/scrambler/scrblocks.h"
#include "psi/psirecords.h"

#include <QString>
#include <array>
#include <optional>

namespace scr {

// An edit's exit check: its range and both messages.
struct ExitCheck {
    qint64 min = 0;
    qint64 max = 0;
    QString rangeMessage;
    QString formatMessage;
};
enum class ExitField { Period, Bitrate, Port, ChannelID, EMMPID };
// `caption` is the label's caption ("ECMG Port", "EMM PID", ...).
ExitCheck ExitCheckFor(ExitField field, const QString &caption);
// The message of a refused text; nothing when it passes.
[[nodiscard]] std::optional<QString> CheckExit(const QString &text, const ExitCheck &check);

struct OutputInput {
    QString bitrate;      // Edit2
    QString period;       // Edit1
    int packetLength = 0; // ComboBox2 position
    int inputPort = 0;    // ComboBox1 position
};
enum class OutputEdit { None, Bitrate, Period };
struct StoreResult {
    bool ok = true;
    QString message;      // shown when not ok
    // Output group: the edit that gets its stored value back.
    OutputEdit restore = OutputEdit::None;
};
StoreResult StoreOutputParams(const OutputInput &in, TScrParam &param);

struct ChannelInput {
    std::array<quint8, 4> ecmgIP{};
    QString ecmgPort, channelID, emmgTCPPort, emmgUDPPort, emmPID, casID, subCasID;
    int emmgMode = 0;
};
enum class ChannelEdit { None, EMMPIDRestore, EMMGTCPPortClear, EMMPIDClear, ChannelIDClear };
struct ChannelStoreResult {
    bool ok = true;
    QString message;
    ChannelEdit edit = ChannelEdit::None;
};
// The CA descriptors a store moves along (programs null: no program table).
struct ScrCATables {
    psi::PMTArray *pmts = nullptr;
    psi::CATArray *cats = nullptr;
    const psi::SCRProgArray *programs = nullptr;
};
// Channel k (1 or 2); any other channel passes untouched.
ChannelStoreResult StoreChannelParams(int k, const ChannelInput &in, TScrParam &param, const ScrCATables &tables);

}  // namespace scr
