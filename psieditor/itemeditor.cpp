/*
 * Runs the modal dialog that edits one PSI/SI item. RunItemEditor puts a page on the sheet that
 * its table key names, prepare copies what the table mode calls for into a workspace, and the page
 * shows it. OK validates and encodes into a trial copy of that workspace; only when both pass is
 * the result written back to the caller's document, SDT set or node record. A refusal drops the
 * trial and leaves the dialog open. The Locate functions turn a node's DataRef into a pointer to
 * the live record, for reading as well as for writing back.
 */
#include "psieditor/itemeditor.h"

#include "core/messages/mainmessages.h"
#include "psi/psidocumentdisplay.h"
#include "psieditor/editortexts.h"
#include "psieditor/editorutils.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <type_traits>

namespace psieditor {

namespace {

// Where a node's record lives.
using RecordPtr = std::variant<std::monostate, psi::TPMTSection *, psi::TPMTStream *, psi::TCATSection *,
                               psi::TNITSection *, psi::TNITTransportStream *, psi::TSDTSection *,
                               psi::TSDTService *, psi::TDescriptorSlot *>;

// Bounds check for the indexes of a DataRef: a negative one or one past the end gives nullptr.
// With 3 items, index 2 gives the last and 3 gives nullptr.
template <typename Items>
auto *At(Items &items, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < items.size() ? &items[static_cast<std::size_t>(index)]
                                                                        : nullptr;
}

// A null pointer becomes monostate, not a typed null: the visitors in NodeRecord and
// StoreNodeRecord dereference the other alternatives without a test.
template <typename T>
RecordPtr Ptr(T *p)
{
    return p ? RecordPtr(p) : RecordPtr();
}

template <typename Loop>
RecordPtr DescriptorIn(Loop *loop, int index)
{
    return loop ? Ptr(At(*loop, index)) : RecordPtr();
}

using Target = psi::DataRef::Target;

// A record of a section with an entry loop: the section, one entry, or a
// descriptor of the section's own loop (at `sectionLocation`; none when
// `sectionLoop` is nullptr) or of the entry's loop (at `entryLocation`).
template <typename Section, typename SectionLoop>
RecordPtr LocateInSection(Section &s, auto &entries, SectionLoop sectionLoop, int sectionLocation,
                          int entryLocation, const psi::DataRef &ref)
{
    auto *entry = At(entries, ref.entry);
    switch (ref.target) {
    case Target::Section:
        return &s;
    case Target::LoopEntry:
        return Ptr(entry);
    case Target::Descriptor:
        // Decided at compile time because DescriptorIn cannot deduce its loop type from a plain
        // nullptr: for a caller without a section loop this branch must not be compiled.
        if constexpr (!std::is_null_pointer_v<SectionLoop>)
            if (ref.location == sectionLocation)
                return DescriptorIn(sectionLoop, ref.descriptor);
        return ref.location == entryLocation && entry ? DescriptorIn(&entry->descriptors, ref.descriptor)
                                                      : RecordPtr();
    default:
        return {};
    }
}

RecordPtr Locate(psi::PMTArray &a, const psi::DataRef &ref)
{
    psi::TPMTSection *s = At(a, ref.section);
    if (!s)
        return {};
    return LocateInSection(*s, s->streams, &s->programDescriptors, psi::LocPMTProgram, psi::LocPMTStream, ref);
}

RecordPtr Locate(psi::CATArray &a, const psi::DataRef &ref)
{
    psi::TCATSection *s = At(a, ref.section);
    if (!s)
        return {};
    if (ref.target == Target::Section)
        return s;
    if (ref.target == Target::Descriptor && ref.location == psi::LocCAT)
        return DescriptorIn(&s->descriptors, ref.descriptor);
    return {};
}

template <typename Pair>
auto *Inner(Pair *pair, int inner)
{
    // A negative inner index is read as the first section, so -1 gives element 0. One past the end
    // still gives nullptr through At, as does a pair that was not found.
    return pair ? At(*pair, inner < 0 ? 0 : inner) : nullptr;
}

RecordPtr Locate(psi::NITArray &a, const psi::DataRef &ref)
{
    psi::TNITSection *s = Inner(At(a, ref.section), ref.inner);
    if (!s)
        return {};
    return LocateInSection(*s, s->transportStreams, &s->networkDescriptors, psi::LocNITNetwork,
                           psi::LocNITTransportStream, ref);
}

RecordPtr Locate(psi::SDTArray &a, const psi::DataRef &ref)
{
    psi::TSDTSection *s = Inner(At(a, ref.section), ref.inner);
    if (!s)
        return {};
    return LocateInSection(*s, s->services, nullptr, -1, psi::LocSDTService, ref);
}

RecordPtr LocateRecord(const ItemTable &table, const psi::DataRef &ref)
{
    return std::visit(
        [&ref](auto array) -> RecordPtr {
            using A = std::remove_pointer_t<decltype(array)>;
            // Table alternatives other than the four arrays, and a null array pointer, give the
            // empty RecordPtr.
            if constexpr (std::is_same_v<A, psi::PMTArray> || std::is_same_v<A, psi::CATArray>
                          || std::is_same_v<A, psi::NITArray> || std::is_same_v<A, psi::SDTArray>)
                return array ? Locate(*array, ref) : RecordPtr();
            else
                return RecordPtr();
        },
        table);
}

} // namespace

std::optional<EditorSheet> SheetForTable(const QString &tableKey)
{
    if (tableKey == texts::TablePMT)
        return EditorSheet::PMT;
    if (tableKey == texts::TableSDT)
        return EditorSheet::SDT;
    if (tableKey == texts::TableNIT)
        return EditorSheet::NIT;
    if (tableKey == texts::TableCAT)
        return EditorSheet::CAT;
    return std::nullopt;
}

QString SheetCaption(EditorSheet sheet)
{
    switch (sheet) {
    case EditorSheet::PMT:
        return texts::PMTSheet;
    case EditorSheet::SDT:
        return texts::SDTSheet;
    case EditorSheet::NIT:
        return texts::NITSheet;
    case EditorSheet::CAT:
        return texts::CATSheet;
    }
    return {};
}

// Returns a copy, so changes to it reach the table only through StoreNodeRecord. The node's own
// record wins over its reference, here as when storing, so both work on the same record.
std::optional<psi::OwnedRecord> NodeRecord(const ItemTable &table, const psi::PsiTreeNode &node)
{
    if (node.owned)
        return *node.owned;
    return std::visit(
        [](auto p) -> std::optional<psi::OwnedRecord> {
            if constexpr (std::is_same_v<decltype(p), std::monostate>)
                return std::nullopt;
            else
                return psi::OwnedRecord(*p);
        },
        LocateRecord(table, node.ref));
}

// Overwrites the record in place, and only with one of the same kind: a stream record offered for
// a node that refers to a section returns false and changes nothing. The reference is resolved
// again here, so the table's indexes must not have shifted since NodeRecord read it.
bool StoreNodeRecord(const ItemTable &table, psi::PsiTreeNode &node, const psi::OwnedRecord &record)
{
    if (node.owned) {
        if (node.owned->index() != record.index())
            return false;
        *node.owned = record;
        return true;
    }
    return std::visit(
        [&record](auto p) {
            if constexpr (std::is_same_v<decltype(p), std::monostate>) {
                return false;
            } else {
                using T = std::remove_pointer_t<decltype(p)>;
                const T *value = std::get_if<T>(&record);
                if (!value)
                    return false;
                *p = *value;
                return true;
            }
        },
        LocateRecord(table, node.ref));
}

namespace {

// Asks for the whole page, not the bounded size a scroll area asks for by
// default: the dialog shows every row the screen has room for. The layouts
// around it keep its size hint until it says the hint changed, so it says so
// whenever the page's layout changes (a page set, fields shown or hidden).
class PageScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // Adds the width of a vertical scroll bar to the page's hint, so that a bar forced by a low
    // screen does not take width from the page and bring up a horizontal one too. A 600x900 page
    // with a bar of 15 gives 615x900.
    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        return widget()->sizeHint() + QSize(verticalScrollBar()->sizeHint().width(), 0);
    }

protected:
    // QScrollArea installs itself as event filter on the widget it is given, so the page's events
    // pass here without further setup. They are still handed on, as the base class watches the
    // page through the same filter.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

}  // namespace

