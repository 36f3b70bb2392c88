#include "platform/IccTransform.h"

#include <lcms2.h>

namespace platform {

namespace {

struct ProfileCloser {
    void operator()(void* p) const
    {
        if (p)
            cmsCloseProfile(static_cast<cmsHPROFILE>(p));
    }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

Profile OpenProfile(const uint8_t* bytes, size_t size)
{
    if (!bytes)
        return Profile(cmsCreate_sRGBProfile());
    if (size == 0 || size > UINT32_MAX)
        return nullptr;
    return Profile(cmsOpenProfileFromMem(bytes, static_cast<cmsUInt32Number>(size)));
}

// Little CMS's own error handler prints nothing; a failure is a null answer.
void Silent(cmsContext, cmsUInt32Number, const char*) {}

} // namespace

std::unique_ptr<IccTransform> IccTransform::Create(const uint8_t* source, size_t sourceSize,
                                                   const uint8_t* destination, size_t destinationSize,
                                                   uint32_t intent)
{
    static const bool s_Silenced = (cmsSetLogErrorHandler(Silent), true);
    (void)s_Silenced;
    if (intent > kAbsoluteColorimetric || !destination)
        return nullptr;
    Profile in = OpenProfile(source, sourceSize);
    Profile out = OpenProfile(destination, destinationSize);
    if (!in || !out || cmsGetColorSpace(in.get()) != cmsSigRgbData || cmsGetColorSpace(out.get()) != cmsSigRgbData)
        return nullptr;
    struct Formats {
        cmsUInt32Number in, out, flags;
    };
    // The 16-bit input paths run the profiles' own pipeline: the precalculated
    // grid Little CMS builds for them misses by up to 20 of 255 near black and at
    // the gamut's edge. The 8-bit paths' matrix-shaper tables stay within 0.7.
    static constexpr Formats kFormats[4] = {
        {TYPE_BGR_16, TYPE_BGR_16, cmsFLAGS_NOOPTIMIZE},
        {TYPE_BGR_16, TYPE_BGRA_8, cmsFLAGS_NOOPTIMIZE},
        {TYPE_BGRA_8, TYPE_BGRA_8, cmsFLAGS_COPY_ALPHA},
        {TYPE_BGR_8, TYPE_BGR_8, 0},
    };
    std::unique_ptr<IccTransform> t(new IccTransform);
    for (int i = 0; i < 4; ++i) {
        t->m_hTransform[i] = cmsCreateTransform(in.get(), kFormats[i].in, out.get(), kFormats[i].out, intent,
                                                kFormats[i].flags);
        if (!t->m_hTransform[i])
            return nullptr;
    }
    return t;
}

IccTransform::~IccTransform()
{
    for (void* h : m_hTransform)
        if (h)
            cmsDeleteTransform(static_cast<cmsHTRANSFORM>(h));
}

bool IccTransform::Transform(Line line, const void* source, void* destination, uint32_t count)
{
    if (!source || !destination)
        return false;
    const int index = static_cast<int>(line);
    std::lock_guard<std::mutex> guard(m_LineLock);
    cmsDoTransform(static_cast<cmsHTRANSFORM>(m_hTransform[index]), source, destination, count);
    if (line == Line::k48To32) {
        uint8_t* out = static_cast<uint8_t*>(destination);
        for (uint32_t i = 0; i < count; ++i)
            out[4 * i + 3] = 0;
    }
    return true;
}

} // namespace platform
