#include "qanbasiclibs/qanz/mv2/QanZMV2DevelopStatistics.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "qanbasiclibs/qany/storage/QanZStorage.h"

namespace {

int16_t ReadInt(QanZStorage* s, int32_t* v)
{
    return s->ReadINT32S(v) == 0 ? 0 : -1;
}

int16_t ReadFloat(QanZStorage* s, float* v)
{
    uint32_t bits = 0;
    if (s->ReadINT32U(&bits) != 0)
        return -1;
    std::memcpy(v, &bits, sizeof *v);
    return 0;
}

int16_t WriteFloat(QanZStorage* s, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return s->WriteINT32U(bits) == 0 ? 0 : -1;
}

// Dump text; write failures do not stop a dump.
const auto Text = QanZMV2BasicFunctions::WriteFormat;

} // namespace

// --- One store ---------------------------------------------------------------------

int16_t QanZMV2StoreDevelopPattern::Prepare(uint16_t patterns)
{
    m_NoScore = true;
    if (!m_Sum.empty())
        return m_Sum.size() == patterns ? 0 : -1;
    try {
        m_Sum.assign(patterns, _SUM_ELEMENT{});
    } catch (const std::bad_alloc&) {
        return -1;
    }
    m_Samples = 0;
    return 0;
}

int16_t QanZMV2StoreDevelopPattern::AddScore(int32_t pattern, int32_t score)
{
    if (pattern < 0 || static_cast<size_t>(pattern) >= m_Sum.size())
        return -1;
    if (score > 0) {
        m_Sum[static_cast<size_t>(pattern)].m_Total += score;
        m_NoScore = false;
    } else {
        ++m_Sum[static_cast<size_t>(pattern)].m_Count;
    }
    return 0;
}

int16_t QanZMV2StoreDevelopPattern::EndSample()
{
    ++m_Samples;
    if (m_NoScore)
        ++m_ZeroSamples;
    return 0;
}

int16_t QanZMV2StoreDevelopPattern::GetMean(int32_t pattern, double* total, double* failures) const
{
    if (m_Samples <= 0 || pattern < 0 || static_cast<size_t>(pattern) >= m_Sum.size())
        return -1;
    const _SUM_ELEMENT& e = m_Sum[static_cast<size_t>(pattern)];
    if (total)
        *total = e.m_Total / m_Samples;
    if (failures)
        *failures = static_cast<double>(e.m_Count) / m_Samples;
    return 0;
}

int16_t QanZMV2StoreDevelopPattern::GetInfo(int32_t* samples, int32_t* zeroSamples, double* meanTotal) const
{
    if (samples)
        *samples = m_Samples;
    if (zeroSamples)
        *zeroSamples = m_ZeroSamples;
    if (meanTotal) {
        if (m_Samples <= 0 || m_Sum.empty())
            return -1;
        double sum = 0;
        for (const _SUM_ELEMENT& e : m_Sum)
            sum += e.m_Total;
        *meanTotal = sum / (static_cast<double>(m_Samples) * static_cast<double>(m_Sum.size()));
    }
    return 0;
}

int16_t QanZMV2StoreDevelopPattern::FindBest(int32_t* best, const int32_t* prior, double* point, double penalty,
                                             double zeroFactor) const
{
    if (m_Samples <= 0)
        return -1;
    int32_t chosen = 0;
    double top = -1e10;
    for (size_t i = 0; i < m_Sum.size(); ++i) {
        double s = (m_Sum[i].m_Total - penalty * m_Sum[i].m_Count) / m_Samples;
        if (prior)
            s = prior[i] * 0.05 + s * 0.95;
        if (s > top) {
            top = s;
            chosen = static_cast<int32_t>(i);
        }
    }
    if (best)
        *best = chosen;
    if (point)
        *point = top - m_ZeroSamples * zeroFactor * 100 / m_Samples;
    return 0;
}

int16_t QanZMV2StoreDevelopPattern::Write(QanZStorage* storage) const
{
    if (storage->WriteINT32S(m_Samples) != 0)
        return -1;
    if (m_Samples <= 0)
        return 0;
    if (storage->WriteINT32S(static_cast<int32_t>(m_Sum.size())) != 0)
        return -1;
    for (const _SUM_ELEMENT& e : m_Sum)
        if (WriteFloat(storage, static_cast<float>(e.m_Total)) != 0 || storage->WriteINT32S(e.m_Count) != 0)
            return -1;
    return storage->WriteINT32S(m_ZeroSamples) == 0 ? 0 : -1;
}

