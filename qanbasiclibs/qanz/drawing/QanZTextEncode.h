#pragma once
// Text encoding descriptors: which bytes of a narrow text begin a two-byte
// character and which may follow one, so that text drawing can count and cut
// characters without splitting one. The single-byte base treats every byte as a
// character; QanZTextEncode_SJIS knows Shift-JIS.
#include <cstdint>

class QanZTextEncode {
public:
    // Byte classes: kLead begins a two-byte character, kTrail may be its second byte.
    static constexpr uint8_t kLead = 1;
    static constexpr uint8_t kTrail = 2;

    QanZTextEncode() = default;
    virtual ~QanZTextEncode() = default;
    QanZTextEncode(const QanZTextEncode&) = delete;
    QanZTextEncode& operator=(const QanZTextEncode&) = delete;

    // 256 class bytes indexed by byte value.
    virtual const uint8_t* GetByteClassTable() const;
    // The longest character in bytes.
    virtual int32_t GetMaxCharBytes() const { return 1; }

    // The process-wide descriptor of an encoding type: 0 and 2 Shift-JIS, 1 the
    // single-byte one, null for others. Never deleted by users.
    static QanZTextEncode* GetTextEncode(int32_t type);

    // Characters that lie whole within the first n bytes of text. A two-byte
    // character cut by the limit is not counted. The walk ends at the terminator.
    int32_t GetCharCount(const char* text, int32_t n) const;
    // Bytes taken by the first k characters of text, at most up to the terminator.
    int32_t GetByteCount(const char* text, int32_t k) const;
};

class QanZTextEncode_SJIS : public QanZTextEncode {
public:
    const uint8_t* GetByteClassTable() const override;
    int32_t GetMaxCharBytes() const override { return 2; }
};
