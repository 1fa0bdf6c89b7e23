// Generated stored NIT items and the NIT sheet run on them, shared by the
// generated NIT tests: one generator per item kind from fixed seeds (random
// lengths, random bytes within each descriptor's layout, random reserved
// bits, texts over the whole 8-bit range with blanks and control bytes at
// their ends, trailing partial entries), and OK on a filled sheet.
#pragma once

#include "psieditor/nititemeditor.h"

#include "core/messages/mainmessages.h"
#include "psieditor/itemeditor.h"
#include "tests/psieditor/support/recordingsink.h"
#include "tests/psieditor/support/storedgen.h"

#include <QSet>
#include <QString>

#include <functional>
#include <vector>

namespace nitgen {

using namespace psieditor;
using psieditortest::RecordingSink;
using storedgen::Gen;

inline constexpr int ItemsPerKind = 1000;

inline QByteArray WireOf(const psi::TDescriptorSlot &d)
{
    QByteArray b;
    b.append(char(d.tag)).append(char(d.length));
    b.append(reinterpret_cast<const char *>(d.data.data()), d.length);
    return b;
}

inline QByteArray Be(quint16 v) { return QByteArray(1, char(v >> 8)) + char(v); }

// ---- Generators, one per item kind ----

inline QByteArray Bcd(Gen &g, int digits)
{
    QByteArray b;
    for (int i = 0; i < digits; i += 2)
        b.append(char(g.between(0, 9) << 4 | g.between(0, 9)));
    return b;
}

// Bytes past a fixed layout: mostly none.
inline QByteArray Past(Gen &g, int used) { return g.chance(80) ? QByteArray() : g.bytes(g.between(1, 255 - used)); }

// A text ended by a zero byte, or not, or with bytes after its zero.
inline QByteArray ZeroEnded(Gen &g)
{
    QByteArray b = g.text(g.between(0, 254));
    if (g.chance(40))
        b.append('\0');
    return b.left(255);
}

inline QByteArray Linkage(Gen &g)
{
    QByteArray b = g.bytes(6);
    const int pick = g.between(0, 9);
    const quint8 type = pick < 4 ? 8 : pick < 7 ? quint8(g.between(0, 7)) : pick < 9 ? quint8(g.between(0x80, 0xFE))
                                                                                      : g.byte();
    b.append(char(type));
    if (type == 8) {
        const quint8 h = g.byte();
        b.append(char(h)).append(g.bytes(h & 1 ? 2 : 4));
    }
    const int room = 255 - int(b.size());
    return b + g.bytes(g.chance(90) ? g.between(0, std::min(room, 243)) : g.between(0, room));
}

inline QByteArray Cable(Gen &g)
{
    QByteArray b = Bcd(g, 8) + g.bytes(3) + Bcd(g, 6) + char(g.between(0, 9) << 4 | g.between(0, 15));
    if (g.chance(5))
        b[g.between(0, 10)] = char(g.byte()); // a digit that is no BCD digit
    return b + Past(g, 11);
}

inline QByteArray Satellite(Gen &g)
{
    QByteArray b = Bcd(g, 8) + Bcd(g, 4) + char(g.byte()) + Bcd(g, 6) + char(g.between(0, 9) << 4 | g.between(0, 15));
    if (g.chance(5))
        b[g.between(0, 10)] = char(g.byte());
    return b + Past(g, 11);
}

inline QByteArray Terrestrial(Gen &g) { return g.bytes(11) + Past(g, 11); }

inline QByteArray ServiceList(Gen &g)
{
    static const int types[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 14, 15, 16};
    QByteArray b;
    const int n = g.between(0, 85);
    // An entry whose type may have no name; none in an empty list.
    const bool withOdd = g.chance(10);
    const int odd = withOdd && n > 0 ? g.between(0, n - 1) : -1;
    for (int i = 0; i < n; ++i)
        b += Be(quint16(g.between(0, 0xFFFF))) + char(i == odd ? g.byte() : types[g.between(0, 13)]);
    return b + g.bytes(int(b.size()) < 253 && g.chance(20) ? g.between(1, 2) : 0);
}

inline QByteArray LogicalChannel(Gen &g)
{
    QByteArray b;
    const int n = g.between(0, 63);
    for (int i = 0; i < n; ++i)
        b += Be(quint16(g.between(0, 0xFFFF))) + g.bytes(2);
    return b + g.bytes(int(b.size()) < 252 && g.chance(20) ? g.between(1, 3) : 0);
}

inline QByteArray Announcement(Gen &g)
{
    QByteArray b = g.bytes(2);
    const int n = g.between(0, 40);
    for (int i = 0; i < n; ++i) {
        const quint8 entry = g.byte();
        const int reference = entry & 7;
        const QByteArray ids = reference >= 1 && reference <= 3 ? g.bytes(7) : QByteArray();
        if (b.size() + 1 + ids.size() > 255)
            break;
        b += char(entry) + ids;
    }
    if (b.size() < 250 && g.chance(20)) // an entry with references cut short
        b += char((g.between(0, 15) << 4) | g.between(1, 3)) + g.bytes(g.between(0, 6));
    return b;
}

inline QByteArray MultilingualName(Gen &g)
{
    QByteArray b;
    const int n = g.between(0, 6);
    for (int i = 0; i < n; ++i) {
        const QByteArray name = g.text(g.between(1, 40));
        if (b.size() + 4 + name.size() > 255)
            break;
        b += g.text(3) + char(name.size()) + name;
    }
    if (b.size() < 250 && g.chance(20)) // a name running past the descriptor
        b += g.text(3) + char(g.between(5, 60)) + g.text(g.between(0, 4));
    return b.left(255);
}

// Entries the page takes as they are: codes and names of letters.
inline QByteArray PlainMultilingualName(Gen &g)
{
    const auto letters = [&g](int n) {
        QByteArray t;
        for (int i = 0; i < n; ++i)
            t.append(char(g.between('a', 'z')));
        return t;
    };
    QByteArray b;
    for (int i = g.between(1, 8); i > 0; --i) {
        const QByteArray name = letters(g.between(1, 40));
        if (b.size() + 4 + name.size() > 255)
            break;
        b += letters(3) + char(name.size()) + name;
    }
    return b;
}

inline QByteArray Generic(Gen &g) { return g.bytes(g.chance(90) ? g.between(1, 250) : g.between(0, 255)); }

inline QByteArray PrivateDataSpecifier(Gen &g) { return g.bytes(4) + Past(g, 4); }

// ---- The sheet ----

// One descriptor kind: its key, the loop it is in, its tag, its generator,
// and the refusals the sheet gives stored values it cannot write back as
// stored, each with the reason it is kept.
struct DescriptorKind {
    const char *key;
    const char *loop;
    int tag; // -1: any
    std::function<QByteArray(Gen &)> data;
    QSet<QString> refusals;
};

// The refusals kept on purpose:
// - generic pages: no data byte, or more than 250 ("Can not Be Empty",
//   "Private Data Exceed LengthLimit: 500!"): the page's hex memo holds 500
//   characters and OK refuses an empty one;
// - linkage: more than 243 private data bytes ("PrivateData Exceed LengthLimit
//   486!"), and a linkage_type the list has no item for, 0x09-0x7F and 0xFF
//   ("InvalidType"): the list shows "Unknown Type", which OK refuses;
// - service list: a service_type without a name ("Row Service Type
//   UnDefined!"), shown as "Unknown Type" and refused;
// - entry grids: a required cell that is empty or blank, or a repeated service
//   ID (the grid validation's messages);
// - cable and satellite: a BCD nibble above 9 ("... Param Format Error!"):
//   the masked number cannot hold it.
inline const QString GridCheck = QStringLiteral("(grid validation)");

inline std::vector<DescriptorKind> Kinds()
{
    const QString linkageData = QStringLiteral("PrivateData Exceed LengthLimit 486!");
    const QSet<QString> generic{QStringLiteral("Can not Be Empty"), QStringLiteral("Private Data Exceed LengthLimit: 500!")};
    const QSet<QString> bcd{QStringLiteral("Frequency Param Format Error!"), QStringLiteral("SymbolRate Param Format Error!"),
                            QStringLiteral("Orbital Position Param Format Error!")};
    return {
        {"NetworkName", "NIT", 0x40, ZeroEnded, {}},
        {"MultiLangNetworkName", "NIT", 0x5B, MultilingualName, {GridCheck}},
        {"Generic", "NIT", -1, Generic, generic},
        {"Linkage", "NIT", 0x4A, Linkage, {linkageData, QStringLiteral("InvalidType")}},
        {"CaDes", "TransportStream", 0x44, Cable, bcd},
        {"Terrestrial", "TransportStream", 0x5A, Terrestrial, {}},
        {"SatDes", "TransportStream", 0x43, Satellite, bcd},
        {"ServiceList", "TransportStream", 0x41, ServiceList,
         {QStringLiteral("Row Service Type UnDefined!"), GridCheck}},
        {"PrivateData", "TransportStream", 0x5F, PrivateDataSpecifier, {}},
        {"Generic", "TransportStream", -1, Generic, generic},
        {"Linkage", "TransportStream", 0x4A, Linkage, {linkageData, QStringLiteral("InvalidType")}},
        {"Announce", "TransportStream", 0x6E, Announcement, {}},
        {"Stuffing", "TransportStream", 0x42, ZeroEnded, {}},
        {"LogicalChannel", "TransportStream", 0x83, LogicalChannel, {GridCheck}},
    };
}

// What OK without an edit did: the record handed back, or the refusal.
struct Result {
    bool shown = false;
    std::optional<psi::OwnedRecord> written; // the node's record or a new item
    QString refusal;
};

// A sheet serves a run of items, as long as a new one costs more than the
// items it is filled with; each item fills it anew.
inline constexpr int ItemsPerSheet = 25;

inline Result Encode(NITItemPage &page, const ItemEditRequest &request, ItemWorkspace work, RecordingSink &sink)
{
    Result r;
    r.shown = true;
    work.itemKind = request.itemKind;
    work.loopKey = request.loopKey;
    sink.boxes.clear();
    if (const PageVerdict refused = page.encode(request, work)) {
        r.refusal = refused->text;
        if (refused->route == EditorMessage::Route::AlreadyShown)
            r.refusal = sink.boxes.empty() ? QStringLiteral("(shown)") : GridCheck;
        if (refused->route == EditorMessage::Route::MainWindow && refused->text.isEmpty())
            r.refusal = refused->title;
        // Nothing was handed back.
        if (work.newItem || work.nodeRecordChanged)
            r.refusal += QStringLiteral(" (and a record was handed back)");
        return r;
    }
    if (work.newItem)
        r.written = *work.newItem;
    else if (work.nodeRecordChanged)
        r.written = work.nodeRecord;
    return r;
}

inline Result Confirm(NITItemPage &page, const ItemEditRequest &request, ItemWorkspace work, RecordingSink &sink)
{
    if (!page.showItem(request, work))
        return {};
    return Encode(page, request, work, sink);
}

// A refusal of the list, also behind a row's "NO. n " prefix.
inline bool Known(const QSet<QString> &refusals, const QString &refusal)
{
    for (const QString &known : refusals)
        if (refusal == known || (refusal.startsWith(QStringLiteral("NO. ")) && refusal.endsWith(QLatin1Char(' ') + known)))
            return true;
    return false;
}

inline ItemEditRequest Modify(const QString &itemKind, const QString &loop)
{
    ItemEditRequest request;
    request.operation = QStringLiteral("Modify");
    request.deviceKind = QStringLiteral("MuxScr");
    request.itemKind = itemKind;
    request.tableKey = QStringLiteral("NIT");
    request.loopKey = loop;
    request.tableMode = TableModeDeviceArray;
    return request;
}

inline QByteArray SectionBytes(const psi::TNITSection &s)
{
    QByteArray b(reinterpret_cast<const char *>(s.header.bytes.data()), int(s.header.bytes.size()));
    b += Be(s.networkDescriptorsLength.value()) + Be(s.transportStreamLoopLength.value());
    for (const psi::TDescriptorSlot &d : s.networkDescriptors)
        b += WireOf(d);
    return b;
}

inline QByteArray StreamBytes(const psi::TNITTransportStream &e)
{
    QByteArray b = Be(e.transportStreamId.value()) + Be(e.originalNetworkId.value())
        + Be(e.transportDescriptorsLength.value());
    for (const psi::TDescriptorSlot &d : e.descriptors)
        b += WireOf(d);
    return b;
}


inline psi::TNITSection StoredSection(Gen &g)
{
    psi::TNITSection stored;
    for (uint8_t &b : stored.header.bytes)
        b = g.byte();
    if (g.chance(80))
        stored.header.bytes[0] = uint8_t(g.between(0x40, 0x41));
    stored.networkDescriptorsLength.set(uint16_t(g.between(0, 0xFFFF)));
    stored.transportStreamLoopLength.set(uint16_t(g.between(0, 0xFFFF)));
    stored.networkDescriptors.push_back(storedgen::Descriptor(0x40, g.text(g.between(0, 20))));
    return stored;
}

inline psi::TNITTransportStream StoredStream(Gen &g)
{
    psi::TNITTransportStream stored;
    stored.transportStreamId.set(uint16_t(g.between(0, 0xFFFF)));
    stored.originalNetworkId.set(uint16_t(g.between(0, 0xFFFF)));
    stored.transportDescriptorsLength.set(uint16_t(g.between(0, 0xFFFF)));
    stored.descriptors.push_back(storedgen::Descriptor(0x42, g.text(g.between(0, 20))));
    return stored;
}

inline QByteArray BytesOf(const psi::OwnedRecord &r)
{
    if (const auto *d = std::get_if<psi::TDescriptorSlot>(&r))
        return WireOf(*d);
    if (const auto *s = std::get_if<psi::TNITSection>(&r))
        return SectionBytes(*s);
    if (const auto *e = std::get_if<psi::TNITTransportStream>(&r))
        return StreamBytes(*e);
    return {};
}

} // namespace nitgen
