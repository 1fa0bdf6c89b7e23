// The device variants that the windows treat differently (versions,
// capability bits, card types, sub-types, table sizes), each presented by the
// stand-in as a device of its own: configuration fields when it is added,
// then stored blocks seeded through the library's "Set". The unchanged-Apply
// test and the backup round trip run over the same table.
#pragma once

#include "core/device/devicenode.h"
#include "core/network/netbridge.h"
#include "devices/common/tsoverip.h"
#include "devices/encoder/chassisipoutput.h"
#include "devices/encoder/hdenc4channel.h"
#include "devices/encoder/hdenc4output.h"
#include "devices/encoder/vekslot.h"
#include "devices/mux/newmuxparams.h"
#include "devices/muxscr/muxscrca.h"
#include "devices/scrambler/ipscrblocks.h"
#include "devices/scrambler/qamlut.h"
#include "devices/scrambler/qamparam.h"
#include "devices/scrambler/scrblocks.h"
#include "tests/devices/support/fieldseeds_mux.h"
#include "tests/devices/support/fieldseeds_scrambler.h"
#include "tests/devices/support/fieldseeds_muxscr.h"
#include "tests/devices/support/fieldseeds_encoder.h"
#include "tests/devices/support/oldmuxfixtures.h"
#include "tests/devices/support/simcontrol.h"
#include "tests/devices/support/storedblocks.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

