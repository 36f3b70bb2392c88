#pragma once
// The abstract base of every stage of the engine's image pipelines: inputs,
// in-memory images, filters, develop stages, scans and conversions. A pipeline is a
// chain of servers read through its last one:
//   1. optionally configure (reduction, region, image information, transform, the
//      class's own settings);
//   2. OpenSequentialRead(area, progress): area null means GetValidRect; on a
//      non-zero code nothing is open;
//   3. GetLine once per row of the area, top row first; a row holds area width ×
//      GetBytesPerPixel bytes, and a null row consumes the row without delivering it;
//   4. CloseSequentialRead, on the same thread.
// Each concrete server owns a recursive lock taken by the open and held until the
// close, so that an open from another thread waits; a second open of a server that
// is open already is refused (it would overwrite the state of the running read).
// Besides the protocol the base carries what every stage shares: properties, the
// image information and Exif object travelling along the chain, the cache key, the
// coordinate transform, the reduction factor, the processing region, progress with
// a processor throttle, and the whole-area read into a TCCB.
//
// Result codes: 0 success, -1 failure, 1 cancelled through the progress object;
// codes of other components pass through. Negative codes of an open are reported
// through QanZDebug::Assert with "ret=%d"; positive ones are returned silently.
#include <cstdint>

#include "qane/server/QanEImageBasicFunctions.h"
#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/core/QanZStDeleter.h"
#include "qanbasiclibs/qanz/core/QanZTypes.h"
#include "qanbasiclibs/qanz/math/QanZZoomParam.h"

class QanEImageInfo;
class QanERegion;
class QanYActiveSleep;
class QanZProgress;
class QanZProgressDivide;
class QanZString;
class QanZTccb;
class QanZTiffExif;

// White value of the channels B, G, R; (0, 0, 0) means not set, and a triple counts
// as set when its first element is not 0.
struct QanEPixelWhite {
    double B;
    double G;
    double R;
    bool IsSet() const { return !(B == 0.0); }
};

// Reports a negative result of an open (or a row) with "ret=%d"; returns the code.
int16_t QanEReportResult(int16_t result, const char* file, int line, const char* function);
#define QANE_REPORT(result, function) QanEReportResult((result), __FILE__, __LINE__, (function))

class QanEImageServer : public QanEImageBasicFunctions, public QanEImageTypeDefine, public QanZObjContents {
public:
    // Class-id ranges used by chain walks.
    static constexpr int32_t kClassIdInMemoryFirst = 100;
    static constexpr int32_t kClassIdInputFirst = 1000;
    static constexpr int32_t kClassIdInputLast = 2999;
    static constexpr int32_t kClassIdFilterFirst = 3000;
    static constexpr int32_t kClassIdFilterLast = 5999;
    // A required pointer argument was null; an argument or case outside what the
    // operation serves.
    static constexpr int16_t kErrNullArgument = -10007;
    static constexpr int16_t kErrOutOfRange = -10002;

    // The image information and Exif object start as clones of the engine's
    // prototypes (null when none is registered).
    QanEImageServer();
    QanEImageServer(const QanEImageServer&) = delete;
    QanEImageServer& operator=(const QanEImageServer&) = delete;
    ~QanEImageServer() override;

    // Drops the whole-area container, then the object's release; true.
    bool Release() override;

    // Zeroes count pixels of a format (through ClearPixel); -1 for a format without
    // a byte size.
    virtual int16_t ClearPixels(void* pixels, int32_t pixelFormat, int32_t count);
    // Zeroes one pixel of formats 17, 24, 32, 48 and 64; other formats untouched.
    virtual int16_t ClearPixel(void* pixel, int32_t pixelFormat);
    virtual QanZTiffExif* GetAttachment() { return m_pAttachment; }
    // Holds a clone of exif (-1, the old one kept, when the clone fails); null
    // returns to a clone of the engine's prototype.
    virtual int16_t SetAttachment(const QanZTiffExif* exif);

