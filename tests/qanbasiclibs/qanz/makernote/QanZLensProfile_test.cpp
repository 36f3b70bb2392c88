#include "qanbasiclibs/qanz/makernote/QanZLensProfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/support/TestData.h"

namespace {

QanZLensProfile Profile()
{
    QanZLensProfile p;
    p.m_Maker = "Maker";
    p.m_LensName = "Zoom 18-55mm";
    p.m_LensMount = "Mount";
    p.m_CropFactor = 1.5;
    p.m_AspectRatio = 1.5;
    p.m_Center = {0.49, 0.51};
    p.m_Distortion.m_DefaultModel = LPDM_Poly3;
    QanZLensProfileDataDistortion::Elm set;
    set.m_Model = LPDM_Poly3;
    set.m_Focal = 18;
    const double k1 = -0.0125;
    set.SetCoefficients(&k1, 1);
    p.m_Distortion.AddSet(set);
    return p;
}

// The texts of an XML element in every file of a folder.
std::set<std::string> ElementTexts(const std::filesystem::path& folder, const std::string& element)
{
    std::set<std::string> texts;
    const std::string open = "<" + element + ">";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path());
        std::stringstream s;
        s << in.rdbuf();
        const std::string text = s.str();
        for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
            const size_t from = at + open.size();
            const size_t to = text.find('<', from);
            if (to != std::string::npos)
                texts.insert(text.substr(from, to - from));
        }
    }
    return texts;
}

} // namespace

