#include "qanbasiclibs/qanz/math/QanZMathTables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZRandom.h"
#include "qanbasiclibs/qanz/core/QanZResultCodes.h"

namespace {

constexpr int32_t kTableEnd = 65026;
// 65536 x 180 / pi: the angle unit is 1/65536 degree.
constexpr double kDeg65536 = 3754936.206169363;
constexpr int32_t kMaxPairs = 512;

struct Tables {
    uint8_t sqrt[kTableEnd];
    uint16_t product[256 * 256];
    uint8_t div255[kTableEnd];
    int32_t atan2[256][256];
};

Tables& TheTables()
{
    static Tables tables;
    return tables;
}

std::once_flag& TablesOnce()
{
    static std::once_flag once;
    return once;
}

void FillTables()
{
    Tables& t = TheTables();
    for (int32_t i = 0; i < kTableEnd; ++i) {
        t.sqrt[i] = static_cast<uint8_t>(std::floor(std::sqrt(static_cast<double>(i)) + 1e-10));
        t.div255[i] = static_cast<uint8_t>((i + 254) / 255);
    }
    for (int32_t i = 0; i < 256; ++i)
        for (int32_t j = 0; j < 256; ++j) {
            t.product[i * 256 + j] = static_cast<uint16_t>(i * j);
            t.atan2[i][j] = static_cast<int32_t>(std::floor(std::atan2(i, j) * kDeg65536 + 0.5));
        }
}

const Tables& Ready()
{
    std::call_once(TablesOnce(), FillTables);
    return TheTables();
}

int32_t Atan2Formula(int32_t y, int32_t x)
{
    const double v = std::floor(std::atan2(y, x) * kDeg65536 + 0.5);
    return v >= 2147483647.0 ? INT32_MAX : (v <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(v));
}

// A random value 0 .. 2147483647 from one draw of the C-range generator.
uint32_t RandomTerm()
{
    const int64_t v = int64_t{QanZRand()} * 2147483648LL / 32767;
    return static_cast<uint32_t>(v > 2147483647 ? 2147483647 : v);
}

} // namespace

void QanZMathInitTables()
{
    Ready();
}

const uint8_t* QanZSqrtTable()
{
    return Ready().sqrt;
}

const uint16_t* QanZProductTable()
{
    return Ready().product;
}

const uint8_t* QanZDiv255Table()
{
    return Ready().div255;
}

uint8_t QanZLerp8(uint8_t s, uint8_t d, uint8_t g)
{
    const uint8_t* div = QanZDiv255Table();
    if (s > d)
        return static_cast<uint8_t>(d + div[(s - d) * g]);
    return static_cast<uint8_t>(d - div[(d - s) * g]);
}

int32_t QanZSqrtInt(int64_t n)
{
    return n <= 0 ? 0 : static_cast<int32_t>(std::sqrt(static_cast<double>(n)));
}

int32_t QanZAtan2Deg65536(int32_t y, int32_t x)
{
    if (x > -256 && x < 256 && y > -256 && y < 256) {
        const int32_t b = Ready().atan2[y < 0 ? -y : y][x < 0 ? -x : x];
        if (x >= 0)
            return y >= 0 ? b : -b;
        return y >= 0 ? kQanZDeg65536Half - b : b - kQanZDeg65536Half;
    }
    return Atan2Formula(y, x);
}

void QanZDivU::SetDivisor(uint32_t divisor)
{
    if (divisor == 0 || divisor == m_Divisor)
        return;
    m_Divisor = divisor;
    m_Reciprocal = (0xFFFFFFFFull + divisor) / divisor;
}

