// DNG white balance, the dual-illuminant colour model and the opcode lens curves.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "qane/engine/QanE.h"
#include "qane/input/QanEISInputBayerDNG.h"
#include "qane/input/QanERawInfo.h"
#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifDNG.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifKestu.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "qanbasiclibs/qanz/math/QanZMatrix.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifIFD.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifTag.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifTypeDefine.h"

namespace {

constexpr int32_t kCurvePoints = 31;

QanZMatrix3 Identity()
{
    QanZMatrix3 m;
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 1.0;
    return m;
}

// Element (row, column) of the engine's column-ordered matrix.
double At(const QanZMatrix3& m, int r, int c)
{
    return m.E(3 * c + r);
}

QanZMatrix3 FromTag(const double values[9])
{
    QanZMatrix3 m;
    for (int k = 0; k < 9; ++k)
        m.E(k) = values[k];
    return m;
}

void SetDefaultCalibrations(QanERawInfo* record)
{
    const double identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    record->m_Calibration[0].Matrix.Set(identity);
    record->m_Calibration[1].Matrix.Set(identity);
    QanERawInfoWB& w0 = record->m_Calibration[0].WhitePoint;
    w0.WBR = 1.0, w0.WBB = 1.0, w0.Kelvin = 5200, w0.DeltaBlackBody = 0.003, w0.Valid = true;
    QanERawInfoWB& w1 = record->m_Calibration[1].WhitePoint;
    w1.WBR = 0.5, w1.WBB = 2.0, w1.Kelvin = 3000, w1.DeltaBlackBody = 0.0, w1.Valid = true;
}

bool InUnit(double v)
{
    return v >= 0.0 && v <= 1.0;
}

void SetCentre(QanERawInfo* record, double cx, double cy)
{
    double x = 0.5;
    double y = 0.5;
    if (InUnit(cx) && InUnit(cy)) {
        x = cx;
        y = cy;
    }
    record->m_OpticalCenter.SetOpticalCenter(&x, &y, 0);
}

} // namespace

void QanEISInputBayerDNG::ReadAsShotWhiteBalance(QanERawInfo* record, QanZTiffExif* exif, QanZTiffExifIFD* main,
                                                 QanZTiffExifIFD* raw)
{
    QanZBuffer<double> neutral;
    const bool read = (main && main->GetAsShotNeutral(neutral) == 0) || (raw && raw->GetAsShotNeutral(neutral) == 0);
    if (read) {
        if (m_BayerPattern <= 3 && neutral.GetValidCount() == 3) {
            const double* n = neutral.GetData();
            // Gains only from finite positive neutral values.
            if (std::isfinite(n[0]) && std::isfinite(n[1]) && std::isfinite(n[2]) && n[0] > 0 && n[1] > 0 &&
                n[2] > 0) {
                const double wbr = n[1] / n[0];
                const double wbb = n[1] / n[2];
                record->m_AsShotWB.SetPair(&wbr, &wbb);
                record->m_CameraWB.SetPair(&wbr, &wbb);
            }
        }
        return;
    }
    QanZString make;
    if (m_bMonochrome && exif->GetMake(make, 0) == 0 && make == "Leica Camera AG") {
        // The Leica maker note's white-balance mode says whether it holds gains;
        // neutral gains without them.
        double red = 1.0;
        double blue = 1.0;
        auto* dng = dynamic_cast<QanZTiffExifDNG*>(exif);
        if (dng && dng->ReadLeicaULongTable() != 0)
            dng->GetLeicaWBGains(&red, &blue);
        if (!std::isfinite(red) || red <= 0 || !std::isfinite(blue) || blue <= 0)
            red = blue = 1.0;
        record->m_AsShotWB.SetPair(&red, &blue);
        record->m_CameraWB.SetPair(&red, &blue);
    }
}

int16_t QanEISInputBayerDNG::ApplyMakerNoteData(QanERawInfo* record, QanZTiffExif* exif,
                                                QanZTiffExifTorvex* makerNote)
{
    if (!record || !exif)
        return -1;
    const int32_t type = m_MakerCameraType;
    if (!GetRawMode()) {
        if (makerNote && type > 0 && type != 21) {
            const double gain = makerNote->GetDevelopGain();
            if (std::isfinite(gain) && gain > 0)
                record->m_ExposureGain.SetValue(&gain);
        }
        std::unique_ptr<QanZTiffExifKestu> compact(QanZTiffExifKestu::CreateFromMakerNote(exif));
        if (compact)
            ReadCompactCameraPresetWB(record, compact.get());
        return 0;
    }
    if (makerNote && (type == 13 || type == 14 || type == 15 || type == 16 || type == 19))
        record->m_DistortionFlagA = true;
    return 0;
}

