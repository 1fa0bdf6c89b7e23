/*
 * Runs the dialog that shows either a whole PSI document or an SDT-other set as a tree and lets
 * the operator edit it. A click stores the model node in m_clicked; the free functions near the
 * top turn that node's kind and its parent's kind into a menu state and an item key, and the
 * window's run functions turn the chosen command into an editor callback or a psi deletion. After
 * a change the model is rebuilt from the data and copied into the widget, which makes earlier node
 * pointers stale, so m_clicked is cleared and handlers work from a local copy. OK builds the
 * section bytes and closes the dialog only if the build succeeds.
 */
#include "psieditor/psidocumenttreewindow.h"

#include "core/device/devicenode.h"
#include "core/messages/sharedtexts.h"
#include "psi/documenttreeparts.h"
#include "psi/psidocumentadd.h"
#include "psi/psidocumentdisplay.h"
#include "psi/qampsidisplay.h"
#include "psi/tableitems.h"
#include "psieditor/editorutils.h"
#include "psieditor/psitreeview.h"
#include "psieditor/treewindowparts.h"
#include "psieditor/treewindowtexts.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace psieditor {

namespace T = treetexts;
namespace S = psi::PSINodeState;
using psi::PsiTreeNode;

namespace {

// Node kinds of the document trees: the pictures the trees give their nodes.
namespace Pic = psi::documenttree;
// The node kinds are picture numbers, so the tree builders and the switches below have to agree on
// them. A node drawn with another picture would get another menu and another editor key.
constexpr int KindGroup = Pic::PicGroup;
constexpr int KindRoot = Pic::PicRoot;
constexpr int KindCAT = Pic::PicCat;
constexpr int KindNIT = Pic::PicNit;
constexpr int KindEntry = Pic::PicEntry;
constexpr int KindPort = psi::PsiImage::Port;
constexpr int KindPMT = Pic::PicPmt;
constexpr int KindSDT = Pic::PicSdt;
constexpr int KindBAT = Pic::PicBat;
constexpr int KindStream = psi::PsiImage::OtherStream;

// Gives -1 for a node without a parent, so callers can compare the result with a kind without
// testing for null first.
int parentKind(const PsiTreeNode &n) { return n.parent ? PsiNodeKind(*n.parent) : -1; }

// The first value is enabled, the second visible: Off leaves the item in the menu but greyed,
// Hidden takes it out.
constexpr MenuItemState On{true, true};
constexpr MenuItemState Off{false, true};
constexpr MenuItemState Hidden{false, false};

// Sets all six loop items together, so a case that calls it leaves none of them at its default.
// The arguments come in pairs, add before delete: transport stream, original stream, service.
void loops(DocumentMenu &m, MenuItemState addTS, MenuItemState delTS, MenuItemState addOrig, MenuItemState delOrig,
           MenuItemState addSvc, MenuItemState delSvc)
{
    m.addTS = addTS;
    m.deleteTS = delTS;
    m.addOriginalStream = addOrig;
    m.deleteOriginalStream = delOrig;
    m.addService = addSvc;
    m.deleteService = delSvc;
}

// DVB table ids: 0x40 and 0x41 are the NIT of the actual and of another network, 0x42 and 0x46 the
// SDT of the actual and of another transport stream.
bool isNITId(uint8_t id) { return id == 0x40 || id == 0x41; }
bool isSDTId(uint8_t id) { return id == 0x42 || id == 0x46; }

// Returns null instead of indexing past the end. The indexes come from node state words, so they
// are tested against the container before use. The pointer is good only until the container
// changes.
template <typename V>
auto *at(V &v, unsigned i)
{
    return i < v.size() ? &v[i] : nullptr;
}

} // namespace

// ---- Decisions ---------------------------------------------------------------------

