#pragma once
// The last stage of a develop chain and of colour round trips: takes rows of 48,
// 64 or PF_BGR48_AVG (the average-tone records of the back-end preprocess), runs
// the colour profile's output stage over them in place and converts them into the
// output format 32, 48 or 64 scaled to the output maximum. Without a profile it
// only converts and scales.
//
// In output scale mode 16 the profile's oversampled tables already produce
// output-range values (with dither into a final table when the switch is on);
// in mode 1 the profile works in the source range and the final conversion
// scales. With mode 16 and 48 in and out, rows are converted in the caller's
// memory without the intermediate buffer.
//
// Locks: m_BackEndLock (recursive) from a successful open until the close.
#include <cstdint>

#include "qane/server/QanEImageServerFilterFrontEnd.h"

class QanZColorNonlinear;

class QanEImageServerFilterBackEnd : public QanEImageServerFilterFrontEnd {
public:
    static constexpr int32_t kClassId = 3020;

    QanEImageServerFilterBackEnd();
    ~QanEImageServerFilterBackEnd() override = default;

    int32_t GetClassID() override { return kClassId; }
    // 32, 48 or 64; -1, nothing changed, for other codes.
    int16_t SetWorkPixelFormat(int32_t pixelFormat) override;
    // Refuses sources other than 48, 64 and 4150, and a 64-bit source with 48-bit
    // output (which no row could serve).
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    int16_t GetLine(void* row) override;
    // The row buffer stays until the next open.
    int16_t CloseSequentialRead() override;

    // The source maximum through the profile's single-colour conversion, scaled
    // like a row into the output range; without a profile the plain maximum
    // scaled. Returns out.
    virtual _QANZPIXEL64* GetConvertedMaxValue(_QANZPIXEL64* out);
    // The profile's gamma times gammaFactor (null: unchanged) and the output tone:
    // no sets resets it, one set is taken, several are composed (the last applied
    // first). A default profile is made when none is attached.
    virtual int16_t SetAfterTone(const double* gammaFactor, const QanZColorNonlinear* const* sets, int32_t count);

    // 1 or 16; -1, nothing changed, for other modes.
    int16_t SetOutputScaleMode(int32_t mode);
    int32_t GetOutputScaleMode() const { return m_nOutputScaleMode; }
    int16_t SetDitherFlag(bool on);

    int32_t m_nOutputScaleMode = 1;
    QanZSemaphoreX m_BackEndLock;
    bool m_bDitherFlag = false;

protected:
    // The front end's settings, the output scale mode and the dither switch.
    void AddSettingsKey(QanZCacheManKey& local) override;

private:
    int16_t ConvertOutput(const uint8_t* buffer, void* row, int32_t width, int32_t sourceFormat,
                          const _QANZPIXEL64& srcMax);
    int32_t m_nSrcFormat = 0;
};
