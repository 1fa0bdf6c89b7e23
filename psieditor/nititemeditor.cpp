/*
 * Shows one NIT item, be it a section header, a transport-stream entry or a descriptor, and writes
 * the edited controls back. EditNITItem builds a request and a new page, runs the editor with them
 * and hands the result to FinishItemEdit. showItem enables the controls of the item's kind and
 * sets the flags from which shownItemKey names the descriptor kind of the current tab. encode
 * reads those controls and returns an empty verdict on success, a refusal otherwise. In document
 * mode it changes the document directly; in device mode the outcome waits in the ItemWorkspace.
 */
#include "psieditor/nititemeditor.h"

#include "core/messages/mainmessages.h"
#include "psi/editordefaults.h"
#include "psi/psidocument.h"
#include "psi/psidocumentadd.h"
#include "psi/psidocumentdisplay.h"
#include "psi/psitreeedit.h"
#include "psieditor/editortexts.h"
#include "psieditor/editorutils.h"
#include "psieditor/nitdescriptorpages.h"
#include "psieditor/nitsectionedit.h"
#include "psieditor/nittexts.h"
#include "psieditor/pagecontrols.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <vector>

namespace psieditor {

namespace T = nittexts;

namespace {

// A key's place is both its tab index and its index in m_network, so this list, the page list in
// the constructor and T::NetworkPages have to keep one order.
const std::array<const QString *, 4> NetworkKeys{&T::ItemNetworkName, &T::ItemMultiLangNetworkName, &T::ItemGeneric,
                                                 &T::ItemLinkage};
// The same rule ties this list to m_stream and T::TSPages. The generic and linkage keys stand in
// both lists, at 2 and 3 above but at 5 and 6 here, so a key gives an index only together with its
// loop.
const std::array<const QString *, 10> StreamKeys{&T::ItemCable,       &T::ItemTerrestrial, &T::ItemSatellite,
                                                 &T::ItemServiceList, &T::ItemPrivateData, &T::ItemGeneric,
                                                 &T::ItemLinkage,     &T::ItemAnnounce,    &T::ItemStuffing,
                                                 &T::ItemLogicalChannel};
// Tabs open at first when a descriptor of no fixed kind is added: linkage in the network loop,
// stuffing in the transport-stream loop. For a stored descriptor showOnlyPage picks the tab
// instead.
constexpr int NetworkDesignedPage = 3;
constexpr int StreamDesignedPage = 8;
// The transport-stream tabs: 180 pixels wide, four to a row.
constexpr int StreamTabWidth = 180;
constexpr int StreamTabsPerRow = 4;

// Compares the texts, not the pointers. The result is the tab index of the key, or -1 when the
// loop has no page for it.
template <std::size_t N>
int IndexOf(const std::array<const QString *, N> &keys, const QString &key)
{
    for (std::size_t i = 0; i < N; ++i)
        if (*keys[i] == key)
            return int(i);
    return -1;
}

// The label is enabled first because palette() resolves colours for the widget's current state.
// setColor without a group sets the active, inactive and disabled groups alike, so the colour
// stays when the window loses focus.
void Highlight(QLabel *label, bool on)
{
    label->setEnabled(true);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, on ? p.color(QPalette::Highlight) : QPalette().color(QPalette::WindowText));
    label->setPalette(p);
}

// Finds the stored descriptor to show: through the node's ref in document mode, in the workspace's
// record in device mode. Null means there is no document, node or record, or that the record holds
// another type. The pointer aims into the document or the workspace and owns nothing.
const psi::TDescriptorSlot *NodeSlot(const ItemEditRequest &request, const ItemWorkspace &work)
{
    if (request.tableMode == TableModeDocument)
        return work.document && request.node ? nit::DocNITDescriptor(*work.document, request.node->ref) : nullptr;
    return work.nodeRecord ? std::get_if<psi::TDescriptorSlot>(&*work.nodeRecord) : nullptr;
}

// Where this is asked, any operation other than OpModify counts as an add.
bool IsModify(const ItemEditRequest &request) { return request.operation == texts::OpModify; }

} // namespace