DocumentMenu QAMSectionMenuFor(const PsiTreeNode &node, const DocumentMenuContext &context)
{
    DocumentMenu m;
    // The software version decides visibility, and it is set before the switch. The cases below
    // touch only `enabled` on these four items, so an item hidden here stays hidden even where a
    // case enables it.
    const bool newer = context.softwareVersion > T::NoSoftwareVersion;
    m.addPMTDescriptor.visible = m.addPMT.visible = newer;
    m.addSDTDescriptor.visible = m.addSDT.visible = newer;
    m.show = true;
    const int kind = PsiNodeKind(node);
    const int pk = parentKind(node);
    switch (kind) {
    case KindRoot:
        m.addSection = On;
        // Without a filter the window shows the whole document, and a NIT or SDT can be added only
        // while the first set has none: a first NIT with table id 0x40 greys "add NIT". With a
        // filter, only the table the window is filtered to can be added.
        if (context.tableFilter.isEmpty()) {
            m.addNIT.enabled = !isNITId(context.firstSetNITTableId);
            m.addSDT.enabled = !isSDTId(context.firstSetSDTTableId);
            m.addCAT.enabled = m.addPMT.enabled = true;
        } else {
            m.addNIT.enabled = context.tableFilter == T::TableNIT;
            m.addCAT.enabled = context.tableFilter == T::TableCAT;
            m.addPMT.enabled = context.tableFilter == T::TablePMT;
            m.addSDT.enabled = context.tableFilter == T::TableSDT;
        }
        loops(m, Off, Off, Hidden, Hidden, Hidden, Hidden);
        break;
    case KindCAT:
        m.property = m.addDescriptor = m.deleteSection = On;
        m.addCATDescriptor.enabled = true;
        loops(m, Off, Off, Off, Off, Off, Off);
        break;
    case KindNIT:
    case KindBAT:
        m.property = m.addDescriptor = m.deleteSection = On;
        // NIT and BAT nodes share this case, but only a NIT node enables the NIT descriptor item.
        m.addNITDescriptor.enabled = kind == KindNIT;
        loops(m, On, Off, Hidden, Hidden, Hidden, Hidden);
        break;
    case KindPMT:
        m.property = m.addDescriptor = m.deleteSection = On;
        m.addPMTDescriptor.enabled = true;
        loops(m, Hidden, Hidden, On, Off, Hidden, Hidden);
        break;
    case KindSDT:
        m.property = m.deleteSection = On;
        loops(m, Hidden, Hidden, Hidden, Hidden, On, Off);
        break;
    // An entry has the same kind in every table, so its parent tells what it is: a transport
    // stream under a NIT or BAT, a service under an SDT. Under any other parent the menu goes back
    // to its defaults, which also undoes `show`.
    case KindEntry:
        m.property = m.addDescriptor = On;
        if (pk == KindNIT) {
            m.addNITDescriptor.enabled = true;
            loops(m, Off, On, Hidden, Hidden, Hidden, Hidden);
        } else if (pk == KindSDT) {
            m.addSDTDescriptor.enabled = true;
            loops(m, Hidden, Hidden, Hidden, Hidden, Off, On);
        } else if (pk == KindBAT) {
            loops(m, Hidden, On, Hidden, Hidden, Hidden, Hidden);
        } else {
            m = {};
        }
        break;
    case KindStream:
        m.property = m.addDescriptor = On;
        m.addPMTDescriptor.enabled = true;
        loops(m, Hidden, Hidden, Off, On, Hidden, Hidden);
        break;
    case KindGroup:
    case KindValueLine:
        m = {};
        break;
    // Any kind not named above is taken for a descriptor, so a new kind of node needs its own case
    // or it will be offered for deletion as a descriptor.
    default: // descriptors
        m.property = m.deleteDescriptor = On;
        loops(m, Off, Off, Hidden, Hidden, Hidden, Hidden);
        break;
    }
    return m;
}

// Menu for the SDT-other tree. Whether a section still fits is passed in, because it depends on
// the set and not on the node. The transport stream items are never enabled here; they are greyed
// or hidden.
TableTreeMenu SDTOtherMenuFor(const PsiTreeNode &node, bool canAddSection)
{
    TableTreeMenu m;
    m.addTS = m.deleteTS = Off;
    m.addService = m.deleteService = Hidden;
    m.show = true;
    switch (PsiNodeKind(node)) {
    case KindRoot:
        m.addSection.enabled = canAddSection;
        break;
    case KindGroup:
        m.deleteSection = On;
        break;
    case KindSDT:
        m.property = m.deleteSection = On;
        m.addTS = m.deleteTS = Hidden;
        m.deleteService = Off;
        // SDT nodes can be nested in this tree. Only one whose parent is also an SDT node offers
        // to add a service; on the outer one that item keeps its Hidden start value.
        if (parentKind(node) == KindSDT)
            m.addService = On;
        break;
    case KindEntry:
        m.property = m.addDescriptor = On;
        m.addTS = m.deleteTS = Hidden;
        m.addService = Off;
        m.deleteService = On;
        break;
    case KindValueLine:
    case KindPort:
        m = {};
        break;
    default: // descriptors
        // A service descriptor can be deleted from this menu, but its property item is greyed.
        m.property.enabled = DescriptorTagOf(node) != ServiceDescriptorTag;
        m.deleteDescriptor = On;
        break;
    }
    return m;
}

