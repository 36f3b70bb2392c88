// White-balance factors that make a developed colour neutral: the colour is run
// back through the develop's output gamma, tone curve and matrix to the camera's
// linear values, whose ratios give the new red and blue factors.
#include <memory>
#include <new>

#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbtiffmono16bitread/QanBRawReadHost.h"
#include "qanbtiffmono16bitread/QanBRawReadParam.h"

namespace {

// Scales the colour to 0 .. 1, maps it back with record and derives the factors.
int16_t FactorsFromRecord(const _QanFDevelopParam& record, double col0, double col1, double col2,
                          int32_t bitsPerPixel, double wbR, double wbB, double* outR, double* outB)
{
    const double scale = bitsPerPixel == 64 ? 65535.0 : 255.0;
    const double in[3] = {col0 / scale, col1 / scale, col2 / scale};
    double out[3] = {0.0, 0.0, 0.0};
    const int16_t result = record.MapColorToCamera(in, out);
    if (result != 0)
        return result;
    double r = wbR;
    double b = wbB;
    if (out[0] >= 1.0 && out[2] >= 1.0) {
        r = wbR * out[1] / out[2];
        b = wbB * out[1] / out[0];
    }
    if (outR)
        *outR = r;
    if (outB)
        *outB = b;
    return 0;
}

} // namespace

int16_t QanBRawReadHost::CalcWBFromColorSimple(QanBRawReadHost* host, int32_t makerCode, double col0, double col1,
                                               double col2, int32_t bitsPerPixel, double wbR, double wbB,
                                               int32_t colourFlag, int32_t toneIndex, double* outR, double* outB)
{
    if (bitsPerPixel != 32 && bitsPerPixel != 64)
        return kErrArgument;
    std::unique_ptr<_QanFDevelopParam> record(new (std::nothrow) _QanFDevelopParam);
    if (!record)
        return -1;
    if (const int16_t code = SetUpDevelopParam(host, record.get(), 1.0, 1.0, 1.0, colourFlag, toneIndex, makerCode);
        code != 0)
        return code;
    return FactorsFromRecord(*record, col0, col1, col2, bitsPerPixel, wbR, wbB, outR, outB);
}

int16_t QanBRawReadHost::CalcWBFromColor(QanBRawReadHost* host, int32_t makerCode, double col0, double col1,
                                         double col2, int32_t bitsPerPixel, const QanBRawReadParam& param,
                                         int32_t toneIndex, double* wbR, double* wbB)
{
    if (bitsPerPixel != 32 && bitsPerPixel != 64)
        return kErrArgument;
    std::unique_ptr<_QanFDevelopParam> record(new (std::nothrow) _QanFDevelopParam);
    if (!record)
        return -1;
    const int32_t colourFlag = param.m_ColorSpace == 11 || param.m_ColorSpace == 102 ? 1 : 0;
    int16_t code = SetUpDevelopParam(host, record.get(), 1.0, 1.0, 1.0, colourFlag, toneIndex, makerCode);
    if (code == 0)
        code = QanBRawReadParam::ApplyToDevelopParam(param, *record);
    if (code != 0)
        return code;
    return FactorsFromRecord(*record, col0, col1, col2, bitsPerPixel, param.m_WBR, param.m_WBB, wbR, wbB);
}

int16_t QanBRawReadHost::CalcWBFromColorKyocera(QanBRawReadHost* host, double col0, double col1, double col2,
                                                int32_t bitsPerPixel, const QanBRawReadParam& param,
                                                int32_t toneIndex, double* wbR, double* wbB)
{
    return CalcWBFromColor(host, kMakerKyocera, col0, col1, col2, bitsPerPixel, param, toneIndex, wbR, wbB);
}

int16_t QanBRawReadHost::CalcWBFromColorSimpleKyocera(QanBRawReadHost* host, double col0, double col1, double col2,
                                                      int32_t bitsPerPixel, double wbR, double wbB,
                                                      int32_t colourFlag, int32_t toneIndex, double* outR,
                                                      double* outB)
{
    return CalcWBFromColorSimple(host, kMakerKyocera, col0, col1, col2, bitsPerPixel, wbR, wbB, colourFlag,
                                 toneIndex, outR, outB);
}

int16_t QanBRawReadHost::CalcWBFromTccbPoint(QanBRawReadHost* host, int32_t makerCode, QanZTccb* image,
                                             uint64_t point, double wbR, double wbB, int32_t colourFlag,
                                             int32_t toneIndex, double* outR, double* outB)
{
    if (!image)
        return -1;
    const int32_t pixelSize = image->GetPixelSize();
    if (pixelSize != 4 && pixelSize != 8)
        return -1;
    const auto x = static_cast<int32_t>(static_cast<uint32_t>(point & 0xFFFFFFFFu));
    const auto y = static_cast<int32_t>(static_cast<uint32_t>(point >> 32));
    double sums[3] = {0.0, 0.0, 0.0};
    int32_t counted = 0;
    // The 6 x 6 square around the point; it lies right of and below the centre.
    for (int64_t row = int64_t(y) - 3; row <= int64_t(y) + 2; ++row) {
        for (int64_t col = int64_t(x) - 3; col <= int64_t(x) + 2; ++col) {
            if (row < INT32_MIN || row > INT32_MAX || col < INT32_MIN || col > INT32_MAX)
                continue;
            uint16_t pixel[4] = {0, 0, 0, 0};
            if (image->GetPixel(static_cast<int32_t>(col), static_cast<int32_t>(row), pixel) != 0)
                continue;
            uint32_t channels[4];
            if (pixelSize == 8) {
                for (int c = 0; c < 4; ++c)
                    channels[c] = pixel[c];
            } else {
                const auto* bytes = reinterpret_cast<const uint8_t*>(pixel);
                for (int c = 0; c < 4; ++c)
                    channels[c] = bytes[c];
            }
            if (channels[0] == 0 || channels[1] == 0 || channels[2] == 0 || channels[3] == 0)
                continue;
            for (int c = 0; c < 3; ++c)
                sums[c] += channels[c];
            ++counted;
        }
    }
    if (counted == 0)
        return -1;
    return CalcWBFromColorSimple(host, makerCode, sums[0] / counted, sums[1] / counted, sums[2] / counted,
                                 pixelSize * 8, wbR, wbB, colourFlag, toneIndex, outR, outB);
}

int16_t QanBRawReadHost::CalcWBFromTccbPointKyocera(QanBRawReadHost* host, QanZTccb* image, uint64_t point,
                                                    double wbR, double wbB, int32_t colourFlag, int32_t toneIndex,
                                                    double* outR, double* outB)
{
    return CalcWBFromTccbPoint(host, kMakerKyocera, image, point, wbR, wbB, colourFlag, toneIndex, outR, outB);
}
