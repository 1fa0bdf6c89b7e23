#include "core/operations/workerthreads.h"
#include "core/windows/mainwindow.h"
#include "devices/registry.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

extern "C" void OnTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT close the main window the way the operator does, so the
// files written at close are not lost. The handler only writes to a pipe; the
// GUI thread reads it. Installed before the window exists: a signal that
// comes during start-up waits in the pipe and closes the window once the
// message loop runs.
bool CatchTerminationSignals()
{
    if (::pipe(g_signalPipe) != 0)
        return false;
    for (int fd : g_signalPipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    return true;
}

void CloseOnTerminationSignals(MainWindow &window)
{
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char buffer[16];
        while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        window.close();
        // A modal box may hold its own loop; the close steps have run, so end.
        QApplication::quit();
    });
}

}  // namespace

int main(int argc, char *argv[])
{
    const bool catching = CatchTerminationSignals();
    QApplication app(argc, argv);
    QApplication::setApplicationName(MainTexts::AppTitle);
    RegisterAllDeviceWindows();
    MainWindow window;
    if (catching)
        CloseOnTerminationSignals(window);
    window.show();
    const int exitCode = app.exec();
    // A worker still inside an unanswered library call (a discovery pass, a
    // stop request, an operation) must not hold the exit, nor be torn down
    // under it: the window's close has written the files already.
    if (WorkerThreadsAlive() > 0) {
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}
