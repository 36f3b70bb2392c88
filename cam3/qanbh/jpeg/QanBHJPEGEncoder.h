#pragma once
// The JPEG encoder: writes a JFIF, Exif or bare JPEG stream (baseline,
// extended or progressive, with standard or optimised Huffman tables) from an
// image reader. Start settles the layout, the quantisation tables, the scan
// script and the coefficient buffer; WriteStream writes the marker segments,
// every scan with its tables, and EOI through the encoder's output buffer into
// its byte sink (PutBytes), which the write facades supply.
//
// Sequential scans of wide images are coded by worker jobs of the thread
// service, each a horizontal segment of one MCU row into its own bit buffer,
// joined in order. Each segment starts from the DC predictors taken from the
// coefficient buffer, so the joined stream equals the single-thread one.
// Progressive scans carry end-of-band runs across segments and are coded on the
// calling thread.
//
// Codec errors are thrown as QanBHError inside and end in the error field.
#include <atomic>
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZStDeleter.h"
#include "qanbasiclibs/qanz/core/QanZThreadServiceJob.h"
#include "cam3/qanbh/jpeg/QanBHJCoefReadBuffer.h"
#include "cam3/qanbh/jpeg/QanBHJFrameInfo.h"
#include "cam3/qanbh/jpeg/QanBHJHuffmanCollector.h"
#include "cam3/qanbh/jpeg/QanBHJHuffmanEncoder.h"
#include "cam3/qanbh/jpeg/QanBHJImageReader.h"
#include "cam3/qanbh/jpeg/QanBHJWriteBuffer.h"
#include "qanbasiclibs/qanz/metadata/QanZJpegAppContainer.h"

class QanZTiffExif;

// Error field of the encoder (besides a storage's own codes).
inline constexpr int16_t kJpegEncErrStream = -1;        // a codec error while writing the stream
inline constexpr int16_t kJpegEncErrThumbnail = -1000;  // JFXX thumbnail larger than 64000 bytes
inline constexpr int16_t kJpegEncErrQuant = -1001;      // quantisation parameters refused
inline constexpr int16_t kJpegEncErrNoBuffer = -1002;   // no coefficient buffer (memory)
inline constexpr int16_t kJpegEncErrLayout = -1003;     // image layout, subsampling or script refused
inline constexpr int16_t kJpegEncErrCancelled = -1004;  // the progress hook asked to stop

// Quantisation parameters.
struct QanBHJQuantParam {
    static constexpr int32_t kModeQuality = 1;
    static constexpr int32_t kModeTables = 2;

    // Mode 1 scales the frame's base tables by the quality; mode 2 takes the
    // record's tables when the component count and colour type match the frame.
    bool Apply(QanBHJFrameInfo* frame) const;

    int32_t m_Mode = kModeQuality;
    int32_t m_Quality = 75;
    // Natural order.
    int16_t m_Tables[kJpegMaxTables][64] = {};
    int32_t m_TableCount = 0;
    int32_t m_ColourType = 0;
    int32_t m_Precision = 0;
    int32_t m_ComponentCount = 0;
    int32_t m_QuantIndex[kJpegMaxComponents] = {};
};

class QanBHJPEGEncoder : public QanBHJWriteBuffer {
public:
    // Scan modes.
    static constexpr int32_t kScanSequential = 1;
    static constexpr int32_t kScanSpectral = 2;
    static constexpr int32_t kScanSuccessive = 4;
    // Subsampling types; the Exif types write APP1 instead of JFIF, type 8 a bare
    // stream.
    static constexpr int32_t kTypeReader = -1;
    static constexpr int32_t kType420 = 0;
    static constexpr int32_t kType422 = 1;
    static constexpr int32_t kType444 = 2;
    static constexpr int32_t kTypeExif422 = 4;
    static constexpr int32_t kTypeBare = 8;
    static constexpr int32_t kTypeExif420 = 16;
    static constexpr int32_t kTypeExif444 = 32;
    static constexpr int32_t kMaxThumbnail = 64000;

