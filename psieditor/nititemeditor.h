#pragma once

// NIT items in the item editor: a section header, a transport-stream entry
// or one descriptor of the network loop or of a transport stream's loop.
// EditNITItem opens the editor's "NITEditor" sheet for a node of a PSI/SI
// tree window and, on OK, hands the result back: to the device table tree
// (table mode 1) through the tree edit, or into the PSI document (mode 0),
// whose NIT tree is then redrawn.

#include "psi/psitree.h"
#include "psieditor/itemeditor.h"

#include <QString>
#include <QWidget>

#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace psieditor {

class DescriptorPage;
class TabRows;

// The NIT sheet's page: header panel, network loop pages, transport-stream
// group with its pages.
class NITItemPage : public ItemSheetWidget {
    Q_OBJECT
public:
    explicit NITItemPage(QWidget *parent = nullptr);
    ~NITItemPage() override;

    bool showItem(const ItemEditRequest &request, const ItemWorkspace &work) override;
    QString shownItemKey() const override;
    PageVerdict validate(const ItemEditRequest &, const ItemWorkspace &) override { return std::nullopt; }
    PageVerdict encode(const ItemEditRequest &request, ItemWorkspace &work) override;

    QTabWidget *networkPages() const { return m_networkPages; }
    QTabWidget *streamPages() const { return m_streamPages; }
    // The transport-stream pages' tabs, in rows.
    QWidget *streamTabs() const;
    DescriptorPage *networkPage(int index) const { return m_network[std::size_t(index)]; }
    DescriptorPage *streamPage(int index) const { return m_stream[std::size_t(index)]; }

private:
    void disableAll();
    bool showSection(const ItemEditRequest &request, const ItemWorkspace &work);
    bool showTransportStream(const ItemEditRequest &request, const ItemWorkspace &work);
    bool showDescriptor(const ItemEditRequest &request, const ItemWorkspace &work);
    void setLabelStates();
    void showOnlyPage(QTabWidget *pages, int index);
    PageVerdict encodeSection(const ItemEditRequest &request, ItemWorkspace &work);
    PageVerdict encodeTransportStream(const ItemEditRequest &request, ItemWorkspace &work);
    PageVerdict encodeDescriptor(const QString &key, const ItemEditRequest &request, ItemWorkspace &work);

    QWidget *m_header;
    QLineEdit *m_networkId, *m_version, *m_streamId, *m_originalNetworkId;
    QComboBox *m_tableId;
    QLabel *m_networkIdLabel, *m_tableIdLabel, *m_versionLabel, *m_streamIdLabel, *m_originalNetworkIdLabel;
    QTabWidget *m_networkPages;
    QGroupBox *m_tsGroup;
    QTabWidget *m_streamPages;
    TabRows *m_streamTabs;
    std::array<DescriptorPage *, 4> m_network{};
    std::array<DescriptorPage *, 10> m_stream{};
    bool m_networkOn = false; // network page control enabled
    bool m_streamOn = false;  // transport-stream group and its page control enabled
    bool m_streamIdsOn = false;
};

// Argument order of the tree windows: operation ("Add", "Modify"), device
// kind, item kind, node, tree, table data (mode 1: the NITArray; mode 0: the
// TPSIDocument), device parameter record (not used here), channel mask and
// table mode. True when a change was handed back. In mode 0 the tree is
// redrawn (its nodes are new); in mode 1 the tree edit changed it.
bool EditNITItem(const QString &operation, const QString &deviceKind, const QString &itemKind, psi::PsiTreeNode *node,
                 psi::PsiTree *tree, const ItemTable &table, const void *deviceParams, quint8 channelMask,
                 quint8 tableMode, QWidget *parent = nullptr);

} // namespace psieditor