int16_t QanZMV2StoreDevelopPattern::Read(QanZStorage* storage)
{
    int32_t samples = 0;
    if (ReadInt(storage, &samples) != 0)
        return -1;
    m_Samples = samples;
    m_NoScore = true;
    if (samples <= 0) {
        m_Sum.clear();
        m_ZeroSamples = 0;
        return 0;
    }
    int32_t m = 0;
    if (ReadInt(storage, &m) != 0)
        return -1;
    if (m <= 0)
        return 0;
    // A count is trusted only as far as the bytes are there: grow while reading.
    m_Sum.clear();
    for (int32_t i = 0; i < m; ++i) {
        float total = 0;
        int32_t count = 0;
        if (ReadFloat(storage, &total) != 0 || ReadInt(storage, &count) != 0)
            return -1;
        if (!std::isfinite(total) || total < 0 || count < 0 || count > samples)
            return -1;
        try {
            m_Sum.push_back({total, count});
        } catch (const std::bad_alloc&) {
            return -1;
        }
    }
    int32_t zero = 0;
    if (ReadInt(storage, &zero) != 0 || zero < 0 || zero > samples)
        return -1;
    m_ZeroSamples = zero;
    return 0;
}

// --- The collector -------------------------------------------------------------------

struct QanZMV2DevelopStatistics::Sample {
    uint16_t cells[kWindow][kWindow];
    const uint16_t* rows[kWindow];
    _QANZPIXEL64 reference;
    uint32_t judge;
    int32_t siteClass;
    int32_t counts[2];
    QanZMV2StoreDevelopPattern* stores[2];
};

QanZMV2DevelopStatistics::QanZMV2DevelopStatistics() = default;

QanZMV2DevelopStatistics::~QanZMV2DevelopStatistics()
{
    m_pDevelop = nullptr;
    m_pJudge = nullptr;
}

int16_t QanZMV2DevelopStatistics::SetThresholds(int32_t nearDiff, int32_t farDiff)
{
    m_NearDiff = nearDiff;
    m_FarDiff = farDiff;
    return 0;
}

int16_t QanZMV2DevelopStatistics::Alloc()
{
    try {
        for (int32_t c = 0; c < 2; ++c) {
            const int32_t n = m_pJudge->GetJudgePatternNum(c);
            for (int32_t k = 0; k < 2; ++k)
                m_Store[c][k].assign(static_cast<size_t>(std::max(n, 0)), QanZMV2StoreDevelopPattern{});
        }
    } catch (const std::bad_alloc&) {
        Free();
        return -1;
    }
    return 0;
}

int16_t QanZMV2DevelopStatistics::Free()
{
    for (auto& byClass : m_Store)
        for (auto& stores : byClass) {
            stores.clear();
            stores.shrink_to_fit();
        }
    return 0;
}

QanZMV2StoreDevelopPattern* QanZMV2DevelopStatistics::GetStores(int32_t* developCount, int32_t* storeCount,
                                                                 int32_t siteClass, int32_t direction)
{
    if (siteClass < 0 || siteClass > 1 || direction < 0 || direction > 1)
        return nullptr;
    QanZMV2TypeDefine::_TWIN_INT16U counts{};
    m_pDevelop->GetDevelopPatternNum(&counts, siteClass);
    std::vector<QanZMV2StoreDevelopPattern>& stores = m_Store[siteClass][direction];
    if (developCount)
        *developCount = counts.v[direction];
    if (storeCount)
        *storeCount = static_cast<int32_t>(stores.size());
    return stores.empty() ? nullptr : stores.data();
}

int32_t QanZMV2DevelopStatistics::Weight(int32_t a, int32_t b) const
{
    const int64_t d = std::llabs(static_cast<int64_t>(a) - b);
    if (d <= m_NearDiff)
        return 256;
    if (d >= m_FarDiff)
        return 0;
    return static_cast<int32_t>(((m_FarDiff - d) * 256) / (static_cast<int64_t>(m_FarDiff) - m_NearDiff));
}