namespace variants {

// Bytes that an unchanged Apply writes anew by the device's own rules.
struct Write {
    // Has to be the full name before the '#' in a variant's own entry, because RecomputedFor
    // compares those for equality; the shared kRecomputed entries match on the end of the name
    // instead. The lookup stops at the first entry that fits, so a second entry for the same block
    // in one variant has no effect.
    const char *block;  // the block's name in the stand-in's store (before '#')
    // Start of a half-open range: offset 24 with length 4 excuses bytes 24 to 27, and a change in
    // byte 28 is still reported.
    int offset;
    // Zero excuses no single byte, since the range is then empty: a block that goes out with
    // content must still match what was loaded byte for byte.
    int length;         // 0: the whole block may go out empty
    const char *reason;
};

using Seed = bool (*)(const QString &ip);
using Probe = bool (*)(const QString &ip);

struct Variant {
    // Doubles as the device's name and as the key for Find and IndexOfTag. Both return the first
    // match, so a repeated tag would leave the later row out of reach by name.
    const char *tag;
    const char *type;
    // Null and "" mean different things: null takes the version from DefaultsOf, while "" presents
    // a device whose version is really empty, as the "sw empty" rows do. The same holds for hw.
    const char *sw = nullptr;   // nullptr: the default device's
    const char *hw = nullptr;
    // Signed and 64 bits wide so that -1 lies outside every 32-bit capability. Zero is a real
    // value: "MultiEnc capability 0" replaces the default of 10 with it.
    qint64 capability = -1;     // -1: the default device's
    std::vector<int> cardTypes = {}; // empty: the default device's
    // Pasted as it stands behind a comma inside the device's JSON object, so it carries no braces
    // and no leading comma. It must not be null, because Present reads its first character to see
    // whether there is anything to add.
    const char *config = "";    // more configuration fields, as JSON members
    Seed seed = nullptr;
    // Adds to the shared kRecomputed list, which is searched first. Bytes named here may differ
    // after an Apply, and any other difference is still a fault.
    std::vector<Write> writes = {};
    // What the messages say with which the device's own rules refuse an
    // Apply of this variant: a refused Apply sends nothing; the others
    // must pass as usual.
    const char *refusal = nullptr;
    // Why the backup round trip leaves this variant out, if it does.
    const char *noBackup = nullptr;
    // A variant that only some configuration fields or seeds present: the
    // check that the stand-in shows it, and what presents it.
    Probe presented = nullptr;
    // Goes with `presented`: the rows that have a probe also say here what the probe depends on.
    const char *presentedBy = nullptr;
};

// ---- the stand-in's default head end --------------------------------------

struct Defaults {
    // Points at string literals, so copies of this struct stay valid for the whole program.
    const char *sw;
    const char *hw;
    // Unsigned, with no value for "not set": that case exists only in Variant, and RecordOf
    // resolves it before the value gets here.
    quint32 capability;
};

// Picks the versions and capability for a variant that does not set its own. Types are compared
// exactly, and one that no line names falls through to the IPEnc values at the end, so a new
// device type needs its own line here.
inline Defaults DefaultsOf(const QString &type)
{
    if (type == QLatin1String("Mux")) return {"3.1.0", "1.2.0", 0};
    // Low byte 8 and next byte 2: eight inputs and two outputs. That is why the rows with table
    // entries for output port 2 reach past this device's last port, which is 1.
    if (type == QLatin1String("NewMux")) return {"4.0.2", "1.2.0", 0x0208};
    if (type == QLatin1String("Scr") || type == QLatin1String("IPScr")) return {"2.3.1", "1.2.0", 0};
    if (type == QLatin1String("Qam")) return {"2.0.5", "1.2.0", 0};
    if (type == QLatin1String("Enc")) return {"2.1.0", "1.2.0", 0};
    if (type == QLatin1String("HDEnc")) return {"1.4.0", "1.2.0", 0};
    if (type == QLatin1String("HDEnc4")) return {"1.1.0", "1.1.2", 0};
    if (type == QLatin1String("MultiEnc")) return {"1.0.8", "1.2.0", 10};
    if (type == QLatin1String("Vek")) return {"1.3.0", "1.2.0", 0};
    if (type == QLatin1String("MuxScr")) return {"3.2.0", "1.2.0", 0};
    // Bit 12 plus 8 in the low bits. The rows "without bit 12" pass 0x0008 to clear just that bit
    // and keep the rest.
    if (type == QLatin1String("IPEncMux")) return {"2.2.0", "1.2.0", 0x1008};
    return {"1.8.0", "1.2.0", 0x1008};  // IPEnc
}

// ---- seeding -----------------------------------------------------------------

using storedblocks::LoadBlock;
using storedblocks::StoreBlock;

// Edits the loaded block port by port and stores it once at the end, so whatever the port records
// do not cover goes back as the device had it, and a port that cannot be written leaves the device
// unchanged. `ports` should fit the outputs that the variant's capability gives.
inline bool SeedNewMuxPorts(const QString &ip, int ports)
{
    QByteArray block = LoadBlock(ip, "NewMuxParam", 368);
    for (int port = 0; port < ports; ++port) {
        // The values differ from port to port, so that mixed-up ports show in a comparison. Port 0
        // gets 20000, 0 and a list ending in 5; port 1 gets 21000, 1 and a list ending in 4; port
        // 3 gets 23000, 1 and again 4.
        const mux::PortParam p{uint32_t(20000 + 1000 * port), uint8_t(port & 1), 0x0F,
                               {1, 2, 5, uint8_t(5 - port % 2)}};
        if (!mux::WritePortParam(block, port, p))
            return false;
    }
    return StoreBlock(ip, "NewMuxParam", block);
}

// Deals entries round the ports in turn, with values that rise by one so each entry is distinct.
// Both port counts must be above zero, as they are divisors. Passing one output port more than the
// device has is how a row makes entries for a port it lacks.
inline std::vector<mux::LutEntry> LutEntries(int count, int inputPorts, int outputPorts)
{
    std::vector<mux::LutEntry> entries;
    // With 10 entries, 8 inputs and 3 outputs, entry 8 becomes input 0, output 2, 108 and 1008.
    // With 200 entries the last two values end at 299 and 1199.
    for (int i = 0; i < count; ++i)
        entries.push_back({uint8_t(i % inputPorts), uint8_t(i % outputPorts), uint16_t(100 + i), uint16_t(1000 + i)});
    return entries;
}

// The old multiplexer's input block: eight port records, port 0 with two
// programs of `pids` PIDs each; the other ports carry no programs, and no
// PMT sections either.
inline bool SeedMuxInputs(const QString &ip, int pids)
{
    QByteArray block;
    // The position of a record follows the order of appending, so all eight ports are added from 0
    // to 7, including those that carry no program.
    for (int port = 0; port < 8; ++port)
        block += port == 0 ? oldmuxtest::InputBlockRecord(0, {1, 2}, pids) : oldmuxtest::InputBlockRecord(port, {});
    // Starts at 1 because port 0 is the one with programs; its PMT block is not touched by this
    // loop. Each other port gets a Set of zero bytes at its own index, so no PMT is left beside an
    // input without programs.
    for (int port = 1; port < 8; ++port)
        if (!StoreBlock(ip, "MuxInputPMT", QByteArray(), port))
            return false;
    // One Set carries the records of all ports, unlike the PMT blocks above, which are stored one
    // port at a time.
    return StoreBlock(ip, "MuxAllInPutProg", block);
}

// Output programs of the old multiplexer: programs 1 and 2 of port 0 (as
// SeedMuxInputs puts them) in output slots 0 and `secondSlot`.
inline bool SeedMuxOutputs(const QString &ip, int secondSlot)
{
    // The output slots below refer to programs 1 and 2 of input port 0, so those have to exist on
    // the device first. One PID per program is enough here.
    if (!SeedMuxInputs(ip, 1))
        return false;
    mux::MuxOutputTable out(0x10);
    oldmuxtest::UseSlot(out, 0, 0, 1, {{2, 0x101}});
    // Must not be slot 0, which program 1 has just taken. A `secondSlot` of 1 gives two
    // neighbouring slots; 79 leaves slots 1 to 78 unused between them.
    oldmuxtest::UseSlot(out, secondSlot, 0, 2, {{2, 0x102}});
    // Only the program block is stored, with no output PMT sections to go with it. The two
    // variants seeded this way therefore name kNoOutputPmt as their reason to skip the backup
    // round trip.
    return StoreBlock(ip, "MuxAllProg", mux::BuildMuxOutputBlock(out));
}

// Puts a table into the order in which an Apply writes it, so that an unchanged Apply can give
// back the same bytes. It sorts its own copy, taken by value, and leaves the caller's entries
// alone.
inline std::vector<mux::LutEntry> ByOutputPort(std::vector<mux::LutEntry> entries)
{
    // A stable sort keeps entries of one port in their first order, which a plain sort need not
    // do. Ten entries dealt over three ports come out as 0, 3, 6, 9, then 1, 4, 7, then 2, 5, 8.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const mux::LutEntry &a, const mux::LutEntry &b) { return a.outputPort < b.outputPort; });
    return entries;
}

// The defaulted comparison covers the records, the count and the sub-type together.
// SeedScrSubTypeEight relies on that for its read-back, and a field added here joins the
// comparison by itself.
struct ScrProgramTable {
    // Holds count times 436 bytes, and nothing when the count is 0 or -1.
    QByteArray records;
    qint32 count = -1;  // -1: the device has no program table
    qint32 subType = 0;
    bool operator==(const ScrProgramTable &) const = default;
};

// The scrambler's program records and sub-type. The load of this block
// returns the sub-type in the size cell, not a byte count: the records are
// as many as the index cell says.
inline std::optional<ScrProgramTable> ScrProgHead(const QString &ip)
{
    // Room for 400 records of 436 bytes, 174400 in all, which matches the highest count accepted
    // below. LoadBlock cannot be used here: it would take the sub-type in the size cell for a
    // length and cut the records to that many bytes.
    QByteArray bytes(400 * 436, '\0');
    qint32 size = qint32(bytes.size());
    // Goes in as index 0 and is read afterwards as the record count.
    qint32 index = 0;
    // A count above 400 would claim records the buffer has no room for, and one below -1 has no
    // meaning here. Both are treated like a failed load.
    if (!NetBridge::ParamOperation(QStringLiteral("Load"), "ScrProgHeadIndex", ip, bytes.data(), &size, &index)
        || index < -1 || index > 400)
        return std::nullopt;
    // A count of 3 keeps 1308 bytes. A count of -1 keeps none, because the length is held at zero,
    // while the -1 itself is passed on so that "no table" stays distinct from an empty one.
    return ScrProgramTable{bytes.left(std::max(index, 0) * 436), index, size};
}

// The device's own program records, now under sub-type 8. The Set reads
// `count` whole records from the buffer, so the buffer holds every one of
// them (a shorter one would seed records from whatever memory follows, and
// so PMTs that no longer match their records, a state no device reaches);
// the device is read back to be sure it keeps the same records.
inline bool SeedScrSubTypeEight(const QString &ip)
{
    std::optional<ScrProgramTable> table = ScrProgHead(ip);
    if (!table)
        return false;
    // On this block's Set the size cell carries the sub-type and the index cell the number of
    // records, the same swap as on its load. Both are locals because the call takes pointers; the
    // count in `table` stays as it was read for the comparison at the end.
    qint32 eight = 8;
    qint32 count = table->count;
    if (!NetBridge::ParamOperation(QStringLiteral("Set"), "ScrProgHeadIndex", ip, table->records.data(), &eight,
                                   &count))
        return false;
    // Turns the table read before the Set into the one expected after it: same records, same
    // count, new sub-type.
    table->subType = 8;
    // A read-back that fails yields an empty optional, which is unequal to the filled one, so that
    // also counts as a failed seed.
    return ScrProgHead(ip) == table;
}

// Declared ahead of its definition because SeedACList, just below, already calls it.
inline scr::ACArray ACList(int entries, int textSize, int dataSize);

// Serves the blocks that use the scrambler's own list encoding, "ACIndex" and "IPScrACIndex". The
// multiplexer-scrambler has another encoder and other sizes, so its row calls ACList directly.
inline bool SeedACList(const QString &ip, const char *block, int entries)
{
    return StoreBlock(ip, block, scr::EncodeACArray(ACList(entries, scr::ACIndexTextSize, scr::ACDataSize)));
}

// Builds a list whose entries differ in text, data length and fill letter, within the sizes the
// caller names. `textSize` has to leave room for the two letters of the prefix, and `dataSize`
// must be above zero as it is a divisor.
inline scr::ACArray ACList(int entries, int textSize, int dataSize)
{
    scr::ACArray list;
    for (int i = 0; i < entries; ++i)
        list.append({QByteArray("AC") + QByteArray::number(i).left(textSize - 2),
                     QByteArray(1 + i % dataSize, char('a' + i % 26))});
    return list;
}

// Changes one field of the record the device already holds. The loaded block is handed to the
// encoder together with the record, and a block that does not decode, such as the empty one after
// a failed load, ends the seed before anything is stored.
inline bool SeedQamOrder(const QString &ip, quint16 order)
{
    const QByteArray block = LoadBlock(ip, "Qam", 320);
    auto p = qam::DecodeQamParam(block);
    if (!p)
        return false;
    // Stored without a range check on purpose of the rows, which pass 0, 1, 3, 8 and 9 to see how
    // the window treats each.
    p->QAMOrder = order;
    return StoreBlock(ip, "Qam", qam::EncodeQamParam(block, *p));
}

// Fills the lookup table with `entries` rows; the variants use 1, 80 and 81.
inline bool SeedQamLut(const QString &ip, int entries)
{
    qam::TQAMPidTable lut;
    // Bit 13 of the first value alternates between entries and the bits below it count up from
    // 100: entry 0 is 100, entry 1 is 8192 + 101 = 8293. The count must stay below 8192 or it
    // would run into bit 13; 81 entries reach only 180.
    for (int i = 0; i < entries; ++i)
        lut.append({quint16(((i % 2) << 13) | (100 + i)), quint16(1000 + i)});
    return StoreBlock(ip, "QamLut", qam::EncodeQamLut(lut));
}

// Stores a receive address in the byte order the device uses, lowest byte first: 0x000000E0 has
// 224 as its first number and 0x010000F0 has 240 first and 1 last.
inline bool SeedReceiveAddress(const QString &ip, quint32 address)
{
    auto p = ipscr::DecodeIPScrIPParam(LoadBlock(ip, "IPScrIPParam", 56));
    if (!p)
        return false;
    // Zero stands for "the device's own host IP", which the caller cannot know before the block is
    // loaded. An all-zero address can therefore not be seeded through this function.
    p->ReceiveDestIP = address == 0 ? p->HostIP : address;
    return StoreBlock(ip, "IPScrIPParam", ipscr::EncodeIPScrIPParam(*p));
}

// The first byte at which two encodings of a record differ: where a field
// sits in its block.
inline int FieldAt(const QByteArray &a, const QByteArray &b)
{
    // Stops at the shorter array's end, so two equal encodings give their full length, an offset
    // just past the last byte. For 00 00 05 and 00 00 07 the answer is 2.
    int i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return i;
}

// Changes the protocol of one output in a TS-over-IP block and stores the rest as decoded. The
// block name is a parameter because IPEnc and IPEncMux keep the same 184-byte layout under
// different names.
inline bool SeedOutputProtocol(const QString &ip, const char *block, quint8 protocol)
{
    auto p = tsip::Decode(LoadBlock(ip, block, 184));
    if (!p)
        return false;
    p->outputs[0].protocol = protocol;
    return StoreBlock(ip, block, tsip::Encode(*p));
}

// Where the FEC column offset of chassis IP output 1 sits in a main block.
inline int ChassisFecAt(chassis::Kind kind, int mainSize)
{
    // The offset does not depend on a device's data, so a block of zeros is enough to find it, and
    // no device is needed.
    const QByteArray zero(mainSize, '\0');
    auto p = chassis::IPOutputOf(zero, kind, 1);
    // A block that yields no IP output 1 gives -1, which is no valid offset and has to be checked
    // for by the caller.
    if (!p)
        return -1;
    // The unchanged record is encoded too, in place of comparing with the zero block. Bytes that
    // the encoder itself fills in are then the same on both sides, and only the field changed next
    // can make a difference.
    const QByteArray before = chassis::WithIPOutput(zero, kind, 1, *p);
    p->FECColumnOffset = 1;
    return FieldAt(before, chassis::WithIPOutput(zero, kind, 1, *p));
}

// Works on index 0, the chassis main block, and on IP output 1 within it. `kind` and `mainSize`
// belong together: the rows pair SD with 684 bytes for MultiEnc and HD with 816 for Vek.
inline bool SeedChassisFec(const QString &ip, const char *block, chassis::Kind kind, int mainSize, quint8 fec)
{
    const QByteArray main = LoadBlock(ip, block, mainSize, 0);
    auto p = chassis::IPOutputOf(main, kind, 1);
    if (!p)
        return false;
    p->FECColumnOffset = fec;
    // Builds on the loaded block, so the parts of the main block outside this output are carried
    // over.
    return StoreBlock(ip, block, chassis::WithIPOutput(main, kind, 1, *p), 0);
}

// A modulator with a DS3 input (its protocol list) and a fixed IF (the
// fixed frequency list in place of the free edit).
inline bool SeedQamDS3InputFixedIF(const QString &ip)
{
    // The three fields are set in one load and one store, so the device is never left with the
    // fixed IF mode and a frequency from the free edit.
    const QByteArray block = LoadBlock(ip, "Qam", 320);
    auto p = qam::DecodeQamParam(block);
    if (!p)
        return false;
    p->DS3InputProtocol = 2;
    p->IFMode = 1;
    p->IFFrequency = 36125;
    return StoreBlock(ip, "Qam", qam::EncodeQamParam(block, *p));
}

// Variable bitrate (the maximum and minimum edits) and Pro-MPEG FEC on
// every IP output (the FEC lists), with FEC values the lists offer.
inline bool SeedHDEncVbrProMpeg(const QString &ip)
{
    // The two blocks are edited one after the other, and a failure in the first leaves the IP
    // block untouched.
    return fieldseeds_encoder::EditHDEnc(ip, [](hdenc::THDEncParam &r) { r.VideoMode = 1; })
           && fieldseeds_encoder::EditBlock(ip, "HDEncIPParam", 44, 0, encip::Decode, encip::Encode,
                                            [](encip::TEncIPParam &p) {
                                                // The protocol and both FEC values are set together,
                                                // since the FEC lists come into play only with this
                                                // protocol.
                                                p.Protocol = 2;
                                                p.FECColumnOffset = 8;
                                                p.FECColumnNA = 10;
                                            });
}

// The four-channel counterpart of SeedHDEncVbrProMpeg. It edits all channels in one block and all
// IP outputs in another, and stores neither until both are ready, so a record that does not decode
// leaves the device as it was.
inline bool SeedHDEnc4VbrProMpeg(const QString &ip)
{
    // AllChannels is passed as the index, so one load brings every channel, laid end to end. The
    // store at the end has to use the same index.
    QByteArray channels = LoadBlock(ip, "HDEnc4EncParam", hdenc4::ChannelBlockSize, hdenc4::AllChannels);
    for (int c = 0; c < hdenc4::ChannelCount; ++c) {
        // Channel c starts at c times ChannelSize. After a failed load the block is empty, the
        // slice is too, and the decode check below ends the seed.
        auto p = hdenc4::DecodeChannel(channels.mid(c * hdenc4::ChannelSize, hdenc4::ChannelSize));
        if (!p)
            return false;
        p->VideoMode = 1;
        // Replaces exactly one channel's bytes. The encoded record has to be ChannelSize long, or
        // the channels behind it would shift and be decoded from the wrong place in the next
        // round.
        channels.replace(c * hdenc4::ChannelSize, hdenc4::ChannelSize, hdenc4::EncodeChannel(*p));
    }
    QByteArray outputs = LoadBlock(ip, "HDEnc4IPParam", hdenc4::IPOutputBlockSize);
    for (int n = 0; n < hdenc4::IPOutputCount; ++n) {
        auto o = hdenc4::IPOutputOf(outputs, n);
        if (!o)
            return false;
        o->Protocol = hdenc4::ProtocolProMpeg;
        o->FECColumnOffset = 8;
        o->FECColumnNA = 10;
        // The changed copy becomes the base for the next round. Without the assignment each round
        // would start from the loaded block and the earlier outputs would be lost.
        outputs = hdenc4::WithIPOutput(outputs, n, *o);
    }
    // The channels go first, and if that Set fails the outputs are not sent.
    return StoreBlock(ip, "HDEnc4EncParam", channels, hdenc4::AllChannels)
           && StoreBlock(ip, "HDEnc4IPParam", outputs);
}

// ---- what the stand-in presents ------------------------------------------------

// The scrambler's sub-type and program count as a load reports them.
inline qint32 ScrSubType(const QString &ip, const char *block, qint32 *programs = nullptr)
{
    // Reads the same block layout as ScrProgHead but under a name the caller gives, so the probes
    // can use it for both the scrambler and the IP scrambler. The records are loaded only because
    // the call needs a buffer for them.
    QByteArray bytes(400 * 436, '\0');
    qint32 size = qint32(bytes.size());
    qint32 index = 0;
    // A failed load returns -1, which none of the probes look for, and leaves `programs`
    // untouched. The probes start their count at 0, so a failure cannot pass for 147 or 400
    // programs.
    if (!NetBridge::ParamOperation(QStringLiteral("Load"), block, ip, bytes.data(), &size, &index))
        return -1;
    if (programs)
        *programs = index;
    // The size cell holds the sub-type after this load, not a length.
    return size;
}

// ---- the table -----------------------------------------------------------------

const char *const kNoOutputPmt = "the seeded output programs have no output PMT sections beside them, a state a "
                                 "device does not reach; the window opened from a file checks one against the other";

// A backup file counts a scrambler's programs in one byte and its PMT bytes
// in two: a table past either is refused with "TooManyProg" (scr tests).
inline const char *const kProgramsPastTheFile = "more programs than a backup file can count: the save is refused";

// Hands out one table, built on the first call and kept until the program ends, so pointers into
// it stay valid. The position of a row is part of its meaning: RecordOf turns it into the device's
// IP and serial number. Inserting or removing a row gives every later variant another device.
inline const std::vector<Variant> &All()
{
    static const std::vector<Variant> table = {
        // Old multiplexer.
        {.tag = "Mux", .type = "Mux"},
        {.tag = "Mux sw empty", .type = "Mux", .sw = ""},
        {.tag = "Mux inputs, 49 PIDs", .type = "Mux", .seed = [](const QString &ip) { return SeedMuxInputs(ip, 49); }},
        {.tag = "Mux inputs, 50 PIDs", .type = "Mux", .seed = [](const QString &ip) { return SeedMuxInputs(ip, 50); }},
        {.tag = "Mux inputs, 80 PIDs", .type = "Mux", .seed = [](const QString &ip) { return SeedMuxInputs(ip, 80); }},
        {.tag = "Mux output programs in slots 0 and 1", .type = "Mux",
         .seed = [](const QString &ip) { return SeedMuxOutputs(ip, 1); }, .noBackup = kNoOutputPmt},
        {.tag = "Mux output programs in slots 0 and 79", .type = "Mux",
         .seed = [](const QString &ip) { return SeedMuxOutputs(ip, 79); }, .noBackup = kNoOutputPmt},
        {.tag = "Mux LUT 1", .type = "Mux",
         .seed = [](const QString &ip) { return StoreBlock(ip, "MuxLut", mux::EncodeLut(LutEntries(1, 8, 1))); }},
        {.tag = "Mux LUT 200, ports 1-8", .type = "Mux",
         .seed = [](const QString &ip) { return StoreBlock(ip, "MuxLut", mux::EncodeLut(LutEntries(200, 8, 1))); }},
        // Values the sheet cannot show whole go back as loaded, or are refused
        // with the window's own message.
        {.tag = "Mux lists and lookup ports without an item", .type = "Mux",
         .seed = fieldseeds_mux::SeedMuxListsWithoutItems},
        {.tag = "Mux bitrate past its edit", .type = "Mux", .seed = fieldseeds_mux::SeedMuxBitratePastItsEdit,
         .refusal = "outputport:ExceedValueRange 0~200000"},
        {.tag = "Mux lookup PID past its cell", .type = "Mux",
         .seed = [](const QString &ip) { return fieldseeds_mux::SeedLutPidPastItsCell(ip, "MuxLut", 0); },
         .refusal = "Exceed ValueRange 0~8191"},

        // New multiplexer: inputs from capability byte 0, outputs from byte 1.
        {.tag = "NewMux", .type = "NewMux"},
        {.tag = "NewMux ports set", .type = "NewMux",
         .seed = [](const QString &ip) { return SeedNewMuxPorts(ip, 2); }},
        {.tag = "NewMux 10 inputs", .type = "NewMux", .capability = 0x020A},
        {.tag = "NewMux 16 inputs", .type = "NewMux", .capability = 0x0210},
        {.tag = "NewMux 1 input", .type = "NewMux", .capability = 0x0201},
        // Entries in output-port order: an Apply writes the table port by
        // port, so a device table in another order comes back sorted.
        {.tag = "NewMux LUT 200", .type = "NewMux",
         .seed = [](const QString &ip) { return StoreBlock(ip, "NewMuxLut", mux::EncodeLut(ByOutputPort(LutEntries(200, 8, 2)))); }},
        // Entries for output ports the device lacks are on no page of the
        // window; an Apply sends them back as they came, after the others.
        {.tag = "NewMux LUT output port 2 of 2", .type = "NewMux",
         .seed = [](const QString &ip) { return StoreBlock(ip, "NewMuxLut", mux::EncodeLut(ByOutputPort(LutEntries(10, 8, 3)))); }},
        {.tag = "NewMux LUT output port 4", .type = "NewMux",
         .seed = [](const QString &ip) { return StoreBlock(ip, "NewMuxLut", mux::EncodeLut({{0, 4, 100, 200}})); }},
        {.tag = "NewMux 4 outputs", .type = "NewMux", .capability = 0x0408,
         .seed = [](const QString &ip) { return SeedNewMuxPorts(ip, 4); }},
        // Lookup rows on every port, with the input ports' pick list.
        {.tag = "NewMux 4 outputs, 16 inputs", .type = "NewMux", .capability = 0x0410,
         .seed = [](const QString &ip) {
             // The ports are set before the table is stored. Forty entries over four outputs make
             // ten rows a port, and as 4 divides 16, output 0 sees only inputs 0, 4, 8 and 12,
             // output 1 only 1, 5, 9 and 13.
             return SeedNewMuxPorts(ip, 4)
                    && StoreBlock(ip, "NewMuxLut", mux::EncodeLut(ByOutputPort(LutEntries(40, 16, 4))));
         }},
        {.tag = "NewMux 4 outputs LUT", .type = "NewMux", .capability = 0x0408,
         .seed = [](const QString &ip) { return StoreBlock(ip, "NewMuxLut", mux::EncodeLut(ByOutputPort(LutEntries(40, 8, 4)))); }},
        {.tag = "NewMux lists and lookup ports without an item", .type = "NewMux",
         .seed = fieldseeds_mux::SeedNewMuxListsWithoutItems},
        // A stored lookup PID the cell cannot show whole goes back as stored:
        // it does not stop the Apply that also carries programs and PSI.
        {.tag = "NewMux lookup PID past its cell", .type = "NewMux",
         .seed = [](const QString &ip) { return fieldseeds_mux::SeedLutPidPastItsCell(ip, "NewMuxLut", 1); }},

        // Scrambler.
        {.tag = "Scr", .type = "Scr"},
        {.tag = "Scr sw 0.0.0", .type = "Scr", .sw = "0.0.0"},
        {.tag = "Scr sw 0.0.1", .type = "Scr", .sw = "0.0.1"},
        {.tag = "Scr sw empty", .type = "Scr", .sw = ""},
        {.tag = "Scr sw 3.1.6", .type = "Scr", .sw = "3.1.6"},
        {.tag = "Scr sub-type 8", .type = "Scr", .seed = SeedScrSubTypeEight,
         .presented = [](const QString &ip) { return ScrSubType(ip, "ScrProgHeadIndex") == 8; },
         .presentedBy = "stand-in keeping sub-type 8 from a Set"},
        {.tag = "Scr AC 1", .type = "Scr", .seed = [](const QString &ip) { return SeedACList(ip, "ACIndex", 1); }},
        {.tag = "Scr AC 60", .type = "Scr", .seed = [](const QString &ip) { return SeedACList(ip, "ACIndex", 60); }},
        {.tag = "Scr AC 61", .type = "Scr", .seed = [](const QString &ip) { return SeedACList(ip, "ACIndex", 61); }},
        {.tag = "Scr sub-type 9", .type = "Scr", .config = R"("subType":9)",
         .presented = [](const QString &ip) { return ScrSubType(ip, "ScrProgHeadIndex") == 9; },
         .presentedBy = "stand-in configuration field `subType`"},
        {.tag = "Scr sub-type 0", .type = "Scr", .config = R"("subType":0)",
         .presented = [](const QString &ip) { return ScrSubType(ip, "ScrProgHeadIndex") == 0; },
         .presentedBy = "stand-in configuration field `subType`"},
        {.tag = "Scr 147 programs", .type = "Scr", .config = R"("programs":147)",
         .presented = [](const QString &ip) { qint32 n = 0; ScrSubType(ip, "ScrProgHeadIndex", &n); return n == 147; },
         .presentedBy = "stand-in configuration field `programs`"},
        {.tag = "Scr 400 programs", .type = "Scr", .config = R"("programs":400)",
         .noBackup = kProgramsPastTheFile,
         .presented = [](const QString &ip) { qint32 n = 0; ScrSubType(ip, "ScrProgHeadIndex", &n); return n == 400; },
         .presentedBy = "stand-in configuration field `programs`"},
        // Stored values past the edits' typing lengths, and list bytes without an item.
        {.tag = "Scr values past the edits, lists without an item", .type = "Scr",
         .seed = [](const QString &ip) { return fieldseeds_scrambler::SeedScrKeptValues(ip, "Scr"); }},
        // Unedited, a stored period or bitrate the Apply refuses when typed goes back as stored.
        {.tag = "Scr period 12000", .type = "Scr", .seed = [](const QString &ip) { return fieldseeds_scrambler::SeedScrPeriod(ip, "Scr"); }},
        {.tag = "Scr bitrate 1000000", .type = "Scr", .seed = [](const QString &ip) { return fieldseeds_scrambler::SeedScrBitrate(ip, "Scr"); }},
        {.tag = "Scr EMM PID 10000", .type = "Scr", .seed = [](const QString &ip) { return fieldseeds_scrambler::SeedScrEmmPid(ip, "Scr"); },
         .refusal = "EMM PID  Exceed ValueRange (32~8191)!"},

        // IP scrambler.
        {.tag = "IPScr", .type = "IPScr"},
        {.tag = "IPScr sw 0.0.0", .type = "IPScr", .sw = "0.0.0"},
        {.tag = "IPScr AC 60", .type = "IPScr",
         .seed = [](const QString &ip) { return SeedACList(ip, "IPScrACIndex", 60); }},
        // Addresses hold the first dotted number in the lowest byte.
        {.tag = "IPScr receive 224.0.0.0", .type = "IPScr",
         .seed = [](const QString &ip) { return SeedReceiveAddress(ip, 0x000000E0); }},
        {.tag = "IPScr receive 239.255.255.255", .type = "IPScr",
         .seed = [](const QString &ip) { return SeedReceiveAddress(ip, 0xFFFFFFEF); }},
        {.tag = "IPScr receive the host IP", .type = "IPScr",
         .seed = [](const QString &ip) { return SeedReceiveAddress(ip, 0); }},
        {.tag = "IPScr receive 240.0.0.1", .type = "IPScr",
         .seed = [](const QString &ip) { return SeedReceiveAddress(ip, 0x010000F0); },
         .writes = {{"IPScrIPParam", 24, 4, "a receive address that is not a multicast group becomes the host IP"}}},
        {.tag = "IPScr receive unicast", .type = "IPScr",
         .seed = [](const QString &ip) { return SeedReceiveAddress(ip, 0x0500000A); },
         .writes = {{"IPScrIPParam", 24, 4, "a receive address that is not a multicast group becomes the host IP"}}},
        {.tag = "IPScr 400 programs", .type = "IPScr", .config = R"("programs":400)",
         .noBackup = kProgramsPastTheFile,
         .presented = [](const QString &ip) { qint32 n = 0; ScrSubType(ip, "IPScrProgHeadIndex", &n); return n == 400; },
         .presentedBy = "stand-in configuration field `programs`"},
        {.tag = "IPScr values past the edits, lists without an item", .type = "IPScr",
         .seed = [](const QString &ip) { return fieldseeds_scrambler::SeedScrKeptValues(ip, "IPScr"); }},
        {.tag = "IPScr period 12000", .type = "IPScr",
         .seed = [](const QString &ip) { return fieldseeds_scrambler::SeedScrPeriod(ip, "IPScr"); }},
        {.tag = "IPScr bitrate 1000000", .type = "IPScr",
         .seed = [](const QString &ip) { return fieldseeds_scrambler::SeedScrBitrate(ip, "IPScr"); }},
        {.tag = "IPScr EMM PID 10000", .type = "IPScr",
         .seed = [](const QString &ip) { return fieldseeds_scrambler::SeedScrEmmPid(ip, "IPScr"); },
         .refusal = "EMM PID  Exceed ValueRange (32~8191)!"},

        // Modulator.
        {.tag = "Qam", .type = "Qam"},
        {.tag = "Qam sw 1.0.1", .type = "Qam", .sw = "1.0.1"},
        {.tag = "Qam sw 1.0.2", .type = "Qam", .sw = "1.0.2"},
        {.tag = "Qam sw 1.0.9", .type = "Qam", .sw = "1.0.9"},
        {.tag = "Qam sw 1.1.0", .type = "Qam", .sw = "1.1.0"},
        {.tag = "Qam sw empty", .type = "Qam", .sw = ""},
        {.tag = "Qam LUT 1", .type = "Qam", .seed = [](const QString &ip) { return SeedQamLut(ip, 1); }},
        {.tag = "Qam LUT 80", .type = "Qam", .seed = [](const QString &ip) { return SeedQamLut(ip, 80); }},
        {.tag = "Qam LUT 81", .type = "Qam", .seed = [](const QString &ip) { return SeedQamLut(ip, 81); }},
        {.tag = "Qam QAMOrder 0", .type = "Qam", .seed = [](const QString &ip) { return SeedQamOrder(ip, 0); }},
        {.tag = "Qam QAMOrder 1", .type = "Qam", .seed = [](const QString &ip) { return SeedQamOrder(ip, 1); }},
        {.tag = "Qam QAMOrder 3", .type = "Qam", .seed = [](const QString &ip) { return SeedQamOrder(ip, 3); }},
        {.tag = "Qam QAMOrder 8", .type = "Qam", .seed = [](const QString &ip) { return SeedQamOrder(ip, 8); }},
        {.tag = "Qam QAMOrder 9", .type = "Qam", .seed = [](const QString &ip) { return SeedQamOrder(ip, 9); }},
        {.tag = "Qam symbol rate 10000", .type = "Qam", .seed = fieldseeds_scrambler::SeedQamSymbolRate,
         .refusal = "Symbol RateExceed Value Range:1000~7000!"},
        {.tag = "Qam IF frequency 100000", .type = "Qam", .seed = fieldseeds_scrambler::SeedQamIFFrequency,
         .refusal = "IF FrequencyExceed Value Range:5000~70000!"},

        // SD encoder.
        {.tag = "Enc", .type = "Enc"},
        {.tag = "Enc sw 1.9.9", .type = "Enc", .sw = "1.9.9"},
        {.tag = "Enc sw 2.0.0", .type = "Enc", .sw = "2.0.0"},
        {.tag = "Enc sw 1.0.3", .type = "Enc", .sw = "1.0.3"},
        {.tag = "Enc sw 1.0.4", .type = "Enc", .sw = "1.0.4"},
        {.tag = "Enc sw 1.0.5", .type = "Enc", .sw = "1.0.5"},
        {.tag = "Enc sw 10.0.0", .type = "Enc", .sw = "10.0.0"},
        {.tag = "Enc sw empty", .type = "Enc", .sw = ""},
        {.tag = "Enc sw 1.0.41", .type = "Enc", .sw = "1.0.41"},
        {.tag = "Enc picture, volume and names past their fields", .type = "Enc",
         .seed = fieldseeds_encoder::EncPastTheirFields},
        {.tag = "Enc system bitrate 100000", .type = "Enc", .seed = fieldseeds_encoder::EncSystemBitrate,
         .refusal = "System Bitrate Exceed Value Range:2000~99000"},
        {.tag = "Enc PMT PID 10000", .type = "Enc", .seed = fieldseeds_encoder::EncPid,
         .refusal = "PMT PID Exceed Value Range:50~8190"},
        {.tag = "Enc lists without an item", .type = "Enc", .seed = fieldseeds_encoder::EncListsWithoutItem,
         .refusal = "InvalidType"},

        // HD encoder.
        {.tag = "HDEnc", .type = "HDEnc"},
        {.tag = "HDEnc hw 1.1.3", .type = "HDEnc", .hw = "1.1.3"},
        {.tag = "HDEnc hw 1.1.4", .type = "HDEnc", .hw = "1.1.4"},
        {.tag = "HDEnc hw 1.0.2", .type = "HDEnc", .hw = "1.0.2"},
        {.tag = "HDEnc sw 1.0.8", .type = "HDEnc", .sw = "1.0.8"},
        {.tag = "HDEnc sw 1.2.1", .type = "HDEnc", .sw = "1.2.1"},
        {.tag = "HDEnc sw 1.3.2", .type = "HDEnc", .sw = "1.3.2"},
        {.tag = "HDEnc sw 1.4.2", .type = "HDEnc", .sw = "1.4.2"},
        {.tag = "HDEnc sw 1.10.0", .type = "HDEnc", .sw = "1.10.0"},
        {.tag = "HDEnc names and lists without an item", .type = "HDEnc", .seed = fieldseeds_encoder::HDEncNamesAndLists},
        {.tag = "HDEnc PMT PID 10000", .type = "HDEnc", .seed = fieldseeds_encoder::HDEncPid,
         .refusal = "PMT PID Exceed Value Range:50~8190"},

        // Four-channel HD encoder: channels from the capability's low nibble.
        {.tag = "HDEnc4", .type = "HDEnc4"},
        {.tag = "HDEnc4 1 channel", .type = "HDEnc4", .capability = 1},
        {.tag = "HDEnc4 2 channels", .type = "HDEnc4", .capability = 2},
        {.tag = "HDEnc4 3 channels", .type = "HDEnc4", .capability = 3},
        {.tag = "HDEnc4 4 channels", .type = "HDEnc4", .capability = 4},
        {.tag = "HDEnc4 5 channels", .type = "HDEnc4", .capability = 5},
        {.tag = "HDEnc4 15 channels", .type = "HDEnc4", .capability = 15},
        {.tag = "HDEnc4 byte 1 = 1", .type = "HDEnc4", .capability = 0x0100},
        {.tag = "HDEnc4 hw 1.1.3", .type = "HDEnc4", .hw = "1.1.3"},
        {.tag = "HDEnc4 resolution 13", .type = "HDEnc4",
         .seed = [](const QString &ip) {
             // 1440 bytes are four channels of 360, fetched together under index 65535; the store
             // below uses the same index so that the block goes back in one piece.
             QByteArray all = LoadBlock(ip, "HDEnc4EncParam", 1440, 65535);
             auto p = hdenc4::DecodeChannel(all.left(360));
             if (!p)
                 return false;
             p->VideoResolution = 13;
             // Only the first channel is exchanged, at equal length, and the other three keep
             // their bytes and places.
             all.replace(0, 360, hdenc4::EncodeChannel(*p));
             return StoreBlock(ip, "HDEnc4EncParam", all, 65535);
         }},
        {.tag = "HDEnc4 names", .type = "HDEnc4", .seed = fieldseeds_encoder::HDEnc4Names},
        {.tag = "HDEnc4 PMT PID 10000", .type = "HDEnc4", .seed = fieldseeds_encoder::HDEnc4Pid,
         .refusal = "Channel 1 PMT PID Exceed Value Range:50~8190"},
        {.tag = "HDEnc4 hw 2.1.2", .type = "HDEnc4", .hw = "2.1.2"},
        // Characters 3 and 5 of the hardware version name the audio formats;
        // without them the list is empty and the stored format is refused.
        {.tag = "HDEnc4 hw 1.0.0", .type = "HDEnc4", .hw = "1.0.0", .refusal = "InvalidType"},
        {.tag = "HDEnc4 hw 1.1", .type = "HDEnc4", .hw = "1.1", .refusal = "InvalidType"},
        {.tag = "HDEnc4 byte 1 = 2", .type = "HDEnc4", .capability = 0x0200},

        // Encoder chassis.
        {.tag = "MultiEnc", .type = "MultiEnc"},
        {.tag = "MultiEnc capability 0", .type = "MultiEnc", .capability = 0},
        {.tag = "MultiEnc capability 5", .type = "MultiEnc", .capability = 5},
        {.tag = "MultiEnc IP output FEC 3", .type = "MultiEnc",
         .seed = [](const QString &ip) { return SeedChassisFec(ip, "MultiEncParam", chassis::Kind::SD, 684, 3); }},
        {.tag = "MultiEnc IP output FEC 17", .type = "MultiEnc",
         .seed = [](const QString &ip) { return SeedChassisFec(ip, "MultiEncParam", chassis::Kind::SD, 684, 17); }},
        {.tag = "MultiEnc IP output protocol 2, IGMP 3", .type = "MultiEnc",
         .seed = [](const QString &ip) { return fieldseeds_encoder::ChassisIPOutputLists(ip, "MultiEncParam", chassis::Kind::SD, 684); }},
        {.tag = "MultiEnc slot 2 absent", .type = "MultiEnc", .config = R"("absentSlots":[2])",
         .presented = [](const QString &ip) { return LoadBlock(ip, "MultiEncParam", 684, 2).isEmpty(); },
         .presentedBy = "stand-in configuration field `absentSlots`"},
        {.tag = "MultiEnc slot picture, names and lists past their fields", .type = "MultiEnc",
         .seed = fieldseeds_encoder::MultiEncPastTheirFields},
        {.tag = "MultiEnc slot video bitrate 100000", .type = "MultiEnc", .seed = fieldseeds_encoder::MultiEncVideoBitrate,
         .refusal = "Slot 1 Video Bitrate Exceed Value Range:1500~15000"},
        {.tag = "MultiEnc slot 5 absent", .type = "MultiEnc", .config = R"("absentSlots":[5])",
         .presented = [](const QString &ip) { return LoadBlock(ip, "MultiEncParam", 684, 5).isEmpty(); },
         .presentedBy = "stand-in configuration field `absentSlots`"},

        {.tag = "Vek", .type = "Vek"},
        {.tag = "Vek every slot 0x81", .type = "Vek", .cardTypes = {0x80, 0x81, 0x81, 0x81, 0x81, 0x81}},
        {.tag = "Vek slots 0x00 and 0x80", .type = "Vek", .cardTypes = {0x80, 0x81, 0x00, 0x80, 0x00, 0x81}},
        {.tag = "Vek main 0x81", .type = "Vek", .cardTypes = {0x81, 0x81, 0x81, 0x00, 0x00, 0x00}},
        {.tag = "Vek main 0x00", .type = "Vek", .cardTypes = {0x00, 0x81, 0x81, 0x00, 0x00, 0x00},
         .refusal = "Main Slot Not Sent: Unknown Card Type 0x00"},
        {.tag = "Vek IP output FEC 3", .type = "Vek",
         .seed = [](const QString &ip) { return SeedChassisFec(ip, "VekParam", chassis::Kind::HD, 816, 3); }},
        {.tag = "Vek IP output protocol 2, IGMP 3", .type = "Vek",
         .seed = [](const QString &ip) { return fieldseeds_encoder::ChassisIPOutputLists(ip, "VekParam", chassis::Kind::HD, 816); }},
        {.tag = "Vek resolution 13", .type = "Vek",
         .seed = [](const QString &ip) {
             // Index 1 is the first encoder slot; index 0 of the same block name is the main
             // block, which SeedChassisFec edits.
             auto p = vek::DecodeSlot(LoadBlock(ip, "VekParam", 816, 1));
             if (!p)
                 return false;
             // One channel is enough to see what the window does with this value; the slot's other
             // data goes back as decoded.
             p->Channels[0].VideoResolution = 13;
             return StoreBlock(ip, "VekParam", vek::EncodeSlot(*p), 1);
         }},
        {.tag = "Vek slot names and lists without an item", .type = "Vek", .seed = fieldseeds_encoder::VekNamesAndLists},
        {.tag = "Vek slot PMT PID 10000", .type = "Vek", .seed = fieldseeds_encoder::VekPid,
         .refusal = "Slot 1 PMT PID Exceed Value Range:50~8190"},
        {.tag = "Vek hw x.x.2", .type = "Vek", .hw = "1.1.2"},
        {.tag = "Vek hw x.x.3", .type = "Vek", .hw = "1.1.3"},
        {.tag = "Vek hw 1.1", .type = "Vek", .hw = "1.1"},
        {.tag = "Vek hw empty", .type = "Vek", .hw = ""},

        // Multiplexer-scrambler: encoders in bits 0-3, scrambler bits 4-7,
        // modulator bit 8, bit 15 hides the picture edits.
        {.tag = "MuxScr", .type = "MuxScr"},
        {.tag = "MuxScr every board", .type = "MuxScr", .capability = 0x0118},
        {.tag = "MuxScr 4 encoders", .type = "MuxScr", .capability = 0x0004},
        {.tag = "MuxScr 6 encoders", .type = "MuxScr", .capability = 0x0006},
        {.tag = "MuxScr 8 encoders", .type = "MuxScr", .capability = 0x0008},
        {.tag = "MuxScr 6 encoders, scrambler, modulator", .type = "MuxScr", .capability = 0x0116},
        {.tag = "MuxScr 2 encoders", .type = "MuxScr", .capability = 0x0002},
        {.tag = "MuxScr scrambler 0x10", .type = "MuxScr", .capability = 0x0010},
        {.tag = "MuxScr scrambler 0x20", .type = "MuxScr", .capability = 0x0020},
        {.tag = "MuxScr scrambler 0x30", .type = "MuxScr", .capability = 0x0030},
        {.tag = "MuxScr modulator", .type = "MuxScr", .capability = 0x0100},
        {.tag = "MuxScr modulator hw 1.0.9", .type = "MuxScr", .hw = "1.0.9", .capability = 0x0100},
        {.tag = "MuxScr bit 15", .type = "MuxScr", .capability = 0x8118},
        {.tag = "MuxScr sw 2.2.9", .type = "MuxScr", .sw = "2.2.9"},
        {.tag = "MuxScr sw 2.3.0", .type = "MuxScr", .sw = "2.3.0"},
        {.tag = "MuxScr sw 2.10.0", .type = "MuxScr", .sw = "2.10.0"},
        {.tag = "MuxScr AC 60", .type = "MuxScr", .capability = 0x0118,
         .seed = [](const QString &ip) {
             // Uses the sizes and the encoder of this device type, which is why SeedACList does
             // not serve here.
             return StoreBlock(ip, "MuxScrACIndex",
                          muxscr::EncodeMuxScrACList(ACList(60, muxscr::ACIndexTextSize, muxscr::ACDataSize)));
         }},
        {.tag = "MuxScr LUT 200", .type = "MuxScr", .capability = 0x0118,
         .seed = [](const QString &ip) { return StoreBlock(ip, "MuxScrLut", mux::EncodeLut(LutEntries(200, 8, 1))); }},
        {.tag = "MuxScr channel-use bits 8-15", .type = "MuxScr", .capability = 0x0118,
         .seed = [](const QString &ip) {
             QByteArray block = LoadBlock(ip, "MuxScrParam", 68);
             // Byte 17 is written below, so at least 18 bytes are needed. A failed load gives an
             // empty block and ends here as well.
             if (block.size() < 18)
                 return false;
             // Replaces the whole byte: its upper four bits become 1 and its lower four 0,
             // whatever was loaded.
             block[17] = char(0xF0);
             return StoreBlock(ip, "MuxScrParam", block);
         }},
        // Stored values longer than their edits or without a list item go
        // back as loaded, or are refused with the window's own message.
        {.tag = "MuxScr values past the controls", .type = "MuxScr", .capability = 0x0118,
         .seed = fieldseeds_muxscr::SeedMuxScrPastTheControls},
        {.tag = "MuxScr encrypting period past its edit", .type = "MuxScr", .capability = 0x0118,
         .seed = fieldseeds_muxscr::SeedMuxScrPeriod, .refusal = "Encrypting period Exceed Value Range:5~3600!"},
        {.tag = "MuxScr EMM PID past its edit", .type = "MuxScr", .capability = 0x0118,
         .seed = fieldseeds_muxscr::SeedMuxScrEmmPid, .refusal = "EMM PID  Exceed ValueRange (32~8191)!"},
        {.tag = "MuxScr bitrate past its edit, modulator hw 1.0.9", .type = "MuxScr", .hw = "1.0.9",
         .capability = 0x0100, .seed = fieldseeds_muxscr::SeedMuxScrBitrateAndOldModulator,
         .refusal = "Output Bitrate Exceed Value Range:1000~50000!"},
        {.tag = "MuxScr multiplexer lists and fixed IF without items", .type = "MuxScr", .capability = 0x0100,
         .seed = fieldseeds_muxscr::SeedMuxScrMuxListsAndFixedIF},
        {.tag = "MuxScr lookup PID above the range", .type = "MuxScr", .capability = 0x0118,
         .seed = [](const QString &ip) { return fieldseeds_muxscr::SeedLutPidAboveTheRange(ip, "MuxScrLut", 8); },
         .refusal = "Exceed ValueRange 0~8191"},
        {.tag = "MuxScr encoder picture and volume past their fields", .type = "MuxScr", .capability = 0x0118,
         .seed = fieldseeds_encoder::ChannelPastTheirFields<fieldseeds_encoder::MuxScrEncoders>},
        {.tag = "MuxScr encoder system bitrate 38000", .type = "MuxScr", .capability = 0x0118,
         .seed = fieldseeds_encoder::ChannelSystemBitrate<fieldseeds_encoder::MuxScrEncoders>,
         .refusal = "Channel 1 System Bitrate Exceed Value Range:2000~6500"},
        {.tag = "MuxScr encoder video bitrate 15000", .type = "MuxScr", .capability = 0x0118,
         .seed = fieldseeds_encoder::ChannelVideoBitrate<fieldseeds_encoder::MuxScrEncoders>, .refusal = "Channel 1 Video Bitrate"},
        {.tag = "MuxScr encoder lists without an item", .type = "MuxScr", .capability = 0x0118,
         .seed = fieldseeds_encoder::ChannelListsWithoutItem<fieldseeds_encoder::MuxScrEncoders>, .refusal = "InvalidType"},
        {.tag = "MuxScr encoder PID 65535", .type = "MuxScr", .capability = 0x0118,
         .seed = fieldseeds_encoder::ChannelPid<fieldseeds_encoder::MuxScrEncoders>,
         .refusal = "Channel 1 PMT PID Exceed Value Range:50~8190"},

        // IP encoder-multiplexer.
        {.tag = "IPEncMux", .type = "IPEncMux"},
        {.tag = "IPEncMux without bit 12", .type = "IPEncMux", .capability = 0x0008},
        {.tag = "IPEncMux 4 encoders", .type = "IPEncMux", .capability = 0x1004},
        {.tag = "IPEncMux no encoders", .type = "IPEncMux", .capability = 0x1000},
        {.tag = "IPEncMux 3 encoders", .type = "IPEncMux", .capability = 0x1003},
        {.tag = "IPEncMux bit 8", .type = "IPEncMux", .capability = 0x1108},
        {.tag = "IPEncMux bit 15", .type = "IPEncMux", .capability = 0x9008},
        {.tag = "IPEncMux TS-over-IP protocol 2", .type = "IPEncMux",
         .seed = [](const QString &ip) { return SeedOutputProtocol(ip, "IPEncMuxIPParam", 2); }},
        {.tag = "IPEncMux bitrate past its edit", .type = "IPEncMux", .seed = fieldseeds_muxscr::SeedIPEncMuxBitrate,
         .refusal = "Output Bitrate Exceed Value Range:1000~160000!"},
        {.tag = "IPEncMux lists without items", .type = "IPEncMux", .seed = fieldseeds_muxscr::SeedIPEncMuxLists},
        {.tag = "IPEncMux lookup bytes after the ports", .type = "IPEncMux", .capability = 0x1000,
         .seed = [](const QString &ip) { return StoreBlock(ip, "IPEncMuxLut", mux::EncodeLut(LutEntries(6, 10, 4))); }},
        {.tag = "IPEncMux lookup PID above the range", .type = "IPEncMux",
         .seed = [](const QString &ip) { return fieldseeds_muxscr::SeedLutPidAboveTheRange(ip, "IPEncMuxLut", 8); },
         .refusal = "Exceed ValueRange 0~8191"},
        {.tag = "IPEncMux encoder picture and volume past their fields", .type = "IPEncMux",
         .seed = fieldseeds_encoder::ChannelPastTheirFields<fieldseeds_encoder::IPEncMuxEncoders>},
        {.tag = "IPEncMux encoder system bitrate 38000", .type = "IPEncMux",
         .seed = fieldseeds_encoder::ChannelSystemBitrate<fieldseeds_encoder::IPEncMuxEncoders>,
         .refusal = "Channel 1 System Bitrate Exceed Value Range:2000~6500"},
        {.tag = "IPEncMux encoder video bitrate 15000", .type = "IPEncMux",
         .seed = fieldseeds_encoder::ChannelVideoBitrate<fieldseeds_encoder::IPEncMuxEncoders>, .refusal = "Channel 1 Video Bitrate"},
        {.tag = "IPEncMux encoder lists without an item", .type = "IPEncMux",
         .seed = fieldseeds_encoder::ChannelListsWithoutItem<fieldseeds_encoder::IPEncMuxEncoders>, .refusal = "InvalidType"},
        {.tag = "IPEncMux encoder PID 65535", .type = "IPEncMux",
         .seed = fieldseeds_encoder::ChannelPid<fieldseeds_encoder::IPEncMuxEncoders>,
         .refusal = "Channel 1 PMT PID Exceed Value Range:50~8190"},

        // IP encoder: the generation follows the software version.
        {.tag = "IPEnc", .type = "IPEnc"},
        {.tag = "IPEnc sw 1.9.9", .type = "IPEnc", .sw = "1.9.9"},
        {.tag = "IPEnc sw 2.0.0", .type = "IPEnc", .sw = "2.0.0"},
        {.tag = "IPEnc sw 10.0.0", .type = "IPEnc", .sw = "10.0.0"},
        {.tag = "IPEnc sw 1.1.9", .type = "IPEnc", .sw = "1.1.9"},
        {.tag = "IPEnc without bit 12", .type = "IPEnc", .capability = 0x0008},
        {.tag = "IPEnc TS-over-IP protocol 2", .type = "IPEnc",
         .seed = [](const QString &ip) { return SeedOutputProtocol(ip, "IPEncIPParam", 2); }},
        {.tag = "IPEnc 2 channels", .type = "IPEnc", .capability = 0x1002},
        {.tag = "IPEnc 4 channels", .type = "IPEnc", .capability = 0x1004},
        {.tag = "IPEnc 6 channels", .type = "IPEnc", .capability = 0x1006},
        {.tag = "IPEnc 3 channels", .type = "IPEnc", .capability = 0x1003},
        {.tag = "IPEnc sw 1.2.0", .type = "IPEnc", .sw = "1.2.0"},
        {.tag = "IPEnc sw 2.0.0 without bit 12", .type = "IPEnc", .sw = "2.0.0", .capability = 0x0008},
        {.tag = "IPEnc packet length without an item", .type = "IPEnc", .seed = fieldseeds_muxscr::SeedIPEncPacketLength},
        {.tag = "IPEnc encoder picture and volume past their fields", .type = "IPEnc",
         .seed = fieldseeds_encoder::ChannelPastTheirFields<fieldseeds_encoder::IPEncEncoders>},
        {.tag = "IPEnc encoder system bitrate 38000", .type = "IPEnc",
         .seed = fieldseeds_encoder::ChannelSystemBitrate<fieldseeds_encoder::IPEncEncoders>,
         .refusal = "Channel 1 System Bitrate Exceed Value Range:2000~6500"},
        {.tag = "IPEnc encoder video bitrate 15000", .type = "IPEnc",
         .seed = fieldseeds_encoder::ChannelVideoBitrate<fieldseeds_encoder::IPEncEncoders>, .refusal = "Channel 1 Video Bitrate"},
        {.tag = "IPEnc encoder lists without an item", .type = "IPEnc",
         .seed = fieldseeds_encoder::ChannelListsWithoutItem<fieldseeds_encoder::IPEncEncoders>, .refusal = "InvalidType"},
        {.tag = "IPEnc encoder PID 65535", .type = "IPEnc", .sw = "2.0.0",
         .seed = fieldseeds_encoder::ChannelPid<fieldseeds_encoder::IPEncEncoders>,
         .refusal = "Channel 1 PMT PID Exceed Value Range:50~8190"},

        // Added last, so that the variants above keep their numbers and so
        // their devices and generated states.
        {.tag = "Qam DS3 input, fixed IF", .type = "Qam", .seed = SeedQamDS3InputFixedIF},
        {.tag = "HDEnc VBR, Pro-MPEG", .type = "HDEnc", .seed = SeedHDEncVbrProMpeg},
        {.tag = "HDEnc4 VBR, Pro-MPEG", .type = "HDEnc4", .seed = SeedHDEnc4VbrProMpeg},
        {.tag = "MuxScr modulator fixed IF", .type = "MuxScr", .capability = 0x0100,
         .seed = [](const QString &ip) {
             // Only the modulator's settings are handed to the edit, and the capability 0x0100 in
             // this row gives the device the modulator they belong to.
             return fieldseeds_muxscr::EditMuxScrQam(ip, [](qam::TQamParam &q) {
                 q.IFMode = 1;
                 q.IFFrequency = 36150;
             });
         }},
    };
    return table;
}

// The index of the variant tagged `tag` in All(), -1 when none is.
inline int IndexOfTag(const char *tag)
{
    // Compares the text, not the pointers, so a tag built at run time is found too. The result is
    // the number to pass to RecordOf; -1 has to be ruled out first, since it would give a device
    // that no row stands for.
    for (std::size_t n = 0; n < All().size(); ++n)
        if (QLatin1String(All()[n].tag) == QLatin1String(tag))
            return int(n);
    return -1;
}

// Looks a row up by its tag, with case and spaces as written. The pointer leads into the static
// table, so it needs no freeing and stays valid; null means that no row has the tag.
inline const Variant *Find(const QString &tag)
{
    for (const Variant &v : All())
        if (tag == QLatin1String(v.tag))
            return &v;
    return nullptr;
}

// The device record the console gets from discovery for variant number `n`.
inline TDevicenode RecordOf(const Variant &v, int n)
{
    // Fetched for every variant, and used below only for the fields the variant leaves open.
    const Defaults d = DefaultsOf(QString::fromLatin1(v.type));
    TDevicenode r;
    r.TypeKey = QString::fromLatin1(v.type);
    // Each number gets its own address: the last part runs from 1 to 200, then the third moves up
    // by one. Number 0 gives 40 and 1, number 199 gives 40 and 200, number 205 gives 41 and 6.
    r.IP = QStringLiteral("192.168.%1.%2").arg(40 + n / 200).arg(1 + n % 200);
    r.SN = QStringLiteral("VAR%1").arg(n, 4, 10, QLatin1Char('0'));
    r.Name = QString::fromLatin1(v.tag);
    // Tests the pointer and not the text, so an empty version stays empty and does not fall back
    // to the default.
    r.HardwareVersion = QString::fromLatin1(v.hw ? v.hw : d.hw);
    r.SoftwareVersion = QString::fromLatin1(v.sw ? v.sw : d.sw);
    // Any value from 0 up replaces the default, which is what lets a variant ask for no capability
    // bits at all.
    r.Capability = v.capability >= 0 ? quint32(v.capability) : d.capability;
    r.Online = 1;
    if (!v.cardTypes.empty()) {
        // Bounded by both lengths, so a list longer than the record's array cannot write past it.
        for (std::size_t i = 0; i < v.cardTypes.size() && i < r.CardType.size(); ++i)
            r.CardType[i] = quint8(v.cardTypes[i]);
    } else if (r.TypeKey == QLatin1String("Vek")) {
        r.CardType = {0x80, 0x81, 0x81, 0x81, 0x81, 0x00};
    }
    return r;
}

// Adds the variant's device to the stand-in and seeds its blocks.
[[nodiscard]] inline bool Present(const Variant &v, const TDevicenode &r)
{
    // Written in decimal, since JSON has no hexadecimal numbers: 0x81 becomes 129. The list is
    // built for each device but used only for a Vek.
    QStringList cards;
    for (quint8 c : r.CardType)
        cards << QString::number(c);
    // The values are put between the quotes unescaped, so a type or version must not contain a
    // quote or a backslash. The capability goes as text in hexadecimal: 520 becomes "0x208".
    QString device = QStringLiteral(R"("sn":"%1","ip":"%2","type":"%3","hw":"%4","sw":"%5","capability":"0x%6")")
                         .arg(r.SN, r.IP, r.TypeKey, r.HardwareVersion, r.SoftwareVersion)
                         .arg(r.Capability, 0, 16);
    if (r.TypeKey == QLatin1String("Vek"))
        device += QStringLiteral(R"(,"cardTypes":[%1])").arg(cards.join(QLatin1Char(',')));
    // Adds the variant's own members after the standard ones; the comma comes from here, so an
    // empty string must add nothing.
    if (*v.config)
        device += QLatin1Char(',') + QString::fromLatin1(v.config);
    const QString add = QStringLiteral(R"({"cmd":"addDevice","device":{%1}})").arg(device);
    // Needs LoadStandIn to have run, because SimControl gives no reply without the loaded library.
    // The temporary byte array lives until the call has returned, so the pointer into it is good
    // for that long.
    if (!SimControl(add.toLatin1().constData()))
        return false;
    return !v.seed || v.seed(r.IP);
}

}  // namespace variants
