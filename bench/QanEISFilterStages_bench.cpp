// Throughput of the colour-space and geometric filter stages in MP/s of source
// pixels, on a 24 MP (6000 × 4000) image held in memory.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qane/engine/QanE.h"
#include "qane/filter/QanEISFilterCmsTransform.h"
#include "qane/filter/QanEISFilterLanczos.h"
#include "qane/filter/QanEISFilterMedian.h"
#include "qane/filter/QanEISFilterWarning.h"
#include "qanbasiclibs/qanz/icc/QanZcmsProfileData.h"
#include "qanbasiclibs/qanz/icc/QanZcmsProfileWriter.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "qanx/cms/QanXcmsTransform.h"
#include "qanbasiclibs/qany/thread/QanYThreadBase.h"
#include "qanx/tccb/QanXTccbHost.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

// An image of `samples` 16-bit values per pixel.
class Image : public QanEImageServer {
public:
    Image(int32_t format, int32_t samples, uint32_t mask) : m_Format(format), m_Samples(samples)
    {
        m_Data.resize(static_cast<size_t>(kWidth) * kHeight * samples);
        for (size_t i = 0; i < m_Data.size(); ++i)
            m_Data[i] = static_cast<uint16_t>(((i * 2654435761u) >> 11) & mask);
    }
    int32_t GetClassID() override { return 1010; }
    QanZRect GetImageRect() override { return QanZRect{0, 0, kWidth, kHeight}; }
    int32_t GetPixelFormat() override { return m_Format; }
    int32_t GetBitsPerPixel() override { return 16 * m_Samples; }
    int32_t GetBytesPerPixel() override { return 2 * m_Samples; }
    _QANZPIXEL64 GetPixelMinValue() override { return {0, 0, 0, 0}; }
    _QANZPIXEL64 GetPixelMaxValue() override { return {65535, 65535, 65535, 0xFFFF}; }
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress*) override
    {
        m_Area = area ? *area : GetValidRect();
        m_Row = m_Area.top;
        return 0;
    }
    int16_t GetLine(void* row) override
    {
        if (row)
            std::memcpy(row, m_Data.data() + (static_cast<size_t>(m_Row) * kWidth + m_Area.left) * m_Samples,
                        static_cast<size_t>(m_Area.right - m_Area.left) * 2 * m_Samples);
        ++m_Row;
        return 0;
    }
    int16_t CloseSequentialRead() override { return 0; }
    int32_t m_Format, m_Samples;
    std::vector<uint16_t> m_Data;
    QanZRect m_Area;
    int32_t m_Row = 0;
};

struct Fixture {
    Fixture()
    {
        char pattern[] = "/tmp/qanebenchXXXXXX";
        folder = mkdtemp(pattern);
        constexpr int64_t kMiB = 1024 * 1024;
        QanXTccbHost::SetShowMessages(false);
        QanXTccbHost::Init(static_cast<int32_t>(512 * kMiB), 0, folder.c_str(), false, true, 1024 * kMiB, 65536, -1);
        QanXTccbHost::StartThreadService(static_cast<uint32_t>(2 * QanYGetProcessorCount() + 8));
        QanE::Init(nullptr, nullptr);
    }
    ~Fixture()
    {
        QanE::End();
        QanXTccbHost::EndThreadService();
        QanXTccbHost::End();
        std::system(("rm -rf '" + folder + "'").c_str());
    }
    std::string folder;
};

// Reads the whole output of last; the rate counts the 24 MP of the source.
void Pull(benchmark::State& state, QanEImageServer& last)
{
    static Fixture fixture;
    const QanZRect area = last.GetValidRect();
    std::vector<uint8_t> row(static_cast<size_t>(area.right - area.left) * last.GetBytesPerPixel());
    for (auto _ : state) {
        if (last.OpenSequentialRead(&area, nullptr) != 0) {
            state.SkipWithError("open failed");
            return;
        }
        for (int32_t y = area.top; y < area.bottom; ++y)
            last.GetLine(row.data());
        last.CloseSequentialRead();
        benchmark::DoNotOptimize(row.data());
    }
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight * 1e-6 *
                                                    static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

Image& Bgr48()
{
    static Image image(QanEImageTypeDefine::PF_BGR48, 3, 0xFFFF);
    return image;
}

// Lanczos order 3 in both directions at scale range(0) / 100.
void BM_Lanczos2D(benchmark::State& state)
{
    const double s = static_cast<double>(state.range(0)) / 100.0;
    QanEISFilterLanczosHorizon h;
    QanEISFilterLanczosVertical v;
    h.SetScale(s);
    v.SetScale(s);
    h.SetSrc(&Bgr48());
    v.SetSrc(&h);
    Pull(state, v);
}
BENCHMARK(BM_Lanczos2D)->Arg(25)->Arg(50)->Arg(80)->Unit(benchmark::kMillisecond)->UseRealTime();

// Clipping warning on 48-bit rows, range(0) workers.
void BM_Warning(benchmark::State& state)
{
    QanEISFilterWarning stage;
    stage.SetThresholds(0.02, 0.98, 0.5);
    stage.SetSrc(&Bgr48());
    stage.SetThreadCount(static_cast<int32_t>(state.range(0)), nullptr);
    Pull(state, stage);
}
BENCHMARK(BM_Warning)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// 3 × 3 median of 48-bit rows, range(0) workers.
void BM_Median(benchmark::State& state)
{
    QanEISFilterMedian stage;
    stage.SetSrc(&Bgr48());
    stage.SetThreadCount(static_cast<int32_t>(state.range(0)), nullptr);
    Pull(state, stage);
}
BENCHMARK(BM_Median)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Colour management of 48-bit rows to 32-bit ones, sRGB to Adobe RGB.
void BM_CmsTransform48To32(benchmark::State& state)
{
    QanZcmsProfileAdobeRGB adobe;
    QanZStorageMemoryWrite bytes;
    auto* transform = new QanXcmsTransform;
    QanZObjContainer<QanZcmsTransform> holder;
    holder.Set(transform, 0);
    if (!adobe.BuildAdobeRGB() || !adobe.WriteTo(&bytes)) {
        state.SkipWithError("no profile");
        return;
    }
    QanZcmsProfile destination{QanZcmsProfileData(bytes.GetBuffer(), static_cast<int32_t>(bytes.GetSize()))};
    if (transform->Create(nullptr, &destination, 0) != 0) {
        state.SkipWithError("no transform");
        return;
    }
    QanEISFilterCmsTransform stage;
    stage.SetTransform(holder);
    stage.SetSrc(&Bgr48());
    Pull(state, stage);
}
BENCHMARK(BM_CmsTransform48To32)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
