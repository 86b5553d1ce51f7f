// Fixed-size arrays of trivial values for the solvers' working memory: uninitialised unless a
// value is given, and, when large, placed on huge pages where the system offers them (the
// solvers read these arrays in random order, so that each 4 KiB page would cost a TLB miss and,
// when first touched, a page fault).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace Flow::detail {

template <class T>
class array {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  array() noexcept = default;
  explicit array(std::size_t size) : size_(size) { allocate(); }
  array(std::size_t size, T value) : array(size) {
    for (std::size_t i = 0; i < size_; ++i) data_[i] = value;
  }
  array(array&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  array& operator=(array&& other) noexcept {
    if (this != &other) {
      std::free(data_);
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  array(const array&) = delete;
  array& operator=(const array&) = delete;
  ~array() { std::free(data_); }

  [[nodiscard]] T& operator[](std::size_t i) noexcept { return data_[i]; }
  [[nodiscard]] const T& operator[](std::size_t i) const noexcept { return data_[i]; }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] T* begin() noexcept { return data_; }
  [[nodiscard]] T* end() noexcept { return data_ + size_; }
  [[nodiscard]] const T* begin() const noexcept { return data_; }
  [[nodiscard]] const T* end() const noexcept { return data_ + size_; }
  void fill(T value) noexcept {
    for (std::size_t i = 0; i < size_; ++i) data_[i] = value;
  }
  // Keeps the first `size` values and gives the memory of the others back.
  void shrink(std::size_t size) noexcept {
    if (size >= size_) return;
    if (size == 0) {
      std::free(std::exchange(data_, nullptr));
    } else if (void* p = std::realloc(data_, size * sizeof(T)); p != nullptr) {
      data_ = static_cast<T*>(p);
    }
    size_ = size;
  }

 private:
  static constexpr std::size_t huge = std::size_t{2} << 20;

  void allocate() {
    if (size_ == 0) return;
    const std::size_t bytes = size_ * sizeof(T);
    if (bytes >= 2 * huge) {
      // Whole huge pages only: the tail stays on small pages, so that no memory is taken that
      // the array does not use.
      const std::size_t rounded = (bytes + huge - 1) / huge * huge;
      data_ = static_cast<T*>(std::aligned_alloc(huge, rounded));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
      if (data_ != nullptr) (void)madvise(data_, bytes / huge * huge, MADV_HUGEPAGE);
#endif
    } else {
      data_ = static_cast<T*>(std::malloc(bytes));
    }
    if (data_ == nullptr) throw std::bad_alloc();
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace Flow::detail
