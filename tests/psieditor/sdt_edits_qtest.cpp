// Single edits on descriptor pages (the SDT's, and a few NIT and PMT ones
// that share their rules) and the mosaic cell dialog, written over the
// stored bytes: the edited field changes, what the operator did not touch
// stays as stored.

#include "core/messages/mainmessages.h"
#include "psi/psimessages.h"
#include "psieditor/mosaicdialog.h"
#include "tests/psieditor/support/editroundtrip.h"
#include "tests/psieditor/support/modaltest.h"
#include "tests/psieditor/support/recordingsink.h"

#include <QPushButton>
#include <QTest>

using namespace psieditor;

namespace {

QByteArray Bytes(const char *hex) { return QByteArray::fromHex(hex); }

// A 6 x 6 mosaic descriptor: logical cell 5 (cells 7 and 6, linkage 0),
// then logical cell 2 (cell 0, bouquet 1234); reserved bits set in the
// first byte, the id byte and presentation byte of cell 5, and its member 7.
constexpr char Mosaic[] = "510e5d15f90247060008020100011234";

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
        QTest::newRow("data broadcast text keeps a no-break space")
            << "sdt data broadcast" << Bytes("640b00010200656e670361a062") << "Memo4" << -1 << -1
            << QString::fromLatin1("a\xA0" "c") << Bytes("640b00010200656e670361a063");
        // A no-break space and a blank are different characters: typing one
        // for the other is an edit.
        QTest::newRow("data broadcast text: a no-break space typed as a blank")
            << "sdt data broadcast" << Bytes("640d12345600656e67054142a04344") << "Memo4" << -1 << -1 << "AB CD"
            << Bytes("640d12345600656e67054142204344");
        QTest::newRow("data broadcast text: a blank typed as a no-break space")
            << "sdt data broadcast" << Bytes("640d12345600656e67054142204344") << "Memo4" << -1 << -1
            << QString::fromLatin1("AB\xA0" "CD") << Bytes("640d12345600656e67054142a04344");
        QTest::newRow("nit stuffing: a no-break space typed as a blank")
            << "nit stuffing" << Bytes("42064142a0434400") << "stuff" << -1 << -1 << "AB CD"
            << Bytes("4206414220434400");
        // An edited memo's lines end with CR LF, whatever ended the stored ones.
        QTest::newRow("data broadcast text: lines written with CR LF")
            << "sdt data broadcast" << Bytes("640b12345600656e6703410d42") << "Memo4" << -1 << -1 << "A\nC"
            << Bytes("640c12345600656e6704410d0a43");
        // Trailing partial entries no row shows stay behind the rows.
        QTest::newRow("multilingual keeps a trailing partial entry")
            << "sdt multilingual" << Bytes("5d0c656e67015001" "4e" "6672610541") << "MulLanList" << 2 << 1 << "M"
            << Bytes("5d0c656e67015001" "4d" "6672610541");
        QTest::newRow("VBI keeps a line entry whose line bytes are all missing")
            << "pmt vbi" << Bytes("450201ca") << "VBIDataList" << 1 << 1 << "A" << Bytes("45040a0001ca");
        QTest::newRow("VBI keeps a last line entry without line bytes")
            << "pmt vbi" << Bytes("45030100d8") << "VBIDataList" << 1 << 1 << "A" << Bytes("45050a000100d8");
        // A 6 x 6 mosaic: logical cell 5 (cells 7 and 6, in that order) before
        // logical cell 2 (cell 0), reserved bits set in the id, presentation
        // and member bytes.
        QTest::newRow("mosaic entry point: the logical cells stay as stored")
            << "sdt mosaic" << Bytes(Mosaic) << "ComboBox13" << -1 << -1 << "1"
            << Bytes("510edd15f90247060008020100011234");
        QTest::newRow("mosaic rows grown: the logical cells stay as stored")
            << "sdt mosaic" << Bytes(Mosaic) << "ComboBox3" << -1 << -1 << "6"
            << Bytes("510e5e15f90247060008020100011234");
        QTest::newRow("mosaic columns grown: members renumbered in place")
            << "sdt mosaic" << Bytes(Mosaic) << "ComboBox4" << -1 << -1 << "6"
            << Bytes("510e6d15f90248070008020100011234");
        QTest::newRow("mosaic entry without members stays")
            << "sdt mosaic" << Bytes("510a550c0100000802010000") << "ComboBox13" << -1 << -1 << "1"
            << Bytes("510ad50c0100000802010000");
        QTest::newRow("mosaic entries of one id stay apart")
            << "sdt mosaic" << Bytes("510b5508020100000802010100") << "ComboBox13" << -1 << -1 << "1"
            << Bytes("510bd508020100000802010100");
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