    // One worker: codes a horizontal segment of an MCU row into its own buffer.
    class QanBHJPEGEncoderThreadJob {
    public:
        QanBHJPEGEncoderThreadJob() = default;
        QanBHJPEGEncoderThreadJob(const QanBHJPEGEncoderThreadJob&) = delete;
        QanBHJPEGEncoderThreadJob& operator=(const QanBHJPEGEncoderThreadJob&) = delete;

        // Sets the segment and the components' DC predictors, empties the bit
        // buffer and takes the busy lock.
        void Prepare(int32_t firstMCU, int32_t count, const int16_t* predictors);
        // Codes the segment unless someone else claimed it; frees the busy lock.
        static int16_t Run(QanBHJPEGEncoderThreadJob* job, int32_t param);
        void Code();

        QanBHJWriteBitTempBuffer m_Bits;
        QanBHJHuffmanEncoder m_Encoders[kJpegMaxComponents];
        QanBHJCoefReader* m_pSource = nullptr;
        QanBHJFrameInfo* m_pFrame = nullptr;
        const QanBHJMCUGeometry* m_pGeometry = nullptr;
        const QanBHJScanInfo* m_pScan = nullptr;
        int32_t m_FirstMCU = 0;
        int32_t m_MCUCount = 0;
        QanZObjContainer<QanZThreadServiceJob> m_Holder;
        QanZSemaphoreX m_BusyLock;
        // Set when Run is claimed; whoever sets it codes the segment.
        std::atomic<bool> m_bClaimed{false};
        // A block could not be had or the buffer could not grow.
        bool m_bFailed = false;
    };

    explicit QanBHJPEGEncoder(QanBHJImageReader* reader);
    ~QanBHJPEGEncoder() override;
    QanBHJPEGEncoder(const QanBHJPEGEncoder&) = delete;
    QanBHJPEGEncoder& operator=(const QanBHJPEGEncoder&) = delete;

    // --- Byte sink and facade slots -------------------------------------------------
    void Flush() override {}
    void PutByte(uint8_t byte) override { PutBytes(&byte, 1); }
    // The sink; the facades supply it.
    void PutBytes(const uint8_t* data, int32_t count) override = 0;
    virtual bool Close() { return false; }
    // Whether to go on at this progress value; true here.
    virtual bool Progress(int32_t value);

    // --- Set-up ------------------------------------------------------------------------
    // Settles everything before the first byte and, with encodeNow, writes the
    // stream. thumbnail: a complete JPEG for the JFXX segment. False with the
    // error field set; a stop asked by the progress hook is a failure too
    // (kJpegEncErrCancelled).
    bool Start(const QanBHJQuantParam* quant, int32_t scanMode, bool encodeNow, int32_t restartRows, int32_t type,
               QanZJpegAppContainer* container, const QanZBufferINT8U* thumbnail, bool averageChroma,
               bool standardTables);
    // Start with a container holding the tag set as its Exif segment (none
    // without a tag set).
    bool StartWithTags(QanZTiffExif* tags, const QanBHJQuantParam* quant, int32_t scanMode, bool encodeNow,
                       int32_t restartRows, int32_t type, const QanZBufferINT8U* thumbnail, bool averageChroma,
                       bool standardTables);
    // Adds a segment to APPn of the encoder's container (made when there is none).
    bool AddAppSegment(int32_t n, const uint8_t* bytes, int32_t length, const QanZBufferINT8U* source);
    // Fills the scan count and entries for a scan mode; other modes leave them.
    void SetScanScript(int32_t mode);
    // Table counts, sampling factors, MCU grid and restart interval; false for a
    // layout that cannot be coded.
    bool ComputeLayout(int32_t restartRows);
    // T.81 Tables K.3 to K.6 as specs 0 and 1.
    void UseStandardTables();

