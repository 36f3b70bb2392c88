// Line decoding of lossless JPEG streams: modes 0, 1, 3 and 6.
#include "cam3/qanbh/lossless/QanBHJLossLessDecoder.h"

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"

namespace {

uint16_t Low16(int32_t value)
{
    return static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFF);
}

} // namespace

void QanBHJLossLessDecoder::CheckLineRange(int64_t start, int64_t count, int64_t width)
{
    if (start < 0 || count < 0 || start + count > width)
        QanBHError::Throw(QanBHJXERR(kJpegErrFrame));
}

bool QanBHJLossLessDecoder::DecodeLine(uint16_t* destination, int32_t start, int32_t count)
{
    if (!m_Stream.Get())
        return false;
    try {
        switch (m_Mode) {
        case 0:
        case 1:
        case 3:
        case 6:
            return DecodeLineLossless(destination, start, count);
        case 5:
        case 8:
        case 10:
        case 14:
        case 16:
            return DecodeLineRaw(destination, start, count);
        case 17:
            return DecodeLineMode17(destination, start, count);
        default:
            return false;
        }
    } catch (const QanBHError& error) {
        return Fail(error, "QanBHJLossLessDecoder::DecodeLine");
    }
}

bool QanBHJLossLessDecoder::DecodeLineLossless(uint16_t* destination, int32_t start, int32_t count)
{
    const int32_t precision = m_Frame.m_Precision;
    if (precision < 2 || precision > 16)
        return false;
    const int32_t nf = m_Frame.m_ComponentCount;
    // Every index below counts MCUs: the line buffers hold one sample per
    // component and MCU.
    const int32_t across = m_Stream->GetMCUsAcross();

    if (m_Mode == 0) {
        if (nf != 2)
            return false;
        if (count < 0)
            count = across - start;
        if (destination)
            CheckLineRange(start, count, across);
        int32_t half = 0;
        if (m_bDecodeNext) {
            if (!DecodeRowCore())
                return false;
            m_bDecodeNext = false;
        } else {
            half = across / 2;
            m_bDecodeNext = true;
        }
        if (destination) {
            for (int32_t i = 0; i < count; ++i) {
                const int32_t k = start + i;
                destination[i] = Low16(m_pLines[k & 1][half + k / 2]);
            }
        }
        return true;
    }

    if (m_Mode == 1 || m_Mode == 6) {
        if (nf != 2 && nf != 4)
            return false;
        if (count < 0)
            count = 0;
        if (destination)
            CheckLineRange(start, count, int64_t{nf} * across);
        if (!DecodeInterleavedRow(false))
            return false;
        if (destination) {
            for (int32_t i = 0; i < count; ++i) {
                const int32_t k = start + i;
                destination[i] = Low16(m_pLines[k % nf][k / nf]);
            }
        }
        return true;
    }

    // Mode 3: start and count in MCUs; grey pairs give six samples per MCU, a
    // plain pair two and a colour MCU three.
    if (nf < 1 || nf > 3)
        return false;
    if (count < 0)
        count = across - start;
    if (destination)
        CheckLineRange(start, count, across);
    if (!DecodeRowCore())
        return false;
    if (!destination)
        return true;
    uint16_t* out = destination;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = start + i;
        if (nf == 1) {
            *out++ = Low16(m_pLines[0][x]);
        } else if (nf == 3) {
            *out++ = Low16(m_pLines[0][x]);
            *out++ = Low16(m_pLines[1][x]);
            *out++ = Low16(m_pLines[2][x]);
        } else if (m_bGreyToRGB) {
            const uint16_t a = Low16(m_pLines[0][x]);
            const uint16_t b = Low16(m_pLines[1][x]);
            *out++ = a;
            *out++ = a;
            *out++ = a;
            *out++ = b;
            *out++ = b;
            *out++ = b;
        } else {
            *out++ = Low16(m_pLines[0][x]);
            *out++ = Low16(m_pLines[1][x]);
        }
    }
    return true;
}

