// The x86 checksum kernels. Each function carries its own target attribute,
// so the library as a whole builds for the baseline instruction set; the
// dispatcher in Checksums.cpp calls a kernel only when the processor has it.
//
// CRC-32 by folding: the stream is cut into 16-byte lanes held in vector
// registers. Folding a lane forward by D bits multiplies its two 64-bit
// halves by x^(D+32) and x^(D-32) mod P (bit-reflected, as the CRC is) and
// adds the next data at that distance. The fold keeps the lanes congruent
// to the bytes consumed, so the CRC of everything equals the raw CRC of the
// last lane's 16 bytes followed by the bytes not yet consumed; the table
// path finishes from there.
#include "formats/Checksums.h"

#include <cstring>

#include "layouts/ByteLoads.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#define FSX_CLMUL __attribute__((target("pclmul,sse4.1")))
#define FSX_VCLMUL __attribute__((target("vpclmulqdq,pclmul,avx2,sse4.1")))
#define FSX_VCLMUL512 __attribute__((target("vpclmulqdq,pclmul,avx512f,avx512bw,avx512vl,avx2,sse4.1")))
#define FSX_SSE2 __attribute__((target("sse2")))
#define FSX_AVX2 __attribute__((target("avx2")))

namespace fsx {
namespace {

// Bit-reflected x^e mod P, shifted left by one (the multiplier form).
constexpr uint64_t FoldConstant(unsigned e) {
  uint64_t r = 1;
  for (unsigned i = 0; i < e; ++i) {
    r <<= 1;
    if (r & 0x100000000ull) r ^= 0x104C11DB7ull;
  }
  uint32_t out = 0;
  for (int i = 0; i < 32; ++i)
    if ((r >> i) & 1) out |= 1u << (31 - i);
  return uint64_t{out} << 1;
}

// The constant pair that folds a lane forward by `bits` (low half: earlier
// data, multiplied by x^(bits+32); high half by x^(bits-32)).
struct Pair {
  uint64_t lo, hi;
};
constexpr Pair FoldBy(unsigned bits) { return {FoldConstant(bits + 32), FoldConstant(bits - 32)}; }

constexpr Pair kFold128 = FoldBy(128);
constexpr Pair kFold1024 = FoldBy(1024);
constexpr Pair kFold2048 = FoldBy(2048);
constexpr Pair kReduce[7] = {FoldBy(896), FoldBy(768), FoldBy(640), FoldBy(512), FoldBy(384), FoldBy(256), FoldBy(128)};

FSX_CLMUL inline __m128i Constant(Pair k) {
  return _mm_set_epi64x(static_cast<long long>(k.hi), static_cast<long long>(k.lo));
}

FSX_CLMUL inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The lane multiplied forward, without the next data.
FSX_CLMUL inline __m128i Shift(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// The CRC from one lane and the bytes after it.
FSX_CLMUL uint32_t FinishOne(__m128i x, const uint8_t* p, size_t n) {
  const __m128i k = Constant(kFold128);
  while (n >= 16) {
    x = _mm_xor_si128(Shift(x, k), Load(p));
    p += 16;
    n -= 16;
  }
  alignas(16) uint8_t lane[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lane), x);
  return ~Crc32TableRaw(Crc32TableRaw(0, lane, 16), p, n);
}

// Eight consecutive lanes (x[0] earliest) folded into one, then finished.
FSX_CLMUL uint32_t FinishEight(const __m128i* x, const uint8_t* p, size_t n) {
  __m128i a = _mm_xor_si128(Shift(x[0], Constant(kReduce[0])), Shift(x[1], Constant(kReduce[1])));
  __m128i b = _mm_xor_si128(Shift(x[2], Constant(kReduce[2])), Shift(x[3], Constant(kReduce[3])));
  __m128i c = _mm_xor_si128(Shift(x[4], Constant(kReduce[4])), Shift(x[5], Constant(kReduce[5])));
  __m128i d = _mm_xor_si128(Shift(x[6], Constant(kReduce[6])), x[7]);
  return FinishOne(_mm_xor_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d)), p, n);
}

