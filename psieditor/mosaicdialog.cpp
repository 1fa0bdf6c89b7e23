/*
 * Draws the grid of a mosaic descriptor and lets the operator mark cells, edit one in a modal
 * dialog and change the grid's size. The page's layout is the single source of truth: handlers
 * change it first, then copy it into the table items, whose data roles tell the delegate how to
 * paint. Clicks travel from the grid as row and column and become a row-major index into the
 * cells. The dialog edits a cell in place through a pointer, after which the page spreads the edit
 * to related cells. Filling decodes a descriptor into the layout, and encoding writes the layout
 * back, handing over the stored descriptor if there was one.
 */
#include "psieditor/mosaicdialog.h"
#include "core/windows/typinglimit.h"

#include "core/windows/formutils.h"
#include "psi/byteutils.h"
#include "psieditor/editorutils.h"
#include "psieditor/sdttexts.h"
#include "widgets/xpskinmanager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace psieditor {

namespace t = sdttexts;
using namespace mosaic;

namespace {

// Item data keys shared by refreshTexts(), which writes them, and the delegate, which reads them.
// They start above Qt::UserRole so that they cannot collide with the display and alignment roles
// Qt itself uses on the same items.
enum CellRole { RoleMarked = Qt::UserRole + 1, RoleInUse, RolePresentation, RoleBad };

const QColor Green(0, 128, 0);
const QColor LightGreen(192, 220, 192);
const QColor Teal(0, 128, 128);
const QColor SkyBlue(166, 202, 240);
const QColor Purple(128, 0, 128);
const QColor Red(255, 0, 0);
const QColor Yellow(255, 255, 0);


// Values 1 to 3 have their own colour; 0 and everything from 4 up fall to SkyBlue. That is also
// the back colour of a marked cell not in use, so there only the text colour, red or purple, tells
// the two apart.
QColor PresentationColour(int presentation)
{
    switch (presentation) {
    case 1: return Green;
    case 2: return LightGreen;
    case 3: return Teal;
    default: return SkyBlue;
    }
}

// Paints by precedence: bad cell, then selected, then unmarked, then marked. The first match
// returns, so a selected marked cell shows a green frame but not its presentation colour until the
// selection moves away.
class MosaicCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem plain = option;
        // The style must not draw its own highlight; selection is shown only by the frame drawn
        // below.
        plain.state &= ~QStyle::State_Selected;
        // drawRect() with a one pixel pen reaches one pixel past the rectangle's width and height,
        // so the frame is shrunk by one to stay inside the cell.
        const QRect r = option.rect.adjusted(0, 0, -1, -1);
        if (index.data(RoleBad).toBool()) {
            p->fillRect(option.rect, Yellow);
            p->drawText(option.rect, Qt::AlignCenter, index.data().toString());
            return;
        }
        if (option.state & QStyle::State_Selected) {
            QStyledItemDelegate::paint(p, plain, index);
            p->setPen(Green);
            p->drawRect(r);
            return;
        }
        if (!index.data(RoleMarked).toBool()) {
            QStyledItemDelegate::paint(p, plain, index);
            return;
        }
        const bool inUse = index.data(RoleInUse).toBool();
        const QColor back = inUse ? PresentationColour(index.data(RolePresentation).toInt()) : SkyBlue;
        p->fillRect(option.rect, back);
        p->setPen(back);
        p->drawRect(r);
        // The clip keeps text wider than the cell out of its neighbours, and save and restore keep
        // that clip and the text pen from leaking into the painting of the next cell.
        p->save();
        p->setClipRect(option.rect);
        p->setPen(inUse ? Red : Purple);
        p->drawText(option.rect, Qt::AlignCenter, index.data().toString());
        p->restore();
    }
};

// Builds one of the dialog's text fields, with its length limit and key filter in place before any
// text is set. The parent owns the returned widget.
QLineEdit *DialogEdit(QWidget *parent, const char *name, int maxLength, int keyMode)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    LimitTyping(e, maxLength);
    // The editor's own filter: Return and Escape still reach the dialog's
    // OK and Cancel.
    EditKeyFilter::install(e, qint16(keyMode));
    return e;
}

} // namespace

// ---- TfrmEditMosaic -------------------------------------------------------------

