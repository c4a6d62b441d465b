// The frame slots of an AVI file's video: which chunk each picture lies in,
// and the empty video chunks before it (writers put them where frames were
// dropped, so that the pictures keep their times). The library hands out no
// frame for an empty chunk, and cuts an MPEG-4 chunk that packs two pictures
// (a P- and a B-VOP) into two frames; this walks the chunk headers between
// two pictures to tell. Headers are read from the bytes the tool holds in
// memory, else from the file when it is one (standard input: not counted).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace hosts {

// Where a picture lies among the chunks.
struct AviSlot {
  bool known = false;        // its chunk was found
  bool chunkStart = true;    // it begins its chunk (false: a second picture packed in it)
  uint32_t chunkSize = 0;    // bytes of its chunk's data
  uint32_t emptyBefore = 0;  // empty video chunks between the last picture's chunk and its own
};

class AviSlots {
 public:
  // path: the file to read headers from when they are not in memory; empty
  // for none.
  explicit AviSlots(const std::string& path);
  ~AviSlots();
  AviSlots(const AviSlots&) = delete;
  AviSlots& operator=(const AviSlots&) = delete;

  // The bytes in memory: n bytes of the input from offset 'at'.
  struct Bytes {
    const uint8_t* p = nullptr;
    uint64_t at = 0;
    size_t n = 0;
  };

  // The slot of the picture whose data (length bytes) begins at offset.
  AviSlot Place(uint64_t offset, uint32_t length, const Bytes& memory);

 private:
  bool Header(uint64_t at, const Bytes& memory, char id[4], uint32_t* size);
  std::FILE* m_file = nullptr;
  uint64_t m_chunk = 0, m_next = 0;  // the last picture's chunk data and the chunk after it; 0: none yet
  uint32_t m_chunkSize = 0;
  char m_stream[2] = {};  // the video stream's number, "00"
};

}  // namespace hosts
