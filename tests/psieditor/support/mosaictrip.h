// The mosaic page's logical cells edited as the operator edits them: a cell
// double-clicked and changed in the cell dialog, a free cell marked and
// joined. The field round trip reaches only the page's three lists.
// - MosaicCellTrip: each logical cell of the stored mosaic given another
//   presentation and then its own again;
// - MosaicLengthTrip: mosaics of 253 to 255 data bytes grown by one member:
//   written up to 255 bytes, refused past them.
#pragma once

#include "psi/psimessages.h"
#include "psieditor/mosaicdialog.h"
#include "tests/psieditor/support/editroundtrip.h"
#include "tests/psieditor/support/modaltest.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <set>

namespace editroundtrip {

inline psieditor::SdtMosaicPage *MosaicPageOf(QWidget *root)
{
    auto *page = qobject_cast<psieditor::SdtMosaicPage *>(root);
    return page || !root ? page : root->findChild<psieditor::SdtMosaicPage *>();
}

// The cell dialog on cell `cell` of the page `root` shows, OK pressed after
// its presentation is set to `presentation` (0-3 an item, else the unknown
// item and the value); false when the page or the dialog refused.
inline bool PresentationThroughDialog(QWidget *root, int cell, int presentation)
{
    psieditor::SdtMosaicPage *page = MosaicPageOf(root);
    if (!page)
        return false;
    psieditortest::OnModal<psieditor::TfrmEditMosaic>([presentation](psieditor::TfrmEditMosaic &dialog) {
        psieditortest::Find<QComboBox>(dialog, "ComboBox1")->setCurrentIndex(std::min(presentation, 4));
        if (presentation >= 4)
            psieditortest::Find<QLineEdit>(dialog, "Edit7")->setText(QString::number(presentation));
        psieditortest::Find<QPushButton>(dialog, "BitBtn2")->click();
        if (dialog.isVisible()) // refused: its box is closed and kept
            dialog.reject();
    });
    return page->editCell(cell);
}

// Each logical cell of the stored mosaic (its first four ids) whose entries
// agree on presentation and linkage, its id one the dialog takes (0-0x1F;
// a stored id above is refused at the dialog's OK, "LogicCell ID Exceed
// ValueRange:0~0x1f!"): its first member double-clicked, its
// presentation changed in the cell dialog, OK; the page opened on what was
// written, the stored presentation chosen again, OK. Written: the cell's
// entries merged into its first (MosaicRewritten, nothing cut) with the new
// presentation; back: the same with the stored one; other entries as
// stored.
template <typename Item>
void MosaicCellTrip(const char *page, const HarnessMaker<Item> &make, const Item &stored,
                    const std::function<QByteArray(const Item &)> &bytesOf, Report &report)
{
    if (QLatin1String(page) != QLatin1String("sdt mosaic"))
        return;
    std::unique_ptr<Harness<Item>> h = make();
    if (!h->open(stored) || !h->ok().item)
        return;
    const QByteArray wire = bytesOf(stored);
    const std::optional<std::vector<MosaicEntry>> entries = MosaicEntries(wire);
    if (!entries)
        return;
    std::vector<uint8_t> ids;
    for (const MosaicEntry &e : *entries)
        if (!e.members.isEmpty() && e.id() <= 0x1F && std::find(ids.begin(), ids.end(), e.id()) == ids.end())
            ids.push_back(e.id());
    const auto all = [](char) { return true; };
    for (std::size_t k = 0; k < ids.size() && k < 4; ++k) {
        const uint8_t id = ids[k];
        const MosaicEntry *first = nullptr;
        bool agree = true;
        for (const MosaicEntry &e : *entries) {
            if (e.id() != id)
                continue;
            first = first ? first : &e;
            agree = agree && (uint8_t(e.head[1]) & 7) == (uint8_t(first->head[1]) & 7) && e.linkage == first->linkage;
        }
        if (!agree || first->members.isEmpty())
            continue;
        const int cell = uint8_t(first->members[0]) & 0x3F;
        const int x = uint8_t(first->head[1]) & 7, y = (x + 1) % 4;
        const QString what = QStringLiteral("%1: logical cell %2 (cell %3) given presentation %4 and %5 again")
                                 .arg(QLatin1String(page))
                                 .arg(id)
                                 .arg(cell)
                                 .arg(y)
                                 .arg(x);
        const qsizetype boxes = psieditortest::ClosedBoxTexts().size();
        if (!PresentationThroughDialog(h->open(stored), cell, y)) {
            report.faults << what + QStringLiteral(": the cell dialog refused (%1)\n  stored  ")
                                        .arg(RefusalText(QStringLiteral("(shown)"), boxes)) +
                                 Hex(wire);
            continue;
        }
        const Confirmed<Item> edited = h->ok();
        const QByteArray wantEdited = MosaicRewritten(wire, *entries, all, {id}, y);
        if (!edited.item || bytesOf(*edited.item) != wantEdited) {
            report.faults << what + QStringLiteral(": written %1\n  stored  %2\n  wanted  %3")
                                        .arg(edited.item ? Hex(bytesOf(*edited.item)) : QStringLiteral("(refused) ") + edited.refusal,
                                             Hex(wire), Hex(wantEdited));
            continue;
        }
        if (!PresentationThroughDialog(h->open(*edited.item), cell, x)) {
            report.faults << what + QStringLiteral(": the cell dialog refused going back\n  edited  ") +
                                 Hex(bytesOf(*edited.item));
            continue;
        }
        const Confirmed<Item> back = h->ok();
        const QByteArray wantBack = MosaicRewritten(wire, *entries, all, {id}, x);
        ++report.edits;
        if (!back.item || bytesOf(*back.item) != wantBack)
            report.faults << what + QStringLiteral(": back %1\n  stored  %2\n  wanted  %3")
                                        .arg(back.item ? Hex(bytesOf(*back.item)) : QStringLiteral("(refused) ") + back.refusal,
                                             Hex(wire), Hex(wantBack));
    }
}

// A mosaic of 8 x 8 cells of `length` data bytes (253 to 255): logical
// cells 0-18 of one member each (cells 0-18) with linkage 4, then logical
// cell 19 on cell 20 (and 21) whose linkage makes up the rest. Cell 24,
// free, lies under cell 16.
inline QByteArray MosaicOfLength(int length)
{
    QByteArray d(1, char(0x77));
    const auto entry = [&d](int id, const QByteArray &members, const QByteArray &linkage) {
        d += char(id << 2);
        d += char(1);
        d += char(members.size());
        d += members + linkage;
    };
    for (int id = 0; id < 19; ++id)
        entry(id, QByteArray(1, char(id)), char(4) + QByteArray(8, char(id)));
    if (length == 253)
        entry(19, QByteArray(1, char(20)), QByteArray(1, char(0)));
    else if (length == 254)
        entry(19, QByteArray("\x14\x15", 2), QByteArray(1, char(0)));
    else
        entry(19, QByteArray(1, char(20)), QByteArray("\x01\x12\x34", 3));
    return d;
}

// The data grown past the limit by the page: a free cell joined to a
// logical cell through the cell dialog adds a member byte, so mosaics of
// 253 and 254 bytes are written as 254 and 255 bytes (the joined cell
// listed after the logical cell's member), and one of 255 is refused at 256
// with the length message.
template <typename Item>
void MosaicLengthTrip(const char *page, const HarnessMaker<Item> &make, const std::function<Item(const QByteArray &)> &itemOf,
                      const std::function<QByteArray(const Item &)> &bytesOf, Report &report)
{
    if (QLatin1String(page) != QLatin1String("sdt mosaic"))
        return;
    QStringList told;
    const psi::ScopedMessageSink psiMessages([&told](const psi::Message &m) { told << m.text; });
    std::unique_ptr<Harness<Item>> h = make();
    for (int length : {253, 254, 255}) {
        const QByteArray data = MosaicOfLength(length);
        psieditor::SdtMosaicPage *mosaic = MosaicPageOf(h->open(itemOf(QByteArray(1, char(0x51)) + char(data.size()) + data)));
        if (!mosaic) {
            report.faults << QStringLiteral("%1: a mosaic of %2 bytes is not shown").arg(QLatin1String(page)).arg(length);
            continue;
        }
        mosaic->markByClick(24, Qt::ControlModifier);
        psieditortest::OnModal<psieditor::TfrmEditMosaic>([](psieditor::TfrmEditMosaic &dialog) {
            psieditortest::Find<QPushButton>(dialog, "BitBtn2")->click();
        });
        if (!mosaic->editCell(16)) {
            report.faults << QStringLiteral("%1: the cell dialog refused cell 16 unedited").arg(QLatin1String(page));
            continue;
        }
        told.clear();
        const Confirmed<Item> c = h->ok();
        ++report.boundValues;
        QByteArray want = data;
        want.insert(1 + 16 * 13 + 4, char(24));
        want[1 + 16 * 13 + 2] = char(2);
        if (length < 255 && (!c.item || bytesOf(*c.item) != QByteArray(1, char(0x51)) + char(want.size()) + want))
            report.faults << QStringLiteral("%1: cell 24 joined to logical cell 16 of a mosaic of %2 bytes: %3")
                                 .arg(QLatin1String(page))
                                 .arg(length)
                                 .arg(c.item ? QStringLiteral("written ") + Hex(bytesOf(*c.item))
                                             : QStringLiteral("refused: ") + c.refusal);
        else if (length == 255 && (c.item || !told.contains(QString::fromUtf8(psi::texts::DescriptorExceedLengthLimit))))
            report.faults << QStringLiteral("%1: a mosaic grown to 256 bytes is %2")
                                 .arg(QLatin1String(page),
                                      c.item ? QStringLiteral("written: ") + Hex(bytesOf(*c.item))
                                             : QStringLiteral("refused without the length message: ") + told.join(QLatin1Char('|')));
    }
}

} // namespace editroundtrip
