// PodArray: a growable array of plain data (records, characters, bytes) that says when it
// cannot grow instead of throwing, and never grows past the byte limit it is made with.
//
//   PodArray<char> text(kMaxBytes);
//   if (!text.Append("abc", 4)) return ERROR_NOT_ENOUGH_MEMORY;
//
// The product is built without exceptions: a std::vector that cannot have its memory ends the
// process. Sizes here come from the service manager, which may ask for gigabytes; the limit
// turns such a size into a refusal before the heap is asked, and a heap that says no is a
// refusal too. It takes its memory from malloc directly, so the tests (built with the
// runtime's own operator new) and the product run the very same allocation path.
#ifndef QUILLMOOR_MAINWND_PODARRAY_H
#define QUILLMOOR_MAINWND_PODARRAY_H

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

template <class T>
class PodArray {
    static_assert(std::is_trivially_copyable<T>::value, "PodArray holds plain data only");

public:
    explicit PodArray(size_t nMaxBytes) : m_nMax(nMaxBytes / sizeof(T)) {}
    ~PodArray() { std::free(m_p); }
    PodArray(const PodArray&) = delete;
    PodArray& operator=(const PodArray&) = delete;
    // Moving hands the memory over; the array moved from is empty.
    PodArray(PodArray&& other) noexcept
        : m_p(other.m_p), m_n(other.m_n), m_nCapacity(other.m_nCapacity), m_nMax(other.m_nMax)
    {
        other.m_p = nullptr;
        other.m_n = other.m_nCapacity = 0;
    }
    PodArray& operator=(PodArray&& other) noexcept
    {
        if (this != &other) {
            std::free(m_p);
            m_p = other.m_p;
            m_n = other.m_n;
            m_nCapacity = other.m_nCapacity;
            m_nMax = other.m_nMax;
            other.m_p = nullptr;
            other.m_n = other.m_nCapacity = 0;
        }
        return *this;
    }

    size_t Size() const { return m_n; }
    bool IsEmpty() const { return m_n == 0; }
    T* Data() { return m_p; }
    const T* Data() const { return m_p; }
    T& operator[](size_t i) { return m_p[i]; }
    const T& operator[](size_t i) const { return m_p[i]; }

    // Room for n elements in all; false when n passes the limit or the heap has no room (the
    // elements held stay as they were).
    bool Reserve(size_t n)
    {
        if (n <= m_nCapacity)
            return true;
        if (n > m_nMax)
            return false;
        T* p = static_cast<T*>(std::realloc(m_p, n * sizeof(T)));
        if (p == nullptr)
            return false;
        m_p = p;
        m_nCapacity = n;
        return true;
    }

    // n more elements at the end, not initialised; nullptr, and no change, when there is no
    // room for them.
    T* Extend(size_t n)
    {
        if (n > m_nMax - m_n)
            return nullptr;
        const size_t nWanted = m_n + n;
        if (nWanted > m_nCapacity) {
            // Doubling keeps appending one at a time linear; the limit caps the doubling.
            // A heap short of the doubled room may still have the room asked for.
            const size_t nGrown = m_nCapacity < m_nMax / 2 ? m_nCapacity * 2 : m_nMax;
            if (!Reserve(nGrown > nWanted ? nGrown : nWanted) && !Reserve(nWanted))
                return nullptr;
        }
        T* pEnd = m_p + m_n;
        m_n = nWanted;
        return pEnd;
    }

    bool Append(const T* p, size_t n)
    {
        T* pEnd = Extend(n);
        if (pEnd == nullptr)
            return false;
        if (n > 0)
            std::memcpy(pEnd, p, n * sizeof(T));
        return true;
    }
    bool Push(const T& value) { return Append(&value, 1); }

    // Drops the elements from n on; the room stays.
    void Truncate(size_t n)
    {
        if (n < m_n)
            m_n = n;
    }

    // Empty, and the memory given back.
    void Clear()
    {
        std::free(m_p);
        m_p = nullptr;
        m_n = 0;
        m_nCapacity = 0;
    }

private:
    T* m_p = nullptr;
    size_t m_n = 0;
    size_t m_nCapacity = 0;
    size_t m_nMax;
};

#endif
