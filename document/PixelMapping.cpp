#include "document/PixelMapping.h"

#include <utility>

#include <sys/mman.h>

PixelMapping::~PixelMapping()
{
    Release();
}

PixelMapping::PixelMapping(PixelMapping&& other) noexcept
    : m_address(std::exchange(other.m_address, nullptr)), m_bytes(std::exchange(other.m_bytes, 0))
{
}

PixelMapping& PixelMapping::operator=(PixelMapping&& other) noexcept
{
    if (this != &other) {
        Release();
        m_address = std::exchange(other.m_address, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

bool PixelMapping::Map(std::size_t bytes)
{
    Release();
    void* address =
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED) {
        return false;
    }
    madvise(address, bytes, MADV_HUGEPAGE);
    m_address = address;
    m_bytes = bytes;
    return true;
}

bool PixelMapping::Resize(std::size_t bytes)
{
    if (m_address == nullptr) {
        return Map(bytes);
    }
    void* address = mremap(m_address, m_bytes, bytes, MREMAP_MAYMOVE);
    if (address == MAP_FAILED) {
        return false;
    }
    madvise(address, bytes, MADV_HUGEPAGE);
    m_address = address;
    m_bytes = bytes;
    return true;
}

void PixelMapping::Release()
{
    if (m_address != nullptr) {
        munmap(m_address, m_bytes);
    }
    m_address = nullptr;
    m_bytes = 0;
}
