/*
 * Reads a device's parameter blocks into one LoadResult, in a sequence chosen by the type key.
 * LoadDeviceParams looks up the loader and runs it on a fresh result; the loader fetches block
 * after block and returns false at the first one given up. Most types go through Loader, which can
 * ask for a retry of a single block, while the encoder types go through DirectLoader and
 * runDirect, which ask once and repeat the whole body. Later steps can depend on earlier ones: the
 * scramblers' program head sets how many records are kept and how large the PMT buffer is. The
 * decoders at the end split the raw bitrate bytes by the length that came back.
 */
#include "core/operations/initialloads.h"

#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/network/netbridge.h"
#include "core/operations/psitransfer.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace {

using namespace DeviceBlocks;

const QString LoadOp = QStringLiteral("Load");

// How a load passes its index argument.
struct Index {
    // None hands the library a null pointer, the other two the address of a cell. Fresh and a
    // Value of 0 therefore reach the library as the same zero cell.
    enum Mode { None, Fresh, Value } mode = None;
    qint32 value = 0;
    static Index none() { return {}; }
    static Index fresh() { return {Fresh, 0}; }
    static Index of(qint32 v) { return {Value, v}; }
};

// A reported length of -1 becomes 0, and 70000 for a block of 65534 bytes becomes 65534, so the
// result can be used to cut the buffer. The capacity must not be negative.
qint32 clampLength(qint32 reported, qint32 capacity) { return std::clamp<qint32>(reported, 0, capacity); }

