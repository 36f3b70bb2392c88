#include "qane/scan/QanEISScanHistByDiv.h"

#include <cstring>
#include <vector>

QanEISScanHistByDiv::QanEISScanHistByDiv()
{
    m_Hist1.Alloc(kEntries, true);
    m_Hist2.Alloc(kEntries, true);
    Reset();
}

void QanEISScanHistByDiv::Reset()
{
    m_LowerMean1 = m_UpperMean1 = m_Threshold1 = m_LowerVariance1 = m_UpperVariance1 = 0.0;
    m_LowerMean2 = m_UpperMean2 = m_Threshold2 = m_LowerVariance2 = m_UpperVariance2 = 0.0;
    m_LowerCount1 = m_UpperCount1 = m_LowerCount2 = m_UpperCount2 = 0;
    for (QanZBuffer<int32_t>* h : {&m_Hist1, &m_Hist2})
        if (h->GetData())
            std::memset(h->GetData(), 0, sizeof(int32_t) * static_cast<size_t>(h->GetCount()));
}

void QanEISScanHistByDiv::Add(QanZBuffer<int32_t>& hist, double v)
{
    if (!hist.GetData() || v != v)
        return;
    const double scaled = v * 1000.0;
    const int32_t i = scaled <= 0.0 ? 0 : scaled >= kEntries - 1 ? kEntries - 1 : static_cast<int32_t>(scaled);
    ++hist.GetData()[i];
}

void QanEISScanHistByDiv::Split(const QanZBuffer<int32_t>& hist, double* lowerMean, double* upperMean,
                                double* threshold, double* lowerVariance, double* upperVariance, int32_t* lowerCount,
                                int32_t* upperCount)
{
    if (!hist.GetData() || hist.GetCount() < kEntries)
        return;
    const int32_t* h = hist.GetData();
    std::vector<double> n(kEntries), s(kEntries), q(kEntries);
    double cn = 0.0, cs = 0.0, cq = 0.0;
    for (int32_t i = 0; i < kEntries; ++i) {
        const double x = i / 1000.0;
        cn += h[i];
        cs += h[i] * x;
        cq += h[i] * x * x;
        n[i] = cn;
        s[i] = cs;
        q[i] = cq;
    }
    const int32_t last = kEntries - 1;
    auto lower = [&](int32_t i) { return n[i] > 0 ? q[i] / n[i] - (s[i] / n[i]) * (s[i] / n[i]) : 0.0; };
    auto upper = [&](int32_t i) {
        const double m = n[last] - n[i];
        if (!(m > 0))
            return 0.0;
        const double mean = (s[last] - s[i]) / m;
        return (q[last] - q[i]) / m - mean * mean;
    };
    double best = 1e10;
    int32_t t = 0;
    for (int32_t i = 0; i < last; ++i) {
        const double v = lower(i) + upper(i);
        if (v < best) {
            best = v;
            t = i;
        }
    }
    *threshold = (t + 1) / 1000.0;
    *lowerCount = static_cast<int32_t>(n[t]);
    *upperCount = static_cast<int32_t>(n[last] - n[t]);
    if (n[t] > 0)
        *lowerMean = s[t] / n[t];
    if (n[last] - n[t] > 0)
        *upperMean = (s[last] - s[t]) / (n[last] - n[t]);
    *lowerVariance = lower(t);
    *upperVariance = upper(t);
}

void QanEISScanHistByDiv::Compute(int32_t, int32_t, int32_t)
{
    Split(m_Hist1, &m_LowerMean1, &m_UpperMean1, &m_Threshold1, &m_LowerVariance1, &m_UpperVariance1,
          &m_LowerCount1, &m_UpperCount1);
    Split(m_Hist2, &m_LowerMean2, &m_UpperMean2, &m_Threshold2, &m_LowerVariance2, &m_UpperVariance2,
          &m_LowerCount2, &m_UpperCount2);
}
