/*
 * Binds the parameter block, lookup table and sections of one modulator to a two-page window and
 * sends the operator's edits back. A show needs showBlocks first, which decodes the loaded slots
 * into m_block, m_param and m_lut and fills the controls, and then finishShow, which relies on
 * m_blocksShown before it brings up the sections. Those members stand for what the device holds,
 * while the controls and the grid hold edits. apply() encodes the edits into copies, and commit
 * callbacks move them into the members or reconcile them with a read-back. Sections travel
 * separately through applySections, under their own mask.
 */
#include "devices/scrambler/qamwindow.h"
#include "core/messages/opendisplays.h"
#include "core/windows/typinglimit.h"

#include "core/backup/backupreaders.h"
#include "core/logs/logs.h"
#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/windows/formutils.h"
#include "devices/scrambler/editsontop.h"
#include "devices/scrambler/psitablespage.h"
#include "devices/scrambler/qamtexts.h"
#include "psi/qampsidisplay.h"
#include "psieditor/psidocumenttreewindow.h"
#include "psieditor/psitreeview.h"
#include "widgets/impstringgrid.h"
#include "widgets/xpbitbtn.h"

#include <QComboBox>
#include <QFrame>
#include <QScrollBar>
#include <QStyle>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

using namespace qam;
namespace T = QamTexts;

namespace {

// Both kinds of apply start the same operation and differ in data[5]. The two values share no bit:
// 3 goes out with data[1] and data[2], 8 with data[4].
constexpr qint32 MaskApply = 3;     // the block and the lookup table
constexpr qint32 MaskSections = 8;  // the section bytes

// A function-local static, built on the first call and shared by all windows of the class. While
// it is empty, editTable runs the dialog modally itself.
TFrmQAMMod::DialogRunner &Runner()
{
    static TFrmQAMMod::DialogRunner runner;
    return runner;
}

void ShowList(QComboBox *box, const ListView &view)
{
    // The index is set after the items because filling an empty combo box selects its first entry
    // by itself; a view without a selection would otherwise show that entry.
    box->clear();
    box->addItems(view.items);
    box->setCurrentIndex(view.selected);
    box->setEnabled(view.enabled);
}

// An index outside the list becomes -1, so the box shows no entry. With three items, 2 selects the
// last one and 3 clears the selection.
void Select(QComboBox *box, int index) { box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1); }

// The layout makes the holder the control's parent. showParam and controls() depend on this: they
// reach the holder through parentWidget(), so the edit and its unit label are hidden and shown
// together.
QWidget *WithUnit(QWidget *control, const QString &unit)
{
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(control, 1);
    row->addWidget(new QLabel(unit, holder));
    return holder;
}

}  // namespace

TFrmQAMMod::TFrmQAMMod(QWidget *parent) : DeviceFrame(parent)
{
    setObjectName(T::FormName);
    auto *layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    auto *configuration = new QWidget;
    configuration->setObjectName(QStringLiteral("TabSheet1"));
    m_psiPage = new QWidget;
    m_psiPage->setObjectName(QStringLiteral("TabSheet2"));
    m_pages->addTab(configuration, T::ConfigurationPage);
    m_pages->addTab(m_psiPage, T::PSIPage);
    buildConfigurationPage(configuration);
    buildPSIPage(m_psiPage);
    layout->addWidget(m_pages, 1);
}

QString TFrmQAMMod::typeWord() const { return T::TypeWord; }

QComboBox *TFrmQAMMod::addCombo(const QString &name, const QStringList &items)
{
    auto *box = new QComboBox(this);
    box->setObjectName(name);
    box->addItems(items);
    return box;
}

// Registers the edit in m_checks and installs the event filter. Both are needed: the filter sees
// the focus leave, and the hash tells checkEdit which rule applies.
QLineEdit *TFrmQAMMod::addEdit(const QString &name, int maxLength, int keyMode, QamEdit check)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(name);
    LimitTyping(edit, maxLength);
    filterKeys(edit, keyMode);
    m_checks.insert(edit, check);
    edit->installEventFilter(this);
    return edit;
}

