#include "qanbasiclibs/qanz/math/QanZFilterObject.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/core/QanZStringEx2.h"

namespace {

void AppendF(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));

void AppendF(std::string& text, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
        const size_t old = text.size();
        text.resize(old + static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data() + old, static_cast<size_t>(n) + 1, format, again);
        text.resize(old + static_cast<size_t>(n));
    }
    va_end(again);
}

void AppendTap(std::string& text, int32_t tap, int32_t div, bool asReal, char separator)
{
    if (asReal)
        AppendF(text, "%8f%c", static_cast<double>(tap) / div, separator);
    else
        AppendF(text, "%5d%c", tap, separator);
}

void LogFailure(const char* function, int line, const char* message)
{
    QanZDebug::Assert(0, __FILE__, line, message, true, 0, nullptr, function);
}

// The taps of a kernel: allocated into buffer, copied or zeroed, summed. 0, or -1
// with the buffer freed when the allocation fails or the sum is not a positive int32.
int16_t FillTaps(QanZBufferINT32S& buffer, const int32_t* taps, int32_t count, int32_t* sum, const char* function)
{
    int32_t* data = buffer.Allocate(count, true, -1);
    if (!data) {
        LogFailure(function, __LINE__, "the taps cannot be allocated");
        return -1;
    }
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        data[i] = taps ? taps[i] : 0;
        total += data[i];
    }
    // Every consumer divides by the sum: a kernel without a positive one is refused.
    if (total <= 0 || total > INT32_MAX) {
        LogFailure(function, __LINE__, "the taps do not sum to a positive divisor");
        buffer.DeleteFunc();
        return -1;
    }
    *sum = static_cast<int32_t>(total);
    return 0;
}

} // namespace

int16_t QanZFilterObjectBasicFunctions::QuantizeToSum(int32_t* out, const double* weights, int32_t count,
                                                      int32_t residualIndex, int32_t target)
{
    if (!out || !weights || count < 1 || residualIndex < 0 || residualIndex >= count)
        return -1;
    double sum = 0.0;
    for (int32_t i = 0; i < count; ++i)
        sum += weights[i];
    if (sum == 0.0 || !std::isfinite(sum)) {
        LogFailure("QanZFilterObjectBasicFunctions::QuantizeToSum", __LINE__, "the weights have no usable sum");
        return -1;
    }
    auto total = [&](double scale) {
        int64_t t = 0;
        for (int32_t i = 0; i < count; ++i) {
            out[i] = QanZMath::SaturateToInt32(std::floor(scale * weights[i] + 0.5));
            t += out[i];
        }
        return t;
    };
    double c = target / sum;
    double lo = 0.8 * c;
    double hi = 1.2 * c;
    double bestScale = c;
    int64_t bestDistance = INT64_MAX;
    for (int round = 0; round < 32; ++round) {
        const int64_t t = total(c);
        const int64_t distance = t > target ? t - target : target - t;
        if (distance < bestDistance) {
            bestDistance = distance;
            bestScale = c;
        }
        if (t == target)
            break;
        if (t > target) {
            hi = c;
            c = (lo + c) * 0.5;
        } else {
            lo = c;
            c = (c + hi) * 0.5;
        }
    }
    const int64_t t = total(bestScale);
    const int64_t residual = static_cast<int64_t>(out[residualIndex]) + (target - t);
    if (residual < INT32_MIN || residual > INT32_MAX) {
        LogFailure("QanZFilterObjectBasicFunctions::QuantizeToSum", __LINE__, "the residual tap overflows");
        return -1;
    }
    out[residualIndex] = static_cast<int32_t>(residual);
    return 0;
}

int16_t QanZFilterObjectBasicFunctions::Quantize(int32_t* out, const double* weights, int32_t count,
                                                 int32_t residualIndex)
{
    int32_t target = QANZFILTERCALC_NORMALIZE_DIV;
    if (QuantizeToSum(out, weights, count, residualIndex, target) != 0)
        return -1;
    int64_t absolute = 0;
    for (int32_t i = 0; i < count; ++i)
        absolute += std::llabs(static_cast<int64_t>(out[i]));
    if (absolute <= QANZFILTERCALC_NORMALIZE_DIV)
        return 0;
    int64_t limit = QANZFILTERCALC_NORMALIZE_DIV;
    while (limit < absolute) {
        target /= 2;
        limit *= 2;
        if (target < 256) {
            LogFailure("QanZFilterObjectBasicFunctions::Quantize", __LINE__, "the kernel needs a divisor below 256");
            return -1;
        }
    }
    return QuantizeToSum(out, weights, count, residualIndex, target);
}

void QanZFilterObject1D::Clear()
{
    m_Buff.DeleteFunc();
    m_nDiv = 0;
    m_nCenter = 0;
}

