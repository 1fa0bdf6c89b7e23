/*
 * Builds the scrambler form, fills it from the blocks a load delivers and takes the edits back
 * into the decoded records. The constructor makes the controls once; showBlocks then replaces the
 * records (parameters, programs, AC list, PMT and CAT) and shows them. Typing is checked when an
 * edit loses the focus and again in storeEdits, which puts the records back if a channel is
 * refused. The records are optionals, and an empty one means that the block was not loaded, so
 * handlers test m_param before using it. Channels are numbered from 1, their slots in m_ch from 0.
 */
#include "devices/scrambler/scrwindow.h"
#include "core/windows/typinglimit.h"

#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/windows/formutils.h"
#include "devices/common/frametexts.h"
#include "devices/scrambler/psitablespage.h"
#include "devices/scrambler/scraclist.h"
#include "devices/scrambler/scrtexts.h"
#include "psi/sectionbuild.h"
#include "psi/tabletree.h"
#include "psieditor/editorgridrows.h"
#include "psieditor/psitreeview.h"
#include "widgets/impcolumns.h"
#include "widgets/impstringgrid.h"
#include "widgets/ipedit.h"
#include "widgets/xpbitbtn.h"
#include "widgets/xtreeview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace ScrTexts;

namespace {

// A position outside the list leaves the box blank instead of showing a wrong entry. With two
// items, 0 and 1 are selected, while -1 or 2 gives -1.
void SetIndex(QComboBox *box, int index) { box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1); }

QLabel *Caption(const QString &text, QWidget *parent) { return new QLabel(text, parent); }

// Keeps the low 16 bits and pads to four digits, so 0x12340056 gives "0056". A caller that wants
// the high half must shift it down first.
QString Hex4(quint32 v) { return QStringLiteral("%1").arg(v & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper(); }

}  // namespace

// Delegates to the constructor below, so both ways of making the window build the same controls
// and differ only in the variant's values.
TFrmOldScr::TFrmOldScr(QWidget *parent) : TFrmOldScr(Variant{SetSCR, ParseOldSCR, 7}, parent) {}

TFrmOldScr::TFrmOldScr(const Variant &variant, QWidget *parent) : DeviceFrame(parent), m_variant(variant)
{
    setObjectName(FormName);
    setWindowTitle(FormName);
    // addEdit makes its edits children of m_form, so this must be set before the pages are built.
    // The layouts move the edits to their final parents later.
    m_form = this;
    auto *layout = new QHBoxLayout(this);
    auto *splitter = new QSplitter(this);
    m_tree = new TXTreeView(splitter);
    m_tree->setObjectName(QStringLiteral("SCRtree"));
    m_tree->setHeaderHidden(true);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // Room for a program name: a narrower window scrolls instead.
    m_tree->setMinimumWidth(220);
    // Without this, dragging the splitter handle to the edge could fold the tree away completely.
    splitter->setChildrenCollapsible(false);

    auto *right = new QWidget(splitter);
    auto *rightLayout = new QVBoxLayout(right);
    m_pages1 = new QTabWidget(right);
    m_pages1->setObjectName(QStringLiteral("PageControl1"));
    m_paramsPage = buildParametersPage();
    m_pages1->addTab(m_paramsPage, ParametersSetting);
    m_pages1->addTab(buildPSIPage(), PSIInformation);
    rightLayout->addWidget(m_pages1, 1);

    auto *buttons = new QHBoxLayout;
    m_apply = makeButton(Apply, right);
    m_apply->setObjectName(QStringLiteral("BitBtn5"));
    m_refresh = makeRefreshButton(right);
    m_refresh->setObjectName(QStringLiteral("BitBtn6"));
    buttons->addStretch(1);
    buttons->addWidget(m_apply);
    buttons->addWidget(m_refresh);
    rightLayout->addLayout(buttons);
    // The order of these two calls puts the tree on the left and the pages at index 1, the index
    // that gets the stretch factor. Extra width then goes to the pages.
    splitter->addWidget(m_tree);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter);
    connect(m_apply, &QPushButton::clicked, this, [this] { apply(); });

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("SCRPop"));
    QAction *parseItem = m_popup->addAction(PraseProgram);
    parseItem->setObjectName(QStringLiteral("PopParseSCRItem"));
    QAction *applyItem = m_popup->addAction(ApplyParam);
    applyItem->setObjectName(QStringLiteral("PopBeginSCRItem"));
    for (const QString &hidden : {ClearProgram, EditPMT, EditCAT})
        m_popup->addAction(hidden)->setVisible(false);
    connect(parseItem, &QAction::triggered, this, [this] { parse(); });
    connect(applyItem, &QAction::triggered, this, [this] { apply(); });

    // A click on a box is only noted here and changes no record. The same flag is raised by
    // useChannel around its own pass over the program nodes and lowered by showBlocks.
    connect(m_tree, &TXTreeView::OnStateClick, this, [this](widgets::TCheckState) { m_statePending = true; });
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { clickNode(item); });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &TFrmOldScr::treeSelectionChanged);
    connect(m_tree, &QWidget::customContextMenuRequested, this, &TFrmOldScr::showTreeMenu);
}

