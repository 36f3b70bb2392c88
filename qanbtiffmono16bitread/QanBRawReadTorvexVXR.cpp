#include "qanbtiffmono16bitread/QanBRawReadTorvexVXR.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qanz/math/QanZMathSpecial.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"
#include "qanbtiffmono16bitread/QanBRawReadParam.h"
#include "qanbtiffmono16bitread/QanBRawReadSharp.h"
#include "qanf/develop/QanFDevelopParam.h"

namespace {

std::atomic<int32_t> g_Generation{1};

// The step table that mode-set indexes point into.
constexpr int32_t kSteps[7] = {-2, 0, 2, -1, 1, -3, 3};

// The step at index when it lies in [low, high]; 0 otherwise.
int32_t Adjust(int32_t index, int32_t low, int32_t high)
{
    if (index < 0 || index > 6)
        return 0;
    const int32_t step = kSteps[index];
    return step >= low && step <= high ? step : 0;
}

int32_t Blend(double a, double b, double s)
{
    return static_cast<int32_t>((1.0 - s) * a + s * b);
}

} // namespace

void QanBRawReadTorvexVXR::SetProcessingGeneration(int32_t generation)
{
    g_Generation.store(generation, std::memory_order_relaxed);
}

int32_t QanBRawReadTorvexVXR::GetProcessingGeneration()
{
    return g_Generation.load(std::memory_order_relaxed);
}

QanBRawReadTorvexVXR::~QanBRawReadTorvexVXR()
{
    Close();
}

int16_t QanBRawReadTorvexVXR::ReadCameraData(QanZTiffExif&, QanZStorage*, CameraData*)
{
    // The maker's maker-note reader supplies these values; without it the file's
    // camera data cannot be read.
    QanZDebug::TracePrintf("QanBRawReadTorvexVXR: no maker-note reader for the camera data\n");
    return -1;
}

int16_t QanBRawReadTorvexVXR::ReadColorCalibration(QanZTiffExif&, QanZStorage*, QanZWBCalc*)
{
    // The maker's maker-note reader supplies the calibration.
    return -1;
}

int16_t QanBRawReadTorvexVXR::Kelvin2Gain(double* gainR, double* gainB, double kelvin, double delta)
{
    // Without the camera's calibration the caller falls back to unit gains.
    return m_bWBCalcValid ? m_WBCalc.Kelvin2Gain(kelvin, delta, gainR, gainB) : -1;
}

int16_t QanBRawReadTorvexVXR::Open(QanZStorage* storage, int32_t* width, int32_t* height, const QanZRect* region,
                                   int32_t* left, int32_t* top)
{
    if (AttachStorage(storage) != 0)
        return -1;
    auto fail = [this](int16_t code) {
        Close();
        return code;
    };
    QanZTiffExif exif;
    if (const int16_t code = exif.Read(storage); code != 0)
        return fail(code);
    m_RawWidth = exif.GetImageWidth(0, false);
    m_RawHeight = exif.GetImageLength(0, false);
    m_RowsPerStrip = exif.GetRowsPerStrip(0);
    QanZBuffer<uint32_t> offsets;
    if (m_RawWidth < 1 || m_RawHeight < 1 || m_RowsPerStrip < 1 || exif.GetStripOffsets(offsets, 0) != 0 ||
        offsets.GetValidCount() < 1 || offsets.GetValidCount() > kMaxStrips)
        return fail(-1);
    m_StripCount = offsets.GetValidCount();
    // Every row must have a strip: the strip index is read from this table.
    if (static_cast<int64_t>(m_StripCount) * m_RowsPerStrip < m_RawHeight)
        return fail(-1);
    for (int32_t i = 0; i < m_StripCount; ++i)
        m_StripOffsets[i] = offsets.m_Data[i];
    m_Camera = CameraData();
    if (exif.GetBitsPerSample(0) == 12 && exif.GetSamplesPerPixel(0) == 1) {
        if (const int16_t code = ReadCameraData(exif, storage, &m_Camera); code != 0)
            return fail(code);
    } else {
        return fail(-1);
    }
    m_bWBCalcValid = ReadColorCalibration(exif, storage, &m_WBCalc) == 0;
    // A level that is not positive would divide by zero in the develop set-up.
    if (!(m_Camera.level > 0.0))
        m_Camera.level = 1.0;
    for (WBPreset& preset : m_Camera.presets) {
        if (!(preset.level > 0.0))
            preset.level = 1.0;
    }
    m_Packing = exif.GetCompression(0);
    if (Seek(static_cast<int32_t>(std::min<uint32_t>(m_StripOffsets[0], INT32_MAX)), QanZStorage::kSeekBegin) != 0)
        return fail(-1);
    m_Valid = QanZRect(0, 0, m_RawWidth, m_RawHeight);
    if ((region && !QanZRect::Intersect(&m_Valid, m_Valid, *region)) || m_Valid.IsEmpty())
        return fail(-1);
    const int32_t w = m_Valid.right - m_Valid.left;
    // A line of the file must fit in it: the buffers follow the stated width.
    if ((static_cast<int64_t>(w) * 12 + 7) / 8 > storage->GetSize())
        return fail(-1);
    try {
        m_Line.assign(static_cast<size_t>(w), 0);
        m_Raw.assign(static_cast<size_t>(w) * 2 + 2, 0);
    } catch (...) {
        return fail(-1);
    }
    PutSize(left, top, m_Valid.left, m_Valid.top);
    PutSize(width, height, w, m_Valid.bottom - m_Valid.top);
    m_LineCounter = m_Valid.top;
    return 0;
}

