// What the multiplexer step sequences drive: the main window's side (the
// answers to the step's questions) and one window type as a sequence sees it.
#pragma once

#include "core/messages/mainmessages.h"
#include "tests/devices/support/retrysink.h"
#include "tests/devices/muxtestsupport.h"
#include "tests/devices/support/muxsteporacle.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <optional>
#include <random>
#include <vector>

namespace muxsteps {

// One window type as a sequence sees it.
struct Driver {
    virtual ~Driver() = default;
    virtual TDevicenode node() const = 0;
    virtual void open() = 0;
    virtual bool opened() const = 0;
    virtual void close() = 0;
    virtual void reload() = 0;
    virtual bool running() const = 0;
    virtual int outputs() const = 0;
    virtual void add(std::mt19937 &rng) = 0;
    virtual void remove(std::mt19937 &rng) = 0;
    virtual void lookupRow(std::mt19937 &rng) = 0;
    virtual void bitrate(std::mt19937 &rng) = 0;
    // Switches the NIT or the SDT of a port off or on.
    virtual void toggleTable(std::mt19937 &rng) = 0;
    // Disables a stream on a program page, confirms the page once more and
    // applies: what the device then carries of that stream, where it must
    // stay disabled and out of its PMT; nothing when a step refused.
    virtual QStringList disableStream(std::mt19937 &) { return {}; }
    // The loader's blocks a read-back can be cut at: the input block (no
    // output block read after it) and the bitrate block (the lookup table
    // after it unread).
    virtual QStringList readBackCuts() const = 0;
    virtual const char *lutBlockName() const = 0;
    virtual const char *sdtBlockName() const = 0;
    // A backup of what the device holds (the window reloaded first); false
    // when the window refused to save it.
    virtual bool keepsBackups() const { return false; }
    // The programs of input `input` added to the output.
    virtual void addInput(int) {}
    virtual bool saveBackup(const QString &) { return false; }
    // The window opened afresh from the backup at `path`.
    virtual bool openBackup(const QString &) { return false; }
    // The window's input `input` holding `pids` as its EMM PIDs, added onto
    // output `port` with "Add"; false when the window has no such input.
    virtual bool addEmms(int port, int input, const std::vector<uint16_t> &pids) = 0;
    int disabledStreams = 0; // streams disabled and checked on the device
    QStringList disabledOnDevice(int number, int inputPid)
    {
        const auto block = muxdecode::DecodeBlock(deviceBlock(0), layout());
        if (!block)
            return {QStringLiteral("port 1 block does not read")};
        return DisabledOnDevice(*block, muxdecode::DecodePmts(devicePmt(0)), number, inputPid, disabledStreams);
    }
    // An Apply; `which` picks one of the window's sends.
    virtual bool apply(int which) = 0;
    // A parse of one input port; `parsedInput` names it.
    virtual void parse(std::mt19937 &rng) = 0;
    int parsedInput = -1;
    // The oracle's views.
    virtual QByteArray deviceParam() const = 0;
    virtual QByteArray deviceLut() const = 0;
    virtual QByteArray deviceBlock(int port) const = 0;
    virtual uint8_t enables(const QByteArray &param, int port) const = 0;
    // The device's parameter block, and `param` with the enables of `port`
    // set to `enables` (empty when it holds no such port).
    virtual const char *paramBlockName() const = 0;
    virtual QByteArray withEnables(QByteArray param, int port, uint8_t enables) const = 0;
    virtual QStringList decodeInto(Owners &o, int port) const = 0;
    // The owners of a port as the window shows it: its table, the lookup
    // grid and the table switches of the sheet, beside the lookup rows and
    // tables the device holds (sent until the parameters turn them off).
    virtual void windowOwners(Owners &o, int port) const = 0;
    // The window's table of a port as a block would carry it.
    virtual muxdecode::Block windowTable(int port) const = 0;
    // The output port the device's lookup entries name for `port`; -1 on a
    // device with one output (every entry is its).
    virtual int lutOutputPort(int port) const { return port; }
    // The lookup grids as the window shows them.
    virtual QList<GridRows> lutGrids() const = 0;
    virtual QByteArray devicePmt(int port) const = 0;
    virtual QByteArray deviceSdt(int port) const = 0;
    virtual QByteArray deviceCat(int port) const = 0;
    // What a receiver of each port finds amiss in the device's tables
    // (muxdecode::ReceiverFaults; the SDT where the port sends it).
    QStringList receiverFaults()
    {
        QStringList faults;
        const QByteArray param = deviceParam();
        for (int p = 0; p < outputs(); ++p) {
            const auto block = muxdecode::DecodeBlock(deviceBlock(p), layout());
            if (!block)
                continue; // told by the owner check
            for (const QString &f : muxdecode::ReceiverFaults(*block, devicePmt(p), deviceSdt(p), deviceCat(p),
                                                              enables(param, p) & 0x08))
                faults << QStringLiteral("port %1 receiver: %2").arg(p + 1).arg(f);
        }
        return faults;
    }
    virtual const muxdecode::Layout &layout() const = 0;
    // The program numbers of the PMTs the window holds of a port; nothing
    // when it has not read them.
    virtual std::optional<std::vector<int>> windowPmts(int port) const = 0;
    // (b): the window's blocks held as the device's; `clean`: no edit pending.
    virtual QStringList windowAgrees(bool clean) const = 0;
};

} // namespace muxsteps