QString TFrmOldScr::typeWord() const { return TypeWord; }

// ---- building the form ---------------------------------------------------------------

QLineEdit *TFrmOldScr::addEdit(const QString &name, int maxLength, int keyMode)
{
    auto *edit = new QLineEdit(m_form);
    edit->setObjectName(name);
    // Length and key filter narrow what can be typed but don't guarantee a valid value: four
    // decimal digits still admit 9999 for a PID. The range is tested by the checks on leaving the
    // edit and on storing.
    LimitTyping(edit, maxLength);
    filterKeys(edit, keyMode);
    return edit;
}

// Registers the edit for the test that eventFilter runs on focus loss. `stored` is a function
// rather than a text because the form is built before a record is loaded; it is called after a
// refusal and so reads the value the record holds then.
void TFrmOldScr::addEditCheck(QLineEdit *edit, scr::ExitField field, const QString &caption,
                              std::function<QString()> stored)
{
    m_editChecks.insert(edit, EditCheck{scr::ExitCheckFor(field, caption), std::move(stored)});
    edit->installEventFilter(this);
}

QWidget *TFrmOldScr::buildParametersPage()
{
    // Made without a parent, as the other pages are; addTab hands it to the tab widget, which owns
    // it from then on.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet1"));
    auto *v = new QVBoxLayout(page);
    v->addWidget(header());
    m_pages2 = new QTabWidget(page);
    m_pages2->setObjectName(QStringLiteral("PageControl2"));
    // The basic page goes first: it fills the channel page controls in m_ch, and buildACPage adds
    // the AC combo and ECM PID edit to the same slots. Code that walks through whole slots needs
    // both pages built.
    m_basicPage = buildBasicPage();
    m_acPage = buildACPage();
    m_pages2->addTab(m_basicPage, BasicParameters);
    m_pages2->addTab(m_acPage, ACSetting);
    v->addWidget(m_pages2, 1);
    return page;
}

QWidget *TFrmOldScr::buildBasicPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet3"));
    auto *v = new QVBoxLayout(page);
    auto *group = new QGroupBox(OutputParameters, page);
    auto *g = new QGridLayout(group);
    m_inputPort = new QComboBox(group);
    m_inputPort->setObjectName(QStringLiteral("ComboBox1"));
    m_inputPort->addItems({InputA, InputB});
    m_outputMode = new QComboBox(group);
    m_outputMode->setObjectName(QStringLiteral("ComboBox7"));
    // For show only: showOutputParams disables this box, and storeOutputParams passes no position
    // from it to the record.
    m_outputMode->addItems({QStringLiteral("TS"), QStringLiteral("Packet")});
    m_packLen = new QComboBox(group);
    m_packLen->setObjectName(QStringLiteral("ComboBox2"));
    // The record keeps the position, not the length: PacketLength 0 is shown as 188 and 1 as 204.
    // Reordering the items would change the meaning of stored values.
    m_packLen->addItems({QStringLiteral("188"), QStringLiteral("204")});
    m_bitrate = addEdit(QStringLiteral("Edit2"), 6, KeyFilterDecimal);
    m_period = addEdit(QStringLiteral("Edit1"), 4, KeyFilterDecimal);
    g->addWidget(Caption(InputPort, group), 0, 0);
    g->addWidget(m_inputPort, 0, 1);
    g->addWidget(Caption(OutputMode, group), 0, 2);
    g->addWidget(m_outputMode, 0, 3);
    g->addWidget(Caption(OutputPackLen, group), 1, 0);
    g->addWidget(m_packLen, 1, 1);
    g->addWidget(Caption(OutputBitrate, group), 1, 2);
    g->addWidget(m_bitrate, 1, 3);
    g->addWidget(Caption(Kbps, group), 1, 4);
    g->addWidget(Caption(EncryptingPeriod, group), 2, 0);
    g->addWidget(m_period, 2, 1);
    g->addWidget(Caption(Seconds, group), 2, 2);
    addEditCheck(m_bitrate, scr::ExitField::Bitrate, OutputBitrate,
                 [this] { return m_param ? QString::number(m_param->OutputBitrate) : QString(); });
    addEditCheck(m_period, scr::ExitField::Period, EncryptingPeriod,
                 [this] { return m_param ? QString::number(m_param->CryptoPeriod) : QString(); });
    v->addWidget(group);

    m_psiGroup = new QGroupBox(PSISI, page);
    m_psiGroup->setObjectName(QStringLiteral("GroupBoxPSISI"));
    v->addWidget(m_psiGroup);

    m_pages3 = new QTabWidget(page);
    m_pages3->setObjectName(QStringLiteral("PageControl3"));
    // buildChannelPage reads the names by position: IP, ECMG port, channel ID, mode, TCP port, UDP
    // port, EMM PID, CAS ID, sub CAS ID, use box and, at index 10, the page itself. All eleven
    // must be given, in this order.
    m_pages3->addTab(buildChannelPage(1, {QStringLiteral("IPEdit1"), QStringLiteral("Edit7"), QStringLiteral("Edit8"),
                                          QStringLiteral("ComboBox4"), QStringLiteral("Edit9"), QStringLiteral("Edit10"),
                                          QStringLiteral("Edit11"), QStringLiteral("Edit3"), QStringLiteral("Edit4"),
                                          QStringLiteral("CheckBox2"), QStringLiteral("TabSheet5")}),
                     Channel1);
    m_pages3->addTab(buildChannelPage(2, {QStringLiteral("IPEdit2"), QStringLiteral("Edit16"), QStringLiteral("Edit17"),
                                          QStringLiteral("ComboBox5"), QStringLiteral("Edit18"), QStringLiteral("Edit19"),
                                          QStringLiteral("Edit20"), QStringLiteral("Edit14"), QStringLiteral("Edit15"),
                                          QStringLiteral("CheckBox1"), QStringLiteral("TabSheet6")}),
                     Channel2);
    v->addWidget(m_pages3, 1);
    return page;
}

