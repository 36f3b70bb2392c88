#include "qanbasiclibs/qanz/mv2/QanZMV2Raw.h"

#include <cstdarg>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

namespace {

constexpr const char* kBayerNames[4] = {"R", "GinR", "GinB", "B"};
constexpr const char* kLayoutNames[18] = {"G00", "B01", "G02", "G03", "R04", "G05", "R10", "G11", "R12",
                                          "B13", "G14", "B15", "G20", "B21", "G22", "G23", "R24", "G25"};

int64_t Mod6(int64_t v)
{
    const int64_t m = v % 6;
    return m < 0 ? m + 6 : m;
}

bool Within(int32_t a, int32_t b, int32_t t)
{
    const int32_t d = a - b;
    return d >= -t && d <= t;
}

// The neighbours of column x of a window.
struct Around {
    int32_t c, u, d, l, r, ul, ur, dl, dr, u2, d2, l2, r2;
    Around(QanZMV2TypeDefine::Window w, int32_t x)
    {
        const int32_t i = x + 3;
        c = w[3][i];
        u = w[2][i];
        d = w[4][i];
        l = w[3][i - 1];
        r = w[3][i + 1];
        ul = w[2][i - 1];
        ur = w[2][i + 1];
        dl = w[4][i - 1];
        dr = w[4][i + 1];
        u2 = w[1][i];
        d2 = w[5][i];
        l2 = w[3][i - 2];
        r2 = w[3][i + 2];
    }
};

} // namespace

const int32_t QanZMV2BasicFunctions::kLayout6x6[6][6] = {
    {256, 257, 258, 259, 260, 261}, {262, 263, 264, 265, 266, 267}, {268, 269, 270, 271, 272, 273},
    {259, 260, 261, 256, 257, 258}, {265, 266, 267, 262, 263, 264}, {271, 272, 273, 268, 269, 270}};

int32_t QanZMV2BasicFunctions::SiteAt(int32_t k, int64_t x, int64_t y)
{
    // Two's complement parities, so that positions left of or above the first
    // site continue the layout.
    const int32_t phase = static_cast<int32_t>(2 * (y & 1) + (x & 1));
    if (k >= 0 && k <= 3)
        return k ^ phase;
    if (k >= 4 && k <= 11)
        return (((k - 4) & 3) ^ phase) + (k >= 8 ? 8 : 4);
    if (k >= 256)
        return kLayout6x6[Mod6((static_cast<int64_t>(k) - 256) / 6 + y)][Mod6(static_cast<int64_t>(k) - 256 + x)];
    return -1;
}

const char* QanZMV2BasicFunctions::GetColorAddressName(int32_t site)
{
    if (site >= 0 && site <= 3)
        return kBayerNames[site];
    if (site >= 256 && site <= 273)
        return kLayoutNames[site - 256];
    return "UNKNOWN";
}

int16_t QanZMV2BasicFunctions::WriteFormat(QanZStorage* out, const char* format, ...)
{
    if (!out)
        return -1;
    QanZString text;
    va_list args;
    va_start(args, format);
    text.FormatV(format, args);
    va_end(args);
    return out->WriteString(text.GetText());
}

// --- Judge ---------------------------------------------------------------------

int16_t QanZMV2RawJudge::SetThreshold(int32_t threshold)
{
    if (threshold < 0)
        return -1;
    m_Threshold = threshold;
    return 0;
}

int32_t QanZMV2RawJudge::GetJudgePatternNumImpl(int32_t site)
{
    return site == 0 || site == 3 ? 256 : 1024;
}

int32_t QanZMV2RawJudge::GetSubstituteJudgePattern(uint32_t, int32_t)
{
    return -1;
}

