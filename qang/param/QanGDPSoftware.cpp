#include "qang/param/QanGDPSoftware.h"

namespace {

// The four texts, built on first use so that no start-up order matters.
QanZString* Texts()
{
    static QanZString texts[4];
    return texts;
}

const char* TextOrNull(int32_t i)
{
    const QanZString& text = Texts()[i];
    return text.IsEmpty() ? nullptr : text.GetText();
}

} // namespace

const char* QanGDPGetSoftwareVersion()
{
    return TextOrNull(0);
}

const char* QanGDPGetSoftwareSerial()
{
    return TextOrNull(1);
}

const char* QanGDPGetSoftwareProductName()
{
    return TextOrNull(2);
}

const char* QanGDPGetSoftwareComment()
{
    return TextOrNull(3);
}

void QanGDPSetSoftwareTexts(const char* version, const char* serial, const char* productName, const char* comment)
{
    const char* values[4] = {version, serial, productName, comment};
    for (int32_t i = 0; i < 4; ++i)
        Texts()[i] = values[i] ? values[i] : "";
}