// Builds the controls of every item kind at once and leaves them switched off; showItem enables
// the part it needs. The widgets belong to their Qt parents, so the raw member pointers need no
// delete.
NITItemPage::NITItemPage(QWidget *parent) : ItemSheetWidget(parent)
{
    setObjectName(QStringLiteral("NITItemPage"));
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("Panel2"));
    m_networkId = NamedEdit(m_header, "NetworkID", 4, KeyFilterKindHex);
    m_tableId = new QComboBox(m_header);
    m_tableId->setObjectName(QStringLiteral("ComboBox1"));
    m_tableId->addItems(T::TableIdItems);
    m_version = NamedEdit(m_header, "Edit1", 2, KeyFilterKindDecimal);
    m_networkIdLabel = NamedLabel(m_header, "Label1", T::NetworkIdLabel);
    m_tableIdLabel = NamedLabel(m_header, "Label32", T::TableIdLabel);
    m_versionLabel = NamedLabel(m_header, "Label35", T::VersionLabel);
    auto *headerLayout = new QGridLayout(m_header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->addWidget(m_networkIdLabel, 0, 0);
    headerLayout->addWidget(m_networkId, 0, 1);
    headerLayout->addWidget(m_tableIdLabel, 0, 2);
    headerLayout->addWidget(m_tableId, 0, 3);
    headerLayout->addWidget(m_versionLabel, 0, 4);
    headerLayout->addWidget(m_version, 0, 5);

    m_networkPages = new QTabWidget(this);
    m_networkPages->setObjectName(QStringLiteral("NetworkPageCtrl"));
    // Made without a parent: addTab below gives each page to the tab widget. The order has to
    // match NetworkKeys.
    m_network = {NewNetworkNamePage(), new NITGridPage(nit::NITGrid::MultilingualName), new NITGenericPage(true),
                 new NITLinkagePage(true)};
    for (std::size_t i = 0; i < m_network.size(); ++i)
        m_networkPages->addTab(m_network[i], T::NetworkPages[qsizetype(i)]);
    // Has to come after the addTab loop, as QTabWidget ignores an index that has no tab yet.
    m_networkPages->setCurrentIndex(NetworkDesignedPage);

    m_tsGroup = new QGroupBox(T::TSGroup, this);
    m_tsGroup->setObjectName(QStringLiteral("TSGroupBox"));
    m_streamId = NamedEdit(m_tsGroup, "stream_id", 4, KeyFilterKindHex);
    m_originalNetworkId = NamedEdit(m_tsGroup, "OriginalNetwork_id", 4, KeyFilterKindHex);
    m_streamIdLabel = NamedLabel(m_tsGroup, "Label3", T::StreamIdLabel);
    m_originalNetworkIdLabel = NamedLabel(m_tsGroup, "Label4", T::OriginalNetworkIdLabel);
    m_streamPages = new QTabWidget(m_tsGroup);
    m_streamPages->setObjectName(QStringLiteral("pagecontrol2"));
    // Order as in StreamKeys: showDescriptor finds a page by its key's place in that list, and
    // shownItemKey goes back from the tab index to the key.
    m_stream = {NewCablePage(),
                NewTerrestrialPage(),
                NewSatellitePage(),
                new NITGridPage(nit::NITGrid::ServiceList),
                NewPrivateDataPage(),
                new NITGenericPage(false),
                new NITLinkagePage(false),
                new NITAnnouncementPage,
                new NITStuffingPage,
                new NITGridPage(nit::NITGrid::LogicalChannel)};
    for (std::size_t i = 0; i < m_stream.size(); ++i)
        m_streamPages->addTab(m_stream[i], T::TSPages[qsizetype(i)]);
    m_streamPages->setCurrentIndex(StreamDesignedPage);
    m_streamTabs = new TabRows(m_streamPages, StreamTabWidth, StreamTabsPerRow, m_tsGroup);
    auto *tsLayout = new QGridLayout(m_tsGroup);
    tsLayout->addWidget(m_streamIdLabel, 0, 0);
    tsLayout->addWidget(m_streamId, 0, 1);
    tsLayout->addWidget(m_originalNetworkIdLabel, 0, 2);
    tsLayout->addWidget(m_originalNetworkId, 0, 3);
    tsLayout->addWidget(m_streamTabs, 1, 0, 1, 4);
    tsLayout->setSpacing(2);
    tsLayout->addWidget(m_streamPages, 2, 0, 1, 4);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_header);
    layout->addWidget(m_networkPages, 1);
    layout->addWidget(m_tsGroup, 2);
    disableAll();
}

