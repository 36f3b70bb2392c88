#pragma once
// The white-balance calculator of one camera: converts a white balance between
// gains (red and blue multipliers, green 1), a colour temperature with a delta
// from the black-body locus, and a chromaticity (xy or CIE 1960 uv). The camera
// is described by the chromaticities of its primaries, the gains that balance a
// reference light of known temperature and delta, the valid ranges of gains,
// temperatures and deltas, and optionally a table of preset gains at nominal
// temperatures; with a table, temperatures are on the camera's nominal scale.
//
// Several threads may convert with one calculator at once; initialisation must
// not run while another thread converts.
#include <atomic>
#include <cstdint>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

class QanZWBCalc : public QanZObjContents {
public:
    QanZWBCalc();
    ~QanZWBCalc() override;
    QanZWBCalc(const QanZWBCalc&) = delete;
    QanZWBCalc& operator=(const QanZWBCalc&) = delete;

    // Sets up the calculator. A null limit takes its default (gains 0/0 to
    // 9.9/9.9, 2000 to 90000 K, delta -0.05 to 0.05). count 0: no table; 1: -1;
    // from 2: tableGain (red, blue), tableKelvin and tableDelta (may be null; an
    // entry of -10 means none) define the nominal scale. Nothing changes unless
    // every check passes.
    int16_t Init(const double refGain[2], double refKelvin, double refDelta, const double primaries[3][2],
                 const double* gainMin, const double* gainMax, const double* kelvinMin, const double* kelvinMax,
                 const double* deltaMin, const double* deltaMax, int32_t count, const double (*tableGain)[2],
                 const double* tableKelvin, const double* tableDelta);
    // Init with every value of other; its table only with withTable.
    void InitFrom(const QanZWBCalc& other, bool withTable);
    // Without table, from the white point as xy.
    int16_t InitXY(const double refGain[2], const double whiteXY[2], const double primaries[3][2],
                   const double* gainMin, const double* gainMax);

    // Outputs may be null. Gains not above 0 fail with -1.
    int16_t Kelvin2Gain(double kelvin, double delta, double* gainR, double* gainB);
    int16_t Gain2Kelvin(double gainR, double gainB, double* kelvin, double* delta);
    int16_t Gain2xy(double gainR, double gainB, _QANZVECTOR2* xy);
    int16_t Gain2uv(double gainR, double gainB, _QANZVECTOR2* uv);
    // With clamp a gain above its maximum is limited to it (and fails without).
    int16_t xy2Gain(const _QANZVECTOR2& xy, bool clamp, double* gainR, double* gainB);
    int16_t uv2Gain(const _QANZVECTOR2& uv, bool clamp, double* gainR, double* gainB);
    // Deltas for which Kelvin2Gain succeeds at kelvin, refined to tolerance.
    int16_t GetDeltaRange(double kelvin, double tolerance, double* deltaMin, double* deltaMax);

    // Closed ranges.
    bool IsGainInRange(double gainR, double gainB) const;
    bool IsKelvinInRange(double kelvin) const;
    bool IsDeltaInRange(double delta) const;
    // Nominal scale of the table to the colorimetric scale of the primaries and
    // back; unchanged without a table.
    int16_t Nominal2Colorimetric(double kelvin, double delta, double* outKelvin, double* outDelta) const;
    int16_t Colorimetric2Nominal(double kelvin, double delta, double* outKelvin, double* outDelta) const;
    // Gains of a colorimetric temperature and delta, within the gain limits.
    int16_t ColorimetricKelvin2Gain(double kelvin, double delta, double* gainR, double* gainB) const;

    // Settings, read-only between initialisations.
    double m_RefGain[2] = {0.0, 0.0};
    double m_RefKelvin = 0.0;
    double m_RefDelta = 0.0;
    _QANZVECTOR2 m_WhitePoint = {0.0, 0.0};
    double m_Primaries[6] = {0, 0, 0, 0, 0, 0};
    double m_GainMin[2] = {0.0, 0.0};
    double m_GainMax[2] = {9.9, 9.9};
    double m_KelvinMin = 2000.0;
    double m_KelvinMax = 90000.0;
    double m_DeltaMin = -0.05;
    double m_DeltaMax = 0.05;
    // Points of the correction curves (table entries + 2); below 1: no table.
    int32_t m_TablePointCount = -1;
    // Nominal mired to colorimetric mired, its inverse, and nominal mired to the
    // delta offset (colorimetric minus nominal).
    QanZCnvPolyLine m_ForwardCurve;
    QanZCnvPolyLine m_InverseCurve;
    QanZCnvPolyLine m_DeltaOffsetCurve;
    std::vector<_QANZVECTOR2> m_TableGain;
    std::vector<double> m_TableKelvin;
    std::vector<double> m_TableDelta;

private:
    struct Limits;
    void CommitLimits(const Limits& limits, const double refGain[2]);
    // The two matrices below, built on first use after an initialisation.
    int16_t MakeMatrices();
    void ClearTable();

    QanZSemaphoreX m_MatrixLock;
    // Column j = s_j p_j (camera RGB to XYZ); row j = row j of P^-1 over 3 s_j.
    double m_CameraToXYZ[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    double m_XYZToCamera[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::atomic<bool> m_bMatricesReady{false};
};