TPSIEditor::TPSIEditor(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(texts::EditorCaption);
    setObjectName(QStringLiteral("TPSIEditor"));
    m_sheets = new QTabWidget(this);
    m_sheets->setObjectName(QStringLiteral("PSIEdit"));
    m_sheets->setDocumentMode(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_sheets);
    // The tabs are added in the order of EditorSheet's values, because prepare uses the value as
    // the tab index.
    buildSheet(EditorSheet::PMT, "Button11", "Button12");
    buildSheet(EditorSheet::SDT, "Button21", "Button22");
    buildSheet(EditorSheet::NIT, "Button28", "Button27");
    buildSheet(EditorSheet::CAT, "Button5", "Button6");
}

TPSIEditor::~TPSIEditor()
{
    // Pages go first: their widgets may still be children of the sheets.
    for (Sheet &s : m_sheetParts)
        s.page.reset();
}

void TPSIEditor::buildSheet(EditorSheet which, const char *okName, const char *cancelName)
{
    static const char *const names[EditorSheetCount] = {"PMTEdit", "SDTEdit", "NITEdit", "CATEdit"};
    Sheet &s = sheet(which);
    s.body = new QWidget(m_sheets);
    s.body->setObjectName(QLatin1String(names[static_cast<int>(which)]));
    s.pageArea = new QWidget(s.body);
    auto *pageLayout = new QVBoxLayout(s.pageArea);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    s.ok = new QPushButton(texts::OkButton, s.body);
    s.ok->setObjectName(QLatin1String(okName));
    s.cancel = new QPushButton(texts::CancelButton, s.body);
    s.cancel->setObjectName(QLatin1String(cancelName));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(s.ok);
    buttons->addWidget(s.cancel);
    auto *scroll = new PageScrollArea(s.body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(s.pageArea);
    auto *layout = new QVBoxLayout(s.body);
    layout->addWidget(scroll, 1);
    layout->addLayout(buttons);
    m_sheets->addTab(s.body, SheetCaption(which));
    connect(s.ok, &QPushButton::clicked, this, &TPSIEditor::acceptItem);
    connect(s.cancel, &QPushButton::clicked, this, &TPSIEditor::reject);
}

// Takes ownership of the page and adds its widget to the sheet's layout, which reparents it. The
// old page is destroyed first. A null page leaves the sheet without one, and prepare then refuses
// that sheet.
void TPSIEditor::setPage(EditorSheet which, std::unique_ptr<ItemEditorPage> page)
{
    Sheet &s = sheet(which);
    s.page.reset();
    s.page = std::move(page);
    if (s.page && s.page->widget())
        s.pageArea->layout()->addWidget(s.page->widget());
}

ItemEditorPage *TPSIEditor::page(EditorSheet which) const { return sheet(which).page.get(); }

void TPSIEditor::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    const QScreen *shown = screen();
    if (!shown)
        return;
    // The page's own layout requests first: the size hint is the page's as shown.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QRect room = shown->availableGeometry();
    // resize sets the size without the frame, so the frame is taken off the room: a 1920x1040 area
    // with a decoration of 16x39 leaves at most 1904x1001.
    const QSize decoration = frameGeometry().size() - size();
    resize(sizeHint().boundedTo(room.size() - decoration));
    // Back onto the screen where the frame would stick out.
    QPoint at = frameGeometry().topLeft();
    // QRect::right() is the last pixel inside, hence the + 1: in a room from 0 to 1919 a frame 800
    // wide may start at 1120 at most. For a frame wider than the room, the max keeps the upper
    // bound from falling below the lower one, which std::clamp does not allow.
    at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - frameGeometry().width())));
    at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - frameGeometry().height())));
    move(at);
}

