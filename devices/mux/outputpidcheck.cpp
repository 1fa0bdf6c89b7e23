#include "devices/mux/outputpidcheck.h"

#include "core/messages/mainmessages.h"
#include "core/windows/windowtexts.h"
#include "devices/mux/muxcommontexts.h"
#include "devices/mux/muxtableparts.h"
#include "devices/mux/muxtexts.h"
#include "devices/mux/newmuxparams.h"
#include "devices/mux/outputassignment.h"

#include <QStringList>

#include <algorithm>
#include <functional>

namespace mux {
namespace {

constexpr uint16_t PidMask = 0x1FFF;
constexpr uint16_t DisabledBit = 0x4000;
constexpr uint8_t GenericInputPid = 255; // a PID typed in on a program page

// Where an owner was met, to name it when it clashes.
struct Place {
    enum class What { Table, Pmt, Pcr, Stream, Emm, ChannelEmm, Ecm, Lookup } what = What::Table;
    int slot = 0;  // slot, EMM entry, channel or lookup row
    int entry = 0; // PID entry of a stream
};

struct Claim {
    uint16_t pid = 0;
    PidOwner owner;
    Place place;
};

// A lookup row whose stored output PID runs past 13 bits goes out on its low
// 13 bits: it is not the owner a row typed onto that PID would be.
int lookupOwnerValue(const LookupRow &row)
{
    return (row.inputPid & PidMask) | (row.outputPid & ~PidMask) << 3;
}

// Every owner of the table in reading order: the tables the output carries,
// the CA channels' EMM PIDs, the lookup rows, the used slots in
// order (with the ECM PIDs of a scrambled one), then the EMM entries.
void forEachClaim(const OutputTableImage &out, const CaPidOwners &ca, const std::function<bool(const Claim &)> &f)
{
    using K = PidOwner::Kind;
    using W = Place::What;
    const CarriedTables &t = ca.carries;
    for (const auto &[pid, carried] : {std::pair{uint16_t(0x00), true}, {uint16_t(0x01), t.cat},
                                      {uint16_t(0x10), t.nit}, {uint16_t(0x11), t.sdt}, {NullPid, true}})
        if (carried && !f({pid, {}, {}}))
            return;
    // The channels' EMMs go out whatever the programs: a program is named
    // when it meets one.
    for (int c = 0; c < 2; ++c) {
        const uint16_t pid = ca.channelEmmPid[std::size_t(c)] & PidMask;
        if (pid != NullPid && !f({pid, {K::ChannelEmm, c, 0}, {W::ChannelEmm, c}}))
            return;
    }
    for (std::size_t r = 0; r < ca.lookup.size(); ++r) {
        const LookupRow &row = ca.lookup[r];
        const uint16_t pid = row.outputPid & PidMask;
        if (pid != NullPid && !f({pid, {K::Stream, row.inputPort, lookupOwnerValue(row)}, {W::Lookup, int(r)}}))
            return;
    }
    for (int s = 0; s < MaxPrograms; ++s) {
        if (!out.used(s))
            continue;
        const int inPort = out.inputPort(s);
        const uint16_t pmt = out.pmtPid(s);
        if (pmt > 0 && !f({uint16_t(pmt & PidMask), {K::Pmt, 0, s}, {W::Pmt, s}}))
            return;
        const uint16_t pcr = out.inputPcrPid(s) & PidMask;
        if (pcr > 0 && pcr < NullPid
            && !f({uint16_t(out.outputPcrPid(s) & PidMask), {K::Stream, inPort, pcr}, {W::Pcr, s}}))
            return;
        for (int e = 0; e < out.pidCount(s); ++e) {
            const uint16_t outPid = out.pidU16(s, e, ProgramPidField::OutputPid);
            const int inPid = out.pidU16(s, e, ProgramPidField::InputPid) & PidMask;
            if (!f({uint16_t(outPid & PidMask), {K::Stream, inPort, inPid}, {W::Stream, s, e}}))
                return;
        }
        // ECM PIDs travel in the scrambler fields of the newer table only.
        if (ca.ecmChannel == std::array<bool, 2>{})
            continue;
        const uint16_t mode = out.slotU16(s, OutputSlot::ScrambleMode);
        for (int c = 0; c < 2; ++c) {
            if (!ca.ecmChannel[std::size_t(c)])
                continue;
            // An ECM PID on the null PID meets the output's own null
            // packets: the ECMs would go nowhere.
            const auto ecm = [&](uint16_t pid) {
                pid &= PidMask;
                return f({pid, {K::Ecm, c, pid}, {W::Ecm, c}});
            };
            if (mode == 1 && !ecm(out.slotU16(s, OutputSlot::EcmPids + 2 * std::size_t(c))))
                return;
            if (mode != 2)
                continue;
            for (int e = 0; e < out.pidCount(s); ++e)
                if (out.pidU16(s, e, OutputPidField::Scrambled) == 1
                    && !(out.pidU16(s, e, OutputPidField::OutputPid) & DisabledBit)
                    && !ecm(out.pidU16(s, e, OutputPidField::EcmPids + 2 * std::size_t(c))))
                    return;
        }
    }
    for (int h = 0; h < out.emmCount(); ++h) {
        const OutputEmmEntry e = out.emm(h);
        const uint16_t pid = e.outputEmmPid & PidMask;
        // An entry a parse took out holds the null PID and sends nothing.
        if (pid == NullPid)
            continue;
        if (!f({pid, {K::Emm, e.inputPort, e.inputEmmPid & PidMask}, {W::Emm, h}}))
            return;
    }
}

QString serviceName(const OutputTableImage &out, int slot)
{
    const QByteArray raw = out.slotFieldBytes(slot, ProgramSlot::ServiceName, ProgramSlot::NameSize);
    const qsizetype end = raw.indexOf('\0');
    return QString::fromLatin1(end < 0 ? raw : raw.left(end));
}

// "Lut 2:Output PID", or "Port 1 Lut 2:Output PID" on a device with several outputs.
QString lookupTitle(const LookupRow &row)
{
    const QString grid = row.outputPort < 0
                             ? MuxCommonTexts::Lut
                             : NewMuxTexts::PortLutPrefix + QString::number(row.outputPort + 1) + NewMuxTexts::PortLutSuffix;
    return grid + QLatin1Char(' ') + QString::number(row.row) + QLatin1Char(':') + MuxCommonTexts::LutOutputPID;
}

// The PIDs a program page keeps for tables these windows build no section
// of, named as the output's own tables are.
const QString EitPid = QStringLiteral("EIT PID ");
const QString TdtPid = QStringLiteral("TDT PID ");

// The table the output sends (or keeps its PID for) on `pid`: its kind and
// title ("NIT PID 16"); nothing for the null PID, which carries no table.
std::pair<QString, QString> tableName(uint16_t pid)
{
    const QString *kind = pid == 0x00   ? &ClashTexts::PatPid
                          : pid == 0x01 ? &ClashTexts::CatPid
                          : pid == 0x10 ? &ClashTexts::NitPid
                          : pid == 0x11 ? &ClashTexts::SdtPid
                          : pid == 0x12 ? &EitPid
                          : pid == 0x14 ? &TdtPid
                                        : nullptr;
    if (!kind)
        return {};
    return {kind->trimmed(), *kind + QString::number(pid)};
}

// The kind of an owner and the title that names it.
std::pair<QString, QString> nameOf(const OutputTableImage &out, const CaPidOwners &ca, const Claim &c)
{
    using W = Place::What;
    const auto program = [&](const QString &label) {
        return std::pair{label, serviceName(out, c.place.slot) + QLatin1Char(':') + label + QLatin1Char(' ')
                                    + RoutineTexts::OutputValue};
    };
    switch (c.place.what) {
    case W::Table: return tableName(c.pid);
    case W::Pmt: return program(MuxProgramTexts::PMTPIDLabel);
    case W::Pcr: return program(MuxProgramTexts::PCRPIDLabel);
    case W::Stream: {
        const int s = c.place.slot, e = c.place.entry;
        const bool generic = out.pidU8(s, e, ProgramPidField::InputPort) == GenericInputPid;
        return program(ConflictLabel(out.pidU16(s, e, ProgramPidField::StreamType), generic));
    }
    case W::Emm:
        return {MuxProgramTexts::EmmPidTitle.trimmed(), MuxProgramTexts::EmmPidTitle + QString::number(c.pid)};
    case W::ChannelEmm:
        return {MuxProgramTexts::EmmPidTitle.trimmed(), ClashTexts::Channel + QString::number(c.place.slot + 1)
                                                            + QLatin1Char(' ') + MuxProgramTexts::EmmPidTitle.trimmed()};
    case W::Ecm:
        return {ClashTexts::EcmPid.trimmed(), ClashTexts::EcmPid + QString::number(c.pid)};
    case W::Lookup:
        return {MuxCommonTexts::LutOutputPID, lookupTitle(ca.lookup[std::size_t(c.place.slot)])};
    }
    return {};
}

// "PID <pid>: <owner>, <other owner> Conflict With Other PID!"
QString storedClashLine(const PidClash &c)
{
    QString line = ClashTexts::PidWord + QString::number(c.pid) + QStringLiteral(": ") + c.title;
    if (!c.otherTitle.isEmpty())
        line += QStringLiteral(", ") + c.otherTitle;
    return line + QLatin1Char(' ') + RoutineTexts::ConflictWithOtherPID;
}

PidClash clashOf(const OutputTableImage &out, const CaPidOwners &ca, const Claim &later, const Claim &first)
{
    const auto [label, title] = nameOf(out, ca, later);
    // A lookup row's grid is not where the other owner is edited, and a
    // table has no page of its own: the refusal names both.
    using W = Place::What;
    const bool both = later.place.what == W::Lookup || first.place.what == W::Lookup || first.place.what == W::Table;
    return {later.pid, label, title, nameOf(out, ca, first).second, both};
}

const std::vector<PidOwner> *allowedAt(const PidClashes &allowed, uint16_t pid)
{
    const auto it = std::lower_bound(allowed.begin(), allowed.end(), pid,
                                     [](const PidOwnersAt &a, uint16_t p) { return a.pid < p; });
    return it != allowed.end() && it->pid == pid ? &it->owners : nullptr;
}

bool holds(const std::vector<PidOwner> &owners, const PidOwner &o)
{
    return std::find(owners.begin(), owners.end(), o) != owners.end();
}

// Calls `met` for each owner that joins a PID another owner holds, with the
// PID's first claim; stops when it gives false.
void forEachMeeting(const OutputTableImage &out, const CaPidOwners &ca,
                    const std::function<bool(const Claim &later, const Claim &first,
                                             const std::vector<PidOwner> &owners)> &met)
{
    std::vector<std::vector<PidOwner>> owners(NullPid + 1);
    std::vector<std::optional<Claim>> first(NullPid + 1);
    forEachClaim(out, ca, [&](const Claim &c) {
        auto &held = owners[c.pid];
        if (holds(held, c.owner))
            return true;
        held.push_back(c.owner);
        if (!first[c.pid]) {
            first[c.pid] = c;
            return true;
        }
        return met(c, *first[c.pid], held);
    });
}

} // namespace

CarriedTables CarriedByEnables(uint8_t enables) { return {true, (enables & 0x04) != 0, (enables & 0x08) != 0}; }

namespace {

CarriedTables eitherCarries(const CarriedTables &a, const CarriedTables &b)
{
    return {a.cat || b.cat, a.nit || b.nit, a.sdt || b.sdt};
}

} // namespace

CaPidOwners WithHeldTables(CaPidOwners ca, const CaPidOwners &held)
{
    ca.carries = eitherCarries(ca.carries, held.carries);
    const std::size_t ports = std::max(ca.carriesByPort.size(), held.carriesByPort.size());
    ca.carriesByPort.resize(ports, ca.carries);
    for (std::size_t p = 0; p < ports; ++p)
        ca.carriesByPort[p] =
            eitherCarries(ca.carriesByPort[p], p < held.carriesByPort.size() ? held.carriesByPort[p] : held.carries);
    return ca;
}

CaPidOwners CaPidOwners::atPort(int port) const
{
    CaPidOwners at = *this;
    std::erase_if(at.lookup, [port](const LookupRow &r) { return r.outputPort >= 0 && r.outputPort != port; });
    if (port >= 0 && std::size_t(port) < carriesByPort.size())
        at.carries = carriesByPort[std::size_t(port)];
    return at;
}

std::vector<LookupRow> LookupRowsOf(const std::vector<LutEntry> &lut, bool byPort, const std::vector<int> &gridRows)
{
    std::vector<LookupRow> rows;
    std::array<int, 256> counted{};
    for (std::size_t i = 0; i < lut.size(); ++i) {
        const LutEntry &e = lut[i];
        const int port = byPort ? int(e.outputPort) : -1;
        int row = byPort ? ++counted[e.outputPort] : int(rows.size()) + 1;
        if (i < gridRows.size() && gridRows[i] > 0)
            row = gridRows[i];
        rows.push_back({port, row, int(e.inputPort), e.inputPid, e.outputPid});
    }
    return rows;
}

CaPidOwners WithLookup(CaPidOwners ca, const std::vector<LutEntry> &lut, bool byPort, const std::vector<int> &gridRows)
{
    ca.lookup = LookupRowsOf(lut, byPort, gridRows);
    return ca;
}

PidClashes StoredPidClashes(const OutputTableImage &out, const CaPidOwners &ca)
{
    PidClashes clashes;
    forEachMeeting(out, ca, [&](const Claim &later, const Claim &, const std::vector<PidOwner> &owners) {
        const auto it = std::find_if(clashes.begin(), clashes.end(),
                                     [&](const PidOwnersAt &a) { return a.pid == later.pid; });
        if (it == clashes.end())
            clashes.push_back({later.pid, owners});
        else
            it->owners = owners;
        return true;
    });
    std::sort(clashes.begin(), clashes.end(), [](const PidOwnersAt &a, const PidOwnersAt &b) { return a.pid < b.pid; });
    return clashes;
}

std::optional<PidClash> FindNewPidClash(const PidClashes &allowed, const OutputTableImage &out, const CaPidOwners &ca)
{
    std::optional<PidClash> found;
    forEachMeeting(out, ca, [&](const Claim &later, const Claim &first, const std::vector<PidOwner> &owners) {
        const std::vector<PidOwner> *stored = allowedAt(allowed, later.pid);
        if (stored && std::all_of(owners.begin(), owners.end(), [&](const PidOwner &o) { return holds(*stored, o); }))
            return true;
        found = clashOf(out, ca, later, first);
        return false;
    });
    return found;
}

std::optional<PidClash> FindOutputPidClash(const OutputTableImage &out, const CaPidOwners &ca)
{
    return FindNewPidClash({}, out, ca);
}

std::vector<PidClash> DescribeStoredClashes(const OutputTableImage &out, const CaPidOwners &ca)
{
    std::vector<PidClash> named;
    forEachMeeting(out, ca, [&](const Claim &later, const Claim &first, const std::vector<PidOwner> &owners) {
        // Each PID once, by the first two owners met on it.
        if (owners.size() == 2)
            named.push_back(clashOf(out, ca, later, first));
        return true;
    });
    return named;
}

StoredMeeting StoredMeetingOf(const PidClashes &stored)
{
    if (stored.empty())
        return {};
    const auto ownerOf = [](const PIDInfoRow &row) -> PidOwner {
        if (row.label.isEmpty())
            return {};
        if (row.label == RoutineTexts::PMTPID)
            return {PidOwner::Kind::Pmt, 0, row.slot};
        return {PidOwner::Kind::Stream, row.group, row.inputPid & PidMask};
    };
    return [stored, ownerOf](const PIDInfoRow &current, const PIDInfoRow &earlier) {
        const std::vector<PidOwner> *owners = allowedAt(stored, current.outputPid & PidMask);
        return owners && holds(*owners, ownerOf(current)) && holds(*owners, ownerOf(earlier));
    };
}

std::vector<PIDInfoRow> ReservedPidRows()
{
    constexpr std::array<std::pair<uint16_t, uint16_t>, 5> reserved{
        {{0xFFFA, 0x0000}, {0xFFFE, 0x0011}, {0xFFFD, 0x0010}, {0xFFFC, 0x0012}, {0xFFFB, 0x0014}}};
    std::vector<PIDInfoRow> rows;
    for (const auto &[in, o] : reserved)
        rows.push_back({in, o, 8, QString(), QString(), 255, -1});
    return rows;
}

bool ProgramPidRowConflicts(std::vector<PIDInfoRow> &rows, QString &label, bool own, QByteArray &table,
                            const StoredMeeting &held)
{
    if (rows.empty())
        return false;
    const int at = int(rows.size()) - 1;
    const PIDInfoRow &cur = rows.back();
    const auto isReserved = [](const PIDInfoRow &r) { return r.slot == 255 && r.label.isEmpty(); };
    // A row that shares its input PID with an earlier one takes (or gives)
    // that row's output PID: the remap's own step, left to it.
    const bool shares = std::any_of(rows.begin(), rows.end() - 1, [&](const PIDInfoRow &r) {
        return !isReserved(r) && r.group == cur.group && (r.inputPid & PidMask) == (cur.inputPid & PidMask)
               && r.outputPid != cur.outputPid && r.label != RoutineTexts::PMTPID
               && cur.label != RoutineTexts::PMTPID;
    });
    const auto reserved = std::find_if(rows.begin(), rows.end() - 1, [&](const PIDInfoRow &r) {
        return isReserved(r) && (r.outputPid & PidMask) == (cur.outputPid & PidMask);
    });
    if (shares || reserved == rows.end() - 1 || (held && held(cur, *reserved)))
        return ValidatePIDRemap(rows, at, label, 255, own, table, held);
    // Another program's row there was not put there by this edit: the table
    // came so (read from the device or a file), and it stops no edit.
    if (!own)
        return false;
    label = cur.label;
    const auto [kind, title] = tableName(reserved->outputPid & PidMask);
    TellOutputPidClash({uint16_t(cur.outputPid & PidMask), cur.label,
                        cur.name + QLatin1Char(':') + cur.label + QLatin1Char(' ') + RoutineTexts::OutputValue, title,
                        true});
    return true;
}

bool IsPidOwned(const OutputTableImage &out, uint16_t pid, const CaPidOwners &ca)
{
    bool owned = false;
    forEachClaim(out, ca, [&](const Claim &c) {
        owned = c.pid == (pid & PidMask);
        return !owned;
    });
    return owned;
}

bool CheckOutputPidStep(const OutputTableImage &before, const OutputTableImage &after, const CaPidOwners &ca)
{
    return CheckOutputPidStep(before, ca, after, ca);
}

bool CheckOutputPidStep(const OutputTableImage &before, const CaPidOwners &caBefore, const OutputTableImage &after,
                        const CaPidOwners &caAfter)
{
    return CheckOutputPids(after, StoredPidClashes(before, caBefore), caAfter);
}

namespace {

// Only a clash on `pid` refuses; the refusal names `placed` (the owner the
// operator put there) first, with another owner met on the PID, whichever
// of them the table lists earlier.
bool checkPlacedAt(const OutputTableImage &out, uint16_t pid, const PidClashes &stored, const CaPidOwners &ca,
                   const std::optional<Claim> &placed)
{
    std::optional<PidClash> found;
    forEachMeeting(out, ca, [&](const Claim &later, const Claim &first, const std::vector<PidOwner> &owners) {
        if (later.pid != pid)
            return true;
        const std::vector<PidOwner> *held = allowedAt(stored, pid);
        if (held && std::all_of(owners.begin(), owners.end(), [&](const PidOwner &o) { return holds(*held, o); }))
            return true;
        // An earlier claim of the same owner (a row repeating the one left)
        // is not named in its place.
        if (placed)
            found = clashOf(out, ca, *placed, first.owner == placed->owner ? later : first);
        else
            found = clashOf(out, ca, later, first);
        return false;
    });
    if (found)
        TellOutputPidClash(*found);
    return !found;
}

// The first claim `is` picks.
std::optional<Claim> claimWhere(const OutputTableImage &out, const CaPidOwners &ca,
                                const std::function<bool(const Claim &)> &is)
{
    std::optional<Claim> picked;
    forEachClaim(out, ca, [&](const Claim &c) {
        if (is(c))
            picked = c;
        return !picked;
    });
    return picked;
}

} // namespace

bool CheckOutputPidAt(const OutputTableImage &out, uint16_t pid, const PidClashes &stored, const CaPidOwners &ca,
                      PidOwner::Kind placed)
{
    pid &= PidMask;
    return checkPlacedAt(out, pid, stored, ca,
                         claimWhere(out, ca, [&](const Claim &c) { return c.pid == pid && c.owner.kind == placed; }));
}

bool CheckLeftLutRow(const OutputTableImage &out, const PidClashes &stored, const CaPidOwners &ca,
                       const std::vector<uint16_t> &judged, int row)
{
    const PidClashes allowed = ClashesBesidePids(out, stored, ca, judged);
    // The grid's rows come first among the lookup rows: a held row numbered
    // alike is never the row left.
    const std::optional<Claim> left = row > 0 ? claimWhere(out, ca, [&](const Claim &c) {
        return c.place.what == Place::What::Lookup && ca.lookup[std::size_t(c.place.slot)].row == row;
    }) : std::nullopt;
    if (!left)
        return CheckOutputPids(out, allowed, ca);
    return checkPlacedAt(out, left->pid, allowed, ca, left);
}

bool CheckOutputPids(const OutputTableImage &out, const PidClashes &stored, const CaPidOwners &ca)
{
    const auto clash = FindNewPidClash(stored, out, ca);
    if (!clash)
        return true;
    TellOutputPidClash(*clash);
    return false;
}

PidClashes ClashesBesidePids(const OutputTableImage &out, const PidClashes &stored, const CaPidOwners &ca,
                             const std::vector<uint16_t> &judged)
{
    const auto isJudged = [&judged](uint16_t pid) {
        return std::find(judged.begin(), judged.end(), uint16_t(pid & PidMask)) != judged.end();
    };
    PidClashes allowed;
    for (const PidOwnersAt &at : stored)
        if (isJudged(at.pid))
            allowed.push_back(at);
    for (const PidOwnersAt &at : StoredPidClashes(out, ca))
        if (!isJudged(at.pid))
            allowed.push_back(at);
    // Looked up by PID (allowedAt).
    std::sort(allowed.begin(), allowed.end(), [](const PidOwnersAt &a, const PidOwnersAt &b) { return a.pid < b.pid; });
    return allowed;
}

std::vector<uint16_t> TablePids(const OutputTableImage &out)
{
    CaPidOwners none;
    none.carries = {false, false, false};
    std::vector<uint16_t> pids;
    forEachClaim(out, none, [&pids](const Claim &c) {
        if (c.place.what != Place::What::Table)
            pids.push_back(c.pid);
        return true;
    });
    return pids;
}

CaPidOwners WithHeldLookup(CaPidOwners ca, const std::vector<LutEntry> &held, bool byPort)
{
    const std::vector<LookupRow> shown = ca.lookup;
    for (const LookupRow &row : LookupRowsOf(held, byPort)) {
        const auto sameSpot = [&row](const LookupRow &s) {
            return s.outputPort == row.outputPort && (s.outputPid & PidMask) == (row.outputPid & PidMask);
        };
        if (std::none_of(shown.begin(), shown.end(), sameSpot))
            ca.lookup.push_back(row);
    }
    return ca;
}

PidClash EmmPidClash(uint16_t pid)
{
    pid &= PidMask;
    return {pid, MuxProgramTexts::EmmPidTitle.trimmed(), MuxProgramTexts::EmmPidTitle + QString::number(pid), {}};
}

PidClash EmmAddRefusal(const OutputTableImage &out, uint16_t pid, const CaPidOwners &owners)
{
    // The entry as it would have gone out, last among the owners: the clash
    // found on its PID names what it met.
    const int n = out.emmCount();
    OutputTableImage placed = out;
    OutputEmmEntry entry;
    entry.inputPort = 0xFF;
    entry.inputEmmPid = pid;
    entry.outputEmmPid = pid;
    placed.setEmmCount(n + 1);
    if (placed.emmCount() == n + 1 && placed.setEmm(n, entry))
        if (const std::optional<PidClash> clash = FindNewPidClash(StoredPidClashes(out, owners), placed, owners);
            clash && clash->pid == (pid & PidMask))
            return *clash;
    return EmmPidClash(pid);
}

void TellOutputPidClash(const PidClash &clash)
{
    const bool both = clash.namesBoth && !clash.otherTitle.isEmpty();
    ShowMainMessage(both ? clash.title + QStringLiteral(", ") + clash.otherTitle : clash.title,
                    RoutineTexts::ConflictWithOtherPID, 0, 2, 0);
}

void TellStoredPidClashes(const OutputTableImage &out, const CaPidOwners &ca, const QString &title)
{
    QStringList lines;
    for (const PidClash &c : DescribeStoredClashes(out, ca))
        lines << storedClashLine(c);
    if (!lines.isEmpty())
        ShowMainMessage(title, lines.join(QStringLiteral("\r\n")), 0, 2, 0);
}

PidClashes TakeStoredPidClashes(const OutputTableImage &out, const CaPidOwners &ca, const QString &title)
{
    TellStoredPidClashes(out, ca, title);
    return StoredPidClashes(out, ca);
}

} // namespace mux
