/*
 * Loads one SDT section header, service entry or descriptor into a form and, on OK, writes it back
 * to where it came from. EditSDTItem builds the request and runs the editor; showItem finds the
 * record through the node's reference and enables just the fields that item kind uses; encode
 * reads the fields and stores the result. In modes 0 and 2 the document or the SDT-other set is
 * changed in place, while mode 1 leaves a finished record in the workspace's newItem, which
 * EditSDTItem then turns into a tree change. showItem has to run before encode, because it saves
 * the fallback texts and the kept running status that encode may need.
 */
#include "psieditor/sdtitemeditor.h"
#include "core/windows/typinglimit.h"

#include "core/messages/mainmessages.h"
#include "psi/byteutils.h"
#include "psi/editordefaults.h"
#include "psi/psidocument.h"
#include "psi/psidocumentadd.h"
#include "psi/psidocumentdisplay.h"
#include "psi/psitreeedit.h"
#include "psi/sdtotheradd.h"
#include "psi/sdtotherset.h"
#include "psieditor/editorutils.h"
#include "psieditor/mosaicdialog.h"
#include "psieditor/pagecontrols.h"
#include "psieditor/sdtdescriptorcodecs.h"
#include "psieditor/sdtdescriptorpages.h"
#include "psieditor/sdttexts.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace psieditor {

namespace t = sdttexts;

namespace {

// The descriptor tabs: 179 pixels wide, four to a row.
constexpr int DescriptorTabWidth = 179;
constexpr int DescriptorTabsPerRow = 4;


// Modes 0 and 2 work directly on a larger structure. The device array mode matches neither test,
// so the lookups by section number give null for it and NodeItem serves it from the workspace
// copy.
bool IsDocumentMode(quint8 mode) { return mode == TableModeDocument; }
bool IsSetMode(quint8 mode) { return mode == TableModeSDTOther; }

// Bounds-checked access that turns a bad index into null. For a list of 3 items, indexes 0 to 2
// give a pointer, while -1 and 3 give null, so a node reference that points nowhere needs no check
// of its own. The pointer is into the container and lasts only until that container reallocates.
template <typename T>
T *At(auto &items, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < items.size() ? &items[static_cast<std::size_t>(index)]
                                                                        : nullptr;
}

// The SDT section a node of the document or the SDT-other set refers to.
psi::TSDTSection *SectionIn(ItemWorkspace &work, quint8 mode, int section)
{
    // The limit is the array's fixed size, not the document's setCount, so a non-null result means
    // that the slot exists, not that a section is stored in it.
    if (IsDocumentMode(mode) && work.document && section >= 0 && section < psi::TPSIDocument::MaxSets)
        return &work.document->sets[static_cast<std::size_t>(section)].sdt;
    if (IsSetMode(mode) && work.sdtSet && section >= 0 && section < psi::TSDTOtherSet::MaxSections)
        return &work.sdtSet->sections[static_cast<std::size_t>(section)];
    // Reached in the device array mode, when the document or set is absent, and for a section
    // number outside the array.
    return nullptr;
}

// Walks one level below SectionIn: the section first, then its service by entry number. A null
// from either step is passed on, so callers test just the final pointer.
psi::TSDTService *ServiceIn(ItemWorkspace &work, quint8 mode, const psi::DataRef &ref)
{
    psi::TSDTSection *s = SectionIn(work, mode, ref.section);
    return s ? At<psi::TSDTService>(s->services, ref.entry) : nullptr;
}

// Third level of the same walk, down to the descriptor number inside the service's own loop.
psi::TDescriptorSlot *DescriptorIn(ItemWorkspace &work, quint8 mode, const psi::DataRef &ref)
{
    psi::TSDTService *service = ServiceIn(work, mode, ref);
    return service ? At<psi::TDescriptorSlot>(service->descriptors, ref.descriptor) : nullptr;
}

// The record of the edited node: the copy in the workspace (mode 1) or the
// document's or set's own record (modes 0 and 2).
template <typename T>
T *NodeItem(const ItemEditRequest &request, ItemWorkspace &work)
{
    // get_if gives null when the copied record is of another type than the caller asks for, so a
    // node of the wrong kind is treated like a missing record.
    if (request.tableMode == TableModeDeviceArray)
        return work.nodeRecord ? std::get_if<T>(&*work.nodeRecord) : nullptr;
    if (!request.node)
        return nullptr;
    const psi::DataRef &ref = request.node->ref;
    // Chosen at compile time from T. A section needs one number of the reference, a service two
    // and a descriptor all three; a type other than the first two falls into the descriptor
    // branch.
    if constexpr (std::is_same_v<T, psi::TSDTSection>)
        return SectionIn(work, request.tableMode, ref.section);
    else if constexpr (std::is_same_v<T, psi::TSDTService>)
        return ServiceIn(work, request.tableMode, ref);
    else
        return DescriptorIn(work, request.tableMode, ref);
}

// Editable fields' labels take the menu-highlight colour.
void Highlight(QWidget *label, bool on)
{
    // Off is done by dropping the label's own palette, which makes it inherit its colours again
    // instead of needing a saved copy.
    if (!on) {
        label->setPalette(QPalette());
        return;
    }
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, pal.color(QPalette::Highlight));
    label->setPalette(pal);
}

} // namespace

