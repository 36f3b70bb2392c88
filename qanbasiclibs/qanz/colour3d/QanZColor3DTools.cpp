// Tools beside the 3-D colour mapping: a viewer scene, the Gaussian width sweep
// and the small L*a*b* table.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "qanbasiclibs/qanz/colour3d/QanZColor3DMapping.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

namespace {

constexpr int32_t kShiftJis = 932;

int16_t WriteText(QanZStorage* storage, const std::string& text)
{
    int32_t n = static_cast<int32_t>(text.size());
    const int32_t wanted = n;
    const int16_t status = storage->Write(text.data(), &n);
    if (status != 0)
        return status;
    return n == wanted ? 0 : -1;
}

// One command and CR LF.
int16_t WriteCommand(QanZStorage* storage, const char* format, ...) __attribute__((format(printf, 2, 3)));

int16_t WriteCommand(QanZStorage* storage, const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0 || n >= static_cast<int>(sizeof line))
        return -1;
    return WriteText(storage, std::string(line, static_cast<size_t>(n)) + "\r\n");
}

// A UTF-8 line in Shift-JIS and CR LF.
int16_t WriteShiftJisCommand(QanZStorage* storage, const char* utf8)
{
    std::u16string wide;
    std::string narrow;
    if (!platform::codepage::toUtf16(platform::codepage::kUtf8, utf8, std::strlen(utf8), &wide, 0) ||
        !platform::codepage::fromUtf16(kShiftJis, wide.data(), wide.size(), &narrow, nullptr, 0))
        return -1;
    return WriteText(storage, narrow + "\r\n");
}

int32_t SceneByte(uint16_t v)
{
    return std::clamp(static_cast<int32_t>(std::floor(255.0 * std::pow(v / 4095.0, 1.0 / 2.2) + 0.5)), 0, 255);
}

} // namespace

int16_t QanZColor3DMapping::WriteScene(QanZStorage* storage) const
{
    if (!storage)
        return -1;
    int16_t s = WriteCommand(storage, "setup 10 0.7 1;");
    const char* kEye = "eye %d,%d,%d %d,%d,%d/%d,0,0 0,0,100 %d;";
    const char* kEyeY = "eye %d,%d,%d %d,%d,%d/0,%d,0 0,0,100 %d;";
    if (s == 0)
        s = WriteCommand(storage, kEye, 2048, 2048, 2048, -4096, -4096, 2048, 40, 307);
    if (s == 0)
        s = WriteCommand(storage, kEyeY, 2048, 2048, 2048, 8192, -4096, 2048, 40, 307);
    if (s == 0)
        s = WriteCommand(storage, kEye, 2048, 2048, 2048, 8192, 8192, 2048, -40, 307);
    if (s == 0)
        s = WriteCommand(storage, kEyeY, 2048, 2048, 2048, -4096, 8192, 2048, -40, 307);
    if (s == 0)
        s = WriteCommand(storage, "eye %d,%d,%d %d,%d,%d/0,0,%d 0,0,100 %d;", 2048, 2048, 2048, -4096, -4096, 2048,
                         -40, 153);
    if (s == 0)
        s = WriteCommand(storage, "eye %d,%d,%d %d,%d,%d/%d,%d,%d 0,0,100 %d;", 8192, 8192, 8192, -4096, -4096,
                         -4096, 40, 40, 40, 307);
    if (s == 0)
        s = WriteCommand(storage, "light 118,118,118 180,180,180  75,75,75   -100,100,30   0,0,0  250  1;");
    if (s == 0)
        s = WriteShiftJisCommand(storage, "line \"x軸\" -1000, 0, 0:0 1000, 0, 0:0 1 255,0,0;");
    if (s == 0)
        s = WriteShiftJisCommand(storage, "line \"y軸\" 0, -1000, 0:0 0, 1000, 0:0 1 0,255,0;");
    if (s == 0)
        s = WriteShiftJisCommand(storage, "line \"z軸\" 0, 0, -1000:0 0, 0, 1000:0 1 0,0,255;");
    if (s != 0)
        return s;

    for (int32_t c2 = 0; c2 <= 4096; c2 += 512) {
        for (int32_t c1 = 0; c1 <= 4096; c1 += 512) {
            for (int32_t c0 = 0; c0 <= 4096; c0 += 512) {
                const auto px = [](int32_t a, int32_t b, int32_t c) {
                    return _QANZPIXEL48{static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c)};
                };
                _QANZPIXEL48 p[4] = {px(c0, c1, c2), px(c0 + 512, c1, c2), px(c0, c1 + 512, c2),
                                     px(c0, c1, c2 + 512)};
                if (const int16_t status = MapPixels(p, p, 4, false); status != 0)
                    return status;
                for (int k = 1; k < 4; ++k) {
                    s = WriteCommand(storage, "line \"-\" %d, %d, %d:0 %d, %d, %d:0 1 %d,%d,%d;", p[0].R, p[0].G,
                                     p[0].B, p[k].R, p[k].G, p[k].B, SceneByte(p[k].B), SceneByte(p[k].G),
                                     SceneByte(p[k].R));
                    if (s != 0)
                        return s;
                }
            }
        }
    }

    _QANZPIXEL48 previous{};
    for (int32_t g = 0; g <= 4080; g += 51) {
        const uint16_t v = static_cast<uint16_t>(g);
        _QANZPIXEL48 p{v, v, v};
        if (const int16_t status = MapPixels(&p, &p, 1, false); status != 0)
            return status;
        if (g > 0) {
            s = WriteCommand(storage, "line \"gray\" %d, %d, %d:0 %d, %d, %d:0 1 255,255,0;", previous.R, previous.G,
                             previous.B, p.R, p.G, p.B);
            if (s != 0)
                return s;
        }
        previous = p;
    }
    return 0;
}

