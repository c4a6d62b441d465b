// Writer of the test frame format that TestDemuxer reads:
//   0  "TFRM"                magic (the sync mark)
//   4  u32 LE payload length
//   8  u8  kind              1 key, 2 predicted, 3 bidirectional, 4 audio, 5 auxiliary
//   9  u8  extra             header bytes after byte 12
//  10  u8  number            frame number
//  11  u8  sum               (bytes 4..10 summed) ^ 0xA5
//  12  extra bytes, then the payload.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace fsxtest {

using Bytes = std::vector<uint8_t>;

inline constexpr uint8_t kTestMagic[4] = {'T', 'F', 'R', 'M'};
inline constexpr uint32_t kTestSync = 0x5446524Du;
inline constexpr uint32_t kTestHeader = 12;

struct TestFrame {
  uint8_t kind = 1;
  uint8_t number = 0;
  uint8_t extra = 0;
  Bytes payload;
  bool badSum = false;
  std::optional<uint32_t> declaredLength;  // the length field, when not the payload's size
};

uint8_t TestHeaderSum(const uint8_t* headerAfterMagic);
// Bytes that never hold the magic, from a seed; 'T' never occurs.
Bytes Filler(size_t n, uint32_t seed);
Bytes Write(const TestFrame& f);
// Frame with a payload of n filler bytes.
Bytes Write(uint8_t kind, uint8_t number, size_t n, uint32_t seed = 1);
void Append(Bytes* out, const Bytes& more);

}  // namespace fsxtest
