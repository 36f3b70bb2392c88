#pragma once
// The head of a colour chain: brings 8-bit BGR, BGRA, RGBA or 16-bit BGRA rows of
// a plain image into the working format 48 or 64, scales each channel from the
// source maximum to its own, and runs the attached colour profile's front stage
// over every row. It is also the base of the chain's back end, which reuses its
// settings (profile, maxima, colour limit, override, 32-bit table).
//
// The profile is a private copy; the five colour-limit values are written into it
// when it is attached (a later SetColorLimit reaches the next copy only). With
// the use-source-profile switch on, SetSrc adopts the profile of the source's
// image information.
//
// Locks: m_FrontEndLock (recursive) is taken by the open and held until the
// close, before the filter base's own lock.
#include <cstdint>

#include "qane/server/QanEConvTable32.h"
#include "qane/server/QanEImageServerFilter.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

class QanZColorProfile;

class QanEImageServerFilterFrontEnd : public QanEImageServerFilter {
public:
    static constexpr int32_t kClassId = 3010;

    QanEImageServerFilterFrontEnd() = default;
    ~QanEImageServerFilterFrontEnd() override;

    int32_t GetClassID() override { return kClassId; }
    int32_t GetPixelFormat() override { return m_nWorkPixelFormat; }
    int32_t GetBitsPerPixel() override { return GetBytesPerPixel() * 8; }
    int32_t GetBytesPerPixel() override { return PixelFormatToBytes(m_nWorkPixelFormat); }
    _QANZPIXEL64 GetPixelMinValue() override { return _QANZPIXEL64{0, 0, 0, 0}; }
    _QANZPIXEL64 GetPixelMaxValue() override { return m_OwnMaxValue; }
    // Own maximum × white ÷ source maximum per channel; the explicit triples are in
    // source units.
    QanEPixelWhite GetPixelWhiteValue() override;
    QanEPixelWhite GetPixelDefWValue() override;
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    // A null row consumes one source row.
    int16_t GetLine(void* row) override;
    int16_t CloseSequentialRead() override;
    // The source's keys with this stage's part: class id, profile key and every
    // setting that changes the output (format, maxima, override, colour limit).
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect) override;
    // Stores the source; with the use-source-profile switch on adopts the
    // profile of its image information: 0, or SetColorProfile's code.
    int16_t SetSrc(QanEImageServer* source) override;

    // 48 or 64; -1, nothing changed, for other codes.
    virtual int16_t SetWorkPixelFormat(int32_t pixelFormat);
    // The first three values must be equal (-1 otherwise); the fourth may differ.
    virtual int16_t SetUniformMaxValue(const _QANZPIXEL64* maximum);
    // A private copy of profile (null: none) carrying this stage's colour-limit
    // values; switches source-profile adoption off. -1 when the copy cannot be made
    // (the stage then holds none).
    virtual int16_t SetColorProfile(const QanZColorProfile* profile);
    virtual int16_t SetUseSrcColorProfile(bool use);
    virtual bool GetUseSrcColorProfile() { return m_bUseSrcColorProfile; }
    // Overrides the source maximum (null: the source's again).
    virtual int16_t SetSrcPixelMaxValue(const _QANZPIXEL64* maximum);
    // H factor 128, GL/GH off, L factor 0 (on) or -1 (off).
    virtual int16_t ResetColorLimit(bool on);
    virtual bool IsColorLimitOn() { return m_ColorLimitLFact >= 0; }

    // GL and GH are stored only with the switch on.
    int16_t SetColorLimit(int32_t lFact, int32_t hFact, bool glgh, int32_t glFact, int32_t ghFact);
    int32_t GetColorLimitLFact() const { return m_ColorLimitLFact; }
    int32_t GetColorLimitHFact() const { return m_ColorLimitHFact; }
    // The override when set, else the source's maximum.
    _QANZPIXEL64 GetSrcPixelMaxValue();
    QanZColorProfile* GetColorProfile() { return m_pColorProfile; }

    QanZRect m_rcOpen;
    QanZColorProfile* m_pColorProfile = nullptr;
    QanZBufferINT8U m_LineBuffer;
    int32_t m_nWorkPixelFormat = PF_BGR48;
    QanZSemaphoreX m_FrontEndLock;
    _QANZPIXEL64 m_OwnMaxValue{65535, 65535, 65535, 65535};
    bool m_bUseSrcColorProfile = true;
    int32_t m_ColorLimitLFact = -1;
    int32_t m_ColorLimitHFact = -1;
    bool m_bColorLimitGLGH = false;
    int32_t m_ColorLimitGLFact = 256;
    int32_t m_ColorLimitGHFact = 256;
    _QANZPIXEL64 m_SrcMaxOverride{0, 0, 0, 0};
    bool m_bSrcMaxOverride = false;
    QanEConvTable32 m_ConvTable32;

protected:
    // The source's maximum as the rows know it: override, else the source's.
    _QANZPIXEL64 SrcMaxForRows();
    // The key part of the settings this class holds, mixed into local.
    virtual void AddSettingsKey(QanZCacheManKey& local);
    // The maximum's smallest of B, G, R.
    static uint16_t SmallestBGR(const _QANZPIXEL64& v);
};
