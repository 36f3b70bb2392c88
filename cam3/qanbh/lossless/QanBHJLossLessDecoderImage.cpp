// Whole-image lossless decode into a TCCB. The scan of a CR2 file is one run
// of samples, the JPEG lines one after the other; the file cuts this run into
// vertical slices of the image, filled row by row from the top, slice after
// slice from the left. DecodeImage undoes the cut, decoding lines as the rows
// of the current slice need them.
#include <algorithm>
#include <cstring>

#include "cam3/qanbh/lossless/QanBHJLossLessDecoder.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"

namespace {

// Width of the first two slices of the fixed three-slice layout (mode 2).
constexpr int32_t kFixedSliceWidth = 1680;

[[noreturn]] void Refuse()
{
    QanBHError::Throw(QanBHJXERR(kJpegErrFrame));
}

int32_t CheckedInt32(int64_t value)
{
    if (value < 0 || value > INT32_MAX)
        Refuse();
    return static_cast<int32_t>(value);
}

int16_t Clamp16(int64_t value)
{
    return static_cast<int16_t>(value < -32768 ? -32768 : (value > 32767 ? 32767 : value));
}

template <class Buffer>
void Allocate(Buffer& buffer, int64_t count)
{
    if (!buffer.Alloc(CheckedInt32(std::max<int64_t>(count, 1)), true))
        QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
    std::memset(buffer.m_Data, 0, static_cast<size_t>(buffer.m_Count) * sizeof(buffer.m_Data[0]));
}

} // namespace

bool QanBHJLossLessDecoder::DecodeImage(QanZTccb* target, QanZProgress* cancel, QanBHJLossLessDecoderThreadJob* job)
{
    switch (m_Mode) {
    case 2:
    case 4:
    case 9:
    case 7:
    case 11:
    case 12:
    case 13:
    case 15:
        break;
    default:
        return false;
    }
    if (!m_Stream.Get()) {
        if (job && m_Mode != 2 && m_Mode != 4)
            job->SetFinished(QanBHJLossLessDecoderThreadJob::kDoneFailed);
        return false;
    }
    bool ok = false;
    try {
        const int64_t across = m_Stream->GetMCUsAcross();
        switch (m_Mode) {
        case 2: {
            // Three slices, the first two of fixed width; the line length is
            // the frame's. No job work in this layout.
            const int32_t length = CheckedInt32(2 * across);
            return DecodeSlices(target, cancel, length, 3, kFixedSliceWidth, length - 2 * kFixedSliceWidth, nullptr);
        }
        case 4:
            return DecodeTwoRowLines(target, cancel);
        case 9: {
            const int32_t length = CheckedInt32(across * m_Frame.m_ComponentCount);
            if (length % 4 != 0 || m_SliceCount < 1 || (m_SliceWidth & 1) != 0)
                break;
            if (job)
                job->m_ImageRect = QanZRect(0, 0, length, m_Stream->GetMCURows());
            if (m_SliceCount == 1) {
                ok = DecodeSlices(target, cancel, length, 1, length, length, job);
                break;
            }
            const int64_t last = m_LastSliceWidth > 0
                                     ? m_LastSliceWidth
                                     : length - int64_t{m_SliceCount - 1} * m_SliceWidth;
            if (last <= 0 || last > length)
                Refuse();
            ok = DecodeSlices(target, cancel, length, m_SliceCount, m_SliceWidth, static_cast<int32_t>(last), job);
            break;
        }
        default:
            ok = DecodeYCbCrImage(target, cancel, job);
            break;
        }
    } catch (const QanBHError& error) {
        ok = Fail(error, "QanBHJLossLessDecoder::DecodeImage");
    }
    // The job learns how the decode ended, so that a reader waiting on it wakes.
    if (job)
        job->SetFinished(ok ? QanBHJLossLessDecoderThreadJob::kDoneOk
                            : (cancel && cancel->IsCancelled()) ? QanBHJLossLessDecoderThreadJob::kDoneCancelled
                                                                : QanBHJLossLessDecoderThreadJob::kDoneFailed);
    return ok;
}

