#pragma once
// Two histograms of values between 0 and 1 (ratios of one colour channel to the
// sum of itself and another), each split into a lower and an upper class at the
// threshold that makes the two classes most compact (the smallest sum of the two
// class variances). Scan stages take it as a second base, add one value per pixel
// and read the thresholds and class statistics after Compute.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"

class QanEISScanHistByDiv {
public:
    static constexpr int32_t kEntries = 1001;

    QanEISScanHistByDiv();
    virtual ~QanEISScanHistByDiv() = default;

    // Statistics 0 and both histograms cleared.
    virtual void Reset();
    // The split of both histograms; the arguments are not used.
    virtual void Compute(int32_t, int32_t, int32_t);

    // One more value v (0..1) in entry floor(v · 1000); values outside are
    // clamped into the range and NaN is skipped.
    void AddValue1(double v) { Add(m_Hist1, v); }
    void AddValue2(double v) { Add(m_Hist2, v); }

    double GetThreshold1() const { return m_Threshold1; }
    double GetThreshold2() const { return m_Threshold2; }
    double GetLowerMean1() const { return m_LowerMean1; }
    double GetLowerMean2() const { return m_LowerMean2; }
    double GetUpperMean1() const { return m_UpperMean1; }
    double GetUpperMean2() const { return m_UpperMean2; }
    double GetLowerVariance1() const { return m_LowerVariance1; }
    double GetUpperVariance1() const { return m_UpperVariance1; }
    double GetLowerVariance2() const { return m_LowerVariance2; }
    double GetUpperVariance2() const { return m_UpperVariance2; }
    int32_t GetLowerCount1() const { return m_LowerCount1; }
    int32_t GetUpperCount1() const { return m_UpperCount1; }
    int32_t GetLowerCount2() const { return m_LowerCount2; }
    int32_t GetUpperCount2() const { return m_UpperCount2; }

    QanZBuffer<int32_t> m_Hist1;
    QanZBuffer<int32_t> m_Hist2;
    double m_LowerMean1 = 0.0;
    double m_UpperMean1 = 0.0;
    double m_Threshold1 = 0.0;
    double m_LowerVariance1 = 0.0;
    double m_UpperVariance1 = 0.0;
    int32_t m_LowerCount1 = 0;
    int32_t m_UpperCount1 = 0;
    double m_LowerMean2 = 0.0;
    double m_UpperMean2 = 0.0;
    double m_Threshold2 = 0.0;
    double m_LowerVariance2 = 0.0;
    double m_UpperVariance2 = 0.0;
    int32_t m_LowerCount2 = 0;
    int32_t m_UpperCount2 = 0;

private:
    static void Add(QanZBuffer<int32_t>& hist, double v);
    // The split of one histogram into the five results.
    static void Split(const QanZBuffer<int32_t>& hist, double* lowerMean, double* upperMean, double* threshold,
                      double* lowerVariance, double* upperVariance, int32_t* lowerCount, int32_t* upperCount);
};
