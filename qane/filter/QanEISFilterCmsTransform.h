#pragma once
// Colour-management stage: every row pulled runs through a shared colour
// transform. 8-bit four-byte rows, 16-bit BGR rows and clipping-warning rows
// become PF_BGR32 (the warning flags in the fourth byte); 16-bit four-sample rows
// stay PF_BGR64 with their fourth sample kept. Without a transform rows pass
// through unchanged.
#include <cstdint>

#include "qane/server/QanEImageServerFilter.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/icc/QanZcmsTransform.h"

class QanEISFilterCmsTransform : public QanEImageServerFilter {
public:
    static constexpr int32_t kClassId = 3160;
    static constexpr int32_t kFormatUnset = -2;

    QanEISFilterCmsTransform();
    ~QanEISFilterCmsTransform() override;

    int32_t GetClassID() override { return kClassId; }
    // The output format; unset is 32, or 64 over a 64-bit source.
    int32_t GetPixelFormat() override { return OutputFormat(); }
    int32_t GetBitsPerPixel() override { return 8 * GetBytesPerPixel(); }
    int32_t GetBytesPerPixel() override { return OutputFormat() == 64 ? 8 : 4; }
    _QANZPIXEL64 GetPixelMinValue() override { return _QANZPIXEL64{0, 0, 0, 0}; }
    _QANZPIXEL64 GetPixelMaxValue() override;
    // 0, or -1 for a source format without a path (nothing opened, lock released).
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    // One output row: 0, -1 (no path for the formats, or the transform failed) or
    // the source's code. A null row skips one source row.
    int16_t GetLine(void* row) override;
    int16_t CloseSequentialRead() override;
    // Class id, output format, via-48 switch and the transform's identity: its own
    // key when it has one, and the probe colours as the rows' path converts them.
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect) override;
    // None: 0, nothing changed. 32, 48 and 4040 need output 32 or unset; 64 needs
    // output 64 or unset; others -1 and the previous source kept.
    int16_t SetSrc(QanEImageServer* source) override;

    // 32 or 64: 0; others -1, the setting kept.
    int16_t SetOutputPixelFormat(int32_t format);
    // Shares the container's transform; an empty one removes it. 0.
    int16_t SetTransform(QanZObjContainer<QanZcmsTransform> transform);

    int32_t m_nOutputFormat = kFormatUnset;
    int32_t m_nSrcFormat = -1;
    QanZRect m_rcArea;
    QanZBufferQANZPIXEL32 m_Line32;
    QanZBufferQANZPIXEL48 m_Line48;
    QanZBufferINT8U m_LineWarning;  // 8 bytes per PF_WARNING48 pixel
    QanZObjContainer<QanZcmsTransform> m_spTransform;
    bool m_bVia48 = false;
    QanZSemaphoreX m_StageLock;

private:
    int32_t OutputFormat() const;
    // Runs count probe pixels through the transform on the path the rows take;
    // B + 256 G + 65536 R of each result goes into own.
    void AddProbeKey(QanZcmsTransform* transform, QanZCacheManKey& own);

    bool m_bStageOpen = false;
};