TfrmEditMosaic::TfrmEditMosaic(psi::TMosaicCell *cell, QWidget *parent) : QDialog(parent), m_cell(cell)
{
    setObjectName(QStringLiteral("frmEditMosaic"));
    setWindowTitle(t::MosaicCaption);
    resize(506, 396);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
    setAutoFillBackground(true);

    m_join = new QCheckBox(t::MosaicJoin, this);
    m_join->setObjectName(QStringLiteral("CheckBox1"));
    m_id = DialogEdit(this, "Edit1", 2, 3);
    m_presentationList = new QComboBox(this);
    m_presentationList->setObjectName(QStringLiteral("ComboBox1"));
    m_presentationList->addItems(t::PresentationItems);
    m_presentation = DialogEdit(this, "Edit7", 1, 1);
    m_linkageList = new QComboBox(this);
    m_linkageList->setObjectName(QStringLiteral("ComboBox2"));
    m_linkageList->addItems(t::LinkageItems);
    m_linkage = DialogEdit(this, "Edit8", 2, 3);
    m_bouquet = DialogEdit(this, "Edit2", 4, 3);
    m_onId = DialogEdit(this, "Edit3", 4, 3);
    m_tsId = DialogEdit(this, "Edit4", 4, 3);
    m_serviceId = DialogEdit(this, "Edit5", 4, 3);
    m_eventId = DialogEdit(this, "Edit6", 4, 3);
    // Hidden explicitly because a child that was never hidden would appear together with the
    // dialog. They come up only when the list beside them stands on its "unknown" item.
    m_presentation->hide();
    m_linkage->hide();

    auto *form = new QFormLayout;
    form->addRow(m_join);
    form->addRow(new QLabel(t::MosaicLabel1, this), m_id);
    auto *presentationRow = new QHBoxLayout;
    presentationRow->addWidget(m_presentationList, 1);
    presentationRow->addWidget(m_presentation);
    auto *label2 = new QLabel(t::MosaicLabel2, this);
    label2->setObjectName(QStringLiteral("Label2"));
    form->addRow(label2, presentationRow);
    auto *linkageRow = new QHBoxLayout;
    linkageRow->addWidget(m_linkageList, 1);
    linkageRow->addWidget(m_linkage);
    auto *label3 = new QLabel(t::MosaicLabel3, this);
    label3->setObjectName(QStringLiteral("Label3"));
    form->addRow(label3, linkageRow);
    auto *group = new QGroupBox(t::MosaicGroup, this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto *ids = new QFormLayout(group);
    ids->addRow(new QLabel(t::MosaicLabel4, group), m_bouquet);
    ids->addRow(new QLabel(t::MosaicLabel5, group), m_onId);
    ids->addRow(new QLabel(t::MosaicLabel6, group), m_tsId);
    ids->addRow(new QLabel(t::MosaicLabel7, group), m_serviceId);
    ids->addRow(new QLabel(t::MosaicLabel8, group), m_eventId);
    auto *ok = new QPushButton(t::MosaicOk, this);
    ok->setObjectName(QStringLiteral("BitBtn2"));
    auto *cancel = new QPushButton(t::MosaicCancel, this);
    cancel->setObjectName(QStringLiteral("BitBtn5"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(group);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &TfrmEditMosaic::accept);
    connect(cancel, &QPushButton::clicked, this, &TfrmEditMosaic::reject);
    connect(m_presentationList, &QComboBox::currentIndexChanged, this, &TfrmEditMosaic::presentationChanged);
    connect(m_linkageList, &QComboBox::currentIndexChanged, this, &TfrmEditMosaic::linkageChanged);

    // A dialog without a cell stays unfilled, and accept() then does nothing.
    if (m_cell)
        fill(FormOfCell(*m_cell));
    InstallXpSkin(*this);
}

// Signals of both lists are blocked, so presentationChanged() and linkageChanged() do not run
// here. Whatever they would do, showing the extra edits and enabling the identifier edits, has to
// be repeated in this method; a new rule added to them belongs here too.
void TfrmEditMosaic::fill(const CellForm &f)
{
    const QSignalBlocker b1(m_presentationList);
    const QSignalBlocker b2(m_linkageList);
    m_join->setChecked(f.inUse);
    m_id->setText(f.id);
    m_presentationList->setCurrentIndex(f.presentationItem);
    m_presentation->setText(f.presentation);
    m_presentation->setVisible(f.presentationItem == PresentationUnknownItem);
    m_linkageList->setCurrentIndex(f.linkageItem);
    m_linkage->setText(f.linkage);
    m_linkage->setVisible(f.linkageItem == LinkageUnknownItem);
    m_bouquet->setText(f.bouquetId);
    m_onId->setText(f.originalNetworkId);
    m_tsId->setText(f.transportStreamId);
    m_serviceId->setText(f.serviceId);
    m_eventId->setText(f.eventId);
    const LinkageFieldStates s = FieldStatesOfLinkage(f.linkageItem);
    m_bouquet->setEnabled(s.bouquet);
    for (QLineEdit *e : {m_onId, m_tsId, m_serviceId})
        e->setEnabled(s.ids);
    m_eventId->setEnabled(s.event);
}

// Collects every field, including hidden and disabled ones, so text typed under an earlier list
// choice is still passed on. The item indexes go along with it to tell which choice is current.
CellForm TfrmEditMosaic::form() const
{
    CellForm f;
    f.inUse = m_join->isChecked();
    f.id = m_id->text();
    f.presentationItem = m_presentationList->currentIndex();
    f.presentation = m_presentation->text();
    f.linkageItem = m_linkageList->currentIndex();
    f.linkage = m_linkage->text();
    f.bouquetId = m_bouquet->text();
    f.originalNetworkId = m_onId->text();
    f.transportStreamId = m_tsId->text();
    f.serviceId = m_serviceId->text();
    f.eventId = m_eventId->text();
    return f;
}

void TfrmEditMosaic::presentationChanged(int item) { m_presentation->setVisible(item == PresentationUnknownItem); }

// Disabling an identifier edit does not clear it: its text is there again when the operator
// returns to a linkage that uses it.
void TfrmEditMosaic::linkageChanged(int item)
{
    m_linkage->hide();
    const LinkageFieldStates s = FieldStatesOfLinkage(item);
    m_bouquet->setEnabled(s.bouquet);
    for (QLineEdit *e : {m_onId, m_tsId, m_serviceId})
        e->setEnabled(s.ids);
    m_eventId->setEnabled(s.event);
    m_linkage->setVisible(item == LinkageUnknownItem);
}

void TfrmEditMosaic::accept()
{
    if (!m_cell)
        return;
    bool resetId = false;
    const PageVerdict refused = ApplyForm(form(), *m_cell, &resetId);
    // Done before the refusal is handled, so the field already shows the valid id when the message
    // box opens and the operator continues from there.
    if (resetId)
        m_id->setText(QStringLiteral("1"));
    if (refused) {
        // Only a refusal routed as LocalBox gets a box here. In either case the dialog stays open
        // with the operator's input.
        if (refused->route == EditorMessage::Route::LocalBox)
            QMessageBox::information(this, refused->title, refused->text);
        return;
    }
    // editCell() compares the result of exec() with this 6. QDialog::accept() would return 1 and
    // reject() returns 0, and both would be taken as no change, so the two numbers must be kept
    // equal.
    done(6);
}

// ---- Grid --------------------------------------------------------------------

MosaicCellGrid::MosaicCellGrid(QWidget *parent) : QTableWidget(parent)
{
    setObjectName(QStringLiteral("MosaicList"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setItemDelegate(new MosaicCellDelegate(this));
    horizontalHeader()->setDefaultSectionSize(40);
    horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: rgb(181,166,193); }"));
    verticalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: rgb(181,166,193); }"));
    setCornerButtonEnabled(false);
}

void MosaicCellGrid::mousePressEvent(QMouseEvent *event)
{
    // The base class goes first so that the selection already includes this click when cellPressed
    // is emitted; the Shift branch of markByClick() reads the selected ranges.
    QTableWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        emit cellPressed(index.row(), index.column(), event->modifiers());
}

// ---- Page ----------------------------------------------------------------------

SdtMosaicPage::SdtMosaicPage(QWidget *parent) : SdtDescriptorPage(parent)
{
    setObjectName(QStringLiteral("TabSheet17"));
    m_entryPoint = new QComboBox(this);
    m_entryPoint->setObjectName(QStringLiteral("ComboBox13"));
    m_entryPoint->addItems(t::EntryPointItems);
    m_rows = new QComboBox(this);
    m_rows->setObjectName(QStringLiteral("ComboBox3"));
    m_rows->addItems(t::CellCountItems);
    // Item 5 stands for six rows. The boxes are preset before the signals are connected below, so
    // no resize handler runs during construction.
    m_rows->setCurrentIndex(5);
    m_cols = new QComboBox(this);
    m_cols->setObjectName(QStringLiteral("ComboBox4"));
    m_cols->addItems(t::CellCountItems);
    m_cols->setCurrentIndex(5);
    m_grid = new MosaicCellGrid(this);

    auto *boxes = new QHBoxLayout;
    boxes->addWidget(new QLabel(t::Label64, this));
    boxes->addWidget(m_entryPoint);
    boxes->addWidget(new QLabel(t::Label66, this));
    boxes->addWidget(m_rows);
    boxes->addWidget(new QLabel(t::Label65, this));
    boxes->addWidget(m_cols);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(boxes);
    layout->addWidget(m_grid, 1);

    connect(m_rows, &QComboBox::currentIndexChanged, this, &SdtMosaicPage::rowsChanged);
    connect(m_cols, &QComboBox::currentIndexChanged, this, &SdtMosaicPage::colsChanged);
    connect(m_entryPoint, &QComboBox::currentIndexChanged, this,
            [this](int item) { m_layout.entryPointItem = std::max(item, 0); });
    connect(m_grid, &MosaicCellGrid::cellPressed, this, [this](int row, int col, Qt::KeyboardModifiers mods) {
        // Row-major index: with 6 columns, row 2 and column 3 give 2 * 6 + 3 = 15. refreshTexts()
        // reverses it with 15 / 6 = 2 and 15 % 6 = 3.
        markByClick(row * m_layout.cols() + col, mods);
    });
    connect(m_grid, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int col) { editCell(row * m_layout.cols() + col); });
}

bool SdtMosaicPage::fill(const psi::TDescriptorSlot &d)
{
    // Decoded into a local first, so a refused descriptor leaves the page's current cells and
    // boxes as they were.
    MosaicLayout decoded;
    if (!DecodeMosaic(d, decoded)) {
        PSIShowMainMessage(QString(), t::ErrorInSettingParam, TextAsKey, ButtonsOk, DialogWarning);
        return false;
    }
    m_layout = std::move(decoded);
    m_hasCells = true;
    // Without the blockers, setting the boxes would send the freshly decoded layout through the
    // resize handlers.
    const QSignalBlocker b1(m_entryPoint), b2(m_rows), b3(m_cols);
    m_entryPoint->setCurrentIndex(m_layout.entryPointItem);
    m_rows->setCurrentIndex(m_layout.rowsItem);
    m_cols->setCurrentIndex(m_layout.colsItem);
    rebuildGrid();
    m_stored.filled(d, m_layout);
    // Keeps the descriptor together with its decoding, as EncodeMosaic() needs both to tell which
    // logical cells were left untouched.
    m_filledFrom = StoredMosaic{d, m_layout};
    return true;
}

// Creates the default layout only while the page has no cells, so later visits keep the operator's
// edits. The resize handlers and encode() also call it, which lets them work on a page that was
// never shown.
void SdtMosaicPage::pageShown()
{
    if (!m_hasCells) {
        // m_hasCells is still false here, so an unblocked change of the row or column box would
        // re-enter this method through its handler.
        const QSignalBlocker b1(m_entryPoint), b2(m_rows), b3(m_cols);
        m_entryPoint->setCurrentIndex(0);
        m_rows->setCurrentIndex(5);
        m_cols->setCurrentIndex(5);
        m_layout = DefaultLayout();
        m_hasCells = true;
    }
    rebuildGrid();
}

void SdtMosaicPage::rebuildGrid()
{
    m_grid->setRowCount(m_layout.rows());
    m_grid->setColumnCount(m_layout.cols());
    QStringList rowTitles, colTitles;
    for (int r = 1; r <= m_layout.rows(); ++r)
        rowTitles << QString::number(r);
    for (int c = 1; c <= m_layout.cols(); ++c)
        colTitles << QString::number(c);
    m_grid->setVerticalHeaderLabels(rowTitles);
    m_grid->setHorizontalHeaderLabels(colTitles);
    const int w = m_grid->viewport()->width();
    const int h = m_grid->viewport()->height();
    // A viewport without a size yet keeps the default sections. Otherwise the space less 10 pixels
    // is shared out: 490 wide with 6 columns gives 80 each. With 8 columns in 130 the share is 15,
    // so the minimum of 20 applies and the grid becomes wider than its view.
    if (w > 0 && h > 0) {
        for (int c = 0; c < m_layout.cols(); ++c)
            m_grid->setColumnWidth(c, std::max(20, (w - 10) / m_layout.cols()));
        for (int r = 0; r < m_layout.rows(); ++r)
            m_grid->setRowHeight(r, std::max(16, (h - 10) / m_layout.rows()));
    }
    refreshTexts();
}

// Copies the layout into the table items and never the other way round. It relies on the table
// already having the layout's rows and columns, so after a resize go through rebuildGrid().
void SdtMosaicPage::refreshTexts()
{
    const int cols = m_layout.cols();
    for (std::size_t i = 0; i < m_layout.cells.size(); ++i) {
        const psi::TMosaicCell &cell = m_layout.cells[i];
        const int row = static_cast<int>(i) / cols;
        const int col = static_cast<int>(i) % cols;
        QTableWidgetItem *item = m_grid->item(row, col);
        // Cells new to the table have no item yet; setItem() hands the new one over to the table,
        // and later passes reuse it.
        if (!item) {
            item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            m_grid->setItem(row, col, item);
        }
        item->setText(psi::HexText(LogicalCellId(cell), 2));
        item->setData(RoleMarked, Marked(cell) != 0);
        item->setData(RoleInUse, InUse(cell) != 0);
        item->setData(RolePresentation, Presentation(cell));
        // m_badCell is -1 when no cell is bad, which matches no index.
        item->setData(RoleBad, static_cast<int>(i) == m_badCell);
    }
}

// Returns null for an index outside the grid. The pointer leads into the layout's vector, so it
// must not be kept across a resize or a new fill.
psi::TMosaicCell *SdtMosaicPage::cellAt(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_layout.cells.size())
        return nullptr;
    return &m_layout.cells[static_cast<std::size_t>(index)];
}

