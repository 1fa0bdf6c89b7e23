// Every page of the SDT sheet, the section header, the service entry and the
// mosaic cell dialog, filled from generated stored bytes (fixed seeds) and
// confirmed without an edit: the stored bytes come back, or the page refuses
// and writes nothing.
//
// Kept on purpose: none. A stored descriptor the page cannot show (a mosaic
// whose logical cell names an elementary cell outside its grid) is refused
// on opening, which the oracle counts as a refusal.

#include "core/messages/mainmessages.h"
#include "tests/psieditor/support/pageoracle.h"
#include "tests/psieditor/support/recordingsink.h"
#include "tests/psieditor/support/storedgen.h"

#include <QApplication>
#include <QTest>

#include <functional>

using namespace psieditor;
using storedgen::Gen;

namespace {

constexpr int ItemsPerPage = 1000;

// A text with its length byte in front.
QByteArray Sized(Gen &g, int maxLength)
{
    const QByteArray text = g.text(g.between(0, maxLength));
    return QByteArray(1, char(text.size())) + text;
}

// Stored data cut short or followed by stray bytes, now and then.
QByteArray Ragged(Gen &g, QByteArray data)
{
    if (g.chance(10))
        data.truncate(g.between(0, int(data.size())));
    else if (g.chance(15))
        data += g.bytes(g.between(1, 6));
    return data.left(255);
}

QByteArray ServiceData(Gen &g)
{
    return Ragged(g, QByteArray(1, char(g.byte())) + Sized(g, 40) + Sized(g, 40));
}

QByteArray MultilingualData(Gen &g)
{
    QByteArray d;
    for (int k = g.between(0, 6); k > 0; --k)
        d += g.text(3) + Sized(g, 20) + Sized(g, 20);
    return Ragged(g, d);
}

QByteArray LinkageData(Gen &g)
{
    static const uint8_t types[] = {0, 1, 2, 4, 7, 8, 8, 8, 0x20, 0x80, 0xFE, 0xFF};
    QByteArray d = g.bytes(6);
    const uint8_t type = types[g.between(0, int(sizeof types) - 1)];
    d.append(char(type));
    if (type == 8) {
        const uint8_t handOver = g.byte();
        d.append(char(handOver));
        d += g.bytes((handOver & 1) ? 2 : 4);
    }
    return Ragged(g, d + g.bytes(g.between(0, 40)));
}

QByteArray TelephoneData(Gen &g)
{
    const uint8_t b1 = g.byte();
    const uint8_t b2 = g.byte();
    const int length = ((b1 >> 5) & 3) + ((b1 >> 2) & 7) + (b1 & 3) + ((b2 >> 4) & 7) + (b2 & 15);
    return Ragged(g, QByteArray(1, char(g.byte())) + char(b1) + char(b2) + g.text(length));
}

QByteArray DataBroadcastData(Gen &g)
{
    return Ragged(g, g.bytes(3) + Sized(g, 30) + g.text(3) + Sized(g, 40));
}

QByteArray MosaicData(Gen &g)
{
    QByteArray d(1, char(g.byte()));
    for (int k = g.between(0, 5); k > 0; --k) {
        d += g.bytes(2);
        const int n = g.between(0, 4);
        d.append(char(n));
        for (int i = 0; i < n; ++i)
            d.append(char(g.chance(90) ? (g.byte() & 0xC0) | g.between(0, 15) : g.byte()));
        const uint8_t linkage = uint8_t(g.chance(80) ? g.between(0, 4) : g.byte());
        d.append(char(linkage));
        d += g.bytes(linkage == 1 ? 2 : linkage == 2 || linkage == 3 ? 6 : linkage == 4 ? 8 : 0);
    }
    return Ragged(g, d);
}

struct PageCase {
    const char *page;
    std::function<psi::TDescriptorSlot(Gen &)> make;
};

psi::TDescriptorSlot Tagged(Gen &g, uint8_t tag, const QByteArray &data)
{
    return storedgen::Descriptor(tag, g.sometimesShort(data));
}

const std::vector<PageCase> &PageCases()
{
    static const std::vector<PageCase> cases = {
        {"sdt service", [](Gen &g) { return Tagged(g, 0x48, ServiceData(g)); }},
        {"sdt generic", [](Gen &g) { return Tagged(g, g.byte(), g.bytes(g.between(0, 255))); }},
        {"sdt multilingual", [](Gen &g) { return Tagged(g, 0x5D, MultilingualData(g)); }},
        {"sdt mosaic", [](Gen &g) { return Tagged(g, 0x51, MosaicData(g)); }},
        {"sdt linkage", [](Gen &g) { return Tagged(g, 0x4A, LinkageData(g)); }},
        {"sdt nvod", [](Gen &g) { return Tagged(g, 0x4B, g.bytes(g.between(0, 255))); }},
        {"sdt caid", [](Gen &g) { return Tagged(g, 0x53, g.bytes(g.between(0, 255))); }},
        {"sdt telephone", [](Gen &g) { return Tagged(g, 0x57, TelephoneData(g)); }},
        {"sdt data broadcast", [](Gen &g) { return Tagged(g, 0x64, DataBroadcastData(g)); }},
        {"sdt private data", [](Gen &g) { return Tagged(g, 0x5F, Ragged(g, g.bytes(4))); }},
    };
    return cases;
}

QString Failure(const char *what, uint32_t seed, const QByteArray &stored, const pageoracle::Outcome &o)
{
    return QStringLiteral("%1, seed %2\n  stored  %3\n  written %4")
        .arg(QLatin1String(what))
        .arg(seed)
        .arg(storedgen::Hex(stored), storedgen::Hex(o.bytes));
}

// Runs `count` generated items through `run`; the first item whose bytes
// changed fails with its seed and both byte strings.
template <typename Item>
void Check(const char *what, uint32_t firstSeed, const std::function<Item(Gen &)> &make,
           const std::function<pageoracle::Outcome(const Item &)> &run,
           const std::function<QByteArray(const Item &)> &bytesOf)
{
    int written = 0;
    for (uint32_t seed = firstSeed; seed < firstSeed + ItemsPerPage; ++seed) {
        Gen g(seed);
        const Item stored = make(g);
        const pageoracle::Outcome o = run(stored);
        if (!o.refused() && o.bytes != bytesOf(stored))
            QFAIL(qPrintable(Failure(what, seed, bytesOf(stored), o)));
        written += o.refused() ? 0 : 1;
    }
    qInfo("%s: %d of %d written back", what, written, ItemsPerPage);
}

psi::TSDTSection SectionOf(Gen &g)
{
    psi::TSDTSection s;
    const QByteArray b = g.bytes(8);
    std::copy(b.begin(), b.end(), s.header.bytes.begin());
    s.header.bytes[0] = g.chance(50) ? 0x42 : 0x46;
    s.originalNetworkId.set(uint16_t(g.between(0, 0xFFFF)));
    s.reserved = g.byte();
    return s;
}

psi::TSDTService ServiceOf(Gen &g)
{
    psi::TSDTService s;
    s.serviceId.set(uint16_t(g.between(0, 0xFFFF)));
    s.eitFlags = g.byte();
    s.statusAndLength.set(uint16_t(g.between(0, 0xFFFF)));
    return s;
}

psi::TMosaicCell CellOf(Gen &g)
{
    psi::TMosaicCell c;
    c.head = {uint8_t(g.between(0, 1)), uint8_t(g.chance(50) ? 0 : g.byte()), uint8_t(g.between(0, 63))};
    c.logicalCellPresentationInfo = g.chance(70) ? uint8_t(g.between(0, 3)) : g.byte();
    c.reserved = uint8_t(g.between(0, 63));
    c.cellLinkageInfo = g.chance(70) ? uint8_t(g.between(0, 4)) : g.byte();
    for (uint16_t *v : {&c.bouquetId, &c.originalNetworkId, &c.transportStreamId, &c.serviceId, &c.eventId})
        *v = uint16_t(g.between(0, 0xFFFF));
    return c;
}

} // namespace

