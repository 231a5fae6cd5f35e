/*
 * Keeps 64-bit values in a vector whose every growth first checks the heap's current usage,
 * measured by mallinfo2, against one ceiling shared by the whole process; append and reserve both
 * grow through growTo.
 */
#include "TIntArray.h"

#include <malloc.h>

#include <atomic>
#include <limits>

namespace {

constexpr std::size_t firstCapacity = 16;
constexpr std::int64_t unlimited = std::numeric_limits<std::int64_t>::max();

// Atomic so threads may set and read the ceiling concurrently; the maximum value means no check.
constinit std::atomic<std::int64_t> ceilingBytes{unlimited};

} // namespace

void TIntArray::append(std::int64_t value)
{
    if (m_items.size() == m_items.capacity())
        growTo(m_items.empty() ? firstCapacity : m_items.capacity() * 2);
    m_items.push_back(value);
}

void TIntArray::reserve(std::size_t count)
{
    if (count > m_items.capacity())
        growTo(count);
}

void TIntArray::clear()
{
    // Swapping with an empty vector frees the storage, which clear() on the vector would keep.
    std::vector<std::int64_t>().swap(m_items);
}

void TIntArray::setMemoryCeiling(std::int64_t bytes)
{
    ceilingBytes.store(bytes);
}

std::int64_t TIntArray::memoryCeiling()
{
    return ceilingBytes.load();
}

std::int64_t TIntArray::allocatedBytes()
{
    const struct mallinfo2 info = mallinfo2();
    const std::size_t total = info.uordblks + info.hblkhd;
    return total > static_cast<std::size_t>(unlimited) ? unlimited : static_cast<std::int64_t>(total);
}

void TIntArray::growTo(std::size_t capacity)
{
    const std::int64_t ceiling = memoryCeiling();
    if (ceiling != unlimited) {
        constexpr std::size_t maxItems = static_cast<std::size_t>(unlimited) / sizeof(std::int64_t);
        const std::int64_t newBytes = capacity > maxItems
            ? unlimited
            : static_cast<std::int64_t>(capacity * sizeof(std::int64_t));
        const std::int64_t total = allocatedBytes();
        // With a ceiling of 1,000,000 and 900,000 bytes in use, growing to 16,384 items asks for
        // 131,072 bytes, more than the 100,000 left, so it throws; the whole new capacity is
        // counted, and subtracting rather than adding keeps the sum from overflowing.
        if (ceiling < 0 || total > ceiling || newBytes > ceiling - total)
            throw ELowCapacityError("Not enough memory to grow an integer array");
    }
    m_items.reserve(capacity);
}
