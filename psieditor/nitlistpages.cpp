// Service list, private data specifier, announcement support, stuffing and
// logical channel pages of the NIT sheet's transport-stream loop.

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

// ---- Service list ----

NITServiceListPage::NITServiceListPage(QWidget *parent)
    : NITGridPage(nit::NITGrid::ServiceList, "ServiceList", T::ServiceListColumns, {60, 180, 246},
                  {-1, KeyFilterKindHex, -1}, T::AddButton, "Button3", "Button4", parent)
{
    SetPickList(m_grid, 2, T::ServiceTypePicks);
}

void NITServiceListPage::showDescriptor(const psi::TDescriptorSlot &d)
{
    ImpGridCells cells(*m_grid);
    nit::DecodeServiceList(d, cells);
}

PageVerdict NITServiceListPage::encode(psi::TDescriptorSlot &out)
{
    return EncodeGrid(m_grid,
                      [&](GridCells &cells, GridCellMark *mark) { return nit::EncodeServiceList(cells, out, mark); });
}

// ---- Private data specifier ----

NITPrivateDataPage::NITPrivateDataPage(QWidget *parent) : NITDescriptorPage(parent)
{
    m_specifier = new QLineEdit(this);
    m_specifier->setObjectName(QStringLiteral("private_data_spec_2"));
    m_specifier->setMaxLength(8);
    EditKeyFilter::install(m_specifier, KeyFilterKindHex);
    auto *form = new QFormLayout(this);
    form->addRow(T::PrivateDataSpecifierLabel, m_specifier);
}

void NITPrivateDataPage::showDescriptor(const psi::TDescriptorSlot &d)
{
    m_specifier->setText(nit::DecodePrivateDataSpecifier(d));
}

PageVerdict NITPrivateDataPage::encode(psi::TDescriptorSlot &out)
{
    return nit::EncodePrivateDataSpecifier(m_specifier->text(), out);
}

// ---- Announcement support ----

NITAnnouncementPage::NITAnnouncementPage(QWidget *parent)
    : NITGridPage(nit::NITGrid::Announcement, "CAIDList", T::AnnounceColumns, {78, 78, 78, 60, 78, 62, 78},
                  {-1, KeyFilterKindDecimal, KeyFilterKindDecimal, KeyFilterKindDecimal, KeyFilterKindDecimal,
                   KeyFilterKindDecimal, KeyFilterKindDecimal},
                  T::AddButtonUpper, "Button7", "Button8", parent)
{
    SetPickList(m_grid, 1, T::AnnounceBoxes);
    SetPickList(m_grid, 2, T::ReferenceTypes);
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

void NITAnnouncementPage::showDescriptor(const psi::TDescriptorSlot &d)
{
    ImpGridCells cells(*m_grid);
    const quint8 indicator = nit::DecodeAnnouncement(d, cells);
    for (int bit = 0; bit < 8; ++bit)
        m_boxes[std::size_t(bit)]->setChecked((indicator >> bit) & 1);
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

NITStuffingPage::NITStuffingPage(QWidget *parent) : NITDescriptorPage(parent)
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
}

void NITStuffingPage::showDescriptor(const psi::TDescriptorSlot &d)
{
    QStringList lines = m_text->toPlainText().split(QLatin1Char('\n'));
    lines[0] = nit::DecodeStuffing(d);
    m_text->setPlainText(lines.join(QLatin1Char('\n')));
}

PageVerdict NITStuffingPage::encode(psi::TDescriptorSlot &out) { return nit::EncodeStuffing(m_text->toPlainText(), out); }

// ---- Logical channel ----

NITLogicalChannelPage::NITLogicalChannelPage(QWidget *parent)
    : NITGridPage(nit::NITGrid::LogicalChannel, "LogicalChannel", T::LogicalChannelColumns, {70, 138, 138, 157},
                  {-1, KeyFilterKindHex, KeyFilterKindBinary, KeyFilterKindHex}, T::AddButton, "Button29", "Button30",
                  parent)
{
}

void NITLogicalChannelPage::showDescriptor(const psi::TDescriptorSlot &d)
{
    ImpGridCells cells(*m_grid);
    nit::DecodeLogicalChannel(d, cells);
}

PageVerdict NITLogicalChannelPage::encode(psi::TDescriptorSlot &out)
{
    ImpGridCells cells(*m_grid);
    return nit::EncodeLogicalChannel(cells, out);
}

} // namespace psieditor
