/*
 * Finds four-byte marks by testing cheap necessary conditions on many start positions at once and
 * confirming each candidate with the mark's own At. The public functions wrap the wanted value in
 * a Magic or StartCode and pass it to Find, which steps the accumulator through up to three bytes
 * and leaves longer input to Search. Search runs the AVX2, SSE2 or portable loop; the vector loops
 * hand their tail to Portable. Each loop reports the lowest matching position, so the choice of
 * path changes speed, not results.
 */
#include "demux/SyncScan.h"

#include <cstring>

#include "base/CpuFeatures.h"
#include "layouts/ByteLoads.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define FSX_SCAN_X86 1
// The attribute enables these instructions for single functions while the rest keeps the build's
// baseline, so such a function may run only after a CPU check.
#define FSX_SSE2 __attribute__((target("sse2")))
#define FSX_AVX2 __attribute__((target("avx2,bmi")))
#endif

namespace fsx {
namespace {

constexpr size_t kNone = ~size_t{0};

// The searches proper: the first j < count with a mark in p[j, j + 4), or
// kNone. They read p[0, count + 3) only.
struct Magic {
  uint32_t magic;
  bool At(const uint8_t* q) const { return LoadBe32(q) == magic; }
  size_t Portable(const uint8_t* p, size_t j, size_t count) const {
    const uint8_t first = static_cast<uint8_t>(magic >> 24);
    while (j < count) {
      // Limiting memchr to count - j keeps a hit below count, so the four bytes At reads end
      // before p[count + 3].
      const void* hit = std::memchr(p + j, first, count - j);
      if (!hit) return kNone;
      j = static_cast<size_t>(static_cast<const uint8_t*>(hit) - p);
      if (At(p + j)) return j;
      ++j;
    }
    return kNone;
  }
};

struct StartCode {
  // Held by reference: the caller's set must outlive the search.
  const ByteSet& codes;
  bool At(const uint8_t* q) const { return q[0] == 0 && q[1] == 0 && q[2] == 1 && codes.Has(q[3]); }
  size_t Portable(const uint8_t* p, size_t j, size_t count) const {
    // 01 is the rarest of the three prefix bytes in most streams.
    while (j < count) {
      // Looks for the third byte of the prefix, hence the offset of 2 here and the subtraction
      // below: with 00 00 01 at p[5], the hit is p[7] and j becomes 5.
      const void* hit = std::memchr(p + j + 2, 1, count - j);
      if (!hit) return kNone;
      j = static_cast<size_t>(static_cast<const uint8_t*>(hit) - p) - 2;
      if (At(p + j)) return j;
      ++j;
    }
    return kNone;
  }
};

#ifdef FSX_SCAN_X86
// Candidate positions j + bit of a block, checked in order.
template <class Mark>
inline size_t FirstIn(const Mark& m, const uint8_t* p, size_t j, uint32_t bits) {
  // Lowest bit first, so the earliest position wins: with j = 16 and bits 1010 binary, 17 is
  // tested, then 19.
  while (bits) {
    const size_t at = j + static_cast<size_t>(__builtin_ctz(bits));
    if (m.At(p + at)) return at;
    bits &= bits - 1;
  }
  return kNone;
}

FSX_SSE2 inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Candidates of a block of 16 start positions.
FSX_SSE2 inline uint32_t Candidates16(const Magic& m, const uint8_t* q) {
  // Compares only the first and last byte of the mark; the two middle bytes are left to At.
  const __m128i a = _mm_cmpeq_epi8(Load16(q), _mm_set1_epi8(static_cast<char>(m.magic >> 24)));
  const __m128i d = _mm_cmpeq_epi8(Load16(q + 3), _mm_set1_epi8(static_cast<char>(m.magic)));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(a, d)));
}
FSX_SSE2 inline uint32_t Candidates16(const StartCode&, const uint8_t* q) {
  const __m128i zero = _mm_setzero_si128();
  // The OR is zero only where both neighbouring bytes are zero, so one compare covers two. The
  // code byte is not tested here.
  const __m128i a = _mm_or_si128(Load16(q), Load16(q + 1));
  const __m128i c = _mm_cmpeq_epi8(Load16(q + 2), _mm_set1_epi8(1));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, zero), c)));
}

template <class Mark>
FSX_SSE2 size_t Sse2(const Mark& m, const uint8_t* p, size_t count) {
  size_t j = 0;
  // A block reads up to p[j + 18], which this bound keeps inside p[0, count + 3).
  for (; j + 16 <= count; j += 16) {
    const uint32_t bits = Candidates16(m, p + j);
    if (bits) {
      const size_t at = FirstIn(m, p, j, bits);
      if (at != kNone) return at;
    }
  }
  // Fewer than 16 start positions remain; Portable resumes at j and still answers an index
  // relative to p.
  return m.Portable(p, j, count);
}

