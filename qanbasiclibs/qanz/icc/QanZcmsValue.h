#pragma once
// The small records of ICC profiles (ICC.1 version 2 layout): big-endian word
// access, s15Fixed16Number, XYZNumber, dateTimeNumber, the 128-byte header, one
// tag-table record with its share signature, the textDescriptionType value and
// the profile-sequence description records. Every record keeps its bytes exactly
// as a profile file holds them; numbers are read and written through accessors,
// never by casting the bytes.
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

// Four ASCII characters as an ICC signature, high byte first: 'desc' is 0x64657363.
constexpr uint32_t QanZcmsSig(const char (&s)[5])
{
    return (static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8) | static_cast<uint8_t>(s[3]);
}

// Big-endian reads and writes at any byte address.
class QanZEndianBig {
public:
    static uint16_t GetBE16(const void* p);
    static uint32_t GetBE32(const void* p);
    static void SetBE16(void* p, uint16_t v);
    static void SetBE32(void* p, uint32_t v);
};

// s15Fixed16Number: a signed 32-bit word over 65536.
class QanZcmsValueS15Fixed16 {
public:
    static double ToDouble(int32_t raw) { return static_cast<double>(raw) / 65536.0; }
    // floor(x * 65536 + 0.5), saturated to the 32-bit range (a NaN gives 0).
    static int32_t FromDouble(double x);
    // Encodes x into *raw and answers the value the word stands for.
    static double Quantise(double x, int32_t* raw);
};

// Three reals; made without arguments it holds the D50 white.
struct QanZcmsXYZValue {
    QanZcmsXYZValue() = default;
    QanZcmsXYZValue(double x, double y, double z) : X(x), Y(y), Z(z) {}
    double X = 0.964294;
    double Y = 1.0;
    double Z = 0.825104;
};

// XYZNumber: three big-endian s15Fixed16 words, 12 bytes.
class QanZcmsXYZNumber {
public:
    static constexpr uint32_t kSize = 12;

    QanZcmsXYZNumber() { Clear(); }
    explicit QanZcmsXYZNumber(const uint8_t* bytes) { Read(bytes); }

    void Clear();
    void SetRaw(int32_t x, int32_t y, int32_t z);
    void Copy(const QanZcmsXYZNumber& other) { *this = other; }
    void Read(const uint8_t* bytes);
    void Write(uint8_t* bytes) const;

    double GetX() const { return QanZcmsValueS15Fixed16::ToDouble(GetRawX()); }
    double GetY() const { return QanZcmsValueS15Fixed16::ToDouble(GetRawY()); }
    double GetZ() const { return QanZcmsValueS15Fixed16::ToDouble(GetRawZ()); }
    int32_t GetRawX() const { return GetRaw(0); }
    int32_t GetRawY() const { return GetRaw(1); }
    int32_t GetRawZ() const { return GetRaw(2); }
    void SetX(double v) { SetRaw(0, QanZcmsValueS15Fixed16::FromDouble(v)); }
    void SetY(double v) { SetRaw(1, QanZcmsValueS15Fixed16::FromDouble(v)); }
    void SetZ(double v) { SetRaw(2, QanZcmsValueS15Fixed16::FromDouble(v)); }
    void SetRawX(int32_t v) { SetRaw(0, v); }
    void SetRawY(int32_t v) { SetRaw(1, v); }
    void SetRawZ(int32_t v) { SetRaw(2, v); }
    QanZcmsXYZValue GetValue() const { return {GetX(), GetY(), GetZ()}; }
    void SetValue(const QanZcmsXYZValue& v);

    uint8_t m_Bytes[kSize];

private:
    int32_t GetRaw(int k) const;
    void SetRaw(int k, int32_t v);
};

// dateTimeNumber: six big-endian 16-bit fields, year to seconds.
class QanZcmsDateTimeNumber {
public:
    static constexpr uint32_t kSize = 12;

    // The clock behind SetNow; tests replace it.
    using Clock = std::time_t (*)();
    static Clock s_Clock;

    QanZcmsDateTimeNumber() { Clear(); }
    explicit QanZcmsDateTimeNumber(const uint8_t* bytes) { Read(bytes); }

    void Clear();
    void Copy(const QanZcmsDateTimeNumber& other) { *this = other; }
    void Read(const uint8_t* bytes);
    void Write(uint8_t* bytes) const;
    uint16_t GetYear() const { return Get(0); }
    uint16_t GetMonth() const { return Get(1); }
    uint16_t GetDay() const { return Get(2); }
    uint16_t GetHours() const { return Get(3); }
    uint16_t GetMinutes() const { return Get(4); }
    uint16_t GetSeconds() const { return Get(5); }
    void SetYear(uint16_t v) { Set(0, v); }
    void SetMonth(uint16_t v) { Set(1, v); }
    void SetDay(uint16_t v) { Set(2, v); }
    void SetHours(uint16_t v) { Set(3, v); }
    void SetMinutes(uint16_t v) { Set(4, v); }
    void SetSeconds(uint16_t v) { Set(5, v); }
    // The machine's local time (not UTC).
    void SetNow();

