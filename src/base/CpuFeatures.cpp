/*
 * Asks the processor once which SIMD and carry-less multiply instructions may be used, and keeps
 * the answer for later callers; other architectures report the defaults.
 */
#include "base/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <cstdint>
#endif

namespace fsx {
namespace {

#if defined(__x86_64__) || defined(__i386__)
uint64_t SavedState() {
  uint32_t lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (uint64_t{hi} << 32) | lo;
}

CpuFeatures Detect() {
  CpuFeatures f;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
  f.sse2 = (d >> 26) & 1;
  f.sse41 = (c >> 19) & 1;
  f.pclmul = (c >> 1) & 1;
  const bool osxsave = (c >> 27) & 1;
  const bool avx = (c >> 28) & 1;
  // xgetbv faults unless OSXSAVE is set, hence the guard.
  const uint64_t state = osxsave ? SavedState() : 0;
  // The system must save the wide registers too: 0x6 is the SSE and AVX state, and 0xE6 adds the
  // three AVX-512 parts.
  const bool ymm = (state & 0x6) == 0x6;
  const bool zmm = (state & 0xE6) == 0xE6;
  unsigned maxLeaf = __get_cpuid_max(0, nullptr);
  if (maxLeaf < 7) return f;
  __cpuid_count(7, 0, a, b, c, d);
  f.avx2 = avx && ymm && ((b >> 5) & 1);
  f.vpclmul = f.avx2 && f.pclmul && ((c >> 10) & 1);
  f.avx512 = zmm && f.avx2 && ((b >> 16) & 1) && ((b >> 30) & 1) && ((b >> 31) & 1);
  return f;
}
#else
CpuFeatures Detect() { return {}; }
#endif

}  // namespace

const CpuFeatures& Cpu() {
  static const CpuFeatures features = Detect();
  return features;
}

}  // namespace fsx
