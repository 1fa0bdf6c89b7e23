// The edit round trip finds planted faults: each row plants one fault into a
// real page (tests/psieditor/support/plants.h), named by the rewrite it must
// not pass as a rewrite or by the page family it guards, and runs the round
// trip over a small stored item. The same item without the plant goes
// through clean, so the fault found is the plant's.

#include "core/messages/mainmessages.h"
#include "psieditor/nititemeditor.h"
#include "psieditor/pmtitemeditor.h"
#include "tests/psieditor/nitgenerated.h"
#include "tests/psieditor/support/editroundtrip.h"
#include "tests/psieditor/support/modaltest.h"
#include "tests/psieditor/support/plants.h"
#include "tests/psieditor/support/recordingsink.h"
#include "tests/psieditor/support/sdtgen.h"

#include <QTest>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

using namespace plants;
using editroundtrip::Report;

namespace {

QByteArray Hex(const char *hex) { return QByteArray::fromHex(hex); }

pageoracle::HarnessMaker<psi::TDescriptorSlot> PageNamed(const char *name)
{
    const pageoracle::DescriptorPageKind *kind = pageoracle::DescriptorPageKindNamed(QLatin1String(name));
    return kind ? kind->harness : pageoracle::HarnessMaker<psi::TDescriptorSlot>{};
}

// One plant: the round trip over the stored item with the planted harness,
// and without it.
struct Plant {
    const char *name;
    std::function<Report(bool planted)> run;
};

Plant DescriptorPlant(const char *name, const char *page, const char *stored, WireFault fault)
{
    return {name, [=](bool planted) {
                const pageoracle::HarnessMaker<psi::TDescriptorSlot> real = PageNamed(page);
                return editroundtrip::RoundTrip<psi::TDescriptorSlot>(page, planted ? PlantedPage(real, fault) : real,
                                                                      SlotOf(Hex(stored)), pageoracle::WireOf);
            }};
}

Plant CellPlant(const char *name, const char *stored, WireFault fault)
{
    return {name, [=](bool planted) {
                return editroundtrip::RoundTrip<psi::TMosaicCell>(
                    "mosaic cell dialog", planted ? PlantedCellDialog(fault) : pageoracle::MosaicDialogMaker(),
                    CellOf(Hex(stored)), pageoracle::CellBytes);
            }};
}

template <typename Section>
Plant HeaderPlant(const char *name, const char *page, pageoracle::HarnessMaker<Section> real, Section stored,
                  std::function<QByteArray(const Section &)> bytesOf, WireFault fault)
{
    return {name, [=](bool planted) {
                return editroundtrip::RoundTrip<Section>(page, planted ? Planted<Section>(real, OnHeader<Section>(fault)) : real,
                                                         stored, bytesOf);
            }};
}

// ---- the faults of the rows below

// The VBI entries' bytes, of line services (`line`) or of others, with
// `mask` bits as opened (an entry layout alike in both).
WireFault VBIBitsKept(bool line, uint8_t mask)
{
    return [=](const QByteArray &opened, const QByteArray &written) -> std::optional<QByteArray> {
        if (written.size() != opened.size())
            return written;
        QByteArray out = written;
        for (int i = 2; i + 1 < opened.size();) {
            const uint8_t id = uint8_t(opened[i]);
            const int count = std::min<int>(uint8_t(opened[i + 1]), int(opened.size()) - i - 2);
            if ((id == 1 || id == 2 || (id >= 4 && id <= 7)) == line)
                for (int k = i + 2; k < i + 2 + count; ++k)
                    out[k] = char((uint8_t(out[k]) & ~mask) | (uint8_t(opened[k]) & mask));
            i += 2 + count;
        }
        return out;
    };
}

// A written VBI descriptor's entries (id, length, bytes; a length running
// past the end holds what is there) up to a line entry without line bytes
// in the last 3 bytes, and the bytes after them.
struct VBIEntries {
    std::vector<QByteArray> entries;
    QByteArray tail;
};
bool IsLineService(uint8_t id) { return id == 1 || id == 2 || (id >= 4 && id <= 7); }
VBIEntries VBIEntriesOf(const QByteArray &wire)
{
    VBIEntries out;
    int i = 2;
    while (i + 2 <= wire.size()) {
        const int count = std::min<int>(uint8_t(wire[i + 1]), int(wire.size()) - i - 2);
        if (IsLineService(uint8_t(wire[i])) && count == 0 && i + 4 > wire.size())
            break;
        out.entries.push_back(wire.mid(i, 2 + count));
        i += 2 + count;
    }
    out.tail = wire.mid(i);
    return out;
}
QByteArray VBIWire(uint8_t tag, const VBIEntries &e)
{
    QByteArray data;
    for (const QByteArray &entry : e.entries)
        data += entry;
    data += e.tail;
    return QByteArray(1, char(tag)) + char(data.size()) + data;
}
bool EmptyLineEntry(const QByteArray &entry) { return IsLineService(uint8_t(entry[0])) && entry.size() == 2; }

// A regrouped row joins an empty line entry of its service where that
// entry stands.
std::optional<QByteArray> VBIRowJoinsEmptyEntry(const QByteArray &, const QByteArray &written)
{
    VBIEntries e = VBIEntriesOf(written);
    for (std::size_t p = 0; p < e.entries.size(); ++p) {
        if (!EmptyLineEntry(e.entries[p]))
            continue;
        for (std::size_t q = p + 1; q < e.entries.size(); ++q)
            if (e.entries[q][0] == e.entries[p][0]) {
                e.entries[p] = e.entries[q];
                e.entries.erase(e.entries.begin() + std::ptrdiff_t(q));
                return VBIWire(uint8_t(written[0]), e);
            }
    }
    return written;
}

// Empty line entries written after all the others.
std::optional<QByteArray> VBIEmptyEntriesLast(const QByteArray &, const QByteArray &written)
{
    VBIEntries e = VBIEntriesOf(written);
    std::stable_partition(e.entries.begin(), e.entries.end(), [](const QByteArray &x) { return !EmptyLineEntry(x); });
    return VBIWire(uint8_t(written[0]), e);
}

// On a regrouping (the entries' ids change), line bytes written without
// their reserved bits.
std::optional<QByteArray> VBIRegroupedBitsCleared(const QByteArray &opened, const QByteArray &written)
{
    const auto ids = [](const VBIEntries &e) {
        QByteArray out;
        for (const QByteArray &entry : e.entries)
            out += entry[0];
        return out;
    };
    VBIEntries e = VBIEntriesOf(written);
    if (ids(e) == ids(VBIEntriesOf(opened)))
        return written;
    for (QByteArray &entry : e.entries)
        for (int k = 2; IsLineService(uint8_t(entry[0])) && k < entry.size(); ++k)
            entry[k] = char(uint8_t(entry[k]) & 0x3F);
    return VBIWire(uint8_t(written[0]), e);
}

// An announcement entry's four IDs (wire bytes 5-11 of the first entry)
// written as opened.
std::optional<QByteArray> AnnouncementIdsKept(const QByteArray &opened, const QByteArray &written)
{
    if (written.size() != opened.size() || written.size() < 12)
        return written;
    return written.left(5) + opened.mid(5, 7) + written.mid(12);
}

// An edited ISO 639 audio type reaches the first entry; the others get bit 7
// flipped.
std::optional<QByteArray> AudioTypeWrongAfterTheFirst(const QByteArray &opened, const QByteArray &written)
{
    if (written.size() < 10 || opened.size() < 6 || written[5] == opened[5])
        return written;
    QByteArray out = written;
    for (int at = 9; at < out.size(); at += 4)
        out[at] = char(out[at] ^ 0x80);
    return out;
}

// Every entry's byte with the given bits set or cleared on an edit of the
// entries (the grid; wire bytes `entries` on).
WireFault EveryRowBits(int entries, int first, int step, uint8_t set, uint8_t cleared)
{
    return OnEdit([=](const QByteArray &opened, const QByteArray &written) -> std::optional<QByteArray> {
        if (written.mid(entries) == opened.mid(entries))
            return written;
        QByteArray out = written;
        for (int at = first; at < out.size(); at += step)
            out[at] = char((uint8_t(out[at]) | set) & ~cleared);
        return out;
    });
}

// Linkage type 8 chosen again: the network ID written AB AB.
std::optional<QByteArray> HandOverNetworkWrong(const QByteArray &opened, const QByteArray &written)
{
    if (written.size() < 12 || uint8_t(written[8]) != 8 || (opened.size() > 8 && uint8_t(opened[8]) == 8))
        return written;
    QByteArray out = written;
    out[10] = out[11] = char(0xAB);
    return out;
}

// Origin NIT chosen again: the initial service ID written 12 34.
std::optional<QByteArray> InitialServiceWrong(const QByteArray &opened, const QByteArray &written)
{
    if (written.size() < 14 || opened.size() < 10 || !(uint8_t(opened[9]) & 1) || (uint8_t(written[9]) & 1))
        return written;
    QByteArray out = written;
    out[12] = 0x12;
    out[13] = 0x34;
    return out;
}

// The last data byte written 0 (the count of bytes after it) on an edit.
std::optional<QByteArray> LastByteZero(const QByteArray &, const QByteArray &written)
{
    QByteArray out = written;
    if (out.size() > 2)
        out[out.size() - 1] = 0;
    return out;
}

// The tag written with its low bit flipped on an edit.
std::optional<QByteArray> TagFlipped(const QByteArray &, const QByteArray &written)
{
    QByteArray out = written;
    if (!out.isEmpty())
        out[0] = char(out[0] ^ 0x01);
    return out;
}

// A mosaic identifier the dialog wrote FFFF (a text that is not hex) kept as
// opened.
std::optional<QByteArray> CellIdFFFFDropped(const QByteArray &opened, const QByteArray &written)
{
    QByteArray out = written;
    for (int at = 6; at + 1 < out.size() && at + 1 < opened.size(); at += 2)
        if (out.mid(at, 2) == QByteArray(2, char(0xFF)) && opened.mid(at, 2) != out.mid(at, 2))
            out.replace(at, 2, opened.mid(at, 2));
    return out;
}

// A text of no-break spaces, tabs or line ends (blank to QString::trimmed)
// refused as empty.
std::optional<QByteArray> RefusesOtherBlanks(const QByteArray &opened, const QByteArray &written)
{
    if (written == opened)
        return written;
    QByteArray text = written.mid(2);
    if (text.endsWith('\0'))
        text.chop(1);
    const bool blank = std::all_of(text.begin(), text.end(), [](char c) {
        return uint8_t(c) == 0xA0 || c == '\t' || c == '\r' || c == '\n' || c == ' ';
    });
    return blank ? std::nullopt : std::optional<QByteArray>(written);
}

psi::TSDTSection StoredSdtSection()
{
    storedgen::Gen g(7);
    return sdtgen::SectionOf(g);
}

psi::TNITSection StoredNitSection()
{
    storedgen::Gen g(7);
    psi::TNITSection s = nitgen::StoredSection(g);
    s.header.bytes[0] = 0x40;
    return s;
}

psi::TPMTSection StoredPmtSection()
{
    psi::TPMTSection s{};
    const uint8_t header[12] = {0x02, 0xB0, 0x0D, 0x00, 0x01, 0xC3, 0x00, 0x00, 0xE1, 0x00, 0xF0, 0x00};
    std::copy(std::begin(header), std::end(header), s.header.bytes.begin());
    return s;
}

QByteArray HeaderBytes(const auto &s)
{
    return QByteArray(reinterpret_cast<const char *>(s.header.bytes.data()), int(s.header.bytes.size()));
}

const std::vector<Plant> &Plants()
{
    static const std::vector<Plant> plants = {
        // Rewrites that excused a wrong write.
        DescriptorPlant("NotAField: VBI line-row edits dropped", "pmt vbi", "4509 0102c5e6 0803aabbcc",
                        OnEdit(VBIBitsKept(true, 0xFF))),
        DescriptorPlant("VBI parity column: parity edits dropped", "pmt vbi", "4503 0101c5", OnEdit(VBIBitsKept(true, 0x20))),
        DescriptorPlant("VBI row kinds: the data of a service row between line rows dropped", "pmt vbi",
                        "450c 0101c5 0802aabb 0203c1c2c3", OnEdit(VBIBitsKept(false, 0xFF))),
        DescriptorPlant("VBIRowsRegrouped: a regrouped row joins an empty entry of its service", "pmt vbi",
                        "4505 0100 0201c5", OnEdit(VBIRowJoinsEmptyEntry)),
        DescriptorPlant("VBIRowsRegrouped: empty line entries written after the others", "pmt vbi",
                        "4509 0201c5 0100 0402c6c7", OnEdit(VBIEmptyEntriesLast)),
        DescriptorPlant("VBIRowsRegrouped: a regrouped row's line byte written without its reserved bits", "pmt vbi",
                        "4503 020105", OnEdit(VBIRegroupedBitsCleared)),
        DescriptorPlant("NitAnnouncementIds: an entry's IDs dropped", "nit announcement", "6e0a00ff 1100010002000304",
                        OnEdit(AnnouncementIdsKept)),
        DescriptorPlant("max bitrate: a rate outside the stored step dropped", "pmt max bitrate", "0e03c00005",
                        OnEdit(DropsTheEdit)),
        DescriptorPlant("AudioTypeCoversAll: entries after the first get another type", "pmt iso639",
                        "0a08656e6701667261 01", OnEdit(AudioTypeWrongAfterTheFirst)),
        DescriptorPlant("NitRowBits: a channel row not edited gets the reserved bits", "nit lcn", "8308 00018001 00020002",
                        EveryRowBits(2, 4, 4, 0x7C, 0)),
        DescriptorPlant("NitRowBits: an announcement entry not edited loses bit 3", "nit announcement", "6e0400ff 0818",
                        EveryRowBits(4, 4, 1, 0, 0x08)),
        DescriptorPlant("HandOverRewritten: type 8 chosen again writes a wrong network ID", "sdt linkage",
                        "4a0c 000100020003 08 10 0005 0006", OnEdit(HandOverNetworkWrong)),
        DescriptorPlant("HandOverRewritten: origin NIT chosen again writes a wrong initial service ID", "sdt linkage",
                        "4a0c 000100020003 08 10 0005 0006", OnEdit(InitialServiceWrong)),
        DescriptorPlant("LengthsMended: a byte that is no length written as the count after it", "sdt generic",
                        "8003112233", OnEdit(LastByteZero)),
        DescriptorPlant("LengthsMended: the tag written wrong", "pmt private indicator", "0f0400000001",
                        OnEdit(TagFlipped)),
        CellPlant("mosaic non-hex identifier: FFFF dropped over a stored ID", "010103 01 00 01 00ff 0000 0000 0000 0000",
                  OnEdit(CellIdFFFFDropped)),
        DescriptorPlant("RefusedBacks blanks only: no-break spaces refused as blank", "nit network name", "4002a0a0",
                        RefusesOtherBlanks),
        // A fault in each page family.
        DescriptorPlant("PMT descriptor pages: an edit dropped", "pmt private indicator", "0f0412345678",
                        OnEdit(DropsTheEdit)),
        DescriptorPlant("CAT pages: a wrong value at the edited field", "cat ca", "0904 0100 e100",
                        OnEdit(WrongValueAtTheEdit)),
        DescriptorPlant("NIT descriptor pages: a neighbour's byte changed", "nit cable", "440b 03460000 fff2 03 00687505",
                        OnEdit(ChangesANeighbour)),
        DescriptorPlant("SDT descriptor pages: an edit dropped", "sdt service", "4809 01 03414243 03444546",
                        OnEdit(DropsTheEdit)),
        DescriptorPlant("SDT mosaic page: a neighbour's byte changed", "sdt mosaic", "5101 55", OnEdit(ChangesANeighbour)),
        CellPlant("mosaic cell dialog: a wrong value at the edited field", "010103 01 00 01 1234 0000 0000 0000 0000",
                  OnEdit(WrongValueAtTheEdit)),
        HeaderPlant<psi::TSDTSection>("SDT sheet: a section header edit dropped", "sdt section header",
                                      pageoracle::SdtSectionMaker(), StoredSdtSection(), pageoracle::SectionBytes,
                                      OnEdit(DropsTheEdit)),
        HeaderPlant<psi::TNITSection>(
            "NIT sheet: a neighbour's header byte changed", "nit section header",
            pageoracle::SheetMaker<psi::TNITSection>([] { return new psieditor::NITItemPage; }, "Section", "MuxScr", "NIT"),
            StoredNitSection(), nitgen::SectionBytes, OnEdit(ChangesANeighbour)),
        HeaderPlant<psi::TPMTSection>(
            "PMT sheet: a wrong value at the edited header field", "pmt section header",
            pageoracle::SheetMaker<psi::TPMTSection>([] { return new psieditor::PMTItemPage; }, "Section", "QAM"),
            StoredPmtSection(), [](const psi::TPMTSection &s) { return HeaderBytes(s); }, OnEdit(WrongValueAtTheEdit)),
    };
    return plants;
}

QString Counts(const Report &r)
{
    return QStringLiteral("%1 edits, %2 refused back, %3 passed over, %4 faults")
        .arg(r.edits)
        .arg(r.refusedBack)
        .arg(r.noValidY + r.noWayBack)
        .arg(r.faults.size());
}

} // namespace

class EditRoundTripPlantsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { SetMainWindowSink(&sink); }
    void cleanup() { SetMainWindowSink(nullptr); }

    void plantIsFound_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(Plants().size()); ++i)
            QTest::newRow(Plants()[std::size_t(i)].name) << i;
    }
    void plantIsFound()
    {
        QFETCH(int, index);
        const Plant &plant = Plants()[std::size_t(index)];
        psieditortest::BoxCloser boxes;
        const Report clean = plant.run(false);
        QVERIFY2(clean.faults.isEmpty(), qPrintable(clean.faults.join(QLatin1Char('\n'))));
        QVERIFY2(clean.edits > 0, qPrintable(Counts(clean)));
        const Report planted = plant.run(true);
        qInfo("%s", qPrintable(Counts(planted)));
        QVERIFY2(!planted.faults.isEmpty(), qPrintable(Counts(planted)));
    }

private:
    psieditortest::RecordingSink sink;
};

QTEST_MAIN(EditRoundTripPlantsTest)
#include "edit_roundtrip_plants_qtest.moc"
