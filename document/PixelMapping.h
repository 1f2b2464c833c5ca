#pragma once

#include <cstddef>

// Pixel memory in a private anonymous mapping of its own, with huge pages
// asked for: filling it costs a fraction of the page faults of ordinary
// memory, and it can change its size in place, keeping its contents and the
// pages already touched (the address may move, the bytes do not get copied).
// One owner at a time; no locking of its own.
class PixelMapping
{
public:
    PixelMapping() = default;
    ~PixelMapping();
    PixelMapping(PixelMapping&& other) noexcept;
    PixelMapping& operator=(PixelMapping&& other) noexcept;
    PixelMapping(const PixelMapping&) = delete;
    PixelMapping& operator=(const PixelMapping&) = delete;

    // Maps bytes (> 0) of zeroed memory in place of what was held. False,
    // with nothing held, when the kernel refuses.
    bool Map(std::size_t bytes);
    // Changes the size to bytes (> 0), keeping the first of them as they
    // were; Data() may change. False, with the mapping as it was, when the
    // kernel refuses.
    bool Resize(std::size_t bytes);
    void Release();

    unsigned char* Data() const { return static_cast<unsigned char*>(m_address); }
    std::size_t Size() const { return m_bytes; }

private:
    void* m_address = nullptr;
    std::size_t m_bytes = 0;
};
