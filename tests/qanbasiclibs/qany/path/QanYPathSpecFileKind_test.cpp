#include "qanbasiclibs/qany/path/QanYPathSpecFileKind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PathTestSupport.h"

namespace {

class QanYPathSpecFileKindTest : public ::testing::Test {
protected:
    pathtest::ScopedCodePages m_CodePages{QanZString::kCodePageUtf8, QanZString::kCodePageEncoded};
};

struct ExtensionCase {
    const char* extension;
    int32_t id;
};

// Every extension the engine recognises, with its id.
const ExtensionCase kAllExtensions[] = {
    {".tif", 100}, {".tiff", 100}, {".jpg", 101}, {".jpeg", 101}, {".jpe", 101}, {".thm", 102},
    {".raw", 110}, {".morvalexraw", 111}, {".bay", 111}, {".by2", 111}, {".dng", 120}, {".psd", 150},
    {".orf", 222}, {".vxr", 242}, {".nef", 212}, {".nrw", 213}, {".mrw", 232}, {".raf", 252},
    {".crw", 202}, {".dcr", 272}, {".kdc", 273}, {".mef", 282}, {".prv", 283}, {".erf", 302},
    {".cr2", 204}, {".rvd", 500}, {".rvt", 501}, {".rvj", 502}, {".rvo", 503}, {".rvi", 510},
    {".sr2", 322}, {".arw", 332}, {".x3f", 360}, {".mos", 370}, {".rw2", 313}, {".rwl", 314},
    {".srw", 384}, {".pgm", 600}, {".fff", 340}, {".3fr", 341}, {".ori", 223}, {".kvf", 520},
    {".kv6", 520}, {".arq", 333}, {".cr3", 205},
};

std::string Upper(std::string s)
{
    for (char& c : s)
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return s;
}

TEST_F(QanYPathSpecFileKindTest, EveryExtensionGivesItsIdInAnyCase)
{
    ASSERT_EQ(std::size(kAllExtensions), 45u);
    for (const ExtensionCase& c : kAllExtensions) {
        std::string mixed = c.extension;
        mixed[1] = static_cast<char>(mixed[1] >= 'a' ? mixed[1] - 32 : mixed[1]);
        for (const std::string& text : {std::string(c.extension), Upper(c.extension), mixed}) {
            const QanYPathSpecFileKind kind(text.c_str());
            EXPECT_EQ(kind.GetFileKind(), c.id) << text;
            EXPECT_EQ(kind.GetFileKindId(), -1) << text; // the table is not the stored id
        }
    }
}

TEST_F(QanYPathSpecFileKindTest, TextsOutsideTheTable)
{
    struct Case {
        const char* extension;
        int32_t id;
    };
    const Case cases[] = {
        {"", 0}, {nullptr, 0}, {"jpg", -1}, {".tif ", -1}, {".", -1}, {".jpgx", -1}, {".j", -1},
        {".ＪＰＧ", -1}, // full-width letters do not fold
    };
    for (const Case& c : cases)
        EXPECT_EQ(QanYPathSpecFileKind(c.extension).GetFileKind(), c.id) << (c.extension ? c.extension : "(null)");
}

TEST_F(QanYPathSpecFileKindTest, StoredIdAndComparison)
{
    QanYPathSpecFileKind kind(".jpg");
    kind.SetFileKindId(201);
    kind.MakeUpper();
    EXPECT_STREQ(kind.GetTextCopy().GetText(), ".JPG");
    EXPECT_EQ(kind.GetFileKindId(), 201);
    kind.MakeLower();
    EXPECT_EQ(kind.GetFileKindId(), 201);
    kind.SetString(".jpg");
    EXPECT_EQ(kind.GetFileKindId(), -1);
    kind.SetFileKindId(201);
    kind.Clear();
    EXPECT_EQ(kind.GetFileKindId(), -1);
    EXPECT_EQ(kind.GetFileKind(), 0);

    QanYPathSpecFileKind a(".VXR");
    QanYPathSpecFileKind b(".vxr");
    EXPECT_TRUE(a.IsEqual(b)); // IMG_0001.VXR and img_0001.vxr are of one kind
    EXPECT_FALSE(a.IsNotEqual(b));
    EXPECT_FALSE(a.IsEqual(QanYPathSpecFileKind(".vxr2")));

    a.SetFileKindId(242);
    QanYPathSpecDefaultCodePage.store(QanZString::kCodePageUtf8);
    const QanYPathSpecFileKind copy(a);
    EXPECT_STREQ(copy.GetTextCopy().GetText(), ".VXR");
    EXPECT_EQ(copy.GetFileKindId(), 242);
    EXPECT_FALSE(copy.IsCodePageFixed()); // the copy's code page starts anew
    EXPECT_EQ(copy.GetCodePage(), QanZString::kCodePageUtf8);
    QanYPathSpecFileKind assigned;
    EXPECT_STREQ(assigned.Assign(a).GetText(), ".VXR");
    EXPECT_EQ(assigned.GetFileKindId(), 242);
    QanZString out;
    EXPECT_EQ(assigned.GetText(out), 0);
    EXPECT_STREQ(out.GetText(), ".VXR");
    EXPECT_STREQ(assigned.GetString(-1).GetText(), ".VXR");
    EXPECT_STREQ(assigned.GetString(3).GetText(), ".VX");
}

TEST_F(QanYPathSpecFileKindTest, Folding)
{
    struct Case {
        int32_t id;
        int32_t base;
    };
    const Case cases[] = {
        {100, 100}, {200, 100}, {210, 100}, {220, 100}, {230, 100}, {240, 100}, {250, 100}, {260, 100},
        {270, 100}, {280, 100}, {300, 100}, {348, 100}, {400, 100}, {101, 101}, {201, 101}, {211, 101},
        {221, 101}, {231, 101}, {241, 101}, {251, 101}, {261, 101}, {271, 101}, {281, 101}, {301, 101},
        {349, 101}, {401, 101}, {610, 101}, {102, 102}, {110, 110}, {262, 110}, {292, 110}, {111, 111},
        {120, 120}, {121, 120}, {150, 150}, {202, 202}, {204, 204}, {205, 205}, {212, 212}, {213, 213},
        {222, 222}, {232, 232}, {242, 242}, {252, 252}, {272, 272}, {273, 273}, {282, 282}, {283, 283},
        {302, 302}, {313, 313}, {314, 314}, {322, 322}, {332, 332}, {333, 333}, {340, 340}, {341, 341},
        {352, 352}, {360, 360}, {370, 370}, {384, 384}, {600, 600}, {0, -1}, {-1, -1}, {203, -1},
        {223, -1}, {312, -1}, {290, -1}, {500, -1}, {501, -1}, {510, -1}, {520, -1}, {99999, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QanYPathSpecNormalizeFileKind(c.id), c.base) << c.id;
}

TEST_F(QanYPathSpecFileKindTest, Names)
{
    struct Case {
        int32_t id;
        const char* name;
    };
    const Case cases[] = {
        {203, "Canon Raw Tiff Image"}, {312, "Panasonic Raw Image"}, {352, "PhaseOne Raw Tiff Image"},
        {100, "Tiff Image"}, {348, "Tiff Image"}, {260, "Tiff Image"}, {101, "Jpeg Image"}, {610, "Jpeg Image"},
        {102, "Thumbnail Image"}, {120, "Digital Negative"}, {121, "Digital Negative"},
        {150, "Photoshop Document"}, {202, "Canon Raw Image"}, {204, "Canon Raw Image Vol.2"},
        {205, "Canon Raw Image Vol.3"}, {212, "Nikon Raw Image"}, {213, "Nikon Coolpix Raw Image"},
        {222, "Olympus Raw Image"}, {232, "Minolta Raw Image"}, {242, "Torvex Raw Image"},
        {252, "Fuji Raw Image"}, {272, "Kodak Raw Image"}, {273, "Kodak Raw Image"}, {282, "Mamiya Raw Image"},
        {283, "Mamiya Raw(PRV) Image"}, {302, "Epson Raw Image"}, {313, "Panasonic Raw Image"},
        {314, "Leica Raw Image"}, {322, "Sony Raw Image"}, {332, "Sony Raw Image Vol.2"},
        {333, "Sony Pixel Shift Multi Shooting Raw Image"}, {340, "Hasselblad Raw Image"},
        {341, "Hasselblad Raw Image"}, {360, "Sigma Raw Image"}, {370, "Leaf Raw Image"},
        {384, "SAMSUNG Raw Image"}, {223, "Unknown"}, {110, "Unknown"}, {111, "Unknown"}, {600, "Unknown"},
        {500, "Unknown"}, {520, "Unknown"}, {0, "Unknown"}, {-1, "Unknown"},
    };
    for (const Case& c : cases) {
        const QanZString name = QanYPathSpecFileKindName(c.id);
        EXPECT_STREQ(name.GetText(), c.name) << c.id;
        EXPECT_EQ(name.GetCodePage(), QanZString::kCodePageUtf8);
    }
}

TEST_F(QanYPathSpecFileKindTest, ExtensionsOfEveryKind)
{
    // The inverse of the table, in table order; develop-parameter and preset
    // kinds hand out nothing.
    std::vector<int32_t> ids;
    for (const ExtensionCase& c : kAllExtensions) {
        if (std::find(ids.begin(), ids.end(), c.id) == ids.end())
            ids.push_back(c.id);
    }
    for (int32_t id : ids) {
        std::vector<std::string> expected;
        for (const ExtensionCase& c : kAllExtensions) {
            if (c.id == id && (id < 500 || id > 510))
                expected.push_back(c.extension);
        }
        QanZListTemplate<QanYPathSpecFileKind> list;
        list.AddTail(QanYPathSpecFileKind(".old"));
        const int16_t rc = QanYPathSpecGetExtensionsOfKind(list, id);
        EXPECT_EQ(rc, expected.empty() ? -1 : 0) << id;
        std::vector<std::string> got;
        for (int32_t i = 0; i < list.GetCount(); ++i) {
            got.push_back(list.GetAt(i)->GetTextCopy().GetText());
            EXPECT_EQ(list.GetAt(i)->GetFileKind(), id);
        }
        EXPECT_EQ(got, expected) << id;
    }
    QanZListTemplate<QanYPathSpecFileKind> list;
    list.AddTail(QanYPathSpecFileKind(".old"));
    EXPECT_EQ(QanYPathSpecGetExtensionsOfKind(list, 121), -1);
    EXPECT_EQ(list.GetCount(), 0);
    ASSERT_EQ(QanYPathSpecGetExtensionsOfKind(list, 111), 0);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_STREQ(list.GetAt(0)->GetTextCopy().GetText(), ".morvalexraw");
}

} // namespace