// The caller must make sure that at + 4 lies within the buffer. The bytes 10 27 00 00 (hex) give
// 10000 on any host byte order.
quint32 le32At(const QByteArray &b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
// Needs just two bytes at the offset; the value is widened so both readers return the same type.
quint32 le16At(const QByteArray &b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }

// One load's state: the node, its stop flag and the result being filled.
class Loader {
public:
    Loader(const TDevicenode &node, LoadResult &out, const StopFlag &stop)
        : m_node(node), m_out(out), m_stop(stop) {}

    void progress(const QString &status, double fraction) const
    {
        ReportProgress(status, m_node.Name, fraction);
    }

    // A load with the retry question; the received length (clamped to the
    // capacity) or nullopt when given up. The capacity is always passed in:
    // `sizeIn` < 0 means the buffer's size. Where the device interface leaves
    // the size unset, 0 or smaller than the buffer (96 bytes for a table of
    // 22400), the network library takes the size as the most it may write,
    // so the buffer's size goes in and nothing of the block is cut.
    std::optional<qint32> load(const QString &block, QByteArray &buffer, Index index,
                               const QString &retryText, qint32 sizeIn = -1, quint8 buttons = 1,
                               qint32 *indexOut = nullptr) const
    {
        // A given size can lower the limit but not raise it above the buffer: 100 for a buffer of
        // 64 bytes passes 64.
        const qint32 capacity = sizeIn < 0 ? qint32(buffer.size()) : std::min<qint32>(sizeIn, buffer.size());
        qint32 size = capacity;
        // The call works on a local copy of the index, so a value written back reaches the caller
        // through indexOut alone.
        qint32 cell = index.value;
        qint32 *port = index.mode == Index::None ? nullptr : &cell;
        if (CallDevice(m_stop, LoadOp, block.toLatin1(), m_node.IP, buffer.data(), &size, port, m_node,
                       retryText, buttons) != 0)
            return std::nullopt;
        if (indexOut)
            *indexOut = cell;
        return size;  // raw; callers clamp where the length is a byte count
    }

    // A block left whole in slot n; false when given up.
    bool fixedBlock(int n, const QString &block, int bytes, const QString &retryText, qint32 sizeIn = -1)
    {
        QByteArray buffer(bytes, '\0');
        const auto got = load(block, buffer, Index::none(), retryText, sizeIn);
        if (!got)
            return false;
        // The slot is filled only after the call succeeded, so giving up leaves its earlier
        // content and its read mark as they were. An empty answer still stores the zeroed buffer
        // here, unlike in tableBlock.
        m_out.slot[n] = buffer;
        m_out.slotLength[n] = clampLength(*got, buffer.size());
        m_out.slotRead[n] = true;
        return true;
    }

    // A block that may come back empty: nil when shorter than one entry.
    bool tableBlock(int n, const QString &block, int bytes, int entry, const QString &retryText,
                    qint32 sizeIn = -1)
    {
        QByteArray buffer(bytes, '\0');
        const auto got = load(block, buffer, Index::none(), retryText, sizeIn);
        if (!got)
            return false;
        const qint32 len = clampLength(*got, buffer.size());
        m_out.slotLength[n] = len;
        m_out.slotRead[n] = true;
        // The length and the read mark are already set at this point, so a nil slot still counts
        // as read. With an entry of 1 only length 0 gives nil; with a larger entry, a partial
        // first entry does too.
        if (len < entry)
            m_out.slot[n].reset();
        else
            m_out.slot[n] = buffer;
        return true;
    }

    // A program block: 65534 zeroed bytes, a fresh index cell (or the given
    // port), the received length into length[lengthIndex]; length 0 is nil.
    bool programBlock(int n, int lengthIndex, const QString &block, Index index = Index::fresh())
    {
        QByteArray buffer(ProgramBlock, '\0');
        const auto got = load(block, buffer, index, LoadTexts::CanNotLoadProgram);
        if (!got)
            return false;
        const qint32 len = clampLength(*got, buffer.size());
        // The length is stored even when it is 0, which keeps an empty program block (0) apart
        // from one that was not loaded (nullopt).
        m_out.length[lengthIndex] = len;
        m_out.slotLength[n] = len;
        m_out.slotRead[n] = true;
        if (len == 0)
            m_out.slot[n].reset();
        else
            m_out.slot[n] = buffer;
        return true;
    }

    // A program block appended to extraOutputTS, cut to the bytes received.
    bool extraProgramBlock(const QString &block, Index index)
    {
        QByteArray buffer(ProgramBlock, '\0');
        const auto got = load(block, buffer, index, LoadTexts::CanNotLoadProgram);
        if (!got)
            return false;
        // An empty answer appends an empty array instead of being skipped. Positions in the list
        // stay tied to outputs that way: the first element is for index 2, the second for index 3.
        m_out.extraOutputTS.append(buffer.left(clampLength(*got, buffer.size())));
        return true;
    }

    // The bitrate block into bitRateBytes; the received length or nullopt.
    std::optional<qint32> bitRateBlock(const QString &block, int bytes = BitRateBlock)
    {
        QByteArray buffer(bytes, '\0');
        const auto got = load(block, buffer, Index::none(), LoadTexts::CanNotLoadBitRate);
        if (!got)
            return std::nullopt;
        // The whole zero-filled buffer is kept, but the length is returned unclamped:
        // DecodeScrBitRates derives the announced program count from it, and that count may exceed
        // what the buffer holds. The decoders do their own clamping before they read.
        m_out.bitRateBytes = buffer;
        return *got;
    }

    const TDevicenode &node() const { return m_node; }
    LoadResult &out() { return m_out; }
    const StopFlag &stop() const { return m_stop; }

private:
    // These are references, so the node, the result and the stop flag have to outlive the loader.
    // The load functions keep it as a local variable for the length of one load.
    const TDevicenode &m_node;
    LoadResult &m_out;
    const StopFlag &m_stop;
};

bool softwareBelow(const TDevicenode &node, const char *literal)
{
    // An equal version is not below, so "2.0.0" itself takes the newer path. An empty version
    // sorts before any literal with text and takes the older one.
    return CompareVersion(node.SoftwareVersion, QLatin1String(literal)) < 0;
}

void giveUpReport(const Loader &l) { l.progress(StatusText::UnFinish, 1.0); }

// The multiplexing family's common bitrate step: port words then program words.
bool muxBitRates(Loader &l, const QString &block, int portWords)
{
    l.progress(LoadTexts::LoadingBitRate, 0.4);
    const auto got = l.bitRateBlock(block);
    if (!got)
        return false;
    // portWords decides where the port values end and the program values begin. With 2 port words
    // and 20 bytes received, the first 8 bytes are ports and the other 12 give 3 programs.
    const BitRates rates = DecodeBitRates(l.out().bitRateBytes, *got, portWords);
    l.out().portBitRates = rates.ports;
    l.out().progBitRates = rates.programs;
    return true;
}

// ---- encoder family: direct calls, "NoLoadParam" restarts the whole loader

enum class StepResult { Done, Failed };

// Fills the slots as Loader does but asks the user nothing: a failed call just comes back as
// nullopt or false, and runDirect puts the one question for the whole sequence.
class DirectLoader {
public:
    DirectLoader(const TDevicenode &node, LoadResult &out, const StopFlag &stop)
        : m_node(node), m_out(out), m_stop(stop) {}

    // A direct load; nullopt when the call failed (or the load was stopped).
    std::optional<qint32> load(const QString &block, QByteArray &buffer, qint32 sizeIn, Index index) const
    {
        // A stop looks like a failed block to the body, which then ends at once. runDirect passes
        // the same flag on to AskDevice.
        if (IsStopped(m_stop))
            return std::nullopt;
        // The size offered to the library is the smaller of the two, so a block may ask for less
        // than its buffer holds, but not for more.
        qint32 size = std::min<qint32>(sizeIn, buffer.size());
        qint32 cell = index.value;
        qint32 *port = index.mode == Index::None ? nullptr : &cell;
        if (!NetBridge::ParamOperation(LoadOp, block.toLatin1(), m_node.IP, buffer.data(), &size, port))
            return std::nullopt;
        // Clamped here already, in contrast to Loader::load, so users of this value can take it as
        // a byte count within the buffer.
        return clampLength(size, buffer.size());
    }

    // A block left whole in slot n with the length received; false when the call failed.
    bool block(int n, const QString &name, int bytes, qint32 sizeIn, Index index)
    {
        QByteArray buffer(bytes, '\0');
        const auto got = load(name, buffer, sizeIn, index);
        if (!got)
            return false;
        m_out.slot[n] = buffer;
        m_out.slotLength[n] = *got;
        m_out.slotRead[n] = true;
        return true;
    }

    void progress(double fraction, const QString &status = LoadTexts::LoadingEncoderParam) const
    {
        ReportProgress(status, m_node.Name, fraction);
    }

    const TDevicenode &node() const { return m_node; }
    LoadResult &out() { return m_out; }

private:
    const TDevicenode &m_node;
    LoadResult &m_out;
    const StopFlag &m_stop;
};

using DirectBody = bool (*)(DirectLoader &);

bool runDirect(const TDevicenode &node, LoadResult &out, const StopFlag &stop, DirectBody body)
{
    // Every block read stays in `out`, also when a later block fails: a
    // read-back cut short still tells the window what the device holds.
    // A retry reads each block again over it.
    for (;;) {
        DirectLoader l(node, out, stop);
        if (body(l))
            return true;
        // An answer other than Yes ends the load. Yes starts the body from its first block again,
        // since the body keeps no record of how far it came.
        if (AskDevice(stop, node.Name.left(255), LoadTexts::NoLoadParam, 0, 1, 1) != ResultYes) {
            ReportProgress(StatusText::UnFinish, node.Name, 1.0);
            return false;
        }
    }
}

bool encBody(DirectLoader &l)
{
    l.progress(0.1);
    if (!l.block(1, QStringLiteral("Enc"), EncChannel, EncChannel, Index::fresh()))
        return false;
    // On software below "2.0.0" the IP block is not requested. Slot 2 then stays unread, which
    // differs from a block that was read and found empty.
    if (!softwareBelow(l.node(), "2.0.0")) {
        l.progress(0.1);
        if (!l.block(2, QStringLiteral("EncIPParam"), EncIPBlock, EncIPBlock, Index::fresh()))
            return false;
    }
    l.progress(0.5);
    return true;
}

bool hdEncBody(DirectLoader &l)
{
    l.progress(0.1);
    // The buffer size and the size offered to the library are separate constants here. The slot
    // keeps the whole buffer, with zeros wherever the device wrote nothing.
    if (!l.block(1, QStringLiteral("HDEncParam"), HDEncBuffer, HDEncRecord, Index::fresh()))
        return false;
    // This is an exact text match, not an ordering: "1.1.3" skips the IP block, while "1.1.4" or
    // an empty version reads it.
    if (l.node().HardwareVersion != QLatin1String("1.1.3")) {
        l.progress(0.1);
        if (!l.block(2, QStringLiteral("HDEncIPParam"), EncIPBlock, EncIPBlock, Index::fresh()))
            return false;
    }
    l.progress(0.5);
    return true;
}

bool hdEnc4Body(DirectLoader &l)
{
    l.progress(0.1);
    if (!l.block(1, QStringLiteral("HDEnc4EncParam"), HDEnc4AllChannels, HDEnc4AllChannels, Index::of(0xFFFF)))
        return false;
    l.progress(0.1);
    if (!l.block(2, QStringLiteral("HDEnc4IPParam"), HDEnc4IPBlock, HDEnc4IPBlock, Index::of(0)))
        return false;
    l.progress(0.3);
    l.progress(0.1);
    if (!l.block(3, QStringLiteral("HDEnc4OutPutParam"), HDEnc4Output, HDEnc4Output, Index::fresh()))
        return false;
    l.progress(0.5);
    return true;
}

// A chassis block: copied into its own block; length 0 leaves it nil.
bool chassisBlock(DirectLoader &l, const QString &block, int i, int bytes)
{
    QByteArray buffer(bytes, '\0');
    // The position in the chassis array is also the index sent to the device, so the two cannot
    // drift apart. It has to stay within 0 to 5, the size of the array.
    const auto got = l.load(block, buffer, bytes, Index::of(i));
    if (!got)
        return false;
    // Only present or nil is kept, not the received length: a short answer of one byte still
    // stores the full zero-padded buffer.
    if (*got == 0)
        l.out().chassis[i].reset();
    else
        l.out().chassis[i] = buffer;
    return true;
}

bool multiEncBody(DirectLoader &l)
{
    const QString block = QStringLiteral("MultiEncParam");
    l.progress(0.1, LoadTexts::LoadingParameters);
    if (!chassisBlock(l, block, 0, MultiEncMain))
        return false;
    // Index 0 was the main block, so the slots start at 1. The first slot that fails ends the
    // body, and a retry begins with the main block again.
    for (int i = 1; i <= 5; ++i) {
        l.progress(0.1 + 0.15 * i, LoadTexts::LoadingParameters);
        if (!chassisBlock(l, block, i, MultiEncSlot))
            return false;
    }
    l.progress(0.8, LoadTexts::LoadingParameters);
    return true;
}

constexpr quint8 VekCardType = 0x81;

bool vekBody(DirectLoader &l)
{
    const QString block = QStringLiteral("VekParam");
    l.progress(0.1, LoadTexts::LoadingParameters);
    if (!chassisBlock(l, block, 0, VekBlock))
        return false;
    for (int i = 1; i <= 5; ++i) {
        l.progress(0.1 + 0.15 * i, LoadTexts::LoadingParameters);
        // Slots with another card type are not asked for at all. They are reset explicitly because
        // the result survives a retry and could still hold a block from an earlier pass.
        if (l.node().CardType[std::size_t(i)] != VekCardType) {
            l.out().chassis[i].reset();
            continue;
        }
        if (!chassisBlock(l, block, i, VekBlock))
            return false;
    }
    l.progress(0.8, LoadTexts::LoadingParameters);
    return true;
}

// ---- scramblers

struct ScrNames {
    // The block names that differ between the two scrambler types. With ipScr set, loadScrFamily
    // also uses the other PSI loader and reads two more IP blocks at the end.
    QString progHead, acIndex, record, bitRate;
    bool ipScr = false;
};

// The program head must be read first, because the rest depends on it: the sub-type decides
// whether there is an AC index to load, and the record count sizes slot 3 and the PMT buffer. The
// PSI tables come after it since they are given the program table.
bool loadScrFamily(const TDevicenode &node, LoadResult &out, const StopFlag &stop, const ScrNames &names)
{
    Loader l(node, out, stop);
    l.progress(LoadTexts::LoadingSCRProg, 0.3);
    QByteArray head(ScrProgHead, '\0');
    qint32 subType = 0;
    qint32 headResult = 0;
    {
        qint32 size = head.size();
        qint32 cell = 0;
        if (CallDevice(stop, LoadOp, names.progHead.toLatin1(), node.IP, head.data(), &size, &cell, node,
                       LoadTexts::CanNotLoadProgram, 0) != 0)
            return false;
        // On return the two cells carry something other than a length and an index: the size cell
        // holds the sub-type and the index cell the number of program records, or -1. That is why
        // this call bypasses Loader::load and nothing is clamped.
        subType = size;
        headResult = cell;
    }
    out.indexCell = subType;
    out.progHeadResult = headResult;
    // The holder keeps every record a device may carry; a table announcing
    // more would lose the rest on the next Apply, so it is refused as the
    // bitrate block's count is.
    if (headResult > ScrMaxPrograms) {
        ShowMainMessage(node.Name, LoadTexts::TooManyProg, 0, 2, 2);
        return false;
    }
    // Negative results count as no records, so the sizes computed from this stay at zero or above.
    const int records = std::max(headResult, 0);
    // Nil and empty differ here: -1 means no program table and gives nil, while 0 records gives a
    // slot that is present with no bytes. A count of 3 keeps the first 3 * ScrProgram bytes of the
    // head.
    if (headResult == -1) {
        out.slot[3].reset();
    } else {
        out.slot[3] = head.left(records * ScrProgram);
        out.slotLength[3] = qint32(out.slot[3]->size());
    }
    out.slotRead[3] = true;

    // For other sub-types slot 1 is left unread rather than marked as empty.
    if (subType == 8 || subType == 10) {
        l.progress(LoadTexts::LoadingACData, 0.5);
        if (!l.tableBlock(1, names.acIndex, ACIndexBlock, 1, LoadTexts::CanNotLoadACIndex))
            return false;
    }

    l.progress(LoadTexts::LoadingSCRParam, 0.6);
    if (!l.fixedBlock(2, names.record, ScrParam, LoadTexts::CanNotLoadParamSpaced))
        return false;

    l.progress(LoadTexts::LoadingBitRate, 0.7);
    // Read into room for every program's word, not the 1000 bytes of the
    // other devices: a device with more than 242 programs shows each one's.
    const auto got = l.bitRateBlock(names.bitRate, ScrBitRateBlock);
    if (!got)
        return false;
    const ScrBitRates rates = DecodeScrBitRates(out.bitRateBytes, *got);
    // The check uses the announced count, not the length of the decoded list, because the list
    // stops at the end of the buffer and would hide an excess. The decoded rates go into the
    // result only after it passes.
    if (rates.announced > ScrMaxPrograms) {
        ShowMainMessage(node.Name, LoadTexts::TooManyProg, 0, 2, 2);
        return false;
    }
    out.scrTSBitRates = rates.ts;
    out.progBitRates = rates.programs;

    // An empty version or exactly "0.0.0" skips both PSI tables, and hasPMTs and hasCATs keep
    // their default of false.
    if (CompareVersion(node.SoftwareVersion, QStringLiteral("0.0.0")) > 0) {
        l.progress(LoadTexts::LoadingPSISITable, 0.7);
        const auto loadPSI = names.ipScr ? LoadIPScrPSI : LoadScrPSI;
        // The PMT buffer has one slot per program record, so a table with 0 records is handled
        // like no table: nothing is requested and the bytes are cleared. The flag is set only
        // after the load succeeded.
        if (out.slot[3] && records > 0) {
            out.pmtBytes = QByteArray(records * ScrPMTSlot, '\0');
            if (!loadPSI(QStringLiteral("PMT"), node, &out.pmts, out.pmtBytes, &*out.slot[3], stop))
                return false;
            out.hasPMTs = true;
        } else {
            out.pmtBytes.clear();
            out.hasPMTs = false;
        }
        // The CAT is requested even without program records; the program table is then passed as
        // null if slot 3 is nil, or as an empty array if the count was 0.
        out.catBytes = QByteArray(ScrCATBlock, '\0');
        if (!loadPSI(QStringLiteral("CAT"), node, &out.cats, out.catBytes,
                     out.slot[3] ? &*out.slot[3] : nullptr, stop))
            return false;
        out.hasCATs = true;
    }

    if (names.ipScr) {
        l.progress(LoadTexts::LoadingSCRParam, 0.6);
        if (!l.fixedBlock(6, QStringLiteral("IPScrIPParam"), IPScrIPParam, LoadTexts::CanNotLoadParamSpaced))
            return false;
        l.progress(LoadTexts::LoadingSCRParam, 0.6);
        if (!l.fixedBlock(7, QStringLiteral("IPScrHostIPParam"), IPScrHostIPParam, LoadTexts::CanNotLoadParamSpaced))
            return false;
    }
    l.progress(LoadTexts::InitDisp, 0.8);
    return true;
}

}  // namespace

