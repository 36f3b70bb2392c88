#include "qane/develop/QanEISDevelopDefects.h"

#include <algorithm>
#include <cmath>

#include "qane/develop/QanEDevelopStageKey.h"
#include "qane/server/QanEImageBasicFunctions.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"

namespace {

constexpr int32_t kBayer = 17;
constexpr int32_t kBayerSR = 47;
constexpr int32_t kBGR48 = 48;

int32_t RoundSaturated(double x)
{
    const double r = std::floor(x + 0.5);
    if (!(r >= -2147483648.0))
        return INT32_MIN;
    if (r > 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(r);
}

bool HasPoints(const QanZPixelDefects& list)
{
    return list.m_Count > 0;
}

// The r-th smallest and r-th largest of eight values (ties count separately).
void RankPair(int32_t (&v)[8], int32_t r, int32_t* lo, int32_t* hi)
{
    for (int32_t i = 1; i < 8; ++i) {
        const int32_t t = v[i];
        int32_t j = i;
        for (; j > 0 && v[j - 1] > t; --j)
            v[j] = v[j - 1];
        v[j] = t;
    }
    *lo = v[r - 1];
    *hi = v[8 - r];
}

// (row, column) offsets of the same-colour and the cross neighbours on a 2×2 mosaic.
constexpr int32_t kSameRB[8][2] = {{-2, -2}, {-2, 0}, {-2, 2}, {0, -2}, {0, 2}, {2, -2}, {2, 0}, {2, 2}};
constexpr int32_t kSameG[8][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}, {0, -2}, {0, 2}, {-2, 0}, {2, 0}};
constexpr int32_t kCross[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};

// Ranks at red-or-blue and at green sites of a rank method, false for others.
bool Ranks(int32_t method, int32_t* rb, int32_t* g)
{
    switch (method) {
    case 11: *rb = 1; *g = 1; return true;
    case 12: *rb = 1; *g = 2; return true;
    case 22: *rb = 2; *g = 2; return true;
    case 23: *rb = 2; *g = 3; return true;
    case 33: *rb = 3; *g = 3; return true;
    default: return false;
    }
}

// Whether the line starts on a red-or-blue site (classes 0, 3) or a green one
// (1, 2); false for layouts the 2×2 kernels do not handle.
bool FirstIsRB(int32_t phase, bool* rb)
{
    if (phase < 0 || phase > 3)
        return false;
    *rb = phase == 0 || phase == 3;
    return true;
}

bool IsCandidate(int32_t v, int32_t black, int32_t white)
{
    return v <= black || v >= white;
}

// The rank clamp of one value (channel) of every candidate site of a 2×2 line.
void RankClampLine(uint16_t* line, const QanEISDevelopDefects::Rows& rows, bool firstRB, int32_t rankRB,
                   int32_t rankG, int32_t channel, int32_t black, int32_t white, int32_t k)
{
    const int32_t n = rows.samples;
    for (int32_t x = 0; x < rows.width; ++x) {
        uint16_t& out = line[static_cast<int64_t>(x) * n + channel];
        const int32_t v = out;
        if (!IsCandidate(v, black, white))
            continue;
        const bool rb = ((x & 1) == 0) == firstRB;
        const auto& offsets = rb ? kSameRB : kSameG;
        int32_t s[8];
        for (int32_t i = 0; i < 8; ++i)
            s[i] = rows.At(x + offsets[i][1], offsets[i][0], channel);
        // At least r neighbours on each side of v put v inside [lo, hi]: nothing to
        // clamp, no ranks needed.
        const int32_t r = rb ? rankRB : rankG;
        int32_t below = 0, above = 0;
        for (int32_t i = 0; i < 8; ++i) {
            below += s[i] <= v;
            above += s[i] >= v;
        }
        if (below >= r && above >= r)
            continue;
        int32_t lo, hi;
        RankPair(s, r, &lo, &hi);
        const int32_t u = (hi - lo) * k / 256;
        if (v < lo - u)
            out = static_cast<uint16_t>(std::clamp(lo - u, 0, 65535));
        else if (v > hi + u)
            out = static_cast<uint16_t>(std::clamp(hi + u, 0, 65535));
    }
}

// The colour letter of a site class ('R', 'G', 'B'), from its name.
char SiteColour(int32_t site)
{
    const char* name = QanEImageBasicFunctions::ColorSiteToName(site);
    return name ? name[0] : '?';
}

QanYPerformanceProfiler* Profiler(QanYPerformanceProfiler& p)
{
    return QanYPerformanceProfiler::IsProfiling() ? &p : nullptr;
}

} // namespace

