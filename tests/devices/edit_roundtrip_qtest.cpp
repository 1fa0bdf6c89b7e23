// Device windows over generated stored bytes, fields edited and edited back
// (support/editroundtrip.h): for every variant of a window type, ten states
// from fixed seeds; in each, the fields that can be taken there (reachable,
// with an Apply that sent the state unedited) and that no variant of the
// type took yet are taken first, a few per state, so that the variants of a
// type together take every field of its windows but those that
// fieldsnevertaken.h names with the reason no state can take them: the last
// test asserts it (ctest runs every variant of a type in one entry). Each variant
// tells how many fields it took and why it passed over the others; one that
// takes none must say why in kTakesNone.
// EDIT_ROUNDTRIP_TYPE names the window type ("Scr" without it);
// EDIT_ROUNDTRIP_PART ("k/n") runs only the k-th of n shares of its
// variants, for a quicker look at a few of them. ZEVU_SEEDS (tests/support/seeds.h) runs
// other seeds. A state whose Applies all refuse the generated values takes
// no round trip: it is counted and named with the refusal in the output.
// Planted faults (a block the window would have sent wrong, written over
// the stand-in's store after an Apply) must each fail the round trip.

#include "tests/devices/support/editroundtrip.h"
#include "tests/devices/support/fieldsnevertaken.h"
#include "tests/devices/support/storedblocks.h"
#include "tests/support/seeds.h"
#include "tests/support/shares.h"

#include <QElapsedTimer>

#include <map>
#include <set>

