#include "qanbasiclibs/qanz/math/QanZFixedMatrix3.h"

#include <cmath>
#include <cstdlib>

void QanZFixedMatrix3::Set(const QanZMatrix3& matrix)
{
    for (int32_t k = 0; k < 3; ++k)
        for (int32_t i = 0; i < 3; ++i) {
            const double x = matrix.m[i][k];
            if (x >= -32768.0 && x <= 32767.0)
                m_Coef[3 * k + i] = static_cast<int32_t>(std::floor(x * 65536.0 + 0.5));
        }
    ComputeLimits();
}

void QanZFixedMatrix3::Copy(const QanZFixedMatrix3& other)
{
    for (int32_t k = 0; k < 9; ++k)
        m_Coef[k] = other.m_Coef[k];
    ComputeLimits();
}

void QanZFixedMatrix3::ComputeLimits()
{
    for (int32_t i = 0; i < 3; ++i) {
        int32_t limit = 2147483647;
        for (int32_t k = 0; k < 3; ++k) {
            const int64_t a = std::llabs(static_cast<int64_t>(m_Coef[3 * k + i]));
            if (a != 0 && kLimitNumerator / a < limit)
                limit = static_cast<int32_t>(kLimitNumerator / a);
        }
        m_Limit[i] = limit;
    }
}
