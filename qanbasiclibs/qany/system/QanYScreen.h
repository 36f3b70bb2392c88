#pragma once
// Monitor rectangles and two geometry services of the system layer: whether a
// screen rectangle lies wholly on the monitors, and the rectangle an image takes
// after an Exif orientation.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"

// One rectangle per monitor, the primary first, the others in the window
// system's order: its work area when workAreas is 1, else its whole area.
QanZListTemplate<QanZRect> QanYGetMonitorRects(int32_t workAreas);

// True when every point of rect lies on some monitor (an empty rectangle has no
// point off them); false when any part lies outside all monitors or there are none.
bool QanYIsRectOnMonitors(const QanZRect& rect);

// out = in, moved to (0, 0) when toOrigin is 1; orientations 5 to 8 exchange its
// width and height, keeping its left and top. Answers out.
QanZRect* QanYRectForOrientation(QanZRect* out, const QanZRect& in, int32_t orientation, int32_t toOrigin);
