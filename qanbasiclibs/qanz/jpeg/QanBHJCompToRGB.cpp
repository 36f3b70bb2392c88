#include "qanbasiclibs/qanz/jpeg/QanBHJCompToRGB.h"

namespace {

// The JFIF coefficients 1, -0.34414, -0.71414, 1.402 and 1.772 times 16384.
constexpr int32_t kY = 16384;
constexpr int32_t kCbGreen = -5637;
constexpr int32_t kCrGreen = -11699;
constexpr int32_t kCrRed = 22970;
constexpr int32_t kCbBlue = 29032;

void FillChroma(int32_t* table, int32_t k)
{
    // Division truncates towards zero, as the table layout wants.
    for (int32_t v = 0; v < 2048; ++v)
        table[v] = k / 2 + v * k;
    const int32_t base = static_cast<int32_t>(-4097LL * k / 2);
    for (int32_t j = 0; j < 2048; ++j)
        table[2048 + j] = base + j * k;
}

QanBHJCompToRGB::Tables* MakeTables()
{
    static QanBHJCompToRGB::Tables tables;
    for (int32_t v = 0; v < 2048; ++v)
        tables.m_Y[v] = 8413184 + v * kY;
    for (int32_t j = 0; j < 2048; ++j)
        tables.m_Y[2048 + j] = -25149440 + j * kY;
    FillChroma(tables.m_CbGreen, kCbGreen);
    FillChroma(tables.m_CrGreen, kCrGreen);
    FillChroma(tables.m_CrRed, kCrRed);
    FillChroma(tables.m_CbBlue, kCbBlue);
    return &tables;
}

// A sample in pixel units, rounded to the nearest level.
inline int32_t SampleToByte(int32_t sample)
{
    const int32_t v = ((sample + 2) >> 2) + 128;
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

const int16_t kLuminance[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
};

const int16_t kChrominance[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
};

} // namespace

const QanBHJCompToRGB::Tables& QanBHJCompToRGB::GetTables()
{
    static const Tables* tables = MakeTables();
    return *tables;
}

void QanBHJCompToRGB::Setup(QANBHJIMAGEINFO* frame)
{
    if (frame->m_ColourType == kJpegColourUnknown) {
        if (frame->m_ComponentCount == 1) {
            frame->m_ColourType = kJpegColourGrey;
        } else if (frame->m_ComponentCount == 3) {
            const bool rgb = frame->m_Components[0].m_Id == 'R' && frame->m_Components[1].m_Id == 'G' &&
                             frame->m_Components[2].m_Id == 'B';
            frame->m_ColourType = rgb ? kJpegColourRGB : kJpegColourYCbCr;
        }
    }
    if (frame->m_ColourType == kJpegColourYCbCr) {
        BuildTables();
        m_pfnConvert = ConvertYCbCr;
    } else if (frame->m_ColourType == kJpegColourRGB) {
        m_pfnConvert = ConvertRgb;
    } else {
        m_pfnConvert = ConvertGrey;
    }
}

void QanBHJCompToRGB::ConvertYCbCr(Pixel* pixel, const int32_t** samples)
{
    const Tables& t = GetTables();
    const int32_t y = t.m_Y[Index(*samples[0]++)];
    const int32_t cb = Index(*samples[1]++);
    const int32_t cr = Index(*samples[2]++);
    pixel->m_Red = Clamp(y + t.m_CrRed[cr]);
    pixel->m_Blue = Clamp(y + t.m_CbBlue[cb]);
    pixel->m_Green = Clamp(y + t.m_CbGreen[cb] + t.m_CrGreen[cr]);
}

void QanBHJCompToRGB::ConvertRgb(Pixel* pixel, const int32_t** samples)
{
    pixel->m_Red = SampleToByte(*samples[0]++);
    pixel->m_Green = SampleToByte(*samples[1]++);
    pixel->m_Blue = SampleToByte(*samples[2]++);
}

void QanBHJCompToRGB::ConvertGrey(Pixel* pixel, const int32_t** samples)
{
    const int32_t v = SampleToByte(*samples[0]++);
    pixel->m_Red = pixel->m_Green = pixel->m_Blue = v;
}

const int16_t* QanBHJStandardQuantTable(int32_t index)
{
    if (index == 0)
        return kLuminance;
    if (index == 1)
        return kChrominance;
    return nullptr;
}
