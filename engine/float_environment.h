#pragma once
#include <cstdint>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace vantorelle {

// Runs the enclosed code with the IEEE defaults (round to nearest, no
// flush-to-zero, no denormals-are-zero, no default NaN, exceptions masked)
// whatever the host left on its thread, and restores the host's state on
// exit: MXCSR (and the x87 control word on 32-bit x86), FPCR on aarch64,
// FPSCR on 32-bit ARM, the rounding mode of fcsr on RISC-V.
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
#if defined(__arm__)
    // The status bits (condition flags, cumulative exceptions) stay as the
    // host left them; only the controls are cleared, and only when set.
    savedFpscr_ = readFpscr();
    if (savedFpscr_ & kFpscrControls) writeFpscr(savedFpscr_ & ~kFpscrControls);
#endif
#if defined(__riscv)
    // The F and D extensions never flush subnormals; only the dynamic
    // rounding mode can differ from IEEE's default.
    savedRoundingMode_ = readRoundingMode();
    if (savedRoundingMode_ != kNearestEven) writeRoundingMode(kNearestEven);
#endif
  }
  ~ScopedFloatDefaults() {
#if defined(__riscv)
    if (savedRoundingMode_ != kNearestEven) writeRoundingMode(savedRoundingMode_);
#endif
#if defined(__arm__)
    if (savedFpscr_ & kFpscrControls) writeFpscr(savedFpscr_);
#endif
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
#if defined(__arm__)
  // FPSCR controls: AHP (26), DN (25), FZ (24), the rounding mode (23:22),
  // the vector stride and length (21:20, 18:16), the exception traps
  // (15, 12:8). All 0 is round to nearest, IEEE 754 arithmetic, no traps.
  static constexpr uint32_t kFpscrControls = 0x07F79F00u;
  static uint32_t readFpscr() {
    uint32_t v;
    __asm__ __volatile__("vmrs %0, fpscr" : "=r"(v) : : "memory");
    return v;
  }
  static void writeFpscr(uint32_t v) { __asm__ __volatile__("vmsr fpscr, %0" : : "r"(v) : "memory"); }
  uint32_t savedFpscr_ = 0;
#endif
#if defined(__riscv)
  static constexpr unsigned long kNearestEven = 0;  // frm 000: RNE
  static unsigned long readRoundingMode() {
    unsigned long v;
    __asm__ __volatile__("frrm %0" : "=r"(v) : : "memory");
    return v;
  }
  static void writeRoundingMode(unsigned long v) { __asm__ __volatile__("fsrm %0" : : "r"(v) : "memory"); }
  unsigned long savedRoundingMode_ = 0;
#endif
};

}  // namespace vantorelle
