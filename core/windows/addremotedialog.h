// "Add Remote Node": asks for an address, queries the device there and adds
// it (or an "Unknown Device" entry) under the chosen tree node.
#pragma once

#include "core/messages/sharedtexts.h"
#include "core/windows/windowtexts.h"

#include <QDialog>
#include <QPersistentModelIndex>

class DeviceTreeModel;
class DeviceTreeNode;
class QPushButton;
class TIPEdit;

class TFrmNode : public QDialog {
    Q_OBJECT
public:
    explicit TFrmNode(DeviceTreeModel &tree, QWidget *parent = nullptr);

    // The node a found device is added under. Held as a model index, so a
    // node that leaves the tree while the dialog is open is never used.
    void setTargetNode(DeviceTreeNode *node);
    DeviceTreeNode *TargetNode() const;
    quint16 InsertLevel = 0;

    TIPEdit *IPEdit1 = nullptr;
    QPushButton *Button1 = nullptr;  // OK
    QPushButton *Button2 = nullptr;  // Cancel

    void FormShow();
    // OK: query the address and add the node; true when it was added (the
    // dialog then closes).
    bool Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void restartListening();

    DeviceTreeModel &m_tree;
    QPersistentModelIndex m_target;
};