uint32_t QanZMV2RawJudge::Judge(Window window, bool green, int32_t x) const
{
    const Around a(window, x);
    const int32_t t = m_Threshold;
    uint32_t bits = 0;
    const auto test = [&](int32_t bit, int32_t p, int32_t q) {
        if (Within(p, q, t))
            bits |= 1u << bit;
    };
    if (!green) {
        test(0, a.u2, a.c);
        test(1, a.l2, a.c);
        test(2, a.r2, a.c);
        test(3, a.d2, a.c);
        test(4, a.u, a.d);
        test(5, a.l, a.r);
        test(6, a.ul, a.dr);
        test(7, a.ur, a.dl);
    } else {
        // Bit 7 repeats bit 5's test: stored tables were learned that way.
        test(0, a.l2, a.r2);
        test(1, a.ul, a.c);
        test(2, a.ur, a.c);
        test(3, a.dr, a.c);
        test(4, a.dl, a.c);
        test(5, a.d2, a.c);
        test(6, a.r2, a.c);
        test(7, a.d2, a.c);
        test(8, a.l2, a.c);
        test(9, a.u2, a.d2);
    }
    return bits;
}

void QanZMV2RawJudge::JudgePixel(uint32_t* out, Window window, int32_t site, int32_t x)
{
    *out = Judge(window, IsGreen(site), x);
}

