// PodArray: a malloc'd array of plain values, the core's working storage.
//
// Unlike std::vector it does not value-initialise on resize (every user
// writes what it reads, and zeroing a level's worth of memory it will
// overwrite anyway costs a sweep), and shrinking hands the tail back with
// realloc. Storage of kMappedBytes and more is mapped from the kernel on
// huge pages (base/pages.h). A container, so it keeps a small member
// interface with private state: the four fields must change together.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "base/pages.h"

namespace dravik {

template <class T>
class PodArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PodArray() = default;
    explicit PodArray(std::size_t n) { resize(n); }
    PodArray(std::size_t n, T fill) { assign(n, fill); }
    PodArray(const PodArray& o) {
        resize(o.size_);
        if (o.size_ != 0) std::memcpy(data_, o.data_, o.size_ * sizeof(T));
    }
    PodArray(PodArray&& o) noexcept : data_(o.data_), size_(o.size_), cap_(o.cap_), mapped_(o.mapped_) {
        o.data_ = nullptr;
        o.size_ = o.cap_ = 0;
        o.mapped_ = false;
    }
    PodArray& operator=(PodArray o) noexcept {
        swap(o);
        return *this;
    }
    ~PodArray() { release(); }

    void swap(PodArray& o) noexcept {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        std::swap(cap_, o.cap_);
        std::swap(mapped_, o.mapped_);
    }

    // New elements are left unwritten. Growing an array that already has
    // storage adds half again, so that growing step by step stays linear.
    void resize(std::size_t n) {
        if (n > cap_) reallocate(cap_ == 0 ? n : std::max(n, cap_ + cap_ / 2));
        size_ = n;
    }
    void reserve(std::size_t n) {
        if (n > cap_) reallocate(n);
    }
    void assign(std::size_t n, T fill) {
        resize(n);
        std::fill(data_, data_ + n, fill);
    }
    // Keeps exactly size() elements of storage.
    void shrink_to_fit() {
        if (cap_ != size_) reallocate(size_);
    }
    void clear() noexcept { size_ = 0; }
    // Frees the storage now rather than with the array.
    void release() noexcept {
        if (mapped_) {
            unmap_pages(data_, cap_ * sizeof(T));
        } else {
            std::free(data_);
        }
        data_ = nullptr;
        size_ = cap_ = 0;
        mapped_ = false;
    }
    void push_back(T v) {
        // 16 elements first: most arrays that grow by pushing stay small.
        if (size_ == cap_) reallocate(cap_ < 16 ? 16 : cap_ + cap_ / 2);
        data_[size_++] = v;
    }

    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    std::size_t capacity() const noexcept { return cap_; }
    bool empty() const noexcept { return size_ == 0; }
    T& operator[](std::size_t i) noexcept { return data_[i]; }
    const T& operator[](std::size_t i) const noexcept { return data_[i]; }
    T* begin() noexcept { return data_; }
    T* end() noexcept { return data_ + size_; }
    const T* begin() const noexcept { return data_; }
    const T* end() const noexcept { return data_ + size_; }
    T& back() noexcept { return data_[size_ - 1]; }

private:
    // New storage for n elements, the first min(size, n) kept. Storage once
    // mapped stays mapped until released (shrinking it hands back its tail
    // in place); malloc'd storage moves to a mapping when it grows to
    // kMappedBytes.
    void reallocate(std::size_t n) {
        if (n == 0) {  // shrink_to_fit of an empty array
            release();
            return;
        }
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
        const std::size_t bytes = n * sizeof(T);
        void* p = nullptr;
        if (mapped_) {
            p = remap_pages(data_, cap_ * sizeof(T), bytes);
        } else if (bytes >= kMappedBytes) {
            p = map_pages(bytes);
            if (p != nullptr) {
                if (size_ != 0) std::memcpy(p, data_, std::min(size_, n) * sizeof(T));
                std::free(data_);
                mapped_ = true;
            }
        } else {
            p = std::realloc(data_, bytes);
        }
        if (p == nullptr) throw std::bad_alloc();
        data_ = static_cast<T*>(p);
        cap_ = n;
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t cap_ = 0;
    bool mapped_ = false;  // data_ came from map_pages
};

}  // namespace dravik
