#include "qanbasiclibs/qany/path/QanYPathFunctions.h"

#include <climits>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Folders.h"
#include "qanbasiclibs/qany/path/QanYPathComponents.h"

namespace {

std::string RemoveTrailingSeparator(const std::string& path)
{
    if (path.size() > 1 && path.back() == '/')
        return path.substr(0, path.size() - 1);
    return path;
}

bool IsRoot(const std::string& path)
{
    return !path.empty() && path.find_first_not_of('/') == std::string::npos;
}

} // namespace

std::u16string QanYRemoveBackslash(const std::u16string& path)
{
    if (path.size() > 1 && path.back() == u'/')
        return path.substr(0, path.size() - 1);
    return path;
}

bool QanYCreateDirectoryTree(const std::u16string& path)
{
    if (path.empty())
        return false;
    std::string bytes;
    bool usedDefault = false;
    if (!platform::codepage::fromUtf16(platform::codepage::kUtf8, path.data(), path.size(), &bytes, &usedDefault,
                                       platform::codepage::kFailOnInvalidWide) ||
        usedDefault)
        return false;
    return QanYCreateDirectoryTree(bytes.c_str());
}

bool QanYCreateDirectoryTree(const char* systemPath)
{
    if (!systemPath || !*systemPath)
        return false;
    const std::string whole = systemPath;
    // The system refuses such a path in every call; do not walk it.
    if (whole.size() >= PATH_MAX)
        return false;
    std::string p = RemoveTrailingSeparator(whole);
    if (IsRoot(p) || IsRoot(whole))
        return true;
    // Walk up to the first folder that exists, then create downwards. A loop, not
    // recursion, so that a path of many components cannot exhaust the stack.
    std::vector<std::string> missing;
    while (!platform::isDirectory(p.c_str())) {
        missing.push_back(p);
        const size_t slash = p.rfind('/');
        if (slash == std::string::npos)
            return false; // a relative name whose folder does not exist
        p = RemoveTrailingSeparator(p.substr(0, slash + 1));
        if (IsRoot(p))
            break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!platform::createDirectory(it->c_str()))
            return false;
    }
    return true;
}

std::u16string QanYGetFileNameOfPath(const std::u16string& path, bool withoutExtension)
{
    const std::u16string p = QanYRemoveBackslash(path);
    const size_t slash = p.rfind(u'/');
    std::u16string name = slash == std::u16string::npos ? p : p.substr(slash + 1);
    if (withoutExtension) {
        const size_t dot = name.rfind(u'.');
        if (dot != std::u16string::npos && dot + 1 != name.size())
            name.resize(dot);
    }
    return name;
}

std::u16string QanYGetExtensionOfPath(const std::u16string& path, bool withDot)
{
    const std::u16string name = QanYGetFileNameOfPath(path, false);
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos || dot + 1 == name.size())
        return std::u16string();
    return withDot ? name.substr(dot) : name.substr(dot + 1);
}

std::u16string QanYGetFolderOfPath(const std::u16string& path, bool keepSeparator)
{
    const QanYPathComponents components(path.c_str(), true);
    const std::u16string folder = components.GetText(-1);
    return keepSeparator ? folder : QanYRemoveBackslash(folder);
}

std::u16string QanYTrimSpaces(const std::u16string& text)
{
    const size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string::npos)
        return std::u16string();
    const size_t last = text.find_last_not_of(u' ');
    return text.substr(first, last - first + 1);
}
