#include "qanbasiclibs/qany/path/QanYPathSpecUtil.h"

#include <string>

#include "platform/Folders.h"
#include "platform/KnownFolder.h"
#include "qanbasiclibs/qany/path/QanYPathSpecText.h"

namespace {

int16_t SetFromSystemPath(QanYPathSpecDirA& dir, const std::string& path)
{
    QanZString text;
    const int16_t rc = QanYPathSpecFromSystemPath(path, dir.GetCodePage(), &text);
    if (rc != 0)
        return -1;
    return dir.SetPath(text);
}

// The value after "tmp=" or "temp=", null when the entry starts with neither.
const char* TempValue(const char* entry)
{
    if (!entry)
        return nullptr;
    if (QanZString::StrNICmp(entry, "tmp=", 4) == 0)
        return entry + 4;
    if (QanZString::StrNICmp(entry, "temp=", 5) == 0)
        return entry + 5;
    return nullptr;
}

bool KnownFolderOf(int32_t specialFolder, platform::KnownFolder* folder)
{
    using U = QanYPathSpecUtil;
    switch (specialFolder & ~U::kSpecialFolderFlagMask) {
    case U::kSpecialFolderDesktop:
    case U::kSpecialFolderDesktopDirectory:
        *folder = platform::KnownFolder::Desktop;
        return true;
    case U::kSpecialFolderPersonal:
        *folder = platform::KnownFolder::Documents;
        return true;
    case U::kSpecialFolderMyMusic:
        *folder = platform::KnownFolder::Music;
        return true;
    case U::kSpecialFolderMyVideo:
        *folder = platform::KnownFolder::Videos;
        return true;
    case U::kSpecialFolderTemplates:
        *folder = platform::KnownFolder::Templates;
        return true;
    case U::kSpecialFolderAppData:
        *folder = platform::KnownFolder::Config;
        return true;
    case U::kSpecialFolderLocalAppData:
        *folder = platform::KnownFolder::Data;
        return true;
    case U::kSpecialFolderInternetCache:
        *folder = platform::KnownFolder::Cache;
        return true;
    case U::kSpecialFolderMyPictures:
        *folder = platform::KnownFolder::Pictures;
        return true;
    case U::kSpecialFolderProfile:
        *folder = platform::KnownFolder::Home;
        return true;
    default:
        return false;
    }
}

} // namespace

int16_t QanYPathSpecUtil::SetToCurrentDirectory(QanYPathSpecDirA& dir)
{
    std::string path;
    if (!platform::currentDirectory(&path))
        return -1;
    return SetFromSystemPath(dir, path);
}

int16_t QanYPathSpecUtil::SetToTempDirectory(QanYPathSpecDirA* dir)
{
    std::string path;
    if (!dir || !platform::temporaryDirectory(&path))
        return -1;
    return SetFromSystemPath(*dir, path);
}

int16_t QanYPathSpecUtil::SetFromTempEnvironment(QanYPathSpecDirA* dir, const char* const* environment)
{
    if (!dir || !environment)
        return -1;
    for (const char* const* entry = environment; *entry; ++entry) {
        const char* value = TempValue(*entry);
        if (value && dir->SetPathA(value) == 0)
            return 0;
    }
    return -1;
}

int16_t QanYPathSpecUtil::SetFromTempArguments(QanYPathSpecDirA* dir, const char* const* arguments)
{
    if (!dir || !arguments)
        return -1;
    for (const char* const* argument = arguments; *argument; ++argument) {
        const char* value = TempValue(*argument);
        if (value && dir->SetPath(value) == 0)
            return 0;
    }
    return -1;
}

int16_t QanYPathSpecUtil::SetToSpecialFolder(int32_t specialFolder, QanYPathSpecDirA& dir)
{
    platform::KnownFolder folder;
    std::string path;
    if (!KnownFolderOf(specialFolder, &folder) || !platform::knownFolderPath(folder, &path))
        return -1;
    return SetFromSystemPath(dir, path);
}

QanZString& QanYPathSpecUtil::GetPathStringAnsi(const QanYPathSpecA& path, QanZString& out, int32_t maxLength)
{
    QanZString text;
    path.GetPathString(text, maxLength);
    const int32_t codePage = text.GetCodePage();
    if (QanYPathSpecIsByteCodePage(codePage)) {
        out = text;
    } else if (QanYPathSpecResolveCodePage(codePage) == QanZString::kCodePageEncoded) {
        QanZString decoded(static_cast<const char*>(nullptr), 0, QanZString::kCodePageAnsi);
        if (decoded.SetFromEncodedText(text.GetText(), 1, QanZString::kCodePageAnsi) != 0)
            decoded.Empty();
        out = decoded;
    } else {
        out = QanZString("Unrecognized code page.", INT32_MAX, QanZString::kCodePageAnsi);
    }
    return out;
}
