// Builds MPEG-2 program streams for tests: pack headers, system headers and
// PES packets with or without time stamps, and raw bytes for damage.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace fsxtest {

class PsWriter {
 public:
  using Bytes = std::vector<uint8_t>;

  // A 14-byte MPEG-2 pack header, followed by a system header when asked.
  PsWriter& Pack(bool systemHeader = false);
  // A PES packet of stream id with a PTS when given. headerExtra bytes of
  // stuffing are added to the header data.
  PsWriter& Pes(uint8_t streamId, const Bytes& payload, std::optional<uint32_t> pts = {}, uint8_t headerExtra = 0);
  // A PES packet whose header fields are given as they stand.
  PsWriter& PesRaw(uint8_t streamId, uint16_t packetLength, uint8_t flags2, uint8_t headerDataLength,
                   const Bytes& rest);
  PsWriter& Raw(const Bytes& bytes);
  size_t Size() const { return m_bytes.size(); }
  const Bytes& Data() const { return m_bytes; }

  // Payload bytes that hold no 00 00 01 prefix: n bytes from seed.
  static Bytes Filler(size_t n, uint8_t seed);

 private:
  Bytes m_bytes;
};

}  // namespace fsxtest
