// Camera settings of the maker note for develop defaults and the shooting
// information: the finishing settings block, the finishing choice, bracketing,
// lens-correction settings as shown, sensor size and the software-version test.
#include <charconv>
#include <cstring>

#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"

namespace {

constexpr const char* kUtilityPrefix = "Photryx 5 Ver.";

// The version a.b.c written by the maker's utility behind its Software prefix.
bool UtilityVersion(const QanZString& software, int32_t* a, int32_t* b, int32_t* c)
{
    const char* text = software.GetText();
    const size_t prefix = std::strlen(kUtilityPrefix);
    if (!text || std::strncmp(text, kUtilityPrefix, prefix) != 0)
        return false;
    const char* p = text + prefix;
    const char* end = text + std::strlen(text);
    while (p < end && *p == ' ')
        ++p;
    int32_t* parts[3] = {a, b, c};
    for (int32_t i = 0; i < 3; ++i) {
        *parts[i] = 0;
        const char* stop = i < 2 ? static_cast<const char*>(std::memchr(p, '.', static_cast<size_t>(end - p))) : end;
        if (!stop)
            stop = end;
        std::from_chars(p, stop, *parts[i]);
        p = stop < end ? stop + 1 : end;
    }
    return true;
}

} // namespace

int16_t QanZTiffExifTorvex::GetFinishingBlock(_VXR_FINISHING_BLOCK* block)
{
    if (!m_Block583Decoded) {
        int32_t a = 0, b = 0, c = 0;
        if (GetCameraType() == 35 && UtilityVersion(GetSoftware(0), &a, &b, &c) && a == 5 && b == 9 && c <= 2)
            return -1;
        QanZBufferINT8U value;
        if (FetchBytes(583, kTypeUNDEFINED, value) != 0 || !value.GetData() || value.GetValidCount() < 48)
            return -1;
        const uint8_t* v = value.GetData();
        _VXR_FINISHING_BLOCK decoded{};
        for (int32_t i = 0; i < 17; ++i)
            decoded.Element[i] = U16(v + 2 * i);
        std::memcpy(decoded.Bytes, v + 34, 8);
        for (int32_t i = 0; i < 3; ++i)
            decoded.Element21[i] = U16(v + 42 + 2 * i);
        m_Block583 = decoded;
        m_Block583Decoded = true;
    }
    if (block)
        *block = m_Block583;
    return 0;
}

bool QanZTiffExifTorvex::HasFinishingBlock()
{
    if (!m_Block583Decoded)
        GetFinishingBlock(nullptr);
    return m_Block583Decoded;
}

int16_t QanZTiffExifTorvex::GetFinishingChoice(int32_t preset, int32_t* mode, int32_t*, int32_t* level4,
                                               int32_t* level5, int32_t* level3, int32_t* level2, int32_t* byte6,
                                               int32_t* byte7, int32_t* byte8, int32_t* byte9)
{
    if (!mode || !level4 || !level5 || !level3 || !level2 || !byte6 || !byte7 || !byte8 || !byte9)
        return -1;
    const int32_t type = GetCameraType();
    int8_t r[19] = {};
    int32_t chosen = 0;
    if (preset != 0) {
        const int16_t code = GetImageFinishingPreset(&chosen, r, preset, type);
        if (code != 0)
            return code;
    } else {
        if (GetFinishingSettings(r, type) != 0)
            return -1;
        chosen = MapImageFinishingCode(static_cast<uint8_t>(r[0]), type);
    }
    *mode = chosen;
    *level4 = r[4];
    *level5 = r[5];
    *level3 = r[3];
    *level2 = r[2];
    *byte6 = static_cast<uint8_t>(r[6]);
    *byte7 = static_cast<uint8_t>(r[7]);
    *byte8 = static_cast<uint8_t>(r[8]);
    *byte9 = static_cast<uint8_t>(r[9]);
    return 0;
}

