#pragma once

#include <QAccessible>

// The platform's accessibility switch, which an assistive client turns on
// over the platform's bridge; the offscreen platform has no bridge, so the
// tests turn it on themselves through Qt's own (non-public) entry points.
class QPlatformAccessibility {
public:
    void setActive(bool active);
};
class QPlatformIntegration {
public:
    QPlatformAccessibility *accessibility() const;
};
class QGuiApplicationPrivate {
public:
    static QPlatformIntegration *platform_integration;
};

namespace accessibilityswitch {

inline void SetAccessibilityActive(bool active)
{
    if (QGuiApplicationPrivate::platform_integration)
        if (QPlatformAccessibility *a = QGuiApplicationPrivate::platform_integration->accessibility())
            a->setActive(active);
    QAccessible::setActive(active);
}

} // namespace accessibilityswitch
