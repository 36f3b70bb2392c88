#pragma once
// The colour-conversion profile: every parameter of the conversion that turns
// demosaiced camera data into output pixels, and the key of the conversion
// cache derived from them. A colour passes, in order: linearisation (gamma
// decoding, inverse tone curve), the in-matrix into the working space, the
// first nonlinear set, the balanced matrix (gains, then colour matrix), the
// second set, the out-matrix, and the output encoding (tone curve, tone-domain
// set, gamma encoding, output set).
//
// Three-component values (colours, gains, offsets) are ordered B, G, R. A matrix
// is stored by input channel: element [3 i + c] is the share of input i in
// output c, which is the column-major storage of QanZMatrix3. Values are in
// units of the maximum pixel value unless a member says otherwise. Every setter
// empties the conversion cache.
#include <cstdint>
#include <memory>
#include <vector>

#include "qanbasiclibs/qanz/colour/QanZColorNonlinear.h"
#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qanz/math/QanZMatrix.h"

class QanZProgress;
class QanZStorage;
class QanZStorageMemBrowse;

class QanZColorProfile {
public:
    // The conversion cache: 16-bit tables that replace the per-channel stages,
    // matrices in fixed point (1024 = 1, stored by output row: [3 c + i] is the
    // share of input i in output c), the oversampled output tables with their
    // dither and the final table. Immutable once built; line conversions hold a
    // reference, so clearing the profile's cache never pulls tables from under
    // a running conversion.
    struct Cache {
        std::vector<uint16_t> m_LinearTable;
        std::vector<uint16_t> m_PreTables[3];
        std::vector<uint16_t> m_PostTables[3];
        std::vector<uint16_t> m_OutTables[3];
        // Only with oversampling 16: (N + 1) 16 entries each.
        std::vector<uint16_t> m_OverTables[3];
        // Output level and average-tone curve; empty when there is none.
        std::vector<uint16_t> m_FinalTable;
        int32_t m_InMatrixFixed[9] = {};
        int32_t m_BalanceMatrixFixed[9] = {};
        int32_t m_OutMatrixFixed[9] = {};
        int32_t m_PreMatrixFixed[9] = {};
        int32_t m_PreOffsetFixed[3] = {};
        int32_t m_ExtraMatrixFixed[9] = {};
        // B, G, R offsets added before the final table, index 4 row + column.
        int32_t m_FinalDither[3][16] = {};
        // Clip-path step in oversampled units, and 16 / step.
        int32_t m_OverStep = 1;
        int32_t m_OverScale = 1;
        // The settings the tables were built for, besides those that clear the cache.
        int32_t m_Oversampling = 1;
        int32_t m_OutputLevel = -1;
        bool m_bLevelByTable = false;
    };

    // The 4 x 4 ordered dither, by pixel row and column modulo 4.
    static const int32_t kDither[4][4];
    // Tests switch the SSE2 kernels off to compare them with their scalar twins.
    static bool s_bUseVectorKernels;

    QanZColorProfile();
    // Every setting copied; the copy's cache is empty, its lock new.
    QanZColorProfile(const QanZColorProfile& other);
    QanZColorProfile& operator=(const QanZColorProfile& other);
    ~QanZColorProfile() = default;

    // Back to the settings of a new profile.
    void Reset();
    void ClearConvertCache();

    // --- Setters --------------------------------------------------------------
    // Gamma, maximum pixel value, tone curve (null: none) and the exposure that
    // the first, second and output sets are given.
    int16_t SetGamma(double gamma, double maxValue, const QanZCnvPolyLine* curve, double iso, double wbr, double wbb,
                     double brightness);
    // The cache survives a maximum within a relative 1e-10 of the current one.
    int16_t SetMaxValue(double maxValue);
    int16_t SetToneCurve(const QanZCnvPolyLine* curve);
    void ResetToneCurve();
    int16_t SetGammaValue(const double* gamma);
    // -1, nothing changed, for a factor below 0 or not a number.
    int16_t SetGammaFactor(const double* factor);
    void ResetGammaFactor();
    // Each argument may be null. g rescales the R and B gains with the G gain;
    // rg and bg are then taken relative to the G gain.
    int16_t SetMatrixAndBalance(const QanZMatrix3* matrix, const double* rg, const double* bg, const double* g);
    void ResetMatrixAndBalance();
    // null resets the set. The first, second and output sets take the profile's
    // exposure; the tone-domain set works on 0..1.
    int16_t SetNonlinearPre(const QanZColorNonlinear* set);
    int16_t SetNonlinearPost(const QanZColorNonlinear* set);
    int16_t SetNonlinearTone(const QanZColorNonlinear* set);
    int16_t SetNonlinearOut(const QanZColorNonlinear* set);
    void ResetNonlinearPre();
    void ResetNonlinearPost();
    void ResetNonlinearTone();
    void ResetNonlinearOut();
    int16_t SetCurveAvgTone(const QanZCnvPolyLine* curve);
    void ResetCurveAvgTone();
    int16_t SetInMatrix(const QanZMatrix3* matrix);
    int16_t SetOutMatrix(const QanZMatrix3* matrix);
    int16_t ResetInMatrix();
    int16_t ResetOutMatrix();
    // One matrix given: the other is its inverse (-10101, nothing changed, when
    // it is singular).
    int16_t SetMatrix(const QanZMatrix3* in, const QanZMatrix3* out);
    void SetPreMatrix(const QanZMatrix3& matrix, const double offset[3]);
    void ResetPreMatrix();
    void SetExtraMatrix(const QanZMatrix3& matrix);
    // Gains 2^ev, identity matrix.
    int16_t SetExposure(const double* ev);
    int16_t SetBalanceRatio(const double* rg, const double* bg);
    // Gains k r factor, k g factor, k b factor with k = 10 / (3 r + 6 g + b) when
    // normalise, else 1.
    int16_t SetBalance(const double* r, const double* g, const double* b, double factor, bool normalise);
    // Every output the same weighted sum (weights B, G, R; null: 1, 6, 3); -1
    // when the weights sum to 0.
    int16_t SetMonochrome(const double* weights);
    // The monochrome sum tinted (tint B, G, R; null: 56, 146, 230); -1 when a sum
    // is 0 (a valid monochrome matrix then stays).
    int16_t SetSepia(const double* weights, const double* tint);
    // strength 1: identity, 0: equal thirds.
    int16_t SetSaturation(double strength);
    // Rotation about the grey axis.
    int16_t SetHueRotation(const double* degrees);
    // mode 1 (level -1) or 16 with the output level; -1 for any other mode.
    int16_t SetOversampling(int32_t mode, int32_t level);