int CompareVersion(const QString &version, const QString &literal)
{
    // The first differing character decides, and case counts. "2.0.1" against "2.0.0" gives a
    // positive number, equal texts give 0.
    return QString::compare(version, literal, Qt::CaseSensitive);
}

BitRates DecodeBitRates(const QByteArray &buffer, qint32 received, int portWords)
{
    BitRates r;
    const int usable = clampLength(received, buffer.size());
    // The number of port words is limited by the buffer, not by the received length, so every read
    // below stays inside even when the device sent less.
    const int ports = std::clamp(portWords, 0, int(buffer.size() / 4));
    // Port words are always present (zero where the device sent nothing).
    for (int i = 0; i < ports; ++i)
        r.ports.append(le32At(buffer, 4 * i));
    // With 8 port words and 46 bytes received, (46 - 32) / 4 gives 3 programs and the 2 odd bytes
    // are dropped. With 20 bytes the difference is negative and the result is 0 programs.
    const int programs = std::max(0, (usable - 4 * ports) / 4);
    for (int i = 0; i < programs; ++i)
        r.programs.append(le32At(buffer, 4 * ports + 4 * i));
    return r;
}

// The first eight 4-byte words, 32 bytes, are the transport-stream values; what follows is one
// word per program. A received length of 44 announces 3 programs, and 38 gives 1.5, which rounds
// to 2. A length under 30 gives a negative count, and the program list stays empty.
ScrBitRates DecodeScrBitRates(const QByteArray &buffer, qint32 received)
{
    ScrBitRates r;
    for (int i = 0; i < 8 && 4 * i + 2 <= buffer.size(); ++i)
        r.ts[std::size_t(i)] = le16At(buffer, 4 * i);
    // The announced count rounds to nearest (halves to even).
    r.announced = int(std::nearbyint((double(received) - 32.0) / 4.0));
    const int usable = clampLength(received, buffer.size());
    // Both limits are needed: the announced count may go beyond the buffer, and only two bytes of
    // each word are read. With 38 bytes received the second program sits at offset 36 and just
    // fits, as 36 + 2 is 38.
    for (int i = 0; i < r.announced && 32 + 4 * i + 2 <= usable; ++i)
        r.programs.append(le16At(buffer, 32 + 4 * i));
    return r;
}