// Maps a descriptor tag to the key that tells the editor which item it is to edit. Tags with
// neither a shared nor an own key get the generic one.
QString DocumentDescriptorItemKind(int tag)
{
    // These tags share one key. Tag 10 lies between the two ranges and is left out on purpose of
    // the test: it falls through to the table and gives "ISO639Language".
    if ((tag >= 4 && tag <= 9) || (tag >= 11 && tag <= 13))
        return QStringLiteral("StreamDes");
    // The keys are handed to the editors exactly as spelled here, so changing a spelling in this
    // table alone changes what the editor is asked for. A tag that is not listed, such as 0x42,
    // ends in the generic key.
    static const std::initializer_list<std::pair<int, const char *>> table{
        {2, "VideoStream"},
        {3, "AudioStream"},
        {10, "ISO639Language"},
        {14, "MaxBiterate"},
        {15, "PrivataDataIndicator"},
        {0x40, "NetworkName"},
        {0x41, "ServiceList"},
        {0x43, "SatDes"},
        {0x44, "CaDes"},
        {0x45, "VBIData"},
        {0x46, "VBITeleText"},
        {0x47, "BouquetName"},
        {0x48, "Service"},
        {0x4A, "Linkage"},
        {0x4B, "NVODReference"},
        {0x51, "Mosaic"},
        {0x53, "CAID"},
        {0x56, "TeleText"},
        {0x57, "Telephone"},
        {0x59, "Subtitling"},
        {0x5A, "Terrestrial"},
        {0x5C, "MultiLangBouquetName"},
        {0x5D, "MultilingualServiceName"},
        {0x5F, "PrivateData"},
        {0x64, "DataBroadcast"},
        {0x83, "LogicalChannel"},
    };
    for (const auto &[t, key] : table)
        if (t == tag)
            return QString::fromLatin1(key);
    return T::ItemGeneric;
}

// The key under which a node is edited, or an empty string for a node that cannot be edited
// itself; property() stops on an empty key.
QString DocumentItemKey(const PsiTreeNode &node)
{
    switch (const int kind = PsiNodeKind(node)) {
    case KindGroup:
    case KindRoot:
    case KindValueLine:
        return {};
    case KindCAT:
        return T::ItemCAT;
    case KindNIT:
    case KindPMT:
    case KindSDT:
    case KindBAT:
        return T::ItemSection;
    case KindEntry:
        // Entries under an SDT are services; under any other parent they count as transport
        // streams.
        return parentKind(node) == KindSDT ? T::ItemServiceID : T::ItemTransportStream;
    // CA descriptors are recognised by node kind, before their tag is looked at, so they do not
    // reach the tag table through this function.
    case KindCADescriptor:
        return T::ItemCA;
    case 34:
        return T::ItemVersionNum;
    case 35:
        return T::ItemUpdataProgDescriptor;
    case 36:
        return T::ItemUpdateDescriptorDes;
    case KindStream:
        return T::ItemPMTTS;
    default:
        Q_UNUSED(kind);
        return DocumentDescriptorItemKind(DescriptorTagOf(node));
    }
}

// Counterpart of DocumentItemKey for the SDT-other tree. Descriptors go through
// SDTDescriptorItemKind here, not through the document's tag table, and entries need no look at
// the parent because they are taken as services.
QString SDTOtherItemKey(const PsiTreeNode &node)
{
    switch (PsiNodeKind(node)) {
    case KindGroup:
    case KindRoot:
    case KindValueLine:
        return {};
    case KindCAT:
    case KindSDT:
        return T::ItemSection;
    case KindEntry:
        return T::ItemServiceID;
    default:
        return SDTDescriptorItemKind(DescriptorTagOf(node));
    }
}

// Picks the editor by looking for a table name inside the caption of the table node. The first
// match wins, so the order counts if a caption holds two names, and a caption with none of them
// goes to the NIT editor. A BAT caption gives None, on which callEditor opens nothing.
DocumentEditor DocumentEditorFor(const QString &caption)
{
    if (caption.contains(T::TablePMT))
        return DocumentEditor::PMT;
    if (caption.contains(T::TableSDT))
        return DocumentEditor::SDT;
    if (caption.contains(T::TableBAT))
        return DocumentEditor::None;
    if (caption.contains(T::TableCAT))
        return DocumentEditor::CAT;
    return DocumentEditor::NIT;
}

// Finds the level 1 ancestor, whose caption names the table, or the node itself if it is already
// at that level. Gives null for the root and for the invisible top node, which belong to no table.
PsiTreeNode *DocumentTableNodeOf(PsiTreeNode &node)
{
    // Level 0 is the root (a child of the tree's invisible top node).
    PsiTreeNode *n = &node;
    // Climbs while a great-grandparent exists. Counting the invisible top as depth 0, a node at
    // depth 4 moves up twice and stops at depth 2, the table; the root at depth 1 does not move
    // and fails the test below for want of a grandparent.
    while (n->parent && n->parent->parent && n->parent->parent->parent)
        n = n->parent;
    return n->parent && n->parent->parent ? n : nullptr;
}

