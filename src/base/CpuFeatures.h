// CpuFeatures: the instruction-set extensions of the running processor that
// the fast paths use, each counted only when the OS also saves the register
// state it needs. Read once, on first use.
#pragma once

namespace fsx {

struct CpuFeatures {
  bool sse2 = false;
  bool sse41 = false;
  bool pclmul = false;
  bool avx2 = false;
  bool vpclmul = false;  // carry-less multiply on 256-bit (and 512-bit) vectors
  bool avx512 = false;   // AVX-512 F, BW and VL
};

// The features of this machine; all false on processors other than x86.
const CpuFeatures& Cpu();

}  // namespace fsx
