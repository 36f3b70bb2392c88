#include "qanbasiclibs/qanz/core/QanZString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(QanZStringFileName, NameExtensionAndTitle)
{
    struct Case {
        const char* path;
        const char* name;
        const char* ext;
        const char* title;
    };
    const Case cases[] = {
        {"/dir/photo.raw.jpg", "photo.raw.jpg", ".jpg", "photo.raw"},
        {"/dir/photo", "photo", "", ""},
        {"/dir/", "", "", ""},
        {".profile", ".profile", ".profile", ""},
        {"a.txt", "a.txt", ".txt", "a"},
        // A backslash is an ordinary file-name character.
        {"/dir/C:\\x\\y.tif", "C:\\x\\y.tif", ".tif", "C:\\x\\y"},
        // UTF-8 names: '/' never occurs inside a multibyte character.
        {"/写真/画像.jpg", "画像.jpg", ".jpg", "画像"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        const QanZString path(c.path);
        QanZString name, ext, title;
        path.GetFileName(name);
        path.GetFileExt(ext);
        path.GetFileTitle(title);
        EXPECT_STREQ(name.GetText(), c.name) << c.path;
        EXPECT_STREQ(ext.GetText(), c.ext) << c.path;
        EXPECT_STREQ(title.GetText(), c.title) << c.path;
    }
}

TEST(QanZStringFileName, ReplaceFileName)
{
    struct Case {
        const char* path;
        const char* name;
        const char* result;
    };
    const Case cases[] = {
        {"a.txt", "b.txt", "b.txt"},
        {"x/a.txt", "b.txt", "x/b.txt"},
        {"/x/y/", "z", "/x/y/z"},
        {"/x/y", "", "/x/"},
    };
    for (const Case& c : cases) {
        QanZString path(c.path);
        path.ReplaceFileName(c.name);
        EXPECT_STREQ(path.GetText(), c.result) << c.path;
    }
}

} // namespace
