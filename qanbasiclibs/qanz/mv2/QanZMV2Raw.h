#pragma once
// The MV2 pattern model's base classes: the judge (the 7 x 7 neighbourhood of a
// mosaic site as a bit mask of flatness tests, the judge pattern) and the
// formula set (the two missing colours of a site from its neighbours, chosen by
// a develop code of two formula indexes). Subclasses may add patterns and
// formulas; the develop table and the statistics hold one of each.
//
// A window is seven pointers to sample rows y-3 .. y+3, each addressing column
// -3, so that column x of every row is at index x + 3. Samples are 12-bit.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZTypes.h"
#include "qanbasiclibs/qany/storage/QanZStorageTools.h"

class QanZStorage;

class QanZMV2TypeDefine : public QanZStorageTools, public QanZObjContents {
public:
    // A develop code: element 0 the first formula (DC_H), 1 the second (DC_V).
    struct _TWIN_INT16U {
        uint16_t v[2];
    };
    using _QANZMV2_RAWPIXEL = uint16_t;
    using Window = const _QANZMV2_RAWPIXEL* const*;

    static uint32_t ToCode(_TWIN_INT16U pair) { return pair.v[0] | (uint32_t{pair.v[1]} << 16); }
    static _TWIN_INT16U FromCode(uint32_t code)
    {
        return {{static_cast<uint16_t>(code & 0xFFFF), static_cast<uint16_t>(code >> 16)}};
    }
};

class QanZMV2BasicFunctions : public QanZMV2TypeDefine {
public:
    // Colour addresses: 0 R, 1 G in an R row, 2 G in a B row, 3 B; 4-7 and 8-11
    // two further 2 x 2 families; 256-273 the sites of the 6 x 6 layout; -1 none.
    static const int32_t kLayout6x6[6][6];

    // The colour address of the site at (x, y) of a layout whose site (0, 0) has
    // code k; negative positions continue the layout.
    static int32_t SiteAt(int32_t k, int64_t x, int64_t y);
    // The n-th site of a row whose first site has code k (SiteAt(k, n, 0)).
    static int32_t PhaseAt(int32_t k, int64_t n) { return SiteAt(k, n, 0); }
    // 0 for R and B sites (0, 3), 1 for every other code.
    static int32_t SiteClass(int32_t site) { return site == 0 || site == 3 ? 0 : 1; }
    static bool IsGreen(int32_t site) { return site == 1 || site == 2; }
    // The channel of a colour address: R for 0, B for 3, G for every other code.
    static uint16_t Channel(const _QANZPIXEL64& p, int32_t site) { return site == 0 ? p.R : site == 3 ? p.B : p.G; }
    static void SetChannel(_QANZPIXEL64& p, int32_t site, uint16_t v)
    {
        (site == 0 ? p.R : site == 3 ? p.B : p.G) = v;
    }
    // "R", "GinR", "GinB", "B", "G00" .. "G25"; "UNKNOWN" for other codes.
    static const char* GetColorAddressName(int32_t site);
    // printf-style text into a storage (null: nothing); the write's code.
    static int16_t WriteFormat(QanZStorage* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
};

class QanZMV2RawJudge : public QanZMV2BasicFunctions {
public:
    static constexpr int32_t kDefaultThreshold = 81;

    QanZMV2RawJudge() = default;
    QanZMV2RawJudge(const QanZMV2RawJudge&) = delete;
    QanZMV2RawJudge& operator=(const QanZMV2RawJudge&) = delete;
    ~QanZMV2RawJudge() override = default;

    // 0; -1 for a negative value (not stored).
    virtual int16_t SetThreshold(int32_t threshold);
    virtual int32_t GetJudgePatternNum(int32_t site) { return GetJudgePatternNumImpl(site); }
    // 256 for R and B sites, 1024 for every other code.
    virtual int32_t GetJudgePatternNumImpl(int32_t site);
    // The n-th judge pattern whose statistics may stand in for pattern; -1 none.
    virtual int32_t GetSubstituteJudgePattern(uint32_t pattern, int32_t n);
    virtual void JudgePixel(uint32_t* out, Window window, int32_t site, int32_t x);
    virtual void JudgeLine(uint32_t* out, Window window, int32_t first, int32_t count, int32_t step);
    virtual int32_t GetThreshold() { return m_Threshold; }