void QanEISInputBayerDNG::ReadSamsungColorSpace(QanERawInfo* record, QanZTiffExif* exif)
{
    QanZString model;
    if (!record || !exif || exif->GetModel(model, 0) != 0 || model.Find("WB5000/HZ25W") < 0)
        return;
    QanZObjContainer<QanZTiffExif>* holder = exif->GetMakerNoteObject();
    auto* makerNote = holder ? dynamic_cast<QanZTiffExifWithMakerNote*>(holder->Get()) : nullptr;
    QanZTiffExifTag tag;
    QanZBuffer<uint32_t> values;
    if (!makerNote || makerNote->GetMakerNoteTag(&tag, 80) != 0 || tag.GetValuesAsLONG(values) != 0 ||
        values.GetValidCount() < 1)
        return;
    record->m_ColorSpace.Set(values.GetData()[0] == 0xFFFF ? 1 : 0, nullptr);
}

int16_t QanEISInputBayerDNG::ReadCompactCameraPresetWB(QanERawInfo* record, QanZTiffExifKestu* makerNote)
{
    int32_t modelType = 0;
    if (!record || !makerNote || makerNote->GetModelType(&modelType, nullptr) != 0 || modelType != 2)
        return -1;
    using Reader = int16_t (QanZTiffExifKestu::*)(double*, double*, double*, double*, int32_t);
    const struct {
        Reader read;
        int32_t entry;
    } presets[] = {
        {&QanZTiffExifKestu::GetWBPreset1309, 0}, {&QanZTiffExifKestu::GetWBPreset130B, 2},
        {&QanZTiffExifKestu::GetWBPreset130D, 1}, {&QanZTiffExifKestu::GetWBPreset130F, 3},
        {&QanZTiffExifKestu::GetWBPreset1311, 5}, {&QanZTiffExifKestu::GetWBPreset1313, 4},
        {&QanZTiffExifKestu::GetWBPreset1317, 6}, {&QanZTiffExifKestu::GetWBPreset131B, 7},
    };
    // The gains carry over from one reader to the next, as the readers leave them.
    double red = 1.0;
    double blue = 1.0;
    int16_t result = -1;
    for (const auto& p : presets) {
        double kelvin = 0.0;
        double delta = 0.0;
        result = (makerNote->*p.read)(&red, &blue, &kelvin, &delta, modelType);
        if (result != 0)
            continue;
        QanERawInfoWB& wb = record->m_PresetWB[p.entry].WB;
        wb.SetPair(&red, &blue);
        wb.Kelvin = kelvin;
        wb.DeltaBlackBody = delta;
        wb.Valid = true;
    }
    return result;
}

