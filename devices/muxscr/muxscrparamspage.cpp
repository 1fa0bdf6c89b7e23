/*
 * Builds the "Basic Parameters", CA channel and "Lookup Table" pages and moves values between
 * their controls and plain structures, while the rules for those values are applied by functions
 * outside the widgets. In the scrambler layout the basic page holds two channel pages in tabs; the
 * caller reads and refuses those separately from the general part. The lookup page uses its grid
 * as the working store: an action copies the cells into rows, lets a rule change the copy and
 * writes it back. A flag set while a table is drawn keeps the cell check from running on stored
 * values.
 */
#include "devices/muxscr/muxscrparamspage.h"
#include "core/windows/typinglimit.h"

#include "core/messages/mainmessages.h"
#include "core/windows/formutils.h"
#include "devices/mux/gridkeyfilter.h"
#include "devices/mux/muxwindowparts.h"
#include "devices/muxscr/muxscrparamstexts.h"
#include "devices/scrambler/scrtexts.h"
#include "widgets/impstringgrid.h"
#include "widgets/ipedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace muxscr;

namespace {

namespace T = MuxScrPageTexts;
namespace S = ScrTexts;

// The labels take the control's parent, so the control must already have been created inside the
// widget that owns the layout.
void Row(QGridLayout *g, int row, const QString &caption, QWidget *control, const QString &unit = {})
{
    g->addWidget(new QLabel(caption, control->parentWidget()), row, 0);
    g->addWidget(control, row, 1);
    if (!unit.isEmpty())
        g->addWidget(new QLabel(unit, control->parentWidget()), row, 2);
}

QComboBox *List(const QStringList &items, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->addItems(items);
    return box;
}

// A position outside the list clears the selection instead of picking a wrong entry.
// currentIndex() then gives -1, which StoreLists takes as "keep the stored byte".
void Select(QComboBox *box, int index) { box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1); }

void Info(const QString &text) { ShowMainMessage(QString(), text, 0, 2, 0); }

}  // namespace

// ---- CA channel page ---------------------------------------------------------------

TMuxScrChannelPage::TMuxScrChannelPage(int channel, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CAChannel%1").arg(channel));
    auto *g = new QGridLayout(this);
    m_ip = new TIPEdit(this);
    m_port = edit(5, KeyFilterDecimal);
    m_mode = List({S::TCP, S::TCPUDP}, this);
    m_tcp = edit(5, KeyFilterDecimal);
    m_udp = edit(5, KeyFilterDecimal);
    m_emmPid = edit(4, KeyFilterDecimal);
    m_cas = edit(4, KeyFilterHex);
    m_subCas = edit(4, KeyFilterHex);
    m_channelId = edit(4, KeyFilterDecimal);
    // Filled by showChannel but not collected by input(), so text typed here does not reach a
    // ChannelInput.
    m_bandwidth = edit(5, KeyFilterDecimal);
    m_bandwidth->setObjectName(channel == 1 ? QStringLiteral("Edit118") : QStringLiteral("Edit117"));
    m_use = new QCheckBox(S::UseChannel, this);
    // showChannel does not set this box; it stays checked until the operator or the owner, through
    // useBox(), changes it.
    m_use->setChecked(true);
    Row(g, 0, S::ECMGIP, m_ip);
    Row(g, 1, S::ECMGPort, m_port);
    Row(g, 2, S::ECMGChannelID, m_channelId);
    Row(g, 3, S::CASID, m_cas);
    Row(g, 4, S::SubCASID, m_subCas);
    Row(g, 5, S::EMMGMode, m_mode);
    Row(g, 6, S::EMMGTCPPort, m_tcp);
    Row(g, 7, S::EMMGUDPPort, m_udp);
    Row(g, 8, S::EMMPID, m_emmPid);
    Row(g, 9, T::EMMBandWidth, m_bandwidth);
    g->addWidget(m_use, 10, 0, 1, 2);
    // The empty row 11 takes the spare height and keeps the controls together at the top.
    g->setRowStretch(11, 1);
}

// Sets the length limit and the key filter together, so a new number box cannot get one without
// the other.
QLineEdit *TMuxScrChannelPage::edit(int maxLength, int filter)
{
    auto *e = new QLineEdit(this);
    LimitTyping(e, maxLength);
    KeyPressFilter::install(e, filter);
    return e;
}