// Builds every control once, with the header fields and the descriptor pages disabled. The setup
// methods called by showItem decide later what the user may touch, so a control enabled for one
// item kind has to be handled there.
SdtEditorPage::SdtEditorPage(QWidget *parent) : ItemSheetWidget(parent)
{
    setObjectName(QStringLiteral("SDTEditPage"));
    // Header panel.
    auto *header = new QGroupBox(this);
    header->setObjectName(QStringLiteral("Panel11"));
    m_tableId = new QComboBox(header);
    m_tableId->setObjectName(QStringLiteral("ComboBox6"));
    m_tableId->addItems(t::TableIdItems);
    m_tableId->setEnabled(false);
    auto edit = [](QWidget *parent, const char *name, int maxLength, const QString &text) {
        auto *e = new QLineEdit(text, parent);
        e->setObjectName(QLatin1String(name));
        LimitTyping(e, maxLength);
        return e;
    };
    m_tsId = edit(header, "Edit2", 4, QStringLiteral("0"));
    m_onId = edit(header, "Edit3", 4, QStringLiteral("0"));
    m_version = edit(header, "Edit24", 2, QString());
    // Leaving one of these three fields reaches editLeft through the filter. The service id is not
    // watched and is checked only on OK.
    for (QLineEdit *e : {m_tsId, m_onId, m_version}) {
        e->setEnabled(false);
        e->installEventFilter(this);
    }
    // The transport stream id takes hex digits only, like the network id
    // beside it: without a filter a typed letter became 0xFFFF on OK.
    EditKeyFilter::install(m_tsId, KeyFilterKindHex);
    EditKeyFilter::install(m_onId, KeyFilterKindHex);
    EditKeyFilter::install(m_version, KeyFilterKindDecimal);
    const QString labelTexts[9] = {t::Label50, t::Label51, t::Label52, t::Label53, t::Label54,
                                   t::Label55, t::Label56, t::Label57, t::Label58};
    // Labels 0 to 3 belong to the header panel and 4 to 8 to the service panel; the setup methods
    // rely on this split. The object name is 50 plus the index, so index 8 is Label58. Adding a
    // label to a form layout moves it from the page into that panel.
    for (int i = 0; i < 9; ++i) {
        m_labels[static_cast<std::size_t>(i)] = new QLabel(labelTexts[i], this);
        m_labels[static_cast<std::size_t>(i)]->setObjectName(QStringLiteral("Label%1").arg(50 + i));
    }
    m_versionHint = new QLabel(t::StaticText9, header);
    m_versionHint->setObjectName(QStringLiteral("StaticText9"));
    auto *headerForm = new QFormLayout(header);
    headerForm->addRow(m_labels[0], m_tableId);
    headerForm->addRow(m_labels[1], m_tsId);
    headerForm->addRow(m_labels[2], m_onId);
    auto *versionRow = new QHBoxLayout;
    versionRow->addWidget(m_version);
    versionRow->addWidget(m_versionHint);
    headerForm->addRow(m_labels[3], versionRow);

    // Service panel.
    auto *service = new QGroupBox(this);
    service->setObjectName(QStringLiteral("Panel1"));
    auto list = [](QWidget *parent, const char *name, const QStringList &items, int item) {
        auto *c = new QComboBox(parent);
        c->setObjectName(QLatin1String(name));
        c->addItems(items);
        c->setCurrentIndex(item);
        return c;
    };
    // Both EIT flags start at 1, and setupService depends on it: for a stored service it touches
    // the schedule list only to set it to 0.
    m_eitSchedule = list(service, "ComboBox2", t::FlagItems, 1);
    m_eitPresent = list(service, "ComboBox7", t::FlagItems, 1);
    m_freeCA = list(service, "ComboBox9", t::FlagItems, 0);
    m_running = list(service, "ComboBox8", t::RunningStatusItems, 0);
    m_serviceId = edit(service, "Edit4", 4, QStringLiteral("0"));
    // As the ids of the header: hex digits only (a letter became 0xFFFF).
    EditKeyFilter::install(m_serviceId, KeyFilterKindHex);
    auto *serviceForm = new QFormLayout(service);
    serviceForm->addRow(m_labels[4], m_eitSchedule);
    serviceForm->addRow(m_labels[5], m_eitPresent);
    serviceForm->addRow(m_labels[6], m_freeCA);
    serviceForm->addRow(m_labels[7], m_running);
    serviceForm->addRow(m_labels[8], m_serviceId);

    // Descriptor pages.
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    // The order must match PageKeys and PageCaptions, since the position is the only link between
    // an item key, its tab and its page. Positions 0 and 4 are also used directly by
    // setupDescriptorAdd and setLabelStates. The pages are created without a parent and pass to
    // the tab widget with addTab.
    m_descriptorPages = {new SdtServicePage,
                         new SdtGenericPage,
                         new SdtGridPage(SdtGrid::Multilingual),
                         new SdtMosaicPage,
                         new SdtLinkagePage,
                         new SdtGridPage(SdtGrid::NVOD),
                         new SdtGridPage(SdtGrid::CAID),
                         new SdtTelephonePage,
                         new SdtDataBroadcastPage,
                         new SdtPrivateDataPage};
    for (int i = 0; i < static_cast<int>(m_descriptorPages.size()); ++i)
        m_pages->addTab(m_descriptorPages[static_cast<std::size_t>(i)], t::PageCaptions[i]);
    m_pages->setEnabled(false);
    // Connected after the tabs are added, so the change signal sent for the first tab does not
    // reach pageChanged during construction. showItem makes the first call itself.
    connect(m_pages, &QTabWidget::currentChanged, this, &SdtEditorPage::pageChanged);
    m_tabRows = new TabRows(m_pages, DescriptorTabWidth, DescriptorTabsPerRow, this);

    auto *panels = new QHBoxLayout;
    panels->addWidget(header);
    panels->addWidget(service);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(panels);
    layout->addWidget(m_tabRows);
    layout->addWidget(m_pages, 1);
}

