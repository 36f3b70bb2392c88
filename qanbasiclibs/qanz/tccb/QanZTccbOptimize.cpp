// Block deduplication: blocks of equal content among the blocks of one TCCB, or
// between corresponding blocks of two TCCBs, are made to share one store block.
// The store decides equality (content hash, then bytes) and moves the
// references; the TCCBs' tables take the kept number.
#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbBlockPosMap.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "qanbasiclibs/qanz/vm/QanZMemVirtual.h"

namespace {

// One position of the first TCCB that may share its block.
struct _QANZTCCBSECTION_OPTIMIZE_TMP_BUFF {
    int32_t column;
    int32_t row;
    int32_t block;
};
using Candidate = _QANZTCCBSECTION_OPTIMIZE_TMP_BUFF;

// Below this many candidates pairwise comparison is cheaper than hashing.
constexpr size_t kBucketThreshold = 30;
constexpr uint32_t kBucketCount = 2048;

int64_t FloorDiv(int64_t a, int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

class Merger {
public:
    Merger(QanZMemVirtual* store, QanZTccb* first, bool includeSpilled, QanZTccbBlockPosMap* map)
        : m_Store(store), m_First(first), m_IncludeSpilled(includeSpilled), m_Map(map)
    {
    }

    // The kept number when the two blocks were equal and now share, else -1.
    int32_t Merge(int32_t a, int32_t b) { return std::max<int32_t>(m_Store->Merge(a, b, m_IncludeSpilled, m_Map), -1); }

    // Merges two candidates; both and the first TCCB's table take the kept number.
    void MergeCandidates(Candidate& a, Candidate& b)
    {
        const int32_t kept = Merge(a.block, b.block);
        if (kept < 0)
            return;
        for (Candidate* c : {&a, &b}) {
            if (c->block != kept) {
                c->block = kept;
                m_First->SetBlock(c->column, c->row, kept);
            }
        }
    }

    bool Eligible(int32_t block) const { return m_IncludeSpilled || !m_Store->IsSwappedOut(block); }

    uint32_t Bucket(int32_t block) const
    {
        const uint32_t h = m_Store->GetCheckSum(block, true, m_IncludeSpilled);
        return (h ^ (h >> 16)) & (kBucketCount - 1);
    }

    QanZMemVirtual* m_Store;
    QanZTccb* m_First;
    bool m_IncludeSpilled;
    QanZTccbBlockPosMap* m_Map;
};

void MergeCandidateList(Merger& merger, std::vector<Candidate>& candidates)
{
    const size_t n = candidates.size();
    if (n < kBucketThreshold) {
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j)
                if (candidates[i].block != candidates[j].block)
                    merger.MergeCandidates(candidates[i], candidates[j]);
        return;
    }
    std::vector<std::vector<size_t>> buckets(kBucketCount);
    for (size_t i = 0; i < n; ++i)
        buckets[merger.Bucket(candidates[i].block)].push_back(i);
    std::vector<Candidate> group;
    for (const auto& bucket : buckets) {
        if (bucket.size() < 2)
            continue;
        group.clear();
        for (size_t index : bucket)
            group.push_back(candidates[index]);
        std::stable_sort(group.begin(), group.end(),
                         [](const Candidate& a, const Candidate& b) { return a.block < b.block; });
        // Runs of one number are already shared: only their first member is
        // compared, as the first and as the second of a pair.
        for (size_t i = 0; i < group.size(); ++i) {
            if (i > 0 && group[i].block == group[i - 1].block)
                continue;
            for (size_t j = i + 1; j < group.size(); ++j) {
                if (group[j].block == group[i].block || group[j].block == group[j - 1].block)
                    continue;
                merger.MergeCandidates(group[i], group[j]);
            }
        }
    }
}

} // namespace

