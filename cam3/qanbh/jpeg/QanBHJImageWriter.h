#pragma once
// Pixel sinks of the JPEG decoder. A coefficient writer hands an image writer
// the decoded sample planes of one MCU (or of a larger area); the writer turns
// them into the caller's pixels. Planes hold 32-bit samples equal to
// 4 x (pixel - 128), three pointers in component order, all with the row stride
// given as the width of the call.
//
// A writer may carry the key text of a scrambled image: the coefficient writers
// then turn each block back, and the image-container writer puts each MCU where
// the key's permutation says.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/core/QanZStDeleter.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "cam3/qanbh/jpeg/QanBHJCompToRGB.h"
#include "cam3/qanbh/jpeg/QanBHJFrameInfo.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"

class QanBHJImageWriter {
public:
    // keyText: the key of a scrambled image, or null.
    explicit QanBHJImageWriter(const char* keyText = nullptr);
    virtual ~QanBHJImageWriter();
    QanBHJImageWriter(const QanBHJImageWriter&) = delete;
    QanBHJImageWriter& operator=(const QanBHJImageWriter&) = delete;

    virtual void WriteArea(int32_t x, int32_t y, int32_t width, int32_t height, const int32_t* const* planes) = 0;
    virtual void WriteRows(int32_t x, int32_t y, int32_t width, int32_t height, const int32_t* const* planes)
    {
        WriteArea(x, y, width, height, planes);
    }
    // Lines wait to be taken (the decoder pauses its scan for them).
    virtual bool HasPendingLines() { return false; }
    // Copies the next line to destination (skips it for null); false without one.
    virtual bool GetLine(uint8_t* /*destination*/) { return false; }
    virtual bool HasLine() { return false; }
    virtual void SetMCUGrid(int32_t mcusAcross, int32_t mcuRows, int32_t hMax, int32_t vMax);
    // The key text, or null without one.
    const char* GetKeyText() { return m_bHasKey ? m_KeyText.GetText() : nullptr; }

    // MCU grid: -1 until SetMCUGrid; MCU width and height in pixels.
    int32_t m_MCUsAcross = -1;
    int32_t m_MCURows = -1;
    int32_t m_MCUWidth = -1;
    int32_t m_MCUHeight = -1;
    // The keyed MCU permutation (image-container writer with a key), owned.
    int32_t* m_pPermutation = nullptr;
    bool m_bHasKey = false;
    QanZString m_KeyText;
};

// Rows of 24-bit B, G, R pixels, one MCU row at a time, handed out line by line.
class QanBHJDIBWriter : public QanBHJImageWriter {
public:
    // Rows kept: the tallest MCU (vertical sampling 4).
    static constexpr int32_t kBufferRows = 32;

    // Sets the colour converter up from the frame record (which settles an
    // unknown colour type there). Throws error 4101 when the row buffer cannot
    // be had.
    explicit QanBHJDIBWriter(QANBHJIMAGEINFO* frame);
    ~QanBHJDIBWriter() override = default;

    void WriteArea(int32_t x, int32_t y, int32_t width, int32_t height, const int32_t* const* planes) override;
    void WriteRows(int32_t x, int32_t y, int32_t width, int32_t height, const int32_t* const* planes) override;
    bool HasPendingLines() override { return true; }
    bool GetLine(uint8_t* destination) override;
    bool HasLine() override { return m_PendingLines > 0; }

    QanZBufferINT8U m_RowBuffer;
    QANBHJIMAGEINFO* m_pFrame;
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_RowStride;
    QanBHJCompToRGB m_Converter;
    int32_t m_PendingLines = 0;
    uint8_t* m_pNextLine = nullptr;
    int32_t m_LineSize;
};

// Rows of three 16-bit values per pixel: Y + 512, Cb, Cr (YCbCr frames).
class QanBHJYCbCr16Writer : public QanBHJImageWriter {
public:
    static constexpr int32_t kBufferRows = 32;

    // Throws error 4101 when the row buffer cannot be had.
    explicit QanBHJYCbCr16Writer(QANBHJIMAGEINFO* frame);
    ~QanBHJYCbCr16Writer() override = default;

    void WriteArea(int32_t x, int32_t y, int32_t width, int32_t height, const int32_t* const* planes) override
    {
        WriteRows(x, y, width, height, planes);
    }
    void WriteRows(int32_t x, int32_t y, int32_t width, int32_t height, const int32_t* const* planes) override;
    bool HasPendingLines() override { return true; }
    bool GetLine(uint8_t* destination) override;
    bool HasLine() override { return m_PendingLines > 0; }

    QanZBufferINT8U m_RowBuffer;
    QANBHJIMAGEINFO* m_pFrame;
    int32_t m_Width;
    int32_t m_Height;
    // 6 x width for YCbCr frames, else 0.
    int32_t m_LineSize;
    int32_t m_PendingLines = 0;
    uint8_t* m_pNextLine = nullptr;
};

// 4-byte B, G, R, 255 pixels into the blocks of a TCCB.
class QanBHJTccbWriter : public QanBHJImageWriter {
public:
    // keyText: the key of a scrambled image, whose MCUs are put back in place;
    // origin: a pair (x, y) added to the areas of WriteArea, or null. Throws
    // error 4100 without frame record or bitmap, or for a bitmap whose pixels are
    // not 4 bytes; error 4101 when the block accessor cannot be had.
    QanBHJTccbWriter(QANBHJIMAGEINFO* frame, QanZTccb* bitmap, const char* keyText = nullptr,
                     const int32_t* origin = nullptr);
    // Unlocks the block held and widens the bitmap's image rectangle.
    ~QanBHJTccbWriter() override;

    // Through a row writer of the bitmap over the area moved by the origin.
    void WriteArea(int32_t x, int32_t y, int32_t width, int32_t height, const int32_t* const* planes) override;
    // Straight into the locked block (one MCU at a time; the origin is not applied).
    void WriteRows(int32_t x, int32_t y, int32_t width, int32_t height, const int32_t* const* planes) override;
    // With a key, also makes the keyed permutation of the grid's MCUs.
    void SetMCUGrid(int32_t mcusAcross, int32_t mcuRows, int32_t hMax, int32_t vMax) override;
    // Unlocks the block held, widens the bitmap's image rectangle by the written
    // rectangle and returns it.
    QanZRect Finish();

    QANBHJIMAGEINFO* m_pFrame;
    QanZTccb* m_pBitmap;
    int32_t m_BlockWidth;
    int32_t m_BlockHeight;
    int32_t m_BlockRowSize;
    QanBHJCompToRGB m_Converter;
    QanZStDeleter<QanZTccbPixelBlock> m_BlockAccess;
    int32_t m_LockedX = -1;
    int32_t m_LockedY = -1;
    QanZRect m_WrittenRect;
    int32_t m_OriginX = 0;
    int32_t m_OriginY = 0;

private:
    void ReleaseBlock();
    // Moves an area at MCU i of the grid to MCU entry[i] of the permutation.
    void PlaceMCU(int32_t& x, int32_t& y) const;
};

// Discards everything (transcoding runs that only need the output file).
class QanBHJDummyWriter : public QanBHJImageWriter {
public:
    void WriteArea(int32_t, int32_t, int32_t, int32_t, const int32_t* const*) override {}
};
