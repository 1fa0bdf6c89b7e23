// Process-wide state the main window sets up at start-up and the discovery,
// tree, log and operation code share. Everything here but the forbidden-IP
// list is touched on the GUI thread only.
#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <array>

// Addresses of devices in an IP conflict; device operations on them are refused.
// Read by workers, so guarded.
class ForbiddenIPList {
public:
    void add(const QString &ip);  // no repeats
    [[nodiscard]] bool contains(const QString &ip) const;
    void clear();
    QStringList items() const;

private:
    mutable QMutex m_mutex;
    QStringList m_items;
};

struct AppState {
    ForbiddenIPList forbiddenIPs;
    bool logClearedFlag = false;
    bool firstDiscoveryPass = true;
    int sortKey = 0;                       // 0 name, 1 serial number, 2 address
    std::array<bool, 3> sortAscending{};   // per sort key
};

AppState &App();
