// The header of an audio or video packet (PES packet, stream ids C0..EF) of
// a program stream, in either syntax:
// - MPEG-2 (the pack header's first byte 01xx xxxx): two flag bytes, the
//   header data length and that many bytes; a time stamp at byte 9 when the
//   flags announce one and the header data holds its 5 bytes;
// - MPEG-1 (the pack header's first byte 0010 xxxx): at most 16 stuffing
//   bytes 0xFF, an optional 2-byte buffer field (01xx xxxx), then a time
//   stamp (0010 xxxx, 5 bytes), a time stamp pair (0011 xxxx, 10 bytes) or
//   the single byte 0x0F.
// Offsets count from the packet's 00 00 01 start code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fsx {

struct PesHeader {
  enum class Read : uint8_t {
    Ok,        // the header holds together
    NeedMore,  // the header's bytes (up to the payload) are not all at hand
    Bad,       // lengths or syntax that contradict each other: no packet
  };

  uint32_t end = 0;        // just past the packet (6 + its length field)
  uint32_t payloadAt = 0;  // the payload's first byte
  uint32_t stampAt = 0;    // the 5 bytes of the presentation time stamp; 0: none

  uint32_t Payload() const { return end - payloadAt; }

  // The header of the packet whose start code is at pes, with n bytes at
  // hand from there. Never reads past them.
  static Read Parse(const uint8_t* pes, size_t n, bool mpeg1, PesHeader* out);
};

}  // namespace fsx
