#pragma once
// Builds an ICC profile (version 2 layout) from a header and tag elements, lays
// out the tag data and writes the profile to a storage; and the engine's
// built-in sRGB and Adobe RGB (1998) profiles, built tag by tag.
#include <cstdint>
#include <vector>

#include "qanbasiclibs/qanz/icc/QanZcmsProfile.h"

class QanZStorage;
class QanZString;

class QanZcmsProfileWriter : public QanZcmsProfile {
public:
    // One tag: its table record (offset and size as written; the size is the
    // element's exact byte count) and its bytes, zero-padded to a multiple of 4.
    // A linked tag has no bytes of its own.
    struct TagAdd {
        QanZcmsValueTagShare m_Record;
        std::vector<uint8_t> m_Buffer;
    };

    QanZcmsProfileWriter() = default;
    explicit QanZcmsProfileWriter(const QanZcmsProfileData& data) : QanZcmsProfile(data) {}
    // The other's data and tags; the header record is not copied.
    QanZcmsProfileWriter(const QanZcmsProfileWriter& other);
    ~QanZcmsProfileWriter() override = default;

    // --- Replaced and added virtual operations --------------------------------------
    int16_t Parse(uint8_t mode) override;
    int16_t Clear() override { return 0; }
    const QanZcmsProfileHead* GetHeader() override { return m_Header.Get(); }
    uint32_t GetTagCount() const override { return static_cast<uint32_t>(m_Tags.size()); }
    uint32_t GetTagSignature(uint32_t index) const override;
    const uint8_t* GetTagData(uint32_t index) const override;
    uint32_t GetTagSize(uint32_t index) const override;
    const QanZcmsValueTagShare* GetTagEntryConst(uint32_t index) const override;
    QanZcmsValueTagShare* GetTagEntry(uint32_t index) override;
    const QanZcmsValueTagShare* GetTagEntryChecked(uint32_t index) const override { return GetTagEntryConst(index); }
    virtual bool SetTag(uint32_t signature, const QanZcmsElement* element);
    virtual bool AddTag(uint32_t signature, const QanZcmsElement* element);
    virtual bool AddLink(uint32_t signature, uint32_t sharedSignature);

    // --- Non-virtual operations -------------------------------------------------------
    int16_t SetHeader(const QanZcmsProfileHead& header);
    bool SetTagAt(uint32_t index, uint32_t signature, const QanZcmsElement* element);
    bool LayoutTags();
    bool WriteTo(QanZStorage* storage);
    bool SetWhitePoint(double x, double y, double z);
    bool SetBlackPoint(double x, double y, double z);
    bool SetRedColorant(double x, double y, double z);
    bool SetGreenColorant(double x, double y, double z);
    bool SetBlueColorant(double x, double y, double z);
    bool SetRedGamma(double gamma);
    bool SetGreenGamma(double gamma);
    bool SetBlueGamma(double gamma);
    bool SetDescription(const QanZString& text);
    // Monitor header fields: version 2.1.0, 'mntr', RGB to XYZ, now, 'MSFT',
    // maker and creator 'QAN ', perceptual, the illuminant (D50 when none).
    static void InitMonitorHeader(QanZcmsProfileHead& header, const QanZcmsXYZNumber* illuminant = nullptr);

protected:
    bool IsWritable() const { return m_Open && m_OpenMode != 0; }
    bool SetXYZTag(uint32_t signature, double x, double y, double z);
    bool SetGammaTag(uint32_t signature, double gamma);
    // The tag's bytes as the element gives them, padded; false when the copy fails.
    static bool FillBuffer(TagAdd& tag, uint32_t signature, const QanZcmsElement* element);

    QanZStDeleter<QanZcmsProfileHead> m_Header;
    std::vector<TagAdd> m_Tags;
};

// The built-in sRGB profile.
class QanZcmsProfileSRGB : public QanZcmsProfileWriter {
public:
    // Opened once for writing to build it, then only for reading.
    int16_t Parse(uint8_t mode) override;
    bool BuildSRGB();
    bool IsBuilt() const { return m_Built; }
    // Entry i of the 1024-entry tone curve.
    static uint16_t CurveEntry(uint32_t i);

private:
    bool m_Built = false;
};

// The built-in Adobe RGB (1998) profile.
class QanZcmsProfileAdobeRGB : public QanZcmsProfileWriter {
public:
    int16_t Parse(uint8_t mode) override;
    bool BuildAdobeRGB();
    bool IsBuilt() const { return m_Built; }

private:
    bool m_Built = false;
};
