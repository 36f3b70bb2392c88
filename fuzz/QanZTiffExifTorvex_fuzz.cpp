// Fuzz target of the maker-note readers of the maker's cameras: any bytes, read
// as a file with a maker note (the full reader, the DNG model with its private
// data, the compact cameras' reader) or taken as a maker-note block itself,
// must give result codes and never a crash, a hang, a read out of bounds or a
// huge allocation; every decoder of what was read then runs, the model is
// written again and its three-frame data read and split.
#include <cstdint>
#include <cstring>
#include <memory>

#include "qanbasiclibs/qanz/colour/QanZWBCalc.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/makernote/QanZSamsungMakerNoteData.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifDNG.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifKestu.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {

using T = QanZTiffExifTorvex;

// Model ids 90000 + 10 * type (+ 0 to 9) give the camera types 1 to 37, so that
// the per-camera branches run (the seeds use 90227, type 22).
T::ModelIdRow g_Models[37];
const T::ModeMatrixRow g_Matrices[] = {{0, 0, {256, 0, 0, 0, 256, 0, 0, 0, 256}},
                                       {12, 9, {300, -20, -24, -30, 290, -4, 0, -40, 296}}};

struct Defects {
    int32_t added = 0;
    int16_t Create(int32_t, int32_t, int32_t) { return 0; }
    int16_t Add(int32_t, int32_t) { return ++added > 100000 ? -1 : 0; }
    int16_t Sort() { return 0; }
};