// ---- The window -----------------------------------------------------------------------

TfrmPSI::TfrmPSI(QWidget *parent)
    : PsiTreeDialog(parent, QStringLiteral("frmPSI"), QStringLiteral("BitBtn2"), QStringLiteral("BitBtn3"))
{
    resize(520, 600);

    buildMenus();

    connect(m_ok, &QPushButton::clicked, this, &TfrmPSI::confirm);
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { m_clicked = PsiNodeOf(item); });
    // Stores the node again itself, so opening the properties does not rely on a single click
    // having been delivered first.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        m_clicked = PsiNodeOf(item);
        if (sdtOtherMode())
            runSDTOtherCommand(TableTreeCommand::Property);
        else
            runCommand(DocumentCommand::Property);
    });
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this, &TfrmPSI::showMenuAt);
}

TfrmPSI::~TfrmPSI() = default;

// The mode decides which data the window works on: m_set when this is true, m_doc otherwise. The
// two run functions each return at once in the other's mode.
bool TfrmPSI::sdtOtherMode() const { return m_mode == T::ModeSDTOther; }

// Builds both context menus once; prepareMenu later only changes their states. The slot numbers 0
// to 18 index m_docActions and must follow the order of the `states` array in prepareMenu, or an
// item will take the state of another.
void TfrmPSI::buildMenus()
{
    m_docMenu = new QMenu(this);
    m_docMenu->setObjectName(QStringLiteral("PSIPop"));
    auto add = [this](QMenu *menu, const QString &text, const char *name, std::size_t slot, auto handler) {
        QAction *a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, handler);
        m_docActions[slot] = a;
    };
    auto doc = [this](DocumentCommand c) { return [this, c] { runCommand(c); }; };
    add(m_docMenu, T::Property, "N1", 0, doc(DocumentCommand::Property));
    m_addDescriptorMenu = m_docMenu->addMenu(T::DocAddDescriptor);
    m_addDescriptorMenu->menuAction()->setObjectName(QStringLiteral("N2"));
    // A submenu is greyed or hidden through its menuAction, so that action takes a slot of its
    // own, as it does again at slot 7.
    m_docActions[1] = m_addDescriptorMenu->menuAction();
    add(m_addDescriptorMenu, T::PMTDescriptor, "AddPMTDesItem", 2, doc(DocumentCommand::AddPMTDescriptor));
    add(m_addDescriptorMenu, T::SDTDescriptor, "SDT2", 3, doc(DocumentCommand::AddSDTDescriptor));
    add(m_addDescriptorMenu, T::CATDescriptor, "CAT2", 4, doc(DocumentCommand::AddCATDescriptor));
    add(m_addDescriptorMenu, T::NITDescriptor, "NIT2", 5, doc(DocumentCommand::AddNITDescriptor));
    add(m_docMenu, T::DeleteDescriptor, "N3", 6, doc(DocumentCommand::DeleteDescriptor));
    m_addSectionMenu = m_docMenu->addMenu(T::DocAddSection);
    m_addSectionMenu->menuAction()->setObjectName(QStringLiteral("Section1"));
    m_docActions[7] = m_addSectionMenu->menuAction();
    add(m_addSectionMenu, T::AddNIT, "NIT1", 8, doc(DocumentCommand::AddNIT));
    add(m_addSectionMenu, T::AddCAT, "CAT1", 9, doc(DocumentCommand::AddCAT));
    add(m_addSectionMenu, T::AddPMT, "PMT1", 10, doc(DocumentCommand::AddPMT));
    add(m_addSectionMenu, T::AddSDT, "SDT1", 11, doc(DocumentCommand::AddSDT));
    add(m_docMenu, T::DeleteSection, "Section2", 12, doc(DocumentCommand::DeleteSection));
    // The three add items below trigger one command and the three delete items another. The labels
    // differ for the operator; addEntry and deleteEntry decide from the clicked node what is added
    // or removed.
    add(m_docMenu, T::DocAddTransportStream, "N5", 13, doc(DocumentCommand::AddTransportStream));
    add(m_docMenu, T::DeleteTransportStream, "N12", 14, doc(DocumentCommand::DeleteTransportStream));
    add(m_docMenu, T::AddOriginalStream, "N19", 15, doc(DocumentCommand::AddTransportStream));
    add(m_docMenu, T::DeleteOriginalStream, "N20", 16, doc(DocumentCommand::DeleteTransportStream));
    add(m_docMenu, T::AddService, "N21", 17, doc(DocumentCommand::AddTransportStream));
    add(m_docMenu, T::DeleteService, "N22", 18, doc(DocumentCommand::DeleteTransportStream));

    m_setMenu = new QMenu(this);
    m_setMenu->setObjectName(QStringLiteral("PopupMenu1"));
    m_setActions = AddTableTreeActions(*m_setMenu, false, [this](TableTreeCommand c) { runSDTOtherCommand(c); });
}

