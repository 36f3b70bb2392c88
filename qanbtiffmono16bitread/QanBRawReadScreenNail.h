#pragma once
// The JPEG preview that a file of the maker's own RAW format carries (the image
// of its third IFD), delivered line by line as 8-bit BGRA pixels in place of the
// developed sensor data.
#include <cstdint>
#include <memory>
#include <vector>

#include "cam3/qanbh/jpeg/QanBHJImageWriter.h"
#include "cam3/qanbh/jpeg/QanBHJpegReadStorage.h"

class QanZStorage;

class QanBRawReadScreenNail {
public:
    QanBRawReadScreenNail() = default;
    virtual ~QanBRawReadScreenNail();
    QanBRawReadScreenNail(const QanBRawReadScreenNail&) = delete;
    QanBRawReadScreenNail& operator=(const QanBRawReadScreenNail&) = delete;

    // 0, or -1 (the reader closed) for a file without a baseline preview in its
    // third IFD, and for a reader that is open already.
    virtual int16_t Open(QanZStorage* storage, int32_t* width, int32_t* height);
    // 0 when it was open, -1 otherwise.
    virtual int16_t Close();
    // The next line as width x 4 bytes (B, G, R, 255), or null.
    virtual const uint8_t* ReadLine();

    bool IsOpen() const { return m_bOpen; }

private:
    void Release();

    bool m_bOpen = false;
    std::unique_ptr<QanBHJpegReadStorage> m_pDecoder;
    std::unique_ptr<QANBHJIMAGEINFO> m_pHeader;
    std::unique_ptr<QanBHJDIBWriter> m_pWriter;
    std::vector<uint8_t> m_Line24;
    std::vector<uint8_t> m_Line32;
    int32_t m_Width = 0;
};
