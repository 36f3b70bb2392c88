// The compact cameras' maker note.
#include "qanbasiclibs/qanz/makernote/QanZTiffExifKestu.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvexData.h"

#include <climits>
#include <cstring>
#include <mutex>
#include <string>

#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvexMatrix.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

using namespace QanZTiffExifTorvexData;

namespace {

constexpr uint8_t kSignature[6] = {'K', 'e', 's', 't', 'u', 0};
constexpr int32_t kHeaderSize = 8;

struct ModelNames {
    std::mutex lock;
    std::string first;
    std::string second;
};

ModelNames& Names()
{
    static ModelNames names;
    return names;
}

// The primaries of the two models, as rows of a sensor-to-sRGB matrix.
constexpr double kPrimaries[9] = {1.78698273375181,   -0.204988220705174, -0.00917308000757859,
                                  -0.599656787193083, 1.76443578378107,   -0.3435278141773,
                                  -0.187325946558732, -0.559447563075897, 1.35270089418488};

} // namespace

QanZTiffExifKestu::QanZTiffExifKestu()
{
    SetMakerNoteTagNames(nullptr);
}

QanZTiffExifKestu::QanZTiffExifKestu(const QanZTiffExif& source) : QanZTiffExifWithMakerNote(source)
{
    SetMakerNoteTagNames(nullptr);
}

QanZTiffExifKestu::QanZTiffExifKestu(const QanZTiffExifKestu& other)
    : QanZTiffExifWithMakerNote(other), m_bModelTypeKnown(other.m_bModelTypeKnown), m_nModelType(other.m_nModelType)
{
}

QanZTiffExifKestu::~QanZTiffExifKestu() = default;

QanZTiffExif* QanZTiffExifKestu::Clone() const
{
    return new (std::nothrow) QanZTiffExifKestu(*this);
}

int32_t QanZTiffExifKestu::GetKind()
{
    return kKindKestu;
}

int16_t QanZTiffExifKestu::CopyFrom(const QanZTiffExifWithMakerNote& other)
{
    CopyMakerNoteValues(other);
    return 0;
}

int32_t QanZTiffExifKestu::CheckMakerNoteHeader(const uint8_t* bytes, int32_t length)
{
    return bytes && length >= 6 && std::memcmp(bytes, kSignature, 6) == 0 ? kHeaderSize : -1;
}

int32_t QanZTiffExifKestu::IsMakerNoteHeader(const uint8_t* bytes, int32_t length)
{
    return CheckMakerNoteHeader(bytes, length);
}

int32_t QanZTiffExifKestu::GetMakerNoteHeaderSize()
{
    return kHeaderSize;
}

int16_t QanZTiffExifKestu::WriteMakerNoteHeader(uint8_t* destination)
{
    if (!destination)
        return -1;
    std::memcpy(destination, kSignature, 6);
    destination[6] = 0;
    destination[7] = 0;
    return 0;
}

int16_t QanZTiffExifKestu::BuildMakerNoteTag(QanZTiffExifTag& tag)
{
    return MakeUpMakerNote(tag, GetTiffHeaderOffset());
}

QanZTiffExifKestu* QanZTiffExifKestu::CreateFromMakerNote(QanZTiffExif* source)
{
    if (!source)
        return nullptr;
    QanZBufferINT8U bytes;
    uint32_t valueOffset = 0;
    if (source->GetMakerNote(bytes, &valueOffset) != 0 || !bytes.GetData() ||
        CheckMakerNoteHeader(bytes.GetData(), bytes.GetValidCount()) < 0 || bytes.GetValidCount() <= kHeaderSize)
        return nullptr;
    auto* model = new (std::nothrow) QanZTiffExifKestu();
    if (!model)
        return nullptr;
    // The maker note's IFD is stored in the order of the file that holds it.
    const bool big = source->IsBigEndian();
    const int64_t tiffHeader = source->GetTiffHeaderOffset();
    const int64_t bias = -(tiffHeader + valueOffset + kHeaderSize);
    const auto blockSize = static_cast<uint32_t>(bytes.GetValidCount() - kHeaderSize);
    QanZStorageMemBrowse block(bytes.GetData() + kHeaderSize, blockSize);
    if (model->CopyValues(*source) != 0 || bias < INT32_MIN || tiffHeader > INT32_MAX ||
        model->ReadMakerNoteIFD(&block, big, static_cast<int32_t>(tiffHeader), false, static_cast<int32_t>(bias),
                                true) != 0) {
        delete model;
        return nullptr;
    }
    model->m_bMakerNoteBigEndian = big;
    model->m_bModelTypeKnown = 0;
    model->m_nModelType = 0;
    return model;
}

