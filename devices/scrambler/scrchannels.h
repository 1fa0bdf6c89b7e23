// The output group and the two CA channel pages of the scrambler window as
// model code: the exit checks of their edits, and the stores that Apply runs,
// which check a page against the record and write it only when every field
// passed (moving the CA descriptors of a changed EMM PID or CAS ID).
#pragma once

#include "devices/scrambler/scrblocks.h"
#include "psi/psirecords.h"

#include <QList>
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
// A field refused at Apply: its message, and the field, which keeps its
// stored value (its edit shows that value again); the rest is stored.
template <typename Field>
struct FieldRefusal {
    QString message;
    Field field;
    friend bool operator==(const FieldRefusal &, const FieldRefusal &) = default;
};
struct StoreResult {
    bool ok = true;       // false: a field was refused and kept its stored value
    QString message;      // shown when not ok
    // Output group: the edit that gets its stored value back.
    OutputEdit restore = OutputEdit::None;
    QList<FieldRefusal<OutputEdit>> refused;  // every refused field, in order
};
// A value shown as loaded goes back as loaded, unchecked: the device holds
// it. An edited one is checked; a refused one keeps the stored value.
StoreResult StoreOutputParams(const OutputInput &in, TScrParam &param);

struct ChannelInput {
    std::array<quint8, 4> ecmgIP{};
    QString ecmgPort, channelID, emmgTCPPort, emmgUDPPort, emmPID, casID, subCasID;
    int emmgMode = 0;
};
enum class ChannelEdit { None, EMMPIDRestore, EMMGTCPPortClear, EMMPIDClear, ChannelIDClear };
enum class ChannelField { ECMGPort, ChannelID, EMMGTCPPort, EMMGUDPPort, EMMPID, CASID, SubCASID };
struct ChannelStoreResult {
    bool ok = true;       // false: a repeat between the channels, or a used channel's EMM PID past
                          // 8191; nothing is stored or sent
    QString message;
    ChannelEdit edit = ChannelEdit::None;
    // Fields refused on their own: each keeps its stored value and the rest
    // of the channel is stored.
    QList<FieldRefusal<ChannelField>> refused = {};
};
// The texts of a channel record's address, ports, channel ID and EMM PID
// (the scrambler's and the multiplexer-scrambler's records name them alike);
// the CAS IDs and the EMMG mode are the caller's.
template <typename Channel>
ChannelInput ShownChannelNumbers(const Channel &c)
{
    ChannelInput in;
    for (int i = 0; i < 4; ++i)
        in.ecmgIP[std::size_t(i)] = quint8(c.ECMGIP >> (8 * i));
    in.ecmgPort = QString::number(c.ECMGPort);
    in.channelID = QString::number(c.ECMChannelID);
    in.emmgTCPPort = QString::number(c.EMMGTCPPort);
    in.emmgUDPPort = QString::number(c.EMMGUDPPort);
    in.emmPID = QString::number(c.EMMPID);
    return in;
}
// The texts the channel pages show for the record's channel k.
ChannelInput ShownChannel(const TScrParam &param, int k);
// The CA descriptors a store moves along (programs null: no program table).
struct ScrCATables {
    psi::PMTArray *pmts = nullptr;
    psi::CATArray *cats = nullptr;
    const psi::SCRProgArray *programs = nullptr;
};
// Channel k (1 or 2); any other channel passes untouched.
ChannelStoreResult StoreChannelParams(int k, const ChannelInput &in, TScrParam &param, const ScrCATables &tables);

}  // namespace scr