FSX_AVX2 inline __m256i Load32(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

FSX_AVX2 inline __m256i Match32(const Magic& m, const uint8_t* q) {
  const __m256i a = _mm256_cmpeq_epi8(Load32(q), _mm256_set1_epi8(static_cast<char>(m.magic >> 24)));
  const __m256i d = _mm256_cmpeq_epi8(Load32(q + 3), _mm256_set1_epi8(static_cast<char>(m.magic)));
  return _mm256_and_si256(a, d);
}
FSX_AVX2 inline __m256i Match32(const StartCode&, const uint8_t* q) {
  const __m256i a = _mm256_cmpeq_epi8(_mm256_or_si256(Load32(q), Load32(q + 1)), _mm256_setzero_si256());
  return _mm256_and_si256(a, _mm256_cmpeq_epi8(Load32(q + 2), _mm256_set1_epi8(1)));
}

template <class Mark>
FSX_AVX2 size_t Avx2(const Mark& m, const uint8_t* p, size_t count) {
  size_t j = 0;
  for (; j + 64 <= count; j += 64) {
    const __m256i lo = Match32(m, p + j);
    const __m256i hi = Match32(m, p + j + 32);
    // testz of a value with itself is true when it is all zero, so a block without candidates
    // skips both mask extractions.
    if (_mm256_testz_si256(_mm256_or_si256(lo, hi), _mm256_or_si256(lo, hi))) continue;
    size_t at = FirstIn(m, p, j, static_cast<uint32_t>(_mm256_movemask_epi8(lo)));
    if (at == kNone) at = FirstIn(m, p, j + 32, static_cast<uint32_t>(_mm256_movemask_epi8(hi)));
    if (at != kNone) return at;
  }
  // Runs at most once, as fewer than 64 start positions are left.
  for (; j + 32 <= count; j += 32) {
    const size_t at = FirstIn(m, p, j, static_cast<uint32_t>(_mm256_movemask_epi8(Match32(m, p + j))));
    if (at != kNone) return at;
  }
  return m.Portable(p, j, count);
}
#endif

template <class Mark>
size_t Search(ScanPath path, const Mark& m, const uint8_t* p, size_t count) {
#ifdef FSX_SCAN_X86
  if (path == ScanPath::Avx2) return Avx2(m, p, count);
  if (path == ScanPath::Sse2) return Sse2(m, p, count);
#else
  (void)path;
#endif
  return m.Portable(p, 0, count);
}

// The whole search: the first three bytes complete marks that began in the
// accumulator; from there every mark lies wholly in p.
template <class Mark>
size_t Find(ScanPath path, const Mark& m, const uint8_t* p, size_t n, uint32_t* acc) {
  uint32_t a = *acc;
  // Three bytes suffice: a mark starting in the accumulator's last byte ends at p[2].
  const size_t head = n < 3 ? n : 3;
  for (size_t i = 0; i < head; ++i) {
    a = (a << 8) | p[i];
    uint8_t bytes[4] = {static_cast<uint8_t>(a >> 24), static_cast<uint8_t>(a >> 16), static_cast<uint8_t>(a >> 8),
                        static_cast<uint8_t>(a)};
    // With 00 00 01 at the accumulator's end and a wanted code in p[0], this matches at i = 0 and
    // answers 1.
    if (m.At(bytes)) {
      *acc = a;
      return i + 1;
    }
  }
  if (n < 4) {
    *acc = a;
    return 0;
  }
  if (!Available(path)) path = ScanPath::Portable;
  // n bytes hold n - 3 start positions: for n = 10 they are 0 to 6, the last reading p[6] to p[9].
  const size_t j = Search(path, m, p, n - 3);
  if (j != kNone) {
    *acc = LoadBe32(p + j);
    return j + 4;
  }
  *acc = LoadBe32(p + n - 4);
  return 0;
}

}  // namespace

bool Available(ScanPath path) {
  switch (path) {
    case ScanPath::Portable: return true;
#ifdef FSX_SCAN_X86
    case ScanPath::Sse2: return Cpu().sse2;
    case ScanPath::Avx2: return Cpu().avx2;
#else
    case ScanPath::Sse2:
    case ScanPath::Avx2: return false;
#endif
  }
  return false;
}

ScanPath ChosenScanPath() {
  // Initialised once, on the first call, widest available path first; later calls reuse the
  // result.
  static const ScanPath chosen = Available(ScanPath::Avx2)   ? ScanPath::Avx2
                                 : Available(ScanPath::Sse2) ? ScanPath::Sse2
                                                             : ScanPath::Portable;
  return chosen;
}

size_t FindMagic32With(ScanPath path, const uint8_t* p, size_t n, uint32_t magic, uint32_t* acc) {
  return Find(path, Magic{magic}, p, n, acc);
}

size_t FindStartCodeWith(ScanPath path, const uint8_t* p, size_t n, const ByteSet& codes, uint32_t* acc) {
  return Find(path, StartCode{codes}, p, n, acc);
}

size_t FindMagic32(const uint8_t* p, size_t n, uint32_t magic, uint32_t* acc) {
  return Find(ChosenScanPath(), Magic{magic}, p, n, acc);
}

size_t FindStartCode(const uint8_t* p, size_t n, const ByteSet& codes, uint32_t* acc) {
  return Find(ChosenScanPath(), StartCode{codes}, p, n, acc);
}

}  // namespace fsx
