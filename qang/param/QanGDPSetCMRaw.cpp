// The colour-matrix group's share of the raw-read parameter record.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"
#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qang/param/QanGDPSet.h"
#include "qang/param/QanGDPSetCM.h"
#include "qang/param/QanGShotInfo.h"

namespace {

constexpr int32_t kCameraMethod = 1;
constexpr int32_t kCameraSRGB = 70;
// Room of the record's 3-D table list, its terminating 0 included.
constexpr int32_t kID3DListSize = 16;

// The 3-D code of a look named after "_3D_" in a method's word; 0 for a method
// without one.
int32_t Look3DCode(int32_t method)
{
    const char* word = QanGDPFindKeywordName(QanGDPStringTable::kCMMethod, method);
    const char* at = word ? std::strstr(word, "_3D_") : nullptr;
    if (!at)
        return 0;
    at += 4;
    const size_t length = std::strcspn(at, "_");
    static const struct {
        const char* look;
        int32_t code;
    } kLooks[] = {{"FC2", 210}, {"SK2", 220}, {"SK3", 221}, {"FMV", 230},
                  {"FMP", 231}, {"FMA", 232}, {"FMK", 233}, {"FMV2", 234}};
    for (const auto& entry : kLooks) {
        if (std::strlen(entry.look) == length && std::strncmp(entry.look, at, length) == 0)
            return entry.code;
    }
    return 0;
}

// The white balance the record develops with, as gains: none (1, 1), the
// record's ratios, or those times the camera's as-shot gains for the camera and
// automatic methods. -1 for the methods that need the shot's preset tables.
int16_t EffectiveWBGains(_QANZVECTOR2* out, const QanBRawReadParam& record, const QanGShotInfo* shot)
{
    double r = 1.0;
    double b = 1.0;
    record.GetWB(&r, &b, nullptr, nullptr);
    switch (record.m_WBMethod) {
    case 0:
        *out = {1.0, 1.0};
        return 0;
    case 2:
        *out = {r, b};
        return 0;
    case 1:
    case 3:
        if (shot && shot->bCameraWB) {
            r *= shot->CameraWB[0];
            b *= shot->CameraWB[1];
        }
        *out = {r, b};
        return 0;
    default:
        return -1;
    }
}

} // namespace