void TMuxScrChannelPage::showChannel(const TScrChannelParam &c)
{
    const scr::ChannelInput in = ChannelControlsOf(c);
    m_ip->SetIPString(IPText(c.ECMGIP));
    m_port->setText(in.ecmgPort);
    m_channelId->setText(in.channelID);
    m_tcp->setText(in.emmgTCPPort);
    m_udp->setText(in.emmgUDPPort);
    m_emmPid->setText(in.emmPID);
    m_cas->setText(in.casID);
    m_subCas->setText(in.subCasID);
    m_bandwidth->setText(QString::number(c.EMMBandwidth));
    Select(m_mode, in.emmgMode);
}

// Collects the controls without judging them: texts are only trimmed, and a mode list without a
// selection gives -1. The use box is not part of the result and has to be read through useBox().
scr::ChannelInput TMuxScrChannelPage::input() const
{
    scr::ChannelInput in;
    for (int i = 0; i < 4; ++i)
        in.ecmgIP[std::size_t(i)] = m_ip->GetField(i)->Value();
    in.ecmgPort = m_port->text().trimmed();
    in.channelID = m_channelId->text().trimmed();
    in.emmgTCPPort = m_tcp->text().trimmed();
    in.emmgUDPPort = m_udp->text().trimmed();
    in.emmPID = m_emmPid->text().trimmed();
    in.casID = m_cas->text().trimmed();
    in.subCasID = m_subCas->text().trimmed();
    in.emmgMode = m_mode->currentIndex();
    return in;
}

// Only EMMPIDRestore uses `stored`; the Clear cases empty their edit, and None leaves the page as
// the operator typed it.
void TMuxScrChannelPage::applyRefusal(scr::ChannelEdit edit, const TScrChannelParam &stored)
{
    switch (edit) {
    case scr::ChannelEdit::EMMPIDRestore: m_emmPid->setText(QString::number(stored.EMMPID)); break;
    case scr::ChannelEdit::EMMGTCPPortClear: m_tcp->clear(); break;
    case scr::ChannelEdit::EMMPIDClear: m_emmPid->clear(); break;
    case scr::ChannelEdit::ChannelIDClear: m_channelId->clear(); break;
    case scr::ChannelEdit::None: break;
    }
}

// ---- "Basic Parameters" -------------------------------------------------------------

TMuxScrBasicPage::TMuxScrBasicPage(bool scrambler, QWidget *parent) : QWidget(parent), m_scrambler(scrambler)
{
    auto *layout = new QHBoxLayout(this);
    auto *left = new QWidget(this);
    auto *g = new QGridLayout(left);
    m_bitrate = new QLineEdit(left);
    LimitTyping(m_bitrate, 6);
    KeyPressFilter::install(m_bitrate, KeyFilterDecimal);
    m_packLen = List(T::PacketLengths, left);
    m_mode = List(T::OutputModes, left);
    Row(g, 0, T::OutputBitrate, m_bitrate, T::Kbps);
    Row(g, 1, T::OutputPackLen, m_packLen);
    Row(g, 2, T::OutputMode, m_mode);
    // Counts on from the three fixed rows: the table rows start at 4 when the period takes row 3,
    // otherwise at 3. After the loop it names the free row that gets the stretch.
    int row = 3;
    // In the multiplexer-only layout m_period stays null, and showParams, controls and readParams
    // test for that.
    if (scrambler) {
        m_period = new QLineEdit(left);
        LimitTyping(m_period, 4);
        KeyPressFilter::install(m_period, KeyFilterDecimal);
        Row(g, row++, T::EncryptingPeriod, m_period, T::Seconds);
    }
    // The index is also the bit number in the enables byte (0 PAT to 3 SDT), so the order of the
    // labels must match it.
    for (int i = 0; i < 4; ++i) {
        m_enables[std::size_t(i)] = new QCheckBox(T::TableLabels[i], left);
        m_intervals[std::size_t(i)] = List(T::Intervals, left);
        g->addWidget(m_enables[std::size_t(i)], row, 0);
        g->addWidget(m_intervals[std::size_t(i)], row++, 1);
        if (scrambler) {
            QComboBox *interval = m_intervals[std::size_t(i)];
            // From here on each interval list follows its own box; in the other layout only
            // showParams sets the lists' enabled state.
            connect(m_enables[std::size_t(i)], &QCheckBox::toggled, interval, &QWidget::setEnabled);
        }
    }
    g->setRowStretch(row, 1);
    layout->addWidget(left);
    if (scrambler) {
        // The tabs and both channel pages exist only in this layout; otherwise channelTabs() and
        // channelPage() return null.
        m_channelTabs = new QTabWidget(this);
        for (int k = 1; k <= 2; ++k) {
            m_channels[std::size_t(k - 1)] = new TMuxScrChannelPage(k, m_channelTabs);
            m_channelTabs->addTab(m_channels[std::size_t(k - 1)], k == 1 ? S::Channel1 : S::Channel2);
        }
        layout->addWidget(m_channelTabs, 1);
    } else {
        layout->addStretch(1);
    }
}

