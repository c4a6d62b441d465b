// Builds AVI files for tests: a header list with the video (and optionally
// an audio) stream, a 'movi' list of chunks in the order given, raw bytes
// among them for damage, and an 'idx1' index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fsxtest {

class AviWriter {
 public:
  using Bytes = std::vector<uint8_t>;

  // fourcc: the video codec ("H264", "MJPG", "XVID"); sampleRate 0: no
  // audio, else one A-law stream of that rate.
  AviWriter(const char* fourcc, uint16_t width, uint16_t height, uint32_t fps, uint32_t sampleRate = 0);
  // A chunk ("00dc", "01wb", ...) padded to an even size; key: its index
  // entry carries the key-frame flag.
  AviWriter& Chunk(const char* id, const Bytes& data, bool key = true);
  AviWriter& Raw(const Bytes& bytes);
  // The whole file; with an index after the 'movi' list when asked.
  Bytes Finish(bool index = true) const;

 private:
  struct Entry {
    std::string id;
    uint32_t offset, size;
    bool key;
  };
  Bytes m_header;
  Bytes m_movi;
  std::vector<Entry> m_entries;
};

}  // namespace fsxtest