bool QanZDivU::TestCode(int32_t space, int64_t rounds)
{
    QanZDebug::TraceLog("QanZDivU::TestCode() : Check INT16U Space ... ");
    QanZDivU div;
    for (int32_t d = 1; d <= space; ++d) {
        div.SetDivisor(static_cast<uint32_t>(d));
        for (int32_t a = 0; a <= space; ++a) {
            const uint32_t got = div.Div(static_cast<uint32_t>(a));
            if (got != static_cast<uint32_t>(a / d)) {
                QanZDebug::TraceLog("failed. %d/%d=%d Div()=%d ", a, d, a / d, static_cast<int>(got));
                QanZDebug::TraceLog("NG.\n");
                return false;
            }
        }
    }
    QanZDebug::TraceLog("OK.\n");
    QanZDebug::TraceLog("QanZDivU::TestCode() : Check Random ... ");
    int32_t equal = 0;
    int32_t plusOne = 0;
    for (int64_t i = 0; i < rounds; ++i) {
        const uint32_t a = RandomTerm() + RandomTerm();
        const uint32_t t = RandomTerm();
        uint32_t d = static_cast<uint32_t>(std::min<int64_t>(
            2147483647, std::max<int64_t>(1, int64_t{QanZRand()} * 2147483647LL / 32767 + 1)));
        d = static_cast<uint32_t>(std::min<uint64_t>(2147483647, uint64_t{t} + d));
        div.SetDivisor(d);
        const uint32_t truth = a / d;
        const uint32_t got = div.Div(a);
        if (got == truth) {
            ++equal;
            continue;
        }
        const uint64_t product = uint64_t{a} * (d - 1);
        if (got == truth + 1 && product >= 0x100000000ull) {
            ++plusOne;
            continue;
        }
        if (got == truth + 1)
            QanZDebug::TraceLog("failed.(a * (b - 1) < 0x100000000 なのに誤差を生じた) %d/%d=%d Div()=%d "
                                "a*(b-1)=0x%08x%08x ",
                                static_cast<int>(a), static_cast<int>(d), static_cast<int>(truth),
                                static_cast<int>(got), static_cast<unsigned>(product >> 32),
                                static_cast<unsigned>(product));
        else
            QanZDebug::TraceLog("failed.(誤差が1だけ大きいわけではない) %d/%d=%d Div()=%d ", static_cast<int>(a),
                                static_cast<int>(d), static_cast<int>(truth), static_cast<int>(got));
        QanZDebug::TraceLog("NG. (cntEqual=%d cntPlus1=%d)\n", equal, plusOne);
        return false;
    }
    QanZDebug::TraceLog("OK. (cntEqual=%d cntPlus1=%d)\n", equal, plusOne);
    return true;
}

int32_t QanZListDivisorPairs(int32_t n, int32_t* pairs, int32_t capacity)
{
    if (n < 1 || !pairs)
        return 0;
    const int32_t root = n < kTableEnd ? QanZSqrtTable()[n] : QanZSqrtInt(n);
    int32_t count = 0;
    for (int32_t j = 1; j <= root; ++j) {
        if (n % j != 0)
            continue;
        if (count >= capacity / 2)
            return kErrBufferFull;
        pairs[2 * count] = j;
        pairs[2 * count + 1] = n / j;
        ++count;
    }
    return count;
}

void QanZFindTileDivision(int32_t a, int32_t b, int32_t c, int32_t* countA, int32_t* countB)
{
    int32_t* outA = countA;
    int32_t* outB = countB;
    // The smaller count goes to the smaller size.
    if (a > b) {
        std::swap(a, b);
        std::swap(outA, outB);
    }
    *outA = 1;
    *outB = c;
    int32_t best = -1;
    int32_t pairs[2 * kMaxPairs];
    for (int32_t t = c; t < 2 * c; ++t) {
        const int32_t n = QanZListDivisorPairs(t, pairs, 2 * kMaxPairs);
        for (int32_t p = 0; p < n; ++p) {
            const int32_t l = pairs[2 * p];
            const int32_t m = pairs[2 * p + 1];
            const int32_t score = std::min(a / l, b / m);
            if (score > best) {
                best = score;
                *outA = l;
                *outB = m;
            }
        }
    }
}

void QanZPrintDivFastTemplate(int32_t n)
{
    std::printf("template <class TYPE> static QANFORCEINLINE TYPE DivFast(TYPE a, TYPE b)\n");
    std::printf("{\n");
    std::printf("\tTYPE ret;\n");
    std::printf("\tswitch(b){\n");
    std::printf("\tdefault:\tret = a / b;\t\tbreak;\n");
    std::printf("\tcase    1:\tret = a;\t\t\tbreak;\n");
    for (int32_t d = 2; d <= n; ++d)
        std::printf("\tcase %4d:\tret = a / %4d;\t\tbreak;\n", d, d);
    std::printf("\t}\n");
    std::printf("#if\tdefined(_QAN_CO_TESTCODE)\n");
    std::printf("\tif(b != 0){\n");
    std::printf("\t\tQANZ_ASSERTM(a / b == ret, \"DivFast() : 正しくない値を戻しました。必ずデバッグが必要です。\");\n");
    std::printf("\t}\n");
    std::printf("#endif\t/* _QAN_CO_TESTCODE */\n");
    std::printf("\treturn ret;\n");
    std::printf("}\n");
}

void QanZPrintAtan2Table()
{
    const Tables& t = Ready();
    std::printf("static INT32S s_Atan2Deg65536Tbl[256][256] = {\n");
    for (int32_t y = 0; y < 256; ++y) {
        std::printf("\t{");
        for (int32_t x = 0; x < 256; ++x)
            std::printf("%8d,", t.atan2[y][x]);
        std::printf("},\n");
    }
    std::printf("};\n");
    for (int32_t y = -255; y <= 255; ++y)
        for (int32_t x = -255; x <= 255; ++x) {
            const int32_t formula = Atan2Formula(y, x);
            const int32_t got = QanZAtan2Deg65536(y, x);
            if (formula != got) {
                std::printf("dx=%d dy=%d : %8d != %8d\n", x, y, formula, got);
                break;
            }
        }
}
