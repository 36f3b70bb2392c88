#include "cam3/qanbh/jpeg/QanBHJPEGEncoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "qanbasiclibs/qanz/core/QanZThreadService.h"
#include "cam3/qanbh/jpeg/QanBHError.h"
#include "cam3/qanbh/jpeg/QanBHJHuffmanCollector.h"
#include "cam3/qanbh/jpeg/QanBHJHuffmanDecoder.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/thread/QanYThreadBase.h"

namespace {

// T.81 Annex K: K.3 DC luminance, K.4 DC chrominance, K.5 AC luminance, K.6 AC
// chrominance.
const int32_t kDCLumCounts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const int32_t kDCChromCounts[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const uint8_t kDCSymbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const int32_t kACLumCounts[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D};
const uint8_t kACLumSymbols[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
const int32_t kACChromCounts[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
const uint8_t kACChromSymbols[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
    0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

const char kComment[] = "QAN JpegLibrary";
// Bytes one block can take in a worker's buffer: 64 codes of at most 16 bits
// with at most 16 appended bits each, plus an end-of-band code.
constexpr int64_t kMaxBlockBytes = 260;
// Largest blocks per MCU of a frame (T.81).
constexpr int32_t kMaxBlocksPerMCU = 10;

int32_t SymbolCount(const QanBHJHuffmanSpec& spec)
{
    int32_t n = 0;
    for (int32_t c : spec.m_Counts)
        n += c;
    return n;
}

// The scan's components as frame indices.
int32_t ScanComponents(const QanBHJScanInfo& scan, const QanBHJFrameInfo& frame, int32_t* out)
{
    if (scan.m_Component < 0) {
        for (int32_t c = 0; c < frame.m_ComponentCount; ++c)
            out[c] = c;
        return frame.m_ComponentCount;
    }
    out[0] = scan.m_Component;
    return 1;
}

int32_t ProcessorCount()
{
    const int32_t n = QanYGetProcessorCount();
    return n < 1 ? 1 : n;
}

// A block the coefficient source could not deliver ends the stream.
[[noreturn]] void MissingBlock()
{
    QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
}

// Ends a batch of queued jobs: runs here every job no pool thread has claimed,
// the last queued first (the earlier ones are the likeliest to have a worker by
// now), then waits until each has done its work. False when one of them failed.
template <class Job>
bool FinishJobs(Job* jobs, int32_t count)
{
    for (int32_t j = count - 1; j >= 0; --j) {
        Job& job = jobs[j];
        if (!job.m_bClaimed.load(std::memory_order_acquire)) {
            QanZThreadService::DelJobObj(job.m_Holder);
            Job::Run(&job, j);
        }
    }
    bool failed = false;
    for (int32_t j = 0; j < count; ++j) {
        Job& job = jobs[j];
        job.m_BusyLock.Lock(QANZ_HERE);
        job.m_BusyLock.Release();
        // A pool thread may have taken the job out of the queue just before it
        // was taken back and run here; its call still reads the claim flag, so
        // the batch's memory stays until that call has returned.
        if (QanZThreadServiceJob* serviceJob = job.m_Holder.Get())
            serviceJob->Wait(-1);
        failed = failed || job.m_bFailed;
    }
    return !failed;
}

// Symbol counts of one column group of a sequential scan over every MCU row.
// Counts add up, and each row segment starts from the DC value of the block
// before it, so the groups' sums equal one pass over the whole scan.
struct CountJob {
    CountJob() = default;
    CountJob(const CountJob&) = delete;
    CountJob& operator=(const CountJob&) = delete;

    static int16_t Run(CountJob* job, int32_t)
    {
        if (job->m_bClaimed.exchange(true, std::memory_order_acq_rel))
            return 0;
        job->Count();
        job->m_BusyLock.Release();
        return 0;
    }

    void Count()
    {
        const QanBHJMCUGeometry& g = *m_pGeometry;
        int32_t components[kJpegMaxComponents];
        const int32_t n = ScanComponents(*m_pScan, *m_pFrame, components);
        QANBHJCOEFBLOCK scratch;
        for (int32_t row = 0; row < g.m_MCURows && m_pEncoder->IsContinuing(); ++row) {
            const int32_t first = row * g.m_MCUsAcross + m_FirstColumn;
            for (int32_t i = 0; i < n; ++i) {
                const int32_t c = components[i];
                m_States[c].m_LastDC = 0;
                if (first > 0) {
                    const QANBHJCOEFBLOCK* last = m_pSource->GetMCUBlock(&scratch, c, first - 1, g.m_Blocks[c] - 1);
                    if (!last) {
                        m_bFailed = true;
                        return;
                    }
                    m_States[c].m_LastDC = last->m_Coef[0];
                }
            }
            for (int32_t mcu = first; mcu < first + m_Columns; ++mcu) {
                for (int32_t i = 0; i < n; ++i) {
                    const int32_t c = components[i];
                    QanBHJHuffmanCollector& collector = m_Collectors[m_pFrame->m_Components[c].m_DCTable];
                    for (int32_t k = 0; k < g.m_Blocks[c]; ++k) {
                        const QANBHJCOEFBLOCK* block = m_pSource->GetMCUBlock(&scratch, c, mcu, k);
                        if (!block) {
                            m_bFailed = true;
                            return;
                        }
                        collector.Count(block->m_Coef, &m_States[c]);
                    }
                }
            }
            if (!m_pEncoder->ProgressStep(m_Columns))
                return;
        }
    }

    QanBHJHuffmanCollector m_Collectors[kJpegMaxTables];
    QanBHJHuffmanCollector::ComponentState m_States[kJpegMaxComponents];
    QanBHJPEGEncoder* m_pEncoder = nullptr;
    QanBHJCoefReader* m_pSource = nullptr;
    const QanBHJFrameInfo* m_pFrame = nullptr;
    const QanBHJMCUGeometry* m_pGeometry = nullptr;
    const QanBHJScanInfo* m_pScan = nullptr;
    int32_t m_FirstColumn = 0;
    int32_t m_Columns = 0;
    QanZObjContainer<QanZThreadServiceJob> m_Holder;
    // Held from queuing until the job has counted.
    QanZSemaphoreX m_BusyLock;
    std::atomic<bool> m_bClaimed{false};
    bool m_bFailed = false;
};

} // namespace

// --- QanBHJQuantParam ------------------------------------------------------------------------

bool QanBHJQuantParam::Apply(QanBHJFrameInfo* frame) const
{
    const int32_t largest = frame->m_Precision == 8 ? 255 : 32767;
    if (m_Mode == kModeQuality) {
        int32_t scale;
        if (m_Quality < 1) {
            scale = 5000;
        } else {
            const int32_t q = std::min(m_Quality, 100);
            scale = q < 50 ? 5000 / q : 200 - 2 * q;
        }
        for (int32_t t = 0; t < frame->m_QuantTableCount && t < kJpegMaxTables; ++t) {
            for (int32_t k = 0; k < 64; ++k) {
                int32_t e = (frame->m_HeaderTables[t][k] * scale + 50) / 100;
                if (k == 0)
                    e = std::min(e, 64);
                frame->m_QuantTables[t][k] = static_cast<int16_t>(std::clamp(e, 1, largest));
            }
        }
        return true;
    }
    if (m_Mode == kModeTables) {
        if (m_ComponentCount != frame->m_ComponentCount || m_ColourType != frame->m_ColourType || m_TableCount < 1 ||
            m_TableCount > kJpegMaxTables)
            return false;
        frame->m_Precision = m_Precision;
        frame->m_QuantTableCount = m_TableCount;
        const int32_t limit = m_Precision == 8 ? 255 : 32767;
        for (int32_t t = 0; t < m_TableCount; ++t) {
            if (t < frame->m_ComponentCount && t < kJpegMaxComponents)
                frame->m_Components[t].m_QuantTable = m_QuantIndex[t];
            for (int32_t k = 0; k < 64; ++k)
                frame->m_QuantTables[t][k] = static_cast<int16_t>(std::clamp<int32_t>(m_Tables[t][k], 1, limit));
        }
        return true;
    }
    return false;
}

// --- Thread jobs -------------------------------------------------------------------------------

void QanBHJPEGEncoder::QanBHJPEGEncoderThreadJob::Prepare(int32_t firstMCU, int32_t count, const int16_t* predictors)
{
    m_FirstMCU = firstMCU;
    m_MCUCount = count;
    for (int32_t c = 0; c < kJpegMaxComponents; ++c)
        m_Encoders[c].m_LastDC = predictors[c];
    m_Bits.Reset();
    m_bFailed = false;
    m_bClaimed.store(false, std::memory_order_relaxed);
    m_BusyLock.Lock(QANZ_HERE);
}

int16_t QanBHJPEGEncoder::QanBHJPEGEncoderThreadJob::Run(QanBHJPEGEncoderThreadJob* job, int32_t)
{
    if (job->m_bClaimed.exchange(true, std::memory_order_acq_rel))
        return 0;
    job->Code();
    job->m_BusyLock.Release();
    return 0;
}

void QanBHJPEGEncoder::QanBHJPEGEncoderThreadJob::Code()
{
    int32_t components[kJpegMaxComponents];
    const int32_t n = ScanComponents(*m_pScan, *m_pFrame, components);
    QANBHJCOEFBLOCK scratch;
    for (int32_t mcu = m_FirstMCU; mcu < m_FirstMCU + m_MCUCount; ++mcu) {
        for (int32_t i = 0; i < n; ++i) {
            const int32_t c = components[i];
            for (int32_t k = 0; k < m_pGeometry->m_Blocks[c]; ++k) {
                const QANBHJCOEFBLOCK* block = m_pSource->GetMCUBlock(&scratch, c, mcu, k);
                if (!block) {
                    m_bFailed = true;
                    return;
                }
                m_Encoders[c].Encode(block->m_Coef);
            }
        }
    }
    m_Bits.Settle();
    if (!m_Bits.IsGood())
        m_bFailed = true;
}

// --- QanBHJPEGEncoder: set-up ---------------------------------------------------------------------

QanBHJPEGEncoder::QanBHJPEGEncoder(QanBHJImageReader* reader) : m_pReader(reader)
{
    m_Output.SetTarget(this);
}

QanBHJPEGEncoder::~QanBHJPEGEncoder()
{
    delete m_pCoefSource;
    m_pCoefSource = nullptr;
    m_Jobs.DeleteFunc();
}

bool QanBHJPEGEncoder::Progress(int32_t)
{
    return true;
}

bool QanBHJPEGEncoder::ProgressStep(int32_t steps)
{
    QanZSemaphoreX::ScopedExLock lock(&m_ProgressLock, QANZ_HERE);
    m_StepsDone += steps;
    const int32_t value = m_StepsDone / m_ProgressDivisor;
    if (value != m_LastProgress) {
        m_LastProgress = value;
        if (!Progress(value))
            m_bContinue.store(false, std::memory_order_release);
    }
    return m_bContinue.load(std::memory_order_acquire);
}

void QanBHJPEGEncoder::GrowExpectedSteps(int32_t steps)
{
    QanZSemaphoreX::ScopedExLock lock(&m_ProgressLock, QANZ_HERE);
    m_ExpectedSteps += steps;
    m_ProgressDivisor = std::max(1, m_ExpectedSteps / 20);
}

bool QanBHJPEGEncoder::Start(const QanBHJQuantParam* quant, int32_t scanMode, bool encodeNow, int32_t restartRows,
                             int32_t type, QanZJpegAppContainer* container, const QanZBufferINT8U* thumbnail,
                             bool averageChroma, bool standardTables)
{
    m_bContinue.store(true, std::memory_order_release);
    m_Error = 0;
    int32_t thumbnailLength = 0;
    if (thumbnail && thumbnail->m_Data) {
        thumbnailLength = thumbnail->GetValidCount();
        if (thumbnailLength > kMaxThumbnail) {
            m_Error = kJpegEncErrThumbnail;
            return false;
        }
    }
    m_Type = type;
    m_bExifMode = false;
    m_bStandardTables = standardTables;
    m_AppContainer.Reset(nullptr);
    m_pAppContainer = container;
    m_pThumbnail = thumbnailLength > 0 ? thumbnail : nullptr;
    m_ThumbnailLength = thumbnailLength;

    if (!m_pReader || !m_pReader->GetImageInfo(&m_Frame)) {
        m_Error = kJpegEncErrLayout;
        return false;
    }
    struct Ratios {
        int32_t type;
        int32_t h;
        int32_t v;
        bool exif;
    };
    static const Ratios kTypes[] = {{kType420, 2, 2, false},    {kType422, 2, 1, false},    {kType444, 1, 1, false},
                                    {kTypeExif422, 2, 1, true}, {kTypeBare, 2, 1, false},   {kTypeExif420, 2, 2, true},
                                    {kTypeExif444, 1, 1, true}};
    if (type != kTypeReader) {
        const Ratios* r = nullptr;
        for (const Ratios& t : kTypes)
            if (t.type == type)
                r = &t;
        if (!r) {
            // A subsampling type without ratios cannot be coded.
            m_Error = kJpegEncErrLayout;
            return false;
        }
        if (m_Frame.m_ColourType == kJpegColourYCbCr && m_Frame.m_ComponentCount == 3) {
            m_Frame.m_Components[0].m_HRatio = 1;
            m_Frame.m_Components[0].m_VRatio = 1;
            for (int32_t c = 1; c < 3; ++c) {
                m_Frame.m_Components[c].m_HRatio = r->h;
                m_Frame.m_Components[c].m_VRatio = r->v;
            }
            m_bExifMode = r->exif;
        }
    }
    if (m_bExifMode && !m_pAppContainer) {
        QanZTiffExif source;
        QanZTiffExif* tags = source.MakeUpForJpeg(m_Frame.m_Width, m_Frame.m_Height, m_Frame.m_XDensity,
                                                  m_Frame.m_YDensity, 1, 1, m_pThumbnail, true, true, 1, 1, 0x220,
                                                  nullptr);
        auto* made = new (std::nothrow) QanZJpegAppContainer;
        if (!tags || !made || made->AddExifFromModel(tags) < 0) {
            delete tags;
            delete made;
            m_Error = kJpegEncErrStream;
            return false;
        }
        delete tags;
        m_AppContainer.Reset(made);
        m_pAppContainer = made;
    }

    SetScanScript(scanMode);
    if (!ComputeLayout(restartRows)) {
        m_Error = kJpegEncErrLayout;
        return false;
    }
    if (!quant || !quant->Apply(&m_Frame)) {
        m_Error = kJpegEncErrQuant;
        return false;
    }
    // Only 8-bit samples are DCT-coded here; explicit tables must name tables
    // that exist.
    bool usable = m_Frame.m_Precision == 8;
    for (int32_t c = 0; c < m_Frame.m_ComponentCount; ++c)
        usable = usable && m_Frame.m_Components[c].m_QuantTable >= 0 &&
                 m_Frame.m_Components[c].m_QuantTable < m_Frame.m_QuantTableCount;
    if (!usable) {
        m_Error = kJpegEncErrQuant;
        return false;
    }

    int64_t expected = 0;
    for (int32_t s = 0; s < m_Frame.m_ScanCount; ++s) {
        const QanBHJMCUGeometry* g = ScanGeometry(m_Frame.m_ScanScript[s]);
        expected += static_cast<int64_t>(g->m_MCUsAcross) * g->m_MCURows;
    }
    // Optimised tables take a statistics pass over every scan.
    if (!m_bStandardTables || m_bProgressive)
        expected *= 2;
    {
        QanZSemaphoreX::ScopedExLock lock(&m_ProgressLock, QANZ_HERE);
        m_ExpectedSteps = static_cast<int32_t>(std::min<int64_t>(expected, INT32_MAX / 2));
        m_StepsDone = 0;
        m_LastProgress = 0;
        m_ProgressDivisor = std::max(1, m_ExpectedSteps / 100);
    }

    delete m_pCoefSource;
    m_pCoefSource = nullptr;
    const bool workers = QanBHJCoefReadBuffer::s_bUseWorkers.load() &&
                         QanZThreadService::s_spService.Get() != nullptr && ProcessorCount() > 1;
    m_pCoefSource = new (std::nothrow)
        QanBHJCoefReadBuffer(&m_Frame, m_pReader, this,
                             averageChroma ? QanBHJCoefReader::kDownsampleAverage : QanBHJCoefReader::kDownsamplePick,
                             workers);
    if (m_pCoefSource && !m_pCoefSource->IsReady()) {
        delete m_pCoefSource;
        m_pCoefSource = nullptr;
    }
    if (!IsContinuing()) {
        m_Error = kJpegEncErrCancelled;
        return false;
    }
    if (!m_pCoefSource) {
        m_Error = kJpegEncErrNoBuffer;
        return false;
    }
    return encodeNow ? WriteStream() : true;
}

bool QanBHJPEGEncoder::StartWithTags(QanZTiffExif* tags, const QanBHJQuantParam* quant, int32_t scanMode,
                                     bool encodeNow, int32_t restartRows, int32_t type,
                                     const QanZBufferINT8U* thumbnail, bool averageChroma, bool standardTables)
{
    if (!tags)
        return Start(quant, scanMode, encodeNow, restartRows, type, nullptr, thumbnail, averageChroma,
                     standardTables);
    auto* container = new (std::nothrow) QanZJpegAppContainer;
    if (!container || container->AddExifFromModel(tags) < 0) {
        delete container;
        m_Error = kJpegEncErrStream;
        return false;
    }
    const bool result =
        Start(quant, scanMode, encodeNow, restartRows, type, container, thumbnail, averageChroma, standardTables);
    if (encodeNow) {
        delete container;
        m_pAppContainer = nullptr;
    } else {
        // The stream is written later: the encoder keeps the container until then.
        m_AppContainer.Reset(container);
    }
    return result;
}

bool QanBHJPEGEncoder::AddAppSegment(int32_t n, const uint8_t* bytes, int32_t length, const QanZBufferINT8U* source)
{
    if (!m_pAppContainer) {
        auto* made = new (std::nothrow) QanZJpegAppContainer;
        if (!made)
            return false;
        m_AppContainer.Reset(made);
        m_pAppContainer = made;
    }
    return m_pAppContainer->AddSegment(n, bytes, length, source) == 0;
}

void QanBHJPEGEncoder::SetScanScript(int32_t mode)
{
    static const QanBHJScanInfo kSequential[] = {{0, 63, 0, 0, -1}};
    static const QanBHJScanInfo kSpectral[] = {{0, 0, 0, 0, -1},  {1, 2, 0, 0, 0},  {3, 5, 0, 0, 0},
                                               {1, 63, 0, 0, 2},  {1, 63, 0, 0, 1}, {6, 9, 0, 0, 0},
                                               {10, 63, 0, 0, 0}};
    static const QanBHJScanInfo kSuccessive[] = {{0, 0, 0, 1, -1}, {1, 5, 0, 2, 0},  {1, 63, 0, 1, 2},
                                                 {1, 63, 0, 1, 1}, {6, 63, 0, 2, 0}, {1, 63, 2, 1, 0},
                                                 {0, 0, 1, 0, -1}, {1, 63, 1, 0, 2}, {1, 63, 1, 0, 1},
                                                 {1, 63, 1, 0, 0}};
    const QanBHJScanInfo* script = nullptr;
    int32_t count = 0;
    if (mode == kScanSequential) {
        script = kSequential;
        count = 1;
    } else if (mode == kScanSpectral) {
        script = kSpectral;
        count = 7;
    } else if (mode == kScanSuccessive) {
        script = kSuccessive;
        count = 10;
    } else {
        return;
    }
    m_Frame.m_ScanCount = count;
    for (int32_t i = 0; i < count; ++i)
        m_Frame.m_ScanScript[i] = script[i];
}

bool QanBHJPEGEncoder::ComputeLayout(int32_t restartRows)
{
    QanBHJFrameInfo& f = m_Frame;
    if (f.m_ComponentCount < 1 || f.m_ComponentCount > kJpegMaxComponents || f.m_Width < 1 || f.m_Width > 65535 ||
        f.m_Height < 1 || f.m_Height > 65535 || restartRows < 0 || f.m_ScanCount < 1 ||
        f.m_ScanCount > QanBHJFrameInfo::kMaxScans)
        return false;
    int32_t quantCount = 0;
    int32_t huffCount = 0;
    int32_t hMax = 1;
    int32_t vMax = 1;
    for (int32_t c = 0; c < f.m_ComponentCount; ++c) {
        const QanBHJComponentInfo& ci = f.m_Components[c];
        if (ci.m_DCTable < 0 || ci.m_DCTable >= kJpegMaxTables || ci.m_QuantTable < 0 ||
            ci.m_QuantTable >= kJpegMaxTables || ci.m_HRatio < 1 || ci.m_HRatio > 2 || ci.m_VRatio < 1 ||
            ci.m_VRatio > 2)
            return false;
        quantCount = std::max(quantCount, ci.m_QuantTable + 1);
        huffCount = std::max(huffCount, ci.m_DCTable + 1);
        hMax = std::max(hMax, ci.m_HRatio);
        vMax = std::max(vMax, ci.m_VRatio);
    }
    // Every scan must name components of the frame.
    m_bProgressive = false;
    for (int32_t s = 0; s < f.m_ScanCount; ++s) {
        const QanBHJScanInfo& scan = f.m_ScanScript[s];
        if (scan.m_Component >= f.m_ComponentCount)
            return false;
        if (scan.m_Ss != 0 || scan.m_Se != 63)
            m_bProgressive = true;
    }
    f.m_QuantTableCount = quantCount;
    f.m_DCTableCount = huffCount;
    f.m_ACTableCount = huffCount;
    QanBHJMCUGeometry& g = f.m_Geometry;
    g = QanBHJMCUGeometry{};
    g.m_HMax = hMax;
    g.m_VMax = vMax;
    for (int32_t c = 0; c < f.m_ComponentCount; ++c) {
        g.m_H[c] = hMax / f.m_Components[c].m_HRatio;
        g.m_V[c] = vMax / f.m_Components[c].m_VRatio;
        g.m_Blocks[c] = g.m_H[c] * g.m_V[c];
        g.m_BlocksPerMCU += g.m_Blocks[c];
    }
    if (g.m_BlocksPerMCU > kMaxBlocksPerMCU)
        return false;
    g.m_MCUsAcross = (f.m_Width - 1) / (8 * hMax) + 1;
    g.m_MCURows = (f.m_Height - 1) / (8 * vMax) + 1;
    // DRI holds the interval in 16 bits.
    const int64_t interval = static_cast<int64_t>(restartRows) * g.m_MCUsAcross;
    if (interval > 65535)
        return false;
    f.m_RestartInterval = static_cast<int32_t>(interval);
    return true;
}

const QanBHJMCUGeometry* QanBHJPEGEncoder::ScanGeometry(const QanBHJScanInfo& scan)
{
    if (scan.m_Component < 0)
        return &m_Frame.m_Geometry;
    const int32_t c = scan.m_Component;
    m_ScanGeometry = QanBHJMCUGeometry{};
    m_ScanGeometry.m_BlocksPerMCU = 1;
    m_ScanGeometry.m_HMax = 1;
    m_ScanGeometry.m_VMax = 1;
    m_ScanGeometry.m_Blocks[c] = 1;
    m_ScanGeometry.m_H[c] = 1;
    m_ScanGeometry.m_V[c] = 1;
    m_ScanGeometry.m_MCUsAcross = (m_Frame.m_Width - 1) / (8 * m_Frame.m_Components[c].m_HRatio) + 1;
    m_ScanGeometry.m_MCURows = (m_Frame.m_Height - 1) / (8 * m_Frame.m_Components[c].m_VRatio) + 1;
    return &m_ScanGeometry;
}

void QanBHJPEGEncoder::UseStandardTables()
{
    m_Frame.m_DCSpecs[0].Set(kDCLumCounts, kDCSymbols);
    m_Frame.m_ACSpecs[0].Set(kACLumCounts, kACLumSymbols);
    m_Frame.m_DCSpecs[1].Set(kDCChromCounts, kDCSymbols);
    m_Frame.m_ACSpecs[1].Set(kACChromCounts, kACChromSymbols);
}

// --- Stream -----------------------------------------------------------------------------------------

bool QanBHJPEGEncoder::WriteStream()
{
    m_Output.SetTarget(this);
    m_bStreamComplete = false;
    try {
        if (!m_pCoefSource)
            QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
        WriteSOI();
        if (m_bExifMode) {
            WriteAppSegments(1, 15);
        } else if (m_Type != kTypeBare) {
            WriteJFIF();
            if (m_pThumbnail)
                WriteJFXX();
            // APP1 is not written beside JFIF.
            WriteAppSegments(2, 15);
        }
        if (!m_bExifMode && m_Type != kTypeBare)
            WriteComment(kComment);
        // The bare form has no DRI of its own, but restart markers need one.
        WriteDRI();
        WriteDQT();
        if (!IsCompactForm())
            WriteFrameHeader();
        const bool scans = WriteScans();
        WriteEOI();
        m_Output.Flush();
        if (!scans) {
            m_Error = IsContinuing() ? kJpegEncErrStream : kJpegEncErrCancelled;
            return false;
        }
        m_bStreamComplete = true;
        return true;
    } catch (const QanBHError& error) {
        // A failed storage write has put the storage's code in the error field;
        // blocks that a stopped worker never made mean the encode was cancelled.
        if (!IsContinuing())
            m_Error = kJpegEncErrCancelled;
        else if (!error.IsProblem(kJpegProblemWrite))
            m_Error = kJpegEncErrStream;
        return false;
    }
}

bool QanBHJPEGEncoder::WriteScans()
{
    const int32_t tableCount = GetHuffmanTableCount();
    const bool standard = m_bStandardTables && !m_bProgressive && tableCount <= 2;
    for (int32_t s = 0; s < m_Frame.m_ScanCount && IsContinuing(); ++s) {
        const QanBHJScanInfo& scan = m_Frame.m_ScanScript[s];
        if (!(scan.m_Se == 0 && scan.m_Ah != 0)) {
            if (standard)
                UseStandardTables();
            else if (!CollectStatistics(scan, s))
                return false;
            for (int32_t t = 0; t < tableCount; ++t)
                if (!QanBHJHuffmanEncodeBase::MakeCodeTables(&m_CodeTables[t], m_Frame.m_DCSpecs[t],
                                                             m_Frame.m_ACSpecs[t]))
                    QanBHError::Throw(QanBHJXERR(kJpegErrTableClass));
            WriteDHT(scan, s);
            if (IsCompactForm() && s == 0)
                WriteFrameHeader();
        }
        WriteSOS(scan, false);
        const QanBHJMCUGeometry* g = ScanGeometry(scan);
        m_pCoefSource->m_pGeometry = g;
        const int32_t jobCount = std::min({std::max(1, std::min(4, g->m_MCUsAcross / 20)), ProcessorCount()});
        const bool sequential = scan.m_Ss == 0 && scan.m_Se == 63;
        const bool workers = QanZThreadService::s_spService.Get() != nullptr && m_Frame.m_RestartInterval == 0 &&
                             jobCount > 1 && sequential;
        if (!(workers ? CodeScanWithJobs(scan, *g, jobCount) : CodeScanHere(scan, *g)))
            return false;
    }
    return IsContinuing();
}

bool QanBHJPEGEncoder::CodeScanHere(const QanBHJScanInfo& scan, const QanBHJMCUGeometry& g)
{
    int32_t components[kJpegMaxComponents];
    const int32_t n = ScanComponents(scan, m_Frame, components);
    QanBHJWriteBitBuffer bits(&m_Output);
    QanBHJHuffmanEncoder encoders[kJpegMaxComponents];
    for (int32_t i = 0; i < n; ++i) {
        const int32_t c = components[i];
        if (!encoders[c].SetScan(&bits, &scan, &m_CodeTables[m_Frame.m_Components[c].m_DCTable]))
            QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
    }
    const int32_t interval = m_Frame.m_RestartInterval;
    const int32_t mcuCount = g.m_MCUsAcross * g.m_MCURows;
    int32_t restarts = 0;
    QANBHJCOEFBLOCK scratch;
    for (int32_t mcu = 0; mcu < mcuCount; ++mcu) {
        for (int32_t i = 0; i < n; ++i) {
            const int32_t c = components[i];
            for (int32_t k = 0; k < g.m_Blocks[c]; ++k) {
                const QANBHJCOEFBLOCK* block = m_pCoefSource->GetMCUBlock(&scratch, c, mcu, k);
                if (!block)
                    MissingBlock();
                encoders[c].Encode(block->m_Coef);
            }
        }
        if (interval > 0 && (mcu + 1) % interval == 0 && mcu + 1 < mcuCount) {
            for (int32_t i = 0; i < n; ++i) {
                QanBHJHuffmanEncoder& e = encoders[components[i]];
                e.m_LastDC = 0;
                e.FlushEobRun();
                e.m_CorrectionCount = 0;
            }
            bits.Flush();
            WriteMarker(0xD0 + restarts % 8);
            ++restarts;
        }
        if (!ProgressStep(1))
            return false;
    }
    for (int32_t i = 0; i < n; ++i)
        encoders[components[i]].FlushEobRun();
    bits.Flush();
    return true;
}

bool QanBHJPEGEncoder::CodeScanWithJobs(const QanBHJScanInfo& scan, const QanBHJMCUGeometry& g, int32_t jobCount)
{
    if (!m_Jobs.Alloc(jobCount, true))
        return CodeScanHere(scan, g);
    int32_t components[kJpegMaxComponents];
    const int32_t n = ScanComponents(scan, m_Frame, components);
    int32_t blocksPerMCU = 0;
    for (int32_t i = 0; i < n; ++i)
        blocksPerMCU += g.m_Blocks[components[i]];
    int32_t first[8];
    for (int32_t j = 0; j < jobCount; ++j)
        first[j] = static_cast<int32_t>(j * (static_cast<double>(g.m_MCUsAcross) / jobCount));
    auto segment = [&](int32_t j) { return (j + 1 < jobCount ? first[j + 1] : g.m_MCUsAcross) - first[j]; };
    for (int32_t j = 0; j < jobCount; ++j) {
        QanBHJPEGEncoderThreadJob& job = m_Jobs.m_Data[j];
        job.m_pSource = m_pCoefSource;
        job.m_pFrame = &m_Frame;
        job.m_pGeometry = &g;
        job.m_pScan = &scan;
        // Room for the worst a segment can code to, so that the store never grows.
        const int64_t capacity = static_cast<int64_t>(segment(j)) * blocksPerMCU * kMaxBlockBytes + 16;
        if (capacity > INT32_MAX || !job.m_Bits.Alloc(static_cast<int32_t>(capacity), true))
            QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
        for (int32_t i = 0; i < n; ++i) {
            const int32_t c = components[i];
            if (!job.m_Encoders[c].SetScan(&job.m_Bits, &scan, &m_CodeTables[m_Frame.m_Components[c].m_DCTable]))
                QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
        }
    }
    uint32_t runningBits = 0;
    int32_t runningCount = 0;
    QANBHJCOEFBLOCK scratch;
    for (int32_t row = 0; row < g.m_MCURows && IsContinuing(); ++row) {
        const int32_t base = row * g.m_MCUsAcross;
        for (int32_t j = 0; j < jobCount; ++j) {
            const int32_t firstMCU = base + first[j];
            int16_t predictors[kJpegMaxComponents] = {};
            if (firstMCU > 0) {
                for (int32_t i = 0; i < n; ++i) {
                    const int32_t c = components[i];
                    const QANBHJCOEFBLOCK* last =
                        m_pCoefSource->GetMCUBlock(&scratch, c, firstMCU - 1, g.m_Blocks[c] - 1);
                    if (!last)
                        MissingBlock();
                    predictors[c] = last->m_Coef[0];
                }
            }
            QanBHJPEGEncoderThreadJob& job = m_Jobs.m_Data[j];
            job.Prepare(firstMCU, segment(j), predictors);
            QanZThreadService::InsJobT(&job.m_Holder, &QanBHJPEGEncoderThreadJob::Run, &job, j);
        }
        if (!FinishJobs(m_Jobs.m_Data, jobCount))
            MissingBlock();
        for (int32_t j = 0; j < jobCount; ++j)
            m_Jobs.m_Data[j].m_Bits.AppendTo(&m_Output, &runningBits, &runningCount);
        if (!ProgressStep(1))
            return false;
    }
    if (!IsContinuing())
        return false;
    if (runningCount > 0) {
        const uint8_t byte = static_cast<uint8_t>((runningBits >> 24) | (0xFFu >> runningCount));
        m_Output.PutByte(byte);
        if (byte == 0xFF)
            m_Output.PutByte(0x00);
    }
    return true;
}

bool QanBHJPEGEncoder::CollectStatistics(const QanBHJScanInfo& scan, int32_t)
{
    QanBHJHuffmanCollector collectors[kJpegMaxTables];
    QanBHJHuffmanCollector::ComponentState states[kJpegMaxComponents];
    const QanBHJMCUGeometry* g = ScanGeometry(scan);
    m_pCoefSource->m_pGeometry = g;
    const int32_t tableCount = GetHuffmanTableCount();
    for (int32_t t = 0; t < tableCount; ++t)
        collectors[t].SetScan(&scan);
    int32_t components[kJpegMaxComponents];
    const int32_t n = ScanComponents(scan, m_Frame, components);
    const int32_t interval = m_Frame.m_RestartInterval;
    const int32_t mcuCount = g->m_MCUsAcross * g->m_MCURows;
    const int32_t jobCount = std::min({std::max(1, std::min(4, g->m_MCUsAcross / 20)), ProcessorCount()});
    if (QanZThreadService::s_spService.Get() != nullptr && interval == 0 && jobCount > 1 && scan.m_Ss == 0 &&
        scan.m_Se == 63) {
        if (!CountWithJobs(scan, *g, jobCount, collectors))
            return false;
        for (int32_t t = 0; t < tableCount; ++t)
            collectors[t].MakeTables(&m_Frame.m_DCSpecs[t], &m_Frame.m_ACSpecs[t]);
        return IsContinuing();
    }
    QANBHJCOEFBLOCK scratch;
    for (int32_t mcu = 0; mcu < mcuCount; ++mcu) {
        for (int32_t i = 0; i < n; ++i) {
            const int32_t c = components[i];
            QanBHJHuffmanCollector& collector = collectors[m_Frame.m_Components[c].m_DCTable];
            for (int32_t k = 0; k < g->m_Blocks[c]; ++k) {
                const QANBHJCOEFBLOCK* block = m_pCoefSource->GetMCUBlock(&scratch, c, mcu, k);
                if (!block)
                    MissingBlock();
                collector.Count(block->m_Coef, &states[c]);
            }
        }
        if (interval > 0 && (mcu + 1) % interval == 0) {
            for (int32_t i = 0; i < n; ++i) {
                const int32_t c = components[i];
                states[c].m_LastDC = 0;
                collectors[m_Frame.m_Components[c].m_DCTable].FlushEobRun(&states[c]);
            }
        }
        if (!ProgressStep(1))
            return false;
    }
    for (int32_t i = 0; i < n; ++i) {
        const int32_t c = components[i];
        collectors[m_Frame.m_Components[c].m_DCTable].FlushEobRun(&states[c]);
    }
    for (int32_t t = 0; t < tableCount; ++t)
        collectors[t].MakeTables(&m_Frame.m_DCSpecs[t], &m_Frame.m_ACSpecs[t]);
    return IsContinuing();
}

bool QanBHJPEGEncoder::CountWithJobs(const QanBHJScanInfo& scan, const QanBHJMCUGeometry& g, int32_t jobCount,
                                     QanBHJHuffmanCollector* collectors)
{
    QanZBuffer<CountJob> jobs;
    if (!jobs.Alloc(jobCount, true))
        QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
    const int32_t tableCount = GetHuffmanTableCount();
    for (int32_t j = 0; j < jobCount; ++j) {
        CountJob& job = jobs.m_Data[j];
        job.m_pEncoder = this;
        job.m_pSource = m_pCoefSource;
        job.m_pFrame = &m_Frame;
        job.m_pGeometry = &g;
        job.m_pScan = &scan;
        job.m_FirstColumn = static_cast<int32_t>(j * (static_cast<double>(g.m_MCUsAcross) / jobCount));
        for (int32_t t = 0; t < tableCount; ++t)
            job.m_Collectors[t].SetScan(&scan);
    }
    for (int32_t j = 0; j < jobCount; ++j) {
        const int32_t next = j + 1 < jobCount ? jobs.m_Data[j + 1].m_FirstColumn : g.m_MCUsAcross;
        jobs.m_Data[j].m_Columns = next - jobs.m_Data[j].m_FirstColumn;
    }
    for (int32_t j = 0; j < jobCount; ++j) {
        CountJob& job = jobs.m_Data[j];
        job.m_BusyLock.Lock(QANZ_HERE);
        QanZThreadService::InsJobT(&job.m_Holder, &CountJob::Run, &job, j);
    }
    const bool failed = !FinishJobs(jobs.m_Data, jobCount);
    for (int32_t j = 0; j < jobCount; ++j) {
        CountJob& job = jobs.m_Data[j];
        for (int32_t t = 0; t < tableCount; ++t) {
            for (int32_t i = 0; i < QanBHJHuffmanCollector::kSymbols; ++i) {
                collectors[t].m_DCFrequencies[i] += job.m_Collectors[t].m_DCFrequencies[i];
                collectors[t].m_ACFrequencies[i] += job.m_Collectors[t].m_ACFrequencies[i];
            }
        }
    }
    if (failed)
        MissingBlock();
    return IsContinuing();
}

void QanBHJPEGEncoder::WriteSOI()
{
    WriteMarker(0xD8);
}

void QanBHJPEGEncoder::WriteEOI()
{
    WriteMarker(0xD9);
}

void QanBHJPEGEncoder::WriteJFIF()
{
    static const uint8_t kIdentifier[5] = {'J', 'F', 'I', 'F', 0};
    WriteMarker(0xE0);
    Write16(16);
    m_Output.PutBytes(kIdentifier, 5);
    m_Output.PutByte(1);
    m_Output.PutByte(1);
    // Units: dots per inch.
    m_Output.PutByte(1);
    Write16(std::clamp(m_Frame.m_XDensity, 0, 65535));
    Write16(std::clamp(m_Frame.m_YDensity, 0, 65535));
    m_Output.PutByte(0);
    m_Output.PutByte(0);
}

void QanBHJPEGEncoder::WriteJFXX()
{
    static const uint8_t kIdentifier[5] = {'J', 'F', 'X', 'X', 0};
    WriteMarker(0xE0);
    Write16(m_ThumbnailLength + 8);
    m_Output.PutBytes(kIdentifier, 5);
    // Extension code: thumbnail coded with JPEG.
    m_Output.PutByte(0x10);
    m_Output.PutBytes(m_pThumbnail->m_Data, m_ThumbnailLength);
}

void QanBHJPEGEncoder::WriteAppSegments(int32_t first, int32_t last)
{
    if (!m_pAppContainer)
        return;
    for (int32_t n = first; n <= last; ++n) {
        const int32_t count = m_pAppContainer->GetSegmentCount(n);
        for (int32_t k = 0; k < count; ++k) {
            QanZBufferINT8U payload;
            if (m_pAppContainer->GetSegment(n, payload, k) != 0)
                QanBHError::Throw(QanBHJXERR(kJpegErrSegmentShort));
            const int32_t length = payload.GetValidCount();
            WriteMarker(0xE0 + n);
            Write16(length + 2);
            m_Output.PutBytes(payload.m_Data, length);
        }
    }
}

void QanBHJPEGEncoder::WriteComment(const char* text)
{
    const int32_t length = static_cast<int32_t>(std::min<size_t>(std::strlen(text), 65520));
    WriteMarker(0xFE);
    Write16(length + 2);
    m_Output.PutBytes(reinterpret_cast<const uint8_t*>(text), length);
}

void QanBHJPEGEncoder::WriteDRI()
{
    if (m_Frame.m_RestartInterval == 0)
        return;
    WriteMarker(0xDD);
    Write16(4);
    Write16(m_Frame.m_RestartInterval);
}

void QanBHJPEGEncoder::WriteDQT()
{
    const int32_t tables = m_Frame.m_QuantTableCount;
    m_b16BitQuant = false;
    if (IsCompactForm()) {
        WriteMarker(0xDB);
        Write16(65 * tables + 2);
        for (int32_t t = 0; t < tables; ++t) {
            m_Output.PutByte(static_cast<uint8_t>(t));
            for (int32_t k = 0; k < 64; ++k)
                m_Output.PutByte(static_cast<uint8_t>(m_Frame.m_QuantTables[t][g_QanBHJNaturalOrder[k]]));
        }
        return;
    }
    for (int32_t t = 0; t < tables; ++t) {
        const int16_t* q = m_Frame.m_QuantTables[t];
        bool wide = false;
        for (int32_t k = 0; k < 64; ++k)
            wide = wide || q[k] > 255;
        WriteMarker(0xDB);
        if (wide) {
            m_b16BitQuant = true;
            Write16(131);
            m_Output.PutByte(static_cast<uint8_t>(0x10 + t));
            for (int32_t k = 0; k < 64; ++k)
                Write16(q[g_QanBHJNaturalOrder[k]]);
        } else {
            Write16(67);
            m_Output.PutByte(static_cast<uint8_t>(t));
            for (int32_t k = 0; k < 64; ++k)
                m_Output.PutByte(static_cast<uint8_t>(q[g_QanBHJNaturalOrder[k]]));
        }
    }
}

void QanBHJPEGEncoder::WriteFrameHeader()
{
    int32_t marker = 0xC1;
    if (m_Frame.m_ScanCount > 0 && m_Frame.m_ScanScript[0].m_Se == 0)
        marker = 0xC2;
    else if (m_Frame.m_Precision == 8 && GetHuffmanTableCount() <= 2 && m_Frame.m_QuantTableCount <= 4 &&
             !m_b16BitQuant)
        marker = 0xC0;
    WriteSOF(marker);
}

void QanBHJPEGEncoder::WriteSOF(int32_t marker)
{
    const int32_t n = m_Frame.m_ComponentCount;
    WriteMarker(marker);
    Write16(3 * n + 8);
    m_Output.PutByte(static_cast<uint8_t>(m_Frame.m_Precision));
    Write16(m_Frame.m_Height);
    Write16(m_Frame.m_Width);
    m_Output.PutByte(static_cast<uint8_t>(n));
    for (int32_t c = 0; c < n; ++c) {
        m_Output.PutByte(static_cast<uint8_t>(m_Frame.m_Components[c].m_Id));
        m_Output.PutByte(static_cast<uint8_t>(m_Frame.m_Geometry.m_H[c] * 16 + m_Frame.m_Geometry.m_V[c]));
        m_Output.PutByte(static_cast<uint8_t>(m_Frame.m_Components[c].m_QuantTable));
    }
}

void QanBHJPEGEncoder::WriteDHTTable(int32_t tableClass, int32_t index, const QanBHJHuffmanSpec& spec)
{
    const int32_t symbols = SymbolCount(spec);
    WriteMarker(0xC4);
    Write16(19 + symbols);
    m_Output.PutByte(static_cast<uint8_t>(tableClass * 16 + index));
    for (int32_t c : spec.m_Counts)
        m_Output.PutByte(static_cast<uint8_t>(c));
    m_Output.PutBytes(spec.m_Symbols, symbols);
}

void QanBHJPEGEncoder::WriteDHT(const QanBHJScanInfo& scan, int32_t scanIndex)
{
    const int32_t tables = GetHuffmanTableCount();
    if (IsCompactForm() && scanIndex == 0) {
        int32_t length = 2;
        for (int32_t t = 0; t < tables; ++t)
            length += 17 + SymbolCount(m_Frame.m_DCSpecs[t]) + 17 + SymbolCount(m_Frame.m_ACSpecs[t]);
        WriteMarker(0xC4);
        Write16(length);
        for (int32_t t = 0; t < tables; ++t) {
            for (int32_t cls = 0; cls < 2; ++cls) {
                const QanBHJHuffmanSpec& spec = cls == 0 ? m_Frame.m_DCSpecs[t] : m_Frame.m_ACSpecs[t];
                m_Output.PutByte(static_cast<uint8_t>(cls * 16 + t));
                for (int32_t c : spec.m_Counts)
                    m_Output.PutByte(static_cast<uint8_t>(c));
                m_Output.PutBytes(spec.m_Symbols, SymbolCount(spec));
            }
        }
        return;
    }
    int32_t components[kJpegMaxComponents];
    const int32_t n = ScanComponents(scan, m_Frame, components);
    for (int32_t t = 0; t < tables; ++t) {
        bool used = false;
        for (int32_t i = 0; i < n; ++i)
            used = used || m_Frame.m_Components[components[i]].m_DCTable == t;
        if (!used)
            continue;
        if (scan.m_Ss == 0 && scan.m_Ah == 0)
            WriteDHTTable(0, t, m_Frame.m_DCSpecs[t]);
        if (scan.m_Se > 0)
            WriteDHTTable(1, t, m_Frame.m_ACSpecs[t]);
    }
}

void QanBHJPEGEncoder::WriteSOS(const QanBHJScanInfo& scan, bool dcForm)
{
    int32_t components[kJpegMaxComponents];
    const int32_t n = ScanComponents(scan, m_Frame, components);
    WriteMarker(0xDA);
    Write16(2 * n + 6);
    m_Output.PutByte(static_cast<uint8_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const QanBHJComponentInfo& ci = m_Frame.m_Components[components[i]];
        // Statistics and tables follow the DC index for both classes.
        const int32_t table = ci.m_DCTable;
        int32_t selector;
        if (dcForm || (scan.m_Ss == 0 && scan.m_Se == 0))
            selector = table * 16;
        else if (scan.m_Ss != 0)
            selector = table;
        else
            selector = table * 16 + table;
        m_Output.PutByte(static_cast<uint8_t>(ci.m_Id));
        m_Output.PutByte(static_cast<uint8_t>(selector));
    }
    m_Output.PutByte(static_cast<uint8_t>(scan.m_Ss));
    m_Output.PutByte(static_cast<uint8_t>(scan.m_Se));
    m_Output.PutByte(static_cast<uint8_t>(scan.m_Ah * 16 + scan.m_Al));
}
