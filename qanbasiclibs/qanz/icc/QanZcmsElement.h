#pragma once
// ICC tag elements: one class per tag type, each holding the tag's bytes exactly
// as in the profile (type signature, 4 reserved bytes, then the type's data, all
// big-endian) and reading and writing its fields in place. Every read checks its
// position against the held bytes: a field outside them reads as 0, null or an
// empty text. The factory Create turns a tag's bytes into the element of its
// type; an element copies the bytes it accepts, so the caller's bytes stay its own.
#include <cstdint>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/icc/QanZcmsProfile.h"
#include "qanbasiclibs/qanz/icc/QanZcmsValue.h"

class QanZString;

class QanZcmsProfile::QanZcmsElement : public QanZObjContents {
public:
    QanZcmsElement() = default;
    // Holds a copy of any bytes (the base reads only the type).
    QanZcmsElement(const uint8_t* bytes, uint32_t size) { Hold(bytes, size); }
    QanZcmsElement(const QanZcmsElement&) = delete;
    QanZcmsElement& operator=(const QanZcmsElement&) = delete;
    ~QanZcmsElement() override = default;

    // --- Virtual operations, in slot order ------------------------------------
    virtual uint32_t GetType() const;
    virtual uint32_t GetSize() const { return static_cast<uint32_t>(m_Bytes.size()); }
    // Puts "[type] total:N bytes\r\n" in front of the text; false.
    virtual bool Dump(QanZString& text);
    // Empties the text; false.
    virtual bool DumpTables(QanZString& text);
    // False when capacity < GetSize; else copies GetSize bytes.
    virtual bool CopyTo(void* buffer, uint32_t capacity) const;
    virtual bool IsValid() const { return true; }

    // Hands the held bytes to the caller and holds nothing (elements whose values
    // point into the bytes let go of them first).
    virtual std::vector<uint8_t> Detach(uint32_t* size = nullptr);
    void SetType(uint32_t signature);
    const std::vector<uint8_t>& GetBytes() const { return m_Bytes; }

    // The element of the tag's type; null for null bytes, size 0, an unknown type
    // or bytes that fail IsValid.
    static QanZcmsElement* Create(const uint8_t* bytes, uint32_t size);
    // A fresh 'XYZ ', 'curv' or 'text' element; null for other types.
    static QanZcmsElement* CreateEmpty(uint32_t type);

protected:
    bool Held() const { return !m_Bytes.empty(); }
    // n bytes at offset lie inside the held bytes (64-bit sums).
    bool Has(uint64_t at, uint64_t n) const { return at + n <= m_Bytes.size() && Held(); }
    uint8_t Byte(uint64_t at) const { return Has(at, 1) ? m_Bytes[at] : 0; }
    uint16_t Word16(uint64_t at) const { return Has(at, 2) ? QanZEndianBig::GetBE16(&m_Bytes[at]) : 0; }
    uint32_t Word32(uint64_t at) const { return Has(at, 4) ? QanZEndianBig::GetBE32(&m_Bytes[at]) : 0; }
    void SetWord16(uint64_t at, uint16_t v);
    void SetWord32(uint64_t at, uint32_t v);
    const uint8_t* At(uint64_t at, uint64_t n) const { return Has(at, n) ? &m_Bytes[at] : nullptr; }
    QanZcmsXYZNumber XYZAt(uint64_t at) const;
    void SetXYZAt(uint64_t at, const QanZcmsXYZNumber& v);
    void Hold(const uint8_t* bytes, uint32_t size);
    // A zero block of size bytes with the type at byte 0.
    void HoldFresh(uint32_t size, uint32_t type);
    // Puts the header line in front of text.
    void PutHeader(QanZString& text) const;

    std::vector<uint8_t> m_Bytes;
};

// 'XYZ ': one XYZNumber at byte 8; 20 bytes exactly.
class QanZcmsProfile::QanZcmsElementXYZ : public QanZcmsProfile::QanZcmsElement {
public:
    QanZcmsElementXYZ();
    QanZcmsElementXYZ(const uint8_t* bytes, uint32_t size);
    uint32_t GetType() const override;
    bool Dump(QanZString& text) override;