// The widgets are held as plain pointers and deleted by Qt as children of this page, so there is
// nothing to release here.
SdtEditorPage::~SdtEditorPage() = default;

// Accepts the -1 that a tab widget reports when it has no current tab, and gives null for it as
// for an index past the last page.
SdtDescriptorPage *SdtEditorPage::descriptorPage(int index) const
{
    return index >= 0 && index < static_cast<int>(m_descriptorPages.size())
        ? m_descriptorPages[static_cast<std::size_t>(index)]
        : nullptr;
}

// Translates the visible tab into an item key, the reverse of the indexOf lookup in showItem and
// encode. With no tab current the key is empty.
QString SdtEditorPage::shownItemKey() const
{
    const int page = m_pages->currentIndex();
    return page >= 0 && page < t::PageKeys.size() ? t::PageKeys[page] : QString();
}

// Moves the highlight colour from the tab shown before to the new one and tells the new page that
// it is visible. It may run twice for the same index, which leaves the same colours.
void SdtEditorPage::pageChanged(int index)
{
    // An invalid colour gives the tab its default text colour back. m_shownPage is -1 until the
    // first call, when there is no earlier tab to reset.
    if (m_shownPage >= 0)
        m_pages->tabBar()->setTabTextColor(m_shownPage, QColor());
    m_shownPage = index;
    m_pages->tabBar()->setTabTextColor(index, palette().color(QPalette::Highlight));
    if (SdtDescriptorPage *page = descriptorPage(index))
        page->pageShown();
}

// Prepares the form for one item. False comes only from a descriptor that could not be found or
// filled in; a kind that matches no branch still shows the form, with its fields left as
// constructed.
bool SdtEditorPage::showItem(const ItemEditRequest &request, const ItemWorkspace &constWork)
{
    // The pages read the node's record; nothing here writes the workspace.
    ItemWorkspace &work = const_cast<ItemWorkspace &>(constWork);
    m_itemKind = request.itemKind;
    // Set before the setup methods run, because setupDescriptorModify may switch it off again.
    m_okEnabled = true;
    const int page = t::PageKeys.indexOf(request.itemKind);
    if (request.itemKind == t::KeySection)
        setupSection(request, work);
    else if (request.itemKind == t::KeyServiceID)
        setupService(request, work);
    else if (request.itemKind == t::KeyDescriptor)
        setupDescriptorAdd();
    else if (page >= 0 && !setupDescriptorModify(request, work, page))
        return false;
    // Both calls must follow the setup: the first saves the ids just loaded as fallback texts, and
    // the second reads whether the setup left the descriptor pages enabled.
    keepHexFields();
    setLabelStates();
    // Only an added descriptor lets the user move between pages.
    const bool free = request.itemKind == t::KeyDescriptor;
    // The setup has already selected the page of the edited descriptor, so the current tab is the
    // one to leave usable. Locking the others keeps a descriptor from being turned into another
    // type on Modify.
    for (int i = 0; i < m_pages->count(); ++i)
        m_pages->setTabEnabled(i, free || i == m_pages->currentIndex());
    // Called by hand because selecting a page that is already current sends no signal, as with
    // page 0 on a new form.
    pageChanged(m_pages->currentIndex());
    m_tabRows->sync();
    return true;
}

