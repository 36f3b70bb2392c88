#pragma once
// The JPEG transcoder: one baseline stream into another without going back to
// pixels. The scan is decoded into DCT coefficients (the decoder core's scan
// loop), the blocks are turned by quarter turns or scrambled under a key in the
// DCT domain, and coded again with Huffman tables optimised for the result.
// The segments around the image are copied or rewritten on the way: JFIF header,
// JFXX thumbnail, Exif (new size, orientation, new thumbnail) and quantisation
// tables (transposed for quarter turns). Run without an output, the same pass
// hands the decoded image to an image writer and can undo a scramble.
//
// The derived classes supply the input bytes (the Read slot), the progress
// answer and the rewind to where the input was attached.
#include <cstdint>

#include "cam3/qanbh/jpeg/QanBHJHuffmanCollector.h"
#include "cam3/qanbh/jpeg/QanBHJHuffmanEncoder.h"
#include "cam3/qanbh/jpeg/QanBHJImageReader.h"
#include "cam3/qanbh/jpeg/QanBHJPEGDecoder.h"
#include "cam3/qanbh/jpeg/QanBHJPEGEncoder.h"
#include "cam3/qanbh/jpeg/QanBHJWriteBuffer.h"
#include "cam3/qanbh/jpeg/QanBHXferTable.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZString.h"

class QanBHJpegXferBase : public QanBHJPEGDecoder, public QanBHJImageReader {
public:
    // Transform types.
    static constexpr int32_t kTypeNone = 0;
    static constexpr int32_t kTypeScramble = 1;
    static constexpr int32_t kTypeRotate90 = 2;
    static constexpr int32_t kTypeRotate180 = 4;
    static constexpr int32_t kTypeRotate270 = 8;
    // The orientation the rewritten Exif gets: the stored one composed with the
    // turn, so that the picture as shown turns with the pixels.
    static constexpr int32_t kOrientationFollowTurn = -1;

    QanBHJpegXferBase();
    ~QanBHJpegXferBase() override;

    // --- Slots of the derived classes --------------------------------------------
    using QanBHJPEGDecoder::Progress;
    using QanBHJPEGDecoder::ReadLine;
    // Seeks the input back to where it was attached; the base does nothing.
    virtual void Rewind() {}
    // Bytes the input holds from where it was attached, -1 when unknown: a frame
    // needs at least two bits of coded data per block.
    virtual int64_t GetInputSize() { return -1; }

    // --- The run --------------------------------------------------------------------
    // writer receives the image when nothing is written (a QanBHJDummyWriter
    // otherwise); keyText is the key of type 1; writeOutput: the derived class has
    // opened m_pOutput on the destination; thumbnail: a whole JPEG stream for the
    // JFXX and Exif thumbnails, or null. True when the image was transcoded (or
    // delivered to the writer); false on failure or a stop asked for.
    bool Transfer(QanBHJImageWriter* writer, const char* keyText, bool writeOutput, int32_t type,
                  const QanZBufferINT8U* thumbnail, bool rebuildThumbnails);
    // The header pre-scan: the input's image information and, when outputInfo is
    // given, the output's for the type. False without SOI or SOF0, for another
    // frame kind when an output record is asked, or on a codec error.
    bool ReadHeaderInfo(QANBHJIMAGEINFO* info, QANBHJIMAGEINFO* outputInfo, int32_t type);

    // The whole-image coefficient buffer of a baseline frame.
    QanBHJCoefWriterBase* CreateCoefWriter(int32_t marker, QanBHJFrameInfo* frame, QanBHJImageWriter* imageWriter,
                                           bool dcOnly) override;

    // --- The reader face ----------------------------------------------------------------
    void ReadBlock(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t*) override {}
    bool GetImageInfo(QanBHJFrameInfo* frame) override;
    int16_t ReadLine(int32_t, uint16_t*) override { return -1; }
    QanBHJImageReader* Clone() override { return nullptr; }

