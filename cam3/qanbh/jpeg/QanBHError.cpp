#include "cam3/qanbh/jpeg/QanBHError.h"

void QanBHError::Throw(const QanBHError& error)
{
    throw QanBHError(error.m_Code, error.m_Kind);
}

bool QanBHError::EndsDecode() const
{
    return m_Kind == kKindProblem &&
           (m_Code == kJpegProblemEndOfData || m_Code == kJpegProblemMarkerSearch ||
            m_Code == kJpegProblemSourceStatus1 || m_Code == kJpegProblemSourceFailed);
}