bool LoadQamParams(const TDevicenode &node, LoadResult &out, const StopFlag &stop)
{
    Loader l(node, out, stop);
    if (!l.fixedBlock(1, QStringLiteral("Qam"), QamParam, LoadTexts::CanNotLoadParam, QamParam))
        return false;
    l.progress(LoadTexts::LoadingPIDMap, 0.6);
    // An entry size of 1 makes the slot nil only when the device returns no bytes at all.
    if (!l.tableBlock(2, QStringLiteral("Lut"), QamLutTable, 1, LoadTexts::CanNotLoadPIDTable))
        return false;
    l.progress(LoadTexts::InitDisp, 0.8);
    return true;
}

bool LoadMuxParams(const TDevicenode &node, LoadResult &out, const StopFlag &stop)
{
    Loader l(node, out, stop);
    if (!l.fixedBlock(1, QStringLiteral("MuxParam"), MuxParam, LoadTexts::CanNotLoadParam)) {
        giveUpReport(l);
        return false;
    }
    l.progress(LoadTexts::LoadingMuxProg, 0.1);
    // Slot 2 goes with length[1] and slot 6 with length[2]. The other loaders that read program
    // blocks keep this pairing, so the numbers must not be changed for one type alone.
    if (!l.programBlock(2, 1, QStringLiteral("MuxAllTS")))
        return false;
    l.progress(LoadTexts::LoadingMuxProg, 0.1);
    if (!l.programBlock(6, 2, QStringLiteral("MuxOutputTS")))
        return false;
    if (!muxBitRates(l, QStringLiteral("MuxBitRate"), 8)) {
        giveUpReport(l);
        return false;
    }
    l.progress(LoadTexts::LoadingPIDTable, 0.6);
    // An answer shorter than one MuxLutEntry leaves slot 3 nil but still counts as a successful
    // step.
    if (!l.tableBlock(3, QStringLiteral("MuxLut"), MuxLutTable, MuxLutEntry,
                      LoadTexts::CanNotLoadPIDTable)) {
        giveUpReport(l);
        return false;
    }
    l.progress(LoadTexts::InitParam, 0.8);
    return true;
}

