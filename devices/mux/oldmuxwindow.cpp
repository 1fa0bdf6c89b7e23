#include "devices/mux/oldmuxwindow.h"

#include "core/discovery/discovery.h"
#include "core/windows/formutils.h"
#include "core/logs/logs.h"
#include "core/messages/mainmessages.h"
#include "core/network/netbridge.h"
#include "core/operations/opslots.h"
#include "core/operations/psitransfer.h"
#include "devices/mux/clearprogram.h"
#include "devices/mux/gridkeyfilter.h"
#include "devices/mux/muxwindowparts.h"
#include "devices/mux/oldmuxassignment.h"
#include "devices/mux/oldmuxbackup.h"
#include "devices/mux/oldmuxparams.h"
#include "devices/mux/oldmuxtexts.h"
#include "devices/mux/oldmuxtreeview.h"
#include "devices/mux/streamchooser.h"
#include "psi/sectionbuild.h"
#include "psi/tabletree.h"
#include "psieditor/psitreeview.h"
#include "widgets/impstringgrid.h"
#include "widgets/xtreeview.h"

#include <QAction>
#include <QChildEvent>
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

#include <algorithm>

namespace T = OldMuxTexts;
using namespace mux;

namespace {

constexpr int ConfigurationPage = 0;
constexpr int ProgramPageIndex = 2;

int askYesNo(const QString &title, const QString &text, quint8 type = 1) { return ShowMainMessage(title, text, 0, 1, type); }

} // namespace

TFrmMux::TFrmMux(QWidget *parent) : DeviceWindow(parent), m_tables(std::make_unique<OldMuxTables>())
{
    setObjectName(T::FormName);
    m_tables->reset();
    buildUi();
}

TFrmMux::~TFrmMux() = default;

QString TFrmMux::deviceName() const { return deviceNode() ? deviceNode()->Name : QString(); }
quint64 TFrmMux::alarmWord() const { return deviceNode() ? deviceNode()->AlarmWord : 0; }

MuxDialogs TFrmMux::dialogs() const
{
    return {[](const QString &title, const QString &text, int type) { ShowMainMessage(title, text, 0, 2, quint8(type)); },
            [](const QString &title, const QString &text) { return askYesNo(title, text) == ResultYes; }};
}

// ---- layout ----