void TFrmQAMMod::buildConfigurationPage(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(header());
    auto *columns = new QHBoxLayout;
    auto *left = new QVBoxLayout;

    // The interface and modulation panels carry no caption; only the lookup
    // table's group has one.
    auto *interfaces = new QGroupBox(page);
    auto *ig = new QGridLayout(interfaces);
    m_inputASI1 = addCombo(QStringLiteral("ComboBox9"), {T::Uninstalled});
    m_inputASI2 = addCombo(QStringLiteral("ComboBox2"), {T::Uninstalled});
    m_ds3Input = addCombo(QStringLiteral("ComboBox3"), {T::Uninstalled});
    m_output1 = addCombo(QStringLiteral("ComboBox4"), {T::Uninstalled});
    m_output2 = addCombo(QStringLiteral("ComboBox5"), {T::Uninstalled});
    m_ds3Output = addCombo(QStringLiteral("ComboBox6"), T::DS3OutputItems);
    // The interface boxes stay disabled until showParam applies the view of a loaded block, which
    // may enable them, except for the DS3 output, which stays disabled there too.
    for (QComboBox *box : {m_inputASI1, m_inputASI2, m_ds3Input, m_output1, m_output2, m_ds3Output})
        box->setEnabled(false);
    const QList<std::pair<QString, QComboBox *>> interfaceRows{
        {T::InputASI1, m_inputASI1}, {T::InputASI2, m_inputASI2}, {T::DS3Input, m_ds3Input},
        {T::OutputASI1, m_output1},  {T::OutputASI2, m_output2},  {T::DS3Output, m_ds3Output}};
    // Two label and box pairs share each grid row. Entry 3 lands in row 1 (3 / 2), with its label
    // in column 2 and its box in column 3.
    for (int i = 0; i < interfaceRows.size(); ++i) {
        ig->addWidget(new QLabel(interfaceRows[i].first, interfaces), i / 2, (i % 2) * 2);
        ig->addWidget(interfaceRows[i].second, i / 2, (i % 2) * 2 + 1);
    }
    left->addWidget(interfaces);

    auto *modulation = new QGroupBox(page);
    auto *mg = new QGridLayout(modulation);
    m_modType = addCombo(QStringLiteral("ComboBox1"));
    m_qamMode = addCombo(QStringLiteral("ComboBox7"), T::QAMModeItems);
    m_rollOff = addCombo(QStringLiteral("ComboBox11"), T::RollOffItems);
    m_interleaver = addCombo(QStringLiteral("ComboBox10"), T::InterleaverItems);
    m_fixedIF = addCombo(QStringLiteral("ComboBox8"), T::FixedIFItems);
    m_symbolRate = addEdit(QStringLiteral("Edit3"), 4, KeyFilterDecimal, QamEdit::SymbolRate);
    m_ifFrequency = addEdit(QStringLiteral("Edit4"), 5, KeyFilterDecimal, QamEdit::IFFrequency);
    m_ifLevel = addEdit(QStringLiteral("Edit5"), 5, KeyFilterDecimalPoint, QamEdit::IFLevel);
    m_rfFrequency = addEdit(QStringLiteral("Edit1"), 5, KeyFilterDecimalPoint, QamEdit::RFFrequency);
    m_rfLevel = addEdit(QStringLiteral("Edit2"), 5, KeyFilterDecimalPoint, QamEdit::RFLevel);
    m_fixedIF->hide();
    // The free edit and the fixed list occupy the same grid cell, so at most one of them may be
    // visible. The list starts hidden, and showParam swaps the two.
    auto *ifPlace = new QWidget(modulation);
    auto *ifStack = new QGridLayout(ifPlace);
    ifStack->setContentsMargins(0, 0, 0, 0);
    ifStack->addWidget(WithUnit(m_ifFrequency, T::UnitKHz), 0, 0);
    ifStack->addWidget(m_fixedIF, 0, 0);
    const QList<std::pair<QString, QWidget *>> modulationRows{
        {T::ModType, m_modType},
        {T::QAMMode, m_qamMode},
        {T::RollOff, m_rollOff},
        {T::Interleaver, m_interleaver},
        {T::SymbolRate, WithUnit(m_symbolRate, T::UnitKSs)},
        {T::IFFrequency, ifPlace},
        {T::IFLevel, WithUnit(m_ifLevel, T::UnitDBuV)},
        {T::RFFrequency, WithUnit(m_rfFrequency, T::UnitMHz)},
        {T::RFLevel, WithUnit(m_rfLevel, T::UnitDBuV)}};
    for (int i = 0; i < modulationRows.size(); ++i) {
        mg->addWidget(new QLabel(modulationRows[i].first, modulation), i, 0);
        mg->addWidget(modulationRows[i].second, i, 1);
    }
    left->addWidget(modulation);
    left->addStretch(1);
    columns->addLayout(left, 1);

    auto *lutGroup = new QGroupBox(T::LookupTableGroup, page);
    auto *lg = new QVBoxLayout(lutGroup);
    m_lutGrid = new TImpStringgrid(lutGroup);
    m_lutGrid->setObjectName(QStringLiteral("LUTTable"));
    m_lutGrid->SetColCount(LutColumns);
    m_lutGrid->Columns().Resize(LutColumns);
    m_lutGrid->SetRowCount(2);
    m_lutGrid->installEventFilter(this);
    lg->addWidget(m_lutGrid, 1);
    // The frame is a child of the viewport so that its geometry uses the same coordinates as
    // visualRect in outlineCell. It lets mouse events through, so the cell below can still be
    // clicked.
    m_cellOutline = new QFrame(m_lutGrid->viewport());
    m_cellOutline->setObjectName(QStringLiteral("EmptyCellOutline"));
    m_cellOutline->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_cellOutline->setStyleSheet(QStringLiteral("border: 2px solid %1; background: transparent;")
                                     .arg(EmptyCellFrame.name()));
    m_cellOutline->hide();
    // The frame does not follow its cell. Any change to the rows or cells, and any scrolling,
    // could leave it around the wrong place, so each of these signals hides it.
    const auto hideOutline = [this] { m_cellOutline->hide(); };
    connect(m_lutGrid->model(), &QAbstractItemModel::dataChanged, this, hideOutline);
    connect(m_lutGrid->model(), &QAbstractItemModel::rowsInserted, this, hideOutline);
    connect(m_lutGrid->model(), &QAbstractItemModel::rowsRemoved, this, hideOutline);
    connect(m_lutGrid->model(), &QAbstractItemModel::modelReset, this, hideOutline);
    connect(m_lutGrid->verticalScrollBar(), &QScrollBar::valueChanged, this, hideOutline);
    connect(m_lutGrid->horizontalScrollBar(), &QScrollBar::valueChanged, this, hideOutline);
    auto *lutButtons = new QHBoxLayout;
    TxpBitBtn *add = makeButton(T::Add, lutGroup);
    add->setObjectName(QStringLiteral("Button1"));
    TxpBitBtn *remove = makeButton(T::Delete, lutGroup);
    remove->setObjectName(QStringLiteral("Button2"));
    lutButtons->addStretch(1);
    lutButtons->addWidget(add);
    lutButtons->addWidget(remove);
    lg->addLayout(lutButtons);
    columns->addWidget(lutGroup, 1);
    layout->addLayout(columns, 1);
    connect(add, &QPushButton::clicked, this, &TFrmQAMMod::addLutRow);
    connect(remove, &QPushButton::clicked, this, &TFrmQAMMod::deleteLutRow);

    auto *buttons = new QHBoxLayout;
    TxpBitBtn *applyButton = makeButton(T::Apply, page);
    applyButton->setObjectName(QStringLiteral("BitBtn5"));
    TxpBitBtn *refresh = makeRefreshButton(page);
    refresh->setObjectName(QStringLiteral("BitBtn6"));
    buttons->addStretch(1);
    buttons->addWidget(applyButton);
    buttons->addWidget(refresh);
    layout->addLayout(buttons);
    connect(applyButton, &QPushButton::clicked, this, [this] { apply(); });
}