int16_t QanZTiffExifTorvex::GetBracketSettings(int16_t* code, bool* extended, int32_t* form, int16_t* step, double* ev)
{
    static const double kT1[13] = {0, 0.3, 0.7, 1.0, 1.3, 1.7, 2.0, 2.3, 2.7, 3.0, 0.5, 1.5, 2.5};
    static const double kT2[5] = {1.0, 2.0, 3.0, 4.0, 5.0};
    static const double kT3[11] = {0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0};
    static const double kT4[16] = {0, 0.3, 0.7, 1.0, 1.3, 1.7, 2.0, 2.3, 2.7, 3.0, 3.3, 3.7, 4.0, 4.3, 4.7, 5.0};
    static const double kT5[13] = {0, 0.3, 0.5, 0.7, 1.0, 1.3, 1.5, 1.7, 2.0, 2.3, 2.5, 2.7, 3.0};
    if (!code || !extended || !form || !step)
        return -1;
    QanZBuffer<uint16_t> v;
    if (FetchShorts(24, v) != 0 || !v.GetData() || v.GetValidCount() < 1)
        return -1;
    const uint16_t first = v.GetData()[0];
    *code = static_cast<int16_t>(first);
    *extended = false;
    const int32_t type = GetCameraType();
    if ((type >= 1 && type <= 5) || v.GetValidCount() < 2)
        return -1;
    *extended = true;
    *form = v.GetData()[1] >> 8;
    const uint8_t s = static_cast<uint8_t>(v.GetData()[1] & 0xFF);
    *step = s;
    if (!ev)
        return 0;
    if (*form == 0) {
        const int32_t c = first;
        if (c <= 12)
            *ev = kT1[c & 15];
        else if (c >= 16 && c <= 20)
            *ev = kT2[c & 15];
        else if (c >= 4097 && c <= 4106)
            *ev = kT3[c & 15];
        else if (c >= 8193 && c <= 8207)
            *ev = kT4[c & 15];
        else
            *ev = 0.0;
        return 0;
    }
    if (*form == 8 || *form == 9) {
        int16_t result = 0;
        if ((s & 15) <= 12)
            *ev = kT5[s & 15];
        else
            result = -1;
        const int32_t high = s >> 4;
        if (high == 12) {
            if (result == 0)
                *ev = -*ev;
        } else if (high != 8) {
            result = -1;
        }
        return result;
    }
    *ev = s;
    return 0;
}

int16_t QanZTiffExifTorvex::GetLensCorrectionSettingsForDisplay(int32_t* distortion, int32_t* lateralColour,
                                                                int32_t* illumination, int32_t* fourth, int32_t* flag)
{
    const int16_t code = GetLensCorrectionSettings(distortion, lateralColour, illumination, fourth, flag);
    if (code != 0)
        return code;
    switch (GetCameraType()) {
    case 13: case 14: case 15: case 17: case 18: case 19: case 23: case 25:
        if (illumination)
            *illumination = -1;
        break;
    case 16: case 20: case 24: case 28:
        if (lateralColour)
            *lateralColour = -1;
        if (illumination)
            *illumination = -1;
        break;
    default:
        break;
    }
    return 0;
}

int16_t QanZTiffExifTorvex::GetSensorDimensions(double* width, double* height)
{
    if (!width || !height)
        return -1;
    uint16_t w = 0;
    uint16_t h = 0;
    if (GetSensorSize(&w, &h) == 0) {
        *width = w / 512.0;
        *height = h / 512.0;
        return 0;
    }
    _VXR_IMAGE_AREAS areas{};
    if (GetImageAreas(&areas) == 0) {
        *width = areas.Area[2] * static_cast<double>(areas.Scalar) / 10000 / 1000;
        *height = areas.Area[3] * static_cast<double>(areas.Scalar) / 10000 / 1000;
        return 0;
    }
    return GetSensorDimensions(GetCameraType(), width, height);
}

bool QanZTiffExifTorvex::IsNewAdjustmentScale()
{
    int32_t a = 0, b = 0, c = 0;
    if (UtilityVersion(GetSoftware(0), &a, &b, &c))
        return a > 5 || (a == 5 && b > 9) || (a == 5 && b == 9 && c > 2);
    const int32_t type = GetCameraType();
    return !(type >= 1 && type <= 34);
}