// Opens the header panel for a section and closes the service panel and the descriptor pages. The
// table_id list is enabled only when adding; on Modify it stays disabled as the constructor left
// it.
void SdtEditorPage::setupSection(const ItemEditRequest &request, const ItemWorkspace &constWork)
{
    for (QWidget *w : {static_cast<QWidget *>(m_serviceId), static_cast<QWidget *>(m_eitSchedule),
                       static_cast<QWidget *>(m_eitPresent), static_cast<QWidget *>(m_running),
                       static_cast<QWidget *>(m_freeCA), static_cast<QWidget *>(m_pages)})
        w->setEnabled(false);
    m_version->setEnabled(true);
    m_labels[3]->setEnabled(true);
    for (int i = 0; i < 4; ++i)
        Highlight(m_labels[static_cast<std::size_t>(i)], true);
    Highlight(m_versionHint, true);
    for (int i = 4; i < 9; ++i)
        m_labels[static_cast<std::size_t>(i)]->setEnabled(false);

    if (request.operation == QLatin1String("Modify")) {
        ItemWorkspace &work = const_cast<ItemWorkspace &>(constWork);
        if (const psi::TSDTSection *s = NodeItem<psi::TSDTSection>(request, work)) {
            m_tsId->setText(psi::HexText((s->header.idField()) & 0xFFFF, 4));
            m_onId->setText(psi::HexText((s->originalNetworkId.value()) & 0xFFFF, 4));
            // The version number is in bits 1 to 5 of the byte. For 0xC3 the shift gives 0x61 and
            // the mask leaves 1; the lowest bit and the top two are dropped.
            m_version->setText(QString::number((s->header.versionByte() >> 1) & 0x1F));
            // The list has two rows, so an id other than 0x42 is shown as 46. encodeSection does
            // not write this choice back on Modify.
            m_tableId->setCurrentIndex(s->header.tableId() == 0x42 ? 0 : 1);
        }
        m_tsId->setEnabled(true);
        m_onId->setEnabled(true);
    } else {
        m_tableId->setEnabled(true);
        m_tsId->setEnabled(true);
        m_onId->setEnabled(true);
        // A new section starts as table 46 with both ids 1 and version 0. Here the user can still
        // pick the other table.
        m_tableId->setCurrentIndex(1);
        m_tsId->setText(QStringLiteral("1"));
        m_onId->setText(QStringLiteral("1"));
        m_version->setText(QStringLiteral("0"));
    }
}

// Opens the service panel and closes the header labels and the descriptor pages. A new service
// keeps the constructor's defaults except for the running status.
void SdtEditorPage::setupService(const ItemEditRequest &request, const ItemWorkspace &constWork)
{
    for (QComboBox *c : {m_eitSchedule, m_eitPresent, m_running, m_freeCA})
        c->setEnabled(true);
    for (int i = 4; i < 9; ++i)
        Highlight(m_labels[static_cast<std::size_t>(i)], true);
    for (int i = 0; i < 4; ++i)
        m_labels[static_cast<std::size_t>(i)]->setEnabled(false);
    m_versionHint->setEnabled(false);
    m_pages->setEnabled(false);
    const bool modify = request.operation == QLatin1String("Modify");
    const bool qam = request.deviceKind == t::DeviceQAM || request.deviceKind == t::DeviceQPSK;
    // The service id can be typed for a new service, but for a stored one only when the device is
    // QAM or QPSK.
    m_serviceId->setEnabled(!modify || qam);
    if (!modify) {
        // Row 4 is "Running"; the row number is also the running_status value that gets written.
        m_running->setCurrentIndex(4);
        return;
    }
    ItemWorkspace &work = const_cast<ItemWorkspace &>(constWork);
    if (const psi::TSDTService *s = NodeItem<psi::TSDTService>(request, work)) {
        m_serviceId->setText(psi::HexText((s->serviceId.value()) & 0xFFFF, 4));
        // Bit 1 is the schedule flag and bit 0 present/following. With eitFlags 0x01 the schedule
        // list goes to 0 and the other shows 1.
        if ((s->eitFlags & 0x02) == 0)
            m_eitSchedule->setCurrentIndex(0);
        m_eitPresent->setCurrentIndex(s->eitFlags & 0x01);
        // The byte holds running_status in its top three bits and free_CA_mode in bit 4. For 0x90
        // that gives status 4 and free CA 1; for 0xE0 the status is 7, which has no row, so the
        // list shows no selection and m_keptRunning holds the 7.
        const uint8_t b3 = s->statusAndLength.b[0];
        m_keptRunning = (b3 >> 5) & 7;
        m_running->setCurrentIndex(m_keptRunning < m_running->count() ? m_keptRunning : -1);
        m_freeCA->setCurrentIndex((b3 >> 4) & 1);
    }
}

