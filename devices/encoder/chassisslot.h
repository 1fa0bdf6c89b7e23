// What the slot records of both chassis share: the system fields of a
// channel (bitrate, IDs, PIDs, output mode, names), the number checks of a
// slot page in their order, and the read-back frame that builds a slot's
// new record on a copy.
#pragma once

#include "devices/encoder/chassisblocks.h"
#include "devices/encoder/sdencoderchannel.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace chassis {

// The range-checked system fields, in the order of the checks; each
// chassis numbers its further fields from SystemFieldCount on.
enum SystemField : int { SystemBitrate, ServiceID, TSID, PMTPID, PCRPID, VideoPID, AudioPID, SystemFieldCount };

// The system fields of a slot's channel record, as both chassis store them.
struct TSystemChannel {
    quint32 SystemBitrate = 0;
    quint16 PMTPID = 0;
    quint16 PCRPID = 0;
    quint16 VideoPID = 0;
    quint16 AudioPID = 0;
    quint16 OutputMode = 0;       // list index
    quint16 TSID = 0;
    quint16 ServiceID = 0;
    sdenc::NameBytes ServiceName{};
    sdenc::NameBytes ProviderName{};
};

// A channel group's system controls: number texts by field, names and the
// output mode position (-1: none).
struct SystemInput {
    QStringList numbers;
    QString serviceName, providerName;
    int outputMode = -1;
};

// The numbered fields of a slot page, checked in rule order, channel A
// before channel B; messages "Slot n " + caption + range or format text.
struct NumberRule {
    int field;                    // index into the channel's number texts
    QString caption;
    qint64 min, max;
};
using ChannelNumbers = std::array<QStringList, 2>;  // texts of A and B by field
struct SlotNumbersCheck {
    bool ok = false;
    QString message;
    int field = -1;               // the failed field and channel (0 A, 1 B)
    int channel = -1;
    std::array<QList<qint64>, 2> values;  // by field, when ok
};
SlotNumbersCheck CheckSlotNumbers(int slot, const QList<NumberRule> &rules, const ChannelNumbers &texts);
// The "Audio Bitrate" list shows the stored number as its item's text; a
// number that no item shows leaves the list without a selection, and the
// stored number goes back.
quint16 AudioBitrateWord(const QString &itemText, quint16 stored);

template <typename Param>
struct SlotCheck {
    bool ok = false;
    QString message;
    int field = -1;               // a field to set back, or -1
    int channel = -1;
    Param value;
};

// ReadSlot: the number checks, then `store` (next record, values of A and
// B by field, message) fills the copy; it returns false after a message.
template <typename Param, typename Input, typename Store>
SlotCheck<Param> CheckSlotWith(const Param &stored, const std::array<Input, 2> &in, int slot,
                               const QList<NumberRule> &rules, Store &&store)
{
    SlotCheck<Param> r;
    const SlotNumbersCheck numbers = CheckSlotNumbers(slot, rules, {in[0].numbers, in[1].numbers});
    if (!numbers.ok) {
        r.message = numbers.message;
        r.field = numbers.field;
        r.channel = numbers.channel;
        return r;
    }
    Param next = stored;
    if (!store(next, numbers.values, r.message))
        return r;
    r.value = next;
    r.ok = true;
    return r;
}

// A system field as its edit shows it; empty for another field.
QString SystemFieldText(const TSystemChannel &c, int field);

// Stores the checked system numbers, the output mode and both names
// (trimmed, zero-filled to 40 bytes; a name as loaded stays as it was).
// False, with `message`, for a name with a character that has no 8-bit code.
[[nodiscard]] bool StoreSystemFields(TSystemChannel &c, const QList<qint64> &n, const SystemInput &in, int slot,
                                     QString &message);

// The rules of the system fields with the chassis's system bitrate range.
QList<NumberRule> SystemRules(qint64 systemBitrateMin);

}  // namespace chassis