namespace {

constexpr int kStates = 10;
constexpr int kFieldsPerState = 2;  // besides those, of the fields taken before or tried often
constexpr int kTriesUntaken = 20;   // states in which a field no variant took yet is tried first
constexpr int kFreshPerState = 16;  // at most, of the fields no variant took yet (a window of many
                                    // fields is taken whole over the states of its variants)

QString TypeUnderTest()
{
    return qEnvironmentVariableIsSet("EDIT_ROUNDTRIP_TYPE") ? qEnvironmentVariable("EDIT_ROUNDTRIP_TYPE")
                                                            : QStringLiteral("Scr");
}

bool InShare(int ordinal) { return testshares::InShare("EDIT_ROUNDTRIP_PART", ordinal); }

// Variants that take no field, and why: each takes none at every seed.
struct TakesNoField {
    const char *tag;
    const char *why;
};
constexpr const char *kRefusedEveryState =
    "its stored value is out of range in every state, so every Apply refuses the state unedited (the variant is "
    "there for that refusal)";
const TakesNoField kTakesNone[] = {
    {"Scr EMM PID 10000", kRefusedEveryState},
    {"Mux bitrate past its edit", kRefusedEveryState},
    {"Qam symbol rate 10000", kRefusedEveryState},
    {"Qam IF frequency 100000", kRefusedEveryState},
    {"Enc system bitrate 100000", kRefusedEveryState},
    {"Enc PMT PID 10000", kRefusedEveryState},
    {"Enc lists without an item", kRefusedEveryState},
    {"HDEnc PMT PID 10000", kRefusedEveryState},
};

// Faults of the product that the round trip finds, reported and not yet
// mended in the windows: a fault is known when it is of the type and holds
// every text given. Each is told in the output; a fault not listed fails.
struct KnownFault {
    const char *type;
    std::vector<const char *> texts;
    const char *what;
};
const std::vector<KnownFault> kKnownFaults = {};

const char *KnownFaultOf(const QString &type, const QString &fault)
{
    for (const KnownFault &k : kKnownFaults) {
        bool all = type == QLatin1String(k.type);
        for (const char *t : k.texts)
            all = all && fault.contains(QLatin1String(t));
        if (all)
            return k.what;
    }
    return nullptr;
}

const char *TakesNone(const char *tag)
{
    for (const TakesNoField &t : kTakesNone)
        if (qstrcmp(t.tag, tag) == 0)
            return t.why;
    return nullptr;
}

// The oracle's rewrites: each excuses its rule's bytes and no others.
struct OracleCase {
    const char *name;
    const char *key;        // the block
    QByteArray held, written;
    bool textEdited;
    editroundtrip::RuleBytes rule;
    bool excused;
    QByteArray between = {};  // the block after the edit went out
};

QByteArray Name(const QByteArray &text, int width = 40) { return text + QByteArray(width - int(text.size()), '\0'); }

std::vector<OracleCase> OracleCases()
{
    using namespace editroundtrip;
    const QByteArray channel(324, '\x11');
    const auto withName = [&](const QByteArray &name) { return QByteArray(channel).replace(48, 40, name); };
    const QByteArray lut = QByteArray::fromHex("0000 6400 ffff 0100 c800 2c01");
    const QByteArray lutZero = QByteArray::fromHex("0000 6400 0000 0100 c800 2c01");
    QByteArray param(68, '\x05');
    QByteArray paramCleared = param;
    paramCleared[17] = 0;
    // Scrambler CATs (184-byte blocks) of the CA descriptors given, CRC right
    // unless `crc` is given.
    const auto cat = [](const QByteArray &descriptors, std::optional<quint32> crc = std::nullopt) {
        QByteArray s = QByteArray::fromHex("01b000ffffc10000") + descriptors;
        s[2] = char(s.size() + 4 - 3);
        const quint32 right = psi::Crc32Mpeg2Bitwise({reinterpret_cast<const uint8_t *>(s.constData()), std::size_t(s.size())});
        for (int shift = 24; shift >= 0; shift -= 8)
            s += char(crc.value_or(right) >> shift & 0xFF);
        return s + QByteArray(184 - int(s.size()), '\0');
    };
    const QByteArray ca1 = QByteArray::fromHex("09044ad01f00"), ca2 = QByteArray::fromHex("09044a041f01");
    const QByteArray twoNames = withName(Name("AB")).replace(88, 40, Name("CD").replace(5, 3, "xyz"));
    const QByteArray twoPast = QByteArray::fromHex("0000 0024 ffff 0100 c800 2c01");
    const QByteArray portPast = QByteArray(lut).replace(8, 2, QByteArray::fromHex("0024"));
    const QByteArray twoBlanked = withName(Name("AB ")).replace(88, 40, Name("AB "));
    const QByteArray qam(320, '\x07');
    const QByteArray qamOrder3 = QByteArray(qam).replace(34, 2, QByteArray::fromHex("0300"));
    const QByteArray qamOrder2 = QByteArray(qam).replace(34, 2, QByteArray::fromHex("0200"));
    // The IP encoder's TS-over-IP block: output 3's protocol held as 2
    // (shown "Disable"), the others UDP.
    const QByteArray tsip(184, '\0');
    const QByteArray protocol2 = QByteArray(tsip).replace(26, 1, "\x02");
    const QByteArray protocol255 = QByteArray(tsip).replace(26, 1, "\xff");
    // Host IP 10.0.0.5, receive destination 230.1.2.3 (the first number in
    // the lowest byte).
    const QByteArray ipParam = QByteArray(56, '\x01')
                                   .replace(0, 4, QByteArray::fromHex("0a000005"))
                                   .replace(24, 4, QByteArray::fromHex("e6010203"));
    const QByteArray destAsHost = QByteArray(ipParam).replace(24, 4, ipParam.left(4));
    // A scrambler parameter block with channel 1 in use (CA system 0x4AD0,
    // EMM PID 0x1F00) and channel 2 out of use (0x4AD0, 0x1F01), and a CAT
    // that carries both: unticking channel 2 takes its descriptor out, the
    // bytes past the shorter section as held.
    QByteArray scrParam(100, '\0');
    scrParam[0] = 1;
    scrParam.replace(28, 2, QByteArray::fromHex("001f")).replace(34, 2, QByteArray::fromHex("d04a"));
    scrParam.replace(48, 2, QByteArray::fromHex("011f")).replace(54, 2, QByteArray::fromHex("d04a"));
    const QByteArray caTwo = QByteArray::fromHex("09044ad01f01");
    const QByteArray withoutTwo = cat(ca1).left(18) + cat(ca1 + caTwo).mid(18);
    return {
        {"a name's padding past the held name", "Enc#0", withName(Name("AB").replace(5, 3, "xyz")),
         withName(Name("AB")), true, nullptr, true, withName(Name("AX"))},
        {"another name's padding than the one edited", "Enc#0", twoNames,
         QByteArray(twoNames).replace(88, 40, Name("CD")), true, nullptr, false,
         QByteArray(twoNames).replace(48, 40, Name("AX"))},
        {"a scrambler CAT's CA descriptors in another order", "ScrCAT#0", cat(ca1 + ca2), cat(ca2 + ca1), false,
         nullptr, true},
        {"a scrambler CAT with another CA descriptor", "ScrCAT#0", cat(ca1 + ca2),
         cat(ca1 + QByteArray::fromHex("09044a041f02")), false, nullptr, false},
        {"a scrambler CAT with a wrong CRC", "ScrCAT#0", cat(ca1 + ca2), cat(ca2 + ca1, 0x12345678u), false, nullptr,
         false},
        {"a name cut short", "Enc#0", withName(Name("ABCDE")), withName(Name("ABC")), true, nullptr, false},
        {"a name's padding when no text was edited", "Enc#0", withName(Name("AB").replace(5, 3, "xyz")),
         withName(Name("AB")), false, nullptr, false},
        {"zero bytes outside a name", "Enc#0", QByteArray(channel).replace(200, 3, QByteArray(3, '\0')),
         QByteArray(channel).replace(200, 4, QByteArray(4, '\0')), true, nullptr, false},
        {"a lookup PID 65535 written as 0 after a text edit", "MuxLut#0", lut, lutZero, true, nullptr, false},
        {"a lookup PID 65535 written as 0 by the lookup rule", "MuxLut#0", lut, lutZero, false, LookupPidAsZero, true},
        {"a lookup PID 100 written as 0 by the lookup rule", "MuxLut#0", QByteArray(lutZero).replace(4, 2, QByteArray::fromHex("6400")), lutZero,
         false, LookupPidAsZero, false},
        {"a lookup PID 65535 typed over with 1", "MuxLut#0", lut, QByteArray(lutZero).replace(4, 2, QByteArray::fromHex("0100")),
         false, LookupPidTyped(1), true},
        {"a lookup PID 65535 written as 2 when 1 was typed", "MuxLut#0", lut,
         QByteArray(lutZero).replace(4, 2, QByteArray::fromHex("0200")), false, LookupPidTyped(1), false},
        {"the channel-use word's high byte cleared", "MuxScrParam#0", param, paramCleared, false,
         ChannelUseHighByteCleared, true},
        {"the channel-use word's low byte cleared", "MuxScrParam#0", param,
         QByteArray(param).replace(16, 1, QByteArray(1, '\0')), false, ChannelUseHighByteCleared, false},
        // A lookup PID typed over: that one word, in the edited column.
        {"a lookup PID 65535 typed over with 1 in the output PID column", "MuxLut#0", lut,
         QByteArray(lutZero).replace(4, 2, QByteArray::fromHex("0100")), false, LookupPidTyped(1, 3), true},
        {"a lookup output PID 65535 written as 1 when the input PID was typed", "MuxLut#0", lut,
         QByteArray(lutZero).replace(4, 2, QByteArray::fromHex("0100")), false, LookupPidTyped(1, 2), false},
        {"a lookup PID typed into two PIDs held above 8191", "MuxLut#0", twoPast,
         QByteArray::fromHex("0000 0100 0100 0100 c800 2c01"), false, LookupPidTyped(1), false},
        {"a lookup PID 8192 written as 0", "MuxLut#0", QByteArray(lut).replace(4, 2, QByteArray::fromHex("0020")),
         lutZero, false, LookupPidAsZero, true},
        {"a lookup PID 8191 written as 0", "MuxLut#0", QByteArray(lut).replace(4, 2, QByteArray::fromHex("ff1f")),
         lutZero, false, LookupPidAsZero, false},
        {"a lookup PID above 8191 with one byte cleared", "MuxLut#0", QByteArray(lut).replace(4, 2, QByteArray::fromHex("3421")),
         QByteArray(lut).replace(4, 2, QByteArray::fromHex("0021")), false, LookupPidAsZero, false},
        {"a lookup entry's port byte cleared by the lookup rule", "NewMuxLut#0", portPast,
         QByteArray(portPast).replace(6, 1, QByteArray(1, '\0')), false, LookupPidAsZero, false},
        // The alias: its byte, its value, in the round trip of its list.
        {"QAM order 3 written as 2 when its item was picked again", "Qam#0", qamOrder3, qamOrder2, false,
         AliasPickedAgain(QStringLiteral("4 QAM")), true},
        {"QAM order 3 written as 2 in another field's round trip", "Qam#0", qamOrder3, qamOrder2, false, nullptr,
         false},
        {"QAM order 3 written as 2 in the round trip of another item", "Qam#0", qamOrder3, qamOrder2, false,
         AliasPickedAgain(QStringLiteral("16 QAM")), false},
        {"QAM order 3 written as 1 when its item was picked again", "Qam#0", qamOrder3,
         QByteArray(qamOrder3).replace(34, 1, "\x01"), false, AliasPickedAgain(QStringLiteral("4 QAM")), false},
        {"the alias's values at another byte", "Qam#0", QByteArray(qam).replace(36, 1, "\x03"),
         QByteArray(qam).replace(36, 1, "\x02"), false, AliasPickedAgain(QStringLiteral("4 QAM")), false},
        {"the modulator's QAM order 3 written as 2 when its item was picked again", "MuxScrQamParam#0", qamOrder3,
         qamOrder2, false, AliasPickedAgain(QStringLiteral("4 QAM")), true},
        {"a TS-over-IP protocol 2 written as 255 when \"Disable\" was picked again", "IPEncIPParam#0", protocol2,
         protocol255, false, AliasPickedAgain(QStringLiteral("Disable")), true},
        {"a TS-over-IP protocol 2 written as 255 in another field's round trip", "IPEncIPParam#0", protocol2,
         protocol255, false, nullptr, false},
        {"a TS-over-IP protocol 2 written as 0 when \"Disable\" was picked again", "IPEncIPParam#0", protocol2, tsip,
         false, AliasPickedAgain(QStringLiteral("Disable")), false},
        {"a TS-over-IP protocol 1 written as 255 when \"Disable\" was picked", "IPEncIPParam#0",
         QByteArray(tsip).replace(26, 1, "\x01"), protocol255, false, AliasPickedAgain(QStringLiteral("Disable")), false},
        {"a byte past the protocols written as 255 when \"Disable\" was picked again", "IPEncIPParam#0",
         QByteArray(tsip).replace(32, 1, "\x02"), QByteArray(tsip).replace(32, 1, "\xff"), false,
         AliasPickedAgain(QStringLiteral("Disable")), false},
        // A name typed with blanks around it, stored trimmed.
        {"a name stored trimmed", "Enc#0", withName(Name("AB ")), withName(Name("AA")), false,
         NameStoredAs(QStringLiteral("AB "), QStringLiteral("AA")), true},
        {"a name stored trimmed over junk past the held name", "Enc#0", withName(Name("AB ").replace(5, 3, "xyz")),
         withName(Name("AA")), false, NameStoredAs(QStringLiteral("AB "), QStringLiteral("AA")), true},
        {"a name stored with one blank kept", "Enc#0", withName(Name("AB ")), withName(Name("AA ")), false,
         NameStoredAs(QStringLiteral("AB "), QStringLiteral("AA")), false},
        {"a name stored one letter short", "Enc#0", withName(Name("AB ")), withName(Name("A")), false,
         NameStoredAs(QStringLiteral("AB "), QStringLiteral("AA")), false},
        {"a trimmed name stored over the neighbour name too", "Enc#0", twoBlanked,
         withName(Name("AA")).replace(88, 40, Name("AA")), false,
         NameStoredAs(QStringLiteral("AB "), QStringLiteral("AA")), false},
        {"a trimmed name stored over a name that showed another text", "Enc#0",
         withName(Name("XY ")).replace(88, 40, Name("AB ")), withName(Name("AA")).replace(88, 40, Name("AB ")), false,
         NameStoredAs(QStringLiteral("AB "), QStringLiteral("AA")), false},
        // The receive destination stored as the host IP: typed outside 224-239.
        {"a destination typed as 10.x written as the host IP", "IPScrIPParam#0", ipParam, destAsHost, false,
         DestinationAsHostIP(10), true},
        {"a destination typed as 223.x written as the host IP", "IPScrIPParam#0", ipParam, destAsHost, false,
         DestinationAsHostIP(223), true},
        {"a destination typed as 240.x written as the host IP", "IPScrIPParam#0", ipParam, destAsHost, false,
         DestinationAsHostIP(240), true},
        {"a multicast destination typed as 224.x written as the host IP", "IPScrIPParam#0", ipParam, destAsHost,
         false, DestinationAsHostIP(224), false},
        {"a multicast destination typed as 239.x written as the host IP", "IPScrIPParam#0", ipParam, destAsHost,
         false, DestinationAsHostIP(239), false},
        {"a multicast destination held, another number typed, written as the host IP", "IPScrIPParam#0", ipParam,
         destAsHost, false, DestinationAsHostIP(std::nullopt), false},
        {"a unicast destination held, another number typed, written as the host IP", "IPScrIPParam#0",
         QByteArray(ipParam).replace(24, 1, "\x0b"), destAsHost, false, DestinationAsHostIP(std::nullopt), true},
        {"a unicast destination written as the host IP but one byte", "IPScrIPParam#0", ipParam,
         QByteArray(destAsHost).replace(27, 1, "\x06"), false, DestinationAsHostIP(10), false},
        {"a scrambler channel out of use ticked and unticked: its CA descriptor out of the CAT", "ScrCAT#0",
         cat(ca1 + caTwo), withoutTwo, false, ScrChannelOnAndOff(scrParam, 2), true},
        {"a scrambler channel ticked and unticked: another channel's CA descriptor out too", "ScrCAT#0",
         cat(ca1 + caTwo), cat({}).left(12) + cat(ca1 + caTwo).mid(12), false, ScrChannelOnAndOff(scrParam, 2), false},
        {"a scrambler channel ticked and unticked: the other channel's CA descriptor out instead", "ScrCAT#0",
         cat(ca1 + caTwo), cat(caTwo).left(18) + cat(ca1 + caTwo).mid(18), false, ScrChannelOnAndOff(scrParam, 2),
         false},
        {"a scrambler channel ticked and unticked: its CA descriptor out, the CRC wrong", "ScrCAT#0", cat(ca1 + caTwo),
         cat(ca1, 0x12345678u).left(18) + cat(ca1 + caTwo).mid(18), false, ScrChannelOnAndOff(scrParam, 2), false},
        {"a scrambler channel in use unticked and ticked: no rule takes a CA descriptor out", "ScrCAT#0",
         cat(ca1 + caTwo), withoutTwo, false, ScrChannelOnAndOff(scrParam, 1), false},
        {"a multiplexer-scrambler output CAT's CA descriptors in another order", "MuxScrOutputCAT#0",
         cat(ca1 + caTwo).left(24), cat(caTwo + ca1).left(24), false, CATInAnotherOrder, true},
        {"a multiplexer-scrambler output CAT with another CA descriptor", "MuxScrOutputCAT#0", cat(ca1 + caTwo).left(24),
         cat(caTwo + QByteArray::fromHex("09044ad01f02")).left(24), false, CATInAnotherOrder, false},
        {"a multiplexer-scrambler output CAT in another order with a wrong CRC", "MuxScrOutputCAT#0",
         cat(ca1 + caTwo).left(24), cat(caTwo + ca1, 0x12345678u).left(24), false, CATInAnotherOrder, false},
        {"a multiplexer-scrambler output CAT in another order, no rule given", "MuxScrOutputCAT#0",
         cat(ca1 + caTwo).left(24), cat(caTwo + ca1).left(24), false, nullptr, false},
        // A CAT lacking the descriptor of channel 1, in use: an Apply that
        // sends it puts exactly that one in (in the place of channel 2's, out
        // of use, or appended).
        {"a scrambler CAT lacking a used channel's CA descriptor: that one in channel 2's place", "ScrCAT#0",
         cat(caTwo), cat(ca1), false, ScrCATCompleted(scrParam), true},
        {"a scrambler CAT lacking a used channel's CA descriptor: that one appended", "ScrCAT#0",
         cat(QByteArray::fromHex("090412340064")), cat(QByteArray::fromHex("090412340064") + ca1), false,
         ScrCATCompleted(scrParam), true},
        {"a scrambler CAT lacking a used channel's CA descriptor: another EMM PID appended", "ScrCAT#0", cat(caTwo),
         cat(caTwo + QByteArray::fromHex("09044ad01f05")), false, ScrCATCompleted(scrParam), false},
        {"a scrambler CAT that lacks no used channel's CA descriptor: nothing appended", "ScrCAT#0", cat(ca1),
         cat(ca1 + ca1), false, ScrCATCompleted(scrParam), false},
    };
}

// ---- planted faults ---------------------------------------------------------

using editroundtrip::Blocks;

const variants::Variant *VariantTagged(const char *tag)
{
    for (const variants::Variant &v : variants::All())
        if (qstrcmp(v.tag, tag) == 0)
            return &v;
    return nullptr;
}

QByteArray BlockOf(const Blocks &blocks, const QString &key)
{
    return blocks.count(key) ? blocks.at(key) : QByteArray();
}

// The first byte where the device's blocks now differ from `before`:
// the block's key and the byte's place, or an empty key.
std::pair<QString, int> FirstChange(const Blocks &before, const Blocks &now)
{
    for (const auto &[key, bytes] : now) {
        const QByteArray old = BlockOf(before, key);
        for (int at = 0; at < bytes.size(); ++at)
            if (at >= old.size() || bytes[at] != old[at])
                return {key, at};
    }
    return {};
}

using Plant = editroundtrip::Runner::Plant;

// The blocks the press changed put back as they were before it: the window
// dropped the edit.
Blocks DropTheEdit(const Blocks &before, const Blocks &now)
{
    Blocks out;
    for (const auto &[key, bytes] : now)
        if (BlockOf(before, key) != bytes && before.count(key))
            out[key] = before.at(key);
    return out;
}

// Byte `at` of the block named `name` (its first index) with `value`.
Blocks WithByte(const Blocks &now, const QString &name, int at, char value)
{
    for (const auto &[key, bytes] : now)
        if (key.section(QLatin1Char('#'), 0, 0) == name && at < bytes.size()) {
            QByteArray b = bytes;
            b[at] = value;
            return {{key, b}};
        }
    return {};
}

// The first CA descriptor of the scrambler's CAT with another CA system id,
// and the CRC made right: a CA descriptor the settings do not give.
Blocks OtherCADescriptor(const Blocks &now)
{
    QByteArray cat = BlockOf(now, QStringLiteral("ScrCAT#0"));
    const int room = generatedscr::SectionRoom(cat);
    const int at = int(cat.indexOf('\x09', 8));
    if (at < 0 || at + 4 > room - 4)
        return {};
    cat[at + 3] = char(cat[at + 3] ^ 0x11);
    const auto crc = psi::Crc32Mpeg2Bitwise({reinterpret_cast<const uint8_t *>(cat.constData()), std::size_t(room - 4)});
    for (int n = 0; n < 4; ++n)
        cat[room - 4 + n] = char(crc >> (24 - 8 * n) & 0xFF);
    return {{QStringLiteral("ScrCAT#0"), cat}};
}

// Bytes `bytes` at `at` of the block named `name` (its first index).
Blocks WithBytes(const Blocks &now, const QString &name, int at, const QByteArray &bytes)
{
    for (const auto &[key, block] : now)
        if (key.section(QLatin1Char('#'), 0, 0) == name && at + bytes.size() <= block.size())
            return {{key, QByteArray(block).replace(at, bytes.size(), bytes)}};
    return {};
}

// A PID as a lookup table holds it (little-endian).
QByteArray Le16(quint16 v)
{
    QByteArray out(2, '\0');
    out[0] = char(v & 0xFF);
    out[1] = char(v >> 8);
    return out;
}

// Blocks to store over a variant's: `bytes` at `at` of block `key`.
std::function<Blocks(const Blocks &)> Holding(const QString &key, int at, const QByteArray &bytes)
{
    return [key, at, bytes](const Blocks &held) {
        QByteArray b = BlockOf(held, key);
        return at + bytes.size() <= b.size() ? Blocks{{key, b.replace(at, bytes.size(), bytes)}} : Blocks();
    };
}

// A lookup table `lut` stored over the variant's.
std::function<Blocks(const Blocks &)> LookupHolding(const char *block, const std::vector<mux::LutEntry> &lut)
{
    return [block, lut](const Blocks &) { return Blocks{{QLatin1String(block) + QStringLiteral("#0"), mux::EncodeLut(lut)}}; };
}

// Block `key` with the section at `at` as `edit` changes it, its CRC made
// right (bytes past a section that `edit` made shorter kept); nothing when
// `edit` finds nothing to change.
Blocks SectionEdited(const Blocks &now, const QString &key, int at, const std::function<bool(QByteArray &)> &edit)
{
    QByteArray block = BlockOf(now, key);
    const int room = generatedscr::SectionRoom(block.mid(at));
    QByteArray s = block.mid(at, room);
    if (room < 12 || room > block.size() - at || !edit(s))
        return {};
    const int length = int(s.size()) - 3;
    s[1] = char((quint8(s[1]) & 0xF0) | (length >> 8 & 0x0F));
    s[2] = char(length & 0xFF);
    const auto crc = psi::Crc32Mpeg2Bitwise({reinterpret_cast<const uint8_t *>(s.constData()), std::size_t(s.size() - 4)});
    for (int n = 0; n < 4; ++n)
        s[s.size() - 4 + n] = char(crc >> (24 - 8 * n) & 0xFF);
    return {{key, block.replace(at, s.size(), s)}};
}

// The CA descriptor `d` of a section with its PID one higher.
std::function<bool(QByteArray &)> OtherPid(const QByteArray &d)
{
    return [d](QByteArray &s) {
        const int at = int(s.indexOf(d));
        if (at < 0)
            return false;
        s[at + 5] = char(s[at + 5] ^ 1);
        return true;
    };
}

// The CA descriptor of the scrambler's channel `k` (as the held parameter
// block gives it) taken out of a CAT section.
std::function<bool(QByteArray &)> WithoutChannel(const scrca::Channels &channels, int k)
{
    const scrca::Channel &c = channels[std::size_t(k - 1)];
    return [d = scrca::CADescriptor(c.cas, c.emm)](QByteArray &s) {
        const int at = int(s.indexOf(d));
        return at >= 0 && (s.remove(at, int(d.size())), true);
    };
}

// A plant that acts on press `press` only.
Plant OnPress(int press, std::function<Blocks(const Blocks &before, const Blocks &now)> act)
{
    return [press, act](int n, const Blocks &before, const Blocks &now) { return n == press ? act(before, now) : Blocks(); };
}

// A planted fault and the field whose round trip must find it; the same
// round trip without the plant passes and takes the field.
struct PlantCase {
    const char *name;   // the excuse or the window family it guards
    const char *tag;    // the variant
    const char *field;  // the field (FieldKeys)
    std::function<Blocks(const Blocks &held)> prepare;  // blocks to store over the variant's, or none
    Plant plant;
};

std::vector<PlantCase> PlantCases()
{
    const auto nameWithJunk = [](const Blocks &held) {
        QByteArray enc = BlockOf(held, QStringLiteral("Enc#0"));
        enc.replace(88, 40, QByteArray("Netsim") + '\0' + QByteArray(33, 'j'));
        return Blocks{{QStringLiteral("Enc#0"), enc}};
    };
    const auto noChannel = [](const Blocks &held) {
        QByteArray scr = BlockOf(held, QStringLiteral("Scr#0"));
        scr[0] = char(scr[0] & ~3);
        return Blocks{{QStringLiteral("Scr#0"), scr}};
    };
    // Both encoder names "AB " (a blank after them).
    const auto blankedNames = [](const Blocks &held) {
        QByteArray enc = BlockOf(held, QStringLiteral("Enc#0"));
        const QByteArray name = QByteArray("AB ") + QByteArray(37, '\0');
        return Blocks{{QStringLiteral("Enc#0"), enc.replace(48, 40, name).replace(88, 40, name)}};
    };
    // Lookup PIDs past what the cells take (four digits): input PIDs 9000
    // and 8500, output PID 9100. A multiplexer-scrambler's table with an
    // output PID past 8191 is refused once edited.
    const std::vector<mux::LutEntry> pastItsCells = {{0, 0, 9000, 7000}, {0, 0, 8500, 9100}};
    const std::vector<mux::LutEntry> inputsPastItsCells = {{0, 0, 9000, 7000}, {0, 0, 8500, 7100}};
    auto neighbour = std::make_shared<std::pair<QString, int>>();
    const auto channelsOf = [](const Blocks &held) {
        return scrca::ChannelsOf(BlockOf(held, QStringLiteral("Scr#0"))).value_or(scrca::Channels{});
    };
    // Channel 1 in use, channel 2 out of use, and the CAT carries the
    // descriptors of both.
    const auto channelTwoInCAT = [channelsOf](const Blocks &held) {
        QByteArray scr = BlockOf(held, QStringLiteral("Scr#0"));
        scr[0] = char((scr[0] & ~3) | 1);
        const QByteArray block = BlockOf(held, QStringLiteral("ScrCAT#0"));
        std::optional<scrca::CAT> cat = scrca::ParseCAT(block);
        if (!cat)
            return Blocks{};
        cat->descriptors.clear();
        for (const scrca::Channel &c : channelsOf(held))
            if (cat->descriptors.size() < 2)
                cat->descriptors.push_back(scrca::CADescriptor(c.cas, c.emm));
        return Blocks{{QStringLiteral("Scr#0"), scr}, {QStringLiteral("ScrCAT#0"), scrca::SentOver(block, *cat)}};
    };
    // No channel in use, the first program scrambled as a whole with
    // channel 2's ECM PID 0x0100 and the list's first access criteria; the
    // program table goes to the stand-in under its record count.
    const auto noChannelOneScrambled = [noChannel](const Blocks &held) {
        Blocks out = noChannel(held);
        QByteArray records = BlockOf(held, QStringLiteral("ScrProgHeadIndex#0"));
        if (records.size() < scrca::kProgramSize)
            return Blocks{};
        records[140] = 1;
        records[142] = 0;
        records.replace(148, 2, QByteArray::fromHex("0001"));
        out[QStringLiteral("ScrProgHeadIndex#%1").arg(records.size() / scrca::kProgramSize)] = records;
        return out;
    };
    // Both multiplexer-scrambler channels in use: the output CAT carries
    // channel 1's CA descriptor before channel 2's.
    const auto bothChannels = [](const Blocks &held) {
        QByteArray param = BlockOf(held, QStringLiteral("MuxScrParam#0"));
        param[16] = char(param[16] | 3);
        return Blocks{{QStringLiteral("MuxScrParam#0"), param}};
    };
    const auto channelTwo = [](const Blocks &now) {
        return scrca::ChannelsOf(BlockOf(now, QStringLiteral("Scr#0"))).value_or(scrca::Channels{})[1];
    };
    return {
        // The excuses.
        {"padding excused in the edited name only", "Enc", "QLineEdit Edit12 on \"Encoder Parameters\"", nameWithJunk,
         OnPress(1,
                 [](const Blocks &, const Blocks &now) {
                     QByteArray enc = BlockOf(now, QStringLiteral("Enc#0"));
                     enc.replace(95, 33, QByteArray(33, '\0'));
                     return Blocks{{QStringLiteral("Enc#0"), enc}};
                 })},
        {"a change back refused writes only the ticked channel's bit", "Scr",
         "QCheckBox CheckBox1 on \"Parameters Setting\"/\"Basic Parameters\"/\"Channel 2\"", noChannel,
         OnPress(0, [](const Blocks &, const Blocks &now) {
             return WithByte(now, QStringLiteral("Scr"), 0, char(BlockOf(now, QStringLiteral("Scr#0"))[0] | 4));
         })},
        {"the scrambler's CA descriptors as the settings give them", "Scr",
         "QLineEdit Edit9 on \"Parameters Setting\"/\"Basic Parameters\"/\"Channel 1\"", nullptr,
         OnPress(1, [](const Blocks &, const Blocks &now) { return OtherCADescriptor(now); })},
        {"a field shown only writes nothing", "MuxScr scrambler 0x10",
         "QLineEdit Edit118 on \"Mux and SCR Parameters\"/\"Parameters Setting\"/\"Basic Parameters\"/\"Channel 1\"",
         nullptr, OnPress(0, [](const Blocks &, const Blocks &now) {
             return WithByte(now, QStringLiteral("MuxScrParam"), 40,
                             char(BlockOf(now, QStringLiteral("MuxScrParam#0"))[40] ^ 1));
         })},
        {"the channel-use word's high byte written as zero, not another value", "MuxScr scrambler 0x10",
         "QCheckBox CAChannel2 part on \"Mux and SCR Parameters\"/\"Parameters Setting\"/\"Basic Parameters\"/"
         "\"Channel 2\"",
         nullptr, OnPress(1, [](const Blocks &, const Blocks &now) {
             return WithByte(now, QStringLiteral("MuxScrParam"), 17, 1);
         })},
        // The window families.
        {"multiplexer: an edit dropped", "Mux", "QLineEdit  part on \"Configuration\"", nullptr,
         OnPress(0, DropTheEdit)},
        {"scrambler: a wrong value at the edited field", "Scr",
         "QLineEdit Edit7 on \"Parameters Setting\"/\"Basic Parameters\"/\"Channel 1\"", nullptr,
         OnPress(0,
                 [](const Blocks &before, const Blocks &now) {
                     const auto [key, at] = FirstChange(before, now);
                     return key.isEmpty() ? Blocks() : WithByte(now, key.section(QLatin1Char('#'), 0, 0), at,
                                                                char(BlockOf(now, key)[at] + 1));
                 })},
        {"multiplexer-scrambler: a neighbour's byte", "MuxScr",
         "QLineEdit  part on \"Mux Parameters\"/\"Parameters Setting\"/\"Basic Parameters\" #3", nullptr,
         [neighbour](int press, const Blocks &before, const Blocks &now) {
             if (press == 0) {
                 *neighbour = FirstChange(before, now);
                 return Blocks();
             }
             const auto [key, at] = *neighbour;
             const int next = at + 1 < BlockOf(now, key).size() ? at + 1 : at - 1;
             return key.isEmpty() ? Blocks() : WithByte(now, key.section(QLatin1Char('#'), 0, 0), next,
                                                        char(BlockOf(now, key)[next] ^ 0x20));
         }},
        {"encoder: the change back dropped", "Enc", "QLineEdit Edit1 on \"Encoder Parameters\"", nullptr,
         OnPress(1, DropTheEdit)},
        // A lookup PID held above 8191 goes back as held or as 0; a PID the
        // operator typed over as typed, in its own cell only.
        {"a lookup PID held below 8191 written as 0", "Mux",
         "TImpStringgrid  part cell (row 0, column 2) on \"Configuration\"", LookupHolding("MuxLut", pastItsCells),
         OnPress(1, [](const Blocks &, const Blocks &now) { return WithBytes(now, QStringLiteral("MuxLut"), 4, Le16(0)); })},
        {"a lookup PID typed over written as the typed value + 1", "NewMux",
         "TImpStringgrid  part cell (row 0, column 2) on \"Output Port 1\"/\"Parameters Setting\"",
         LookupHolding("NewMuxLut", pastItsCells), OnPress(0, [](const Blocks &, const Blocks &now) {
             return WithBytes(now, QStringLiteral("NewMuxLut"), 2, Le16(9002));
         })},
        {"a lookup PID above 8191 with one byte written as 0", "MuxScr",
         "TImpStringgrid LUTTable cell (row 0, column 2) on \"Mux Parameters\"/\"Parameters Setting\"/\"Lookup Table\"",
         LookupHolding("MuxScrLut", {pastItsCells[0]}), OnPress(0, [](const Blocks &, const Blocks &now) {
             return WithBytes(now, QStringLiteral("MuxScrLut"), 2, Le16(9000 & 0xFF00));
         })},
        {"a lookup PID above 8191 written as another value than 0", "IPEncMux",
         "TImpStringgrid LUTTable cell (row 0, column 3) on \"Mux Parameters\"/\"Parameters Setting\"/\"Lookup Table\"",
         LookupHolding("IPEncMuxLut", {pastItsCells[0]}), OnPress(1, [](const Blocks &, const Blocks &now) {
             return WithBytes(now, QStringLiteral("IPEncMuxLut"), 2, Le16(1));
         })},
        {"a lookup PID typed over written into a second PID held above 8191", "MuxScr",
         "TImpStringgrid LUTTable cell (row 0, column 2) on \"Mux Parameters\"/\"Parameters Setting\"/\"Lookup Table\"",
         LookupHolding("MuxScrLut", inputsPastItsCells), OnPress(0, [](const Blocks &, const Blocks &now) {
             return WithBytes(now, QStringLiteral("MuxScrLut"), 8, BlockOf(now, QStringLiteral("MuxScrLut#0")).mid(2, 2));
         })},
        {"a lookup PID typed over in a table that keeps it, written as the typed value + 1", "MuxScr",
         "TImpStringgrid LUTTable cell (row 0, column 2) on \"Mux Parameters\"/\"Parameters Setting\"/\"Lookup Table\"",
         LookupHolding("MuxScrLut", inputsPastItsCells), OnPress(0, [](const Blocks &, const Blocks &now) {
             const QByteArray lut = BlockOf(now, QStringLiteral("MuxScrLut#0"));
             return WithBytes(now, QStringLiteral("MuxScrLut"), 2, Le16(quint16(editroundtrip::Le16At(lut, 2) + 1)));
         })},
        // QAM order 3 ("4 QAM") stored as 2 only when that item is picked again.
        {"QAM order 3 written as 2 in another field's round trip", "Qam", "QLineEdit Edit4 on \"Configuration\"",
         Holding(QStringLiteral("Qam#0"), 34, Le16(3)),
         OnPress(1, [](const Blocks &, const Blocks &now) { return WithByte(now, QStringLiteral("Qam"), 34, 2); })},
        {"QAM order 3 written as 1 when its item is picked again", "Qam", "QComboBox ComboBox7 on \"Configuration\"",
         Holding(QStringLiteral("Qam#0"), 34, Le16(3)),
         OnPress(1, [](const Blocks &, const Blocks &now) { return WithByte(now, QStringLiteral("Qam"), 34, 1); })},
        // A TS-over-IP protocol 2 ("Disable") stored as 255 only when that
        // item is picked again.
        {"a TS-over-IP protocol 2 written as 254 when \"Disable\" is picked again", "IPEnc sw 2.0.0",
         "QComboBox  part on \"IP Parameters\"/\"TS IP Parameters\"",
         Holding(QStringLiteral("IPEncIPParam#0"), 24, QByteArray("\x02", 1)),
         OnPress(1, [](const Blocks &, const Blocks &now) {
             return WithByte(now, QStringLiteral("IPEncIPParam"), 24, char(254));
         })},
        {"the modulator's QAM order alias written at the next byte", "MuxScr modulator",
         "QComboBox  part on \"Mod Parameters\" #3", Holding(QStringLiteral("MuxScrQamParam#0"), 34, Le16(3)),
         OnPress(1, [](const Blocks &, const Blocks &now) { return WithByte(now, QStringLiteral("MuxScrQamParam"), 35, 2); })},
        // A name typed with a blank after it is stored trimmed, in its own
        // field only.
        {"a trimmed name stored with its blank kept", "Enc", "QLineEdit Edit12 on \"Encoder Parameters\"",
         blankedNames, OnPress(0, [](const Blocks &, const Blocks &now) {
             return WithBytes(now, QStringLiteral("Enc"), 48, QByteArray("AA "));
         })},
        {"a trimmed name stored one letter short", "Enc", "QLineEdit Edit12 on \"Encoder Parameters\"", blankedNames,
         OnPress(0, [](const Blocks &, const Blocks &now) {
             return WithBytes(now, QStringLiteral("Enc"), 48, QByteArray(2, '\0').prepend('A'));
         })},
        {"a trimmed name stored over the neighbour name too", "Enc", "QLineEdit Edit12 on \"Encoder Parameters\"",
         blankedNames, OnPress(0, [](const Blocks &, const Blocks &now) {
             return WithBytes(now, QStringLiteral("Enc"), 88, BlockOf(now, QStringLiteral("Enc#0")).mid(48, 40));
         })},
        {"a trimmed name and a byte past its field", "Enc", "QLineEdit Edit12 on \"Encoder Parameters\"",
         blankedNames, OnPress(0, [](const Blocks &, const Blocks &now) {
             return WithByte(now, QStringLiteral("Enc"), 128, char(BlockOf(now, QStringLiteral("Enc#0"))[128] ^ 1));
         })},
        // The receive destination is stored as the host IP only when typed
        // outside 224-239, and then as exactly that.
        {"a multicast destination written as the host IP", "IPScr receive 239.255.255.255",
         "TIPFieldEdit IPEdit16 part on \"Parameters Setting\"/\"IP Parameters\"", nullptr,
         OnPress(1, [](const Blocks &, const Blocks &now) {
             return WithBytes(now, QStringLiteral("IPScrIPParam"), 24, BlockOf(now, QStringLiteral("IPScrIPParam#0")).left(4));
         })},
        {"a destination typed outside 224-239 written as the host IP but one byte", "IPScr receive 224.0.0.0",
         "TIPFieldEdit IPEdit16 part on \"Parameters Setting\"/\"IP Parameters\"", nullptr,
         OnPress(0, [](const Blocks &, const Blocks &now) {
             return WithByte(now, QStringLiteral("IPScrIPParam"), 27,
                             char(BlockOf(now, QStringLiteral("IPScrIPParam#0"))[27] ^ 1));
         })},
        {"a channel ticked and unticked takes its own CA descriptor out of the CAT, no other", "Scr",
         "QCheckBox CheckBox1 on \"Parameters Setting\"/\"Basic Parameters\"/\"Channel 2\"", channelTwoInCAT,
         OnPress(1, [channelsOf](const Blocks &before, const Blocks &now) {
             return SectionEdited(now, QStringLiteral("ScrCAT#0"), 0, WithoutChannel(channelsOf(before), 1));
         })},
        {"a change back refused: the ticked channel's CA descriptor in the CAT as its settings give it", "Scr",
         "QCheckBox CheckBox1 on \"Parameters Setting\"/\"Basic Parameters\"/\"Channel 2\"", noChannel,
         OnPress(0, [channelTwo](const Blocks &, const Blocks &now) {
             const scrca::Channel c = channelTwo(now);
             return SectionEdited(now, QStringLiteral("ScrCAT#0"), 0, OtherPid(scrca::CADescriptor(c.cas, c.emm)));
         })},
        {"a change back refused: the ticked channel's CA descriptors in the PMTs as the programs give them",
         "Scr AC 1", "QCheckBox CheckBox1 on \"Parameters Setting\"/\"Basic Parameters\"/\"Channel 2\"",
         noChannelOneScrambled, OnPress(0, [channelTwo](const Blocks &, const Blocks &now) {
             return SectionEdited(now, QStringLiteral("ScrPMT#0"), 0,
                                  OtherPid(scrca::CADescriptor(channelTwo(now).cas, 0x0100)));
         })},
        {"multiplexer-scrambler: a channel switched and back puts its own CA descriptor last, no other",
         "MuxScr scrambler 0x10",
         "QCheckBox CAChannel1 part on \"Mux and SCR Parameters\"/\"Parameters Setting\"/\"Basic Parameters\"/"
         "\"Channel 1\"",
         bothChannels, OnPress(1, [](const Blocks &, const Blocks &now) {
             return SectionEdited(now, QStringLiteral("MuxScrOutputCAT#0"), 0, [](QByteArray &s) {
                 const int at = int(s.lastIndexOf(QByteArray::fromHex("0904")));
                 return at >= 8 && (s[at + 5] = char(s[at + 5] ^ 1), true);
             });
         })},
    };
}

} // namespace