    // --- Stream ------------------------------------------------------------------------
    bool WriteStream();
    bool WriteScans();
    bool CollectStatistics(const QanBHJScanInfo& scan, int32_t scanIndex);
    void WriteSOI();
    void WriteEOI();
    void WriteJFIF();
    void WriteJFXX();
    void WriteAppSegments(int32_t first, int32_t last);
    void WriteComment(const char* text);
    void WriteDRI();
    void WriteDQT();
    void WriteFrameHeader();
    void WriteSOF(int32_t marker);
    void WriteDHT(const QanBHJScanInfo& scan, int32_t scanIndex);
    void WriteDHTTable(int32_t tableClass, int32_t index, const QanBHJHuffmanSpec& spec);
    void WriteSOS(const QanBHJScanInfo& scan, bool dcForm);

    // --- Progress ------------------------------------------------------------------------
    // Steps done grow; when the reported value changes, the progress hook decides
    // whether to go on. Returns the continue flag. Safe from several threads.
    bool ProgressStep(int32_t steps);
    // The coefficient buffer's steps join the expected ones.
    void GrowExpectedSteps(int32_t steps);
    bool IsContinuing() const { return m_bContinue.load(std::memory_order_acquire); }

    // The geometry of a scan: the frame's, or a one-component scan's.
    const QanBHJMCUGeometry* ScanGeometry(const QanBHJScanInfo& scan);
    // The number of Huffman tables (largest DC table index + 1).
    int32_t GetHuffmanTableCount() const { return m_Frame.m_DCTableCount; }

    QanBHJFrameInfo m_Frame{};
    QanBHJWriteSimpleBuffer m_Output;
    QanBHJImageReader* m_pReader;
    int32_t m_ExpectedSteps = 0;
    int32_t m_StepsDone = 0;
    int32_t m_ProgressDivisor = 1;
    int32_t m_LastProgress = 0;
    QanBHJCoefReadBuffer* m_pCoefSource = nullptr;
    // The container made by the encoder; a caller's container is only used.
    QanZStDeleter<QanZJpegAppContainer> m_AppContainer;
    QanZJpegAppContainer* m_pAppContainer = nullptr;
    int32_t m_Type = kTypeReader;
    const QanZBufferINT8U* m_pThumbnail = nullptr;
    int32_t m_ThumbnailLength = 0;
    bool m_b16BitQuant = false;
    bool m_bStandardTables = false;
    int16_t m_Error = 0;
    bool m_bExifMode = false;
    std::atomic<bool> m_bContinue{true};
    QanZBuffer<QanBHJPEGEncoderThreadJob> m_Jobs;
    // The last WriteStream wrote every scan and EOI.
    bool m_bStreamComplete = false;

    // Code tables per Huffman table index of the scan being written.
    QanBHJHuffmanCodeTable m_CodeTables[kJpegMaxTables];
    // Geometry of the current one-component scan.
    QanBHJMCUGeometry m_ScanGeometry{};
    // The progressive script forces optimised tables (the standard ones lack the
    // end-of-band run symbols).
    bool m_bProgressive = false;
    // Serialises the progress counters between the encoding thread and workers.
    QanZSemaphoreX m_ProgressLock;

protected:
    // The bare or Exif forms: DHT and frame header before the first scan.
    bool IsCompactForm() const { return m_bExifMode || m_Type == kTypeBare; }

private:
    bool CodeScanHere(const QanBHJScanInfo& scan, const QanBHJMCUGeometry& g);
    bool CodeScanWithJobs(const QanBHJScanInfo& scan, const QanBHJMCUGeometry& g, int32_t jobCount);
    // The statistics of a sequential scan without restarts, counted by column
    // groups on worker jobs and added into the collectors.
    bool CountWithJobs(const QanBHJScanInfo& scan, const QanBHJMCUGeometry& g, int32_t jobCount,
                       QanBHJHuffmanCollector* collectors);
    void Write16(int32_t value)
    {
        m_Output.PutByte(static_cast<uint8_t>(value >> 8));
        m_Output.PutByte(static_cast<uint8_t>(value));
    }
    void WriteMarker(int32_t marker)
    {
        m_Output.PutByte(0xFF);
        m_Output.PutByte(static_cast<uint8_t>(marker));
    }
};
