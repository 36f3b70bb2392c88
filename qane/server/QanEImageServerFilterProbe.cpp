// The pixel probe: a debugging aid that logs one watched pixel of a row a filter has
// just delivered, decoded by the probed server's pixel format, so that watching one
// position in successive stages shows how a pixel changes along a chain.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "qane/server/QanEImageServerFilter.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"

namespace {

// One format's log line: the text with a %d per field (and %s for the colour site,
// 0x%02x for a byte shown in hex) and the fields, each a type letter (b byte, u
// u16, s s16, w u32) and its byte position, separated by blanks.
struct ProbeFormat {
    int32_t code;
    int32_t recordBytes; // 0: the server's own bytes per pixel
    const char* text;
    const char* fields;
};

constexpr ProbeFormat kFormats[] = {
    {17, 2, "PF_BAYER=%d (%s)", "u0"},
    {32, 4, "QANZPIXEL32=%d,%d,%d,%d (BGRA)", "b0 b1 b2 b3"},
    {47, 6, "QANEPIXEL_BAYER_SR=%d,%d,%d (%sRF)", "u0 u2 u4"},
    {48, 6, "QANZPIXEL48=%d,%d,%d (BGR)", "u0 u2 u4"},
    {54, 14, "QANZPIXEL48LCCSTATS=%d,%d,%d,%d,%d,%d (YCCbgr)", "u0 s2 s4 u12 u10 u8"},
    {64, 8, "QANZPIXEL64=%d,%d,%d,%d (BGRA)", "u0 u2 u4 u6"},
    {560, 6, "QANZPIXEL48UCS=%d,%d,%d (L#u#v#)", "u0 s2 s4"},
    {4002, 16, "QANEMV16PPIXEL=%d,%d,%d,%d,%d (%sNCVS)", "u6 b8 b9 b10 b11"},
    {4003, 20, "QANEMV16PPIXEL=%d,%d,%d,%d,%d,%d,%d (%sNCVSVF)", "u6 b8 b9 b10 b11 u16 u18"},
    {4004, 12, "QANEF66PPIXEL=%d,%d,%d,%d,%d,%d,%d,%d (%sBGRNCVS)", "u6 u0 u2 u4 b8 b9 b10 b11"},
    {4010, 32, "QANEMV1xPIXEL=%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d %d,%d,%d,%d(BGRNCVSHVUD BGRS)",
     "u0 u2 u4 b6 b7 b8 b9 b10 b11 b12 b13 u14 u16 u18 b20"},
    {4011, 36, "QANEMV1xSRPIXEL=%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d (BGRNCVSHVUDVF)",
     "u0 u2 u4 b6 b7 b8 b9 b10 b11 b12 b13 u32 u34"},
    {4012, 52, "QANEMV1xPIXEL4F66=%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d %d,%d,%d,%d %d,%d(BGRNCVSHVUD BGRS RG)",
     "u0 u2 u4 b6 b7 b8 b9 b10 b11 b12 b13 u14 u16 u18 b20 w32 w36"},
    {4020, 12, "QANESS2PIXEL=%d,%d,%d,%d,%d,%d (BGRBGR)", "u0 u2 u4 s6 s8 s10"},
    {4021, 14, "QANECROMANRPIXEL=%d,%d,%d,%d,%d,%d,%d (BGRBGRC)", "u0 u2 u4 u6 u8 u10 u12"},
    {4022, 8, "QANECROMANRHPIXEL=%d,%d,%d,%d (BGRC)", "u0 u2 u4 u6"},
    {4024, 12, "QANESS3FPIXEL=%d,%d,%d,%d,%d,%d (BGRDDD)", "u0 u2 u4 s6 s8 s10"},
    {4025, 18, "QANESS3SPIXEL=%d,%d,%d,%d,%d,%d (BGRDDD)", "u0 u2 u4 s6 s8 s10"},
    {4027, 44, "QANECROMANRMV1xSRPIXEL=%d,%d,%d,%d,%d,%d,%d (BGRBGRC)", "u0 u2 u4 u36 u38 u40 u42"},
    {4029, 40, "QANECROMANRHMV1xSRPIXEL=%d,%d,%d,%d (BGRC)", "u0 u2 u4 u36"},
    {4030, 20, "QANEGAUSSIANPIXEL=%d,%d,%d,%d,%d,%d (BGRbgr)", "w0 w4 w8 u12 u14 u16"},
    {4038, 12, "QANEBANDNRFIRSTPIXEL48=%d,%d,%d,%d,%d,%d (BGRbgr)", "u0 u2 u4 u6 u8 u10"},
    {4039, 24, "QANEBANDNRSECONDPIXEL48=%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d (BGRhhhvvvrrr)",
     "u0 u2 u4 s6 s8 s10 s12 s14 s16 s18 s20 s22"},
    {4040, 8, "QANEWARNINGPIXEL48=%d,%d,%d,%d (BGRA)", "u0 u2 u4 b6"},
    {4041, 12, "QANEFILTERDPIXEL48=%d,%d,%d,%d,%d,%d (BGR orgBGR)", "u0 u2 u4 u6 u8 u10"},
    {4042, 14, "QANEPIXEL48_DN=%d,%d,%d,%d,%d,%d,0x%02x (BGR nolimitBGR S)", "u0 u2 u4 u6 u8 u10 b12"},
    {4043, 24, "QANLCC48MACROGAUSSIANPIXEL3RD=%d,%d,%d,%d (LCCorgL)", "u0 s2 s4 u6"},
    {4044, 20, "QANELCC48MACROGAUSSIANPIXEL=%d,%d,%d,%d (LCCorgL)", "u0 s2 s4 u6"},
    {4045, 12, "QANLCC48MACROGAUSSIANPIXEL2ND=%d,%d,%d,%d (LCCorgL)", "u0 s2 s4 u6"},
    {4046, 24, "QANLCC48MACROGAUSSIANPIXEL3RD=%d,%d,%d,%d (LCCorgL)", "u0 s2 s4 u6"},
    {4090, 14, "QANESKINSHIMIPIXEL=%d,%d,%d %d,%d,%d,%d (BB GG RR AA)", "u0 u2 u4 u6 u8 u10 u12"},
    {4095, 64, "QANEYGAUSSIANPIXEL=%d %d %d,%d,%d (m_L org_L org_b org_g org_r)", "u0 u2 u4 u6 u8"},
    {4150, 12, "QANZPIXEL96AVG=%d,%d,%d %d,%d,%d (BGR AvgBGR)", "u0 u2 u4 u6 u8 u10"},
};

// The noise-reduction records: stage F, S or T on a 48-bit, MV1x (32-byte) or
// MV1xSR (36-byte) base, in the short (NR3, NR4) or wide (NR5, NR6) layout.
struct NoiseRecord {
    char stage;
    const char* base;
    int32_t prefix;
};

bool NoiseFormat(int32_t code, int32_t* family, NoiseRecord* record)
{
    static constexpr int32_t kFirst[4] = {4050, 4060, 4080, 4200};
    for (int32_t f = 0; f < 4; ++f) {
        const int32_t k = code - kFirst[f];
        if (k < 0 || k > 8)
            continue;
        static constexpr const char* kBase[3] = {"PIXEL48", "MV1xPIXEL", "MV1xSRPIXEL"};
        static constexpr int32_t kPrefix[3] = {0, 32, 36};
        *family = f + 3;
        *record = NoiseRecord{"FST"[k / 3], kBase[k % 3], kPrefix[k % 3]};
        return true;
    }
    return false;
}

uint16_t U16(const uint8_t* p, int32_t at)
{
    uint16_t v;
    std::memcpy(&v, p + at, 2);
    return v;
}

// Replaces each %d of text by the next field and %s by site; 0x%02x shows a byte.
std::string Render(const char* text, const char* fields, const uint8_t* record, const char* site)
{
    std::string out;
    const char* f = fields;
    auto next = [&]() -> int64_t {
        while (*f == ' ')
            ++f;
        const char type = *f++;
        const int32_t at = static_cast<int32_t>(std::strtol(f, const_cast<char**>(&f), 10));
        switch (type) {
        case 'b': return record[at];
        case 's': return static_cast<int16_t>(U16(record, at));
        case 'w': {
            uint32_t v;
            std::memcpy(&v, record + at, 4);
            return v;
        }
        default: return U16(record, at);
        }
    };
    for (const char* t = text; *t;) {
        if (std::strncmp(t, "%d", 2) == 0) {
            out += std::to_string(next());
            t += 2;
        } else if (std::strncmp(t, "%02x", 4) == 0) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(next()));
            out += hex;
            t += 4;
        } else if (std::strncmp(t, "%s", 2) == 0) {
            out += site;
            t += 2;
        } else {
            out += *t++;
        }
    }
    return out;
}