int16_t QanEISInputBayerDNG::ComputeDNGCalibration(QanERawInfoMatrix* matrix, QanERawInfoWB* white,
                                                   const QanZMatrix3& colorMatrix, const QanZMatrix3& calibration,
                                                   const QanZMatrix3& analogBalance, int32_t illuminant)
{
    _QANZVECTOR2 xy{};
    if (QanZColorCIE::GetStandardIlluminantXY(&xy, QanE::GetIlluminantOfLightSource(illuminant)) != 0)
        QanZColorCIE::GetStandardIlluminantXY(&xy, 5);
    const QanZMatrix3 m = analogBalance * calibration * colorMatrix;
    _QANZVECTOR3 w{};
    const _QANZVECTOR3 xyY{xy.x, xy.y, 1.0};
    QanZColorCIE::xyY2XYZ(&w, xyY);
    const double wv[3] = {w.x, w.y, w.z};
    double s[3];
    for (int r = 0; r < 3; ++r)
        s[r] = At(m, r, 0) * wv[0] + At(m, r, 1) * wv[1] + At(m, r, 2) * wv[2];
    // A response that is not finite and positive gives no white point.
    if (std::isfinite(s[0]) && std::isfinite(s[1]) && std::isfinite(s[2]) && s[0] > 0 && s[2] > 0) {
        white->WBR = s[1] / s[0];
        white->WBB = s[1] / s[2];
        white->Valid = true;
    }
    double kelvin = 0;
    double delta = -10.0;
    if (QanZColorCIE::xy2Kelvin(&kelvin, xy, &delta) == 0) {
        white->Kelvin = kelvin;
        white->DeltaBlackBody = delta;
    }
    QanZMatrix3 p;
    const int16_t inverted = m.Inverse(&p);
    if (inverted != 0)
        return inverted;
    double primaries[6];
    for (int c = 0; c < 3; ++c) {
        const _QANZVECTOR3 column{At(p, 0, c), At(p, 1, c), At(p, 2, c)};
        _QANZVECTOR2 pxy{};
        const int16_t e = QanZColorCIE::XYZ2xy(&pxy, column);
        if (e != 0)
            return e;
        primaries[2 * c] = pxy.x;
        primaries[2 * c + 1] = pxy.y;
    }
    double srgb[6];
    QanZColorCIE::GetSRGBPrimaries(srgb, nullptr);
    QanZMatrix3 r;
    const int16_t e = QanZColorCIE::Primaries2PrimariesMatrix(&r, primaries, xy, srgb, xy);
    if (e != 0)
        return e;
    double out[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = At(r, 2 - i, 2 - j);
    matrix->Set(out);
    return 0;
}

int16_t QanEISInputBayerDNG::ReadDNGColorModel(QanERawInfo* record, QanZTiffExifIFD* ifd)
{
    if (!record || !ifd)
        return -1;
    if (m_BayerPattern >= 4 && m_BayerPattern <= 11) {
        SetDefaultCalibrations(record);
        return 0;
    }
    if (m_BayerPattern > 11)
        return -1;
    QanZMatrix3 a = Identity();
    QanZBuffer<double> balance;
    if (ifd->GetAnalogBalance(balance) == 0) {
        if (balance.GetValidCount() != 3)
            return -1;
        a = QanZMatrix3();
        for (int i = 0; i < 3; ++i)
            a.E(4 * i) = balance.GetData()[i];
    }
    double values[9];
    if (ifd->GetColorMatrix1(values) != 0) {
        if (m_bMonochrome) {
            SetDefaultCalibrations(record);
            return 0;
        }
        return -1;
    }
    const QanZMatrix3 cm1 = FromTag(values);
    QanZMatrix3 c1 = Identity();
    if (ifd->GetCameraCalibration1(values) == 0)
        c1 = FromTag(values);
    int16_t r = ComputeDNGCalibration(&record->m_Calibration[0].Matrix, &record->m_Calibration[0].WhitePoint, cm1, c1,
                                      a, ifd->GetCalibrationIlluminant1());
    if (r != 0)
        return r;
    if (ifd->GetColorMatrix2(values) == 0) {
        const QanZMatrix3 cm2 = FromTag(values);
        QanZMatrix3 c2 = Identity();
        if (ifd->GetCameraCalibration2(values) == 0)
            c2 = FromTag(values);
        r = ComputeDNGCalibration(&record->m_Calibration[1].Matrix, &record->m_Calibration[1].WhitePoint, cm2, c2, a,
                                  ifd->GetCalibrationIlluminant2());
        if (r != 0)
            return r;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Opcode lists

int16_t QanEISInputBayerDNG::ApplyOpcodeLists(QanERawInfo* record, QanZTiffExif* exif, const QanZRect& imageRect)
{
    if (!record || !exif)
        return -1;
    std::vector<QanZTiffExifIFD*> ifds;
    for (int32_t n = 0; n < exif->GetIFDCount(); ++n)
        ifds.push_back(exif->GetIFD(nullptr, n));
    for (int32_t n = 0; n < exif->GetSubIFDCount(); ++n)
        ifds.push_back(exif->GetSubIFD(nullptr, n));
    for (QanZTiffExifIFD* ifd : ifds) {
        if (!ifd)
            continue;
        for (int32_t list = 1; list <= 3; ++list) {
            QanZBuffer<QanZTiffExifTypeDefine::_DNG_OPCODE_ID> ids;
            if (ifd->GetOpcodeIds(list, &ids) != 0)
                continue;
            for (int32_t i = 0; i < ids.GetValidCount(); ++i) {
                if (ids.GetData()[i] == QanZTiffExifTypeDefine::kOpcodeWarpRectilinear) {
                    ApplyWarpRectilinear(record, exif, ifd, list, imageRect);
                } else if (ids.GetData()[i] == QanZTiffExifTypeDefine::kOpcodeFixVignetteRadial) {
                    ApplyFixVignetteRadial(record, exif, ifd, list);
                    if (record->m_ShadSet.Aux && !record->m_ShadSet.Kind.empty() && record->m_ShadSet.Used[0])
                        record->m_ShadSet.Kind[0] = static_cast<QanERawInfoShadSet::_SHAD_KIND>(1);
                }
            }
        }
    }
    return 0;
}

int16_t QanEISInputBayerDNG::ApplyWarpRectilinear(QanERawInfo* record, QanZTiffExif* exif, QanZTiffExifIFD* ifd,
                                                  int32_t listNumber, const QanZRect& imageRect)
{
    if (!record || !exif || !ifd)
        return -1;
    int32_t planes = 0;
    QanZBufferFLT64 k;
    if (ifd->GetWarpRectilinear(&planes, &k, listNumber) != 0 || planes < 1)
        return 0;
    // Only the one- and three-plane models are used; anything else is skipped whole.
    if ((planes != 1 && planes != 3) || k.GetValidCount() < 6 * planes + 2)
        return 0;
    const double* v = k.GetData();
    for (int32_t i = 0; i < 6 * planes + 2; ++i)
        if (!std::isfinite(v[i]))
            return 0;
    SetCentre(record, v[6 * planes], v[6 * planes + 1]);
    std::vector<std::vector<_QANZVECTOR2>> curves(static_cast<size_t>(planes));
    for (int32_t p = 0; p < planes; ++p) {
        const double* kr = v + 6 * p;
        for (int32_t i = 0; i < kCurvePoints; ++i) {
            const double r = i / 30.0;
            const double r2 = r * r;
            curves[static_cast<size_t>(p)].push_back({r, kr[0] + kr[1] * r2 + kr[2] * r2 * r2 + kr[3] * r2 * r2 * r2 - 1});
        }
    }
    const double w = static_cast<double>(imageRect.right) - imageRect.left;
    const double h = static_cast<double>(imageRect.bottom) - imageRect.top;
    const double length = 2.0 * std::sqrt((w / 2) * (w / 2) + (h / 2) * (h / 2));
    QanZCnvPolyLine c0;
    c0.SetPoints(curves[0].data(), kCurvePoints, false);
    if (planes == 1) {
        record->m_DistortionMustBe[0].Set(&c0, length, 1, 1);
        record->m_DistortionEnable = true;
        return 0;
    }
    QanZCnvPolyLine green;
    green.SetPoints(curves[1].data(), kCurvePoints, false);
    std::vector<_QANZVECTOR2> red(curves[0]);
    std::vector<_QANZVECTOR2> blue(curves[2]);
    for (int32_t i = 0; i < kCurvePoints; ++i) {
        const double g = 1 + curves[1][static_cast<size_t>(i)].y;
        // A green scale of 0 has no ratio: the pair is not made.
        if (g == 0.0)
            return 0;
        red[static_cast<size_t>(i)] = {curves[1][static_cast<size_t>(i)].x, (1 + curves[0][static_cast<size_t>(i)].y) / g - 1};
        blue[static_cast<size_t>(i)] = {curves[1][static_cast<size_t>(i)].x, (1 + curves[2][static_cast<size_t>(i)].y) / g - 1};
    }
    record->m_DistortionMustBe[0].Set(&green, length, 0, 1);
    record->m_DistortionEnable = true;
    QanZCnvPolyLine rc;
    QanZCnvPolyLine bc;
    rc.SetPoints(red.data(), kCurvePoints, false);
    bc.SetPoints(blue.data(), kCurvePoints, false);
    record->m_LateralCA.Set(&rc, &bc);
    return 0;
}

int16_t QanEISInputBayerDNG::ApplyFixVignetteRadial(QanERawInfo* record, QanZTiffExif* exif, QanZTiffExifIFD* ifd,
                                                    int32_t listNumber)
{
    if (!record || !exif || !ifd)
        return -1;
    QanZBufferFLT64 k;
    QanZBufferFLT64 centre;
    const int16_t r = ifd->GetFixVignetteRadial(&k, &centre, listNumber);
    if (r != 0)
        return r;
    if (k.GetValidCount() < 5 || centre.GetValidCount() < 2)
        return -1;
    const double* c = k.GetData();
    SetCentre(record, centre.GetData()[0], centre.GetData()[1]);
    std::vector<_QANZVECTOR2> points;
    bool effective = false;
    for (int32_t i = 0; i < kCurvePoints; ++i) {
        const double x = i / 30.0;
        const double x2 = x * x;
        const double gain = 1 + c[0] * x2 + c[1] * x2 * x2 + c[2] * x2 * x2 * x2 + c[3] * x2 * x2 * x2 * x2 +
                            c[4] * x2 * x2 * x2 * x2 * x2;
        // A gain that is not finite and positive has no inverse: no curve.
        if (!std::isfinite(gain) || gain <= 0.0)
            return 0;
        const double y = 1.0 / gain;
        effective = effective || y != 1.0;
        points.push_back({x, y});
    }
    if (!effective)
        return 0;
    QanZCnvPolyLine curve;
    curve.SetPoints(points.data(), kCurvePoints, false);
    if (record->m_ShadSet.Aux && !record->m_ShadSet.CurveR.empty()) {
        record->m_ShadSet.SetEntry(&curve, nullptr, nullptr, 0);
    }
    record->m_ShadingEnable = true;
    return 0;
}