void TFrmMux::buildUi()
{
    auto *top = new QVBoxLayout(this);
    top->addWidget(buildHeader());

    auto *trees = new QHBoxLayout;
    m_inputTree = new TXTreeView(this);
    m_outputTree = new TXTreeView(this);
    for (TXTreeView *tree : {m_inputTree, m_outputTree}) {
        tree->SetCheckBoxes(false);
        tree->setHeaderHidden(true);
        tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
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
    top->addLayout(trees, 1);

    m_pages = new QTabWidget(this);
    m_pages->addTab(buildConfiguration(), T::Configuration);
    m_pages->addTab(buildPsiSheet(), T::PSISIInfo);
    m_pages->addTab(buildProgramSheet(), T::ProgramInfomation);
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

    connect(m_add, &QPushButton::clicked, this, [this] { addSelected(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { removeSelected(); });
    connect(m_applyProgram, &QPushButton::clicked, this, [this] { applyPrograms(); });
    connect(m_start, &QPushButton::clicked, this, [this] { startMultiplexing(false); });
    connect(m_applyParams, &QPushButton::clicked, this, [this] { applyParameters(); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { refresh(); });
    connect(m_remap, &QPushButton::clicked, this, [this] { remapPids(); });
    buildMenus();
}

QWidget *TFrmMux::buildHeader()
{
    auto *box = new QWidget(this);
    auto *grid = new QGridLayout(box);
    m_name = new QLabel(box);
    m_hardware = new QLabel(box);
    m_status = new QLabel(box);
    m_ip = new QLabel(box);
    m_software = new QLabel(box);
    m_model = new QLabel(box);
    m_status->setAutoFillBackground(true);
    const std::array<std::pair<QString, QLabel *>, 6> panels{{{T::DeviceNameLabel, m_name},
                                                              {T::HardwareVersionLabel, m_hardware},
                                                              {T::StatusLabel, m_status},
                                                              {T::IPAddressLabel, m_ip},
                                                              {T::SoftwareVersionLabel, m_software},
                                                              {T::ModelNameLabel, m_model}}};
    for (int i = 0; i < 6; ++i) {
        grid->addWidget(new QLabel(panels[std::size_t(i)].first, box), i / 3, (i % 3) * 2);
        grid->addWidget(panels[std::size_t(i)].second, i / 3, (i % 3) * 2 + 1);
    }
    return box;
}

QWidget *TFrmMux::buildConfiguration()
{
    auto *sheet = new QWidget;
    auto *layout = new QHBoxLayout(sheet);

    auto *output = new QGroupBox(T::OutputParameters, sheet);
    auto *og = new QGridLayout(output);
    m_bitrate = new QLineEdit(T::DefaultBitrate, output);
    m_bitrate->setMaxLength(6);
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
    connect(m_bitrate, &QLineEdit::editingFinished, this, [this] { bitrateLeft(); });

    auto *psiBox = new QGroupBox(T::PSISI, sheet);
    auto *pg = new QGridLayout(psiBox);
    for (int t = 0; t < 4; ++t) {
        auto *check = new QCheckBox(T::TableLabels[t], psiBox);
        auto *interval = new QComboBox(psiBox);
        interval->addItems(T::Intervals);
        check->setChecked(t != 3);
        interval->setEnabled(t != 3);
        m_enables[std::size_t(t)] = check;
        m_intervals[std::size_t(t)] = interval;
        pg->addWidget(check, t, 0);
        pg->addWidget(interval, t, 1);
        connect(check, &QCheckBox::toggled, interval, &QWidget::setEnabled);
    }

    auto *lutBox = new QGroupBox(T::LookupTable, sheet);
    auto *lg = new QVBoxLayout(lutBox);
    m_lut = MakeFourColumnGrid(lutBox, {T::LutNumber, T::LutInputPort, T::LutInputPID, T::LutOutputPID});
    m_lut->Columns()[1]->SetButtonStyle(cbsPicklist);
    for (int c = 1; c < 4; ++c)
        m_lut->SetColWidths(c, 90);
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
    connect(m_lut->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { lutCheckCells(); });
    InstallLutCellEditors(*m_lut);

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

void TFrmMux::psiTableButton(PsiTableKind kind)
{
    PsiTableTarget t;
    t.kind = kind;
    t.port = 0;
    t.outputTable = &m_tables->output.bytes();
    t.layout = psi::ProgramTableKind::MuxOutput;
    t.deviceKind = T::MuxKind;
    // The CAT editor's CA rules read the EMM PIDs of the output table.
    const psi::CADeviceRecord outputRecord = psi::TMuxOutputTSTable(psi::bytesOf(m_tables->output.bytes()));
    t.caSettings = kind == PsiTableKind::CAT ? &outputRecord : nullptr;
    t.editorOpens = true;
    BindPortPsi(t, m_tables->outputPsi, {T::OutputPMT, T::OutputSDT, T::OutputNIT, T::OutputCAT});
    const PsiTableServices services =
        WithReplacements(StandardPsiTableServices(this, deviceNode(), [this](const PsiTableTarget &) { showOutputPsi(); }),
                         m_psiServices);
    PressPsiTableButton(t, services, deviceName());
}

QWidget *TFrmMux::buildProgramSheet()
{
    m_programSheet = new QWidget;
    auto *layout = new QVBoxLayout(m_programSheet);

    m_tsPanel = new QGroupBox(m_programSheet);
    auto *tsRow = new QHBoxLayout(m_tsPanel);
    m_tsId = new QLineEdit(m_tsPanel);
    m_tsId->setMaxLength(5);
    KeyPressFilter::install(m_tsId, KeyFilterDecimal);
    tsRow->addWidget(new QLabel(T::TSIDLabel, m_tsPanel));
    tsRow->addWidget(m_tsId);
    connect(m_tsId, &QLineEdit::editingFinished, this, [this] {
        if (const auto message = CheckTsIdText(m_tsId->text())) {
            ShowMainMessage(QString(), *message, 0, 2, 0);
            m_tsId->setText(QString::number(m_tables->output.tsid()));
        }
    });

    m_emmPanel = new QGroupBox(m_programSheet);
    auto *emmRow = new QHBoxLayout(m_emmPanel);
    m_emmIn = new QLineEdit(m_emmPanel);
    m_emmOut = new QLineEdit(m_emmPanel);
    m_emmIn->setMaxLength(4);
    m_emmOut->setMaxLength(4);
    m_emmIn->setReadOnly(true);
    KeyPressFilter::install(m_emmIn, KeyFilterDecimal);
    KeyPressFilter::install(m_emmOut, KeyFilterDecimal);
    emmRow->addWidget(new QLabel(T::EMMPIDLabel, m_emmPanel));
    emmRow->addWidget(new QLabel(T::InputValueLabel, m_emmPanel));
    emmRow->addWidget(m_emmIn);
    emmRow->addWidget(new QLabel(T::OutputValueLabel, m_emmPanel));
    emmRow->addWidget(m_emmOut);
    for (auto [edit, label] : {std::pair{m_emmIn, T::InputValueLabel}, std::pair{m_emmOut, T::OutputValueLabel}})
        connect(edit, &QLineEdit::editingFinished, this, [edit = edit, label = label] {
            if (const auto message = CheckEmmText(label, edit->text()))
                ShowMainMessage(QString(), *message, 0, 2, 0);
        });

    m_programPanel = new QGroupBox(m_programSheet);
    auto *pg = new QGridLayout(m_programPanel);
    m_serviceName = new QLineEdit(m_programPanel);
    m_provider = new QLineEdit(m_programPanel);
    m_serviceName->setMaxLength(40);
    m_provider->setMaxLength(40);
    m_inputPort = new QComboBox(m_programPanel);
    m_inputPort->addItems(T::InputPorts);
    m_inputPort->setEnabled(false);
    m_serviceType = new QComboBox(m_programPanel);
    m_serviceType->addItems(T::ServiceTypes);
    m_serviceTypeHex = new QLineEdit(m_programPanel);
    KeyPressFilter::install(m_serviceTypeHex, KeyFilterHex);
    m_serviceTypeHex->setVisible(false);
    pg->addWidget(new QLabel(T::ServiceNameLabel, m_programPanel), 0, 0);
    pg->addWidget(m_serviceName, 0, 1);
    pg->addWidget(new QLabel(T::ServiceProviderLabel, m_programPanel), 1, 0);
    pg->addWidget(m_provider, 1, 1);
    pg->addWidget(new QLabel(T::InputPortLabel, m_programPanel), 0, 2);
    pg->addWidget(m_inputPort, 0, 3);
    pg->addWidget(new QLabel(T::ServiceTypeLabel, m_programPanel), 1, 2);
    pg->addWidget(m_serviceType, 1, 3);
    m_serviceTypeHexLabel = new QLabel(T::HexLabel, m_programPanel);
    m_serviceTypeHexLabel->setVisible(false);
    pg->addWidget(m_serviceTypeHexLabel, 1, 4);
    pg->addWidget(m_serviceTypeHex, 1, 5);
    m_pidGrid = MakeFourColumnGrid(m_programPanel, T::GridTitles);
    m_pidGrid->SetFixedCols(0);
    for (int c = 0; c < 4; ++c)
        m_pidGrid->SetColWidths(c, 140);
    m_pidGrid->setMinimumHeight(160);
    pg->setRowStretch(2, 1);
    pg->addWidget(m_pidGrid, 2, 0, 1, 6);
    connect(m_serviceType, &QComboBox::activated, this, [this](int item) {
        const bool unknown = item == 14;
        setHexTypeVisible(unknown);
        if (unknown)
            m_serviceTypeHex->setText(QStringLiteral("80"));
    });
    new GridEditorHook(m_pidGrid, [this](QLineEdit *edit) {
        KeyPressFilter::install(edit, PidCellKeyMode(m_page, m_pidGrid->Col(), m_pidGrid->Row()));
    });
    connect(m_pidGrid, &TImpStringgrid::OnPicklistDropdown, this,
            [this](QWidget *editor, int col, int row, QStringList &pickList) {
                GridRows rows = GridCells(*m_pidGrid);
                PickListDropped(rows, row, col, pickList);
                showProgramGrid(rows);
                if (auto *line = qobject_cast<QLineEdit *>(editor))
                    line->setText(rows.value(row).value(col));
            });
    // Model rows leave out the title row: grid row = model row + 1.
    connect(m_pidGrid->model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from) { pidGridEdited(from.column(), from.row() + 1); });
    connect(m_pidGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &now) {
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

    layout->addWidget(m_tsPanel);
    layout->addWidget(m_emmPanel);
    layout->addWidget(m_programPanel, 1);
    layout->addLayout(buttons);
    return m_programSheet;
}

void TFrmMux::buildMenus()
{
    m_inputMenu = new QMenu(this);
    m_parseAction = m_inputMenu->addAction(T::ParseProgram, this, [this] { parsePrograms(); });
    m_clearInputAction = m_inputMenu->addAction(T::ClearProgram, this, [this] { clearPrograms(); });
    m_clearInputAction->setVisible(false);
    m_expandAction = m_inputMenu->addAction(T::ExpandChildNodes, this, [this] {
        if (m_popup && m_popup->treeWidget() == m_inputTree)
            m_inputTree->setCurrentItem(m_popup);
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
        m_popup = item;
        openProgramPage();
    });
    connect(m_inputTree, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem *item) { m_popup = item; });
    connect(m_outputTree, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem *item) { m_popup = item; });
}

void TFrmMux::inputTreeMenu(const QPoint &pos)
{
    QTreeWidgetItem *item = m_inputTree->itemAt(pos);
    if (!item)
        return;
    m_popup = item;
    const bool port = ItemLevel(item) == 0;
    m_parseAction->setEnabled(port);
    m_clearInputAction->setEnabled(port);
    m_expandAction->setEnabled(item->childCount() > 0);
    m_expandAction->setText(item->isExpanded() ? T::CollapsChildNodes : T::ExpandChildNodes);
    m_inputMenu->popup(m_inputTree->viewport()->mapToGlobal(pos) + QPoint(15, 25));
}

void TFrmMux::outputTreeMenu(const QPoint &pos)
{
    QTreeWidgetItem *item = m_outputTree->itemAt(pos);
    m_popup = item;
    if (!item)
        return;
    m_addProgramAction->setEnabled(true);
    m_deleteAction->setEnabled(ItemLevel(item) == 1);
    m_editAction->setEnabled(ItemLevel(item) >= 1);
    m_outputMenu->popup(m_outputTree->viewport()->mapToGlobal(pos) + QPoint(25, 275));
}

// ---- show ----

void TFrmMux::showHeader()
{
    if (const TDevicenode *n = deviceNode())
        ShowMuxHeader(this, {m_name, m_hardware, m_software, m_ip, m_model, m_status}, *n, T::Multiplexer);
}

void TFrmMux::showLoad(const LoadResult &load)
{
    showHeader();
    const auto clearTables = [](OldMuxTables &t) {
        t.reset();
        t.inputBlock.clear();
        t.param = QByteArray(MuxParamSize, '\0');
        t.lut.clear();
        t.hasLut = false;
        t.portRates.clear();
        t.progRates.clear();
    };
    OldMuxTables &t = *m_tables;
    if (load.openFromBackup) {
        // The file is read into a copy: a refused one leaves the window, its
        // tables and its mode exactly as they were.
        auto fresh = std::make_unique<OldMuxTables>();
        clearTables(*fresh);
        const TDevicenode *node = deviceNode();
        if (!node || !LoadBackupFile(*node, load.backupFileName, *fresh)) {
            if (!m_shown)
                close();
            return;
        }
        t = std::move(*fresh);
    } else {
        clearTables(t);
    }
    m_psiModel.top.children.clear();
    m_popup = nullptr;
    m_fromBackup = load.openFromBackup;
    if (!m_fromBackup) {
        const auto block = [&](int slot, int length) {
            const auto &b = load.slot[std::size_t(slot)];
            const qint32 n = load.length[std::size_t(length)].value_or(0);
            return b ? b->left(std::max(0, n)) : QByteArray();
        };
        if (load.slot[1])
            t.param = load.slot[1]->left(MuxParamSize);
        t.param.append(QByteArray(std::max<qsizetype>(0, MuxParamSize - t.param.size()), '\0'));
        t.inputBlock = block(2, 1).left(OldMuxInputBlockSize);
        bool ok = DecodeAllTSBlock(psi::bytesOf(t.inputBlock), OldMuxAllTSRecordLimit, t.inputs);
        ok = DecodeMuxOutputTSBlock(psi::bytesOf(block(6, 2)), t.output) && ok;
        if (!ok)
            ShowMainMessage(QString(), T::ErrorInDisp, 0, 2, 2);
        t.portRates = load.portBitRates.mid(0, OldMuxInputPorts);
        t.progRates = load.progBitRates;
        const auto &lut = load.slot[3];
        t.lut = lut ? DecodeLut(lut->left(load.slotLength[3] / LutEntrySize * LutEntrySize)) : std::vector<LutEntry>{};
        t.hasLut = !t.lut.empty();
    }
    ReportProgress(T::InitDisp, deviceName(), 0.9);
    buildInputTree();
    buildOutputTree();
    showLutTable();
    if (!m_fromBackup)
        loadOutputTables(MuxLoad::OutCat | MuxLoad::OutPmt | MuxLoad::OutSdt | MuxLoad::OutNit, 0);
    showOutputPsi();
    m_pages->setCurrentIndex(ConfigurationPage);
    m_pages->setTabVisible(ProgramPageIndex, false);
    m_shown = true;
    ReportProgress(T::Free, deviceName(), 1.0);
}

void TFrmMux::buildInputTree() { FillTreeLines(m_inputTree, BuildInputTreeLines(*m_tables, alarmWord())); }

void TFrmMux::buildOutputTree()
{
    FillTreeLines(m_outputTree, {BuildOutputTreeLines(*m_tables, alarmWord())});
    if (m_outputTree->topLevelItemCount() > 0)
        m_outputTree->topLevelItem(0)->setExpanded(true);
    m_popup = nullptr;
}

void TFrmMux::showOutputPsi()
{
    OutputPortPsi &ps = m_tables->outputPsi;
    const psi::PMTPidSource pids{psi::ProgramTableKind::MuxOutput, psi::bytesOf(m_tables->output.bytes()), &ps.pmtPids};
    psi::DisplayDeviceTable(m_psiModel, &ps.pmt, 0, pids, ReportProgress);
    psi::DisplayDeviceTable(m_psiModel, &ps.sdt, 0, ReportProgress);
    psi::DisplayDeviceTable(m_psiModel, &ps.cat, 0, ReportProgress);
    psi::DisplayDeviceTable(m_psiModel, &ps.nit, 0, ReportProgress);
    psieditor::FillPsiTreeWidget(m_psiTree, m_psiModel);
}

void TFrmMux::refreshOutputViews()
{
    buildOutputTree();
    showOutputPsi();
}

void TFrmMux::showLutTable()
{
    const MuxParamControls c = MuxControlsOf(m_tables->param);
    m_bitrate->setText(c.bitrate);
    m_packetLength->setCurrentIndex(c.packetLength);
    m_outputMode->setCurrentIndex(c.outputMode);
    for (std::size_t b = 0; b < 4; ++b) {
        m_enables[b]->setChecked(c.enables[b]);
        m_intervals[b]->setEnabled(c.enables[b]);
        m_intervals[b]->setCurrentIndex(c.intervals[b]);
    }
    m_lutFrames.clear();
    SetGridCells(*m_lut, MuxLutGridRows(m_tables->hasLut ? m_tables->lut : std::vector<LutEntry>{}));
    m_lut->SetCurrentCell(1, m_lut->RowCount() - 1);
}

// ---- PSI loads ----

bool TFrmMux::loadTables(int which, int inputPort, unsigned flags, int outputPort)
{
    if ((which == 0 || which == 1) && !loadInputTables(flags & 0xFF, inputPort))
        return false;
    if ((which == 0 || which == 2) && !loadOutputTables((flags >> 8) & 0xFF, outputPort))
        return false;
    return true;
}

bool TFrmMux::loadInputTables(unsigned flags, int port)
{
    const TDevicenode *node = deviceNode();
    if (!node || !CheckDeviceIdle(node->IP))
        return false;
    if (!ParamOperationReady())
        return false;
    for (int i = 0; i < OldMuxInputPorts; ++i) {
        if (port != -1 && i != port)
            continue;
        const InputPortTable &in = m_tables->inputs[std::size_t(i)];
        InputPortPsi &ps = m_tables->inputPsi[std::size_t(i)];
        const PsiLoad load{LoadInputPSI, &in.bytes(), &in.bytes(), i, *node, flags};
        if (!load(MuxLoad::InCat, ps.catLoaded, T::InputCAT, 1024, &ps.cat, ps.catBytes, [&] { ps.cat.clear(); }))
            return false;
        const int programs = in.hasData() ? in.programCount() : 0;
        if ((flags & MuxLoad::InPmt) && !ps.pmtLoaded && programs == 0) {
            ps.pmt.clear();
            ps.pmtPids.clear();
            ps.pmtLoaded = true;
        }
        const bool pmtWasLoaded = ps.pmtLoaded;
        if (!load(MuxLoad::InPmt, ps.pmtLoaded, T::InputPMT, 1024 * programs, &ps.pmt, ps.pmtBytes, [&] { ps.pmt.clear(); }))
            return false;
        if (!pmtWasLoaded && ps.pmtLoaded)
            MatchPmtPids(in, ps);
        if (!load(MuxLoad::InPat, ps.patLoaded, T::InputPAT, 1024, &ps.pat, ps.patBytes, [&] { ps.pat.clear(); }))
            return false;
        if (!load(MuxLoad::InNit, ps.nitLoaded, T::InputNIT, 2048, &ps.nit, ps.nitBytes, [&] { ps.nit.clear(); }))
            return false;
    }
    return true;
}

bool TFrmMux::loadOutputTables(unsigned flags, int port)
{
    if (port != 0 && port != -1)
        return true;
    const TDevicenode *node = deviceNode();
    if (!node || !CheckDeviceIdle(node->IP))
        return false;
    if (!ParamOperationReady())
        return false;
    OutputPortPsi &ps = m_tables->outputPsi;
    const QByteArray *table = &m_tables->output.bytes();
    const PsiLoad load{LoadOutputPSI, table, nullptr, 0, *node, flags};
    if (!load(MuxLoad::OutCat, ps.catLoaded, T::OutputCAT, 184, &ps.cat, ps.catBytes, [&] { ps.cat.clear(); }))
        return false;
    const bool pmtWasLoaded = ps.pmtLoaded;
    if (!load(MuxLoad::OutPmt, ps.pmtLoaded, T::OutputPMT, 8192, &ps.pmt, ps.pmtBytes, [&] { ps.pmt.clear(); }))
        return false;
    if (!pmtWasLoaded && ps.pmtLoaded)
        psi::BuildPMTPIDList(psi::bytesOf(*table), ps.pmtPids, psi::ProgramTableKind::MuxOutput);
    if (!load(MuxLoad::OutSdt, ps.sdtLoaded, T::OutputSDT, 65536, &ps.sdt, ps.sdtBytes, [&] {
            if (!ps.sdt.empty())
                ps.sdt.front() = {};
        }))
        return false;
    if (!load(MuxLoad::OutNit, ps.nitLoaded, T::OutputNIT, 2048, &ps.nit, ps.nitBytes, [&] { ps.nit.clear(); }))
        return false;
    return true;
}

// ---- Add, Remove, Delete Program, Remap PID ----

void TFrmMux::addSelected()
{
    const QList<QTreeWidgetItem *> inputs = m_inputTree->selectedItems();
    if (inputs.isEmpty()) {
        ShowMainMessage(QString(), T::SelectInputPortOrProg, 0, 2, 0);
        return;
    }
    if (m_outputTree->selectedItems().isEmpty() && m_outputTree->topLevelItemCount() > 0)
        m_outputTree->topLevelItem(0)->setSelected(true);
    std::vector<SelectedInputNode> selection;
    for (QTreeWidgetItem *item : inputs) {
        const int level = ItemLevel(item);
        selection.push_back({level, ItemTag(level <= 1 ? item : AncestorAt(item, 1))});
    }
    const auto groups = CollectAddItems(selection, m_tables->inputs);
    const AssignReport report = AddMuxItems(*m_tables, groups, [this](int i) {
        return loadTables(0, i, MuxLoad::InCat | MuxLoad::InPmt | MuxLoad::output(MuxLoad::OutCat | MuxLoad::OutPmt | MuxLoad::OutSdt));
    });
    if (report.refusedFull > 0)
        ShowMainMessage(T::ProgramTitle, T::ExceedMaxItemLimit + QString::number(MaxPrograms), 0, 2, 0);
    if (report.refusedEmmFull > 0)
        ShowMainMessage(QString(), T::ExceedMaxItemLimit + QString::number(MaxOutputEmms), 0, 2, 0);
    refreshOutputViews();
    ReportProgress(T::Free, deviceName(), 1.0);
}

void TFrmMux::removeSelected()
{
    const QList<QTreeWidgetItem *> selected = m_outputTree->selectedItems();
    if ((m_tables->output.usedCount() == 0 && m_tables->output.emmCount() == 0) || selected.isEmpty())
        return;
    std::vector<MuxRemoveItem> items;
    for (QTreeWidgetItem *target : RemoveTargets(selected)) {
        const uint32_t tag = ItemTag(target);
        const int index = int((tag >> 8) & 0xFF);
        const uint32_t kind = (tag >> 16) & 0xFF;
        if (kind == OldNodeKind::Program)
            items.push_back({MuxRemoveItem::Kind::Program, index});
        else if (kind == OldNodeKind::Emm)
            items.push_back({MuxRemoveItem::Kind::Emm, index});
    }
    const AssignReport report = RemoveMuxItems(*m_tables, items, [this](int) {
        return loadTables(2, -1, MuxLoad::output(MuxLoad::OutCat | MuxLoad::OutPmt | MuxLoad::OutSdt));
    });
    refreshOutputViews();
    if (!report.ended)
        ReportProgress(T::Free, deviceName(), 1.0);
}

void TFrmMux::deletePopupProgram()
{
    if (!m_popup || m_popup->treeWidget() != m_outputTree || ItemLevel(m_popup) != 1 || ((ItemTag(m_popup) >> 16) & 0xFF) != OldNodeKind::Program)
        return;
    if (askYesNo(QString(), T::ConfirmDeleteProgram) != ResultYes)
        return;
    if (!loadTables(2, -1, MuxLoad::output(MuxLoad::OutCat | MuxLoad::OutPmt | MuxLoad::OutSdt)))
        return;
    const int slot = int((ItemTag(m_popup) >> 8) & 0xFF);
    if (!DeleteMuxProgram(*m_tables, slot)) {
        ReportProgress(T::UnFinish, deviceName(), 1.0);
        return;
    }
    refreshOutputViews();
}

void TFrmMux::remapPids()
{
    if (askYesNo(QString(), T::ConfirmRemap) != ResultYes)
        return;
    // The output PMT is needed to follow the new PIDs.
    if (!loadTables(2, -1, MuxLoad::output(MuxLoad::OutCat | MuxLoad::OutPmt | MuxLoad::OutSdt)))
        return;
    RemapMuxPids(*m_tables);
    refreshOutputViews();
    ReportProgress(T::Free, deviceName(), 1.0);
}

// ---- Parse and Clear ----

void TFrmMux::parsePrograms()
{
    if (m_popup && m_popup->treeWidget() == m_inputTree)
        m_inputTree->setCurrentItem(m_popup);
    const TDevicenode *node = deviceNode();
    if (!node || !m_inputTree->currentItem() || !CheckDeviceIdle(node->IP))
        return;
    const QList<QTreeWidgetItem *> selected = m_inputTree->selectedItems();
    if (selected.isEmpty()) {
        ShowMainMessage(deviceName(), T::SelectInputPort, 0, 2, 0);
        return;
    }
    QByteArray list;
    for (auto it = selected.crbegin(); it != selected.crend(); ++it)
        list.append(char(ItemTag(*it) & 0x0F));
    ReportProgress(T::ParsingMuxProg, deviceName(), 0.0);
    const auto send = PrepareMuxParse(
        *m_tables, list, [this](unsigned flags) { return loadOutputTables(flags, 0); }, dialogs());
    if (!send) {
        ReportProgress(T::UnFinish, deviceName(), 1.0);
        return;
    }
    refreshOutputViews();
    if (!ParamOperationReady())
        return;
    OperationArgs args = MakeParseMuxArgs(*send);
    args.window = this;
    startOperation(std::move(args));
}

bool TFrmMux::clearPrograms() { return StartClearProgram(*this, T::ClearMuxProg); }

// ---- parameters, lookup table, apply, start ----

void TFrmMux::bitrateLeft()
{
    if (const auto message = CheckBitrateOnLeave(m_bitrate->text())) {
        ShowMainMessage(QString(), *message, 0, 2, 0);
        m_bitrate->setText(QString::number(MuxParamBitrate(m_tables->param)));
    }
}

void TFrmMux::lutAdd()
{
    mux::AddLutGridRow(*m_lut, m_lutFrames, T::Lut, MaxLutRows);
}

void TFrmMux::lutDelete()
{
    m_lutFrames.clear();
    GridRows rows = GridCells(*m_lut);
    DeleteLutRow(rows, m_lut->Row());
    SetGridCells(*m_lut, rows);
}

void TFrmMux::lutCheckCells()
{
    GridRows rows = GridCells(*m_lut);
    if (const auto message = CheckLutCells(rows)) {
        SetGridCells(*m_lut, rows);
        ShowMainMessage(QString(), *message, 0, 2, 0);
    }
}

MuxParamControls TFrmMux::readControls() const
{
    MuxParamControls c;
    c.bitrate = m_bitrate->text();
    c.packetLength = m_packetLength->currentIndex();
    c.outputMode = m_outputMode->currentIndex();
    for (std::size_t b = 0; b < 4; ++b) {
        c.enables[b] = m_enables[b]->isChecked();
        c.intervals[b] = m_intervals[b]->currentIndex();
    }
    return c;
}

bool TFrmMux::applyParameters()
{
    if (askYesNo(QString(), T::ConfirmApplyParameters) != ResultYes)
        return false;
    if (const auto message = CheckApplyBitrate(m_bitrate->text())) {
        ShowMainMessage(QString(), *message, 0, 2, 0);
        m_bitrate->setText(QString::number(MuxParamBitrate(m_tables->param)));
        ReportProgress(T::UnFinish, deviceName(), 1.0);
        return false;
    }
    ReportProgress(T::CheckingParam, deviceName(), 0.1);
    QByteArray param = m_tables->param;
    WriteMuxParam(param, readControls());
    ReportProgress(T::SettingMuxParam, deviceName(), 0.5);
    GridRows rows = GridCells(*m_lut);
    std::vector<LutEntry> lut = m_tables->lut;
    bool hasLut = m_tables->hasLut;
    const bool read = ReadMuxLutGrid(rows, lut, hasLut);
    SetGridCells(*m_lut, rows);
    if (!read) {
        ReportProgress(T::UnFinish, deviceName(), 1.0);
        return false;
    }
    const TDevicenode *node = deviceNode();
    if (!node || !CheckDeviceIdle(node->IP))
        return false;
    ReportProgress(T::SettingMuxParam, deviceName(), 0.6);
    m_tables->param = param;
    m_tables->lut = lut;
    m_tables->hasLut = hasLut;
    if (!ParamOperationReady())
        return false;
    return startOperation(MakeSetMuxParamArgs(*m_tables)) != nullptr;
}

bool TFrmMux::applyPrograms()
{
    if (askYesNo(QString(), T::ConfirmApplyPrograms) != ResultYes)
        return false;
    const TDevicenode *node = deviceNode();
    if (!node || !CheckDeviceIdle(node->IP))
        return false;
    const auto send = PrepareMuxProgramSend(*m_tables, dialogs());
    if (!send) {
        ReportProgress(T::UnFinish, deviceName(), 1.0);
        return false;
    }
    if (!ParamOperationReady())
        return false;
    ReportProgress(T::SettingMuxProg, deviceName(), 0.1);
    OutputPortPsi &ps = m_tables->outputPsi;
    if (send->changeMask & 1u)
        ps.catBytes = send->cat;
    if (send->changeMask & 2u)
        ps.pmtBytes = send->pmt;
    if (send->changeMask & 4u)
        ps.sdtBytes = send->sdt;
    if (send->changeMask & 8u)
        ps.nitBytes = send->nit;
    OperationArgs args = MakeSetMuxProgArgs(*m_tables, *send, m_fromBackup);
    args.window = this;
    const bool started = startOperation(std::move(args)) != nullptr;
    if (started)
        m_fromBackup = false;
    return started;
}

bool TFrmMux::startMultiplexing(bool fromMenu)
{
    ReportProgress(T::CheckingMux, deviceName(), 0.0);
    if (MuxOutputWillOverflow(*m_tables)
        && askYesNo(QString(), T::OutputPortSpaced + QStringLiteral("1") + T::WillOverflow, 2) != ResultYes) {
        ReportProgress(T::UnFinish, deviceName(), 1.0);
        return false;
    }
    if (askYesNo(QString(), fromMenu ? T::ConfirmStartMux : T::ConfirmStartMultiplexing) != ResultYes) {
        ReportProgress(T::UnFinish, deviceName(), 1.0);
        return false;
    }
    ReportProgress(T::StartingMux, deviceName(), 0.2);
    const TDevicenode *node = deviceNode();
    if (!node || !CheckDeviceIdle(node->IP))
        return false;
    bool started = false;
    if (ParamOperationReady()) {
        OperationArgs args = MakeStartMuxArgs();
        args.window = this;
        started = startOperation(std::move(args)) != nullptr;
    }
    ReportProgress(T::Free, deviceName(), 1.0);
    return started;
}

// ---- program page ----

void TFrmMux::setButtonsEnabled(bool on)
{
    for (QPushButton *b : {m_applyProgram, m_start, m_remap, m_applyParams, m_refresh})
        b->setEnabled(on);
    m_remap->setEnabled(false);
}

void TFrmMux::showProgramGrid(const GridRows &rows)
{
    m_fillingGrid = true;
    SetGridCells(*m_pidGrid, rows);
    m_fillingGrid = false;
}

void TFrmMux::frameCell(const std::optional<FramedCell> &cell)
{
    if (cell)
        m_frames.frame(*m_pidGrid, *cell);
}

void TFrmMux::pidGridSelected(int col, int row)
{
    m_frames.clear();
    if (col < 0 || row < 1)
        return;
    frameCell(FramedCell{col, row, QColor(Qt::red)});
    const bool editable = PidCellEditable(GridCells(*m_pidGrid), m_page.generic, col, row);
    m_pidGrid->setEditTriggers(editable ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
}

void TFrmMux::openProgramPage()
{
    m_page.generic = false;
    m_page.rowsChanged = false;
    m_frames.clear();
    if (m_popup && m_popup->treeWidget() == m_outputTree) {
        m_outputTree->clearSelection();
        m_outputTree->setCurrentItem(m_popup);
    }
    QTreeWidgetItem *node = m_outputTree->currentItem();
    if (!node)
        return;
    const int level = ItemLevel(node);
    const uint32_t kind = (ItemTag(node) >> 16) & 0xFF;
    const uint32_t parentKind = node->parent() ? (ItemTag(node->parent()) >> 16) & 0xFF : 0;
    m_page.mode = PageModeFor(level, kind, parentKind, m_page.mode);
    if (level == 2 && (parentKind == OldNodeKind::Emm || parentKind == OldNodeKind::Program))
        node = node->parent();
    else if (level >= 3)
        node = AncestorAt(node, 1);
    m_pages->setTabVisible(ProgramPageIndex, true);
    m_pages->setCurrentIndex(ProgramPageIndex);
    setButtonsEnabled(false);
    OldMuxTables &t = *m_tables;
    const QString name = deviceName();
    const auto loadAll = [&](int inputPort) {
        ReportProgress(T::LoadingPSISITable, name, 0.0);
        if (!loadTables(0, inputPort, MuxLoad::InCat | MuxLoad::InPmt | MuxLoad::output(MuxLoad::OutCat | MuxLoad::OutPmt | MuxLoad::OutSdt)))
            return false;
        ReportProgress(T::LoadingPSISITable, name, 0.3);
        return loadTables(1, -1, MuxLoad::InPmt);
    };
    if (m_page.mode == OldMuxPageMode::TS) {
        m_tsId->setText(QString::number(t.output.tsid()));
        m_emmIn->clear();
        m_emmOut->clear();
        m_tsPanel->setEnabled(true);
        m_emmPanel->setEnabled(false);
        m_programPanel->setEnabled(false);
        ReportProgress(T::Free, name, 1.0);
        return;
    }
    if (m_page.mode == OldMuxPageMode::EMM) {
        m_tsPanel->setEnabled(false);
        m_programPanel->setEnabled(false);
        m_emmPanel->setEnabled(true);
        m_page.emmIndex = int((ItemTag(node) >> 8) & 0xFF);
        const OutputEmmEntry e = t.output.emm(m_page.emmIndex);
        m_emmIn->setText(QString::number(e.inputEmmPid & 0x1FFF));
        m_emmOut->setText(QString::number(e.outputEmmPid & 0x1FFF));
        const bool ok = loadAll(e.inputPort < OldMuxInputPorts ? e.inputPort : -2);
        ReportProgress(ok ? T::Free : T::UnFinish, name, 1.0);
        return;
    }
    m_tsPanel->setEnabled(false);
    m_emmPanel->setEnabled(false);
    m_emmIn->clear();
    m_emmOut->clear();
    m_programPanel->setEnabled(true);
    const int slot = int((ItemTag(node) >> 8) & 0xFF);
    m_page.slot = slot;
    const int port = t.output.inputPort(slot);
    if (!loadAll(port < OldMuxInputPorts ? port : -2)) {
        ReportProgress(T::UnFinish, name, 1.0);
        return;
    }
    ReportProgress(T::InitDisp, name, 0.7);
    m_page.pmtIndex = psi::FindPSIEntry(psi::keys::PMT, t.outputPsi.pmt, t.output.outputProgramNumber(slot));
    if (m_page.pmtIndex < 0) {
        ReportProgress(T::UnFinish, name, 1.0);
        return;
    }
    OpenProgram(m_page, t.output, slot);
    fillProgramSheet();
    ReportProgress(T::Free, name, 1.0);
}

void TFrmMux::setHexTypeVisible(bool on)
{
    m_serviceTypeHex->setVisible(on);
    m_serviceTypeHexLabel->setVisible(on);
}

void TFrmMux::fillProgramSheet()
{
    const MuxOutputTable &out = m_tables->output;
    const int slot = m_page.slot;
    m_serviceName->setText(QString::fromLatin1(out.serviceName(slot)));
    m_provider->setText(QString::fromLatin1(out.providerName(slot)));
    m_inputPort->setCurrentIndex(out.inputPort(slot) < OldMuxInputPorts ? out.inputPort(slot) : -1);
    setHexTypeVisible(false);
    const int item = ServiceTypeItem(out.serviceType(slot));
    m_serviceType->setCurrentIndex(item);
    if (item == 14) {
        setHexTypeVisible(true);
        m_serviceTypeHex->setText(QStringLiteral("%1").arg(out.serviceType(slot) & 0xFF, 2, 16, QLatin1Char('0')));
    }
    showProgramGrid(MuxProgramGridRows(*m_tables, slot));
}

void TFrmMux::pidGridEdited(int col, int row)
{
    if (m_fillingGrid || col != 1 || row < 4)
        return;
    GridRows rows = GridCells(*m_pidGrid);
    std::optional<FramedCell> frame;
    const auto message = StreamTypeEdited(rows, row, frame);
    showProgramGrid(rows);
    frameCell(frame);
    if (message)
        ShowMainMessage(QString(), *message, 0, 2, 0);
}

void TFrmMux::programPageAddPid()
{
    if (m_page.mode != OldMuxPageMode::Program)
        return;
    GridRows rows = GridCells(*m_pidGrid);
    if (!AddPidRow(rows, m_page))
        return;
    const psi::TPMTStream *stream = nullptr;
    std::optional<psi::TPMTStream> chosen;
    if (askYesNo(QString(), T::ConfirmAddFromStream) == ResultYes) {
        TfrmSelectStream chooser(this);
        chooser.SetDeviceKind(T::TypeKey);
        chooser.SetInputBlock(m_tables->inputBlock);
        chooser.SetAlarmWord(alarmWord());
        chooser.SetCurrentProgram({m_tables->output.inputPort(m_page.slot), m_tables->output.inputProgramNumber(m_page.slot)});
        std::vector<const psi::PMTArray *> pmts;
        for (const InputPortPsi &p : m_tables->inputPsi)
            pmts.push_back(&p.pmt);
        chooser.SetInputPMTs(pmts);
        if (chooser.exec() == ResultYes && chooser.ChosenPort() >= 0 && chooser.PMTIndex() >= 0) {
            const psi::PMTArray &array = m_tables->inputPsi[std::size_t(chooser.ChosenPort())].pmt;
            if (std::size_t(chooser.PMTIndex()) < array.size()) {
                const psi::TPMTSection &pmt = array[std::size_t(chooser.PMTIndex())];
                if (chooser.StreamIndex() >= 0 && std::size_t(chooser.StreamIndex()) < pmt.streams.size()) {
                    chosen = pmt.streams[std::size_t(chooser.StreamIndex())];
                    stream = &*chosen;
                }
            }
        }
    }
    FillAddedRow(rows, m_page, stream);
    showProgramGrid(rows);
    m_pidGrid->SetCurrentCell(1, m_pidGrid->RowCount() - 1);
}

void TFrmMux::programPageDeletePid()
{
    if (m_page.mode != OldMuxPageMode::Program)
        return;
    GridRows rows = GridCells(*m_pidGrid);
    const int row = m_pidGrid->Row();
    const QString input = rows.value(row).value(2);
    const bool offersInput = DeletePidOffersInputValue(rows, row);
    if (DeletePidRow(rows, row)) {
        TImpColumn *column = m_pidGrid->Columns()[2];
        if (offersInput && column->ButtonStyle() != cbsPicklist) {
            const QStringList pick{input};
            column->SetPickList(&pick);
            column->SetButtonStyle(cbsPicklist);
        }
        m_page.rowsChanged = true;
        showProgramGrid(rows);
    }
}

void TFrmMux::closeProgramSheet()
{
    m_frames.clear();
    m_pages->setTabVisible(ProgramPageIndex, false);
    m_pages->setCurrentIndex(ConfigurationPage);
    setButtonsEnabled(true);
}

void TFrmMux::programPageCancel() { closeProgramSheet(); }

bool TFrmMux::programPageOk()
{
    for (int i = 0; i < OldMuxInputPorts; ++i)
        if (!loadTables(0, i, MuxLoad::InCat | MuxLoad::InPmt | MuxLoad::InPat
                                  | MuxLoad::output(MuxLoad::OutCat | MuxLoad::OutPmt | MuxLoad::OutSdt | MuxLoad::OutNit)))
            return false;
    OldMuxTables &t = *m_tables;
    m_frames.clear();
    if (m_page.mode == OldMuxPageMode::Program) {
        GridRows rows = GridCells(*m_pidGrid);
        const ProgramPanel panel{m_serviceName->text(), m_provider->text(), m_serviceType->currentIndex(),
                                 m_serviceTypeHex->text()};
        PageRefusal refusal;
        if (!ApplyProgramPage(t, m_page, panel, rows, refusal)) {
            showProgramGrid(rows);
            frameCell(refusal.frame);
            if (refusal.restoreServiceName)
                m_serviceName->setText(QString::fromLatin1(t.output.serviceName(m_page.slot)));
            if (refusal.restoreProvider)
                m_provider->setText(QString::fromLatin1(t.output.providerName(m_page.slot)));
            if (!refusal.conflictLabel.isEmpty())
                for (int r = 1; r < rows.size(); ++r)
                    if (rows[r].value(0) == refusal.conflictLabel)
                        frameCell(FramedCell{3, r, QColor(128, 0, 128)});
            return false;
        }
    } else if (m_page.mode == OldMuxPageMode::EMM) {
        if (!ApplyEmmPage(t, m_page, m_emmIn->text(), m_emmOut->text()))
            return false;
    } else if (!ApplyTsPage(t, m_tsId->text())) {
        m_tsId->setText(QString::number(t.output.tsid()));
        return false;
    }
    refreshOutputViews();
    closeProgramSheet();
    ReportProgress(T::Free, deviceName(), 1.0);
    return true;
}

// ---- backup ----

void TFrmMux::SaveBackupFile(const QString &path, const TDevicenode &node)
{
    const QString name = node.Name;
    if (!loadTables(0, -1, MuxLoad::InCat | MuxLoad::InPmt | MuxLoad::InPat
                               | MuxLoad::output(MuxLoad::OutCat | MuxLoad::OutPmt | MuxLoad::OutSdt | MuxLoad::OutNit))) {
        ReportProgress(T::UnFinish, name, 1.0);
        return;
    }
    const BackupWriter writer =
        WriteMuxBackup(node, *m_tables, [&](const QString &status, double f) { ReportProgress(status, name, f); });
    // A failed write has shown its message and reported "UnFinish".
    (void)SaveBackupBytes(path, node, writer);
}

bool TFrmMux::LoadBackupFile(const TDevicenode &node, const QString &path, OldMuxTables &into)
{
    const std::optional<QByteArray> bytes = ReadBackupBytes(path, node, T::CanNotOpenFile);
    if (!bytes)
        return false;
    const QString name = node.Name;
    const MuxBackupRead read =
        ReadMuxBackup(*bytes, node, into, [&](const QString &status, double f) { ReportProgress(status, name, f); });
    if (read.error != MuxBackupError::None) {
        ShowMainMessage(name, read.error == MuxBackupError::WrongType ? BackupTexts::UnMatchTypeWithParam
                                                                      : T::ErrorInLoadingParamSpaced,
                        0, 2, 0);
        ReportProgress(T::UnFinish, name, 1.0);
        return false;
    }
    if (!read.cutPrograms.empty()) {
        LogRecordVariant record;
        QString pending;
        if (MakeLogRecord(T::AlarmKind, &node, CutProgramsLogText(read.cutPrograms), 0, record, pending))
            PostLogRecord(T::LogChannel, record, 0);
    }
    return true;
}
