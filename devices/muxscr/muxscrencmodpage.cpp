/*
 * Builds the modulator page and the eight encoder channel pages, and moves values between their
 * controls and the held blocks. On the modulator page showMod fills the controls and remembers the
 * block, controls() collects them for StoreModParams, and leaving an edit checks it and may put
 * the remembered value back. The remembered block, hardware version and shown IF mode must stay in
 * step with the display, so a block renewed while edits are pending goes through renewHeld. The
 * encoder pages decode the whole block, and a read replaces one channel's record in it.
 * AddEncoderChannelTabs has to run before TMuxScrEncoderPages is constructed, which fills those
 * tabs.
 */
#include "devices/muxscr/muxscrencmodpage.h"
#include "core/windows/typinglimit.h"

#include "core/messages/mainmessages.h"
#include "core/windows/formutils.h"
#include "devices/common/frametexts.h"
#include "devices/encoder/encchannelpage.h"
#include "devices/mux/muxwindowparts.h"
#include "devices/muxscr/muxscrparamstexts.h"
#include "devices/muxscr/muxscrtexts.h"
#include "devices/scrambler/qamtexts.h"
#include "widgets/xpbitbtn.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace muxscr;

namespace {

namespace T = MuxScrPageTexts;
namespace Q = QamTexts;

TxpBitBtn *Button(const QString &caption, QWidget *parent)
{
    auto *b = new TxpBitBtn(parent);
    b->SetCaption(caption);
    return b;
}

constexpr int RFLevelDigits = 3;

// An index outside the list clears the selection. For the mod type, roll-off, interleaver and
// fixed IF lists, StoreModParams takes that as "keep the stored value".
void Select(QComboBox *box, int index) { box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1); }

}  // namespace

// ---- "Mod Parameters" ----------------------------------------------------------------

TMuxScrModPage::TMuxScrModPage(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *g = new QGridLayout;
    // The page filters the events of each edit made here; without that, eventFilter would not see
    // the focus leave and no check would run.
    auto edit = [this](int length, int filter) {
        auto *e = new QLineEdit(this);
        LimitTyping(e, length);
        KeyPressFilter::install(e, filter);
        e->installEventFilter(this);
        return e;
    };
    auto list = [this](const QStringList &items) {
        auto *box = new QComboBox(this);
        box->addItems(items);
        return box;
    };
    m_ifFrequency = edit(5, KeyFilterDecimal);
    m_fixedIF = list(Q::FixedIFItems);
    m_ifLevel = edit(5, KeyFilterDecimalPoint);
    m_rfFrequency = edit(5, KeyFilterDecimalPoint);
    m_rfLevel = edit(RFLevelDigits, KeyFilterDecimal);
    m_modType = list(T::NewModTypeItems);
    m_qamMode = list(Q::QAMModeItems);
    m_symbolRate = edit(4, KeyFilterDecimal);
    m_rollOff = list(Q::RollOffItems);
    m_interleaver = list(Q::InterleaverItems);
    int row = 0;
    // Adds one grid row and returns its caption label, so that the captions of the controls only
    // one layout shows can be hidden with them.
    auto add = [&](const QString &caption, QWidget *a, QWidget *b, const QString &unit) {
        auto *label = new QLabel(caption, this);
        g->addWidget(label, row, 0);
        auto *cell = new QHBoxLayout;
        cell->addWidget(a);
        if (b)
            cell->addWidget(b);
        g->addLayout(cell, row, 1);
        if (!unit.isEmpty())
            g->addWidget(new QLabel(unit, this), row, 2);
        ++row;
        return label;
    };
    // The free edit and the fixed list share one cell; showIF makes exactly one of them visible.
    add(Q::IFFrequency, m_ifFrequency, m_fixedIF, T::KHzUnit);
    add(Q::IFLevel, m_ifLevel, nullptr, Q::UnitDBuV);
    add(Q::RFFrequency, m_rfFrequency, nullptr, Q::UnitMHz);
    add(Q::RFLevel, m_rfLevel, nullptr, Q::UnitDBuV);
    m_annexLabels[0] = add(Q::ModType, m_modType, nullptr, {});
    add(Q::QAMMode, m_qamMode, nullptr, {});
    add(Q::SymbolRate, m_symbolRate, nullptr, T::KSsUnit);
    m_annexLabels[1] = add(Q::RollOff, m_rollOff, nullptr, {});
    m_annexLabels[2] = add(Q::Interleaver, m_interleaver, nullptr, {});
    g->setRowStretch(row, 1);
    layout->addLayout(g, 1);
    m_apply = Button(FrameTexts::Apply, this);
    m_refresh = Button(FrameTexts::Refresh, this);
    mux::AddButtonRow(layout, {m_apply, m_refresh});
}

