/*
 * Edits one PMT, SDT, NIT or CAT array as a tree in a modal dialog, working on a private copy.
 * DispPSITable checks the table kind, copies the array, opens the window and moves the result back
 * after OK. open() fills the tree model from the copy, and the commands then act on m_clicked:
 * item editors add and modify, OperateTreeItem deletes, and the widget is refilled from the model.
 * confirm() rebuilds the copy from the tree before it accepts the dialog. An edit can destroy
 * nodes, so m_clicked is cleared before editors and deletions run.
 */
#include "psieditor/tablearraytreewindow.h"

#include "core/device/devicenode.h"
#include "core/messages/sharedtexts.h"
#include "psi/descriptordecoder.h"
#include "psi/recordviews.h"
#include "psi/tablerebuild.h"
#include "psieditor/catitemeditor.h"
#include "psieditor/editorutils.h"
#include "psieditor/nititemeditor.h"
#include "psieditor/pmtitemeditor.h"
#include "psieditor/psitreeview.h"
#include "psieditor/sdtitemeditor.h"
#include "psieditor/treewindowparts.h"
#include "psieditor/treewindowtexts.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <array>
#include <stdexcept>
#include <utility>

namespace psieditor {

namespace T = treetexts;
using psi::PsiTreeNode;

namespace {

// Whichever array pointer the variant holds is wrapped as it is, so an editor given the result
// works on the window's own copy and not on a further one.
ItemTable itemTableOf(const psi::WorkingTable &table)
{
    return std::visit([](auto *array) { return ItemTable(array); }, table);
}

// The static is built on the first call, so it does not depend on the initialisation order of
// other files.
TreeItemEditors &currentEditors()
{
    static TreeItemEditors editors = DefaultTreeItemEditors();
    return editors;
}

} // namespace

// ---- Item editors -----------------------------------------------------------------

TreeItemEditors DefaultTreeItemEditors()
{
    // The lambdas fix each editor's argument order: the CAT editor takes the CA settings before
    // the table and needs the scrambler sub type, while the NIT editor takes the table first.
    TreeItemEditors e;
    e.pmt = [](const QString &op, const QString &dk, const QString &ik, PsiTreeNode *node, psi::PsiTree *tree,
               ItemTable table, quint8 mask, quint8 mode) { EditPMTItem(op, dk, ik, node, tree, table, mask, mode); };
    e.cat = [](const QString &op, const QString &dk, const QString &ik, PsiTreeNode *node, psi::PsiTree *tree,
               const psi::CADeviceRecord *ca, ItemTable table, quint8 mask, int subType, quint8 mode) {
        EditCATItem(op, dk, ik, node, tree, ca, table, mask, subType, mode);
    };
    e.nit = [](const QString &op, const QString &dk, const QString &ik, PsiTreeNode *node, psi::PsiTree *tree,
               ItemTable table, const psi::CADeviceRecord *ca, quint8 mask, quint8 mode) {
        EditNITItem(op, dk, ik, node, tree, table, ca, mask, mode);
    };
    e.sdt = [](const QString &op, const QString &dk, const QString &ik, PsiTreeNode *node, psi::PsiTree *tree,
               ItemTable table, quint8 mask, quint8 mode) { EditSDTItem(op, dk, ik, node, tree, table, mask, mode); };
    return e;
}

// The old set is moved out as the new one goes in, so a caller can restore it by passing the
// returned value back.
TreeItemEditors SetTreeWindowItemEditors(TreeItemEditors editors)
{
    return std::exchange(currentEditors(), std::move(editors));
}

const TreeItemEditors &TreeWindowItemEditors() { return currentEditors(); }

// ---- The window -----------------------------------------------------------------------

TfrmPSINew::TfrmPSINew(QWidget *parent)
    : PsiTreeDialog(parent, QStringLiteral("frmPSINew"), QStringLiteral("Button5"), QStringLiteral("Button6"))
{
    resize(480, 560);

    buildMenu();

    connect(m_ok, &QPushButton::clicked, this, &TfrmPSINew::confirm);
    connect(m_tree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { setClickedNode(PsiNodeOf(item)); });
    // The tree's own expansion on double click is turned off in PsiTreeDialog, so this gesture
    // only means Property. The node is set first because runCommand works on m_clicked.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        setClickedNode(PsiNodeOf(item));
        runCommand(TableTreeCommand::Property);
    });
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this, &TfrmPSINew::showMenuAt);
}