void TMuxScrBasicPage::setOutputControlsEnabled(bool enabled)
{
    for (QWidget *w : {static_cast<QWidget *>(m_bitrate), static_cast<QWidget *>(m_packLen),
                       static_cast<QWidget *>(m_mode)})
        w->setEnabled(enabled);
}

void TMuxScrBasicPage::showParams(const TMuxScrParam &param, bool modulator)
{
    const BasicControls c = BasicControlsOf(param);
    m_bitrate->setText(c.bitrate);
    Select(m_packLen, c.packetLength);
    Select(m_mode, c.outputMode);
    if (m_period)
        m_period->setText(c.period);
    // The scrambler layout ignores `modulator` here; its output controls are switched by the owner
    // through setOutputControlsEnabled.
    if (!m_scrambler)
        setOutputControlsEnabled(!modulator);
    for (std::size_t i = 0; i < 4; ++i) {
        m_enables[i]->setChecked(c.enables[i]);
        // Set directly because toggled is not emitted when setChecked leaves the box as it was, so
        // the connection alone could miss a first show.
        m_intervals[i]->setEnabled(c.enables[i]);
        Select(m_intervals[i], c.intervals[i]);
    }
}

// The bitrate and period go out as typed, untrimmed. The period is empty in the multiplexer-only
// layout, where StoreBasicParams is told not to look at it.
BasicControls TMuxScrBasicPage::controls() const
{
    BasicControls c;
    c.bitrate = m_bitrate->text();
    c.period = m_period ? m_period->text() : QString();
    c.packetLength = m_packLen->currentIndex();
    c.outputMode = m_mode->currentIndex();
    for (std::size_t i = 0; i < 4; ++i) {
        c.enables[i] = m_enables[i]->isChecked();
        c.intervals[i] = m_intervals[i]->currentIndex();
    }
    return c;
}

bool TMuxScrBasicPage::readParams(TMuxScrParam &param, std::optional<std::array<bool, 2>> useBoxes)
{
    const BasicStore r = StoreBasicParams(controls(), m_scrambler, useBoxes, param);
    if (r.ok)
        return true;
    Info(r.message);
    // A refusal comes before anything is written, so `param` still holds the old values to restore
    // from. Only the refused edit is reset; the other controls keep what the operator entered.
    if (r.restore == BasicEdit::Period && m_period)
        m_period->setText(QString::number(param.CryptoPeriod));
    else if (r.restore == BasicEdit::Bitrate)
        m_bitrate->setText(QString::number(param.OutputBitrate));
    return false;
}

// ---- "Lookup Table" -------------------------------------------------------------------

TMuxScrLutPage::TMuxScrLutPage(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    m_grid = new TImpStringgrid(this);
    m_grid->setObjectName(T::LUTTable);
    m_grid->SetColCount(4);
    m_grid->SetRowCount(2);
    // The column objects must exist before the loop below indexes them.
    m_grid->Columns().Resize(4);
    const QStringList titles{S::Number, QStringLiteral("InputPort"), QStringLiteral("Input PID"),
                             QStringLiteral("Output PID")};
    for (int c = 0; c < 4; ++c) {
        m_grid->Columns()[c]->Title()->SetCaption(titles[c]);
        m_grid->Columns()[c]->Title()->SetAlignment(taCenter);
        m_grid->Columns()[c]->SetAlignment(taCenter);
    }
    // The names for the list are set in showLut, because they depend on whether encoder boards are
    // present.
    m_grid->Columns()[1]->SetButtonStyle(cbsPicklist);
    layout->addWidget(m_grid, 1);
    auto *add = new QPushButton(S::Add, this);
    auto *remove = new QPushButton(S::Delete, this);
    mux::AddButtonRow(layout, {add, remove});
    connect(add, &QPushButton::clicked, this, &TMuxScrLutPage::addRow);
    connect(remove, &QPushButton::clicked, this, &TMuxScrLutPage::deleteRow);
    // The model counts rows from 0 and the grid from 1, so model row 0 is reported as grid row 1.
    // An invalid previous index, when no cell was current, becomes 0. The connection belongs to
    // this selection model and would have to be made again if the view got another.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &, const QModelIndex &left) { checkCells(left.isValid() ? left.row() + 1 : 0); });
    // The port comes from the pick list: nothing can be typed into it. The
    // PID cells take digits, four at most (the edit mask "9999"): the
    // columns' rules, held by the grid's cell editor.
    mux::InstallLutCellEditors(*m_grid);
}

