#pragma once
#include <cstdint>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace vantorelle {

// Runs the enclosed code with the IEEE defaults (round to nearest, no
// flush-to-zero, no denormals-are-zero, no default NaN, exceptions masked)
// whatever the host left on its thread, and restores the host's state on
// exit: MXCSR (and the x87 control word on 32-bit x86), FPCR on aarch64.
// [audio-thread]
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
#if defined(__aarch64__)
    // Writing FPCR may stall the pipeline; hosts mostly leave the defaults.
    savedFpcr_ = readFpcr();
    if (savedFpcr_ != kDefaultFpcr) writeFpcr(kDefaultFpcr);
#endif
  }
  ~ScopedFloatDefaults() {
#if defined(__aarch64__)
    if (savedFpcr_ != kDefaultFpcr) writeFpcr(savedFpcr_);
#endif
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
#if defined(__x86_64__) || defined(__i386__)
  static constexpr unsigned kDefaultCsr = 0x1F80;             // all masked, nearest
  unsigned savedCsr_ = 0;
#endif
#if defined(__i386__)
  static constexpr unsigned short kDefaultControlWord = 0x037F;  // x87: same, 64-bit
  unsigned short savedControlWord_ = 0;
#endif
#if defined(__aarch64__)
  // FPCR 0: round to nearest, no flush-to-zero (FZ, FZ16), no default NaN
  // (DN), IEEE half precision, no exception traps, no alternate handling.
  static constexpr uint64_t kDefaultFpcr = 0;
  static uint64_t readFpcr() {
    uint64_t v;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(v) : : "memory");
    return v;
  }
  static void writeFpcr(uint64_t v) { __asm__ __volatile__("msr fpcr, %0" : : "r"(v) : "memory"); }
  uint64_t savedFpcr_ = 0;
#endif
};

}  // namespace vantorelle