    uint8_t m_Bytes[kSize];

private:
    uint16_t Get(int k) const;
    void Set(int k, uint16_t v);
};

// The 128-byte profile header, big-endian as in the file.
class QanZcmsProfileHead {
public:
    static constexpr uint32_t kSize = 128;

    // All zero except the profile size 128 and the file signature 'acsp'.
    QanZcmsProfileHead();
    explicit QanZcmsProfileHead(const uint8_t* bytes);

    uint32_t GetProfileSize() const { return Word(0); }
    void SetProfileSize(uint32_t v) { SetWord(0, v); }
    uint32_t GetCmmType() const { return Word(4); }
    void SetCmmType(uint32_t v) { SetWord(4, v); }
    uint32_t GetVersion() const { return Word(8); }
    void SetVersion(uint32_t v) { SetWord(8, v); }
    uint32_t GetDeviceClass() const { return Word(12); }
    void SetDeviceClass(uint32_t v) { SetWord(12, v); }
    uint32_t GetColorSpace() const { return Word(16); }
    void SetColorSpace(uint32_t v) { SetWord(16, v); }
    uint32_t GetPcs() const { return Word(20); }
    void SetPcs(uint32_t v) { SetWord(20, v); }
    QanZcmsDateTimeNumber GetDateTime() const { return QanZcmsDateTimeNumber(m_Bytes + 24); }
    void SetDateTime(const QanZcmsDateTimeNumber& v) { v.Write(m_Bytes + 24); }
    // Sets the date and time to the current local time.
    void SetDateTimeNow();
    uint32_t GetFileSignature() const { return Word(36); }
    void SetFileSignature(uint32_t v) { SetWord(36, v); }
    uint32_t GetPlatform() const { return Word(40); }
    void SetPlatform(uint32_t v) { SetWord(40, v); }
    uint32_t GetFlags() const { return Word(44); }
    void SetFlags(uint32_t v) { SetWord(44, v); }
    uint32_t GetManufacturer() const { return Word(48); }
    void SetManufacturer(uint32_t v) { SetWord(48, v); }
    uint32_t GetModel() const { return Word(52); }
    void SetModel(uint32_t v) { SetWord(52, v); }
    void GetAttributes(uint32_t* high, uint32_t* low) const;
    void SetAttributes(uint32_t high, uint32_t low);
    uint32_t GetRenderingIntent() const { return Word(64); }
    void SetRenderingIntent(uint32_t v) { SetWord(64, v); }
    QanZcmsXYZNumber GetIlluminant() const { return QanZcmsXYZNumber(m_Bytes + 68); }
    void SetIlluminant(const QanZcmsXYZNumber& v) { v.Write(m_Bytes + 68); }
    uint32_t GetCreator() const { return Word(80); }
    void SetCreator(uint32_t v) { SetWord(80, v); }

    uint8_t m_Bytes[kSize];

private:
    uint32_t Word(uint32_t at) const { return QanZEndianBig::GetBE32(m_Bytes + at); }
    void SetWord(uint32_t at, uint32_t v) { QanZEndianBig::SetBE32(m_Bytes + at, v); }
};

// One tag-table record: the 12 bytes of the entry (signature, offset, size, each
// big-endian) and the share signature, in host order, of a tag whose data this
// tag uses (0: none).
class QanZcmsValueTagShare {
public:
    static constexpr uint32_t kEntrySize = 12;

    QanZcmsValueTagShare() { Init(0); }
    explicit QanZcmsValueTagShare(uint32_t signature) { Init(signature); }

    void Init(uint32_t signature);
    void SetEntry(const uint8_t* entry);
    void Copy(const QanZcmsValueTagShare& other) { *this = other; }
    uint32_t GetSignature() const { return QanZEndianBig::GetBE32(m_Entry); }
    void SetSignature(uint32_t v) { QanZEndianBig::SetBE32(m_Entry, v); }
    uint32_t GetOffset() const { return QanZEndianBig::GetBE32(m_Entry + 4); }
    void SetOffset(uint32_t v) { QanZEndianBig::SetBE32(m_Entry + 4, v); }
    uint32_t GetSize() const { return QanZEndianBig::GetBE32(m_Entry + 8); }
    void SetSize(uint32_t v) { QanZEndianBig::SetBE32(m_Entry + 8, v); }
    uint32_t GetShareSignature() const { return m_ShareSignature; }
    void SetShareSignature(uint32_t v) { m_ShareSignature = v; }
    // The entry lies inside a profile of profileSize bytes and after its tag table
    // (sums in 64 bits, so no huge size wraps round to pass).
    bool IsValid(uint64_t profileSize, uint64_t tableEnd) const;

