#pragma once
// Optical-black subtraction without the bias of clipping at zero. Every source
// sample is first mapped through its colour channel's correction table ((value -
// black) × gain, with a noise-aware toe near black; values may turn negative), then
// each output sample is clipped so that the local mean is kept: in the window of
// same-colour samples of radius N around it, with S the sum of the mapped values
// and P the sum of their positive parts, a window without negatives hands the
// sample out unchanged, any other gives (v × S + P / 2) / P for positive v, S, P
// and 0 otherwise. Mosaics (PF_BAYER) and 16-bit BGR (PF_BGR48).
//
// The column sums carry over from row to row, so the stage runs on one thread and
// every row, delivered or skipped, goes through them. The tables are shared by all
// stages through one process-wide cache keyed by everything that enters them.
#include <cstdint>
#include <vector>

#include "qane/server/QanEISFilterNxNBase.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"

class QanZCnvPolyLine;
template <class T>
class QanZCacheMan;

class QanEISDevelopOBSubtracter : public QanEISFilterNxNBase {
public:
    static constexpr int32_t kClassId = 4082;
    // Window radii the stage accepts: even, 2 to 64 (the sums stay far inside 64
    // bits and the ring small).
    static constexpr int32_t kMinRadius = 2;
    static constexpr int32_t kMaxRadius = 64;
    // Range of the noise model of the table build.
    static constexpr int32_t kModelRange = 786;
    // Table sets kept in the process-wide cache, least recently used dropped.
    static constexpr int32_t kCachedSets = 16;

    // One set of tables R, Gr, Gb, B of 65536 entries.
    class LookUpTable : public QanZObjContents {
    public:
        LookUpTable() = default;
        ~LookUpTable() override = default;
        QanZBufferINT16S m_LUT[4];
    };
    struct SumElement {
        int64_t Sum = 0;
        int64_t Pos = 0;
    };
    struct SumElementRGB {
        int64_t Sum[3] = {0, 0, 0};
        int64_t Pos[3] = {0, 0, 0};
    };

    QanEISDevelopOBSubtracter() = default;
    ~QanEISDevelopOBSubtracter() override;

    int32_t GetClassID() override { return kClassId; }
    // The source's maxima under MapPixelValue.
    _QANZPIXEL64 GetPixelMaxValue() override;
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect) override;
    // Formats 17 and 48 (or none).
    int16_t SetSrc(QanEImageServer* source) override;
    int16_t FilteringAfterGetLineSrc(uint8_t* line, int32_t width, int32_t x0, int32_t row) override;
    int16_t StartFiltering(int32_t* rx, int32_t* ry, int32_t width) override;
    int16_t FilteringLine(uint8_t* dst, RowTable rows, int32_t width, int32_t* side, int32_t worker, int32_t count,
                          const QanEFilterPosition& position) override;
    int16_t EndFiltering() override { return 0; }

    // B, G, R through (value - black) × gain (G against the mean of both green
    // blacks), floored with a 1e-10 allowance and limited to the signed 16-bit range.
    _QANZPIXEL64 MapPixelValue(const _QANZPIXEL64& value) const;

    // --- Table builds --------------------------------------------------------------
    // 65536 entries for a channel of maximum m, black b, deviation sigma, gain g.
    static int16_t MakeChannelLUT(QanZBufferINT16S& table, uint16_t m, double b, double sigma, double g);
    // The correction curve over raw values 0..n-1 and the toe end x1 it was made with.
    static int16_t CalcCorrectionLUT(std::vector<double>& curve, double b, double sigma, int32_t n, double* x1,
                                     double* x2 = nullptr, double* error = nullptr);
    static int16_t BuildCorrectionCurve(std::vector<double>& curve, int32_t x1, int32_t x2, double b, int32_t n);
    // Raw value to corrected value below the toe end: the inverse of the cubic
    // through (x2, 0) and (x1, x1 + b) with slopes 0 and 1 there.
    static int16_t MakeToeCurve(QanZCnvPolyLine& curve, int32_t x1, int32_t x2, double valueAtX2, double b);
    // model: rows × n row-major, rows > i0.
    static int16_t EvaluateCorrectionError(double* error, int32_t x1, int32_t x2, double b,
                                           const std::vector<double>& model, int32_t n, int32_t i0, double bound);
    static int16_t SearchToeEnd(int32_t* x1, int32_t x2, double b, const std::vector<double>& model, int32_t n,
                                int32_t i0, double bound, double* error);
    // The process-wide table cache.
    static QanZCacheMan<LookUpTable>& GetLUTCache();

    int32_t m_Radius = 8;
    double m_Black[4] = {0, 0, 0, 0}; // R, Gr, Gb, B
    double m_Sigma[4] = {0, 0, 0, 0};
    double m_Gain = 1.0;
    uint8_t m_bUseDarkScan = 0;
    int32_t m_SrcFormat = 0;
    int32_t m_BayerPattern = -1;
    _QANZPIXEL64 m_SrcMax{0, 0, 0, 0xFFFF};
    int32_t m_LineCount = 0;
    QanZBuffer<SumElement> m_ColSum[2];
    QanZBuffer<SumElementRGB> m_ColSumRGB;
    QanZCacheManKey m_LUTKey;
    QanZBufferINT16S m_LUT[4];

private:
    int16_t AcquireTables();
    void FilterBayer(uint16_t* out, const int16_t* const* rows, int32_t width);
    void FilterRGB(uint16_t* out, const int16_t* const* rows, int32_t width);
};
