/*
 * Turns the input and output tables of the multiplexer-scrambler into trees of plain nodes, and
 * those into tree widget items. The builders pack kind, index and port into a node's state word
 * and put a table index into its data. Filling a view copies both into item roles, from which the
 * Node functions read them back, so the packing and the reading have to change together. Alarm
 * bits and scrambling modes choose the images and boxes on the way. A small event filter at the
 * end reports mouse releases to a callback.
 */
#include "devices/muxscr/muxscrtrees.h"

#include "core/windows/formutils.h"
#include "devices/mux/muxtexts.h"
#include "devices/mux/muxwindowparts.h"
#include "devices/muxscr/muxscrtexts.h"
#include "widgets/xtreeview.h"

#include <QEvent>
#include <QMouseEvent>
#include <QTreeWidget>

#include <algorithm>

namespace muxscr {

namespace T = MuxScrTexts;
namespace L = NewMuxTexts;

namespace {

bool bit(quint64 word, int n) { return (word >> n) & 1u; }

QString latin1(const QByteArray &bytes) { return QString::fromLatin1(bytes); }

// Decimal first, then at least four upper-case hex digits: 256 is followed by 0100, and 8190 by
// 1FFE.
QString decHex(uint16_t value)
{
    return QString::number(value) + L::HexOpen + QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper()
        + QLatin1Char(']');
}

QString rateSuffix(quint32 rate)
{
    return L::BitrateOpen + L::Bitrate + QString::number(rate) + ScrTexts::KbpsTail + QLatin1Char(')');
}

// A line without a table index keeps data -1.
TreeNode node(const QString &text, int image, uint32_t state, int data = -1)
{
    TreeNode n;
    n.text = text;
    n.image = image;
    n.state = state;
    n.data = data;
    return n;
}

// The word of an ASI port in the port bitrate list.
quint32 portRate(const MuxScrData &data, int port, uint32_t capability)
{
    // Encoder boards take ports 0 to 7, and the rate list counts only the ASI ports after them, so
    // port 9 reads index 1. A port outside the list gets rate 0.
    const int index = HasEncoderBoards(capability) ? port - 8 : port;
    return index >= 0 && index < data.portRates.size() ? data.portRates[index] : 0;
}

TreeNode inputProgramNode(const mux::InputPortTable &in, int port, int k, quint32 rate)
{
    // Port 2 and program 3 give 0x130000 + 2 + 0x300 = 0x130302. The lines below the program
    // repeat this word, so each of them still tells its port and program.
    const uint32_t state = 0x130000u + uint32_t(port) + 256u * uint32_t(k);
    std::vector<uint16_t> types;
    for (int t = 0; t < in.pidCount(k); ++t)
        types.push_back(in.pidStreamType(k, t));
    TreeNode prog = node(latin1(in.serviceName(k)) + rateSuffix(rate), ContentImage(types), state, k);
    prog.children.push_back(node(L::ProgramNumber + QString::number(in.programNumber(k)), Image::TextLine, state));
    prog.children.push_back(node(L::ServiceType + GetServiceTypeName(in.serviceType(k)), Image::TextLine, state));
    prog.children.push_back(node(L::ServiceProvider + latin1(in.providerName(k)), Image::TextLine, state));
    TreeNode list = node(L::PIDList, Image::TextLine, state);
    list.children.push_back(node(L::PMTPID + QString::number(in.pmtPid(k)), Image::PidLine, state));
    list.children.push_back(node(L::PCRPID + QString::number(in.pcrPid(k)), Image::PidLine, state));
    for (int t = 0; t < in.pidCount(k); ++t) {
        const uint16_t type = in.pidStreamType(k, t);
        // User private PIDs are cut to their low 13 bits: 0xE064 becomes 0x0064 and is shown as
        // 100. Other types are shown as stored.
        const uint16_t pid = TreePidLabel(type) == L::UserPrivatePID ? in.pid(k, t) & 0x1FFF : in.pid(k, t);
        list.children.push_back(node(TreePidLabel(type) + QString::number(pid), Image::PidLine, state, t));
    }
    prog.children.push_back(std::move(list));
    return prog;
}

TreeNode outputEmmNode(const mux::OutputEmmEntry &e, int h, uint32_t capability, quint64 alarm, bool &rootAlarmed)
{
    const bool alarmed = InputPortAlarmed(e.inputPort, capability, alarm, true);
    rootAlarmed = rootAlarmed || alarmed;
    // The port sits in the second hex digit here, not in the lowest as in the input tree: port 2
    // with entry 1 gives 0x120120.
    const uint32_t state = 0x120000u + 16u * e.inputPort + 256u * uint32_t(h);
    // Shown ports count from 1. With encoder boards the ASI ports start at 8, so 8 is shown as 1;
    // without them 0 is.
    const int portNumber = HasEncoderBoards(capability) ? int(e.inputPort) - 7 : int(e.inputPort) + 1;
    TreeNode emm = node(L::EMMPID + decHex(e.outputEmmPid), alarmed ? Image::Stopped : Image::OutputEmm, state, h);
    emm.children.push_back(node(L::InputPortLine + QString::number(portNumber), Image::TextLine, state, h));
    emm.children.push_back(node(L::InputValue + decHex(e.inputEmmPid), Image::TextLine, state, h));
    emm.children.push_back(node(L::OutputValue + decHex(e.outputEmmPid), Image::TextLine, state, h));
    return emm;
}

TreeNode outputProgramNode(const mux::OutputTSTable &out, int s, uint32_t capability, quint64 alarm,
                           bool scrambling, bool &rootAlarmed)
{
    const int port = out.inputPort(s);
    const bool alarmed = InputPortAlarmed(port, capability, alarm, true);
    rootAlarmed = rootAlarmed || alarmed;
    const uint16_t mode = out.slotU16(s, mux::OutputSlot::ScrambleMode);
    // The lowest hex digit stays free for the box state added below: port 2 in slot 3 gives
    // 0x130320, and 0x130322 once the box is ticked.
    const uint32_t base = 16u * uint32_t(port & 0xFF) + 256u * uint32_t(s) + 0x130000u;
    TreeNode prog = node(latin1(out.serviceName(s)), alarmed ? Image::Stopped : Image::Video, base, s);
    // Only mode 1 ticks the program's box. Another nonzero mode leaves it unticked, although the
    // image chosen below is still a scrambled one.
    prog.check = scrambling ? (mode == 1 ? 2 : 1) : 0;
    prog.state = base + uint32_t(prog.check);

    const bool encoderPort = HasEncoderBoards(capability) && port < 8;
    const QString portText = encoderPort ? T::InputPortEnc + QString::number(port + 1)
                                         : L::InputPortAsiIn
            + QString::number(HasEncoderBoards(capability) ? port - 7 : port + 1);
    prog.children.push_back(node(portText, Image::TextLine, base, s));
    prog.children.push_back(node(L::InputProgramNumber + QString::number(out.inputProgramNumber(s)), Image::TextLine, base, s));
    prog.children.push_back(node(L::OutputProgramNumber + QString::number(out.outputProgramNumber(s)), Image::TextLine, base, s));
    prog.children.push_back(node(L::ProgramProvider + latin1(out.providerName(s)), Image::TextLine, base, s));
    TreeNode list = node(L::PIDList, Image::TextLine, base, s);
    list.children.push_back(node(L::PMTPID + decHex(out.pmtPid(s)), Image::PidLine, base, s));
    list.children.push_back(node(L::PCRPID + decHex(out.outputPcrPid(s)), Image::PidLine, base, s));
    std::vector<uint16_t> types;
    for (int t = 0; t < out.pidCount(s); ++t) {
        const uint16_t type = out.pidU16(s, t, mux::OutputPidField::StreamType);
        types.push_back(type);
        // Entry 2 of slot 3 is stored as 2 + 48 = 50. TMuxScrScrambling subtracts the program's
        // share to get the entry back, so the factor 16 must be the same on both sides.
        TreeNode line = node(TreePidLabel(type) + decHex(out.pidU16(s, t, mux::OutputPidField::OutputPid)),
                             Image::PidLine, base, t + 16 * s);
        const bool flagged = out.pidU16(s, t, mux::OutputPidField::Scrambled) == 1;
        // Streams get box state 1 or 2, never 0, while the PMT and PCR lines above keep their
        // default; entryOf tells the two apart by this. With mode 1 each stream shows a tick, even
        // when its own field is not set.
        line.check = flagged || (scrambling && mode == 1) ? 2 : 1;
        list.children.push_back(std::move(line));
    }
    prog.children.push_back(std::move(list));
    // An alarm image wins over the content. Otherwise the plain image is chosen from the stream
    // types first, because ScrambledImage maps from plain images.
    if (prog.image != Image::Stopped) {
        prog.image = ContentImage(types, scrambling ? Image::NoStream : Image::Video);
        if (scrambling && mode != 0)
            prog.image = ScrambledImage(prog.image);
    }
    return prog;
}

} // namespace

// Types without a case share the user private label, and inputProgramNode compares with that label
// to decide whether to cut the PID. Giving a type its own label therefore also changes the number
// shown for it.
QString TreePidLabel(uint16_t streamType)
{
    switch (streamType) {
    case 1: case 2: return L::VIDPID;
    case 3: case 4: return L::AUDPID;
    case 5: case 6: return L::PVTPID;
    case 27: return L::H264PID;
    case 128: return L::DigicypherPID;
    case 129: return L::AC3PID;
    case 256: return L::ECMPID;
    default: return L::UserPrivatePID;
    }
}

int ContentImage(const std::vector<uint16_t> &streamTypes, int none)
{
    return mux::ProgramContentImage(mux::ProgramContentOf(streamTypes), none);
}

// Images outside these four come back unchanged.
int ScrambledImage(int image)
{
    switch (image) {
    case Image::Video: return Image::ScrambledVideo;
    case Image::H264: return Image::ScrambledH264;
    case Image::Audio: return Image::ScrambledAudio;
    case Image::NoStream: return Image::ScrambledPlain;
    default: return image;
    }
}

// With encoder boards, ports 0 to 7 alarm on either of two bits, port 3 on bit 43 or 51, and ports
// 8 to 10 on bits 24 to 26. Without boards, ports 0 to 9 use bits 24 to 33 and need bit 57 as
// well. Ports outside these ranges give false.
bool InputPortAlarmed(int port, uint32_t capability, quint64 alarm, bool outputTree)
{
    if (HasEncoderBoards(capability)) {
        if (port >= 0 && port < 8)
            return bit(alarm, 40 + port) || bit(alarm, 48 + port);
        const int a = port - 8;
        if (a < 0 || a > 2)
            return false;
        // The output tree takes the port's own bit alone, while the input tree also asks for bit
        // 57. The two trees differ only when encoder boards are present.
        return outputTree ? bit(alarm, 24 + a) : bit(alarm, 57) && bit(alarm, 24 + a);
    }
    if (port < 0 || port > 9)
        return false;
    return bit(alarm, 57) && bit(alarm, 24 + port);
}

QString PortName(int port, uint32_t capability)
{
    if (HasEncoderBoards(capability))
        return port < 8 ? T::EncIn + QString::number(port + 1) : L::AsiIn + QString::number(port - 7);
    return L::AsiIn + QString::number(port + 1);
}

std::vector<TreeNode> BuildInputTree(const MuxScrData &data, uint32_t capability, quint64 alarm)
{
    std::vector<TreeNode> roots;
    const bool encoders = HasEncoderBoards(capability);
    // The program rates form one flat list over all ports, so each port starts where the ones
    // before it ended: with 3 programs on port 0, the first on port 1 reads position 3. Programs
    // past the list's end show rate 0.
    int programsBefore = 0;
    for (int p = 0; p < InputPortCount(capability); ++p) {
        const bool alarmed = InputPortAlarmed(p, capability, alarm, false);
        const bool asi = !encoders || p >= 8;
        const quint32 rate = asi ? portRate(data, p, capability) : 0;
        // The port stays in the low four bits for NodePort, an alarm adds 16, and the rate starts
        // above the low byte. Port 2, alarmed, at rate 100 gives 2 + 16 + 25600 = 25618.
        TreeNode root = node(PortName(p, capability) + (asi ? rateSuffix(rate) : QString()),
                             alarmed ? Image::AlarmedRoot : Image::Root,
                             uint32_t(p) + (alarmed ? 16u : 0u) + 256u * rate);
        const mux::InputPortTable &in = data.input(p);
        if (in.hasData()) {
            root.children.push_back(node(L::TSID + QString::number(in.tsid()), Image::TextLine, 0x110000u));
            for (int j = 0; j < in.emmCount(); ++j)
                root.children.push_back(node(L::EMMPID + QString::number(in.emmPid(j)), Image::TextLine,
                                             0x120000u + uint32_t(p) + 256u * uint32_t(j), j));
            for (int k = 0; k < in.programCount(); ++k) {
                const int position = programsBefore + k;
                const quint32 programRate = position < data.progRates.size() ? data.progRates[position] : 0;
                root.children.push_back(inputProgramNode(in, p, k, programRate));
            }
            programsBefore += in.programCount();
        }
        roots.push_back(std::move(root));
    }
    return roots;
}

TreeNode BuildOutputTree(const MuxScrData &data, uint32_t capability, quint64 alarm, bool scrambling)
{
    const mux::OutputTSTable &out = data.output();
    bool rootAlarmed = OutputAlarmed(alarm);
    TreeNode root = node(T::AsiOutBitrate + QString::number(OutputBitrateSum(data)) + ScrTexts::Kbps2, Image::Root, 0);
    if (out.programCount() > 0 || out.emmCount() > 0 || out.usedCount() > 0)
        root.children.push_back(node(L::TSID + QString::number(out.tsid()), Image::TextLine, 0x110000u));
    std::vector<TreeNode> emms;
    for (int h = 0; h < out.emmCount(); ++h) {
        TreeNode emm = outputEmmNode(out.emm(h), h, capability, alarm, rootAlarmed);
        const uint16_t pid = out.emm(h).outputEmmPid;
        // Inserting before the first larger PID sorts by output PID and keeps table order among
        // equal ones: 300, 100, 200 end as 100, 200, 300. The lookup goes through data, which
        // still holds the table index after the move.
        auto at = std::find_if(emms.begin(), emms.end(),
                               [&](const TreeNode &n) { return out.emm(n.data).outputEmmPid > pid; });
        emms.insert(at, std::move(emm));
    }
    for (TreeNode &emm : emms)
        root.children.push_back(std::move(emm));
    // Used slots may have gaps, so all are visited, and a program's data is its slot number and
    // not its row.
    for (int s = 0; s < mux::MaxPrograms; ++s) {
        if (out.used(s))
            root.children.push_back(outputProgramNode(out, s, capability, alarm, scrambling, rootAlarmed));
    }
    // Set last, because the node builders above raise rootAlarmed through their reference: one
    // alarmed input port is enough to mark the root.
    root.image = rootAlarmed ? Image::AlarmedRoot : Image::Root;
    return root;
}

namespace {

// Each child is created with its parent item, which then owns it. The roles set here are the ones
// the Node functions read, so an item made another way would not answer them correctly.
void addItems(QTreeWidgetItem *item, const TreeNode &n)
{
    item->setText(0, n.text);
    item->setData(0, StateRole, n.state);
    item->setData(0, ImageRole, n.image);
    item->setData(0, DataRole, n.data);
    TXTreeView::SetStateIndex(item, n.check);
    for (const TreeNode &child : n.children)
        addItems(new QTreeWidgetItem(item), child);
}

} // namespace

TXTreeView *MakeProgramTree(QWidget *parent, const QString &objectName)
{
    auto *tree = new TXTreeView(parent);
    tree->setObjectName(objectName);
    tree->setHeaderHidden(true);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return tree;
}

// Replaces the whole content: clear() deletes the old items, so item pointers kept from before
// must not be used. Repainting is held off until the new nodes are in.
void FillTreeView(QTreeWidget *tree, const std::vector<TreeNode> &roots, bool expandRoots)
{
    if (!tree)
        return;
    tree->setUpdatesEnabled(false);
    tree->clear();
    for (const TreeNode &root : roots) {
        auto *item = new QTreeWidgetItem(tree);
        addItems(item, root);
        // Expanding works only for an item that already belongs to a tree, which its constructor
        // has seen to.
        if (expandRoots)
            item->setExpanded(true);
    }
    tree->setUpdatesEnabled(true);
}

uint32_t NodeState(const QTreeWidgetItem *item) { return item ? item->data(0, StateRole).toUInt() : 0; }

// Null gives -1, the same as a line without an index, so one test covers both.
int NodeData(const QTreeWidgetItem *item) { return item ? item->data(0, DataRole).toInt() : -1; }

int NodeLevel(const QTreeWidgetItem *item)
{
    int level = -1;
    for (; item; item = item->parent())
        ++level;
    return level;
}

// Meant for input trees, whose roots carry the port in the low four bits. An output root's state
// is 0, so its nodes give 0, as null does.
int NodePort(const QTreeWidgetItem *item)
{
    while (item && item->parent())
        item = item->parent();
    return int(NodeState(item) & 0x0F);
}

namespace {
// The target is the filter's parent, so the filter and its callback live exactly as long as the
// target unless removed earlier.
class ReleaseFilter : public QObject {
public:
    ReleaseFilter(QObject *target, std::function<void(QMouseEvent *)> onRelease)
        : QObject(target), m_onRelease(std::move(onRelease))
    {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease)
            m_onRelease(static_cast<QMouseEvent *>(event));
        // Returning false lets the target handle the release as usual, after the callback has run.
        return false;
    }

private:
    std::function<void(QMouseEvent *)> m_onRelease;
};
} // namespace

void OnMouseRelease(QObject *target, std::function<void(QMouseEvent *)> onRelease)
{
    // The pointer is not kept, since the target owns the filter. A second call adds another
    // filter, and both callbacks then run.
    new ReleaseFilter(target, std::move(onRelease));
}

} // namespace muxscr