void QanZMV2DevelopStatistics::Score(int32_t out[2], const _QANZPIXEL64& developed, const _QANZPIXEL64& reference,
                                     int32_t site)
{
    const int32_t s = site >= 0 && site <= 3 ? site : 0;
    for (int32_t k = 0; k < 2; ++k) {
        const int32_t colour = m_pDevelop->GetDevelopColor(s, k);
        out[k] = Weight(QanZMV2BasicFunctions::Channel(developed, colour),
                        QanZMV2BasicFunctions::Channel(reference, colour));
    }
}

int16_t QanZMV2DevelopStatistics::Begin(const _QANZPIXEL64* const lines[7], int32_t site, int32_t n, Sample* s,
                                        bool prepare)
{
    for (int32_t r = 0; r < kWindow; ++r) {
        for (int32_t c = 0; c < kWindow; ++c) {
            const int32_t cellSite = QanZMV2BasicFunctions::SiteAt(site, c - 3, r - 3);
            s->cells[r][c] = QanZMV2BasicFunctions::Channel(lines[r][n + c], cellSite);
        }
        // The window's column 0 is the centre: index 0 + 3.
        s->rows[r] = s->cells[r];
    }
    s->reference = lines[3][n + 3];
    m_pJudge->JudgePixel(&s->judge, s->rows, site, 0);
    s->siteClass = QanZMV2BasicFunctions::SiteClass(site);
    QanZMV2TypeDefine::_TWIN_INT16U counts{};
    m_pDevelop->GetDevelopPatternNum(&counts, s->siteClass);
    s->counts[0] = counts.v[0];
    s->counts[1] = counts.v[1];
    s->stores[0] = s->stores[1] = nullptr;
    if (!prepare)
        return 0;
    for (int32_t k = 0; k < 2; ++k) {
        std::vector<QanZMV2StoreDevelopPattern>& stores = m_Store[s->siteClass][k];
        if (s->judge >= stores.size())
            return -1;
        s->stores[k] = &stores[s->judge];
        if (s->stores[k]->Prepare(static_cast<uint16_t>(s->counts[k])) != 0)
            return -1;
    }
    return 0;
}

int16_t QanZMV2DevelopStatistics::Run(const _QANZPIXEL64* const lines[7], int32_t site, int32_t n,
                                      _QANZPIXEL64* debug, bool dry, QanZStorage* out)
{
    Sample s;
    const int16_t code = Begin(lines, site, n, &s, !dry);
    if (code != 0)
        return code;
    const int32_t own = site;
    Text(out, "COLORADDRESS = %s\r\n", QanZMV2BasicFunctions::GetColorAddressName(site));
    Text(out, "JudgePatternNo = %d\r\n", static_cast<int32_t>(s.judge));
    Text(out, "DevelopPatternNum = %d, %d\r\n", s.counts[0], s.counts[1]);
    int32_t bestPattern[2] = {0, 0};
    for (int32_t k = 0; k < 2; ++k) {
        const int32_t colour = m_pDevelop->GetDevelopColor(site, k);
        Text(out, "Develop = %s -> %s\r\n", QanZMV2BasicFunctions::GetColorAddressName(site),
             QanZMV2BasicFunctions::GetColorAddressName(colour));
        Text(out, "\t  D-PAT\t  POINT\tD-VALUE\tdevelop desc.\r\n");
        int32_t best = INT_MIN;
        for (int32_t j = 0; j < s.counts[k]; ++j) {
            QanZMV2TypeDefine::_TWIN_INT16U pair{};
            pair.v[k] = static_cast<uint16_t>(j);
            if (k == 1)
                pair.v[0] = static_cast<uint16_t>(bestPattern[0]);
            _QANZPIXEL64 developed = s.reference;
            m_pDevelop->DevelopPixel(&developed, s.rows, site, QanZMV2TypeDefine::ToCode(pair), 0);
            int32_t w[2];
            Score(w, developed, s.reference, site);
            if (!dry)
                s.stores[k]->AddScore(j, w[k]);
            Text(out, "\t%7d\t%7d\t%7d\t%s\r\n", j, w[k],
                 static_cast<int32_t>(QanZMV2BasicFunctions::Channel(developed, colour)),
                 m_pDevelop->GetDevelopPatternName(s.siteClass, k, j));
            if (w[k] > best) {
                best = w[k];
                bestPattern[k] = j;
                if (debug) {
                    QanZMV2BasicFunctions::SetChannel(*debug, colour,
                                                      QanZMV2BasicFunctions::Channel(developed, colour));
                    if (k == 0)
                        QanZMV2BasicFunctions::SetChannel(*debug, own, QanZMV2BasicFunctions::Channel(developed, own));
                }
            }
        }
        Text(out, "\tMax D-PAT=%d\tPOINT=%d\r\n", bestPattern[k], best);
        if (!dry)
            s.stores[k]->EndSample();
        if (debug) {
            const int32_t scaled = static_cast<int32_t>(static_cast<int64_t>(best) * 4095 / 256);
            const int32_t a = k == 0 ? scaled : std::min<int32_t>(debug->A, scaled);
            debug->A = static_cast<uint16_t>(std::clamp(a, 0, 65535));
        }
    }
    Text(out, "REAL Pixel Value (R,G,B) = (%4d, %4d, %4d)\r\n", s.reference.R, s.reference.G, s.reference.B);
    if (debug)
        Text(out, "Developed Pixel Value    = (%4d, %4d, %4d)\r\n", debug->R, debug->G, debug->B);
    return 0;
}

