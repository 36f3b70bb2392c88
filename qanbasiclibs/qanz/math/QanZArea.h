#pragma once
// Where something lies on an image: a rectangle of real coordinates with a zoom
// descriptor and an optional reference zoom (not owned), and its record in the
// engine's chunked files: an optional header (version, total length), the zoom
// sub-record when the stored version is not 0, then the rectangle.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/math/QanZObject.h"
#include "qanbasiclibs/qanz/math/QanZZoomParam.h"

class QanZFileFormat;

class QanZArea : public QanZObject {
public:
    static constexpr uint32_t kClassTagArea = QanZMakeTag('A', 'R', 'E', 'Z');
    static constexpr uint32_t kKindTagArea = QanZMakeTag('A', 'R', 'E', 'A');
    static constexpr int32_t kVersion = 1;
    static constexpr int32_t kHeaderBytes = 8;
    static constexpr int32_t kRectBytes = 40;
    // A record whose header length does not cover what it holds, or runs past
    // its chunk.
    static constexpr int16_t kErrRecord = -10707;

    QanZArea();
    // Copies owner link, versions, zoom and rectangle; no reference zoom.
    QanZArea(const QanZArea& other);
    QanZArea& operator=(const QanZArea&) = delete;
    ~QanZArea() override;

    uint32_t GetClassTag() const override { return kClassTagArea; }
    uint32_t GetKindTag() const override { return kKindTagArea; }

    virtual void SetRect(const QanZRectW& rect);
    // The rectangle out of the reference zoom's space (when set), then through
    // the area's zoom.
    virtual void GetBoundRect(QanZRectW* out) const;
    // Left and right of row y: 2; 0 for y outside top..bottom; -1 for a capacity
    // below 2.
    virtual int32_t GetRowSpans(double y, double* out, int32_t capacity) const;
    virtual bool IsRotated() const { return false; }
    virtual QanZArea* Clone() const;
    // Copies owner link, versions, zoom and rectangle (not the reference zoom).
    virtual QanZArea Assign(const QanZArea& other);
    // Same coordinates, same rounded offsets and 16.16 scale.
    virtual bool Equals(const QanZArea& other) const;
    virtual bool NotEquals(const QanZArea& other) const { return !Equals(other); }
    virtual bool ReleaseZoomRef(bool release);
    virtual void OnZoomChanged() {}
    virtual int16_t WriteBody(QanZFileFormat* file);
    virtual int16_t ReadBody(QanZFileFormat* file);

    void SetZoomRef(QanZZoomParam* zoom) { m_ZoomRef = zoom; }
    QanZZoomParam* GetZoomRef() const { return m_ZoomRef; }
    // The zoom becomes z, or with r the zoom from r's space into z's.
    int16_t SetZoom(const QanZZoomParam& z, const QanZZoomParam* r = nullptr);
    // The zoom, or composed with o.
    void GetZoom(QanZZoomParam* out, const QanZZoomParam* o = nullptr) const;
    int16_t Write(QanZFileFormat* file, bool header);
    int16_t Read(QanZFileFormat* file, bool header);

    void* m_Owner = nullptr;
    QanZRectW m_Rect;
    QanZZoomParam* m_ZoomRef = nullptr;
    QanZZoomParam m_Zoom;
    int32_t m_Version = kVersion;
    int32_t m_StoredVersion = 0;
};
