#pragma once
// The CPU copy of a buffer or surface: reads as zeros when new, yet costs no memory until
// written. Large blocks are mapped straight from fresh pages, which the system zeroes on first
// touch, so a buffer filled only in part keeps the rest of it off the resident set. calloc
// alone does not promise that: once a large block is freed the allocator raises its mapping
// threshold, serves the next ones from the heap and clears every byte of them; a vector's
// value-initialisation would write every byte up front as well.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace platform::d3d8 {

class CZeroedBytes {
public:
    // From this size on a block gets pages of its own.
    static constexpr std::size_t kMappedFrom = 128u << 10;

    CZeroedBytes() = default;
    explicit CZeroedBytes(std::size_t size) { Reset(size); }
    CZeroedBytes(const CZeroedBytes& other) { *this = other; }
    CZeroedBytes(CZeroedBytes&& other) noexcept
        : m_pData(std::exchange(other.m_pData, nullptr)), m_uSize(std::exchange(other.m_uSize, 0)) {}
    ~CZeroedBytes() { Free(); }

    CZeroedBytes& operator=(const CZeroedBytes& other) {
        if (this == &other) return *this;
        if (m_uSize != other.m_uSize) Reset(other.m_uSize);
        if (m_uSize) std::memcpy(m_pData, other.m_pData, m_uSize);
        return *this;
    }
    CZeroedBytes& operator=(CZeroedBytes&& other) noexcept {
        if (this == &other) return *this;
        Free();
        m_pData = std::exchange(other.m_pData, nullptr);
        m_uSize = std::exchange(other.m_uSize, 0);
        return *this;
    }

    // Frees the old bytes and gives `size` new ones reading as zeros.
    void Reset(std::size_t size) {
        Free();
        if (size == 0) return;
        if (size >= kMappedFrom) {
            void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) throw std::bad_alloc();
            m_pData = static_cast<std::uint8_t*>(p);
        } else {
            m_pData = static_cast<std::uint8_t*>(std::calloc(size, 1));
            if (!m_pData) throw std::bad_alloc();
        }
        m_uSize = size;
    }

    std::uint8_t* data() { return m_pData; }
    const std::uint8_t* data() const { return m_pData; }
    std::size_t size() const { return m_uSize; }
    bool empty() const { return m_uSize == 0; }

private:
    void Free() {
        if (m_pData) {
            if (m_uSize >= kMappedFrom)
                munmap(m_pData, m_uSize);
            else
                std::free(m_pData);
        }
        m_pData = nullptr;
        m_uSize = 0;
    }

    std::uint8_t* m_pData = nullptr;
    std::size_t m_uSize = 0;
};

}  // namespace platform::d3d8