class EditRoundTripTest : public QObject {
    Q_OBJECT
private slots:
    void oracleExcusesOnlyItsRulesBytes_data()
    {
        QTest::addColumn<int>("row");
        const std::vector<OracleCase> cases = OracleCases();
        for (std::size_t n = 0; n < cases.size(); ++n)
            QTest::newRow(cases[n].name) << int(n);
    }
    void oracleExcusesOnlyItsRulesBytes()
    {
        QFETCH(int, row);
        const OracleCase c = OracleCases()[std::size_t(row)];
        const QString key = QLatin1String(c.key);
        const editroundtrip::Blocks between{{key, c.between}};
        const QStringList d = editroundtrip::Differences({{key, c.held}}, {{key, c.written}}, c.textEdited, c.rule,
                                                         c.between.isEmpty() ? nullptr : &between);
        QCOMPARE(d.isEmpty(), c.excused);
    }

    void initTestCase() { QVERIFY(m_runner.start()); }

    // Each planted fault fails the round trip of its field, which passes
    // without it.
    void plantedFaultsFail_data()
    {
        QTest::addColumn<int>("row");
        const std::vector<PlantCase> cases = PlantCases();
        for (std::size_t n = 0; n < cases.size(); ++n)
            QTest::newRow(cases[n].name) << int(n);
    }
    void plantedFaultsFail()
    {
        QFETCH(int, row);
        if (TypeUnderTest() != QLatin1String("Scr") || !InShare(0))
            QSKIP("run once, in the first entry");
        const PlantCase c = PlantCases()[std::size_t(row)];
        QStringList faults;
        const int clean = runOne(c, false, 9000 + 2 * row, &faults);
        QVERIFY2(clean == 1 && faults.isEmpty(),
                 qPrintable(QStringLiteral("without the plant: %1 taken; ").arg(clean) + faults.join(QLatin1Char(' '))));
        faults.clear();
        runOne(c, true, 9001 + 2 * row, &faults);
        QVERIFY2(!faults.isEmpty(), "the plant passed the round trip");
        qInfo("caught: %s", qPrintable(faults.join(QLatin1Char(' '))));
    }

