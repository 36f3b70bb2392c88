#include "qanbasiclibs/qany/system/QanYScreen.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/Monitors.h"
#include "qanbasiclibs/qanz/core/QanZRectList.h"

namespace {

// a + b - c without overflow, saturated to the 32-bit range.
int32_t Offset(int32_t a, int32_t b, int32_t c)
{
    const int64_t v = static_cast<int64_t>(a) + b - c;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

QanZListTemplate<QanZRect> QanYGetMonitorRects(int32_t workAreas)
{
    QanZListTemplate<QanZRect> list;
    std::vector<platform::MonitorInfo> monitors;
    if (!platform::monitors(&monitors))
        return list;
    for (const platform::MonitorInfo& m : monitors) {
        const platform::ScreenRect& r = workAreas == 1 ? m.workArea : m.area;
        const QanZRect rect(r.left, r.top, r.right, r.bottom);
        if (m.primary) {
            if (auto* element = new (std::nothrow) QanZListTemplate<QanZRect>::Element(rect))
                list.InsTop(element);
        } else {
            list.AddTail(rect);
        }
    }
    return list;
}

bool QanYIsRectOnMonitors(const QanZRect& rect)
{
    QanZListTemplate<QanZRect> monitors = QanYGetMonitorRects(0);
    const int32_t count = monitors.GetCount();
    if (count == 0)
        return false;
    // What is left of the rectangle after every monitor is cut out of it.
    QanZRectList rest;
    rest.AddRect(rect);
    for (int32_t i = 0; i < count && rest.GetCount() > 0; ++i) {
        if (const QanZRect* m = monitors.GetAt(i))
            rest.Subtract(*m);
    }
    return rest.GetCount() == 0;
}

QanZRect* QanYRectForOrientation(QanZRect* out, const QanZRect& in, int32_t orientation, int32_t toOrigin)
{
    *out = in;
    if (toOrigin == 1) {
        out->right = Offset(0, in.right, in.left);
        out->bottom = Offset(0, in.bottom, in.top);
        out->left = 0;
        out->top = 0;
    }
    if (orientation >= 5 && orientation <= 8) {
        const int32_t left = out->left, top = out->top;
        // Differences of 32-bit coordinates need 33 bits.
        out->right = Offset(left, in.bottom, in.top);
        out->bottom = Offset(top, in.right, in.left);
    }
    return out;
}