void QanZMV2RawJudge::JudgeLine(uint32_t* out, Window window, int32_t first, int32_t count, int32_t step)
{
    if (count < 2) {
        JudgePixel(out, window, first, 0);
        return;
    }
    if (step == 1) {
        const bool greenFirst = IsGreen(first);
        const int32_t paired = count & ~1;
        for (int32_t x = 0; x < paired; x += 2) {
            out[x] = Judge(window, greenFirst, x);
            out[x + 1] = Judge(window, !greenFirst, x + 1);
        }
        if (paired < count)
            JudgePixel(out + paired, window, PhaseAt(first, paired), paired);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        JudgePixel(out + i, window, PhaseAt(first, static_cast<int64_t>(i) * step), i);
}

// --- Formulas --------------------------------------------------------------------

int32_t QanZMV2RawDevelop::FirstRB(Window w, int32_t x, uint32_t index)
{
    const Around a(w, x);
    switch (index) {
    case 1: return a.u;
    case 2: return a.r;
    case 3: return a.d;
    case 4: return a.l;
    case 5: return (a.r + a.u) >> 1;
    case 6: return (a.u + a.d) >> 1;
    case 7: return (a.l + a.u) >> 1;
    case 8: return (a.r + a.d) >> 1;
    case 9: return (a.l + a.r) >> 1;
    case 10: return (a.l + a.d) >> 1;
    case 11: return (a.u + a.l + a.r) / 3;
    case 12: return (a.r + a.d + a.u) / 3;
    case 13: return (a.d + a.l + a.r) / 3;
    case 14: return (a.l + a.d + a.u) / 3;
    default: return (a.l + a.r + a.u + a.d) >> 2;
    }
}

int32_t QanZMV2RawDevelop::SecondRB(Window w, int32_t x, int32_t, uint32_t index)
{
    const Around a(w, x);
    switch (index) {
    case 1: return a.ul;
    case 2: return a.ur;
    case 3: return a.dr;
    case 4: return a.dl;
    case 5: return (a.ul + a.ur) >> 1;
    case 6: return (a.dr + a.ul) >> 1;
    case 7: return (a.dl + a.ul) >> 1;
    case 8: return (a.dr + a.ur) >> 1;
    case 9: return (a.dl + a.ur) >> 1;
    case 10: return (a.dl + a.dr) >> 1;
    case 11: return (a.ur + a.dl + a.ul) / 3;
    case 12: return (a.ul + a.dr + a.ur) / 3;
    case 13: return (a.dl + a.ur + a.dr) / 3;
    case 14: return (a.dr + a.ul + a.dl) / 3;
    default: return (a.ul + a.ur + a.dl + a.dr) >> 2;
    }
}

int32_t QanZMV2RawDevelop::FirstG(Window w, int32_t x, uint32_t index)
{
    const Around a(w, x);
    return index == 1 ? a.l : index == 2 ? a.r : (a.l + a.r) >> 1;
}

int32_t QanZMV2RawDevelop::SecondG(Window w, int32_t x, int32_t, uint32_t index)
{
    const Around a(w, x);
    return index == 1 ? a.u : index == 2 ? a.d : (a.u + a.d) >> 1;
}

int32_t QanZMV2RawDevelop::GetDevelopColor(int32_t site, int32_t which)
{
    switch (site) {
    case 1: return which == 0 ? 0 : 3;
    case 2: return which == 0 ? 3 : 0;
    case 3: return which == 0 ? 2 : 0;
    default: return which == 0 ? 1 : 3;
    }
}

QanZMV2TypeDefine::_TWIN_INT16U* QanZMV2RawDevelop::GetDefaultDevelopPatternImpl(_TWIN_INT16U* out, int32_t)
{
    *out = {{0, 0}};
    return out;
}

QanZMV2TypeDefine::_TWIN_INT16U* QanZMV2RawDevelop::GetDevelopPatternNumImpl(_TWIN_INT16U* out, int32_t site)
{
    *out = IsGreen(site) ? _TWIN_INT16U{{3, 3}} : _TWIN_INT16U{{15, 15}};
    return out;
}

void QanZMV2RawDevelop::DevelopPixel(_QANZPIXEL64* out, Window window, int32_t site, uint32_t code, int32_t x)
{
    const _TWIN_INT16U pair = FromCode(code);
    const auto c = static_cast<uint16_t>(window[3][x + 3]);
    if (IsGreen(site)) {
        const int32_t first = FirstG(window, x, pair.v[0]);
        const int32_t second = SecondG(window, x, first, pair.v[1]);
        out->G = c;
        (site == 1 ? out->R : out->B) = static_cast<uint16_t>(first);
        (site == 1 ? out->B : out->R) = static_cast<uint16_t>(second);
        return;
    }
    const int32_t first = FirstRB(window, x, pair.v[0]);
    const int32_t second = SecondRB(window, x, first, pair.v[1]);
    out->G = static_cast<uint16_t>(first);
    if (site == 3) {
        out->B = c;
        out->R = static_cast<uint16_t>(second);
    } else {
        out->R = c;
        out->B = static_cast<uint16_t>(second);
    }
}

void QanZMV2RawDevelop::DevelopLine(_QANZPIXEL64* out, Window window, int32_t first, const _TWIN_INT16U* codes,
                                    int32_t count, int32_t step)
{
    if (count < 2) {
        DevelopPixel(out, window, first, ToCode(codes[0]), 0);
        return;
    }
    if (step == 1) {
        int32_t group[2];
        switch (first) {
        case 1: group[0] = 1, group[1] = 0; break;
        case 2: group[0] = 2, group[1] = 3; break;
        case 3: group[0] = 3, group[1] = 2; break;
        default: group[0] = 0, group[1] = 1; break;
        }
        const int32_t grouped = count & ~3;
        for (int32_t x = 0; x < grouped; ++x)
            DevelopPixel(out + x, window, group[x & 1], ToCode(codes[x]), x);
        for (int32_t x = grouped; x < count; ++x)
            DevelopPixel(out + x, window, PhaseAt(first, x), ToCode(codes[x]), x);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        DevelopPixel(out + i, window, PhaseAt(first, static_cast<int64_t>(i) * step), ToCode(codes[i]), i);
}

const char* QanZMV2RawDevelop::GetDevelopPatternName(int32_t, int32_t, int32_t)
{
    return "UNKNOWN";
}

int32_t QanZMV2RawDevelop::GetDevelopPatternWeightImpl(int32_t, int32_t, int32_t)
{
    return 0;
}

int16_t QanZMV2Objects::SetDevelop(QanZMV2RawDevelop* develop)
{
    m_pDevelop = develop ? develop : &m_DefaultDevelop;
    return 0;
}

int16_t QanZMV2Objects::SetJudge(QanZMV2RawJudge* judge)
{
    m_pJudge = judge ? judge : &m_DefaultJudge;
    return 0;
}

int16_t QanZMV2Objects::SetJudgeThreshold(int32_t threshold)
{
    return m_pJudge->SetThreshold(threshold);
}
