// The empty video chunks of an AVI file: frame slots without a picture of
// their own (writers put them where frames were dropped, so that the
// pictures keep their times). The library hands out no frame for them;
// remux counts them between two pictures, reading the chunk headers there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace cli::media {

class AviSlots {
 public:
  explicit AviSlots(const std::string& path);
  ~AviSlots();
  AviSlots(const AviSlots&) = delete;
  AviSlots& operator=(const AviSlots&) = delete;

  // The empty video chunks between the last picture and the one whose
  // chunk data (length bytes) begins at offset; 0 when the chunks there
  // cannot be followed.
  uint32_t SkippedBefore(uint64_t offset, uint32_t length);

 private:
  bool Header(uint64_t at, char id[4], uint32_t* size);
  std::FILE* m_file = nullptr;
  uint64_t m_next = 0;      // the chunk after the last picture's; 0: none yet
  char m_stream[2] = {};    // the video stream's number, "00"
};

}  // namespace cli::media
