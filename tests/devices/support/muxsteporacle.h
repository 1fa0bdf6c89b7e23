// The step sequences' oracle on the multiplexers: the owners of every
// output PID, counted from the stand-in's blocks as decoded here
// (muxblockdecode.h) or from the tables and grids as a window shows them.
#pragma once

#include "devices/mux/programtables.h"
#include "devices/mux/newmuxparams.h"
#include "devices/mux/newmuxtables.h"
#include "tests/devices/support/muxblockdecode.h"
#include "tests/devices/support/windowtestsupport.h"

#include <QStringList>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <vector>

namespace muxsteps {

using namespace mux;

// ---- the oracle: the stand-in's blocks, decoded and counted here ----

// One owner name per claim: tables, a PMT, an input PID of an input port
// (streams, PCRs and lookup rows alike), an EMM entry.
using Owners = std::map<int, std::set<QString>>;

inline void ClaimTables(Owners &o, uint8_t enables)
{
    o[0].insert(QStringLiteral("PAT"));
    o[1].insert(QStringLiteral("CAT"));
    if (enables & 0x04)
        o[16].insert(QStringLiteral("NIT"));
    if (enables & 0x08)
        o[17].insert(QStringLiteral("SDT"));
}

inline QString InputOwner(int port, int pid) { return QStringLiteral("in %1:%2").arg(port).arg(pid & 0x1FFF); }

inline void ClaimLookup(Owners &o, const QByteArray &lut, int outputPort)
{
    for (qsizetype at = 0; at + 6 <= lut.size(); at += 6) {
        const auto u16 = [&](qsizetype i) { return int(uint8_t(lut[i])) | int(uint8_t(lut[i + 1])) << 8; };
        if (outputPort >= 0 && uint8_t(lut[at + 1]) != outputPort)
            continue;
        const int out = u16(at + 4);
        if ((out & 0x1FFF) == 0x1FFF)
            continue;
        // A stored PID past 13 bits goes out on its low bits as an owner of its own.
        o[out & 0x1FFF].insert(InputOwner(uint8_t(lut[at]), u16(at + 2)) + (out > 0x1FFF ? QStringLiteral("*") : QString()));
    }
}

inline void ClaimTable(Owners &o, const muxdecode::Block &t)
{
    for (std::size_t s = 0; s < t.programs.size(); ++s) {
        const muxdecode::Program &p = t.programs[s];
        if (p.pmtPid > 0)
            o[p.pmtPid & 0x1FFF].insert(QStringLiteral("pmt %1").arg(p.outputNumber));
        const int pcr = p.inputPcr & 0x1FFF;
        if (pcr > 0 && pcr < 0x1FFF)
            o[p.outputPcr & 0x1FFF].insert(InputOwner(p.inputPort, pcr));
        for (const muxdecode::Pid &e : p.pids)
            o[e.outputPid & 0x1FFF].insert(InputOwner(p.inputPort, e.inputPid));
    }
    for (const muxdecode::Emm &e : t.emms)
        if ((e.outputPid & 0x1FFF) != 0x1FFF)
            o[e.outputPid & 0x1FFF].insert(QStringLiteral("emm %1:%2").arg(e.inputPort).arg(e.inputPid & 0x1FFF));
    o.erase(0x1FFF);
}

// The lookup rows as a grid shows them ("ASI n" is input n - 1).
inline void ClaimGrid(Owners &o, const GridRows &rows)
{
    for (const QStringList &row : rows) {
        bool portOk = false, inOk = false, outOk = false;
        const int port = row.value(1).mid(4).toInt(&portOk) - 1;
        const int in = row.value(2).toInt(&inOk);
        const int out = row.value(3).toInt(&outOk);
        if (portOk && inOk && outOk && (out & 0x1FFF) != 0x1FFF)
            o[out & 0x1FFF].insert(InputOwner(port, in) + (out > 0x1FFF ? QStringLiteral("*") : QString()));
    }
}

// The PIDs held by more than one owner, with their owners.
inline std::map<int, std::set<QString>> Clashes(const Owners &o)
{
    std::map<int, std::set<QString>> c;
    for (const auto &[pid, owners] : o)
        if (owners.size() > 1)
            c[pid] = owners;
    return c;
}

// The clashes of `o` (the window's owners with its sheet's tables) and of
// `o` with the tables `enables` sends in their place: a send without the
// parameters leaves the device sending its own.
inline std::map<int, std::set<QString>> ClashesEitherTables(const Owners &o, uint8_t enables)
{
    Owners held = o;
    for (const auto &[pid, table] : {std::pair{16, QStringLiteral("NIT")}, std::pair{17, QStringLiteral("SDT")}})
        if (held.count(pid) && held[pid].erase(table) && held[pid].empty())
            held.erase(pid);
    ClaimTables(held, enables);
    std::map<int, std::set<QString>> c = Clashes(o);
    for (const auto &[pid, owners] : Clashes(held))
        c[pid].insert(owners.begin(), owners.end());
    return c;
}

// `window` sent alone: it meets the tables `enables` sends and the lookup
// rows of `lut` the device holds for `outputPort` (-1: every row).
inline Owners HeldSendOwners(const muxdecode::Block &window, uint8_t enables, const QByteArray &lut, int outputPort)
{
    Owners o;
    ClaimTables(o, enables);
    ClaimTable(o, window);
    ClaimLookup(o, lut, outputPort);
    return o;
}

// The owners a parse of input `parsed` leaves on a port. A parse sends
// neither the parameters nor the lookup table: the device goes on sending
// the tables its `enables` send and the lookup rows of `lut` it holds for
// `outputPort` (-1: every row, one output). Of `window` (the window's
// table) a port that has programs loses the parsed input's programs and
// EMM entries and the programs of no input (0xFFFF); a port without
// programs keeps its table as it is.
inline Owners ParseOwners(muxdecode::Block window, uint8_t enables, const QByteArray &lut, int outputPort, int parsed)
{
    if (!window.programs.empty()) {
        std::erase_if(window.programs,
                      [&](const muxdecode::Program &p) { return p.inputPort == parsed || p.inputPort == 0xFFFF; });
        std::erase_if(window.emms, [&](const muxdecode::Emm &e) { return e.inputPort == parsed; });
    }
    return HeldSendOwners(window, enables, lut, outputPort);
}

// A lookup grid with a row whose port or PIDs are empty, other than the
// one empty row of an empty grid: no Apply can read it.
inline bool IncompleteGrid(const GridRows &rows)
{
    for (qsizetype r = 1; r < rows.size(); ++r) {
        int empty = 0;
        for (int c = 1; c <= 3; ++c)
            empty += rows[r].value(c).trimmed().isEmpty() ? 1 : 0;
        if (empty > 0 && !(rows.size() == 2 && empty == 3))
            return true;
    }
    return false;
}

inline std::optional<std::vector<int>> PmtNumbers(const OutputPortPsi &ps)
{
    if (!ps.pmtLoaded)
        return std::nullopt;
    std::vector<int> numbers;
    // The array has one record per program (the load sizes it so); a record
    // without a section is a PMT the device does not hold.
    for (const psi::TPMTSection &pmt : ps.pmt)
        if (pmt.header.sectionLength() != 0)
            numbers.push_back(pmt.header.idField());
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// The input port of a random program of `t`, else a random one of the first two.
inline int FedInput(std::mt19937 &rng, const OutputTableImage &t)
{
    std::vector<int> ports;
    for (int s = 0; s < MaxPrograms; ++s)
        if (t.used(s) && t.inputPort(s) < 8)
            ports.push_back(t.inputPort(s));
    return ports.empty() ? int(rng() % 2) : ports[rng() % ports.size()];
}

inline QByteArray Load(const TDevicenode &node, const char *block, int capacity, qint32 index = 0)
{
    return windowtest::LoadFromStandIn(block, node.IP, capacity, index);
}

// One lookup entry as the device holds it: ports, then the PIDs, little-endian.
inline QByteArray LutEntryBytes(int inputPort, int outputPort, int inputPid, int outputPid)
{
    const char bytes[] = {char(inputPort), char(outputPort), char(inputPid & 0xFF), char(inputPid >> 8),
                          char(outputPid & 0xFF), char(outputPid >> 8)};
    return QByteArray(bytes, sizeof bytes);
}

// Where program `number` of `block` carries `inputPid`: the entry is held
// disabled and the program's PMT does not list it. `checked` counts them.
inline QStringList DisabledOnDevice(const muxdecode::Block &block, const std::vector<muxdecode::Pmt> &pmts, int number,
                                    int inputPid, int &checked)
{
    QStringList faults;
    for (const muxdecode::Program &p : block.programs) {
        if (p.outputNumber != number)
            continue;
        for (const muxdecode::Pid &pid : p.pids) {
            if (pid.inputPid != inputPid)
                continue;
            ++checked;
            if (!(pid.outputPid & 0x4000))
                faults << QStringLiteral("program %1 input PID %2 goes out enabled").arg(number).arg(inputPid);
            for (const muxdecode::Pmt &pmt : pmts)
                for (const auto &stream : pmt.streams)
                    if (pmt.programNumber == number && stream.second == (pid.outputPid & 0x1FFF))
                        faults << QStringLiteral("program %1 PMT lists disabled PID %2").arg(number).arg(stream.second);
        }
    }
    return faults;
}

} // namespace muxsteps
