#pragma once

// The modal item editor: one sheet per table (PMT, SDT, NIT, CAT), each with
// its OK and Cancel buttons and the page that edits one item of that table
// (a section header, a loop entry or a descriptor). The frame keeps the
// call's keys, gives the page a working copy, and hands the page's result
// back only when the page has validated and encoded it:
//   table mode 0 (PSI document)   the caller's document takes the edited copy;
//   table mode 1 (device array)   a record changed in place replaces the
//                                 node's record; a new record is left in
//                                 ItemWorkspace::newItem for the tree;
//   table mode 2 (SDT-other set)  the caller's set takes the edited copy.
// Cancel, or a refused OK, leaves the caller's data as it was.

#include "psi/psidocument.h"
#include "psi/psirecords.h"
#include "psi/psitree.h"
#include "psi/psitreeedit.h"
#include "psi/sdtotherset.h"

#include <QDialog>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QPushButton;
class QTabWidget;

namespace psieditor {

// The sheets in page order.
enum class EditorSheet : int { PMT = 0, SDT = 1, NIT = 2, CAT = 3 };
inline constexpr int EditorSheetCount = 4;

// The sheet of a table key ("PMT", "SDT", "NIT", "CAT"); nothing for others.
std::optional<EditorSheet> SheetForTable(const QString &tableKey);
QString SheetCaption(EditorSheet sheet);

enum TableMode : quint8 {
    TableModeDocument = 0,
    TableModeDeviceArray = 1,
    TableModeSDTOther = 2,
};

// The table data an item belongs to: a device table array (mode 1), the PSI
// document (mode 0) or the SDT-other set (mode 2).
using ItemTable = std::variant<std::monostate, psi::PMTArray *, psi::SDTArray *, psi::NITArray *, psi::CATArray *,
                               psi::TPSIDocument *, psi::TSDTOtherSet *>;

// What the item editor function of a table hands the frame.
struct ItemEditRequest {
    QString operation;  // "Add", "Modify" or "Delete"
    QString deviceKind; // "Mux", "MuxScr", "Scr" or "QAM"
    QString itemKind;   // "Section", "Descriptor", "TransportStream", "ServiceID", "PMTTS", a descriptor key
    QString tableKey;   // "PMT", "SDT", "NIT" or "CAT": the sheet
    QString loopKey;    // the loop a new descriptor goes into ("PMT", "PMTTS", "CAT", ...)
    psi::PsiTreeNode *node = nullptr; // the node to change, or the node an item is added under
    quint8 tableMode = TableModeDeviceArray;
    ItemTable table;
    quint8 channelMask = 0;
    const void *deviceParams = nullptr;   // device parameter record (CAT, NIT), may be null

    quint32 nodeState() const { return node ? node->state : psi::PSINodeState::None; }
};

// The page's working data. Everything here is a copy: nothing reaches the
// caller before the page's encode has passed.
struct ItemWorkspace {
    QString itemKind; // the request's kind; "Descriptor" becomes the shown page's key on OK
    QString loopKey;
    // Mode 1: the record the node shows (section, loop entry or descriptor).
    std::optional<psi::OwnedRecord> nodeRecord;
    // Set by a page that changed nodeRecord in place (a section header or a
    // loop entry): it replaces the node's record on hand-back.
    bool nodeRecordChanged = false;
    // Mode 1: a new loop entry or descriptor, taken over by the tree.
    std::shared_ptr<psi::OwnedRecord> newItem;
    std::optional<psi::TPSIDocument> document; // mode 0
    std::optional<psi::TSDTOtherSet> sdtSet;   // mode 2
};

// A refusal of a page: shown by the frame, which then keeps the dialog open.
struct EditorMessage {
    enum class Route {
        LocalBox,     // the standard information box with an OK button
        MainWindow,   // through the main window: title, text, dialog type, OK
        AlreadyShown, // the page (or a routine it called) has shown it
    };
    Route route = Route::LocalBox;
    QString title;
    QString text;
    quint8 dialogType = 0; // 0 information, 1 confirmation, 2 warning, 3 error

