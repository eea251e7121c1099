#include "ZeroedFloats.h"

#include <sys/mman.h>

#include <new>
#include <utility>

// An anonymous mapping: the kernel hands out its pages zeroed on first write, so untouched ones stay out of the
// resident set (an allocator's zero-fill would write every page).
ZeroedFloats::ZeroedFloats(std::size_t count) : count_(count) {
    if (count == 0) return;
    mappedBytes_ = count * sizeof(float);
    void* memory = mmap(nullptr, mappedBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<float*>(memory);
}

ZeroedFloats::~ZeroedFloats() { release(); }

ZeroedFloats::ZeroedFloats(ZeroedFloats&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      count_(std::exchange(other.count_, 0)),
      mappedBytes_(std::exchange(other.mappedBytes_, 0)) {}

ZeroedFloats& ZeroedFloats::operator=(ZeroedFloats&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        count_ = std::exchange(other.count_, 0);
        mappedBytes_ = std::exchange(other.mappedBytes_, 0);
    }
    return *this;
}

void ZeroedFloats::release() noexcept {
    if (data_) munmap(data_, mappedBytes_);
    data_ = nullptr;
    count_ = 0;
    mappedBytes_ = 0;
}