void QanZTiffExifKestu::SetModelNames(const char* first, const char* second)
{
    ModelNames& names = Names();
    std::lock_guard<std::mutex> guard(names.lock);
    names.first = first ? first : "";
    names.second = second ? second : "";
}

int16_t QanZTiffExifKestu::GetModelType(int32_t* type, uint8_t* modelTag)
{
    if (!type)
        return -1;
    if (m_bModelTypeKnown) {
        *type = m_nModelType;
        return 0;
    }
    QanZTiffExifTag tag;
    if (GetTag(&tag, 0, kTagUniqueCameraModel, nullptr) == 0) {
        if (modelTag)
            *modelTag = 0;
    } else if (GetTag(&tag, 0, kTagModel, nullptr) == 0) {
        if (modelTag)
            *modelTag = 1;
    } else {
        return -1;
    }
    QanZString text;
    if (tag.GetASCII(text) != 0)
        return -1;
    text.Trim();
    std::string first;
    std::string second;
    {
        ModelNames& names = Names();
        std::lock_guard<std::mutex> guard(names.lock);
        first = names.first;
        second = names.second;
    }
    if (!first.empty() && text == first.c_str())
        m_nModelType = 1;
    else if (!second.empty() && text == second.c_str())
        m_nModelType = 2;
    else
        return -1;
    m_bModelTypeKnown = 1;
    *type = m_nModelType;
    return 0;
}

int16_t QanZTiffExifKestu::GetCameraType(int32_t* type)
{
    if (!type)
        return -10007;
    *type = GetCameraTypeValue();
    return 0;
}

int32_t QanZTiffExifKestu::GetCameraTypeValue()
{
    int32_t model = 0;
    if (GetModelType(&model, nullptr) != 0)
        return -1;
    return model == 1 ? 30 : (model == 2 ? 31 : -1);
}

// --- Readers ------------------------------------------------------------------------

template <class T>
int16_t QanZTiffExifKestu::ReadShort(uint16_t id, T* value)
{
    QanZTiffExifTag tag;
    QanZBuffer<uint16_t> v;
    if (!value || GetMakerNoteTag(&tag, id) != 0 || tag.GetSHORT(v) != 0 || !v.GetData() || v.GetValidCount() != 1)
        return -1;
    *value = static_cast<T>(v.GetData()[0]);
    return 0;
}

template <class T>
int16_t QanZTiffExifKestu::ReadLong(uint16_t id, T* value)
{
    QanZTiffExifTag tag;
    QanZBuffer<uint32_t> v;
    if (!value || GetMakerNoteTag(&tag, id) != 0 || tag.GetLONG(v) != 0 || !v.GetData() || v.GetValidCount() != 1)
        return -1;
    *value = static_cast<T>(v.GetData()[0]);
    return 0;
}

int16_t QanZTiffExifKestu::ReadRational(uint16_t id, double* value)
{
    QanZTiffExifTag tag;
    if (!value || GetMakerNoteTag(&tag, id) != 0)
        return -1;
    // A RATIONAL of one value decides alone; only another tag is tried signed.
    if (tag.type == kTypeRATIONAL && tag.count == 1) {
        QanZBuffer<QanZTiffExifRational> r;
        if (tag.GetRATIONAL(r) != 0 || !r.GetData() || r.GetData()[0].denominator == 0)
            return -1;
        *value = static_cast<double>(r.GetData()[0].numerator) / r.GetData()[0].denominator;
        return 0;
    }
    QanZBuffer<QanZTiffExifSrational> s;
    if (tag.count != 1 || tag.GetSRATIONAL(s) != 0 || !s.GetData() || s.GetData()[0].denominator == 0)
        return -1;
    *value = static_cast<double>(s.GetData()[0].numerator) / s.GetData()[0].denominator;
    return 0;
}

int16_t QanZTiffExifKestu::GetTag1001(uint32_t* value)
{
    return ReadShort(0x1001, value);
}

int16_t QanZTiffExifKestu::GetTag1003(int32_t* value)
{
    return ReadShort(0x1003, value);
}

int16_t QanZTiffExifKestu::GetTag1006(uint32_t* value)
{
    return ReadShort(0x1006, value);
}

int16_t QanZTiffExifKestu::GetTag1007(int32_t* value)
{
    return ReadShort(0x1007, value);
}

