#pragma once
// A growable array indexed from 0 with a 32-bit signed index. Every element
// access is checked: an index outside 0 .. size - 1 throws, so a wrong index
// is a clean error instead of a read of foreign memory.

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class CInvalidArgException : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

template <class T>
class CArray {
public:
    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetCount() const { return GetSize(); }
    bool IsEmpty() const { return m_items.empty(); }

    // 0 empties the array and frees its storage; a larger size appends default elements.
    void SetSize(int size)
    {
        if (size < 0)
            throw CInvalidArgException("CArray::SetSize: negative size " + std::to_string(size));
        if (size == 0) {
            RemoveAll();
            return;
        }
        m_items.resize(static_cast<size_t>(size));
    }
    void RemoveAll() { std::vector<T>().swap(m_items); }
    void Reserve(int capacity) { m_items.reserve(static_cast<size_t>(capacity)); }

    int Add(const T& item)
    {
        m_items.push_back(item);
        return GetSize() - 1;
    }
    int Add(T&& item)
    {
        m_items.push_back(std::move(item));
        return GetSize() - 1;
    }

    T& operator[](int index) { return m_items[Checked(index)]; }
    const T& operator[](int index) const { return m_items[Checked(index)]; }
    T& ElementAt(int index) { return (*this)[index]; }
    const T& GetAt(int index) const { return (*this)[index]; }

    T* GetData() { return m_items.data(); }
    const T* GetData() const { return m_items.data(); }
    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    size_t Checked(int index) const
    {
        if (index < 0 || static_cast<size_t>(index) >= m_items.size())
            throw CInvalidArgException("CArray: index " + std::to_string(index) + " outside 0.." +
                                       std::to_string(static_cast<long long>(m_items.size()) - 1));
        return static_cast<size_t>(index);
    }

    std::vector<T> m_items;
};