bool QanBHJLossLessDecoder::DecodeRowCore()
{
    QanBHJLosslessHaffmanDecoder& s = *m_Stream.Get();
    const int32_t nf = m_Frame.m_ComponentCount;
    const int32_t across = s.GetMCUsAcross();
    const int32_t rows = s.GetMCURows();
    s.PrepareLines(across, nf);
    if (s.m_RowCounter >= rows)
        return false;
    s.CheckTables(nf, true);
    const int32_t first = s.FirstPrediction();
    const int32_t pt = s.m_PointTransform;
    const int32_t predictor = s.m_Predictor;
    const int64_t total = int64_t{across} * rows;
    const int64_t rowBase = int64_t{s.m_RowCounter} * across;

    for (int32_t x = 0; x < across; ++x) {
        // The end of the data lets the MCU that met it complete.
        if (!s.CanDecode())
            return false;
        for (int32_t c = 0; c < nf; ++c) {
            const int32_t diff = s.DecodeDifference(*s.m_pTables[c]);
            if (!s.CheckStorage())
                return false;
            int32_t* current = s.m_pCurrent[c];
            const int32_t* previous = s.m_pPrevious[c];
            // Predictor terms are the samples before the point-transform shift.
            int32_t prediction;
            if (s.m_bFirstSample) {
                prediction = first;
            } else if (x == 0) {
                prediction = previous ? previous[0] >> pt : first;
            } else if (!previous) {
                prediction = current[x - 1] >> pt;
            } else {
                const int32_t ra = current[x - 1] >> pt;
                const int32_t rb = previous[x] >> pt;
                const int32_t rc = previous[x - 1] >> pt;
                switch (predictor) {
                case 1: prediction = ra; break;
                case 2: prediction = rb; break;
                case 3: prediction = rc; break;
                case 4: prediction = ra + rb - rc; break;
                case 5: prediction = ra + ((rb - rc) >> 1); break;
                case 6: prediction = rb + ((ra - rc) >> 1); break;
                default: prediction = (ra + rb) / 2; break;
                }
            }
            const uint32_t sample = static_cast<uint32_t>(diff + prediction) & 0xFFFF;
            current[x] = static_cast<int32_t>(sample << pt);
        }
        s.m_bFirstSample = false;
        int64_t index = rowBase + x;
        if (index == s.m_NextRestart && index + 1 != total &&
            !s.ProcessRestart(index, total, s.m_pPrevious, s.m_bFirstSample, s.m_RestartCount, s.m_NextRestart,
                              s.m_CycleBase))
            return false;
    }
    s.FinishRow(nf, m_pLines);
    return true;
}

bool QanBHJLossLessDecoder::DecodeInterleavedRow(bool tolerateEnd)
{
    QanBHJLosslessHaffmanDecoder& s = *m_Stream.Get();
    const int32_t nf = m_Frame.m_ComponentCount;
    if (nf != 2 && nf != 4)
        QanBHError::Throw(QanBHJXERR(kJpegErrFrame));
    const int32_t precision = m_Frame.m_Precision;
    if (precision < 2 || precision > 16)
        return false;
    const int32_t across = s.GetMCUsAcross();
    const int32_t rows = s.GetMCURows();
    s.PrepareLines(across, nf);
    if (s.m_RowCounter >= rows)
        return false;
    s.CheckTables(nf, true);
    const int32_t first = s.FirstPrediction();
    // Four-component frames pass over the end of the data.
    const bool passEnd = tolerateEnd && nf == 4;
    auto atEnd = [&s]() { return s.m_ErrorCode == 0 && s.GetCacheStatus() == kErrStorageEndOfData; };
    if (!s.CanDecode())
        return passEnd && atEnd();
    const int64_t total = int64_t{across} * rows;
    const int64_t rowBase = int64_t{s.m_RowCounter} * across;

    for (int32_t x = 0; x < across; ++x) {
        if (x > 0 && !s.CanDecode()) {
            if (passEnd && atEnd())
                break;
            return false;
        }
        for (int32_t c = 0; c < nf; ++c) {
            const int32_t diff = s.DecodeDifference(*s.m_pTables[c]);
            int32_t* current = s.m_pCurrent[c];
            int32_t prediction;
            if (x > 0)
                prediction = current[x - 1];
            else if (s.m_bFirstSample || !s.m_pPrevious[c])
                prediction = first;
            else
                prediction = s.m_pPrevious[c][0];
            current[x] = static_cast<int32_t>(static_cast<uint32_t>(diff + prediction) & 0xFFFF);
        }
        if (!s.CheckStorage())
            return false;
        s.m_bFirstSample = false;
        int64_t index = rowBase + x;
        if (index == s.m_NextRestart && index + 1 != total &&
            !s.ProcessRestart(index, total, s.m_pPrevious, s.m_bFirstSample, s.m_RestartCount, s.m_NextRestart,
                              s.m_CycleBase)) {
            s.m_ErrorCode = -1;
            return false;
        }
    }
    s.FinishRow(nf, m_pLines);
    return true;
}