    QanZcmsXYZNumber GetXYZ() const { return XYZAt(8); }
    void SetXYZ(const QanZcmsXYZNumber& v) { SetXYZAt(8, v); }
    void SetXYZ(const QanZcmsXYZValue& v);
    double GetX() const { return GetXYZ().GetX(); }
    double GetY() const { return GetXYZ().GetY(); }
    double GetZ() const { return GetXYZ().GetZ(); }
    int32_t GetRawX() const { return GetXYZ().GetRawX(); }
    int32_t GetRawY() const { return GetXYZ().GetRawY(); }
    int32_t GetRawZ() const { return GetXYZ().GetRawZ(); }
    void SetX(double v);
    void SetY(double v);
    void SetZ(double v);
    void SetRawX(int32_t v);
    void SetRawY(int32_t v);
    void SetRawZ(int32_t v);
};

// 'sig ': one signature at byte 8; 12 bytes exactly.
class QanZcmsProfile::QanZcmsElementSignature : public QanZcmsProfile::QanZcmsElement {
public:
    QanZcmsElementSignature();
    QanZcmsElementSignature(const uint8_t* bytes, uint32_t size);
    bool Dump(QanZString& text) override;
    uint32_t GetSignature() const { return Word32(8); }
    void SetSignature(uint32_t v) { SetWord32(8, v); }
};

// 'text': a zero-terminated ASCII text at byte 8.
class QanZcmsProfile::QanZcmsElementText : public QanZcmsProfile::QanZcmsElement {
public:
    QanZcmsElementText();
    QanZcmsElementText(const uint8_t* bytes, uint32_t size);
    bool Dump(QanZString& text) override;
    bool IsValid() const override;
    // Null without bytes or without a terminating zero.
    const char* GetText() const;
    void SetText(const char* text);
};

// 'desc': textDescriptionType (ASCII, Unicode and ScriptCode texts).
class QanZcmsProfile::QanZcmsElementTxtDesc : public QanZcmsProfile::QanZcmsElement,
                                              public QanZcmsValueTextDescription {
public:
    QanZcmsElementTxtDesc() = default;
    QanZcmsElementTxtDesc(const uint8_t* bytes, uint32_t size);
    uint32_t GetSize() const override;
    bool Dump(QanZString& text) override;
    bool CopyTo(void* buffer, uint32_t capacity) const override;
    bool IsValid() const override;
    std::vector<uint8_t> Detach(uint32_t* size = nullptr) override;
};

// 'mluc': multiLocalizedUnicodeType, UTF-16BE texts by language and country.
class QanZcmsProfile::QanZcmsElementMultiUnicode : public QanZcmsProfile::QanZcmsElement {
public:
    QanZcmsElementMultiUnicode();
    QanZcmsElementMultiUnicode(const uint8_t* bytes, uint32_t size);
    bool Dump(QanZString& text) override;
    bool IsValid() const override;

    uint32_t GetCount() const { return Word32(8); }
    uint32_t GetRecordSize() const { return Word32(12); }
    uint16_t GetLanguage(uint32_t k) const;
    uint16_t GetCountry(uint32_t k) const;
    uint32_t GetLength(uint32_t k) const;
    // Host-order text of record k; empty when k is out of range or the length 0.
    std::u16string GetString(uint32_t k) const;
    // The first record of the language (two ASCII letters, high byte first).
    std::u16string FindLanguage(uint16_t language, uint32_t* length = nullptr) const;
    std::u16string FindCountry(uint16_t country, uint32_t* length = nullptr) const;

private:
    // The first record whose 16-bit field at offset field (of record 0) is code.
    std::u16string FindRecord(uint64_t field, uint16_t code, uint32_t* length) const;
};