QString TfrmPSI::deviceName() const { return m_deviceNode ? m_deviceNode->Name : QString(); }

// Rebuilds the model from the data and then refills the widget. Node pointers taken before this
// call must not be used after it.
void TfrmPSI::redraw()
{
    m_clicked = nullptr; // the nodes are rebuilt
    if (sdtOtherMode()) {
        psi::DisplaySDTTree(m_set, m_model, 0);
    } else if (m_filter.isEmpty()) {
        // The whole-document window keeps showing the whole document.
        psi::DispQAMPSI(m_doc, m_model);
    } else {
        // A window filtered to one table draws only that table and passes the drawing progress on
        // to the main window's report.
        psi::DispPSIDocument(m_doc, m_model, m_filter, [](const QString &s, const QString &n, double f) {
            PSIReportProgress(s, n, f);
        });
    }
    refreshTree();
}

void TfrmPSI::fillTree() { redraw(); }

// Copies the model into the widget without rebuilding it, for use when the model is already up to
// date.
void TfrmPSI::refreshTree() { FillPsiTreeWidget(m_tree, m_model); }

// Works out the menu for the clicked node and applies it to the actions. False means that no menu
// is to be opened, either because nothing is clicked or because the node has none.
bool TfrmPSI::prepareMenu()
{
    if (!m_clicked)
        return false;
    if (sdtOtherMode()) {
        bool canAdd = false;
        // Adding a section is considered only on the root. The set must be below its maximum and
        // CanAddSection must agree as well; the null test on m_set comes first because the count
        // is read through it.
        if (PsiNodeKind(*m_clicked) == KindRoot)
            canAdd = m_set && m_set->sectionCount < psi::TSDTOtherSet::MaxSections
                && psi::CanAddSection(T::TableSDT, *m_clicked);
        m_setState = SDTOtherMenuFor(*m_clicked, canAdd);
        ApplyTableTreeMenu(m_setActions, m_setState);
        return m_setState.show;
    }
    DocumentMenuContext context{m_filter, m_deviceNode ? m_deviceNode->SoftwareVersion : QString()};
    // The table ids of the first set tell the root menu whether a NIT or SDT is already there.
    // Without a document the context keeps its default ids.
    if (m_doc) {
        context.firstSetNITTableId = m_doc->sets[0].nit.header.tableId();
        context.firstSetSDTTableId = m_doc->sets[0].sdt.header.tableId();
    }
    m_docState = QAMSectionMenuFor(*m_clicked, context);
    // Same order as the slots given in buildMenus: property is 0, the descriptor submenu 1, the
    // section submenu 7, the last delete item 18. A new item has to be entered at the same place
    // in both.
    const std::array<const MenuItemState *, 19> states{
        &m_docState.property,         &m_docState.addDescriptor,        &m_docState.addPMTDescriptor,
        &m_docState.addSDTDescriptor, &m_docState.addCATDescriptor,     &m_docState.addNITDescriptor,
        &m_docState.deleteDescriptor, &m_docState.addSection,           &m_docState.addNIT,
        &m_docState.addCAT,           &m_docState.addPMT,               &m_docState.addSDT,
        &m_docState.deleteSection,    &m_docState.addTS,                &m_docState.deleteTS,
        &m_docState.addOriginalStream, &m_docState.deleteOriginalStream, &m_docState.addService,
        &m_docState.deleteService,
    };
    ApplyMenuStates(m_docActions, states);
    return m_docState.show;
}

// A right click beside the items opens nothing and leaves the former click in place. On an item,
// m_clicked is set before prepareMenu, which reads it.
void TfrmPSI::showMenuAt(const QPoint &pos)
{
    QTreeWidgetItem *item = m_tree->itemAt(pos);
    if (!item)
        return;
    m_tree->setCurrentItem(item);
    m_clicked = PsiNodeOf(item);
    if (prepareMenu())
        (sdtOtherMode() ? m_setMenu : m_docMenu)->popup(TreeMenuPosition(*this, pos));
}

// Only an explicit Yes counts; every other answer leaves the data alone.
bool TfrmPSI::confirmed(const QString &question) const
{
    return PSIShowMainMessage(QString(), question, TextAsWritten, ButtonsYesNo, DialogConfirmation) == AnswerYes;
}

