#pragma once
// The lossless decoder of RAW payloads: lossless JPEG (T.81 process 14, SOF3)
// and the headerless entropy-coded payloads of some camera formats, whose
// tables come from the file's metadata. The decoder is opened in a numbered
// mode, which fixes the component count the stream must have, how a decoded
// row becomes output lines and which predictor and entropy scheme apply; then
// the caller pulls one output line per DecodeLine call from the top, or
// decodes the whole image into a TCCB with DecodeImage.
//
// Modes: 0 (two output lines per JPEG row), 1 and 6 (components interleaved in
// one line), 3 (grey, grey pairs or colour) by lines; 2, 4, 9 (Bayer slices)
// and 7, 11, 12, 13, 15 (YCbCr slices) as a whole image; headerless 5 and 14
// (adaptive prefix code), 8 (Huffman of the maker's own format), 10 and 17
// (12- and 14-bit Huffman of X3F layers) and 16 (3FR) by lines.
//
// Failures inside are thrown as QanBHError and caught at every public entry,
// which answers false; GetError then tells why.
#include <cstdint>

#include "cam3/qanbh/lossless/QanBHJLosslessHaffmanDecoder.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "qanbasiclibs/qanz/core/QanZThreadServiceJob.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/core/QanZStDeleter.h"
#include "cam3/qanbh/jpeg/QanBHJpegReadStorage.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"

// Code table of mode 8, filled by the input from the file's metadata.
struct QanBHJLossLessRawTable8 {
    // 1: 13 symbols; any other kind: 15.
    uint16_t m_Kind;
    int16_t m_InitialPrediction;
    // Code word and length of symbol k; the code words only order symbols of
    // equal length, the table itself is canonical.
    int16_t m_Codes[15];
    uint8_t m_Lengths[15];
};

// Code table of mode 16: the DHT form.
struct QanBHJLossLessRawTable16 {
    // Codes of lengths 1..16.
    uint8_t m_Counts[16];
    // The symbols in code order; its valid count bounds how many are there.
    QanZBufferINT8U m_Symbols;
};

class QanBHJLossLessDecoder : public QanBHJpegReadStorage {
public:
    static constexpr int32_t kModeNone = -1;
    static constexpr int32_t kModePixelCopy = 1000;

    // The whole-image decode run on a service thread. The input that starts it
    // reads finished slices while later ones are decoded: it waits for a number
    // of columns (woken as soon as more are decoded, or at the end) or for the
    // whole job (the run lock, held from the start until the job completes).
    class QanBHJLossLessDecoderThreadJob : public QanZProgress, public QanZThreadServiceJob {
    public:
        // Done codes.
        static constexpr uint16_t kDoneOk = 0;
        static constexpr uint16_t kDoneCancelled = 1;
        static constexpr uint16_t kDoneFailed = 0xFFFF;

        // target: the TCCB to decode into (a share is taken); parent: a progress
        // whose cancel the job passes on, or null.
        QanBHJLossLessDecoderThreadJob(QanZTccb* target, QanZProgress* parent);
        ~QanBHJLossLessDecoderThreadJob() override;

        // True when the parent or the job's own flag asks for a cancel (the done
        // code then becomes 1).
        bool IsCancelled() override;
        void SetCancel(bool cancel);
        // Clears the cancel flag and takes the run lock for the calling thread.
        void LockForRun();
        // A finished area of the target: the decoded area becomes the bounding box
        // of both; a waiter for fewer columns than the area's width is woken.
        void AddDecodedArea(QanZTccb* tccb, const QanZRect& rect);
        // Stores the done code and wakes a waiter.
        void SetFinished(uint16_t code);
        // At the end of the body: the cancel check, a waiter woken, the run lock
        // released.
        void Complete();

        // Blocks until more than columns columns are decoded or the job has ended;
        // the decoded area then. One waiter at a time.
        QanZRect WaitForColumns(int32_t columns);
        // Blocks until the job has completed.
        void WaitForEnd();
        QanZRect GetDecodedArea();
        uint16_t GetDoneCode();
        QanZTccb* GetTarget() { return m_Target.Get(); }

