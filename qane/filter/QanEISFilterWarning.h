#pragma once
// Clipping warning: marks in a flag byte per pixel where the image is clipped
// (all channels near black, single channels near their maximum, one channel at
// zero while another is bright), leaving the samples untouched. 32-bit rows keep
// their format with the flags in the fourth byte; 48-bit rows become
// PF_WARNING48 (8 bytes: B, G, R words, the flag byte, a zero byte).
#include <cstdint>

#include "qane/server/QanEISFilterNxNBase.h"

class QanEISFilterWarning : public QanEISFilterNxNBase {
public:
    static constexpr int32_t kClassId = 3640;
    // A threshold of this value switches its test off.
    static constexpr double kOff = -1.0;

    // Flag bits.
    static constexpr uint8_t kMarked = 0x01;
    static constexpr uint8_t kZeroR = 0x02;
    static constexpr uint8_t kZeroG = 0x04;
    static constexpr uint8_t kZeroB = 0x08;
    static constexpr uint8_t kHighR = 0x10;
    static constexpr uint8_t kHighG = 0x20;
    static constexpr uint8_t kHighB = 0x40;
    static constexpr uint8_t kLow = 0x80;

    QanEISFilterWarning() = default;
    ~QanEISFilterWarning() override;

    int32_t GetClassID() override { return kClassId; }
    // 32 over a 32-bit source, 4040 over a 48-bit one, else 0.
    int32_t GetPixelFormat() override;
    int32_t GetBitsPerPixel() override { return 8 * GetBytesPerPixel(); }
    int32_t GetBytesPerPixel() override;
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    int16_t CloseSequentialRead() override;
    // Class id and the three thresholds; the area is unchanged.
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect) override;
    // None: 0; 32 or 48: stored; others -1, the previous source kept.
    int16_t SetSrc(QanEImageServer* source) override;
    int16_t StartFiltering(int32_t* rx, int32_t* ry, int32_t width) override;
    int16_t FilteringLine(uint8_t* dst, RowTable rows, int32_t width, int32_t* side, int32_t worker, int32_t count,
                          const QanEFilterPosition& position) override;
    int16_t EndFiltering() override { return 0; }
    int32_t GetMaxThreadNum() override { return 128; }

    // Fractions of the source maximum, -1 for off; applied at the next open. 0, or
    // -1 for a value that is not finite (all three kept).
    int16_t SetThresholds(double low, double high, double colour);
    // The integer limits from the thresholds and the source's maximum.
    void PrepareThresholds();
    // Marks count pixels in place (flag byte at byte offset flag of each
    // stride-byte pixel); T is the sample type.
    template <class T>
    void FilteringLineInternal(uint8_t* pixels, int32_t count, int32_t stride, int32_t flag) const;

    double m_dLow = 0.0;
    double m_dHigh = 1.0;
    double m_dColor = kOff;
    // Per channel B, G, R.
    int32_t m_nLowLimit[3] = {};
    int32_t m_nHighLimit[3] = {};
    int32_t m_nColorLimit[3] = {};
    int32_t m_nZeroLimit[3] = {};
    QanZRect m_rcArea;
    QanZSemaphoreX m_StageLock;

private:
    bool m_bStageOpen = false;
};
