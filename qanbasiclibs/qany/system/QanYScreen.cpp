#include "qanbasiclibs/qany/system/QanYScreen.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

#include <string>
#include <sys/stat.h>
#include <sys/utsname.h>

#include "platform/CodePage.h"
#include "platform/Monitors.h"
#include "platform/ShellIcons.h"
#include "qanbasiclibs/qanz/core/QanZRectList.h"

namespace {

// a + b - c without overflow, saturated to the 32-bit range.
int32_t Offset(int32_t a, int32_t b, int32_t c)
{
    const int64_t v = static_cast<int64_t>(a) + b - c;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

QanZRect ToRect(const platform::ScreenRect& r)
{
    return QanZRect(r.left, r.top, r.right, r.bottom);
}

int64_t OverlapArea(const QanZRect& a, const QanZRect& b)
{
    const int64_t w = static_cast<int64_t>(std::min(a.right, b.right)) - std::max(a.left, b.left);
    const int64_t h = static_cast<int64_t>(std::min(a.bottom, b.bottom)) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

// source less cut, when cut covers a whole side of it (its full width or height
// from one edge); otherwise source unchanged.
QanZRect SubtractSide(const QanZRect& source, const QanZRect& cut)
{
    QanZRect r = source;
    if (OverlapArea(source, cut) == 0)
        return r;
    const bool fullWidth = cut.left <= source.left && cut.right >= source.right;
    const bool fullHeight = cut.top <= source.top && cut.bottom >= source.bottom;
    if (fullWidth && cut.top <= source.top)
        r.top = std::max(r.top, cut.bottom);
    else if (fullWidth && cut.bottom >= source.bottom)
        r.bottom = std::min(r.bottom, cut.top);
    else if (fullHeight && cut.left <= source.left)
        r.left = std::max(r.left, cut.right);
    else if (fullHeight && cut.right >= source.right)
        r.right = std::min(r.right, cut.left);
    if (r.right <= r.left || r.bottom <= r.top)
        return QanZRect();
    return r;
}

// Bytes of the UTF-8 character that starts at p.
size_t CharacterBytes(const std::string& s, size_t p)
{
    const auto c = static_cast<unsigned char>(s[p]);
    size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    while (n > 1 && (p + n > s.size()))
        --n;
    return n;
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

QanZRect QanYGetTaskbarRect()
{
    std::vector<platform::MonitorInfo> monitors;
    if (!platform::monitors(&monitors))
        return QanZRect();
    for (const platform::MonitorInfo& m : monitors) {
        if (!m.primary)
            continue;
        const platform::ScreenRect& a = m.area;
        const platform::ScreenRect& w = m.workArea;
        const int sides = (w.left != a.left) + (w.top != a.top) + (w.right != a.right) + (w.bottom != a.bottom);
        if (sides != 1)
            return QanZRect();
        if (w.top != a.top)
            return QanZRect(a.left, a.top, a.right, w.top);
        if (w.bottom != a.bottom)
            return QanZRect(a.left, w.bottom, a.right, a.bottom);
        if (w.left != a.left)
            return QanZRect(a.left, a.top, w.left, a.bottom);
        return QanZRect(w.right, a.top, a.right, a.bottom);
    }
    return QanZRect();
}

int32_t QanYGetWindowsVersion()
{
    // Asked once; -1 until then.
    static std::atomic<int32_t> version{-1};
    int32_t v = version.load(std::memory_order_relaxed);
    if (v < 0) {
        constexpr int32_t major = 10;
        constexpr int32_t minor = 0;
        v = major * 256 + minor + (minor / 10) * 6 + (major / 10) * 1536;
        version.store(v, std::memory_order_relaxed);
    }
    return v;
}

bool QanYIs64BitWindows()
{
    if (QanYGetWindowsVersion() <= 0x500)
        return false;
    struct utsname name;
    if (::uname(&name) != 0)
        return false;
    const std::string machine = name.machine;
    return machine.find("64") != std::string::npos;
}

bool QanYIsDirectory(const std::u16string& path)
{
    std::string bytes;
    if (path.empty() ||
        !platform::codepage::fromUtf16(platform::codepage::kUtf8, path.data(), path.size(), &bytes, nullptr,
                                       platform::codepage::kFailOnInvalidWide))
        return false;
    struct stat st;
    return ::stat(bytes.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

QanZRect QanYGetMonitorRect(const QanZRect& rect, bool workArea)
{
    std::vector<platform::MonitorInfo> monitors;
    QanZRect result;
    bool found = false;
    if (platform::monitors(&monitors) && !monitors.empty()) {
        // The monitor with the largest part of the rectangle, else the primary.
        const platform::MonitorInfo* best = nullptr;
        int64_t bestArea = 0;
        for (const platform::MonitorInfo& m : monitors) {
            const int64_t area = OverlapArea(rect, ToRect(m.area));
            if (area > bestArea) {
                bestArea = area;
                best = &m;
            }
        }
        if (!best) {
            for (const platform::MonitorInfo& m : monitors) {
                if (m.primary)
                    best = &m;
            }
        }
        if (best) {
            found = true;
            if (!workArea)
                return ToRect(best->area);
            result = ToRect(best->workArea);
        }
    }
    if (!workArea && !found)
        return QanZRect();
    return SubtractSide(result, QanYGetTaskbarRect());
}

bool QanYIsRectOnMonitor(const QanZRect& rect, QanZRect* out)
{
    QanZListTemplate<QanZRect> monitors = QanYGetMonitorRects(0);
    for (int32_t i = 0; i < monitors.GetCount(); ++i) {
        const QanZRect* m = monitors.GetAt(i);
        if (m && OverlapArea(rect, *m) > 0) {
            if (out)
                *out = *m;
            return true;
        }
    }
    return false;
}

void* QanYGetSystemIcon(int32_t index, bool small)
{
    return platform::systemIcon(index, small);
}

QanZString QanYGetRootPath(const QanZString& path, bool addSeparator)
{
    const QanZString copy(path);
    const std::string p = copy.GetText();
    std::string root;
    if (p.size() >= 2) {
        if (p[0] == '/' && p[1] == '/') {
            // //server/share/...: the server and the share must both be named.
            const size_t server = p.find('/', 2);
            if (server != std::string::npos && server > 2 && server + 1 < p.size()) {
                const size_t share = p.find('/', server + 1);
                if (share == std::string::npos)
                    root = p;
                else if (share > server + 1)
                    root = p.substr(0, share);
            }
        } else if (p[1] == ':') {
            root = p.substr(0, 2);
        }
    }
    if (addSeparator)
        root += '/';
    QanZString result(static_cast<const char*>(nullptr), 0, copy.GetCodePage());
    result = root.c_str();
    return result;
}

QanZString QanYFitTextToWidth(QanYTextMeasure& measure, const QanZString& text, int32_t width,
                              const QanZString& suffix)
{
    int16_t error = 0;
    const std::string full = text.ConvertCodePage(platform::codepage::kUtf8, text.GetCodePage(), &error).GetText();
    const std::string tail = suffix.ConvertCodePage(platform::codepage::kUtf8, suffix.GetCodePage(), &error).GetText();
    // Where each character of the text starts.
    std::vector<size_t> starts;
    for (size_t p = 0; p < full.size(); p += CharacterBytes(full, p))
        starts.push_back(p);
    std::string result = full;
    size_t keep = starts.size();
    while (measure.MeasureWidth(result.c_str()) > width) {
        if (keep < 2) {
            result.clear();
            break;
        }
        --keep;
        result = full.substr(0, starts[keep]) + tail;
    }
    QanZString out(static_cast<const char*>(nullptr), 0, platform::codepage::kUtf8);
    out = result.c_str();
    return out;
}
