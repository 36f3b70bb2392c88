// Display texts of shooting values: sensitivity by scale index, exposure time and
// aperture by the nearest value of third- and half-stop tables.
#include <cmath>
#include <cstring>

#include "qanbtiffmono16bitread/QanBRawReadHost.h"

namespace {

constexpr int32_t kIsoScale[34] = {-1,  6,   8,   10,   12,   16,   20,   25,   32,   40,   50,   64,
                                   80,  100, 125, 160,  200,  250,  320,  400,  500,  640,  800,  1000,
                                   1250, 1600, 2000, 2500, 3200, 4000, 5000, 6400, 8000, 10000};

constexpr int32_t kTimeCount = 78;
constexpr const char* kTimeTexts[kTimeCount] = {
    "32",     "27",     "22",     "19",     "16",      "13",      "11",      "9.5",     "8",      "6.5",
    "5.6",    "4.5",    "4",      "3.5",    "2.8",     "2.5",     "2",       "1.8",     "1.4",    "1.2",
    "1",      "0.8",    "0.7",    "0.6",    "1/2",     "0.4",     "1/3",     "1/3",     "1/4",    "1/5",
    "1/6",    "1/6",    "1/8",    "1/10",   "1/10",    "1/13",    "1/15",    "1/20",    "1/20",   "1/25",
    "1/30",   "1/40",   "1/45",   "1/50",   "1/60",    "1/80",    "1/90",    "1/100",   "1/125",  "1/160",
    "1/180",  "1/200",  "1/250",  "1/320",  "1/350",   "1/400",   "1/500",   "1/640",   "1/700",  "1/800",
    "1/1000", "1/1250", "1/1400", "1/1600", "1/2000",  "1/2500",  "1/2800",  "1/3200",  "1/4000", "1/5000",
    "1/6000", "1/6400", "1/8000", "1/10000", "1/12000", "1/13000", "1/16000", "Invalid"};

constexpr int32_t kApertureCount = 46;
constexpr const char* kApertureTexts[kApertureCount] = {
    "1.0",  "1.1",  "1.2",  "1.2",  "1.4",  "1.6",  "1.7",  "1.8",  "2.0",  "2.2",  "2.4",  "2.5",
    "2.8",  "3.2",  "3.5",  "3.5",  "4.0",  "4.5",  "4.5",  "5.0",  "5.6",  "6.3",  "6.5",  "7.1",
    "8.0",  "9.0",  "9.5",  "10.0", "11.0", "13.0", "13.0", "14.0", "16.0", "18.0", "19.0", "20.0",
    "22.0", "25.0", "27.0", "29.0", "32.0", "36.0", "38.0", "40.0", "45.0", "Invalid"};

double RoundTo(double value, double scale)
{
    return std::floor(value * scale + 0.5) / scale;
}

// 2^n, 2^(n - 1/3), 2^(n - 1/2), 2^(n - 2/3) for n = 5 .. -13, then 2^-14 and the
// terminator; seven decimals.
struct TimeTable {
    double values[kTimeCount];
    TimeTable()
    {
        static constexpr double kSteps[4] = {0.0, 1.0 / 3.0, 0.5, 2.0 / 3.0};
        int32_t i = 0;
        for (int32_t n = 5; n >= -13; --n) {
            for (double step : kSteps)
                values[i++] = RoundTo(std::pow(2.0, n - step), 1e7);
        }
        values[i++] = RoundTo(std::pow(2.0, -14.0), 1e7);
        values[i] = -1.0;
    }
};

// 2^(n/2), 2^(n/2 + 1/6), 2^(n/2 + 1/4), 2^(n/2 + 1/3) for n = 0 .. 10, then
// 2^(11/2) and the terminator; four decimals.
struct ApertureTable {
    double values[kApertureCount];
    ApertureTable()
    {
        static constexpr double kSteps[4] = {0.0, 1.0 / 6.0, 0.25, 1.0 / 3.0};
        int32_t i = 0;
        for (int32_t n = 0; n <= 10; ++n) {
            for (double step : kSteps)
                values[i++] = RoundTo(std::pow(2.0, n / 2.0 + step), 1e4);
        }
        values[i++] = RoundTo(std::pow(2.0, 5.5), 1e4);
        values[i] = -1.0;
    }
};

void CopyText(char* out, const char* text)
{
    std::memcpy(out, text, std::strlen(text) + 1);
}

} // namespace

int32_t RawIsoFromIndex(int32_t index)
{
    return index < 0 || index > 33 ? -1 : kIsoScale[index];
}

int16_t RawExposureTimeText(char* out, double seconds)
{
    if (!out)
        return -1;
    static const TimeTable table;
    int32_t i = 0;
    // Sorted downward: the nearest value, ties to the longer time.
    while (!(table.values[i + 1] <= 0.0 || seconds >= (table.values[i] + table.values[i + 1]) / 2.0))
        ++i;
    CopyText(out, kTimeTexts[i]);
    return 0;
}

int16_t RawApertureText(char* out, double apertureValue)
{
    if (!out)
        return -1;
    static const ApertureTable table;
    const double fNumber = std::pow(2.0, apertureValue / 2.0);
    int32_t i = 0;
    // Sorted upward: the nearest value, ties to the smaller f-number.
    while (!(table.values[i + 1] <= 0.0 || fNumber <= (table.values[i] + table.values[i + 1]) / 2.0))
        ++i;
    CopyText(out, kApertureTexts[i]);
    return 0;
}