int16_t QanGDPSetCM::MakeUpRawReadParam(QanBRawReadParam* record, const QanGDPSetMarine* marine,
                                        const QanGShotInfo* shot, QanZCacheManKey* key) const
{
    if (!record)
        return -1;
    int32_t method = m_Method;
    if (method == kCameraMethod && shot && shot->bColorSpace && shot->ColorSpace >= 0 && shot->ColorSpace <= 2)
        method = kCameraSRGB + shot->ColorSpace;
    int32_t inputCS = m_InputCS != -1 ? m_InputCS : m_RecognisedInputCS;
    if (inputCS != 0 && inputCS != 1 && inputCS != 2 && inputCS != 100)
        inputCS = -1;
    if (static_cast<uint32_t>(method) >= static_cast<uint32_t>(kMethodCount))
        return -1;

    double wd = 0.0;
    double gf = 0.0;
    double uw = 0.0;
    if (marine && static_cast<uint32_t>(marine->m_Method) <= 2u) {
        wd = marine->GetWD();
        gf = marine->GetGF();
        uw = marine->GetFactUWCorrect();
    }
    const int32_t correction = QanZMath::SaturateToInt32(std::floor(256.0 * uw + 0.5));
    const int32_t limit = std::max(0, 256 - correction);
    record->SetColorLimitG(&limit, &limit);

    static const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double pre[9];
    std::memcpy(pre, kIdentity, sizeof pre);
    QanZObjContainer<QanZWBCalc> holder;
    double sensor2sRGB[9];
    if (GetWBCalc(&holder, sensor2sRGB) == 0)
        record->SetSensor2sRGB(sensor2sRGB);

    _QANZVECTOR2 wb;
    const bool hasWB = EffectiveWBGains(&wb, *record, shot) == 0;
    QanZWBCalc* calc = holder.Get();
    if (hasWB && calc && wd > QanZMath::DefaultTolerance) {
        // The light at depth: the deepest depth, in steps of 10 m, whose shifted
        // colour the calculator can turn back into gains.
        _QANZVECTOR2 xy;
        if (calc->Gain2xy(wb.x, wb.y, &xy) == 0) {
            for (double depth = wd;;) {
                _QANZVECTOR2 shifted;
                double gr = 0.0;
                double gb = 0.0;
                if (QanZColorCIE::UnderwaterShift(&shifted, xy, depth, gf) == 0 &&
                    calc->xy2Gain(shifted, true, &gr, &gb) == 0) {
                    record->SetWB(2, &gr, &gb, nullptr, nullptr);
                    wb = {gr, gb};
                    break;
                }
                if (depth <= 0.0)
                    break;
                depth = std::max(0.0, depth - 10.0);
            }
        }
    }

    int32_t tables[kID3DListSize + 1] = {};
    int32_t toneSpace = 0;
    QanBRawReadParamTypes::MapDataList maps;
    double matrix[9];
    const QanGDPCM& value = At(method);
    if (GetEffectiveMatrix(matrix, value, hasWB ? &wb : nullptr, tables, kID3DListSize + 1, &toneSpace, &maps) != 0)
        return -1;
    if (maps.GetCount() > 0) {
        double twin[9];
        const int32_t twinMethod = GetTwinMethod(method, 0);
        if (static_cast<uint32_t>(twinMethod) < static_cast<uint32_t>(kMethodCount) &&
            GetEffectiveMatrix(twin, At(twinMethod), hasWB ? &wb : nullptr, nullptr, 0, nullptr) == 0)
            record->SetSensor2sRGB(twin);
    }
    QanGDPCM::Multiply(matrix, pre, matrix);
    const double gamma = value.m_Gamma;
    const int32_t cs = (value.m_CS >= -1 && value.m_CS <= 2) ? value.m_CS : -1;

    int32_t copied = 0;
    while (copied < kID3DListSize && tables[copied] != 0) {
        record->m_ID3Ds[copied] = tables[copied];
        ++copied;
    }
    if (copied < kID3DListSize)
        record->m_ID3Ds[copied] = 0;
    else
        record->m_ID3Ds[0] = 0;
    if (key) {
        for (int32_t i = 0; i < kID3DListSize && tables[i] != 0; ++i)
            key->AddInt(tables[i]);
    }
    record->m_ToneSpace = toneSpace;
    if (key)
        key->AddInt(toneSpace);

    if (method == 0 || method == kCameraMethod) {
        record->SetColorSpace(0, nullptr, nullptr, nullptr, &inputCS, nullptr);
    } else {
        const int32_t cameraIndex = method - kCameraSRGB;
        if (cameraIndex >= 0 && cameraIndex <= 2 && shot && shot->bCameraMatrix[cameraIndex])
            QanGDPCM::Multiply(matrix, pre, shot->CameraMatrix[cameraIndex]);
        record->m_ID3D = value.m_ID3D;
        const bool useCamera = value.m_bUseCameraMatrix;
        record->SetColorSpace(2, matrix, &gamma, &cs, &inputCS, &useCamera);
        if (key) {
            if (const int32_t code = Look3DCode(method))
                key->AddInt(code);
            key->AddInt(2);
            for (double element : matrix)
                key->AddDouble(element);
            key->AddDouble(gamma);
            key->AddInt(cs);
            key->AddInt(inputCS);
            key->AddBool(useCamera);
        }
    }
    const QanBRawReadParamTypes::MapDataList none;
    record->SetMapData(maps.GetCount() > 0 ? &maps : &none);
    record->SetCMapSatLimit(m_CMapSatLimit);
    record->SetCMapFixuvLen(m_CMapFixuvLen);
    return 0;
}