void QanZColor3DMapping::TestSigma(FILE* out, int32_t low, int32_t high)
{
    QanZColor3DMapping mapping(4095);
    QanZColor3DLut* table = new QanZColor3DLut();
    mapping.m_Table.Set(table, sizeof(QanZColor3DLut));
    const double step = 255.0 / kCells;
    for (int32_t a2 = 0; a2 < kNodesPerAxis; ++a2)
        for (int32_t a1 = 0; a1 < kNodesPerAxis; ++a1)
            for (int32_t a0 = 0; a0 < kNodesPerAxis; ++a0) {
                const int32_t a[3] = {a0, a1, a2};
                uint16_t v[3];
                for (int k = 0; k < 3; ++k) {
                    const double x = std::trunc(((a[k] * step) * kNodeScale) / 255.0);
                    v[k] = static_cast<uint16_t>(std::min(std::clamp(x, 0.0, 65535.0), 32767.0));
                }
                table->SetNode(a2, a1, a0, _QANZPIXEL48{v[0], v[1], v[2]});
            }

    low = std::clamp(low, 0, 4095);
    high = std::clamp(high, low, 4095);
    const int32_t width = high - low + 1;
    std::vector<_QANZPIXEL48> in(static_cast<size_t>(width)), mapped(static_cast<size_t>(width));
    for (int32_t step10k = 0;; ++step10k) {
        const double sigma = 0.504 + step10k * 0.0005;
        if (sigma > 0.514 + 1e-12)
            break;
        double maxDiff[3] = {-1e300, -1e300, -1e300}, minDiff[3] = {1e300, 1e300, 1e300}, square[3] = {0, 0, 0};
        int32_t over[3] = {0, 0, 0}, under[3] = {0, 0, 0};
        int64_t pixels = 0;
        bool failed = false;
        for (int32_t c2 = low; c2 <= high && !failed; ++c2) {
            for (int32_t c1 = low; c1 <= high && !failed; ++c1) {
                for (int32_t i = 0; i < width; ++i)
                    in[i] = _QANZPIXEL48{static_cast<uint16_t>(low + i), static_cast<uint16_t>(c1),
                                         static_cast<uint16_t>(c2)};
                if (mapping.MapPixelsGaussian(in.data(), mapped.data(), width, sigma) != 0) {
                    failed = true;
                    break;
                }
                for (int32_t i = 0; i < width; ++i) {
                    const double input[3] = {double(in[i].B), double(in[i].G), double(in[i].R)};
                    const double output[3] = {double(mapped[i].B), double(mapped[i].G), double(mapped[i].R)};
                    const double scale = output[1] != 0 ? input[1] / output[1] : 1.0;
                    for (int k = 0; k < 3; ++k) {
                        const double d = output[k] * scale - input[k];
                        maxDiff[k] = std::max(maxDiff[k], d);
                        minDiff[k] = std::min(minDiff[k], d);
                        square[k] += d * d;
                        over[k] += d >= 5.0;
                        under[k] += d <= -5.0;
                    }
                    ++pixels;
                }
            }
        }
        if (failed || pixels == 0)
            return;
        double rms[3];
        for (int k = 0; k < 3; ++k)
            rms[k] = std::sqrt(square[k] / static_cast<double>(pixels));
        std::fprintf(out,
                     "fSigma=%7.4f DiffMax(B,G,R)=%7.4f,%7.4f,%7.4f DiffMin=%7.4f,%7.4f,%7.4f RMS=%7.3f,%7.3f,%7.3f "
                     "Over=%7d,%7d,%7d Under=%7d,%7d,%7d\n",
                     sigma, maxDiff[0], maxDiff[1], maxDiff[2], minDiff[0], minDiff[1], minDiff[2], rms[0], rms[1],
                     rms[2], over[0], over[1], over[2], under[0], under[1], under[2]);
    }
}