void TFrmQAMMod::buildPSIPage(QWidget *page)
{
    const scr::PsiTablesPage parts = scr::BuildPsiTablesPage(page);
    m_psiTree = parts.tree;
    QHBoxLayout *buttons = parts.buttons;
    const QList<std::pair<QString, QString>> editButtons{{T::EditPMT, ScrTexts::PMT},
                                                         {T::EditSDT, T::TableSDT},
                                                         {T::EditNIT, T::TableNIT},
                                                         {T::EditCAT, ScrTexts::CAT}};
    // The buttons are named SpeedButton1 to SpeedButton4 in list order. Each lambda captures its
    // own copy of the key, because it runs long after the loop's list is gone.
    for (int i = 0; i < editButtons.size(); ++i) {
        TxpBitBtn *edit = makeButton(editButtons[i].first, page);
        edit->setObjectName(QStringLiteral("SpeedButton%1").arg(i + 1));
        const QString key = editButtons[i].second;
        connect(edit, &QPushButton::clicked, this, [this, key] { editTable(key); });
        buttons->addWidget(edit);
    }
    buttons->addStretch(1);
    TxpBitBtn *parse = makeButton(T::ParsePSISI, page);
    parse->setObjectName(QStringLiteral("Button3"));
    TxpBitBtn *applyPSI = makeButton(T::ApplyPSISI, page);
    applyPSI->setObjectName(QStringLiteral("Button4"));
    TxpBitBtn *refresh = makeButton(T::Refresh, page);
    refresh->setObjectName(QStringLiteral("Button5"));
    for (TxpBitBtn *wide : {parse, applyPSI})
        wide->setMinimumWidth(wide->fontMetrics().horizontalAdvance(wide->text()) + 24);
    buttons->addWidget(parse);
    buttons->addWidget(applyPSI);
    buttons->addWidget(refresh);
    connect(parse, &QPushButton::clicked, this, &TFrmQAMMod::parseSections);
    connect(applyPSI, &QPushButton::clicked, this, [this] { applySections(); });
    connect(refresh, &QPushButton::clicked, this, &TFrmQAMMod::refreshSections);
}

