// Shared by the HD encoder window tests: a main-window sink that records
// messages and progress, the stand-in library set up in a temporary folder,
// and an MDI area whose operation starts are recorded instead of run.
#pragma once

#include "core/deviceopen.h"
#include "core/mainmessages.h"
#include "core/netbridge.h"
#include "core/operationthread.h"
#include "core/opslots.h"
#include "devices/common/deviceframe.h"
#include "devices/encoder/register.h"
#include "netsim/netsim_control.h"

#include <QLibrary>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QtTest>

namespace hdtest {

class Sink : public MainWindowSink {
public:
    int showMessageBox(const TMessageBoxRequest &r) override
    {
        messages.append(r.Text);
        return r.Buttons == 2 ? ResultOk : ResultNo;
    }
    void showProgress(const TProgressReport &r) override { progress.append(r.Status); }
    void refreshNode(TDevicenode *) override {}
    void addLogRecord(const LogRecordVariant &, quint8) override {}

    QStringList messages;
    QStringList progress;
};

// Loads the stand-in beside the test program, keeps its state in `dir` and
// starts it from its default devices. False when it cannot be loaded.
inline bool SetUpStandIn(const QTemporaryDir &dir, Sink &sink)
{
    qputenv("NETSIM_STATE", dir.filePath(QStringLiteral("state")).toLocal8Bit());
    qputenv("NETSIM_JOURNAL", dir.filePath(QStringLiteral("journal.txt")).toLocal8Bit());
    qunsetenv("NETSIM_CONFIG");
    NetBridge::SetLibraryFolder(QCoreApplication::applicationDirPath());
    static QLibrary lib(QCoreApplication::applicationDirPath() + QStringLiteral("/")
                        + QLatin1String(NETDLL_LIBRARY_FILE));
    if (!lib.load())
        return false;
    const auto control = reinterpret_cast<NetSimControlFn>(lib.resolve(NETSIM_CONTROL_EXPORT));
    if (!control || control(R"({"cmd":"reset","wipeState":true})", nullptr, 0) < 0)
        return false;
    RegisterEncoderWindows();
    SetMainWindowSink(&sink);
    return true;
}

// A fresh area for the device windows; operation starts go to `started`.
inline QMdiArea *NewWindowArea(QList<OperationArgs> &started)
{
    auto *area = new QMdiArea;
    area->resize(1000, 900);
    area->show();
    SetDeviceWindowArea(area);
    started.clear();
    OperationSlots().clear();
    DeviceFrame::SetOperationStarter([&started](DeviceFrame &, OperationArgs args) {
        started.append(std::move(args));
        return true;
    });
    return area;
}

inline void CloseWindowArea(QMdiArea *&area)
{
    DeviceFrame::SetOperationStarter(nullptr);
    delete area;
    area = nullptr;
}

template <typename T>
T *Find(QWidget *w, const char *name)
{
    T *child = w->findChild<T *>(QLatin1String(name));
    if (!child)
        qFatal("no control %s", name);
    return child;
}

// Opens the device's window through the real load from the stand-in (and
// lets operations run for real from then on); null when none opened.
template <typename Window>
Window *OpenFromStandIn(TDevicenode *record)
{
    DeviceFrame::SetOperationStarter(nullptr);
    OpenDeviceWindow(record);
    if (!QTest::qWaitFor([] { return RunningLoadCount() == 0; }, 10000))
        return nullptr;
    QCoreApplication::processEvents();
    return qobject_cast<Window *>(DeviceWindowOf(record));
}

inline bool WaitForOperations()
{
    return QTest::qWaitFor([] { return RunningOperationCount() == 0; }, 10000);
}

// What the stand-in now holds for a block; empty when the load failed.
inline QByteArray LoadFromStandIn(const char *block, const QString &ip, int size, qint32 index = 0)
{
    QByteArray bytes(size, '\0');
    qint32 count = size;
    if (!NetBridge::ParamOperation(QStringLiteral("Load"), block, ip, bytes.data(), &count, &index))
        return {};
    return bytes;
}

inline quint16 U16(const QByteArray &b, int at) { return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8); }

}  // namespace hdtest