// Prepares for a descriptor whose type is still open: the header and service controls are reset
// and locked, and the whole page control is opened so that the user can choose a tab.
void SdtEditorPage::setupDescriptorAdd()
{
    for (QComboBox *c : {m_tableId, m_eitSchedule, m_eitPresent, m_running, m_freeCA}) {
        c->setCurrentIndex(0);
        c->setEnabled(false);
    }
    m_serviceId->setEnabled(false);
    m_pages->setEnabled(true);
    // The cast is unchecked and correct only while the linkage page is at position 4 of
    // m_descriptorPages.
    static_cast<SdtLinkagePage *>(descriptorPage(4))->prepareAdd();
    for (QWidget *w : descriptorPage(0)->headerControls())
        w->setEnabled(true);
}

// Selects the page that belongs to the item key and fills it from the stored descriptor. A false
// result makes showItem fail as well.
bool SdtEditorPage::setupDescriptorModify(const ItemEditRequest &request, const ItemWorkspace &constWork, int page)
{
    m_tableId->setCurrentIndex(0);
    for (QWidget *w : {static_cast<QWidget *>(m_tableId), static_cast<QWidget *>(m_serviceId),
                       static_cast<QWidget *>(m_eitSchedule), static_cast<QWidget *>(m_eitPresent),
                       static_cast<QWidget *>(m_running), static_cast<QWidget *>(m_freeCA)})
        w->setEnabled(false);
    m_pages->setEnabled(true);
    // When this changes the tab, pageChanged and the page's pageShown run before fill, so they run
    // on a page without its data. showItem calls them again after filling.
    m_pages->setCurrentIndex(page);
    ItemWorkspace &work = const_cast<ItemWorkspace &>(constWork);
    const psi::TDescriptorSlot *d = NodeItem<psi::TDescriptorSlot>(request, work);
    if (!d) {
        PSIShowMainMessage(QString(), t::ErrorInDisp, TextAsWritten, ButtonsOk, DialogWarning);
        return false;
    }
    if (!descriptorPage(page)->fill(*d))
        return false;
    // A service descriptor can be opened on other devices too, but OK is enabled only for QAM and
    // QPSK.
    if (request.itemKind == t::KeyService)
        m_okEnabled = request.deviceKind == t::DeviceQAM || request.deviceKind == t::DeviceQPSK;
    return true;
}

// Uses the enabled state of the page control to tell a descriptor from a section or service. For a
// descriptor all header and service labels are greyed; otherwise the header controls of the
// service descriptor page are.
void SdtEditorPage::setLabelStates()
{
    if (m_pages->isEnabled()) {
        for (QLabel *l : m_labels)
            l->setEnabled(false);
        m_versionHint->setEnabled(false);
        return;
    }
    for (QWidget *w : descriptorPage(0)->headerControls())
        w->setEnabled(false);
}

bool SdtEditorPage::eventFilter(QObject *watched, QEvent *event)
{
    // Only acts on the loss of focus and then passes the event on, so the field still finishes its
    // own focus handling.
    if (event->type() == QEvent::FocusOut)
        if (auto *e = qobject_cast<QLineEdit *>(watched); e && (e == m_tsId || e == m_onId || e == m_version))
            editLeft(e);
    return QWidget::eventFilter(watched, event);
}

// Checks a header field as the user leaves it. An empty version silently becomes 0, while text
// that is no number, or a number such as 32, is reported and replaced by 1. encodeSection checks
// again, since OK need not come after a loss of focus.
void SdtEditorPage::editLeft(QLineEdit *edit)
{
    if (edit == m_version) {
        const QString text = edit->text().trimmed();
        if (text.isEmpty()) {
            edit->setText(QStringLiteral("0"));
            return;
        }
        bool isNumber = false;
        const int v = sdt::ParseVersionText(text, &isNumber);
        if (!isNumber) {
            QMessageBox::information(window(), QString(), t::ErrorDataFormat);
            edit->setText(QStringLiteral("1"));
        } else if (v < 0 || v > 31) {
            QMessageBox::information(window(), QString(), t::VersionExceedValueRange);
            edit->setText(QStringLiteral("1"));
        }
        return;
    }
    // Text that is not hexadecimal is reported and the field takes back the
    // value it held, so OK never writes the 0xFFFF of the refused text.
    (void)readHexField(edit);
}

