#pragma once
// A small owning array of elements that hands out its data pointer and element count, the
// form in which the streams accept a buffer.

#include <vector>

namespace Tirra
{

template <class T> class CArray
{
public:
    CArray() = default;
    explicit CArray(unsigned count) : m_items(count) {}
    CArray(const T* data, unsigned count) : m_items(data, data + count) {}

    T* GetData() { return m_items.data(); }
    const T* GetData() const { return m_items.data(); }
    unsigned GetCount() const { return static_cast<unsigned>(m_items.size()); }
    // New elements are value-initialised (zero for numbers); existing ones are kept.
    void SetCount(unsigned count) { m_items.resize(count); }

    T& operator[](unsigned index) { return m_items[index]; }
    const T& operator[](unsigned index) const { return m_items[index]; }

private:
    std::vector<T> m_items;
};

} // namespace Tirra