EditorSheet TPSIEditor::currentSheet() const { return m_current; }

QPushButton *TPSIEditor::okButton(EditorSheet which) const { return sheet(which).ok; }
QPushButton *TPSIEditor::cancelButton(EditorSheet which) const { return sheet(which).cancel; }

bool TPSIEditor::prepare(const ItemEditRequest &request)
{
    const std::optional<EditorSheet> which = SheetForTable(request.tableKey);
    if (!which || !page(*which))
        return false;
    m_request = request;
    m_current = *which;

    // Starts from an empty workspace, so nothing of an earlier request is left in it. The table
    // mode then decides which one of the three copies below is filled; a missing or null source
    // leaves it empty.
    m_work = ItemWorkspace{};
    m_work.itemKind = request.itemKind;
    m_work.loopKey = request.loopKey;
    if (request.tableMode == TableModeDeviceArray && request.node)
        m_work.nodeRecord = NodeRecord(request.table, *request.node);
    if (request.tableMode == TableModeDocument)
        if (auto *const *doc = std::get_if<psi::TPSIDocument *>(&request.table); doc && *doc)
            m_work.document = **doc;
    if (request.tableMode == TableModeSDTOther)
        if (auto *const *set = std::get_if<psi::TSDTOtherSet *>(&request.table); set && *set)
            m_work.sdtSet = **set;

    setWindowTitle(request.operation + QLatin1Char(' ') + request.itemKind);
    const int index = static_cast<int>(*which);
    m_sheets->setCurrentIndex(index);
    for (int i = 0; i < EditorSheetCount; ++i)
        m_sheets->setTabVisible(i, i == index);

    Sheet &s = sheet(*which);
    // The page gets the workspace only after it is filled and its sheet is in front. If it returns
    // false, RunItemEditor gives up before the dialog opens.
    if (!s.page->showItem(m_request, m_work))
        return false;
    s.ok->setEnabled(s.page->okEnabled());
    // Enter presses the shown sheet's OK.
    for (int i = 0; i < EditorSheetCount; ++i)
        sheet(static_cast<EditorSheet>(i)).ok->setDefault(i == index);
    return true;
}

