#include "qanbtiffmono16bitread/QanBRawReadParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "qanbasiclibs/qanz/core/QanZStringEx2.h"
#include "qanbasiclibs/qanz/makernote/QanZLensProfile.h"
#include "qanbtiffmono16bitread/QanBRawReadParamTable.h"
#include "tests/support/TestData.h"

namespace {

std::string DumpText(const QanBRawReadParam& p, const char* eol = "\n")
{
    QanZStringEx2 out;
    EXPECT_EQ(p.Dump(out, eol), 0);
    return std::string(static_cast<const char*>(out));
}

QanBRawReadParam::MapData MakeMap(int32_t elements, int32_t points)
{
    QanBRawReadParam::MapData map;
    map.Alloc(elements, true);
    for (int32_t e = 0; e < elements; ++e) {
        auto& element = map.m_Data[e];
        // The dump writes no white-balance point for an element without points.
        if (points > 0) {
            element.MapWB[0] = 0.25 + e;
            element.MapWB[1] = 0.5;
            element.m_Src.Alloc(points, true);
            element.m_Dst.Alloc(points, true);
            for (int32_t k = 0; k < points; ++k) {
                element.m_Src.m_Data[k] = QanZVector3(0.3 + k * 0.01, 0.31, 0.5);
                element.m_Dst.m_Data[k] = QanZVector3(0.32, 0.33 + k * 0.01, 0.25);
            }
        }
    }
    return map;
}

// A record with every dumped form filled, values that the dump writes exactly.
QanBRawReadParam MakeRichRecord()
{
    QanBRawReadParam p;
    const double wbr = 1.75;
    const double wbb = 0.625;
    p.SetWB(2, &wbr, &wbb, nullptr, nullptr);
    const double matrix[9] = {1.5, -0.25, -0.25, -0.125, 1.25, -0.125, 0.0, -0.5, 1.5};
    const double gamma = 1.8;
    p.SetColorSpace(2, matrix, &gamma, nullptr, nullptr, nullptr);
    p.SetSharpEx(10, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    p.m_SharpMinLevel = 12.5;
    p.m_SharpGIUSMSigma = 0.85;
    const int32_t usm = 40;
    const double radius = 0.75;
    p.SetUSM(1, &usm, &radius, nullptr);
    p.m_USMFactor = 17;
    p.m_CameraParam2 = -3;
    p.m_SharpnessAfter4TORVEX_nClipM = 65535;
    p.m_TORVEX_FEUsrRGB = {3, 2, 1};
    p.m_ID3Ds[0] = 5;
    p.m_ID3Ds[1] = 7;
    const double s2s[9] = {0.5, 0.25, 0.0, 0.0, 0.75, 0.0, 0.125, 0.0, 1.0};
    p.SetSensor2sRGB(s2s);
    QanBRawReadParam::MapDataList maps;
    maps.AddTail(MakeMap(2, 3));
    maps.AddTail(MakeMap(1, 0));
    p.SetMapData(&maps);
    QanBRawReadTable2D red;
    red.Resize2D(2, 3);
    red.m_Data[0].m_Data[0] = 1.25;
    red.m_Data[1].m_Data[2] = -0.5;
    QanBRawReadTable2D blue;
    blue.Resize2D(1, 1);
    blue.m_Data[0].m_Data[0] = 0.875;
    p.SetMultiAreaWB(&red, &blue);
    const double sensor[2] = {36.0, 24.0};
    p.SetSensorSize(sensor);
    QanZBuffer<QanBRawReadParam::_SensorRangeData> ranges;
    ranges.Alloc(2, true);
    ranges.m_Data[0].m_Range[0] = 0.25;
    ranges.m_Data[0].m_Range[1] = 4.5;
    ranges.m_Data[0].m_PointNum = 2;
    ranges.m_Data[0].m_Sizes.Alloc(2, true);
    ranges.m_Data[0].m_Sizes.m_Data[0] = QanZSize(6000, 4000);
    ranges.m_Data[0].m_Sizes.m_Data[1] = QanZSize(3000, 2000);
    ranges.m_Data[1].m_Range[1] = 1.0;
    p.SetSensorRangeData(&ranges);
    p.m_SensorRangeType = 2;
    return p;
}

TEST(QanBRawReadParam, DumpMatchesGoldenAndParsesBack)
{
    const struct {
        const char* name;
        QanBRawReadParam record;
    } cases[] = {{"default", QanBRawReadParam()}, {"rich", MakeRichRecord()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = DumpText(c.record);
        const auto path = testsupport::FixturePath(std::string("qanbtiffmono16bitread/") + c.name + "_dump.txt");
        // QAN_UPDATE_GOLDEN=1 rewrites the golden files from the current output.
        if (const char* update = std::getenv("QAN_UPDATE_GOLDEN"); update && std::string(update) == "1")
            testsupport::WriteWholeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
        const auto golden = testsupport::ReadWholeFile(path);
        EXPECT_EQ(text, std::string(golden.begin(), golden.end()));

        // Read back over a default record, with either line end.
        for (const char* eol : {"\n", "\r\n"}) {
            const std::string withEol = DumpText(c.record, eol);
            QanBRawReadParam back;
            int32_t line = 0;
            ASSERT_EQ(back.ParseDump(withEol.data(), static_cast<int32_t>(withEol.size()), &line), 0) << line;
            EXPECT_TRUE(back == c.record);
            EXPECT_EQ(DumpText(back), text);
        }
    }
}

TEST(QanBRawReadParam, DumpForms)
{
    QanBRawReadParam p;
    for (int i = 0; i < 16; ++i)
        p.m_ID3Ds[i] = i + 1;
    std::string text = DumpText(p);
    EXPECT_NE(text.find("m_ID3Ds=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16\n"), std::string::npos);
    // Table lines end with a bare line feed whatever the caller's end of line.
    QanBRawReadTable2D red;
    red.Resize2D(2, 1);
    p.SetMultiAreaWB(&red, nullptr);
    text = DumpText(p, "\r\n");
    EXPECT_NE(text.find("m_MultiAreaWBR\r\n|   0.000,    0.000|\nm_MultiAreaWBB\r\n"), std::string::npos);
    // An element with points but no destination array is written as broken and
    // is not read back.
    QanBRawReadParam::MapData map = MakeMap(1, 2);
    map.m_Data[0].m_Dst.DeleteFunc();
    QanBRawReadParam::MapDataList maps;
    maps.AddTail(map);
    p.SetMapData(&maps);
    text = DumpText(p);
    EXPECT_NE(text.find("m_MapData[0][0] Broken!!!\n"), std::string::npos);
    QanBRawReadParam back;
    EXPECT_EQ(back.ParseDump(text.data(), static_cast<int32_t>(text.size())), -1);
}

TEST(QanBRawReadParam, ParseRefusesDamagedTextAndKeepsTheRecord)
{
    const struct {
        const char* name;
        const char* text;
        int32_t line;
    } cases[] = {
        {"unknown label", "m_WBR=2.000000\nm_Nothing=1\n", 2},
        {"bad number", "m_WBMethod=x\n", 1},
        {"out of range for 16 bits", "m_CameraParam2=40000\n", 1},
        {"flag other than 0 or 1", "m_bAutoNoiseLevel=2\n", 1},
        {"short matrix", "m_Matrix=| 1 0 0 |\n  | 0 1 0 |\n", 2},
        {"matrix row with two values", "m_Matrix=| 1 0 |\n", 1},
        {"map points missing", "m_MapData[0][0] PointNum=2\n  MapWB=0.1,0.2\n"
                               "  MapSrcxyY=1,2,3 MapDstxyY=4,5,6\nm_WBR=1\n", 4},
        {"map element out of order", "m_MapData[0][1] PointNum=0\n", 1},
        {"huge point count", "m_MapData[0][0] PointNum=2000000000\n  MapWB=0,0\n", 3},
        {"id list after its zero", "m_ID3Ds=1,0,3\n", 1},
        {"id list too long", "m_ID3Ds=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17\n", 1},
        {"ragged table", "m_MultiAreaWBR\n|1, 2|\n|3|\n", 3},
        {"sensor count short", "m_SensorRangeData\nNum=2\n[0]\n  [1.0,2.0] [0]\n", 4},
        {"sensor index wrong", "m_SensorRangeData\nNum=1\n[1]\n", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QanBRawReadParam p;
        const QanBRawReadParam before(p);
        int32_t line = 0;
        EXPECT_EQ(p.ParseDump(c.text, static_cast<int32_t>(std::strlen(c.text)), &line), -1);
        EXPECT_EQ(line, c.line);
        EXPECT_TRUE(p == before);
    }
    QanBRawReadParam p;
    EXPECT_EQ(p.ParseDump(nullptr, 0), -1);
    // A partial dump sets what it names; the duplicate label follows its block.
    const char* partial = "m_USMFactor=3\nm_USMMethod=1\nm_USMFactor=4\n";
    ASSERT_EQ(p.ParseDump(partial, static_cast<int32_t>(std::strlen(partial))), 0);
    EXPECT_EQ(p.m_USMFactor, 3);
    EXPECT_EQ(p.m_USMFactorUSM, 4);
}

TEST(QanBRawReadParam, CopiesCompareEqualAndEveryComparedScalarMatters)
{
    QanBRawReadParam a;
    QanBRawReadParam copy(a);
    QanBRawReadParam assigned;
    assigned = a;
    EXPECT_TRUE(copy == a);
    EXPECT_TRUE(assigned == a);
    EXPECT_EQ(copy.m_LifeState, QanZObjContents::kLifeNew);

    // Changing any compared scalar through the table makes the records unequal.
    for (size_t i = 0; i < QanBRawReadParamTable::kComparedCount; ++i) {
        const auto& field = QanBRawReadParamTable::kCompared[i];
        QanBRawReadParam b;
        std::visit(
            [](auto* p) {
                using T = std::remove_pointer_t<decltype(p)>;
                if constexpr (std::is_same_v<T, bool>)
                    *p = !*p;
                else if constexpr (std::is_same_v<T, double>)
                    *p = *p * 3.0 + 7.0;
                else
                    *p = static_cast<T>(*p + 1);
            },
            field.ref(b));
        EXPECT_FALSE(a == b) << field.name;
    }
}

TEST(QanBRawReadParam, EqualityRules)
{
    QanBRawReadParam a;
    QanBRawReadParam b;

    b.m_ToneTableG.m_Data[4000] = 1;
    EXPECT_FALSE(a == b);
    b = a;
    _QANZVECTOR2 points[2] = {{0, 0}, {1, 1}};
    b.m_Tone2Curve.SetPoints(points, 2, false);
    EXPECT_FALSE(a == b);
    b = a;

    // m_ID3Ds counts up to its first 0 only.
    a.m_ID3Ds[0] = 5;
    b.m_ID3Ds[0] = 5;
    b.m_ID3Ds[2] = 9;
    EXPECT_TRUE(a == b);
    b.m_ID3Ds[0] = 6;
    EXPECT_FALSE(a == b);
    b = a;

    // Members outside the comparison.
    b.m_bDistortionUseRegion = true;
    b.m_PCEditID = 7;
    b.SetFringeScanParam(a);
    QanZObjContainer<QanZObjContents> option;
    option.Set(new QanZStringEx2("x"), 8);
    b.SetCameraOptionData(option);
    EXPECT_TRUE(a == b);
    b = a;

    // Tolerances: the 2-vector rule for the distortion centre, exact for WBR.
    b.m_DistCenterFactor[0] = 0.5 * (1 + 1e-12);
    EXPECT_TRUE(a == b);
    b.m_WBR = std::nextafter(1.0, 2.0);
    EXPECT_FALSE(a == b);
    b = a;
    b.m_NRNsdFact = 1.0 + 1e-12;
    EXPECT_TRUE(a == b);

    // Colour-tool buffers that differ only in count.
    b = a;
    b.m_CCTSrc.Alloc(1, true);
    EXPECT_FALSE(a == b);

    // A NaN compares equal to itself bit for bit, so a copy stays equal.
    b = a;
    b.m_Gamma = std::numeric_limits<double>::quiet_NaN();
    QanBRawReadParam nanCopy(b);
    EXPECT_TRUE(nanCopy == b);
    EXPECT_FALSE(nanCopy == a);

    // Multi-area rows: an all-zero row equals its copy; different row lengths differ.
    b = a;
    b.m_MultiAreaWBR.Resize2D(1, 3);
    QanBRawReadParam zeroRows(b);
    EXPECT_TRUE(zeroRows == b);
    zeroRows.m_MultiAreaWBR.Resize2D(1, 2);
    EXPECT_FALSE(zeroRows == b);
}

TEST(QanBRawReadParam, MapDataEqualityAndKeys)
{
    QanBRawReadParam::MapDataElement e1;
    QanBRawReadParam::MapDataElement e2;
    // Elements without arrays key as AddByte(0).
    QanZCacheManKey expected;
    expected.AddByte(0);
    EXPECT_TRUE(e1.GetCacheManKey() == expected);
    EXPECT_TRUE(e2.GetCacheManKey() == expected);

    e1.MapWB[0] = 1;
    e1.MapWB[1] = 1;
    e2.MapWB[0] = 1 + 1e-11;
    e2.MapWB[1] = 1;
    EXPECT_TRUE(e1 == e2);
    e2.MapWB[0] = 1.0001;
    EXPECT_FALSE(e1 == e2);

    // A map using three of four elements equals one of three.
    QanBRawReadParam::MapData three = MakeMap(3, 2);
    QanBRawReadParam::MapData four = MakeMap(4, 2);
    four.SetValidCount(3);
    EXPECT_TRUE(three == four);

    // A list copied over a longer one leaves exactly the source's entries.
    QanBRawReadParam::MapDataList source;
    source.AddTail(three);
    QanBRawReadParam::MapDataList target;
    target.AddTail(three);
    target.AddTail(three);
    target = source;
    EXPECT_EQ(target.GetCount(), 1);
    EXPECT_TRUE(target == source);

    // Keys follow the data and are then kept.
    QanBRawReadParam::MapDataList other;
    other.AddTail(MakeMap(3, 1));
    EXPECT_FALSE(source.GetCacheManKey() == other.GetCacheManKey());

    // The record always copies its map data.
    QanBRawReadParam a;
    a.SetMapData(&source);
    QanBRawReadParam b;
    b.SetMapData(&other);
    b = a;
    EXPECT_TRUE(b.m_MapData == source);
}

TEST(QanBRawReadParam, SetToneTablePaths)
{
    std::vector<uint16_t> ramp(4087);
    for (int i = 0; i < 4087; ++i)
        ramp[static_cast<size_t>(i)] = static_cast<uint16_t>(i);
    QanBRawReadParam p;
    // Full tables: the caller's 4087 entries, the last repeated into entry 4087.
    EXPECT_EQ(p.SetTone(11999, ramp.data(), ramp.data(), ramp.data(), 4087, 4087), 0);
    EXPECT_EQ(p.m_ToneMethod, 11999);
    EXPECT_EQ(p.m_ToneTableR.m_Data[1000], 1000);
    EXPECT_EQ(p.m_ToneTableB.m_Data[4086], 4086);
    EXPECT_EQ(p.m_ToneTableB.m_Data[4087], 4086);
    EXPECT_EQ(p.SetTone(11999, ramp.data(), ramp.data(), ramp.data(), 8174, 4087), 0);
    EXPECT_EQ(p.m_ToneTableG.m_Data[1001], 500);

    // Two points 0 and 100 of 100: a straight ramp.
    const uint16_t two[2] = {0, 100};
    EXPECT_EQ(p.SetTone(10000, two, two, two, 100, 2), 0);
    for (int j : {0, 1, 2047, 4087})
        EXPECT_EQ(p.m_ToneTableR.m_Data[j], j);

    // Count 1 turns the tables off and keeps them; other methods only store.
    EXPECT_EQ(p.SetTone(10000, two, two, two, 100, 1), 0);
    EXPECT_EQ(p.m_ToneMethod, 20000);
    EXPECT_EQ(p.m_ToneTableR.m_Data[2047], 2047);
    EXPECT_EQ(p.SetTone(5, nullptr, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(p.m_ToneMethod, 5);

    // A maximum of 0 or missing tables are refused with the tables unchanged.
    EXPECT_EQ(p.SetTone(10000, two, two, two, 0, 2), -1);
    EXPECT_EQ(p.SetTone(11999, nullptr, two, two, 100, 2), -1);
    EXPECT_EQ(p.m_ToneTableR.m_Data[2047], 2047);
}

TEST(QanBRawReadParam, SharedAndListedMembers)
{
    QanBRawReadParam p;
    QanBRawReadParam source;
    source.m_WBR = 2.0;
    EXPECT_EQ(p.SetFringeScanParam(source), 0);
    source.m_WBR = 3.0;
    ASSERT_NE(p.GetFringeScanParam(), nullptr);
    EXPECT_EQ(p.GetFringeScanParam()->m_WBR, 2.0);
    QanBRawReadParam copy(p);
    EXPECT_EQ(copy.GetFringeScanParam(), p.GetFringeScanParam());

    QanZListTemplate<QanZRect> rects;
    rects.AddTail(QanZRect(1, 2, 3, 4));
    rects.AddTail(QanZRect(5, 6, 7, 8));
    p.SetRedEyeRects(rects);
    p = p;
    QanZListTemplate<QanZRect> out;
    out.AddTail(QanZRect());
    p.GetRedEyeRects(out);
    ASSERT_EQ(out.GetCount(), 2);
    EXPECT_EQ(out.GetAt(1)->right, 7);
    QanZListTemplate<QanZRect> empty;
    p.SetRedEyeRects(empty);
    EXPECT_EQ(p.m_RedEyeRects.GetCount(), 0);

    EXPECT_EQ(p.GetMapData(nullptr), -1);

    // Lens profiles compare by their contents.
    auto profile = [](const char* name) {
        QanZObjContainer<QanZLensProfile> holder;
        auto* lens = new QanZLensProfile;
        lens->m_LensName = name;
        holder.Set(lens, sizeof(QanZLensProfile));
        return holder;
    };
    QanBRawReadParam a;
    QanBRawReadParam b;
    EXPECT_EQ(a.SetLensProfile(profile("50mm")), 0);
    EXPECT_FALSE(a == b);
    EXPECT_EQ(b.SetLensProfile(profile("50mm")), 0);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(b.SetLensProfile(profile("85mm")), 0);
    EXPECT_FALSE(a == b);

    // Pixel-copy parameters compare by their contents too.
    QanBRawReadParam c;
    QanBRawReadParam d;
    c.m_spPixelCopyParam.Set(new QanZPixelCopyParam, sizeof(QanZPixelCopyParam));
    EXPECT_FALSE(c == d);
    d.m_spPixelCopyParam.Set(new QanZPixelCopyParam, sizeof(QanZPixelCopyParam));
    EXPECT_TRUE(c == d);
    d.m_spPixelCopyParam->m_bPatch = !c.m_spPixelCopyParam->m_bPatch;
    EXPECT_FALSE(c == d);
}

TEST(QanBRawReadParam, EllipseRegion)
{
    const funcEllipse e(0, 0, 10, 5, 90);
    EXPECT_TRUE(e.IsInside(0, 10));
    EXPECT_TRUE(e.IsInside(5, 0));
    EXPECT_TRUE(e.IsInside(0, 9));
    EXPECT_FALSE(e.IsInside(0, 11));
    EXPECT_FALSE(e.IsInside(6, 0));
    EXPECT_FALSE(e.IsInside(10, 0));
    // Radii whose squares overflow 32 bits, and a zero radius.
    const funcEllipse big(0, 0, 100000, 100000, 0);
    EXPECT_TRUE(big.IsInside(99999, 0));
    EXPECT_FALSE(big.IsInside(100001, 0));
    const funcEllipse line(0, 0, 10, 0, 0);
    EXPECT_TRUE(line.IsInside(3, 0));
    EXPECT_FALSE(line.IsInside(3, 1));
}

} // namespace
