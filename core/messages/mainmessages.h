// The four ways any thread reaches the main window: message box, progress,
// node refresh and log record. Each sender blocks until the GUI thread has
// handled the request; on the GUI thread it is a direct call.
#pragma once

#include "core/messages/logrecord.h"

#include <QString>
#include <atomic>
#include <memory>
#include <variant>

struct TDevicenode;
namespace psi {
struct Message;
}

// The codes of TMessageBoxRequest's DialogType and Buttons.
namespace boxcodes {
inline constexpr quint8 DialogInformation = 0, DialogConfirmation = 1, DialogWarning = 2, DialogError = 3;
inline constexpr quint8 ButtonsYesNoCancel = 0, ButtonsYesNo = 1, ButtonsOk = 2, ButtonsYesCancel = 3;
}  // namespace boxcodes

struct TMessageBoxRequest {
    QString Title;       // up to 255 characters
    QString Text;        // up to 255 characters
    quint8 TextFlag = 0;
    quint8 DialogType = 0;  // 0 information, 1 confirmation, 2 warning, 3 error
    quint8 Buttons = 0;     // 0 Yes/No/Cancel, 1 Yes/No, 2 OK, 3 Yes/Cancel
    qint32 HelpContext = 0;
};

struct TProgressReport {
    double Fraction = 0;
    QString DeviceName;  // up to 255 characters
    QString Status;      // up to 255 characters
};

// The text a message box shows: "Title:Text", or Text alone with no title.
QString ComposeMessageText(const TMessageBoxRequest &request);

enum DialogResult : int { ResultOk = 1, ResultCancel = 2, ResultYes = 6, ResultNo = 7 };

using LogRecordVariant = std::variant<TLogStruct, TOperationLog>;

// What the main window does with each message. The window installs itself;
// tests install a fake.
class MainWindowSink {
public:
    virtual ~MainWindowSink() = default;
    virtual int showMessageBox(const TMessageBoxRequest &request) = 0;
    virtual void showProgress(const TProgressReport &report) = 0;
    virtual void refreshNode(TDevicenode *node) = 0;
    virtual void addLogRecord(const LogRecordVariant &record, quint8 kind) = 0;
};

// A worker whose operation was stopped says nothing more: from the moment
// its stop flag is set, every request it makes is dropped (a question gets
// the safe answer), also one already on its way to the GUI thread. The stop
// itself has ended the display. A worker binds its flag while it works.
class WorkerStopBinding {
public:
    explicit WorkerStopBinding(std::shared_ptr<std::atomic<bool>> stop);
    ~WorkerStopBinding();
    WorkerStopBinding(const WorkerStopBinding &) = delete;
    WorkerStopBinding &operator=(const WorkerStopBinding &) = delete;

private:
    std::shared_ptr<std::atomic<bool>> m_previous;
};

// Installs the receiver; it must live on the GUI thread. Null uninstalls.
void SetMainWindowSink(MainWindowSink *sink);
MainWindowSink *CurrentMainWindowSink();

// Texts longer than 255 characters are cut.
int ShowMainMessage(const QString &title, const QString &text, quint8 textFlag, quint8 buttons,
                    quint8 dialogType, qint32 helpContext = 0);
void ReportProgress(const QString &status, const QString &deviceName, double fraction);
void RequestNodeRefresh(TDevicenode *node);
// Delivers only when target is exactly "Log".
void PostLogRecord(const QString &target, const LogRecordVariant &record, quint8 kind);
// Shows a message of the PSI library as an OK box in the main window.
void ShowPsiMessage(const psi::Message &message);
