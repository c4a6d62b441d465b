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

  // fourcc: the video codec ("H264", "MJPG", "XVID"); sampleRate 0: no audio.
  AviWriter(const char* fourcc, uint16_t width, uint16_t height, uint32_t fps, uint32_t sampleRate = 0);
  // The streams of the header list, in order: 'v' video, 'a' audio (16-bit
  // PCM, block align 2, when 'blockAlign' says so; A-law otherwise), 't' a
  // text stream. The default is "va" (with a sample rate) or "v".
  AviWriter& Streams(const std::string& order, uint16_t blockAlign = 1);
  // A chunk ("00dc", "01wb", ...) padded to an even size; key: its index
  // entry carries the key-frame flag.
  AviWriter& Chunk(const char* id, const Bytes& data, bool key = true);
  AviWriter& Raw(const Bytes& bytes);
  // Bytes between the header list and the 'movi' list.
  AviWriter& BeforeMovi(const Bytes& bytes);
  // The chunks from here on go into a further part of the file ("RIFF"
  // "AVIX" with a 'movi' list of its own).
  AviWriter& NextPart();
  // The whole file; with an index after the first 'movi' list when asked.
  Bytes Finish(bool index = true) const;

  // A chunk's bytes: id, size and data, and the pad byte of an odd size
  // when asked.
  static Bytes ChunkBytes(const char* id, const Bytes& data, bool pad = true);
  // A list's bytes: "LIST", size, type and body.
  static Bytes ListBytes(const char* type, const Bytes& body);

 private:
  struct Entry {
    std::string id;
    uint32_t offset, size;
    bool key;
  };
  Bytes Header() const;

  std::string m_fourcc;
  uint16_t m_width, m_height;
  uint32_t m_fps, m_sampleRate;
  std::string m_order;
  uint16_t m_blockAlign = 1;
  Bytes m_beforeMovi;
  std::vector<Bytes> m_movi{Bytes{}};  // one per part
  std::vector<Entry> m_entries;
};

}  // namespace fsxtest