bool QanBHJLossLessDecoder::DecodeSlices(QanZTccb* target, QanZProgress* cancel, int32_t lineLength,
                                         int32_t sliceCount, int32_t sliceWidth, int32_t lastWidth,
                                         QanBHJLossLessDecoderThreadJob* job)
{
    const int32_t L = lineLength;
    // The slices must cover the line exactly: a row buffer holds one line, and
    // a slice wider than it would overrun it.
    if (L <= 0 || sliceCount < 1 || sliceWidth <= 0 || (sliceWidth & 1) != 0 || sliceWidth > L || lastWidth <= 0 ||
        (lastWidth & 1) != 0 || int64_t{sliceCount - 1} * sliceWidth + lastWidth != L)
        Refuse();
    if (!target || target->GetPixelSize() != QanZTccb::kPixelBytes16)
        Refuse();
    const int32_t nf = m_Frame.m_ComponentCount;
    const int32_t height = m_Stream->GetMCURows();

    QanZBufferINT16U line;
    QanZBufferINT16U row;
    Allocate(line, L);
    Allocate(row, L);
    // The last four samples of the previous line: a row may start there.
    uint16_t tail[4] = {};
    auto sampleAt = [&](int32_t position) -> uint16_t {
        if (position < -4)
            Refuse();
        return position < 0 ? tail[4 + position] : line.m_Data[position];
    };
    // Positions index the current line; the first row starts by decoding one.
    int32_t position = L;
    QanZTccbPixelsIO writer;
    int32_t left = 0;
    for (int32_t k = 0; k < sliceCount; ++k) {
        const int32_t width = k + 1 < sliceCount ? sliceWidth : lastWidth;
        const QanZRect rect(left, 0, left + width, height);
        if (writer.Open(target, 1, true, &rect, true) != 0)
            return false;
        bool ok = true;
        for (int32_t r = 0; r < height && ok; ++r) {
            if (cancel && cancel->IsCancelled()) {
                ok = false;
                break;
            }
            uint16_t* out = row.m_Data;
            int32_t filled = 0;
            while (filled < width && position < L - 5) {
                out[filled++] = sampleAt(position);
                out[filled++] = sampleAt(position + 1);
                position += 2;
            }
            // At most four samples of the line are left: the next line is due,
            // unless the very last row can be completed without it.
            const bool lastRow = k + 1 == sliceCount && r + 1 == height;
            if (position >= L - 5 && (!lastRow || width - filled > L - position)) {
                std::copy(line.m_Data + L - 4, line.m_Data + L, tail);
                if (!DecodeInterleavedRow(nf == 4)) {
                    ok = false;
                    break;
                }
                for (int32_t j = 0; j < L; ++j) {
                    const int32_t* decoded = m_pLines[j % nf];
                    line.m_Data[j] = decoded ? static_cast<uint16_t>(decoded[j / nf]) : 0;
                }
                position -= L;
            }
            while (filled < width) {
                if (position + 1 >= L) {
                    ok = false;
                    break;
                }
                out[filled++] = sampleAt(position);
                out[filled++] = sampleAt(position + 1);
                position += 2;
            }
            if (ok && writer.WriteRun(out) != 0)
                ok = false;
        }
        writer.Close();
        if (!ok)
            return false;
        if (job)
            job->AddDecodedArea(target, rect);
        left += width;
    }
    return true;
}

bool QanBHJLossLessDecoder::DecodeTwoRowLines(QanZTccb* target, QanZProgress* cancel)
{
    const int32_t across = m_Stream->GetMCUsAcross();
    if (across & 1)
        return false;
    // Two samples per column make the two rows of a line.
    if (m_Frame.m_ComponentCount != 2 || !target || target->GetPixelSize() != QanZTccb::kPixelBytes16)
        Refuse();
    const int32_t height = m_Stream->GetMCURows();
    QanZBufferINT16U rowA;
    QanZBufferINT16U rowB;
    Allocate(rowA, across);
    Allocate(rowB, across);
    const int32_t half = across / 2;
    QanZTccbPixelsIO writer;
    for (int32_t slice = 0; slice < 2; ++slice) {
        const QanZRect rect(slice * across, 0, (slice + 1) * across, height);
        if (writer.Open(target, 1, true, &rect, true) != 0)
            return false;
        bool ok = true;
        for (int32_t i = 0; i < height / 2 && ok; ++i) {
            if ((cancel && cancel->IsCancelled()) || !DecodeInterleavedRow(false)) {
                ok = false;
                break;
            }
            for (int32_t j = 0; j < half; ++j) {
                rowA.m_Data[2 * j] = static_cast<uint16_t>(m_pLines[0][j]);
                rowA.m_Data[2 * j + 1] = static_cast<uint16_t>(m_pLines[1][j]);
                rowB.m_Data[2 * j] = static_cast<uint16_t>(m_pLines[0][half + j]);
                rowB.m_Data[2 * j + 1] = static_cast<uint16_t>(m_pLines[1][half + j]);
            }
            ok = writer.WriteRun(rowA.m_Data) == 0 && writer.WriteRun(rowB.m_Data) == 0;
        }
        writer.Close();
        if (!ok)
            return false;
    }
    return true;
}

