#pragma once
// The one error object of the JPEG codec. Every failure inside the codec is
// thrown as a QanBHError copy carrying a kind (error, problem, marker) and a
// code; the public entries of the codec catch it and answer false or a result
// code. The derived classes only choose the kind: handlers always catch the base.
#include <cstdint>

class QanBHError {
public:
    static constexpr int32_t kKindError = 0;
    static constexpr int32_t kKindProblem = 1;
    static constexpr int32_t kKindMarker = 2;

    QanBHError(int32_t code, int32_t kind) : m_Code(code), m_Kind(kind) {}
    QanBHError(const QanBHError&) = default;
    QanBHError& operator=(const QanBHError&) = default;
    virtual ~QanBHError() = default;

    // Throws a plain QanBHError with the same code and kind.
    [[noreturn]] static void Throw(const QanBHError& error);
    // The marker code of a marker error, else -1.
    int32_t GetMarker() const { return m_Kind == kKindMarker ? m_Code : -1; }

    bool IsProblem(int32_t code) const { return m_Kind == kKindProblem && m_Code == code; }
    bool IsError(int32_t code) const { return m_Kind == kKindError && m_Code == code; }
    // Problems that end every decode: the data ran out, no marker was found, or
    // the source failed.
    bool EndsDecode() const;

    // Error code, or the marker code (second byte of FF xx) for the marker kind.
    int32_t m_Code;
    int32_t m_Kind;
};

class QanBHJXERR : public QanBHError {
public:
    explicit QanBHJXERR(int32_t code) : QanBHError(code, kKindError) {}
};

class QanBHJXPROBLEM : public QanBHError {
public:
    explicit QanBHJXPROBLEM(int32_t code) : QanBHError(code, kKindProblem) {}
};

class QanBHJXMARKER : public QanBHError {
public:
    explicit QanBHJXMARKER(int32_t marker) : QanBHError(marker, kKindMarker) {}
};

// Error kind.
inline constexpr int32_t kJpegErrNoSource = 4096;      // image reader without its source
inline constexpr int32_t kJpegErrFrame = 4097;         // frame, marker or layout not supported
inline constexpr int32_t kJpegErrSegmentShort = 4098;  // a segment shorter than what is read from it
inline constexpr int32_t kJpegErrTableNumber = 4099;   // DQT or DHT table number of 4 or more
inline constexpr int32_t kJpegErrTableClass = 4100;    // bad precision or class; writer without target
inline constexpr int32_t kJpegErrNoMemory = 4101;
inline constexpr int32_t kJpegErrStopped = 4102;       // the progress callback asked to stop
inline constexpr int32_t kJpegErrArithmetic = 4103;    // arithmetic-coded frame: not decoded
// Problem kind.
inline constexpr int32_t kJpegProblemAcIndex = 8192;        // AC run past coefficient 63
inline constexpr int32_t kJpegProblemNoFrame = 8193;        // scan before any frame header
inline constexpr int32_t kJpegProblemScanComponents = 8194; // neither all components nor one
inline constexpr int32_t kJpegProblemHuffTable = 8195;      // table number not defined
inline constexpr int32_t kJpegProblemSelector = 8196;       // selector matches no component
inline constexpr int32_t kJpegProblemEndOfData = 8197;
inline constexpr int32_t kJpegProblemWrite = 8198;
inline constexpr int32_t kJpegProblemMarkerSearch = 8199;   // >100 bytes skipped, or no tables
inline constexpr int32_t kJpegProblemSourceStatus1 = 8200;
inline constexpr int32_t kJpegProblemSourceFailed = 8201;
inline constexpr int32_t kJpegProblemBadCode = 8202;       // a code the Huffman table does not hold
