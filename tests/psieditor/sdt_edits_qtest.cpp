// Single edits on SDT pages and the mosaic cell dialog, written over the
// stored bytes: the edited field changes, what the operator did not touch
// stays as stored.

#include "core/messages/mainmessages.h"
#include "tests/psieditor/support/editroundtrip.h"
#include "tests/psieditor/support/modaltest.h"
#include "tests/psieditor/support/recordingsink.h"

#include <QTest>

using namespace psieditor;

namespace {

QByteArray Bytes(const char *hex) { return QByteArray::fromHex(hex); }

psi::TDescriptorSlot Slot(const QByteArray &wire)
{
    psi::TDescriptorSlot d{};
    d.tag = uint8_t(wire[0]);
    d.length = uint8_t(wire.size() - 2);
    for (int i = 2; i < wire.size(); ++i)
        d.data[std::size_t(i - 2)] = uint8_t(wire[i]);
    return d;
}

// The field of the page named `control` (a grid cell when col >= 0).
std::optional<editroundtrip::Field> FieldNamed(QWidget *root, const QString &control, int col, int row)
{
    const std::vector<QWidget *> controls = editroundtrip::Controls(root);
    for (int i = 0; i < int(controls.size()); ++i)
        if (controls[std::size_t(i)]->objectName() == control)
            return editroundtrip::Field{i, col, row};
    return std::nullopt;
}

// Opens the harness on `stored`, sets one field as the operator does and OKs.
template <typename Item>
QByteArray EditOnce(pageoracle::Harness<Item> &h, const Item &stored, const QString &control, int col, int row,
                    const QString &value, const std::function<QByteArray(const Item &)> &bytesOf)
{
    QWidget *root = h.open(stored);
    if (!root)
        return "(not shown)";
    const std::optional<editroundtrip::Field> f = FieldNamed(root, control, col, row);
    if (!f || !editroundtrip::SetValue(root, *f, value))
        return "(field not set)";
    const pageoracle::Confirmed<Item> c = h.ok();
    return c.item ? bytesOf(*c.item) : QByteArray("(refused)");
}

} // namespace

class SdtEditsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { SetMainWindowSink(&sink); }
    void cleanup() { SetMainWindowSink(nullptr); }

    void descriptorEdit_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("written");
        // Showing a stored link type 4 runs no handler: the service ID stays.
        QTest::newRow("linkage type 4, TS ID edited")
            << "sdt linkage" << Bytes("4a0a796094e74b16041497ee") << "Edit5" << -1 << -1 << "7961"
            << Bytes("4a0a796194e74b16041497ee");
        QTest::newRow("private data specifier keeps its trailing byte")
            << "sdt private data" << Bytes("5f0562ff977423") << "Edit27" << -1 << -1 << "62FF9775"
            << Bytes("5f0562ff977523");
        QTest::newRow("NVOD keeps a trailing partial entry")
            << "sdt nvod" << Bytes("4b08000100020003abcd") << "NVODList" << 3 << 1 << "0004"
            << Bytes("4b08000100020004abcd");
        QTest::newRow("CA identifier keeps a trailing partial entry")
            << "sdt caid" << Bytes("53030b00ee") << "ImpStringgrid1" << 1 << 1 << "0B01" << Bytes("53030b01ee");
        QTest::newRow("CA identifier row not edited stays")
            << "sdt caid" << Bytes("53040b000c00") << "ImpStringgrid1" << 1 << 2 << "0C01"
            << Bytes("53040b000c01");
    }
    void descriptorEdit()
    {
        QFETCH(QString, page);
        QFETCH(QByteArray, stored);
        QFETCH(QString, control);
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(QString, value);
        QFETCH(QByteArray, written);
        psieditortest::BoxCloser boxes;
        const pageoracle::DescriptorPageKind *kind = pageoracle::DescriptorPageKindNamed(page);
        QVERIFY(kind);
        const auto h = kind->harness();
        QCOMPARE(EditOnce<psi::TDescriptorSlot>(*h, Slot(stored), control, col, row, value, pageoracle::WireOf).toHex(' '),
                 written.toHex(' '));
    }

    // Another linkage chosen in the cell dialog writes the identifiers the
    // cell held (OK never sets the ones a linkage does not use).
    void mosaicDialogLinkageKeepsIdentifiers()
    {
        psi::TMosaicCell cell{};
        cell.head = {1, 0, 2};
        cell.cellLinkageInfo = 1;
        cell.bouquetId = 0x1111;
        cell.originalNetworkId = 0x2222;
        cell.transportStreamId = 0x3333;
        cell.serviceId = 0x4444;
        cell.eventId = 0x5555;
        pageoracle::MosaicDialogHarness h;
        psi::TMosaicCell expected = cell;
        expected.cellLinkageInfo = 2;
        QCOMPARE(EditOnce<psi::TMosaicCell>(h, cell, QStringLiteral("ComboBox2"), -1, -1, QStringLiteral("2"),
                                            pageoracle::CellBytes)
                     .toHex(' '),
                 pageoracle::CellBytes(expected).toHex(' '));
    }

private:
    psieditortest::RecordingSink sink;
};

QTEST_MAIN(SdtEditsTest)
#include "sdt_edits_qtest.moc"
