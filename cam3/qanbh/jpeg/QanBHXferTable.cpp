#include "cam3/qanbh/jpeg/QanBHXferTable.h"

#include <cstddef>
#include <new>

namespace {

// The key state of the codec's permutations: a fixed start, then each byte of
// the text folded in and the state rotated.
constexpr uint64_t kKeyStart = 0x243F6A8885A308D3ull;
constexpr int32_t kKeyRotation = 13;

uint64_t KeyState(const char* text)
{
    uint64_t state = kKeyStart;
    for (const char* p = text ? text : ""; *p; ++p) {
        state ^= static_cast<uint8_t>(*p);
        state = (state << kKeyRotation) | (state >> (64 - kKeyRotation));
    }
    return state;
}

// Exchanges every entry with a keyed partner: a permutation whatever the key.
void Permute(int32_t* table, int64_t n, uint64_t state)
{
    for (int64_t i = 0; i < n; ++i)
        table[i] = static_cast<int32_t>(i);
    if (n < 2)
        return;
    for (int64_t i = 0; i < n; ++i) {
        const uint64_t v = static_cast<uint64_t>(i);
        int64_t j = static_cast<int64_t>((((v << 32) + v) ^ state) % static_cast<uint64_t>(n - 1));
        if (j >= i && ++j == n)
            j = 0;
        const int32_t t = table[i];
        table[i] = table[j];
        table[j] = t;
    }
}

// C'(v, u) from C(v, u) at index 8v + u: a quarter turn clockwise is the
// transpose with the odd horizontal frequencies negated.
void Turn90(int16_t* b)
{
    int16_t out[64];
    for (int32_t v = 0; v < 8; ++v)
        for (int32_t u = 0; u < 8; ++u)
            out[8 * v + u] = static_cast<int16_t>((u & 1) ? -b[8 * u + v] : b[8 * u + v]);
    for (int32_t k = 0; k < 64; ++k)
        b[k] = out[k];
}

void Turn180(int16_t* b)
{
    for (int32_t v = 0; v < 8; ++v)
        for (int32_t u = 0; u < 8; ++u)
            if ((u + v) & 1)
                b[8 * v + u] = static_cast<int16_t>(-b[8 * v + u]);
}

void Turn270(int16_t* b)
{
    int16_t out[64];
    for (int32_t v = 0; v < 8; ++v)
        for (int32_t u = 0; u < 8; ++u)
            out[8 * v + u] = static_cast<int16_t>((v & 1) ? -b[8 * u + v] : b[8 * u + v]);
    for (int32_t k = 0; k < 64; ++k)
        b[k] = out[k];
}

} // namespace

QanBHXferTable::~QanBHXferTable()
{
    delete[] m_pEntries;
}

bool QanBHXferTable::Seed(const char* keyText, int32_t n)
{
    delete[] m_pEntries;
    m_pEntries = nullptr;
    m_Size = 0;
    m_Cursor = 0;
    m_pEntries = QanBHXferMakePermutation(keyText, n, 1);
    if (!m_pEntries)
        return false;
    m_Size = n;
    return true;
}

int32_t QanBHXferTable::NextQuarterTurn()
{
    if (m_Size < 1)
        return 0;
    const int32_t q = m_pEntries[m_Cursor] & 3;
    if (++m_Cursor >= m_Size)
        m_Cursor = 0;
    return q;
}

int32_t QanBHXferTable::NextInverseQuarterTurn()
{
    const int32_t q = NextQuarterTurn();
    return (q & 1) ? 4 - q : q;
}

void QanBHXferTable::ApplyQuarterTurn(int16_t* block, int32_t code)
{
    switch (code) {
    case 1: Turn90(block); break;
    case 2: Turn180(block); break;
    case 3: Turn270(block); break;
    default: break;
    }
}

int32_t* QanBHXferMakePermutation(const char* keyText, int32_t count, int32_t factor)
{
    const int64_t n = static_cast<int64_t>(count) * factor;
    if (count <= 0 || factor <= 0 || n > INT32_MAX)
        return nullptr;
    auto* table = new (std::nothrow) int32_t[static_cast<size_t>(n)];
    if (!table)
        return nullptr;
    Permute(table, n, KeyState(keyText));
    return table;
}
