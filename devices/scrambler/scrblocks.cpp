/*
 * Converts between the scrambler's raw device blocks and the structs the window edits, field by
 * field at fixed little-endian offsets. The parameter record passes through a reader and a writer
 * that mirror each other, so an offset changed in one has to change in the other. The
 * access-criteria list has its own codec for fixed-size entries; encoding over the loaded block
 * keeps the device's spare bytes in entries nobody edited. The program helpers read bytes directly
 * from a program record's raw image.
 */
#include "devices/scrambler/scrblocks.h"

#include "devices/scrambler/recordcodec.h"

#include <algorithm>

namespace scr {

namespace {

using Reader = psi::LeView<const uint8_t>;
using Writer = psi::LeView<uint8_t>;

constexpr int ChannelsAt = 20;
constexpr int ChannelSize = 20;

}  // namespace

void TScrParam::setChannelUsed(int k, bool on)
{
    if (k < 1 || k > ChannelCount)
        return;
    // Channel k owns bit k - 1, so channel 3 is mask 4. The range test above also keeps the shift
    // count from going negative.
    const quint16 bit = quint16(1u << (k - 1));
    ChannelUse = on ? quint16(ChannelUse | bit) : quint16(ChannelUse & ~bit);
}

namespace {

void ReadScrParam(const Reader &r, TScrParam &p)
{
    // Reads are dereferenced untested, so the view must cover a full-size record.
    p.ChannelUse = *r.u16(0);
    p.CryptoPeriod = *r.u16(2);
    p.OutputBitrate = *r.u32(4);
    p.PacketLength = *r.u8(8);
    for (int k = 0; k < ChannelCount; ++k)
        p.EMMGMode[std::size_t(k)] = *r.u8(9 + k);
    p.InputPort = *r.u8(13);
    for (int k = 0; k < ChannelCount; ++k) {
        // Channel blocks are 20 bytes apart: index 3 starts at 80 and its last field ends at byte
        // 97, leaving two uncovered bytes per block.
        const int at = ChannelsAt + ChannelSize * k;
        TScrCAChannel &c = p.Channel[std::size_t(k)];
        c.ECMGIP = *r.u32(at);
        c.ECMGPort = *r.u16(at + 4);
        c.EMMGTCPPort = *r.u16(at + 6);
        c.EMMPID = *r.u16(at + 8);
        c.EMMGUDPPort = *r.u16(at + 10);
        c.SuperCASID = *r.u32(at + 12);
        c.ECMChannelID = *r.u16(at + 16);
    }
}

void WriteScrParam(const Writer &w, const TScrParam &p)
{
    w.setU16(0, p.ChannelUse);
    w.setU16(2, p.CryptoPeriod);
    w.setU32(4, p.OutputBitrate);
    w.setU8(8, p.PacketLength);
    for (int k = 0; k < ChannelCount; ++k)
        w.setU8(9 + k, p.EMMGMode[std::size_t(k)]);
    w.setU8(13, p.InputPort);
    for (int k = 0; k < ChannelCount; ++k) {
        const int at = ChannelsAt + ChannelSize * k;
        const TScrCAChannel &c = p.Channel[std::size_t(k)];
        w.setU32(at, c.ECMGIP);
        w.setU16(at + 4, c.ECMGPort);
        w.setU16(at + 6, c.EMMGTCPPort);
        w.setU16(at + 8, c.EMMPID);
        w.setU16(at + 10, c.EMMGUDPPort);
        w.setU32(at + 12, c.SuperCASID);
        w.setU16(at + 16, c.ECMChannelID);
    }
}

}  // namespace

std::optional<TScrParam> DecodeScrParam(const QByteArray &bytes)
{
    return DecodeRecord<TScrParam>(bytes, ParamSize, ReadScrParam);
}

QByteArray EncodeScrParam(const TScrParam &p) { return EncodeRecord(p, ParamSize, WriteScrParam); }

std::array<bool, ChannelCount> ChannelUseFlags(const TScrParam &param)
{
    std::array<bool, ChannelCount> flags{};
    for (int k = 1; k <= ChannelCount; ++k)
        flags[std::size_t(k - 1)] = param.channelUsed(k);
    return flags;
}

ACArray DecodeACArray(const QByteArray &block, int received)
{
    ACArray list;
    const int usable = std::clamp(received, 0, int(block.size()));
    const Reader r(psi::bytesOf(block));
    // A partial entry at the end is dropped: 200 usable bytes give two entries and 8 ignored
    // bytes.
    for (int at = 0; at + ACEntrySize <= usable; at += ACEntrySize) {
        TACEntry e;
        e.IndexText = r.text(std::size_t(at), ACIndexTextSize).value_or(QByteArray());
        // The cap stops a bad length field from pulling bytes of the next entry into this one, as
        // 16 + 80 fills the entry exactly.
        const int length = std::min<int>(r.u16(std::size_t(at + 14)).value_or(0), ACDataSize);
        e.Data = block.mid(at + 16, length);
        list.append(e);
    }
    return list;
}

QByteArray EncodeACArray(const ACArray &list)
{
    QByteArray out(int(list.size()) * ACEntrySize, '\0');
    const Writer w(psi::bytesOf(out));
    for (int i = 0; i < list.size(); ++i) {
        const int at = i * ACEntrySize;
        // Over-long text or data is cut to its field; shorter text keeps the zero fill behind it.
        const QByteArray text = list[i].IndexText.left(ACIndexTextSize);
        const QByteArray data = list[i].Data.left(ACDataSize);
        std::copy(text.begin(), text.end(), out.begin() + at);
        w.setU16(std::size_t(at + 14), quint16(data.size()));
        std::copy(data.begin(), data.end(), out.begin() + at + 16);
    }
    return out;
}

QByteArray EncodeACArrayOver(const ACArray &list, const QByteArray &loaded)
{
    QByteArray out = EncodeACArray(list);
    const ACArray stored = DecodeACArray(loaded, int(loaded.size()));
    // Entries are matched by position only, so one shifted by an insertion or deletion is normally
    // encoded afresh, with zeros in its spare bytes.
    for (int i = 0; i < list.size() && i < stored.size(); ++i)
        if (list[i] == stored[i])
            out.replace(i * ACEntrySize, ACEntrySize, loaded.mid(i * ACEntrySize, ACEntrySize));
    return out;
}

quint16 ProgramTSIndex(const psi::TScrProgram &p)
{
    const auto &raw = p.raw();
    return quint16(raw[6] | raw[7] << 8);
}

QByteArray ProgramProvider(const psi::TScrProgram &p)
{
    const auto &raw = p.raw();
    int n = 0;
    // The text may fill all 31 bytes without a terminating zero.
    while (n < 31 && raw[std::size_t(75 + n)] != 0)
        ++n;
    return QByteArray(reinterpret_cast<const char *>(raw.data() + 75), n);
}

}  // namespace scr