bool QanBHJLossLessDecoder::DecodeYCbCrRow()
{
    const int32_t precision = m_Frame.m_Precision;
    if (precision < 2 || precision > 16)
        return false;
    QanBHJLosslessHaffmanDecoder& s = *m_Stream.Get();
    const QanBHJMCUGeometry& g = m_Frame.m_Geometry;
    const int32_t hv = g.m_HMax * g.m_VMax;
    const int32_t across = g.m_MCUsAcross;
    const int32_t rows = g.m_MCURows;
    const int64_t slots = std::max(int64_t{g.m_VMax} * m_Frame.m_Width, int64_t{hv} * across);
    s.PrepareLines(CheckedInt32(slots), 3);
    if (s.m_RowCounter >= rows)
        return false;
    s.CheckTables(3, true);
    const int32_t first = 1 << (precision - 1);
    const int64_t total = int64_t{across} * rows;
    const int64_t rowBase = int64_t{s.m_RowCounter} * across;
    for (int32_t m = 0; m < across; ++m) {
        if (!s.CanDecode())
            return false;
        for (int32_t c = 0; c < 3; ++c) {
            int32_t* current = s.m_pCurrent[c];
            const int32_t* previous = s.m_pPrevious[c];
            const int32_t own = g.m_Blocks[c];
            const QanBHJHuffDTable& table = *s.m_pTables[c];
            int32_t last = 0;
            // The component's own samples first; the MCU's other slots repeat
            // its last one, so that slot i of every component belongs to the
            // same MCU.
            for (int32_t k = 0; k < hv; ++k) {
                const int32_t i = hv * m + k;
                if (k < own) {
                    const int32_t diff = s.DecodeDifference(table);
                    int32_t prediction;
                    if (s.m_bFirstSample)
                        prediction = k == 0 ? first : last;
                    else if (i == 0)
                        prediction = previous ? previous[0] : first;
                    else
                        prediction = current[i - 1];
                    last = static_cast<int32_t>(static_cast<uint32_t>(diff + prediction) & 0xFFFF);
                    if (!s.CheckStorage())
                        return false;
                }
                current[i] = last;
            }
        }
        s.m_bFirstSample = false;
        int64_t index = rowBase + m;
        if (index == s.m_NextRestart && index + 1 != total &&
            !s.ProcessRestart(index, total, s.m_pPrevious, s.m_bFirstSample, s.m_RestartCount, s.m_NextRestart,
                              s.m_CycleBase)) {
            s.m_ErrorCode = -1;
            return false;
        }
    }
    s.FinishRow(3, m_pLines);
    return true;
}