int16_t QanBRawReadTorvexVXR::Close()
{
    return CloseBuffers();
}

int16_t QanBRawReadTorvexVXR::GetValidSize(int32_t* width, int32_t* height)
{
    PutSize(width, height, m_Valid.right - m_Valid.left, m_Valid.bottom - m_Valid.top);
    return 0;
}

int16_t QanBRawReadTorvexVXR::GetRawSize(int32_t* width, int32_t* height)
{
    PutSize(width, height, m_RawWidth, m_RawHeight);
    return 0;
}

const uint16_t* QanBRawReadTorvexVXR::ReadLine()
{
    if (!HasStorage() || m_Line.empty())
        return nullptr;
    const int32_t n = m_LineCounter;
    const int32_t strip = n / m_RowsPerStrip;
    const int32_t row = n % m_RowsPerStrip;
    if (strip >= m_StripCount)
        return nullptr;
    const int32_t w = m_Valid.right - m_Valid.left;
    const int64_t sample = static_cast<int64_t>(row) * m_RawWidth + m_Valid.left;
    int64_t position;
    int32_t bytes;
    if (m_Packing == 1) {
        position = m_StripOffsets[strip] + sample * 2;
        bytes = w * 2;
    } else {
        position = m_StripOffsets[strip] + (sample * 12 + 7) / 8;
        bytes = (w * 12 + 7) / 8;
    }
    if (position > INT32_MAX || Seek(static_cast<int32_t>(position), QanZStorage::kSeekBegin) != 0 ||
        Read(m_Raw.data(), bytes, nullptr) != 0)
        return nullptr;
    if (m_Packing == 1) {
        for (int32_t i = 0; i < w; ++i)
            m_Line[static_cast<size_t>(i)] =
                static_cast<uint16_t>((m_Raw[static_cast<size_t>(2 * i)] << 8) | m_Raw[static_cast<size_t>(2 * i + 1)]);
    } else {
        QanBRawReadUnpack12(m_Raw.data(), m_Line.data(), w);
    }
    ++m_LineCounter;
    return m_Line.data();
}

