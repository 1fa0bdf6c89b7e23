// The initial parameter loads: one loader per device type that reads the
// type's parameter blocks from the device before its window opens. Each load
// fills its own LoadResult, which the window takes over; nothing is left in
// process-wide buffers, so loads of different devices never meet.
#pragma once

#include "core/device/blocksizes.h"
#include "core/device/devicenode.h"
#include "core/messages/sharedtexts.h"
#include "core/network/devicecall.h"
#include "core/operations/operationtexts.h"
#include "psi/psirecords.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace psi {
struct TPSIDocument;
}

// What one load hands to the window it opens: the blocks in the positions
// the windows know them by (slot[1]..slot[7], length[1]..length[3], ...).
// nullopt stands for a block the device did not have.
struct LoadResult {
    QString typeKey;
    std::array<std::optional<QByteArray>, 8> slot{};  // LoadSlot1..7; [0] unused
    std::array<std::optional<qint32>, 4> length{};    // LoadLength1..3; [0] unused
    // Bytes the device returned for each slot (clamped to the block's size);
    // a block is always its whole buffer, zero beyond this length.
    std::array<qint32, 8> slotLength{};
    // Slots the load read, an empty one included: a load cut short leaves
    // the slots it never reached unread, which is not "the device has none".
    std::array<bool, 8> slotRead{};
    QByteArray bitRateBytes;                          // LoadBytes1
    QByteArray pmtBytes;                              // LoadBytes2 (scramblers)
    QByteArray catBytes;                              // LoadBytes3 (scramblers)
    QList<quint32> portBitRates;
    QList<quint32> progBitRates;
    std::array<quint32, 8> scrTSBitRates{};
    qint32 bitRateWordCount = 0;
    std::array<std::optional<QByteArray>, 6> chassis{};  // [0] main, [1]..[5] slots
    // A four-output new multiplexer: the output program blocks of outputs 3
    // and 4 (received bytes only). Without them an Apply would send those
    // outputs empty and clear their programs on the device.
    QList<QByteArray> extraOutputTS;
    std::optional<qint32> indexCell;                     // scramblers: the sub-type
    std::optional<qint32> progHeadResult;                // scramblers: -1 = no program table
    psi::PMTArray pmts;                                  // scramblers: LoadSlot4
    psi::CATArray cats;                                  // scramblers: LoadSlot5
    bool hasPMTs = false;
    bool hasCATs = false;
    // Modulator opened from a backup file: the file's sections (also in
    // bitRateBytes, LoadBytes1) as a parsed document; null when it had none.
    std::shared_ptr<psi::TPSIDocument> psiDocument;
    // Opened from a backup file instead of the device.
    bool openFromBackup = false;
    QString backupFileName;
    int backupOpenMode = 0;
};

using TypeLoader = bool (*)(const TDevicenode &, LoadResult &, const StopFlag &);

[[nodiscard]] bool LoadQamParams(const TDevicenode &node, LoadResult &out, const StopFlag &stop);
[[nodiscard]] bool LoadMuxParams(const TDevicenode &node, LoadResult &out, const StopFlag &stop);
[[nodiscard]] bool LoadNewMuxParams(const TDevicenode &node, LoadResult &out, const StopFlag &stop);
[[nodiscard]] bool LoadIPEncParams(const TDevicenode &node, LoadResult &out, const StopFlag &stop);
[[nodiscard]] bool LoadIPEncMuxParams(const TDevicenode &node, LoadResult &out, const StopFlag &stop);
[[nodiscard]] bool LoadMuxScrParams(const TDevicenode &node, LoadResult &out, const StopFlag &stop);
[[nodiscard]] bool LoadScrParams(const TDevicenode &node, LoadResult &out, const StopFlag &stop);
[[nodiscard]] bool LoadIPScrParams(const TDevicenode &node, LoadResult &out, const StopFlag &stop);
[[nodiscard]] bool LoadEncParams(const TDevicenode &node, LoadResult &out, const StopFlag &stop);
[[nodiscard]] bool LoadHDEncParams(const TDevicenode &node, LoadResult &out, const StopFlag &stop);
[[nodiscard]] bool LoadHDEnc4Params(const TDevicenode &node, LoadResult &out, const StopFlag &stop);
[[nodiscard]] bool LoadMultiEncParams(const TDevicenode &node, LoadResult &out, const StopFlag &stop);
[[nodiscard]] bool LoadVekParams(const TDevicenode &node, LoadResult &out, const StopFlag &stop);

// The loader of a type key, or null for a key without one.
TypeLoader LoaderForType(const QString &typeKey);

// Runs the type's loader into a fresh result; nullopt when the load failed
// or the key has no loader (`hadLoader` tells the two apart).
[[nodiscard]] std::optional<LoadResult> LoadDeviceParams(const TDevicenode &node, const StopFlag &stop,
                                           bool *hadLoader = nullptr);

// Software and hardware versions compare as text, byte by byte.
int CompareVersion(const QString &version, const QString &literal);

// Bitrate decoding. `received` is the length the device reported; the
// decoding never reads past the buffer nor past what was received.
struct BitRates {
    QList<quint32> ports;
    QList<quint32> programs;
};
// Port words (32-bit) first, then 32-bit program words.
BitRates DecodeBitRates(const QByteArray &buffer, qint32 received, int portWords);
// Scrambler form: 8 transport-stream values then program values, each a
// 16-bit value in a 4-byte word. `announced` is the program count the block
// announces (may exceed what the buffer holds).
struct ScrBitRates {
    std::array<quint32, 8> ts{};
    QList<quint32> programs;
    int announced = 0;
};
ScrBitRates DecodeScrBitRates(const QByteArray &buffer, qint32 received);