void SdtMosaicPage::rowsChanged(int item)
{
    if (!m_hasCells)
        pageShown();
    ResizeRows(m_layout, item + 1);
    // The index would point at another cell in the new grid: 7 is row 1, column 1 with 6 columns,
    // but row 1, column 2 with 5.
    m_badCell = -1;
    rebuildGrid();
}

void SdtMosaicPage::colsChanged(int item)
{
    if (!m_hasCells)
        pageShown();
    ResizeCols(m_layout, item + 1);
    m_badCell = -1;
    rebuildGrid();
}

// Ctrl toggles the clicked cell, Shift toggles each cell of the selection, and a plain click only
// selects. With both keys held, Ctrl wins.
void SdtMosaicPage::markByClick(int index, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::ControlModifier) {
        if (psi::TMosaicCell *cell = cellAt(index)) {
            if (Marked(*cell)) {
                Marked(*cell) = 0;
                // Unmarking also takes the cell out of use, so marking it again later does not
                // bring back its old logical cell.
                InUse(*cell) = 0;
            } else {
                Marked(*cell) = 1;
            }
        }
    } else if (modifiers & Qt::ShiftModifier) {
        const QList<QTableWidgetSelectionRange> ranges = m_grid->selectedRanges();
        for (const QTableWidgetSelectionRange &range : ranges) {
            for (int r = range.topRow(); r <= range.bottomRow(); ++r) {
                for (int c = range.leftColumn(); c <= range.rightColumn(); ++c) {
                    if (psi::TMosaicCell *cell = cellAt(r * m_layout.cols() + c)) {
                        // Each cell is inverted by itself: a selection of two marked and one free
                        // cell ends with two free and one marked. Being in use is lost either way.
                        Marked(*cell) = Marked(*cell) ? 0 : 1;
                        InUse(*cell) = 0;
                    }
                }
            }
        }
    } else {
        return;
    }
    refreshTexts();
}

