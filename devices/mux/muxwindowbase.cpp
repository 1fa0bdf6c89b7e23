/*
 * Fills header and caption from the device node; without a node the header stays as it was and the
 * name is empty.
 */
#include "devices/mux/muxwindowbase.h"

#include "core/device/devicenode.h"

namespace mux {

MuxWindowBase::MuxWindowBase(const QString &title, QWidget *parent) : DeviceWindow(parent), m_title(title) {}

void MuxWindowBase::showHeader()
{
    if (const TDevicenode *n = deviceNode())
        ShowMuxHeader(this, m_header, *n, m_title);
}

QString MuxWindowBase::deviceName() const { return deviceNode() ? deviceNode()->Name : QString(); }

} // namespace mux
