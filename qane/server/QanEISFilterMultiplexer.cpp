#include "qane/server/QanEISFilterMultiplexer.h"

#include <new>

#include "qanbasiclibs/qanz/math/QanZProgressDivide.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"

QanEISFilterMultiplexer::~QanEISFilterMultiplexer()
{
    m_CopyReader.Close();
    m_spCopy.Set(nullptr, 0);
}

int16_t QanEISFilterMultiplexer::NewBranch(QanZObjContainer<QanEImageServer>& holder)
{
    if (!IsMaster())
        return m_spMaster->NewBranch(holder);
    auto* branch = new (std::nothrow) QanEISFilterMultiplexer;
    if (!branch)
        return -1;
    QanZObjContainer<QanEImageServer> made;
    made.Set(branch, sizeof *branch);
    // The branch shares ownership of this master: add a share through a holder
    // that already owns it, or start the first one here.
    QanZObjContainer<QanEImageServer> self;
    self.Set(this, sizeof *this);
    branch->m_spMaster.Set(this, sizeof *this);
    const int16_t result = branch->SetSrcHolder(self);
    if (result != 0)
        return result;
    holder = made;
    return 0;
}

int16_t QanEISFilterMultiplexer::FetchArea(const QanZRect& area, QanZProgress* progress,
                                           QanZObjContainer<QanZTccb>& holder)
{
    QanEISFilterMultiplexer* master = Master();
    QanZSemaphoreX::ScopedExLock fetch(&master->m_FetchLock, QANZ_HERE);
    int16_t result = master->QanEImageServerFilterCache::OpenTccbRead(&area, progress, nullptr);
    if (result != 0)
        return result;
    QanZTccb* bitmap = master->GetTccbReadBitmap();
    QanZTccb* copy = bitmap ? bitmap->Dup() : nullptr;
    holder.Set(copy, 0);
    if (!copy)
        result = -1;
    master->CloseTccbRead();
    // A branch answers property queries from its own record while it reads, so
    // that it never looks into a master another reader is opening.
    if (result == 0 && this != master && m_pSrc)
        SnapshotProperties(m_pSrc);
    return result;
}

int16_t QanEISFilterMultiplexer::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    static constexpr const char* kFunction = "QanEISFilterMultiplexer::OpenSequentialRead";
    m_ReadLock.ExLock(QANZ_HERE);
    const QanZRect rect = ResolveArea(area, false);
    StartProgressDivide(progress, rect.bottom - rect.top);
    QanZObjContainer<QanZProgressDivide> divide;
    GetProgressDivide(divide);
    int16_t result = FetchArea(rect, divide.Get(), m_spCopy);
    if (result == 0) {
        result = m_CopyReader.Open(m_spCopy.Get(), 1, false, &rect, false);
        if (result != 0)
            m_spCopy.Set(nullptr, 0);
    }
    if (result != 0) {
        m_ReadLock.ExUnlock();
        EndProgressDivide();
        return QANE_REPORT(result, kFunction);
    }
    m_nRowCount = 0;
    m_bReaderOpen = true;
    return 0;
}

int16_t QanEISFilterMultiplexer::GetLine(void* row)
{
    if (!m_spCopy.Get())
        return -1;
    const int16_t result = m_CopyReader.ReadRun(row);
    if (result != 0)
        return result;
    return SetProgressDividePos(static_cast<int32_t>(m_nRowCount++));
}

int16_t QanEISFilterMultiplexer::CloseSequentialRead()
{
    int16_t result = -1;
    if (m_spCopy.Get()) {
        const int16_t closed = m_CopyReader.Close();
        m_spCopy.Set(nullptr, 0);
        const int16_t ended = EndProgressDivide();
        result = closed != 0 ? closed : ended;
    } else {
        EndProgressDivide();
    }
    if (this != Master())
        m_bOwnProperties = false;
    if (m_bReaderOpen) {
        m_bReaderOpen = false;
        m_ReadLock.ExUnlock();
    }
    return result;
}

int16_t QanEISFilterMultiplexer::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect)
{
    return Master()->QanEImageServerFilterCache::GetCacheManKey(key, secondKey, rect);
}