// Makes the page of channel `k` (1 or 2) and fills slot k - 1 of m_ch. The slot's acCombo and
// ecmEdit are not set here; they belong to the AC Setting page.
QWidget *TFrmOldScr::buildChannelPage(int k, const QStringList &names)
{
    auto *page = new QWidget;
    page->setObjectName(names[10]);
    ChannelControls &c = m_ch[std::size_t(k - 1)];
    auto *v = new QVBoxLayout(page);
    auto *ecmg = new QGroupBox(ECMGParameters, page);
    auto *g1 = new QGridLayout(ecmg);
    c.ip = new TIPEdit(ecmg);
    c.ip->setObjectName(names[0]);
    c.ecmgPort = addEdit(names[1], 5, KeyFilterDecimal);
    c.channelID = addEdit(names[2], 4, KeyFilterDecimal);
    g1->addWidget(Caption(ECMGIP, ecmg), 0, 0);
    g1->addWidget(c.ip, 0, 1);
    g1->addWidget(Caption(ECMGPort, ecmg), 1, 0);
    g1->addWidget(c.ecmgPort, 1, 1);
    g1->addWidget(Caption(ECMGChannelID, ecmg), 2, 0);
    g1->addWidget(c.channelID, 2, 1);
    v->addWidget(ecmg);

    auto *emmg = new QGroupBox(EMMGParameters, page);
    auto *g2 = new QGridLayout(emmg);
    c.mode = new QComboBox(emmg);
    c.mode->setObjectName(names[3]);
    c.mode->addItems({TCP, TCPUDP});
    c.tcpPort = addEdit(names[4], 5, KeyFilterDecimal);
    c.udpPort = addEdit(names[5], 5, KeyFilterDecimal);
    c.emmPID = addEdit(names[6], 4, KeyFilterDecimal);
    c.casID = addEdit(names[7], 4, KeyFilterHex);
    c.subCasID = addEdit(names[8], 4, KeyFilterHex);
    // The place in this list is the grid row, so moving an entry moves its caption and control
    // together.
    const QList<QPair<QString, QWidget *>> rows = {{EMMGMode, c.mode},    {EMMGTCPPort, c.tcpPort},
                                                   {EMMGUDPPort, c.udpPort}, {EMMPID, c.emmPID},
                                                   {CASID, c.casID},       {SubCASID, c.subCasID}};
    for (int r = 0; r < rows.size(); ++r) {
        g2->addWidget(Caption(rows[r].first, emmg), r, 0);
        g2->addWidget(rows[r].second, r, 1);
    }
    v->addWidget(emmg);
    c.use = new QCheckBox(UseChannel, page);
    c.use->setObjectName(names[9]);
    v->addWidget(c.use);
    v->addStretch(1);
    // clicked is emitted for the user's clicks but not for setChecked, so useChannel and
    // enableChannelControls can set the box without calling this handler again.
    connect(c.use, &QCheckBox::clicked, this, [this, k](bool on) { useChannel(k, on); });

    // Makes the restore function for one numeric field of this channel, picked by a pointer to
    // member. The inner lambda captures by value because it lives on in m_editChecks long after
    // this function has returned.
    const auto stored = [this, k](quint16 scr::TScrCAChannel::*field) {
        return [this, k, field] {
            return m_param ? QString::number(m_param->Channel[std::size_t(k - 1)].*field) : QString();
        };
    };
    // Five numeric edits are checked on leaving. The two hex IDs are not; a refusal of those
    // appears only in storeChannelParams, which then shows the stored value again.
    addEditCheck(c.ecmgPort, scr::ExitField::Port, ECMGPort, stored(&scr::TScrCAChannel::ECMGPort));
    addEditCheck(c.tcpPort, scr::ExitField::Port, EMMGTCPPort, stored(&scr::TScrCAChannel::EMMGTCPPort));
    addEditCheck(c.udpPort, scr::ExitField::Port, EMMGUDPPort, stored(&scr::TScrCAChannel::EMMGUDPPort));
    addEditCheck(c.channelID, scr::ExitField::ChannelID, ECMGChannelID, stored(&scr::TScrCAChannel::ECMChannelID));
    addEditCheck(c.emmPID, scr::ExitField::EMMPID, EMMPID, stored(&scr::TScrCAChannel::EMMPID));
    return page;
}