// 'curv': none (identity), one (u8Fixed8 gamma) or n 16-bit entries.
class QanZcmsProfile::QanZcmsElementCurve : public QanZcmsProfile::QanZcmsElement {
public:
    QanZcmsElementCurve();
    QanZcmsElementCurve(const uint8_t* bytes, uint32_t size);
    bool Dump(QanZString& text) override;

    uint32_t GetCount() const { return m_Count; }
    uint16_t GetEntry(uint32_t index) const;
    double GetGamma() const;
    bool SetCount(uint32_t n);
    void SetEntry(uint32_t index, uint16_t value);
    void SetGamma(double gamma);
    bool IsEqual(const QanZcmsElementCurve& other) const;
    // A new table the caller owns; null on failure.
    class QanZcmsValueGamma* CreateValueGamma(uint32_t samples) const;

private:
    uint32_t m_Count = 0;
};

// A 16-bit curve sampled evenly over 0..65535.
class QanZcmsValueGamma {
public:
    QanZcmsValueGamma() = default;
    QanZcmsValueGamma(const QanZcmsValueGamma& other) { Assign(other); }
    QanZcmsValueGamma& operator=(const QanZcmsValueGamma&) = delete;
    virtual ~QanZcmsValueGamma() = default;

    bool Allocate(uint32_t n);
    bool SetAt(uint32_t index, uint16_t value);
    void Clear();
    void Free();
    void Assign(const QanZcmsValueGamma& other);
    void SetIdentity();
    bool SetPower(uint32_t n, double gamma);
    uint16_t Evaluate(uint16_t x) const;
    // An input whose Evaluate is the value (bisection; the last probe when none is).
    uint16_t Inverse(uint16_t value) const;
    bool MakeInverseTable(const QanZcmsValueGamma& first, const QanZcmsValueGamma& second);

    uint32_t GetCount() const { return static_cast<uint32_t>(m_Entries.size()); }
    uint16_t GetAt(uint32_t index) const { return index < m_Entries.size() ? m_Entries[index] : 0; }

private:
    std::vector<uint16_t> m_Entries;
};

// Base of 'mft1' and 'mft2': table positions and dumps.
class QanZcmsProfile::QanZcmsElementLut : public QanZcmsProfile::QanZcmsElement {
public:
    bool Dump(QanZString& text) override;
    bool DumpTables(QanZString& text) override;

    virtual uint32_t GetInputChannels() const;
    virtual uint32_t GetOutputChannels() const;
    virtual uint32_t GetGridPoints() const;
    virtual double GetMatrix(uint32_t row, uint32_t column) const;
    virtual uint32_t GetInputEntries() const;
    virtual uint32_t GetOutputEntries() const;
    virtual uint32_t GetInputTable(uint32_t channel, uint32_t index) const;
    virtual uint32_t GetClut(uint32_t a, uint32_t b, uint32_t c, uint32_t channel) const;
    virtual uint32_t GetOutputTable(uint32_t channel, uint32_t index) const;
    virtual uint32_t ReadInputChannels() const { return Byte(8); }
    virtual uint32_t ReadOutputChannels() const { return Byte(9); }
    virtual uint32_t ReadInputEntries() const = 0;
    virtual uint32_t ReadOutputEntries() const = 0;

    uint64_t GetInputTableSize() const { return m_InputTableSize; }
    uint64_t GetClutSize() const { return m_ClutSize; }
    uint64_t GetClutIndex(uint32_t a, uint32_t b, uint32_t c, uint32_t channel) const;
    // Column by column: (0,0), (1,0), (2,0), (0,1), ...
    void GetMatrix3x3(double m[9]) const;

protected:
    QanZcmsElementLut(const uint8_t* bytes, uint32_t size, uint32_t minSize, uint32_t tableStart, uint32_t entryBytes);
    // Table entry k as stored; 0 outside the held bytes.
    uint32_t Entry(uint64_t k) const;

    uint32_t m_TableStart;
    uint32_t m_EntryBytes;
    uint64_t m_InputTableSize = 0;
    uint64_t m_ClutSize = 0;
};

