// The owner step of the multiplexer step sequences: the sheet's "NIT:" or
// "SDT:" switched, or a lookup row typed, without an Apply, and then "Add"
// of an input's EMM PIDs onto an output port, some onto 16 and 17 or onto a
// PID a lookup row of the grid owns. The oracle is the sequences' own owner
// count of the port as the window shows it (Driver::windowOwners, decoded
// here): an EMM PID onto an owned PID is left out and told, naming the table
// on a table's PID ("EMM PID 16, NIT PID 16"); any other is added.
#pragma once

#include "tests/devices/support/muxstepdriver.h"
#include "tests/devices/support/retrysink.h"

#include <QStringList>
#include <QTreeWidget>

#include <array>
#include <functional>
#include <random>
#include <vector>

namespace muxsteps {

// Input 4's EMM PID j goes out on 8000 + 200 + j past 13 bits (8 + j: j = 8,
// 9 and 10 meet 16, 17 and 18), input 5's on 58 + j.
inline int EmmOutputPid(int input, int j) { return (8000 + 50 * input + j) & 0x1FFF; }
inline uint16_t EmmInputPid(int input, int j) { return uint16_t(0x700 + 0x20 * (input - 4) + j); }
inline QString EmmOwner(int input, int j) { return QStringLiteral("emm %1:%2").arg(input).arg(EmmInputPid(input, j)); }

// The input's EMM PIDs as the window holds them (an input without a table gets an empty one).
inline void SetInputEmms(InputPortTable &t, int input, const std::vector<uint16_t> &pids)
{
    if (!t.hasData())
        t.setHead(12, 0x44, uint16_t(input), 0);
    t.setEmmPids(pids);
}

// The window's input `input` (of `inputs`) holding `pids` as its EMM PIDs,
// its node of `tree` alone selected and `add` pressed; false without one.
template <std::size_t N>
bool AddInputEmms(QTreeWidget *tree, std::array<InputPortTable, N> &inputs, int input, const std::vector<uint16_t> &pids,
                  const std::function<void()> &add)
{
    QTreeWidgetItem *node = tree->topLevelItem(input);
    if (!node || input < 0 || std::size_t(input) >= N)
        return false;
    SetInputEmms(inputs[std::size_t(input)], input, pids);
    tree->clearSelection();
    node->setSelected(true);
    tree->setCurrentItem(node);
    add();
    return true;
}

inline const char *TableOwnerOf(const std::set<QString> &owners)
{
    for (const char *table : {"PAT", "CAT", "NIT", "SDT"})
        if (owners.count(QLatin1String(table)))
            return table;
    return nullptr;
}

inline bool HeldAnywhere(const Owners &o, const QString &owner)
{
    return std::any_of(o.begin(), o.end(), [&](const auto &at) { return at.second.count(owner) > 0; });
}

// What the told boxes lack for EMM PID `pid` left out, owned by `owners`.
inline QString LeftOutToldFault(const QStringList &shown, int pid, const std::set<QString> &owners)
{
    const QString conflict = QStringLiteral(":Conflict With Other PID!");
    const QString title = QStringLiteral("EMM PID %1").arg(pid);
    const char *table = TableOwnerOf(owners);
    const QString tableTitle = table ? QStringLiteral("%1 PID %2").arg(QLatin1String(table)).arg(pid) : QString();
    for (const QString &box : shown) {
        if (!box.endsWith(conflict))
            continue;
        if (!table ? box.startsWith(title) : box == title + QStringLiteral(", ") + tableTitle + conflict)
            return {};
        // On a PID the window already shows two owners of, the clash told may be theirs.
        if (table && owners.size() > 1 && box.contains(tableTitle + conflict))
            return {};
    }
    return QStringLiteral("%1 left out, not told as meeting %2: %3")
        .arg(title, table ? tableTitle : QStringLiteral("its owner"), shown.join(QLatin1String(" | ")));
}

// The step; its draws come from `r` alone. What went wrong, empty when nothing.
inline QStringList OwnerStep(Driver &d, std::mt19937 &r, Sink &sink, QStringList &trail, int &leftOut)
{
    sink.shown.clear();
    if (r() % 2) {
        trail << "owner-table";
        d.toggleTable(r);
    } else {
        trail << "owner-lookup";
        d.lookupRow(r);
    }
    const int port = int(r() % uint32_t(d.outputs()));
    const int input = r() % 2 ? 4 : 5;
    // Input 4's reach 16 and 17 (and 18, never owned).
    const int count = input == 4 ? 9 + int(r() % 3) : 1 + int(r() % 11);
    Owners before;
    d.windowOwners(before, port);
    int emms = 0;
    for (const auto &[pid, owners] : before)
        emms += int(std::count_if(owners.begin(), owners.end(), [](const QString &o) { return o.startsWith(QLatin1String("emm ")); }));
    std::vector<uint16_t> pids;
    for (int j = 0; j < count; ++j)
        pids.push_back(EmmInputPid(input, j));
    sink.shown.clear();
    if (emms + count > 40 || !d.addEmms(port, input, pids))
        return {};
    trail << QStringLiteral("add-emms%1:%2x%3").arg(port + 1).arg(input).arg(count);
    Owners after;
    d.windowOwners(after, port);
    QStringList faults;
    for (int j = 0; j < count; ++j) {
        if (HeldAnywhere(before, EmmOwner(input, j)))
            continue;  // held already: not added again, nothing told
        const int pid = EmmOutputPid(input, j);
        const auto owner = before.find(pid);
        const bool owned = owner != before.end();
        const bool added = after.count(pid) && after.at(pid).count(EmmOwner(input, j));
        leftOut += owned;
        if (added == owned)
            faults << QStringLiteral("port %1 EMM PID %2 %3").arg(port + 1).arg(pid).arg(QLatin1String(owned ? "added onto an owned PID" : "left out"));
        else if (owned)
            faults << LeftOutToldFault(sink.shown, pid, owner->second);
    }
    faults.removeAll(QString());
    return faults;
}

}  // namespace muxsteps
