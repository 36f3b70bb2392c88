#pragma once
// Arrays with room for N elements inside the object and a heap array beyond that.
// QanZInlineArray<T,N> of numbers is a row; QanZInlineArray<QanZInlineArray<T,M>,N>
// is a table of such rows. No virtual functions, no booking.
//
// Invariant of both: m_Data is null exactly when m_Count is 0 after a release;
// otherwise it points at the inline block (m_Count <= N) or at a heap array of
// m_Count elements (m_Count > N). A failed allocation leaves the array empty.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "qanbasiclibs/qanz/core/QanZMemAlloc.h"

template <class T, int N>
class QanZInlineArray {
    static_assert(std::is_arithmetic_v<T>, "a row holds numbers");
    static_assert(N > 0, "the inline block needs room");

public:
    QanZInlineArray() = default;
    // Copying a row is the table's business (rows are copied value by value there).
    QanZInlineArray(const QanZInlineArray&) = delete;
    QanZInlineArray& operator=(const QanZInlineArray&) = delete;
    ~QanZInlineArray() { Release(); }

    // Drops the old values and holds max(count, 0) zeros: 0, or -1 when the heap
    // array cannot be had (the row is then empty).
    int16_t Resize(int32_t count)
    {
        if (SetCount(count) != 0)
            return -1;
        std::fill(m_Data, m_Data + m_Count, T());
        return 0;
    }

    int32_t GetCount() const { return m_Count; }
    T* GetData() const { return m_Data; }

    int32_t m_Count = 0;
    T* m_Data = nullptr;
    T m_Inline[N];

private:
    template <class, int>
    friend class QanZInlineArray;

    void Release()
    {
        if (m_Data && m_Count > N)
            delete[] m_Data;
        m_Count = 0;
        m_Data = nullptr;
    }

    // Storage for count values, contents undefined: 0, or -1 and empty.
    int16_t SetCount(int32_t count)
    {
        Release();
        count = std::max(count, 0);
        if (count <= N) {
            m_Count = count;
            m_Data = m_Inline;
            return 0;
        }
        size_t bytes = 0;
        if (!QanZMemBufferBytes(count, sizeof(T), &bytes) || QanZMemInjectedFailure(bytes))
            return -1;
        T* data = new (std::nothrow) T[static_cast<size_t>(count)];
        if (!data)
            return -1;
        m_Count = count;
        m_Data = data;
        return 0;
    }
};

template <class T, int M, int N>
class QanZInlineArray<QanZInlineArray<T, M>, N> {
    static_assert(N > 0, "the inline block needs room");

public:
    using Row = QanZInlineArray<T, M>;

    QanZInlineArray() = default;
    QanZInlineArray(const QanZInlineArray& other) { *this = other; }

    // Takes the other table's shape and values, reusing rows whose sizes match. A
    // row that cannot be allocated stays empty.
    QanZInlineArray& operator=(const QanZInlineArray& other)
    {
        if (this == &other)
            return *this;
        if (m_Count != other.m_Count) {
            ReleaseRows();
            Alloc(other.m_Count);
        }
        if (!m_Data || !other.m_Data)
            return *this;
        for (int32_t r = 0; r < m_Count; ++r) {
            Row& row = m_Data[r];
            const Row& source = other.m_Data[r];
            if (row.m_Count != source.m_Count && row.SetCount(source.m_Count) != 0)
                continue;
            if (row.m_Data && source.m_Data && row.m_Count > 0)
                std::memcpy(row.m_Data, source.m_Data, static_cast<size_t>(row.m_Count) * sizeof(T));
        }
        return *this;
    }

    ~QanZInlineArray() { ReleaseRows(); }

    // Holds rows rows: empty heap rows beyond N, else the inline rows as they are
    // (with whatever they held). 0, or -1 when the heap rows cannot be had (the
    // table is then empty). Heap rows held before are released first.
    int16_t Alloc(int32_t rows)
    {
        ReleaseRows();
        if (rows < 1)
            return 0;
        if (rows <= N) {
            m_Count = rows;
            m_Data = m_Inline;
            return 0;
        }
        size_t bytes = 0;
        if (!QanZMemBufferBytes(rows, sizeof(Row), &bytes) || QanZMemInjectedFailure(bytes))
            return -1;
        Row* data = new (std::nothrow) Row[static_cast<size_t>(rows)];
        if (!data)
            return -1;
        m_Count = rows;
        m_Data = data;
        return 0;
    }

    // rows rows of columns zeros each (columns < 0: as many as rows): 0, or -1 when
    // the rows or any row could not be allocated (such a row is empty).
    int16_t Resize2D(int32_t rows, int32_t columns)
    {
        const int16_t result = Alloc(std::max(rows, 0));
        if (result != 0)
            return result;
        int16_t rowResult = 0;
        for (int32_t r = 0; r < m_Count; ++r) {
            if (m_Data[r].Resize(columns < 0 ? rows : columns) != 0)
                rowResult = -1;
        }
        return rowResult;
    }

    int32_t GetCount() const { return m_Count; }
    Row* GetData() const { return m_Data; }

    int32_t m_Count = 0;
    Row* m_Data = nullptr;
    Row m_Inline[N];

private:
    void ReleaseRows()
    {
        if (m_Data && m_Count > N)
            delete[] m_Data;
        m_Count = 0;
        m_Data = nullptr;
    }
};