int16_t QanZTiffExifKestu::GetTag100A(int32_t* value)
{
    return ReadShort(0x100A, value);
}

int16_t QanZTiffExifKestu::GetTag100E(int32_t* value)
{
    return ReadShort(0x100E, value);
}

int16_t QanZTiffExifKestu::GetTag100F(int32_t* value)
{
    return ReadShort(0x100F, value);
}

int16_t QanZTiffExifKestu::GetTag1010(int32_t* value)
{
    return ReadShort(0x1010, value);
}

int16_t QanZTiffExifKestu::GetTag1012(uint32_t* value)
{
    return ReadLong(0x1012, value);
}

int16_t QanZTiffExifKestu::GetTag1013(uint32_t* value)
{
    return ReadLong(0x1013, value);
}

int16_t QanZTiffExifKestu::GetTag1014(uint32_t* value)
{
    return ReadLong(0x1014, value);
}

int16_t QanZTiffExifKestu::GetTag1015(int32_t* value)
{
    return ReadShort(0x1015, value);
}

int16_t QanZTiffExifKestu::GetTag1016(int32_t* value)
{
    return ReadShort(0x1016, value);
}

int16_t QanZTiffExifKestu::GetTag1021(int32_t* value)
{
    return ReadLong(0x1021, value);
}

int16_t QanZTiffExifKestu::GetTag1022(int32_t* value)
{
    return ReadLong(0x1022, value);
}

int16_t QanZTiffExifKestu::GetTag1307(uint32_t* kelvin)
{
    return ReadLong(0x1307, kelvin);
}

int16_t QanZTiffExifKestu::GetTag1806(int32_t* value)
{
    return ReadLong(0x1806, value);
}

int16_t QanZTiffExifKestu::GetTag1004(int32_t* value0, int32_t* value1)
{
    QanZTiffExifTag tag;
    QanZBuffer<uint16_t> v;
    if (!value0 || !value1 || GetMakerNoteTag(&tag, 0x1004) != 0 || tag.GetSHORT(v) != 0 || !v.GetData() ||
        v.GetValidCount() != 2)
        return -1;
    *value0 = v.GetData()[0];
    *value1 = v.GetData()[1];
    return 0;
}

int16_t QanZTiffExifKestu::GetTag100B(double* value)
{
    return ReadRational(0x100B, value);
}

int16_t QanZTiffExifKestu::GetTag100C(double* value)
{
    double v = 0.0;
    if (!value || ReadRational(0x100C, &v) != 0)
        return -1;
    *value = v / 48.0;
    return 0;
}

int16_t QanZTiffExifKestu::GetTag1019(uint8_t* flag)
{
    uint32_t v = 0;
    if (!flag || ReadShort(0x1019, &v) != 0)
        return -1;
    *flag = v != 0;
    return 0;
}

int16_t QanZTiffExifKestu::GetTag1705(uint8_t* flag)
{
    uint32_t v = 0;
    if (!flag || ReadShort(0x1705, &v) != 0)
        return -1;
    *flag = v != 0;
    return 0;
}

// --- White balance ----------------------------------------------------------------------

int16_t QanZTiffExifKestu::ReadGainPair(uint16_t red, uint16_t blue, double* r, double* b)
{
    uint32_t vr = 0;
    uint32_t vb = 0;
    if (!r || !b || ReadLong(red, &vr) != 0 || ReadLong(blue, &vb) != 0)
        return -1;
    *r = vr / 1024.0;
    *b = vb / 1024.0;
    return 0;
}

int16_t QanZTiffExifKestu::GetWBGains1300(double* r, double* b)
{
    return ReadGainPair(0x1300, 0x1301, r, b);
}

int16_t QanZTiffExifKestu::GetWBGains1309(double* r, double* b)
{
    return ReadGainPair(0x1309, 0x130A, r, b);
}

int16_t QanZTiffExifKestu::GetWBGains130B(double* r, double* b)
{
    return ReadGainPair(0x130B, 0x130C, r, b);
}

int16_t QanZTiffExifKestu::GetWBGains130D(double* r, double* b)
{
    return ReadGainPair(0x130D, 0x130E, r, b);
}

int16_t QanZTiffExifKestu::GetWBGains130F(double* r, double* b)
{
    return ReadGainPair(0x130F, 0x1310, r, b);
}

int16_t QanZTiffExifKestu::GetWBGains1311(double* r, double* b)
{
    return ReadGainPair(0x1311, 0x1312, r, b);
}

