// The old multiplexer window's controls: header, trees, the three sheets
// and the context menus, with their signals bound to the window's handlers.

#include "devices/mux/oldmuxwindow.h"
#include "core/windows/typinglimit.h"

#include "core/messages/mainmessages.h"
#include "core/windows/formutils.h"
#include "devices/mux/gridkeyfilter.h"
#include "devices/mux/muxwindowparts.h"
#include "devices/mux/oldmuxtexts.h"
#include "devices/mux/oldmuxtreeview.h"
#include "devices/mux/programpage.h"
#include "psieditor/psitreeview.h"
#include "widgets/impstringgrid.h"
#include "widgets/xtreeview.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace T = OldMuxTexts;
using namespace mux;

// ---- layout ----

void TFrmMux::buildUi()
{
    // The order of the steps is fixed by what they use: buildMenus comes last because it connects
    // signals of both trees, and the pages must be in the tab widget before one of them can be
    // hidden. The handlers bound here run later, from the event loop, so they find the finished
    // window.
    auto *top = new QVBoxLayout(this);
    top->addWidget(buildHeader());

    auto *trees = new QHBoxLayout;
    m_inputTree = new CtrlSelectTreeView(this);
    m_outputTree = new TXTreeView(this);
    for (TXTreeView *tree : {m_inputTree, m_outputTree}) {
        tree->SetCheckBoxes(false);
        tree->setHeaderHidden(true);
        tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // With this policy a right click opens no menu by itself; the tree emits
        // customContextMenuRequested, which buildMenus connects to inputTreeMenu and
        // outputTreeMenu.
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        // The lambda keeps the selection model's plain pointer. That holds because the model is
        // itself the sender, so it exists whenever the lambda runs. Giving a tree another
        // selection model later would need this connection made again.
        QItemSelectionModel *selection = tree->selectionModel();
        connect(selection, &QItemSelectionModel::selectionChanged, this,
                [selection](const QItemSelection &added) { KeepSelectionAmongSiblings(selection, added); });
    }
    auto *middle = new QVBoxLayout;
    m_add = new QPushButton(T::Add, this);
    m_remove = new QPushButton(T::Remove, this);
    middle->addStretch();
    middle->addWidget(m_add);
    middle->addWidget(m_remove);
    middle->addStretch();
    trees->addWidget(m_inputTree);
    trees->addLayout(middle);
    trees->addWidget(m_outputTree);
    // Trees and pages both get stretch 1 and so share the spare height, while the header and the
    // button row get none of it.
    top->addLayout(trees, 1);

    m_pages = new QTabWidget(this);
    m_pages->addTab(buildConfiguration(), T::Configuration);
    m_pages->addTab(buildPsiSheet(), T::PSISIInfo);
    m_pages->addTab(buildProgramSheet(), T::ProgramInfomation);
    // The index is a position, so the program sheet has to stay the third addTab call to match
    // ProgramPageIndex (2). A tab put in front of it would be hidden in its place.
    m_pages->setTabVisible(ProgramPageIndex, false);
    top->addWidget(m_pages, 1);

    auto *buttons = new QHBoxLayout;
    m_applyProgram = new QPushButton(T::ApplyProgram, this);
    m_start = new QPushButton(T::StartMultiplexing, this);
    m_applyParams = new QPushButton(T::ApplyParameters, this);
    m_refresh = new QPushButton(T::Refresh, this);
    m_remap = new QPushButton(T::RemapPID, this);
    m_remap->setVisible(false);
    m_remap->setEnabled(false);
    buttons->addStretch();
    for (QPushButton *b : {m_applyProgram, m_start, m_applyParams, m_refresh, m_remap})
        buttons->addWidget(b);
    top->addLayout(buttons);

    // The lambdas drop the button's checked flag and the bool that some handlers return, so a
    // refused step has to be reported by the handler itself.
    connect(m_add, &QPushButton::clicked, this, [this] { addSelected(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { removeSelected(); });
    connect(m_applyProgram, &QPushButton::clicked, this, [this] { applyPrograms(); });
    // False marks a start from the button; the output tree's menu entry passes true to the same
    // method.
    connect(m_start, &QPushButton::clicked, this, [this] { startMultiplexing(false); });
    connect(m_applyParams, &QPushButton::clicked, this, [this] { applyParameters(); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { refresh(); });
    connect(m_remap, &QPushButton::clicked, this, [this] { remapPids(); });
    buildMenus();
}

// Lays six caption and value pairs out in two rows of three. The labels are kept in m_header so
// that the values can be written later without a search through the grid.
QWidget *TFrmMux::buildHeader()
{
    auto *box = new QWidget(this);
    auto *grid = new QGridLayout(box);
    // The labels have to be made before the table below, which copies their pointers.
    m_header = MakeMuxHeaderLabels(box);
    const std::array<std::pair<QString, QLabel *>, 6> panels{{{T::DeviceNameLabel, m_header.name},
                                                              {T::HardwareVersionLabel, m_header.hardware},
                                                              {T::StatusLabel, m_header.status},
                                                              {T::IPAddressLabel, m_header.ip},
                                                              {T::SoftwareVersionLabel, m_header.software},
                                                              {T::ModelNameLabel, m_header.model}}};
    // Each pair takes two grid columns. For i = 4, the software version, the row is 4 / 3 = 1, the
    // caption goes to column (4 % 3) * 2 = 2 and the value to column 3.
    for (int i = 0; i < 6; ++i) {
        grid->addWidget(new QLabel(panels[std::size_t(i)].first, box), i / 3, (i % 3) * 2);
        grid->addWidget(panels[std::size_t(i)].second, i / 3, (i % 3) * 2 + 1);
    }
    return box;
}

QWidget *TFrmMux::buildConfiguration()
{
    // The sheet is made without a parent; addTab in buildUi gives it to the tab widget, which then
    // owns it.
    auto *sheet = new QWidget;
    auto *layout = new QHBoxLayout(sheet);

    auto *output = new QGroupBox(T::OutputParameters, sheet);
    auto *og = new QGridLayout(output);
    m_bitrate = new QLineEdit(T::DefaultBitrate, output);
    LimitTyping(m_bitrate, 6);
    KeyPressFilter::install(m_bitrate, KeyFilterDecimal);
    m_packetLength = new QComboBox(output);
    m_packetLength->addItems(T::PacketLengths);
    m_outputMode = new QComboBox(output);
    m_outputMode->addItems(T::OutputModes);
    og->addWidget(new QLabel(T::OutputBitrateLabel, output), 0, 0);
    og->addWidget(m_bitrate, 0, 1);
    og->addWidget(new QLabel(T::KbpsUnit, output), 0, 2);
    og->addWidget(new QLabel(T::PacketLengthLabel, output), 1, 0);
    og->addWidget(m_packetLength, 1, 1);
    og->addWidget(new QLabel(T::OutputModeLabel, output), 2, 0);
    og->addWidget(m_outputMode, 2, 1);
    // editingFinished comes on Enter or when the field loses focus, so bitrateLeft sees a finished
    // entry and not each half-typed number. Text set from code does not raise it.
    connect(m_bitrate, &QLineEdit::editingFinished, this, [this] { bitrateLeft(); });

    auto *psiBox = new QGroupBox(T::PSISI, sheet);
    auto *pg = new QGridLayout(psiBox);
    // The index t ties together the caption, the switch, its interval and the grid row. It is also
    // the number enableBox takes, so the order PAT, PMT, NIT, SDT has to be the same in
    // T::TableLabels.
    for (int t = 0; t < 4; ++t) {
        auto *check = new QCheckBox(T::TableLabels[t], psiBox);
        auto *interval = new QComboBox(psiBox);
        interval->addItems(T::Intervals);
        check->setChecked(t != 3);
        // Set by hand because the toggled connection is made only further down, and for t = 3 it
        // would not help anyway: a new check box is already off, so setChecked(false) emits
        // nothing.
        interval->setEnabled(t != 3);
        m_enables[std::size_t(t)] = check;
        m_intervals[std::size_t(t)] = interval;
        pg->addWidget(check, t, 0);
        pg->addWidget(interval, t, 1);
        // From here on the interval follows its switch, whether the operator clicks it or code
        // calls setChecked with a new state.
        connect(check, &QCheckBox::toggled, interval, &QWidget::setEnabled);
    }

    auto *lutBox = new QGroupBox(T::LookupTable, sheet);
    auto *lg = new QVBoxLayout(lutBox);
    m_lut = MakeFourColumnGrid(lutBox, {T::LutNumber, T::LutInputPort, T::LutInputPID, T::LutOutputPID});
    m_lut->Columns()[1]->SetButtonStyle(cbsPicklist);
    FitLutGridColumns(*m_lut);
    const QStringList pick = MuxLutPickList();
    m_lut->Columns()[1]->SetPickList(&pick);
    auto *lutAddButton = new QPushButton(T::Add, lutBox);
    auto *lutDeleteButton = new QPushButton(T::Delete, lutBox);
    auto *lb = new QHBoxLayout;
    lb->addWidget(lutAddButton);
    lb->addWidget(lutDeleteButton);
    lg->addWidget(m_lut);
    lg->addLayout(lb);
    connect(lutAddButton, &QPushButton::clicked, this, [this] { lutAdd(); });
    connect(lutDeleteButton, &QPushButton::clicked, this, [this] { lutDelete(); });
    // The model leaves out the title row, so model row 2 is handed on as grid row 3. The first
    // selection has no cell to leave and gives 0. The signal also comes when only the column
    // changes, so a row can be checked while the operator is still in it.
    connect(m_lut->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &, const QModelIndex &left) { lutCheckCells(left.isValid() ? left.row() + 1 : 0); });
    InstallLutCellEditors(*m_lut);
    EnableLutRowMoving(*m_lut, m_lutFrames);

    layout->addWidget(output);
    layout->addWidget(psiBox);
    layout->addWidget(lutBox, 1);
    return sheet;
}

QWidget *TFrmMux::buildPsiSheet()
{
    auto *sheet = new QWidget;
    auto *layout = new QHBoxLayout(sheet);
    m_psiTree = new QTreeWidget(sheet);
    m_psiTree->setHeaderHidden(true);
    layout->addWidget(m_psiTree, 1);
    auto *buttons = new QVBoxLayout;
    const std::array<std::pair<QString, PsiTableKind>, 4> kinds{{{T::EditPMT, PsiTableKind::PMT},
                                                                {T::EditCAT, PsiTableKind::CAT},
                                                                {T::EditSDT, PsiTableKind::SDT},
                                                                {T::EditNIT, PsiTableKind::NIT}}};
    for (const auto &[caption, kind] : kinds) {
        auto *button = new QPushButton(caption, sheet);
        button->setFlat(true);
        // The init capture copies the table kind into the lambda; before C++20 a structured
        // binding cannot be captured by its plain name.
        connect(button, &QPushButton::clicked, this, [this, kind = kind] { psiTableButton(kind); });
        buttons->addWidget(button);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    // The same handlers behind a context menu that no control opens.
    m_psiMenu = new QMenu(this);
    const std::array<std::pair<QString, PsiTableKind>, 4> items{{{T::PopEditNIT, PsiTableKind::NIT},
                                                                {T::PopEditSDT, PsiTableKind::SDT},
                                                                {T::PopEditCAT, PsiTableKind::CAT},
                                                                {T::PopEditPMT, PsiTableKind::PMT}}};
    for (const auto &[caption, kind] : items)
        m_psiMenu->addAction(caption, this, [this, kind = kind] { psiTableButton(kind); });
    return sheet;
}

// Describes the output table of port 0 in a target record, binds the window's output PSI to it and
// leaves the rest to PressPsiTableButton. The buttons and the sheet's menu both end here and
// differ only in the kind.
void TFrmMux::psiTableButton(PsiTableKind kind)
{
    PsiTableTarget t;
    t.kind = kind;
    t.port = 0;
    // This is a pointer into m_tables and not a copy, so m_tables must not be replaced while the
    // target is in use.
    t.outputTable = &m_tables->output.bytes();
    t.layout = psi::ProgramTableKind::MuxOutput;
    t.deviceKind = T::MuxKind;
    // The CAT editor's CA rule for this device reads EMM PIDs and scrambled
    // PIDs from the output table; handed the "MuxParam" block it would read
    // bitrate bytes as PIDs and lock or free the wrong CA descriptors.
    const psi::CADeviceRecord outputRecord = psi::TMuxOutputTSTable(psi::bytesOf(m_tables->output.bytes()));
    // The pointer leads to a local record and is valid only until this method returns. PMT, SDT
    // and NIT get null, as the CA rule concerns the CAT editor alone.
    t.caSettings = kind == PsiTableKind::CAT ? &outputRecord : nullptr;
    t.editorOpens = true;
    // The four table flags are matched by position, in the order PMT, SDT, NIT, CAT, which differs
    // from the order of the buttons.
    BindPortPsi(t, m_tables->outputPsi, {T::OutputPMT, T::OutputSDT, T::OutputNIT, T::OutputCAT});
    // The callback ignores its target and redraws the whole sheet with showOutputPsi, progress
    // reports included, since quiet is left at false. m_psiServices is the last argument, so that
    // its entries can stand in for the standard ones.
    const PsiTableServices services =
        WithReplacements(StandardPsiTableServices(this, deviceNode(), [this](const PsiTableTarget &) { showOutputPsi(); }),
                         m_psiServices);
    PressPsiTableButton(t, services, deviceName());
}

QWidget *TFrmMux::buildProgramSheet()
{
    m_programSheet = new QWidget;
    auto *layout = new QVBoxLayout(m_programSheet);

    m_program.tsPanel = new QGroupBox(m_programSheet);
    m_program.emmPanel = new QGroupBox(m_programSheet);
    // Has to run after the two panels exist and before the connections below, which use the tsId,
    // emmInput and emmOutput fields.
    FillTsAndEmmPanels(m_program);
    connect(m_program.tsId, &QLineEdit::editingFinished, this, [this] {
        // While m_reloading is set the check is skipped, so a field losing focus during a reload
        // raises no message about a value that is being replaced.
        if (m_reloading)
            return;
        if (const auto message = CheckTsIdText(m_program.tsId->text())) {
            ShowMainMessage(QString(), *message, 0, 2, 0);
            // A refused text is replaced by the ID the output table holds, so the field never
            // keeps a value that failed the check. An accepted text is not stored here.
            m_program.tsId->setText(QString::number(m_tables->output.tsid()));
        }
    });
    // Edit and label are captured by value because the loop's own variables are gone by the time
    // the signal arrives.
    for (auto [edit, label] : {std::pair{m_program.emmInput, T::InputValueLabel}, std::pair{m_program.emmOutput, T::OutputValueLabel}})
        connect(edit, &QLineEdit::editingFinished, this, [this, edit = edit, label = label] {
            if (m_reloading)
                return;
            // Only the message is shown; unlike the TS ID, the refused text stays in the field.
            if (const auto message = CheckEmmText(label, edit->text()))
                ShowMainMessage(QString(), *message, 0, 2, 0);
        });

    m_program.programPanel = new QGroupBox(m_programSheet);
    auto *pg = new QGridLayout(m_program.programPanel);
    FillProgramPanelFields(m_program);
    m_program.inputPort->addItems(InputPortItems(OldMuxInputPorts));
    m_serviceTypeHex = new QLineEdit(m_program.programPanel);
    KeyPressFilter::install(m_serviceTypeHex, KeyFilterHex);
    m_serviceTypeHex->setVisible(false);
    LayOutProgramPanelFields(pg, m_program, false);
    m_serviceTypeHexLabel = new QLabel(T::HexLabel, m_program.programPanel);
    m_serviceTypeHexLabel->setVisible(false);
    pg->addWidget(m_serviceTypeHexLabel, 1, 4);
    pg->addWidget(m_serviceTypeHex, 1, 5);
    m_program.pidGrid = MakeFourColumnGrid(m_program.programPanel, T::GridTitles);
    m_program.pidGrid->SetFixedCols(0);
    for (int c = 0; c < 4; ++c)
        m_program.pidGrid->SetColWidths(c, 140);
    m_program.pidGrid->setMinimumHeight(160);
    // The PID grid's row takes the spare height. It spans six columns, so it also runs below the
    // hex label and field in columns 4 and 5.
    pg->setRowStretch(2, 1);
    pg->addWidget(m_program.pidGrid, 2, 0, 1, 6);
    // activated is raised only by the operator's choice, not by setCurrentIndex, so filling the
    // sheet from code does not overwrite the hex text. Choosing item 14 shows the hex field preset
    // to 80; another item hides it and leaves its text alone.
    connect(m_program.serviceType, &QComboBox::activated, this, [this](int item) {
        const bool unknown = item == 14;
        setHexTypeVisible(unknown);
        if (unknown)
            m_serviceTypeHex->setText(QStringLiteral("80"));
    });
    // The key filter is chosen when the hook hands over an editor, from the page and the grid's
    // current cell, because the permitted keys depend on the cell.
    new GridEditorHook(m_program.pidGrid, [this](QLineEdit *edit) {
        KeyPressFilter::install(edit, PidCellKeyMode(m_page, m_program.pidGrid->Col(), m_program.pidGrid->Row()));
    });
    connect(m_program.pidGrid, &TImpStringgrid::OnPicklistDropdown, this,
            [this](QWidget *editor, int col, int row, QStringList &pickList) {
                // The drop-down works on a copy of the cells, which is then written back to the
                // grid. The open editor holds its own text, so it is updated too; otherwise it
                // could put the old text back on closing. The signal gives column before row,
                // while the copy is read row first.
                GridRows rows = GridCells(*m_program.pidGrid);
                PickListDropped(rows, row, col, pickList);
                showProgramGrid(rows);
                if (auto *line = qobject_cast<QLineEdit *>(editor))
                    line->setText(rows.value(row).value(col));
            });
    // Model rows leave out the title row: grid row = model row + 1.
    connect(m_program.pidGrid->model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from) { pidGridEdited(from.column(), from.row() + 1); });
    // The same shift by one applies as for edits. When the grid loses its current cell the index
    // is invalid, and the handler gets column -1 and row 0.
    connect(m_program.pidGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &now) {
        pidGridSelected(now.column(), now.row() + 1);
    });

    auto *buttons = new QHBoxLayout;
    auto *add = new QPushButton(T::Add, m_programSheet);
    auto *del = new QPushButton(T::DeletePID, m_programSheet);
    auto *ok = new QPushButton(T::OK, m_programSheet);
    auto *cancel = new QPushButton(T::Cancel, m_programSheet);
    for (QPushButton *b : {add, del, ok, cancel})
        buttons->addWidget(b);
    connect(add, &QPushButton::clicked, this, [this] { programPageAddPid(); });
    connect(del, &QPushButton::clicked, this, [this] { programPageDeletePid(); });
    connect(ok, &QPushButton::clicked, this, [this] { programPageOk(); });
    connect(cancel, &QPushButton::clicked, this, [this] { programPageCancel(); });

    StackSheetPanels(layout, m_program, buttons);
    return m_programSheet;
}

// Creates the menus once and keeps the actions whose state depends on the clicked node;
// inputTreeMenu and outputTreeMenu set them anew before each opening.
void TFrmMux::buildMenus()
{
    m_inputMenu = new QMenu(this);
    m_parseAction = m_inputMenu->addAction(T::ParseProgram, this, [this] { parsePrograms(); });
    m_clearInputAction = m_inputMenu->addAction(T::ClearProgram, this, [this] { clearPrograms(); });
    m_clearInputAction->setVisible(false);
    m_expandAction = m_inputMenu->addAction(T::ExpandChildNodes, this, [this] {
        // m_popup is shared by both trees and may point to an output node, so the owner is checked
        // before it becomes the input tree's current item.
        if (m_popup && m_popup->treeWidget() == m_inputTree)
            m_inputTree->setCurrentItem(m_popup);
        // ToggleExpandNodes takes the present caption and returns the next one in its own wording,
        // which is mapped to this window's two captions: "Expand All Nodes" becomes
        // ExpandChildNodes, anything else CollapsChildNodes. Without a selection nothing is
        // toggled.
        if (!m_inputTree->selectedItems().isEmpty())
            m_expandAction->setText(ToggleExpandNodes(m_inputTree, m_expandAction->text()) == QLatin1String("Expand All Nodes")
                                        ? T::ExpandChildNodes
                                        : T::CollapsChildNodes);
    });

    m_outputMenu = new QMenu(this);
    m_editAction = m_outputMenu->addAction(T::EditProgram, this, [this] { openProgramPage(); });
    m_deleteAction = m_outputMenu->addAction(T::DeleteProgram, this, [this] { deletePopupProgram(); });
    m_addProgramAction = m_outputMenu->addAction(T::AddProgramMenu);
    m_addProgramAction->setVisible(false);
    m_outputMenu->addSeparator();
    m_outputMenu->addAction(T::ClearProgram, this, [this] { clearPrograms(); });
    m_outputMenu->addAction(T::SubmitProgram, this, [this] { applyPrograms(); });
    m_outputMenu->addAction(T::StartMux, this, [this] { startMultiplexing(true); });

    connect(m_inputTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) { inputTreeMenu(pos); });
    connect(m_outputTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) { outputTreeMenu(pos); });
    connect(m_outputTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        // openProgramPage takes no argument, so the double-clicked node is passed to it through
        // m_popup and has to be set first.
        m_popup = item;
        openProgramPage();
    });
    // A press in either tree replaces the remembered node. m_popup is a plain pointer and does not
    // own the item, so after a tree is cleared or rebuilt it must be set again before use.
    connect(m_inputTree, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem *item) { m_popup = item; });
    connect(m_outputTree, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem *item) { m_popup = item; });
}

