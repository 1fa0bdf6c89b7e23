// The owner step of the multiplexer-scrambler's generated sequences: the
// owners the window shows are changed without an Apply ("NIT:" or "SDT:"
// ticked or unticked, a lookup row typed or the last one deleted), and then,
// before any Apply, one edit that puts an owner on an output PID: "Add" of
// an input's EMM PIDs, the program page's PMT PID, or the scrambling tree's
// ECM PID. The oracle counts the owners of the sheet and the grid as shown,
// those the device goes on sending until they go out (its lookup rows, its
// NIT and SDT) and of the output table the window shows (as it goes out),
// each decoded here: an edit onto an owned PID is refused and told (naming the table met
// on a table's PID), any other is taken.
#pragma once

#include "devices/muxscr/muxscrparamspage.h"
#include "tests/devices/support/muxscrstepfaults.h"
#include "tests/devices/support/muxscrstepsoracle.h"
#include "tests/devices/support/muxscrsteps.h"

#include <limits>
#include <map>
#include <random>
#include <set>

namespace muxscrsteps {

// A lookup row typed at the grid's end ("ASI 1", `in` onto `out`) as the
// operator adds one, unapplied; `modelLut` follows the grid.
inline void TypeLookupRow(TMuxScrLutPage *lut, const Kind &k, int in, int out, QByteArray &modelLut)
{
    TImpStringgrid *grid = lut->grid();
    int row = grid->RowCount() - 1;
    bool replaces = false;
    if (!grid->Cells(1, row).isEmpty()) {
        lut->addRow();
        replaces = grid->RowCount() - 1 == row;  // Add refused: the last row is typed over
        row = grid->RowCount() - 1;
    }
    grid->SetCells(1, row, QStringLiteral("ASI 1"));
    grid->SetCells(2, row, QString::number(in));
    grid->SetCells(3, row, QString::number(out));
    if (replaces)
        modelLut.chop(6);
    modelLut += B::LutEntryOf(muxscr::HasEncoderBoards(k.capability) ? 8 : 0, unsigned(in), unsigned(out));
}

inline void DeleteLastLookupRow(TMuxScrLutPage *lut, QByteArray &modelLut)
{
    lut->grid()->SetCurrentCell(1, lut->grid()->RowCount() - 1);
    lut->deleteRow();
    modelLut.chop(6);
}

// Who owns a PID as the window shows it.
enum class ShownOwner { Table, Grid, Program, Emm, ChannelEmm };
using ShownOwners = std::map<int, std::multiset<ShownOwner>>;  // one entry per owner

// The sheet's tables and channels and the grid's rows as the model shows
// them, the output table as `output` (the device's block) holds it. A
// program's ECMs count as the program's on a channel the sheet has in use:
// one switched off sends none. The device's lookup rows (`heldLut`) on PIDs
// no grid row takes go on sending until the lookup table goes out, and so
// do the NIT and SDT its parameter block (`heldParam`) sends.
inline ShownOwners ShownOwnersOf(const QByteArray &param, const QByteArray &lut, const QByteArray &output,
                                 const QByteArray &heldLut = {}, const QByteArray &heldParam = {})
{
    ShownOwners at;
    const auto own = [&at](unsigned pid, ShownOwner o) {
        if ((pid & 0x1FFF) != 0x1FFF)
            at[int(pid & 0x1FFF)].insert(o);
    };
    own(0, ShownOwner::Table);
    own(1, ShownOwner::Table);
    const B::Reader p(param);
    const unsigned use = param.size() == B::ParamSize ? p.u16(16) : 3u;
    const auto sends = [](const QByteArray &block, unsigned bit) {
        return block.size() == B::ParamSize && (B::Reader(block).u8(B::EnablesAt) & bit);
    };
    if (sends(param, 4) || sends(heldParam, 4))
        own(16, ShownOwner::Table);
    if (sends(param, 8) || sends(heldParam, 8))
        own(17, ShownOwner::Table);
    if (param.size() == B::ParamSize) {
        for (int c = 0; c < 2; ++c)
            if (p.u16(16) & (1u << c))
                own(p.u16(B::ChannelAt(c + 1) + 12), ShownOwner::ChannelEmm);
    }
    const B::Reader rows(lut);
    std::set<int> gridPids;
    for (int e = 0; e + 6 <= lut.size(); e += 6) {
        own(rows.u16(e + 4), ShownOwner::Grid);
        gridPids.insert(int(rows.u16(e + 4) & 0x1FFF));
    }
    const B::Reader held(heldLut);
    for (int e = 0; e + 6 <= heldLut.size(); e += 6)
        if (!gridPids.count(int(held.u16(e + 4) & 0x1FFF)))
            own(held.u16(e + 4), ShownOwner::Grid);
    if (const std::optional<B::OutputBlock> out = B::DecodeOutput(output)) {
        for (const B::OutputSlot &slot : out->programs) {
            own(slot.pmtPid, ShownOwner::Program);
            if ((slot.inputPcr & 0x1FFF) > 0 && (slot.inputPcr & 0x1FFF) < 0x1FFF)
                own(slot.outputPcr, ShownOwner::Program);
            for (int c = 0; c < 2; ++c)
                if (use & (1u << c))
                    own(slot.ecm[c], ShownOwner::Program);
            for (const B::OutputSlot::Pid &pid : slot.pids) {
                if (!(pid.outputPid & 0x4000))
                    own(pid.outputPid, ShownOwner::Program);
                for (int c = 0; c < 2; ++c)
                    if (use & (1u << c))
                        own(pid.ecm[c], ShownOwner::Program);
            }
        }
        for (const B::OutputEmm &e : out->emms)
            own(e.outputPid, ShownOwner::Emm);
    }
    return at;
}

inline QString TableTitle(int pid)
{
    const char *name = pid == 0 ? "PAT" : pid == 1 ? "CAT" : pid == 16 ? "NIT" : "SDT";
    return QStringLiteral("%1 PID %2").arg(QLatin1String(name)).arg(pid);
}

inline bool IsConflict(const QString &message) { return message.contains(QLatin1String("Conflict With Other PID")); }

// What the told refusals lack for an edit (`title`, e.g. "EMM PID 16")
// refused onto `pid`, owned by `owners`: a conflict told under the edit's
// title and the table a table's PID meets ("EMM PID 16, NIT PID 16"). On a
// PID the sheet already shows two owners of, the clash told may be theirs;
// it names the table all the same. Empty when it was told.
inline QString RefusalToldFault(const QStringList &messages, const QString &title, int pid,
                                const std::multiset<ShownOwner> &owners)
{
    const bool table = owners.count(ShownOwner::Table);
    const QString named = table ? title + QStringLiteral(", ") + TableTitle(pid) : title;
    for (const QString &m : messages) {
        if (!IsConflict(m))
            continue;
        if (m.startsWith(named + QStringLiteral(": ")) || m.startsWith(named + QStringLiteral(", ")))
            return {};
        if (owners.size() > 1 && (!table || m.contains(TableTitle(pid) + QStringLiteral(": "))))
            return {};
    }
    return QStringLiteral("%1 onto an owned PID was not told as \"%2\": %3")
        .arg(title, named, messages.join(QLatin1Char('|')));
}

// The step's own draws and the window's state it works on.
struct OwnerStep {
    const Kind &k;
    TFrmMuxSCR *w;
    Model &model;
    Pending &pending;
    StepSink &sink;
    std::mt19937 &r;
    std::map<QString, int> &tally;  // the edits driven, taken or refused, by kind

