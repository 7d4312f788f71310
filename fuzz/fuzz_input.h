#pragma once
// Reads typed values from a fuzzer's bytes; past the end every read gives 0,
// so any input, however short, is a complete program of requests.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vantorelle::fuzzing {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool empty() const { return used_ >= size_; }
  size_t remaining() const { return empty() ? 0 : size_ - used_; }

  template <typename T>
  T take() {
    T value{};
    const size_t n = sizeof(T) < remaining() ? sizeof(T) : remaining();
    if (n) std::memcpy(&value, data_ + used_, n);
    used_ += sizeof(T);
    return value;
  }
  uint8_t byte() { return take<uint8_t>(); }
  // Up to n bytes, pointing into the input; the count actually available.
  const uint8_t* bytes(size_t n, size_t& got) {
    got = n < remaining() ? n : remaining();
    const uint8_t* p = data_ + (used_ < size_ ? used_ : size_);
    used_ += got;
    return p;
  }

  // A float that is often one of the values hosts get wrong.
  float wildFloat() {
    static const float special[] = {0.0f,     -0.0f,    1.0f,       0.5f,      -1.0f,
                                    NAN,      INFINITY, -INFINITY,  1e30f,     -1e30f,
                                    1e-40f,   1.17e-23f, 1.18e-23f, 1.19e-23f, -1.18e-23f,
                                    3.4e38f,  1.5f,     0.99999994f, 2.0f,     1e-45f};
    const uint8_t kind = byte();
    if (kind < 128) return special[kind % (sizeof special / sizeof special[0])];
    if (kind < 192) return static_cast<float>(take<uint16_t>()) / 65535.0f;  // in 0..1
    return take<float>();  // any bit pattern
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t used_ = 0;
};

}  // namespace vantorelle::fuzzing
