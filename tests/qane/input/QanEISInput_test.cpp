// The input bases: the storage input's row protocol (clip, zero fill, cancel,
// retry), its open state, the image key, and the small input services; the Bayer
// base's format choice and white-level scaling.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qane/filter/QanEImageServerFilterRotateMirror.h"
#include "qane/input/QanEISInput.h"
#include "qane/input/QanEISInputBayerBase.h"
#include "qane/input/QanERawInfo.h"
#include "qane/server/QanEImageInfo.h"
#include "qane/server/QanEImageServerTccb.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/qane/QaneTestSupport.h"

namespace {

constexpr int32_t PF_NODEFINE = QanEImageTypeDefine::PF_NODEFINE;
constexpr int32_t PF_BGR24 = QanEImageTypeDefine::PF_BGR24;
constexpr int32_t PF_BGR48 = QanEImageTypeDefine::PF_BGR48;
constexpr int32_t PF_BAYER = QanEImageTypeDefine::PF_BAYER;

// A format of 8 × 5 pixels of BGR48 whose sample j at (x, y) is 1000 y + 10 x + j.
class FakeInput : public QanEImageServerInputStorage {
public:
    QanEImageServerInput* NewInstance() override { return new FakeInput; }
    int16_t OpenInternal(QanZStorage*, int32_t requested, int32_t* format, QanZRect* rect, uint16_t black[4],
                         uint16_t white[4], QanEImageInfo*) override
    {
        if (requested != PF_NODEFINE && requested != PF_BGR48)
            return -1;
        *format = PF_BGR48;
        *rect = QanZRect(0, 0, 8, 5);
        for (int i = 0; i < 4; ++i) {
            black[i] = 0;
            white[i] = 4095;
        }
        return 0;
    }
    int16_t GetLineInternal(QanZStorage*, void* destination, int32_t, const QanZRect*, const QanZRect* clip,
                            const uint16_t*, const uint16_t*, int32_t row) override
    {
        ++m_Calls;
        if (row == m_FailRow) {
            m_FailRow = -1;
            return -3;
        }
        uint16_t* p = static_cast<uint16_t*>(destination);
        for (int32_t x = clip->left; x < clip->right; ++x)
            for (int j = 0; j < 3; ++j)
                *p++ = static_cast<uint16_t>(1000 * row + 10 * x + j);
        return 0;
    }
    int16_t CloseInternal() override { return 0; }

