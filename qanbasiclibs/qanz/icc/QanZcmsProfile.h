#pragma once
// One ICC profile in memory (ICC.1 version 2 header and tag table): it keeps the
// bytes through a profile data holder, checks and indexes the tag table on Open,
// answers tag lookups, hands out raw tag bytes and makes tag elements. The bytes
// are never changed: a profile is read-only; the writer derives from it to build
// new ones. The tag element classes are nested here and defined in
// QanZcmsElement.h.
#include <cstdint>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZStDeleter.h"
#include "qanbasiclibs/qanz/icc/QanZcmsProfileData.h"
#include "qanbasiclibs/qanz/icc/QanZcmsValue.h"

class QanZString;

class QanZcmsProfile : public QanZObjContents {
public:
    class QanZcmsElement;
    class QanZcmsElementXYZ;
    class QanZcmsElementSignature;
    class QanZcmsElementText;
    class QanZcmsElementTxtDesc;
    class QanZcmsElementMultiUnicode;
    class QanZcmsElementCurve;
    class QanZcmsElementLut;
    class QanZcmsElementLut8;
    class QanZcmsElementLut16;
    class QanZcmsElementMeasurement;
    class QanZcmsElementView;
    class QanZcmsElementDateTime;
    class QanZcmsElementUI8Array;
    class QanZcmsElementUI16Array;
    class QanZcmsElementUI32Array;
    class QanZcmsElementFixed16Array;
    class QanZcmsElementU16Fixed16Array;
    class QanZcmsElementS15Fixed16Array;
    class QanZcmsElementScreening;
    class QanZcmsElementNamedColor2;
    class QanZcmsElementUcrBg;
    class QanZcmsElementCrdInfo;
    class QanZcmsElementProfileSequenceDesc;

    using ElementHolder = QanZObjContainer<QanZcmsElement>;

    // The smallest profile: header, tag count and one tag-table entry.
    static constexpr uint32_t kMinProfileSize = 140;
    static constexpr uint32_t kTagCountOffset = 128;
    static constexpr uint32_t kTagTableOffset = 132;

    QanZcmsProfile();
    explicit QanZcmsProfile(const QanZcmsProfileData& data);
    // Closed, holding a copy of the other's data; nothing else is copied.
    QanZcmsProfile(const QanZcmsProfile& other);
    QanZcmsProfile& operator=(const QanZcmsProfile& other);
    ~QanZcmsProfile() override;

    // --- Virtual operations, in slot order --------------------------------------
    // Always a plain profile, also for a writer or a built-in profile.
    virtual QanZcmsProfile* Clone() const;
    // Mode 0 reads; any other mode writes, which only the writer accepts.
    virtual int16_t Open(uint8_t mode);
    virtual int16_t Close();
    virtual int16_t SetData(const QanZcmsProfileData* data);
    virtual int16_t Parse(uint8_t mode);
    virtual int16_t Clear();
    virtual const void* GetPlatformHandle() { return nullptr; }
    virtual bool IsPlatformValid() { return true; }
    virtual const QanZcmsProfileHead* GetHeader();
    virtual bool HasTag(uint32_t signature);
    virtual uint32_t GetTagCount() const;
    virtual uint32_t GetTagSignature(uint32_t index) const;
    virtual int16_t GetElement(uint32_t signature, ElementHolder& element);
    virtual bool GetTagText(uint32_t signature, QanZString& text);
    virtual int16_t GetElementAt(int32_t index, ElementHolder& element);
    // A copy of the tag's bytes; empty when closed, absent or of size 0.
    virtual std::vector<uint8_t> CopyTagData(uint32_t signature, uint32_t* size);
    virtual std::vector<uint8_t> CopyTagDataAt(int32_t index, uint32_t* size);
    virtual const uint8_t* GetTagData(uint32_t index) const;
    virtual uint32_t GetTagSize(uint32_t index) const;
    virtual const QanZcmsValueTagShare* GetTagEntryConst(uint32_t index) const;
    virtual QanZcmsValueTagShare* GetTagEntry(uint32_t index);
    virtual const QanZcmsValueTagShare* GetTagEntryChecked(uint32_t index) const;

    // --- Non-virtual operations ------------------------------------------------------
    // Index of the first tag with the signature; -1 when closed or absent.
    int32_t FindTag(uint32_t signature) const;
    // The description from 'desc' (textDescriptionType, or 'mluc' by language).
    QanZString GetDescription();
    bool IsSRGB();
    // waiveLuminance: 'lumi' need not match (the built-in Adobe RGB has none).
    bool IsAdobeRGB(bool waiveLuminance);
    // The XYZ tag matches the reference's within 0.001 (scaled above 1).
    bool CompareXYZTag(uint32_t signature, QanZcmsProfile& reference);
    // Equal entries, or gammas within 0.01 (scaled above 1) for one-entry curves.
    bool CompareCurveTag(uint32_t signature, QanZcmsProfile& reference);
    bool HasSameSpaces(QanZcmsProfile& other);
    // The type ICC.1 version 2 prescribes for the tag; -1 for others.
    static int32_t GetExpectedTagType(uint32_t signature);

    bool IsOpen() const { return m_Open; }
    uint8_t GetOpenMode() const { return m_OpenMode; }
    const QanZcmsProfileData* GetData() const { return m_Data.Get(); }

protected:
    uint32_t m_TagCount = 0;
    const uint8_t* m_Raw = nullptr;
    QanZStDeleter<QanZcmsProfileData> m_Data;
    std::vector<QanZcmsValueTagShare> m_Directory;
    QanZStDeleter<QanZcmsProfileHead> m_HeaderCopy;
    bool m_Open = false;
    uint8_t m_OpenMode = 0;

private:
    // Makes the element of a tag's bytes and hands it to the holder.
    static int16_t MakeElement(const std::vector<uint8_t>& bytes, ElementHolder& element);
};
