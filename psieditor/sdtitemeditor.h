#pragma once

// SDT items in the item editor: a section header, a service entry or one
// descriptor of a service's loop, for a device SDTArray (table mode 1), the
// PSI document (mode 0) or the SDT-other set (mode 2).

#include "psi/psitree.h"
#include "psieditor/itemeditor.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace psieditor {

class SdtDescriptorPage;
class TabRows;

// The SDT sheet's page: header panel, service panel and the descriptor pages.
class SdtEditorPage : public ItemSheetWidget {
    Q_OBJECT
public:
    explicit SdtEditorPage(QWidget *parent = nullptr);
    ~SdtEditorPage() override;

    bool showItem(const ItemEditRequest &request, const ItemWorkspace &work) override;
    QString shownItemKey() const override;
    PageVerdict validate(const ItemEditRequest &request, const ItemWorkspace &work) override;
    PageVerdict encode(const ItemEditRequest &request, ItemWorkspace &work) override;

    QTabWidget *descriptorPages() const { return m_pages; }
    SdtDescriptorPage *descriptorPage(int index) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupSection(const ItemEditRequest &request, const ItemWorkspace &work);
    void setupService(const ItemEditRequest &request, const ItemWorkspace &work);
    void setupDescriptorAdd();
    bool setupDescriptorModify(const ItemEditRequest &request, const ItemWorkspace &work, int page);
    void setLabelStates();
    void pageChanged(int index);
    void editLeft(QLineEdit *edit);
    // The hex id fields' last good texts, and reading one: text that is not
    // hexadecimal is reported, the field takes back its last good text and
    // nothing is returned.
    void keepHexFields();
    std::optional<uint16_t> readHexField(QLineEdit *edit);

    PageVerdict encodeSection(const ItemEditRequest &request, ItemWorkspace &work);
    PageVerdict encodeService(const ItemEditRequest &request, ItemWorkspace &work);
    PageVerdict handBackDescriptor(const ItemEditRequest &request, ItemWorkspace &work,
                                   const psi::TDescriptorSlot &d);

    QString m_itemKind;
    int m_shownPage = -1;
    QComboBox *m_tableId, *m_eitSchedule, *m_eitPresent, *m_freeCA, *m_running;
    QLineEdit *m_tsId, *m_onId, *m_version, *m_serviceId;
    std::array<QLabel *, 9> m_labels{}; // Label50 ... Label58
    QLabel *m_versionHint;
    QTabWidget *m_pages;
    TabRows *m_tabRows;
    std::array<SdtDescriptorPage *, 10> m_descriptorPages{};
    QHash<QLineEdit *, QString> m_keptHex;
    // A stored running_status the list has no item for (6, 7): the list
    // shows no selection and OK writes it back as it was.
    int m_keptRunning = 0;
};

// Opens the item editor on the SDT sheet for `node` and, on OK, hands the
// result back: mode 1 applies it to the tree with OperateTreeItem; modes 0
// and 2 write the document or the set (`table`) and redraw `tree`. True when
// something was handed back. Nothing happens for a null node.
bool EditSDTItem(const QString &operation, const QString &deviceKind, const QString &itemKind, psi::PsiTreeNode *node,
                 psi::PsiTree *tree, ItemTable table, quint8 channelMask, quint8 tableMode,
                 QWidget *parent = nullptr);

} // namespace psieditor
