// What a refused step must leave as it was: what the window shows, the
// device (nothing sent), discovery listening and the status line. The
// stand-in head end and the window area come from unchangedapply.h.
#pragma once

#include "core/discovery/discovery.h"
#include "core/network/netbridge.h"
#include "core/operations/opslots.h"
#include "core/windows/devicewindow.h"
#include "core/windows/progressdisplay.h"
#include "tests/devices/support/simcontrol.h"
#include "tests/devices/support/variantmatrix.h"
#include "tests/devices/support/windowtestsupport.h"
#include "widgets/impstringgrid.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <dlfcn.h>
#include <memory>

namespace refusal {

// The sink of the refusal tests: every progress report kept whole.
class ReportSink : public windowtest::Sink {
public:
    void showProgress(const TProgressReport &r) override
    {
        windowtest::Sink::showProgress(r);
        reports.append(r);
    }
    void clear()
    {
        messages.clear();
        titles.clear();
        buttons.clear();
        progress.clear();
        reports.clear();
    }
    QList<TProgressReport> reports;
};

// What is wrong with the end of an operation that went through while other
// presses were refused: its last end is "Free" and its bar and busy cursor
// are gone.
inline QStringList WentThroughFaults(const QList<TProgressReport> &reports)
{
    QStringList faults;
    QString last;
    for (const TProgressReport &r : reports)
        if (r.Fraction == 1 && (r.Status == StatusText::Free || r.Status == StatusText::UnFinish))
            last = r.Status;
    if (last != StatusText::Free)
        faults << QStringLiteral("the operation that went through ends \"%1\"").arg(last);
    ProgressDisplayState state;
    for (const TProgressReport &r : reports)
        ApplyProgress(state, r);
    if (state.barExists || state.busyCursor)
        faults << QStringLiteral("the display did not end");
    return faults;
}

// What is wrong with the progress reports of a refused step (the display
// ended before it), empty when nothing: the display and the busy cursor
// have ended, "UnFinish" comes at most once, and only in a step that
// started a progress report (or where the Part gives it: `partUnFinish`).
inline QString ReportFault(const QList<TProgressReport> &reports, bool partUnFinish = false)
{
    ProgressDisplayState state;
    bool started = false;
    int unfinished = 0;
    QStringList seen;
    for (const TProgressReport &r : reports) {
        seen << QStringLiteral("%1 %2").arg(r.Status).arg(r.Fraction);
        ApplyProgress(state, r);
        if (r.Status == StatusText::UnFinish && r.Fraction == 1) {
            if (!started && !partUnFinish)
                return QStringLiteral("\"UnFinish\" with no progress started: ") + seen.mid(seen.size() - 6).join(QLatin1Char(','));
            if (++unfinished > 1)
                return QStringLiteral("\"UnFinish\" twice: ") + seen.mid(seen.size() - 6).join(QLatin1Char(','));
        } else if (r.Fraction < 1) {
            started = true;
        }
    }
    if (state.barExists || state.busyCursor)
        return QStringLiteral("the display did not end: ") + seen.mid(seen.size() - 6).join(QLatin1Char(','));
    return {};
}

// One line per item of a tree, indented by depth.
inline void TreeLines(const QTreeWidgetItem *item, int depth, QStringList &out)
{
    out << QString(depth, QLatin1Char(' ')) + item->text(0);
    for (int i = 0; i < item->childCount(); ++i)
        TreeLines(item->child(i), depth + 1, out);
}

// Whether the operator can see `w`: neither it nor a widget around it is
// hidden, a page behind another tab aside.
inline bool Showing(const QWidget *w, const QWidget *window)
{
    for (; w && w != window; w = w->parentWidget())
        if (w->isHidden() && !qobject_cast<const QStackedWidget *>(w->parentWidget()))
            return false;
    return true;
}

// Everything the window shows that an operator reads or edits: edits,
// memos, lists, check boxes, labels, grid cells and tree lines, each named
// by its control.
inline QStringList Shown(const QWidget *window)
{
    QStringList out;
    for (const QWidget *w : window->findChildren<QWidget *>()) {
        if (!Showing(w, window))
            continue;
        const QString name = w->objectName() + QLatin1Char('=');
        if (const auto *e = qobject_cast<const QLineEdit *>(w))
            out << name + e->text();
        else if (const auto *m = qobject_cast<const QPlainTextEdit *>(w))
            out << name + m->toPlainText();
        else if (const auto *c = qobject_cast<const QComboBox *>(w))
            out << name + QString::number(c->currentIndex()) + QLatin1Char(':') + c->currentText();
        else if (const auto *b = qobject_cast<const QAbstractButton *>(w); b && b->isCheckable())
            out << name + (b->isChecked() ? QLatin1String("on") : QLatin1String("off"));
        else if (const auto *l = qobject_cast<const QLabel *>(w))
            out << name + l->text();
        else if (const auto *g = qobject_cast<const TImpStringgrid *>(w)) {
            for (int r = 0; r < g->RowCount(); ++r)
                for (int col = 0; col < g->model()->columnCount(); ++col)
                    out << name + QStringLiteral("%1,%2:").arg(col).arg(r) + g->Cells(col, r);
        } else if (const auto *t = qobject_cast<const QTreeWidget *>(w)) {
            for (int i = 0; i < t->topLevelItemCount(); ++i)
                TreeLines(t->topLevelItem(i), 0, out);
        }
    }
    return out;
}

// What differs between two views of a window (their order aside: a page
// moved between tabs lists its controls elsewhere); empty when nothing.
inline QString Change(QStringList before, QStringList after)
{
    before.sort();
    after.sort();
    QStringList gone, come;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(gone));
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(come));
    if (gone.isEmpty() && come.isEmpty())
        return {};
    return gone.join(QLatin1Char('|')) + QStringLiteral(" -> ") + come.join(QLatin1Char('|'));
}

