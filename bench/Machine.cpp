/*
 * Joins what the kernel, the library and the compiler's macros report into one line of text. The
 * name functions turn the library's chosen code paths into words. A processor model, core count or
 * load that cannot be read becomes a placeholder or 0.
 */
#include "bench/Machine.h"

#include <sched.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>

#include "demux/SyncScan.h"
#include "formats/Checksums.h"

namespace bench {
namespace {

std::string ProcessorModel() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);) {
    // The file repeats this line for each logical processor; the first one is enough.
    if (line.rfind("model name", 0) != 0) continue;
    const size_t colon = line.find(':');
    if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
  }
  return "unknown processor";
}

// Counts the affinity mask, not the installed processors: under taskset with four cores it answers
// 4. 0 means the call failed.
int UsableCores() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

// Portable leaves the switch for the final return, which also covers a value without a case.
const char* ScanName(fsx::ScanPath p) {
  switch (p) {
    case fsx::ScanPath::Avx2: return "AVX2";
    case fsx::ScanPath::Sse2: return "SSE2";
    case fsx::ScanPath::Portable: break;
  }
  return "portable";
}

const char* CrcName(fsx::CrcPath p) {
  switch (p) {
    case fsx::CrcPath::Clmul512: return "VPCLMULQDQ 512-bit";
    case fsx::CrcPath::Clmul256: return "VPCLMULQDQ 256-bit";
    case fsx::CrcPath::Clmul: return "PCLMULQDQ 128-bit";
    case fsx::CrcPath::Table: break;
  }
  return "table";
}

const char* SumName(fsx::SumPath p) {
  switch (p) {
    case fsx::SumPath::Avx2: return "AVX2";
    case fsx::SumPath::Sse2: return "SSE2";
    case fsx::SumPath::Portable: break;
  }
  return "portable";
}

std::string Compiler() {
#if defined(__clang__)
  // Clang is tested first because it defines __GNUC__ too.
  return "clang " + std::to_string(__clang_major__);
#elif defined(__GNUC__)
  return "gcc " + std::to_string(__GNUC__);
#else
  return "unknown compiler";
#endif
}

// The run-queue length over the last minute: other work on the machine,
// which the thread rows feel first.
std::string Load() {
  double load[1] = {0};
  if (getloadavg(load, 1) != 1) return "load unknown";
  char s[32];
  std::snprintf(s, sizeof s, "load %.1f", load[0]);
  return s;
}

}  // namespace

std::string DescribeMachine() {
  return ProcessorModel() + ", " + std::to_string(UsableCores()) + " cores (" + Load() + "); sync scan " +
         ScanName(fsx::ChosenScanPath()) + ", CRC-32 " + CrcName(fsx::ChosenCrcPath()) + ", word sum " +
         SumName(fsx::ChosenSumPath()) + "; " + Compiler();
}

}  // namespace bench
