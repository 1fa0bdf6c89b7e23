/*
 * Holds the one shared AppState, built on first use, and locks its forbidden-address list on every
 * access.
 */
#include "core/settings/appstate.h"

#include <QMutexLocker>

void ForbiddenIPList::add(const QString &ip)
{
    // One lock spans check and append, so simultaneous adds cannot store duplicates.
    QMutexLocker lock(&m_mutex);
    if (!m_items.contains(ip))
        m_items.append(ip);
}

bool ForbiddenIPList::contains(const QString &ip) const
{
    QMutexLocker lock(&m_mutex);
    return m_items.contains(ip);
}

void ForbiddenIPList::clear()
{
    QMutexLocker lock(&m_mutex);
    m_items.clear();
}

QStringList ForbiddenIPList::items() const
{
    QMutexLocker lock(&m_mutex);
    return m_items;
}

AppState &App()
{
    static AppState state;
    return state;
}