int16_t QanZInterpolateLab8Table(const _QANZLAB8TABLE* table, uint8_t* out, const uint8_t* in, int32_t count)
{
    if (!table || !table->m_Nodes || !out || !in || count < 0)
        return -1;
    // Every axis must have the node count the indexing assumes.
    int32_t shift;
    if (table->m_CountB == 33 && table->m_CountA == 33 && table->m_CountL == 33)
        shift = 3;
    else if (table->m_CountB == 9 && table->m_CountA == 9 && table->m_CountL == 9)
        shift = 5;
    else
        return -1;
    const int32_t n = table->m_CountB;
    const int32_t mask = (1 << shift) - 1;
    const double unit = 1 << shift;
    const uint8_t* nodes = table->m_Nodes;
    for (int32_t p = 0; p < count; ++p) {
        const uint8_t* s = in + 3 * static_cast<size_t>(p);
        const int32_t v[3] = {s[0], static_cast<int8_t>(s[1]) + 128, static_cast<int8_t>(s[2]) + 128}; // L, a, b
        int32_t index[3];
        double f[3];
        for (int k = 0; k < 3; ++k) {
            index[k] = v[k] >> shift;
            f[k] = (v[k] & mask) / unit;
        }
        double result[3] = {0, 0, 0};
        for (int corner = 0; corner < 8; ++corner) {
            const int32_t dl = corner & 1, da = (corner >> 1) & 1, db = (corner >> 2) & 1;
            const double w = (dl ? f[0] : 1 - f[0]) * (da ? f[1] : 1 - f[1]) * (db ? f[2] : 1 - f[2]);
            const size_t node =
                static_cast<size_t>(index[2] + db) + n * (static_cast<size_t>(index[1] + da) + n * (index[0] + dl));
            const uint8_t* q = nodes + 3 * node;
            result[0] += w * q[0];
            result[1] += w * static_cast<int8_t>(q[1]);
            result[2] += w * static_cast<int8_t>(q[2]);
        }
        uint8_t* o = out + 3 * static_cast<size_t>(p);
        o[0] = static_cast<uint8_t>(std::clamp(std::floor(result[0] + 0.5), 0.0, 255.0));
        o[1] = static_cast<uint8_t>(static_cast<int8_t>(std::clamp(std::floor(result[1] + 0.5), -128.0, 127.0)));
        o[2] = static_cast<uint8_t>(static_cast<int8_t>(std::clamp(std::floor(result[2] + 0.5), -128.0, 127.0)));
    }
    return 0;
}
