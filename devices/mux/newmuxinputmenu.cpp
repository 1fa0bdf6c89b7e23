// The popup of the new multiplexer's input trees: "Parse Program", "Clear
// Program" and "Expand ChildNodes". The parse itself is in newmuxparse.h.

#include "devices/mux/newmuxwindow.h"

#include "core/messages/opendisplays.h"
#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/network/netbridge.h"
#include "core/operations/opslots.h"
#include "core/windows/formutils.h"
#include "devices/mux/clearprogram.h"
#include "devices/mux/muxtexts.h"
#include "devices/mux/muxwindowparts.h"
#include "devices/mux/newmuxpagetexts.h"
#include "devices/mux/newmuxparams.h"
#include "widgets/xtreeview.h"

#include <QMenu>

using namespace mux;
namespace P = NewMuxPageTexts;

void TFrmNewMux::showInputTreeMenu(int page, const QPoint &pos)
{
    TXTreeView *tree = m_pages[std::size_t(page == 0 ? 0 : 1)].inputTree;
    QTreeWidgetItem *node = tree->itemAt(pos);
    if (!node)
        return;
    if (!node->isSelected())
        tree->setCurrentItem(node);
    const bool portNode = node->parent() == nullptr;
    QMenu menu(this);
    menu.addAction(P::ParseProgram, this, [this, page] { parsePrograms(page); })->setEnabled(portNode);
    menu.addAction(P::ClearProgram, this, [this] { clearPrograms(); })->setEnabled(portNode);
    const QString caption =
        node->isExpanded() ? QStringLiteral("Collaps ChildNodes") : QStringLiteral("Expand ChildNodes");
    menu.addAction(caption, this, [tree, caption] { ToggleExpandNodes(tree, caption); })
        ->setEnabled(node->childCount() > 0);
    menu.exec(TreeMenuPosition(tree, pos, NewMuxInputMenuOffset));
}

bool TFrmNewMux::parsePrograms(int page)
{
    TXTreeView *tree = m_pages[std::size_t(page == 0 ? 0 : 1)].inputTree;
    TDevicenode *node = deviceNode();
    if (!node || !CheckDeviceIdle(node->IP))
        return false;
    const QList<QTreeWidgetItem *> selected = tree->selectedItems();
    if (selected.isEmpty()) {
        ShowMainMessage(node->Name, P::SelectInputPort, 0, 2, 0);
        return false;
    }
    std::vector<uint32_t> tags;
    for (const QTreeWidgetItem *item : selected)
        tags.push_back(item->data(0, TagRole).toUInt());
    // The parse sends every output table: none may stand in for one that did not read.
    for (int p = 0; p < outputCount(); ++p)
        if (m_tables->outputUnread[std::size_t(p)]) {
            ShowMainMessage(deviceName(), UnreadOutputText(NewMuxTexts::NewMuxOutputBlockName, p), 0, 2, 2);
            return false;
        }
    ReportProgress(P::ParsingMuxProg, deviceName(), 0.0);
    // The SDT and CAT that the parse rebuilds are read under this device's
    // own block names ("NewMuxOutputSDT", "NewMuxOutputCAT"), as every other
    // read of this window is, not under the multiplexer-scrambler's names: a
    // new multiplexer answers to its own names.
    const ParseLoaders loaders{
        [this](int p) { return loadOutputTables(PsiFlag::CAT | PsiFlag::PMT | PsiFlag::SDT, p); },
        [this](int p) { return loadOutputTables(PsiFlag::SDT | PsiFlag::CAT, p); }};
    // The window takes the parse only when its send starts: a refusal on
    // the way leaves the tables and trees as they were. The parse sends no
    // parameters or lookup table, so its tables meet those the device holds.
    ParseData data;
    if (!PrepareParseOnCopy(*m_tables, ParseListOf(tags), outputCount(), loaders, data, NewMuxOwners(m_lutBlock, m_param))
        || !ParamOperationReady()) {
        EndRefusedStep(deviceName());
        return false;
    }
    OperationArgs args = MakeParseNewMuxArgs(data);
    args.window = this;
    const auto before = std::make_shared<NewMuxTables>(*m_tables);
    *m_tables = std::move(*data.parsedTables);
    data.parsedTables.reset();
    if (!startOperation(std::move(args), parseCommits(data, before))) {
        *m_tables = *before;
        EndRefusedStep(deviceName());
        return false;
    }
    m_lastParse = data;
    std::vector<int> ports;
    for (int p = 0; p < outputCount(); ++p)
        ports.push_back(p);
    refreshPortViews(ports);
    return true;
}

bool TFrmNewMux::clearPrograms() { return StartClearProgram(*this, P::ClearNewMuxProg); }