int16_t QanZTccbSection::Optimize(QanZTccb* first, QanZTccb* second, const QanZRect* rect, bool collect,
                                  bool includeSpilled, const QanZRect* target, QanZTccbBlockPosMap* map)
{
    if (!first)
        return 0;
    // The image rectangle is read under the TCCB's own lock, which comes before
    // the section lock.
    QanZRect area;
    if (rect)
        area = *rect;
    else
        first->GetImageRect(&area);
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    if (!m_pStore)
        return 0;
    Merger merger(m_pStore, first, includeSpilled, map);
    std::vector<Candidate> candidates;

    if (second) {
        int64_t originX = area.left;
        int64_t originY = area.top;
        if (target) {
            QanZRect o = *target;
            o.right = static_cast<int32_t>(std::min<int64_t>(o.right, static_cast<int64_t>(o.left) + area.right - area.left));
            o.bottom =
                static_cast<int32_t>(std::min<int64_t>(o.bottom, static_cast<int64_t>(o.top) + area.bottom - area.top));
            if (o.right <= o.left || o.bottom <= o.top)
                o = QanZRect();
            area.right = static_cast<int32_t>(static_cast<int64_t>(area.left) + o.right - o.left);
            area.bottom = static_cast<int32_t>(static_cast<int64_t>(area.top) + o.bottom - o.top);
            originX = o.left;
            originY = o.top;
        }
        const QanZRect blocks = first->GetBlockRect(area);
        const int64_t secondColumn = FloorDiv(originX, second->GetBlockWidth());
        const int64_t secondRow = FloorDiv(originY, second->GetBlockHeight());
        if (collect) {
            try {
                const int64_t positions = std::max<int64_t>(0, static_cast<int64_t>(blocks.right) - blocks.left) *
                                          std::max<int64_t>(0, static_cast<int64_t>(blocks.bottom) - blocks.top);
                candidates.reserve(static_cast<size_t>(positions));
            } catch (const std::exception&) {
                return kErrNoMemory;
            }
        }
        for (int64_t row = blocks.top; row < blocks.bottom; ++row) {
            for (int64_t column = blocks.left; column < blocks.right; ++column) {
                const int32_t b = first->GetBlock(static_cast<int32_t>(column), static_cast<int32_t>(row));
                const int64_t c2 = secondColumn + (column - blocks.left);
                const int64_t r2 = secondRow + (row - blocks.top);
                if (c2 < INT32_MIN || c2 > INT32_MAX || r2 < INT32_MIN || r2 > INT32_MAX)
                    continue;
                const int32_t d = second->GetBlock(static_cast<int32_t>(c2), static_cast<int32_t>(r2));
                if (b < 0 || d < 0 || b == d)
                    continue;
                const int32_t kept = merger.Merge(b, d);
                if (kept >= 0) {
                    if (b != kept)
                        first->SetBlock(static_cast<int32_t>(column), static_cast<int32_t>(row), kept);
                    if (d != kept)
                        second->SetBlock(static_cast<int32_t>(c2), static_cast<int32_t>(r2), kept);
                } else if (collect && merger.Eligible(b)) {
                    candidates.push_back({static_cast<int32_t>(column), static_cast<int32_t>(row), b});
                }
            }
        }
        const int32_t f1 = first->m_FillBlock;
        const int32_t f2 = second->m_FillBlock;
        if (f1 >= 0 && f2 >= 0 && f1 != f2) {
            const int32_t kept = merger.Merge(f1, f2);
            if (kept >= 0) {
                first->m_FillBlock = kept;
                second->m_FillBlock = kept;
            }
        }
        if (candidates.empty())
            return 0;
    } else {
        const QanZRect blocks = first->GetBlockRect(area);
        try {
            for (int64_t row = blocks.top; row < blocks.bottom; ++row) {
                for (int64_t column = blocks.left; column < blocks.right; ++column) {
                    const int32_t b = first->GetBlock(static_cast<int32_t>(column), static_cast<int32_t>(row));
                    if (b >= 0 && merger.Eligible(b))
                        candidates.push_back({static_cast<int32_t>(column), static_cast<int32_t>(row), b});
                }
            }
        } catch (const std::exception&) {
            return kErrNoMemory;
        }
    }
    try {
        MergeCandidateList(merger, candidates);
    } catch (const std::exception&) {
        return kErrNoMemory;
    }
    return 0;
}

int16_t QanZTccb::OptimizeRect(const QanZRect& rect, bool includeSpilled, QanZProgress*)
{
    QanZSemaphoreX::ScopedExLock lock(&m_TccbLock, QANZ_HERE);
    if (!m_pSection)
        return 0;
    return m_pSection->Optimize(this, nullptr, &rect, true, includeSpilled, nullptr, nullptr);
}