void TFrmMux::inputTreeMenu(const QPoint &pos)
{
    // A click on the empty area opens no menu and leaves m_popup as it was.
    QTreeWidgetItem *item = m_inputTree->itemAt(pos);
    if (!item)
        return;
    m_popup = item;
    // Level 0 is an input port; parsing and clearing work on a whole port, so they are greyed on
    // the nodes below it.
    const bool port = ItemLevel(item) == 0;
    m_parseAction->setEnabled(port);
    m_clearInputAction->setEnabled(port);
    m_expandAction->setEnabled(item->childCount() > 0);
    // The caption is taken from the node's real state each time, since the operator can also fold
    // nodes directly in the tree.
    m_expandAction->setText(item->isExpanded() ? T::CollapsChildNodes : T::ExpandChildNodes);
    // popup returns at once, so the chosen action runs after this method has ended and relies on
    // m_popup still pointing to the clicked node.
    m_inputMenu->popup(TreeMenuPosition(m_inputTree, pos, OldMuxInputMenuOffset));
}

void TFrmMux::outputTreeMenu(const QPoint &pos)
{
    QTreeWidgetItem *item = m_outputTree->itemAt(pos);
    // Assigned before the null check, so a click on the empty area clears the remembered node,
    // unlike in the input tree.
    m_popup = item;
    if (!item)
        return;
    m_addProgramAction->setEnabled(true);
    // Level 1 is a program. On the port at level 0 both entries are greyed, on a program both
    // work, and on a node at level 2 only editing is offered.
    m_deleteAction->setEnabled(ItemLevel(item) == 1);
    m_editAction->setEnabled(ItemLevel(item) >= 1);
    m_outputMenu->popup(TreeMenuPosition(m_outputTree, pos, OutputMenuOffset));
}