// 'mft1': 8-bit tables from byte 48.
class QanZcmsProfile::QanZcmsElementLut8 : public QanZcmsProfile::QanZcmsElementLut {
public:
    QanZcmsElementLut8() : QanZcmsElementLut(nullptr, 0, 51, 48, 1) {}
    QanZcmsElementLut8(const uint8_t* bytes, uint32_t size) : QanZcmsElementLut(bytes, size, 51, 48, 1) {}
    uint32_t ReadInputEntries() const override { return 256; }
    uint32_t ReadOutputEntries() const override { return 256; }
};

// 'mft2': 16-bit tables from byte 52.
class QanZcmsProfile::QanZcmsElementLut16 : public QanZcmsProfile::QanZcmsElementLut {
public:
    QanZcmsElementLut16() : QanZcmsElementLut(nullptr, 0, 54, 52, 2) {}
    QanZcmsElementLut16(const uint8_t* bytes, uint32_t size) : QanZcmsElementLut(bytes, size, 54, 52, 2) {}
    uint32_t ReadInputEntries() const override { return Word16(48); }
    uint32_t ReadOutputEntries() const override { return Word16(50); }
};

// 'meas': observer, backing XYZ, geometry, flare, illuminant; 36 bytes.
class QanZcmsProfile::QanZcmsElementMeasurement : public QanZcmsProfile::QanZcmsElement {
public:
    QanZcmsElementMeasurement();
    QanZcmsElementMeasurement(const uint8_t* bytes, uint32_t size);
    bool Dump(QanZString& text) override;
    uint32_t GetObserver() const { return Word32(8); }
    QanZcmsXYZNumber GetBacking() const { return XYZAt(12); }
    uint32_t GetGeometry() const { return Word32(24); }
    uint32_t GetFlare() const { return Word32(28); }
    uint32_t GetIlluminant() const { return Word32(32); }
    void SetObserver(uint32_t v) { SetWord32(8, v); }
    void SetBacking(const QanZcmsXYZNumber& v) { SetXYZAt(12, v); }
    void SetGeometry(uint32_t v) { SetWord32(24, v); }
    void SetFlare(uint32_t v) { SetWord32(28, v); }
    void SetIlluminant(uint32_t v) { SetWord32(32, v); }
};

// 'view': illuminant and surround XYZ, illuminant type; 36 bytes.
class QanZcmsProfile::QanZcmsElementView : public QanZcmsProfile::QanZcmsElement {
public:
    QanZcmsElementView();
    QanZcmsElementView(const uint8_t* bytes, uint32_t size);
    bool Dump(QanZString& text) override;
    QanZcmsXYZNumber GetIlluminantXYZ() const { return XYZAt(8); }
    QanZcmsXYZNumber GetSurroundXYZ() const { return XYZAt(20); }
    uint32_t GetIlluminantType() const { return Word32(32); }
    void SetIlluminantXYZ(const QanZcmsXYZNumber& v) { SetXYZAt(8, v); }
    void SetSurroundXYZ(const QanZcmsXYZNumber& v) { SetXYZAt(20, v); }
    void SetIlluminantType(uint32_t v) { SetWord32(32, v); }
};

// 'dtim': one dateTimeNumber; 20 bytes.
class QanZcmsProfile::QanZcmsElementDateTime : public QanZcmsProfile::QanZcmsElement {
public:
    QanZcmsElementDateTime();
    QanZcmsElementDateTime(const uint8_t* bytes, uint32_t size);
    explicit QanZcmsElementDateTime(const QanZcmsElementDateTime& other);
    QanZcmsDateTimeNumber GetDateTime() const;
    void SetDateTime(const QanZcmsDateTimeNumber& v);
    void CopyFrom(const QanZcmsElementDateTime& other);
    uint16_t GetYear() const { return Word16(8); }
    uint16_t GetMonth() const { return Word16(10); }
    uint16_t GetDay() const { return Word16(12); }
    uint16_t GetHours() const { return Word16(14); }
    uint16_t GetMinutes() const { return Word16(16); }
    uint16_t GetSeconds() const { return Word16(18); }
    void SetYear(uint16_t v) { SetWord16(8, v); }
    void SetMonth(uint16_t v) { SetWord16(10, v); }
    void SetDay(uint16_t v) { SetWord16(12, v); }
    void SetHours(uint16_t v) { SetWord16(14, v); }
    void SetMinutes(uint16_t v) { SetWord16(16, v); }
    void SetSeconds(uint16_t v) { SetWord16(18, v); }
};

