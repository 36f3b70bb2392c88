#pragma once
// The engine's abstract colour transform: creation from profiles, colour lists
// and pixel lines in four layouts are the subclass's (the display layers build
// theirs on the system's colour management); the image loops over 32-bit image
// containers and the ordered-dither widening of 32-bit lines are done here once.
//
// Line layouts: 24-bit (three 8-bit channels), 32-bit (three channels, byte 3
// alpha), 48-bit (three 16-bit channels in host order, same channel order).
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZObjContents.h"

class QanZCacheManKey;
class QanZcmsProfile;
class QanZDIB;
class QanZProgress;
class QanZRect;
class QanZTccb;

class QanZcmsTransform : public QanZObjContents {
public:
    // x and y both this value: widen without dither.
    static constexpr int32_t kNoDither = INT32_MIN;

    QanZcmsTransform() = default;
    ~QanZcmsTransform() override = default;

    // --- Virtual operations, in slot order --------------------------------------
    virtual int16_t Create(QanZcmsProfile* source, QanZcmsProfile* destination, uint32_t options) = 0;
    virtual bool IsCreated() = 0;
    virtual void Discard() = 0;
    virtual bool TransformColors(void* destination, const void* source, uint32_t options) = 0;
    virtual bool TransformDIB(QanZDIB*) { return false; }
    // 0 done, 1 cancelled, -1 bad argument or failed line, else a run's code.
    virtual int16_t TransformImage(QanZTccb* destination, QanZTccb* source, const QanZRect* area = nullptr,
                                   QanZProgress* progress = nullptr);
    virtual int16_t TransformImageInPlace(QanZTccb* image, const QanZRect* area = nullptr,
                                          QanZProgress* progress = nullptr);
    // True only when the whole line was converted.
    virtual bool TransformLine48To48(const uint16_t* source, uint16_t* destination, uint32_t count) = 0;
    virtual bool TransformLine48To32(const uint16_t* source, uint8_t* destination, uint32_t count) = 0;
    virtual bool TransformLine32To32(const uint8_t* source, uint8_t* destination, uint32_t count) = 0;
    virtual bool TransformLine24To24(const uint8_t* source, uint8_t* destination, uint32_t count) = 0;
    // -1: the base adds nothing to a cache key.
    virtual int16_t GetCacheManKey(QanZCacheManKey*) { return -1; }

    // --- Non-virtual operations -------------------------------------------------------
    int16_t TransformImageDithered(QanZTccb* destination, QanZTccb* source, const QanZRect* area = nullptr,
                                   QanZProgress* progress = nullptr);
    int16_t TransformImageInPlaceDithered(QanZTccb* image, const QanZRect* area = nullptr,
                                          QanZProgress* progress = nullptr);
    // Widens the line to 48 bits (byte × 256 plus the 4 × 4 ordered dither at
    // (x + i, y), none for kNoDither), converts it to 32 bits and carries the
    // source's alpha bytes over.
    bool TransformLine32Dithered(const uint8_t* source, uint8_t* destination, uint32_t count, int32_t x, int32_t y);

private:
    int16_t ImageLoop(QanZTccb* destination, QanZTccb* source, const QanZRect* area, QanZProgress* progress,
                      bool dithered);
    int16_t InPlace(QanZTccb* image, const QanZRect* area, QanZProgress* progress, bool dithered);
};