int16_t QanZTiffExifKestu::GetWBGains1313(double* r, double* b)
{
    return ReadGainPair(0x1313, 0x1314, r, b);
}

int16_t QanZTiffExifKestu::GetWBGains1315(double* r, double* b)
{
    return ReadGainPair(0x1315, 0x1316, r, b);
}

int16_t QanZTiffExifKestu::GetWBGains1317(double* r, double* b)
{
    return ReadGainPair(0x1317, 0x1318, r, b);
}

int16_t QanZTiffExifKestu::GetWBGains1319(double* r, double* b)
{
    return ReadGainPair(0x1319, 0x131A, r, b);
}

int16_t QanZTiffExifKestu::GetWBGains131B(double* r, double* b)
{
    return ReadGainPair(0x131B, 0x131C, r, b);
}

int16_t QanZTiffExifKestu::GetWBGains131D(double* r, double* b)
{
    return ReadGainPair(0x131D, 0x131E, r, b);
}

int16_t QanZTiffExifKestu::GetWBGains1304(double* red, double* blue)
{
    QanZTiffExifTag tag;
    QanZBuffer<uint32_t> v;
    int16_t code = GetMakerNoteTag(&tag, 0x1304);
    if (code != 0)
        return code;
    if (tag.GetLONG(v) != 0 || !v.GetData() || v.GetValidCount() != 1)
        return -1;
    if (red)
        *red = v.GetData()[0] / 1024.0;
    code = GetMakerNoteTag(&tag, 0x1305);
    if (code != 0)
        return code;
    if (tag.GetLONG(v) != 0 || !v.GetData() || v.GetValidCount() != 1)
        return -1;
    if (blue)
        *blue = v.GetData()[0] / 1024.0;
    return 0;
}

int16_t QanZTiffExifKestu::ReadPreset(uint16_t red, uint16_t blue, double temperature, double offset, double* r,
                                      double* b, double* t, double* o, int32_t modelType)
{
    if (!t || !o || ReadGainPair(red, blue, r, b) != 0)
        return -1;
    if (modelType != 1 && modelType != 2)
        return -1;
    *t = temperature;
    *o = offset;
    return 0;
}

int16_t QanZTiffExifKestu::GetWBPreset1309(double* r, double* b, double* t, double* o, int32_t m)
{
    return ReadPreset(0x1309, 0x130A, 4800, 0.0062, r, b, t, o, m);
}

int16_t QanZTiffExifKestu::GetWBPreset130B(double* r, double* b, double* t, double* o, int32_t m)
{
    return ReadPreset(0x130B, 0x130C, 8000, 0.0036, r, b, t, o, m);
}

int16_t QanZTiffExifKestu::GetWBPreset130D(double* r, double* b, double* t, double* o, int32_t m)
{
    return ReadPreset(0x130D, 0x130E, 6000, 0.0026, r, b, t, o, m);
}

int16_t QanZTiffExifKestu::GetWBPreset130F(double* r, double* b, double* t, double* o, int32_t m)
{
    return ReadPreset(0x130F, 0x1310, 6900, 0.0013, r, b, t, o, m);
}

int16_t QanZTiffExifKestu::GetWBPreset1311(double* r, double* b, double* t, double* o, int32_t m)
{
    return ReadPreset(0x1311, 0x1312, 4800, -0.003, r, b, t, o, m);
}

int16_t QanZTiffExifKestu::GetWBPreset1313(double* r, double* b, double* t, double* o, int32_t m)
{
    return ReadPreset(0x1313, 0x1314, 4000, 0.011, r, b, t, o, m);
}

int16_t QanZTiffExifKestu::GetWBPreset1315(double* r, double* b, double* t, double* o, int32_t m)
{
    return ReadPreset(0x1315, 0x1316, 3200, 0.004, r, b, t, o, m);
}

int16_t QanZTiffExifKestu::GetWBPreset1317(double* r, double* b, double* t, double* o, int32_t m)
{
    return ReadPreset(0x1317, 0x1318, 2850, 0.0044, r, b, t, o, m);
}

int16_t QanZTiffExifKestu::GetWBPreset131B(double* r, double* b, double* t, double* o, int32_t m)
{
    return ReadPreset(0x131B, 0x131C, 6150, 0.0, r, b, t, o, m);
}

// --- Derived values ---------------------------------------------------------------------

