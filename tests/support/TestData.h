#pragma once
// Where tests find files: the real sample files outside the project (QAN_TESTDATA,
// default ../shared/testdata from the repository root) and the small fixtures in
// the repository's own testdata/ folder. A missing sample folder skips the test
// with a message, except under CI (CI=true), where it fails.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testsupport {

inline bool UnderCi()
{
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// The repository root, from this header's own path. The compiler cache makes that
// path relative to the folder the compiler ran in, which is the folder the test
// programs are built into, so a relative path is taken from the program's folder.
inline std::filesystem::path RepositoryRoot()
{
    std::filesystem::path header(__FILE__);
    if (header.is_relative()) {
        std::error_code error;
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
        if (!error)
            header = exe.parent_path() / header;
    }
    return header.lexically_normal().parent_path().parent_path().parent_path();
}

// The folder of real sample files; empty when it does not exist.
inline std::filesystem::path SampleFolder()
{
    const char* env = std::getenv("QAN_TESTDATA");
    std::filesystem::path folder =
        env && *env ? std::filesystem::path(env) : RepositoryRoot() / ".." / "shared" / "testdata";
    std::error_code error;
    return std::filesystem::is_directory(folder, error) ? folder : std::filesystem::path();
}

// A fixture of the repository's testdata/ folder.
inline std::filesystem::path FixturePath(const std::string& relative)
{
    return RepositoryRoot() / "testdata" / relative;
}

inline std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool WriteWholeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A fresh folder below the system's temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qan_test_XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_Path = pattern;
    }
    ~TempFolder()
    {
        std::error_code error;
        if (!m_Path.empty())
            std::filesystem::remove_all(m_Path, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_Path; }
    std::filesystem::path operator/(const std::string& name) const { return m_Path / name; }

private:
    std::filesystem::path m_Path;
};

} // namespace testsupport

// Resolves a sample file below QAN_TESTDATA into `var`; skips (fails under CI)
// when the folder or the file is missing.
#define QAN_REQUIRE_SAMPLE(var, relative)                                                        \
    std::filesystem::path var;                                                                    \
    do {                                                                                          \
        const std::filesystem::path qanSampleFolder = testsupport::SampleFolder();                \
        if (qanSampleFolder.empty()) {                                                            \
            if (testsupport::UnderCi())                                                           \
                FAIL() << "sample folder missing (set QAN_TESTDATA)";                             \
            GTEST_SKIP() << "sample folder missing (set QAN_TESTDATA)";                           \
        }                                                                                         \
        var = qanSampleFolder / (relative);                                                       \
        if (!std::filesystem::exists(var)) {                                                      \
            if (testsupport::UnderCi())                                                           \
                FAIL() << "sample file missing: " << var;                                         \
            GTEST_SKIP() << "sample file missing: " << var;                                       \
        }                                                                                         \
    } while (0)
