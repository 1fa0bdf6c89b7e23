// Shared by the fuzz targets: reading an input piece by piece, a main window
// that answers every box without a person, scratch files for the readers
// that take a path, and the check that stops a run when a reader breaks the
// rule it promises (a refused input changes nothing; an accepted one
// rebuilds to bytes that read back to the same data).
#pragma once

#include "core/device/devicenode.h"
#include "core/operations/initialloads.h"
#include "core/messages/mainmessages.h"

#include <QByteArray>
#include <QString>

#include <optional>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <array>
#include <string>
#include <vector>

namespace fuzz {

// Consumes an input from the front; past the end every read gives zeros.
class Input {
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint16_t u16() { return uint16_t(byte() | byte() << 8); }
    QByteArray take(size_t n);
    QByteArray rest() { return take(m_size - m_pos); }
    size_t remaining() const { return m_size - m_pos; }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Answers OK boxes with OK and every question with No, so a retry prompt
// gives up at once.
class QuietSink : public MainWindowSink {
public:
    int showMessageBox(const TMessageBoxRequest &request) override;
    void showProgress(const TProgressReport &) override {}
    void refreshNode(TDevicenode *) override {}
    void addLogRecord(const LogRecordVariant &, quint8) override {}
    int boxes = 0;
};

// The offscreen application and the quiet sink, made once per process.
void Init();

// Stops the run: the reader broke its promise `rule`.
[[noreturn]] void Violated(const char *rule);
inline void Require(bool holds, const char *rule)
{
    if (!holds)
        Violated(rule);
}

// A file in the process's scratch folder holding `bytes`; its path.
QString ScratchFile(const QString &name, const QByteArray &bytes);
QString ScratchPath(const QString &name);
QByteArray FileBytes(const QString &path);

// The device types in the order the targets' selector bytes pick them.
inline constexpr const char *DeviceTypes[] = {"Mux",  "NewMux", "MuxScr",   "IPEncMux", "IPEnc", "Scr", "IPScr",
                                              "Qam",  "Enc",    "HDEnc",    "HDEnc4",   "MultiEnc", "Vek"};
inline constexpr int DeviceTypeCount = int(std::size(DeviceTypes));
// Version texts that gate firmware features.
inline constexpr const char *Versions[] = {"", "1.1.0", "1.2.0", "1.3.0", "2.0.0", "2.3.0", "3.2.0"};
inline constexpr int VersionCount = int(std::size(Versions));

// A device record of `typeKey`, shaped by the next bytes of `in` (version,
// capability word, card types): five bytes then six card bytes.
TDevicenode Node(const QString &typeKey, Input &in);

// Seeds: every target writes small valid inputs with the project's own
// writers (the replay driver's --write-seeds runs it).
using SeedWriter = std::function<void(const QByteArray &input)>;
// A writer that hands each distinct input to `write` once.
SeedWriter DistinctSeeds(SeedWriter write);
// The node bytes that Node() reads back as `version` with capability `capability`.
QByteArray NodeBytes(int version, quint32 capability = 0, const std::array<quint8, 6> &cards = {});
int TypeIndex(const char *typeKey);

// The simulated head end (the stand-in library beside the program) as a
// source of realistic seeds: the load of `typeKey`'s default device, and
// with `answers` the library's answers to it in the format of
// fakenet/fakenetdll.cpp. Nothing when the stand-in cannot be loaded.
std::optional<LoadResult> SimLoad(const QString &typeKey, QByteArray *answers = nullptr);
// The simulated device of `typeKey` as a search finds it.
std::optional<TDevicenode> SimDevice(const QString &typeKey);
// A control command to the simulated head end; its reply, nothing when it failed.
std::optional<QByteArray> SimControl(const char *json);
// The file in which the simulated head end keeps the blocks of the device `sn`.
QString SimStateFile(const QString &sn);
// One block of the simulated device of `typeKey` (at most `capacity` bytes).
QByteArray SimBlock(const QString &typeKey, const char *block, int capacity, qint32 index = 0);

// The backup file of the core's types, written from a load result by the
// writer the type's window uses.
bool WriteCoreBackup(const QString &path, const TDevicenode &node, const LoadResult &load);

// Everything a load result holds, as bytes, so two results compare.
QByteArray Digest(const LoadResult &load);

// For a target's LLVMFuzzerInitialize: adds each "-name=value" flag whose
// name the command line does not give, so that a run without options runs
// as the target needs and one with options runs as asked.
void DefaultFuzzerFlags(int *argc, char ***argv, const std::vector<std::string> &flags);

} // namespace fuzz

// Defined by each target next to its input format.
void FuzzSeeds(const fuzz::SeedWriter &write);