QanEISDevelopDefects::~QanEISDevelopDefects()
{
    if (m_bStageOpen)
        CloseSequentialRead();
}

bool QanEISDevelopDefects::AnyChannelList() const
{
    return HasPoints(m_ChannelDefects[0]) || HasPoints(m_ChannelDefects[1]) || HasPoints(m_ChannelDefects[2]);
}

bool QanEISDevelopDefects::AnyList() const
{
    return HasPoints(m_PixelDefects) || AnyChannelList();
}

void QanEISDevelopDefects::ChannelReach(int32_t* rx, int32_t* ry) const
{
    *rx = 1;
    *ry = 1;
    for (const QanZPixelDefects& list : m_ChannelDefects) {
        *rx = std::max(*rx, list.m_StepX);
        *ry = std::max(*ry, list.m_StepY);
    }
}

int16_t QanEISDevelopDefects::SetPixelDefects(const QanZPixelDefects* main, const QanZPixelDefects* channels)
{
    if (main && HasPoints(*main))
        m_PixelDefects = *main;
    else
        m_PixelDefects = QanZPixelDefects();
    if (channels && (HasPoints(channels[0]) || HasPoints(channels[1]) || HasPoints(channels[2]))) {
        for (int32_t i = 0; i < 3; ++i)
            m_ChannelDefects[i] = channels[i];
    } else {
        for (QanZPixelDefects& list : m_ChannelDefects)
            list = QanZPixelDefects();
    }
    m_bUseSrcDefects = 0;
    return 0;
}

int16_t QanEISDevelopDefects::SetUseSrcDefects(int32_t flag)
{
    m_bUseSrcDefects = flag;
    return 0;
}

bool QanEISDevelopDefects::GetUseSrcDefects()
{
    return m_bUseSrcDefects != 0;
}

int16_t QanEISDevelopDefects::SetHotPixelParam(int32_t method, double blackFact, double whiteFact, double allowance)
{
    m_HPMethod = blackFact < 0.0 && whiteFact < 0.0 ? 0 : method;
    m_HPBlackFact = blackFact;
    m_HPWhiteFact = whiteFact;
    m_HPAllowance = allowance;
    m_HPAllowanceK = std::clamp(RoundSaturated(allowance * 256.0), 0, 32767);
    return 0;
}

int16_t QanEISDevelopDefects::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    m_StageLock.ExLock(QANZ_HERE);
    auto fail = [&](int16_t code) {
        m_StageLock.ExUnlock();
        return QANE_REPORT(code, "QanEISDevelopDefects::OpenSequentialRead");
    };
    if (m_bStageOpen)
        return fail(-1);
    const int32_t format = GetPixelFormat();
    if (format != kBayer && format != kBayerSR && format != kBGR48)
        return fail(-1);
    int32_t rx = 0, ry = 0;
    if (!AnyList()) {
        if (m_HPMethod != 0) {
            rx = 2;
            ry = 2;
        }
    } else {
        if (HasPoints(m_PixelDefects)) {
            m_MainMarginX = m_PixelDefects.m_StepX;
            m_MainMarginY = m_PixelDefects.m_StepY;
        }
        if (AnyChannelList())
            ChannelReach(&m_ChannelMarginX, &m_ChannelMarginY);
        // Hot pixels read two sites on every side whatever the lists need.
        rx = std::max(2, 2 * std::max(m_MainMarginX, m_ChannelMarginX));
        ry = std::max(2, 2 * std::max(m_MainMarginY, m_ChannelMarginY));
        for (QanZPixelDefects* list : {&m_PixelDefects, &m_ChannelDefects[0], &m_ChannelDefects[1], &m_ChannelDefects[2]}) {
            list->m_HalfWidth = rx;
            list->m_HalfHeight = ry;
        }
    }
    int16_t result = SetNeighborhood(rx, ry, 0);
    if (result != 0)
        return fail(result);
    m_RingX = rx;
    m_RingY = ry;
    m_rcArea = ResolveArea(area, false);
    m_nLine = m_rcArea.top;
    result = QanEImageServerFilterBuffer::OpenSequentialRead(&m_rcArea, progress);
    if (result != 0)
        return fail(result);
    if (m_HPMethod != 0) {
        const double max = GetPixelMaxValue().B;
        m_HPBlackLevel = m_HPBlackFact < 0.0 ? -1 : RoundSaturated(max * m_HPBlackFact);
        m_HPWhiteLevel = m_HPWhiteFact < 0.0 ? INT32_MAX : RoundSaturated(max * m_HPWhiteFact);
    }
    m_bStageOpen = true;
    return 0;
}

