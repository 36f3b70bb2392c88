// The whole-area filter base: the result bitmap of the derived class served row
// by row, 48-bit rows from 8-byte cells, rectangle and point mapping.
#include <gtest/gtest.h>

#include "qane/server/QanEImageServerFilterTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "tests/qane/QaneTestSupport.h"

namespace {

// The result is a copy of the source bitmap.
class CopyFilter : public QanEImageServerFilterTccb {
public:
    int32_t GetClassID() override { return 3500; }
    QanZTccb* MakeUpTccb(QanZTccb* source, const QanZRect&, const QanZRect&, const QanZRect&) override
    {
        ++m_Made;
        return source->Dup();
    }
    int32_t m_Made = 0;
};

} // namespace

TEST(QanEImageServerFilterTccb, ServesTheResultBitmap)
{
    qanetest::TestSource source({0, 0, 40, 30});
    CopyFilter filter;
    filter.SetSrc(&source);
    EXPECT_EQ(filter.CloseSequentialRead(), -1);
    const QanZRect area{5, 3, 35, 25};
    // The source stores its 48-bit pixels in 8-byte cells; rows come out 48-bit.
    EXPECT_EQ(qanetest::ReadAll(filter, area), qanetest::Expected(area, 6));
    EXPECT_EQ(filter.m_Made, 1);
    EXPECT_EQ(filter.m_pResult, nullptr);

    _QANZVECTOR2 out{}, in{10.4, 20.6};
    filter.MapPointFromSrc(&out, &in);
    EXPECT_DOUBLE_EQ(out.x, 10.0);
    EXPECT_DOUBLE_EQ(out.y, 21.0);

    qanetest::TestSource empty({0, 0, 0, 0});
    CopyFilter none;
    none.SetSrc(&empty);
    EXPECT_TRUE(none.GetImageRect().IsEmpty());
}