void TPSIEditor::showRefusal(const EditorMessage &message)
{
    switch (message.route) {
    case EditorMessage::Route::LocalBox:
        QMessageBox::information(this, message.title, message.text);
        break;
    case EditorMessage::Route::MainWindow:
        PSIShowMainMessage(message.title, message.text, TextAsWritten, ButtonsOk, message.dialogType, 0);
        break;
    case EditorMessage::Route::AlreadyShown:
        break;
    }
}

void TPSIEditor::acceptItem()
{
    // Comes before validate and encode; a false ends this OK with the workspace unchanged and the
    // dialog still open.
    if (!FinishGridEdits(this)) return;
    ItemEditorPage *shown = page(m_current);
    if (!shown)
        return;
    // An added descriptor's kind is the page shown at this OK: after a
    // refusal the operator may pick another page, so it is resolved on the
    // trial and kept only when the OK goes through.
    ItemWorkspace trial = m_work;
    if (trial.itemKind == texts::ItemDescriptor) {
        // An empty key keeps the generic descriptor kind. As m_work still holds that kind after a
        // refusal, the next OK asks the page again.
        const QString key = shown->shownItemKey();
        if (!key.isEmpty())
            trial.itemKind = key;
    }
    // A verdict with a value is a refusal; an empty one lets the item through. Encode runs only
    // after validate has passed, on the same trial, so both see the kind settled above.
    if (const PageVerdict refused = shown->validate(m_request, trial)) {
        showRefusal(*refused);
        return;
    }
    if (const PageVerdict refused = shown->encode(m_request, trial)) {
        showRefusal(*refused);
        return;
    }
    m_work = std::move(trial);
    if (!handBack()) {
        PSIShowMainMessage(QString(), texts::ErrorInDisp, TextAsWritten, ButtonsOk, DialogWarning, 0);
        return;
    }
    done(ResultYes);
}

// Escape and the window's close button arrive here as well as Cancel, so they all end with
// ResultCancel.
void TPSIEditor::reject() { done(ResultCancel); }