int16_t QanEISDevelopDefects::CloseSequentialRead()
{
    if (!m_bStageOpen)
        return -1;
    const int16_t result = QanEImageServerFilterBuffer::CloseSequentialRead();
    m_nLine = 0;
    m_bStageOpen = false;
    m_StageLock.ExUnlock();
    return result;
}

int16_t QanEISDevelopDefects::GetLine(void* row)
{
    if (!m_bStageOpen)
        return -1;
    int16_t result = QanEImageServerFilterBuffer::GetLine(row);
    if (result != 0)
        return result;
    const int32_t format = GetPixelFormat();
    uint16_t* line = static_cast<uint16_t*>(row);
    const int32_t y = m_nLine++;
    if (!line || (!AnyList() && m_HPMethod == 0))
        return 0;
    const int32_t onMain = m_PixelDefects.GetRowCount(y);
    int32_t onChannels = 0;
    if (onMain < 1) {
        // An empty list has no row table (count -1): it only adds nothing.
        for (const QanZPixelDefects& list : m_ChannelDefects)
            onChannels += std::max(list.GetRowCount(y), 0);
    }
    const bool repair = onMain >= 1 || onChannels >= 1;
    if (!repair && m_HPMethod == 0)
        return 0;
    result = LockNeighborLines(false, 0);
    if (result != 0)
        return result;
    RowTable table = GetNeighborLine(0, 0);
    if (!table) {
        UnlockNeighborLines();
        return -1;
    }
    Rows rows{reinterpret_cast<const uint16_t* const*>(table),
              m_RingX,
              m_RingY,
              m_rcArea.right - m_rcArea.left,
              m_rcArea.left,
              y,
              format == kBayer ? 1 : 3};
    const int32_t pattern = GetBayerPattern();
    if (format == kBayer) {
        if (repair && onMain >= 1)
            CorrectDefectsBayer(line, rows, pattern);
        if (m_HPMethod != 0)
            RemoveHotPixelLine(line, rows);
    } else if (format == kBayerSR) {
        if (m_HPMethod != 0)
            RemoveHotPixelLineSR(line, rows);
    } else {
        if (repair) {
            static QanYPerformanceProfiler s_Profiler(
                "QanEISDevelopDefects::GetLine() ... CorrectDefectsRGB() : 処理時間");
            QanYPerformanceProfilerScope scope(Profiler(s_Profiler));
            CorrectDefectsRGB(line, rows);
        }
        if (m_HPMethod != 0)
            RemoveHotPixelLineZaroduz(line, rows);
    }
    UnlockNeighborLines();
    return 0;
}

