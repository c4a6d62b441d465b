// Loads of little- and big-endian integers from bytes that are known to be
// there: the caller has checked the length, or the bytes are a fixed array.
// Reads of bytes whose length varies go through ByteReader, which checks.
// Each is one load for the compilers (with a byte swap where the machine's
// order differs), with no alignment required.
#pragma once

#include <cstdint>

namespace fsx {

constexpr uint16_t LoadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

constexpr uint32_t LoadLe24(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16; }

constexpr uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

constexpr uint16_t LoadBe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Sync marks and start codes are written this way: the first byte is the
// most significant, as in the search's accumulator.
constexpr uint32_t LoadBe32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

}  // namespace fsx
