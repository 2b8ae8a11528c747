// A large array of zero-filled elements, taken from the host as untouched anonymous memory: the
// tables of the models are sized for the worst case (millions of entries) but cost only the
// pages a program actually reaches. T must be valid when all its bytes are zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <type_traits>

namespace sim {

template <typename T> class ZeroedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    ZeroedArray() = default;
    explicit ZeroedArray(size_t count) { Allocate(count); }
    ~ZeroedArray() { Release(); }
    ZeroedArray(const ZeroedArray&) = delete;
    ZeroedArray& operator=(const ZeroedArray&) = delete;

    void Allocate(size_t count) {
        Release();
        if (count == 0)
            return;
        void* memory = mmap(nullptr, count * sizeof(T), PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (memory == MAP_FAILED)
            throw std::bad_alloc();
        data_ = static_cast<T*>(memory);
        count_ = count;
    }

    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    size_t size() const { return count_; }
    T* data() { return data_; }
    const T* data() const { return data_; }

private:
    void Release() {
        if (data_)
            munmap(data_, count_ * sizeof(T));
        data_ = nullptr;
        count_ = 0;
    }
    T* data_ = nullptr;
    size_t count_ = 0;
};

} // namespace sim
