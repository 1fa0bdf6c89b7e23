#include "core/windows/devicewindow.h"

#include "core/discovery/discovery.h"
#include "core/messages/mainmessages.h"
#include "core/messages/opendisplays.h"
#include "core/operations/opslots.h"
#include "core/operations/sendsequences.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollArea>

#include <utility>

namespace {

// The child window's content: the device window in a scroll area. Closing
// the child closes the device window, so its own close handling runs.
class DeviceScrollArea : public QScrollArea {
public:
    explicit DeviceScrollArea(DeviceWindow *window) : m_window(window)
    {
        setObjectName(QStringLiteral("DeviceScrollArea"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setWidget(window);
    }

protected:
    void closeEvent(QCloseEvent *event) override { event->setAccepted(!m_window || m_window->close()); }

private:
    QPointer<DeviceWindow> m_window;
};

}  // namespace

QMdiSubWindow *AddDeviceSubWindow(QMdiArea *area, DeviceWindow *window)
{
    auto *scroll = new DeviceScrollArea(window);
    scroll->setWindowTitle(window->windowTitle());
    QMdiSubWindow *sub = area->addSubWindow(scroll);
    sub->setWindowTitle(window->windowTitle());
    QObject::connect(window, &QWidget::windowTitleChanged, sub, &QWidget::setWindowTitle);
    return sub;
}

DeviceWindow *DeviceWindowIn(const QMdiSubWindow *sub)
{
    if (!sub)
        return nullptr;
    if (auto *scroll = qobject_cast<QScrollArea *>(sub->widget()))
        return qobject_cast<DeviceWindow *>(scroll->widget());
    return qobject_cast<DeviceWindow *>(sub->widget());
}

DeviceWindow::DeviceWindow(QWidget *parent) : QWidget(parent) {}

DeviceWindow::~DeviceWindow()
{
    // Destroyed without a close (parent torn down): its operation still stops.
    stopOwnOperations();
}

void DeviceWindow::bindNode(TDevicenode *record)
{
    m_node = record;
    if (record)
        m_ip = record->IP;
    nodeChanged();
}

void DeviceWindow::nodeRemoved()
{
    m_node = nullptr;
    nodeChanged();
    if (QMdiSubWindow *sub = subWindow())
        sub->close();
    else
        close();
}

void DeviceWindow::takeLoad(LoadResult load)
{
    m_load = std::move(load);
    showLoad(m_load);
    emit loadTaken();
}

void DeviceWindow::refresh()
{
    // As the tree's "Refresh Device": never while an operation holds the device.
    if (m_node && CheckDeviceIdle(m_node->IP))
        RequestNodeRefresh(m_node);
}

TSaveThread *DeviceWindow::startOperation(OperationArgs args, BlockCommits commits)
{
    if (!m_node || m_closed)
        return nullptr;
    // The last operation's worker may have freed its slot while its end
    // waits for the GUI thread: the device is still this window's step's
    // until its commits have settled.
    const bool endPending = m_operation != nullptr;
    if (endPending)
        ShowMainMessage(QString(), SlotText::TooManyOperations, 0, 2, 2);
    if (endPending || !CheckDeviceIdle(m_node->IP)) {
        // The box told why; a display the step opened is ended, no other.
        EndRefusedStep(m_node->Name);
        return nullptr;
    }
    args.node = *m_node;
    args.hasNode = true;
    StopListeningFor(args);
    TSaveThread *op = TSaveThread::Start(std::move(args), this, m_node, std::move(commits));
    m_operation = op;
    connect(op, &TSaveThread::ended, this, [this, op] {
        if (m_operation == op)
            m_operation = nullptr;
    });
    return op;
}

void DeviceWindow::StopListeningFor(const OperationArgs &args)
{
    if (OperationRestartsListening(args))
        StopDiscovery(DiscoveryListen);
}

bool DeviceWindow::operationRunning() const { return m_operation && !m_operation->isFinished(); }

QMdiSubWindow *DeviceWindow::subWindow() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w))
            return sub;
    return nullptr;
}

void DeviceWindow::operationFinished(const OperationResult &result, const BlockCommits &commits)
{
    if (m_closed)
        return;
    SettleCommits(commits, result);
    applyOperationResult(result);
    emit operationEnded(result);
}

void DeviceWindow::operationStopped(const OperationResult &result, const BlockCommits &commits)
{
    if (!m_closed)
        SettleCommits(commits, result);
}

void DeviceWindow::applyOperationResult(const OperationResult &) {}

void DeviceWindow::takeAll(BlockCommits commits)
{
    for (const BlockCommit &commit : commits)
        if (commit.take)
            commit.take();
}

void DeviceWindow::stopOwnOperations()
{
    if (m_closed)
        return;
    m_closed = true;
    if (!m_ip.isEmpty())
        StopOperations(m_ip);
}

void DeviceWindow::closeEvent(QCloseEvent *event)
{
    stopOwnOperations();
    event->accept();
}
