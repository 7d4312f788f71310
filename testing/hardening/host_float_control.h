#pragma once
// The calling thread's floating-point control register (MXCSR on x86, FPCR
// on aarch64, FPSCR on 32-bit ARM, the rounding mode of fcsr on RISC-V), for tests and tools that play a host leaving flush-to-zero
// or another rounding mode on its processing thread. Elsewhere (WebAssembly)
// there is no such state: reads give 0, writes do nothing.
#include <cstdint>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace vantorelle::hardening {

using FloatControl = uint64_t;

inline FloatControl readFloatControl() {
#if defined(__x86_64__) || defined(__i386__)
  return _mm_getcsr();
#elif defined(__aarch64__)
  uint64_t v;
  __asm__ __volatile__("mrs %0, fpcr" : "=r"(v) : : "memory");
  return v;
#elif defined(__arm__)
  uint32_t v;
  __asm__ __volatile__("vmrs %0, fpscr" : "=r"(v) : : "memory");
  return v;
#elif defined(__riscv)
  unsigned long v;
  __asm__ __volatile__("frrm %0" : "=r"(v) : : "memory");
  return v;
#else
  return 0;
#endif
}

inline void writeFloatControl(FloatControl c) {
#if defined(__x86_64__) || defined(__i386__)
  _mm_setcsr(static_cast<unsigned>(c));
#elif defined(__aarch64__)
  __asm__ __volatile__("msr fpcr, %0" : : "r"(c) : "memory");
#elif defined(__arm__)
  __asm__ __volatile__("vmsr fpscr, %0" : : "r"(static_cast<uint32_t>(c)) : "memory");
#elif defined(__riscv)
  __asm__ __volatile__("fsrm %0" : : "r"(static_cast<unsigned long>(c)) : "memory");
#else
  (void)c;
#endif
}

// Subnormal results flushed to zero (and on x86 subnormal inputs read as zero).
inline FloatControl withFlushToZero(FloatControl c) {
#if defined(__x86_64__) || defined(__i386__)
  return c | 0x8040u;  // FTZ, DAZ
#elif defined(__aarch64__) || defined(__arm__)
  return c | (1u << 24);  // FZ
#else  // RISC-V has no flush-to-zero
  return c;
#endif
}

// Everything a host may leave that changes results: flush-to-zero, rounding
// toward zero, on aarch64 the default NaN and half-precision flushing, on
// 32-bit ARM the default NaN.
inline FloatControl withHostileSettings(FloatControl c) {
#if defined(__x86_64__) || defined(__i386__)
  return withFlushToZero(c) | 0x6000u;  // rounding toward zero
#elif defined(__aarch64__)
  return withFlushToZero(c) | (1u << 25) /* DN */ | (3u << 22) /* toward zero */ | (1u << 19) /* FZ16 */;
#elif defined(__arm__)
  return withFlushToZero(c) | (1u << 25) /* DN */ | (3u << 22) /* toward zero */;
#elif defined(__riscv)
  return (c & ~7ul) | 1u;  // frm: toward zero
#else
  return c;
#endif
}

}  // namespace vantorelle::hardening
