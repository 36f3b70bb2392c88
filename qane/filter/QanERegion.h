#pragma once
// A closed polygon in image coordinates that limits processing to part of an image.
// Every image server can hold one; a filter hands its source the region grown by
// its neighbourhood (Expand). Edges join consecutive points and the last point to
// the first; fewer than 3 points means no region.
#include <cstdint>

#include "qane/server/QanEImageBasicFunctions.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZPolygon2.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"

class QanERegion : public QanZObjContents, public QanEImageBasicFunctions {
public:
    QanERegion() = default;
    QanERegion(const QanERegion& other);
    // A copy of the points; 1 or 2 points give no points.
    explicit QanERegion(const QanZPolygon2* points);
    // The points become a copy of other's, in order (nothing when other is this
    // region); the object part (count, lock, state) stays this region's.
    QanERegion& operator=(const QanERegion& other);
    ~QanERegion() override = default;

    int32_t GetPointNum() const { return m_Points.GetCount(); }
    void Clear() { m_Points.DelAll(); }
    // The region becomes the rectangle's outline (right and bottom exclusive): its
    // corners (left, top), (right - e, top), (right - e, bottom - e), (left,
    // bottom - e) with e = 0.99999999, so that the last column and row lie inside.
    static QanERegion& SetRect(QanERegion& region, const QanZRect& rect);
    // None or an empty list clears, 1 or 2 points give -1 unchanged, else a copy; 0.
    int16_t SetPolygon(const QanZPolygon2* points);
    // out emptied and given a copy of the points; -1 for null.
    int16_t GetPolygon(QanZPolygon2* out) const;
    // x of the outline's crossings with row y, ascending: their count, -1 when more
    // than capacity.
    int32_t GetCrossPointsH(double y, double* out, int32_t capacity) const;
    // The bounding rectangle rounded outwards (right and bottom exclusive).
    QanZRect GetBoundRect() const;
    // Sum of the turning angles at the vertices: ±2π for a simple polygon, positive
    // clockwise on screen (y down); 0 below 3 points.
    double GetTurningAngle() const;

    // Reshaping into out, which may be this region: a result of 3 or more points
    // replaces out's points, an empty one clears them (0), one of 1 or 2 points
    // returns -1 with out unchanged.
    // Drops the points whose squared distance to the line through their neighbours
    // is at most tolerance (negative: |Q - P|² × 1e-20).
    int16_t Simplify(QanERegion& out, double tolerance) const;
    // Grows every edge outwards by dx horizontally and dy vertically (negative
    // shrinks) and keeps the largest simple loop of the result.
    int16_t Expand(QanERegion& out, double dx, double dy) const;
    // Splits a self-crossing outline into simple loops: the number written into
    // out[0 .. capacity-1], or -1.
    int32_t DivideClosedRegion(QanERegion* out, int32_t capacity) const;
    // The loop with the most points; -1 when there is none.
    int16_t KeepLargestLoop(QanERegion& out) const;

    QanZPolygon2 m_Points;

private:
    // Points of a result into out by the rule of the reshaping operations.
    static int16_t Store(QanERegion& out, QanZPolygon2& result);
    QanZPolygon2& Points() const { return const_cast<QanZPolygon2&>(m_Points); }
};