std::string NoiseText(int32_t family, const NoiseRecord& r, const uint8_t* record)
{
    const bool wide = family >= 5;
    char words[256];
    // Word positions of LPF, the level, Org and the stage's further values.
    if (r.stage == 'F') {
        std::snprintf(words, sizeof words, "u%d s%d s%d u%d u%d s%d s%d u%d s%d s%d u%d u%d u%d", r.prefix,
                      r.prefix + 2, r.prefix + 4, r.prefix + 6, r.prefix + (wide ? 14 : 10),
                      r.prefix + (wide ? 16 : 12), r.prefix + (wide ? 18 : 14), r.prefix + (wide ? 20 : 16),
                      r.prefix + (wide ? 22 : 18), r.prefix + (wide ? 24 : 20), r.prefix + (wide ? 26 : 22),
                      r.prefix + (wide ? 28 : 24), r.prefix + (wide ? 30 : 26));
    } else {
        std::snprintf(words, sizeof words, "u%d s%d s%d u%d u%d s%d s%d u%d", r.prefix, r.prefix + 2, r.prefix + 4,
                      r.prefix + (wide ? 8 : 6), r.prefix + (wide ? 14 : 10), r.prefix + (wide ? 16 : 12),
                      r.prefix + (wide ? 18 : 14), r.prefix + (wide ? 20 : 16));
    }
    char text[256];
    if (r.stage == 'F')
        std::snprintf(text, sizeof text,
                      "QANENR%dF_%s=%%d,%%d,%%d %%d %%d,%%d,%%d %%d,%%d,%%d %%d,%%d,%%d (LPF OverL Org LPF4RPF AvgOver)",
                      family, r.base);
    else if (r.stage == 'S')
        std::snprintf(text, sizeof text, "QANENR%dS_%s=%%d,%%d,%%d %%d %%d,%%d,%%d %%d (LPF LPFL Org HilightLPFLevel)",
                      family, r.base);
    else
        std::snprintf(text, sizeof text, "QANENR%dT_%s=%%d,%%d,%%d %%d %%d,%%d,%%d (LPF LPFL Org)", family, r.base);
    return Render(text, words, record, "");
}

} // namespace

