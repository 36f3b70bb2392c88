#include "qanbasiclibs/qanz/drawing/QanZDecolor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"

namespace {

constexpr int32_t kWeightLimit = 0xE000;
constexpr int32_t kFar = 0x7FFFFFFF;

int32_t SaturatingAdd(int32_t a, int32_t b)
{
    const int64_t s = int64_t{a} + b;
    return static_cast<int32_t>(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
}

} // namespace

QanZDecolor::QanZDecolor()
{
    std::memset(m_Cells, 0, sizeof m_Cells);
    for (auto& row : m_Cells)
        for (auto& line : row)
            for (auto& cell : line)
                cell.head = -1;
    SetGamma(1.5, 1.5, 1.5, 4096, 4096, 4096);
    for (_QANZ_DECOLOR_ENTRY& e : m_Palette)
        e = _QANZ_DECOLOR_ENTRY{DECOLOR_FREE, 0, 0, 0, 0, -1};
}

int16_t QanZDecolor::SetGamma(double g1, double g2, double g3, int32_t n1, int32_t n2, int32_t n3)
{
    const double gammas[3] = {g1, g2, g3};
    const int32_t levels[3] = {n1, n2, n3};
    for (int32_t c = 0; c < 3; ++c) {
        const double g = gammas[c] > 0 && std::isfinite(gammas[c]) ? gammas[c] : 1.0;
        const int32_t n = std::clamp(levels[c], 256, 4096);
        const int32_t top = n - 1;
        for (int32_t i = 0; i < 256; ++i)
            m_F[c][i] = std::max(i, static_cast<int32_t>(std::pow(i / 255.0, g) * top + 0.5));
        for (int32_t v = 0; v <= top; ++v)
            m_G[c][v] = std::min(v, static_cast<int32_t>(std::pow(static_cast<double>(v) / top, 1.0 / g) * 255 + 0.5));
        m_N[c] = n;
    }
    return 0;
}

int16_t QanZDecolor::SetParam(int32_t strength, int32_t tolerance, int32_t depth, int32_t kernel)
{
    m_Strength = std::clamp(strength, 0, 100);
    m_Tolerance = std::clamp(tolerance, 0, 50);
    m_Depth = depth >= 0 && depth <= 3 ? depth : 0;
    m_Kernel = kernel >= 0 && kernel <= 2 ? kernel : 2;
    return 0;
}

int16_t QanZDecolor::SetFunc(ReadFunc read, WriteFunc write, ProgressFunc progress)
{
    m_pRead = read;
    m_pWrite = write;
    m_pProgress = progress;
    return 0;
}

int16_t QanZDecolor::SetFunc2(ReadFunc read, WriteFunc write, ProgressFunc2 progress)
{
    m_pRead = read;
    m_pWrite = write;
    m_pProgress2 = progress;
    return 0;
}

int32_t QanZDecolor::ToLinear(int32_t channel, int32_t value) const
{
    return m_F[channel % 3][std::clamp(value, 0, 255)];
}

int16_t QanZDecolor::SetPalette(int32_t index, const _QANZPIXEL32* colour, uint8_t state)
{
    if (index < 0 || index > 255)
        return kErrIndex;
    if (state != DECOLOR_FREE && state != DECOLOR_FIXED && state != DECOLOR_EXCLUDED && state != DECOLOR_TRANSPARENT)
        return kErrState;
    _QANZ_DECOLOR_ENTRY& e = m_Palette[index];
    if (colour) {
        e.c1 = m_F[0][colour->R];
        e.c2 = m_F[1][colour->G];
        e.c3 = m_F[2][colour->B];
    }
    e.state = state;
    return 0;
}

int16_t QanZDecolor::PreScan()
{
    m_TransparentIndex = -1;
    for (int32_t i = 0; i < 256; ++i) {
        if (m_Palette[i].state == DECOLOR_TRANSPARENT) {
            m_TransparentIndex = i;
            break;
        }
    }
    for (auto& row : m_Cells)
        for (auto& line : row)
            for (auto& cell : line)
                cell = _QANZ_DECOLOR_CELL{0, 0, 0, m_Tolerance, -1};
    return 0;
}

int16_t QanZDecolor::Progress(int32_t stage, int32_t percent, bool final)
{
    if (m_pProgress) {
        m_pProgress(stage, percent);
        return 0;
    }
    if (m_pProgress2) {
        const int32_t answer = m_pProgress2(stage, percent);
        if (!final && answer < 0)
            return static_cast<int16_t>(std::max<int32_t>(answer, INT16_MIN));
    }
    return 0;
}

QanZDecolor::_QANZ_DECOLOR_CELL& QanZDecolor::CellOf(int32_t u1, int32_t u2, int32_t u3)
{
    return m_Cells[std::clamp(u1 * 8 / m_N[0], 0, 7)][std::clamp(u2 * 8 / m_N[1], 0, 7)]
                  [std::clamp(u3 * 8 / m_N[2], 0, 7)];
}

int32_t QanZDecolor::Distance(const _QANZ_DECOLOR_ENTRY& e, int32_t u1, int32_t u2, int32_t u3) const
{
    return std::abs(e.c1 - u1) + std::abs(e.c2 - u2) + std::abs(e.c3 - u3);
}

void QanZDecolor::Merge(_QANZ_DECOLOR_ENTRY& into, int32_t u1, int32_t u2, int32_t u3, int32_t weight)
{
    const int32_t w = SaturatingAdd(into.weight, weight);
    // Colours stop moving once the weight passes the limit, which also keeps
    // every weighted sum of 12-bit values within 32 bits.
    if (w <= kWeightLimit && w > 0) {
        const int64_t half = w / 2;
        into.c1 = static_cast<int32_t>((int64_t{into.c1} * into.weight + int64_t{u1} * weight + half) / w);
        into.c2 = static_cast<int32_t>((int64_t{into.c2} * into.weight + int64_t{u2} * weight + half) / w);
        into.c3 = static_cast<int32_t>((int64_t{into.c3} * into.weight + int64_t{u3} * weight + half) / w);
    }
    into.weight = w;
}

int32_t QanZDecolor::ReadLinear(int32_t x, int32_t y, int32_t u[3])
{
    int32_t c[3] = {0, 0, 0};
    const int32_t r = m_pRead(x, y, &c[0], &c[1], &c[2]);
    for (int32_t k = 0; k < 3; ++k)
        u[k] = ToLinear(k, c[k]);
    return r;
}

template <class Row>
int16_t QanZDecolor::Rows(int32_t stage, int32_t height, Row row)
{
    int16_t result = Progress(stage, 0, false);
    for (int32_t y = 0; y < height && result == 0; ++y) {
        result = row(y);
        if (result == 0)
            result = Progress(stage, static_cast<int32_t>(int64_t{y} * 100 / height), false);
    }
    if (result == 0)
        Progress(stage, 100, true);
    return result;
}

int16_t QanZDecolor::ScanHist(int32_t width, int32_t height)
{
    if (!m_pRead)
        return kErrNoCallback;
    return Rows(0, height, [&](int32_t y) -> int16_t {
        for (int32_t x = 0; x < width; ++x) {
            int32_t u[3];
            const int32_t r = ReadLinear(x, y, u);
            if (r < 0)
                return kErrRead;
            if (r == kTransparent)
                continue;
            _QANZ_DECOLOR_CELL& cell = CellOf(u[0], u[1], u[2]);
            cell.count = SaturatingAdd(cell.count, r);
        }
        return 0;
    });
}

void QanZDecolor::Quotas()
{
    std::vector<_QANZ_DECOLOR_CELL*> cells;
    cells.reserve(512);
    int64_t total = 0;
    for (auto& row : m_Cells)
        for (auto& line : row)
            for (auto& cell : line) {
                if (cell.count != 0) {
                    cell.count = static_cast<int32_t>(std::pow(static_cast<double>(cell.count), 0.7));
                    total += cell.count;
                }
                cells.push_back(&cell);
            }
    m_Total = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
    m_FreeCount = 0;
    for (_QANZ_DECOLOR_ENTRY& e : m_Palette) {
        if (e.state == DECOLOR_FREE)
            ++m_FreeCount;
        e.weight = 0;
    }
    int64_t allotted = 0;
    for (_QANZ_DECOLOR_CELL* cell : cells) {
        cell->quota = total > 0 ? static_cast<int32_t>(static_cast<uint64_t>(cell->count) *
                                                       static_cast<uint64_t>(m_FreeCount) / static_cast<uint64_t>(total))
                                : 0;
        allotted += cell->quota;
    }
    for (int32_t i = 0; i < 256; ++i) {
        _QANZ_DECOLOR_ENTRY& e = m_Palette[i];
        if (e.state == DECOLOR_FIXED) {
            _QANZ_DECOLOR_CELL& cell = CellOf(e.c1, e.c2, e.c3);
            e.next = cell.head;
            cell.head = i;
            ++cell.quota;
            ++cell.used;
        } else if (e.state == DECOLOR_SCANNED || e.state == DECOLOR_MERGED || e.state > DECOLOR_TRANSPARENT) {
            e.state = DECOLOR_EXCLUDED;
        }
    }
    // Cells ranked by descending count; a later cell moves forward only when its
    // count is strictly greater.
    auto ranked = [](std::vector<_QANZ_DECOLOR_CELL*> list) {
        for (size_t i = 0; i < list.size(); ++i) {
            size_t best = i;
            for (size_t j = i + 1; j < list.size(); ++j)
                if (list[j]->count > list[best]->count)
                    best = j;
            std::swap(list[i], list[best]);
        }
        return list;
    };
    if (allotted < m_FreeCount) {
        std::vector<_QANZ_DECOLOR_CELL*> empty;
        for (_QANZ_DECOLOR_CELL* cell : cells)
            if (cell->quota == 0 && cell->count != 0)
                empty.push_back(cell);
        for (_QANZ_DECOLOR_CELL* cell : ranked(empty)) {
            if (allotted >= m_FreeCount)
                break;
            ++cell->quota;
            ++allotted;
        }
    }
    if (allotted < m_FreeCount) {
        std::vector<_QANZ_DECOLOR_CELL*> busy;
        for (_QANZ_DECOLOR_CELL* cell : cells)
            if (cell->count != 0)
                busy.push_back(cell);
        for (_QANZ_DECOLOR_CELL* cell : ranked(busy)) {
            if (allotted >= m_FreeCount)
                break;
            ++cell->quota;
            ++allotted;
        }
    }
    m_QuotaDone = 1;
}

int32_t QanZDecolor::GetMinPairDistance(const _QANZ_DECOLOR_CELL& cell) const
{
    int32_t best = kFar;
    for (int32_t a = cell.head; a >= 0; a = m_Palette[a].next)
        for (int32_t b = m_Palette[a].next; b >= 0; b = m_Palette[b].next)
            if (m_Palette[a].state == DECOLOR_SCANNED || m_Palette[b].state == DECOLOR_SCANNED)
                best = std::min(best, Distance(m_Palette[a], m_Palette[b].c1, m_Palette[b].c2, m_Palette[b].c3));
    return best;
}

int32_t QanZDecolor::MergeClosePairs(_QANZ_DECOLOR_CELL& cell)
{
    int32_t last = -1;
    for (int32_t a = cell.head; a >= 0; a = m_Palette[a].next) {
        _QANZ_DECOLOR_ENTRY& into = m_Palette[a];
        // A colour merged away takes no more merges.
        if (into.state == DECOLOR_MERGED)
            continue;
        for (int32_t b = into.next; b >= 0; b = m_Palette[b].next) {
            _QANZ_DECOLOR_ENTRY& other = m_Palette[b];
            if (other.state != DECOLOR_SCANNED || Distance(into, other.c1, other.c2, other.c3) > cell.threshold)
                continue;
            Merge(into, other.c1, other.c2, other.c3, other.weight);
            other.state = DECOLOR_MERGED;
            last = b;
        }
    }
    return last;
}

int16_t QanZDecolor::Scan(int32_t width, int32_t height)
{
    if (!m_pRead)
        return kErrNoCallback;
    if (!m_QuotaDone)
        Quotas();
    return Rows(1, height, [&](int32_t y) -> int16_t {
        for (int32_t x = 0; x < width; ++x) {
            int32_t u[3];
            const int32_t r = ReadLinear(x, y, u);
            if (r < 0)
                return kErrRead;
            if (r == 0 || r == kTransparent)
                continue;
            _QANZ_DECOLOR_CELL& cell = CellOf(u[0], u[1], u[2]);
            if (cell.quota == 0)
                continue;
            int32_t match = -1, spare = -1, best = kFar;
            for (int32_t i = cell.head; i >= 0; i = m_Palette[i].next) {
                const _QANZ_DECOLOR_ENTRY& e = m_Palette[i];
                if (e.state == DECOLOR_MERGED)
                    spare = i;
                if (e.state != DECOLOR_FIXED && e.state != DECOLOR_SCANNED)
                    continue;
                const int32_t d = Distance(e, u[0], u[1], u[2]);
                if (d <= cell.threshold && d < best) {
                    best = d;
                    match = i;
                }
            }
            auto take = [&](int32_t i) {
                m_Palette[i].state = DECOLOR_SCANNED;
                m_Palette[i].c1 = u[0];
                m_Palette[i].c2 = u[1];
                m_Palette[i].c3 = u[2];
                m_Palette[i].weight = r;
            };
            if (match >= 0) {
                Merge(m_Palette[match], u[0], u[1], u[2], r);
            } else if (cell.used < cell.quota) {
                int32_t free = -1;
                for (int32_t i = 0; i < 256 && free < 0; ++i)
                    if (m_Palette[i].state == DECOLOR_FREE)
                        free = i;
                if (free < 0) {
                    cell.quota = cell.used;
                    continue;
                }
                take(free);
                m_Palette[free].next = cell.head;
                cell.head = free;
                ++cell.used;
            } else if (spare >= 0) {
                take(spare);
            } else if (cell.quota >= 2) {
                cell.threshold = GetMinPairDistance(cell);
                const int32_t freed = MergeClosePairs(cell);
                if (freed >= 0)
                    take(freed);
            } else if (cell.head >= 0) {
                Merge(m_Palette[cell.head], u[0], u[1], u[2], r);
            }
        }
        return 0;
    });
}

int32_t QanZDecolor::GetPalette(_QANZPIXEL32* out) const
{
    for (int32_t i = 0; out && i < 256; ++i) {
        const _QANZ_DECOLOR_ENTRY& e = m_Palette[i];
        _QANZPIXEL32& p = out[i];
        if (e.state == DECOLOR_FREE || e.state > DECOLOR_TRANSPARENT) {
            p = _QANZPIXEL32{0, 0, 0, 0};
        } else {
            // Linear values back to 8 bits (fixed, excluded and transparent
            // entries hold the colours they were given).
            p.R = static_cast<uint8_t>(m_G[0][std::clamp(e.c1, 0, m_N[0] - 1)]);
            p.G = static_cast<uint8_t>(m_G[1][std::clamp(e.c2, 0, m_N[1] - 1)]);
            p.B = static_cast<uint8_t>(m_G[2][std::clamp(e.c3, 0, m_N[2] - 1)]);
            p.A = 0;
        }
    }
    return 256;
}

int32_t QanZDecolor::GetNearest(int32_t u1, int32_t u2, int32_t u3) const
{
    u1 = std::clamp(u1, 0, m_N[0] - 1);
    u2 = std::clamp(u2, 0, m_N[1] - 1);
    u3 = std::clamp(u3, 0, m_N[2] - 1);
    int32_t best = 0, bestD = kFar;
    const int32_t i1 = u1 * 8 / m_N[0], i2 = u2 * 8 / m_N[1], i3 = u3 * 8 / m_N[2];
    const _QANZ_DECOLOR_CELL& home = m_Cells[i1][i2][i3];
    if (home.used > 0) {
        for (int32_t i = home.head; i >= 0; i = m_Palette[i].next) {
            const int32_t d = Distance(m_Palette[i], u1, u2, u3);
            if (d < bestD) {
                bestD = d;
                best = i;
                if (d == 0)
                    return i;
            }
        }
    }
    if (bestD > m_Tolerance) {
        for (int32_t a = std::max(i1 - 1, 0); a <= std::max(i1 - 1, 0) + 2; ++a) {
            for (int32_t b = std::max(i2 - 1, 0); b <= std::max(i2 - 1, 0) + 2; ++b) {
                for (int32_t c = std::max(i3 - 1, 0); c <= std::max(i3 - 1, 0) + 2; ++c) {
                    if (a >= 8 || b >= 8 || c >= 8 || (a == i1 && b == i2 && c == i3))
                        continue;
                    for (int32_t i = m_Cells[a][b][c].head; i >= 0; i = m_Palette[i].next) {
                        const int32_t d = Distance(m_Palette[i], u1, u2, u3);
                        if (d < bestD) {
                            bestD = d;
                            best = i;
                            if (d <= m_Tolerance)
                                return i;
                        }
                    }
                }
            }
        }
    }
    if (bestD == kFar) {
        for (int32_t i = 0; i < 256; ++i) {
            const _QANZ_DECOLOR_ENTRY& e = m_Palette[i];
            if (e.state != DECOLOR_FIXED && e.state != DECOLOR_SCANNED)
                continue;
            const int32_t d = Distance(e, u1, u2, u3);
            if (d < bestD) {
                bestD = d;
                best = i;
                if (d <= m_Tolerance)
                    return i;
            }
        }
    }
    return best;
}

int16_t QanZDecolor::Decolor(int32_t width, int32_t height)
{
    if (!m_pRead || !m_pWrite)
        return kErrNoCallback;
    if (m_Strength == 0) {
        return Rows(2, height, [&](int32_t y) -> int16_t {
            for (int32_t x = 0; x < width; ++x) {
                int32_t u[3];
                const int32_t r = ReadLinear(x, y, u);
                if (r < 0)
                    return kErrRead;
                const int32_t index = r == kTransparent && m_TransparentIndex >= 0 ? m_TransparentIndex
                                                                                   : GetNearest(u[0], u[1], u[2]);
                if (m_pWrite(x, y, index) != 0)
                    return kErrWrite;
            }
            return 0;
        });
    }

    // One record per column: the error carried from the row above plus this
    // row's linear colour, and the pixel's read result.
    struct Work {
        int32_t e[3];
        int32_t r;
    };
    std::vector<Work> row;
    try {
        row.assign(static_cast<size_t>(std::max(width, 0)), Work{{0, 0, 0}, 0});
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;
    }
    static constexpr uint32_t kMasks[4][3] = {{0xFF, 0xFF, 0xFF}, {0xF8, 0xFC, 0xF8}, {0xF8, 0xF8, 0xF8}, {0xF0, 0xF0, 0xF0}};
    return Rows(2, height, [&](int32_t y) -> int16_t {
        for (int32_t x = 0; x < width; ++x) {
            int32_t u[3];
            Work& w = row[static_cast<size_t>(x)];
            w.r = ReadLinear(x, y, u);
            if (w.r < 0)
                return kErrRead;
            if (!(w.r == kTransparent && m_TransparentIndex >= 0))
                for (int32_t k = 0; k < 3; ++k)
                    w.e[k] = SaturatingAdd(w.e[k], u[k]);
        }
        int32_t carry[3] = {0, 0, 0};
        for (int32_t x = 0; x < width; ++x) {
            Work& w = row[static_cast<size_t>(x)];
            const bool transparent = w.r == kTransparent;
            const int32_t index = transparent && m_TransparentIndex >= 0 ? m_TransparentIndex
                                                                          : GetNearest(w.e[0], w.e[1], w.e[2]);
            if (m_pWrite(x, y, index) != 0)
                return kErrWrite;
            if (transparent) {
                w.e[0] = w.e[1] = w.e[2] = 0;
                carry[0] = carry[1] = carry[2] = 0;
                continue;
            }
            const _QANZ_DECOLOR_ENTRY& entry = m_Palette[index];
            const int32_t colour[3] = {entry.c1, entry.c2, entry.c3};
            int32_t d[3];
            bool any = carry[0] != 0 || carry[1] != 0 || carry[2] != 0;
            for (int32_t k = 0; k < 3; ++k) {
                int32_t reference = colour[k];
                if (m_Depth > 0) {
                    const uint32_t eight = static_cast<uint32_t>(m_G[k][std::clamp(reference, 0, m_N[k] - 1)]);
                    reference = m_F[k][eight & kMasks[m_Depth][k]];
                }
                int64_t diff = int64_t{w.e[k]} - reference;
                if (diff >= -m_Tolerance && diff <= m_Tolerance)
                    diff = 0;
                d[k] = static_cast<int32_t>(std::clamp<int64_t>(m_Strength * diff / 100, INT32_MIN / 64, INT32_MAX / 64));
                any = any || d[k] != 0;
            }
            if (!any) {
                w.e[0] = w.e[1] = w.e[2] = 0;
                continue;
            }
            for (int32_t k = 0; k < 3; ++k) {
                int32_t right, below, belowLeft = 0, next;
                switch (m_Kernel) {
                case 0:
                    right = d[k] / 2;
                    below = d[k] - d[k] / 2;
                    next = 0;
                    break;
                case 1:
                    right = 10 * d[k] / 27;
                    below = 10 * d[k] / 27 + carry[k];
                    next = d[k] - 2 * (10 * d[k] / 27);
                    break;
                default:
                    right = 10 * d[k] / 34;
                    below = 10 * d[k] / 34 + carry[k];
                    belowLeft = 7 * d[k] / 34;
                    next = d[k] - 27 * d[k] / 34;
                    break;
                }
                w.e[k] = below;
                if (x + 1 < width)
                    row[static_cast<size_t>(x) + 1].e[k] = SaturatingAdd(row[static_cast<size_t>(x) + 1].e[k], right);
                if (x > 0)
                    row[static_cast<size_t>(x) - 1].e[k] = SaturatingAdd(row[static_cast<size_t>(x) - 1].e[k], belowLeft);
                carry[k] = next;
            }
        }
        return 0;
    });
}