// Takes the current texts as the ones to fall back on. Called after the setup, so each field
// returns to the loaded value and not to the constructor's "0".
void SdtEditorPage::keepHexFields()
{
    for (QLineEdit *e : {m_tsId, m_onId, m_serviceId})
        m_keptHex[e] = e->text();
}

std::optional<uint16_t> SdtEditorPage::readHexField(QLineEdit *edit)
{
    // 0 and FFFF are both accepted as ids. The value is held in 64 bits so that a result outside
    // 16 bits is noticed before the narrowing cast below.
    const qint64 v = HexStrToInt64(edit->text().trimmed());
    if (v < 0 || v > 0xFFFF) {
        edit->setText(m_keptHex.value(edit));
        return std::nullopt;
    }
    // An accepted text becomes the new fallback, so a later refusal returns to the last good entry
    // and not to the value first loaded.
    m_keptHex[edit] = edit->text();
    return static_cast<uint16_t>(v);
}

// An empty verdict means no objection. The checks are made in encode, next to the reads they
// belong to.
PageVerdict SdtEditorPage::validate(const ItemEditRequest &, const ItemWorkspace &) { return std::nullopt; }

// Turns the form into a stored record. An empty verdict lets the form close and a filled one
// refuses OK. The branch follows work.itemKind, not the request, because a request to add a
// descriptor does not say which type was picked.
PageVerdict SdtEditorPage::encode(const ItemEditRequest &request, ItemWorkspace &work)
{
    if (request.itemKind == t::KeyDescriptor)
        work.loopKey = t::KeyServiceID;
    if (work.itemKind == t::KeySection)
        return encodeSection(request, work);
    if (work.itemKind == t::KeyServiceID)
        return encodeService(request, work);
    const int page = t::PageKeys.indexOf(work.itemKind);
    if (page < 0)
        return std::nullopt; // an item this sheet does not edit: closes, nothing changes
    // The page fills a local slot, so a refusal here leaves the stored descriptors as they were.
    psi::TDescriptorSlot d;
    if (const PageVerdict refused = descriptorPage(page)->encode(d))
        return refused;
    return handBackDescriptor(request, work, d);
}