QWidget *TFrmOldScr::buildACPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet4"));
    auto *v = new QVBoxLayout(page);
    auto *g = new QGridLayout;
    m_programName = new QLabel(page);
    m_programName->setObjectName(QStringLiteral("Panel14"));
    m_programName->setFrameShape(QFrame::Panel);
    g->addWidget(Caption(ProgramName, page), 0, 0);
    g->addWidget(m_programName, 0, 1, 1, 3);
    const QStringList combos = {QStringLiteral("ComboBox3"), QStringLiteral("ComboBox6")};
    const QStringList edits = {QStringLiteral("Edit5"), QStringLiteral("Edit6")};
    const QStringList captions = {Channel1ACIndex, Channel2ACIndex};
    for (int k = 1; k <= 2; ++k) {
        ChannelControls &c = m_ch[std::size_t(k - 1)];
        c.acCombo = new QComboBox(page);
        c.acCombo->setObjectName(combos[k - 1]);
        c.ecmEdit = addEdit(edits[k - 1], 4, KeyFilterDecimal);
        // The filter is installed without an entry in m_editChecks: on focus loss eventFilter
        // hands this edit to leaveECMEdit and finds no general check for it.
        c.ecmEdit->installEventFilter(this);
        g->addWidget(Caption(captions[k - 1], page), k, 0);
        g->addWidget(c.acCombo, k, 1);
        g->addWidget(Caption(ECMPIDCaption, page), k, 2);
        g->addWidget(c.ecmEdit, k, 3);
        // activated and the textEdited below report what the user does, not setCurrentIndex or
        // setText. Filling the combos or showing another node therefore doesn't run these
        // handlers.
        connect(c.acCombo, &QComboBox::activated, this, [this, k](int position) { chooseACIndex(k, position); });
        connect(c.ecmEdit, &QLineEdit::textEdited, this, [this, k] { enterECMEdit(k); });
    }
    v->addLayout(g);

    m_acGrid = new TImpStringgrid(page);
    m_acGrid->setObjectName(QStringLiteral("ACList"));
    m_acGrid->SetColor(QColor(255, 251, 240));
    // Rows are moved by dragging their number; the cells move with them.
    QHeaderView *rowHeader = m_acGrid->verticalHeader();
    rowHeader->setSectionsMovable(true);
    rowHeader->setFixedWidth(12);
    rowHeader->show();
    connect(rowHeader, &QHeaderView::sectionMoved, this, [this, rowHeader](int, int from, int to) {
        {
            // The header has already moved the section when this runs. It is moved back so that
            // shown and logical row order stay the same, and the cells are rearranged instead. The
            // blocker keeps this second move from emitting sectionMoved and entering the lambda
            // again.
            const QSignalBlocker block(rowHeader);
            rowHeader->moveSection(to, from);
        }
        GridRows rows = GridCells(*m_acGrid);
        // Header sections count data rows from 0, while `rows` has the titles in row 0, hence the
        // + 1: dragging section 0 to place 2 moves row 1 to row 3.
        scr::MoveACRow(rows, from + 1, to + 1);
        SetGridCells(*m_acGrid, rows);
    });
    v->addWidget(m_acGrid, 1);
    auto *buttons = new QHBoxLayout;
    const QStringList names = {QStringLiteral("Button1"), QStringLiteral("Button2"), QStringLiteral("Button3")};
    const QStringList texts = {Add, Delete, OK};
    for (int i = 0; i < 3; ++i) {
        auto *b = new QPushButton(texts[i], page);
        b->setObjectName(names[i]);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, i] {
            if (i == 0)
                addACRow();
            else if (i == 1)
                deleteACRow();
            else
                acListOK();
        });
    }
    buttons->addStretch(1);
    v->addLayout(buttons);
    return page;
}

QWidget *TFrmOldScr::buildPSIPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet2"));
    const scr::PsiTablesPage parts = scr::BuildPsiTablesPage(page);
    m_psiTree = parts.tree;
    QHBoxLayout *buttons = parts.buttons;
    auto *editPMT = new QPushButton(EditPMT, page);
    editPMT->setObjectName(QStringLiteral("SpeedButton1"));
    auto *editCAT = new QPushButton(EditCAT, page);
    editCAT->setObjectName(QStringLiteral("SpeedButton4"));
    buttons->addWidget(editPMT);
    buttons->addWidget(editCAT);
    buttons->addStretch(1);
    connect(editPMT, &QPushButton::clicked, this, [this] { editTable(PMT); });
    connect(editCAT, &QPushButton::clicked, this, [this] { editTable(CAT); });
    return page;
}

// Runs the checks due when an edit loses the focus. A refused text is reported and replaced by the
// stored value, which is an empty text while no parameter record is loaded. The event is passed on
// to the base class in each case, so the edit still handles its own focus change.
bool TFrmOldScr::eventFilter(QObject *watched, QEvent *event)
{
    if (auto *edit = qobject_cast<QLineEdit *>(watched)) {
        // Only typing marks an ECM PID edit as entered: one that merely had
        // the focus writes nothing back.
        if (event->type() == QEvent::FocusOut) {
            for (int k = 1; k <= 2; ++k)
                if (edit == m_ch[std::size_t(k - 1)].ecmEdit)
                    leaveECMEdit(k);
            const auto it = m_editChecks.constFind(edit);
            if (it != m_editChecks.constEnd())
                if (const auto message = scr::CheckExit(edit->text(), it->check)) {
                    showFieldMessage(*message);
                    edit->setText(it->stored());
                }
        }
    }
    return DeviceFrame::eventFilter(watched, event);
}

