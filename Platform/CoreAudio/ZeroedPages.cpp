#include "ZeroedPages.h"

#include <sys/mman.h>

#include <new>
#include <utility>

// An anonymous mapping: the kernel hands out its pages zeroed on first write, so untouched ones stay out of the
// resident set.
ZeroedPages::ZeroedPages(std::size_t bytes) {
    if (bytes == 0) return;
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    // A system that backs anonymous memory with huge pages would make a whole 2 MB resident at the first write
    // (adjacent mappings merge into ranges that large); small pages keep the untouched rest out.
    madvise(memory, bytes, MADV_NOHUGEPAGE);
    data_ = memory;
    bytes_ = bytes;
}

ZeroedPages::~ZeroedPages() { release(); }

ZeroedPages::ZeroedPages(ZeroedPages&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

ZeroedPages& ZeroedPages::operator=(ZeroedPages&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

void ZeroedPages::release() noexcept {
    if (data_) munmap(data_, bytes_);
    data_ = nullptr;
    bytes_ = 0;
}
