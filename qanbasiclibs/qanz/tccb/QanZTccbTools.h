#pragma once
// Image tools over TCCBs: rectangle fills, frames and copies; quarter-pixel
// block matching; half-pixel shifts; affine, projective and distortion
// resampling; anti-aliased shapes in 32-bit images; comparison, overlay,
// channel mixing and pixel exchange.
//
// Pixels of 8 and 16 bits per channel lie as blue, green, red, then alpha;
// rectangles are left, top, right, bottom with right and bottom exclusive.
// Tools that make a new TCCB hand it over in an object container, which holds
// it from then on, also when a later step fails.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

class QanZBufferINT8U;
class QanZDIB;
class QanZDistortionCnv;
class QanZMatrix3;
class QanZPolygon2;
class QanZTccb;

class QanZTccbTools {
public:
    using TccbHolder = QanZObjContainer<QanZTccb>;

    // Largest coordinate the 16.16 positions of the resamplers can address.
    static constexpr int32_t kFixedRange = 32767;

    // --- Rectangle fills, frames and copies ---------------------------------------------
    // Fill (x, y, x + length, y + thickness); nothing without a TCCB.
    static void DrawLineH(QanZTccb* tccb, const QanZPoint& point, int32_t length, const void* pixel,
                          int32_t thickness);
    // Fill (x, y, x + thickness, y + length).
    static void DrawLineV(QanZTccb* tccb, const QanZPoint& point, int32_t length, const void* pixel,
                          int32_t thickness);
    // One-pixel border inside the rectangle: top, bottom, left, right.
    static void DrawFrame(QanZTccb* tccb, const QanZRect& rect, const void* pixel);
    // A band of width pixels around the rectangle's edge, (width - 1) / 2 of
    // them outside it.
    static void DrawWideFrame(QanZTccb* tccb, const QanZRect& rect, const void* pixel, int32_t width);
    // Bottom and right bands in the second value, then top and left in the first.
    static void DrawBevelFrame(QanZTccb* tccb, const QanZRect& rect, const void* first, const void* second,
                               int32_t thickness);
    // Optional fill of the real rectangle's inner pixels (fillValue, else the
    // edge value), then its four edges as lines of the real width: bottom and
    // right in secondEdge (else edge), top and left in edge.
    static void DrawFrameRectW(QanZTccb* tccb, const QanZRectW& rect, const void* edge, double lineWidth, bool fill,
                               const void* fillValue, const void* secondEdge);
    // Copies rect of source to point of destination (null: the source itself;
    // overlapping copies inside one TCCB go through a duplicate). -1 without a
    // source, for different pixel sizes or a failed duplicate; else 0 or a
    // pixel-run code.
    static int16_t CopyTccbRect(QanZTccb* source, const QanZRect& rect, const QanZPoint& point,
                                QanZTccb* destination);

    // --- Quarter-pixel block matching -----------------------------------------------------
    // Sum of absolute differences of bytes 0-2 between block (x, y, width,
    // height) of reference and the block of candidate at (qx, qy) in quarter
    // pixels (bilinear 3:1, 1:1, 1:3 steps). 2147483647 once the running sum
    // passes limit (a sum beyond 32 bits saturates there too); -1 when an image
    // does not have 4-byte pixels; -10003 when the work rows cannot be had;
    // else a run code. output (may be null) receives the interpolated block.
    static int32_t CalcSAD_X4(int32_t x, int32_t y, int32_t width, int32_t height, QanZTccb* reference, int32_t qx,
                              int32_t qy, QanZTccb* candidate, int32_t limit, QanZTccb* output);

    // --- Half-pixel shift ------------------------------------------------------------------
    // A new TCCB holding source moved by (dx, dy) half pixels (right and down),
    // clipped to clip when given; half steps average the two neighbours of
    // bytes 0-2 (1-byte pixels: the byte). -1 for pixel sizes other than 1, 4
    // and 8 (result untouched) or when the new TCCB or a row cannot be had; else
    // 0 or a run code.
    static int16_t OffsetX2Tccb(TccbHolder* result, QanZTccb* source, int32_t dx, int32_t dy, const QanZRect* clip);

    // --- Resampling --------------------------------------------------------------------
    // A new TCCB holding source resampled through matrix, which maps output
    // pixels to source positions (row vector (x, y, 1) times the matrix; with
    // projective, divided by w). 4-byte pixels go bilinear with transparency,
    // 6-byte pixels bilinear, others nearest neighbour. The output rectangle is
    // the source's image rectangle mapped through the inverse, cut to clip.
    // -1 for a matrix without inverse (result untouched), an output or source
    // rectangle beyond kFixedRange, or when the new TCCB or a row cannot be had;
    // else 0 or a writer code. Rows are shared among workers (0: one per
    // processor); the result does not depend on their number.
    static int16_t AffinTransformTccb(TccbHolder* result, QanZTccb* source, const QanZMatrix3& matrix,
                                      const QanZRect* clip, bool projective, int32_t workers = 1);
    static int16_t AffinTransformTccbNearestNeighbor(TccbHolder* result, QanZTccb* source, const QanZMatrix3& matrix,
                                                     const QanZRect* clip, bool projective, int32_t workers = 1);
    static int16_t AffinTransformTccbBilinearRGBA(TccbHolder* result, QanZTccb* source, const QanZMatrix3& matrix,
                                                  const QanZRect* clip, bool projective, int32_t workers = 1);
    static int16_t AffinTransformTccbBilinearBGR(TccbHolder* result, QanZTccb* source, const QanZMatrix3& matrix,
                                                 const QanZRect* clip, bool projective, int32_t workers = 1);
    // The source resampled through a distortion converter over its own image
    // rectangle (cut to clip); 4-byte pixels only, -1 for others.
    static int16_t DistortionTransformTccb(TccbHolder* result, QanZTccb* source, const QanZDistortionCnv& converter,
                                           const QanZRect* clip, int32_t workers = 1);
    static int16_t DistortionTransformTccbBilinearRGBA(TccbHolder* result, QanZTccb* source,
                                                       const QanZDistortionCnv& converter, const QanZRect* clip,
                                                       int32_t workers = 1);