// Writes the workspace over the caller's data as whole objects. Only the node mode can fail: when
// the page marked the record changed but the node or record is missing, or the kinds differ.
// Without that mark nothing is written.
bool TPSIEditor::handBack()
{
    switch (m_request.tableMode) {
    case TableModeDocument:
        if (auto *const *doc = std::get_if<psi::TPSIDocument *>(&m_request.table); doc && *doc && m_work.document)
            **doc = *m_work.document;
        return true;
    case TableModeSDTOther:
        if (auto *const *set = std::get_if<psi::TSDTOtherSet *>(&m_request.table); set && *set && m_work.sdtSet)
            **set = *m_work.sdtSet;
        return true;
    default:
        if (!m_work.nodeRecordChanged)
            return true;
        return m_request.node && m_work.nodeRecord
            && StoreNodeRecord(m_request.table, *m_request.node, *m_work.nodeRecord);
    }
}

ItemEditRequest NewItemEditRequest(const QString &operation, const QString &deviceKind, const QString &itemKind,
                                   const QString &tableKey, psi::PsiTreeNode *node, const ItemTable &table,
                                   quint8 channelMask, quint8 tableMode)
{
    ItemEditRequest request;
    request.operation = operation;
    request.deviceKind = deviceKind;
    request.itemKind = itemKind;
    request.tableKey = tableKey;
    request.node = node;
    request.tableMode = tableMode;
    // The variant holds pointers, so the request refers to the caller's live table, which has to
    // outlive it.
    request.table = table;
    request.channelMask = channelMask;
    return request;
}

void RedisplayEditedDocument(const ItemTable &table, psi::PsiTree *tree, const QString &filter)
{
    auto *const *doc = std::get_if<psi::TPSIDocument *>(&table);
    if (tree && doc && *doc)
        psi::DispPSIDocument(*doc, *tree, filter);
}

EditorMessage ErrorInDispRefusal() { return EditorMessage::main(QString(), texts::ErrorInDisp, 2); }

// Prefers the record copied for the node and falls back to the copied document. The pointer leads
// into the workspace or the node's own record, so it is valid only while these stay in place.
const psi::TDescriptorSlot *NodeDescriptorSlot(const ItemEditRequest &request, const ItemWorkspace &work)
{
    if (work.nodeRecord)
        if (const auto *slot = std::get_if<psi::TDescriptorSlot>(&*work.nodeRecord))
            return slot;
    if (work.document && request.node)
        return DescriptorsOf(*work.document)(*request.node);
    return nullptr;
}

std::optional<psi::OwnedRecord> NewItemOf(const ItemWorkspace &result)
{
    if (!result.newItem)
        return std::nullopt;
    return *result.newItem;
}

bool ApplyTreeItemChange(const ItemEditRequest &request, const psi::WorkingTable &array,
                         const TreeItemChangeOf &change)
{
    // An empty answer leaves the tree alone. Where there is a change, request.node must be set, as
    // it is dereferenced below.
    std::optional<TreeItemChange> c = change();
    if (!c)
        return false;
    return psi::OperateTreeItem(request.operation, array, std::move(c->record), *request.node, request.channelMask,
                                c->level);
}

// Returns ResultYes only for an accepted item. The result is filled after Cancel too, so the
// caller must go by the answer; it stays untouched when the dialog never opened.
int RunItemEditor(const ItemEditRequest &request, std::unique_ptr<ItemEditorPage> page, ItemWorkspace *result,
                  QWidget *parent)
{
    const std::optional<EditorSheet> which = SheetForTable(request.tableKey);
    std::unique_ptr<TPSIEditor> editor;
    try {
        // Thrown and caught here so that a missing sheet or page ends in the same message as a
        // failure while building the dialog.
        if (!which || !page)
            throw std::invalid_argument("no sheet or page for the table key");
        editor = std::make_unique<TPSIEditor>(parent);
        editor->setPage(*which, std::move(page));
    } catch (const std::exception &) {
        PSIShowMainMessage(QString(), texts::ErrorInDisp, TextAsWritten, ButtonsOk, DialogWarning, 0);
        return ResultCancel;
    }
    if (!editor->prepare(request))
        return ResultCancel;
    const int answer = editor->exec();
    if (result)
        *result = editor->workspace();
    return answer == ResultYes ? ResultYes : ResultCancel;
}

} // namespace psieditor
