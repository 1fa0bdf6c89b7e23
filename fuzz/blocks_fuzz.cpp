// The device block decoders of the window models: parameter blocks, program
// tables, lookup tables, access-criteria lists, bitrates and scrambler
// programs. Input: the decoder (one byte), then the block as the library
// returned it.
//
// Checks: a refused program block leaves the tables as they were; what a
// decoder accepts encodes to a block that decodes and encodes to the same
// bytes again, so sending a window's blocks back unchanged is stable.

#include "core/operations/initialloads.h"
#include "devices/common/tsoverip.h"
#include "devices/encoder/chassismain.h"
#include "devices/encoder/encipparam.h"
#include "devices/encoder/hdenc4channel.h"
#include "devices/encoder/hdenc4output.h"
#include "devices/encoder/hdencparam.h"
#include "devices/encoder/multiencslot.h"
#include "devices/encoder/sdencoderchannel.h"
#include "devices/encoder/vekslot.h"
#include "devices/mux/newmuxparams.h"
#include "devices/mux/oldmuxtables.h"
#include "devices/mux/programtables.h"
#include "devices/muxscr/ipencblocks.h"
#include "devices/muxscr/ipencmuxparam.h"
#include "devices/muxscr/muxscrca.h"
#include "devices/muxscr/muxscrparams.h"
#include "devices/scrambler/ipscrblocks.h"
#include "devices/scrambler/qamlut.h"
#include "devices/scrambler/qamparam.h"
#include "devices/scrambler/scrblocks.h"
#include "fuzz/support/fuzzsupport.h"
#include "psi/recordviews.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

using namespace fuzz;

