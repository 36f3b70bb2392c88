#pragma once
// The colour-matrix group: 127 methods, one QanGDPCM each, and the settings of
// the group as a whole: the input colour space, the titles under which input
// colour spaces are offered, an embedded profile's name, two colour-map limits
// and one further value read from the section "WBCALC".
#include <cstdint>

#include "qanbtiffmono16bitread/QanBRawReadParam.h"
#include "qang/param/QanGDPCM.h"

class QanGDPSetMarine;
struct QanGShotInfo;

using QanGDPSetCMBase = QanGDPSetTemplate<QanGDPCM, QanGDPTypeDefine::_CM_METHOD, 127, 0>;

class QanGDPSetCM : public QanGDPSetCMBase {
public:
    struct TitleEntry {
        QanZString Title;
        int32_t ColorSpace = -1;
    };

    QanGDPSetCM() = default;
    QanGDPSetCM(const QanGDPSetCM& other) = default;
    QanGDPSetCM& operator=(const QanGDPSetCM& other) = default;

    // Same current method and values (or one shared array), the same input
    // colour space and both colour-map limits within the tolerance.
    virtual bool IsEqualWithSettings(const QanGDPSetCM& other) const;
    virtual bool IsNotEqualWithSettings(const QanGDPSetCM& other) const { return !IsEqualWithSettings(other); }
    // This group a copy of the other (values shared); 0.
    virtual int16_t Assign(const QanGDPSetCM& other);
    // Every method compared, and the input colour space; not the map limits.
    bool IsEqualIgnoringAuto(const QanGDPSetCM& other) const;

    // Section of a method: "CM_NOTHING", "CM_PANA_<space>_<style>" or "CM_"
    // and the method's word; empty for a method outside 0..126.
    static QanZString GetSectionName(int32_t method);
    // The method at position i (0..126) of the file's section order.
    static int32_t GetSectionOrder(int32_t i);
    // The same look in output colour space c (0 sRGB, 1 Adobe RGB): see the .cpp.
    static int32_t GetTwinMethod(int32_t method, int32_t c);
    // The 3-D colour table that a 3-D method of the base families carries, 0 for
    // any other method.
    static int32_t GetVariantID3D(int32_t method);

    // The current method moved to its twin in colour space c; -25001 when the
    // twin lies outside 0..126.
    int16_t SetColorSpace(int32_t c);
    // Output colour space of the current method's value; -1 when unfixed.
    int32_t GetColorSpace() const;

    void GetRawTitle(QanZString* out) const;
    void GetRecognisedCSTitle(QanZString* out) const;
    void GetEmbeddedProfileTitle(QanZString* out) const;
    void GetAutoTitle(QanZString* out) const;

    // The group's sections; the status of "METHOD" (0, -25001, -25002).
    int16_t Read(QanZIniFileIO* file);
    // 0 or the first failing code.
    int16_t Write(QanZIniFileIO* file) const;

    // Takes the other's method (both flags), or this look in the other's colour
    // space (take colour space), or the other's look in this colour space (take
    // look); with take colour space also the input colour space. -1 with no
    // change when the other's method is out of range or unfixed here.
    int16_t ImportMethod(const QanGDPSetCM& other, bool takeColorSpace, bool takeLook);
    // ImportMethod, then the values of every method fixed in both.
    int16_t Import(const QanGDPSetCM& other, bool takeColorSpace, bool takeLook);
    // Copy, then the titles and the colour-map limits.
    int16_t CopyWithTitles(const QanGDPSetCM* other);

    // The effective matrix of value v at wb: the value's own matrix applied
    // after its parent chain's (a parent must be fixed). Collects the non-zero
    // 3-D tables of the chain (v's first, ended by 0, at most 15) and gives v's
    // tone space. With maps, appends one map set per value of the chain that has
    // maps (v's first). -1 for a parent that is out of range, unfixed, or seen
    // twice, or a map that cannot be built.
    int16_t GetEffectiveMatrix(double* out, const QanGDPCM& value, const _QANZVECTOR2* wb, int32_t* id3ds,
                               int32_t id3dCapacity, int32_t* toneSpace,
                               QanBRawReadParamTypes::MapDataList* maps = nullptr) const;
    // The maps of one value as a map set appended to maps; nothing for a value
    // without maps. -1, nothing appended, when a map cannot be built.
    static int16_t AppendMapData(const QanGDPCM& value, QanBRawReadParamTypes::MapDataList* maps);
    // Writes the group's share of the raw-read record: the effective matrix of
    // the current method at the record's white balance, gamma, colour spaces,
    // 3-D tables, tone space, colour maps, the camera-to-sRGB matrix and, with
    // the underwater group, the depth's white-balance shift and colour limit;
    // feeds the settings into key. -1 for a method out of range or a matrix
    // that cannot be built.
    int16_t MakeUpRawReadParam(QanBRawReadParam* record, const QanGDPSetMarine* marine, const QanGShotInfo* shot,
                               QanZCacheManKey* key) const;
    int16_t GetMethodMatrix(double out[9], int32_t method, const _QANZVECTOR2* wb) const;
    // The white-balance base value: PRESET_sRGB when fixed, else DNG_sRGB when
    // fixed, else null.
    const QanGDPCM* GetWBBase() const;
    // The base value's calculator into holder and its effective matrix into
    // sensor2sRGB; -1 without a base value.
    int16_t GetWBCalc(QanZObjContainer<QanZWBCalc>* holder, double sensor2sRGB[9]) const;

    int16_t Kelvin2Gain(double* gainR, double* gainB, double kelvin, double delta) const;
    int16_t Gain2Kelvin(double* kelvin, double gainR, double gainB, double* delta) const;
    int16_t Gain2xy(_QANZVECTOR2* xy, double gainR, double gainB) const;
    int16_t Gain2uv(_QANZVECTOR2* uv, double gainR, double gainB) const;
    int16_t uv2Gain(double* gainR, double* gainB, const _QANZVECTOR2& uv) const;
    int16_t GetDeltaRange(double* low, double* high, double kelvin, double tolerance) const;

    int32_t m_TitleCount = 0;
    TitleEntry m_Titles[3];
    int32_t m_InputCS = -1;
    int32_t m_RecognisedInputCS = -1;
    QanZString m_AutoTitle;
    QanZString m_EmbeddedProfileName;
    int32_t m_TitlesPending = 1;
    QanGDPCM m_WBCalcValue;
    double m_CMapSatLimit = -1.0;
    double m_CMapFixuvLen = -1.0;
};
