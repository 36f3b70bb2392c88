#include "qane/develop/QanEISDevelopTMC.h"

#include <algorithm>

#include "qane/develop/QanEDevelopStageKey.h"

QanEISDevelopTMC::~QanEISDevelopTMC()
{
    if (m_bStageOpen)
        CloseSequentialRead();
}

int16_t QanEISDevelopTMC::SetFactors(int32_t factA, int32_t factB)
{
    m_TMCFact = factA;
    m_TMCFactGb = factB;
    return 0;
}

int16_t QanEISDevelopTMC::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    m_StageLock.ExLock(QANZ_HERE);
    if (m_bStageOpen) {
        m_StageLock.ExUnlock();
        return QANE_REPORT(-1, "QanEISDevelopTMC::OpenSequentialRead");
    }
    m_rcAreaTMC = ResolveArea(area, false);
    int16_t result = 0;
    if (m_TMCFact != 0 || m_TMCFactGb != 0)
        result = SetNeighborhood(1, 1, 0);
    if (result == 0)
        result = QanEImageServerFilterBuffer::OpenSequentialRead(&m_rcAreaTMC, progress);
    if (result != 0) {
        m_StageLock.ExUnlock();
        return QANE_REPORT(result, "QanEISDevelopTMC::OpenSequentialRead");
    }
    m_nLine = static_cast<uint32_t>(m_rcAreaTMC.top);
    m_bStageOpen = true;
    return 0;
}

void QanEISDevelopTMC::CorrectLine(uint16_t* line, const uint16_t* const* rows, int32_t n, int32_t phase) const
{
    // Which columns hold green and which factor weighs the horizontal sum.
    int32_t first;
    bool phase2;
    switch (phase) {
    case 0: first = 1; phase2 = false; break;
    case 1: first = 0; phase2 = false; break;
    case 2: first = 0; phase2 = true; break;
    case 3: first = 1; phase2 = true; break;
    default: return;
    }
    const uint16_t* cur = rows[0];
    const uint16_t* up = rows[-1];
    const uint16_t* down = rows[1];
    const int64_t fh = phase2 ? m_TMCFact : m_TMCFactGb;
    const int64_t fv = phase2 ? m_TMCFactGb : m_TMCFact;
    for (int32_t i = first; i < n; i += 2) {
        const int32_t h = cur[i - 1] + cur[i + 1];
        const int32_t v = up[i] + down[i];
        const int32_t d = up[i - 1];
        if (cur[i] > kSaturation || d > kSaturation || v > 2 * kSaturation || h > 2 * kSaturation) {
            line[i] = static_cast<uint16_t>((cur[i] + d) / 2);
            continue;
        }
        // 64-bit: the factors are unchecked and the product may pass 2^31.
        const int64_t t = fh * h - fv * v;
        line[i] = static_cast<uint16_t>(std::clamp<int64_t>(line[i] + t / 16384, 0, 65535));
    }
}

int16_t QanEISDevelopTMC::GetLine(void* row)
{
    if (!m_bStageOpen)
        return -1;
    int16_t result = QanEImageServerFilterBuffer::GetLine(row);
    if (result != 0)
        return result;
    if ((m_TMCFact != 0 || m_TMCFactGb != 0) && row) {
        result = LockNeighborLines(false, 0);
        if (result == 0) {
            RowTable rows = GetNeighborLine(0, 0);
            if (!rows) {
                result = -1;
            } else {
                const int32_t phase = QanEBayerPhaseAt(m_rcAreaTMC.left, static_cast<int32_t>(m_nLine), GetBayerPattern());
                CorrectLine(static_cast<uint16_t*>(row), reinterpret_cast<const uint16_t* const*>(rows),
                            m_rcAreaTMC.right - m_rcAreaTMC.left, phase);
            }
            UnlockNeighborLines();
        }
    }
    ++m_nLine;
    return result;
}

int16_t QanEISDevelopTMC::CloseSequentialRead()
{
    if (!m_bStageOpen)
        return -1;
    const int16_t result = QanEImageServerFilterBuffer::CloseSequentialRead();
    m_nLine = 0;
    m_bStageOpen = false;
    m_StageLock.ExUnlock();
    return result;
}

int16_t QanEISDevelopTMC::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* areaKey, QanZRect* rect)
{
    const int16_t result = GetSrcCacheManKey(key, areaKey, rect);
    if (result != 0 || !key || (m_TMCFact == 0 && m_TMCFactGb == 0))
        return result;
    QanZCacheManKey own;
    own.AddInt(kClassId);
    own.AddInt(m_TMCFact);
    own.AddInt(m_TMCFactGb);
    if (QanEAddStageKey(key, areaKey, rect, own))
        QanEGrowRect(rect, 1, 1);
    return result;
}
