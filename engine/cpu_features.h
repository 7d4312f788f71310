#pragma once
// What the x86 CPU and the operating system let this process run, read with
// cpuid and xgetbv directly: no compiler run-time needed (the macOS builds
// have none). [any-thread]
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>

namespace vantorelle {

// AVX2 needs the instructions (leaf 7, EBX bit 5), AVX itself (leaf 1, ECX
// bit 28) and an OS that saves the YMM registers on a context switch
// (OSXSAVE, ECX bit 27, and XCR0 bits 1 and 2: SSE and AVX state).
inline bool cpuRunsAvx2() {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  constexpr unsigned kOsxsave = 1u << 27, kAvx = 1u << 28;
  if ((ecx & (kOsxsave | kAvx)) != (kOsxsave | kAvx)) return false;
  unsigned xcr0Low, xcr0High;
  __asm__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
  if ((xcr0Low & 0x6u) != 0x6u) return false;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  return (ebx & (1u << 5)) != 0;
}

}  // namespace vantorelle
#endif