int16_t QanZMV2DevelopStatistics::LearnPixel(const _QANZPIXEL64* const lines[7], int32_t site, int32_t n,
                                             _QANZPIXEL64* debug)
{
    return Run(lines, site, n, debug, false, nullptr);
}

int16_t QanZMV2DevelopStatistics::DumpPixel(QanZStorage* out, const _QANZPIXEL64* const lines[7], int32_t site,
                                            int32_t n, _QANZPIXEL64* debug)
{
    Run(lines, site, n, debug, true, out);
    return 0;
}

int16_t QanZMV2DevelopStatistics::LearnLine(const _QANZPIXEL64* const lines[7], int32_t code, int32_t count,
                                            _QANZPIXEL64* debug)
{
    if (count <= 0)
        return -1;
    for (int32_t i = 0; i < count; ++i) {
        const int16_t result = LearnPixel(lines, QanZMV2BasicFunctions::PhaseAt(code, i), i, debug ? debug + i : nullptr);
        if (result != 0)
            return result;
    }
    return 0;
}

int16_t QanZMV2DevelopStatistics::Write(QanZStorage* storage) const
{
    if (!storage)
        return -1;
    for (const auto& byClass : m_Store)
        for (const auto& stores : byClass) {
            if (stores.empty() || storage->WriteINT32S(static_cast<int32_t>(stores.size())) != 0)
                return -1;
            for (const QanZMV2StoreDevelopPattern& s : stores)
                if (s.Write(storage) != 0)
                    return -1;
        }
    return 0;
}

int16_t QanZMV2DevelopStatistics::Read(QanZStorage* storage)
{
    if (!storage)
        return -1;
    // Read whole, then take over: a damaged stream leaves the collector as it was.
    std::vector<QanZMV2StoreDevelopPattern> read[2][2];
    for (int32_t c = 0; c < 2; ++c) {
        QanZMV2TypeDefine::_TWIN_INT16U counts{};
        m_pDevelop->GetDevelopPatternNum(&counts, c);
        for (int32_t k = 0; k < 2; ++k) {
            int32_t n = 0;
            if (ReadInt(storage, &n) != 0 || n != m_pJudge->GetJudgePatternNum(c))
                return -1;
            try {
                read[c][k].resize(static_cast<size_t>(n));
            } catch (const std::bad_alloc&) {
                return -1;
            }
            for (QanZMV2StoreDevelopPattern& s : read[c][k]) {
                if (s.Read(storage) != 0)
                    return -1;
                // Sums for another formula set would be scored as this one's.
                if (!s.m_Sum.empty() && s.m_Sum.size() != counts.v[k])
                    return -1;
            }
        }
    }
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t k = 0; k < 2; ++k)
            m_Store[c][k].swap(read[c][k]);
    return 0;
}