    static EditorMessage local(const QString &text) { return {Route::LocalBox, {}, text, 0}; }
    static EditorMessage main(const QString &title, const QString &text, quint8 dialogType = 0)
    {
        return {Route::MainWindow, title, text, dialogType};
    }
    static EditorMessage shown() { return {Route::AlreadyShown, {}, {}, 0}; }
};
// Nothing: passed. A message: refused.
using PageVerdict = std::optional<EditorMessage>;

// What each table's page does inside the frame.
class ItemEditorPage {
public:
    virtual ~ItemEditorPage() = default;
    // The page's controls; the frame puts them on the page's sheet. The
    // frame deletes the page before its own widgets, so the page may own its
    // widget or be it.
    virtual QWidget *widget() = 0;
    // Fills and enables the controls for the item. False: do not open the
    // dialog (the page has said why).
    virtual bool showItem(const ItemEditRequest &request, const ItemWorkspace &work) = 0;
    // Whether the sheet's OK button is enabled (read-only items say no).
    virtual bool okEnabled() const { return true; }
    // The item key of the descriptor page shown (for the item kind "Descriptor").
    virtual QString shownItemKey() const { return {}; }
    // Checks the controls; may put a refused field back to its stored value.
    virtual PageVerdict validate(const ItemEditRequest &request, const ItemWorkspace &work) = 0;
    // Builds the item into `work` (a trial copy, dropped on refusal).
    virtual PageVerdict encode(const ItemEditRequest &request, ItemWorkspace &work) = 0;
};

// A sheet's page that is its own widget. OK is offered while m_okEnabled is set.
class ItemSheetWidget : public QWidget, public ItemEditorPage {
public:
    using QWidget::QWidget;
    QWidget *widget() override { return this; }
    bool okEnabled() const override { return m_okEnabled; }

protected:
    bool m_okEnabled = true;
};

class TPSIEditor : public QDialog {
    Q_OBJECT
public:
    explicit TPSIEditor(QWidget *parent = nullptr);
    ~TPSIEditor() override;

    // Installs the page of a sheet (replacing an earlier one).
    void setPage(EditorSheet sheet, std::unique_ptr<ItemEditorPage> page);
    ItemEditorPage *page(EditorSheet sheet) const;

    // Keeps the request, makes the working copy, selects the request's sheet
    // (the other sheets' tabs hidden), sets the caption to the operation and
    // the item kind, and lets the page show the item. False when the table
    // key has no sheet or the sheet no page (nothing shown), or the page
    // refused to open.
    [[nodiscard]] bool prepare(const ItemEditRequest &request);

    const ItemEditRequest &request() const { return m_request; }
    const ItemWorkspace &workspace() const { return m_work; }
    std::shared_ptr<psi::OwnedRecord> newItem() const { return m_work.newItem; }
    EditorSheet currentSheet() const;

    QTabWidget *sheets() const { return m_sheets; }
    QPushButton *okButton(EditorSheet sheet) const;
    QPushButton *cancelButton(EditorSheet sheet) const;

public slots:
    // The OK of the shown sheet: validate, encode, hand back, close with 6.
    void acceptItem();
    // Cancel, Escape and closing the window: modal result 2, nothing handed back.
    void reject() override;

protected:
    // Fits the dialog to its screen: a page taller than the screen scrolls,
    // with OK and Cancel below it in view.
    void showEvent(QShowEvent *event) override;

private:
    struct Sheet {
        QWidget *body = nullptr;
        QWidget *pageArea = nullptr;
        QPushButton *ok = nullptr;
        QPushButton *cancel = nullptr;
        std::unique_ptr<ItemEditorPage> page;
    };

