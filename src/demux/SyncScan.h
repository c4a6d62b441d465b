// SyncScan: fast searches for sync marks that find exactly what the
// byte-at-a-time 32-bit accumulator finds (acc = acc << 8 | byte, tested
// after every byte).
//
// Each search looks through p[0, n) with *acc holding the last four bytes
// before p (earliest most significant), so a mark that begins in those
// bytes and ends in p is found too. It answers the index just past the byte
// that completes the first mark, or 0 when p holds none; *acc is then the
// last four bytes shifted in (the mark itself when one was found).
#pragma once

#include <cstddef>
#include <cstdint>

namespace fsx {

// A set of byte values, one bit each.
struct ByteSet {
  uint64_t bits[4] = {0, 0, 0, 0};

  constexpr ByteSet& Add(uint8_t b) {
    bits[b >> 6] |= uint64_t{1} << (b & 63);
    return *this;
  }
  constexpr ByteSet& AddRange(uint8_t first, uint8_t last) {
    for (unsigned b = first; b <= last; ++b) Add(static_cast<uint8_t>(b));
    return *this;
  }
  constexpr bool Has(uint8_t b) const { return (bits[b >> 6] >> (b & 63)) & 1; }
};

// The accumulator equal to magic.
size_t FindMagic32(const uint8_t* p, size_t n, uint32_t magic, uint32_t* acc);
// A start code: the accumulator is 00 00 01 xx with xx in codes.
size_t FindStartCode(const uint8_t* p, size_t n, const ByteSet& codes, uint32_t* acc);

// ---- the individual paths (tests and benchmarks force each) -----------
enum class ScanPath : uint8_t { Portable, Sse2, Avx2 };
bool Available(ScanPath path);
ScanPath ChosenScanPath();
// As above on the given path; an unavailable path falls back to Portable.
size_t FindMagic32With(ScanPath path, const uint8_t* p, size_t n, uint32_t magic, uint32_t* acc);
size_t FindStartCodeWith(ScanPath path, const uint8_t* p, size_t n, const ByteSet& codes, uint32_t* acc);

}  // namespace fsx
