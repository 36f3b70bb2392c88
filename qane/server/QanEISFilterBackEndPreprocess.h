#pragma once
// Prepares rows for the back end's average-tone conversion. Two instances in a
// row turn PF_BGR48 into PF_BGR48_AVG: every pixel keeps its own B, G, R and
// carries beside them the 1-2-1 binomial average of its neighbourhood. The first
// instance (fed 48) smooths horizontally into positions 3 to 5, the second (fed
// 4150) smooths those vertically, so together they give the 3 × 3 binomial
// average with two separately rounded quarter divisions.
#include <cstdint>

#include "qane/server/QanEISFilterNxNBase.h"

class QanEISFilterBackEndPreprocess : public QanEISFilterNxNBase {
public:
    static constexpr int32_t kClassId = 3699;

    QanEISFilterBackEndPreprocess() = default;
    ~QanEISFilterBackEndPreprocess() override = default;

    int32_t GetClassID() override { return kClassId; }
    int32_t GetPixelFormat() override { return PF_BGR48_AVG; }
    int32_t GetBitsPerPixel() override { return 96; }
    int32_t GetBytesPerPixel() override { return 12; }
    // The source's keys, this class's id mixed in; the changed area grows by one
    // pixel on every side, the neighbourhood either pass reads.
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect) override;
    // A source must deliver 48 or 4150 (-1 otherwise); null detaches.
    int16_t SetSrc(QanEImageServer* source) override;

    bool SupportsRegion() override { return true; }
    // Radii (1, 0) for a 48 source, (0, 1) for 4150.
    int16_t StartFiltering(int32_t* rx, int32_t* ry, int32_t width) override;
    int16_t FilteringLine(uint8_t* dst, RowTable rows, int32_t width, int32_t* side, int32_t worker, int32_t count,
                          const QanEFilterPosition& position) override;
    int16_t EndFiltering() override { return 0; }
    int32_t GetMaxThreadNum() override { return 128; }

    // A server as this class when its class id is 3699, else null.
    static QanEISFilterBackEndPreprocess* Cast(QanEImageServer* server)
    {
        return server && server->GetClassID() == kClassId ? static_cast<QanEISFilterBackEndPreprocess*>(server)
                                                          : nullptr;
    }
};