    void cleanupTestCase() { QVERIFY(m_runner.stop()); }

    void editedFieldsGoBackAsStored_data()
    {
        QTest::addColumn<int>("variant");
        int ordinal = 0;
        for (std::size_t n = 0; n < variants::All().size(); ++n) {
            const variants::Variant &v = variants::All()[n];
            if (TypeUnderTest() == QLatin1String(v.type) && InShare(ordinal++))
                QTest::newRow(v.tag) << int(n);
        }
    }
    void editedFieldsGoBackAsStored()
    {
        QFETCH(int, variant);
        const variants::Variant &v = variants::All()[std::size_t(variant)];
        QElapsedTimer clock;
        clock.start();
        TDevicenode *record = m_records.keep(variants::RecordOf(v, 7000 + variant));
        QVERIFY(variants::Present(v, *record));
        const auto own = editroundtrip::OwnBlocks(v, *record);
        int tripped = 0, cells = 0, refused = 0, unkept = 0, refusedBack = 0, settled = 0;
        QStringList skipped;
        Coverage coverage;
        const int states = testseeds::Count(kStates);
        for (int state = 0; state < states; ++state) {
            const quint32 seed = testseeds::Seed(quint32(variant * 1000 + state));
            QVERIFY(editroundtrip::Generate(*record, own, seed));
            QString told;
            const QList<int> accepted = m_runner.settle(record, &told);
            if (accepted.isEmpty()) {
                skipped << QStringLiteral("seed %1 (%2)").arg(seed).arg(told);
                continue;
            }
            ++settled;
            DeviceWindow *window = m_runner.reopen(record);
            QVERIFY(window);
            // The fields the round trip can take in this state; the others
            // are passed over with their reason. Fields no variant of the
            // type took yet come first.
            const QList<editroundtrip::Field> fields = editroundtrip::Fields(window);
            const QStringList keys = editroundtrip::FieldKeys(fields, window);
            QList<int> fresh, again;
            for (int n = 0; n < fields.size(); ++n) {
                coverage.seen.insert(keys[n]);
                if (const QString why = editroundtrip::PassReason(fields[n], window, accepted); !why.isEmpty()) {
                    coverage.why[keys[n]] = why;
                    continue;
                }
                coverage.reachable.insert(keys[n]);
                coverage.why.erase(keys[n]);
                const bool taken = m_typeCoverage.taken.count(keys[n]) || coverage.taken.count(keys[n]);
                (taken || m_chosen[keys[n]] >= kTriesUntaken ? again : fresh) << n;
            }
            // The fields tried least often first: one that no change took
            // in a state gets its turn again in the states of other variants.
            std::stable_sort(fresh.begin(), fresh.end(), [&](int a, int b) { return m_chosen[keys[a]] < m_chosen[keys[b]]; });
            QList<int> indices;
            for (int j = 0; j < kFreshPerState && j < fresh.size(); ++j)
                indices << fresh[j];
            for (int n : indices)
                ++m_chosen[keys[n]];
            for (int j = 0; j < kFieldsPerState && j < again.size(); ++j)
                indices << again[(variant * 7 + state * kFieldsPerState + j) % again.size()];
            const auto outcome = m_runner.run(record, QLatin1String(v.type), indices, accepted);
            tripped += outcome.tripped;
            cells += outcome.cells;
            refused += outcome.refused;
            unkept += outcome.unkept;
            refusedBack += outcome.refusedBack;
            for (int n : outcome.takenIndices)
                coverage.taken.insert(keys[n]);
            for (int n : indices)
                if (!outcome.takenIndices.contains(n))
                    coverage.why[keys[n]] = QStringLiteral("chosen, no change of it taken");
            for (const auto &[why, count] : outcome.passedOver)
                coverage.passedInTrip[why] += count;
            QStringList unknown;
            for (const QString &f : outcome.faults)
                if (const char *known = KnownFaultOf(QLatin1String(v.type), f))
                    qWarning("known product fault, seed %u: %s\n    (%s)", seed, qPrintable(f), known);
                else
                    unknown << f;
            QVERIFY2(unknown.isEmpty(),
                     qPrintable(QStringLiteral("seed %1: ").arg(seed) + unknown.join(QStringLiteral("\n    "))));
        }
        const int taken = tripped + refused + unkept + refusedBack;
        qInfo("%s: %d of %d states applied, %d fields taken (%d there and back, %d of them grid cells; %d changes "
              "refused; %d shown otherwise by the device's rules; %d refused back), %lld ms",
              v.tag, settled, states, taken, tripped, cells, refused, unkept, refusedBack, qint64(clock.elapsed()));
        for (const QString &s : skipped)
            qInfo("  skipped, no Apply took the state: %s", qPrintable(s));
        qInfo("  %s", qPrintable(coverage.report()));
        m_typeCoverage.add(coverage);
        ++m_variantsRun;
        const char *none = TakesNone(v.tag);
        // At seeds of the operator's own a variant may draw no state its
        // Apply takes: each refusal is named above, and the table, written
        // for the checked-in seeds, neither excuses nor blames it.
        if (testseeds::Set() && (settled == 0 || none)) {
            if (taken == 0)
                qWarning("%s takes no field at these seeds: %d of %d states applied", v.tag, settled, states);
        } else if (taken == 0)
            QVERIFY2(none, qPrintable(QStringLiteral("%1 takes no field and kTakesNone does not say why: %2")
                                          .arg(QLatin1String(v.tag), coverage.report())));
        else
            QVERIFY2(!none, qPrintable(QStringLiteral("%1 takes %2 fields but kTakesNone says: %3")
                                           .arg(QLatin1String(v.tag))
                                           .arg(taken)
                                           .arg(QLatin1String(none))));
    }