    // Progress of a read. A server that produces rows itself starts a run over the
    // area height in its open, steps once per row (a cancel makes GetLine return 1)
    // and ends it in its close; each step also feeds the processor throttle.
    virtual int16_t EndProgressDivide();
    virtual int16_t StepProgressDivide();
    virtual int16_t SetProgressDividePos(int32_t position);
    virtual bool IsValid() { return true; }
    virtual int16_t StartProgress(QanZProgress* progress, int32_t total);
    virtual int16_t StepProgress(int32_t position);
    virtual int16_t EndProgress();
    // A sub-range of parent (null: none) for stages that hand progress to a chain
    // below or to worker threads.
    virtual int16_t StartProgressDivide(QanZProgress* parent, int32_t total);

    virtual int32_t GetReduction() { return m_nReduction; }
    // 1 without a minimum reduced size, else CalcReductionForSize(longSide, minimum).
    virtual int32_t CalcReduction(int32_t longSide);
    virtual bool IsClonable() { return false; }
    virtual QanEImageServer* Clone() { return nullptr; }
    virtual int32_t GetClassID() = 0;
    // ClassIDToName of the class id; null for an unlisted id.
    virtual const char* GetClassName();
    // One line about the server into text (the trace log when null); filters write
    // their whole chain, one line per stage from the input on.
    virtual void DumpInfo(QanZString* text, bool withValues);

    // The rectangle the server can deliver; the part of it holding image data; the
    // suggested crop.
    virtual QanZRect GetImageRect() = 0;
    virtual QanZRect GetValidRect() { return GetImageRect(); }
    virtual QanZRect GetDefaultCropRect() { return GetValidRect(); }
    virtual int32_t GetPixelFormat() = 0;
    virtual int32_t GetBitsPerPixel() = 0;
    virtual int32_t GetBytesPerPixel() = 0;
    virtual _QANZPIXEL64 GetPixelMinValue() = 0;
    virtual _QANZPIXEL64 GetPixelMaxValue() = 0;
    // The explicit triple when set, else B, G, R of the maximum.
    virtual QanEPixelWhite GetPixelWhiteValue();
    virtual int16_t SetPixelWhiteValue(const QanEPixelWhite* white);
    virtual QanEPixelWhite GetPixelDefWValue();
    virtual int16_t SetPixelDefWValue(const QanEPixelWhite* white);
    // Colour-pattern code of mosaic formats (QanEBayerPhaseAt).
    virtual int32_t GetBayerPattern() { return 0; }
    virtual int32_t GetSensorType() { return 1; }
    virtual int32_t GetSensorSubType() { return 0; }
    // Holds a clone of info; null resets the held record.
    virtual int16_t SetImageInfo(const QanEImageInfo* info);
    virtual const QanEImageInfo* GetImageInfo() const { return m_pImageInfo; }
    virtual QanEImageInfo* GetImageInfo() { return m_pImageInfo; }

