#pragma once
// The JPEG decoder: reads the marker structure of a JPEG stream (T.81 with
// JFIF, Exif and Adobe segments) into a frame record and decodes baseline and
// progressive Huffman-coded images. The decoder is itself a QanBHJReadBuffer:
// its Read slot is where the compressed bytes come from, so the read facades
// derive from it and bind that slot to a storage or a file.
//
// Three ways to use it: ReadHeader alone; ReadHeader, an image writer and
// ReadLine per output line (the general path); Decode with an image writer that
// receives everything. Every call creates a new reader and starts again at SOI.
// Failures inside the codec are thrown as QanBHError and caught here: the
// public operations answer false (or a count) and leave the state.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "cam3/qanbh/jpeg/QanBHJCoefWriter.h"
#include "cam3/qanbh/jpeg/QanBHJFrameInfo.h"
#include "cam3/qanbh/jpeg/QanBHJHuffmanDecoder.h"
#include "cam3/qanbh/jpeg/QanBHJImageWriter.h"
#include "cam3/qanbh/jpeg/QanBHJReadBuffer.h"
#include "cam3/qanbh/jpeg/QanBHJYCbCr422Decoder.h"
#include "qanbasiclibs/qanz/metadata/QanZJpegAppContainer.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"

class QanBHJPEGDecoder : public QanBHJReadBuffer {
public:
    // Decoder states.
    static constexpr int32_t kStateIdle = 0;
    static constexpr int32_t kStateDecoding = 1;
    static constexpr int32_t kStateComplete = 2;
    static constexpr int32_t kStateFailed = 4;
    // A cancel object, the row progress or the progress callback asked to stop.
    static constexpr int32_t kStateCancelled = 8;

    // A whole scan is worth this many progress units (100 percent).
    static constexpr int32_t kScanProgress = 25600;

    // Layout codes of ReadHeader.
    static constexpr int32_t kLayoutH2V1 = 0;
    static constexpr int32_t kLayoutH1V2 = 1;
    static constexpr int32_t kLayoutH2V2 = 2;
    static constexpr int32_t kLayoutH1V1 = 3;
    static constexpr int32_t kLayoutGrey = 10;
    static constexpr int32_t kLayoutRGB = 11;
    static constexpr int32_t kLayoutCMYK = 12;
    static constexpr int32_t kLayoutOther = 13;
    static constexpr int32_t kLayoutYCCK = 14;

    QanBHJPEGDecoder();
    ~QanBHJPEGDecoder() override;

    // --- Virtual operations after those of the read buffer --------------------
    // The header part of the frame (and, withTables, the quantisation tables);
    // true when a frame header was found. layout, jfifFound and exifFound may be null.
    virtual bool ReadHeader(QANBHJIMAGEINFO* header, bool withTables, int32_t* layout = nullptr,
                            bool* jfifFound = nullptr, bool* exifFound = nullptr);
    // With recompute, stores and returns the reader's unread byte count.
    virtual int32_t GetBufferedCount(bool recompute);
    // Whether decoding may go on at this percentage.
    virtual bool Progress(int32_t percent);
    // The coefficient writer for a frame marker (SOF0, SOF2), null for others.
    // Writes the output size into the frame record.
    virtual QanBHJCoefWriterBase* CreateCoefWriter(int32_t marker, QanBHJFrameInfo* frame,
                                                   QanBHJImageWriter* imageWriter, bool dcOnly);

    // --- Decode runs --------------------------------------------------------
    // The fast path for baseline images. With the scale member 1 the whole scan
    // is decoded into the bitmap (4-byte pixels) at 1/scale; with the scale
    // member above 1 reduced line-by-line output is prepared for ReadLine. zone:
    // coefficient zone 8, 6, 4 or 2; force lets three-component frames through
    // whatever their colour type. False on failure or cancellation.
    bool DecodeImage(int32_t zone, QanZTccb* bitmap, int32_t scale, bool force);
    // Decodes the scans into a coefficient writer made for imageWriter. cancel is
    // asked before each marker and each MCU row. lineMode leaves the output of a
    // multi-row image to ReadLine. False on failure or cancellation (state 4 or 8).
    bool Decode(QanBHJImageWriter* imageWriter, bool dcOnly, bool lineMode, QanZProgress* cancel);
    // The next output line into data (skipped for null); false when none can be given.
    bool ReadLine(uint8_t* data);
    // Decodes (the rest of) the current scan; pauses when the image writer holds lines.
    void DecodeScan(bool first, QanZProgress* cancel);
    // Reads on after a scan in line mode until EOI; false on failure.
    bool FinishScan();