NITItemPage::~NITItemPage() = default;

// Defined here because converting to QWidget needs the complete TabRows type, which the header
// only forward-declares.
QWidget *NITItemPage::streamTabs() const { return m_streamTabs; }

// Common starting state for each showItem. The header panel itself is enabled again, since
// showTransportStream turns it off as a whole, while its three inputs are disabled one by one.
// m_streamPages is left out: its group box disables it, and showDescriptor enables it explicitly.
void NITItemPage::disableAll()
{
    m_header->setEnabled(true);
    for (QWidget *w : {static_cast<QWidget *>(m_tsGroup), static_cast<QWidget *>(m_networkPages),
                       static_cast<QWidget *>(m_networkId), static_cast<QWidget *>(m_tableId),
                       static_cast<QWidget *>(m_streamId), static_cast<QWidget *>(m_version),
                       static_cast<QWidget *>(m_originalNetworkId)})
        w->setEnabled(false);
    // These flags follow the enabled state; shownItemKey and setLabelStates read them instead of
    // asking the widgets.
    m_networkOn = m_streamOn = m_streamIdsOn = false;
}

void NITItemPage::showOnlyPage(QTabWidget *pages, int index)
{
    // Made current before the others are hidden, because hiding the current tab would make the tab
    // widget move to another. Tabs are hidden rather than removed, so indexes still match the key
    // lists.
    pages->setCurrentIndex(index);
    for (int i = 0; i < pages->count(); ++i)
        pages->setTabVisible(i, i == index);
    m_streamTabs->sync();
}

// Any kind that is neither a section nor a transport stream is taken for a descriptor. False means
// that the item was not found or its page could not be filled; the labels are then left alone.
bool NITItemPage::showItem(const ItemEditRequest &request, const ItemWorkspace &work)
{
    disableAll();
    bool shown = false;
    if (request.itemKind == T::ItemSection)
        shown = showSection(request, work);
    else if (request.itemKind == T::ItemTransportStream)
        shown = showTransportStream(request, work);
    else
        shown = showDescriptor(request, work);
    if (shown)
        setLabelStates();
    m_streamTabs->sync();
    return shown;
}

// Sets none of the three flags, so shownItemKey stays empty for a section and setLabelStates
// changes nothing. That is why the header labels are highlighted here.
bool NITItemPage::showSection(const ItemEditRequest &request, const ItemWorkspace &work)
{
    m_networkId->setEnabled(true);
    m_tableId->setEnabled(true);
    m_version->setEnabled(true);
    for (QLabel *label : {m_networkIdLabel, m_tableIdLabel, m_versionLabel})
        Highlight(label, true);
    nit::SectionFields f = nit::NewSectionFields();
    if (IsModify(request)) {
        const psi::TNITSection *s = nullptr;
        // The lookup wants a mutable document, hence the cast; the section found is only read.
        if (request.tableMode == TableModeDocument)
            s = work.document && request.node ? nit::DocNITSection(const_cast<psi::TPSIDocument &>(*work.document),
                                                                   request.node->ref)
                                              : nullptr;
        else if (work.nodeRecord)
            s = std::get_if<psi::TNITSection>(&*work.nodeRecord);
        if (!s)
            return false;
        f = nit::DecodeSectionHeader(*s);
    }
    m_networkId->setText(f.networkId);
    // The field holds the combo box item, not the table id itself.
    m_tableId->setCurrentIndex(f.tableIdItem);
    m_version->setText(f.version);
    return true;
}

