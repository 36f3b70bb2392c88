#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qane/server/QanEImageServerFilter.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZStringEx2.h"
#include "tests/qane/QaneTestSupport.h"

namespace {

using qanetest::TestSource;

class Plain : public QanEImageServerFilter {
public:
    int32_t GetClassID() override { return m_Id; }
    int32_t m_Id = 3615;
};

// The trace log's text after the last occurrence of marker.
std::string TraceAfter(const std::string& marker)
{
    QanZStringEx2 out;
    QanZDebug::GetTraceLog(out);
    const char* text = out;
    const std::string all = text ? text : "";
    const size_t at = all.rfind(marker);
    return at == std::string::npos ? std::string() : all.substr(at);
}

TEST(QanEImageServerFilterProbe, LogsTheWatchedPixelOfTheCurrentRow)
{
    TestSource src(QanZRect(10, 20, 16, 26));
    src.m_Max = {4095, 4095, 4095, 1};
    Plain f;
    f.SetSrc(&src);
    ASSERT_EQ(f.OpenSequentialRead(nullptr, nullptr), 0);
    uint16_t row[6 * 3];
    ASSERT_EQ(f.GetLine(row), 0);
    row[2 * 3 + 0] = 11;
    row[2 * 3 + 1] = 22;
    row[2 * 3 + 2] = 33;
    QanZDebug::TraceLog("--probe-1--");
    QanEImageServerFilter::PrintPixelProbe(&f, row, 2, 1, 0);
    std::string text = TraceAfter("--probe-1--");
    EXPECT_NE(text.find("QanEISFilterNop"), std::string::npos);
    EXPECT_NE(text.find("Pos=(  12,  21)"), std::string::npos);
    EXPECT_NE(text.find("QANZPIXEL48=11,22,33 (BGR)"), std::string::npos);
    EXPECT_NE(text.find(" Max=4095,4095,4095,1 (BGRA) White=4095,4095,4095"), std::string::npos);

    // Another row, or a column outside the area: nothing.
    QanZDebug::TraceLog("--probe-2--");
    QanEImageServerFilter::PrintPixelProbe(&f, row, 2, 0, 0);
    QanEImageServerFilter::PrintPixelProbe(&f, row, 9, 1, 0);
    EXPECT_EQ(TraceAfter("--probe-2--").find("ClassName"), std::string::npos);

    // Bayer samples name their site; unknown ids and formats say so.
    src.m_Format = 17;
    src.m_Bpp = 2;
    src.m_Pattern = 0;
    src.m_ClassId = 3254;
    QanZDebug::TraceLog("--probe-3--");
    uint16_t bayer[6] = {0, 0, 500, 0, 0, 0};
    QanEImageServerFilter::PrintPixelProbe(&f, bayer, 2, 1, 1);
    text = TraceAfter("--probe-3--");
    EXPECT_NE(text.find("Unknown(3254)"), std::string::npos);
    EXPECT_NE(text.find("PF_BAYER=500 (GinB)"), std::string::npos) << text;
    src.m_Format = 4033;
    QanZDebug::TraceLog("--probe-4--");
    QanEImageServerFilter::PrintPixelProbe(&f, bayer, 2, 1, 1);
    EXPECT_NE(TraceAfter("--probe-4--").find("Unknown pixel format (4033) Max="), std::string::npos);

    // A noise-reduction record of the wide layout.
    src.m_Format = 4086;
    uint16_t nr[6 * 10] = {};
    uint16_t* p = nr + 2 * 10;
    p[0] = 1;
    p[1] = static_cast<uint16_t>(-2);
    p[2] = 3;
    p[4] = 4;
    p[7] = 5;
    QanZDebug::TraceLog("--probe-5--");
    QanEImageServerFilter::PrintPixelProbe(&f, nr, 2, 1, 1);
    EXPECT_NE(TraceAfter("--probe-5--").find("QANENR5T_PIXEL48=1,-2,3 4 5,0,0 (LPF LPFL Org)"), std::string::npos);
    f.CloseSequentialRead();
}

} // namespace
