#pragma once
// A closed polygon of real 2-D points held as an intrusive list: the last vertex
// connects to the first. Beside list access it has binary and text forms,
// scanline crossings, the point-in-polygon test, self-crossing tests, bounding
// and inner rectangles, and polygons of few vertices built from a point cloud or
// another polygon. Adding and copying take no lock; GetAt and SetAt take the
// list lock only for the cursor, which makes walks over rising indices O(1).
// A polygon is used by one thread at a time.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

class QanZFileFormat;
class QanZStorage;

class QanZPolygon2Element : public QanZListElement {
public:
    explicit QanZPolygon2Element(const _QANZVECTOR2& point) : m_Point(point) {}

    _QANZVECTOR2 m_Point;
};

class QanZPolygon2 : public QanZList {
public:
    // A stored polygon whose vertex count does not fit the data it came with.
    static constexpr int16_t kErrRecord = -10707;

    QanZPolygon2() = default;
    // Deletes every point.
    ~QanZPolygon2() override;

    // Appends a copy of point; null, with the polygon unchanged, when the element
    // cannot be allocated.
    QanZPolygon2Element* AddTail(const _QANZVECTOR2& point);
    // Inserts a copy of point before the first vertex; the cursor follows its
    // element. Null when the element cannot be allocated.
    QanZPolygon2Element* AddHead(const _QANZVECTOR2& point);
    // Point at index; (0, 0) outside 0..count-1.
    _QANZVECTOR2 GetAt(int32_t index);
    // Replaces the point at index: 0, or -1 outside 0..count-1.
    int16_t SetAt(int32_t index, const _QANZVECTOR2& point);
    // Replaces the points by copies of other's, in order.
    void Copy(QanZPolygon2& other);

    // Binary form in the file's open chunk: int32 vertex count, then x and y of
    // each vertex as doubles. 0, or the first failing code of the file.
    int16_t WriteTo(QanZFileFormat* file);
    // Replaces the vertices by a stored polygon read at the file's position. A
    // count that does not fit the rest of the chunk (or file) gives kErrRecord;
    // on any failure the polygon is left empty, never half read.
    int16_t ReadFrom(QanZFileFormat* file);
    // Text form: "QanZPolygon2=\t<count>" (or "<name>\t<count>"), then "x\ty"
    // with six decimals per vertex, each line ended by CR LF. 0, -1 without a
    // storage, or the storage's code of the first failing write.
    int16_t WriteText(QanZStorage* storage, const char* name);
    // Moves every vertex by (dx, dy).
    void Offset(int32_t dx, int32_t dy);

    // x of the crossings of the horizontal line at y with the outline, ascending,
    // into out (capacity values): their count, or -1 when there are more (out is
    // then full). A vertex on the line counts once where the outline passes it,
    // not at all where it turns back, and a horizontal run counts at its ends
    // (twice at an extremum, once on a monotone run). Fewer than 3 vertices: 0.
    int32_t GetCrossX(double y, double* out, int32_t capacity);
    // The same for the vertical line at x (y of the crossings).
    int32_t GetCrossY(double x, double* out, int32_t capacity);
    // Inside or on the outline (the spans between crossing pairs are closed);
    // outside when the line at p.y crosses more than 32 times.
    bool IsInclude(const _QANZVECTOR2& p);
    // Would the edge from vertex n (or from point, when given, which stands in
    // for vertex n) to vertex n + 1, or with point the edge from vertex n - 1 to
    // point, cross an edge that shares no vertex with it? Crossings within 0.01
    // of an end do not count. False for fewer than 4 vertices or n out of range.
    bool IsCrossEdge(int32_t n, const _QANZVECTOR2* point);
    // True when some edge crosses an edge that shares no vertex with it.
    bool IsSelfCross();

    // Bounding rectangle; all zero for fewer than 2 vertices or an extent not
    // above 1e-10.
    QanZRectW GetBoundRectW();
    // The bounding rectangle rounded outwards; inclusive adds 1 to right and
    // bottom. Returns out.
    QanZRect* GetBoundRect(QanZRect* out, bool inclusive);
    // The bounding rectangle shrunk so that no vertex lies strictly inside it,
    // keeping the largest area at each cut; all zero as GetBoundRectW.
    QanZRectW GetInnerRectW();
    // The inner rectangle rounded inwards. Returns out.
    QanZRect* GetInnerRect(QanZRect* out);

    // A polygon of at most count vertices that follows source's outline: its
    // extreme vertices along y (alongY) or x and the outer crossings of evenly
    // spaced lines between them. A copy of source when count is not below its
    // vertex count. -1 (polygon unchanged) for a count below 4 or a source
    // without extent along the axis.
    int16_t SetResample(QanZPolygon2& source, int32_t count, bool alongY);
    // A rough polygon of at most limit vertices around a point cloud: the
    // extreme points of bands along x (byY: y), running from the largest main
    // coordinate along the large-cross side to the smallest and back. Three
    // points become the polygon as they are. -1 (polygon unchanged) for no
    // points, count or limit below 3, a limit of 3 with more points, or points
    // without extent along the axis.
    int16_t SetIncludeRough(const _QANZVECTOR2* points, int32_t count, int32_t limit, bool byY);

private:
    // GetCrossX on the y axis, or GetCrossY with the axes exchanged (swap).
    int32_t Cross(double line, double* out, int32_t capacity, bool swap);
    // Segment (a, b) against the edges from vertex first, count of them.
    bool CrossesEdges(const _QANZVECTOR2& a, const _QANZVECTOR2& b, int32_t first, int32_t count);
};