    // Run last: when this program ran every variant of the type, together
    // they took every field of its windows but those that a row of
    // fieldsnevertaken.h names with the reason no state can take them; a
    // row that names a field some variant took, or no field, is stale.
    void variantsTogetherTakeEveryField()
    {
        int variantsOfType = 0;
        for (const variants::Variant &v : variants::All())
            variantsOfType += TypeUnderTest() == QLatin1String(v.type) ? 1 : 0;
        if (m_variantsRun != variantsOfType)
            QSKIP("not every variant of the type ran here (a share of them, or one failed)");
        for (const fieldsnevertaken::NeverTaken &row : fieldsnevertaken::Table())
            QVERIFY2(fieldsnevertaken::PatternOf(row).isValid(), row.pattern);
        const Coverage::Verdict verdict = m_typeCoverage.verdict(TypeUnderTest());
        qInfo("%s: %lld fields in the windows of its variants, %lld of them reachable in some state, %lld taken by "
              "some variant, %lld named as never taken",
              qPrintable(TypeUnderTest()), qint64(m_typeCoverage.seen.size()), qint64(m_typeCoverage.reachable.size()),
              qint64(m_typeCoverage.taken.size()), qint64(verdict.named));
        for (const auto &[reason, count] : verdict.byReason)
            qInfo("  never taken: %d, %s", count, qPrintable(reason));
        for (const QString &s : verdict.stale)
            qWarning("stale row of fieldsnevertaken.h: %s", qPrintable(s));
        QVERIFY2(verdict.stale.isEmpty(), qPrintable(QStringLiteral("%1 stale rows (told above)").arg(verdict.stale.size())));
        for (const QString &f : verdict.unnamed)
            qWarning("taken by no variant, and no row of fieldsnevertaken.h names why: %s", qPrintable(f));
        // The checked-in states take every field the table does not name.
        // Other seeds may show a rarely reachable field only in a state
        // whose fresh picks are spent: there it is told, not failed.
        if (testseeds::Set())
            return;
        QVERIFY2(verdict.unnamed.isEmpty(),
                 qPrintable(QStringLiteral("%1 fields taken by no variant and named by no row (told above)")
                                .arg(verdict.unnamed.size())));
    }

private:
    // The round trip of the case's field on a device of its own (`number`),
    // planted or not; how many fields it took (0 or 1).
    int runOne(const PlantCase &c, bool planted, int number, QStringList *faults)
    {
        const variants::Variant *v = VariantTagged(c.tag);
        if (!v)
            return *faults << QStringLiteral("no variant"), 0;
        TDevicenode *record = m_records.keep(variants::RecordOf(*v, number));
        if (!variants::Present(*v, *record))
            return *faults << QStringLiteral("not present"), 0;
        if (c.prepare)
            for (const auto &[key, bytes] : c.prepare(unchanged::Stored(m_runner.dir(), *record))) {
                const QByteArray name = key.section(QLatin1Char('#'), 0, 0).toLatin1();
                if (!storedblocks::StoreBlock(record->IP, name.constData(), bytes, key.section(QLatin1Char('#'), 1, 1).toInt()))
                    return *faults << QStringLiteral("not stored"), 0;
            }
        const QList<int> accepted = m_runner.settle(record);
        DeviceWindow *window = m_runner.reopen(record);
        if (!window)
            return *faults << QStringLiteral("no window"), 0;
        const QList<editroundtrip::Field> fields = editroundtrip::Fields(window);
        const QStringList keys = editroundtrip::FieldKeys(fields, window);
        const int index = int(keys.indexOf(QLatin1String(c.field)));
        if (index < 0)
            return *faults << QStringLiteral("no field %1 among: %2").arg(QLatin1String(c.field), keys.join(QStringLiteral(" | "))), 0;
        if (const QString why = editroundtrip::PassReason(fields[index], window, accepted); !why.isEmpty())
            return *faults << QStringLiteral("the field cannot be taken: ") + why, 0;
        m_runner.setPlant(planted ? c.plant : Plant());
        const auto outcome = m_runner.run(record, QLatin1String(v->type), {index}, accepted);
        m_runner.setPlant({});
        *faults << outcome.faults;
        return outcome.taken();
    }