// ---- show ---------------------------------------------------------------------------

bool TFrmOldScr::versionBefore(const QString &gate) const { return VersionBefore(m_version, gate); }

// PMT and CAT exist on devices whose version sorts after "0.0.0".
bool TFrmOldScr::hasPSITables() const { return m_version > QStringLiteral("0.0.0"); }

// Brings the optionals back to "not loaded", which differs from a loaded but empty list. m_pmts is
// not touched here; showBlocks assigns or clears it itself, so another caller must see to it
// separately.
void TFrmOldScr::freeParamBuffers()
{
    m_param.reset();
    m_programs.reset();
    m_ac.reset();
    m_cats.clear();
    m_pmtBytes.clear();
    m_catBytes.clear();
    m_pmtPids.clear();
}

// Replaces what the form holds with a new load: slot 1 is the AC list, slot 2 the parameters, slot
// 3 the programs. Records are decoded and copied first, then shown. While m_initialising is set
// useChannel does nothing, so both ways out have to lower it. Returns false if the parameter block
// is absent; the other records are decoded by then, but the controls are not refilled.
bool TFrmOldScr::showBlocks(const LoadResult &load)
{
    m_initialising = true;
    m_acRowsTold = false;
    const TDevicenode *node = deviceNode();
    m_version = node ? node->SoftwareVersion : QString();
    m_alarmWord = node ? node->AlarmWord : 0;
    m_statePending = false;
    m_channelUse = {};
    freeParamBuffers();

    m_subType = load.indexCell.value_or(0);
    m_result = load.progHeadResult.value_or(-1);
    if (load.slot[3]) {
        // The block is cut to whole program records before decoding. If it holds two records and
        // five odd bytes, 2 * Size bytes are decoded and the five are dropped.
        m_programs = psi::DecodeSCRProgArray(psi::bytesOf(
            load.slot[3]->left(load.slot[3]->size() / psi::TScrProgram::Size * int(psi::TScrProgram::Size))));
    }
    // Taken straight after decoding, before an empty list may be dropped further down.
    m_programsAsStored = programBytes();
    m_psiTaken = hasPSITables();
    m_pmtsRead = m_psiTaken && load.hasPMTs;
    if (m_psiTaken) {
        m_pmts = load.pmts;
        m_cats = load.cats;
        m_pmtBytes = load.pmtBytes;
        m_catBytes = load.catBytes;
        // Section 0 is always made.
        if (m_cats.empty())
            (void)psi::InitDeviceSection(m_cats, 0x01, 0);
    } else {
        m_pmts.clear();
    }
    // Copied after section 0 of the CAT has been added, so the copy contains that section too and
    // doesn't differ from m_cats merely because of it.
    m_pmtsAsStored = m_pmts;
    m_catsAsStored = m_cats;
    m_paramChanged = m_programsChanged = m_acChanged = false;
    m_paramShown.reset();
    // For this sub type an empty program list is treated as no list at all: the optional is reset,
    // and the PID list is then built from a null pointer instead of an empty array.
    if (m_programs && m_subType == 10) {
        if (m_programs->empty())
            m_programs.reset();
        if (!versionBefore(QStringLiteral("0.0.0")))
            psi::BuildScrPMTPIDList(m_programs ? &*m_programs : nullptr, m_pmtPids, psi::ProgramTableKind::Scrambler);
    }
    if (load.slot[2])
        m_param = scr::DecodeScrParam(*load.slot[2]);
    // The copy is the decoded record encoded again, not the raw block. It thus has the same form
    // as a later EncodeScrParam result, whatever the raw bytes looked like.
    m_paramAsLoaded = m_param ? scr::EncodeScrParam(*m_param) : QByteArray();
    m_acAsLoaded.clear();
    if (load.slot[1]) {
        // A positive slot length takes precedence over the size of the block; with a length of 0
        // the whole block counts as received.
        const int received = load.slotLength[1] > 0 ? load.slotLength[1] : int(load.slot[1]->size());
        m_ac = scr::DecodeACArray(*load.slot[1], received);
        // Keeps the bytes of the decoded rows and nothing behind them: three rows give 3 *
        // ACEntrySize bytes.
        m_acAsLoaded = load.slot[1]->left(int(m_ac->size()) * scr::ACEntrySize);
    }
    m_tsBitRate = load.scrTSBitRates[0];
    m_progBitRates = load.progBitRates;
    m_ecmEntered = {};

    ReportProgress(InitDisp, deviceName(), 0.8);
    if (!m_param) {
        m_initialising = false;
        return false;
    }
    buildProgramTree();
    initACGrid();
    fillACCombos(scr::ACIndexItems(m_ac));

    ReportProgress(InitDisp, deviceName(), 0.9);
    showOutputParams();
    // Number of the first used channel, with 0 for "none found yet". If only channel 2 is in use
    // it ends as 2 and page index 1 is opened; with no channel in use it falls back to 1.
    int first = 0;
    for (int k = 1; k <= scr::ChannelCount; ++k) {
        m_channelUse[std::size_t(k - 1)] = m_param->channelUsed(k);
        enableChannelControls(m_channelUse[std::size_t(k - 1)], k);
        if (!first && m_channelUse[std::size_t(k - 1)])
            first = k;
    }
    if (!first)
        first = 1;
    if (first <= 2)
        m_pages3->setCurrentIndex(first - 1);
    showChannelParams();
    enableChannelControls(m_channelUse[std::size_t(first - 1)], first);
    showPSITables();
    m_pages1->setCurrentIndex(0);
    m_initialising = false;
    return true;
}