TEST(QanZLensProfile, LensTypesFromDatabaseTexts)
{
    struct Case {
        const char* text;
        int32_t type;
    } cases[] = {{"rectilinear", 0}, {"Rectilinear", 0}, {"FISHEYE_THOBY", 7}, {"equisolid", 6}, {"orthographic", 4},
                 {"fish", -1},       {"", -1},           {"fisheye ", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(QanZLensProfile::ParseLensType(QanZString(c.text)), c.type) << c.text;
    // The keyword table names every type and ends with the null name and -1.
    const QanZKeyword* table = QanZLensProfile::GetLensTypeTable();
    int32_t n = 0;
    while (table[n].m_Name)
        ++n;
    EXPECT_EQ(n, 9);
    EXPECT_STREQ(table[0].m_Name, "LT_UNKNOWN");
    EXPECT_EQ(table[8].m_Value, 7);
    EXPECT_EQ(table[9].m_Value, -1);
}

TEST(QanZLensProfile, EveryTypeOfTheLensfunDatabaseIsKnown)
{
    const std::filesystem::path folder = "/usr/share/lensfun/version_1";
    if (!std::filesystem::exists(folder)) {
        if (testsupport::UnderCi())
            FAIL() << "lens database missing: " << folder;
        GTEST_SKIP() << "lens database missing: " << folder;
    }
    const std::set<std::string> types = ElementTexts(folder, "type");
    ASSERT_FALSE(types.empty());
    for (const std::string& t : types)
        EXPECT_GE(QanZLensProfile::ParseLensType(QanZString(t.c_str())), 0) << t;
    for (const std::string& ratio : ElementTexts(folder, "aspect-ratio")) {
        const double r = QanZLensProfile::ParseAspectRatio(QanZString(ratio.c_str()));
        EXPECT_TRUE(r >= 1.0 && r <= 2.0) << ratio << " " << r;
    }
}

TEST(QanZLensProfile, AspectRatiosAndGeometry)
{
    EXPECT_NEAR(QanZLensProfile::ParseAspectRatio(QanZString("4:3")), 4.0 / 3.0, 1e-15);
    EXPECT_EQ(QanZLensProfile::ParseAspectRatio(QanZString("3:2")), 1.5);
    EXPECT_EQ(QanZLensProfile::ParseAspectRatio(QanZString("1.5")), 1.5);
    EXPECT_EQ(QanZLensProfile::ParseAspectRatio(QanZString(":2")), 0.0);

    EXPECT_NEAR(QanZLensProfile::GetDiagonalRatio(QanZRect(0, 0, 3000, 2000)), std::sqrt(13.0) / 2, 1e-15);
    EXPECT_EQ(QanZLensProfile::GetDiagonalRatio(QanZRect(5, 5, 5, 100)), 1.0);
    QanZLensProfile p = Profile();
    const QanZRect rect(0, 0, 6000, 4000);
    EXPECT_EQ(p.GetCropScale(0.0, rect), 1.0);
    EXPECT_EQ(p.GetCropScale(1.5, QanZRect()), 1.0);
    // A calibration of the same format: the half diagonal of the short side.
    EXPECT_NEAR(p.GetCropScale(1.5, rect), 4000 * std::sqrt(3.25 / (6000.0 * 6000 + 4000.0 * 4000)), 1e-12);
    EXPECT_NEAR(p.GetCropScale(1.5, rect), 1.0, 1e-12);
    EXPECT_NEAR(p.GetCropScale(3.0, rect), 0.5, 1e-12);

    QanZCnvPolyLine curve;
    ASSERT_EQ(p.CalcDistortion(curve, LPDM_Poly3, 18.0, rect, 1.5), 0);
    const double a = std::sqrt(13.0) / 2;
    const double u = curve.GetPoints()[100].x * a * 1.0;
    EXPECT_NEAR(curve.GetPoints()[100].y, -0.0125 * u * u + 0.0125, 1e-12);
    EXPECT_EQ(p.CalcDistortion(curve, LPDM_PTLens, 18.0, rect, 1.5), -1) << "no sets of that model";
}

TEST(QanZLensProfile, EqualityTakesEveryValue)
{
    const QanZLensProfile a = Profile();
    EXPECT_TRUE(a == Profile());
    QanZLensProfile b = Profile();
    b.m_Extra[3] = 0.2;
    EXPECT_FALSE(a == b);
    b = Profile();
    b.m_LensMount = "Other";
    EXPECT_FALSE(a == b);
    b = Profile();
    b.m_Center.y = NAN;
    EXPECT_FALSE(b == b) << "a NaN never equals";
    b = Profile();
    b.m_Distortion.m_DefaultModel = LPDM_Poly5;
    EXPECT_FALSE(a == b);
    b = Profile();
    b.m_LensType = QanZLensProfile::LT_FISHEYE;
    EXPECT_TRUE(a != b);
}

TEST(QanZLensProfile, SectionRoundTripThroughAFile)
{
    QanZObjContainer<QanZStorage> holder;
    EXPECT_EQ(Profile().WriteFile(holder), -1);
    auto* memory = new QanZStorageMemoryWrite;
    holder.Set(memory, sizeof *memory);
    QanZLensProfile written = Profile();
    written.m_LensMount.Empty();
    ASSERT_EQ(written.WriteFile(holder), 0);

    memory->Seek(0, QanZStorage::kSeekBegin);
    QanZIniFileIO document;
    ASSERT_EQ(document.Read(memory), 0);
    QanZIniFileIOSection* section = document.GetSection("LENS_PROFILE", nullptr, false, true);
    ASSERT_NE(section, nullptr);
    QanZString value;
    EXPECT_NE(section->FindKey("LensMount", &value, nullptr), 0) << "no key for an empty mount";
    ASSERT_EQ(section->FindKey("Center", &value, nullptr), 0);
    EXPECT_STREQ(value.GetText(), "0.49,0.51");

    QanZLensProfile read;
    ASSERT_EQ(read.ReadSection(*section), 0);
    EXPECT_TRUE(read == written);
}

TEST(QanZLensProfile, ReadingASectionFillsDefaultsAndRefusesWhatIsMissing)
{
    QanZIniFileIOSection section;
    section.SetName("lens_profile");
    section.SetValue("Maker", "M", -1, true, -3);
    section.SetValue("LensName", "L", -1, true, -3);
    section.SetValue("CropFactor", "2", -1, true, -3);
    section.SetValue("DefaultDistModel", "PTLens", -1, true, -3);
    QanZLensProfile p;
    p.m_AspectRatio = 9;
    p.m_Center = {9, 9};
    p.m_LensMount = "old";
    ASSERT_EQ(p.ReadSection(section), 0);
    EXPECT_EQ(p.m_AspectRatio, 1.5);
    EXPECT_EQ(p.m_Center.x, 0.5);
    EXPECT_EQ(p.m_Center.y, 0.5);
    EXPECT_TRUE(p.m_LensMount.IsEmpty());
    EXPECT_EQ(p.m_CropFactor, 2.0);

    QanZIniFileIOSection noCrop(section);
    noCrop.RemoveAt(2);
    QanZLensProfile q;
    EXPECT_EQ(q.ReadSection(noCrop), -1);
    EXPECT_STREQ(q.m_LensName.GetText(), "L") << "the texts were read first";

    QanZIniFileIOSection noMaker(section);
    noMaker.RemoveAt(0);
    EXPECT_NE(q.ReadSection(noMaker), 0);

    QanZIniFileIOSection other(section);
    other.SetName("LENS");
    EXPECT_EQ(q.ReadSection(other), -1);
}
