#pragma once
// A fresh folder per test for the spill and table files, removed afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vmtest {

class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/qan_vm_XXXXXX";
        if (mkdtemp(pattern))
            m_Path = pattern;
    }
    ~TempFolder()
    {
        if (!m_Path.empty())
            std::system(("rm -rf '" + m_Path + "'").c_str());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }
    const std::string& Path() const { return m_Path; }

    std::string m_Path;
};

inline bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Size of a file, -1 when it is missing.
inline long long FileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

} // namespace vmtest
