// Reading develop-parameter files: the preprocessor on small file trees and
// the reader on INI texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "qang/engine/QanG.h"
#include "qang/param/QanGDevelopParam.h"
#include "tests/support/TestData.h"

namespace {

using TD = QanGDPTypeDefine;

class Tree {
public:
    Tree()
    {
        m_Root = std::filesystem::temp_directory_path() /
                 ("qang_rvd_" + std::to_string(getpid()) + "_" + std::to_string(++s_Counter));
        std::filesystem::create_directories(m_Root);
    }
    ~Tree() { std::filesystem::remove_all(m_Root); }
    std::string Put(const std::string& name, const std::string& text) const
    {
        const auto path = m_Root / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    std::filesystem::path m_Root;
    static inline int s_Counter = 0;
};

QanYPathSpecA PathOf(const std::string& text)
{
    QanYPathSpecA path;
    path.SetPath(text.c_str());
    return path;
}

// The preprocessed text with CR LF turned into LF; the result code in *code.
std::string Preprocessed(const std::string& path, int16_t* code, const char* define = nullptr)
{
    QanZStorageMemoryWrite out;
    QanZStringReplace symbols;
    if (define)
        symbols.Set(define, "");
    *code = QanGDevelopParam::Preprocess(PathOf(path), &out, &symbols, nullptr, nullptr);
    std::string text(static_cast<size_t>(out.GetSize()), '\0');
    out.Seek(0, QanZStorage::kSeekBegin);
    if (!text.empty())
        out.ReadBytes(text.data(), static_cast<int32_t>(text.size()));
    std::string plain;
    for (char c : text) {
        if (c != '\r')
            plain += c;
    }
    return plain;
}

TEST(QanGDevelopParamPreprocess, LinesAndDirectives)
{
    Tree tree;
    const std::string top = tree.Put("top.rvd", "\xEF\xBB\xBF; comment\n"
                                                "[A]\r\n"
                                                "  key=a;b  \n"
                                                "#IFDEF=VER50\n"
                                                "x=50\n"
                                                "#else\n"
                                                "x=other\n"
                                                "#endif\n"
                                                "#ifdef=NEVER\n"
                                                "#pragma ignored while inactive\n"
                                                "#endif\n"
                                                "#define=X,one\n"
                                                "#define=Y,two\n"
                                                "v=%X%%Y%\n"
                                                "#undef=X\n"
                                                "w=%X%\n");
    int16_t code = 0;
    EXPECT_EQ(Preprocessed(top, &code, "VER50"), "[A]\nkey=a\nx=50\nv=one%Y%\nw=%X%\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Preprocessed(top, &code, "ver50"), "[A]\nkey=a\nx=other\nv=one%Y%\nw=%X%\n");

    const std::string bad = tree.Put("bad.rvd", "[A]\n#pragma once\n");
    Preprocessed(bad, &code);
    EXPECT_EQ(code, -1);
}

TEST(QanGDevelopParamPreprocess, IncludesWithPrefixes)
{
    Tree tree;
    tree.Put("sub/inner.rvd", "[TONE_SET]\nContrast=1.5\n");
    tree.Put("sub/middle.rvd", "#include=inner.rvd, CAM_\n[MID]\n");
    const std::string top = tree.Put("top.rvd", "[TOP]\n#include=sub/middle.rvd,X_\n");
    int16_t code = 0;
    EXPECT_EQ(Preprocessed(top, &code), "[TOP]\n[X_CAM_TONE_SET]\nContrast=1.5\n[X_MID]\n");
    EXPECT_EQ(code, 0);

    const std::string missing = tree.Put("missing.rvd", "#include=nothere.rvd\n");
    Preprocessed(missing, &code);
    EXPECT_EQ(code, -1);
}

TEST(QanGDevelopParamPreprocess, IncludeLoopEnds)
{
    Tree tree;
    tree.Put("a.rvd", "[A]\n#include=b.rvd\n");
    tree.Put("b.rvd", "#include=a.rvd\n");
    const std::string self = tree.Put("self.rvd", "#include=self.rvd\n");
    int16_t code = 0;
    Preprocessed((tree.m_Root / "a.rvd").string(), &code);
    EXPECT_EQ(code, -1);
    Preprocessed(self, &code);
    EXPECT_EQ(code, -1);
}

TEST(QanGDevelopParamPreprocess, IncludeFolders)
{
    Tree tree;
    tree.Put("one/common.rvd", "[ONE]\n");
    tree.Put("two/common.rvd", "[TWO]\n");
    tree.Put("two/only.rvd", "[ONLY]\n");
    const std::string top = tree.Put("top.rvd", "#include=common.rvd\n#include=only.rvd\n");
    QanZListTemplate<QanZString> folders;
    folders.AddTail(QanZString((tree.m_Root / "one").string().c_str()));
    folders.AddTail(QanZString((tree.m_Root / "two").string().c_str()));
    QanZStorageMemoryWrite out;
    ASSERT_EQ(QanGDevelopParam::Preprocess(PathOf(top), &out, nullptr, nullptr, &folders), 0);
    std::string text(static_cast<size_t>(out.GetSize()), '\0');
    out.Seek(0, QanZStorage::kSeekBegin);
    out.ReadBytes(text.data(), static_cast<int32_t>(text.size()));
    EXPECT_EQ(text, "[ONE]\r\n[ONLY]\r\n");
    QanZListTemplate<QanZString> none;
    EXPECT_EQ(QanGDevelopParam::PreprocessInclude(&none, "common.rvd", &out, nullptr, nullptr), -1);
}

int16_t ReadText(QanGDevelopParam& set, const std::string& text)
{
    return set.ReadFromMemory(text.data(), static_cast<int32_t>(text.size()));
}

const char* const kCommon = "[COMMON]\nRAW=TRUE\nUSER_ORIENTATION=TOPRIGHT_TO_BOTTOMRIGHT\nUSER_MARK=1f\n";

TEST(QanGDevelopParamRead, CommonSectionAndRequiredKeys)
{
    QanGDevelopParam set;
    set.m_OutputRect = QanZRect(1, 2, 3, 4);
    EXPECT_EQ(ReadText(set, "[OTHER]\nA=1\n"), kQanGDPNotInFile);
    EXPECT_EQ(ReadText(set, "[COMMON]\nRAW=TRUE\nUSER_ORIENTATION=BOTTOMLEFT_TO_TOPLEFT\n"), kQanGDPNotInFile);
    EXPECT_EQ(set.m_OutputRect.right, 3);
    EXPECT_FALSE(set.m_bRaw);

    ASSERT_EQ(ReadText(set, std::string(kCommon) +
                                "UserComment=a\\\\nb\\nc\nTitle=T\nPixelPitch=4.3\nSensorWidth=23.5\n"
                                "[LOCAL_VERINFO]\nRVDLocalVersion=RLV_20150203_VER\n[VERINFO]\nAFTER_VER5=TRUE\n"
                                "[OUTPUTRECT]\nOUTPUTRECT=1,2,3\nOUTPUTSIZE=10,20\nREDUCEMETHOD=LANCZOS_3\n"),
              0);
    EXPECT_TRUE(set.m_bRaw);
    EXPECT_EQ(set.m_UserOrientation, 6);
    EXPECT_EQ(set.m_UserMark, 0x1f);
    EXPECT_STREQ(set.m_UserComment.GetText(), "a\\nb\nc");
    EXPECT_STREQ(set.m_Title.GetText(), "T");
    EXPECT_DOUBLE_EQ(set.m_PixelPitch, 4.3);
    // Sensor width without its height is not taken.
    EXPECT_DOUBLE_EQ(set.m_SensorSize[0], -1.0);
    EXPECT_EQ(set.m_RVDLocalVersion, 3);
    EXPECT_TRUE(set.m_bAfterVer5);
    EXPECT_EQ(set.m_OutputRect.right, 0);
    EXPECT_EQ(set.m_OutputSize[1], 20);
    EXPECT_EQ(set.m_ReduceMethod, 2);
    EXPECT_EQ(set.m_ParamID, 0);

    const std::string nine = "[COMMON]\nRAW=TRUE\nUSER_ORIENTATION=9\nUSER_MARK=0\n";
    EXPECT_EQ(ReadText(set, nine), kQanGDPNotInFile);
}

TEST(QanGDevelopParamRead, WithoutRawOnlyTheCommonData)
{
    QanGDevelopParam set;
    set.m_OutputRect = QanZRect(1, 2, 3, 4);
    ASSERT_EQ(ReadText(set, "[COMMON]\nRAW=FALSE\nUSER_ORIENTATION=TOPLEFT_TO_TOPRIGHT\nUSER_MARK=0\n"
                            "[OUTPUTRECT]\nOUTPUTRECT=5,6,7,8\n[ExifEditInfo]\nArtist=a\\nb\n"),
              0);
    EXPECT_EQ(set.m_OutputRect.right, 3);
    QanZString value;
    ASSERT_EQ(set.m_ExifEditInfo.FindKey("Artist", &value, nullptr), 0);
    EXPECT_STREQ(value.GetText(), "a\nb");
}

TEST(QanGDevelopParamRead, SensorRanges)
{
    QanGDevelopParam set;
    ASSERT_EQ(ReadText(set, std::string(kCommon) + "SensorRangeType=raw\nSensorRangeNum=2\n"
                                                   "SensorRangeInfo0=0.5,2,2\nSensorRangeList0=1,2,3,4\n"
                                                   "SensorRangeInfo1=0.5,2,2\nSensorRangeList1=1,2,3\n"),
              0);
    EXPECT_EQ(set.m_SensorRangeType, 2);
    EXPECT_EQ(set.m_SensorRangeData.GetValidCount(), 0);
    ASSERT_EQ(ReadText(set, std::string(kCommon) + "SensorRangeType=ALL\nSensorRangeNum=1\n"
                                                   "SensorRangeInfo0=0.5,2,2\nSensorRangeList0=1,2,3,4\n"),
              0);
    ASSERT_EQ(set.m_SensorRangeData.GetValidCount(), 1);
    EXPECT_EQ(set.m_SensorRangeData.GetData()[0].m_Points.GetData()[1].cx, 3);
    // Counts beyond the bounds leave the ranges empty instead of allocating.
    ASSERT_EQ(ReadText(set, std::string(kCommon) + "SensorRangeType=ALL\nSensorRangeNum=1\n"
                                                   "SensorRangeInfo0=0.5,2,1e12\n"),
              0);
    EXPECT_EQ(set.m_SensorRangeData.GetValidCount(), 0);
}

TEST(QanGDevelopParamRead, CategoryMaskUpgrade)
{
    const struct {
        const char* version;
        int32_t mask;
    } rows[] = {{"2.5.0.0", 0x1881FFE}, {"0.4.1.0", 0x1001FFE}, {"3.0.7.0", 0x1001FFE}, {"3.0.6.9", 0x1881FFE}};
    const std::string all = "PresetCategoryMask=PC_WB,PC_TONE,PC_SAT,PC_SHARP_NR,PC_DEVELOP,PC_LENS,PC_ROTAFFIN,"
                            "PC_CL,PC_FCC,PC_UTONE,PC_BR_ADJUST,PC_WB_ADJUST,PC_BRIGHTNESSV4\n";
    for (const auto& row : rows) {
        QanGDevelopParam set;
        ASSERT_EQ(ReadText(set, std::string(kCommon) + all + "[SOFTWARE]\nVer=" + row.version + "\n"), 0);
        EXPECT_EQ(set.m_PresetCategoryMask, row.mask) << row.version;
    }
    QanGDevelopParam set;
    EXPECT_EQ(ReadText(set, std::string(kCommon) + "PresetCategoryMask=WB,NOTACATEGORY\n"), -1);
}

TEST(QanGDevelopParamRead, GroupSectionsThroughTheirReaders)
{
    QanGDevelopParam set;
    ASSERT_EQ(ReadText(set, std::string(kCommon) + "[WB_METHOD]\nMETHOD=SET\n[APPENDIX]\nCAMERA_NAME=CAM\n"
                                                   "ISOASA=400\n"),
              0);
    EXPECT_EQ(set.m_WB.m_Method, TD::WB_SET);
    QanZString name;
    ASSERT_EQ(set.m_Appendix.GetCameraName(&name), 0);
    EXPECT_STREQ(name.GetText(), "CAM");
    EXPECT_DOUBLE_EQ(set.m_Appendix.m_ISO, 400.0);
}

TEST(QanGDevelopParamRead, ReadThroughThePreprocessor)
{
    Tree tree;
    tree.Put("tone.rvd", "[APPENDIX]\nCAMERA_NAME=%CAM%\n");
    const std::string top = tree.Put("top.rvd", std::string(kCommon) + "#define=CAM,TORVEX\n"
                                                                       "#ifdef=JAPANESE\nTitle=ja\n#else\nTitle=en\n"
                                                                       "#endif\n#include=tone.rvd\n");
    QanG::SetLanguage(0);
    QanGDevelopParam set;
    ASSERT_EQ(set.Read(PathOf(top), false, nullptr), 0);
    EXPECT_STREQ(set.m_Title.GetText(), "ja");
    EXPECT_STREQ(set.m_Appendix.m_CameraName.GetText(), "TORVEX");
    QanGDevelopParam missing;
    EXPECT_NE(missing.Read(PathOf((tree.m_Root / "none.rvd").string()), false, nullptr), 0);
}

} // namespace

namespace {

TEST(QanGDevelopParamRead, FixtureFile)
{
    QanGDevelopParam set;
    const auto path = testsupport::FixturePath("qang/param/rvd/full.rvd");
    ASSERT_EQ(set.Read(PathOf(path.string()), true, nullptr), 0);
    EXPECT_TRUE(set.m_bRaw);
    EXPECT_EQ(set.m_WB.m_Method, TD::WB_SET);
    EXPECT_EQ(set.m_RVDLocalVersion, 3);
    EXPECT_EQ(set.m_PresetCategoryMask, 0x6);
    EXPECT_EQ(set.m_SensorRangeData.GetValidCount(), 1);
    EXPECT_EQ(set.m_OutputRect.right, 100);
    EXPECT_EQ(set.m_ReduceMethod, 2);
    EXPECT_TRUE(set.m_SrcPathSpecA.IsSet());
    EXPECT_STREQ(set.m_UserComment.GetText(), "a\nb");
}

} // namespace