TfrmPSINew::~TfrmPSINew() = default;

void TfrmPSINew::buildMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    m_actions = AddTableTreeActions(*m_menu, true, [this](TableTreeCommand c) { runCommand(c); });
}

// AddTableTreeActions fills the array in enum order, so the enum value is the index: DeleteSection
// is 2 and gives m_actions[2].
QAction *TfrmPSINew::action(TableTreeCommand command) const { return m_actions[std::size_t(command)]; }

void TfrmPSINew::open(TableArrayCopy table, const QString &deviceKind, const psi::CADeviceRecord *caSettings,
                      quint8 channelMask, const psi::PMTPidSource &pmtPids, int scramblerSubType)
{
    m_table = std::move(table);
    m_deviceKind = deviceKind;
    // The record is copied, so the caller's need not outlive this call. The flag remembers a null
    // pointer: editors then get null again, while the CA checks read the default record.
    m_hasCASettings = caSettings != nullptr;
    m_caSettings = caSettings ? *caSettings : psi::CADeviceRecord{};
    m_channelMask = channelMask;
    m_scramblerSubType = scramblerSubType;
    // With a channel mask of 4, a scrambler gets port 0 and any other device kind gets port 4.
    m_port = deviceKind == T::DeviceScr ? 0 : channelMask;
    // A node pointer from an earlier fill must not survive into the new tree.
    m_clicked = nullptr;
    m_canAddSection = false;
    const psi::ProgressSink progress = [](const QString &status, const QString &name, double fraction) {
        PSIReportProgress(status, name, fraction);
    };
    // The fill reads m_table through workingTable() and takes m_port, so both must be set by now.
    FillPSITableTree(workingTable(), m_port, pmtPids, m_model, progress);
    refreshTree();
}

// The result points into m_table. It is made anew for each use and must not be kept beyond the
// window or past a change of the array type held.
psi::WorkingTable TfrmPSINew::workingTable()
{
    return std::visit([](auto &array) { return psi::WorkingTable(&array); }, m_table);
}

// The key follows from the array type held, so it cannot disagree with the data. The last branch
// is CATArray, the only type left.
QString TfrmPSINew::tableKey() const
{
    return std::visit(
        [](const auto &array) -> QString {
            using A = std::remove_cvref_t<decltype(array)>;
            if constexpr (std::is_same_v<A, psi::PMTArray>)
                return T::TablePMT;
            else if constexpr (std::is_same_v<A, psi::SDTArray>)
                return T::TableSDT;
            else if constexpr (std::is_same_v<A, psi::NITArray>)
                return T::TableNIT;
            else
                return T::TableCAT;
        },
        m_table);
}

// After the refill, the current item is found again by comparing node pointers. With m_clicked
// null, no item is selected here.
void TfrmPSINew::refreshTree()
{
    FillPsiTreeWidget(m_tree, m_model);
    if (!m_clicked)
        return;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if (PsiNodeOf(*it) == m_clicked) {
            m_tree->setCurrentItem(*it);
            break;
        }
}

void TfrmPSINew::setClickedNode(PsiTreeNode *node) { m_clicked = node; }

// Works out the item states for m_clicked and puts them on the actions, but does not open the
// menu; showMenuAt does that when the result is true.
bool TfrmPSINew::prepareMenu()
{
    if (!m_clicked)
        return false;
    TableTreeMenuContext context{tableKey()};
    const int kind = PsiNodeKind(*m_clicked);
    // Only a table root directly below the model's top updates the flag. For other nodes
    // m_canAddSection keeps its last value, which is why addSection asks again.
    if (kind == psi::PsiImage::TableRoot && m_clicked->parent == &m_model.top) {
        m_canAddSection = psi::CanAddSection(context.tableKey, *m_clicked);
        context.canAddSection = m_canAddSection;
    }
    // Deleting a CAT section depends on the CA settings and the channel mask; for other node kinds
    // the context keeps its default.
    if (kind == psi::PsiImage::CATSection)
        context.canDeleteSection =
            psi::CanDeleteSection(workingTable(), m_caSettings, m_channelMask, *m_clicked, m_scramblerSubType);
    m_menuState = TableTreeMenuFor(*m_clicked, context);
    applyMenu();
    return m_menuState.show;
}

