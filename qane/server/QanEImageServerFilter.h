#pragma once
// Base of every stage that takes its rows from another server, its source. By
// itself a pass-through: it clips the requested area to what the source can
// deliver, opens the source for the clipped area and lets the source write each
// row straight into the caller's memory at its place (rows and columns outside
// the source are left as the caller's memory had them). Derived stages override the
// row operations and the properties they change; the rest comes from the source.
//
// While open, property queries are answered from a snapshot taken from the source
// at the open (no calls down the chain); at other times the source is asked.
//
// Locks: m_FilterLock is recursive, taken by the open and held until the close.
// A stage with a lock of its own takes it before it calls this class's open.
#include <cstdint>

#include "qane/server/QanEImageServer.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

class QanEImageServerFilter : public QanEImageServer {
public:
    QanEImageServerFilter() = default;
    // Releases the share of the source (the source itself lives on unless that was
    // its last share).
    ~QanEImageServerFilter() override;

    void DumpInfo(QanZString* text, bool withValues) override;
    QanZRect GetImageRect() override;
    QanZRect GetValidRect() override;
    QanZRect GetDefaultCropRect() override;
    int32_t GetPixelFormat() override;
    int32_t GetBitsPerPixel() override;
    int32_t GetBytesPerPixel() override;
    _QANZPIXEL64 GetPixelMinValue() override;
    _QANZPIXEL64 GetPixelMaxValue() override;
    QanEPixelWhite GetPixelWhiteValue() override;
    QanEPixelWhite GetPixelDefWValue() override;
    int32_t GetBayerPattern() override;
    int32_t GetSensorType() override;
    int32_t GetSensorSubType() override;
    // A filter shows its source's image information: -1.
    int16_t SetImageInfo(const QanEImageInfo* info) override;
    const QanEImageInfo* GetImageInfo() const override;
    QanEImageInfo* GetImageInfo() override;
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    int16_t GetLine(void* row) override;
    int16_t CloseSequentialRead() override;
    int16_t SetRegion(const QanERegion* region) override;
    QanZZoomParam GetCoordTransform() override;
    int16_t MapPointFromInput(_QANZVECTOR2* out, const _QANZVECTOR2* point, bool recursive) override;
    int16_t MapPointToInput(_QANZVECTOR2* out, const _QANZVECTOR2* point, bool recursive) override;
    bool IsSequentialOnly() override;
    // -1 for a plain filter; a stage that can be cached starts from
    // GetSrcCacheManKey and mixes in its own parameters.
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect) override;

    virtual int32_t GetCurrentLine() { return m_nCurrentLine; }
    // Passes this stage's region, grown by the margins, to the source (none when
    // this stage has no region or growing fails).
    virtual int16_t SetRegionToSrc(int32_t marginX, int32_t marginY);
    virtual QanZRect GetSrcArea() { return m_rcRequested; }
    // The source, not owned; derived stages refuse unsuitable sources here.
    virtual int16_t SetSrc(QanEImageServer* source);
    // SetSrc with the holder's object; on success the stage keeps a share.
    virtual int16_t SetSrcHolder(QanZObjContainer<QanEImageServer> holder);
    virtual QanEImageServer* GetSrc() { return m_pSrc; }
    virtual const QanEImageServer* GetSrc() const { return m_pSrc; }
    virtual int16_t GetSrcHolder(QanZObjContainer<QanEImageServer>& out);
    // Point mapping over this one stage; the plain filter copies the point.
    virtual _QANZVECTOR2* MapPointFromSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point);
    virtual _QANZVECTOR2* MapPointToSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point);

    // Margins (never negative) by which the region passed to the source is grown.
    void SetRegionMargin(int32_t x, int32_t y);
    int16_t GetSrcCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect);
    // Mixes a stage's own key (its low, then its high half) into key, and into
    // secondKey when that is set and rect has an area; true when secondKey took it.
    static bool MixOwnKey(const QanZCacheManKey& own, QanZCacheManKey* key, QanZCacheManKey* secondKey,
                          const QanZRect* rect);
    // The open's progress object asks to stop.
    bool CheckCancel();
    // Takes the property answers of from as this stage's own until the close.
    void SnapshotProperties(QanEImageServer* from);
    // Whether a read is open on this stage.
    bool IsOpen() const { return m_bOpen; }

    // Chain walks; they step to the source only through filters (class ids 3000 to
    // 5999) and recognise servers by id.
    static QanEImageServerFilter* AsFilter(QanEImageServer* server);
    static QanEImageServer* FindInChain(QanEImageServer* server, int32_t classId);
    static QanEImageServer* FindSrcInput(QanEImageServerFilter* filter);
    static QanEImageServerFilter* FindSrcScanMax(QanEImageServerFilter* filter);
    static QanEImageServerFilter* FindSrcUCS(QanEImageServerFilter* filter);

    // Debugging aid: logs the watched pixel (x, y relative to the probed server's
    // valid rectangle) of the row the filter has just delivered, decoded by the
    // probed server's pixel format (the source's when useSource), with its maximum
    // and white values.
    static void PrintPixelProbe(QanEImageServerFilter* filter, const void* row, int32_t x, int32_t y,
                                uint8_t useSource);

    QanZRect m_rcRequested;
    QanZRect m_rcSrc;
    QanZObjContainer<QanEImageServer> m_spSrc;
    int32_t m_nCurrentLine = 0;
    int32_t m_nRegionMarginX = 0;
    int32_t m_nRegionMarginY = 0;
    QanZSemaphoreX m_FilterLock;
    QanZProgress* m_pOpenProgress = nullptr;
    int32_t m_nSensorSubType = 0;
    int32_t m_nSensorType = 1;
    int32_t m_nBayerPattern = 0;
    QanZRect m_rcImage;
    QanZRect m_rcValid;
    QanZRect m_rcDefaultCrop;
    int32_t m_nBitsPerPixel = -1;
    int32_t m_nBytesPerPixel = -1;
    int32_t m_nPixelFormat = 0;
    _QANZPIXEL64 m_PixelMaxValue{0, 0, 0, 0};
    _QANZPIXEL64 m_PixelMinValue{0, 0, 0, 0};
    bool m_bSequentialOnly = false;
    bool m_bOwnProperties = false;
    QanEImageServer* m_pSrc = nullptr;

private:
    bool m_bOpen = false;
};

// Reports a failed connection of stages ("IS 接続時エラー") at the caller's position.
void QanELogISConnectError(const char* file, int line);
