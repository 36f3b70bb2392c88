#pragma once
// One method of the colour-matrix group: the 3 x 3 matrix from camera colour
// to the output space with gamma, output colour space, 3-D colour table and
// tone space; the camera's white-balance calibration (base white balance and up
// to seven samples) from which a white-balance calculator is built on demand;
// up to six reference matrices bound to white balances; up to four colour maps.
//
// Matrices are kept in the stored layout m0..m8 (row-major). Files show them
// transposed with both indices reversed: the key ending in R holds (m8, m5, m2),
// G (m7, m4, m1), B (m6, m3, m0). Read as rows output R, G, B over columns
// camera R, G, B, that file layout maps camera RGB to output RGB.
//
// Copies share the reference, sample and map arrays and the calculator; the
// first write through a copy detaches its array.
#include <cstdint>

#include "qanbasiclibs/qanz/colour/QanZWBCalc.h"
#include "qanbasiclibs/qanz/core/QanZArrayContainer.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/math/QanZMatrix.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"
#include "qang/param/QanGDPBase.h"

class QanGDPCM : public QanGDPBase {
public:
    static constexpr int32_t kMaxReferences = 6;
    static constexpr int32_t kMaxSamples = 7;
    static constexpr int32_t kMaxMaps = 4;
    // Rows a map keeps; further rows of a file are ignored.
    static constexpr int32_t kMaxMapRows = 31;
    // Sample delta meaning "none".
    static constexpr double kNoDelta = -10.0;

    QanGDPCM();
    QanGDPCM(const QanGDPCM& other) = default;
    // Fixed flag, title and every member (arrays and calculator shared); 0.
    int16_t operator=(const QanGDPCM& other);

    // Stored layout from the file's three lines and back.
    static void FileToStored(double stored[9], const double r[3], const double g[3], const double b[3]);
    static void StoredToFile(const double stored[9], double r[3], double g[3], double b[3]);
    // Row-major product a x b of stored matrices: a is applied first to a
    // camera colour.
    static void Multiply(double out[9], const double a[9], const double b[9]);
    // The 3-D colour-table identifiers a value accepts: those of the 3-D
    // colour mapping that files can name (0 and 210 upward).
    static bool IsValidID3D(int32_t id);
    // Delta not -10 with its square at most 2.
    static bool IsValidDelta(double delta);

    // Checks matrix (null: identity; must be invertible), gamma 0.2..5, colour
    // space -1..2, 3-D table and the references first; -1 with nothing changed
    // when one fails, else all stored.
    int16_t SetValue(const double* matrix, double gamma, int32_t cs, int32_t id3d, double estimate, int32_t refCount,
                     const QanZMatrix3* refMatrices, const _QANZVECTOR2* refWB, const double* refEstimates,
                     int32_t parentMethod, bool useCameraMatrix, int32_t toneSpace);
    // count <= 0: no references. Else at most 6, each matrix invertible and each
    // gain in 0..9.9; -1 with nothing changed otherwise.
    int16_t SetMatrixReferences(int32_t count, const QanZMatrix3* matrices, const _QANZVECTOR2* wb,
                                const double* estimates);
    // -1, nothing changed, for a matrix without inverse.
    int16_t SetMatrix(const double* matrix, int32_t parentMethod);
    int16_t SetID3D(int32_t id);
    // Identity, gamma 2.2, colour space -1, no table, no references, parent 0,
    // tone space 0; no base white balance, no samples.
    void Reset();
    // Base gains (null: 0, 0) >= 0, Kelvin >= 0, a valid delta; samples (at most
    // 7) with gains and Kelvin >= 0, a delta that fails the test becoming -10.
    // -1 with nothing changed when one fails. Drops the calculator.
    int16_t SetBaseWB(const _QANZVECTOR2* base, double kelvin, double delta, int32_t count, const _QANZVECTOR2* wb,
                      const double* kelvins, const double* deltas);
    // -1 when both base gains are 0.
    int16_t GetBaseWB(_QANZVECTOR2* out) const;
    // When both this and the source method are fixed: the title, the base white
    // balance when either side has none, the 3-D table and tone space when valid.
    int16_t CopyFixedValues(const QanGDPCM* source);
    int16_t CopyTitle(const QanGDPBase* other);
    // The matrix, or the references' interpolation at wb (weights 1/d^2).
    void GetMatrixForWB(double out[9], const _QANZVECTOR2* wb) const;
    // Map k's white balance; null outside 0..map count-1.
    const _QANZVECTOR2* GetMapWB(int32_t k) const;

    // Builds the calculator from the matrix's primaries, the base white balance
    // and the samples, once; 0 or the set-up's code.
    int16_t PrepareWBCalc() const;
    // The holder shares this value's calculator; the preparation's code.
    int16_t CopyWBCalc(QanZObjContainer<QanZWBCalc>* holder) const;
    int16_t Kelvin2Gain(double* gainR, double* gainB, double kelvin, double delta) const;
    int16_t Gain2Kelvin(double* kelvin, double gainR, double gainB, double* delta) const;
    int16_t Gain2xy(_QANZVECTOR2* xy, double gainR, double gainB) const;
    int16_t Gain2uv(_QANZVECTOR2* uv, double gainR, double gainB) const;
    int16_t uv2Gain(double* gainR, double* gainB, const _QANZVECTOR2& uv) const;
    // The deltas usable at kelvin within -0.1..0.1, refined to tolerance (> 0).
    int16_t GetDeltaRange(double* low, double* high, double kelvin, double tolerance) const;

    // The method's section: 0, -25002 without it, -1 when a map cannot be stored.
    int16_t Read(QanZIniFileIO* file, const char* sectionName);
    // The section of a fixed value; 0 or the first failing code.
    int16_t Write(QanZIniFileIO* file, const char* sectionName) const;

    bool IsEqual(const QanGDPCM& other) const;

    int32_t m_ParentMethod = 0;
    double m_Matrix[9];
    // -1: none.
    double m_MatrixEstimateVal = -1.0;
    bool m_bUseCameraMatrix = false;
    double m_Gamma = 2.2;
    int32_t m_CS = -1;
    int32_t m_ID3D = 0;
    int32_t m_ToneSpace = 0;
    double m_BaseWBR = 0.0;
    double m_BaseWBB = 0.0;
    double m_BaseKelvin = 0.0;
    double m_DeltaBlackBody = 0.0;
    int32_t m_ReferenceCount = 0;
    QanZArrayContainer<QanZMatrix3, kMaxReferences> m_RefMatrices;
    QanZArrayContainer<QanZVector2, kMaxReferences> m_RefWB;
    QanZArrayContainer<double, kMaxReferences> m_RefEstimates;
    int32_t m_SampleCount = 0;
    QanZArrayContainer<QanZVector2, kMaxSamples> m_SampleWB;
    QanZArrayContainer<double, kMaxSamples> m_SampleKelvin;
    QanZArrayContainer<double, kMaxSamples> m_SampleDelta;
    int32_t m_MapCount = 0;
    QanZArrayContainer<_QANZVECTOR2, kMaxMaps> m_MapWB;
    QanZArrayContainer<QanZBufferQANZVECTOR3, kMaxMaps> m_MapSrc;
    QanZArrayContainer<QanZBufferQANZVECTOR3, kMaxMaps> m_MapDst;
    mutable QanZObjContainer<QanZWBCalc> m_WBCalc;

private:
    void DropWBCalc() { m_WBCalc.Set(nullptr, 0); }
};