    // --- Getters --------------------------------------------------------------
    int16_t GetNonlinearPre(QanZColorNonlinear* out) const;
    int16_t GetNonlinearPost(QanZColorNonlinear* out) const;
    int16_t GetNonlinearTone(QanZColorNonlinear* out) const;
    int16_t GetNonlinearOut(QanZColorNonlinear* out) const;
    double GetGammaFactor() const { return m_GammaFactor; }
    QanZMatrix3* GetInMatrix(QanZMatrix3* out) const;
    QanZMatrix3* GetOutMatrix(QanZMatrix3* out) const;
    int16_t GetMatrixAndBalance(QanZMatrix3* matrix, double* rg, double* bg, double* g) const;

    // --- Conversion cache and line conversions -----------------------------------
    // Builds the cache unless it is valid: 0; 1 when progress asked to stop; -1
    // when a table cannot be had or the oversampling is neither 1 nor 16; the
    // code of the average-tone curve's inversion. quiet: no assertion report for
    // average tone without oversampling.
    int16_t MakeUpConvertCacheInternal(QanZProgress* progress, bool quiet);
    // The current cache, built first when needed; null with the build's code.
    std::shared_ptr<const Cache> GetConvertCache(int16_t* result);

    // Each converts count pixels in place and returns 0, or the code of a failed
    // cache build (the line then unchanged). Channels are B, G, R.
    // Front stage of B, G, R, x bytes (-1 for a maximum above 255) and of four
    // 16-bit channels: pre-offset, pre-matrix, linearisation, in-matrix, first
    // set. The fourth channel is not touched.
    int16_t ConvertBefore32(uint8_t* line, int32_t count);
    int16_t ConvertBefore64(uint16_t* line, int32_t count);
    // Front stage of 48-bit lines, without pre-offset and pre-matrix.
    int16_t ConvertBefore48(uint16_t* line48, int32_t count);
    // Middle stage.
    int16_t ApplyBalanceMatrix(uint16_t* line48, int32_t count);
    int16_t ApplyNonlinearPost(uint16_t* line48, int32_t count);
    // Output stage: out-matrix, clip handling, output tables (oversampled with the
    // dither of image row and column of the first pixel), final table.
    int16_t ConvertAfter(uint16_t* line48, int32_t count, int32_t row, int32_t column);
    int16_t ConvertAfter64(uint16_t* line64, int32_t count, int32_t row, int32_t column);
    // The output stage without clip handling.
    int16_t ConvertAfterPlain(uint16_t* line48, int32_t count, bool useOutMatrix, uint32_t row, int32_t column);
    // Average-tone form of the output stage on pixels of six 16-bit values: B, G,
    // R and the B, G, R of a local average (left unchanged).
    int16_t ConvertAfterAvgTone(uint16_t* line, int32_t count, int32_t row, int32_t column);
    // The whole chain on 48-bit and 24-bit lines (-1 for a maximum above 65535).
    int16_t Convert48(uint16_t* line48, int32_t count);
    int16_t Convert24(uint8_t* line24, int32_t count);

    // Linearisation of one colour in 0..maximum: gamma decoding, inverse tone curve.
    void LineariseColor(const double in[3], double out[3]) const;
    // Out-matrix, ConvertColor, and the output level.
    void ConvertColorAfter(const double in[3], double out[3]) const;

    // Text form of the colour matrix, the gains and the first set's curves.
    int16_t Dump(QanZStorage* storage) const;
    // Reads that text; the profile changes only on success.
    int16_t Parse(QanZStorageMemBrowse* text);