// Enables the group with its two id edits but not the descriptor pages inside it, and turns the
// header panel off. m_streamIdsOn makes setLabelStates highlight the two id labels.
bool NITItemPage::showTransportStream(const ItemEditRequest &request, const ItemWorkspace &work)
{
    m_tsGroup->setEnabled(true);
    m_streamId->setEnabled(true);
    m_originalNetworkId->setEnabled(true);
    m_streamPages->setEnabled(false);
    m_header->setEnabled(false);
    m_streamIdsOn = true;
    nit::TransportStreamFields f;
    if (IsModify(request)) {
        const psi::TNITTransportStream *e = nullptr;
        if (request.tableMode == TableModeDocument)
            e = work.document && request.node
                ? nit::DocNITTransportStream(const_cast<psi::TPSIDocument &>(*work.document), request.node->ref)
                : nullptr;
        else if (work.nodeRecord)
            e = std::get_if<psi::TNITTransportStream>(&*work.nodeRecord);
        if (!e)
            return false;
        f = nit::DecodeTransportStream(*e);
    } else {
        // The defaults of a new entry depend on what TransportStreamChildren gives for the node;
        // without a node, 0 is used.
        f = nit::NewTransportStreamFields(request.node ? nit::TransportStreamChildren(*request.node) : 0);
    }
    m_streamId->setText(f.transportStreamId);
    m_originalNetworkId->setText(f.originalNetworkId);
    return true;
}

// Serves two cases. The plain descriptor kind opens the whole tab set of its loop so that the user
// can choose; a specific kind shows just its own page, filled from the stored slot.
bool NITItemPage::showDescriptor(const ItemEditRequest &request, const ItemWorkspace &work)
{
    const bool streamLoop = request.loopKey == T::LoopTransportStream;
    // The group box has to be enabled along with the tab widget, because a Qt child stays disabled
    // while its parent is.
    auto enableLoop = [&] {
        if (streamLoop) {
            m_tsGroup->setEnabled(true);
            m_streamPages->setEnabled(true);
            m_streamOn = true;
        } else {
            m_networkPages->setEnabled(true);
            m_networkOn = true;
        }
    };
    if (request.itemKind == T::ItemDescriptor) {
        enableLoop();
        return true;
    }
    const int index = streamLoop ? IndexOf(StreamKeys, request.itemKind) : IndexOf(NetworkKeys, request.itemKind);
    // Key and slot are both checked before anything is enabled, so a failed lookup leaves the
    // sheet switched off.
    const psi::TDescriptorSlot *slot = NodeSlot(request, work);
    if (index < 0 || !slot)
        return false;
    enableLoop();
    showOnlyPage(streamLoop ? m_streamPages : m_networkPages, index);
    return (streamLoop ? m_stream[std::size_t(index)] : m_network[std::size_t(index)])->fill(*slot);
}

// Descriptor items grey all five labels; a transport-stream entry greys the header's three and
// highlights its own two. Relies on the flags, so it has to run after the show method that sets
// them.
void NITItemPage::setLabelStates()
{
    const std::array<QLabel *, 3> header{m_networkIdLabel, m_tableIdLabel, m_versionLabel};
    if (m_networkOn || (m_streamOn && !m_streamIdsOn)) {
        for (QLabel *label : header)
            label->setEnabled(false);
        m_streamIdLabel->setEnabled(false);
        m_originalNetworkIdLabel->setEnabled(false);
    } else if (m_streamIdsOn) {
        for (QLabel *label : header)
            label->setEnabled(false);
        Highlight(m_streamIdLabel, true);
        Highlight(m_originalNetworkIdLabel, true);
    }
}

// Turns the current tab into an item kind, which matters when a descriptor is added and the kind
// is only known from the tab chosen. Stream tab 3, for example, gives the service list key.
// Sections and transport-stream entries give an empty string.
QString NITItemPage::shownItemKey() const
{
    if (m_networkOn)
        return *NetworkKeys[std::size_t(m_networkPages->currentIndex())];
    if (m_streamOn) {
        const int index = m_streamPages->currentIndex();
        return index >= 0 && index < int(StreamKeys.size()) ? *StreamKeys[std::size_t(index)] : T::ItemGeneric;
    }
    return {};
}

