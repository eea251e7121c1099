#pragma once

#include "ZeroedPages.h"

#include <cstddef>
#include <utility>

// Floats that read as zeros and take resident memory only for the pages written to (see ZeroedPages). Render
// buffers are sized for the longest cycle a host may ask for, while hosts mostly ask for short ones: the rest of
// each buffer then costs nothing. Allocate off the render thread; throws std::bad_alloc when the memory cannot be
// had.
class ZeroedFloats {
public:
    ZeroedFloats() = default;
    explicit ZeroedFloats(std::size_t count) : pages_(count * sizeof(float)), count_(count) {}
    ZeroedFloats(ZeroedFloats&& other) noexcept
        : pages_(std::move(other.pages_)), count_(std::exchange(other.count_, 0)) {}
    ZeroedFloats& operator=(ZeroedFloats&& other) noexcept {
        pages_ = std::move(other.pages_);
        count_ = std::exchange(other.count_, 0);
        return *this;
    }

    float* data() const { return static_cast<float*>(pages_.data()); }
    std::size_t size() const { return count_; }

private:
    ZeroedPages pages_;
    std::size_t count_ = 0;
};
