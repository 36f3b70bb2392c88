#pragma once
// Monitor rectangles and two geometry services of the system layer: whether a
// screen rectangle lies wholly on the monitors, and the rectangle an image takes
// after an Exif orientation. With them the desktop and shell helpers of window
// code: the desktop panel, the monitor of a rectangle, folders, path roots,
// system icons and texts shortened to a width.
#include <cstdint>
#include <string>

#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/core/QanZString.h"

// One rectangle per monitor, the primary first, the others in the window
// system's order: its work area when workAreas is 1, else its whole area.
QanZListTemplate<QanZRect> QanYGetMonitorRects(int32_t workAreas);

// True when every point of rect lies on some monitor (an empty rectangle has no
// point off them); false when any part lies outside all monitors or there are none.
bool QanYIsRectOnMonitors(const QanZRect& rect);

// out = in, moved to (0, 0) when toOrigin is 1; orientations 5 to 8 exchange its
// width and height, keeping its left and top. Answers out.
QanZRect* QanYRectForOrientation(QanZRect* out, const QanZRect& in, int32_t orientation, int32_t toOrigin);

// The desktop panel (the task bar) of the primary monitor: the strip along one
// side that its work area leaves out. All zero when there is none.
QanZRect QanYGetTaskbarRect();

// The system's version coded major × 256 + minor, each decimal digit in its own
// hexadecimal digit (10.0 is 0x1000). This system answers as the newest the code
// knows; asked once.
int32_t QanYGetWindowsVersion();
// True when the operating system itself is 64-bit (not only this process).
bool QanYIs64BitWindows();

// True when the path (UTF-16) names a folder whose status can be read.
bool QanYIsDirectory(const std::u16string& path);

// The monitor the rectangle lies most on (the primary when it lies on none):
// its whole rectangle, or with workArea its work area less the desktop panel
// when that covers a whole side. All zero without monitors.
QanZRect QanYGetMonitorRect(const QanZRect& rect, bool workArea);
// True when the rectangle overlaps some monitor with positive width and height,
// whose rectangle then goes to out (may be null); monitors are tried in the
// order of QanYGetMonitorRects(0).
bool QanYIsRectOnMonitor(const QanZRect& rect, QanZRect* out);

// The icon at index of the desktop's icon theme (platform/ShellIcons.h); null
// for a negative index or when the window system gives none.
void* QanYGetSystemIcon(int32_t index, bool small);

// The root of a path: "//server/share" of a network path (//server/share/...,
// also when nothing follows the share), the drive of a text that carries one
// ("C:"), else nothing; a path shorter than 2 characters has none. With
// addSeparator a '/' is appended (to an empty root as well).
QanZString QanYGetRootPath(const QanZString& path, bool addSeparator);

// Measures the width of a UTF-8 text in pixels, as drawn in some font.
class QanYTextMeasure {
public:
    virtual ~QanYTextMeasure() = default;
    virtual int32_t MeasureWidth(const char* utf8) = 0;
};
// The text when it fits width; else as many of its first characters as fit
// with the suffix after them, and the empty text when not even the first one
// fits with the suffix. Characters are never split. UTF-8 result.
QanZString QanYFitTextToWidth(QanYTextMeasure& measure, const QanZString& text, int32_t width,
                              const QanZString& suffix);
