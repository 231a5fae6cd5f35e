#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

// A growth of an integer array would pass the process-wide memory ceiling.
class ELowCapacityError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Growable array of 64-bit byte counts whose every growth is checked against
// a process-wide memory ceiling.
class TIntArray
{
public:
    void append(std::int64_t value);
    // Grows the storage to hold at least count items (one checked growth).
    void reserve(std::size_t count);
    // Empties the array and gives its storage back.
    void clear();
    std::size_t count() const { return m_items.size(); }
    std::size_t capacity() const { return m_items.capacity(); }
    std::int64_t operator[](std::size_t index) const { return m_items.at(index); }

    static void setMemoryCeiling(std::int64_t bytes);
    static std::int64_t memoryCeiling();
    // Bytes the heap allocator has handed out in this process, all arenas and
    // mapped blocks included.
    static std::int64_t allocatedBytes();

private:
    void growTo(std::size_t capacity);

    std::vector<std::int64_t> m_items;
};