void TFrmOldScr::showOutputParams()
{
    m_period->setText(QString::number(m_param->CryptoPeriod));
    m_bitrate->setText(QString::number(m_param->OutputBitrate));
    // The record counts ports from 1 and the box from 0: port 1 selects position 0. A stored 0
    // becomes -1 and leaves the box blank.
    SetIndex(m_inputPort, int(m_param->InputPort) - 1);
    m_outputMode->setEnabled(false);
    SetIndex(m_packLen, m_param->PacketLength);
    m_psiGroup->setVisible(false);
}

// Shows both channels, used or not. It reads m_param without a test, so the caller must have made
// sure that a record is loaded.
void TFrmOldScr::showChannelParams()
{
    for (int k = 1; k <= 2; ++k) {
        const ChannelControls &c = m_ch[std::size_t(k - 1)];
        const scr::TScrCAChannel &ch = m_param->Channel[std::size_t(k - 1)];
        c.ip->SetIPString(IPToString(ch.ECMGIP));
        c.ecmgPort->setText(QString::number(ch.ECMGPort));
        c.channelID->setText(QString::number(ch.ECMChannelID));
        c.tcpPort->setText(QString::number(ch.EMMGTCPPort));
        c.udpPort->setText(QString::number(ch.EMMGUDPPort));
        c.emmPID->setText(QString::number(ch.EMMPID));
        SetIndex(c.mode, m_param->EMMGMode[std::size_t(k - 1)]);
        // The 32-bit ID is shown in two edits, the high half as CAS ID and the low half as sub CAS
        // ID: 0x12340056 appears as "1234" and "0056".
        c.casID->setText(Hex4(ch.SuperCASID >> 16));
        c.subCasID->setText(Hex4(ch.SuperCASID));
    }
}

// Sets the use box and switches the channel's two controls on the AC Setting page. The edits on
// the channel's own page stay enabled, and storeEdits stores them for an unused channel as well.
// Numbers other than 1 and 2 are ignored.
void TFrmOldScr::enableChannelControls(bool state, int k)
{
    if (k != 1 && k != 2)
        return;
    const ChannelControls &c = m_ch[std::size_t(k - 1)];
    c.use->setChecked(state);
    c.acCombo->setEnabled(state);
    c.ecmEdit->setEnabled(state);
}

void TFrmOldScr::fillACCombos(const QStringList &items)
{
    for (const ChannelControls &c : m_ch) {
        c.acCombo->clear();
        c.acCombo->addItems(items);
        // Adding items to an empty combo selects the first one, which would look like a chosen AC
        // index. The box is left blank until a position is set for the node being shown.
        c.acCombo->setCurrentIndex(-1);
    }
}

// Rebuilds the model from m_pmts and m_cats and then the widget from the model. Both are emptied
// before the test of m_psiTaken, so a device without these tables gets an empty tree and not the
// previous device's entries.
void TFrmOldScr::showPSITables(bool withProgress)
{
    while (m_psiModel.top.childCount() > 0)
        m_psiModel.top.remove(m_psiModel.top.lastChild());
    m_psiTree->clear();
    if (!m_psiTaken)
        return;
    const QString name = deviceName();
    // Stays an empty function when no progress is wanted. The lambda holds its own copy of the
    // device name and drops the second text it is given.
    psi::ProgressSink sink;
    if (withProgress)
        sink = [name](const QString &status, const QString &, double f) { ReportProgress(status, name, f); };
    const psi::PMTPidSource pids{psi::ProgramTableKind::Scrambler, std::nullopt, &m_pmtPids};
    psi::DisplayDeviceTable(m_psiModel, &m_pmts, 0, pids, sink);
    psi::DisplayDeviceTable(m_psiModel, &m_cats, 0, sink);
    psieditor::FillPsiTreeWidget(m_psiTree, m_psiModel);
}

// ---- channels -----------------------------------------------------------------------

scr::ChannelInput TFrmOldScr::channelInput(int k) const
{
    // Collects the controls as they stand, numbers still as text. Nothing is converted or checked
    // here; that is left to StoreChannelParams.
    const ChannelControls &c = m_ch[std::size_t(k - 1)];
    scr::ChannelInput in;
    for (int i = 0; i < 4; ++i)
        in.ecmgIP[std::size_t(i)] = c.ip->GetField(i)->Value();
    in.ecmgPort = c.ecmgPort->text();
    in.channelID = c.channelID->text();
    in.emmgTCPPort = c.tcpPort->text();
    in.emmgUDPPort = c.udpPort->text();
    in.emmPID = c.emmPID->text();
    in.casID = c.casID->text();
    in.subCasID = c.subCasID->text();
    in.emmgMode = c.mode->currentIndex();
    return in;
}