// ---- show ------------------------------------------------------------------------

bool TFrmQAMMod::showBlocks(const LoadResult &load)
{
    // Let go of what an earlier show took over.
    m_blocksShown = false;
    // Clearing the block first matters when decoding fails below: apply() and checkEdit() return
    // early on an empty m_block, so nothing from the previous device can be sent or restored.
    m_block.clear();
    m_lut.reset();
    m_sections = QamSections();
    m_version = deviceNode() ? deviceNode()->SoftwareVersion : QString();
    m_openMode = load.backupOpenMode;
    // A missing slot and one that does not decode end alike: the show is refused with the members
    // already emptied and m_blocksShown still false, which also stops showPSIPage.
    const std::optional<TQamParam> param = load.slot[1] ? DecodeQamParam(*load.slot[1]) : std::nullopt;
    if (!param)
        return false;
    // The raw bytes are kept beside the decoded fields because apply() passes both to
    // EncodeQamParam when it builds the next block.
    m_block = *load.slot[1];
    m_param = *param;
    m_lut = DecodeQamLut(load.slot[2], load.slotLength[2]);
    ReportProgress(T::InitDisp, deviceName(), 0.8);
    showParam();
    ReportProgress(T::InitDisp, deviceName(), 0.9);
    initLUTGrid();
    m_blocksShown = true;
    return true;
}

// The first page is brought to the front only once the sections page is settled. A failed section
// read leaves the current page alone and ends the show.
bool TFrmQAMMod::finishShow()
{
    if (!showPSIPage())
        return false;
    m_pages->setCurrentIndex(0);
    return true;
}

// Draws whatever m_param holds at the moment of the call. adoptBlock uses this to display edited
// values by swapping them into m_param for a short time.
void TFrmQAMMod::showParam()
{
    const QamView v = QamViewOf(m_param, m_version);
    ShowList(m_inputASI1, v.inputASI1);
    ShowList(m_inputASI2, v.inputASI2);
    ShowList(m_ds3Input, v.ds3Input);
    ShowList(m_output1, v.outputASI1);
    ShowList(m_output2, v.outputASI2);
    Select(m_ds3Output, v.ds3Output);
    m_ds3Output->setEnabled(false);
    ShowList(m_modType, v.modType);
    Select(m_interleaver, v.interleaver);
    Select(m_rollOff, v.rollOff);
    m_interleaver->setEnabled(v.annexControls);
    m_rollOff->setEnabled(v.annexControls);
    // A third state, Untouched, matches neither branch here nor the level check below, so the
    // frequency controls and the level keep what they showed before.
    if (v.ifShow == IFShow::FreeEdit) {
        m_ifFrequency->setText(v.ifFrequency);
        m_ifFrequency->parentWidget()->show();
        m_fixedIF->hide();
    } else if (v.ifShow == IFShow::FixedList) {
        Select(m_fixedIF, v.fixedIF);
        m_fixedIF->show();
        m_ifFrequency->parentWidget()->hide();
    }
    if (v.ifShow != IFShow::Untouched) {
        m_ifLevel->setText(v.ifLevel);
        m_ifLevel->setEnabled(v.ifLevelEnabled);
    }
    m_rfFrequency->setText(v.rfFrequency);
    m_rfLevel->setText(v.rfLevel);
    m_symbolRate->setText(v.symbolRate);
    Select(m_qamMode, v.qamMode);
}

