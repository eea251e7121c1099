#pragma once

#include <cstddef>

// Floats that read as zeros and take resident memory only for the pages written to. Render buffers are sized for
// the longest cycle a host may ask for, while hosts mostly ask for short ones: the rest of each buffer then costs
// nothing. Allocate off the render thread; throws std::bad_alloc when the memory cannot be had.
class ZeroedFloats {
public:
    ZeroedFloats() = default;
    explicit ZeroedFloats(std::size_t count);
    ~ZeroedFloats();
    ZeroedFloats(ZeroedFloats&& other) noexcept;
    ZeroedFloats& operator=(ZeroedFloats&& other) noexcept;
    ZeroedFloats(const ZeroedFloats&) = delete;
    ZeroedFloats& operator=(const ZeroedFloats&) = delete;

    float* data() const { return data_; }
    std::size_t size() const { return count_; }

private:
    void release() noexcept;

    float* data_ = nullptr;
    std::size_t count_ = 0;
    std::size_t mappedBytes_ = 0;
};