void TMuxScrLutPage::showLut(const std::vector<mux::LutEntry> &lut, bool encoderBoards, bool held)
{
    // Kept for showReadBack, which gets no such argument and must draw and compare with the same
    // port numbering.
    m_encoderBoards = encoderBoards;
    const QStringList names = LutPortNames(encoderBoards);
    m_grid->Columns()[1]->SetPickList(&names);
    // Covers both the filling and the move of the current cell below, since either can emit
    // currentChanged and reach checkCells. The flag returns to its former value on leaving the
    // function.
    const QScopedValueRollback filling(m_filling, true);
    SetGridCells(*m_grid, LutRowsOf(lut, encoderBoards));
    // The grid is set on its row 1 while it is still empty, and the entries
    // follow it: a "Delete" straight after the show takes the first row.
    m_grid->SetCurrentCell(1, 1);
    // Records the cells as the grid gives them back, not `lut`, so that later comparisons are made
    // between rows of the same form.
    m_held.drew(held ? GridCells(*m_grid) : GridRows{});
}

void TMuxScrLutPage::showReadBack(const std::vector<mux::LutEntry> &lut)
{
    if (m_held.readBack(*m_grid, [this, &lut] { showLut(lut, m_encoderBoards); }))
        return;
    // Rows typed and then taken by the device (its answer lost) are the
    // held table: a later read-back may show another console's.
    if (GridCells(*m_grid) == LutRowsOf(lut, m_encoderBoards))
        m_held.drew(GridCells(*m_grid));
}

bool TMuxScrLutPage::readLut(std::vector<mux::LutEntry> &lut, bool &hasLut, bool encoderBoards)
{
    GridRows rows = GridCells(*m_grid);
    const LutRead r = ReadLutGrid(rows, encoderBoards, lut, hasLut);
    // Written back on a refusal too, because ReadLutGrid works on the rows in place and may have
    // changed them.
    SetGridCells(*m_grid, rows);
    return r == LutRead::Ok;
}

void TMuxScrLutPage::addRow()
{
    // A cell still being edited has to be finished before the cells are copied, or its text would
    // be missing from the rows. If that fails, nothing is added.
    if (!FinishGridEdits(this)) return;
    GridRows rows = GridCells(*m_grid);
    if (m_ownersAccept && !m_ownersAccept(rows, 0))
        return;
    // Starts at -1 so that the cursor moves only when AddLutRow reports a row.
    int current = -1;
    // A refusal has shown its message; the grid keeps what the check left.
    (void)AddLutRow(rows, &current);
    SetGridCells(*m_grid, rows);
    if (current > 0)
        m_grid->SetCurrentCell(1, current);
}

// Removes the current row from a copy and redraws the grid from it. The owners check is not asked,
// unlike in addRow.
void TMuxScrLutPage::deleteRow()
{
    GridRows rows = GridCells(*m_grid);
    mux::DeleteLutRow(rows, m_grid->Row());
    SetGridCells(*m_grid, rows);
}

// Runs each time the current cell changes, so it must return at once while showLut is drawing.
void TMuxScrLutPage::checkCells(int leftRow)
{
    if (m_filling)
        return;
    // Stays empty when no owners check is set. Otherwise it binds the number of the left row, so
    // that the shared check needs to pass only the rows.
    std::function<bool(const GridRows &)> leftRowClear;
    if (m_ownersAccept)
        leftRowClear = [this, leftRow](const GridRows &rows) { return m_ownersAccept(rows, leftRow); };
    mux::CheckLutGridLeave(*m_grid, leftRow, leftRowClear);
}