void TFrmQAMMod::initLUTGrid()
{
    // Runs again on later shows and from adoptLut, so it sets up everything from scratch,
    // including the pick list, which is cleared before it is filled.
    for (int c = 0; c < LutColumns; ++c) {
        TImpColumn *column = m_lutGrid->Columns().GetColumn(c);
        column->Title()->SetCaption(LutTitles()[c]);
        column->Title()->SetAlignment(taCenter);
        column->SetAlignment(taCenter);
    }
    sizeLUTColumns();
    // The port choices are derived from m_param, so the parameters have to be in place before this
    // runs; showBlocks and adoptLut both see to the right order of their own assignments.
    TImpColumn *ports = m_lutGrid->Columns().GetColumn(1);
    QStringList &pick = ports->GetPickList();
    pick.clear();
    pick.append(LutPortPickList(m_param));
    ports->SetButtonStyle(cbsPicklist);
    // The PID columns take decimal digits and commit no value above 8191.
    for (int c = 2; c < LutColumns; ++c)
        SetColumnRule(*m_lutGrid, c, DigitsRule(KeyFilterDecimal, 0, 0, 8191, QString(), ScrTexts::No + QStringLiteral("%1 ") + ScrTexts::Row + QLatin1Char(' ') + LutTitles()[c] + QLatin1Char(' ') + T::ExceedValueRange + T::LutPidRange, QColor(128, 0, 128)));
    SetGridCells(*m_lutGrid, LutGridRows(m_lut));
}

void TFrmQAMMod::sizeLUTColumns()
{
    // The width left after 180 pixels is split into four, with 60 as the floor. A grid 580 wide
    // gives columns of 100; one 400 wide would give 55 and gets 60.
    const int dataWidth = std::max(60, (m_lutGrid->width() - 180) / 4);
    // Forty pixels held "Number" in the font the layout was drawn for; in a
    // wider platform font the column grows until its title reads whole.
    const QHeaderView *titles = m_lutGrid->horizontalHeader();
    const int titleWidth = titles->fontMetrics().horizontalAdvance(LutTitles()[0])
        + 2 * titles->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, titles) + 4;
    m_lutGrid->SetColWidths(0, std::max(40, titleWidth));
    for (int c = 1; c < LutColumns; ++c)
        m_lutGrid->SetColWidths(c, dataWidth);
}

// Step 14 of the show, before "Free": a section read that fails or is given
// up ends the show with "UnFinish".
bool TFrmQAMMod::showPSIPage()
{
    // Without a successful showBlocks, m_version and m_openMode do not describe a shown device, so
    // no decision about the page is made from them.
    if (!m_blocksShown || !deviceNode())
        return false;
    const int index = m_pages->indexOf(m_psiPage);
    // Software without this page is not an error: the tab is hidden, the tree of an earlier device
    // is emptied and the show goes on.
    if (!HasPSIPage(m_version)) {
        m_pages->setTabVisible(index, false);
        m_psiModel.top.children.clear();
        m_psiTree->clear();
        return true;
    }
    m_pages->setTabVisible(index, true);
    // A file that carries sections supplies bytes and document together, is marked as loaded and
    // then continues to the common path below. Only a file without them returns from inside this
    // branch.
    if (m_openMode == BackupOpenModeFile) {
        m_sections.bytes = load().bitRateBytes;
        m_sections.doc = load().psiDocument;
        // A file without sections was saved by a window that never read
        // them: shown empty, and read from the device before any is sent.
        m_sections.loaded = !m_sections.bytes.isEmpty();
        if (!m_sections.loaded) {
            showPSITree();
            return true;
        }
    }
    // On failure the tree is emptied, so sections of a previously shown device do not stay on
    // screen, and false is passed up through finishShow.
    if (!EnsureQAMSections(*deviceNode(), m_sections)) {
        m_psiModel.top.children.clear();
        m_psiTree->clear();
        return false;
    }
    showPSITree();
    return true;
}

void TFrmQAMMod::showPSITree()
{
    // The widget is filled from m_psiModel and not from the document, so the model has to be
    // rebuilt first. Call this after every change to m_sections.doc.
    psi::DispQAMPSI(m_sections.doc.get(), m_psiModel);
    psieditor::FillPsiTreeWidget(m_psiTree, m_psiModel);
}