    // --- Other operations -----------------------------------------------------
    // The key of the conversion cache; withMode adds the conversion-mode values
    // (slope limit, oversampling, output level, level by table).
    QanZCacheManKey* GetCacheManKey(QanZCacheManKey* key, bool withMode);
    // The output stage of one colour without the out-matrix: tone curve,
    // tone-domain set, gamma encoding, output set.
    void ConvertColor(const double in[3], double out[3]) const;
    // Per channel (B, G, R) the input that ConvertColor maps to target, by
    // bisection within 0..maximum; tolerance below 0 means 1e-10.
    void FindOutputInput(const double target[3], double input[3], double tolerance) const;
    // The working-space colour that the output stage turns into output; 0, or
    // the inversion code of the out-matrix (working then untouched).
    int16_t InvertAfter(const double output[3], double working[3]) const;
    // A copy of this profile whose colour matrix is this balanced matrix after
    // other's (other's applied first), with gains 1.
    QanZColorProfile Compose(const QanZColorProfile& other) const;

    // --- Settings ---------------------------------------------------------------
    QanZMatrix3 m_Matrix;
    double m_Balance[3] = {1.0, 1.0, 1.0};
    bool m_bBalanceMatrix = false;
    // m_Matrix with input i's group scaled by gain i.
    QanZMatrix3 m_BalanceMatrix;
    bool m_bNonlinearPre = false;
    QanZColorNonlinear m_NonlinearPre;
    bool m_bNonlinearPost = false;
    QanZColorNonlinear m_NonlinearPost;
    // Works on values 0..1.
    bool m_bNonlinearTone = false;
    QanZColorNonlinear m_NonlinearTone;
    // A factor on the gamma exponent.
    bool m_bGammaFactor = false;
    double m_GammaFactor = 1.0;
    bool m_bNonlinearOut = false;
    QanZColorNonlinear m_NonlinearOut;
    // Average-tone curve on 0..1.
    bool m_bAvgToneMode = false;
    QanZCnvPolyLine m_AvgToneCurve;
    double m_MaxValue = 255.0;
    double m_InvMaxValue = 1.0 / 255.0;
    double m_Gamma = 1.0;
    // Clip handling in 1/256; a negative m_ClipFactor1 switches it off. The level
    // is in table units.
    int32_t m_ClipFactor1 = -1;
    int32_t m_ClipFactor2 = -1;
    int32_t m_ClipLevel = 2147483647;
    bool m_bClipExtended = false;
    int32_t m_ClipFactor3 = 256;
    int32_t m_ClipFactor4 = 256;
    // Tone curve on 0..1 and its inverse, rebuilt with it.
    QanZCnvPolyLine m_ToneCurve;
    QanZCnvPolyLine m_InvToneCurve;
    bool m_bInMatrix = false;
    QanZMatrix3 m_InMatrix;
    bool m_bOutMatrix = false;
    QanZMatrix3 m_OutMatrix;
    // On encoded input; the offset is a fraction of the table size.
    bool m_bPreMatrix = false;
    QanZMatrix3 m_PreMatrix;
    bool m_bPreOffset = false;
    double m_PreOffset[3] = {0.0, 0.0, 0.0};
    // Keyed and cached, applied by no conversion.
    bool m_bExtraMatrix = false;
    QanZMatrix3 m_ExtraMatrix;
    // The exposure given to the first, second and output sets.
    double m_NonlinearISOASA = 100.0;
    double m_NonlinearWBR = 1.0;
    double m_NonlinearWBB = 1.0;
    double m_NonlinearBrightness = 1.0;
    // Gamma slope kept between 1/16 and 16 near black.
    bool m_bGammaSlopeLimit = true;
    // 1 or 16.
    int32_t m_Oversampling = 1;
    // -1: none; from 1 the output is scaled by level / m_MaxValue.
    int32_t m_OutputLevel = -1;
    // Always m_GammaFactor / m_Gamma.
    double m_GammaExponent = 1.0;
    bool m_bLevelByTable = false;

    // --- Conversion cache -------------------------------------------------------
    bool m_bCacheValid = false;
    std::shared_ptr<const Cache> m_Cache;
    QanZSemaphoreX m_Lock;
    QanZCacheManKey m_CacheKey;

private:
    // Every setting of other, in field order; the cache is left alone.
    void CopySettings(const QanZColorProfile& other);
    void UpdateBalanceMatrix();
    int16_t ConvertAfterStride(uint16_t* line, int32_t stride, int32_t count, int32_t row, int32_t column);
    // The five exposure values of the first, second and output sets.
    void GiveExposure(QanZColorNonlinear* set) const;
    int16_t AssignSet(QanZColorNonlinear* set, bool* inUse, const QanZColorNonlinear* source, bool toneDomain);
    void SetMatrixFlagged(QanZMatrix3* matrix, bool* flag, const QanZMatrix3* source);
    void RebuildInverseToneCurve();
    // m_CacheKey from the current settings.
    void MakeUpCacheKey();
    // Gamma stage with exponent e on u in 0..1.
    double GammaOf(double u, double e) const;
};