    uint8_t m_Entry[kEntrySize];
    uint32_t m_ShareSignature = 0;
};

// The value of a textDescriptionType from byte 8 of the tag: ASCII count n and
// text, Unicode language code, count m and UTF-16BE text, ScriptCode code, count
// and a 67-byte area; n + 2m + 82 bytes. The block is either attached (the
// caller's bytes, at most a known length long) or owned; the first setter makes
// an owned block.
class QanZcmsValueTextDescription {
public:
    static constexpr uint32_t kScriptCodeArea = 67;

    QanZcmsValueTextDescription() = default;
    QanZcmsValueTextDescription(const QanZcmsValueTextDescription&) = delete;
    QanZcmsValueTextDescription& operator=(const QanZcmsValueTextDescription&) = delete;
    virtual ~QanZcmsValueTextDescription() = default;

    // Points at the caller's block of length bytes without owning it.
    void Attach(const uint8_t* block, uint32_t length);
    void Release();
    bool IsOwned() const { return m_Owned; }
    const uint8_t* GetBlock() const { return m_Block; }

    // n + 2m + 82 (64-bit: the counts come from outside); 0 without a block.
    uint64_t GetDescriptionSize() const;
    // The fields lie inside the block's known length.
    bool IsComplete() const;

    // Null without a block or when n is 0 (always zero-terminated within n).
    const char* GetAscii() const;
    uint32_t GetUnicodeLanguage() const;
    uint32_t GetUnicodeCount() const;
    std::u16string GetUnicode() const;
    uint16_t GetScriptCodeCode() const;
    uint8_t GetScriptCodeCount() const;
    std::string GetScriptCode() const;

    void SetAscii(const char* text);
    void SetUnicode(uint32_t language, const std::u16string& text);
    // At most 66 characters and the terminating zero; the count includes the zero.
    void SetScriptCode(const char* text, uint16_t code = 0);

private:
    struct Fields {
        std::string ascii;
        bool asciiPresent = false;
        uint32_t language = 0;
        std::u16string unicode;
        uint16_t scriptCode = 0;
        uint8_t scriptCount = 0;
        uint8_t scriptArea[kScriptCodeArea] = {};
    };
    bool Has(uint64_t at, uint64_t n) const { return m_Block && at + n <= m_Length; }
    uint32_t Word(uint64_t at) const { return Has(at, 4) ? QanZEndianBig::GetBE32(m_Block + at) : 0; }
    Fields Unpack() const;
    void Pack(const Fields& f);

    const uint8_t* m_Block = nullptr;
    uint64_t m_Length = 0;
    bool m_Owned = false;
    std::vector<uint8_t> m_Own;
};

// One record of a profileSequenceDescType, attached to the tag's bytes.
class QanZcmsValueProfileDescription {
public:
    // Attaches at record when its fixed fields and both descriptions lie inside
    // length bytes; false (nothing attached) otherwise.
    bool Attach(const uint8_t* record, uint64_t length);

    uint32_t GetManufacturer() const;
    uint32_t GetModel() const;
    void GetAttributes(uint32_t* high, uint32_t* low) const;
    // -1 (all bits set) when the record is incomplete.
    uint32_t GetTechnology() const;
    const QanZcmsValueTextDescription& GetManufacturerDescription() const { return m_Manufacturer; }
    const QanZcmsValueTextDescription& GetModelDescription() const { return m_Model; }
    uint64_t GetSize() const { return m_Size; }

private:
    const uint8_t* m_Record = nullptr;
    uint64_t m_Size = 0;
    QanZcmsValueTextDescription m_Manufacturer;
    QanZcmsValueTextDescription m_Model;
};

// The records of a profileSequenceDescType, parsed from byte 8 of the tag.
class QanZcmsValueProfileSequenceDesc {
public:
    virtual ~QanZcmsValueProfileSequenceDesc() = default;
    void ParseSequence(const uint8_t* body, uint64_t length);
    void ReleaseSequence() { m_Records.clear(); }
    uint32_t GetCount() const { return static_cast<uint32_t>(m_Records.size()); }
    const QanZcmsValueProfileDescription* GetDescription(uint32_t k) const;

private:
    std::vector<std::unique_ptr<QanZcmsValueProfileDescription>> m_Records;
};
