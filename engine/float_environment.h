#pragma once
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace vantorelle {

// Runs the enclosed code with the IEEE defaults (round to nearest, no
// flush-to-zero, no denormals-are-zero, exceptions masked) whatever the host
// left on its thread, and restores the host's state on exit. [audio-thread]
class ScopedFloatDefaults {
 public:
  ScopedFloatDefaults() {
#if defined(__x86_64__) || defined(__i386__)
    savedCsr_ = _mm_getcsr();
    _mm_setcsr(kDefaultCsr);
#endif
#if defined(__i386__)
    __asm__ __volatile__("fnstcw %0" : "=m"(savedControlWord_));
    const unsigned short defaults = kDefaultControlWord;
    __asm__ __volatile__("fldcw %0" : : "m"(defaults));
#endif
  }
  ~ScopedFloatDefaults() {
#if defined(__i386__)
    __asm__ __volatile__("fldcw %0" : : "m"(savedControlWord_));
#endif
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(savedCsr_);
#endif
  }
  ScopedFloatDefaults(const ScopedFloatDefaults&) = delete;
  ScopedFloatDefaults& operator=(const ScopedFloatDefaults&) = delete;

 private:
  static constexpr unsigned kDefaultCsr = 0x1F80;             // all masked, nearest
  static constexpr unsigned short kDefaultControlWord = 0x037F;  // x87: same, 64-bit
  unsigned savedCsr_ = 0;
  unsigned short savedControlWord_ = 0;
};

}  // namespace vantorelle