    // The fields of a variant's (or a type's) windows, taken or not.
    struct Coverage {
        std::set<QString> seen, reachable, taken;
        std::map<QString, QString> why;           // the last reason a field could not be taken
        std::map<QString, int> passedInTrip;      // fields chosen but not taken, by reason

        QString report() const
        {
            std::map<QString, int> reasons;
            for (const QString &f : seen)
                if (!taken.count(f))
                    ++reasons[why.count(f) ? why.at(f) : QStringLiteral("takeable, not chosen in any state")];
            QStringList parts;
            for (const auto &[reason, count] : reasons)
                parts << QStringLiteral("%1 %2").arg(count).arg(reason);
            QStringList trip;
            for (const auto &[reason, count] : passedInTrip)
                trip << QStringLiteral("%1 %2").arg(count).arg(reason);
            return QStringLiteral("%1 of %2 fields taken; passed over: %3%4")
                .arg(taken.size())
                .arg(seen.size())
                .arg(parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", ")),
                     trip.isEmpty() ? QString() : QStringLiteral("; chosen, not taken: ") + trip.join(QStringLiteral(", ")));
        }
        void add(const Coverage &c)
        {
            seen.insert(c.seen.begin(), c.seen.end());
            reachable.insert(c.reachable.begin(), c.reachable.end());
            for (const auto &[f, w] : c.why)
                why[f] = w;
            taken.insert(c.taken.begin(), c.taken.end());
        }
        // The fields no variant took, against the rows of the type's table.
        struct Verdict {
            QStringList unnamed;                // taken by none, named by no row, with the last reason
            QStringList stale;                  // rows naming a taken field, or none
            std::map<QString, int> byReason;    // fields never taken, by the reason of their row
            qsizetype named = 0;
        };
        Verdict verdict(const QString &type) const
        {
            Verdict out;
            std::set<const fieldsnevertaken::NeverTaken *> used;
            for (const QString &f : seen) {
                const fieldsnevertaken::NeverTaken *row = fieldsnevertaken::RowNaming(type, f);
                if (row)
                    used.insert(row);
                if (taken.count(f)) {
                    if (row)
                        out.stale << QStringLiteral("%1 names %2, which a variant took").arg(QLatin1String(row->pattern), f);
                } else if (row) {
                    ++out.byReason[QLatin1String(row->reason)];
                    ++out.named;
                } else {
                    out.unnamed << f + QStringLiteral(" (") + (why.count(f) ? why.at(f) : QStringLiteral("not chosen"))
                                       + QLatin1Char(')');
                }
            }
            for (const fieldsnevertaken::NeverTaken &row : fieldsnevertaken::Table())
                if (type == QLatin1String(row.type) && !used.count(&row))
                    out.stale << QStringLiteral("%1 names no field of the type").arg(QLatin1String(row.pattern));
            return out;
        }
    };
    Coverage m_typeCoverage;
    std::map<QString, int> m_chosen;  // how often each field was chosen, in any variant of the type
    int m_variantsRun = 0;
    editroundtrip::Runner m_runner;
    windowtest::Records m_records;
};

QTEST_MAIN(EditRoundTripTest)
#include "edit_roundtrip_qtest.moc"