// Opens the matching editor callback and redraws afterwards, whether or not the operator changed
// anything. A null node is ignored, so callers need not test for one.
void TfrmPSI::callEditor(DocumentEditor editor, const QString &operation, const QString &itemKey, PsiTreeNode *node)
{
    if (!node)
        return;
    // Cleared before the editor runs, since the editor gets the model and may replace its nodes.
    // `node` is the caller's copy and is not used after the callback.
    m_clicked = nullptr;
    // In this mode the SDT editor is used whatever `editor` says, with the set as the table
    // instead of the document.
    if (sdtOtherMode()) {
        if (m_set && m_editors.sdt)
            m_editors.sdt(operation, m_deviceKind, itemKey, node, &m_model, ItemTable(m_set), 0, TableModeSDTOther);
        redraw();
        return;
    }
    if (!m_doc)
        return;
    const ItemTable table(m_doc);
    switch (editor) {
    case DocumentEditor::PMT:
        if (m_editors.pmt)
            m_editors.pmt(operation, m_deviceKind, itemKey, node, &m_model, table, 0, TableModeDocument);
        break;
    case DocumentEditor::SDT:
        if (m_editors.sdt)
            m_editors.sdt(operation, m_deviceKind, itemKey, node, &m_model, table, 0, TableModeDocument);
        break;
    case DocumentEditor::CAT:
        if (m_editors.cat)
            m_editors.cat(operation, m_deviceKind, itemKey, node, &m_model, nullptr, table, 0, 0,
                          TableModeDocument);
        break;
    case DocumentEditor::NIT:
        if (m_editors.nit)
            m_editors.nit(operation, m_deviceKind, itemKey, node, &m_model, table, nullptr, 0, TableModeDocument);
        break;
    case DocumentEditor::None:
        return;
    }
    redraw();
}

void TfrmPSI::property()
{
    PsiTreeNode *node = m_clicked;
    if (!node)
        return;
    node->expanded = true;
    // A value line has no editor of its own, so the search goes up to the item it belongs to: a
    // double click on a line of a descriptor edits that descriptor.
    while (node->parent && PsiNodeKind(*node) == KindValueLine)
        node = node->parent;
    const QString key = DocumentItemKey(*node);
    PsiTreeNode *table = DocumentTableNodeOf(*node);
    if (key.isEmpty() || !table)
        return;
    callEditor(DocumentEditorFor(table->text), T::OpModify, key, node);
}

void TfrmPSI::sdtOtherProperty()
{
    PsiTreeNode *node = m_clicked;
    if (!node)
        return;
    node->expanded = true;
    // Port lines are climbed over too, because SDTOtherItemKey would otherwise treat them as
    // descriptors.
    while (node->parent && (PsiNodeKind(*node) == KindValueLine || PsiNodeKind(*node) == KindPort))
        node = node->parent;
    const QString key = SDTOtherItemKey(*node);
    if (!key.isEmpty())
        callEditor(DocumentEditor::SDT, T::OpModify, key, node);
}

// Serves all three "add" items of the document menu. The kind of the clicked node selects the
// editor and the entry type: a stream for a PMT, a transport stream for a NIT, a service for an
// SDT.
void TfrmPSI::addEntry()
{
    if (!m_clicked)
        return;
    switch (PsiNodeKind(*m_clicked)) {
    case KindNIT:
        callEditor(DocumentEditor::NIT, T::OpAdd, T::ItemTransportStream, m_clicked);
        break;
    case KindPMT:
        callEditor(DocumentEditor::PMT, T::OpAdd, T::ItemPMTTS, m_clicked);
        break;
    case KindSDT:
        callEditor(DocumentEditor::SDT, T::OpAdd, T::ItemServiceID, m_clicked);
        break;
    default:
        break;
    }
}

// Common course of the document deletions: ask, delete, redraw. The deletion runs before this
// function returns, so callers may capture references to the document and the clicked node. If it
// reports failure, the progress is closed as unfinished at 1.0 and the tree is not redrawn.
void TfrmPSI::deleteWithProgress(const QString &question, const std::function<bool()> &deletion)
{
    if (!confirmed(question))
        return;
    const QString name = deviceName();
    PSIReportProgress(T::SettingSection, name, 0);
    if (!deletion()) {
        PSIReportProgress(StatusText::UnFinish, name, 1.0);
        return;
    }
    PSIReportProgress(T::RefreshingPSITree, name, 0.4);
    redraw();
    PSIReportProgress(StatusText::Free, name, 1.0);
}