int16_t QanZTiffExifKestu::GetModePrmNo(uint32_t* mode)
{
    if (!mode)
        return -10007;
    int32_t setting = 0;
    if (GetTag1010(&setting) != 0)
        return -1;
    switch (setting) {
    case 1:
    case 19:
        *mode = QanZTiffExifTorvex::VXR_MODEPRM_COMPACT_VIVID;
        break;
    case 3:
    case 5:
        *mode = QanZTiffExifTorvex::VXR_MODEPRM_MONOCHROME;
        break;
    case 22:
        *mode = 18;
        break;
    case 24:
        *mode = 16;
        break;
    default:
        *mode = QanZTiffExifTorvex::VXR_MODEPRM_COMPACT_STANDARD;
        break;
    }
    return 0;
}

int16_t QanZTiffExifKestu::GetColorMatrix(int32_t mode, int32_t filterEffect, int32_t flag, QanZMatrix3* matrix,
                                          QanZMatrix3* converted)
{
    using namespace QanZTiffExifTorvexMatrix;
    const int32_t type = GetCameraTypeValue();
    QanZMatrix3 m;
    if (mode == QanZTiffExifTorvex::VXR_MODEPRM_MONOCHROME) {
        QanZMatrix3 base;
        if (GetColorMatrix(QanZTiffExifTorvex::VXR_MODEPRM_COMPACT_STANDARD, 0, flag, &base, nullptr) != 0)
            return -3;
        // A filter the cameras do not have gives no matrix, not a black one.
        if (filterEffect < 0 || filterEffect > 8)
            return -10002;
        QanZMatrix3 filter;
        QanZTiffExifTorvex::GetMonochromeFilterMatrix(type, filterEffect, &filter);
        m = Then(filter, base);
    } else {
        int32_t matrixType = 0;
        if (QanZTiffExifTorvex::GetModeMatrixType(mode, &matrixType) != 0 ||
            QanZTiffExifTorvex::GetBuiltInModeMatrix(matrixType, type, flag, &m) != 0)
            return -1;
    }
    if (matrix)
        *matrix = m;
    if (converted)
        *converted = Then(FromArray(kSRGBToAdobeRGB), m);
    return 0;
}

int16_t QanZTiffExifKestu::GetWBCalibration(QanZTiffExifKestu* source, QanZTiffExifTorvex::WBCalibration* out)
{
    if (!out)
        return -10007;
    const int32_t type = source ? source->GetCameraTypeValue() : -1;
    if (type != 30 && type != 31)
        return -10002;
    double gainR[3] = {1.83628046124524, 3.20503896401581, 3.99820256807384};
    double gainB[3] = {2.8543309791239, 1.47012028122917, 1.12331195320207};
    double temperature[3] = {2460.0, 5160.0, 8120.0};
    double offset[3] = {0.0, 0.003, 0.004};
    if (type == 31) {
        double r = 0.0;
        double b = 0.0;
        if (source->GetWBGains1317(&r, &b) == 0) {
            gainR[0] = r, gainB[0] = b, temperature[0] = 2850.0, offset[0] = 0.0044;
        }
        if (source->GetWBGains1309(&r, &b) == 0) {
            gainR[1] = r, gainB[1] = b, temperature[1] = 4800.0, offset[1] = 0.0062;
        }
        if (source->GetWBGains130B(&r, &b) == 0) {
            gainR[2] = r, gainB[2] = b, temperature[2] = 8000.0, offset[2] = 0.0036;
        }
    }
    out->RefGainR = 3.20503896401581;
    out->RefGainB = 1.47012028122917;
    out->RefTemperature = 5160.0;
    out->RefOffset = 0.003;
    out->SensorMatrix = QanZTiffExifTorvexMatrix::FromArray(kPrimaries);
    out->Count = 3;
    if (!out->GainR.Alloc(3, true) || !out->GainB.Alloc(3, true) || !out->Temperature.Alloc(3, true) ||
        !out->Offset.Alloc(3, true))
        return -1;
    for (int32_t i = 0; i < 3; ++i) {
        out->GainR.GetData()[i] = gainR[i];
        out->GainB.GetData()[i] = gainB[i];
        out->Temperature.GetData()[i] = temperature[i];
        out->Offset.GetData()[i] = offset[i];
    }
    return 0;
}

int16_t QanZTiffExifKestu::SetUpWBCalc(QanZTiffExifKestu* source, QanZWBCalc* calc)
{
    if (!calc)
        return -10007;
    QanZTiffExifTorvex::WBCalibration calibration;
    const int16_t code = GetWBCalibration(source, &calibration);
    if (code != 0)
        return code;
    return QanZTiffExifTorvex::SetUpCalculator(calc, calibration);
}