    void buildSheet(EditorSheet sheet, const char *okName, const char *cancelName);
    Sheet &sheet(EditorSheet s) { return m_sheetParts[static_cast<std::size_t>(s)]; }
    const Sheet &sheet(EditorSheet s) const { return m_sheetParts[static_cast<std::size_t>(s)]; }
    void showRefusal(const EditorMessage &message);
    [[nodiscard]] bool handBack();

    QTabWidget *m_sheets = nullptr;
    std::array<Sheet, EditorSheetCount> m_sheetParts;
    ItemEditRequest m_request;
    ItemWorkspace m_work;
    EditorSheet m_current = EditorSheet::PMT;
};

// Copy of the record a tree node of a device table array shows (its own
// record first); nothing when the node shows none.
std::optional<psi::OwnedRecord> NodeRecord(const ItemTable &table, const psi::PsiTreeNode &node);
// Writes `record` over the record a node shows; false when the node shows
// no record of that type (nothing is written).
[[nodiscard]] bool StoreNodeRecord(const ItemTable &table, psi::PsiTreeNode &node, const psi::OwnedRecord &record);

// The request of a sheet's entry point with the fields every sheet sets.
ItemEditRequest NewItemEditRequest(const QString &operation, const QString &deviceKind, const QString &itemKind,
                                   const QString &tableKey, psi::PsiTreeNode *node, const ItemTable &table,
                                   quint8 channelMask, quint8 tableMode);

// After an accepted edit of a document (table mode 0): shows the document's
// `filter` tables in the tree again.
void RedisplayEditedDocument(const ItemTable &table, psi::PsiTree *tree, const QString &filter);

// The refusal "ErrorInDisp" through the main window (a warning).
EditorMessage ErrorInDispRefusal();
// The descriptor a node shows: the node's record copy (table mode 1), else
// the document's descriptor (mode 0); nullptr when neither.
const psi::TDescriptorSlot *NodeDescriptorSlot(const ItemEditRequest &request, const ItemWorkspace &work);

// What an accepted edit of a device table array (table mode 1) does to the
// array's tree: the record handed to OperateTreeItem and the level it has.
struct TreeItemChange {
    std::optional<psi::OwnedRecord> record;
    psi::TreeItemLevel level = psi::TreeItemLevel::Section;
};
using TreeItemChangeOf = std::function<std::optional<TreeItemChange>()>;
// A copy of the new loop entry or descriptor of an accepted edit, if any.
std::optional<psi::OwnedRecord> NewItemOf(const ItemWorkspace &result);

// Applies `change` to the tree of a device table array; false when it gives nothing.
[[nodiscard]] bool ApplyTreeItemChange(const ItemEditRequest &request, const psi::WorkingTable &array,
                         const TreeItemChangeOf &change);

// Brings an accepted edit home: a document (table mode 0) has its `filter`
// tables shown again; a device table array of type `Array` has `change`
// applied to its tree. False when the request holds no such array or no
// node, or `change` gives nothing.
template <typename Array>
[[nodiscard]] bool FinishItemEdit(const ItemEditRequest &request, psi::PsiTree *tree, const QString &filter,
                    const TreeItemChangeOf &change)
{
    if (request.tableMode == TableModeDocument) {
        RedisplayEditedDocument(request.table, tree, filter);
        return true;
    }
    auto *const *array = std::get_if<Array *>(&request.table);
    if (!array || !*array || !request.node)
        return false;
    return ApplyTreeItemChange(request, psi::WorkingTable(*array), change);
}

// Opens the frame on the request with the sheet's page, modally. Returns 6
// when the page's result was handed back, 2 otherwise. When the frame cannot
// open, "ErrorInDisp" is shown through the main window (warning, OK). The
// final workspace (new item, replaced item kind) goes to `result`.
int RunItemEditor(const ItemEditRequest &request, std::unique_ptr<ItemEditorPage> page,
                  ItemWorkspace *result = nullptr, QWidget *parent = nullptr);

} // namespace psieditor
