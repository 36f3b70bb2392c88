#pragma once
// Lossless JPEG (T.81 process 14, SOF3) with Huffman tables made for the data.
// Two uses: 16-bit image areas of the TIFF output, one stream per area
// (single-channel data as two components of half width, 16-bit RGB as three),
// read row by row from a sequential TCCB reader; and the retouch (pixel-copy)
// data of the develop parameters, a list of elements coded as predicted
// differences in a four-component 16-bit frame behind an APP0 header that
// begins "QAN PixelCopyElm". Both run a statistics pass over exactly the
// differences that the second pass then codes.
#include <cstdint>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "cam3/qanbh/jpeg/QanBHJpegWriteStorage.h"
#include "qanbasiclibs/qanz/pixelcopy/QanZPixelCopyMgr.h"

class QanBHJHuffmanCollector;

class QanBHJLossLessEncoder : public QanBHJpegWriteStorage {
public:
    // Image modes: three 16-bit components, or two components of half width.
    static constexpr int32_t kModeThree = 0;
    static constexpr int32_t kModeTwo = 1;
    // The APP0 header of a pixel-copy stream.
    static constexpr char kPixelCopyId[] = "QAN PixelCopyElm";
    static constexpr int32_t kPixelCopyIdLength = 16;
    static constexpr int32_t kPixelCopyHeaderBytes = 28;

    explicit QanBHJLossLessEncoder(QanBHJImageReader* reader) : QanBHJpegWriteStorage(reader) {}
    ~QanBHJLossLessEncoder() override = default;

    // The reader's image (rows through ReadLine) into the open output, which is
    // closed afterwards. False when the image cannot be described or read, the
    // output fails or the progress hook stops.
    bool EncodeImage(int32_t mode);
    // The pixel-copy data into the storage (opened here, closed afterwards).
    // False when the data are inconsistent (an element or sub-point beyond its
    // group, counts that do not fit the header's 16-bit fields), the output
    // cannot be opened or fails, or the progress hook stops; what was written
    // stays.
    bool Encode(QanZPixelCopyMgr::QanZPixelCopyFastAccess* data, QanZStorage* storage);

    QanZBufferINT16U m_Lines[2];
    // Element count of each group, in stream order (from the statistics pass).
    std::vector<int32_t> m_GroupCounts;
    int32_t m_Mode = -1;
    int32_t m_CurrentLine = 0;

private:
    // One pass over the image: differences counted (collectors) or coded.
    bool ImagePass(QanBHJHuffmanCollector* collectors, QanBHJHuffmanEncoder* encoders);
    // One pass over the pixel-copy elements, as ImagePass.
    bool ElementPass(const QanZPixelCopyMgr::QanZPixelCopyFastAccess& data, QanBHJHuffmanCollector* collectors,
                     QanBHJHuffmanEncoder* encoders);
    // Frame, tables and scan of a lossless stream with components on DC tables
    // 0.. and sampling 1 x 1.
    void SetUpFrame(int32_t precision, int32_t width, int32_t height, int32_t components);
    // SOF3, one DHT per table, SOS; then the coding pass through pass.
    template <class Pass>
    bool WriteLosslessScan(const QanBHJScanInfo& scan, Pass pass);
};