    virtual int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress);
    virtual int16_t GetLine(void* row);
    virtual int16_t CloseSequentialRead();

    // Reads an area through the server's own protocol into a new TCCB kept until
    // CloseTccbRead. 48-bit pixels are stored in 8-byte cells while
    // m_bStore48As64 is set. With rowsRead, a read that stops after at least one row
    // keeps the rows stored and reports them; the code is returned either way.
    virtual int16_t OpenTccbRead(const QanZRect* area, QanZProgress* progress, QanZRect* rowsRead);
    virtual QanZTccb* GetTccbReadBitmap() { return m_pTccbRead; }
    virtual int16_t CloseTccbRead();

    // A copy of region (null, or fewer than 3 points, clears it); -1 when the copy
    // cannot be made.
    virtual int16_t SetRegion(const QanERegion* region);
    // Supported reduction factors, ending with 0.
    virtual const int32_t* GetReductionList();
    // -1, the factor unchanged, when the list does not hold it.
    virtual int16_t SetReduction(int32_t factor);
    virtual int16_t SetMinReducedSize(int32_t size);
    virtual int32_t GetMinReducedSize() { return m_nMinReducedSize; }
    // The explicit transform, else scale GetReduction and offsets 0: this server's
    // coordinates to those of the full-size image.
    virtual QanZZoomParam GetCoordTransform();
    virtual int16_t SetCoordTransform(const QanZZoomParam* transform);
    // An input's coordinates are its own: the point is copied.
    virtual int16_t MapPointFromInput(_QANZVECTOR2* out, const _QANZVECTOR2* point, bool recursive);
    virtual int16_t MapPointToInput(_QANZVECTOR2* out, const _QANZVECTOR2* point, bool recursive);
    virtual bool IsSequentialOnly() { return false; }
    virtual bool IsRandomAccess() { return !IsSequentialOnly(); }
    virtual int16_t InheritCache(QanEImageServer* other, bool flag);
    // The stored key (second key cleared, rectangle emptied); -1 without one.
    virtual int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect);
    // Null or an empty key clears the stored key.
    virtual int16_t SetCacheManKey(const QanZCacheManKey* key);
    virtual int16_t SetSideTccbRequest(bool request);
    virtual int16_t GetSideTccb(QanZObjContainer<QanZTccb>& out);
    virtual int16_t ReleaseSideTccb();
    virtual int32_t CalcReductionForArea(int32_t minimum, const int32_t* step);
    // The largest listed factor f (eligible: step null, a multiple of *step, or 2)
    // with size / f >= minimum; 1 when none.
    virtual int32_t CalcReductionForSize(int32_t size, int32_t minimum, const int32_t* step);

    // Null area: GetValidRect; clip: GetImageRect ∩ area; otherwise the area.
    QanZRect ResolveArea(const QanZRect* area, bool clip);
    bool HasRegion();
    // A copy of the held region into out (left empty without one).
    void GetRegion(QanERegion& out);
    // Spans of the region on row y inside area (null: GetImageRect), as inclusive
    // pairs (first, last) into out: the number of ints written, 0 outside the area,
    // -1 when out is too small. Without a region the area's own span.
    int32_t GetRegionSpans(int32_t y, int32_t* out, int32_t capacity, const QanZRect* area);
    int16_t GetProgressDivide(QanZObjContainer<QanZProgressDivide>& out);
    bool IsSpecialSensor() { return GetSensorType() != 1 && GetSensorType() != 66; }
    bool IsSensorType66() { return GetSensorType() == 66; }
    // A work TCCB; 4-byte cells use the server's own fill pixel when it has one.
    QanZTccb* CreateWorkTccb(int32_t bytesPerPixel);

    // A throttle with the engine-wide share and period into holder when the share
    // lies in 10..100; else -1 and holder unchanged.
    static int16_t CreateActiveSleep(QanZObjContainer<QanYActiveSleep>& holder);
    // One row of a chain trace: mark, address, class name ("Unknown"), comment.
    static void TraceChainLine(QanEImageServer* server, uint8_t mark, const char* comment);

    QanZTccb* m_pTccbRead = nullptr;
    QanEImageInfo* m_pImageInfo = nullptr;
    QanZCacheManKey m_CacheManKey;
    QanZTiffExif* m_pAttachment = nullptr;
    QanZProgress* m_pProgress = nullptr;
    QanZObjContainer<QanYActiveSleep> m_spActiveSleep;
    QanZObjContainer<QanZProgressDivide> m_spProgressDivide;
    QanZObjContainer<QanYActiveSleep> m_spSubActiveSleep;
    int32_t m_nReduction = 1;
    int32_t m_nMinReducedSize = -1;
    QanZZoomParam m_CoordTransform;
    bool m_bCoordTransformSet = false;
    QanZObjContainer<QanERegion> m_spRegion;
    bool m_bSideTccbRequest = false;
    QanZObjContainer<QanZTccb> m_spSideTccb;
    QanEPixelWhite m_PixelWhiteValue{0.0, 0.0, 0.0};
    QanEPixelWhite m_PixelDefWValue{0.0, 0.0, 0.0};
    QanZStDeleter<_QANZPIXEL32> m_FillPixel32;
    bool m_bStore48As64 = true;

protected:
    // The throttle step of StepProgress and StepProgressDivide.
    static void Throttle(QanYActiveSleep* sleep);
    // Deletes m_pTccbRead through its section.
    void DeleteTccbRead();
};