// Goes by the kind in the workspace, not the one in the request, which may still be the plain
// descriptor kind.
PageVerdict NITItemPage::encode(const ItemEditRequest &request, ItemWorkspace &work)
{
    if (work.itemKind == T::ItemSection)
        return encodeSection(request, work);
    if (work.itemKind == T::ItemTransportStream)
        return encodeTransportStream(request, work);
    if (work.itemKind == T::ItemDescriptor)
        return EditorMessage::shown(); // no descriptor page to encode: OK does nothing
    return encodeDescriptor(work.itemKind, request, work);
}

// Checks first and writes last, so a refusal leaves the document and the workspace untouched,
// though the edits may have been corrected.
PageVerdict NITItemPage::encodeSection(const ItemEditRequest &request, ItemWorkspace &work)
{
    const bool modify = IsModify(request);
    const nit::SectionCheck check =
        nit::CheckSectionFields({m_networkId->text(), m_tableId->currentIndex(), m_version->text()}, modify);
    // Done before the refusal is returned, so the user finds the reset id in the edit when the
    // sheet stays open.
    if (check.resetNetworkId)
        m_networkId->setText(QStringLiteral("01"));
    if (!check.input)
        return check.refusal;
    const nit::SectionInput &in = *check.input;
    // Not a refusal: the user is told, the edit shows 0 and the encoding goes on.
    if (in.versionReset) {
        QMessageBox::information(this, QString(), T::ErrorDataFormat);
        m_version->setText(QStringLiteral("0"));
    }
    const bool document = request.tableMode == TableModeDocument;
    if (!modify) {
        if (document)
            return work.document ? nit::AddDocumentSection(*work.document, in) : EditorMessage::shown();
        work.newItem = std::make_shared<psi::OwnedRecord>(nit::NewDeviceSection(in));
        return std::nullopt;
    }
    psi::TNITSection *s = nullptr;
    if (document)
        s = work.document && request.node ? nit::DocNITSection(*work.document, request.node->ref) : nullptr;
    else if (work.nodeRecord)
        s = std::get_if<psi::TNITSection>(&*work.nodeRecord);
    if (!s)
        return ErrorInDispRefusal();
    // Copied before the edit because the renumbering below needs the old header as well as the new
    // one.
    const psi::TNITSection before = *s;
    // The pointer leads into the document or into the workspace's record, so this call changes
    // that object itself.
    nit::ModifySectionHeader(*s, in);
    if (document)
        psi::NumberDocTablesAfterHeaderEdit(*work.document, before, *s);
    else // the tree edit writes it into the node and carries it to the rest of the table
        work.newItem = std::make_shared<psi::OwnedRecord>(*s);
    return std::nullopt;
}

// Adding in document mode appends to the section's entries, adding in device mode leaves a new
// record in the workspace, and modifying overwrites the two ids in place.
PageVerdict NITItemPage::encodeTransportStream(const ItemEditRequest &request, ItemWorkspace &work)
{
    PageVerdict refusal;
    // The refusal is filled in by the check when it returns no ids.
    const auto ids = nit::CheckTransportStreamFields({m_streamId->text(), m_originalNetworkId->text()}, &refusal);
    if (!ids)
        return refusal;
    const auto [tsid, onid] = *ids;
    const bool document = request.tableMode == TableModeDocument;
    if (!IsModify(request)) {
        if (!document) {
            psi::TNITTransportStream e;
            psi::InitLoopEntry(e, tsid, onid);
            work.newItem = std::make_shared<psi::OwnedRecord>(e);
            return std::nullopt;
        }
        psi::TNITSection *s = work.document && request.node ? nit::DocNITSection(*work.document, request.node->ref)
                                                            : nullptr;
        if (!s)
            return ErrorInDispRefusal();
        // A refusal has shown its own message; the dialog closes all the same.
        int set = request.node->ref.section;
        // One past the last entry: with three entries, 0 to 2, this is 3. The call below takes the
        // original network id before the transport stream id, the reverse of InitLoopEntry above.
        int entry = int(s->transportStreams.size());
        (void)psi::AddNITTransportStream(*work.document, psi::TemplateOf(*s), set, onid, tsid, entry);
        return std::nullopt;
    }
    psi::TNITTransportStream *e = nullptr;
    if (document)
        e = work.document && request.node ? nit::DocNITTransportStream(*work.document, request.node->ref) : nullptr;
    else if (work.nodeRecord)
        e = std::get_if<psi::TNITTransportStream>(&*work.nodeRecord);
    if (!e)
        return ErrorInDispRefusal();
    // Only the ids change; the other members of the entry, its descriptors included, are left
    // alone.
    e->transportStreamId.set(tsid);
    e->originalNetworkId.set(onid);
    // Tells device mode that the record was edited in place. No newItem is made, and EditNITItem
    // hands back nodeRecord.
    work.nodeRecordChanged = !document;
    return std::nullopt;
}

