// The head and tail scans that the start-code and block builders' Probe
// share. Windows of 4116 bytes are read; every 00 00 01 that starts among
// the first 4096 bytes of a window is a candidate, handed to the caller as a
// view from its first byte to the window's end (at least 20 bytes in a whole
// window).
//
// Head: windows at 0, 4096, 8192, ... while the caller wants more, the
// window lies wholly inside the file and starts below 4 MiB.
// Tail: windows at size - 4117, then 4096 lower each time, while the window
// starts at or after 4116 and less than 2 MiB before the end; the first
// candidate the caller accepts ends the scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/Platform.h"
#include "layouts/ByteReader.h"

namespace fsx {

class StartCodeProbe {
 public:
  static constexpr size_t kWindow = 4116;
  static constexpr size_t kSearched = 4096;  // candidates; also the step
  static constexpr uint64_t kHeadLimit = 0x400000;
  static constexpr uint64_t kTailLimit = 0x200000;

  // A tail date-time with its second field (low 6 bits) limited to 60.
  static uint32_t LimitSecond(uint32_t dateTime) { return (dateTime & 63) > 60 ? (dateTime & ~63u) | 60 : dateTime; }

  // visit(candidate) answers whether the scan goes on (a search is open).
  template <typename Visit>
  static void Head(os::File& probe, uint64_t size, Visit visit) {
    uint8_t buffer[kWindow];
    bool open = true;
    for (uint64_t off = 0; open && size >= kWindow && off <= size - kWindow && off < kHeadLimit; off += kSearched) {
      const size_t got = probe.ReadAt(off, buffer, sizeof buffer);
      open = Candidates(buffer, got, [&](const ByteReader& c) { return visit(c); });
    }
  }

  // accept(candidate) answers true for the candidate that ends the scan;
  // Tail answers whether one did.
  template <typename Accept>
  static bool Tail(os::File& probe, uint64_t size, Accept accept) {
    if (size < kWindow + 1 + kWindow) return false;
    uint8_t buffer[kWindow];
    for (uint64_t off = size - (kWindow + 1); off >= kWindow && size - off < kTailLimit; off -= kSearched) {
      const size_t got = probe.ReadAt(off, buffer, sizeof buffer);
      if (!Candidates(buffer, got, [&](const ByteReader& c) { return !accept(c); })) return true;
      if (off < kWindow + kSearched) break;
    }
    return false;
  }

 private:
  // Calls each(candidate) for the 00 00 01 starting among the first
  // kSearched bytes read, in order, while it answers true; answers false
  // when it stopped. Found by their 0x01, so runs of zeros cost nothing.
  template <typename Each>
  static bool Candidates(const uint8_t* data, size_t got, Each each) {
    const size_t end = got < kSearched ? got : kSearched;  // candidates start below end
    const size_t ones = got < end + 2 ? got : end + 2;     // their 0x01 lies below ones
    for (size_t i = 2; i < ones;) {
      const void* hit = std::memchr(data + i, 0x01, ones - i);
      if (!hit) break;
      i = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data);
      const size_t k = i - 2;
      if (data[k] == 0 && data[k + 1] == 0 && !each(ByteReader(data + k, got - k))) return false;
      ++i;
    }
    return true;
  }
};

}  // namespace fsx