// ---- field checks ------------------------------------------------------------------

bool TFrmQAMMod::eventFilter(QObject *watched, QEvent *event)
{
    // The column widths depend on the grid's own width, so they are worked out again each time it
    // is resized.
    if (watched == m_lutGrid && event->type() == QEvent::Resize)
        sizeLUTColumns();
    // The grid is watched by this filter too, but the cast gives null for it, so only edits
    // registered by addEdit are checked. The event still goes on to the base class, as neither
    // branch consumes it.
    if (event->type() == QEvent::FocusOut)
        if (auto *edit = qobject_cast<QLineEdit *>(watched); edit && m_checks.contains(edit))
            checkEdit(edit);
    return DeviceFrame::eventFilter(watched, event);
}

void TFrmQAMMod::checkEdit(QLineEdit *edit)
{
    // Without a block there is no stored value to fall back on, so the text is left as typed.
    if (m_block.isEmpty())
        return;
    const QamEdit which = m_checks.value(edit);
    const EditCheck check = CheckQamEdit(which, edit->text());
    for (const QString &message : check.messages)
        showFieldMessage(message);
    // The text returns to the value in m_param, not to the last text typed. If 6875 is stored,
    // 6900 is typed and accepted, and a later entry is refused, the edit shows 6875 again.
    if (check.restore)
        edit->setText(StoredEditText(m_param, which));
}

// ---- apply -----------------------------------------------------------------------

QamControls TFrmQAMMod::controls() const
{
    QamControls c;
    c.ds3InputEnabled = m_ds3Input->isEnabled();
    c.ds3InputText = m_ds3Input->currentText();
    c.output1Enabled = m_output1->isEnabled();
    c.output1Text = m_output1->currentText();
    c.output2Enabled = m_output2->isEnabled();
    c.output2Text = m_output2->currentText();
    c.modTypeText = m_modType->currentText();
    c.qamModeIndex = m_qamMode->currentIndex();
    c.symbolRate = m_symbolRate->text();
    // Asks whether the holder was hidden explicitly. isVisible() would also be false while another
    // tab is in front, and the free edit would then be taken for the fixed list.
    c.ifEditVisible = !m_ifFrequency->parentWidget()->isHidden();
    c.ifFrequency = m_ifFrequency->text();
    c.fixedIFText = m_fixedIF->currentText();
    c.ifLevel = m_ifLevel->text();
    c.rfFrequency = m_rfFrequency->text();
    c.rfLevel = m_rfLevel->text();
    c.rollOffIndex = m_rollOff->currentIndex();
    c.interleaverIndex = m_interleaver->currentIndex();
    return c;
}

void TFrmQAMMod::storeLUT(std::optional<TQAMPidTable> &lut)
{
    // Reads the grid as it stands, so the caller must have closed any open cell editor first, as
    // apply() does.
    const LutStore result = StoreLUTTable(GridCells(*m_lutGrid), lut);
    if (result.ok())
        return;
    // Row 0 holds the titles, so an empty cell that can be marked has a row of at least 1. Other
    // refusals only show their message.
    if (result.emptyRow > 0)
        outlineCell(result.emptyCol, result.emptyRow);
    showFieldMessage(result.message);
}

// Marks an empty cell until the grid is scrolled or edited.
void TFrmQAMMod::outlineCell(int col, int row)
{
    // Selecting the cell can scroll the grid, which moves the cell and hides the frame through
    // hideOutline. It therefore comes before the position is measured and the frame is shown.
    m_lutGrid->SetCurrentCell(col, row);
    // The grid counts its title row and the model does not: grid row 1 is model row 0.
    const QRect cell = m_lutGrid->visualRect(m_lutGrid->model()->index(row - 1, col));
    if (cell.isEmpty())
        return;
    m_cellOutline->setGeometry(cell);
    m_cellOutline->show();
    m_cellOutline->raise();
}

