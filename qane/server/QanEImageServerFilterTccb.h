#pragma once
// Base of filters that need the whole source area at once (rotation and
// mirroring): reads the needed source area into a TCCB through the source's
// OpenTccbRead, lets the derived class make the result bitmap (MakeUpTccb) and
// serves that bitmap's rows. Rectangles and points map between its own and the
// source's coordinates through MapRectFromSrc and MapRectToSrc (identity here).
// The source is read only through OpenTccbRead: the filter base's own open is
// not used.
#include <cstdint>

#include "qane/server/QanEImageServerFilter.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

class QanZTccbSequential;

class QanEImageServerFilterTccb : public QanEImageServerFilter {
public:
    QanEImageServerFilterTccb() = default;
    ~QanEImageServerFilterTccb() override;

    // The source's rectangle of the same kind mapped from the source; an empty one
    // unchanged.
    QanZRect GetImageRect() override;
    QanZRect GetValidRect() override;
    QanZRect GetDefaultCropRect() override;
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    // 48-bit pixels stored in 8-byte cells come out as their first three values.
    int16_t GetLine(void* row) override;
    // -1 when nothing was open.
    int16_t CloseSequentialRead() override;
    // The result bitmap of area (valid rectangle when null); available only selects
    // whether the area the source actually read is used, and is not written.
    int16_t OpenTccbRead(const QanZRect* area, QanZProgress* progress, QanZRect* available) override;
    QanZTccb* GetTccbReadBitmap() override { return m_pResult; }
    int16_t CloseTccbRead() override;
    _QANZVECTOR2* MapPointFromSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point) override;
    _QANZVECTOR2* MapPointToSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point) override;

    // A new result bitmap for area (own coordinates) from the source bitmap, or null.
    virtual QanZTccb* MakeUpTccb(QanZTccb* source, const QanZRect& area, const QanZRect& srcImage,
                                 const QanZRect& srcValid) = 0;
    virtual QanZRect* MapRectFromSrc(QanZRect* out, const QanZRect& rect, const QanZRect& srcImage,
                                     const QanZRect& srcValid);
    virtual QanZRect* MapRectToSrc(QanZRect* out, const QanZRect& rect, const QanZRect& srcImage,
                                   const QanZRect& srcValid);

    // Closes the reader and deletes the result bitmap through its section.
    void ReleaseBitmap();

    QanZTccb* m_pResult = nullptr;
    QanZTccbSequential* m_pReader = nullptr;
    QanZSemaphoreX m_TccbFilterLock;

private:
    int16_t ReadSrcTccb(const QanZRect& area, QanZProgress* progress, bool useRead);
    QanZRect Mapped(QanZRect source);
    _QANZVECTOR2* MapPoint(_QANZVECTOR2* out, const _QANZVECTOR2* point, bool fromSrc);
    QanZRect m_rcArea;
};