// Takes the output count from the second byte of the capability: 0x0208 gives 2 and thus 136
// bytes, 0x0408 gives 4 and thus 368.
static int NewMuxParamSize(quint32 capability)
{
    // Two output ports: 136 bytes; four: 368. Other counts have no defined
    // size; the larger buffer is used so the device never writes past it.
    return ((capability >> 8) & 0xFF) == 2 ? 136 : 368;
}

bool LoadNewMuxParams(const TDevicenode &node, LoadResult &out, const StopFlag &stop)
{
    Loader l(node, out, stop);
    if (!l.fixedBlock(1, QStringLiteral("NewMuxParam"), NewMuxParamSize(node.Capability),
                      LoadTexts::CanNotLoadParam))
        return false;
    l.progress(LoadTexts::LoadingMuxProg, 0.1);
    if (!l.programBlock(2, 1, QStringLiteral("NewMuxAllTS")))
        return false;
    l.progress(LoadTexts::LoadingMuxProg, 0.1);
    // Both output loads use the same block name, and the index selects the output: 0 goes to slot
    // 6, 1 to slot 7.
    if (!l.programBlock(6, 2, QStringLiteral("NewMuxOneOutputTS"), Index::of(0)))
        return false;
    l.progress(LoadTexts::LoadingMuxProg, 0.1);
    if (!l.programBlock(7, 3, QStringLiteral("NewMuxOneOutputTS"), Index::of(1)))
        return false;
    // A device with four output ports holds programs on ports 3 and 4 too:
    // they are loaded as well, so that an Apply sends back what it holds.
    const int outputs = int((node.Capability >> 8) & 0xFF);
    // With a count of 4 this runs for indexes 2 and 3, with 2 or fewer not at all. A larger count
    // is cut to 4.
    for (int output = 2; output < std::min(outputs, 4); ++output) {
        l.progress(LoadTexts::LoadingMuxProg, 0.1);
        if (!l.extraProgramBlock(QStringLiteral("NewMuxOneOutputTS"), Index::of(output)))
            return false;
    }
    // The low byte of the capability is the number of port words: 0x0408 means 8, so program words
    // begin at byte 32.
    if (!muxBitRates(l, QStringLiteral("NewMuxBitRate"), int(node.Capability & 0xFF)))
        return false;
    l.progress(LoadTexts::LoadingPIDTable, 0.6);
    if (!l.tableBlock(3, QStringLiteral("NewMuxLut"), MuxLutTable, MuxLutEntry,
                      LoadTexts::CanNotLoadPIDTable))
        return false;
    l.progress(LoadTexts::InitParam, 0.8);
    return true;
}