QLineEdit *TMuxScrModPage::edit(qam::QamEdit e) const
{
    switch (e) {
    case qam::QamEdit::IFFrequency: return m_ifFrequency;
    case qam::QamEdit::IFLevel: return m_ifLevel;
    case qam::QamEdit::RFFrequency: return m_rfFrequency;
    case qam::QamEdit::RFLevel: return m_rfLevel;
    case qam::QamEdit::SymbolRate: return m_symbolRate;
    }
    // checkEdit uses the result without a null test, so a new enumerator needs its case above
    // before it is checked.
    return nullptr;
}

void TMuxScrModPage::showMod(const qam::TQamParam &p, const QString &hardwareVersion)
{
    m_stored = p;
    m_hardwareVersion = hardwareVersion;
    const ModView v = ModViewOf(p, hardwareVersion);
    for (QWidget *w : {static_cast<QWidget *>(m_modType), static_cast<QWidget *>(m_rollOff),
                       static_cast<QWidget *>(m_interleaver)})
        w->setVisible(v.annexControls);
    for (QLabel *l : m_annexLabels)
        l->setVisible(v.annexControls);
    // The items change with the layout and, in the old one, with the block. The list is filled
    // even while hidden, because controls() still reads its text and the stored code goes back
    // that way. Filling an empty combo box selects its first item, so Select has to come after.
    m_modType->clear();
    m_modType->addItems(v.modTypeItems);
    Select(m_modType, v.modType);
    // In the old layout these two lists keep whatever they held, which does no harm as
    // StoreModParams reads them in the new layout only.
    if (v.annexControls) {
        Select(m_rollOff, v.rollOff);
        Select(m_interleaver, v.interleaver);
    }
    showIF(v);
    m_shownIFMode = p.IFMode;
    m_rfFrequency->setText(v.rfFrequency);
    // Typed levels are whole dBuV (three digits); a stored level in tenths is
    // still shown whole, so an Apply without edits sends it back unchanged.
    m_rfLevel->setText(v.rfLevel);
    m_symbolRate->setText(v.symbolRate);
    Select(m_qamMode, v.qamMode);
}

// Fills both frequency controls although one is hidden, so neither keeps a value from an earlier
// block.
void TMuxScrModPage::showIF(const ModView &v)
{
    const bool fixed = v.ifLayout == IFLayout::FixedList;
    m_fixedIF->setVisible(fixed);
    m_ifFrequency->setVisible(!fixed);
    Select(m_fixedIF, v.fixedIF);
    m_ifFrequency->setText(v.ifFrequency);
    m_ifLevel->setText(v.ifLevel);
    m_ifFrequency->setEnabled(v.ifFrequencyEnabled);
    m_fixedIF->setEnabled(v.ifFrequencyEnabled);
    m_ifLevel->setEnabled(v.ifLevelEnabled);
}

// Takes a newly held block without redrawing the RF, symbol rate or list controls, so unsent edits
// survive. A later restore then puts back the new values. If the page was shown for IF mode 0 and
// the block now holds mode 1, the IF controls are redrawn; if it still holds mode 0, they are left
// alone. showMod must have run before, as the hardware version comes from it.
void TMuxScrModPage::renewHeld(const qam::TQamParam &p)
{
    m_stored = p;
    if (!IFShownFromHeld(m_shownIFMode, p))
        return;
    showIF(ModViewOf(p, m_hardwareVersion));
    m_shownIFMode = p.IFMode;
}

// Hands the texts over unconverted. The mod type goes as text and as position, because the old
// layout is read by name and the new one by index.
ModControls TMuxScrModPage::controls() const
{
    ModControls c;
    c.modTypeText = m_modType->currentText();
    c.modType = m_modType->currentIndex();
    c.rollOff = m_rollOff->currentIndex();
    c.interleaver = m_interleaver->currentIndex();
    c.qamMode = m_qamMode->currentIndex();
    c.symbolRate = m_symbolRate->text();
    c.ifFrequency = m_ifFrequency->text();
    c.ifLevel = m_ifLevel->text();
    c.fixedIFText = m_fixedIF->currentText();
    c.rfFrequency = m_rfFrequency->text();
    c.rfLevel = m_rfLevel->text();
    return c;
}