int16_t QanBRawReadTorvexVXR::MakeUpParam(_QanFDevelopParam* record, const QanBRawReadParam& param,
                                          int32_t* matrixKind)
{
    if (!record)
        return -1;
    const CameraData& cam = m_Camera;
    QanBRawReadParam work(param);

    // 1. White balance.
    double recordR = 1.0;
    double recordB = 1.0;
    double kelvin = 5500.0;
    double delta = 0.0;
    const int32_t wb = work.GetWB(&recordR, &recordB, &kelvin, &delta);
    double r = 1.0;
    double b = 1.0;
    double g = cam.level;
    // Methods 10 .. 25 in pairs: the preset alone, then the record's ratios times it.
    static constexpr int32_t kPresetOf[8] = {0, 2, 1, 4, 6, 5, 3, 7};
    if (wb == 0) {
        r = b = 1.0;
    } else if (wb == 1 || wb == 4 || wb == 5 || wb == 7) {
        r = cam.gainR;
        b = cam.gainB;
    } else if (wb == 2) {
        r = recordR;
        b = recordB;
    } else if (wb == 3) {
        r = recordR * cam.gainR;
        b = recordB * cam.gainB;
    } else if (wb >= 10 && wb <= 25) {
        const WBPreset& preset = cam.presets[kPresetOf[(wb - 10) / 2]];
        const bool relative = (wb & 1) == 1;
        r = relative ? recordR * preset.gainR : preset.gainR;
        b = relative ? recordB * preset.gainB : preset.gainB;
        g = preset.level;
    } else {
        if (Kelvin2Gain(&r, &b, kelvin, delta) == 0) {
            if (cam.normalizerR != 0.0)
                r /= cam.normalizerR;
            if (cam.normalizerB != 0.0)
                b /= cam.normalizerB;
        } else {
            r = b = 1.0;
        }
    }
    work.SetWB(2, &r, &b, nullptr, nullptr);

    // 2. Brightness.
    double recordF = 1.0;
    const int32_t brightness = work.GetBrightness(&recordF, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    const double f = brightness == 0 ? 1.0 : brightness == 2 ? recordF : brightness == 3 ? recordF * g : g;
    work.SetBrightness(2, &f, nullptr, work.m_MethodDOVAN, nullptr, work.m_ModeDOVAN, nullptr, nullptr);

    // 3. The mode set of the picture mode.
    const ModeParamSet* mode = nullptr;
    if (cam.cameraType >= 2 && cam.cameraType <= 5) {
        int32_t id = work.GetCameraParam();
        if (id == -1) {
            const int32_t second = cam.pictureMode[1];
            id = cam.imageTone == 0 ? 0 : second >= 5 && second <= 9 ? second - 3 : 1;
        }
        for (const ModeParamSet& set : cam.modeSets) {
            if (set.id == id) {
                mode = &set;
                break;
            }
        }
    }

    // 4. Saturation.
    const int32_t cameraFactor = cam.saturation == 0 ? 50 : cam.saturation == 2 ? 256 : 100;
    int32_t level = 100;
    int32_t step = 0;
    const int32_t satMethod = work.GetSaturation(&level, nullptr, &step);
    int32_t saturation = cameraFactor;
    if (satMethod == 0) {
        saturation = 100;
    } else if (satMethod == 2) {
        saturation = level;
    } else if (satMethod == 40) {
        static constexpr int32_t kLevels[11] = {75, 80, 85, 90, 95, 100, 109, 118, 127, 136, 145};
        const int32_t i = step + 5 + (mode ? Adjust(mode->saturation, -2, 2) : 0);
        saturation = i >= 0 && i <= 10 ? kLevels[i] : 100;
    } else if (satMethod == 101) {
        saturation = level * cameraFactor / 100;
    }
    work.SetSaturation(2, std::max(saturation, 0), nullptr, 0);

    // 5. Colour.
    double values[9];
    double gamma = 2.2;
    const int32_t space = work.GetColorSpace(values, &gamma, nullptr, nullptr, nullptr);
    QanZMatrix3 m;
    for (int k = 0; k < 9; ++k)
        m.E(k) = values[k];
    QanZMatrix3 s = cam.matrixS;
    QanZMatrix3 w = cam.matrixW;
    if (mode && mode->matrix >= 0 && mode->matrix < static_cast<int32_t>(cam.modeMatrices.size())) {
        s = w = cam.modeMatrices[static_cast<size_t>(mode->matrix)];
        if (space == 11)
            w = cam.extraMatrix * s;
    }
    const bool wide = cam.colorSpace != 0;
    int32_t kind = -1;
    switch (space) {
    case 0:
        m = QanZMatrix3::Unit();
        break;
    case 2:
        break;
    case 10:
        kind = 0;
        m = s;
        break;
    case 101:
        m = m * s;
        break;
    case 11:
        kind = 1;
        m = w;
        break;
    case 102:
        m = m * w;
        break;
    case 100:
        m = m * (wide ? w : s);
        break;
    default:
        kind = wide ? 1 : 0;
        m = wide ? w : s;
        break;
    }
    const int32_t toneMethod = work.GetTone(nullptr, nullptr, nullptr);
    if (toneMethod != 20000 && toneMethod != 20001 && toneMethod != 20002)
        gamma /= 2.2;
    for (int k = 0; k < 9; ++k)
        values[k] = m.E(k);
    work.SetColorSpace(2, values, &gamma, nullptr, nullptr, nullptr);
    if (matrixKind)
        *matrixKind = kind;

    // 6. Sharpness steps.
    QanBRawReadSharp sharp(work);
    const int32_t k = sharp.step + 3 + (sharp.method == 20 && mode ? Adjust(mode->sharpness, -2, 3) : 0);
    if (sharp.method == 20) {
        static constexpr int32_t kFactors[10] = {32, 128, 224, 320, 416, 512, 608, 704, 800, 896};
        const int32_t factor = k <= -2 ? 8 : k == -1 ? 16 : kFactors[std::min(k, 9)];
        QanBRawReadSharp set(QanBRawReadParam{});
        set.method = 11;
        set.factor = factor;
        set.filterSize = 3;
        set.minLevel = 0;
        set.maxLevel = 80;
        set.factorNR = 25;
        set.factorHigh = 64;
        set.dotRemoveLevel = 1;
        set.factorForMinus = -1;
        set.dotRemove = true;
        set.Store(work);
    }

    // 7. Noise settings by effective sensitivity.
    QanBRawReadSharp noise(work);
    if (noise.method == 10 || noise.method == 11 || noise.method == 101) {
        if (noise.autoNoiseLevel) {
            const int32_t oldMinimum = noise.minLevel;
            const int32_t mean = (cam.black2[0] + cam.black2[1] + cam.black2[2] + cam.black2[3]) / 4;
            noise.minLevel = static_cast<int32_t>(mean * 4087LL / 4096);
            noise.maxLevel = 2 * (noise.maxLevel - oldMinimum);
            noise.autoNoiseLevel = false;
            if (noise.method == 101)
                noise.factor *= cam.sharpness == 0 ? 256 : cam.sharpness == 1 ? 512 : cam.sharpness == 2 ? 1024 : 0;
            noise.Store(work);
        } else {
            const int32_t F = noise.factor;
            const int32_t E = static_cast<int32_t>(cam.iso * f / g);
            int32_t factorNR = 25;
            int32_t minimum = 0;
            int32_t forMinus = -1;
            // Band weight: 1 at the band's lower end, 0 at its upper end.
            auto weight = [E](int32_t upper, int32_t width) { return static_cast<double>(upper - E) / width; };
            auto nrOf = [&](double) {
                if (E >= 3200)
                    return 128;
                if (E >= 1600)
                    return Blend(128, 96, weight(3200, 1600));
                if (E >= 800)
                    return Blend(96, 64, weight(1600, 800));
                if (E >= 400)
                    return Blend(64, 25, weight(800, 400));
                return 25;
            };
            factorNR = nrOf(0.0);
            const bool generation2 = GetProcessingGeneration() == 2;
            if (generation2 && cam.cameraType >= 2 && cam.cameraType <= 5 && mode && mode->id != 0) {
                if (E >= 3200)
                    minimum = 45;
                else if (E >= 1600)
                    minimum = Blend(45, 30, weight(3200, 1600));
                else if (E >= 800)
                    minimum = Blend(30, 15, weight(1600, 800));
                else if (E >= 400)
                    minimum = Blend(15, 5, weight(800, 400));
                else
                    minimum = 5;
            } else if (generation2) {
                if (E >= 3200)
                    minimum = F <= 128 ? 100 : F <= 416 ? 80 : 60;
                else if (E >= 1600)
                    minimum = F <= 128   ? Blend(100, 70, weight(3200, 1600))
                              : F <= 320 ? Blend(80, 70, weight(3200, 1600))
                              : F <= 416 ? Blend(80, 60, weight(3200, 1600))
                                         : 60;
                else if (E >= 800)
                    minimum = F <= 320 ? Blend(70, 50, weight(1600, 800)) : Blend(60, 50, weight(1600, 800));
                else if (E >= 400)
                    minimum = Blend(50, 30, weight(800, 400));
                else if (E >= 200)
                    minimum = Blend(30, 20, weight(400, 200));
                else
                    minimum = 20;
            } else {
                static constexpr int32_t kLimits[9] = {32, 128, 224, 320, 416, 512, 608, 704, 800};
                int32_t column = 9;
                for (int32_t c = 0; c < 9; ++c) {
                    if (F <= kLimits[c]) {
                        column = c;
                        break;
                    }
                }
                static constexpr int32_t kTop[10] = {130, 120, 110, 100, 90, 80, 70, 60, 50, 40};
                static constexpr int32_t k1600[10] = {125, 115, 105, 95, 85, 75, 65, 55, 50, 40};
                static constexpr int32_t k800[10] = {90, 85, 80, 75, 70, 65, 60, 55, 50, 40};
                if (E >= 3200)
                    minimum = kTop[column];
                else if (E >= 1600)
                    minimum = Blend(kTop[column], k1600[column], weight(3200, 1600));
                else if (E >= 800)
                    minimum = Blend(k1600[column], k800[column], weight(1600, 800));
                else if (E >= 400)
                    minimum = Blend(k800[column], 51, weight(800, 400));
                else if (E >= 200)
                    minimum = Blend(51, 40, weight(400, 200));
                else
                    minimum = 40;
            }
            if (generation2) {
                static constexpr int32_t kMinus[10] = {0, 0, 32, 64, 96, 128, 160, 192, 224, 256};
                forMinus = kMinus[std::clamp(k, 0, 9)];
            }
            const int32_t dotRemove = E >= 3200 ? 101 : E >= 1600 ? 125 : E >= 800 ? 150 : 181;
            if (minimum >= 1) {
                const int32_t oldMinimum = noise.minLevel;
                noise.minLevel = minimum;
                noise.maxLevel = 2 * (noise.maxLevel - oldMinimum);
                noise.factorNR = factorNR;
                noise.dotRemoveLevel = dotRemove;
                noise.factorForMinus = forMinus;
                noise.antiCromaLevel = 128;
                noise.Store(work);
            }
        }
    }

    // 8. Contrast steps: an S-curve into the tone tables.
    int32_t contrastStep = 0;
    if (work.GetContrast(nullptr, nullptr, nullptr, &contrastStep, nullptr, nullptr) == 10) {
        work.SetContrast(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        static constexpr double kPowers[11] = {0.5, 0.6, 0.7, 0.8, 0.9, 0.0, 1.125, 1.25, 1.5, 1.7, 1.9};
        const int32_t i = contrastStep + 5 + (mode ? Adjust(mode->contrast, -2, 2) : 0);
        if (i >= 0 && i <= 10 && i != 5) {
            QanZCnvPolyLine curve;
            if (curve.MakeSCurve(4087, kPowers[i], 0.461, 1.0) == 0 && curve.GetCount() == 4087) {
                std::vector<uint16_t> tables[3];
                std::vector<uint16_t> recordTables[3];
                const bool explicitTone = work.GetTone(nullptr, nullptr, nullptr) == 11999;
                for (int c = 0; c < 3; ++c) {
                    tables[c].resize(4087);
                    if (explicitTone)
                        recordTables[c].resize(QanBRawReadParam::kToneEntries);
                }
                if (explicitTone)
                    work.GetTone(recordTables[0].data(), recordTables[1].data(), recordTables[2].data());
                for (int32_t j = 0; j < 4087; ++j) {
                    const uint16_t v = QanZMath::RoundToUInt16(curve.GetPoints()[j].y * 4087.0);
                    for (int c = 0; c < 3; ++c)
                        tables[c][static_cast<size_t>(j)] =
                            explicitTone ? recordTables[c][std::min<size_t>(v, QanBRawReadParam::kToneEntries - 1)] : v;
                }
                work.SetTone(11999, tables[0].data(), tables[1].data(), tables[2].data(), 4087, 4087);
            }
        }
    }

    // 9. Surface-colour clip.
    int32_t factL = 0;
    int32_t factH = 0;
    const bool clip = work.GetSurfaceColorClipEX(&factL, &factH);
    record->ClipBlend = clip ? 1 : 0;
    if (clip) {
        record->ClipBlendKnee = factL;
        record->ClipBlendSlope = factH;
    }

    // 10. The block.
    QanBRawReadFillRecord(record, cam.black, 4095, r, b, f, m, gamma, 0, 100);
    record->PixelDefects = cam.pixelDefects;

    // 11. Tone tables from the mode's curve or the camera's.
    const std::vector<uint8_t>* bytes = &cam.toneCurve;
    if (mode && mode->toneCurve >= 0 && mode->toneCurve < static_cast<int32_t>(cam.modeToneCurves.size()) &&
        !cam.modeToneCurves[static_cast<size_t>(mode->toneCurve)].empty())
        bytes = &cam.modeToneCurves[static_cast<size_t>(mode->toneCurve)];
    const int32_t n = static_cast<int32_t>(bytes->size());
    QanZCnvPolyLine tone;
    if (n >= 2) {
        std::vector<_QANZVECTOR2> points(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            points[static_cast<size_t>(i)] = {static_cast<double>(i) / (n - 1), (*bytes)[static_cast<size_t>(i)] / 255.0};
        tone.SetPoints(points.data(), n, false);
    }
    for (int32_t i = 0; i <= 4087; ++i) {
        const double x = i / 4087.0;
        const double y = tone.GetCount() >= 2 ? tone.Evaluate(x, false) : x;
        const uint16_t v = QanZMath::ClampToWord(std::floor(y * 4087.0 + 0.5));
        record->ToneTable[0][i] = record->ToneTable[1][i] = record->ToneTable[2][i] = v;
    }
    record->UseToneTable = 1;

    // 12. Gammas, clip, then the user's settings.
    for (double& gm : record->OutputGamma)
        gm = gamma;
    record->ClipRecover = 1;
    return QanBRawReadParam::ApplyToDevelopParam(work, *record);
}