bool LoadIPEncParams(const TDevicenode &node, LoadResult &out, const StopFlag &stop)
{
    Loader l(node, out, stop);
    if (!l.fixedBlock(1, QStringLiteral("IPEncParam"), IPEncParam, LoadTexts::CanNotLoadParam))
        return false;
    if (!l.fixedBlock(3, QStringLiteral("IPEncIPParam"), TsIpBlock, LoadTexts::CanNotLoadParam))
        return false;
    // From "2.0.0" on, the program and bitrate blocks are not requested, so slots 2 and 6 stay
    // unread and the bitrate lists empty.
    if (softwareBelow(node, "2.0.0")) {
        l.progress(LoadTexts::LoadingMuxProg, 0.1);
        if (!l.programBlock(2, 1, QStringLiteral("IPEncAllTS")))
            return false;
        l.progress(LoadTexts::LoadingMuxProg, 0.1);
        if (!l.programBlock(6, 2, QStringLiteral("IPEncOutputTS")))
            return false;
        l.progress(LoadTexts::LoadingBitRate, 0.4);
        const auto got = l.bitRateBlock(QStringLiteral("IPEncBitRate"));
        if (!got)
            return false;
        out.bitRateWordCount = 8;
        // Only the port values are taken over; progBitRates stays empty for this type.
        out.portBitRates = DecodeBitRates(out.bitRateBytes, *got, 8).ports;
    }
    return l.tableBlock(5, QStringLiteral("IPEncAllEncParam"), EncAllChannels, 1,
                        LoadTexts::CanNotLoadEncParam);
}

