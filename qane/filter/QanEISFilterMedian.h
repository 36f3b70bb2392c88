#pragma once
// Median of the (2r + 1) × (2r + 1) neighbourhood. Grey rows (8 or 16 bits) keep
// their format and get the median value; 48-bit BGR rows take the median of the
// G words and become PF_FILTERDBGR48: the whole source pixel found there, then
// the unchanged centre pixel, so that a later stage can compare the two.
#include <cstdint>

#include "qane/server/QanEISFilterNxNBase.h"

class QanEISFilterMedian : public QanEISFilterNxNBase {
public:
    static constexpr int32_t kClassId = 3495;
    static constexpr int32_t kFilteredBgr48 = 4041;
    // Most window values CalcMedianIndex sorts (31 × 31).
    static constexpr int32_t kMaxValues = 961;

    QanEISFilterMedian() = default;
    ~QanEISFilterMedian() override = default;

    static QanEISFilterMedian* CastFrom(QanEImageServer* server)
    {
        return server && server->GetClassID() == kClassId ? static_cast<QanEISFilterMedian*>(server) : nullptr;
    }

    int32_t GetClassID() override { return kClassId; }
    int32_t GetPixelFormat() override { return m_nOutputFormat; }
    int32_t GetBitsPerPixel() override { return 8 * GetBytesPerPixel(); }
    int32_t GetBytesPerPixel() override;
    // Class id and radius; the area grows by the radius.
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect) override;
    // 8 and 16 keep their format, 48 gives 4041; others -1 with nothing changed.
    // A null source is stored as it is.
    int16_t SetSrc(QanEImageServer* source) override;
    int16_t FilteringAfterGetLineSrc(uint8_t*, int32_t, int32_t, int32_t) override { return 0; }
    int16_t StartFiltering(int32_t* rx, int32_t* ry, int32_t width) override;
    int16_t FilteringLine(uint8_t* dst, RowTable rows, int32_t width, int32_t* side, int32_t worker, int32_t count,
                          const QanEFilterPosition& position) override;
    int16_t EndFiltering() override { return 0; }
    int32_t GetMaxThreadNum() override { return 128; }

    // Position (row-major) of the median of nine values: a partial selection
    // sort that stops once the middle is placed.
    template <class T>
    static int32_t MedianIndex9(const T* values);
    // Position of the median (the upper middle for an even count); 0, reported,
    // for more than kMaxValues values.
    static int32_t CalcMedianIndex(const uint16_t* values, int32_t count);

    int32_t m_nRadius = 1;
    int32_t m_nOutputFormat = kFilteredBgr48;
};