void Decode(T& m)
{
    int32_t i1 = 0, i2 = 0, i3 = 0, i4 = 0;
    int16_t s1 = 0, s2 = 0;
    uint16_t u1 = 0, u2 = 0;
    uint8_t b1 = 0, b2 = 0, b3 = 0, b4 = 0;
    int8_t c1 = 0, c2 = 0;
    double d1 = 0, d2 = 0, d3 = 0, d4 = 0, d5 = 0;
    bool f1 = false, f2 = false;
    uint16_t words[4];
    uint8_t version[4];
    double m9[9];
    double n9[9];
    QanZString text;
    QanZBufferINT8U bytes;

    m.GetCameraType();
    m.GetColorSpaceKind();
    m.GetColorSpaceUserSelect();
    m.GetDevelopGain();
    m.GetFixedZeroOffsets(words);
    m.GetPreviewImageStart();
    m.GetPreviewImageLength();
    m.HasDNGPrivateData();
    m.IsMultiShotImage();
    m.GetLensID(&i1, &u1, &i2);
    m.RefineLensSeries(i1);
    m.GetLensName(&text, false);
    m.GetLensName(&text, true);
    m.GetArtistMovie();
    m.GetCopyrightMovie();
    m.GetSoftwareMovie();
    m.GetText575(&text);

    m.GetModelID(&i1);
    m.GetImageMakeYMD(&i1, &i2, &i3);
    m.GetImageMakeHMS(&i1, &i2, &i3);
    m.GetImageQuality(&i1);
    m.GetImageResolution(&u1, &u2);
    m.GetTakeModeKind(&i1, &i2);
    m.GetStrobeSetting(&i1);
    m.GetAFSetting(&i1);
    m.GetAFArea(&u1, &u2, &i1);
    m.GetMakerNoteExposureTime(&d1);
    m.GetFNumber(&u1);
    m.GetISOSpeedIndex(&s1);
    m.GetMakerNoteISOSpeed(&i1);
    m.GetExposureBiasValue(&s1);
    m.GetMeteringMode(&i1);
    m.GetUserSetLight(&i1);
    m.GetFocalLength(&d1);
    m.GetSaturation(&i1);
    m.GetContrast(&i1);
    m.GetSharpness(&i1);
    m.GetWorldTimeSelector(&u1);
    m.GetWorldTimePlace1(&u1);
    m.GetWorldTimePlace2(&u1);
    m.GetWorldTimeFlag1(&u1);
    m.GetWorldTimeFlag2(&u1);
    m.GetFirmwareVersion(&b1, &b2, &b3, &b4);
    m.GetExposureSetting(&i1, &i2, &i3);
    m.GetDriveSetting(&i1, &i2, &i3, &i4);
    m.GetSensorSize(&u1, &u2);
    m.GetRawValidImageTopLeft(&u1, &u2);
    m.GetRawValidImageXYSize(&u1, &u2);
    m.GetEmbeddingImagePadding(&bytes);
    m.GetStrobeCorrection(&d1, &c1);
    m.GetCompletionPortrait(&i1, true);
    m.GetSettingColorTemp(&u1);
    m.GetWBShift(&d1);
    m.GetCCShift(&d1);
    m.GetWBTargetFine(&d1, &d2);
    m.GetWBTargetFlash(&d1, &d2);
    m.GetSoftwareImageQualityMode(&i1);
    m.GetVibrationInfo(&bytes);
    m.GetCameraHue(&i1);
    m.GetDRangeExpansion(&i1, &i2);
    m.GetMovieBlurCorrect(&c1, &c2);
    m.GetWorldTimeInfo(&i1, &b1, &b2);
    m.GetKey(&s1, &s2);
    m.GetContrastHilightCorrect(&s1, &s2);
    m.GetContrastShadowCorrect(&s1, &s2);
    m.GetContrastEnhanceSetting(&b1);
    m.GetSuperSharpness(&i1, &i2);
    m.GetHighsensNR(&i1, &b1);
    m.GetFilterEffect(&i1);
    m.GetSmartEffectSetting(&i1, &c1);
    m.GetSetting147(&i1);
    m.GetSetting157(&u1);
    m.GetBodyBlurCorrect(&i1, &i2);
    m.GetOBCorrect(words);
    m.GetWBGain(&d1, &d2, &d3);
    m.GetColorMatrix(m9);
    m.GetRecord519(&bytes);
    m.GetWBFine(&d1, &d2, &d3);
    m.GetWBFlash(&d1, &d2, &d3);
    uint8_t tone[4096];
    m.GetToneCurveTable(tone);
    m.GetMakerNoteVersion(version);
    m.GetSetting73(&i1);
    m.GetTuneColor(&i1);
    m.GetShadowCorrect(&i1, &i2);
    m.GetCrossProcess(&i1);
    m.GetWhiteLevel(&i1);
    m.GetToningBleach(&i1, &i2);
    m.GetSetting133(&i1, &i2, &d1);
    uint8_t record[64];
    m.GetSetting136(record);
    m.GetRecordingLevel(&b1, &c1);
    m.GetWindNoiseReduction(&b1);
    m.GetRecord142(&bytes);
    m.GetSetting149(&i1, &i2);
    m.GetSetting150(&i1, &i2);
    m.GetSetting151(&i1);
    m.GetSetting152(&i1, &i2, &i3);

    T::_VXR_VQS_INFO vqs;
    m.GetVQSInformation(&i1, &vqs);
    int32_t size[2];
    int32_t offset[2];
    uint32_t cell = 0;
    m.GetVQSReplaceMapInfo(bytes, size, &cell, offset);

    QanZBuffer<T::_VXR_MODEPRM_SET> sets;
    m.GetModeParameterSets(sets);
    m.HasModeParameter29();
    QanZBufferQANZVECTOR3 from;
    QanZBufferQANZVECTOR3 to;
    m.GetFineColorControl(0, &from, &to);
    QanZBuffer<T::_VXR_WBPRESET_GAIN> gains;
    m.GetPresetWBGainList(gains);
    uint32_t count = 0;
    QanZBufferQANZMATRIX3 matrices;
    m.GetColorMatrixList(&count, matrices);
    QanZBuffer<QanZBufferINT8U> tables;
    m.GetToneTables(&count, tables);
    m.GetShadowCorrectFactors(&i1, tables);
    QanZMatrix3 matrix;
    QanZMatrix3 combined;
    QanZBufferINT8U raw;
    if (m.GetRecord519(&raw) == 0)
        m.DecodeMatrix(&matrix, raw, 0);

    T::_VXR_LENS_CORRECTION lens;
    const bool haveLens = m.GetLensCorrectionData(&lens) == 0;
    int8_t finishing[19];
    m.GetFinishingSettings(finishing, m.GetCameraType());
    m.GetOpticalCentreRecord(&bytes);
    T::_VXR_IMAGE_AREAS areas;
    m.GetImageAreas(&areas);
    T::_VXR_RECORDED_AREA recorded;
    m.GetRecordedArea(&recorded);
    T::_VXR_CAPTURE_RECORD capture;
    m.GetCaptureRecord(&capture);
    T::_VXR_AF_POINT_HEADER afHeader;
    QanZBuffer<T::_VXR_AF_POINT_INFO> points;
    m.GetAFPointInfo(&afHeader, &points);
    T::_VXR_DIGITAL_FILTER_HIST history;
    m.GetDigitalFilterHist(&history);
    T::_VXR_RAW_COMP_TABLE comp;
    m.GetRAWCompTable(&comp);

    QanZCnvPolyLine curve;
    QanZCnvPolyLine curve2;
    QanZCnvPolyLine curve3;
    m.GetImageFinishingMode(&i1);
    m.GetCompressToneTables(&i1, tables);
    for (int32_t mode : {0, 3, 19, 0x8000})
        m.GetToneCurve(mode, mode == 3, &curve);
    m.GetPreToneCurve(0, &curve);
    m.GetShadowCorrectionCurve(true, false, 0.5, &curve);
    m.GetPresetWBFine(&d1, &d2, &d3, &d4, &d5);
    m.GetPresetWBFlash(&d1, &d2, &d3, &d4, &d5);
    m.GetWBAnalog(&d1, &d2, &d3);
    QanZBuffer<T::_VXR_WBPRESET_TARGET> targets;
    m.GetPresetWBTargetList(targets);
    m.GetPresetWBGain(3, &d1, &d2);
    m.GetColorMatrices(m9, n9);
    T::WBAdjustment adjustment;
    m.GetWBAdjustment(&adjustment, &bytes);
    T::ColortempGainTable gainTable;
    m.GetColortempGainTable(&gainTable);
    QanZWBCalc calc;
    m.GetColorCalibration(&calc);
    // The partner calibration block (the text dump of the structure is left out:
    // its cost grows with every value's size and would slow the target down).
    QanZTiffExifTag partner;
    if (m.GetMakerNoteTag(&partner, 1023) == 0) {
        QanZSamsungMakerNoteData calibration;
        partner.DecodeSamsungCalibration(calibration);
    }
    const int32_t weights[3] = {30, 59, 11};
    for (int32_t mode : {0, 3, 19, 0x10000})
        m.GetModeColorMatrix(mode, 254, false, &matrix, &combined, weights);

    const int32_t rect[4] = {0, 0, 6000, 4000};
    m.GetLensCorrection(rect, &curve, &curve2, &curve3, &d1, &d2, &f1, &f2);
    if (haveLens) {
        m.GetIlluminationCurve(&curve, &f1, lens);
        QanZBufferFLT64 a;
        QanZBufferFLT64 b;
        const double heights[7] = {0, 0.2, 0.4, 0.6, 0.8, 0.9, 1.0};
        m.GetIlluminationAtAperture(a, b, 5.6, heights, lens, 2.8);
    }
    QanZBuffer<QanZCnvPolyLine> shading;
    if (shading.Alloc(4, true)) {
        const int32_t channels[4] = {2, 3, 4, 5};
        m.GetShadingCurves(shading, channels, &f1);
    }
    m.GetLensCorrectionDefaults(&f1, &i1, &f2, &i2, &f1, &i3, &f2, &i4, &i1);
    m.GetLensDataClass(&i1);
    m.GetApertureCorrectionStrength(&d1, &lens);
    T::_VXR_FINISHING_BLOCK block;
    m.GetFinishingBlock(&block);
    m.GetFinishingChoice(1, &i1, &i2, &i3, &i4, &i1, &i2, &i3, &i4, &i1, &i2);
    bool extended = false;
    m.GetBracketSettings(&s1, &extended, &i1, &s2, &d1);
    m.GetLensCorrectionSettingsForDisplay(&i1, &i2, &i3, &i4, &i1);
    m.GetSensorDimensions(&d1, &d2);
    m.IsNewAdjustmentScale();
    Defects defects;
    m.GetPixelDefects(&defects);
}

