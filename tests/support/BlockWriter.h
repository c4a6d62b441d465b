// Writes block streams (00 00 01 F2 video blocks of 1024 payload bytes and
// 00 00 01 F0 audio frames, each behind a 16-byte header) field by field,
// for tests.
#pragma once

#include <cstdint>
#include <vector>

#include "support/Chunking.h"

namespace fsxtest {

// The fields of a block header other than its number.
struct BlockHeader {
  uint8_t rate = 25;           // byte 5, bits 3-7
  uint16_t width = 352;        // bytes 6-7, bits 3-8: width / 16
  uint16_t height = 288;       // bytes 6-7, bits 9-15: height / 16
  uint32_t time = 1000000000;  // bytes 8-11: seconds since 1970
  uint8_t byte4 = 0;           // not read
  uint8_t lowBits = 0;         // bits 0-2 of bytes 5 and 6, not read
};

class BlockWriter {
 public:
  static constexpr size_t kPayload = 1024;
  static constexpr size_t kBlock = 16 + kPayload;
  static constexpr int64_t kRealLength = -1;

  // One block; the payload is padded with the pad byte (or cut) to 1024 bytes.
  BlockWriter& Block(uint32_t number, const Bytes& payload, const BlockHeader& h = {}, uint8_t pad = 0xFF);
  // A video stream cut into blocks numbered from 'first' on, the last one
  // padded with 0xFF. Answers the number after the last block.
  uint32_t Video(const Bytes& stream, uint32_t first, const BlockHeader& h = {});
  // 00 00 01 F0, 4 codec, 5 rate code, 6-7 payload length, 8-15 not read.
  BlockWriter& Audio(uint8_t codec, uint8_t rateCode, const Bytes& payload, int64_t declared = kRealLength);
  BlockWriter& Raw(const Bytes& bytes);

  const Bytes& bytes() const { return m_bytes; }
  size_t size() const { return m_bytes.size(); }
  // Offset of the i-th unit (or raw piece) appended.
  size_t At(size_t i) const { return m_starts.at(i); }
  size_t Count() const { return m_starts.size(); }

  // The 1024 payload bytes a block gets for the given bytes.
  static Bytes Padded(const Bytes& payload, uint8_t pad = 0xFF);

 private:
  void Le(uint64_t v, int n);
  Bytes m_bytes;
  std::vector<size_t> m_starts;
};

}  // namespace fsxtest
