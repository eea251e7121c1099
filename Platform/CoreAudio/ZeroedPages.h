#pragma once

#include <cstddef>

// Bytes that read as zeros and take resident memory only for the pages written to. Buffers and queues are sized
// for the busiest cycle a host may bring, while most cycles use the first few slots of them: the rest then costs
// nothing, however many instances a process holds. (An allocator's zeroed memory does not promise that: it clears
// reused memory by writing every page of it.) Allocate off the render thread; throws std::bad_alloc when the
// memory cannot be had.
class ZeroedPages {
public:
    ZeroedPages() = default;
    explicit ZeroedPages(std::size_t bytes);
    ~ZeroedPages();
    ZeroedPages(ZeroedPages&& other) noexcept;
    ZeroedPages& operator=(ZeroedPages&& other) noexcept;
    ZeroedPages(const ZeroedPages&) = delete;
    ZeroedPages& operator=(const ZeroedPages&) = delete;

    // Aligned to a page.
    void* data() const { return data_; }
    std::size_t size() const { return bytes_; }

private:
    void release() noexcept;

    void* data_ = nullptr;
    std::size_t bytes_ = 0;
};
