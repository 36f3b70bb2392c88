#pragma once
// Repair of bad sensor pixels before demosaic, on Bayer (PF 17), Bayer SR (PF 47)
// and 16-bit BGR (PF 48) lines:
// - listed defects: the sites the input named (a main list for every value of a
//   pixel and, for BGR images of layered sensors, one list per value) are replaced
//   by averages or interpolations of good neighbours;
// - hot pixels: values beyond a black or white level that stand out from their
//   same-colour neighbourhood are clamped back towards it.
// The listed repair runs first; the hot-pixel test then sees its result at the
// centre, while every neighbour is read from the untouched source rows of the
// ring. No repair reads outside the ring's rows and margin columns.
#include <cstdint>

#include "qane/server/QanEImageServerFilterBuffer.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/math/QanZPixelDefects.h"

class QanEISDevelopDefects : public QanEImageServerFilterBuffer {
public:
    static constexpr int32_t kClassId = 4010;

    // The rows around the current one and what of them may be read: entry k of
    // rows (-maxRow .. maxRow) is row y + k, readable from column -margin to
    // width + margin - 1 of the line.
    struct Rows {
        const uint16_t* const* rows;
        int32_t margin;
        int32_t maxRow;
        int32_t width;
        int32_t x0;
        int32_t y;
        int32_t samples;
        bool Readable(int32_t xi, int32_t dy) const
        {
            return xi >= -margin && xi < width + margin && dy >= -maxRow && dy <= maxRow;
        }
        uint16_t At(int32_t xi, int32_t dy, int32_t channel) const
        {
            return rows[dy][static_cast<int64_t>(xi) * samples + channel];
        }
    };

    QanEISDevelopDefects() = default;
    ~QanEISDevelopDefects() override;

    int32_t GetClassID() override { return kClassId; }
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    int16_t GetLine(void* row) override;
    int16_t CloseSequentialRead() override;
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* areaKey, QanZRect* area) override;

    // Copies of the main list (null or without points empties it) and of the three
    // value lists (null or all empty empties them); clears the use-source flag. 0.
    virtual int16_t SetPixelDefects(const QanZPixelDefects* main, const QanZPixelDefects* channels);
    virtual int16_t SetUseSrcDefects(int32_t flag);
    virtual bool GetUseSrcDefects();
    // Method 0, 5, 11, 12, 22, 23, 33, 256 or 512; fractions of the pixel maximum
    // (negative: no candidates on that side; both negative turn the method off);
    // allowance factor. 0.
    virtual int16_t SetHotPixelParam(int32_t method, double blackFact, double whiteFact, double allowance);

    // Hot-pixel removal on one output line (already list-repaired) in place, the
    // neighbours from the source rows: -1 when the method does not apply to the
    // layout, else 0.
    int16_t RemoveHotPixelLine(uint16_t* line, const Rows& rows);
    int16_t RemoveHotPixelLineSR(uint16_t* line, const Rows& rows);
    int16_t RemoveHotPixelLineZaroduz(uint16_t* line, const Rows& rows);

    // Listed-defect repair of a BGR48 line: the main list on all three values, or
    // the value lists each on its own value. 1 nothing to correct, 0 all corrected,
    // -1 some point without usable neighbour (it keeps its values).
    int16_t CorrectDefectsRGB(uint16_t* line, const Rows& rows);
    int16_t CorrectDefectsRGBMain(uint16_t* line, const Rows& rows) const;
    int16_t CorrectDefectsRGBChannels(uint16_t* line, const Rows& rows) const;
    // The main list on a PF 17 line: the lattice average of a 2×2 mosaic, the mean
    // of the usable same-colour sites of the 5×5 window on a 6×6 mosaic.
    int16_t CorrectDefectsBayer(uint16_t* line, const Rows& rows, int32_t pattern) const;

    QanZPixelDefects m_PixelDefects;
    QanZPixelDefects m_ChannelDefects[3];
    int32_t m_MainMarginX = 1;
    int32_t m_MainMarginY = 1;
    int32_t m_ChannelMarginX = 1;
    int32_t m_ChannelMarginY = 1;
    QanZRect m_rcArea;
    int32_t m_nLine = 0;
    int32_t m_bUseSrcDefects = 1;
    int32_t m_HPMethod = 0;
    double m_HPBlackFact = -1.0;
    double m_HPWhiteFact = -1.0;
    double m_HPAllowance = 0.5;
    int32_t m_HPBlackLevel = -1;
    int32_t m_HPWhiteLevel = -1;
    int32_t m_HPAllowanceK = 128;
    QanZSemaphoreX m_StageLock;

private:
    bool AnyList() const;
    bool AnyChannelList() const;
    // The largest reach of the three value lists, from 1.
    void ChannelReach(int32_t* rx, int32_t* ry) const;
    bool m_bStageOpen = false;
    int32_t m_RingX = 0;
    int32_t m_RingY = 0;
};

// The estimators of one listed value of a BGR48 point, exposed for the tests.
namespace QanEDefectsRGB {
// Mean of the usable positions around (xi, y): the 3×3 block (step 1) or the
// half-resolution lattice (step 2), widened along the row while fewer than four
// count. channel < 0 averages all three values. 0, or -1 with nothing usable.
int16_t Average(uint16_t* pixel, const QanZPixelDefects& list, const QanEISDevelopDefects::Rows& rows, int32_t xi,
                int32_t channel, int32_t step);
// Interpolation along the smoothest directions in the cube-root domain; reach
// above 1 works on the 2×2 lattice. 0, or -1 with nothing usable.
int16_t DirectionWeighted(uint16_t* pixel, const QanZPixelDefects& list, const QanEISDevelopDefects::Rows& rows,
                          int32_t xi, int32_t channel, int32_t reachX, int32_t reachY);
// Value 1 or 2 from the ratio to value 0 of the neighbouring 2×2 blocks; -1 when
// the estimate is refused.
int16_t LayerRatio(uint16_t* pixel, const QanZPixelDefects& list, const QanZPixelDefects& top,
                   const QanEISDevelopDefects::Rows& rows, int32_t xi, int32_t channel);
} // namespace QanEDefectsRGB
