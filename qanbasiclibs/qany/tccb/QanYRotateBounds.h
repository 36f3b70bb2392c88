#pragma once
// Small helpers of the system layer: turning a point about a centre and the
// bounding rectangles of turned rectangles and point lists (where rotated text
// lands), and the length of a month.
//
// The bounds here are inclusive: right and bottom are the largest coordinates
// themselves, not one beyond.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZRect.h"

// Turns (*x, *y) by angle degrees about (centreX, centreY), in place. With y
// growing downwards a positive angle turns clockwise on the screen. Parts within
// 1e-10 of 0 count as 0, so that quarter and half turns land on whole pixels;
// the results are truncated towards zero (and held to the int32 range).
void QanYRotatePoint(int32_t* x, int32_t* y, double angle, int32_t centreX, int32_t centreY);

// The bound of in's four corners turned by angle degrees about its centre (in
// integer division); returns out.
QanZRect* QanYGetRotatedRectBound(QanZRect* out, const QanZRect* in, double angle);

// The bound of count points; (0, 0, 0, 0) without points. Returns out.
QanZRect* QanYGetPointsBoundRect(QanZRect* out, int32_t count, const QanZPoint* points);

// Days of month (1 to 12) of a Gregorian year; any other month number gives 31.
int32_t QanYGetDaysInMonth(int32_t year, int32_t month);