        QanZObjContainer<QanZTccb> m_Target;
        QanZObjContainer<QanZTccb> m_DecodedImage;
        QanZRect m_DecodedArea;
        // The whole image the decode will give; set when the decode starts.
        QanZRect m_ImageRect;
        int32_t m_WaiterColumns = -1;
        QanZSemaphoreX m_WaiterLock;
        QanZProgress* m_pParent = nullptr;
        // Held while the job runs, from the start on the starting thread.
        QanZSemaphoreX m_JobRunLock;
        bool m_bCancel = false;
        uint16_t m_DoneCode = 0;
        bool m_bEnded = false;

    private:
        // Under the job lock: unregisters and wakes the waiter.
        void WakeWaiter();
    };

    QanBHJLossLessDecoder() = default;
    ~QanBHJLossLessDecoder() override;
    QanBHJLossLessDecoder(const QanBHJLossLessDecoder&) = delete;
    QanBHJLossLessDecoder& operator=(const QanBHJLossLessDecoder&) = delete;

    using QanBHJpegReadStorage::ReadHeader;

    // Bytes read from the storage and not consumed yet (the flag is ignored);
    // -1 without an entropy stream.
    int32_t GetBufferedCount(bool recompute) override;

    // --- Opens, in slot order -------------------------------------------------------
    // Attaches the storage (length 1 attaches without reading) and reads the
    // markers up to the scan; in a mode, the component count must fit it.
    bool Open(QanZStorage* storage, int32_t length) override;
    // Closes the storage part and drops the entropy stream; the base's result.
    bool Close() override;
    // Stores the mode and the hint (-1 becomes 1; the YCbCr variant of the
    // YCbCr modes), then Open.
    virtual bool OpenMode(QanZStorage* storage, int32_t mode, int32_t length, int32_t componentHint);
    // Headerless opens. The packed size holds the width in its low 32 bits and
    // the height in its high 32 bits. Modes 5, 8, 14 and 16 decode row pairs
    // and refuse an odd height.
    virtual bool OpenRawMode5(QanZStorage* storage, uint64_t packedSize);
    // Code words: entry j describes symbol j (low four bits the length, bits
    // 15 down the code); the initial prediction starts rows 0 and 1.
    virtual bool OpenRawMode10(QanZStorage* storage, uint64_t packedSize, const QanZBufferINT16U* codeTable,
                               uint16_t initialPrediction);
    virtual bool OpenRawMode17(QanZStorage* storage, uint64_t packedSize, const QanZBufferINT16U* codeTable,
                               uint16_t initialPrediction);
    virtual bool OpenRawMode8(QanZStorage* storage, uint64_t packedSize, const QanBHJLossLessRawTable8* table);
    virtual bool OpenRawMode14(QanZStorage* storage, uint64_t packedSize);
    virtual bool OpenRawMode16(QanZStorage* storage, uint64_t packedSize, const QanBHJLossLessRawTable16* table);

    // --- Decoding -------------------------------------------------------------------
    // The next output line into destination (null: decoded and dropped), output
    // samples start .. start + count - 1 of the line; a negative count means the
    // rest of the line in modes 0 and 3 and writes nothing in the others.
    bool DecodeLine(uint16_t* destination, int32_t start, int32_t count);
    // The whole scan into the target: modes 2, 4 and 9 into a TCCB of one 16-bit
    // sample per pixel, modes 7, 11, 12, 13 and 15 into one of three signed
    // 16-bit values (blue, green, red). cancel is asked before every row.
    // With a job, finished slices are announced to it and its done code set.
    bool DecodeImage(QanZTccb* target, QanZProgress* cancel, QanBHJLossLessDecoderThreadJob* job = nullptr);
    // Starts the whole-image decode of the job on a service thread: the decoder
    // shares the job, its run lock is taken for the calling thread. The
    // service's result; -1 without a job or a thread service (the job is then
    // completed as failed, so nobody waits on it). The decoder must not be used
    // until the job has completed.
    int16_t DecodeAsync(QanZObjContainer<QanBHJLossLessDecoderThreadJob>& job);
    // The body of the job: DecodeImage into its target; 0, or the stream's
    // error code, the read cache's status or -2. The job is completed and let go.
    int16_t RunDecodeJob();

