#include "platform/DebugFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

TEST(PlatformDebugFolder, DefaultsToTheUserCacheFolder)
{
    platform::setDebugFolder(nullptr);
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (cache && cache[0] == '/') {
        EXPECT_EQ(platform::debugFolder(), std::string(cache) + "/qan");
    } else if (home && home[0] == '/') {
        EXPECT_EQ(platform::debugFolder(), std::string(home) + "/.cache/qan");
    }
}

TEST(PlatformDebugFolder, SettingIsCreatedOnDemand)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("qan_debugfolder_" + std::to_string(::getpid()));
    fs::remove_all(root);
    const std::string nested = (root / "a" / "b").string();
    platform::setDebugFolder((nested + "//").c_str());
    EXPECT_EQ(platform::debugFolder(), nested);
    EXPECT_FALSE(fs::exists(nested));
    EXPECT_EQ(platform::ensureDebugFolder(), nested);
    EXPECT_TRUE(fs::is_directory(nested));
    // A file in the way cannot become the folder.
    const std::string blocked = (root / "file").string();
    std::FILE* f = std::fopen(blocked.c_str(), "w");
    ASSERT_TRUE(f);
    std::fclose(f);
    platform::setDebugFolder((blocked + "/sub").c_str());
    EXPECT_EQ(platform::ensureDebugFolder(), "");
    platform::setDebugFolder("");
    fs::remove_all(root);
}

} // namespace