    int below(int n) { return int(r() % unsigned(n)); }

    enum Edit { AddEmms, ProgramPmtPid, EcmPid };

    // Changes the shown owners unapplied; the PID the change is about, or -1.
    int changeShown(Edit edit, QString &done)
    {
        QByteArray &param = model.param();
        QByteArray &lut = model.shown["Lut"];
        // Before an ECM PID edit, one in four: the EMM PID of the channel it
        // goes on typed, unapplied, onto a PID the ECM edit then takes.
        if (edit == EcmPid && below(4) == 0 && param.size() == B::ParamSize) {
            const int channel = w->data().channelUse[0] ? 1 : w->data().channelUse[1] ? 2 : 0;
            if (channel != 0) {
                const int pid = 32 + below(8158);
                Pages(w)->scrBasicPage()->channelPage(channel)->emmPidEdit()->setText(QString::number(pid));
                PutU16(param, EmmPidAt(channel), unsigned(pid));
                done += QStringLiteral("channel %1 EMM PID %2").arg(channel).arg(pid);
                pending.pages = true;
                return pid;
            }
        }
        switch (below(3)) {
        case 0: {  // "NIT:" or "SDT:" ticked or unticked
            const int table = 2 + below(2);
            QCheckBox *box = Pages(w)->scrBasicPage()->enableBox(table);
            box->click();
            if (param.size() == B::ParamSize)
                param[6] = char(box->isChecked() ? quint8(param[6]) | (1u << table) : quint8(param[6]) & ~(1u << table));
            done += QStringLiteral("%1 %2").arg(QLatin1String(table == 2 ? "NIT" : "SDT"),
                                               QLatin1String(box->isChecked() ? "on" : "off"));
            pending.pages = true;
            return 14 + table;
        }
        case 1: {  // a lookup row typed, onto a PID the edit can reach
            const int in = 32 + below(8158);
            int out = edit == AddEmms        ? (below(3) == 0 ? 16 + below(2) : 58 + below(11))
                      : edit == EcmPid && below(3) == 0 ? 16 + below(2)
                                                        : 32 + below(8158);
            // Onto the NIT's or the SDT's PID only while its table is off: a
            // row onto a table going out is emptied by the grid's own check.
            if ((out == 16 || out == 17) && param.size() == B::ParamSize && (quint8(param[6]) & (1u << (out - 14))))
                out = 32 + below(8158);
            TypeLookupRow(Pages(w)->lutPage(), k, in, out, lut);
            done += QStringLiteral("lookup row %1 -> %2").arg(in).arg(out);
            pending.pages = true;
            return out;
        }
        default: {  // the last lookup row deleted
            if (lut.size() < 6) {
                done += QStringLiteral("no lookup row to delete");
                return -1;
            }
            const int out = int(B::Reader(lut).u16(int(lut.size()) - 2));
            DeleteLastLookupRow(Pages(w)->lutPage(), lut);
            done += QStringLiteral("lookup row onto %1 deleted").arg(out);
            pending.pages = true;
            return out;
        }
        }
    }