bool QanBHJLossLessDecoder::DecodeYCbCrImage(QanZTccb* target, QanZProgress* cancel,
                                             QanBHJLossLessDecoderThreadJob* job)
{
    const QanBHJMCUGeometry& g = m_Frame.m_Geometry;
    const int32_t hmax = g.m_HMax;
    const int32_t vmax = g.m_VMax;
    // 2x1 and 2x2 chroma subsampling are laid out; a row pair comes from 2x2.
    if (m_Frame.m_ComponentCount != 3 || hmax != 2 || (vmax != 1 && vmax != 2))
        Refuse();
    const int32_t precision = m_Frame.m_Precision;
    if (precision < 2 || precision > 16)
        return false;
    const int32_t hv = hmax * vmax;
    const int64_t x = m_Frame.m_Width;
    const int64_t y = m_Frame.m_Height;
    const int32_t sliceCount = std::max(m_SliceCount, 1);
    int64_t sliceWidth;
    int64_t imageHeight;
    int64_t rightEdge;
    if (m_Mode == 13) {
        sliceWidth = y / sliceCount;
        imageHeight = x;
        rightEdge = y;
    } else {
        sliceWidth = hv == 4 ? m_SliceWidth / 3 : (sliceCount <= 1 ? x : m_SliceWidth / 2);
        const bool limited = !m_DecodeRect.IsEmpty();
        imageHeight = limited ? int64_t{m_DecodeRect.bottom} - m_DecodeRect.top : y;
        rightEdge = limited ? int64_t{m_DecodeRect.right} - m_DecodeRect.left : x;
    }
    if (job)
        job->m_ImageRect = QanZRect(0, 0, CheckedInt32(rightEdge), CheckedInt32(imageHeight));
    if (!target || target->GetPixelSize() != QanZTccb::kPixelBytesBGR48)
        return false;
    // An empty slice would never take a row; groups of four slots give pixel
    // pairs of two rows, so slices and lines must be even then.
    if (sliceWidth <= 0 || imageHeight <= 0 || (hv == 4 && ((x & 1) != 0 || (sliceWidth & 1) != 0)))
        Refuse();

    int32_t scale = 1;
    int32_t bias = 1 << (precision - 1);
    int32_t offset = 0;
    if (m_Mode == 11) {
        scale = 4;
        bias = (1 << (precision - 1)) - 1 - ((hv - 1) & 3);
    } else if (m_Mode == 12) {
        scale = 4;
        offset = (2 * hv - 1) & 6;
    }
    const bool direct = (m_Mode == 13 || m_Mode == 15) && m_ComponentHint >= 2;

    QanZBufferINT16S rows[2];
    Allocate(rows[0], 3 * sliceWidth);
    if (vmax == 2)
        Allocate(rows[1], 3 * sliceWidth);

    // Pixel of slot i of the MCU row just decoded: blue, green, red.
    auto convertSlot = [&](int64_t slot, int16_t* out) {
        const int64_t luma = m_pLines[0][slot];
        const int64_t cb = (int64_t{m_pLines[1][slot]} - bias) * scale + offset;
        const int64_t cr = (int64_t{m_pLines[2][slot]} - bias) * scale + offset;
        if (direct) {
            out[0] = Clamp16(luma + cb);
            out[1] = Clamp16(luma + (cb * -3112) / 16384 - (cr * 8192) / 16384);
            out[2] = Clamp16(luma + cr);
        } else {
            out[0] = Clamp16(luma + (cb * 29032) / 16384);
            out[1] = Clamp16(luma + (cb * -5638) / 16384 - (cr * 11700) / 16384);
            out[2] = Clamp16(luma + (cr * 22970) / 16384);
        }
    };
    int64_t currentWidth = sliceWidth;
    // Slots [offset, offset + count) of the MCU row to pixels from pixel on.
    auto convert = [&](int64_t first, int64_t count, int64_t pixel) {
        if (pixel + count / vmax > currentWidth)
            Refuse();
        if (hv == 4) {
            for (int64_t group = 0; group < count / 4; ++group) {
                const int64_t a = first + 4 * group;
                const int64_t p = 3 * (pixel + 2 * group);
                convertSlot(a, rows[0].m_Data + p);
                convertSlot(a + 1, rows[0].m_Data + p + 3);
                convertSlot(a + 2, rows[1].m_Data + p);
                convertSlot(a + 3, rows[1].m_Data + p + 3);
            }
        } else {
            for (int64_t j = 0; j < count; ++j)
                convertSlot(first + j, rows[0].m_Data + 3 * (pixel + j));
        }
    };

    QanZTccbPixelsIO writer;
    int64_t left = 0;
    QanZRect rect(0, 0, CheckedInt32(sliceWidth), CheckedInt32(imageHeight));
    if (writer.Open(target, 1, true, &rect, true) != 0)
        return false;
    bool open = true;
    bool ok = true;
    bool finished = false;
    int32_t slice = 0;
    int64_t need = sliceWidth * vmax;
    int64_t pixel = 0;
    int64_t rowsDone = 0;
    const int64_t available = vmax * x;
    for (int32_t r = 0; r < g.m_MCURows && ok && !finished; ++r) {
        if ((cancel && cancel->IsCancelled()) || !DecodeYCbCrRow()) {
            ok = false;
            break;
        }
        int64_t first = 0;
        int64_t remaining = available;
        while (remaining > 0 && ok && !finished) {
            if (need > remaining) {
                // The output row goes on in the next MCU row.
                convert(first, remaining, pixel);
                pixel += remaining / vmax;
                need -= remaining;
                break;
            }
            convert(first, need, pixel);
            first += need;
            remaining -= need;
            if (writer.WriteRun(rows[0].m_Data) != 0 || (vmax == 2 && writer.WriteRun(rows[1].m_Data) != 0)) {
                ok = false;
                break;
            }
            rowsDone += vmax;
            if (rowsDone == imageHeight) {
                open = false;
                if (writer.Close() != 0) {
                    ok = false;
                    break;
                }
                if (job)
                    job->AddDecodedArea(target, rect);
                // After the last slice the rest of the scan is not needed.
                if (slice + 1 >= sliceCount) {
                    finished = true;
                    break;
                }
                ++slice;
                left += currentWidth;
                if (slice + 1 >= sliceCount) {
                    currentWidth = rightEdge - left;
                    if (currentWidth <= 0 || (hv == 4 && (currentWidth & 1) != 0))
                        Refuse();
                    Allocate(rows[0], 3 * currentWidth);
                    if (vmax == 2)
                        Allocate(rows[1], 3 * currentWidth);
                }
                rect = QanZRect(CheckedInt32(left), 0, CheckedInt32(left + currentWidth), CheckedInt32(imageHeight));
                if (writer.Open(target, 1, true, &rect, true) != 0) {
                    ok = false;
                    break;
                }
                open = true;
                rowsDone = 0;
            }
            need = currentWidth * vmax;
            pixel = 0;
        }
    }
    if (open && writer.Close() != 0)
        ok = false;
    if (ok && job)
        job->AddDecodedArea(target, rect);
    return ok;
}
