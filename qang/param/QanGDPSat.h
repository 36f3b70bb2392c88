#pragma once
// Value objects of the colour groups: saturation matrix, colour filter matrix,
// fine colour control, colour conversion tool and luminance equaliser with its
// monochrome description. Matrices are 3 x 3 reals held row by row. Point lists
// are buffers of 3-vectors (chroma x, chroma y, lightness); two lists are equal
// when their valid counts are and every pair of points is equal within
// |a - b| <= 1e-10 |a|.
#include <cstdint>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qang/param/QanGDPBase.h"

namespace QanGDPPoints {
// Whether two point lists are equal as above.
bool IsEqual(const QanZBufferQANZVECTOR3& a, const QanZBufferQANZVECTOR3& b);
// Makes list a copy of the valid points of source; -1 when no memory.
int16_t Copy(QanZBufferQANZVECTOR3* list, const QanZBufferQANZVECTOR3& source);
// The eight default points (40 cos t, 40 sin t, 50): with ver5 at 7, -26.5,
// -67, -116, -180, -250, -291.5 and 32 degrees, else at 0, -45, ..., -315.
int16_t MakeDefault(QanZBufferQANZVECTOR3* list, bool ver5);
} // namespace QanGDPPoints

// Whether the 3 x 3 matrix has an inverse (determinant not 0).
bool QanGDPIsInvertible(const double m[3][3]);

class QanGDPSat : public QanGDPBase {
public:
    QanGDPSat();
    QanGDPSat(const QanGDPSat& other) = default;
    int16_t operator=(const QanGDPSat& other);

    // A missing matrix is the identity. -1 with no change for a matrix without
    // inverse or a ManualSet below 0 other than -1. No matrix together with -1
    // stores ManualSet 1.
    int16_t SetValue(const double (*matrix)[3], double manualSet, const double (*mixerMatrix)[3]);
    // Identity matrices, ManualSet 1.
    void Reset();
    bool IsEqual(const QanGDPSat& other) const;

    double Matrix[3][3];
    // -1: none.
    double ManualSet = -1.0;
    double MixerMatrix[3][3];
};

class QanGDPOF : public QanGDPBase {
public:
    QanGDPOF();
    QanGDPOF(const QanGDPOF& other) = default;
    int16_t operator=(const QanGDPOF& other);

    // The matrix, or the identity for none; 0.
    int16_t SetValue(const double (*matrix)[3]);
    void Reset() { SetValue(nullptr); }
    bool IsEqual(const QanGDPOF& other) const;

    double Matrix[3][3];
};

class QanGDPFineColorControl : public QanGDPBase {
public:
    QanGDPFineColorControl() = default;
    QanGDPFineColorControl(const QanGDPFineColorControl& other) = default;
    int16_t operator=(const QanGDPFineColorControl& other);

    // Both lists given: both copied, 0. Either missing: both become the default
    // points of the engine's develop-parameter version, -1. A given flag is
    // stored.
    int16_t SetValue(const QanZBufferQANZVECTOR3* src, const QanZBufferQANZVECTOR3* dst, const bool* ver5Mode);
    // Both lists the default points; the flag stays.
    void Reset();
    bool IsEqual(const QanGDPFineColorControl& other) const;

    QanZBufferQANZVECTOR3 FCC_SRC;
    QanZBufferQANZVECTOR3 FCC_DST;
    bool FCC_Ver5Mode = false;
};

class QanGDPColorConversionTool : public QanGDPBase {
public:
    enum _CCT_MODE : int32_t {
        CCT_MODE_EXPANSION = 0,
        CCT_MODE_GRADATION = 1,
    };
    using BlockList = std::vector<QanZBufferQANZVECTOR3>;
    using ModeList = std::vector<int32_t>;

    QanGDPColorConversionTool() = default;
    QanGDPColorConversionTool(const QanGDPColorConversionTool& other) = default;
    // Fixed flag, title and the three lists through SetLists.
    int16_t operator=(const QanGDPColorConversionTool& other);

    // Copies the three lists and orders them by hue (SortByHue); 0. -1, with
    // the three own lists emptied, when one is missing.
    int16_t SetLists(const BlockList* srcBlocks, const BlockList* dstBlocks, const ModeList* modes);
    // When the two block lists and the mode list hold the same number of
    // entries, reorders all three in step so that the source blocks are in
    // ascending hue angle (atan2 of the first colour's chroma y and x); 0.
    // Otherwise -1 and nothing moves.
    static int16_t SortByHue(BlockList* srcBlocks, BlockList* dstBlocks, ModeList* modes);
    // The three lists emptied.
    void Reset();
    bool IsEqual(const QanGDPColorConversionTool& other) const;

    BlockList SrcBlocks;
    BlockList DstBlocks;
    ModeList Modes;
};

// The monochrome description that the interface edits.
class QanGDPMonochromeInfo4UI {
public:
    class LuminanceEqualizerElement {
    public:
        LuminanceEqualizerElement() = default;
        LuminanceEqualizerElement(const LuminanceEqualizerElement&) = default;
        LuminanceEqualizerElement& operator=(const LuminanceEqualizerElement&) = default;
        virtual ~LuminanceEqualizerElement() = default;

        _QANZVECTOR3 LE_SRCVECT{0.0, 0.0, 0.0};
        // -99999: not set.
        double LE_DSTVALUE = -99999.0;
        double LE_DSTOFFSET = 0.0;
    };

    QanGDPMonochromeInfo4UI();
    QanGDPMonochromeInfo4UI(const QanGDPMonochromeInfo4UI& other) = default;
    QanGDPMonochromeInfo4UI& operator=(const QanGDPMonochromeInfo4UI& other) = default;
    virtual ~QanGDPMonochromeInfo4UI() = default;

    // Flags exactly, reals within the tolerance, the elements one by one.
    bool IsEqualMonochrome(const QanGDPMonochromeInfo4UI& other) const;

    bool BWOUT = true;
    bool FILTER_INUSE = false;
    double FILTER_HUE_CENTER = 0.0;
    double FILTER_HUE_ADJUST = 0.0;
    double FILTER_DEPTH = 100.0;
    double FILTER_DEPTHDEF = 100.0;
    double MonoMatrix[3][3];
    bool LE_INUSE = false;
    std::vector<LuminanceEqualizerElement> Elements;
    bool bElementsValid = false;
};

class QanGDPLuminanceEqualizer : public QanGDPBase, public QanGDPMonochromeInfo4UI {
public:
    QanGDPLuminanceEqualizer() = default;
    QanGDPLuminanceEqualizer(const QanGDPLuminanceEqualizer& other) = default;
    // Fixed flag, title, the lists through SetValue, the monochrome description.
    int16_t operator=(const QanGDPLuminanceEqualizer& other);

    // Both given: copied, 0. Either missing: both become the eight default
    // points of version 5 whatever the engine's version, -1.
    int16_t SetValue(const QanZBufferQANZVECTOR3* src, const QanZBufferQANZVECTOR3* dst);
    void Reset() { SetValue(nullptr, nullptr); }
    bool IsEqual(const QanGDPLuminanceEqualizer& other) const;

    QanZBufferQANZVECTOR3 LE_SRC;
    QanZBufferQANZVECTOR3 LE_DST;
};
