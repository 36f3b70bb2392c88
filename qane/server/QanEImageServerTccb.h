#pragma once
// Serves an image container (TCCB) through the pull protocol, so that an image in
// memory can stand at the head of any chain. It is the engine's way of
// materialising a chain: fill it once from a chain with CopyFromImageServer, then
// read it as often as needed, clone it or hang new chains below it. The served
// container is always a copy made by this server. One server has one reader: two
// reads at the same time need two servers (a clone).
#include <cstdint>

#include "qane/server/QanEImageServer.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"

class QanEImageServerTccb : public QanEImageServer {
public:
    static constexpr int32_t kClassId = 120;

    QanEImageServerTccb() = default;
    ~QanEImageServerTccb() override;

    bool IsClonable() override { return true; }
    // A server of a copy of this one's container with the same rectangle, extremes,
    // format and pattern; everything else starts fresh. Null without memory.
    QanEImageServer* Clone() override;
    int32_t GetClassID() override { return kClassId; }
    QanZRect GetImageRect() override { return m_rcImage; }
    int32_t GetPixelFormat() override { return m_nPixelFormat; }
    int32_t GetBitsPerPixel() override { return PixelFormatToBytes(m_nPixelFormat) * 8; }
    int32_t GetBytesPerPixel() override { return PixelFormatToBytes(m_nPixelFormat); }
    _QANZPIXEL64 GetPixelMinValue() override { return m_PixelMinValue; }
    _QANZPIXEL64 GetPixelMaxValue() override { return m_PixelMaxValue; }
    int32_t GetBayerPattern() override { return m_nBayerPattern; }
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    // 8-byte cells served as format 48 are narrowed to their first three values.
    int16_t GetLine(void* row) override;
    int16_t CloseSequentialRead() override;
    // The image is in memory already: nothing is read; rowsRead receives the area.
    int16_t OpenTccbRead(const QanZRect* area, QanZProgress* progress, QanZRect* rowsRead) override;
    // The served container itself; whole-area consumers must not change it.
    QanZTccb* GetTccbReadBitmap() override { return m_pTccb; }
    int16_t CloseTccbRead() override { return 0; }

    // Serves a copy of the container (or of a rectangle of it); properties not given
    // are derived from the copy's cells. Every pointer may be null; 0.
    virtual int16_t AttachTccb(QanZTccb* tccb, const QanZRect* rect, const _QANZPIXEL64* minimum,
                               const _QANZPIXEL64* maximum, const int32_t* pixelFormat, const int32_t* bayerPattern);
    // Fills this server from source: the area (null: the source's valid rectangle,
    // or with readSource off the given container's rectangle), turned to the
    // orientation (composed with the image information's when applyOrientation),
    // moved to the origin when toOrigin. With readSource off the given container is
    // served as it is, only the rectangle turned. On success the source's image
    // information (orientation 1 when rows were stored turned), coordinate
    // transform and cache key are taken over; on failure the served image and the
    // image information stay as they were.
    virtual int16_t CopyFromImageServer(QanEImageServer* source, const QanZRect* area, bool readSource,
                                        QanZProgress* progress, bool applyOrientation, int32_t orientation,
                                        bool toOrigin, QanZTccb* tccb);

    // The rectangle moved to (0, 0, w, h) when toOrigin; orientations 5 to 8 exchange
    // width and height.
    static QanZRect OrientRect(const QanZRect& rect, int32_t orientation, bool toOrigin);

    QanZTccb* m_pTccb = nullptr;
    int32_t m_nPixelFormat = -1;
    int32_t m_nBayerPattern = 0;
    _QANZPIXEL64 m_PixelMinValue{0, 0, 0, 0};
    _QANZPIXEL64 m_PixelMaxValue{0, 0, 0, 0};
    QanZRect m_rcImage;
    QanZSemaphoreX m_TccbLock;
    QanZTccbPixelsIO m_Reader;
    int32_t m_nCurrentLine = 0;
    QanZBufferQANZPIXEL64 m_LineBuffer64;

private:
    void DeleteServed();
    // The row path of CopyFromImageServer: rows stored turned to the orientation.
    int16_t CopyRows(QanEImageServer* source, const QanZRect& rect, QanZProgress* progress, int32_t orientation,
                     bool toOrigin, const QanEImageInfo* info, const _QANZPIXEL64& minimum,
                     const _QANZPIXEL64& maximum, int32_t pixelFormat, int32_t pattern);
    bool m_bOpen = false;
};