void TfrmPSINew::applyMenu()
{
    ApplyTableTreeMenu(m_actions, m_menuState);
}

void TfrmPSINew::showMenuAt(const QPoint &pos)
{
    QTreeWidgetItem *item = m_tree->itemAt(pos);
    if (!item)
        return;
    // A right click also selects: m_clicked must be set before prepareMenu, which reads it. A
    // click on empty space has already returned.
    m_tree->setCurrentItem(item);
    setClickedNode(PsiNodeOf(item));
    if (prepareMenu())
        m_menu->popup(TreeMenuPosition(*this, pos));
}

// The transport stream and service commands share handlers, with true meaning service. This method
// can be called without the menu, so the handlers check the clicked node themselves.
void TfrmPSINew::runCommand(TableTreeCommand command)
{
    switch (command) {
    case TableTreeCommand::Property:
        property();
        break;
    case TableTreeCommand::AddSection:
        addSection();
        break;
    case TableTreeCommand::DeleteSection:
        deleteSection();
        break;
    case TableTreeCommand::AddTransportStream:
        addEntry(false);
        break;
    case TableTreeCommand::DeleteTransportStream:
        deleteEntry(false);
        break;
    case TableTreeCommand::AddService:
        addEntry(true);
        break;
    case TableTreeCommand::DeleteService:
        deleteEntry(true);
        break;
    case TableTreeCommand::AddDescriptor:
        addDescriptor();
        break;
    case TableTreeCommand::DeleteDescriptor:
        deleteDescriptor();
        break;
    }
}

// Any answer other than Yes, including a closed dialog, counts as a refusal.
bool TfrmPSINew::confirmed(const QString &question) const
{
    return PSIShowMainMessage(QString(), question, TextAsWritten, ButtonsYesNo, DialogConfirmation) == AnswerYes;
}

// The node must belong to m_model, and callers must not touch it afterwards. The tree is redrawn
// whether or not the deletion succeeded.
bool TfrmPSINew::operate(PsiTreeNode &node, psi::TreeItemLevel level)
{
    m_clicked = nullptr; // the node goes away
    const bool done = psi::OperateTreeItem(T::OpDelete, workingTable(), std::nullopt, node, m_port, level);
    refreshTree();
    return done;
}

// Hands the node to the editor that matches the table. A null node ends the call here, so callers
// can pass the result of SectionForAdd unchecked.
void TfrmPSINew::callEditor(const QString &operation, const QString &itemKind, PsiTreeNode *node)
{
    if (!node)
        return;
    const QString key = tableKey();
    const ItemTable table = itemTableOf(workingTable());
    const psi::CADeviceRecord *ca = m_hasCASettings ? &m_caSettings : nullptr;
    // An accepted edit may replace the node, so it is not kept.
    m_clicked = nullptr;
    // An empty std::function would throw when called, so each editor is tested first. If it is
    // empty, only the clicked node is dropped and the tree redrawn.
    if (key == T::TableNIT && m_editors.nit)
        m_editors.nit(operation, m_deviceKind, itemKind, node, &m_model, table, ca, m_channelMask,
                      TableModeDeviceArray);
    else if (key == T::TablePMT && m_editors.pmt)
        m_editors.pmt(operation, m_deviceKind, itemKind, node, &m_model, table, m_channelMask, TableModeDeviceArray);
    else if (key == T::TableCAT && m_editors.cat)
        m_editors.cat(operation, m_deviceKind, itemKind, node, &m_model, ca, table, m_channelMask, m_scramblerSubType,
                      TableModeDeviceArray);
    else if (key == T::TableSDT && m_editors.sdt)
        m_editors.sdt(operation, m_deviceKind, itemKind, node, &m_model, table, m_channelMask, TableModeDeviceArray);
    refreshTree();
}

// Opens the editor for the node that EditedNodeOf picks, which need not be the clicked one.
void TfrmPSINew::property()
{
    PsiTreeNode *node = EditedNodeOf(m_clicked);
    if (!node)
        return;
    // The flag is set in the model and the node made the clicked one before the redraw, so the
    // redraw can show it expanded and select it. This happens even when the node has no item kind
    // and no editor follows.
    node->expanded = true;
    m_clicked = node;
    refreshTree();
    const QString itemKind = TableTreeItemKind(tableKey(), *node);
    if (!itemKind.isEmpty())
        callEditor(T::OpModify, itemKind, node);
}

