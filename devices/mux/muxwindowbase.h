#pragma once

// What the old and the new multiplexer window hold alike: the header labels
// shown under the window's title, the PSI table services (tests put in their
// own) and whether the window shows a backup file.

#include "core/windows/devicewindow.h"
#include "devices/mux/muxwindowparts.h"
#include "devices/mux/psitablebuttons.h"

#include <QString>

class QLabel;

namespace mux {

class MuxWindowBase : public DeviceWindow, public ProgramTreeRoles {
public:
    QLabel *nameLabel() const { return m_header.name; }
    QLabel *statusLabel() const { return m_header.status; }
    // Tests put in their own device read or editor (an empty function keeps the standard one).
    void setPsiTableServices(PsiTableServices services) { m_psiServices = std::move(services); }

protected:
    // `title` goes before the device name in the caption.
    MuxWindowBase(const QString &title, QWidget *parent);

    // The header labels and the caption from the device node.
    void showHeader();
    QString deviceName() const;

    MuxHeaderLabels m_header;
    PsiTableServices m_psiServices;
    bool m_fromBackup = false;
    // Set while a load is shown: the controls then show what the device
    // holds, and no edit handler (a check, a question, a write) runs.
    bool m_reloading = false;

private:
    QString m_title;
};

} // namespace mux
