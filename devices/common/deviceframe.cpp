/*
 * Builds the common part of a device window: a header with the device's identity and coloured
 * status, edit boxes checked when they lose focus, and the start of an operation. A load passes
 * through showLoad, which fills the header first, because the caption and the later idle check
 * read the address back from its label, and then leaves the blocks to showBlocks and finishShow.
 * Operations pass through startFrameOperation, which ends in either the starter shared by the
 * frames or startOperation.
 */
#include "devices/common/deviceframe.h"

#include "core/messages/mainmessages.h"
#include "core/messages/opendisplays.h"
#include "core/messages/sharedtexts.h"
#include "core/network/netbridge.h"
#include "core/operations/opslots.h"
#include "core/windows/formutils.h"
#include "devices/common/frametexts.h"
#include "widgets/xpbitbtn.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QVBoxLayout>

namespace {

// Created on first use, so it can be set or read even during static initialisation. It starts
// empty, and while it is empty operations take the startOperation path; SetOperationStarter
// replaces it for the whole program, not for one frame.
DeviceFrame::OperationStarter &Starter()
{
    static DeviceFrame::OperationStarter starter;
    return starter;
}

}  // namespace

// ---- header ----------------------------------------------------------------------

DeviceHeader::DeviceHeader(QWidget *parent) : QWidget(parent)
{
    // The order has to follow DeviceHeader::Field: labels are stored by position here but written
    // by field name in showNode, so a swapped caption would stand beside another field's value.
    static const std::array<QString, FieldCount> captions = {
        FrameTexts::DeviceName,      FrameTexts::ModelName, FrameTexts::HardwareVersion,
        FrameTexts::SoftwareVersion, FrameTexts::IPAddress, FrameTexts::Status};
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    for (int i = 0; i < FieldCount; ++i) {
        auto *caption = new QLabel(captions[std::size_t(i)], this);
        auto *value = new QLabel(this);
        value->setFrameShape(QFrame::Panel);
        value->setFrameShadow(QFrame::Sunken);
        value->setMinimumWidth(140);
        // Lets the label paint the Window colour of its palette; without it the status colour set
        // in showNode would not be seen.
        value->setAutoFillBackground(true);
        const int row = i / 2;
        // Two fields share a row, each taking a caption and a value column: i = 3 gives row 1 and
        // column 2, so its value goes to column 3.
        const int col = (i % 2) * 2;
        grid->addWidget(caption, row, col);
        grid->addWidget(value, row, col + 1);
        m_values[std::size_t(i)] = value;
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
}

void DeviceHeader::showNode(const TDevicenode &node, const QString &deviceName)
{
    m_values[Name]->setText(deviceName);
    m_values[Model]->setText(node.ModelName.left(15));
    m_values[Hardware]->setText(node.HardwareVersion);
    m_values[Software]->setText(node.SoftwareVersion);
    m_values[Address]->setText(node.IP);
    const DeviceStatus status = StatusOf(node);
    QLabel *label = m_values[Status];
    label->setText(DeviceStatusText(status));
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, StatusColor(status));
    label->setPalette(pal);
}

QString DeviceHeader::value(Field field) const { return m_values[std::size_t(field)]->text(); }

QColor DeviceHeader::statusColor() const { return m_values[Status]->palette().color(QPalette::Window); }

// ---- frame -----------------------------------------------------------------------

DeviceFrame::DeviceFrame(QWidget *parent) : DeviceWindow(parent), m_header(new DeviceHeader(this)) {}

// The address as last shown, not read from the node; empty until showNode has run.
QString DeviceFrame::headerIP() const { return m_header->value(DeviceHeader::Address); }

void DeviceFrame::nodeChanged()
{
    if (const TDevicenode *node = deviceNode())
        m_deviceName = node->Name;
}

void DeviceFrame::showLoad(const LoadResult &load)
{
    const TDevicenode *node = deviceNode();
    if (node) {
        m_deviceName = node->Name;
        m_header->showNode(*node, DeviceNameValue(*node, typeWord()));
        const QString caption = FrameCaption(node->Name, headerIP());
        setWindowTitle(caption);
        if (QMdiSubWindow *sub = subWindow())
            sub->setWindowTitle(caption);
    }
    // Cleared before the blocks are shown, so a refusal noted during an earlier load cannot turn
    // this one into UnFinish.
    m_showRefused = false;
    if (!showBlocks(load)) {
        ShowMainMessage(deviceName(), FrameTexts::ErrorInSettingParam, 0, 2, 0);
        ReportProgress(StatusText::UnFinish, deviceName(), 1.0);
        return;
    }
    // Stopping here makes no progress report of its own, unlike a failed showBlocks.
    if (!finishShow())
        return;
    ReportProgress(m_showRefused ? StatusText::UnFinish : StatusText::Free, deviceName(), 1.0);
}

TxpBitBtn *DeviceFrame::makeButton(const QString &caption, QWidget *parent)
{
    auto *button = new TxpBitBtn(parent);
    button->SetCaption(caption);
    return button;
}

