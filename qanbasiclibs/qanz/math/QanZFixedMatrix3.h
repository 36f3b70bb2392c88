#pragma once
// A 3 × 3 matrix in 16.16 fixed point for integer pixel kernels: nine
// coefficients stored output by output (for output k the coefficients of inputs
// 0, 1, 2), then one overflow limit per input: while every input is at or below
// its limit, no product exceeds a third of the 32-bit range and three products
// sum in 32 bits; above it the kernels sum in 64 bits.
#include <cstdint>

#include "qanbasiclibs/qanz/math/QanZMatrix.h"

class QanZFixedMatrix3 {
public:
    // 2147483647 / 3.
    static constexpr int32_t kLimitNumerator = 715827882;

    QanZFixedMatrix3() = default;
    // Copies the coefficients and derives the limits anew from them.
    QanZFixedMatrix3(const QanZFixedMatrix3& other) { Copy(other); }
    QanZFixedMatrix3& operator=(const QanZFixedMatrix3& other)
    {
        Copy(other);
        return *this;
    }

    // From a matrix applied to row vectors (coefficient of input i for output k
    // at m[i][k]): each floor(65536 x + 0.5); a coefficient outside
    // -32768..32767 keeps its previous fixed value. Then the limits.
    void Set(const QanZMatrix3& matrix);
    void Copy(const QanZFixedMatrix3& other);
    void ComputeLimits();

    int32_t Coefficient(int32_t output, int32_t input) const { return m_Coef[3 * output + input]; }
    // True when three products of the inputs can be summed in 32 bits.
    bool Fits32(int64_t in0, int64_t in1, int64_t in2) const
    {
        return in0 <= m_Limit[0] && in0 >= -m_Limit[0] && in1 <= m_Limit[1] && in1 >= -m_Limit[1] &&
               in2 <= m_Limit[2] && in2 >= -m_Limit[2];
    }
    // Output k: sum of coefficient × input, in 64 bits.
    int64_t Apply(int32_t output, int64_t in0, int64_t in1, int64_t in2) const
    {
        return m_Coef[3 * output] * in0 + m_Coef[3 * output + 1] * in1 + m_Coef[3 * output + 2] * in2;
    }

    int32_t m_Coef[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    int32_t m_Limit[3] = {0, 0, 0};
};
