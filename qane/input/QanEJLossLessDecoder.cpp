#include "qane/input/QanEJLossLessDecoder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>
#include <new>

#include "cam3/qanbh/jpeg/QanBHError.h"
#include "cam3/qanbh/jpeg/QanBHJImageWriter.h"
#include "cam3/qanbh/jpeg/QanBHJpegReadStorage.h"
#include "cam3/qanbh/lossless/QanBHJLossLessDecoder.h"
#include "qanbasiclibs/qany/system/QanYCancelPoll.h"

namespace {

constexpr int32_t kPollTotal = 3072;

// Before each line: 1 when the poller says cancelled.
int16_t PollLine(QanYCancelPoll* cancel)
{
    if (!cancel)
        return 0;
    if (cancel->m_Cancelled)
        return 1;
    cancel->m_Counter += cancel->m_Step;
    if (cancel->m_Counter < cancel->m_Threshold)
        return 0;
    cancel->m_Counter = 0;
    return cancel->Poll() ? 1 : 0;
}

} // namespace

void QanEJLossLessDecoder::Clear()
{
    m_PixelFormat = -1;
    m_Width = 0;
    m_Height = 0;
    m_Data.DeleteFunc();
}

int16_t QanEJLossLessDecoder::DecodeBlock(QanZStorage* storage, int32_t mode, int32_t format, int32_t width,
                                          int32_t height, QanYCancelPoll* cancel)
{
    Clear();
    if (!storage || width < 1 || height < 1)
        return -1;
    const int32_t samples = format == 48 ? 3 : 1;
    if (format != 17 && format != -2 && format != 48)
        return -1;
    const int64_t total = static_cast<int64_t>(width) * height * samples;
    if (total > INT32_MAX)
        return -1;
    QanBHJLossLessDecoder* decoder = new (std::nothrow) QanBHJLossLessDecoder;
    if (!decoder)
        return -10003;
    decoder->SetSixteenBitDiff(m_StreamOption != 0);
    int16_t result = 0;
    if (!decoder->OpenMode(storage, mode, 0, 1)) {
        result = -1;
    } else {
        if (cancel) {
            cancel->m_Threshold = kPollTotal;
            cancel->m_Step = width;
        }
        int32_t lineLength = width * samples;
        int32_t lines = height;
        if (samples == 1) {
            int32_t l = 0;
            int32_t n = 0;
            decoder->GetOutputSize(&l, &n);
            // A frame of another line shape is taken as it is only when it holds
            // exactly the block's samples; otherwise lines of the block's width.
            if (l > 0 && n > 0 && static_cast<int64_t>(l) * n == total) {
                lineLength = l;
                lines = n;
            }
        }
        uint16_t* data = m_Data.Alloc(static_cast<int32_t>(total), true);
        if (!data) {
            result = -10003;
        } else {
            for (int32_t y = 0; y < lines; ++y) {
                result = PollLine(cancel);
                if (result != 0)
                    break;
                if (!decoder->DecodeLine(data + static_cast<int64_t>(y) * lineLength, 0, lineLength)) {
                    const int16_t e = decoder->GetError();
                    result = e != 0 ? e : -1;
                    break;
                }
            }
        }
        decoder->Close();
    }
    delete decoder;
    if (result != 0) {
        Clear();
        return result;
    }
    m_PixelFormat = samples == 3 ? 48 : 17;
    m_Width = width;
    m_Height = height;
    return 0;
}

int16_t QanEJLossLessDecoder::DecodeLossyBlock(QanZStorage* storage, int32_t width, int32_t height)
{
    Clear();
    if (!storage || width < 1 || height < 1 || static_cast<int64_t>(width) * height * 3 > INT32_MAX)
        return -1;
    QanBHJpegReadStorage decoder;
    if (!decoder.Open(storage, 1))
        return -10310;
    QANBHJIMAGEINFO header{};
    if (!decoder.ReadHeader(&header, true) || header.m_ComponentCount != 3 || header.m_OutputWidth < 1 ||
        header.m_OutputHeight < 1) {
        decoder.Close();
        return -10310;
    }
    decoder.Rewind();
    int16_t result = 0;
    try {
        QanBHJDIBWriter writer(&header);
        decoder.m_pImageWriter = &writer;
        uint16_t* data = m_Data.Alloc(width * height * 3, true);
        std::vector<uint8_t> line(static_cast<size_t>(header.m_OutputWidth) * 3 + 8);
        if (!data) {
            result = -10003;
        } else {
            std::memset(data, 0, static_cast<size_t>(width) * height * 3 * sizeof(uint16_t));
            const int32_t rows = std::min(height, header.m_OutputHeight);
            const int32_t columns = std::min(width, header.m_OutputWidth);
            for (int32_t y = 0; y < rows && result == 0; ++y) {
                if (!decoder.ReadLine(line.data())) {
                    result = -10314;
                    break;
                }
                uint16_t* out = data + static_cast<int64_t>(y) * width * 3;
                for (int32_t x = 0; x < columns; ++x) {
                    out[3 * x] = line[3 * x + 2];
                    out[3 * x + 1] = line[3 * x + 1];
                    out[3 * x + 2] = line[3 * x];
                }
            }
        }
        decoder.m_pImageWriter = nullptr;
    } catch (const QanBHError&) {
        result = -10003;
    }
    decoder.Close();
    if (result != 0) {
        Clear();
        return result;
    }
    m_PixelFormat = 48;
    m_Width = width;
    m_Height = height;
    return 0;
}

int16_t QanEJLossLessDecoder::GetRow(uint16_t* destination, int32_t row, int32_t first, int32_t count) const
{
    if (m_PixelFormat < 0 || !m_Data.GetData() || !destination || first < 0 || count < 0 ||
        static_cast<int64_t>(first) + count > m_Width || row < 0 || row >= m_Height)
        return -1;
    const int32_t samples = m_PixelFormat == 48 ? 3 : 1;
    const uint16_t* src = m_Data.GetData() + (static_cast<int64_t>(row) * m_Width + first) * samples;
    std::memcpy(destination, src, static_cast<size_t>(count) * samples * sizeof(uint16_t));
    return 0;
}
