#pragma once
// The two-parameter noise model of raw sensor data: the standard deviation of a
// level v above black is sqrt(white * Ns^2 * v + (white * Nd)^2), with the dark
// noise Nd and the shot-noise coefficient Ns relative to the white level. Set from
// the sensitivity by a fixed approximation, or fitted to a measured noise curve.
#include <cstdint>

#include "qanbasiclibs/qanz/math/QanZVector.h"

class QanZCnvPolyLine;

class QanZNoiseCalc {
public:
    // Nd = Ns = 0.01, white 1, kind 0 with their derived fields; valid stays 0.
    QanZNoiseCalc& Init();
    // Stores the model and its derived fields: 0 and valid, or -1 (valid cleared)
    // when sqrt(Nd^2 + Ns^2) - Nd is within the library tolerance of 0.
    int16_t Set(const double* nd, const double* ns, const double* white, int32_t kind);
    // The fixed approximation from the ISO speed and the sensor diagonal (mm); 0.
    int16_t SetFromSensitivity(int32_t white, int32_t sensitivity, double diagonal);
    // Fits Nd and Ns to a curve of (level above black, standard deviation) in raw
    // units. 0 and a valid record; -1 for unusable input or a degenerate model, or
    // the code of a failed step (the record then stays as it was).
    int16_t CalcBestNdNs(const QanZCnvPolyLine& curve, const double* white, int32_t kind);
    // One-dimensional descent over Nd in steps of 0.0001 for a fixed Ns, never
    // below 0.0001: 0, or the code of EstimateNdNs (outputs then untouched).
    static int16_t CalcBestNd(double* error, double* bestNd, double startNd, double ns, double white,
                              const _QANZVECTOR2* points, int32_t count);

    // The model's sigma of a level above black, in raw units.
    double Sigma(double level) const;

    uint8_t m_Valid = 0;
    int32_t m_Kind = 0;
    double m_Nd = 0.0;
    double m_Ns = 0.0;
    double m_White = 0.0;
    double m_WhiteNd = 0.0;
    double m_WhiteNd2 = 0.0;
    double m_WhiteNs2 = 0.0;
    // 1 / (sqrt(Nd^2 + Ns^2) - Nd): maps the stabilised top level to 1.
    double m_Norm = 0.0;

private:
    // Writes every field; the validity of the denominator decides the result.
    int16_t Store(double nd, double ns, double white, int32_t kind);
};

// Squared residuals of the model against the points, without the three largest
// from 9 points on: 0, or -1 for a degenerate model (error unset).
int16_t EstimateNdNs(double* error, double nd, double ns, double white, const _QANZVECTOR2* points, int32_t count);
// A draw of the thread's generator below trunc(p * 32767).
bool RandomHit(double p);
// A normal value of mean m and sigma s, plus a for each of n trials that hit.
double SimulateNoisyLevel(int32_t n, double a, double m, double s, double p);
// Console self-test of the noise simulation; the sample counts are divided by
// divisor (1 for the full run).
void TestNoiseSimulation(int32_t divisor = 1);
