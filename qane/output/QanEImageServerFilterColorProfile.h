#pragma once
// A stage that applies its colour-conversion profile's balanced colour matrix
// to every 48-bit line of its source (nothing else of the profile). Sources of
// another pixel format are refused. The open resets the profile to gamma 1 and
// maximum 65535, so the product is clipped to the 16-bit range.
//
// Locks: m_OwnLock (recursive) from a successful open until the close.
#include <cstdint>

#include "qane/server/QanEImageServerFilter.h"
#include "qanbasiclibs/qanz/colour/QanZColorProfile.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

class QanZTccb;

class QanEImageServerFilterColorProfile : public QanEImageServerFilter {
public:
    static constexpr int32_t kClassId = 3030;

    QanEImageServerFilterColorProfile() = default;
    ~QanEImageServerFilterColorProfile() override = default;

    int32_t GetClassID() override { return kClassId; }
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    int16_t GetLine(void* row) override;
    int16_t CloseSequentialRead() override;
    // -1 for a source that is not of pixel format 48 (the previous one stays).
    int16_t SetSrc(QanEImageServer* source) override;
    virtual int16_t SetColorProfile(const QanZColorProfile& profile);
    // A new copy owned by the caller.
    virtual QanZColorProfile* GetColorProfile() const;

    QanZColorProfile m_Profile;
    QanZSemaphoreX m_OwnLock;
};

// Runs a 32-bit bitmap in place through in-memory server → front end (gamma
// 2.2) → stage → back end, the stage being a colour-profile filter of
// saturation strength 2, or the caller's filter. The read's code; -1 without a
// bitmap (or filter) or when the read gives none.
int16_t QanEApplySaturationToBitmap(QanZTccb* bitmap);
int16_t QanEApplyFilterToBitmap(QanZTccb* bitmap, QanEImageServerFilter* filter);