bool LoadIPEncMuxParams(const TDevicenode &node, LoadResult &out, const StopFlag &stop)
{
    Loader l(node, out, stop);
    if (!l.fixedBlock(1, QStringLiteral("IPEncMuxParam"), IPEncParam, LoadTexts::CanNotLoadParam))
        return false;
    // Bit 12 (0x1000) tells whether the IP block is to be read. When it is clear, the && stops
    // before the call, so skipping the block is not taken for a failure.
    if ((node.Capability & (1u << 12)) != 0
        && !l.fixedBlock(3, QStringLiteral("IPEncMuxIPParam"), TsIpBlock, LoadTexts::CanNotLoadParam))
        return false;
    l.progress(LoadTexts::LoadingPIDTable, 0.6);
    if (!l.tableBlock(4, QStringLiteral("IPEncMuxLut"), MuxLutTable, 1, LoadTexts::CanNotLoadPIDTable))
        return false;
    l.progress(LoadTexts::LoadingMuxProg, 0.1);
    if (!l.programBlock(2, 1, QStringLiteral("IPEncMuxAllTS")))
        return false;
    l.progress(LoadTexts::LoadingMuxProg, 0.1);
    if (!l.programBlock(6, 2, QStringLiteral("IPEncMuxOutputTS")))
        return false;
    // The count kept in the result must equal the one passed to muxBitRates below, since it tells
    // how the raw bitrate bytes were split.
    out.bitRateWordCount = 2;
    if (!muxBitRates(l, QStringLiteral("IPEncMuxBitRate"), 2))
        return false;
    return l.tableBlock(5, QStringLiteral("IPEncMuxAllEncParam"), EncAllChannels, 1,
                        LoadTexts::CanNotLoadEncParam);
}