    // --- Helpers ------------------------------------------------------------
    // Progress step in 1/256 percent; throws error 4102 when Progress says stop.
    void AddProgress(int32_t units);
    // Bytes up to and including the EOI code: -1 on a read error, -2 after more
    // than limit skipped bytes (limit > 0), -3 for another marker.
    int32_t SkipToEndOfImage(int32_t limit);
    // Copies the payload of the first segment with the marker code whose payload
    // starts with prefix and its terminating zero (any payload without prefix),
    // before the first SOS or EOI.
    bool ExtractSegment(int32_t marker, QanZBufferINT8U& out, const char* prefix);
    void GetMCUGeometry(QanBHJMCUGeometry* out) const { *out = m_Frame.m_Geometry; }
    // The reader's unread byte count, -1 without a reader.
    int32_t GetReaderUnread() const { return m_pReader ? m_pReader->GetUnread() : -1; }
    // The line decoder's written rectangle; all zero without one.
    QanZRect GetWrittenRect() const { return m_LineDecoder.Get() ? m_LineDecoder->m_WrittenRect : QanZRect(); }
    // The line decoder's next line into data (skipped for null).
    bool ReadScaledLine(uint8_t* data);
    int32_t GetState() const { return m_State; }
    // Why the last call refused the stream (kJpegErrArithmetic for an
    // arithmetic-coded frame, ...); 0 when it did not.
    int32_t GetError() const { return m_Error; }
    // The damage the last decode met and decoded around (the problem code, such
    // as kJpegProblemEndOfData for data that end early); 0 for intact data. The
    // image then holds what the data hold, the rest grey.
    int32_t GetWarning() const
    {
        if (m_Warning)
            return m_Warning;
        return m_pReader && m_pReader->m_SkippedBytes > 0 ? kJpegProblemMarkerSearch : 0;
    }