void FramesAndOutput(T& m, const uint8_t* data, size_t size)
{
    QanZStorageMemBrowse storage(data, static_cast<uint32_t>(size));
    if (m.ReadFrameData(&storage) == 0) {
        T f1;
        T f2;
        T f3;
        m.SplitFrames(&f1, &f2, &f3, nullptr);
    }
    QanZBufferINT8U written;
    if (m.WriteToMemory(written) == 0) {
        QanZStorageMemBrowse again(written.GetData(), static_cast<uint32_t>(written.GetValidCount()));
        T reread;
        reread.Read(&again);
    }
    QanZStorageMemoryWrite single;
    m.WriteSingleFrame(&single);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QanZSemaphoreX::InitLockSystem();
    for (int32_t t = 1; t <= 37; ++t)
        g_Models[t - 1] = {static_cast<uint32_t>(90000 + 10 * t), t};
    T::SetModelIdTable(g_Models, 37);
    T::SetModeMatrixTable(g_Matrices, 2);
    QanZTiffExifKestu::SetModelNames("Compact", "Compact Two");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 24))
        return 0;
    {
        // The file with its maker note.
        QanZStorageMemBrowse storage(data, static_cast<uint32_t>(size));
        T model;
        if (model.Read(&storage) == 0) {
            Decode(model);
            FramesAndOutput(model, data, size);
        }
    }
    {
        // A DNG: the reader of its private data; a maker note made from it.
        QanZStorageMemBrowse storage(data, static_cast<uint32_t>(size));
        QanZTiffExifDNG dng;
        int32_t end = 0;
        if (dng.ReadDng(&storage, &end) == 0 || dng.GetMakerNoteObject()->Get()) {
            if (T* reader = T::Cast(dng.GetMakerNoteObject()->Get()))
                Decode(*reader);
            double g1 = 0;
            double g2 = 0;
            dng.GetLeicaWBGains(&g1, &g2);
            dng.ReadLeicaULongTable2();
            std::unique_ptr<T> made(T::CreateFromDNG(&dng));
            if (made)
                Decode(*made);
        }
    }
    {
        // The compact cameras' maker note, read with the file and copied.
        QanZStorageMemBrowse storage(data, static_cast<uint32_t>(size));
        QanZTiffExifKestu kestu;
        if (kestu.Read(&storage) == 0) {
            std::unique_ptr<QanZTiffExifKestu> made(QanZTiffExifKestu::CreateFromMakerNote(&kestu));
            QanZTiffExifKestu& k = made ? *made : kestu;
            uint32_t u = 0;
            int32_t i = 0;
            double r = 0;
            double b = 0;
            k.GetTag1004(&i, &i);
            k.GetTag100B(&r);
            k.GetTag100C(&r);
            k.GetModePrmNo(&u);
            k.GetWBGains1304(&r, &b);
            k.GetWBPreset131B(&r, &b, &r, &b, 2);
            QanZMatrix3 m;
            k.GetColorMatrix(19, 3, 0, &m, &m);
            QanZWBCalc calc;
            QanZTiffExifKestu::SetUpWBCalc(&k, &calc);
            QanZTiffExifTag tag;
            k.BuildMakerNoteTag(tag);
        }
    }
    {
        // The bytes as a maker-note block of either header form and byte order.
        T model;
        uint8_t mark = 0;
        const int32_t header = T::CheckMakerNoteHeader(data, static_cast<int32_t>(size), &mark);
        if (header >= 0 &&
            model.ReadMakerNoteInBlock(data, static_cast<int32_t>(size), header, 0, 0, mark != 0) == 0)
            Decode(model);
    }
    return 0;
}
