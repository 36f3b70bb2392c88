#pragma once
// UTF-16 text at the border between the engine's narrow strings and the
// system, and the engine's own 8-bit carrier for any UTF-16 text.
//
// Encoded form (code page 65530), unit by unit up to the terminating zero:
//   0x0001..0x007F  one byte, the unit itself
//   0x0080..0xFFFF  four bytes 0x90|(u>>12), 0xA0|((u>>8)&15), 0xE0|((u>>4)&15), 0xB0|(u&15)
// Surrogate halves are units of their own. A byte of 0x80 or above that does not
// open a group whose high nibbles are 9, A, E, B makes the text invalid. The
// marked form is the byte 0x01 followed by the encoded form: a path that no code
// page can hold travels through every `const char*` interface in it. Stored
// files hold these bytes, so the layout never changes.
#include <cstdint>
#include <string>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZResultCodes.h"

class QanZString;

// The buffer holds the UTF-16 text and its terminator (260 units inline).
class QanZUnicode : public QanZBufferAligned<char16_t, 520> {
public:
    static constexpr char kMarker = 0x01;
    // Text capacities are rounded up to this many units.
    static constexpr int32_t kGrowthStep = 64;

    QanZUnicode();
    ~QanZUnicode();
    QanZUnicode(const QanZUnicode&) = delete;
    QanZUnicode& operator=(const QanZUnicode&) = delete;

    // True when text is not null and starts with the marker byte.
    static bool IsEncodedString(const char* text);

    // Holds text converted from codePage (-1 and 65530: a marked text is
    // decoded, -2: read as ANSI). 0, or -1 with the object unchanged.
    int16_t SetString(const char* text, int32_t codePage);
    // Decodes a marked text; kErrNotMarked (-10001) for a non-empty text without
    // the marker. A null or empty text empties the object.
    int16_t SetEncodedString(const char* text);
    // The UTF-16 text, null while empty.
    const char16_t* GetText() const;
    int32_t GetLength() const { return m_Length; }

    // Units of an encoded body (no marker), -1 when it is not well formed.
    static int32_t CountEncodedChars(const char* body);
    // Replaces the text by the decoded body; -1 for an invalid body, nothing
    // changed. A null body empties the object.
    int16_t DecodeEncodedBody(const char* body);

    // Narrow text in codePage into out (outBytes bytes). *outCount receives the
    // units written: with the terminator for system code pages, without it for
    // 65530. -1 when the conversion fails or does not fit.
    static int16_t MultiByteToWide(const char* text, char16_t* out, int32_t outBytes, int32_t* outCount,
                                   int32_t codePage, int32_t flags);
    // UTF-16 text into narrow text in codePage. strict: a character the code page
    // lacks fails (not checked for UTF-7 and UTF-8). -1 when the conversion fails
    // or does not fit.
    static int16_t WideToMultiByte(const char16_t* text, char* out, int32_t outBytes, bool strict, int32_t codePage,
                                   int32_t flags);
    // out (when not null) becomes the marker followed by the encoded form of
    // text, code page 65530.
    static int16_t MakeEncodedString(QanZString* out, const char16_t* text);

    // Diagnostic table of every single-byte and double-byte character of a code
    // page (lines end with CR LF). special receives the double-byte characters
    // whose trail byte is 0x5C (a backslash inside a character), or for a
    // single-byte code page its characters 0x82..0x9F; hasDoubleByte whether the
    // code page has double-byte characters.
    static int16_t MakeUpCharterCodeTable(QanZString* table, int32_t codePage, QanZString* special,
                                          bool* hasDoubleByte);

private:
    void Clear();
    // units rounded up to the growth step; false when that exceeds a buffer.
    bool RoundUp(size_t units, int32_t* rounded) const;

    QanZBufferAligned<char16_t, 520> m_Work; // decoding scratch
    int32_t m_Length = 0;                    // units of the text, terminator excluded
    int32_t m_GrowthStep = kGrowthStep;
};

// out receives the UTF-16 form of text read in codePage (-1: a marked text is
// decoded, 65530: the encoded form with or without marker); empty on failure.
int16_t QanZStringToCStringW(std::u16string* out, const QanZString& text, int32_t codePage);
