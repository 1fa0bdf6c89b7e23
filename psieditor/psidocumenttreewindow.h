#pragma once

// The "PSI/SI Tree" window over a modulator's whole PSI document (mode
// "QAMSection") or a multiplexer-scrambler's SDT-other set (mode
// "SDTOther"). Every add, modify and delete made through the tree is written
// into the opener's document or set at once; OK encodes it into section
// bytes (at most 10240) for the opener, and stays open when that is refused.
//
// The opener: creates the window, sets mode, table filter, device node,
// device kind and the document or set, fills the tree (fillTree), runs it
// modally and, on 1 (OK), takes sectionBytes().

#include "psi/psidocument.h"
#include "psi/psitree.h"
#include "psi/sdtotherset.h"
#include "psieditor/tablearraytreewindow.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <array>

class QAction;
class QMenu;
class QPushButton;
class QTreeWidget;
struct TDevicenode;

namespace psieditor {

// ---- Decisions over node state ----------------------------------------------------
struct DocumentMenu {
    bool show = false;
    MenuItemState property;
    MenuItemState addDescriptor, addPMTDescriptor, addSDTDescriptor, addCATDescriptor, addNITDescriptor;
    MenuItemState deleteDescriptor;
    MenuItemState addSection, addNIT, addCAT, addPMT, addSDT;
    MenuItemState deleteSection;
    MenuItemState addTS, deleteTS, addOriginalStream, deleteOriginalStream, addService, deleteService;
    friend bool operator==(const DocumentMenu &, const DocumentMenu &) = default;
};

struct DocumentMenuContext {
    QString tableFilter;     // "PMT", "SDT", "NIT", "CAT" or empty
    QString softwareVersion; // PMT and SDT items only above "0.0.0" (text comparison)
    uint8_t firstSetNITTableId = 0;
    uint8_t firstSetSDTTableId = 0;
};

// The "QAMSection" menu for a right click on `node`. Every item is set
// afresh; an item that the node's row leaves blank is disabled.
DocumentMenu QAMSectionMenuFor(const psi::PsiTreeNode &node, const DocumentMenuContext &context);
// The "SDTOther" menu; `canAddSection` is CanAddSection("SDT", root) with
// room left in the set.
TableTreeMenu SDTOtherMenuFor(const psi::PsiTreeNode &node, bool canAddSection);

// Item key that a double click opens ("QAMSection"; "SDTOther"), for the
// node after value lines (and in "SDTOther" port nodes) were climbed; empty
// when nothing opens.
QString DocumentItemKey(const psi::PsiTreeNode &node);
QString SDTOtherItemKey(const psi::PsiTreeNode &node);
QString DocumentDescriptorItemKind(int tag);

// Which item editor a "QAMSection" double click calls, by the caption of the
// node's table node (the ancestor just below the root).
enum class DocumentEditor { None, PMT, SDT, CAT, NIT };
DocumentEditor DocumentEditorFor(const QString &tableCaption);
psi::PsiTreeNode *DocumentTableNodeOf(psi::PsiTreeNode &node);

// ---- The window -------------------------------------------------------------------
enum class DocumentCommand {
    Property,
    AddPMTDescriptor,
    AddSDTDescriptor,
    AddCATDescriptor,
    AddNITDescriptor,
    DeleteDescriptor,
    AddNIT,
    AddCAT,
    AddPMT,
    AddSDT,
    DeleteSection,
    AddTransportStream,   // also "Add Original Stream" and "Add Service"
    DeleteTransportStream // also "Delete Original Stream" and "Delete Service"
};

class TfrmPSI : public PsiTreeDialog {
    Q_OBJECT
public:
    explicit TfrmPSI(QWidget *parent = nullptr);
    ~TfrmPSI() override;

    void setMode(const QString &mode) { m_mode = mode; }
    void setTableFilter(const QString &filter) { m_filter = filter; }
    void setDeviceNode(const TDevicenode *node) { m_deviceNode = node; }
    void setDeviceKind(const QString &kind) { m_deviceKind = kind; }
    void setPSIDoc(psi::TPSIDocument *doc) { m_doc = doc; }
    void setSDTOther(psi::TSDTOtherSet *set) { m_set = set; }
    QString mode() const { return m_mode; }
    bool sdtOtherMode() const;

    // Fills the tree for the mode: the whole document (no filter), one table
    // (with a filter) or the SDT-other set.
    void fillTree();
    QMenu *documentMenu() const { return m_docMenu; }
    QMenu *sdtOtherMenu() const { return m_setMenu; }
    const QByteArray &sectionBytes() const { return m_sectionBytes; }

    void setClickedNode(psi::PsiTreeNode *node) { m_clicked = node; }
    // Sets up the mode's menu for the clicked node; true when it would open.
    bool prepareMenu();
    const DocumentMenu &documentMenuState() const { return m_docState; }
    const TableTreeMenu &sdtOtherMenuState() const { return m_setState; }
    void runCommand(DocumentCommand command);       // "QAMSection"
    void runSDTOtherCommand(TableTreeCommand command); // "SDTOther"
    void refreshTree();

public slots:
    // OK: encode the document or set; closes with 1 when that passed.
    void confirm();

private:
    void buildMenus();
    void showMenuAt(const QPoint &pos);
    void property();
    void sdtOtherProperty();
    void addEntry();
    void deleteEntry();
    // A deletion that names nothing in the document ends with "UnFinish".
    void deleteWithProgress(const QString &question, const std::function<bool()> &deletion);
    void callEditor(DocumentEditor editor, const QString &operation, const QString &itemKey, psi::PsiTreeNode *node);
    void redraw();
    bool confirmed(const QString &question) const;
    QString deviceName() const;

    QMenu *m_docMenu = nullptr;
    QMenu *m_setMenu = nullptr;
    QMenu *m_addDescriptorMenu = nullptr;
    QMenu *m_addSectionMenu = nullptr;
    std::array<QAction *, 19> m_docActions{};
    std::array<QAction *, 9> m_setActions{};
    DocumentMenu m_docState;
    TableTreeMenu m_setState;

    QString m_mode;
    QString m_filter;
    const TDevicenode *m_deviceNode = nullptr;
    psi::TPSIDocument *m_doc = nullptr;
    psi::TSDTOtherSet *m_set = nullptr;
    QByteArray m_sectionBytes;
};

} // namespace psieditor