int16_t QanEISDevelopDefects::CorrectDefectsBayer(uint16_t* line, const Rows& rows, int32_t pattern) const
{
    if (pattern < 256) {
        // The lattice rows y - 2 .. y + 2 as the list's five-line window.
        const uint16_t* lines[5] = {rows.rows[-2], rows.rows[-1], rows.rows[0], rows.rows[1], rows.rows[2]};
        return m_PixelDefects.CorrectRow(line, lines, rows.x0, rows.width, rows.y);
    }
    // On the 6×6 array the ±2 lattice holds other colours: take the usable sites of
    // the point's own colour in its 5×5 window.
    const int32_t count = m_PixelDefects.GetRowCount(rows.y);
    if (count < 1)
        return 1;
    int16_t result = 1;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = m_PixelDefects.m_LineTable.m_Data[rows.y].first[i].x;
        const int32_t xi = x - rows.x0;
        if (xi < 0 || xi >= rows.width)
            continue;
        const char colour = SiteColour(QanEBayerPhaseAt(x, rows.y, pattern));
        int64_t sum = 0;
        int32_t n = 0;
        for (int32_t dy = -2; dy <= 2; ++dy)
            for (int32_t dx = -2; dx <= 2; ++dx) {
                if (!rows.Readable(xi + dx, dy) || m_PixelDefects.IsDefect(x + dx, rows.y + dy) ||
                    SiteColour(QanEBayerPhaseAt(x + dx, rows.y + dy, pattern)) != colour)
                    continue;
                sum += rows.At(xi + dx, dy, 0);
                ++n;
            }
        if (n == 0) {
            result = -1;
            continue;
        }
        line[xi] = static_cast<uint16_t>(sum / n);
        if (result == 1)
            result = 0;
    }
    return result;
}