    // --- Shapes in 32-bit TCCBs (kErrTccbPixelSize for other pixel sizes) ----------------
    // Circle outline of integer radius about the centre.
    static int16_t DrawCircleOutline(QanZTccb* tccb, const QanZPoint& centre, int32_t radius, const void* colour);
    // Anti-aliased filled ellipse inscribed in the rectangle; -1 below 2 x 2.
    static int16_t FillEllipseAA(QanZTccb* tccb, const QanZRect& rect, const void* colour);

    // Dash record of DrawCircleAA.
    struct DashRecord {
        double width = 1.0;
        double scale = 1.0;
        int32_t on = 1;
        int32_t off = 1;
        uint8_t colour2[4] = {0, 0, 0, 0};
    };
    // Modes of DrawCircleAA (bits 0-2) and its flags.
    static constexpr int32_t kCircleRing = 0;
    static constexpr int32_t kCircleDisc = 1;
    static constexpr int32_t kCircleDashed = 2;
    static constexpr int32_t kCircleDashedTwoColour = 6;
    static constexpr int32_t kCircleKeepPeriod = 8;
    static constexpr int32_t kCircleHardSwitch = 16;
    // Anti-aliased disc, ring or dashed ring; -2 for a dashed mode without dash
    // record, -1 for a radius or width not above 0.
    static int16_t DrawCircleAA(QanZTccb* tccb, const _QANZVECTOR2& centre, double radius, const void* colour,
                                int32_t mode, const DashRecord* dash, const QanZRect* visible);
    static int16_t DrawCircleAAEx(QanZTccb* tccb, const _QANZVECTOR2& centre, double radius, const void* colour,
                                  bool filled, double lineWidth);
    // Filled polygon, optionally with anti-aliased edges, mixed or composed
    // onto the pixels. -1 for fewer than 3 points or no TCCB.
    static int16_t FillPolygonAA(QanZTccb* tccb, QanZPolygon2& polygon, const void* colour, bool antiAlias,
                                 bool compose);

    // --- Comparison, overlay, channel mixing and pixel exchange ----------------------------
    // Difference statistics of a (area, or its image rectangle) and b (the area
    // moved to position when given). Out pointers may be null.
    static int16_t CompareTccb(QanZTccb* a, QanZTccb* b, int32_t* compared, int32_t* equal, double* rms,
                               int32_t maxDifference[4], QanZRect* differenceRect, const QanZRect* area,
                               const QanZPoint* position);
    // Lays overlay's rectangle (null: its image rectangle) over destination at
    // position (null: the same place): 4 over 4, 8 over 6 and 8 over 8 bytes;
    // -2 for other pairs.
    static int16_t OverlayTccb(QanZTccb* destination, QanZTccb* overlay, const QanZRect* rect, bool compose,
                               const QanZPoint* position);
    // Channel selectors of MixChannels.
    static constexpr int32_t kMixSame = -100;
    static constexpr int32_t kMixByte0 = -99;
    static constexpr int32_t kMixInverse0 = -95;
    static constexpr int32_t kMixSecond0 = -91;
    static constexpr int32_t kMixSecondInverse0 = -87;
    static constexpr int32_t kMixMaxGreenRed = -83;
    // Builds every byte of the 4-byte pixels of rect from its selector.
    // Selectors of the second TCCB need one (-1 without).
    static int16_t MixChannels(QanZTccb* tccb, const QanZRect& rect, int32_t b0, int32_t b1, int32_t b2, int32_t b3,
                               QanZTccb* second, const QanZRect* secondRect, bool alphaMultiply);
    // Packed 8-bit RGB (into 4-byte pixels) or 16-bit RGB (into 8-byte pixels)
    // rows of width x height into (0, 0, width, height).
    static int16_t ImportPackedRGB(QanZTccb* tccb, QanZBufferINT8U* buffer, int32_t width, int32_t height);
    // The TCCB's rect (null: its image rectangle) into a new top-down 32-bit DIB.
    // alphaMode 0: colour over the background colour (default white) where the
    // alpha is 0; 1: the four bytes; 2: premultiplied.
    static int16_t ExportToSurface(QanZTccb* tccb, QanZDIB* dib, const QanZRect* rect, const uint8_t* background,
                                   int32_t alphaMode);
    static int16_t ExportToSurfaceEx(QanZTccb* tccb, QanZDIB* dib, const QanZRect* rect, const uint8_t* background,
                                     bool flag);
};