void TfrmPSI::deleteEntry()
{
    if (!m_clicked || !m_doc)
        return;
    psi::TPSIDocument &doc = *m_doc;
    const quint32 state = m_clicked->state;
    // The node's state word carries two indexes: the owner, which is a PMT or a section set
    // depending on the kind, and the entry within that owner's loop.
    const unsigned owner = S::owner(state);
    const unsigned entry = S::entry(state);
    const int kind = PsiNodeKind(*m_clicked);
    const int pk = parentKind(*m_clicked);
    if (kind == KindStream) {
        // The owner is tested first, because the second test already indexes doc.pmts with it.
        if (at(doc.pmts, owner) && at(doc.pmts[owner].streams, entry))
            deleteWithProgress(T::ConfirmDeleteStream,
                               [&doc, owner, entry] { return psi::DeletePMTStream(doc.pmts[owner], int(entry)); });
        return;
    }
    if (kind != KindEntry || owner >= unsigned(psi::TPSIDocument::MaxSets))
        return;
    psi::TPSISectionSet &set = doc.sets[owner];
    if (pk == KindNIT || pk == KindBAT) {
        auto &streams = pk == KindNIT ? set.nit.transportStreams : set.bat.transportStreams;
        if (!at(streams, entry))
            return;
        // Size of the entry in the section: transport_stream_id, original_network_id and the
        // length field take 2 bytes each, 6 in all, and the descriptors follow. A descriptor
        // length of 10 gives 16 bytes.
        const int bytes = streams[entry].transportDescriptorsLength.low12() + 6;
        const bool nit = pk == KindNIT;
        deleteWithProgress(T::ConfirmDeleteTS, [&doc, owner, entry, bytes, nit] {
            return nit ? psi::DeleteDocNITTransportStream(int(owner), int(entry), bytes, doc)
                       : psi::DeleteBATTransportStream(int(owner), int(entry), bytes, doc);
        });
    } else if (pk == KindSDT) {
        if (!at(set.sdt.services, entry))
            return;
        // A service entry has 5 fixed bytes: service_id 2, the EIT flags 1, and 2 shared by
        // running status, free_CA_mode and the length. low12 keeps only the length, so 20 bytes of
        // descriptors give 25.
        const int bytes = set.sdt.services[entry].statusAndLength.low12() + 5;
        deleteWithProgress(T::ConfirmDeleteService, [&doc, owner, entry, bytes] {
            return psi::DeleteDocSDTService(int(owner), int(entry), bytes, doc);
        });
    }
}

// Carries out one command of the document menu. The kind of the node is tested again for most
// commands that change sections, and a missing node gives kind -1, which matches none of them.
void TfrmPSI::runCommand(DocumentCommand command)
{
    if (sdtOtherMode())
        return;
    // A local copy is needed because callEditor and redraw clear m_clicked.
    PsiTreeNode *node = m_clicked;
    const int kind = node ? PsiNodeKind(*node) : -1;
    switch (command) {
    case DocumentCommand::Property:
        property();
        break;
    case DocumentCommand::AddPMTDescriptor:
        callEditor(DocumentEditor::PMT, T::OpAdd, T::ItemDescriptor, node);
        break;
    case DocumentCommand::AddSDTDescriptor:
        callEditor(DocumentEditor::SDT, T::OpAdd, T::ItemDescriptor, node);
        break;
    case DocumentCommand::AddCATDescriptor:
        callEditor(DocumentEditor::CAT, T::OpAdd, T::ItemDescriptor, node);
        break;
    case DocumentCommand::AddNITDescriptor:
        callEditor(DocumentEditor::NIT, T::OpAdd, T::ItemDescriptor, node);
        break;
    case DocumentCommand::DeleteDescriptor:
        if (node && m_doc && IsDescriptorNode(*node)) {
            deleteWithProgress(T::ConfirmDeleteDescriptor, [this, node] { return psi::DeleteDocDescriptor(*m_doc, *node); });
        }
        break;
    case DocumentCommand::AddNIT:
        if (kind == KindRoot)
            callEditor(DocumentEditor::NIT, T::OpAdd, T::ItemSection, node);
        break;
    case DocumentCommand::AddPMT:
        if (kind == KindRoot)
            callEditor(DocumentEditor::PMT, T::OpAdd, T::ItemSection, node);
        break;
    case DocumentCommand::AddSDT:
        if (kind == KindRoot)
            callEditor(DocumentEditor::SDT, T::OpAdd, T::ItemSection, node);
        break;
    case DocumentCommand::AddCAT:
        // A CAT is added directly, without an editor. The add function is given the model, so the
        // click is dropped beforehand.
        if (kind == KindRoot && m_doc) {
            m_clicked = nullptr;
            // A refusal has shown its message; the document is unchanged.
            if (!psi::AddDocumentCATSection(T::ModeQAMSection, *m_doc, m_model, [](const QString &s, const QString &n,
                                                                                   double f) { PSIReportProgress(s, n, f); }))
                break;
            // The whole-document window is redrawn from the document. A filtered window only
            // copies m_model, which was passed to the add function, into the widget.
            if (m_filter.isEmpty())
                redraw();
            else
                refreshTree();
        }
        break;
    case DocumentCommand::DeleteSection:
        if (m_doc && (kind == KindCAT || kind == KindNIT || kind == KindBAT || kind == KindPMT || kind == KindSDT)) {
            // The state word is copied, so the deletion needs nothing from the node itself.
            const quint32 state = node->state;
            deleteWithProgress(T::ConfirmDeleteSection, [this, state] { return psi::DeleteDocSection(*m_doc, state); });
        }
        break;
    case DocumentCommand::AddTransportStream:
        addEntry();
        break;
    case DocumentCommand::DeleteTransportStream:
        deleteEntry();
        break;
    }
}