int16_t QanZFilterObject1D::SetKernel(const int32_t* taps, int32_t count, int32_t centre)
{
    if (centre >= count)
        return -1;
    if (count <= 0) {
        Clear();
        return 0;
    }
    int32_t sum = 0;
    if (FillTaps(m_Buff, taps, count, &sum, "QanZFilterObject1D::SetKernel") != 0) {
        Clear();
        return -1;
    }
    m_nCenter = centre < 0 ? count / 2 : centre;
    m_nDiv = sum;
    return 0;
}

int16_t QanZFilterObject1D::SetKernel(const double* weights, int32_t count, int32_t centre)
{
    if (!weights || count < 1)
        return SetKernel(static_cast<const int32_t*>(nullptr), count, centre);
    if (centre >= count)
        return -1;
    if (centre < 0)
        centre = count / 2;
    std::vector<int32_t> taps;
    try {
        taps.resize(static_cast<size_t>(count));
    } catch (...) {
        return -1;
    }
    if (Quantize(taps.data(), weights, count, centre) != 0)
        return -1;
    return SetKernel(taps.data(), count, centre);
}

QanZStringEx2& QanZFilterObject1D::ToString(QanZStringEx2& out, bool asReal, bool tabSeparated) const
{
    const char separator = tabSeparated ? '\t' : '|';
    std::string text;
    const int32_t length = GetLength();
    if (length > 0) {
        AppendF(text, "nDiv=%d\n", m_nDiv);
        AppendF(text, "Center=%d\n", m_nCenter);
        for (int32_t i = 0; i < length; ++i)
            AppendF(text, " %3d %c", i, separator);
        text += '\n';
        for (int32_t i = 0; i < length; ++i)
            AppendTap(text, m_Buff.m_Data[i], m_nDiv, asReal, separator);
    }
    out = text.c_str();
    return out;
}

void QanZFilterObject2D::Clear()
{
    m_Buff.DeleteFunc();
    m_nDiv = 0;
    m_nCenterX = 0;
    m_nCenterY = 0;
    m_nWidth = 0;
    m_nHeight = 0;
}

int16_t QanZFilterObject2D::SetKernel(const int32_t* taps, int32_t width, int32_t height, int32_t centreX,
                                      int32_t centreY)
{
    if (centreX >= width || centreY >= height)
        return -1;
    if (width <= 0 || height <= 0) {
        Clear();
        return 0;
    }
    int32_t count = 0;
    if (__builtin_mul_overflow(width, height, &count)) {
        LogFailure("QanZFilterObject2D::SetKernel", __LINE__, "the kernel is too large");
        Clear();
        return -1;
    }
    int32_t sum = 0;
    if (FillTaps(m_Buff, taps, count, &sum, "QanZFilterObject2D::SetKernel") != 0) {
        Clear();
        return -1;
    }
    m_nWidth = width;
    m_nHeight = height;
    m_nCenterX = centreX < 0 ? width / 2 : centreX;
    m_nCenterY = centreY < 0 ? height / 2 : centreY;
    m_nDiv = sum;
    return 0;
}

int16_t QanZFilterObject2D::SetKernel(const double* weights, int32_t width, int32_t height, int32_t centreX,
                                      int32_t centreY)
{
    if (!weights || width <= 0 || height <= 0)
        return SetKernel(static_cast<const int32_t*>(nullptr), width, height, centreX, centreY);
    if (centreX >= width || centreY >= height)
        return -1;
    if (centreX < 0)
        centreX = width / 2;
    if (centreY < 0)
        centreY = height / 2;
    int32_t count = 0;
    if (__builtin_mul_overflow(width, height, &count))
        return -1;
    std::vector<int32_t> taps;
    try {
        taps.resize(static_cast<size_t>(count));
    } catch (...) {
        return -1;
    }
    if (Quantize(taps.data(), weights, count, centreX + centreY * width) != 0)
        return -1;
    return SetKernel(taps.data(), width, height, centreX, centreY);
}

QanZStringEx2& QanZFilterObject2D::ToString(QanZStringEx2& out, bool asReal, bool tabSeparated) const
{
    const char separator = tabSeparated ? '\t' : '|';
    std::string text;
    if (!IsEmpty()) {
        AppendF(text, "Size\t%d\t%d\n", m_nWidth, m_nHeight);
        AppendF(text, "nDiv\t%d\n", m_nDiv);
        AppendF(text, "Center\t%d\t%d\n", m_nCenterX, m_nCenterY);
        AppendF(text, "   %c", separator);
        for (int32_t x = 0; x < m_nWidth; ++x)
            AppendF(text, " %3d %c", x, separator);
        text += '\n';
        for (int32_t y = 0; y < m_nHeight; ++y) {
            AppendF(text, "%2d %c", y, separator);
            for (int32_t x = 0; x < m_nWidth; ++x)
                AppendTap(text, m_Buff.m_Data[x + static_cast<size_t>(y) * m_nWidth], m_nDiv, asReal, separator);
            text += '\n';
        }
    }
    out = text.c_str();
    return out;
}
