/*
 * Keeps the multiplexer's output as one byte block with fixed program slots and turns it into the
 * packed block for the device and into the lines of the input and output trees. Slot access checks
 * the index first, so a bad slot reads as empty or zero and writes nothing. Building the block
 * also updates the lengths and the record count inside the table, so it changes its argument.
 * Program bit rates sit in one flat list running through the input ports in order; the input tree,
 * the output tree and the output sum all find their rates through the same index calculation.
 */
#include "devices/mux/oldmuxtables.h"

#include "core/windows/formutils.h"
#include "devices/mux/oldmuxtexts.h"

#include <algorithm>

namespace mux {

namespace T = OldMuxTexts;

namespace {

using Reader = psi::LeView<const uint8_t>;
using Writer = psi::LeView<uint8_t>;

Reader readerOf(const QByteArray &b) { return Reader(psi::bytesOf(b)); }
// Writes through the view land in the array itself, which is why a temporary writer is enough in
// the setters.
Writer writerOf(QByteArray &b) { return Writer(psi::bytesOf(b)); }

bool validSlot(int s) { return s >= 0 && s < MaxPrograms; }

QString latin1(const QByteArray &b) { return QString::fromLatin1(b); }

TreeLine line(const QString &text, TreeIcon icon = TreeIcon::Line, uint32_t tag = 0)
{
    TreeLine l;
    l.text = text;
    l.icon = icon;
    l.tag = tag;
    return l;
}

QString rateText(quint64 rate)
{
    return T::BitrateOpen + T::Bitrate + QString::number(rate) + T::Kbps + QLatin1Char(')');
}

} // namespace

// ---- MuxOutputTable ----

QByteArray MuxOutputTable::slotText(int slot, std::size_t field) const
{
    if (!validSlot(slot))
        return {};
    return readerOf(bytes_).text(slotAt(slot) + field, MuxSlot::NameSize).value_or(QByteArray());
}

void MuxOutputTable::setSlotName(int slot, std::size_t field, const QByteArray &name)
{
    if (!validSlot(slot))
        return;
    // The name is cut or zero-filled to exactly NameSize bytes. That wipes the tail of a longer
    // earlier name and keeps the block's length, on which the offsets of the later fields and
    // slots depend.
    QByteArray padded = name.left(qsizetype(MuxSlot::NameSize));
    padded.append(QByteArray(qsizetype(MuxSlot::NameSize) - padded.size(), '\0'));
    bytes_.replace(qsizetype(slotAt(slot) + field), padded.size(), padded);
}

uint32_t MuxOutputTable::bitRateIndex(int slot) const
{
    return validSlot(slot) ? readerOf(bytes_).u32(slotAt(slot) + MuxSlot::BitRateIndex).value_or(0) : 0;
}

void MuxOutputTable::setBitRateIndex(int slot, uint32_t v)
{
    if (validSlot(slot))
        writerOf(bytes_).setU32(slotAt(slot) + MuxSlot::BitRateIndex, v);
}

QByteArray MuxOutputTable::slotBytes(int slot) const
{
    return validSlot(slot) ? bytes_.mid(qsizetype(slotAt(slot)), qsizetype(SlotSize)) : QByteArray();
}

void MuxOutputTable::setSlotBytes(int slot, const QByteArray &bytes)
{
    // Bytes of another length are ignored, since replacing a slot with them would shift the slots
    // and the EMM list behind it. Together with slotBytes this allows a slot to be saved and put
    // back whole.
    if (validSlot(slot) && bytes.size() == qsizetype(SlotSize))
        bytes_.replace(qsizetype(slotAt(slot)), bytes.size(), bytes);
}

// ---- output program block ----

bool DecodeMuxOutputTSBlock(psi::ConstBytes block, MuxOutputTable &table)
{
    return DecodeOutputProgramBlock(block, table);
}

QByteArray BuildMuxOutputBlock(MuxOutputTable &table)
{
    // Header of 8 bytes, EMM count of 2 and 8 for each EMM entry; the used slots are added below.
    // Two programs with 3 and 5 PIDs and one EMM entry give 18 + 2 * HeadSize + 8 * PidSize.
    uint32_t total = 8 + 2 + 8u * uint32_t(table.emmCount());
    uint16_t records = 0;
    for (int s = 0; s < MaxPrograms; ++s)
        if (table.used(s)) {
            total += uint32_t(MuxSlot::HeadSize + MuxSlot::PidSize * std::size_t(table.pidCount(s)));
            ++records;
        }
    writerOf(table.bytes()).setU16(0, uint16_t(total));
    // The device reads as many records as the count says: it is the records written.
    table.setProgramCount(records);
    // Copied only after the total length and the record count are set, because both belong to
    // these first 8 bytes.
    QByteArray out = table.bytes().left(8);
    out.reserve(qsizetype(total));
    // Unused slots and empty PID places are left out, so the records stand back to back: with
    // slots 0 and 3 in use, the record of slot 3 directly follows that of slot 0.
    for (int s = 0; s < MaxPrograms; ++s) {
        if (!table.used(s))
            continue;
        const int n = table.pidCount(s);
        // The length goes into the table before the record is copied from there; in the other
        // order the copy would carry the old length.
        table.setSlotU16(s, MuxSlot::Length, uint16_t(MuxSlot::HeadSize + MuxSlot::PidSize * std::size_t(n)));
        out.append(table.bytes().mid(qsizetype(MuxOutputTable::slotAt(s)),
                                     qsizetype(MuxSlot::HeadSize + MuxSlot::PidSize * std::size_t(n))));
    }
    // In the table the EMM list has a fixed place behind all slots; in the sent block it follows
    // the last record.
    out.append(table.bytes().mid(qsizetype(psi::MuxOutputLayout.emmCountAt), 2));
    out.append(table.bytes().mid(qsizetype(MuxOutputTable::emmAt(0)), 8 * table.emmCount()));
    return out;
}

QByteArray MuxOutputBlockToSend(MuxOutputTable &table, const StoredOutputBlock &stored)
{
    // OutputBlockToSend takes a builder that may fail, hence the optional; this one always returns
    // a block.
    const auto build = [](MuxOutputTable &t) { return std::optional<QByteArray>(BuildMuxOutputBlock(t)); };
    return OutputBlockToSend(table, stored, build).value_or(QByteArray());
}

// ---- window data ----

void OldMuxTables::reset()
{
    for (InputPortTable &t : inputs)
        t.clear();
    output.reset(1);
    outputUnread = false;
    // The stored clashes and the stored block describe the output table just cleared, so they go
    // with it.
    storedClashes.clear();
    storedOutput.clear();
    inputPsi = {};
    outputPsi = {};
}

void OldMuxTables::setTablesLoaded(int which, bool value)
{
    // 0 sets the flags of both sides, 1 the inputs' and 2 the output's; another value changes
    // nothing. Only the flags change, and the tables themselves stay in memory.
    if (which == 0 || which == 1)
        for (InputPortPsi &p : inputPsi)
            p.catLoaded = p.pmtLoaded = p.patLoaded = p.nitLoaded = value;
    if (which == 0 || which == 2)
        outputPsi.catLoaded = outputPsi.pmtLoaded = outputPsi.sdtLoaded = outputPsi.nitLoaded = value;
}

int InputBitRateIndex(const OldMuxTables &t, int inputPort, int k)
{
    // Counts the programs of the ports before this one. With 3, 2 and 4 programs on the first
    // three ports, program 1 of port 2 has index 3 + 2 + 1 = 6.
    int index = 0;
    for (int i = 0; i < inputPort && i < OldMuxInputPorts; ++i)
        index += t.inputs[std::size_t(i)].programCount();
    return index + k;
}

int OutputBitRateIndex(const OldMuxTables &t, int slot)
{
    // Limited to the last input port, so that a larger stored value cannot index past the inputs.
    const int port = std::min<int>(t.output.inputPort(slot), OldMuxInputPorts - 1);
    int index = InputBitRateIndex(t, port, 0);
    const InputPortTable &in = t.inputs[std::size_t(port)];
    // A slot stores the program's number and not its position in the port, so the position is
    // searched for here.
    for (int k = 0; k < in.programCount(); ++k)
        if (in.programNumber(k) == t.output.inputProgramNumber(slot)) {
            index += k;
            break;
        }
    // The rate list can be shorter than the program tables; -1 then tells OutputBitrate to leave
    // the slot out of the sum.
    return index < t.progRates.size() ? index : -1;
}

quint64 OutputBitrate(const OldMuxTables &t)
{
    quint64 sum = 0;
    for (int s = 0; s < MaxPrograms; ++s) {
        if (!t.output.used(s))
            continue;
        const int index = OutputBitRateIndex(t, s);
        if (index >= 0)
            sum += t.progRates[index];
    }
    return sum;
}

// ---- trees ----

TreeIcon ProgramIcon(std::span<const uint16_t> streamTypes)
{
    switch (ProgramContentOf(streamTypes)) {
    case ProgramContent::Video: return TreeIcon::Video;
    case ProgramContent::H264: return TreeIcon::H264;
    case ProgramContent::Audio: return TreeIcon::Audio;
    // Leads to the return below, which also covers a value without a case.
    case ProgramContent::Plain: break;
    }
    return TreeIcon::Plain;
}

bool PortInAlarm(quint64 alarm, int inputPort)
{
    // Port 7 uses bit 63, the highest one; a larger port would shift by 64 or more, which is
    // undefined.
    if (inputPort < 0 || inputPort > 7)
        return false;
    // Two bits must be set together: bit 0 and the port's own from bit 56 up. Port 2 is in alarm
    // when bits 0 and 58 are both set.
    return (alarm & 1u) && ((alarm >> (56 + inputPort)) & 1u);
}

std::vector<TreeLine> BuildInputTreeLines(const OldMuxTables &t, quint64 alarm)
{
    std::vector<TreeLine> ports;
    for (int i = 0; i < OldMuxInputPorts; ++i) {
        const InputPortTable &in = t.inputs[std::size_t(i)];
        const quint32 rate = i < t.portRates.size() ? t.portRates[i] : 0;
        const bool alarmed = PortInAlarm(alarm, i);
        // This tag is laid out differently from makeTag: port, plus 16 in alarm, plus 256 times
        // the rate. Port 2 in alarm at rate 1000 gives 18 + 256000 = 256018.
        TreeLine port = line(T::AsiIn + QString::number(i + 1) + rateText(rate), alarmed ? TreeIcon::Alarm : TreeIcon::Port,
                             uint32_t(i + (alarmed ? 16 : 0)) + 256u * rate);
        port.slot = i;
        // A port without data still gets its line, only without children, so the position in the
        // result equals the port.
        if (in.hasData()) {
            port.children.push_back(line(T::TSID + QString::number(in.tsid()), TreeIcon::Line, makeTag(0, 0, OldNodeKind::TSID)));
            for (int j = 0; j < in.emmCount(); ++j) {
                TreeLine emm = line(T::EMMPID + QString::number(in.emmPid(j)), TreeIcon::Line,
                                    makeTag(uint32_t(i), uint32_t(j), OldNodeKind::Emm));
                emm.slot = j;
                port.children.push_back(std::move(emm));
            }
            for (int k = 0; k < in.programCount(); ++k) {
                const int index = InputBitRateIndex(t, i, k);
                const quint32 progRate = index < t.progRates.size() ? t.progRates[index] : 0;
                // The stream types are collected while the PID lines are built, because the
                // program line made afterwards needs them for its icon.
                std::vector<uint16_t> types;
                TreeLine pids = line(T::PIDList);
                pids.children.push_back(line(T::PMTPID + QString::number(in.pmtPid(k)), TreeIcon::PidLine));
                pids.children.push_back(line(T::PCRPID + QString::number(in.pcrPid(k)), TreeIcon::PidLine));
                for (int p = 0; p < in.pidCount(k); ++p) {
                    const uint16_t type = in.pidStreamType(k, p);
                    types.push_back(type);
                    pids.children.push_back(line(PidLineLabel(type) + QString::number(in.pid(k, p) & 0x1FFF), TreeIcon::PidLine));
                }
                TreeLine prog = line(latin1(in.serviceName(k)) + rateText(progRate), ProgramIcon(types),
                                     makeTag(uint32_t(i), uint32_t(k), OldNodeKind::Program, uint32_t(index)));
                prog.slot = k;
                prog.rateIndex = index;
                prog.children.push_back(line(T::ProgramNumber + QString::number(in.programNumber(k))));
                prog.children.push_back(line(T::ServiceType + GetServiceTypeName(in.serviceType(k))));
                prog.children.push_back(line(T::ServiceProvider + latin1(in.providerName(k))));
                prog.children.push_back(std::move(pids));
                port.children.push_back(std::move(prog));
            }
        }
        ports.push_back(std::move(port));
    }
    return ports;
}

namespace {

// Video before audio before plain; H.264 programs stay and are not passed.
void regroupPrograms(std::vector<TreeLine> &programs)
{
    // A lower rank goes further up. H.264 shares rank 2 with plain programs but is treated
    // separately below, as a barrier.
    const auto rank = [](TreeIcon icon) { return icon == TreeIcon::Video ? 0 : icon == TreeIcon::Audio ? 1 : 2; };
    // Each video or audio program moves up before the first lower-ranked one behind the nearest
    // H.264 program. Plain, Audio, H264, Plain, Video becomes Audio, Plain, H264, Video, Plain.
    for (std::size_t w = 0; w < programs.size(); ++w) {
        const TreeIcon icon = programs[w].icon;
        if (icon != TreeIcon::Video && icon != TreeIcon::Audio)
            continue;
        std::size_t target = w;
        for (std::size_t p = 0; p < w; ++p) {
            if (programs[p].icon == TreeIcon::H264) {
                // Drops a place found before this H.264 program, so the search starts again behind
                // it.
                target = w;
                continue;
            }
            // Takes only the first program of a strictly worse rank. Equal ranks do not pass each
            // other, so programs of one kind keep the order they came in.
            if (target == w && programs[p].icon != TreeIcon::H264 && rank(programs[p].icon) > rank(icon))
                target = p;
        }
        if (target < w) {
            // Moved out before the erase. The target lies before the erased place, so its index is
            // still right for the insertion.
            TreeLine moved = std::move(programs[w]);
            programs.erase(programs.begin() + std::ptrdiff_t(w));
            programs.insert(programs.begin() + std::ptrdiff_t(target), std::move(moved));
        }
    }
}

} // namespace

TreeLine BuildOutputTreeLines(const OldMuxTables &t, quint64 alarm)
{
    const MuxOutputTable &out = t.output;
    TreeLine root = line(T::AsiOutBitrate + QString::number(OutputBitrate(t)) + T::Kbps + QLatin1Char(')'),
                         (alarm >> 1) & 1u ? TreeIcon::Alarm : TreeIcon::Port);
    // Collects alarm bit 1 and the alarms of the ports that the EMM entries and programs use; the
    // root's icon is settled after both loops.
    bool rootAlarm = root.icon == TreeIcon::Alarm;
    if (out.programCount() != 0 || out.emmCount() != 0)
        root.children.push_back(line(T::TSID + QString::number(out.tsid()), TreeIcon::Line, makeTag(0, 0, OldNodeKind::TSID)));

    std::vector<TreeLine> emms;
    std::vector<uint16_t> emmKeys;
    for (int e = 0; e < out.emmCount(); ++e) {
        const OutputEmmEntry entry = out.emm(e);
        // The tag and the slot keep the index in the table, not the place in the sorted tree, so
        // that opening a node finds the right entry.
        const uint32_t tag = makeTag(entry.inputPort, uint32_t(e), OldNodeKind::Emm);
        const bool alarmed = PortInAlarm(alarm, entry.inputPort);
        rootAlarm = rootAlarm || alarmed;
        TreeLine node = line(T::EMMPID + WordDecHex(entry.outputEmmPid), alarmed ? TreeIcon::AlarmEmm : TreeIcon::Emm, tag);
        node.slot = e;
        node.children.push_back(line(T::InputPortLine + QString::number(entry.inputPort), TreeIcon::Line, tag));
        node.children.push_back(line(T::InputValue + WordDecHex(entry.inputEmmPid), TreeIcon::Line, tag));
        node.children.push_back(line(T::OutputValue + WordDecHex(entry.outputEmmPid), TreeIcon::Line, tag));
        // Sorts by output PID while inserting: 300, 100, 200 come out as 100, 200, 300, and of
        // equal PIDs the later entry goes last. The keys run parallel to the nodes, so the
        // position found in one holds for the other.
        const auto at = std::upper_bound(emmKeys.begin(), emmKeys.end(), entry.outputEmmPid);
        // The node goes in before the key, because inserting the key invalidates the iterator the
        // position is taken from.
        emms.insert(emms.begin() + (at - emmKeys.begin()), std::move(node));
        emmKeys.insert(at, entry.outputEmmPid);
    }

    std::vector<TreeLine> programs;
    std::vector<uint16_t> numbers;
    for (int s = 0; s < MaxPrograms; ++s) {
        if (!out.used(s))
            continue;
        const uint16_t port = out.inputPort(s);
        rootAlarm = rootAlarm || PortInAlarm(alarm, port);
        TreeLine pids = line(T::PIDList);
        pids.children.push_back(line(T::PMTPID + DecHex(out.pmtPid(s)), TreeIcon::PidLine));
        pids.children.push_back(line(T::PCRPID + DecHex(out.outputPcrPid(s)), TreeIcon::PidLine));
        std::vector<uint16_t> types;
        for (int p = 0; p < out.pidCount(s); ++p) {
            const uint16_t type = out.pidU16(s, p, MuxPid::StreamType);
            types.push_back(type);
            pids.children.push_back(line(PidLineLabel(type) + DecHex(out.pidU16(s, p, MuxPid::OutputPid)), TreeIcon::PidLine));
        }
        TreeLine prog = line(latin1(out.serviceName(s)), ProgramIcon(types), makeTag(port, uint32_t(s), OldNodeKind::Program));
        prog.slot = s;
        prog.children.push_back(line(T::InputPortAsiIn + QString::number(port + 1)));
        prog.children.push_back(line(T::InputProgramNumber + QString::number(out.inputProgramNumber(s))));
        prog.children.push_back(line(T::OutputProgramNumber + QString::number(out.outputProgramNumber(s))));
        prog.children.push_back(line(T::ProgramProvider + latin1(out.providerName(s))));
        prog.children.push_back(std::move(pids));
        const uint16_t number = out.outputProgramNumber(s);
        // The same sorted insertion as for the EMM lines, here by output program number.
        const auto at = std::upper_bound(numbers.begin(), numbers.end(), number);
        programs.insert(programs.begin() + (at - numbers.begin()), std::move(prog));
        numbers.insert(at, number);
    }
    // Runs after the sorting, so that programs moved together by kind still follow each other by
    // number.
    regroupPrograms(programs);
    if (rootAlarm)
        root.icon = TreeIcon::Alarm;
    // The root lists the TS ID first, then the EMM entries, then the programs.
    for (TreeLine &e : emms)
        root.children.push_back(std::move(e));
    for (TreeLine &p : programs)
        root.children.push_back(std::move(p));
    return root;
}

} // namespace mux