// Writes the header fields of a changed or new section. Both ids and the version are read before
// anything is stored, so a refusal over one of them changes nothing.
PageVerdict SdtEditorPage::encodeSection(const ItemEditRequest &request, ItemWorkspace &work)
{
    const uint8_t tableId = m_tableId->currentIndex() == 0 ? 0x42 : 0x46;
    const std::optional<uint16_t> readTsId = readHexField(m_tsId);
    if (!readTsId)
        return EditorMessage::shown();
    const std::optional<uint16_t> readOnId = readHexField(m_onId);
    if (!readOnId)
        return EditorMessage::shown();
    const uint16_t tsId = *readTsId;
    const uint16_t onId = *readOnId;
    bool isNumber = false;
    int version = sdt::ParseVersionText(m_version->text(), &isNumber);
    // Only a changed section's version is held to 0-31; a new section's is
    // written masked with 31.
    const bool modify = request.operation == QLatin1String("Modify");
    // On Modify a version of 40 is refused and the field set to 1. For a new section the same 40
    // is written as 8, which is 40 & 31.
    if (modify && isNumber && (version < 0 || version > 31)) {
        m_version->setText(QStringLiteral("1"));
        return EditorMessage::local(t::ExceedValueRange031);
    }
    // Text that is no number does not stop OK: the user is told, and the section is written with
    // version 1.
    if (!isNumber) {
        QMessageBox::information(window(), QString(), t::ErrorDataFormatBang);
        m_version->setText(QStringLiteral("1"));
        version = 1;
    }
    const uint8_t versionByte = sdt::SdtVersionByte(version);

    if (modify) {
        psi::TSDTSection *s = NodeItem<psi::TSDTSection>(request, work);
        if (!s)
            return ErrorInDispRefusal();
        // The table_id list is fixed on Modify: byte 0 keeps the stored id.
        const psi::TSDTSection before = *s;
        // The old section is copied before this call overwrites it, because the numbering calls
        // below take both the old and the new header.
        sdt::WriteSectionFields(*s, tsId, version, onId);
        if (IsDocumentMode(request.tableMode) && work.document)
            psi::NumberDocTablesAfterHeaderEdit(*work.document, before, *s);
        else if (IsSetMode(request.tableMode) && work.sdtSet)
            psi::NumberSDTOtherTablesAfterHeaderEdit(*work.sdtSet, before, *s);
        // In this mode the edit went into the workspace copy, so the result has to be passed on as
        // newItem. In the other modes the stored section itself has just been changed.
        if (request.tableMode == TableModeDeviceArray)
            work.newItem = std::make_shared<psi::OwnedRecord>(*s);
        return std::nullopt;
    }
    if (request.tableMode == TableModeDeviceArray) {
        psi::TSDTSection s;
        psi::InitSectionHeader(s, tsId, versionByte, onId, tableId);
        work.newItem = std::make_shared<psi::OwnedRecord>(std::move(s));
        return std::nullopt;
    }
    if (IsDocumentMode(request.tableMode) && work.document) {
        psi::TPSIDocument &doc = *work.document;
        doc.setCount = std::max(doc.setCount, 1);
        // A section length of 0 marks a free slot, and the first one is taken even if used slots
        // follow it. With sets 0 and 2 in use and setCount 3, the new section goes into set 1 and
        // setCount stays 3, as max(3, 2).
        for (int s = 0; s < psi::TPSIDocument::MaxSets; ++s) {
            psi::TSDTSection &sdt = doc.sets[static_cast<std::size_t>(s)].sdt;
            if (sdt.header.sectionLength() != 0)
                continue;
            sdt::WriteNewSectionHeader(sdt, tableId, tsId, versionByte, onId);
            doc.setCount = std::max(doc.setCount, s + 1);
            psi::NumberDocTableWhole(doc, sdt);
            return std::nullopt;
        }
        return EditorMessage::local(t::SectionExceedMaxItemLimit + QString::number(psi::TPSIDocument::MaxSets)
                                    + QLatin1Char('\n') + t::CanNotAddData);
    }
    if (IsSetMode(request.tableMode) && work.sdtSet) {
        psi::TSDTOtherSet &set = *work.sdtSet;
        // Unlike the document, the set is filled without looking for gaps: the new section goes
        // right behind the last one, and a negative count is treated as empty.
        const int s = std::max(set.sectionCount, 0);
        if (s >= psi::TSDTOtherSet::MaxSections)
            return EditorMessage::local(t::SectionExceedMaxItemLimit
                                        + QString::number(psi::TSDTOtherSet::MaxSections) + QLatin1Char('\n')
                                        + t::CanNotAddData);
        psi::TSDTSection &added = set.sections[static_cast<std::size_t>(s)];
        sdt::WriteNewSectionHeader(added, tableId, tsId, versionByte, onId);
        // The count is raised before the numbering call, so the set already includes the new
        // section when it is numbered.
        set.sectionCount = s + 1;
        psi::NumberSDTOtherTableWhole(set, added);
        return std::nullopt;
    }
    return std::nullopt;
}

// Writes a changed service entry or adds a new one. A changed entry keeps its place; a new one
// goes to the section named by the node's reference, or into newItem in mode 1.
PageVerdict SdtEditorPage::encodeService(const ItemEditRequest &request, ItemWorkspace &work)
{
    const std::optional<uint16_t> readServiceId = readHexField(m_serviceId);
    if (!readServiceId)
        return EditorMessage::shown();
    const uint16_t serviceId = *readServiceId;
    // The list rows are used directly as field values. A row of -1 means that the stored status
    // had no row, so a kept 6 or 7 is written again until the user picks another.
    const uint16_t flags = sdt::ServiceFlags(m_eitSchedule->currentIndex(), m_eitPresent->currentIndex(),
                                             m_running->currentIndex() < 0 ? m_keptRunning : m_running->currentIndex(),
                                             m_freeCA->currentIndex());
    if (request.operation == QLatin1String("Modify")) {
        psi::TSDTService *s = NodeItem<psi::TSDTService>(request, work);
        if (!s)
            return ErrorInDispRefusal();
        sdt::WriteServiceEntry(*s, serviceId, flags);
        if (request.tableMode == TableModeDeviceArray)
            work.newItem = std::make_shared<psi::OwnedRecord>(*s);
        return std::nullopt;
    }
    if (request.tableMode == TableModeDeviceArray) {
        psi::TSDTService s;
        psi::InitLoopEntry(s, serviceId, flags);
        work.newItem = std::make_shared<psi::OwnedRecord>(std::move(s));
        return std::nullopt;
    }
    int section = request.node ? request.node->ref.section : -1;
    // Without a node the section is -1 and the lookup gives null. A non-null result also proves
    // that the document or set of this mode is present, which the dereferences below rely on.
    const psi::TSDTSection *s = SectionIn(work, request.tableMode, section);
    if (!s)
        return ErrorInDispRefusal();
    // With 79 services one more fits; with 80 the add is refused before the section is touched.
    if (s->services.size() >= static_cast<std::size_t>(t::MaxServices))
        return EditorMessage::local(t::ServiceExceedMaxItemLimit + QString::number(t::MaxServices));
    // The adds report their own refusals; the form closes either way.
    int entry = 0;
    const psi::DocSectionTemplate tmpl = psi::TemplateOf(*s);
    if (IsDocumentMode(request.tableMode))
        (void)psi::AddSDTService(*work.document, tmpl, section, flags, serviceId, entry);
    else
        (void)psi::AddSDTSetService(*work.sdtSet, tmpl, section, flags, serviceId, entry);
    return std::nullopt;
}