    int32_t m_Threshold = kDefaultThreshold;

private:
    uint32_t Judge(Window window, bool green, int32_t x) const;
};

class QanZMV2RawDevelop : public QanZMV2BasicFunctions {
public:
    QanZMV2RawDevelop() = default;
    QanZMV2RawDevelop(const QanZMV2RawDevelop&) = delete;
    QanZMV2RawDevelop& operator=(const QanZMV2RawDevelop&) = delete;
    ~QanZMV2RawDevelop() override = default;

    // The colour address of the value the first (which 0) or second formula
    // produces at a site.
    virtual int32_t GetDevelopColor(int32_t site, int32_t which);
    virtual _TWIN_INT16U* GetDefaultDevelopPattern(_TWIN_INT16U* out, int32_t site)
    {
        return GetDefaultDevelopPatternImpl(out, site);
    }
    // {0, 0}: plain neighbour means.
    virtual _TWIN_INT16U* GetDefaultDevelopPatternImpl(_TWIN_INT16U* out, int32_t site);
    virtual _TWIN_INT16U* GetDevelopPatternNum(_TWIN_INT16U* out, int32_t site)
    {
        return GetDevelopPatternNumImpl(out, site);
    }
    // {3, 3} at G sites, {15, 15} elsewhere.
    virtual _TWIN_INT16U* GetDevelopPatternNumImpl(_TWIN_INT16U* out, int32_t site);
    // The centre sample and the two developed values into B, G, R of out (the
    // fourth channel stays). A formula index beyond the set takes formula 0.
    virtual void DevelopPixel(_QANZPIXEL64* out, Window window, int32_t site, uint32_t code, int32_t x);
    virtual void DevelopLine(_QANZPIXEL64* out, Window window, int32_t first, const _TWIN_INT16U* codes,
                             int32_t count, int32_t step);
    // kind: 0 R/B sites, 1 G sites.
    virtual const char* GetDevelopPatternName(int32_t kind, int32_t which, int32_t pattern);
    virtual int32_t GetDevelopPatternWeight(int32_t kind, int32_t which, int32_t pattern)
    {
        return GetDevelopPatternWeightImpl(kind, which, pattern);
    }
    virtual int32_t GetDevelopPatternWeightImpl(int32_t kind, int32_t which, int32_t pattern);

    // The formulas: first (DC_H) and second (DC_V) at R/B and at G sites.
    static int32_t FirstRB(Window w, int32_t x, uint32_t index);
    static int32_t SecondRB(Window w, int32_t x, int32_t first, uint32_t index);
    static int32_t FirstG(Window w, int32_t x, uint32_t index);
    static int32_t SecondG(Window w, int32_t x, int32_t first, uint32_t index);
};

// The formula set and judge that a develop table or a statistics store works
// with: its own defaults unless the caller gives subclasses (null: back to the
// default).
class QanZMV2Objects {
public:
    QanZMV2Objects() = default;
    QanZMV2Objects(const QanZMV2Objects&) = delete;
    QanZMV2Objects& operator=(const QanZMV2Objects&) = delete;

    int16_t SetDevelop(QanZMV2RawDevelop* develop);
    int16_t SetJudge(QanZMV2RawJudge* judge);
    // The judge's SetThreshold.
    int16_t SetJudgeThreshold(int32_t threshold);

    QanZMV2RawDevelop m_DefaultDevelop;
    QanZMV2RawJudge m_DefaultJudge;
    QanZMV2RawDevelop* m_pDevelop = &m_DefaultDevelop;
    QanZMV2RawJudge* m_pJudge = &m_DefaultJudge;
};