class GeneratedSdtTest : public QObject {
    Q_OBJECT
private slots:
    void init() { SetMainWindowSink(&sink); }
    void cleanup() { SetMainWindowSink(nullptr); }

    void descriptorPageKeepsStoredBytes_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(PageCases().size()); ++i)
            QTest::newRow(PageCases()[std::size_t(i)].page) << i;
    }
    void descriptorPageKeepsStoredBytes()
    {
        QFETCH(int, index);
        const PageCase &c = PageCases()[std::size_t(index)];
        const pageoracle::DescriptorRun *run = pageoracle::DescriptorPageRun(QLatin1String(c.page));
        QVERIFY(run);
        Check<psi::TDescriptorSlot>(c.page, 1000u * uint32_t(index + 1), c.make, *run, pageoracle::WireOf);
    }

    void sectionHeaderKeepsStoredBytes()
    {
        Check<psi::TSDTSection>("sdt section header", 20000, SectionOf, pageoracle::SdtSectionRun,
                                pageoracle::SectionBytes);
    }

    void serviceEntryKeepsStoredBytes()
    {
        Check<psi::TSDTService>("sdt service entry", 30000, ServiceOf, pageoracle::SdtServiceRun,
                                pageoracle::ServiceBytes);
    }

    void mosaicDialogKeepsTheCell()
    {
        Check<psi::TMosaicCell>("mosaic cell dialog", 40000, CellOf, pageoracle::MosaicDialogRun,
                                pageoracle::CellBytes);
    }

private:
    psieditortest::RecordingSink sink;
};

QTEST_MAIN(GeneratedSdtTest)
#include "generated_sdt_qtest.moc"
