// The IP encoder's "Program Infomation" page and the output tree's menu: the
// multiplexer-scrambler's program page over this window's output table. Only
// output tables are read here (the device has no input PSI tables).

#include "devices/muxscr/ipencwindow.h"

#include "devices/muxscr/ipencprograms.h"
#include "devices/muxscr/ipencwindowtexts.h"
#include "devices/muxscr/muxscrprogrampage.h"
#include "devices/muxscr/muxscrtexts.h"
#include "devices/muxscr/muxscrtrees.h"
#include "widgets/xtreeview.h"

#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>

namespace T = IPEncTexts;
namespace M = MuxScrTexts;

namespace {

QStringList PortItems()
{
    QStringList items;
    for (int i = 1; i <= 8; ++i)
        items << T::EncInItem + QString::number(i);
    for (int i = 1; i <= 2; ++i)
        items << T::AsiInItem + QString::number(i);
    return items;
}

} // namespace

TMuxScrProgramPage *TFrmIPEnc::buildProgramPage()
{
    TMuxScrProgramPage::Hooks hooks = programPageHooks();
    // Only the output side exists: the flag word's high byte are its tables.
    hooks.loadTables = [this](int which, int, unsigned flags) {
        return which == 0 || which == 2 ? loadOutputTables((flags >> 8) & 0xFF) : true;
    };
    hooks.loadForOk = [this] { return loadOutputTables(ipenc::TableFlag::All); };
    hooks.portItems = [] { return PortItems(); };
    hooks.lastProgramPort = 7;
    hooks.otherPmtInput = 8190;
    return new TMuxScrProgramPage(m_data.mux, m_outputTree, std::move(hooks));
}

void TFrmIPEnc::buildOutputMenu()
{
    m_outputMenu = new QMenu(this);
    QAction *edit = m_outputMenu->addAction(M::EditProgram, this, [this] { openProgramPage(); });
    edit->setVisible(false);
    for (const QString &hidden : {M::DeleteProgram, M::AddProgramMenu})
        m_outputMenu->addAction(hidden)->setVisible(false);
    m_outputMenu->addSeparator()->setVisible(false);
    m_outputMenu->addAction(M::ClearProgram)->setVisible(false);
    m_outputMenu->addAction(M::ProgramInformationItem, this, [this] { openProgramPage(); });
    // The device takes its programs with "Apply ": these two do nothing here.
    m_outputMenu->addAction(M::SubmitProgram);
    m_outputMenu->addAction(M::StartMux);
    connect(m_outputTree, &QTreeWidget::itemDoubleClicked, this, [this] { openProgramPage(); });
    muxscr::OnMouseRelease(m_outputTree->viewport(), [this](QMouseEvent *e) { outputTreeReleased(e); });
}

void TFrmIPEnc::outputTreeReleased(QMouseEvent *event)
{
    m_popupItem = m_outputTree->currentItem();
    if (event->button() == Qt::RightButton && m_popupItem)
        m_outputMenu->popup(event->globalPosition().toPoint() + muxscr::OutputMenuOffset);
}

void TFrmIPEnc::openProgramPage()
{
    m_popupItem = m_outputTree->currentItem();
    m_programPage->open();
}

bool TFrmIPEnc::programPageVisible() const { return m_innerTabs->currentIndex() == ProgramIndex; }
