// The announcement support and stuffing pages of the NIT sheet's
// transport-stream loop.

#include "psieditor/editorgridrows.h"
#include "psieditor/editorutils.h"
#include "psieditor/nitdescriptorpages.h"
#include "psieditor/nittexts.h"
#include "psieditor/pagecontrols.h"
#include "widgets/impstringgrid.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace psieditor {

namespace T = nittexts;

// ---- Announcement support ----

NITAnnouncementPage::NITAnnouncementPage(QWidget *parent) : NITGridPage(nit::NITGrid::Announcement, parent)
{
    // The boxes get a widget of their own so that they can go into the base page's layout as one
    // item.
    auto *boxes = new QWidget(this);
    auto *grid = new QGridLayout(boxes);
    for (int bit = 0; bit < 8; ++bit) {
        auto *box = new QCheckBox(T::AnnounceBoxes[bit], boxes);
        box->setObjectName(QStringLiteral("AnnouceB") + QString::number(bit));
        m_boxes[std::size_t(bit)] = box;
        // Four boxes to a row, lowest bit first: bit 5 lands in row 1, column 1.
        grid->addWidget(box, bit / 4, bit % 4);
    }
    // The cast holds only while NITGridPage gives the page a QVBoxLayout; index 0 puts the boxes
    // above what the base page laid out.
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, boxes);
}

bool NITAnnouncementPage::fill(const psi::TDescriptorSlot &d)
{
    ImpGridCells cells(*m_grid);
    // Emptied first so that encode(), which hands m_loaded to the encoder, meets nothing left from
    // the descriptor shown before.
    m_loaded = {};
    const quint8 indicator = nit::DecodeAnnouncement(d, cells, &m_loaded);
    MarkGridCellsLoaded(m_grid);
    for (int bit = 0; bit < 8; ++bit)
        m_boxes[std::size_t(bit)]->setChecked((indicator >> bit) & 1);
    m_stored.filled(this, d);
    return true;
}

PageVerdict NITAnnouncementPage::encode(psi::TDescriptorSlot &out)
{
    // The reverse of fill(): box n gives bit n, so boxes 0 and 2 alone give 0x05.
    quint8 indicator = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (m_boxes[std::size_t(bit)]->isChecked())
            indicator |= quint8(1 << bit);
    ImpGridCells cells(*m_grid);
    return m_stored.written(this, nit::EncodeAnnouncement(indicator, cells, out, &m_loaded), out);
}

// ---- Stuffing ----

NITStuffingPage::NITStuffingPage(QWidget *parent)
    : NITFieldsPage<nit::TextFields>(nit::DecodeStuffingFields, nit::EncodeStuffing, parent)
{
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("stuff"));
    LimitMemoLength(m_text, 253);
    TakeRoomLeft(m_text, 3);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(T::StuffingLabel, this));
    layout->addWidget(m_text, 1);
    auto *note = new QLabel(T::StuffingNote, this);
    note->setWordWrap(true);
    layout->addWidget(note);
    // The memo's text when it was filled, the text it was filled with, and
    // the count of the memo's lines under that text.
    struct Loaded {
        QString memo, text;
        qsizetype linesUnder = -1;
    };
    // Both lambdas hold the same record: the fill writes it and the read compares with it, so it
    // must outlive this constructor.
    auto loaded = std::make_shared<Loaded>();
    bind(
        [this, loaded](nit::TextFields &f) {
            const QString memo = MemoCharacters(m_text);
            // An unedited memo gives back the text exactly as it was filled in, not as the memo
            // holds it.
            f.text = memo == loaded->memo ? loaded->text : memo;
        },
        [this, loaded](const nit::TextFields &f) {
            // The text shown before (all its lines, when it held line ends)
            // gives way to the new one; the lines under it stay.
            QStringList lines = MemoCharacters(m_text).split(QLatin1Char('\n'));
            // Example: a filled text of two lines with one line under it leaves three lines and
            // linesUnder 1, so mid(2) keeps just the last. Before the first fill linesUnder is -1
            // and everything below the first line stays.
            const qsizetype under = loaded->linesUnder < 0 ? lines.size() - 1 : std::min(loaded->linesUnder, lines.size() - 1);
            lines = lines.mid(lines.size() - under);
            lines.prepend(f.text);
            m_text->setPlainText(lines.join(QLatin1Char('\n')));
            *loaded = {MemoCharacters(m_text), f.text, under};
        });
    bindKept(&nit::TextFields::stored);
}

} // namespace psieditor
