#include "qanbasiclibs/qanz/formats/QanZSkinWeight.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// The built-in map. Its measured values are not available to this library:
// every cell is 0 (no colour is skin) until a map is installed.
constexpr uint8_t kBuiltInMap[kQanZSkinWeightMapBytes] = {};

struct Map {
    uint8_t bytes[kQanZSkinWeightMapBytes];
};

// Installed maps are kept for the life of the process, so a reader never sees
// one freed under it.
std::atomic<const uint8_t*> g_Map{kBuiltInMap};

int32_t Cell(const uint8_t* map, int32_t h, int32_t s, int32_t v)
{
    return map[h + 32 * s + 512 * v];
}

} // namespace

uint8_t QanZSkinWeightHSV8(uint8_t hue, uint8_t saturation, uint8_t value)
{
    const uint8_t* map = g_Map.load(std::memory_order_acquire);
    const int32_t h0 = hue >> 3, s0 = saturation >> 4, v0 = value >> 4;
    const int32_t h1 = h0 < 31 ? h0 + 1 : h0, s1 = s0 < 15 ? s0 + 1 : s0, v1 = v0 < 15 ? v0 + 1 : v0;
    const int32_t fh = hue & 7, fs = saturation & 15, fv = value & 15;
    // Weights in units of 1 / (8 x 16 x 16).
    int64_t sum = 0;
    for (int32_t k = 0; k < 8; ++k) {
        const int32_t h = (k & 1) ? h1 : h0, s = (k & 2) ? s1 : s0, v = (k & 4) ? v1 : v0;
        const int32_t wh = (k & 1) ? fh : 8 - fh, ws = (k & 2) ? fs : 16 - fs, wv = (k & 4) ? fv : 16 - fv;
        sum += static_cast<int64_t>(Cell(map, h, s, v)) * wh * ws * wv;
    }
    return static_cast<uint8_t>((sum + 1024) / 2048);
}

void QanZSetSkinWeightMap(const uint8_t* map)
{
    if (!map) {
        g_Map.store(kBuiltInMap, std::memory_order_release);
        return;
    }
    static std::mutex lock;
    static std::vector<std::unique_ptr<Map>> installed;
    auto copy = std::make_unique<Map>();
    std::memcpy(copy->bytes, map, sizeof copy->bytes);
    const std::lock_guard<std::mutex> guard(lock);
    installed.push_back(std::move(copy));
    g_Map.store(installed.back()->bytes, std::memory_order_release);
}
