#pragma once
// Pass-through stage that changes only the image and valid rectangles the chain
// reports (a reader's input rectangle becomes the image for every later stage);
// rows, format and key are the source's.
#include <cstdint>

#include "qane/server/QanEImageServerFilter.h"

class QanEISFilterImageRect : public QanEImageServerFilter {
public:
    static constexpr int32_t kClassId = 3620;

    QanEISFilterImageRect() = default;
    ~QanEISFilterImageRect() override = default;

    static QanEISFilterImageRect* CastFrom(QanEImageServer* server)
    {
        return server && server->GetClassID() == kClassId ? static_cast<QanEISFilterImageRect*>(server) : nullptr;
    }

    int32_t GetClassID() override { return kClassId; }
    // The own rectangle when it has positive width and height, else the filter's.
    QanZRect GetImageRect() override;
    QanZRect GetValidRect() override;
    // The source's key unchanged: the stage changes no pixel.
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect) override
    {
        return GetSrcCacheManKey(key, secondKey, rect);
    }

    // Null clears the rectangle; 0.
    int16_t SetImageRect(const QanZRect* rect);
    int16_t SetValidRect(const QanZRect* rect);

    QanZRect m_rcOwnImage;
    QanZRect m_rcOwnValid;
};