TxpBitBtn *DeviceFrame::makeRefreshButton(QWidget *parent)
{
    TxpBitBtn *button = makeButton(FrameTexts::Refresh, parent);
    connect(button, &QPushButton::clicked, this, &DeviceWindow::refresh);
    return button;
}

TxpBitBtn *DeviceFrame::addApplyRefreshRow(QVBoxLayout *layout, const QString &applyCaption,
                                           const QString &applyName, const QString &refreshCaption,
                                           std::function<void()> onApply)
{
    TxpBitBtn *apply = makeButton(applyCaption, this);
    apply->setObjectName(applyName);
    connect(apply, &QPushButton::clicked, this, std::move(onApply));
    TxpBitBtn *refresh = makeRefreshButton(this);
    refresh->SetCaption(refreshCaption);
    // The name is fixed, so a second row in the same frame would leave findChild with two buttons
    // of this name.
    refresh->setObjectName(QStringLiteral("BitBtn6"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(apply);
    buttons->addWidget(refresh);
    layout->addLayout(buttons);
    return apply;
}

void DeviceFrame::filterKeys(QLineEdit *edit, int mode) { KeyPressFilter::install(edit, mode); }

// A second call for the same edit replaces its check. storedText is kept as a function and called
// only on a refusal, so it can return the value stored at that moment rather than the one at
// set-up.
void DeviceFrame::addExitCheck(QLineEdit *edit, const IntegerField &field, std::function<QString()> storedText)
{
    m_exitChecks.insert(edit, ExitCheck{field, std::move(storedText)});
    edit->installEventFilter(this);
}

// An edit without a check passes. A refused text is reported and replaced by the stored one, and
// the answer is still false, so a caller can stop even though the box has been put back.
bool DeviceFrame::checkField(QLineEdit *edit)
{
    const auto it = m_exitChecks.constFind(edit);
    if (it == m_exitChecks.constEnd())
        return true;
    const FieldResult result = CheckIntegerField(edit->text(), it->field);
    if (result.ok())
        return true;
    showFieldMessage(result.message);
    edit->setText(it->storedText());
    return false;
}

// Points into m_exitChecks, so use it at once: adding another check may move the entries.
const IntegerField *DeviceFrame::exitCheckOf(QLineEdit *edit) const
{
    const auto it = m_exitChecks.constFind(edit);
    return it == m_exitChecks.constEnd() ? nullptr : &it->field;
}

void DeviceFrame::showFieldMessage(const QString &text) const { ShowMainMessage(QString(), text, 0, 2, 0); }

bool DeviceFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut)
        if (auto *edit = qobject_cast<QLineEdit *>(watched); edit && m_exitChecks.contains(edit))
            (void)checkField(edit); // on leaving, a refused text is told and restored; nothing else follows
    return DeviceWindow::eventFilter(watched, event);
}

void DeviceFrame::showFieldMessages(const QStringList &texts) const
{
    for (const QString &text : texts)
        showFieldMessage(text);
}

void DeviceFrame::showBadMacGroups(const QStringList &groups)
{
    for (const QString &group : groups)
        HexStrToBytes(group);  // shows "Invalid Hex String!:" with the group
}

void DeviceFrame::SetOperationStarter(OperationStarter starter) { Starter() = std::move(starter); }

bool DeviceFrame::startFrameOperation(OperationArgs args, const StartOptions &options, BlockCommits commits)
{
    if (!deviceNode())
        return false;
    // Every Apply asks whether the device is idle, the four-channel HD encoder
    // and both chassis included, whose device would take a second send while
    // one runs: an operation sends its own copy of the blocks, so a second
    // send could overtake the first and the older bytes would land last.
    // A refused start has told why; listening was not stopped and nothing
    // was sent. Only a display the step itself opened needs ending.
    const auto refuse = [this] {
        EndRefusedStep(deviceName());
        return false;
    };
    if (!CheckDeviceIdle(headerIP()))
        return refuse();
    if (!NetBridge::ResolveNetProc(FrameTexts::ParamOperation)) {
        ShowMainMessage(QString(), options.dllMessage.isEmpty() ? DllText::CanNotLoadDLL : options.dllMessage, 0,
                        2, 2);
        return refuse();
    }
    // Reported only after the checks above, so a start they refuse does not announce work that
    // never begins. An empty word leaves the progress display alone.
    if (!options.progressWord.isEmpty())
        ReportProgress(options.progressWord, deviceName(), options.fraction);
    if (Starter()) {
        // Has to come before the next call, which moves args away.
        StopListeningFor(args);
        if (!Starter()(*this, std::move(args)))
            return false;
        // Only a start the starter accepted takes the commits; when it declines they are discarded
        // with the parameter.
        takeAll(std::move(commits));
        return true;
    }
    return startOperation(std::move(args), std::move(commits)) != nullptr;
}