    int32_t m_Calls = 0;
    int32_t m_FailRow = -1;
};

uint16_t Expected(int32_t x, int32_t y, int j)
{
    return (x < 0 || x >= 8 || y < 0 || y >= 5) ? 0 : static_cast<uint16_t>(1000 * y + 10 * x + j);
}

struct OpenFake {
    OpenFake() : storage(bytes.data(), static_cast<uint32_t>(bytes.size())) {}
    std::vector<uint8_t> bytes = std::vector<uint8_t>(64, 7);
    QanZStorageMemBrowse storage;
    FakeInput input;
};

TEST(QanEImageServerInputStorage, ClipsTheAreaAndFillsZerosAround)
{
    OpenFake f;
    ASSERT_EQ(f.input.OpenImage(&f.storage, PF_NODEFINE), 0);
    struct Case {
        QanZRect area;
        int32_t calls;
    };
    const Case cases[] = {
        {QanZRect(0, 0, 8, 5), 5},      // the image
        {QanZRect(-3, 0, 4, 5), 5},     // over the left edge
        {QanZRect(5, -2, 11, 3), 3},    // above and right
        {QanZRect(20, 20, 23, 22), 0},  // entirely outside
        {QanZRect(2, 3, 6, 9), 2},      // below
    };
    for (const Case& c : cases) {
        f.input.m_Calls = 0;
        ASSERT_EQ(f.input.OpenSequentialRead(&c.area, nullptr), 0);
        const int32_t w = c.area.right - c.area.left;
        std::vector<uint16_t> line(static_cast<size_t>(w) * 3, 0xBEEF);
        for (int32_t y = c.area.top; y < c.area.bottom; ++y) {
            ASSERT_EQ(f.input.GetLine(line.data()), 0);
            for (int32_t x = 0; x < w; ++x)
                for (int j = 0; j < 3; ++j)
                    ASSERT_EQ(line[static_cast<size_t>(x) * 3 + j], Expected(c.area.left + x, y, j))
                        << c.area.left << "," << c.area.top << " x=" << x << " y=" << y;
        }
        EXPECT_EQ(f.input.CloseSequentialRead(), 0);
        EXPECT_EQ(f.input.m_Calls, c.calls);
    }
}

TEST(QanEImageServerInputStorage, CancelledOrFailedRowIsAskedAgain)
{
    OpenFake f;
    ASSERT_EQ(f.input.OpenImage(&f.storage, PF_NODEFINE), 0);
    qanetest::CancelAfter cancel(1);
    ASSERT_EQ(f.input.OpenSequentialRead(nullptr, &cancel), 0);
    std::vector<uint16_t> line(8 * 3);
    EXPECT_EQ(f.input.GetLine(line.data()), 0);
    EXPECT_EQ(f.input.GetLine(line.data()), 1);  // cancelled on row 1
    cancel.m_Count = 100;
    f.input.m_FailRow = 1;
    EXPECT_EQ(f.input.GetLine(line.data()), -3);
    EXPECT_EQ(f.input.GetLine(line.data()), 0);  // row 1 again
    EXPECT_EQ(line[0], Expected(0, 1, 0));
    EXPECT_EQ(f.input.CloseSequentialRead(), 0);
}

TEST(QanEImageServerInputStorage, OpenStateRules)
{
    OpenFake f;
    EXPECT_EQ(f.input.OpenSequentialRead(nullptr, nullptr), -1);
    EXPECT_EQ(f.input.GetLine(nullptr), -1);
    EXPECT_EQ(f.input.CloseSequentialRead(), -1);
    EXPECT_EQ(f.input.CloseImage(), -1);
    QanZCacheManKey key;
    EXPECT_EQ(f.input.GetCacheManKey(&key, nullptr, nullptr), -1);
    EXPECT_EQ(f.input.OpenImage(nullptr, PF_NODEFINE), -1);
    EXPECT_EQ(f.input.OpenImage(&f.storage, PF_BGR24), -1);
    EXPECT_EQ(f.input.GetPixelFormat(), -1);
    ASSERT_EQ(f.input.OpenImage(&f.storage, PF_NODEFINE), 0);
    EXPECT_EQ(f.input.OpenImage(&f.storage, PF_NODEFINE), -1);  // second open refused
    EXPECT_EQ(f.input.SetReduction(2), -1);
    EXPECT_EQ(f.input.GetBytesPerPixel(), 6);
    EXPECT_EQ(f.input.GetPixelMaxValue().B, 4095);
    ASSERT_EQ(f.input.GetCacheManKey(&key, nullptr, nullptr), 0);
    EXPECT_NE(key.GetValue(), 0u);
    EXPECT_EQ(f.input.CloseImage(), 0);
    EXPECT_EQ(f.input.GetPixelFormat(), -1);
    EXPECT_TRUE(f.input.GetImageRect().IsEmpty());
}

TEST(QanEImageServerInputStorage, ImageKeyWithoutMetadataFollowsContentAndSession)
{
    // Two storages of the same small content agree; a changed byte inside the
    // sampled middle changes the key of a large one.
    std::vector<uint8_t> big(0x20000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 7);
    auto keyOf = [](const std::vector<uint8_t>& bytes) {
        QanZStorageMemBrowse storage(bytes.data(), static_cast<uint32_t>(bytes.size()));
        FakeInput input;
        EXPECT_EQ(input.OpenImage(&storage, PF_NODEFINE), 0);
        QanZCacheManKey key;
        EXPECT_EQ(input.GetCacheManKey(&key, nullptr, nullptr), 0);
        input.CloseImage();
        return key.GetValue();
    };
    const uint64_t a = keyOf(big);
    EXPECT_EQ(a, keyOf(big));
    std::vector<uint8_t> changed = big;
    changed[big.size() / 2] ^= 1;
    EXPECT_NE(a, keyOf(changed));
    // The extra key of a format is mixed in.
    QanZStorageMemBrowse storage(big.data(), static_cast<uint32_t>(big.size()));
    FakeInput input;
    QanZCacheManKey extra;
    extra.AddInt(5);
    input.SetExtraCacheKey(&extra);
    ASSERT_EQ(input.OpenImage(&storage, PF_NODEFINE), 0);
    QanZCacheManKey key;
    ASSERT_EQ(input.GetCacheManKey(&key, nullptr, nullptr), 0);
    EXPECT_NE(key.GetValue(), a);
}

TEST(QanEImageServerInput, SmallServices)
{
    FakeInput input;
    // Input rectangle: an empty one falls back to the image rectangle.
    QanZRect zeroWidth(3, 1, 3, 4);
    input.SetInputRect(&zeroWidth);
    EXPECT_TRUE(input.GetInputRect().IsEmpty());
    QanZRect r(1, 1, 4, 4);
    input.SetInputRect(&r);
    EXPECT_EQ(input.GetInputRect().right, 4);
    EXPECT_EQ(input.SetReadMode(0), 0);
    EXPECT_EQ(input.SetReadMode(1), -1);
    double radius = 0;
    const double size[2] = {3, 4};
    const double noFull[2] = {-1, 5};
    EXPECT_EQ(input.CalcImageCircleRadius(&radius, r, size, noFull), 0);
    EXPECT_DOUBLE_EQ(radius, 2.5);
    const double full[2] = {6, 8};
    EXPECT_EQ(input.CalcImageCircleRadius(&radius, QanZRect(0, 0, 3, 4), size, full), 0);
    EXPECT_DOUBLE_EQ(radius, 1.25);
    EXPECT_EQ(input.CalcImageCircleRadius(nullptr, r, size, full), -1);
    double scale = 0;
    EXPECT_FALSE(input.GetWhiteLevelScale(&scale));
    EXPECT_EQ(scale, 1.0);
    QanZString text;
    EXPECT_EQ(GetFormatText(&text, 1, "DNG"), 0);
    EXPECT_EQ(GetFormatText(&text, 0x7FFF, "DNG"), 0);
    EXPECT_EQ(GetFormatText(&text, 2, "DNG"), -1);
    QanYPathSpecA* none = nullptr;
    EXPECT_EQ(input.GetPathSpec(none), -1);
    EXPECT_EQ(input.SetImageInfo(nullptr), -1);
}

TEST(QanEImageServerInput, AsImageServerInputByClassId)
{
    qanetest::TestSource source(QanZRect(0, 0, 2, 2));
    const struct {
        int32_t id;
        bool input;
    } cases[] = {{999, false}, {1000, true}, {2999, true}, {3000, false}};
    for (const auto& c : cases) {
        source.m_ClassId = c.id;
        EXPECT_EQ(AsImageServerInput(&source) != nullptr, c.input) << c.id;
    }
    EXPECT_EQ(AsImageServerInput(nullptr), nullptr);
}

TEST(QanEImageServerInput, ConvertEmbeddedImageTurnsOrPassesThrough)
{
    FakeInput input;
    QanEImageServerHolder empty;
    QanEImageServerHolder out;
    EXPECT_EQ(input.ConvertEmbeddedImage(out, empty, false, 1), -1);

    auto* source = new qanetest::TestSource(QanZRect(0, 0, 4, 2));
    QanEImageServerHolder in;
    in.Set(source, sizeof *source);
    ASSERT_EQ(input.ConvertEmbeddedImage(out, in, false, 1), 0);
    EXPECT_EQ(out.Get(), source);
    QanEImageServerHolder turned;
    ASSERT_EQ(input.ConvertEmbeddedImage(turned, in, false, 6), 0);
    ASSERT_NE(turned.Get(), nullptr);
    EXPECT_NE(turned.Get(), source);
    EXPECT_EQ(turned->GetClassID(), QanEImageServerFilterRotateMirror::kClassId);
    EXPECT_EQ(turned->GetImageRect().right, 2);
    EXPECT_EQ(turned->GetImageRect().bottom, 4);
    // The stage shares the embedded image: the source outlives the caller's holder.
    in.Set(nullptr, 0);
    out.Set(nullptr, 0);
    QanZRect all(0, 0, 2, 4);
    ASSERT_EQ(turned->OpenSequentialRead(&all, nullptr), 0);
    std::vector<uint8_t> row(static_cast<size_t>(turned->GetBytesPerPixel()) * 2);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(turned->GetLine(row.data()), 0) << y;
    turned->CloseSequentialRead();
}

// ---------------------------------------------------------------------------
// Bayer base

class FakeBayer : public QanEISInputBayerBase {
public:
    QanEImageServerInput* NewInstance() override { return new FakeBayer; }
    int16_t OpenInternal(QanZStorage* storage, int32_t requested, int32_t* format, QanZRect* rect, uint16_t black[4],
                         uint16_t white[4], QanEImageInfo* info) override
    {
        const int16_t r = QanEISInputBayerBase::OpenInternal(storage, requested, format, rect, black, white, info);
        if (r != 0)
            return r;
        *rect = QanZRect(0, 0, 4, 4);
        QanERawInfo record(*info->GetRawInfo());
        if (m_Gain > 0)
            record.m_ExposureGain.SetValue(&m_Gain);
        return info->SetRawInfo(&record);
    }
    int16_t GetLineInternal(QanZStorage*, void* destination, int32_t, const QanZRect*, const QanZRect* clip,
                            const uint16_t*, const uint16_t*, int32_t) override
    {
        std::memset(destination, 0, static_cast<size_t>(clip->right - clip->left) * 2);
        return 0;
    }
    int16_t CloseInternal() override { return 0; }
    int32_t CalcWhiteLevelScale(double* out) override
    {
        if (m_ScaleKind == 1)
            *out = 0.95;
        return m_ScaleKind == 2 ? QanEISInputBayerBase::CalcWhiteLevelScale(out) : m_ScaleKind;
    }
    double m_Gain = 0;
    int32_t m_ScaleKind = 2;
};

TEST(QanEISInputBayerBase, FormatChoice)
{
    OpenFake f;
    FakeBayer bayer;
    EXPECT_EQ(bayer.OpenImage(&f.storage, PF_BGR24), -1);
    ASSERT_EQ(bayer.OpenImage(&f.storage, PF_NODEFINE), 0);
    EXPECT_EQ(bayer.GetPixelFormat(), PF_BAYER);
    EXPECT_EQ(bayer.GetPixelMaxValue().R, 4095);
    ASSERT_NE(bayer.GetImageInfo()->GetRawInfo(), nullptr);
    EXPECT_EQ(bayer.GetImageInfo()->GetRawInfo()->m_RectA.right, 4);  // sized to the image
    EXPECT_TRUE(bayer.GetImageInfo()->GetRawInfo()->m_NoiseModel.Valid);
    bayer.CloseImage();
    EXPECT_EQ(bayer.OpenImage(&f.storage, PF_BGR48), 0);
}

TEST(QanEISInputBayerBase, WhiteLevelScaleFromExposureGain)
{
    const struct {
        double gain;
        int32_t kind;
        uint16_t white;
        double storedGain;
        bool valid;
    } cases[] = {
        {2.0, 2, 3481, 1.7, true},
        {1.5, 2, 3640, 1.5 * (1.0 / 1.5 + 2.0) / 3.0, true},
        {1.001, 2, 4095, 1.001, false},
        {0, 2, 4095, 1.0, false},  // record with its default gain 1.0
        {2.0, 0, 4095, 2.0, false},
        {2.0, 1, 4095, 2.0, true},
    };
    for (const auto& c : cases) {
        OpenFake f;
        FakeBayer bayer;
        bayer.m_Gain = c.gain;
        bayer.m_ScaleKind = c.kind;
        ASSERT_EQ(bayer.OpenImage(&f.storage, PF_NODEFINE), 0);
        EXPECT_EQ(bayer.GetPixelMaxValue().G, c.white) << c.gain << " " << c.kind;
        EXPECT_NEAR(bayer.GetImageInfo()->GetRawInfo()->m_ExposureGain.Gain, c.storedGain, 1e-9);
        double scale = 0;
        EXPECT_EQ(bayer.GetWhiteLevelScale(&scale), c.valid) << c.gain << " " << c.kind;
    }
    EXPECT_EQ(QanEISInputBayerBase::RoundPixelValue(-3.0), 0);
    EXPECT_EQ(QanEISInputBayerBase::RoundPixelValue(70000.0), 65535);
    EXPECT_EQ(QanEISInputBayerBase::RoundPixelValue(3.0 + 1e-12), 3);
}

} // namespace