    QString run(QString &done)
    {
        if (w->fromBackup() || model.param().size() != B::ParamSize)
            return {};
        const Edit edit = Edit(below(3));
        const std::optional<B::OutputBlock> out = B::DecodeOutput(shownOutput());
        if (edit != AddEmms && out && out->programs.empty()) {
            // The page and the tree need a program: input 1's added first.
            AddPortPrograms(w, 0);
            model.programs = pending.programs = true;
            model.scramble.reset();
            done = QStringLiteral("add port 0, ");
        }
        const int changed = changeShown(edit, done);
        const ShownOwners owners = ShownOwnersOf(model.param(), model.shown["Lut"], shownOutput(), Device(k, "Lut", 1200),
                                                 Device(k, "Param", B::ParamSize));
        QString edited;
        QString fault;
        if (edit == AddEmms)
            fault = addEmms(changed, owners, edited);
        else if (edit == ProgramPmtPid)
            fault = programPmtPid(changed, owners, edited);
        else
            fault = ecmPid(changed, owners, edited);
        if (!edited.isEmpty())
            done += QStringLiteral(", unapplied; ") + edited;
        return fault;
    }

    // The output table the window shows, as it goes out (decoded here).
    QByteArray shownOutput() const
    {
        mux::OutputTSTable table = w->data().output();
        return mux::BuildOutputBlock(table).value_or(QByteArray());
    }

    // Input 4's EMM PID j goes out on 8000 + 200 + j past 13 bits (8 + j:
    // j = 8 and 9 meet the NIT and the SDT), input 5's on 58 + j.
    static int EmmOutputPid(int port, int j) { return (8000 + 50 * port + j) & 0x1FFF; }
    static uint16_t EmmInputPid(int port, int j) { return uint16_t(0x700 + 0x20 * (port - 4) + j); }