scr::ScrCATables TFrmOldScr::caTables()
{
    // Lends pointers to the members themselves, so what is changed through them is changed in this
    // window. The program pointer is null without a program list and becomes invalid when
    // m_programs is reset, so the result should be used at once and not kept.
    return {&m_pmts, &m_cats, m_programs ? &*m_programs : nullptr};
}

// Takes the edits into the records, or leaves the records as they were. Channel 1 may be stored,
// with its effects on programs, PMT and CAT, before channel 2 is refused; the copies made first
// undo that. The undo covers the records, not the texts in the edits. A refused output value
// doesn't make this fail, since storeOutputParams reports it and restores the edit itself.
bool TFrmOldScr::storeEdits()
{
    const auto param = m_param;
    const auto programs = m_programs;
    const auto pmts = m_pmts;
    const auto cats = m_cats;
    storeOutputParams();
    // Channel 2 is not tried after channel 1 was refused, so the user gets one refusal at a time.
    // The AC list comes after both, which is why m_ac needs no copy for the undo.
    if (storeChannelParams(1) && storeChannelParams(2)) {
        // A refused list was told; the previous list goes out.
        (void)storeACList();
        return true;
    }
    m_param = param;
    m_programs = programs;
    m_pmts = pmts;
    m_cats = cats;
    return false;
}

void TFrmOldScr::storeOutputParams()
{
    if (!m_param)
        return;
    const scr::StoreResult r = scr::StoreOutputParams(
        {m_bitrate->text(), m_period->text(), m_packLen->currentIndex(), m_inputPort->currentIndex()}, *m_param);
    // A refused value is told and its edit goes back to what the record holds, so screen and
    // record agree afterwards. The other values are unaffected.
    for (const auto &refused : r.refused) {
        showFieldMessage(refused.message);
        if (refused.field == scr::OutputEdit::Bitrate)
            m_bitrate->setText(QString::number(m_param->OutputBitrate));
        else if (refused.field == scr::OutputEdit::Period)
            m_period->setText(QString::number(m_param->CryptoPeriod));
    }
}

// Knows two degrees of refusal. If the result is not ok, the named edit is cleared or restored and
// false makes storeEdits undo everything. Single refused fields are told and shown with their
// stored values, and the channel still counts as stored. Without a record, or for another channel
// number, there is nothing to store and the answer is true.
bool TFrmOldScr::storeChannelParams(int k)
{
    if (!m_param || (k != 1 && k != 2))
        return true;
    const scr::ChannelStoreResult r = scr::StoreChannelParams(k, channelInput(k), *m_param, caTables());
    const ChannelControls &c = m_ch[std::size_t(k - 1)];
    if (!r.ok) {
        switch (r.edit) {
        case scr::ChannelEdit::EMMPIDRestore:
            c.emmPID->setText(QString::number(m_param->Channel[std::size_t(k - 1)].EMMPID));
            break;
        case scr::ChannelEdit::EMMGTCPPortClear: c.tcpPort->clear(); break;
        case scr::ChannelEdit::EMMPIDClear: c.emmPID->clear(); break;
        case scr::ChannelEdit::ChannelIDClear: c.channelID->clear(); break;
        case scr::ChannelEdit::None: break;
        }
        showFieldMessage(r.message);
        return false;
    }
    // A refused field shows its stored value again.
    const scr::ChannelInput shown = scr::ShownChannel(*m_param, k);
    for (const auto &refused : r.refused) {
        showFieldMessage(refused.message);
        switch (refused.field) {
        case scr::ChannelField::ECMGPort: c.ecmgPort->setText(shown.ecmgPort); break;
        case scr::ChannelField::ChannelID: c.channelID->setText(shown.channelID); break;
        case scr::ChannelField::EMMGTCPPort: c.tcpPort->setText(shown.emmgTCPPort); break;
        case scr::ChannelField::EMMGUDPPort: c.udpPort->setText(shown.emmgUDPPort); break;
        case scr::ChannelField::EMMPID: c.emmPID->setText(shown.emmPID); break;
        case scr::ChannelField::CASID: c.casID->setText(shown.casID); break;
        case scr::ChannelField::SubCASID: c.subCasID->setText(shown.subCasID); break;
        }
    }
    return true;
}

