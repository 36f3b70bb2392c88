#pragma once
// Depth conversion of image containers: images of four 16-bit channels (channel 3
// alpha) are shown through 8-bit drawing surfaces. A conversion parameter holds
// per-channel range curves before and after an optional 3 × 3 colour matrix, and an
// alpha curve; a converter object carries one parameter behind the interface that a
// drawing surface calls to create its destination and convert rectangles of it.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZRect.h"

class QanZTccb;

// Maps inMin .. inMax onto outMin .. outMax, held at the ends; an exponent other
// than 1 goes through a table of the normalised power curve.
class QanZRangeCurve {
public:
    // No table, then Set(1, 0, 65535, 0, 65535, 65536).
    QanZRangeCurve();
    ~QanZRangeCurve();
    QanZRangeCurve(const QanZRangeCurve&) = delete;
    QanZRangeCurve& operator=(const QanZRangeCurve&) = delete;

    // Stores the ranges and what follows from them; an exponent other than 1 builds
    // a table of count entries. All or nothing: -10003 when the table cannot be
    // allocated and -1 for a table of fewer than 2 entries, the curve unchanged.
    int16_t Set(double exponent, double inMin, double inMax, double outMin, double outMax, int32_t count);
    double Calc(double x) const;
    // All fields, with a copy of the table: 0, or -10003 (unchanged) without memory.
    int16_t Copy(const QanZRangeCurve& source);

    bool m_bActive = false; // false: the curve only clamps to outMin .. outMax
    int32_t m_LutCount = 0;
    uint16_t* m_pLut = nullptr; // normalised power curve 0 .. 65535
    bool m_bOwnsLut = false;
    double m_Exponent = 1.0;
    double m_InMin = 0.0;
    double m_InMax = 0.0;
    double m_OutMin = 0.0;
    double m_OutMax = 0.0;
    double m_InSpan = 0.0;
    double m_OutSpan = 0.0;
    double m_LutIndexScale = 0.0; // (lutCount - 1) / inSpan
    double m_LutValueScale = 0.0; // outSpan / 65535
    double m_Slope = 0.0;         // outSpan / inSpan

private:
    void FreeLut();
};

class QanZTccbConvertParam {
public:
    QanZTccbConvertParam() { Init(); }
    ~QanZTccbConvertParam() { Release(); }
    QanZTccbConvertParam(const QanZTccbConvertParam&) = delete;
    QanZTccbConvertParam& operator=(const QanZTccbConvertParam&) = delete;

    // Nothing enabled, curves shared, no curves, the unit matrix.
    void Init();
    // Flags and matrix, and a deep copy of every curve present: 0, or -10003 with
    // this parameter left as it was when memory runs out.
    int16_t Copy(const QanZTccbConvertParam& source);
    // A new parameter made by Copy, null on failure.
    QanZTccbConvertParam* Clone() const;
    // Deletes every curve present.
    void Release();
    // Shared input curve of the colour channels with a table of 65536 entries.
    int16_t SetColorRange(double exponent, double inMin, double inMax, double outMin, double outMax);
    // Linear alpha curve.
    int16_t SetAlphaRange(double inMin, double inMax, double outMin, double outMax);

    // Input curves, matrix (row vector times matrix), output curves; alpha through
    // its curve.
    void Convert(const double in[4], double out[4]) const;
    // Each value clamped to 0 .. 255 and truncated.
    static void ToBytes(const double in[4], uint8_t out[4]);
    void ConvertPixel64(const uint16_t in[4], uint8_t out[4]) const;
    // n pixels of four 16-bit channels to 32-bit words: channel 0 in bits 0 .. 7,
    // 1 in 8 .. 15, 2 in 16 .. 23, 3 in 24 .. 31. Returns 0.
    int16_t ConvertLine(uint32_t* out, const uint16_t* in, int32_t n) const;

    bool m_bInEnabled;
    bool m_bInShared;
    QanZRangeCurve* m_pInCurve[3];
    bool m_bOutEnabled;
    bool m_bOutShared;
    QanZRangeCurve* m_pOutCurve[3];
    bool m_bAlphaEnabled;
    QanZRangeCurve* m_pAlphaCurve;
    bool m_bMatrixEnabled;
    double m_Matrix[3][3];
};

// Converter interface of the drawing surfaces. The base copies pixels unchanged.
class QanZTccbConvertBase {
public:
    QanZTccbConvertBase() = default;
    virtual ~QanZTccbConvertBase() = default;
    QanZTccbConvertBase(const QanZTccbConvertBase&) = delete;
    QanZTccbConvertBase& operator=(const QanZTccbConvertBase&) = delete;

    // An empty container like the source ("<name>-Cct"), null on failure.
    virtual QanZTccb* CreateDest(QanZTccb* source);
    // Copies the rectangle of the source to the same place of the destination
    // (same pixel size): 0 and the rectangle in out, or the failure code and an
    // all-zero out.
    virtual int16_t Convert(QanZTccb* destination, QanZTccb* source, const QanZRect& rect, QanZRect* out);
    virtual QanZTccbConvertBase* Clone();
    virtual int16_t Reserved1() { return -1; }
    virtual int16_t Reserved2() { return -1; }
};

// Converter of 64-bit images to 32-bit surfaces through its parameter.
class QanZTccbConvert64to32 : public QanZTccbConvertBase {
public:
    QanZTccbConvert64to32() = default;
    ~QanZTccbConvert64to32() override;

    // A 32-bit container in the source's section whose background is the source's
    // background converted (0, 0, 0, 255 without a parameter); null when the
    // background cannot be read.
    QanZTccb* CreateDest(QanZTccb* source) override;
    // -1 without a parameter; otherwise QanZTccb::Convert64to32.
    int16_t Convert(QanZTccb* destination, QanZTccb* source, const QanZRect& rect, QanZRect* out) override;
    // A converter with a copy of the parameter; null on failure.
    QanZTccbConvertBase* Clone() override;
    int16_t Reserved1() override { return -1; }
    int16_t Reserved2() override { return -1; }
    // Keeps a copy of the parameter (null drops it): 0, or -10003 with the old one
    // kept when the copy cannot be made.
    virtual int16_t SetParam(const QanZTccbConvertParam* param);

    QanZTccbConvertParam* m_pParam = nullptr; // owned
};
