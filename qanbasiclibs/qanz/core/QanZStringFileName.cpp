// File-name members of QanZString.
#include "qanbasiclibs/qanz/core/QanZString.h"

void QanZString::ReplaceFileName(const char* name)
{
    const QanZString path(*this);
    const char* text = path.GetText();
    const int32_t directory = static_cast<int32_t>(FindFileName(text, path.GetCodePage()) - text);
    QanZString result = path.Left(directory);
    if (name)
        result += name;
    *this = result;
}

void QanZString::GetFileName(QanZString& out) const
{
    const QanZString path(*this);
    const char* text = path.GetText();
    const int32_t start = static_cast<int32_t>(FindFileName(text, path.GetCodePage()) - text);
    out = path.Mid(start);
}

void QanZString::GetFileExt(QanZString& out) const
{
    QanZString name;
    GetFileName(name);
    const int32_t dot = name.ReverseFind('.');
    if (dot < 0) {
        out = name.Left(0);
        return;
    }
    out = name.Mid(dot);
}

void QanZString::GetFileTitle(QanZString& out) const
{
    QanZString name;
    GetFileName(name);
    const int32_t dot = name.ReverseFind('.');
    out = name.Left(dot > 0 ? dot : 0);
}
