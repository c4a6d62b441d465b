// CRC-32 (ISO 3309 / ITU-T V.42: reflected polynomial 0xEDB88320, initial
// value 0xFFFFFFFF, final complement) and the word sum of the frame checks.
//
// Each has a portable path and faster x86 paths; the fastest one the
// processor offers is chosen once, on first use. All paths give the same
// results for every input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fsx {

// CRC-32 of data[0, n), continuing from crc (0 for a fresh CRC, like zlib).
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t n);
// The 32-bit little-endian words of data added modulo 2^32; 1 to 3 trailing
// bytes are added as one little-endian value, zero-extended.
uint32_t WordSum(const uint8_t* data, size_t n);

// ---- the individual paths (tests and benchmarks force each) -----------
enum class CrcPath : uint8_t {
  Table,     // slicing-by-8
  Clmul,     // carry-less multiply folding, 128-bit
  Clmul256,  // the same on 256-bit vectors
  Clmul512,  // the same on 512-bit vectors
};
enum class SumPath : uint8_t { Portable, Sse2, Avx2 };

// Whether this processor can run the path (Table and Portable always can).
bool Available(CrcPath path);
bool Available(SumPath path);
// The path Crc32 and WordSum use on this machine.
CrcPath ChosenCrcPath();
SumPath ChosenSumPath();
// As Crc32 and WordSum, on the given path; an unavailable path falls back
// to the portable one.
uint32_t Crc32With(CrcPath path, uint32_t crc, const uint8_t* data, size_t n);
uint32_t WordSumWith(SumPath path, const uint8_t* data, size_t n);

// The raw table update: no complement on entry or exit.
uint32_t Crc32TableRaw(uint32_t state, const uint8_t* data, size_t n);

namespace detail {
// The x86 kernels (in ChecksumsX86.cpp); called only when available.
uint32_t Crc32Clmul(uint32_t crc, const uint8_t* data, size_t n);
uint32_t Crc32Clmul256(uint32_t crc, const uint8_t* data, size_t n);
uint32_t Crc32Clmul512(uint32_t crc, const uint8_t* data, size_t n);
uint32_t WordSumSse2(const uint8_t* data, size_t n);
uint32_t WordSumAvx2(const uint8_t* data, size_t n);
}  // namespace detail

}  // namespace fsx
