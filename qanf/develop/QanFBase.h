#pragma once
// The image functions: line processors that a host describes an image to, opens
// with a line source and then pulls one output line after the other. Every
// function derives from QanFBase.
#include <cstdint>

// Description of a source or output image of a function; copied whole.
struct _QanFImageInfo {
    int32_t x = 0;
    int32_t y = 0;
    // Pixels per line and lines of the processed area.
    int32_t width = 0;
    int32_t height = 0;
    int32_t reserved0 = 0;
    int32_t reserved1 = 0;
    // 24, 32, 48, 64, or a working format of the line developer (80, 112).
    int32_t bitsPerPixel = 24;
    int32_t fullWidth = 0;
    int32_t fullHeight = 0;
    // 5: luminance and chrominance lines; 0 otherwise.
    uint8_t accessKind = 0;
    // Set: functions that open camera data refuse the record (-30006).
    uint8_t refuse = 0;
    uint8_t reserved[262] = {};
};

// Every byte 0, then bitsPerPixel 24.
void QanFInitImageInfo(_QanFImageInfo* info);

// Fills buffer with the next source line; 0 or an error code.
using QanFLineSource = int16_t (*)(void* context, void* buffer);

// Result codes of the image functions.
constexpr int16_t kQanFErrNoMemory = -10003;
constexpr int16_t kQanFErrBitsPerPixel = -30001;
constexpr int16_t kQanFErrNotSupported = -30002;
constexpr int16_t kQanFErrRefused = -30006;

class QanFBase {
public:
    virtual ~QanFBase() = default;
    // info (may be null) receives a per-function flag and the parameter size.
    virtual int16_t Initialize(int32_t* info) = 0;
    virtual int16_t Scan(const _QanFImageInfo* source, QanFLineSource input, void* user, void* param,
                         int32_t option) = 0;
    virtual int16_t GetDefaultParam(void* param) = 0;
    virtual int16_t Open(const _QanFImageInfo* source, _QanFImageInfo* output, QanFLineSource input,
                         const void* param) = 0;
    virtual int16_t GetLine(void* context, void* line) = 0;
    virtual int16_t Close() = 0;
    virtual int16_t End() = 0;
    virtual int16_t CheckBitsPerPixel(int32_t bitsPerPixel) = 0;
    virtual bool IsPixelFunction() { return false; }
    virtual int16_t ProcessPixels(void*, int32_t) { return kQanFErrNotSupported; }
};