// 'ui08': bytes from byte 8.
class QanZcmsProfile::QanZcmsElementUI8Array : public QanZcmsProfile::QanZcmsElement, public QanZEndianBig {
public:
    QanZcmsElementUI8Array() = default;
    QanZcmsElementUI8Array(const uint8_t* bytes, uint32_t size);
    bool Dump(QanZString& text) override;
    uint32_t GetCount() const { return m_Count; }
    uint8_t GetAt(uint32_t index) const { return index < m_Count ? Byte(8 + uint64_t{index}) : 0; }

private:
    uint32_t m_Count = 0;
};

// 'ui16': 16-bit values from byte 8.
class QanZcmsProfile::QanZcmsElementUI16Array : public QanZcmsProfile::QanZcmsElement {
public:
    QanZcmsElementUI16Array() = default;
    QanZcmsElementUI16Array(const uint8_t* bytes, uint32_t size) { Attach(bytes, size); }
    bool Dump(QanZString& text) override;
    uint32_t GetCount() const { return m_Count; }
    uint16_t GetAt(uint32_t index) const { return index < m_Count ? Word16(8 + 2 * uint64_t{index}) : 0; }
    bool SetAt(uint32_t index, uint16_t value);
    uint32_t SetCount(uint32_t n);
    // Takes a copy of the bytes, for an element that holds nothing.
    void Attach(const uint8_t* bytes, uint32_t size);

private:
    uint32_t m_Count = 0;
};

// 'ui32': 32-bit values from byte 8.
class QanZcmsProfile::QanZcmsElementUI32Array : public QanZcmsProfile::QanZcmsElement, public QanZEndianBig {
public:
    QanZcmsElementUI32Array() = default;
    QanZcmsElementUI32Array(const uint8_t* bytes, uint32_t size);
    bool Dump(QanZString& text) override;
    uint32_t GetCount() const { return m_Count; }
    uint32_t GetAt(uint32_t index) const { return index < m_Count ? Word32(8 + 4 * uint64_t{index}) : 0; }

private:
    uint32_t m_Count = 0;
};

// Base of 'uf32' and 'sf32'.
class QanZcmsProfile::QanZcmsElementFixed16Array : public QanZcmsProfile::QanZcmsElement {
public:
    bool Dump(QanZString& text) override;
    virtual uint32_t GetCount() const { return m_Count; }
    virtual double GetValue(uint32_t index) const = 0;
    const uint8_t* GetRawAt(uint32_t index) const { return index < m_Count ? At(8 + 4 * uint64_t{index}, 4) : nullptr; }

protected:
    QanZcmsElementFixed16Array(const uint8_t* bytes, uint32_t size);
    uint32_t m_Count = 0;
};

class QanZcmsProfile::QanZcmsElementU16Fixed16Array : public QanZcmsProfile::QanZcmsElementFixed16Array {
public:
    QanZcmsElementU16Fixed16Array() : QanZcmsElementFixed16Array(nullptr, 0) {}
    QanZcmsElementU16Fixed16Array(const uint8_t* bytes, uint32_t size) : QanZcmsElementFixed16Array(bytes, size) {}
    double GetValue(uint32_t index) const override;
};

class QanZcmsProfile::QanZcmsElementS15Fixed16Array : public QanZcmsProfile::QanZcmsElementFixed16Array {
public:
    QanZcmsElementS15Fixed16Array() : QanZcmsElementFixed16Array(nullptr, 0) {}
    QanZcmsElementS15Fixed16Array(const uint8_t* bytes, uint32_t size) : QanZcmsElementFixed16Array(bytes, size) {}
    double GetValue(uint32_t index) const override;
};

