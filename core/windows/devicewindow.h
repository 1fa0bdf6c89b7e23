// The base of every device window: the content widget of one QMdiSubWindow,
// bound to its device's tree record. It takes over the blocks of each load
// (first show and every redisplay), refreshes its device, starts operations
// on copies of its data and receives their results, and stops its device's
// operations when it closes.
#pragma once

#include "core/operations/initialloads.h"
#include "core/operations/operationthread.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QMdiArea;
class QMdiSubWindow;

class DeviceWindow : public QWidget, public OperationOwner {
    Q_OBJECT
public:
    explicit DeviceWindow(QWidget *parent = nullptr);
    ~DeviceWindow() override;

    // The tree record of the window's device; null after nodeRemoved().
    TDevicenode *deviceNode() const { return m_node; }
    // The device's IP as it was when the window was bound (stays valid after
    // the record is gone, for stopping its operations).
    const QString &deviceIP() const { return m_ip; }
    void bindNode(TDevicenode *record);
    // The record is about to be destroyed: the window forgets it and closes.
    void nodeRemoved();

    // The show handler: takes over a freshly loaded result and displays it.
    // Runs on the first show and on every redisplay.
    void takeLoad(LoadResult load);
    const LoadResult &load() const { return m_load; }
    LoadResult &load() { return m_load; }

    // The window's Refresh: reload the device and redisplay.
    void refresh();

    // The commits of the blocks an operation sends (operationthread.h).
    using BlockCommit = ::BlockCommit;
    using BlockCommits = ::BlockCommits;

    // Starts an operation on the window's device: refused when the device is
    // busy (CheckDeviceIdle shows why), and, with the same box, while the
    // end of the window's last operation has not been handled yet (its slot
    // is free by then, but its commits have not settled). Stops discovery
    // listening when the operation restarts it at its end. The args are the
    // operation's own copies; args.node is filled from the window's record.
    // `commits` travel with the operation and settle against what the device
    // took in it, at its end or at its stop.
    TSaveThread *startOperation(OperationArgs args, BlockCommits commits = {});
    // Stops discovery listening when `args`' operation restarts it at its
    // end: the one place a window stops listening, called only once the
    // send is sure to start, so a refused step leaves discovery running.
    static void StopListeningFor(const OperationArgs &args);
    bool operationRunning() const;

    QMdiSubWindow *subWindow() const;

    // True once the window has closed (its deletion may still be pending).
    bool isClosed() const { return m_closed; }

    // OperationOwner. A closed window offers no node: an operation whose end
    // was already on its way must not reopen the window the operator closed.
    TDevicenode *operationNode() const override { return m_closed ? nullptr : m_node; }
    void operationFinished(const OperationResult &result, const BlockCommits &commits) override;
    // A stopped operation settles its commits against what the device took
    // before the stop; nothing else of its end runs (no reload).
    void operationStopped(const OperationResult &result, const BlockCommits &commits) override;

signals:
    void loadTaken();
    void operationEnded(const OperationResult &result);

protected:
    // The commits of an operation that stands for a successful one (a test's
    // start): every block counts as taken.
    void takeAll(BlockCommits commits);
    // Decode the load's blocks into the window's controls.
    virtual void showLoad(const LoadResult &load) = 0;
    // Apply what an operation handed back (cells the device filled, parse
    // results). Called on the GUI thread before the end report.
    virtual void applyOperationResult(const OperationResult &result);
    // The window's record was replaced or cleared.
    virtual void nodeChanged() {}

    void closeEvent(QCloseEvent *event) override;

private:
    void stopOwnOperations();

    TDevicenode *m_node = nullptr;
    QString m_ip;
    LoadResult m_load;
    // The window's last operation until its end has been handled.
    QPointer<TSaveThread> m_operation;
    bool m_closed = false;
};

// Adds `window` to `area` as a child window whose content scrolls wherever
// the child is smaller than the window's layout; the child follows the
// window's caption and closes through the window's own close.
QMdiSubWindow *AddDeviceSubWindow(QMdiArea *area, DeviceWindow *window);
// The device window a child window shows; null for any other child.
DeviceWindow *DeviceWindowIn(const QMdiSubWindow *sub);