void TfrmPSINew::addSection()
{
    PsiTreeNode *root = m_clicked;
    if (!root || root->parent != &m_model.top)
        return;
    const QString key = tableKey();
    if (key == T::TableCAT) {
        // One CAT section at most; the flag may be stale when the menu was not shown.
        if (!m_canAddSection || !psi::CanAddSection(key, *root))
            return;
        // std::get throws on another array type; the key test above rules that out.
        auto &cat = std::get<psi::CATArray>(m_table);
        // Emptying the array first makes the new section the only one, so front() below is the
        // section that the tree node is built from.
        cat.clear();
        (void)psi::NewTableSection(cat, 1, 0); // section 0 is always made
        psi::AddSectionNode(cat.front(), psi::NoPid, 0, psi::KindEditorSection, m_port, *root);
        // The single section now exists, so the flag drops at once without waiting for the next
        // menu.
        m_canAddSection = false;
        refreshTree();
    } else if (key == T::TableNIT || key == T::TableSDT) {
        // NIT and SDT sections come from their item editor, which gets the table root as its node.
        // For a PMT the command has no effect.
        callEditor(T::OpAdd, T::ItemSection, root);
    }
}

void TfrmPSINew::deleteSection()
{
    PsiTreeNode *node = m_clicked;
    if (!node)
        return;
    const int kind = PsiNodeKind(*node);
    // A PMT section is not among these kinds, so the command ends for it.
    if (kind != psi::PsiImage::CATSection && kind != psi::PsiImage::NITSection && kind != psi::PsiImage::SDTSection)
        return;
    if (!confirmed(T::ConfirmDeleteSection))
        return;
    if (kind == psi::PsiImage::CATSection) {
        // One CA descriptor that fails the check stops the whole deletion. If the second of three
        // fails, the method returns before operate() and all three stay.
        for (const auto &c : node->children) {
            const psi::TDescriptorSlot *d = IsDescriptorNode(*c) ? psi::NodeDescriptor(workingTable(), *c) : nullptr;
            if (d && d->tag == CATag
                && !psi::CheckCADescriptorPID(*d, m_caSettings, m_channelMask, m_scramblerSubType)) {
                PSIShowMainMessage(QString(), T::NoAllowDelCA, TextAsWritten, ButtonsOk, DialogInformation);
                return;
            }
        }
    }
    operate(*node, psi::TreeItemLevel::Section);
}

// Transport streams are added only to a NIT and services only to an SDT; any other pairing returns
// without a message.
void TfrmPSINew::addEntry(bool service)
{
    if (!m_clicked || tableKey() != (service ? T::TableSDT : T::TableNIT))
        return;
    callEditor(T::OpAdd, service ? T::ItemServiceID : T::ItemTransportStream, SectionForAdd(*m_clicked));
}

void TfrmPSINew::deleteEntry(bool service)
{
    PsiTreeNode *node = m_clicked;
    // Both kinds of loop entry have the same node kind, so the table key tells a service from a
    // transport stream.
    if (!node || PsiNodeKind(*node) != psi::PsiImage::Entry || tableKey() != (service ? T::TableSDT : T::TableNIT))
        return;
    if (confirmed(service ? T::ConfirmDeleteService : T::ConfirmDeleteTS))
        operate(*node, psi::TreeItemLevel::LoopEntry);
}

void TfrmPSINew::addDescriptor()
{
    if (!m_clicked)
        return;
    // In a NIT the descriptor goes to the section found from the clicked node; in the other tables
    // the clicked node itself is the target.
    PsiTreeNode *target = tableKey() == T::TableNIT ? SectionForAdd(*m_clicked) : m_clicked;
    callEditor(T::OpAdd, T::ItemDescriptor, target);
}