    QString addEmms(int changed, const ShownOwners &owners, QString &edited)
    {
        int port = 5, j = below(11);
        if (changed >= 8 && changed <= 18)
            port = 4, j = changed - 8;
        else if (changed >= 58 && changed <= 68)
            j = changed - 58;
        else if (below(2) == 0)
            port = 4, j = 8 + below(2);
        const int count = j + 1 + below(2);
        const std::optional<B::OutputBlock> out = B::DecodeOutput(shownOutput());
        if (!out || out->emms.size() + std::size_t(count) > 50 || port >= w->inputTree()->topLevelItemCount())
            return {};
        mux::InputPortTable &input = w->data().input(port);
        if (!input.hasData())
            input.setHead(12, 0x44, uint16_t(port), 0);
        std::vector<uint16_t> pids;
        for (int n = 0; n < count; ++n)
            pids.push_back(EmmInputPid(port, n));
        input.setEmmPids(pids);
        edited = QStringLiteral("add input %1's %2 EMM PIDs").arg(port).arg(count);
        sink.messages.clear();
        w->inputTree()->clearSelection();
        w->inputTree()->topLevelItem(port)->setSelected(true);
        w->addSelectedPrograms();
        model.programs = true;
        model.scramble.reset();
        pending.programs = true;
        const auto held = [](const mux::OutputTableImage &t, int p, int pid) {
            for (int h = 0; h < t.emmCount(); ++h)
                if (t.emm(h).inputPort == p && (t.emm(h).inputEmmPid & 0x1FFF) == pid)
                    return true;
            return false;
        };
        QStringList faults;
        for (int n = 0; n < count; ++n) {
            const int pid = EmmOutputPid(port, n);
            const bool before = std::any_of(out->emms.begin(), out->emms.end(), [&](const B::OutputEmm &e) {
                return int(e.inputPort) == port && int(e.inputPid & 0x1FFF) == EmmInputPid(port, n);
            });
            if (before)
                continue;  // held already: not added again, nothing told
            const auto owner = owners.find(pid);
            const bool refused = owner != owners.end();
            ++tally[refused ? QStringLiteral("EMM PIDs refused") : QStringLiteral("EMM PIDs added")];
            if (held(w->data().output(), port, EmmInputPid(port, n)) == refused)
                faults << QStringLiteral("EMM PID %1 %2").arg(pid).arg(QLatin1String(refused ? "added onto an owned PID" : "left out"));
            else if (refused)
                faults << RefusalToldFault(sink.messages, QStringLiteral("EMM PID %1").arg(pid), pid, owner->second);
        }
        if (std::none_of(owners.begin(), owners.end(), [&](const auto &o) {
                for (int n = 0; n < count; ++n)
                    if (o.first == EmmOutputPid(port, n))
                        return true;
                return false;
            }) && std::any_of(sink.messages.begin(), sink.messages.end(), IsConflict))
            faults << QStringLiteral("an Add onto free PIDs told a conflict: ") + sink.messages.join(QLatin1Char('|'));
        faults.removeAll(QString());
        return faults.join(QStringLiteral("; "));
    }

    // The first program node of the output tree (the tree shows the used
    // slots after the TS ID and EMM lines).
    QTreeWidgetItem *firstProgram() const
    {
        QTreeWidgetItem *root = w->outputTree()->topLevelItem(0);
        const int programs = w->data().output().usedCount();
        return root && programs > 0 && root->childCount() >= programs ? root->child(root->childCount() - programs) : nullptr;
    }

    // A PID the edit may go onto: the one the change is about, when it is
    // one the edit's range takes, else the last lookup row's or a new one.
    int target(int changed, int low)
    {
        if (changed >= low && changed < 0x1FFF)
            return changed;
        const QByteArray &lut = model.shown["Lut"];
        if (lut.size() >= 6 && below(2) == 0)
            if (const int last = int(B::Reader(lut).u16(int(lut.size()) - 2)); last >= low && last < 0x1FFF)
                return last;
        return 32 + below(8158);
    }

    QString programPmtPid(int changed, const ShownOwners &owners, QString &edited)
    {
        const int pid = target(changed, 32);
        const auto owner = owners.find(pid);
        QTreeWidgetItem *node = firstProgram();
        if (!node || (owner != owners.end() && owner->second.count(ShownOwner::Program)))
            return {};
        w->outputTree()->setCurrentItem(node);
        w->openProgramPage();
        TImpStringgrid *grid = w->pidGrid();
        const int row = PmtPidRow(grid);
        if (!w->programPageVisible() || row < 0) {
            w->programPageCancel();
            return {};
        }
        grid->SetCells(3, row, QString::number(pid));
        sink.messages.clear();
        const bool taken = w->programPageOk();
        const bool refused = owner != owners.end();
        ++tally[refused ? QStringLiteral("PMT PIDs refused") : QStringLiteral("PMT PIDs taken")];
        edited = QStringLiteral("program page PMT PID %1: %2").arg(pid).arg(QLatin1String(taken ? "taken" : "refused"));
        if (!taken)
            w->programPageCancel();
        else
            model.programs = pending.programs = true;
        if (taken == refused)
            return QStringLiteral("the program page %1 PMT PID %2 (%3)")
                .arg(QLatin1String(taken ? "took owned" : "refused free"))
                .arg(pid)
                .arg(sink.messages.join(QLatin1Char('|')));
        if (!refused)
            return {};
        if (std::none_of(sink.messages.begin(), sink.messages.end(), IsConflict))
            return QStringLiteral("the program page refused PMT PID %1 untold: ").arg(pid) + sink.messages.join(QLatin1Char('|'));
        return {};
    }