    // --- Header, mode and state -----------------------------------------------------
    // The marker loop restricted to lossless JPEG; true at the scan (when the
    // entropy stream could be bound) or at EOI.
    bool ReadHeader();
    // Whether the frame's component count fits the mode.
    bool CheckMode();
    // Output line width in samples and output lines of the mode (-1 where the
    // mode does not say); precision and component count when asked. False when
    // the decoder is not open.
    bool GetOutputSize(int32_t* width, int32_t* height, int32_t* precision = nullptr,
                       int32_t* componentCount = nullptr);
    void SetSixteenBitDiff(bool on);
    // The stream's error code, else the storage result of its reads; 0 without
    // a stream.
    int16_t GetError();
    // Reads a pixel-copy element stream (an APP0 header "QAN PixelCopyElm" and a
    // four-component 16-bit frame) into the accessor; its patch flag is set from
    // the header. The decoder must be new; the caller closes it. False when the
    // stream is no such stream or its data do not fit what the header says.
    bool ReadPixelCopyElements(QanZStorage* storage, QanZPixelCopyMgr::QanZPixelCopyFastAccess* access);
    int32_t GetMode() const { return m_Mode; }
    bool IsOpen() const { return m_bLosslessOpen; }

    // --- Members ----------------------------------------------------------------------
    // Decoded lines of components 0..3 after the last decoded row; they point
    // into the stream's line buffers.
    int32_t* m_pLines[kJpegMaxComponents] = {};
    // True: the next DecodeLine decodes a new row; false: it serves the second
    // line of the row already decoded.
    bool m_bDecodeNext = true;
    QanZStDeleter<QanBHJLosslessHaffmanDecoder> m_Stream;
    int32_t m_Mode = kModeNone;
    bool m_bLosslessOpen = false;
    bool m_bSixteenBitDiff = false;
    // Slice layout of a CR2 image, set by its input before DecodeImage.
    int32_t m_SliceCount = 1;
    int32_t m_SliceWidth = 0;
    int32_t m_LastSliceWidth = -1;
    // Area limit of the YCbCr layouts.
    QanZRect m_DecodeRect;
    int32_t m_ComponentHint = -1;
    // Mode 3 with two components: each sample is written three times.
    bool m_bGreyToRGB = false;
    // The job of a running asynchronous decode.
    QanZObjContainer<QanBHJLossLessDecoderThreadJob> m_Job;

private:
    // Common part of the headerless opens: checks, attach, frame and a new
    // stream and reader. rowPairs halves the height into MCU rows.
    bool BeginRawOpen(QanZStorage* storage, uint64_t packedSize, bool rowPairs);
    bool FinishRawOpen(int32_t mode, QanBHJScanHeader* scan, bool withTables, const int32_t* initialPrediction);
    void ReplaceStream(QanBHJLosslessHaffmanDecoder* stream);
    bool OpenRawCodes(QanZStorage* storage, uint64_t packedSize, const QanZBufferINT16U* codeTable,
                      uint16_t initialPrediction, int32_t mode);
    // Records a codec error in the stream and traces it; false.
    bool Fail(const QanBHError& error, const char* where);

    // Refuses output samples start .. start + count - 1 outside a line of width
    // samples (the codec's layout error).
    static void CheckLineRange(int64_t start, int64_t count, int64_t width);
    // Line decoding (the entry checks are done by DecodeLine).
    bool DecodeLineLossless(uint16_t* destination, int32_t start, int32_t count);
    bool DecodeLineRaw(uint16_t* destination, int32_t start, int32_t count);
    // One JPEG row with all predictors and the point transform (modes 0 and 3).
    bool DecodeRowCore();
    // One JPEG row of Nf interleaved components predicted from the left (modes
    // 1 and 6, and the whole-image layouts). tolerateEnd: four-component frames
    // pass over the end of the data (the previous line stays).
    bool DecodeInterleavedRow(bool tolerateEnd);
    bool DecodeRowsMode5(bool storageCheck);
    bool DecodeRowsMode8();
    bool DecodeRowsMode10();
    bool DecodeRowsMode16();
    bool DecodeLineMode17(uint16_t* destination, int32_t start, int32_t count);

    // Whole image.
    bool DecodeSlices(QanZTccb* target, QanZProgress* cancel, int32_t lineLength, int32_t sliceCount,
                      int32_t sliceWidth, int32_t lastWidth, QanBHJLossLessDecoderThreadJob* job);
    bool DecodeTwoRowLines(QanZTccb* target, QanZProgress* cancel);
    bool DecodeYCbCrImage(QanZTccb* target, QanZProgress* cancel, QanBHJLossLessDecoderThreadJob* job);
    // One MCU row of the YCbCr layouts into the line buffers.
    bool DecodeYCbCrRow();
};