// Passes an encoded descriptor to its destination. The document and the set do the adding or
// replacing themselves and may refuse, which keeps the form open; in mode 1 the slot becomes
// newItem and EditSDTItem decides where it goes.
PageVerdict SdtEditorPage::handBackDescriptor(const ItemEditRequest &request, ItemWorkspace &work,
                                              const psi::TDescriptorSlot &d)
{
    const psi::DataRef ref = request.node ? request.node->ref : psi::DataRef{};
    const QString loop = t::KeyServiceID;
    if (IsDocumentMode(request.tableMode) && work.document) {
        if (!psi::AddDescriptorsToDocument(request.operation, loop, *work.document, request.nodeState(), d, ref))
            return EditorMessage::shown();
        return std::nullopt;
    }
    if (IsSetMode(request.tableMode) && work.sdtSet) {
        if (!psi::AddDescriptorsToSDTSet(request.operation, loop, *work.sdtSet, request.nodeState(), d, ref))
            return EditorMessage::shown();
        return std::nullopt;
    }
    work.newItem = std::make_shared<psi::OwnedRecord>(d);
    return std::nullopt;
}

// ---- EditSDTItem -------------------------------------------------------------------

bool EditSDTItem(const QString &operation, const QString &deviceKind, const QString &itemKind, psi::PsiTreeNode *node,
                 psi::PsiTree *tree, ItemTable table, quint8 channelMask, quint8 tableMode, QWidget *parent)
{
    if (!node)
        return false;
    const ItemEditRequest request = NewItemEditRequest(operation, deviceKind, itemKind, QStringLiteral("SDT"), node,
                                                       table, channelMask, tableMode);

    ItemWorkspace result;
    // A result other than Yes leaves here before the tree is redrawn or changed.
    if (RunItemEditor(request, std::make_unique<SdtEditorPage>(), &result, parent) != ResultYes)
        return false;
    // A kind that the sheet does not edit can still be closed with OK, because encode accepts it
    // without writing. This test keeps such a case from being reported as a change.
    const bool known = itemKind == t::KeySection || itemKind == t::KeyServiceID || itemKind == t::KeyDescriptor
        || t::PageKeys.contains(itemKind);
    if (!known)
        return false;

    // The edit is already in the set at this point, so the tree is only redrawn from it. Without a
    // tree or a set the redraw is skipped and the result is still true.
    if (tableMode == TableModeSDTOther) {
        auto *const *set = std::get_if<psi::TSDTOtherSet *>(&table);
        if (tree && set && *set)
            psi::DisplaySDTTree(*set, *tree, 0);
        return true;
    }
    // The callback describes the tree change for a record left in newItem and returns nothing when
    // there is none, as after a document edit that wrote in place.
    return FinishItemEdit<psi::SDTArray>(request, tree, t::FilterSDT, [&]() -> std::optional<TreeItemChange> {
        if (!result.newItem)
            return std::nullopt;
        // The level tells where the record belongs: a section, an entry of the service loop, or a
        // descriptor under an entry. A descriptor that is not being added must have a parent node
        // with the entry image; otherwise no change is made.
        psi::TreeItemLevel level = psi::TreeItemLevel::EntryDescriptor;
        if (itemKind == t::KeySection)
            level = psi::TreeItemLevel::Section;
        else if (itemKind == t::KeyServiceID)
            level = psi::TreeItemLevel::LoopEntry;
        else if (operation != texts::OpAdd && !(node->parent && node->parent->image == psi::PsiImage::Entry))
            return std::nullopt;
        return TreeItemChange{*result.newItem, level};
    });
}

} // namespace psieditor