bool SdtMosaicPage::editCell(int index)
{
    psi::TMosaicCell *cell = cellAt(index);
    if (!cell)
        return false;
    std::unique_ptr<TfrmEditMosaic> dialog;
    try {
        dialog = std::make_unique<TfrmEditMosaic>(cell, window());
    } catch (const std::exception &) {
        PSIShowMainMessage(QString(), t::ErrorInDisp, TextAsKey, ButtonsOk, DialogWarning);
        return false;
    }
    // Has to be read before exec(), because accepting the dialog writes the new id straight into
    // this same cell. PropagateEdit() needs the old id to find the cells that belonged with it.
    const uint8_t oldId = LogicalCellId(*cell);
    if (dialog->exec() != 6)
        return false;
    PropagateEdit(m_layout.cells, index, oldId);
    m_badCell = -1;
    refreshTexts();
    return true;
}

PageVerdict SdtMosaicPage::encode(psi::TDescriptorSlot &out)
{
    if (!m_hasCells)
        pageShown();
    // Stays -1 unless the encoder names a disconnected cell, which is then painted yellow. The
    // mark goes away with the next accepted cell edit or resize.
    int bad = -1;
    const PageVerdict verdict = EncodeMosaic(m_layout, out, &bad, m_filledFrom ? &*m_filledFrom : nullptr);
    if (bad >= 0) {
        m_badCell = bad;
        refreshTexts();
    }
    return m_stored.written(verdict, m_layout, out);
}

} // namespace psieditor