FSX_CLMUL uint32_t Clmul128(uint32_t crc, const uint8_t* p, size_t n) {
  const __m128i state = _mm_cvtsi32_si128(static_cast<int>(~crc));
  if (n < 16) return ~Crc32TableRaw(~crc, p, n);
  if (n < 128) return FinishOne(_mm_xor_si128(Load(p), state), p + 16, n - 16);
  __m128i x[8];
  for (int i = 0; i < 8; ++i) x[i] = Load(p + 16 * i);
  x[0] = _mm_xor_si128(x[0], state);
  p += 128;
  n -= 128;
  const __m128i k = Constant(kFold1024);
  while (n >= 128) {
    for (int i = 0; i < 8; ++i) x[i] = _mm_xor_si128(Shift(x[i], k), Load(p + 16 * i));
    p += 128;
    n -= 128;
  }
  return FinishEight(x, p, n);
}

FSX_VCLMUL inline __m256i Load256(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

FSX_VCLMUL inline __m256i Shift256(__m256i x, __m256i k) {
  return _mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x00), _mm256_clmulepi64_epi128(x, k, 0x11));
}

FSX_VCLMUL uint32_t Clmul256(uint32_t crc, const uint8_t* p, size_t n) {
  if (n < 256) return Clmul128(crc, p, n);
  __m256i y[4];
  for (int i = 0; i < 4; ++i) y[i] = Load256(p + 32 * i);
  y[0] = _mm256_xor_si256(y[0], _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(~crc))));
  p += 128;
  n -= 128;
  const __m256i k = _mm256_set_epi64x(static_cast<long long>(kFold1024.hi), static_cast<long long>(kFold1024.lo),
                                      static_cast<long long>(kFold1024.hi), static_cast<long long>(kFold1024.lo));
  while (n >= 128) {
    for (int i = 0; i < 4; ++i) y[i] = _mm256_xor_si256(Shift256(y[i], k), Load256(p + 32 * i));
    p += 128;
    n -= 128;
  }
  __m128i x[8];
  for (int i = 0; i < 4; ++i) {
    x[2 * i] = _mm256_castsi256_si128(y[i]);
    x[2 * i + 1] = _mm256_extracti128_si256(y[i], 1);
  }
  return FinishEight(x, p, n);
}

FSX_VCLMUL512 inline __m512i Load512(const uint8_t* p) { return _mm512_loadu_si512(p); }

FSX_VCLMUL512 inline __m512i Shift512(__m512i x, __m512i k) {
  return _mm512_xor_si512(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11));
}

FSX_VCLMUL512 __m512i Broadcast(Pair k) {
  const auto lo = static_cast<long long>(k.lo), hi = static_cast<long long>(k.hi);
  return _mm512_set_epi64(hi, lo, hi, lo, hi, lo, hi, lo);
}

FSX_VCLMUL512 uint32_t Clmul512(uint32_t crc, const uint8_t* p, size_t n) {
  if (n < 512) return Clmul256(crc, p, n);
  __m512i z[4];
  for (int i = 0; i < 4; ++i) z[i] = Load512(p + 64 * i);
  z[0] = _mm512_xor_si512(z[0], _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(~crc))));
  p += 256;
  n -= 256;
  const __m512i k = Broadcast(kFold2048);
  while (n >= 256) {
    for (int i = 0; i < 4; ++i) z[i] = _mm512_xor_si512(Shift512(z[i], k), Load512(p + 64 * i));
    p += 256;
    n -= 256;
  }
  // Sixteen lanes to eight: the first half moves forward by eight lanes.
  const __m512i k8 = Broadcast(kFold1024);
  const __m512i a = _mm512_xor_si512(Shift512(z[0], k8), z[2]);
  const __m512i b = _mm512_xor_si512(Shift512(z[1], k8), z[3]);
  alignas(64) uint8_t lanes[128];
  _mm512_store_si512(lanes, a);
  _mm512_store_si512(lanes + 64, b);
  __m128i x[8];
  for (int i = 0; i < 8; ++i) x[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes + 16 * i));
  return FinishEight(x, p, n);
}

