#pragma once

// Shared by the multiplexer tests: a main-window sink that records what it
// is asked, and the new multiplexer window opened on the stand-in's default
// "NewMux" device.

#include "core/operations/initialloads.h"
#include "core/messages/mainmessages.h"
#include "core/network/netbridge.h"
#include "devices/mux/newmuxwindow.h"
#include "tests/devices/support/simcontrol.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

class RecordingSink : public MainWindowSink {
public:
    // OK boxes answer OK, questions `answers` by their text, else `answer`.
    int showMessageBox(const TMessageBoxRequest &r) override
    {
        shown << ComposeMessageText(r);
        return r.Buttons == 2 ? ResultOk : answers.value(r.Text, answer);
    }
    void showProgress(const TProgressReport &r) override
    {
        statuses << r.Status;
        fractions << r.Fraction;
        names << r.DeviceName;
    }
    void refreshNode(TDevicenode *node) override { refreshed << node; }
    void addLogRecord(const LogRecordVariant &, quint8) override {}

    QStringList shown;
    QStringList statuses;
    QList<double> fractions;
    QStringList names;
    QList<TDevicenode *> refreshed;
    int answer = ResultYes;
    QHash<QString, int> answers;
};

// The output tables were shown with their "InitDisp" progress, each
// reported under its table kind.
inline bool ShowedTableProgress(const QStringList &statuses, const QStringList &names)
{
    for (const char *kind : {"PMT", "SDT", "CAT", "NIT"}) {
        bool seen = false;
        for (int i = 0; i < statuses.size() && i < names.size(); ++i)
            seen |= statuses[i] == QLatin1String("InitDisp") && names[i] == QLatin1String(kind);
        if (!seen)
            return false;
    }
    return true;
}

// A fresh stand-in state in `dir` for the test `name`, the library loaded from the program's folder.
inline void UseFreshSimState(const QTemporaryDir &dir, const QString &name)
{
    qputenv("NETSIM_STATE", dir.filePath(QStringLiteral("state-") + name).toLocal8Bit());
    qunsetenv("NETSIM_CONFIG");
    NetBridge::Unload();
    NetBridge::SetLibraryFolder(QCoreApplication::applicationDirPath());
}

// The stand-in's default new multiplexer: 8 inputs, 2 outputs.
inline TDevicenode SimNewMuxNode()
{
    TDevicenode node;
    node.TypeKey = QStringLiteral("NewMux");
    node.IP = QStringLiteral("192.168.10.12");
    node.Name = QStringLiteral("NewMux-SIM");
    node.ModelName = QStringLiteral("SIM-NMUX82-LONG-MODEL");
    node.HardwareVersion = QStringLiteral("1.2.0");
    node.SoftwareVersion = QStringLiteral("4.0.2");
    node.Capability = 0x0208;
    node.Online = 1;
    return node;
}

// The stand-in's default old multiplexer.
inline TDevicenode SimOldMuxNode()
{
    TDevicenode node;
    node.TypeKey = QStringLiteral("Mux");
    node.IP = QStringLiteral("192.168.10.11");
    node.Name = QStringLiteral("Mux-SIM");
    node.ModelName = QStringLiteral("SIM-MUX8-A-LONG-MODEL");
    node.HardwareVersion = QStringLiteral("1.0.0");
    node.SoftwareVersion = QStringLiteral("3.1.0");
    node.Online = 1;
    return node;
}

// The stand-in's IP encoder-multiplexer with the capability word given.
inline TDevicenode SimIPEncMuxNode(uint32_t capability)
{
    TDevicenode node;
    node.TypeKey = QStringLiteral("IPEncMux");
    node.SN = QStringLiteral("SIM-12");
    node.IP = QStringLiteral("192.168.10.22");
    node.Name = QStringLiteral("IPEncMux-SIM");
    node.ModelName = QStringLiteral("SIM-IPENCMUX");
    node.SoftwareVersion = QStringLiteral("2.2.0");
    node.Capability = capability;
    node.Online = 1;
    return node;
}

// Loads the device's blocks with `load` as the application does and opens
// a `Window` on them; null when the load failed.
template <typename Window>
std::unique_ptr<Window> OpenOnSimLoad(TDevicenode &node,
                                      bool (*load)(const TDevicenode &, LoadResult &, const StopFlag &))
{
    LoadResult blocks;
    if (!load(node, blocks, MakeStopFlag()))
        return nullptr;
    auto w = std::make_unique<Window>();
    w->bindNode(&node);
    w->takeLoad(std::move(blocks));
    return w;
}

// Loads the device's blocks as the application does and opens its window.
inline std::unique_ptr<TFrmNewMux> OpenSimNewMux(TDevicenode &node)
{
    return OpenOnSimLoad<TFrmNewMux>(node, LoadNewMuxParams);
}

// How many calls of the stand-in's journal name `op`.
inline int SimJournalCount(const QString &op)
{
    const QStringList lines = SimJournal().split(QLatin1Char('\n'));
    int n = 0;
    for (const QString &line : lines)
        n += line.section(QLatin1Char('\t'), 0, 0) == op ? 1 : 0;
    return n;
}
