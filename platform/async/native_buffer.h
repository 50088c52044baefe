#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <type_traits>

namespace kalimba {

// How long a native buffer is meant to live: within a frame, for the length of a job, or across
// frames until freed.
enum class Allocator { Temp, TempJob, Persistent };

// Counts of the native buffers alive in the process, so a test can see that a job freed every
// buffer it was given. Any thread.
class NativeBuffers {
public:
  static std::int64_t live();
  static std::int64_t liveBytes();

private:
  template <class T> friend class NativeBuffer;
  static void created(std::size_t bytes);
  static void freed(std::size_t bytes);
};

// A fixed-length buffer of plain values for worker jobs, created zeroed. Copies are handles to
// the same memory, so a job can be a plain value type; the memory lives until one copy calls
// free(), and a copy must not be used after that. Nothing frees it implicitly.
template <class T> class NativeBuffer {
  static_assert(std::is_trivially_copyable_v<T>, "native buffers hold plain values");

public:
  NativeBuffer() = default;
  NativeBuffer(std::size_t length, Allocator allocator)
      : data_(new T[length]()), length_(length), allocator_(allocator) {
    NativeBuffers::created(length * sizeof(T));
  }

  bool isCreated() const { return data_ != nullptr; }
  std::size_t length() const { return length_; }
  Allocator allocator() const { return allocator_; }
  T* data() const { return data_; }
  std::span<T> span() const { return {data_, length_}; }
  T& operator[](std::size_t i) const { return data_[i]; }

  // Frees the memory. This handle reads as not created afterwards; other copies dangle.
  void free() {
    if (!data_)
      throw std::logic_error("native buffer freed twice or never created");
    delete[] data_;
    NativeBuffers::freed(length_ * sizeof(T));
    data_ = nullptr;
    length_ = 0;
  }

private:
  T* data_ = nullptr;
  std::size_t length_ = 0;
  Allocator allocator_ = Allocator::Persistent;
};

} // namespace kalimba
