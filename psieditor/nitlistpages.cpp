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

namespace psieditor {

namespace T = nittexts;

namespace {

} // namespace

// ---- Announcement support ----

NITAnnouncementPage::NITAnnouncementPage(QWidget *parent) : NITGridPage(nit::NITGrid::Announcement, parent)
{
    auto *boxes = new QWidget(this);
    auto *grid = new QGridLayout(boxes);
    for (int bit = 0; bit < 8; ++bit) {
        auto *box = new QCheckBox(T::AnnounceBoxes[bit], boxes);
        box->setObjectName(QStringLiteral("AnnouceB") + QString::number(bit));
        m_boxes[std::size_t(bit)] = box;
        grid->addWidget(box, bit / 4, bit % 4);
    }
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, boxes);
}

bool NITAnnouncementPage::fill(const psi::TDescriptorSlot &d)
{
    ImpGridCells cells(*m_grid);
    const quint8 indicator = nit::DecodeAnnouncement(d, cells);
    for (int bit = 0; bit < 8; ++bit)
        m_boxes[std::size_t(bit)]->setChecked((indicator >> bit) & 1);
    return true;
}

PageVerdict NITAnnouncementPage::encode(psi::TDescriptorSlot &out)
{
    quint8 indicator = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (m_boxes[std::size_t(bit)]->isChecked())
            indicator |= quint8(1 << bit);
    ImpGridCells cells(*m_grid);
    return nit::EncodeAnnouncement(indicator, cells, out);
}

// ---- Stuffing ----

NITStuffingPage::NITStuffingPage(QWidget *parent)
    : NITFieldsPage<QString>(nit::DecodeStuffing, nit::EncodeStuffing, parent)
{
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("stuff"));
    LimitMemoLength(m_text, 253);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(T::StuffingLabel, this));
    layout->addWidget(m_text, 1);
    auto *note = new QLabel(T::StuffingNote, this);
    note->setWordWrap(true);
    layout->addWidget(note);
    bind([this](QString &text) { text = m_text->toPlainText(); },
         [this](const QString &text) {
             QStringList lines = m_text->toPlainText().split(QLatin1Char('\n'));
             lines[0] = text;
             m_text->setPlainText(lines.join(QLatin1Char('\n')));
         });
}

} // namespace psieditor