    // Clicks and the cell dialog on the mosaic page change the logical cells
    // they touch; the others stay as stored.
    void mosaicCellEdit_data()
    {
        QTest::addColumn<QList<int>>("ctrlClicks");
        QTest::addColumn<int>("cell"); // double-clicked; -1: none
        QTest::addColumn<QString>("control"); // of the cell dialog; empty: OK as shown
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("presentation edited in place")
            << QList<int>{} << 6 << "ComboBox1" << "2" << Bytes("510e5d15fa0247060008020100011234");
        QTest::newRow("id edited in place")
            << QList<int>{} << 7 << "Edit1" << "09" << Bytes("510e5d25f90247060008020100011234");
        QTest::newRow("a marked free cell joins after the stored members")
            << QList<int>{8} << 7 << "" << "" << Bytes("510f5d15f9034706080008020100011234");
        QTest::newRow("a member freed leaves the others as stored")
            << QList<int>{6} << -1 << "" << "" << Bytes("510d5d15f901470008020100011234");
        QTest::newRow("a logical cell left out goes, the others stay")
            << QList<int>{} << 0 << "CheckBox1" << "0" << Bytes("51075d15f902470600");
        QTest::newRow("a new logical cell follows the stored ones")
            << QList<int>{} << 20 << "CheckBox1" << "1"
            << Bytes("51155d15f90247060008020100011234500001140100" "00");
    }
    void mosaicCellEdit()
    {
        QFETCH(QList<int>, ctrlClicks);
        QFETCH(int, cell);
        QFETCH(QString, control);
        QFETCH(QString, value);
        QFETCH(QByteArray, written);
        SdtMosaicPage page;
        QVERIFY(page.fill(Slot(Bytes(Mosaic))));
        for (int i : ctrlClicks)
            page.markByClick(i, Qt::ControlModifier);
        if (cell >= 0) {
            psieditortest::OnModal<TfrmEditMosaic>([&](TfrmEditMosaic &dialog) {
                const std::optional<editroundtrip::Field> f = FieldNamed(&dialog, control, -1, -1);
                if (!control.isEmpty() && !(f && editroundtrip::SetValue(&dialog, *f, value)))
                    dialog.reject();
                else
                    psieditortest::Find<QPushButton>(dialog, "BitBtn2")->click();
            });
            QVERIFY(page.editCell(cell));
        }
        psi::TDescriptorSlot out;
        QVERIFY(!page.encode(out));
        QCOMPARE(pageoracle::WireOf(out).toHex(' '), written.toHex(' '));
    }

    // Cells joined to a stored logical cell whose entries fill the descriptor:
    // the page refuses what no longer fits.
    void mosaicGrownPastTheLimitIsRefused()
    {
        QByteArray stored("\x51\xF8\x77", 3); // 8 x 8; 19 logical cells of one cell each, 13 bytes apiece
        for (int k = 0; k < 19; ++k)
            stored += QByteArray(1, char(k << 2)) + '\0' + '\1' + char(k) + '\4' + QByteArray(8, char(k));
        QCOMPARE(stored.size(), 2 + 0xF8);
        QStringList shown;
        psi::ScopedMessageSink psiSink{[&](const psi::Message &m) { shown << m.text; }};
        SdtMosaicPage page;
        QVERIFY(page.fill(Slot(stored)));
        for (int i = 19; i <= 26; ++i)
            page.markByClick(i, Qt::ControlModifier);
        psieditortest::OnModal<TfrmEditMosaic>(
            [](TfrmEditMosaic &dialog) { psieditortest::Find<QPushButton>(dialog, "BitBtn2")->click(); });
        QVERIFY(page.editCell(18));
        psi::TDescriptorSlot out;
        QVERIFY(page.encode(out));
        QCOMPARE(shown, QStringList{QString::fromUtf8(psi::texts::DescriptorExceedLengthLimit)});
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