bool TFrmQAMMod::apply()
{
    // An open cell editor has to hand over its text before the grid is read below. If it cannot,
    // nothing is sent.
    if (!FinishGridEdits(this)) return false;
    if (m_block.isEmpty() || !deviceNode())
        return false;
    const QamControls c = controls();
    // A refused parameter stops the whole step, before anything is encoded. This is stricter than
    // the lookup table, whose refusal lets the block go out.
    if (const auto message = ValidateQAMParams(c)) {
        showFieldMessage(*message);
        return false;
    }
    // The edits go into copies; the window takes each once the device took it.
    const TQamParam param = StoreQAMParams(m_param, c, m_version);
    const QByteArray block = EncodeQamParam(m_block, param);
    std::optional<TQAMPidTable> lut = m_lut;
    storeLUT(lut);  // a refused table keeps its previous content and Apply goes on
    OperationArgs args;
    args.operation = T::SetQAMMod;
    args.data[1] = block;
    // With no table held and none accepted from the grid, data[2] stays unset.
    if (lut)
        args.data[2] = EncodeQamLut(*lut);
    args.data[5] = MaskApply;
    StartOptions options;
    options.progressWord = T::SettingQAMModParam;
    // The window's block and table stay as the device holds them; the
    // controls and the grid hold the operator's edits until the device took
    // them. A step that did not go through reads the device back.
    BlockCommits commits{{QStringLiteral("Qam"), std::nullopt,
                          [this, param, block] {
                              // Both members change in the same callback, so the fields and the
                              // raw bytes they were encoded into stay in step. The values were
                              // captured when Apply was pressed, so edits made since then are not
                              // taken for device state.
                              m_param = param;
                              m_block = block;
                          },
                          {}, [this, block](const LoadResult &readBack) { return adoptBlock(readBack, block); }},
                         {QStringLiteral("QamLut"), std::nullopt, [this, lut] { m_lut = lut; }, {},
                          [this, lut](const LoadResult &readBack) { return adoptLut(readBack, lut); }}};
    // The result speaks for the start of the operation; the members are updated later, by the
    // commits handed over here.
    return startFrameOperation(std::move(args), options, std::move(commits));
}

bool TFrmQAMMod::adoptBlock(const LoadResult &readBack, const QByteArray &sent)
{
    // Returning false reports that the read-back did not supply the block, and m_block and m_param
    // keep their values.
    if (!readBack.slot[1])
        return false;
    const QByteArray device = *readBack.slot[1];
    const std::optional<TQamParam> held = DecodeQamParam(device);
    if (!held)
        return false;
    // The controls show the device's values with the edits that did not go out.
    const QByteArray shown = scr::EditsOnTop(device, m_block, sent, scr::QamParamFields());
    // Replaced only now, because EditsOnTop above needed the old block to tell which fields the
    // operator had changed.
    m_block = device;
    m_param = *held;
    // The controls already display what was sent. Say the device held 6875, 6900 was sent and the
    // read-back still says 6875: the edit stays on top, both blocks match and nothing is redrawn.
    if (shown != sent) {
        if (const std::optional<TQamParam> edited = DecodeQamParam(shown)) {
            // showParam reads m_param, so the edited values are put there for the drawing only.
            // Restoring the held ones afterwards keeps checkEdit falling back to the device's
            // values.
            m_param = *edited;
            showParam();
            m_param = *held;
        }
    }
    return true;
}

bool TFrmQAMMod::adoptLut(const LoadResult &readBack, const std::optional<TQAMPidTable> &sent)
{
    if (!readBack.slotRead[2])
        return false;  // the read-back stopped before the table
    // Tables are compared by their encoded bytes, and an absent table counts as an empty array, so
    // two absent tables are equal.
    const auto bytesOf = [](const std::optional<TQAMPidTable> &t) { return t ? EncodeQamLut(*t) : QByteArray(); };
    std::optional<TQAMPidTable> device = DecodeQamLut(readBack.slot[2], readBack.slotLength[2]);
    // An unedited grid shows the device's table; an edited one stays on top.
    const bool edited = bytesOf(sent) != bytesOf(m_lut);
    // The comparison with the old table is done above, since this assignment overwrites it.
    m_lut = std::move(device);
    // Redrawing is skipped for an edited grid, which keeps the operator's rows for the next Apply,
    // and for an unedited one that already shows the device's table.
    if (!edited && bytesOf(m_lut) != bytesOf(sent))
        initLUTGrid();
    return true;
}

void TFrmQAMMod::addLutRow()
{
    if (!FinishGridEdits(this)) return;
    // The change is made on a copy of the cells. When LutAddRow refuses, the copy is dropped and
    // the grid stays as it was.
    GridRows rows = GridCells(*m_lutGrid);
    if (!LutAddRow(rows, m_lutGrid->Row())) {
        showFieldMessage(LutLimitMessage());
        return;
    }
    SetGridCells(*m_lutGrid, rows);
}