void QanEImageServerFilter::PrintPixelProbe(QanEImageServerFilter* filter, const void* row, int32_t x, int32_t y,
                                            uint8_t useSource)
{
    if (!filter || !row)
        return;
    QanEImageServer* s = useSource ? filter->GetSrc() : filter;
    if (!s)
        return;
    const QanZRect valid = s->GetValidRect();
    const int32_t px = x + valid.left;
    const int32_t py = y + valid.top;
    if (py != filter->GetCurrentLine())
        return;
    const int32_t i = px - filter->m_rcRequested.left;
    if (i < 0 || i >= filter->m_rcRequested.right - filter->m_rcRequested.left)
        return;

    if (const char* name = s->GetClassName())
        QanZDebug::TraceLog("ClassName[%p]=%-48s Pos=(%4d,%4d) ", static_cast<void*>(s), name, px, py);
    else
        QanZDebug::TraceLog("ClassName[%p]=Unknown(%4d)                                    Pos=(%4d,%4d) ",
                            static_cast<void*>(s), s->GetClassID(), px, py);

    const int32_t format = s->GetPixelFormat();
    const char* site = ColorSiteToName(QanEBayerPhaseAt(px, py, s->GetBayerPattern()));
    const uint8_t* base = static_cast<const uint8_t*>(row);
    std::string text;
    int32_t family = 0;
    NoiseRecord noise{};
    if (NoiseFormat(format, &family, &noise)) {
        text = NoiseText(family, noise, base + static_cast<size_t>(i) * PixelFormatToBytes(format));
    } else {
        const ProbeFormat* found = nullptr;
        for (const ProbeFormat& f : kFormats) {
            if (f.code == format)
                found = &f;
        }
        if (found) {
            const int32_t bytes = found->recordBytes ? found->recordBytes : s->GetBytesPerPixel();
            text = Render(found->text, found->fields, base + static_cast<size_t>(i) * bytes, site);
        } else {
            text = "Unknown pixel format (" + std::to_string(format) + ")";
        }
    }
    QanZDebug::TraceLog("%s", text.c_str());

    const _QANZPIXEL64 max = s->GetPixelMaxValue();
    const QanEPixelWhite white = s->GetPixelWhiteValue();
    const QanEPixelWhite defw = s->GetPixelDefWValue();
    QanZDebug::TraceLog(" Max=%d,%d,%d,%d (BGRA) White=%.0f,%.0f,%.0f DefW=%.0f,%.0f,%.0f (BGR)\n", max.B, max.G, max.R,
                        max.A, white.B, white.G, white.R, defw.B, defw.G, defw.R);
}