int16_t QanEISDevelopDefects::RemoveHotPixelLine(uint16_t* line, const Rows& rows)
{
    static QanYPerformanceProfiler s_Profiler("QanEISDevelopDefects::RemoveHotPixelLine() : 処理時間");
    QanYPerformanceProfilerScope scope(Profiler(s_Profiler));
    const int32_t phase = QanEBayerPhaseAt(rows.x0, rows.y, GetBayerPattern());
    const int32_t k = m_HPAllowanceK;
    if (phase >= 256) {
        if (m_HPMethod != 5)
            return -1;
        // Window clamp against every other pixel of the 5×5 window. The centre is
        // the line's value, so a listed repair made before is kept.
        for (int32_t x = 0; x < rows.width; ++x) {
            int32_t lo = 65535, hi = 0;
            for (int32_t dy = -2; dy <= 2; ++dy)
                for (int32_t dx = -2; dx <= 2; ++dx) {
                    if (dx == 0 && dy == 0)
                        continue;
                    const int32_t v = rows.At(x + dx, dy, 0);
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
            const int32_t c = line[x];
            const int32_t u = (hi - lo) * k / 256;
            if (c < lo - u)
                line[x] = static_cast<uint16_t>(std::max(lo - u, 0));
            else if (c > hi + u)
                line[x] = static_cast<uint16_t>(std::min(hi + u, 65535));
        }
        return 0;
    }
    bool firstRB;
    if (!FirstIsRB(phase, &firstRB))
        return 0;
    int32_t rankRB, rankG;
    if (Ranks(m_HPMethod, &rankRB, &rankG)) {
        RankClampLine(line, rows, firstRB, rankRB, rankG, 0, m_HPBlackLevel, m_HPWhiteLevel, k);
        return 0;
    }
    if (m_HPMethod != 5)
        return -1;
    // Bright outliers only, every site.
    for (int32_t x = 0; x < rows.width; ++x) {
        const int32_t v = line[x];
        const bool rb = ((x & 1) == 0) == firstRB;
        const auto& offsets = rb ? kSameRB : kSameG;
        int32_t mx = 0, mn = 65535;
        for (const auto& o : offsets) {
            const int32_t s = rows.At(x + o[1], o[0], 0);
            mx = std::max(mx, s);
            mn = std::min(mn, s);
        }
        if (v <= mx)
            continue;
        const int32_t t = mx + (mx - mn) * k / 256;
        if (v <= t)
            continue;
        int32_t ref = rb ? 65535 : 0;
        for (const auto& o : kCross) {
            const int32_t s = rows.At(x + o[1], o[0], 0);
            ref = rb ? std::min(ref, s) : std::max(ref, s);
        }
        const int32_t n = std::max(t, ref);
        if (n < v)
            line[x] = static_cast<uint16_t>(n);
    }
    return 0;
}

int16_t QanEISDevelopDefects::RemoveHotPixelLineSR(uint16_t* line, const Rows& rows)
{
    static QanYPerformanceProfiler s_Profiler("QanEISDevelopDefects::RemoveHotPixelLineSR() : 処理時間");
    QanYPerformanceProfilerScope scope(Profiler(s_Profiler));
    const int32_t phase = QanEBayerPhaseAt(rows.x0, rows.y, GetBayerPattern());
    bool firstRB;
    if (!FirstIsRB(phase, &firstRB))
        return 0;
    int32_t rankRB, rankG;
    if (!Ranks(m_HPMethod, &rankRB, &rankG))
        return -1;
    // The third value (the blend weight) is never changed.
    for (int32_t channel = 0; channel < 2; ++channel)
        RankClampLine(line, rows, firstRB, rankRB, rankG, channel, m_HPBlackLevel, m_HPWhiteLevel, m_HPAllowanceK);
    return 0;
}

int16_t QanEISDevelopDefects::RemoveHotPixelLineZaroduz(uint16_t* line, const Rows& rows)
{
    static QanYPerformanceProfiler s_Profiler("QanEISDevelopDefects::RemoveHotPixelLineZaroduz() : 処理時間");
    QanYPerformanceProfilerScope scope(Profiler(s_Profiler));
    if (m_HPMethod != 256 && m_HPMethod != 512)
        return 0;
    const int32_t k = m_HPAllowanceK;
    for (int32_t x = 0; x < rows.width; ++x) {
        uint16_t& out = line[static_cast<int64_t>(x) * 3];
        const int32_t v = out;
        if (!IsCandidate(v, m_HPBlackLevel, m_HPWhiteLevel))
            continue;
        int32_t s[8];
        int32_t i = 0;
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                if (dx != 0 || dy != 0)
                    s[i++] = rows.At(x + dx, dy, 0);
        int32_t lo, hi;
        RankPair(s, 2, &lo, &hi);
        const int32_t d = (hi - lo) * k / 256;
        if (v < lo - d)
            out = static_cast<uint16_t>(std::clamp(2 * lo - hi, 0, 65535));
        else if (v > hi + d)
            out = static_cast<uint16_t>(std::clamp(2 * hi - lo, 0, 65535));
    }
    return 0;
}

int16_t QanEISDevelopDefects::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* areaKey, QanZRect* area)
{
    const int16_t result = GetSrcCacheManKey(key, areaKey, area);
    if (result != 0 || !key)
        return result;
    QanZCacheManKey own;
    own.AddInt(kClassId);
    own.AddInt(m_HPMethod);
    own.AddDouble(m_HPBlackFact);
    own.AddDouble(m_HPWhiteFact);
    own.AddInt(m_PixelDefects.m_StepX);
    own.AddInt(m_PixelDefects.m_StepY);
    int32_t crx, cry;
    ChannelReach(&crx, &cry);
    own.AddInt(crx);
    own.AddInt(cry);
    own.AddInt(m_MainMarginX);
    own.AddInt(m_MainMarginY);
    own.AddInt(m_ChannelMarginX);
    own.AddInt(m_ChannelMarginY);
    own.AddInt(m_HPAllowanceK);
    // The points themselves: an edited list must not be served the old image.
    for (const QanZPixelDefects* list : {&m_PixelDefects, &m_ChannelDefects[0], &m_ChannelDefects[1], &m_ChannelDefects[2]}) {
        const int32_t n = std::min(list->m_Count, list->m_Points.GetValidCount());
        own.AddInt(n);
        own.AddInt(list->m_Mode);
        for (int32_t i = 0; i < n && list->m_Points.m_Data; ++i)
            own.AddInt(static_cast<int32_t>(list->m_Points.m_Data[i].x) |
                       (static_cast<int32_t>(list->m_Points.m_Data[i].y) << 16));
    }
    if (QanEAddStageKey(key, areaKey, area, own)) {
        // What an output pixel may read: the ring the next open would set up.
        const int32_t reachX = std::max(m_PixelDefects.m_StepX, crx);
        const int32_t reachY = std::max(m_PixelDefects.m_StepY, cry);
        QanEGrowRect(area, std::max(2, 2 * reachX), std::max(2, 2 * reachY));
    }
    return result;
}
