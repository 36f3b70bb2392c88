#include "qanbasiclibs/qanz/colour/QanZColorAdjust.h"

#include <algorithm>

#include "qanbasiclibs/qanz/colour/QanZColorClip.h"

namespace {

constexpr int32_t kWeights[3] = {2, 5, 3};

} // namespace

void QanZColorAdjustPixel(int32_t& c0, int32_t& c1, int32_t& c2, int32_t max, int32_t spreadOver, int32_t restoreOver,
                          int32_t whiteFade, int32_t spreadUnder, int32_t restoreUnder)
{
    int32_t* c[3] = {&c0, &c1, &c2};

    // Phase 1: negative components.
    const int32_t before1[3] = {c0, c1, c2};
    const int32_t negative = (c0 < 0) + (c1 < 0) + (c2 < 0);
    if (negative == 3) {
        c0 = c1 = c2 = 0;
    } else if (negative == 1) {
        const int32_t k = c0 < 0 ? 0 : (c1 < 0 ? 1 : 2);
        const int32_t fi = (k + 1) % 3, si = (k + 2) % 3;
        QanZColorClipOneUnderZero(*c[k], *c[fi], *c[si], kWeights[k], kWeights[fi], kWeights[si], spreadUnder,
                                  restoreUnder);
    } else if (negative == 2) {
        int32_t mi, li;
        if (before1[2] >= 0) { // c0 and c1 negative; a tie makes c0 the more negative
            mi = before1[1] < before1[0] ? 1 : 0;
            li = 1 - mi;
        } else if (before1[1] >= 0) { // c0 and c2; a tie makes c2 the more negative
            mi = before1[0] < before1[2] ? 0 : 2;
            li = 2 - mi;
        } else { // c1 and c2; a tie makes c2 the more negative
            mi = before1[1] < before1[2] ? 1 : 2;
            li = 3 - mi;
        }
        const int32_t ti = 3 - mi - li;
        // The less negative component takes the second place (the tie rule).
        QanZColorClipTwoUnderZero(*c[mi], *c[li], *c[ti], kWeights[mi], kWeights[li], kWeights[ti], spreadUnder,
                                  restoreUnder);
    }

    // Phase 2: components above max.
    const int32_t before2[3] = {c0, c1, c2};
    const int32_t above = (c0 > max) + (c1 > max) + (c2 > max);
    if (above == 0)
        return;
    if (spreadOver <= 0 && restoreOver <= 0) {
        c0 = std::min(c0, max);
        c1 = std::min(c1, max);
        c2 = std::min(c2, max);
        return;
    }
    auto saturate = [&](int32_t index) {
        if (whiteFade > 0) {
            int32_t x = *c[index], y = 0, z = 0;
            QanZColorClipToGrey(x, y, z, 1, 1, 1, max, whiteFade);
            c0 = c1 = c2 = x;
        } else {
            *c[index] = max;
        }
    };
    if (above == 1) {
        const int32_t k = c0 > max ? 0 : (c1 > max ? 1 : 2);
        const int32_t fi = (k + 1) % 3, si = (k + 2) % 3;
        int32_t& f = *c[fi];
        int32_t& s = *c[si];
        *c[k] = max;
        if (spreadOver > 0) {
            const int64_t e = (static_cast<int64_t>(before2[k]) - max) * spreadOver / 256;
            const int64_t fBefore = f;
            int64_t nf = fBefore + e / 2;
            if (nf > max) {
                f = max;
                const int64_t ns = s + (e - (max - fBefore));
                s = static_cast<int32_t>(std::min<int64_t>(ns, INT32_MAX));
                if (ns > max) {
                    saturate(si);
                    return;
                }
            } else {
                f = static_cast<int32_t>(nf);
                const int64_t ns = static_cast<int64_t>(s) + (e - e / 2);
                if (ns > max) {
                    s = max;
                    nf = f + (ns - max);
                    f = static_cast<int32_t>(std::min<int64_t>(nf, INT32_MAX));
                    if (nf > max) {
                        saturate(fi);
                        return;
                    }
                } else {
                    s = static_cast<int32_t>(ns);
                }
            }
        }
        if (restoreOver > 0)
            QanZColorClipPairToRange(*c[k], f, s, 1, 1, before2[k] - before2[fi], before2[k] - before2[si], max,
                                     restoreOver);
        return;
    }
    if (above == 2) {
        int32_t bi, oi;
        if (before2[2] <= max) { // c0, c1; a tie makes c1 the larger
            bi = before2[0] > before2[1] ? 0 : 1;
            oi = 1 - bi;
        } else if (before2[1] <= max) { // c0, c2; a tie makes c2 the larger
            bi = before2[0] > before2[2] ? 0 : 2;
            oi = 2 - bi;
        } else { // c1, c2; a tie makes c1 the larger
            bi = before2[2] > before2[1] ? 2 : 1;
            oi = 3 - bi;
        }
        const int32_t ti = 3 - bi - oi;
        *c[bi] = max;
        *c[oi] = max;
        if (spreadOver > 0) {
            const int64_t t = static_cast<int64_t>(*c[ti]) +
                              (static_cast<int64_t>(before2[bi]) + before2[oi] - 2 * static_cast<int64_t>(max)) *
                                  spreadOver / 256;
            *c[ti] = static_cast<int32_t>(std::min<int64_t>(t, INT32_MAX));
            if (t > max) {
                saturate(ti);
                return;
            }
        }
        if (restoreOver > 0)
            QanZColorClipPairToRange(*c[bi], *c[oi], *c[ti], 1, 1, before2[bi] - before2[oi],
                                     before2[bi] - before2[ti], max, restoreOver);
        return;
    }
    c0 = c1 = c2 = max;
    if (spreadOver > 0 && whiteFade > 0) {
        const int64_t t = static_cast<int64_t>(max) +
                          (static_cast<int64_t>(before2[0]) + before2[1] + before2[2] - 3 * static_cast<int64_t>(max)) *
                              spreadOver / 256;
        c2 = static_cast<int32_t>(std::min<int64_t>(t, INT32_MAX));
        saturate(2);
    }
}

