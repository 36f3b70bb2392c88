#include "qanbasiclibs/qanz/colour/QanZColorClip.h"

#include <algorithm>
#include <cstdlib>

namespace {

int32_t Saturate(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

int64_t Abs(int64_t v)
{
    return v < 0 ? -v : v;
}

// The grey level base + (v - base) w s / (weights 16), at most 65535.
int64_t Grey(int64_t v, int64_t base, int64_t w, int64_t s, int64_t weights)
{
    return std::min<int64_t>(base + (v - base) * w * s / (weights * 16), 65535);
}

void SetAll(int32_t& p, int32_t& q, int32_t& r, int64_t v)
{
    p = q = r = Saturate(v);
}

} // namespace

void QanZColorClipPairToZero(int32_t& p, int32_t& q, int32_t wA, int32_t wB, int32_t dA, int32_t dB, int32_t s)
{
    const int64_t den = static_cast<int64_t>(wB) * dB + static_cast<int64_t>(wA) * dA;
    const int64_t num = static_cast<int64_t>(wB) * dB * -static_cast<int64_t>(p) + static_cast<int64_t>(wB) * dA * q;
    const int64_t t = den != 0 ? s * (num / den) / 256 : 0;
    const int64_t p1 = p + t;
    const int64_t q1 = q - wA * t / wB;
    const int64_t P = std::max<int64_t>(p1, 0);
    const int64_t Q = std::max<int64_t>(q1, 0);
    int64_t outP = P;
    int64_t outQ = Q;
    if (P != p1 || Q != q1) {
        if (Abs(p1 - P) < Abs(q1 - Q))
            outP = std::max<int64_t>(p1 + wB * (q1 - Q) / wA, 0);
        else
            outQ = std::max<int64_t>(q1 + wA * (p1 - P) / wB, 0);
    }
    p = Saturate(outP);
    q = Saturate(outQ);
}

int32_t QanZColorClipPairToRange(int32_t x, int32_t& p, int32_t& q, int32_t wA, int32_t wB, int32_t dA, int32_t dB,
                                 int32_t max, int32_t s)
{
    const int64_t den = static_cast<int64_t>(wB) * dB + static_cast<int64_t>(wA) * dA;
    const int64_t num = (static_cast<int64_t>(x) - p) * wB * dB - (static_cast<int64_t>(x) - q) * wB * dA;
    const int64_t t = den != 0 ? s * (num / den) / 256 : 0;
    const int64_t p1 = p + t;
    const int64_t q1 = q - wA * t / wB;
    const int64_t P = std::clamp<int64_t>(p1, 0, max);
    const int64_t Q = std::clamp<int64_t>(q1, 0, max);
    int64_t outP = P;
    int64_t outQ = Q;
    int64_t result = 0;
    if (P != p1 || Q != q1) {
        if (Abs(p1 - P) < Abs(q1 - Q)) {
            result = p1 + wB * (q1 - Q) / wA;
            outP = std::clamp<int64_t>(result, 0, max);
        } else {
            result = q1 + wA * (p1 - P) / wB;
            outQ = std::clamp<int64_t>(result, 0, max);
        }
    }
    p = Saturate(outP);
    q = Saturate(outQ);
    return Saturate(result);
}

int32_t QanZColorClipToGrey(int32_t& p, int32_t& q, int32_t& r, int32_t wA, int32_t wB, int32_t wC, int32_t base,
                            int32_t s)
{
    const int64_t v = Grey(p, base, wA, s, static_cast<int64_t>(wA) + wB + wC);
    SetAll(p, q, r, v);
    return p;
}

void QanZColorClipOneUnderZero(int32_t& p, int32_t& q, int32_t& r, int32_t wA, int32_t wB, int32_t wC, int32_t s1,
                               int32_t s2)
{
    const int64_t pOld = p;
    const int64_t qOld = q;
    const int64_t rOld = r;
    p = 0;
    if (s1 > 0) {
        const int64_t e = wA * pOld * s1 / 256;
        const int64_t dq = wB * e / (static_cast<int64_t>(wB) * wB + static_cast<int64_t>(wC) * wC);
        int64_t nq = qOld + dq;
        int64_t nr = rOld;
        if (nq < 0) {
            nq = 0;
            nr = rOld + (e + wB * qOld) / wC;
            if (nr < 0) {
                q = 0;
                r = 0;
                return;
            }
        } else {
            nr = rOld + (e - wB * dq) / wC;
            if (nr < 0) {
                nr = 0;
                nq += (e + wC * rOld - wB * dq) / wB;
                if (nq < 0) {
                    q = 0;
                    r = 0;
                    return;
                }
            }
        }
        q = Saturate(nq);
        r = Saturate(nr);
    }
    if (s2 > 0)
        QanZColorClipPairToZero(q, r, wB, wC, Saturate(pOld - qOld), Saturate(pOld - rOld), s2);
}

void QanZColorClipTwoUnderZero(int32_t& p, int32_t& q, int32_t& r, int32_t wA, int32_t wB, int32_t wC, int32_t s1,
                               int32_t s2)
{
    const int64_t pOld = p;
    const int64_t qOld = q;
    const int64_t rOld = r;
    p = 0;
    q = 0;
    if (s1 >= 1) {
        const int64_t nr = rOld + s1 * (wA * pOld + wB * qOld) / 256 / wC;
        if (nr < 0) {
            r = 0;
            return;
        }
        r = Saturate(nr);
    }
    if (s2 >= 1) {
        // The less negative component (q on a tie) is paired with r.
        if (pOld > qOld)
            QanZColorClipPairToZero(p, r, wA, wC, Saturate(qOld - pOld), Saturate(qOld - rOld), s2);
        else
            QanZColorClipPairToZero(q, r, wB, wC, Saturate(pOld - qOld), Saturate(pOld - rOld), s2);
    }
}

int32_t QanZColorClipOneOverMax(int32_t& p, int32_t& q, int32_t& r, int32_t wA, int32_t wB, int32_t wC, int32_t max,
                                int32_t s1, int32_t s2, int32_t s3)
{
    const int64_t pOld = p;
    const int64_t qOld = q;
    const int64_t rOld = r;
    const int64_t weights = static_cast<int64_t>(wA) + wB + wC;
    p = max;
    if (s1 > 0) {
        const int64_t e = (pOld - max) * wA * s1 / 256;
        const int64_t dq = wB * e / (static_cast<int64_t>(wB) * wB + static_cast<int64_t>(wC) * wC);
        const int64_t nq = qOld + dq;
        if (nq > max) {
            q = max;
            const int64_t nr = rOld + (e - wB * (max - qOld)) / wC;
            if (nr > max) {
                if (s3 <= 0) {
                    r = max;
                    return Saturate(nr);
                }
                const int64_t g = Grey(nr, max, wC, s3, weights);
                SetAll(p, q, r, g);
                return p;
            }
            r = Saturate(nr);
        } else {
            int64_t nr = rOld + (e - wB * dq) / wC;
            int64_t q2 = nq;
            if (nr > max) {
                nr = max;
                q2 = nq + (e - wB * dq - wC * (max - rOld)) / wB;
                if (q2 > max) {
                    r = max;
                    if (s3 <= 0) {
                        q = max;
                        return Saturate(q2);
                    }
                    const int64_t g = Grey(q2, max, wB, s3, weights);
                    SetAll(p, q, r, g);
                    return p;
                }
            }
            q = Saturate(q2);
            r = Saturate(nr);
        }
    }
    if (s2 > 0)
        return QanZColorClipPairToRange(max, q, r, wB, wC, Saturate(pOld - qOld), Saturate(pOld - rOld), max, s2);
    return s2;
}

int32_t QanZColorClipTwoOverMax(int32_t& p, int32_t& q, int32_t& r, int32_t wA, int32_t wB, int32_t wC, int32_t max,
                                int32_t s1, int32_t s2, int32_t s3)
{
    const int64_t pOld = p;
    const int64_t qOld = q;
    const int64_t rOld = r;
    p = max;
    q = max;
    if (s1 > 0) {
        const int64_t nr = rOld + ((pOld - max) * wA + (qOld - max) * wB) * s1 / 256 / wC;
        if (nr > max) {
            if (s3 < 1) {
                r = max;
                return Saturate(nr);
            }
            const int64_t g = Grey(nr, max, wC, s3, static_cast<int64_t>(wA) + wB + wC);
            SetAll(p, q, r, g);
            return p;
        }
        r = Saturate(nr);
    }
    if (s2 < 1)
        return s2;
    // The smaller component (q on a tie) is paired with r.
    if (pOld < qOld)
        return QanZColorClipPairToRange(max, p, r, wA, wC, Saturate(qOld - pOld), Saturate(qOld - rOld), max, s2);
    return QanZColorClipPairToRange(max, q, r, wB, wC, Saturate(pOld - qOld), Saturate(pOld - rOld), max, s2);
}

void QanZColorClipAllOverMax(int32_t& p, int32_t& q, int32_t& r, int32_t wA, int32_t wB, int32_t wC, int32_t max,
                             int32_t s1, int32_t s3)
{
    const int64_t pOld = p;
    const int64_t qOld = q;
    const int64_t rOld = r;
    p = q = r = max;
    if (s1 <= 0 || s3 <= 0)
        return;
    const int64_t r1 = ((rOld - max) * wC + (pOld - max) * wA + (qOld - max) * wB) * s1 / 256 / wC + max;
    SetAll(p, q, r, Grey(r1, max, wC, s3, static_cast<int64_t>(wA) + wB + wC));
}
