#pragma once
// The parameter-group framework. A group keeps one current method and one
// value object per method in a copy-on-write array, so switching the method
// never loses another method's values. Copies of a group share the array; the
// first write detaches it. A method is fixed when its value object holds values
// of its own (set, read from a file, or given by the group's constructor).
//
// A value class T provides:
//   bool IsEqual(const T&) const       fixed flag and values, never the title
//   int16_t operator=(const T&)        all or nothing: -1 leaves the target whole
//   void Reset()                       the reset state of SetParam with no value
//   int16_t CopyTitle(const QanGDPBase*)  take-over when both methods are fixed
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZArrayContainer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qang/param/QanGDPTypeDefine.h"

class QanGDPBase : public QanZObjContents, public QanGDPBasicFunctions {
public:
    QanGDPBase() = default;
    QanGDPBase(const QanGDPBase& other) : QanZObjContents(other), m_bFixed(other.m_bFixed), m_Title(other.m_Title) {}
    ~QanGDPBase() override = default;

    // Fixed flag and title; 0.
    int16_t operator=(const QanGDPBase& other)
    {
        m_bFixed = other.m_bFixed;
        m_Title = other.m_Title;
        return 0;
    }

    const char* GetTitle() const { return m_Title.GetText(); }
    // Null empties the title; 0.
    int16_t SetTitle(const char* text)
    {
        if (text)
            m_Title = text;
        else
            m_Title.Empty();
        return 0;
    }
    // What a fixed method takes from a fixed source method: the title. -1 for
    // a null source.
    int16_t CopyTitle(const QanGDPBase* other)
    {
        if (!other)
            return -1;
        m_Title = other->m_Title;
        return 0;
    }

    bool m_bFixed = false;
    QanZString m_Title;
};

class QanGDPSetBase : public QanZObjContents, public QanGDPBasicFunctions {
public:
    QanGDPSetBase() = default;
    QanGDPSetBase(const QanGDPSetBase& other) : QanZObjContents(other) {}
    ~QanGDPSetBase() override = default;
};

template <class T, class E, int32_t N, int32_t D>
class QanGDPSetTemplate : public QanGDPSetBase {
    static_assert(D >= 0 && D < N, "the default method is one of the methods");

public:
    using Value = T;
    using Params = QanZArrayContainer<T, N>;
    static constexpr int32_t kMethodCount = N;
    static constexpr int32_t kDefaultMethod = D;

    // Current method D; a new array of N default values with method D fixed.
    QanGDPSetTemplate() : m_Method(static_cast<E>(D))
    {
        if (T* value = m_Params.GetWritableAt(D))
            value->m_bFixed = true;
    }
    // Shares the other's array.
    QanGDPSetTemplate(const QanGDPSetTemplate& other)
        : QanGDPSetBase(other), m_Method(other.m_Method), m_Params(other.m_Params)
    {
    }
    ~QanGDPSetTemplate() override = default;

    // Current method and a further share of the other's array.
    QanGDPSetTemplate& operator=(const QanGDPSetTemplate& other)
    {
        m_Method = other.m_Method;
        m_Params = other.m_Params;
        return *this;
    }

    virtual bool IsEqual(const QanGDPSetTemplate& other) const
    {
        if (m_Method != other.m_Method)
            return false;
        if (m_Params.Get() && m_Params.Get() == other.m_Params.Get())
            return true;
        for (int32_t i = 0; i < N; ++i) {
            if (!At(i).IsEqual(other.At(i)))
                return false;
        }
        return true;
    }
    virtual bool IsNotEqual(const QanGDPSetTemplate& other) const { return !IsEqual(other); }
    virtual bool operator==(const QanGDPSetTemplate& other) const { return IsEqual(other); }
    // Whether a method's values are computed from the image; none here.
    virtual bool IsAutoMethod(int32_t method) const
    {
        (void)method;
        return false;
    }

    // Completes this group from other, method by method: an unfixed method takes
    // the other's value whole; a method fixed in both takes what CopyTitle
    // takes; a fixed method of an automatic method takes a non-empty title of an
    // unfixed source. Afterwards an unfixed, non-automatic current method follows
    // the other's. -1, with the group unchanged, for a null source or when a
    // source value is refused by its checks.
    virtual int16_t Copy(const QanGDPSetTemplate* other)
    {
        if (!other)
            return -1;
        Params work(m_Params);
        for (int32_t i = 0; i < N; ++i) {
            const T& source = other->At(i);
            const T* mine = Read(work, i);
            if (!mine)
                return -1;
            T value(*mine);
            if (!value.m_bFixed) {
                if ((value = source) != 0)
                    return -1;
            } else if (source.m_bFixed) {
                if (value.CopyTitle(&source) != 0)
                    return -1;
            } else if (IsAutoMethod(i) && !source.m_Title.IsEmpty()) {
                value.m_Title = source.m_Title;
            } else {
                continue;
            }
            T* target = work.GetWritableAt(i);
            if (!target)
                return -1;
            *target = value;
        }
        const T* current = Read(work, static_cast<int32_t>(m_Method));
        const bool follow = current && !current->m_bFixed && !IsAutoMethod(static_cast<int32_t>(m_Method));
        m_Params = work;
        if (follow)
            m_Method = other->m_Method;
        return 0;
    }