// The calls that reached the stand-in since its journal was cleared, loads
// left out: a refused step sends nothing and starts nothing.
inline QStringList SentToDevice()
{
    QStringList sent;
    for (const QString &line : SimJournal().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.startsWith(QStringLiteral("Load\t")))
            sent << line.section(QLatin1Char('\t'), 0, 1);
    return sent;
}

// Discovery listening through a stand-in library that answers every pass
// with no change, so that a test can see whether a step stopped it. A
// single device's query ("Add Remote Node", a node's refresh) goes to
// `remote`; without one the library lacks that export.
class Listening {
public:
    explicit Listening(std::function<std::optional<TDevicenode>(const QString &ip)> remote = {})
    {
        DiscoveryLibrary fake;
        fake.remoteUDP = std::move(remote);
        fake.resolve = [](const char *) { return true; };
        fake.udpListen = [](qint32, const QByteArray &, quint8 stop) -> std::optional<std::vector<TDevicenode>> {
            if (!stop)
                QThread::msleep(5);
            return std::vector<TDevicenode>{};
        };
        SetDiscoveryLibrary(fake);
    }
    ~Listening()
    {
        StopDiscovery(DiscoveryListen);
        (void)QTest::qWaitFor([] { return DiscoveryWorkersAlive() == 0; }, 5000);
        SetDiscoveryLibrary(std::nullopt);
    }
    static bool start()
    {
        StartDiscovery(DiscoveryListen, QStringLiteral("127.0.0.1"), nullptr);
        return DiscoveryRunning();
    }
};

// The device's operation slot held by someone else while it lives.
class BusyDevice {
public:
    explicit BusyDevice(const QString &ip) : m_stop(std::make_shared<std::atomic<bool>>(false))
    {
        m_ticket = OperationSlots().claim(ip, m_stop);
    }
    ~BusyDevice()
    {
        if (m_ticket)
            OperationSlots().release(*m_ticket);
    }
    bool held() const { return m_ticket.has_value(); }

private:
    StopFlag m_stop;
    std::optional<SlotTicket> m_ticket;
};

// The network library cannot be found while it lives. The stand-in stays
// loaded, with its devices and blocks, for the test's own calls.
class NoLibrary {
public:
    NoLibrary()
    {
        static void *const kept = dlopen((QCoreApplication::applicationDirPath() + QStringLiteral("/")
                                          + QLatin1String(NETDLL_LIBRARY_FILE)).toLocal8Bit().constData(),
                                         RTLD_NOW | RTLD_NOLOAD);
        if (!kept)
            qFatal("the stand-in is not loaded");
        NetBridge::Unload();
        NetBridge::SetLibraryFolder(m_empty.path());
    }
    ~NoLibrary()
    {
        NetBridge::Unload();
        NetBridge::SetLibraryFolder(QCoreApplication::applicationDirPath());
    }

private:
    QTemporaryDir m_empty;
};

// The device of type `type` (the stand-in's defaults), added under a name
// of its own; `config` adds configuration fields as JSON members.
inline TDevicenode AddDevice(const char *type, int n, const char *config = "")
{
    variants::Variant v{.tag = "Refusal", .type = type};
    v.config = config;
    TDevicenode r = variants::RecordOf(v, 900 + n);
    r.Name = QStringLiteral("Refusal-%1").arg(n);
    if (!variants::Present(v, r))
        qFatal("the stand-in refused device %d", n);
    return r;
}

// The window's buttons whose caption starts with one of `captions` and
// that an operator can press.
template <typename Pressable>
QList<QAbstractButton *> Buttons(QWidget *window, const QStringList &captions, Pressable pressable)
{
    QList<QAbstractButton *> out;
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        const QString caption = b->text().trimmed();
        for (const QString &c : captions)
            if (caption.startsWith(c) && pressable(b, window)) {
                out << b;
                break;
            }
    }
    return out;
}

}  // namespace refusal
