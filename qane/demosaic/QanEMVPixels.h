#pragma once
// Pixel records of the MV demosaics: the per-site records the preprocess stages
// write (PF_MVP16, PF_MVP16SR, PF_F66P), the working record of the 6×6 chain, and
// the demosaiced records with side information (PF_MV1x, PF_MV1xSR) that the
// post-demosaic stages and the MV1x back end read.
// The byte offsets are part of the formats; producers write 0 into every field they
// do not own, so a line never carries bytes of an earlier line.
#include <cstddef>
#include <cstdint>

// PF_MVP10 (4000), 6 bytes.
struct _QANEMV10PPIXEL {
    uint16_t Raw; // the site's sample
    uint8_t C;    // edge strength 0..255
    uint8_t V;    // 128 neutral, above favours vertical interpolation; 1..255
    uint8_t S;    // 128 neutral, above: the upper-left to lower-right diagonal is smoother
    uint8_t reserved;
};

// PF_MVP15 (4001), 10 bytes. The word of the site's own colour holds its sample
// (smoothed at a flat green site); at a flat site the other two hold the estimates,
// elsewhere the sample.
struct _QANEMV15PPIXEL {
    uint16_t b;
    uint16_t g;
    uint16_t r;
    uint8_t n; // 1 where the 3 × 3 neighbourhood is flat
    uint8_t c; // structure strength 0..255
    uint8_t v; // horizontal/vertical score, 128 neutral, above favours the vertical
    uint8_t s; // diagonal score, 128 neutral, above favours upper left to lower right
};

// PF_MVP16 (4002), 16 bytes.
struct _QANEMV16PPIXEL {
    uint16_t b;     // blue: the sample at a blue site, else the first estimate
    uint16_t g;     // green: the sample (or its smoothed value) at a green site, else the estimate
    uint16_t r;     // red: the sample at a red site, else the estimate
    uint16_t value; // the site's own sample, unchanged
    uint8_t n;      // 1 in a flat area
    uint8_t c;      // structure strength 0..255, 0 where flat
    uint8_t v;      // horizontal/vertical score, 128 neutral, above favours the vertical
    uint8_t s;      // diagonal score, 128 neutral, above favours north-west to south-east
    uint16_t dH;    // |left - right|
    uint16_t dV;    // |above - below|
};

// PF_F66P (4004), 12 bytes: the 6×6 preprocess record.
struct _QANEF66PPIXEL {
    uint16_t B;   // the sample at blue sites, else 0
    uint16_t G;   // the sample at green sites, the estimate at red and blue sites
    uint16_t R;   // the sample at red sites, else 0
    uint16_t Raw; // the site's own sample at red and blue sites, else 0
    uint8_t N;    // 1 where the green estimate is the flat-area mean
    uint8_t C;    // edge level 0..255 at red and blue sites
    uint8_t V;    // 128
    uint8_t S;    // 128
};

// PF_MVP16SR (4003), 20 bytes: the MVP16 record and the two further values of the SR site.
struct _QANEMV16SRPPIXEL {
    _QANEMV16PPIXEL p;
    uint16_t srV;
    uint16_t srF;
};

// PF_MV1x (4010), 32 bytes.
struct _QANEMV1xPIXEL {
    uint16_t B;
    uint16_t G;
    uint16_t R;
    uint8_t N;  // flat flag of the demosaic
    uint8_t C;  // local edge level 0..255
    uint8_t V;  // horizontal/vertical weight, 128 neutral
    uint8_t S;  // diagonal indicator, 128 neutral
    uint8_t H;  // further direction fields, 0 from the demosaics
    uint8_t V2;
    uint8_t U;
    uint8_t D;
    uint16_t B2; // second colour triple and S value, 0 from the demosaics
    uint16_t G2;
    uint16_t R2;
    uint8_t S2;
    uint8_t reserved[11];
};

// 4012, 52 bytes: the working record of the 6×6 chain between its first and its
// colour stages. The first 21 bytes are those of _QANEMV1xPIXEL.
struct _QANEMV1xPIXEL4F66 {
    uint16_t B;
    uint16_t G;
    uint16_t R;
    uint8_t N;
    uint8_t C;
    uint8_t V;
    uint8_t S;
    uint8_t H;
    uint8_t V2;
    uint8_t U;
    uint8_t D;
    uint16_t B2;
    uint16_t G2;
    uint16_t R2;
    uint8_t S2;
    uint8_t reserved[11];
    int32_t RatioR; // ((R + k) × 256) / (G + k)
    int32_t RatioB;
    int16_t Aux0; // green-correction shares: horizontal, vertical, down-right, down-left
    int16_t Aux1;
    int16_t Aux2;
    int16_t Aux3;
    int32_t GDiff; // green-correction bias
};

// PF_MV1xSR (4011), 36 bytes.
struct _QANEMV1xSRPIXEL {
    _QANEMV1xPIXEL p;
    uint16_t srV; // the site's srV, unchanged
    uint16_t srF; // floor of the mean srF of the 2×2 block whose top-left site is the pixel
};

static_assert(sizeof(_QANEMV16PPIXEL) == 16 && offsetof(_QANEMV16PPIXEL, value) == 6 &&
              offsetof(_QANEMV16PPIXEL, n) == 8 && offsetof(_QANEMV16PPIXEL, dH) == 12 &&
              offsetof(_QANEMV16PPIXEL, dV) == 14);
static_assert(sizeof(_QANEMV10PPIXEL) == 6 && offsetof(_QANEMV10PPIXEL, C) == 2 && offsetof(_QANEMV10PPIXEL, S) == 4);
static_assert(sizeof(_QANEMV15PPIXEL) == 10 && offsetof(_QANEMV15PPIXEL, n) == 6 && offsetof(_QANEMV15PPIXEL, s) == 9);
static_assert(sizeof(_QANEF66PPIXEL) == 12 && offsetof(_QANEF66PPIXEL, Raw) == 6 && offsetof(_QANEF66PPIXEL, N) == 8 &&
              offsetof(_QANEF66PPIXEL, S) == 11);
static_assert(sizeof(_QANEMV1xPIXEL4F66) == 52 && offsetof(_QANEMV1xPIXEL4F66, H) == 10 &&
              offsetof(_QANEMV1xPIXEL4F66, B2) == 14 && offsetof(_QANEMV1xPIXEL4F66, S2) == 20 &&
              offsetof(_QANEMV1xPIXEL4F66, RatioR) == 32 && offsetof(_QANEMV1xPIXEL4F66, RatioB) == 36 &&
              offsetof(_QANEMV1xPIXEL4F66, Aux0) == 40 && offsetof(_QANEMV1xPIXEL4F66, GDiff) == 48);
static_assert(sizeof(_QANEMV16SRPPIXEL) == 20 && offsetof(_QANEMV16SRPPIXEL, srV) == 16 &&
              offsetof(_QANEMV16SRPPIXEL, srF) == 18);
static_assert(sizeof(_QANEMV1xPIXEL) == 32 && offsetof(_QANEMV1xPIXEL, N) == 6 && offsetof(_QANEMV1xPIXEL, H) == 10 &&
              offsetof(_QANEMV1xPIXEL, B2) == 14 && offsetof(_QANEMV1xPIXEL, S2) == 20 &&
              offsetof(_QANEMV1xPIXEL, reserved) == 21);
static_assert(sizeof(_QANEMV1xSRPIXEL) == 36 && offsetof(_QANEMV1xSRPIXEL, srV) == 32 &&
              offsetof(_QANEMV1xSRPIXEL, srF) == 34);