// Carries out one command of the SDT-other menu, working on m_set. Unlike the document deletions,
// those here report no progress.
void TfrmPSI::runSDTOtherCommand(TableTreeCommand command)
{
    if (!sdtOtherMode() || !m_set)
        return;
    PsiTreeNode *node = m_clicked;
    const int kind = node ? PsiNodeKind(*node) : -1;
    switch (command) {
    case TableTreeCommand::Property:
        sdtOtherProperty();
        break;
    case TableTreeCommand::AddSection:
        // The set holds two sections; a full set takes no more.
        if (kind == KindRoot && m_set->sectionCount < psi::TSDTOtherSet::MaxSections)
            callEditor(DocumentEditor::SDT, T::OpAdd, T::ItemSection, node);
        break;
    case TableTreeCommand::DeleteSection:
        // The order of the conditions matters: the question appears only for a section node, the
        // deletion runs only after Yes, and the tree is redrawn only if the deletion succeeded.
        if ((kind == KindGroup || kind == KindSDT) && confirmed(T::ConfirmDeleteSection)
            && psi::DeleteSDTOtherSection(*m_set, node->state))
            redraw();
        break;
    case TableTreeCommand::AddTransportStream:
    case TableTreeCommand::DeleteTransportStream:
        break;
    case TableTreeCommand::AddService:
        if (kind == KindSDT)
            callEditor(DocumentEditor::SDT, T::OpAdd, T::ItemServiceID, node);
        break;
    case TableTreeCommand::DeleteService:
        if (kind == KindEntry && parentKind(*node) == KindSDT) {
            // Answering No leaves at once, without the redraw that otherwise ends this command.
            if (!confirmed(T::ConfirmDeleteService))
                return;
            const unsigned s = S::owner(node->state);
            const unsigned i = S::entry(node->state);
            // A refused deletion leaves the set as it was; the redraw below
            // then shows it unchanged.
            if (s < unsigned(psi::TSDTOtherSet::MaxSections) && at(m_set->sections[s].services, i))
                (void)psi::DeleteSDTOtherService(int(s), int(i),
                                                 m_set->sections[s].services[i].statusAndLength.low12() + 5, *m_set);
        }
        // Any other line, and a service after Yes: the tree is drawn afresh.
        redraw();
        break;
    case TableTreeCommand::AddDescriptor:
        // Descriptors are added only to a service entry, the one place in this tree whose menu
        // enables the item.
        if (kind == KindEntry)
            callEditor(DocumentEditor::SDT, T::OpAdd, T::ItemDescriptor, node);
        break;
    case TableTreeCommand::DeleteDescriptor:
        // Same pattern as for a section: the node is tested before the question, and a refused
        // deletion leaves the tree as drawn.
        if (node && IsDescriptorNode(*node) && confirmed(T::ConfirmDeleteDescriptor)
            && psi::DeleteSDTOtherNodeItem(*m_set, node->state))
            redraw();
        break;
    }
}

// Builds the sections from the edited data and accepts the dialog. If nothing is loaded or the
// builder refuses, the dialog stays open with the edits kept and m_sectionBytes unchanged.
void TfrmPSI::confirm()
{
    QByteArray bytes;
    bool built = false;
    if (sdtOtherMode()) {
        built = m_set && psi::BuildSDTOtherSections(*m_set, bytes);
    } else if (m_doc) {
        // The first CAT is marked as a single section before building, since a last_section_number
        // of 0 means that section 0 is the only one. With no set in the document the header is
        // left alone.
        if (m_doc->setCount >= 1)
            m_doc->cat.header.bytes[7] = 0; // last_section_number
        built = psi::BuildPSIDocumentSections(*m_doc, bytes);
    }
    if (!built)
        return; // the builder has said why
    // Stored before done(), so the bytes are in place by the time the caller learns that the
    // dialog was accepted.
    m_sectionBytes = bytes;
    done(QDialog::Accepted);
}

} // namespace psieditor
