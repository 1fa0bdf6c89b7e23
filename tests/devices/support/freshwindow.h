#pragma once

// A case's own device on the stand-in and its window, the only one open in
// the test's window area: a device of a variant of the matrix, numbered by
// the case so that no other case has touched it.

#include "tests/devices/support/variantmatrix.h"
#include "tests/devices/support/windowtestsupport.h"

#include <QMdiArea>

#include <functional>

namespace windowtest {

// Ends what unchanged::StartVariantHeadEnd started: closes the area with its
// windows (false when operations still ran after the wait) and lets go of
// the main window's sink.
inline bool StopVariantHeadEnd(QMdiArea *&area)
{
    const bool idle = CloseWindowArea(area);
    SetMainWindowSink(nullptr);
    return idle;
}

// Closes every window of `area`; they are deleted on return.
inline void CloseAllWindows(QMdiArea *area)
{
    area->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Device number `n` of variant `v` (its IP and serial number are the
// number's), added to the stand-in with the variant's blocks; `adjust`
// changes the record before. Null when the stand-in did not take it.
inline TDevicenode *FreshDevice(Records &records, const variants::Variant &v, int n,
                                const std::function<void(TDevicenode &)> &adjust = {})
{
    TDevicenode *record = records.keep(variants::RecordOf(v, n));
    if (adjust)
        adjust(*record);
    return variants::Present(v, *record) ? record : nullptr;
}

struct FreshSetUp {
    std::function<void(TDevicenode &)> adjust; // the record, before the stand-in adds the device
    std::function<bool(TDevicenode &)> seed;   // the device's blocks, before its window opens
};

struct FreshWindow {
    TDevicenode *record = nullptr;
    DeviceWindow *window = nullptr;
};

// Closes every window of `area`, makes device number `n` of the variant
// tagged `tag` (FreshDevice, then `setUp.seed`) and opens its window from
// the stand-in. `window` is null when anything of it failed.
inline FreshWindow OpenFresh(QMdiArea *area, Records &records, const char *tag, int n, const FreshSetUp &setUp = {})
{
    CloseAllWindows(area);
    FreshWindow fresh;
    const variants::Variant *v = variants::Find(QLatin1String(tag));
    if (!v)
        return fresh;
    fresh.record = FreshDevice(records, *v, n, setUp.adjust);
    if (fresh.record && (!setUp.seed || setUp.seed(*fresh.record)))
        fresh.window = OpenFromStandIn<DeviceWindow>(fresh.record);
    return fresh;
}

} // namespace windowtest