namespace {

// Every caller relies on this not coming back: Stable and OutputTable go straight on to return
// true after it. Violated must therefore end the run, since returning from a [[noreturn]] function
// is undefined behaviour.
[[noreturn]] void Unstable(const char *decoder)
{
    // The text needs a named string, because Violated gets a bare pointer into it that must stay
    // valid for the whole call.
    const std::string rule = std::string("block does not encode stably: ") + decoder;
    Violated(rule.c_str());
}

// decode: block -> optional record; encode: record -> block.
// Each check returns whether the decoder accepted the block.
template <typename Decode, typename Encode>
bool Stable(const char *name, const QByteArray &block, Decode decode, Encode encode)
{
    // The decoder's result must test as false on refusal and dereference to the record otherwise;
    // decoders that return a plain record are wrapped with Some first.
    auto first = decode(block);
    if (!first)
        return false;
    // The first encoding is not compared with the input block, because a decoder may accept bytes
    // that its encoder writes differently. Only from this point on must the bytes stay the same.
    const QByteArray once = encode(*first);
    auto second = decode(once);
    // A refusal of the encoder's own block counts as unstable too, and testing it first keeps an
    // empty result from being dereferenced.
    if (!second || encode(*second) != once)
        Unstable(name);
    return true;
}

// Program tables need more than Stable offers: the decoder fills a table passed in, so a refusal
// must be shown to have left it alone, and an unedited table must be sent as the very block
// received. Returns whether the block was accepted, as the other checks do.
template <typename Table, typename Build>
bool OutputTable(const char *name, const QByteArray &block, bool (*decode)(psi::ConstBytes, Table &), Build build)
{
    Table table(1);
    // Taken before decoding, so that a decoder that fails halfway through shows up as a
    // difference.
    const QByteArray before = table.bytes();
    if (!decode(psi::bytesOf(block), table)) {
        Require(table.bytes() == before, "refused output program block changed the table");
        return false;
    }
    // Keeps the received block together with the table decoded from it, which is what
    // OutputBlockToSend needs to recognise a table without edits.
    mux::StoredOutputBlock stored;
    stored.keep(psi::bytesOf(block), table);
    Table unedited = table;
    // An empty block is exempt, and the short circuit then skips the call altogether. For other
    // blocks the stored bytes must come back exactly, even where build would write them
    // differently.
    Require(block.isEmpty() || mux::OutputBlockToSend(unedited, stored, build) == block,
            "unedited output program block not sent as stored");
    const std::optional<QByteArray> once = build(table);
    if (!once)
        return true; // longer than its length word counts: refused, nothing to compare
    Table again(1);
    // This compares two optionals, so a second build that refuses also differs from the filled
    // first one and is reported.
    if (!decode(psi::bytesOf(*once), again) || build(again) != once)
        Unstable(name);
    return true;
}

// Checks only that a refusal is clean; an accepted block is not encoded again. The limit handed to
// the decoder is 8 or 11, chosen by the caller from the argument byte.
bool InputTables(const QByteArray &block, int limit)
{
    // Eleven tables cover the larger limit, and the same number is passed when the limit is 8.
    std::vector<mux::InputPortTable> tables(11);
    std::vector<QByteArray> before;
    for (const auto &t : tables)
        before.push_back(t.bytes());
    if (mux::DecodeAllTSBlock(psi::bytesOf(block), limit, tables))
        return true;
    // Compares all eleven tables, so a write past a limit of 8 in a refused block is noticed as
    // well.
    for (std::size_t i = 0; i < tables.size(); ++i)
        Require(tables[i].bytes() == before[i], "refused input program block changed a table");
    return false;
}

// Lets Stable take a decoder that returns its record directly and has no way to refuse. Such a
// check accepts whatever block it is given, which also matters to the seeds below.
template <typename T>
std::optional<T> Some(T value)
{
    return value;
}

using Check = std::function<bool(const QByteArray &block, uint8_t arg)>;

// The position in this list is the input format: the first input byte, modulo the size, picks the
// check. With the present 30 entries a byte of 32 runs entry 2, "encip". Inserting or reordering
// entries makes saved inputs reach other decoders, while appending keeps the meaning of bytes
// below the old size.
const std::vector<Check> &Checks()
{
    static const std::vector<Check> checks = {
        [](const QByteArray &b, uint8_t) { return Stable("tsip", b, tsip::Decode, tsip::Encode); },
        [](const QByteArray &b, uint8_t arg) {
            // The kind is fixed once and captured by both lambdas, so that a block is never
            // decoded as one kind and encoded as the other.
            const auto kind = (arg & 1) ? chassis::Kind::HD : chassis::Kind::SD;
            return Stable("chassis main", b, [kind](const QByteArray &x) { return chassis::DecodeMain(x, kind); },
                   [kind](const auto &p) { return chassis::EncodeMain(p, kind); });
        },
        [](const QByteArray &b, uint8_t) { return Stable("encip", b, encip::Decode, encip::Encode); },
        [](const QByteArray &b, uint8_t) { return Stable("hdenc4 channel", b, hdenc4::DecodeChannel, hdenc4::EncodeChannel); },
        [](const QByteArray &b, uint8_t) { return Stable("hdenc4 output", b, hdenc4::DecodeOutput, hdenc4::EncodeOutput); },
        [](const QByteArray &b, uint8_t) { return Stable("hdenc4 ip output", b, hdenc4::DecodeIPOutput, hdenc4::EncodeIPOutput); },
        [](const QByteArray &b, uint8_t) { return Stable("hdenc", b, hdenc::Decode, hdenc::Encode); },
        [](const QByteArray &b, uint8_t) { return Stable("multienc slot", b, multienc::DecodeSlot, multienc::EncodeSlot); },
        [](const QByteArray &b, uint8_t) { return Stable("sdenc channel", b, sdenc::Decode, sdenc::Encode); },
        [](const QByteArray &b, uint8_t) { return Stable("sdenc block", b, sdenc::DecodeBlock, sdenc::EncodeBlock); },
        [](const QByteArray &b, uint8_t) { return Stable("vek slot", b, vek::DecodeSlot, vek::EncodeSlot); },
        [](const QByteArray &b, uint8_t arg) {
            // Maps the argument byte to ports 0 to 11; 14, for example, gives port 2.
            const int port = arg % 12;
            auto param = mux::ReadPortParam(b, port);
            if (!param)
                return false;
            // Stricter than Stable: the parameters are written into a copy of the block, which
            // must then equal the input byte for byte, so nothing outside the port's own fields
            // may change either.
            QByteArray written = b;
            Require(mux::WritePortParam(written, port, *param) && written == b,
                    "port parameters written back unchanged change the block");
            return true;
        },
        [](const QByteArray &b, uint8_t) {
            return Stable("lut", b, [](const QByteArray &x) { return Some(mux::DecodeLut(x)); }, mux::EncodeLut);
        },
        [](const QByteArray &b, uint8_t arg) { return InputTables(b, (arg & 1) ? 8 : 11); },
        [](const QByteArray &b, uint8_t) {
            return OutputTable<mux::OutputTSTable>("output program block", b, mux::DecodeOutputTSBlock, mux::BuildOutputBlock);
        },
        [](const QByteArray &b, uint8_t) {
            // BuildMuxOutputBlock returns a plain block, so it is wrapped in an optional to fit
            // OutputTable, whose build step may refuse.
            return OutputTable<mux::MuxOutputTable>("mux output program block", b, mux::DecodeMuxOutputTSBlock,
                                             [](mux::MuxOutputTable &t) { return std::optional<QByteArray>(mux::BuildMuxOutputBlock(t)); });
        },
        [](const QByteArray &b, uint8_t) { return Stable("ipenc param", b, ipenc::DecodeParam, ipenc::EncodeParam); },
        [](const QByteArray &b, uint8_t arg) {
            // Decoding alone is exercised here, into a fresh record, with the low bit of the
            // argument choosing the input or the output block.
            ipenc::IPEncData data;
            return (arg & 1) ? ipenc::DecodeInputBlock(data, b) : ipenc::DecodeOutputBlock(data, b);
        },
        [](const QByteArray &b, uint8_t) {
            return Stable("ipencmux param", b, [](const QByteArray &x) { return Some(ipencmux::DecodeIPEncMuxParam(x)); },
                   ipencmux::EncodeIPEncMuxParam);
        },
        [](const QByteArray &b, uint8_t arg) {
            // An even argument claims only half of the block was received: 10 of 20 bytes. The
            // count comes from the original block and is used for both decodes, even if the
            // encoder's block has another size.
            const int received = (arg & 1) ? int(b.size()) : int(b.size()) / 2;
            return Stable("muxscr ac list", b,
                   [received](const QByteArray &x) { return Some(muxscr::DecodeMuxScrACList(x, received)); },
                   muxscr::EncodeMuxScrACList);
        },
        [](const QByteArray &b, uint8_t) { return Stable("muxscr ac entry", b, muxscr::DecodeMuxScrACEntry, muxscr::EncodeMuxScrACEntry); },
        [](const QByteArray &b, uint8_t) { return Stable("muxscr param", b, muxscr::DecodeMuxScrParam, muxscr::EncodeMuxScrParam); },
        [](const QByteArray &b, uint8_t) { return Stable("ipscr ip", b, ipscr::DecodeIPScrIPParam, ipscr::EncodeIPScrIPParam); },
        [](const QByteArray &b, uint8_t) {
            return Stable("ipscr host ip", b, ipscr::DecodeIPScrHostIPParam, ipscr::EncodeIPScrHostIPParam);
        },
        [](const QByteArray &b, uint8_t arg) {
            // An even argument gives a count unrelated to the block's size, from 0 to 1016 (254 *
            // 4), so the decoder also meets counts larger than the block.
            const qint32 received = (arg & 1) ? qint32(b.size()) : qint32(arg) * 4;
            return Stable("qam lut", b, [received](const QByteArray &x) { return qam::DecodeQamLut(x, received); },
                   qam::EncodeQamLut);
        },
        [](const QByteArray &b, uint8_t) {
            // The encoder takes a block besides the parameters. Both rounds pass the original
            // input, not the first round's output; the reference is valid because Stable finishes
            // before this lambda returns.
            return Stable("qam param", b, qam::DecodeQamParam, [&b](const auto &p) { return qam::EncodeQamParam(b, p); });
        },
        [](const QByteArray &b, uint8_t) { return Stable("scr param", b, scr::DecodeScrParam, scr::EncodeScrParam); },
        [](const QByteArray &b, uint8_t arg) {
            // As above, but in steps of 96: argument 2 claims 192 bytes whatever the block holds.
            const int received = (arg & 1) ? int(b.size()) : int(arg) * 96;
            return Stable("scr ac array", b, [received](const QByteArray &x) { return Some(scr::DecodeACArray(x, received)); },
                   scr::EncodeACArray);
        },
        [](const QByteArray &b, uint8_t) {
            return Stable("scr programs", b, [](const QByteArray &x) { return psi::DecodeSCRProgArray(psi::bytesOf(x)); },
                   psi::EncodeSCRProgArray);
        },
        [](const QByteArray &b, uint8_t arg) {
            // The results are dropped, so these two decoders are only run, with counts that may
            // exceed the block, and nothing is compared.
            const qint32 received = (arg & 1) ? qint32(b.size()) : qint32(arg) * 4;
            (void)DecodeBitRates(b, received, arg % 12);
            (void)DecodeScrBitRates(b, received);
            // Neither result says whether the block was taken, so a non-empty one counts as
            // accepted and can become a seed.
            return !b.isEmpty();
        },
    };
    return checks;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Init();
    Input in(data, size);
    // The two bytes are read in separate statements because their order is part of the input
    // format, which FuzzSeeds writes in the same order.
    const uint8_t pick = in.byte();
    const uint8_t arg = in.byte();
    const QByteArray block = in.rest();
    // The returned acceptance is ignored, as a refused block is a normal outcome; broken rules are
    // reported inside the check.
    Checks()[pick % Checks().size()](block, arg);
    return 0;
}

// Blocks of the simulated head end's loads (and empty program tables as the
// windows build them), each under every decoder that takes it.
void FuzzSeeds(const SeedWriter &write)
{
    std::vector<QByteArray> pool;
    const auto add = [&pool](const QByteArray &b) {
        // Drops empty, oversized and repeated blocks. The order of arrival is kept, and it decides
        // which blocks become seeds.
        if (!b.isEmpty() && b.size() <= 16384 && std::find(pool.begin(), pool.end(), b) == pool.end())
            pool.push_back(b);
    };
    for (const char *type : DeviceTypes) {
        const std::optional<LoadResult> load = SimLoad(QLatin1String(type));
        if (!load)
            continue;
        // Starts at slot 1. A positive length cuts the slot to that many bytes; with zero or less
        // the whole buffer is used.
        for (std::size_t i = 1; i < load->slot.size(); ++i)
            if (load->slot[i])
                add(load->slot[i]->left(load->slotLength[i] > 0 ? load->slotLength[i] : load->slot[i]->size()));
        for (const auto &block : load->chassis)
            if (block)
                add(*block);
        add(load->bitRateBytes);
    }
    mux::OutputTSTable output(1);
    // value() throws if the build refuses, so an empty table has to be buildable.
    add(mux::BuildOutputBlock(output).value());
    mux::MuxOutputTable muxOutput(1);
    add(mux::BuildMuxOutputBlock(muxOutput));
    // Each check gets at most three seeds. Argument 0 is tried over the whole pool first, so
    // argument 1 is reached only while fewer than three were accepted. The checks really run here,
    // so a broken rule is reported during seeding too.
    for (std::size_t k = 0; k < Checks().size(); ++k) {
        int taken = 0;
        for (uint8_t arg : {0, 1})
            for (const QByteArray &b : pool)
                if (taken < 3 && Checks()[k](b, arg)) {
                    // Same layout as the entry point reads: check, argument, block. k is below the
                    // list's size, so the modulo there leaves it unchanged.
                    write(QByteArray(1, char(k)) + QByteArray(1, char(arg)) + b);
                    ++taken;
                }
    }
}
