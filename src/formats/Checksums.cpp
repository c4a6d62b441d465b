/*
 * Computes a CRC-32 with a reflected polynomial and a 32-bit sum of little-endian words, each
 * through a portable routine or an x86 vector one. Crc32 and WordSum choose their routine on the
 * first call and keep it; Crc32With and WordSumWith look it up on each call. Both ways go through
 * Available, so a path the processor lacks falls back to the portable code.
 */
#include "formats/Checksums.h"

#include <array>
#include <cstring>

#include "base/CpuFeatures.h"
#include "layouts/ByteLoads.h"

namespace fsx {
namespace {

constexpr uint32_t kPoly = 0xEDB88320u;

// Slicing-by-8: kTables[k][b] is the CRC register after byte b followed by
// k zero bytes.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeTables() {
  std::array<std::array<uint32_t, 256>, 8> t{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t c = b;
    // The mask is all ones when the low bit is set, else zero. Byte 0x80 reaches 1 after seven
    // rounds and the eighth leaves kPoly, so t[0][0x80] is 0xEDB88320.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (kPoly & (0u - (c & 1u)));
    t[0][b] = c;
  }
  // Needs t[0] complete, since the low byte looked up there can be larger than b.
  for (uint32_t b = 0; b < 256; ++b)
    for (int k = 1; k < 8; ++k) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFFu];
  return t;
}
constexpr auto kTables = MakeTables();

constexpr bool kX86 =
#if defined(__x86_64__) || defined(__i386__)
    true;
#else
    false;
#endif

uint32_t WordSumPortable(const uint8_t* data, size_t n) {
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 4 <= n; i += 4) sum += LoadLe32(data + i);
  uint32_t rest = 0;
  // The last 1 to 3 bytes count as a word padded with zeros: 01 02 03 adds 0x030201.
  for (size_t k = 0; i + k < n; ++k) rest |= uint32_t{data[i + k]} << (8 * k);
  return sum + rest;
}

// The complements on the way in and out cancel between calls, so a result passed back as crc
// continues the checksum over the next piece.
uint32_t Crc32Table(uint32_t crc, const uint8_t* data, size_t n) { return ~Crc32TableRaw(~crc, data, n); }

using CrcFn = uint32_t (*)(uint32_t, const uint8_t*, size_t);
using SumFn = uint32_t (*)(const uint8_t*, size_t);

CrcFn CrcFor(CrcPath path) {
  if (!Available(path)) return Crc32Table;
  switch (path) {
    case CrcPath::Clmul: return detail::Crc32Clmul;
    case CrcPath::Clmul256: return detail::Crc32Clmul256;
    case CrcPath::Clmul512: return detail::Crc32Clmul512;
    case CrcPath::Table: break;
  }
  return Crc32Table;
}

SumFn SumFor(SumPath path) {
  if (!Available(path)) return WordSumPortable;
  switch (path) {
    case SumPath::Sse2: return detail::WordSumSse2;
    case SumPath::Avx2: return detail::WordSumAvx2;
    case SumPath::Portable: break;
  }
  return WordSumPortable;
}

}  // namespace

uint32_t Crc32TableRaw(uint32_t c, const uint8_t* p, size_t n) {
  const auto& t = kTables;
  while (n >= 8) {
    // The register only overlaps the first four bytes. Byte 0 has seven bytes behind it and so
    // uses t[7]; byte 7 has none and uses t[0].
    const uint32_t lo = c ^ LoadLe32(p);
    const uint32_t hi = LoadLe32(p + 4);
    c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][hi & 0xFF] ^
        t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    p += 8;
    n -= 8;
  }
  while (n--) c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFF];
  return c;
}

bool Available(CrcPath path) {
  const CpuFeatures& f = Cpu();
  switch (path) {
    case CrcPath::Table: return true;
    case CrcPath::Clmul: return kX86 && f.pclmul && f.sse41;
    case CrcPath::Clmul256: return kX86 && f.vpclmul && f.sse41;
    case CrcPath::Clmul512: return kX86 && f.vpclmul && f.avx512 && f.sse41;
  }
  return false;
}

bool Available(SumPath path) {
  const CpuFeatures& f = Cpu();
  switch (path) {
    case SumPath::Portable: return true;
    case SumPath::Sse2: return kX86 && f.sse2;
    case SumPath::Avx2: return kX86 && f.avx2;
  }
  return false;
}

CrcPath ChosenCrcPath() {
  // Widest first: the first available path wins.
  for (CrcPath p : {CrcPath::Clmul512, CrcPath::Clmul256, CrcPath::Clmul})
    if (Available(p)) return p;
  return CrcPath::Table;
}

SumPath ChosenSumPath() {
  for (SumPath p : {SumPath::Avx2, SumPath::Sse2})
    if (Available(p)) return p;
  return SumPath::Portable;
}

uint32_t Crc32With(CrcPath path, uint32_t crc, const uint8_t* data, size_t n) { return CrcFor(path)(crc, data, n); }

uint32_t WordSumWith(SumPath path, const uint8_t* data, size_t n) { return SumFor(path)(data, n); }

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t n) {
  static const CrcFn fn = CrcFor(ChosenCrcPath());
  return fn(crc, data, n);
}

uint32_t WordSum(const uint8_t* data, size_t n) {
  static const SumFn fn = SumFor(ChosenSumPath());
  return fn(data, n);
}

}  // namespace fsx