    // --- Members --------------------------------------------------------------
    int32_t m_LastPercent = 0;
    // Progress accumulator in 1/256 percent.
    int32_t m_ProgressUnits = 0;
    bool m_bDCOnly = false;
    QanBHJFrameInfo m_Frame{};
    // Four tables each, created at the first decode call and kept.
    QanBHJHuffDTable* m_pACTables = nullptr;
    QanBHJHuffDTable* m_pDCTables = nullptr;
    QanBHJReadBuffer* m_pReader = nullptr;
    QanBHJCoefWriterBase* m_pCoefWriter = nullptr;
    int32_t m_ResumeRow = 0;
    bool m_bPaused = false;
    QanBHJScanHeader m_Scan{};
    QanBHJHuffmanDecoder m_HuffDecoders[kJpegMaxComponents];
    int32_t m_IntervalProgress = 0;
    // Settings, set by the caller between construction and decoding.
    QanBHJImageWriter* m_pImageWriter = nullptr;
    int32_t m_LinesRead = 0;
    QanBHJReadBitBuffer* m_pBitReader = nullptr;
    int32_t m_TotalMCUs = 0;
    int32_t m_NextRestart = 0;
    int32_t m_RestartCount = 0;
    int32_t m_RestartBase = 0;
    // Asked at each new MCU row: SetTotal(rows), Set(row), then IsCancelled.
    QanZProgress* m_pRowProgress = nullptr;
    bool m_bContinue = true;
    int32_t m_State = kStateIdle;
    int32_t m_FrameMarker = 0xC0;
    // The fast decoder of the last DecodeImage.
    QanZStDeleter<QanBHJYCbCrLineDecoder> m_LineDecoder;
    bool m_bMultiImage = false;
    // Output scale denominator of the fast path: 1, 2, 4 or 8.
    int32_t m_Scale = 1;
    bool m_bSmoothUpsampling = false;
    // Look for SOI within the first 1024 bytes (else the first 2).
    bool m_bSearchSOI = true;
    int32_t m_BufferedCount = 0;
    // Scan selectors count from the first selector of the scan.
    bool m_bRelativeSelectors = false;
    bool m_bAdobeSeen = false;
    uint8_t m_AdobeTransform = 0;
    bool m_bNoSOICheck = false;
    // Keep APPn segments in the APP container.
    bool m_bCollectAPP = false;
    // Created at the first segment kept by a marker pass; every pass that keeps
    // segments starts it afresh, so that a second pass adds no copies.
    QanZObjContainer<QanZJpegAppContainer> m_AppContainer;
    // One zero padding at the end of data is allowed (copied to the reader at
    // each scan start).
    bool m_bAllowPadding = false;
    // Scans decoded by the running Decode.
    int32_t m_ScansDecoded = 0;
    int32_t m_Error = 0;
    int32_t m_Warning = 0;
    // Quantisation tables a DQT segment defined (bit n: table n); kept like the
    // tables themselves, so that an image may use those of an earlier stream.
    int32_t m_QuantDefined = 0;
    // The general path met the end of the data inside a scan: the MCUs left
    // stay empty (grey, or what earlier scans gave them).
    bool m_bDataEnded = false;
    // DC-only decoding: components whose first DC scan was read, and the point
    // transform of the last DC scan read for each (0: every bit is in).
    int32_t m_DCScanned = 0;
    int32_t m_DCPointTransform[kJpegMaxComponents] = {};

protected:
    // A new reader over this object; sharing its window when asked and possible.
    void NewReader(bool share);
    void CreateTables();
    bool FindStartOfImage();
    // Resets the fields of the frame record a decode call starts from.
    void ResetFrame(int32_t density);

    // Segment parsers.
    void ParseFrameHeader();
    void ParseScanHeader();
    void ParseDQT();
    // The tables of a loaded DQT segment.
    void ParseDQTSegment(QanBHJSegment& segment);
    void ParseDHT();
    void ParseDRI();
    // A DNL segment after a scan: its line count is read and checked against
    // the frame; a frame that declared no height is not decoded (its writers
    // are sized at the frame header), as with libjpeg.
    void ParseDNL();
    // Frame headers of the DCT frames decoded here: SOF0, SOF1 (8-bit) and SOF2.
    static bool IsDCTFrame(int32_t code) { return code >= 0xC0 && code <= 0xC2; }
    // True when the segment was a JFIF or Exif segment that was read. With keep
    // the segment also goes into the APP container (when collecting).
    bool ParseJFIF(bool keep = false);
    // The densities of a loaded APP0 segment when it is a JFIF header (version 1),
    // in dots per inch; false, nothing changed, otherwise.
    bool ParseJFIFSegment(QanBHJSegment& segment);
    bool ParseExif();
    // Adobe segments are always kept.
    void ParseAdobe();
    // Loads a segment and keeps it as APPn when keep (and collecting), else drops it.
    void LoadSegment(int32_t n, bool keep);
    // The payload of a loaded segment into list n of the APP container.
    void KeepSegment(int32_t n, const QanBHJSegment& segment);
    // Empties the APP container at the start of a marker pass.
    void StartKeeping();

    // Deals with an error met by a decode run: true when the run goes on with
    // the next marker, false when it ends (state 4 or 8).
    bool ContinueAfter(const QanBHError& error);
    // The geometry of the current scan.
    void ScanGeometry(QanBHJMCUGeometry* out) const;
    void DeleteRun();
    // The end of a decode whose data were damaged or cut after a scan began:
    // the image holds what they gave. True when the run ends so (complete,
    // warning set); false when the error ends it as a failure.
    bool EndDamaged(const QanBHError& error, bool lineMode);
    // DC-only decoding: every component's DC values are complete.
    bool IsDCComplete() const;
};