// Switches a channel on or off in m_channelUse and in the record, then applies the check state of
// the program nodes anew. At least one channel stays in use: with channel 2 off, unticking channel
// 1 is told and reversed.
void TFrmOldScr::useChannel(int k, bool on)
{
    if (m_initialising || !m_param || (k != 1 && k != 2))
        return;
    m_statePending = true;
    ChannelControls &c = m_ch[std::size_t(k - 1)];
    c.use->setChecked(on);
    if (on != m_channelUse[std::size_t(k - 1)]) {
        m_channelUse[std::size_t(k - 1)] = on;
        m_param->setChannelUsed(k, on);
        // The box checked again restores the channel, then the program
        // check states are applied as for any click.
        if (!m_channelUse[0] && !m_channelUse[1]) {
            showFieldMessage(AtLeastOneChannel);
            m_channelUse[std::size_t(k - 1)] = true;
            m_param->setChannelUsed(k, true);
            c.use->setChecked(true);
        }
    }
    if (QTreeWidgetItem *ts = tsNode(); ts && ts->childCount() > 0) {
        QTreeWidgetItem *start = m_tree->currentItem();
        // Climbs from an information or stream node to the program node above it, the direct child
        // of the TS node. With nothing selected, or the TS node itself, the first program is
        // taken.
        while (start && start->parent() && start->parent() != ts)
            start = start->parent();
        if (!start || start == ts)
            start = ts->child(0);
        // The selected program comes first, then those below it, then those above it going
        // upwards. With five programs and index 2 selected, the order is 2, 3, 4, 1, 0.
        const int from = ts->indexOfChild(start);
        for (int i = from; i < ts->childCount(); ++i)
            applyNodeCheckState(ts->child(i));
        for (int i = from - 1; i >= 0; --i)
            applyNodeCheckState(ts->child(i));
    }
    // Uses the stored state and not `on`, because the two differ when switching off the last
    // channel was refused.
    enableChannelControls(m_channelUse[std::size_t(k - 1)], k);
    m_statePending = false;
}

// ---- AC list ------------------------------------------------------------------------

void TFrmOldScr::initACGrid()
{
    m_acGrid->SetColCount(3);
    // A missing list is shown like an empty one. Row 0 of the result holds the column titles,
    // which the loop below also sets as captions.
    const GridRows rows = scr::ACRowsOf(m_ac.value_or(scr::ACArray()));
    SetGridCells(*m_acGrid, rows);
    for (int c = 0; c < 3; ++c)
        if (TImpColumn *col = m_acGrid->Columns().GetColumn(c)) {
            col->Title()->SetCaption(rows[0][c]);
            col->Title()->SetAlignment(taCenter);
        }
    m_acGrid->SetColWidths(1, 80);
    m_acGrid->SetColWidths(2, 250);
    // The index takes at most its characters, the data hex digits, two per byte.
    SetColumnRule(*m_acGrid, 1, TextRule(TImpCellRule::kEveryKey, scr::ScrACLimits.indexSize));
    SetColumnRule(*m_acGrid, 2, TextRule(KeyFilterHex, 2 * scr::ScrACLimits.dataSize));
    m_acGrid->SetCurrentCell(1, m_acGrid->RowCount() - 1);
}

// Takes the grid into m_ac and returns true as well when nothing had changed. On a refusal the
// message is shown, the cell is marked and, if asked for, emptied, while m_ac keeps the previous
// list. The AC combos are not refilled here; acListOK does that.
bool TFrmOldScr::storeACList()
{
    // A cell still being edited has to be finished first, otherwise its new text would be absent
    // from the cells read below.
    if (!FinishGridEdits(this)) return false;
    // A grid that still shows the list keeps it, entries the rows cannot
    // tell apart from "no list" included.
    const GridRows rows = GridCells(*m_acGrid);
    if (rows == scr::ACRowsOf(m_ac.value_or(scr::ACArray())))
        return true;
    const scr::ACStore r = scr::StoreACRows(rows);
    if (!r.ok) {
        ShowMainMessage(QString(), r.message, 0, 2, 0);
        if (r.clearCell)
            m_acGrid->SetCells(r.col, r.row, QString());
        psieditor::MarkGridCell(m_acGrid, r.col, r.row, r.frame);
        return false;
    }
    m_ac = r.list;
    return true;
}

// Changes the cells of the grid alone. The new row reaches m_ac through storeACList, that is with
// OK or when the edits are stored, and until then the combos don't offer it.
void TFrmOldScr::addACRow()
{
    if (!FinishGridEdits(this)) return;
    GridRows rows = GridCells(*m_acGrid);
    const scr::RowEdit r = scr::AddACRow(rows, m_acGrid->Row());
    if (!r.ok) {
        ShowMainMessage(QString(), r.message, 0, 2, 0);
        return;
    }
    SetGridCells(*m_acGrid, rows);
    m_acGrid->SetCurrentCell(1, r.currentRow);
}

void TFrmOldScr::deleteACRow()
{
    GridRows rows = GridCells(*m_acGrid);
    const scr::RowEdit r = scr::DeleteACRow(rows, m_acGrid->Row());
    SetGridCells(*m_acGrid, rows);
    // Row 0 holds the titles, so the selection never goes above row 1, even if the deletion
    // reports row 0 as current.
    m_acGrid->SetCurrentCell(1, std::max(1, r.currentRow));
}

void TFrmOldScr::acListOK()
{
    // After a refusal the combos keep their items, which still match the unchanged m_ac.
    if (!storeACList())
        return;
    // The entries may have changed place or number, so both combos are filled anew; this also
    // leaves them without a selection.
    fillACCombos(scr::ACIndexItems(m_ac));
    ReportProgress(StatusText::Free, deviceName(), 1.0);
}