    // Like IsEqual but skipping automatic methods and with no shared-array
    // shortcut.
    bool IsEqualIgnoringAuto(const QanGDPSetTemplate& other) const
    {
        if (m_Method != other.m_Method)
            return false;
        for (int32_t i = 0; i < N; ++i) {
            if (IsAutoMethod(i))
                continue;
            if (!At(i).IsEqual(other.At(i)))
                return false;
        }
        return true;
    }

    // The value of a method for reading, null outside 0..N-1. The array stays
    // shared.
    const T* GetParam(int32_t method) const
    {
        if (static_cast<uint32_t>(method) > static_cast<uint32_t>(N - 1))
            return nullptr;
        return &At(method);
    }
    const T* GetCurrentParam() const { return GetParam(static_cast<int32_t>(m_Method)); }
    // The value of a method for writing (the array detached first); null outside
    // 0..N-1 or when no memory.
    T* GetWritableParam(int32_t method)
    {
        if (static_cast<uint32_t>(method) > static_cast<uint32_t>(N - 1))
            return nullptr;
        return m_Params.GetWritableAt(method);
    }

    // Stores or resets one method. Null value: the method is unfixed and put in
    // its reset state, its title kept. Given value: the method takes its fixed
    // flag, title (unless keepTitle) and values. -25001 for a method outside
    // 0..N-1; -1, with the group unchanged, when the values are refused.
    int16_t SetParam(int32_t method, const T* value, bool keepTitle)
    {
        if (static_cast<uint32_t>(method) > static_cast<uint32_t>(N - 1))
            return kQanGDPMethodOutOfRange;
        T staged(At(method));
        if (!value) {
            staged.m_bFixed = false;
            staged.Reset();
        } else {
            QanZString title(staged.m_Title);
            if ((staged = *value) != 0)
                return -1;
            if (keepTitle)
                staged.m_Title = title;
        }
        T* target = m_Params.GetWritableAt(method);
        if (!target)
            return -1;
        *target = staged;
        return 0;
    }

    // Takes the other's current method and, for every method fixed in both, the
    // other's values, keeping this group's titles. -1, with no change, when the
    // other's current method is out of range or unfixed here, or a value is
    // refused.
    int16_t Import(const QanGDPSetTemplate& other)
    {
        const int32_t method = static_cast<int32_t>(other.m_Method);
        if (static_cast<uint32_t>(method) > static_cast<uint32_t>(N - 1) || !At(method).m_bFixed)
            return -1;
        Params work(m_Params);
        for (int32_t i = 0; i < N; ++i) {
            const T& source = other.At(i);
            const T* mine = Read(work, i);
            if (!mine)
                return -1;
            if (!mine->m_bFixed || !source.m_bFixed)
                continue;
            T value(*mine);
            if ((value = source) != 0)
                return -1;
            value.m_Title = mine->m_Title;
            T* target = work.GetWritableAt(i);
            if (!target)
                return -1;
            *target = value;
        }
        m_Params = work;
        m_Method = other.m_Method;
        return 0;
    }

    // Value i, created with the array when the group has none; i in 0..N-1.
    const T& At(int32_t i) const
    {
        const T* value = Read(m_Params, i);
        return value ? *value : DefaultValue();
    }

    // The method slot holds an E as a signed 32-bit number.
    E m_Method;
    mutable Params m_Params;

protected:
    // Whether the value objects of the methods (all, or method 0 alone when the
    // current method is 0) are equal, with the same current method.
    bool IsEqualForDevelopValues(const QanGDPSetTemplate& other) const
    {
        if (m_Method != other.m_Method)
            return false;
        const int32_t last = static_cast<int32_t>(m_Method) == 0 ? 1 : N;
        for (int32_t i = 0; i < last; ++i) {
            if (!At(i).IsEqual(other.At(i)))
                return false;
        }
        return true;
    }
    // Every method's value objects equal, with the same current method.
    bool IsEqualAllValues(const QanGDPSetTemplate& other) const
    {
        if (m_Method != other.m_Method)
            return false;
        for (int32_t i = 0; i < N; ++i) {
            if (!At(i).IsEqual(other.At(i)))
                return false;
        }
        return true;
    }

private:
    static const T* Read(Params& params, int32_t i)
    {
        if (!params.Get() && params.Detach() != 0)
            return nullptr;
        return params.GetAt(i);
    }
    static const T& DefaultValue()
    {
        static const T value{};
        return value;
    }
};
