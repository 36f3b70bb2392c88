#pragma once
// The display monitors, as the application's window system reports them. The
// application installs the query of its window system; without one (headless)
// there is one primary monitor of kDefaultScreenWidth x kDefaultScreenHeight at
// the origin whose work area is the whole screen.
#include <cstdint>
#include <vector>

namespace platform {

constexpr int32_t kDefaultScreenWidth = 1920;
constexpr int32_t kDefaultScreenHeight = 1080;

// Rectangles in virtual-screen pixels; right and bottom exclusive.
struct ScreenRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct MonitorInfo {
    ScreenRect area;     // the whole monitor
    ScreenRect workArea; // without task bars and docks
    bool primary = false;
};

using MonitorQuery = bool (*)(std::vector<MonitorInfo>* out);
// Installs query (null restores the headless default); returns the previous one.
MonitorQuery setMonitorQuery(MonitorQuery query);

// The monitors in the window system's order; false when they cannot be read.
bool monitors(std::vector<MonitorInfo>* out);

} // namespace platform
