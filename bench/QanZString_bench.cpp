// Costs of the engine string's common paths: short inline texts, formatting,
// and the code-page conversions (own UTF-8 code against iconv's Shift-JIS).
#include <benchmark/benchmark.h>

#include <string>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/core/QanZUnicode.h"

namespace {

struct DefaultUtf8 {
    DefaultUtf8() { QanZDefaultCodePage.store(QanZString::kCodePageUtf8); }
} s_DefaultUtf8;

void BM_AppendShortInline(benchmark::State& state)
{
    for (auto _ : state) {
        QanZString s("/photos/");
        s += "2024";
        s += '/';
        s += "IMG_0001.JPG";
        benchmark::DoNotOptimize(s.GetLength());
    }
}
BENCHMARK(BM_AppendShortInline);

void BM_Format(benchmark::State& state)
{
    const std::string name(static_cast<size_t>(state.range(0)), 'n');
    QanZString s;
    for (auto _ : state) {
        s.Format("%s=%d;%.3f", name.c_str(), 12345, 2.5);
        benchmark::DoNotOptimize(s.GetText());
    }
}
BENCHMARK(BM_Format)->Arg(8)->Arg(200)->Arg(100000);

void BM_ConvertUtf8ToShiftJis(benchmark::State& state)
{
    const QanZString utf8("写真/2024年/カメラ/ソ表能.JPG");
    for (auto _ : state) {
        int16_t error = 0;
        QanZString sjis = utf8.ConvertCodePage(932, QanZString::kCodePageNotSet, &error);
        benchmark::DoNotOptimize(sjis.GetText());
    }
}
BENCHMARK(BM_ConvertUtf8ToShiftJis);

void BM_EncodeAndDecodeMarkedPath(benchmark::State& state)
{
    for (auto _ : state) {
        QanZString encoded;
        encoded.SetEncodedFromCodePage("/写真/2024年/カメラ/ソ表能.JPG", QanZString::kCodePageUtf8);
        QanZString utf8;
        utf8.SetFromEncodedText(encoded.GetText(), 1, QanZString::kCodePageUtf8);
        benchmark::DoNotOptimize(utf8.GetText());
    }
}
BENCHMARK(BM_EncodeAndDecodeMarkedPath);

} // namespace
