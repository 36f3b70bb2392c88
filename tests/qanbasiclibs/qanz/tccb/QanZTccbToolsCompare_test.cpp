// Comparison, overlay, channel mixing, packed RGB import and bitmap export.
#include "qanbasiclibs/qanz/tccb/QanZTccbTools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/drawing/QanZDIB.h"
#include "qanbasiclibs/qanz/drawing/QanZDrawPixels.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbModel.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"

namespace {

using tccbtest::Image;

class TccbCompare : public ::testing::Test {
protected:
    tccbtest::Store m_Store{4096, 256, 4096};

    QanZTccb* Make(Image& image)
    {
        QanZTccb* t = m_Store.m_pSection->CreateTccb(image.p, nullptr, 0);
        image.PutInto(t);
        return t;
    }
    QanZTccb* New(int32_t p) { return m_Store.m_pSection->CreateTccb(p, nullptr, 0); }
};

TEST_F(TccbCompare, Statistics)
{
    Image a(QanZRect(0, 0, 40, 30), 4);
    a.Randomize(1);
    QanZTccb* ta = Make(a);
    int32_t compared = 0, equal = 0, maxd[4] = {9, 9, 9, 9};
    double rms = 9;
    QanZRect diff(1, 1, 1, 1);
    ASSERT_EQ(QanZTccbTools::CompareTccb(ta, ta, &compared, &equal, &rms, maxd, &diff, nullptr, nullptr), 0);
    EXPECT_EQ(compared, 1200);
    EXPECT_EQ(equal, 1200);
    EXPECT_EQ(rms, 0.0);
    EXPECT_TRUE(tccbtest::SameRect(diff, QanZRect()));

    Image b = a;
    b.At(17, 11)[0] = static_cast<uint8_t>(a.At(17, 11)[0] - 3 + (a.At(17, 11)[0] < 3 ? 6 : 0));
    b.At(17, 11)[1] = static_cast<uint8_t>(a.At(17, 11)[1] + 4 - (a.At(17, 11)[1] > 251 ? 8 : 0));
    QanZTccb* tb = Make(b);
    ASSERT_EQ(QanZTccbTools::CompareTccb(ta, tb, &compared, &equal, &rms, maxd, &diff, nullptr, nullptr), 0);
    EXPECT_EQ(equal, 1199);
    EXPECT_DOUBLE_EQ(rms, 5.0);
    EXPECT_EQ(maxd[0], 3);
    EXPECT_EQ(maxd[1], 4);
    EXPECT_EQ(maxd[2], 0);
    EXPECT_TRUE(tccbtest::SameRect(diff, QanZRect(17, 11, 18, 12)));

    // An area of a against the same area moved in b; out pointers may be null.
    const QanZRect area(10, 10, 20, 20);
    const QanZPoint at(12, 8);
    QanZTccb* moved = New(4);
    QanZTccbTools::CopyTccbRect(ta, area, at, moved);
    ASSERT_EQ(QanZTccbTools::CompareTccb(ta, moved, &compared, &equal, nullptr, nullptr, nullptr, &area, &at), 0);
    EXPECT_EQ(compared, 100);
    EXPECT_EQ(equal, 100);

    QanZTccb* three = New(3);
    EXPECT_EQ(QanZTccbTools::CompareTccb(ta, three, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    const QanZRect empty;
    EXPECT_EQ(QanZTccbTools::CompareTccb(ta, tb, nullptr, nullptr, nullptr, nullptr, nullptr, &empty, nullptr), -1);
}

TEST_F(TccbCompare, Overlay)
{
    Image dst(QanZRect(0, 0, 4, 1), 4), over(QanZRect(0, 0, 4, 1), 4);
    const uint8_t d[4][4] = {{10, 20, 30, 255}, {10, 20, 30, 0}, {10, 20, 30, 100}, {10, 20, 30, 200}};
    const uint8_t o[4][4] = {{90, 90, 90, 0}, {90, 80, 70, 60}, {90, 80, 70, 50}, {200, 100, 0, 255}};
    std::memcpy(dst.bytes.data(), d, 16);
    std::memcpy(over.bytes.data(), o, 16);
    QanZTccb* td = Make(dst);
    QanZTccb* to = Make(over);
    ASSERT_EQ(QanZTccbTools::OverlayTccb(td, to, nullptr, false, nullptr), 0);
    EXPECT_EQ(tccbtest::Read(td, 0, 0), std::vector<uint8_t>(d[0], d[0] + 4)) << "overlay alpha 0 keeps";
    EXPECT_EQ(tccbtest::Read(td, 1, 0), std::vector<uint8_t>(o[1], o[1] + 4)) << "destination alpha 0 copies";
    const std::vector<uint8_t> mixed = tccbtest::Read(td, 2, 0);
    EXPECT_EQ(mixed[0], (90 * 50 + 10 * 100) / 150);
    EXPECT_EQ(mixed[3], 100);
    EXPECT_EQ(tccbtest::Read(td, 3, 0), std::vector<uint8_t>(o[3], o[3] + 4)) << "opaque overlay copies";

    // Composing goes through the drawing layer's composition.
    QanZTccb* composed = Make(dst);
    ASSERT_EQ(QanZTccbTools::OverlayTccb(composed, to, nullptr, true, nullptr), 0);
    uint32_t dv, ov;
    std::memcpy(&dv, d[2], 4);
    std::memcpy(&ov, o[2], 4);
    const uint32_t expected = QanZComposePixel32(dv, ov);
    EXPECT_EQ(std::memcmp(tccbtest::Read(composed, 2, 0).data(), &expected, 4), 0);

    // 8-byte over 6-byte.
    Image deep(QanZRect(0, 0, 1, 1), 6), deepOver(QanZRect(0, 0, 1, 1), 8);
    const uint16_t dw[3] = {1000, 2000, 3000}, ow[4] = {5000, 6000, 7000, 32768};
    std::memcpy(deep.bytes.data(), dw, 6);
    std::memcpy(deepOver.bytes.data(), ow, 8);
    QanZTccb* t6 = Make(deep);
    ASSERT_EQ(QanZTccbTools::OverlayTccb(t6, Make(deepOver), nullptr, false, nullptr), 0);
    uint16_t got[3];
    t6->GetPixel(0, 0, got);
    EXPECT_EQ(got[0], (32768u * 5000 + 32767u * 1000) / 65535);

    QanZTccb* t3 = New(3);
    EXPECT_EQ(QanZTccbTools::OverlayTccb(t3, to, nullptr, false, nullptr), -2);
    EXPECT_EQ(QanZTccbTools::OverlayTccb(td, t3, nullptr, false, nullptr), -2);
}

TEST_F(TccbCompare, MixChannels)
{
    Image image(QanZRect(0, 0, 8, 4), 4);
    image.Randomize(4);
    QanZTccb* t = Make(image);
    const QanZRect rect(0, 0, 8, 4);
    ASSERT_EQ(QanZTccbTools::MixChannels(t, rect, -97, -97, -97, 255, nullptr, nullptr, false), 0);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const uint8_t red = image.At(x, y)[2];
            EXPECT_EQ(tccbtest::Read(t, x, y), (std::vector<uint8_t>{red, red, red, 255}));
        }

    QanZTccb* u = Make(image);
    Image second(QanZRect(10, 10, 18, 14), 4);
    second.Randomize(5);
    QanZTccb* s = Make(second);
    const QanZRect secondRect(10, 10, 18, 14);
    ASSERT_EQ(QanZTccbTools::MixChannels(u, rect, -100, -95, -91, -88, s, &secondRect, true), 0);
    const std::vector<uint8_t> p = tccbtest::Read(u, 3, 2);
    EXPECT_EQ(p[0], image.At(3, 2)[0]);
    EXPECT_EQ(p[1], 255 - image.At(3, 2)[0]);
    EXPECT_EQ(p[2], second.At(13, 12)[0]);
    EXPECT_EQ(p[3], image.At(3, 2)[3] * second.At(13, 12)[3] / 255);

    // Selectors of a second image without one are refused.
    EXPECT_EQ(QanZTccbTools::MixChannels(u, rect, -91, 0, 0, 0, nullptr, nullptr, false), -1);
    EXPECT_EQ(QanZTccbTools::MixChannels(New(8), rect, 0, 0, 0, 0, nullptr, nullptr, false), -1);
}

TEST_F(TccbCompare, ImportPackedRGB)
{
    QanZBufferINT8U buffer;
    ASSERT_NE(buffer.Alloc(2 * 3 * 3, true), nullptr);
    for (int32_t i = 0; i < 18; ++i)
        buffer.m_Data[i] = static_cast<uint8_t>(i * 10);
    QanZTccb* t = New(4);
    ASSERT_EQ(QanZTccbTools::ImportPackedRGB(t, &buffer, 3, 2), 0);
    EXPECT_EQ(tccbtest::Read(t, 1, 1), (std::vector<uint8_t>{140, 130, 120, 255}));
    buffer.SetValidCount(17);
    EXPECT_EQ(QanZTccbTools::ImportPackedRGB(New(4), &buffer, 3, 2), -1) << "one byte short";
    EXPECT_EQ(QanZTccbTools::ImportPackedRGB(New(3), &buffer, 1, 1), -1);

    QanZBufferINT8U deep;
    const uint16_t rgb[3] = {100, 200, 300};
    deep.Alloc(6, true);
    std::memcpy(deep.m_Data, rgb, 6);
    QanZTccb* t8 = New(8);
    ASSERT_EQ(QanZTccbTools::ImportPackedRGB(t8, &deep, 1, 1), 0);
    uint16_t got[4];
    t8->GetPixel(0, 0, got);
    EXPECT_EQ(got[0], 300);
    EXPECT_EQ(got[2], 100);
    EXPECT_EQ(got[3], 65535);
}

TEST_F(TccbCompare, ExportToBitmaps)
{
    Image image(QanZRect(5, 5, 8, 7), 4);
    const uint8_t px[6][4] = {{10, 20, 30, 255}, {10, 20, 30, 0}, {100, 200, 50, 128},
                              {1, 2, 3, 255},    {4, 5, 6, 255},  {7, 8, 9, 255}};
    std::memcpy(image.bytes.data(), px, sizeof px);
    QanZTccb* t = Make(image);
    const uint8_t background[4] = {40, 50, 60, 70};
    struct Case {
        int32_t mode;
        uint8_t expect[3][4];
    };
    const Case cases[] = {
        {0, {{10, 20, 30, 0}, {40, 50, 60, 0}, {100, 200, 50, 0}}},
        {1, {{10, 20, 30, 255}, {10, 20, 30, 0}, {100, 200, 50, 128}}},
        {2, {{10, 20, 30, 255}, {0, 0, 0, 0}, {100 * 128 / 255, 200 * 128 / 255, 50 * 128 / 255, 128}}},
    };
    for (const Case& c : cases) {
        QanZDIB dib;
        ASSERT_EQ(QanZTccbTools::ExportToSurface(t, &dib, nullptr, background, c.mode), 0);
        EXPECT_EQ(dib.GetWidth(), 3);
        EXPECT_EQ(dib.GetHeight(), -2) << "top-down rows";
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(std::memcmp(dib.GetLine(0) + 4 * x, c.expect[x], 4), 0) << "mode " << c.mode << " x " << x;
        EXPECT_EQ(dib.GetLine(1)[0], 1);
    }
    QanZDIB ex;
    EXPECT_EQ(QanZTccbTools::ExportToSurfaceEx(t, &ex, nullptr, nullptr, false), 0);
    EXPECT_TRUE(ex.IsEmpty());

    Image deep(QanZRect(0, 0, 1, 1), 6);
    const uint16_t w[3] = {0x1234, 0xABCD, 0x00FF};
    std::memcpy(deep.bytes.data(), w, 6);
    QanZDIB dib6;
    ASSERT_EQ(QanZTccbTools::ExportToSurface(Make(deep), &dib6, nullptr, nullptr, 0), 0);
    EXPECT_EQ(std::vector<uint8_t>(dib6.GetLine(0), dib6.GetLine(0) + 4), (std::vector<uint8_t>{0x12, 0xAB, 0x00, 255}));
    QanZDIB none;
    EXPECT_EQ(QanZTccbTools::ExportToSurface(New(3), &none, nullptr, nullptr, 0), -10402);
}

TEST(QanZDIB, Layout)
{
    QanZDIB a(3, 2, 24);
    EXPECT_EQ(a.GetStride(), 12);
    QanZDIB b(1, 1, 1);
    EXPECT_EQ(b.GetStride(), 4);
    EXPECT_EQ(b.GetColorCount(), 2);
    QanZDIB refused;
    EXPECT_FALSE(refused.Create(4, 4, 16 | QanZDIB::kNoBitFields));
    EXPECT_FALSE(refused.Create(4, 4, 12));

    // 5-6-5 white reads without bit replication.
    QanZDIB c(2, 2, 16);
    ASSERT_TRUE(c.SetPixel(0, 0, 0xFFFFFFFFu));
    uint32_t colour = 0;
    ASSERT_TRUE(c.GetPixel(0, 0, &colour));
    EXPECT_EQ(colour, 0x00F8FCF8u);
    // 48-bit channels: 4096 and above read 255; 255 writes 4080.
    QanZDIB d(1, 1, 48);
    const uint16_t big[3] = {5000, 4095, 16};
    ASSERT_TRUE(d.SetPixelRaw(0, 0, big));
    ASSERT_TRUE(d.GetPixel(0, 0, &colour));
    EXPECT_EQ(colour, 0x0001FFFFu);
    ASSERT_TRUE(d.SetPixel(0, 0, 0x00FF0000u));
    uint16_t raw[3];
    d.GetPixelRaw(0, 0, raw);
    EXPECT_EQ(raw[2], 4080);
    // Bottom-up and top-down bitmaps give the same rows.
    QanZDIB up(2, 3, 32 | QanZDIB::kNoBitFields), down(2, -3, 32 | QanZDIB::kNoBitFields);
    for (int32_t y = 0; y < 3; ++y) {
        up.SetPixel(1, y, 0x01010101u * static_cast<uint32_t>(y + 1));
        down.SetPixel(1, y, 0x01010101u * static_cast<uint32_t>(y + 1));
        EXPECT_EQ(std::memcmp(up.GetLine(y) + 4, down.GetLine(y) + 4, 4), 0);
    }
    EXPECT_NE(up.GetLine(0), up.GetBits()) << "row 0 of a bottom-up bitmap is stored last";
    EXPECT_EQ(up.GetLine(3), nullptr);
}

} // namespace