void TfrmPSINew::deleteDescriptor()
{
    PsiTreeNode *node = m_clicked;
    if (!node || !IsDescriptorNode(*node))
        return;
    // The tag is read while the node still exists; both refusals below depend on it.
    const int tag = DescriptorTagOf(*node);
    if (!confirmed(T::ConfirmDeleteDescriptor))
        return;
    // An SDT entry keeps its service descriptor: the request is refused even after the operator
    // has said yes.
    if (tableKey() == T::TableSDT && tag == ServiceDescriptorTag) {
        PSIShowMainMessage(QString(), T::NoAllowDeleteServiceDescriptor, TextAsWritten, ButtonsOk, DialogInformation);
        return;
    }
    // Only a scrambler keeps a CA descriptor in use; elsewhere the operator
    // has confirmed the deletion.
    if (tag == CATag && m_deviceKind == T::DeviceScr) {
        const psi::TDescriptorSlot *d = psi::NodeDescriptor(workingTable(), *node);
        if (d && !psi::CheckCADescriptorPID(*d, m_caSettings, m_channelMask, m_scramblerSubType)) {
            PSIShowMainMessage(QString(), T::NoAllowDelSCRCA, TextAsWritten, ButtonsOk, DialogInformation);
            return;
        }
    }
    // The level is derived from the node, because a descriptor can sit at different depths of the
    // tree.
    operate(*node, DescriptorDeleteLevel(*node));
}

void TfrmPSINew::confirm()
{
    // The rebuild writes into m_table. If it fails, the dialog stays open with the tree redrawn
    // and the clicked node kept, so the user can go on editing.
    if (psi::RebuildTableFromTree(m_model, workingTable())) {
        m_clicked = nullptr;
        done(QDialog::Accepted);
        return;
    }
    refreshTree();
}

// ---- DispPSITable ---------------------------------------------------------------------

namespace {

// Copies the array into the variant type that matches the pointer. A null pointer throws, which
// DispPSITable turns into its warning.
TableArrayCopy privateCopy(const psi::WorkingTable &table)
{
    return std::visit(
        [](auto *array) -> TableArrayCopy {
            using A = std::remove_cvref_t<decltype(*array)>;
            if (!array)
                throw std::invalid_argument("no table array");
            if constexpr (std::is_same_v<A, psi::CATArray>) {
                // The device CAT has one section: only the first is edited.
                psi::CATArray copy(array->size());
                // front() on an empty array is undefined, hence the test. The copy keeps the
                // element count: from three sections it gets three elements, of which only the
                // first is filled.
                if (!array->empty())
                    copy.front() = array->front();
                return copy;
            } else {
                return A(*array);
            }
        },
        table);
}

// Assigns into the caller's existing array, so pointers to the array object stay valid. std::get
// cannot throw here as long as the copy was made from this same table.
void handBack(TableArrayCopy edited, const psi::WorkingTable &table)
{
    std::visit(
        [&edited](auto *array) {
            using A = std::remove_cvref_t<decltype(*array)>;
            *array = std::move(std::get<A>(edited));
        },
        table);
}

} // namespace

void DispPSITable(QWidget *owner, const QString &tableKind, const QString &deviceKind, const TDevicenode *deviceNode,
                  const psi::CADeviceRecord *caSettings, const psi::PMTPidSource &pmtPidSource,
                  psi::WorkingTable table, quint8 channelMask, int scramblerSubType)
{
    const QString name = deviceNode ? deviceNode->Name : QString();
    try {
        // The kind is checked and the copy made before the window exists, so a mismatch or a null
        // array ends in the handler without a dialog appearing.
        if (psi::TableKeyOf(table) != tableKind)
            throw std::invalid_argument("table kind does not match the array");
        TableArrayCopy copy = privateCopy(table);
        TfrmPSINew form(owner);
        form.setWindowTitle(deviceKind + QLatin1Char(' ') + tableKind + T::EditorSuffix);
        form.open(std::move(copy), deviceKind, caSettings, channelMask, pmtPidSource, scramblerSubType);
        // Filling the tree is over by now, so the progress display is released before exec()
        // blocks for the time of the editing.
        PSIReportProgress(StatusText::Free, name, 1.0);
        // On Cancel nothing is written, and the copy is destroyed with the form.
        if (form.exec() == QDialog::Accepted)
            handBack(form.takeTable(), table);
    } catch (const std::exception &) {
        PSIShowMainMessage(name, T::ErrorInDisp, TextAsWritten, ButtonsOk, DialogWarning);
        PSIReportProgress(StatusText::UnFinish, name, 1.0);
    }
}

} // namespace psieditor
