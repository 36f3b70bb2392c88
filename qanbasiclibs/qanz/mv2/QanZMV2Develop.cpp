#include "qanbasiclibs/qanz/mv2/QanZMV2Develop.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "qanbasiclibs/qany/storage/QanZStorage.h"

namespace {

const auto Text = QanZMV2BasicFunctions::WriteFormat;

} // namespace

int16_t QanZMV2Develop::SetFlags(int32_t flags)
{
    m_Flags = flags;
    return 0;
}

int16_t QanZMV2Develop::CheckTable()
{
    for (int32_t c = 0; c < 2; ++c)
        if (static_cast<int64_t>(m_Table[c].size()) != m_pJudge->GetJudgePatternNum(c))
            return -1;
    return 0;
}

int16_t QanZMV2Develop::BuildFromStatistics(QanZMV2DevelopStatistics* stats)
{
    if (!stats)
        return -1;
    try {
        for (int32_t c = 0; c < 2; ++c) {
            const int32_t n = m_pJudge->GetJudgePatternNum(c);
            _TWIN_INT16U defaults{};
            m_pDevelop->GetDefaultDevelopPattern(&defaults, c);
            m_Table[c].assign(static_cast<size_t>(std::max(n, 0)), defaults);
            for (int32_t k = 0; k < 2; ++k) {
                int32_t m = 0, count = 0;
                QanZMV2StoreDevelopPattern* stores = stats->GetStores(&m, &count, c, k);
                if (!stores || count != n)
                    return -1;
                std::vector<int32_t> prior(static_cast<size_t>(std::max(m, 0)));
                for (int32_t j = 0; j < m; ++j)
                    prior[static_cast<size_t>(j)] = m_pDevelop->GetDevelopPatternWeight(c, k, j);
                std::vector<QanZMV2DevelopDebugInfo>* records = nullptr;
                if (m_Flags & kFlagKeepRecords) {
                    m_DebugInfo[c][k].assign(static_cast<size_t>(n), QanZMV2DevelopDebugInfo{});
                    records = &m_DebugInfo[c][k];
                }
                for (int32_t l = 0; l < n; ++l) {
                    int32_t best = 0;
                    double point = 0;
                    const QanZMV2StoreDevelopPattern* used = &stores[l];
                    bool substituted = false;
                    bool found = used->FindBest(&best, prior.data(), &point, kPenalty, kZeroFactor) == 0;
                    for (int32_t a = 0; !found; ++a) {
                        const int32_t e = m_pJudge->GetSubstituteJudgePattern(static_cast<uint32_t>(l), a);
                        if (e < 0)
                            break;
                        if (e >= n)
                            continue;
                        used = &stores[e];
                        found = used->FindBest(&best, prior.data(), &point, kPenalty, kZeroFactor) == 0;
                        substituted = found;
                    }
                    m_Table[c][static_cast<size_t>(l)].v[k] = found ? static_cast<uint16_t>(best) : defaults.v[k];
                    if (!records)
                        continue;
                    QanZMV2DevelopDebugInfo& info = (*records)[static_cast<size_t>(l)];
                    info = QanZMV2DevelopDebugInfo{};
                    if (!found) {
                        info.m_NoData = true;
                        continue;
                    }
                    info.m_Point = static_cast<float>(point);
                    used->GetInfo(&info.m_Samples, &info.m_ZeroSamples, nullptr);
                    info.m_Substituted = substituted;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

int32_t QanZMV2Develop::Confidence(const QanZMV2DevelopDebugInfo& info)
{
    if (info.m_Samples < 1 || info.m_NoData)
        return 0;
    const double v = info.m_Substituted ? info.m_Point * 1919 / 256 + 128 : info.m_Point * 2047 / 256 + 2047;
    return static_cast<int32_t>(std::clamp(std::trunc(v), 0.0, 4095.0));
}

int16_t QanZMV2Develop::DevelopLine(_QANZPIXEL64* out, QanZMV2TypeDefine::Window window, int32_t code, int32_t count,
                                    int32_t step)
{
    if (!out || !window || count < 1 || CheckTable() != 0)
        return -1;
    try {
        if (m_LineJudge.size() < static_cast<size_t>(count)) {
            m_LineJudge.resize(static_cast<size_t>(count));
            m_LinePattern.resize(static_cast<size_t>(count));
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    m_pJudge->JudgeLine(m_LineJudge.data(), window, code, count, step);
    const bool confidence = m_Flags == kFlagsConfidence && !m_DebugInfo[0][0].empty();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t c = QanZMV2BasicFunctions::SiteClass(QanZMV2BasicFunctions::PhaseAt(code, int64_t{i} * step));
        const uint32_t jp = m_LineJudge[static_cast<size_t>(i)];
        // A judge that answers beyond its own count gets the default pair.
        if (jp < m_Table[c].size())
            m_LinePattern[static_cast<size_t>(i)] = m_Table[c][jp];
        else
            m_pDevelop->GetDefaultDevelopPattern(&m_LinePattern[static_cast<size_t>(i)], c);
    }
    m_pDevelop->DevelopLine(out, window, code, m_LinePattern.data(), count, step);
    for (int32_t i = 0; i < count; ++i) {
        int32_t value = 4095;
        if (confidence) {
            const int32_t c =
                QanZMV2BasicFunctions::SiteClass(QanZMV2BasicFunctions::PhaseAt(code, int64_t{i} * step));
            const uint32_t jp = m_LineJudge[static_cast<size_t>(i)];
            for (int32_t k = 0; k < 2; ++k) {
                const std::vector<QanZMV2DevelopDebugInfo>& records = m_DebugInfo[c][k];
                value = std::min(value, jp < records.size() ? Confidence(records[jp]) : 0);
            }
        }
        out[i].A = static_cast<uint16_t>(value);
    }
    return 0;
}

void QanZMV2Develop::FreeLineWork()
{
    m_LineJudge.clear();
    m_LineJudge.shrink_to_fit();
    m_LinePattern.clear();
    m_LinePattern.shrink_to_fit();
}

int16_t QanZMV2Develop::MakeHistogram(std::vector<_HIST_DEVELOP_PATTERN>& hist, int32_t siteClass, int32_t direction)
{
    if (siteClass < 0 || siteClass > 1 || direction < 0 || direction > 1 || m_Table[siteClass].empty())
        return -1;
    _TWIN_INT16U counts{};
    m_pDevelop->GetDevelopPatternNum(&counts, siteClass);
    const int32_t b = counts.v[direction];
    if (b == 0)
        return -1;
    try {
        hist.assign(static_cast<size_t>(b), _HIST_DEVELOP_PATTERN{});
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const std::vector<QanZMV2DevelopDebugInfo>& records = m_DebugInfo[siteClass][direction];
    const std::vector<_TWIN_INT16U>& table = m_Table[siteClass];
    if (!records.empty()) {
        int32_t counted = 0;
        for (size_t l = 0; l < records.size() && l < table.size(); ++l) {
            const QanZMV2DevelopDebugInfo& info = records[l];
            const uint16_t pattern = table[l].v[direction];
            if (info.m_Substituted || info.m_NoData || pattern >= hist.size())
                continue;
            _HIST_DEVELOP_PATTERN& row = hist[pattern];
            row.m_Frequency += 1;
            row.m_Samples += info.m_Samples;
            row.m_MeanScore += info.m_Point;
            row.m_MaxScore = std::max<double>(row.m_MaxScore, info.m_Point);
            row.m_MinScore = std::min<double>(row.m_MinScore, info.m_Point);
            ++counted;
        }
        for (int32_t i = 0; i < b; ++i) {
            _HIST_DEVELOP_PATTERN& row = hist[static_cast<size_t>(i)];
            row.m_Pattern = i;
            if (row.m_Frequency > 0) {
                row.m_MeanScore /= row.m_Frequency;
                row.m_Frequency /= counted;
            }
        }
        return 0;
    }
    for (const _TWIN_INT16U& pair : table)
        if (pair.v[direction] < hist.size())
            hist[pair.v[direction]].m_Frequency += 1;
    for (int32_t i = 0; i < b; ++i) {
        hist[static_cast<size_t>(i)].m_Pattern = i;
        hist[static_cast<size_t>(i)].m_Frequency /= static_cast<double>(table.size());
    }
    return 0;
}

int16_t QanZMV2Develop::DumpPixel(QanZStorage* out, _QANZPIXEL64* debug, QanZMV2TypeDefine::Window window,
                                  int32_t site)
{
    if (!debug || !window)
        return -1;
    uint32_t jp = 0;
    m_pJudge->JudgeLine(&jp, window, site, 1, 1);
    const int32_t c = QanZMV2BasicFunctions::SiteClass(site);
    _TWIN_INT16U pair{};
    if (jp < m_Table[c].size())
        pair = m_Table[c][jp];
    else
        m_pDevelop->GetDefaultDevelopPattern(&pair, c);
    m_pDevelop->DevelopPixel(debug, window, site, QanZMV2TypeDefine::ToCode(pair), 0);
    debug->A = 4095;
    Text(out, "COLORADDRESS = %s\r\n", QanZMV2BasicFunctions::GetColorAddressName(site));
    Text(out, "JudgePatternNo = %d\r\n", static_cast<int32_t>(jp));
    Text(out, "DevelopPatternNo = %d, %d\r\n", pair.v[0], pair.v[1]);
    Text(out, "\tDevelopPattern[DC_H] : %s\r\n", m_pDevelop->GetDevelopPatternName(c, 0, pair.v[0]));
    Text(out, "\tDevelopPattern[DC_V] : %s\r\n", m_pDevelop->GetDevelopPatternName(c, 1, pair.v[1]));
    return 0;
}

int16_t QanZMV2Develop::Write(QanZStorage* storage) const
{
    if (!storage)
        return -1;
    for (const std::vector<_TWIN_INT16U>& table : m_Table) {
        if (table.empty() || storage->WriteINT32S(static_cast<int32_t>(table.size())) != 0)
            return -1;
        for (const _TWIN_INT16U& pair : table)
            if (storage->WriteINT16U(pair.v[0]) != 0 || storage->WriteINT16U(pair.v[1]) != 0)
                return -1;
    }
    return 0;
}

int16_t QanZMV2Develop::Read(QanZStorage* storage)
{
    if (!storage)
        return -1;
    for (int32_t c = 0; c < 2; ++c) {
        m_DebugInfo[c][0].clear();
        m_DebugInfo[c][1].clear();
        int32_t n = 0;
        if (storage->ReadINT32S(&n) != 0 || n != m_pJudge->GetJudgePatternNum(c))
            return -1;
        _TWIN_INT16U limits{};
        m_pDevelop->GetDevelopPatternNum(&limits, c);
        std::vector<_TWIN_INT16U> table;
        try {
            table.resize(static_cast<size_t>(n));
        } catch (const std::bad_alloc&) {
            return -1;
        }
        for (_TWIN_INT16U& pair : table) {
            if (storage->ReadINT16U(&pair.v[0]) != 0 || storage->ReadINT16U(&pair.v[1]) != 0)
                return -1;
            // A code beyond the formula set would pick a formula that is not there.
            if (pair.v[0] >= limits.v[0] || pair.v[1] >= limits.v[1])
                return -1;
        }
        m_Table[c].swap(table);
    }
    return 0;
}