bool LoadMuxScrParams(const TDevicenode &node, LoadResult &out, const StopFlag &stop)
{
    Loader l(node, out, stop);
    if (!l.fixedBlock(1, QStringLiteral("MuxScrParam"), MuxScrParam, LoadTexts::CanNotLoadParam))
        return false;
    l.progress(LoadTexts::LoadingMuxProg, 0.1);
    if (!l.programBlock(2, 1, QStringLiteral("MuxScrAllTS")))
        return false;
    l.progress(LoadTexts::LoadingMuxProg, 0.1);
    if (!l.programBlock(6, 2, QStringLiteral("MuxScrOutputTS")))
        return false;
    // Depends on the low four bits only: 0x20 gives 10 port words and 0x21 gives 3. Program words
    // therefore begin at byte 40 or at byte 12 of the bitrate block.
    out.bitRateWordCount = (node.Capability & 0x0F) == 0 ? 10 : 3;
    if (!muxBitRates(l, QStringLiteral("MuxScrBitRate"), out.bitRateWordCount))
        return false;
    l.progress(LoadTexts::LoadingPIDTable, 0.6);
    if (!l.tableBlock(3, QStringLiteral("MuxScrLut"), MuxLutTable, MuxLutEntry,
                      LoadTexts::CanNotLoadPIDTable))
        return false;
    if (!l.tableBlock(4, QStringLiteral("MuxScrACIndex"), ACIndexBlock, 1, LoadTexts::CanNotLoadACIndex))
        return false;
    if (!l.tableBlock(5, QStringLiteral("MuxScrAllEncParam"), EncAllChannels, 1,
                      LoadTexts::CanNotLoadEncParam))
        return false;
    // Slot 7 holds the QAM parameters here but a program block for the new multiplexer, so its
    // content can be read only together with the type key.
    if (!l.fixedBlock(7, QStringLiteral("MuxScrQamParam"), QamParam, LoadTexts::CanNotLoadQAMParam, QamParam))
        return false;
    l.progress(LoadTexts::InitParam, 0.8);
    return true;
}

bool LoadScrParams(const TDevicenode &node, LoadResult &out, const StopFlag &stop)
{
    // The names are matched to the ScrNames fields by position: program head, AC index, record,
    // bitrate. Swapping two of them still compiles but requests the wrong block.
    return loadScrFamily(node, out, stop,
                         {QStringLiteral("ScrProgHeadIndex"), QStringLiteral("ACIndex"), QStringLiteral("Scr"),
                          QStringLiteral("BitRate"), false});
}

bool LoadIPScrParams(const TDevicenode &node, LoadResult &out, const StopFlag &stop)
{
    return loadScrFamily(node, out, stop,
                         {QStringLiteral("IPScrProgHeadIndex"), QStringLiteral("IPScrACIndex"),
                          QStringLiteral("IPScr"), QStringLiteral("IPScrBitRate"), true});
}

bool LoadEncParams(const TDevicenode &node, LoadResult &out, const StopFlag &stop)
{
    // The encoder types differ only in the body handed over; the retry question and the final
    // report are shared in runDirect.
    return runDirect(node, out, stop, encBody);
}

bool LoadHDEncParams(const TDevicenode &node, LoadResult &out, const StopFlag &stop)
{
    return runDirect(node, out, stop, hdEncBody);
}

bool LoadHDEnc4Params(const TDevicenode &node, LoadResult &out, const StopFlag &stop)
{
    return runDirect(node, out, stop, hdEnc4Body);
}

bool LoadMultiEncParams(const TDevicenode &node, LoadResult &out, const StopFlag &stop)
{
    return runDirect(node, out, stop, multiEncBody);
}

bool LoadVekParams(const TDevicenode &node, LoadResult &out, const StopFlag &stop)
{
    return runDirect(node, out, stop, vekBody);
}

TypeLoader LoaderForType(const QString &typeKey)
{
    // Keys are compared whole and with case, so "Enc" does not match "HDEnc" and the order of the
    // rows has no effect.
    static const std::pair<const char *, TypeLoader> table[] = {
        {"Mux", LoadMuxParams},         {"Scr", LoadScrParams},       {"IPScr", LoadIPScrParams},
        {"Qam", LoadQamParams},         {"Enc", LoadEncParams},       {"MuxScr", LoadMuxScrParams},
        {"HDEnc", LoadHDEncParams},     {"HDEnc4", LoadHDEnc4Params}, {"MultiEnc", LoadMultiEncParams},
        {"NewMux", LoadNewMuxParams},   {"IPEncMux", LoadIPEncMuxParams}, {"Vek", LoadVekParams},
        {"IPEnc", LoadIPEncParams},
    };
    for (const auto &[key, loader] : table)
        if (typeKey == QLatin1String(key))
            return loader;
    return nullptr;
}

std::optional<LoadResult> LoadDeviceParams(const TDevicenode &node, const StopFlag &stop, bool *hadLoader)
{
    const TypeLoader loader = LoaderForType(node.TypeKey);
    // Written before either early return, so the caller can rely on it whatever the outcome.
    if (hadLoader)
        *hadLoader = loader != nullptr;
    if (!loader)
        return std::nullopt;
    LoadResult result;
    result.typeKey = node.TypeKey;
    // A failed loader may have filled part of the result; that part is dropped with the local
    // variable, and the caller gets either a completed load or nullopt.
    if (!loader(node, result, stop))
        return std::nullopt;
    return result;
}