// 'scrn': flags, channel count, 12-byte channel records from byte 16.
class QanZcmsProfile::QanZcmsElementScreening : public QanZcmsProfile::QanZcmsElement {
public:
    QanZcmsElementScreening() = default;
    QanZcmsElementScreening(const uint8_t* bytes, uint32_t size);
    const uint8_t* GetBody() const { return At(8, 0); }
    uint32_t GetFlags() const { return Word32(8); }
    uint32_t GetChannelCount() const { return Word32(12); }
    // The 12-byte record (frequency, angle, spot shape); null outside.
    const uint8_t* GetChannel(uint32_t k) const;
};

// 'ncl2': named colours with PCS and device coordinates.
class QanZcmsProfile::QanZcmsElementNamedColor2 : public QanZcmsProfile::QanZcmsElement {
public:
    QanZcmsElementNamedColor2() = default;
    QanZcmsElementNamedColor2(const uint8_t* bytes, uint32_t size);
    const uint8_t* GetBody() const { return At(8, 0); }
    uint32_t GetCount() const { return Word32(12); }
    uint32_t GetDeviceCount() const { return Word32(16); }
    std::string GetPrefix() const { return TextAt(20, 32); }
    std::string GetSuffix() const { return TextAt(52, 32); }
    const uint8_t* GetColor(uint32_t k) const;
    std::string GetName(uint32_t k) const;
    uint16_t GetPcs(uint32_t k, uint32_t j) const;
    uint16_t GetDevice(uint32_t k, uint32_t j) const;

private:
    uint64_t RecordAt(uint32_t k) const { return 84 + uint64_t{k} * (38 + 2 * uint64_t{GetDeviceCount()}); }
    std::string TextAt(uint64_t at, uint64_t n) const;
};

// 'bfd ': UCR and BG curves and a description.
class QanZcmsProfile::QanZcmsElementUcrBg : public QanZcmsProfile::QanZcmsElement {
public:
    QanZcmsElementUcrBg() = default;
    QanZcmsElementUcrBg(const uint8_t* bytes, uint32_t size);
    uint32_t GetUcrCount() const { return Word32(8); }
    uint16_t GetUcr(uint32_t k) const { return k < GetUcrCount() ? Word16(12 + 2 * uint64_t{k}) : 0; }
    uint32_t GetBgCount() const { return Word32(12 + 2 * uint64_t{GetUcrCount()}); }
    uint16_t GetBg(uint32_t k) const;
    // Null without bytes or when the text does not end inside the tag.
    const char* GetDescription() const;
};

// 'crdi': five counted texts (product name, CRD names of intents 0..3).
class QanZcmsProfile::QanZcmsElementCrdInfo : public QanZcmsProfile::QanZcmsElement {
public:
    QanZcmsElementCrdInfo() = default;
    QanZcmsElementCrdInfo(const uint8_t* bytes, uint32_t size);
    const uint8_t* GetProductName() const { return Held() ? At(12, 0) : nullptr; }
    // The counted text (count field first) of intent 0..3; null otherwise.
    const uint8_t* GetCrdName(uint32_t intent) const;

private:
    uint64_t m_Names[4] = {};
};

// 'pseq': profile sequence descriptions.
class QanZcmsProfile::QanZcmsElementProfileSequenceDesc : public QanZcmsProfile::QanZcmsElement,
                                                          public QanZcmsValueProfileSequenceDesc {
public:
    QanZcmsElementProfileSequenceDesc() = default;
    QanZcmsElementProfileSequenceDesc(const uint8_t* bytes, uint32_t size);
    ~QanZcmsElementProfileSequenceDesc() override { ReleaseSequence(); }
    std::vector<uint8_t> Detach(uint32_t* size = nullptr) override
    {
        ReleaseSequence();
        return QanZcmsElement::Detach(size);
    }
};
