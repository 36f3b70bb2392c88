#pragma once
// Weighted clipping of the three int32 components of a pixel: bringing one or
// two components below 0, or one, two or three above max, back into range
// while keeping the weighted sum wA p + wB q + wC r where value moves between
// components, and optionally turning an overflowing pixel grey. Weights are
// positive; strengths are in 1/256 (grey fades in 1/16 of the weight sum) and a
// strength of 0 or below switches its step off. Divisions truncate toward zero;
// products are formed in 64 bits.
#include <cstdint>

// Moves value between p and q (keeping wA p + wB q) so that their distances
// below a raised component approach dA : dB, then cuts at 0, moving the larger
// cut into the other component.
void QanZColorClipPairToZero(int32_t& p, int32_t& q, int32_t wA, int32_t wB, int32_t dA, int32_t dB, int32_t s);
// The same below a component at x, both kept within 0..max. Returns the
// recomputed component before clamping when a cut happened, else 0.
int32_t QanZColorClipPairToRange(int32_t x, int32_t& p, int32_t& q, int32_t wA, int32_t wB, int32_t dA, int32_t dB,
                                 int32_t max, int32_t s);
// p, q and r all become base + (p - base) wA s / ((wA + wB + wC) 16), at most
// 65535; returns it.
int32_t QanZColorClipToGrey(int32_t& p, int32_t& q, int32_t& r, int32_t wA, int32_t wB, int32_t wC, int32_t base,
                            int32_t s);
// p below 0: its weighted deficit spread over q and r by least squares (s1),
// then the hue of q and r restored (s2).
void QanZColorClipOneUnderZero(int32_t& p, int32_t& q, int32_t& r, int32_t wA, int32_t wB, int32_t wC, int32_t s1,
                               int32_t s2);
// p and q below 0: their deficit taken from r (s1), then the less negative one
// paired with r (s2).
void QanZColorClipTwoUnderZero(int32_t& p, int32_t& q, int32_t& r, int32_t wA, int32_t wB, int32_t wC, int32_t s1,
                               int32_t s2);
// p above max: its excess spread over q and r (s1), a pixel whose receivers
// overflow too turned grey (s3), then the hue of q and r restored (s2).
int32_t QanZColorClipOneOverMax(int32_t& p, int32_t& q, int32_t& r, int32_t wA, int32_t wB, int32_t wC, int32_t max,
                                int32_t s1, int32_t s2, int32_t s3);
// p and q above max: their excess given to r (s1), grey when r overflows (s3),
// then the smaller one paired with r (s2).
int32_t QanZColorClipTwoOverMax(int32_t& p, int32_t& q, int32_t& r, int32_t wA, int32_t wB, int32_t wC, int32_t max,
                                int32_t s1, int32_t s2, int32_t s3);
// All three above max: max, or a grey above it from the weighted excess.
void QanZColorClipAllOverMax(int32_t& p, int32_t& q, int32_t& r, int32_t wA, int32_t wB, int32_t wC, int32_t max,
                             int32_t s1, int32_t s3);