    // One in eight onto the CAT's PID 1, always owned; one in eight onto an
    // input's EMM entry on the output, listed after the programs.
    int ecmTarget(int changed, const ShownOwners &owners)
    {
        const int draw = below(8);
        if (draw == 0)
            return 1;
        std::vector<int> emmEntries;
        for (const auto &[pid, kinds] : owners)
            if (kinds.count(ShownOwner::Emm))
                emmEntries.push_back(pid);
        if (draw == 1 && !emmEntries.empty())
            return emmEntries[std::size_t(below(int(emmEntries.size())))];
        return target(changed, 16);
    }

    QString ecmPid(int changed, const ShownOwners &owners, QString &edited)
    {
        const int channel = w->data().channelUse[0] ? 1 : w->data().channelUse[1] ? 2 : 0;
        const int pid = ecmTarget(changed, owners);
        const auto owner = owners.find(pid);
        if (channel == 0 || !FirstProgramNode(w) || (owner != owners.end() && owner->second.count(ShownOwner::Program)))
            return {};
        if (!w->data().acList) {
            (void)TakeACRow(w, QStringLiteral("1"), QStringLiteral("0A0B"));
            model.shown["ACIndex"] = B::ACRecordOf("1", QByteArray::fromHex("0A0B"));
            pending.acList = true;
        }
        sink.messages.clear();
        const bool ticked = ScrambleFirstProgram(w, channel, 0, QString::number(pid));
        const bool told = std::any_of(sink.messages.begin(), sink.messages.end(), IsConflict);
        const bool refused = owner != owners.end();
        ++tally[refused ? QStringLiteral("ECM PIDs refused") : QStringLiteral("ECM PIDs taken")];
        edited = QStringLiteral("scramble on channel %1 with ECM PID %2: %3")
                     .arg(channel)
                     .arg(pid)
                     .arg(QLatin1String(told ? "refused" : "taken"));
        if (ticked && sink.messages.isEmpty())
            model.scramble = Scramble{channel, 0, unsigned(pid)};
        else
            model.scramble.reset();
        model.programs = pending.programs = true;
        if (told != refused)
            return QStringLiteral("the ECM PID edit %1 PID %2 (%3)")
                .arg(QLatin1String(told ? "refused free" : "took owned"))
                .arg(pid)
                .arg(sink.messages.join(QLatin1Char('|')));
        if (refused)
            return RefusalToldFault(sink.messages, QStringLiteral("ECM PID %1").arg(pid), pid, owner->second);
        return model.scramble && below(3) == 0 ? refillKeepsScramble(edited) : QString();
    }

    // After a scrambling taken unsent: an AC row added and the list taken
    // with "OK" (the pick lists rebuilt without a selection), then the
    // program page's "OK" on the scrambled program, unedited, which refills
    // the output tree. A refill is no leaving of the node: the table as it
    // goes out keeps the scrambling.
    QString refillKeepsScramble(QString &edited)
    {
        // No row deleted: every row stays one a program may refer to.
        const QString ac = EditACRows(w, r, std::numeric_limits<int>::max() - 1, model.shown["ACIndex"]);
        if (ac.isEmpty())
            return {};
        pending.acList = true;
        w->openProgramPage();
        if (!w->programPageVisible()) {
            w->programPageCancel();
            return {};
        }
        sink.messages.clear();
        const bool taken = w->programPageOk();
        edited += QStringLiteral(", %1, the program page's OK unedited: %2").arg(ac, QLatin1String(taken ? "taken" : "refused"));
        if (!taken) {
            w->programPageCancel();
            return QStringLiteral("the program page refused an OK with no edit: ") + sink.messages.join(QLatin1Char('|'));
        }
        const std::optional<B::OutputBlock> out = B::DecodeOutput(shownOutput());
        if (!out || !HoldsScramble(*out, *model.scramble))
            return QStringLiteral("the program page's OK lost the unsent scrambling on channel %1 with ECM PID %2 (%3)")
                .arg(model.scramble->channel)
                .arg(model.scramble->ecm)
                .arg(sink.messages.join(QLatin1Char('|')));
        return {};
    }
};

// The owner steps' edits, taken or refused, by kind; empty when none ran.
inline QString OwnerTallyLine(std::map<QString, int> &&tally)
{
    QStringList kinds;
    for (const auto &[what, count] : tally)
        kinds << QStringLiteral("%1 %2").arg(count).arg(what);
    return kinds.join(QStringLiteral(", "));
}

}  // namespace muxscrsteps