uint32_t SumTail(uint32_t sum, const uint8_t* p, size_t n) {
  for (; n >= 4; p += 4, n -= 4) sum += LoadLe32(p);
  uint32_t rest = 0;
  for (size_t k = 0; k < n; ++k) rest |= uint32_t{p[k]} << (8 * k);
  return sum + rest;
}

FSX_SSE2 uint32_t Sse2Sum(const uint8_t* p, size_t n) {
  __m128i s0 = _mm_setzero_si128(), s1 = s0, s2 = s0, s3 = s0;
  for (; n >= 64; p += 64, n -= 64) {
    s0 = _mm_add_epi32(s0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    s1 = _mm_add_epi32(s1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
    s2 = _mm_add_epi32(s2, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)));
    s3 = _mm_add_epi32(s3, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)));
  }
  __m128i s = _mm_add_epi32(_mm_add_epi32(s0, s1), _mm_add_epi32(s2, s3));
  for (; n >= 16; p += 16, n -= 16) s = _mm_add_epi32(s, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  alignas(16) uint32_t w[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(w), s);
  return SumTail(w[0] + w[1] + w[2] + w[3], p, n);
}

FSX_AVX2 uint32_t Avx2Sum(const uint8_t* p, size_t n) {
  __m256i s0 = _mm256_setzero_si256(), s1 = s0, s2 = s0, s3 = s0;
  for (; n >= 128; p += 128, n -= 128) {
    s0 = _mm256_add_epi32(s0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    s1 = _mm256_add_epi32(s1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)));
    s2 = _mm256_add_epi32(s2, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 64)));
    s3 = _mm256_add_epi32(s3, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 96)));
  }
  __m256i s = _mm256_add_epi32(_mm256_add_epi32(s0, s1), _mm256_add_epi32(s2, s3));
  for (; n >= 32; p += 32, n -= 32) s = _mm256_add_epi32(s, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
  alignas(32) uint32_t w[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(w), s);
  uint32_t sum = 0;
  for (uint32_t v : w) sum += v;
  return SumTail(sum, p, n);
}

}  // namespace

namespace detail {
uint32_t Crc32Clmul(uint32_t crc, const uint8_t* data, size_t n) { return Clmul128(crc, data, n); }
uint32_t Crc32Clmul256(uint32_t crc, const uint8_t* data, size_t n) { return Clmul256(crc, data, n); }
uint32_t Crc32Clmul512(uint32_t crc, const uint8_t* data, size_t n) { return Clmul512(crc, data, n); }
uint32_t WordSumSse2(const uint8_t* data, size_t n) { return Sse2Sum(data, n); }
uint32_t WordSumAvx2(const uint8_t* data, size_t n) { return Avx2Sum(data, n); }
}  // namespace detail

}  // namespace fsx

#else  // not x86: the dispatcher never picks these

namespace fsx::detail {
uint32_t Crc32Clmul(uint32_t crc, const uint8_t* data, size_t n) { return ~Crc32TableRaw(~crc, data, n); }
uint32_t Crc32Clmul256(uint32_t crc, const uint8_t* data, size_t n) { return ~Crc32TableRaw(~crc, data, n); }
uint32_t Crc32Clmul512(uint32_t crc, const uint8_t* data, size_t n) { return ~Crc32TableRaw(~crc, data, n); }
uint32_t WordSumSse2(const uint8_t* data, size_t n) { return WordSum(data, n); }
uint32_t WordSumAvx2(const uint8_t* data, size_t n) { return WordSum(data, n); }
}  // namespace fsx::detail

#endif
