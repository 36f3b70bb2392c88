#pragma once
// Fixture of the tests that run file operations through path specifications on
// temporary trees, once per path code page: a work folder, a home folder and a
// data folder (for the trash) of their own, so that nothing outside the
// temporary tree can be touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "PathTestSupport.h"
#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "qanbasiclibs/qany/path/QanYPathSpecA.h"
#include "qanbasiclibs/qany/path/QanYPathSpecDirA.h"
#include "qanbasiclibs/qany/path/QanYPathSpecText.h"
#include "tests/support/FileTreeSupport.h"

namespace fileops {

constexpr int32_t kUtf8 = QanZString::kCodePageUtf8;
constexpr int32_t kEncoded = QanZString::kCodePageEncoded;

// A progress object that lets `allowed` questions pass, then cancels.
class CancelAfter : public QanZProgress {
public:
    explicit CancelAfter(int32_t allowed) : m_Left(allowed) {}
    bool IsCancelled() override { return m_Left-- <= 0; }
    int32_t m_Left;
};

class FileOpsTest : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Dir.path().empty());
        ASSERT_TRUE(filetree::MakeFolder(m_Dir / "home"));
        ASSERT_TRUE(filetree::MakeFolder(Work()));
    }
    int32_t CodePage() const { return GetParam(); }
    std::string T(const std::string& utf8) const { return pathtest::InCodePage(utf8, CodePage()); }
    // The work folder, where tests make their files.
    std::string Work() const { return m_Dir / "work"; }
    std::string At(const std::string& name) const { return Work() + "/" + name; }
    std::string Trash() const { return m_Dir / "data/Trash"; }
    QanYPathSpecA File(const std::string& utf8Path) const
    {
        QanYPathSpecA path;
        EXPECT_EQ(path.SetPath(T(utf8Path).c_str()), 0) << utf8Path;
        return path;
    }
    QanYPathSpecDirA Dir(const std::string& utf8Path) const
    {
        QanYPathSpecDirA dir;
        EXPECT_EQ(dir.SetPath(T(utf8Path).c_str()), 0) << utf8Path;
        return dir;
    }
    // The system path of a path specification's text, as UTF-8.
    std::string Utf8(const QanZString& text) const
    {
        std::string out;
        EXPECT_EQ(QanYPathSpecToSystemPath(text.GetText(), text.GetCodePage(), &out), 0);
        return out;
    }
    static std::vector<std::string> Names(QanZListTemplate<QanYPathSpecA>& list)
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < list.GetCount(); ++i)
            names.push_back(list.GetAt(i)->GetSystemPath());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::vector<std::string> Names(QanZListTemplate<QanYPathSpecDirA>& list)
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < list.GetCount(); ++i)
            names.push_back(list.GetAt(i)->GetSystemPath());
        return names;
    }
    static std::vector<std::string> Sorted(std::vector<std::string> names)
    {
        std::sort(names.begin(), names.end());
        return names;
    }

    pathtest::ScopedCodePages m_CodePages{kUtf8, GetParam()};
    filetree::TempDir m_Dir;
    filetree::ScopedEnv m_Home{"HOME", (m_Dir / "home").c_str()};
    filetree::ScopedEnv m_Data{"XDG_DATA_HOME", (m_Dir / "data").c_str()};
};

inline std::string CodePageName(const ::testing::TestParamInfo<int32_t>& info)
{
    return info.param == kEncoded ? "Encoded" : "Utf8";
}

} // namespace fileops
