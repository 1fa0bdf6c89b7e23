/*
 * Turns the address typed by the operator into a record in the device tree. Showing the dialog
 * resets the address; OK runs the query, asks what to do when the device is not online, looks up
 * the target node and inserts. The click handler owns the record until the insert takes it, so
 * each earlier return discards it and ends the progress display with UnFinish. A failed query or a
 * declined question leaves the dialog open for another try.
 */
#include "core/windows/addremotedialog.h"

#include "core/discovery/discovery.h"
#include "core/discovery/merge.h"
#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/tree/devicetree.h"
#include "widgets/ipedit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFrmNode::TFrmNode(DeviceTreeModel &tree, QWidget *parent) : QDialog(parent), m_tree(tree)
{
    setObjectName(QStringLiteral("FrmNode"));
    setWindowTitle(AddRemoteTexts::Caption);
    resize(427, 122);
    auto *label = new QLabel(AddRemoteTexts::AddressLabel, this);
    IPEdit1 = new TIPEdit(this);
    IPEdit1->setObjectName(QStringLiteral("IPEdit1"));
    QFont bold = IPEdit1->font();
    bold.setBold(true);
    IPEdit1->setFont(bold);
    Button1 = new QPushButton(AddRemoteTexts::Ok, this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(AddRemoteTexts::Cancel, this);
    Button2->setObjectName(QStringLiteral("Button2"));

    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(IPEdit1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, &TFrmNode::Button2Click);
}

void TFrmNode::setTargetNode(DeviceTreeNode *node) { m_target = m_tree.indexOf(node); }

DeviceTreeNode *TFrmNode::TargetNode() const { return m_target.isValid() ? m_tree.nodeOf(m_target) : nullptr; }

void TFrmNode::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TFrmNode::FormShow()
{
    IPEdit1->SetIPString(AddRemoteTexts::InitialAddress);
    InsertLevel = 1;
}

void TFrmNode::restartListening()
{
    StartDiscovery(DiscoveryListen, DiscoveryListenAddress(), &m_tree, nullptr);
}

bool TFrmNode::Button1Click()
{
    auto record = std::make_unique<TDevicenode>();
    // Discovery listening is down for the query alone: both outcomes start it again, and before
    // the question below, so an unanswered question does not hold it up.
    StopDiscovery(DiscoveryListen);
    record->IP = IPEdit1->GetIPString();
    if (!AddRemoteDevice(*record)) {
        ReportProgress(StatusText::UnFinish, QString(), 1.0);
        restartListening();
        return false;
    }
    restartListening();
    if (record->Online != 1) {
        if (ShowMainMessage(QString(), AddRemoteTexts::CanNotFindDevice, 0, 1, 0) != ResultYes) {
            ReportProgress(StatusText::UnFinish, QString(), 1.0);
            return false;
        }
        // With type key X and name Lab the entry is named by the UnknownDevice text followed by
        // X:Lab; an empty name drops the colon as well.
        const QString previous = record->Name;
        record->Name = AddRemoteTexts::UnknownDevice + record->TypeKey
                       + (previous.isEmpty() ? QString() : QLatin1Char(':') + previous);
        // The tree's serial index skips empty numbers, so a lookup by serial does not land on this
        // entry.
        record->SN.clear();
    }
    // Resolved only now, because the node can leave the tree during the query or the question.
    DeviceTreeNode *target = TargetNode();
    if (!target) {
        // The node to add under left the tree meanwhile.
        ReportProgress(StatusText::UnFinish, QString(), 1.0);
        reject();
        return false;
    }
    InsertFoundDevice(m_tree, target, std::move(record));
    accept();
    return true;
}

void TFrmNode::Button2Click() { reject(); }