// Takes the page from the current tab and the loop from the workspace. The slot is filled
// completely before anything is stored, so a page's refusal changes nothing.
PageVerdict NITItemPage::encodeDescriptor(const QString &key, const ItemEditRequest &request, ItemWorkspace &work)
{
    const bool streamLoop = work.loopKey == T::LoopTransportStream;
    const int index = streamLoop ? m_streamPages->currentIndex() : m_networkPages->currentIndex();
    NITDescriptorPage *page = nullptr;
    if (streamLoop && index >= 0 && index < int(m_stream.size()))
        page = m_stream[std::size_t(index)];
    else if (!streamLoop && index >= 0 && index < int(m_network.size()))
        page = m_network[std::size_t(index)];
    // The key has to belong to the same loop as the page: a service list key in the network loop
    // gives -1 and is refused.
    if (!page || (streamLoop ? IndexOf(StreamKeys, key) : IndexOf(NetworkKeys, key)) < 0)
        return EditorMessage::shown();
    psi::TDescriptorSlot slot;
    if (PageVerdict refused = page->encode(slot))
        return refused;
    if (request.tableMode == TableModeDocument) {
        if (!work.document || !request.node)
            return ErrorInDispRefusal();
        // Serves both adding and modifying, as the operation is passed along.
        if (!psi::AddDescriptorsToDocument(request.operation, work.loopKey, *work.document, request.nodeState(), slot,
                                           request.node->ref))
            return EditorMessage::shown();
        return std::nullopt;
    }
    work.newItem = std::make_shared<psi::OwnedRecord>(slot);
    return std::nullopt;
}

// Needs a node, since the loop key and the tree level are derived from it. Returns false when the
// sheet cannot be built or the editor ends with anything but ResultYes.
bool EditNITItem(const QString &operation, const QString &deviceKind, const QString &itemKind, psi::PsiTreeNode *node,
                 psi::PsiTree *tree, const ItemTable &table, const void *deviceParams, quint8 channelMask,
                 quint8 tableMode, QWidget *parent)
{
    if (!node)
        return false;
    ItemEditRequest request =
        NewItemEditRequest(operation, deviceKind, itemKind, T::TableNIT, node, table, channelMask, tableMode);
    // Has to be set before the editor runs, because showDescriptor chooses between the network and
    // stream pages by it.
    request.loopKey = nit::NITLoopKey(itemKind, *node);
    request.deviceParams = deviceParams;

    std::unique_ptr<NITItemPage> page;
    try {
        page = std::make_unique<NITItemPage>();
    } catch (const std::exception &) {
        PSIShowMainMessage(QString(), texts::ErrorInDisp, 1, 2, 2, 0);
        return false;
    }
    ItemWorkspace result;
    if (RunItemEditor(request, std::move(page), &result, parent) != ResultYes)
        return false;

    return FinishItemEdit<psi::NITArray>(request, tree, T::TableNIT, [&]() -> std::optional<TreeItemChange> {
        // Modified sections and transport streams were edited inside nodeRecord, so that record
        // goes back. Everything else, a modified descriptor included, comes back as a new item.
        const bool inPlace = operation == texts::OpModify
            && (itemKind == T::ItemSection || itemKind == T::ItemTransportStream);
        return TreeItemChange{inPlace ? result.nodeRecord : NewItemOf(result),
                              nit::NITTreeLevel(operation, itemKind, request.loopKey, *node)};
    });
}

} // namespace psieditor
