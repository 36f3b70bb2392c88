#pragma once
// Regions of the image plane given by a shape: the fringe scan's elliptic search
// areas. Coordinates are pixels of the full-size image.
#include <cstdint>

class func2DRegion {
public:
    virtual ~func2DRegion() = default;
    virtual bool IsInside(int32_t x, int32_t y) const = 0;
};

// Ellipse about (m_CenterX, m_CenterY) with half axes m_RadiusX and m_RadiusY,
// turned by m_Angle degrees. A zero half axis leaves a segment: only points on
// it count as inside.
class funcEllipse : public func2DRegion {
public:
    funcEllipse() = default;
    funcEllipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry, int32_t angle)
        : m_CenterX(cx), m_CenterY(cy), m_RadiusX(rx), m_RadiusY(ry), m_Angle(angle)
    {
    }

    // Inside or on the boundary.
    bool IsInside(int32_t x, int32_t y) const override;
    bool operator==(const funcEllipse& other) const
    {
        return m_CenterX == other.m_CenterX && m_CenterY == other.m_CenterY && m_RadiusX == other.m_RadiusX &&
               m_RadiusY == other.m_RadiusY && m_Angle == other.m_Angle;
    }
    bool operator!=(const funcEllipse& other) const { return !(*this == other); }
    // The five values of other; nothing else.
    void CopyValues(const funcEllipse& other)
    {
        m_CenterX = other.m_CenterX;
        m_CenterY = other.m_CenterY;
        m_RadiusX = other.m_RadiusX;
        m_RadiusY = other.m_RadiusY;
        m_Angle = other.m_Angle;
    }

    int32_t m_CenterX = 0;
    int32_t m_CenterY = 0;
    int32_t m_RadiusX = 0;
    int32_t m_RadiusY = 0;
    // Degrees.
    int32_t m_Angle = 0;
};