void TFrmQAMMod::deleteLutRow()
{
    // Only the grid loses the row. m_lut keeps it until an Apply has gone through, so a backup
    // taken before then still contains it.
    GridRows rows = GridCells(*m_lutGrid);
    LutDeleteRow(rows, m_lutGrid->Row());
    SetGridCells(*m_lutGrid, rows);
}

OperationArgs TFrmQAMMod::backupArgs() const
{
    // Backs up the held state and not the controls, so edits that were not applied are left out.
    // An absent table is passed as an empty array.
    return QamBackupArgs({m_block, m_lut ? EncodeQamLut(*m_lut) : QByteArray(), m_sections.bytes});
}

// ---- PSI/SI page -------------------------------------------------------------------

void TFrmQAMMod::SetDialogRunner(DialogRunner runner) { Runner() = std::move(runner); }

void TFrmQAMMod::editTable(const QString &tableKey)
{
    TDevicenode *node = deviceNode();
    // The dialog edits the document in place, so the sections must be loaded before it opens; a
    // failed read opens no dialog.
    if (!node || !EnsureQAMSections(*node, m_sections))
        return;
    ReportProgress(T::CreatingPSITree, deviceName(), 0.8);
    try {
        psieditor::TfrmPSI dialog(this);
        dialog.setMode(T::ModeQAMSection);
        dialog.setTableFilter(tableKey);
        dialog.setDeviceNode(node);
        dialog.setPSIDoc(&m_sections.document());  // edited in place
        dialog.setDeviceKind(T::QAM);
        dialog.fillTree();
        // Reported before the dialog runs, since the progress step covers only the building of the
        // tree and the dialog may stay open for long.
        ReportProgress(StatusText::Free, deviceName(), 1.0);
        const int result = Runner() ? Runner()(dialog) : dialog.exec();
        // The bytes are what applySections and the backup send, so changes reach them only through
        // an accepted dialog.
        if (result == QDialog::Accepted)
            m_sections.bytes = dialog.sectionBytes();
    } catch (const std::exception &) {
        // An exception ends the step with a message and goes no further up. The page's tree is
        // still redrawn below, as it is after every dialog result.
        ShowMainMessage(deviceName(), T::ErrorInDisp, 0, 2, 2);
        EndRefusedStep(deviceName(), true);
    }
    showPSITree();
}

void TFrmQAMMod::parseSections()
{
    // Parses on each call, whereas refreshSections goes through EnsureQAMSections and looks at
    // whether the sections were loaded.
    if (!deviceNode() || !ParseQAMSections(*deviceNode(), m_sections))
        return;
    showPSITree();
    ReportProgress(StatusText::Free, deviceName(), 1.0);
}

void TFrmQAMMod::refreshSections()
{
    if (!deviceNode())
        return;
    // Noted before the call, which can change the flag. The status goes back to "Free" only when
    // the sections were not loaded beforehand.
    const bool loading = !m_sections.loaded;
    if (!EnsureQAMSections(*deviceNode(), m_sections))
        return;
    showPSITree();
    if (loading)
        ReportProgress(StatusText::Free, deviceName(), 1.0);
}

bool TFrmQAMMod::applySections()
{
    TDevicenode *node = deviceNode();
    // Sections never read from the device are not sent: an empty "Section"
    // would wipe the modulator's tables.
    if (!node || !EnsureQAMSections(*node, m_sections))
        return false;
    OperationArgs args;
    args.operation = T::SetQAMMod;
    args.data[4] = m_sections.bytes;  // the operation's own copy: an edit may replace ours
    args.data[5] = MaskSections;
    StartOptions options;
    options.progressWord = T::SettingSection;
    options.fraction = 0.1;
    // The log entry is written only for an operation that was started.
    if (!startFrameOperation(std::move(args), options))
        return false;
    // A record that cannot be made is skipped without changing the result, because the operation
    // is already under way.
    LogRecordVariant record = TOperationLog{};
    QString pending = T::LogApplyPSI;
    if (MakeLogRecord(T::LogOperation, node, pending, T::LogApplyPSICode, record, pending))
        PostLogRecord(LogText::LogTarget, record, LogKindOperation);
    return true;
}