void QanZColorLimitPixel(int32_t& b, int32_t& g, int32_t& r, int32_t limit, int32_t l, int32_t h)
{
    if (b < 0)
        b = 0;
    if (g < 0)
        g = 0;
    if (r < 0)
        r = 0;
    if (std::max({limit, b, g, r}) <= limit)
        return;
    if (b > limit && g > limit && r > limit) {
        b = g = r = limit;
        return;
    }
    int64_t v[3] = {b, g, r};
    int64_t share = 0;
    for (int64_t& c : v) {
        share += c <= limit ? c : (l <= 0 ? limit : limit + (c - limit) * l / 256);
        if (h != 256 && c > limit)
            c = limit + (c - limit) * h / 256;
    }
    const int64_t s = share - 2 * static_cast<int64_t>(limit);
    // X the largest (R, then G, then B on ties), Y and Z the other two.
    const int32_t xi = v[2] >= v[1] && v[2] >= v[0] ? 2 : (v[1] >= v[0] ? 1 : 0);
    const int32_t yi = xi == 0 ? 1 : 0;
    const int32_t zi = 3 - xi - yi;
    const int64_t x = v[xi], y = v[yi], z = v[zi];
    const int64_t d = 2 * x - y - z;
    int32_t* out[3] = {&b, &g, &r};
    if (d == 0) {
        for (int32_t k = 0; k < 3; ++k)
            *out[k] = static_cast<int32_t>(v[k]);
        return;
    }
    *out[yi] = static_cast<int32_t>(std::min<int64_t>(limit, ((x - y) * s + (x - z) * limit) / d));
    *out[zi] = static_cast<int32_t>(std::min<int64_t>(limit, ((x - z) * s + (x - y) * limit) / d));
    *out[xi] = limit;
}

void QanZColorAdjustStore48(int64_t r, int64_t g, int64_t b, bool adjust, int32_t spreadOver, int32_t restoreOver,
                            int32_t spreadUnder, int32_t restoreUnder, _QANZPIXEL48& out)
{
    if (adjust) {
        int32_t c0 = static_cast<int32_t>(std::clamp<int64_t>(b, INT32_MIN / 2, INT32_MAX / 2));
        int32_t c1 = static_cast<int32_t>(std::clamp<int64_t>(g, INT32_MIN / 2, INT32_MAX / 2));
        int32_t c2 = static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN / 2, INT32_MAX / 2));
        QanZColorAdjustPixel(c0, c1, c2, 65535, spreadOver, restoreOver, 0, spreadUnder, restoreUnder);
        b = c0;
        g = c1;
        r = c2;
    }
    out.B = static_cast<uint16_t>(std::clamp<int64_t>(b, 0, 65535));
    out.G = static_cast<uint16_t>(std::clamp<int64_t>(g, 0, 65535));
    out.R = static_cast<uint16_t>(std::clamp<int64_t>(r, 0, 65535));
}
