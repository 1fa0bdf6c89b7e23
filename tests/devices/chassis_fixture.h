// Shared by the encoder chassis window tests: the page control of a chassis
// window, list items and the head of a backup file.
#pragma once

#include "core/device/devicenode.h"
#include "tests/devices/support/windowtestsupport.h"

#include <QComboBox>
#include <QTabWidget>

namespace chassistest {

// "Main Slot" and the five slot pages.
inline QTabWidget *Pages(QWidget *w)
{
    for (QTabWidget *tabs : w->findChildren<QTabWidget *>())
        if (tabs->count() == 6 && tabs->tabText(0) == QLatin1String("Main Slot"))
            return tabs;
    qFatal("no chassis pages");
    return nullptr;
}

inline QStringList Items(const QComboBox *box)
{
    QStringList all;
    for (int i = 0; i < box->count(); ++i)
        all << box->itemText(i);
    return all;
}

// The five length-prefixed device texts a backup file starts with.
inline QByteArray BackupHead(const TDevicenode &r)
{
    QByteArray head;
    for (const QString &text : {r.SN, r.Name, r.IP, r.TypeKey, r.SoftwareVersion})
        head += char(text.size()) + text.toLatin1();
    return head;
}

}  // namespace chassistest