void TMuxScrModPage::checkEdit(qam::QamEdit e)
{
    QLineEdit *line = edit(e);
    const qam::EditCheck check = CheckModEdit(e, line->text());
    for (const QString &message : check.messages)
        ShowMainMessage(QString(), message, 0, 2, 0);
    // The value put back comes from the block held now, which after renewHeld may differ from the
    // one the edit was first filled with.
    if (check.restore)
        line->setText(qam::StoredEditText(m_stored, e));
}

bool TMuxScrModPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        for (auto e : {qam::QamEdit::IFFrequency, qam::QamEdit::IFLevel, qam::QamEdit::RFFrequency,
                       qam::QamEdit::RFLevel, qam::QamEdit::SymbolRate})
            if (watched == edit(e) && edit(e)->isEnabled())
                checkEdit(e);
    }
    // The event is passed on after the check, since the line edit still needs it for its own focus
    // handling.
    return QWidget::eventFilter(watched, event);
}

// ---- encoder channel pages ---------------------------------------------------------------

TMuxScrEncoderPages::TMuxScrEncoderPages(QTabWidget *tabs, QWidget *page, bool filterPids) : QWidget(page)
{
    // This widget shows nothing itself; it holds the channel pages together and forwards their
    // signals, while the visible pages live in the tabs.
    hide();
    for (int c = 0; c < 8; ++c) {
        // The tab widget must already have eight tabs, as the holder is used without a null test.
        QWidget *holder = tabs->widget(c);
        auto *layout = holder->layout() ? holder->layout() : new QVBoxLayout(holder);
        m_pages[std::size_t(c)] = new TEncChannelPage(c, holder);
        if (filterPids)
            m_pages[std::size_t(c)]->filterPidEdits();
        layout->addWidget(m_pages[std::size_t(c)]);
        connect(m_pages[std::size_t(c)], &TEncChannelPage::applyClicked, this, &TMuxScrEncoderPages::applyClicked);
    }
    m_applyAll = Button(EncTexts::ApplyAll, page);
    m_refresh = Button(FrameTexts::Refresh, page);
    // The buttons get their row only if the page has a box layout, which AddEncoderChannelTabs
    // gives it.
    if (auto *box = qobject_cast<QBoxLayout *>(page->layout()))
        mux::AddButtonRow(box, {m_applyAll, m_refresh});
}

void TMuxScrEncoderPages::showChannels(const QByteArray &block, bool pictureShown, bool pidsShown)
{
    // Only the leading EncoderBlockSize bytes are decoded, so a longer buffer is accepted. If they
    // do not decode, the pages keep what they show.
    const auto channels = sdenc::DecodeBlock(block.left(EncoderBlockSize));
    if (!channels)
        return;
    for (std::size_t c = 0; c < 8; ++c)
        m_pages[c]->showRecord((*channels)[c], pidsShown, pictureShown);
}

// Starts from the records already in `block`, so the other seven channels go back as they were. On
// false, for a channel outside 0-7, a block that does not decode or a page that refuses its read,
// `block` is unchanged.
bool TMuxScrEncoderPages::readChannel(QByteArray &block, int channel)
{
    auto channels = sdenc::DecodeBlock(block.left(EncoderBlockSize));
    if (!channels || channel < 0 || channel > 7)
        return false;
    if (!m_pages[std::size_t(channel)]->readChannel((*channels)[std::size_t(channel)]))
        return false;
    // Replaces just the encoder part; bytes beyond it stay.
    block.replace(0, EncoderBlockSize, sdenc::EncodeBlock(*channels));
    return true;
}

// Refresh is left out, so it stays usable while the apply buttons are off.
void TMuxScrEncoderPages::setApplyEnabled(bool enabled)
{
    for (TEncChannelPage *p : m_pages)
        p->applyButton()->setEnabled(enabled);
    m_applyAll->setEnabled(enabled);
}

QWidget *NamedPage(const QString &name)
{
    // Created without a parent: the caller has to give it one, as addTab does below.
    auto *page = new QWidget;
    page->setObjectName(name);
    return page;
}

QTabWidget *AddEncoderChannelTabs(QWidget *encodePage)
{
    // The page must not have a layout yet, since Qt refuses a second one.
    auto *layout = new QVBoxLayout(encodePage);
    auto *tabs = new QTabWidget(encodePage);
    // Names and captions count from 1 but tab positions from 0, so "EncChannel1" holds channel 0.
    // All eight tabs are made whatever the device has.
    for (int c = 1; c <= 8; ++c)
        tabs->addTab(NamedPage(QStringLiteral("EncChannel%1").arg(c)), MuxScrTexts::ChannelPrefix + QString::number(c));
    layout->addWidget(tabs, 1);
    return tabs;
}
