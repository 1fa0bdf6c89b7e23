// Descriptors: the tree decoder of both families and the item editor's page
// decoders. Input: tag, length, then the data bytes (a slot holds at most
// 255; bytes past the length are zero, as in a parsed section).
//
// Checks, besides staying inside the slot: a page whose encoder takes what
// its decoder showed is stable, so opening and closing a page without edits
// writes the same descriptor on every later round.

#include "fuzz/support/fuzzsupport.h"
#include "psi/descriptordecoder.h"
#include "psieditor/editorgridrows.h"
#include "psieditor/mosaiccells.h"
#include "psieditor/nitcodecs.h"
#include "psieditor/pmtdescriptorpages.h"
#include "psieditor/sdtdescriptorcodecs.h"

#include <QSet>

#include <functional>
#include <string>

using namespace fuzz;
using psi::TDescriptorSlot;

namespace {

using Codec = std::function<bool(const TDescriptorSlot &in, TDescriptorSlot &out)>;

// Each page run gets a new grid from here, so no cells left by an earlier decode can reach the
// encoder and make two rounds differ.
psieditor::TableGridCells Grid() { return psieditor::TableGridCells(8, 2); }

// Builds a Codec for a page whose decoder returns a record. The encoders report a refusal with a
// value that tests true, so the result is negated: a Codec returns true when a descriptor was
// written.
template <typename Fields, typename Decode, typename Encode>
Codec FieldsPage(Decode decode, Encode encode)
{
    // The functions are captured by value because the Codec is kept in the static list of Pages,
    // long after this call has returned.
    return [decode, encode](const TDescriptorSlot &in, TDescriptorSlot &out) {
        Fields f = decode(in);
        return !encode(f, out);
    };
}

// The counterpart for pages shown as a grid: the decoder fills a grid passed to it and anything it
// returns is ignored, so only the encoder can refuse.
template <typename Decode, typename Encode>
Codec GridPage(Decode decode, Encode encode)
{
    return [decode, encode](const TDescriptorSlot &in, TDescriptorSlot &out) {
        auto grid = Grid();
        decode(in, grid);
        return !encode(grid, out);
    };
}

// Every input runs through all of these pages and no input byte selects one, so entries can be
// added or moved without changing what saved inputs mean. The names appear only in the text of a
// violation.
const std::vector<std::pair<const char *, Codec>> &Pages()
{
    namespace nit = psieditor::nit;
    namespace sdt = psieditor::sdt;
    namespace pmt = psieditor;
    static const std::vector<std::pair<const char *, Codec>> pages = {
        {"nit network name", FieldsPage<nit::TextFields>(nit::DecodeNetworkNameFields,
                                                         [](auto &f, auto &o) { return nit::EncodeNetworkName(f, o); })},
        {"nit multilingual name", GridPage([](auto &in, auto &g) { nit::DecodeMultilingualNetworkName(in, g); },
                                           [](auto &g, auto &o) { return nit::EncodeMultilingualNetworkName(g, o); })},
        {"nit generic", FieldsPage<nit::GenericFields>(nit::DecodeGeneric, nit::EncodeGeneric)},
        {"nit cable", FieldsPage<nit::CableFields>(nit::DecodeCable, nit::EncodeCable)},
        {"nit satellite", FieldsPage<nit::SatelliteFields>(nit::DecodeSatellite, nit::EncodeSatellite)},
        {"nit terrestrial", FieldsPage<nit::TerrestrialFields>(nit::DecodeTerrestrial, nit::EncodeTerrestrial)},
        {"nit service list", GridPage([](auto &in, auto &g) { nit::DecodeServiceList(in, g); },
                                      [](auto &g, auto &o) { return nit::EncodeServiceList(g, o); })},
        {"nit private data", FieldsPage<nit::TextFields>(nit::DecodePrivateDataSpecifierFields, [](auto &f, auto &o) {
             return nit::EncodePrivateDataSpecifier(f, o);
         })},
        {"nit announcement",
         [](const TDescriptorSlot &in, TDescriptorSlot &out) {
             // The decoder returns an indicator besides filling the grid, and the encoder needs
             // both, which neither FieldsPage nor GridPage can carry.
             auto grid = Grid();
             const quint8 indicator = nit::DecodeAnnouncement(in, grid);
             return !nit::EncodeAnnouncement(indicator, grid, out);
         }},
        {"nit stuffing", FieldsPage<nit::TextFields>(nit::DecodeStuffingFields,
                                                     [](auto &f, auto &o) { return nit::EncodeStuffing(f, o); })},
        {"nit logical channel", GridPage([](auto &in, auto &g) { nit::DecodeLogicalChannel(in, g); },
                                         [](auto &g, auto &o) { return nit::EncodeLogicalChannel(g, o); })},
        {"sdt service", FieldsPage<sdt::ServiceDescriptorFields>(sdt::DecodeServiceDescriptor, sdt::EncodeServiceDescriptor)},
        {"sdt generic", FieldsPage<sdt::GenericFields>(sdt::DecodeGeneric, sdt::EncodeGeneric)},
        {"sdt multilingual", GridPage(sdt::DecodeMultilingual, [](auto &g, auto &o) { return sdt::EncodeMultilingual(g, o); })},
        {"sdt nvod", GridPage(sdt::DecodeNVOD, [](auto &g, auto &o) { return sdt::EncodeNVOD(g, o); })},
        {"sdt ca id", GridPage(sdt::DecodeCAID, [](auto &g, auto &o) { return sdt::EncodeCAID(g, o); })},
        {"sdt linkage", FieldsPage<sdt::LinkageFields>(sdt::DecodeLinkage, sdt::EncodeLinkage)},
        {"sdt telephone", FieldsPage<sdt::TelephoneFields>(sdt::DecodeTelephone, sdt::EncodeTelephone)},
        {"sdt data broadcast", FieldsPage<sdt::DataBroadcastFields>(sdt::DecodeDataBroadcast, sdt::EncodeDataBroadcast)},
        {"sdt private data", FieldsPage<QString>(sdt::DecodePrivateDataSpecifier, sdt::EncodePrivateDataSpecifier)},
        {"pmt vbi", GridPage(pmt::DecodeVBIData, [](auto &g, auto &o) { return pmt::EncodeVBIData(g, o); })},
        {"pmt subtitling", GridPage(pmt::DecodeSubtitling, [](auto &g, auto &o) { return pmt::EncodeSubtitling(g, o); })},
        {"pmt generic", FieldsPage<pmt::GenericFields>(pmt::DecodeGeneric, [](auto &f, auto &o) {
             // The encoder takes a further text argument, so a lambda fixes it to "Modify"; no
             // other value is tried here.
             return pmt::EncodeGeneric(QStringLiteral("Modify"), f, o);
         })},
        {"pmt video", FieldsPage<pmt::VideoStreamFields>(pmt::DecodeVideoStream, pmt::EncodeVideoStream)},
        {"pmt audio", FieldsPage<pmt::AudioStreamFields>(pmt::DecodeAudioStream, pmt::EncodeAudioStream)},
        {"pmt max bitrate", FieldsPage<QString>(pmt::DecodeMaxBitrate, pmt::EncodeMaxBitrate)},
        {"pmt private data", FieldsPage<QString>(pmt::DecodePrivateDataIndicator, pmt::EncodePrivateDataIndicator)},
        {"pmt ca", FieldsPage<pmt::CAFields>(pmt::DecodeCA, pmt::EncodePMTCA)},
        {"mosaic",
         [](const TDescriptorSlot &in, TDescriptorSlot &out) {
             // This decoder can refuse, and then the encoder is skipped and the page counts as not
             // taking the slot. The layout starts from the default on each run, so both rounds
             // begin alike.
             auto layout = psieditor::mosaic::DefaultLayout();
             return psieditor::mosaic::DecodeMosaic(in, layout) && !psieditor::mosaic::EncodeMosaic(layout, out);
         }},
    };
    return pages;
}

// Decoding what the encoder wrote and encoding again gives the same slot.
void RequireStable(const char *page, const Codec &codec, const TDescriptorSlot &slot)
{
    // Both output slots start zeroed, so data bytes that an encoder leaves unwritten are equal in
    // the comparison below.
    TDescriptorSlot first{};
    // A page that refuses the slot has nothing to check. What it does write is not compared with
    // the input, since an encoder may write the same fields in another form.
    if (!codec(slot, first))
        return;
    TDescriptorSlot second{};
    // Refusing its own descriptor breaks the rule as much as writing a different one. The order
    // matters: second holds a result only once the codec has succeeded.
    if (!codec(first, second) || !(second == first)) {
        const std::string rule = std::string("page not stable over its own descriptor: ") + page;
        Violated(rule.c_str());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Init();
    Input in(data, size);
    // Zeroed first, so that whatever the copy below does not reach stays zero.
    TDescriptorSlot slot{};
    slot.tag = in.byte();
    slot.length = in.byte();
    const QByteArray bytes = in.take(slot.length);
    // Copies as many bytes as take returned, not slot.length. The length byte can be at most 255,
    // which is what keeps the copy within the slot.
    std::copy(bytes.begin(), bytes.end(), slot.data.begin());

    // The slot is decoded under both families, each into a fresh tree that is then dropped: this
    // looks for reads outside the slot, not for a particular tree.
    for (const auto family : {psi::DescriptorFamily::Editor, psi::DescriptorFamily::Device}) {
        psi::PsiTreeNode root;
        psi::DecodeDescriptor(family, slot, root, 3, 2, 1, {});
    }
    {
        // These decoders have no encoder in Pages, so they are only run. The second grid decoder
        // works over the cells left by the first, and both linkage calls share one states object.
        auto grid = Grid();
        psieditor::DecodeTeletext(slot, grid);
        psieditor::DecodeISO639(slot, grid);
        psieditor::nit::LinkageStates states;
        psieditor::nit::DecodeLinkage(slot, true, &states);
        psieditor::nit::DecodeLinkage(slot, false, &states);
    }
    // The tag is not matched to the page, so each decoder also meets descriptors meant for others
    // and has to refuse or encode them stably.
    for (const auto &[page, codec] : Pages())
        RequireStable(page, codec, slot);
    return 0;
}

// What every page's encoder writes for the fields it shows on an empty
// descriptor of each tag it knows, and a descriptor of full length (255 data
// bytes) of each of those tags.
void FuzzSeeds(const SeedWriter &write)
{
    // Several pages can write the same descriptor for one tag, so those already written are
    // remembered and each is seeded once.
    QSet<QByteArray> seen;
    for (int tag : {0x02, 0x03, 0x05, 0x06, 0x09, 0x0A, 0x0E, 0x0F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x48,
                    0x49, 0x4A, 0x4B, 0x51, 0x53, 0x56, 0x57, 0x59, 0x5A, 0x5B, 0x5D, 0x5F, 0x62, 0x64, 0x66, 0x6E,
                    0x80, 0x83}) {
        QByteArray full;
        full.append(char(tag));
        // The entry point reads this byte back unsigned, as a length of 255, the largest it can
        // hold.
        full.append(char(255));
        // 37 is odd, so the 255 data bytes all differ, and the tag shifts the sequence. For tag
        // 0x02 it starts 2, 39, 76, and the eighth byte is 261 & 0xFF = 5.
        for (int i = 0; i < 255; ++i)
            full.append(char((i * 37 + tag) & 0xFF));
        seen.insert(full);
        write(full);
        // Length 0 and zeroed data, so each page shows what its decoder makes of a descriptor with
        // no content.
        TDescriptorSlot empty{};
        empty.tag = uint8_t(tag);
        for (const auto &[page, codec] : Pages()) {
            TDescriptorSlot out{};
            // Pages that refuse the empty descriptor give no seed for this tag.
            if (!codec(empty, out))
                continue;
            QByteArray bytes;
            // Tag and length come from the encoder's slot, not from the loop, because the encoder
            // decides what it writes.
            bytes.append(char(out.tag));
            bytes.append(char(out.length));
            // Only the bytes within the length are stored, in the layout the entry point reads;
            // the rest of its slot is zero anyway.
            bytes.append(reinterpret_cast<const char *>(out.data.data()), out.length);
            if (!seen.contains(bytes)) {
                seen.insert(bytes);
                write(bytes);
            }
        }
    }
}