    // --- Segments --------------------------------------------------------------------
    void ReadFrameHeader();
    void ReadQuantTables();
    void ReadJfif(int32_t marker);
    void WriteJfif();
    void WriteJfxx(const QanZBufferINT8U& thumbnail);
    // The Exif APP1 rewritten for the output: new size (when given), the output
    // orientation and, with rebuildThumbnail, the new thumbnail; false, nothing
    // written, when the Exif data cannot be read or written.
    bool RewriteExif(QanBHJSegment& segment, const QanZBufferINT8U* thumbnail, const int32_t* size,
                     bool rebuildThumbnail);
    // FF, marker, length and the payload of a loaded segment, when there is an output.
    void CopySegment(int32_t marker, const QanBHJSegment& segment);
    void WriteSegment(int32_t marker, const uint8_t* payload, int32_t length);

    // --- Output (coefficient transforms and re-encoding) ---------------------------------
    void MakeOutputFrame(QanBHJFrameInfo* out, int32_t type);
    // The blocks of the source MCU of output MCU mcuIndex, the first component's
    // reordered for the turn.
    bool GetTransformedMcuBlocks(const QanBHJMCUGeometry& geometry, int32_t mcuIndex, int16_t** blocks);
    // Transforms every block in place and counts the symbols of the output; the
    // output record gets its Huffman specifications.
    void TransformAndCollect();
    void WriteHuffmanTables(const QanBHJFrameInfo& out, int32_t scanIndex);
    void WriteRestartInterval(const QanBHJFrameInfo& out);
    void WriteFrameHeader(int32_t marker, const QanBHJFrameInfo& out);
    void WriteScanHeader(int32_t scanIndex);
    bool WriteScan();
    void WriteTransposedQuantTables(const QanBHJSegment& segment);

    // The source MCU of output MCU i for the type.
    int32_t SourceMCU(int32_t i) const;
    // Orientation (1..8) composition: the orientation of the output whose pixels
    // are the input's turned clockwise by turnDegrees, shown as turned by
    // shownTurnDegrees from how the input was shown.
    static int32_t ComposeOrientation(int32_t orientation, int32_t turnDegrees, int32_t shownTurnDegrees);

    // --- Members ------------------------------------------------------------------------
    // Output encoder used as the byte sink, owned; null when nothing is written.
    QanBHJPEGEncoder* m_pOutput = nullptr;
    QanBHJWriteBitBuffer* m_pBitWriter = nullptr;
    QanBHJHuffmanEncoder m_Encoders[kJpegMaxComponents];
    // Code tables of the four table pairs.
    QanBHJHuffmanCodeTable* m_pEncodeTables = nullptr;
    QanBHXferTable* m_pXferTable = nullptr;
    QanZString m_KeyText;
    int32_t m_Type = kTypeNone;
    QanBHJFrameInfo m_OutFrame{};
    bool m_bExifRewritten = false;
    // Orientation of the rewritten Exif: kOrientationFollowTurn or 1..8.
    int32_t m_OutputOrientation = kOrientationFollowTurn;
    // The turn of the picture as shown, for kOrientationFollowTurn with a caller
    // that turns the shown picture by another angle than the pixels (degrees).
    int32_t m_ShownTurn = -1;

private:
    bool m_bJfifSeen = false;
    bool m_bFrameSeen = false;
    bool m_bFrameWritten = false;
    bool m_bScanSeen = false;
    // The one sequential scan of the output.
    QanBHJScanInfo m_OutScan{0, 63, 0, 0, 0};
    // The key a run without output delivers the image with.
    const char* m_pDeliveryKey = nullptr;
    // The output's image information found by the pre-scan of a turn.
    QANBHJIMAGEINFO m_PrescanOutput{};

    // The transform of one block for the type.
    void TransformBlock(int16_t* block);
    // Deletes the output; true when it was closed after a complete stream.
    bool CloseOutput(bool complete);
    // The end of the image: the output's tables, frame and scan, or the image to
    // the writer.
    void EndOfImage();
    void Put(const uint8_t* data, int32_t count);
    void Put16(int32_t value);
};
