#include "AviSlots.h"

#include <cstring>

namespace cli::media {

namespace {
// Chunks walked between two pictures at most: more is no ordinary file.
constexpr int kMaxWalk = 4096;
}  // namespace

AviSlots::AviSlots(const std::string& path) : m_file(std::fopen(path.c_str(), "rb")) {}

AviSlots::~AviSlots() {
  if (m_file) std::fclose(m_file);
}

bool AviSlots::Header(uint64_t at, char id[4], uint32_t* size) {
  uint8_t h[8];
  if (!m_file || fseeko(m_file, static_cast<off_t>(at), SEEK_SET) != 0 || std::fread(h, 1, 8, m_file) != 8) return false;
  std::memcpy(id, h, 4);
  *size = h[4] | h[5] << 8 | h[6] << 16 | uint32_t{h[7]} << 24;
  return true;
}

uint32_t AviSlots::SkippedBefore(uint64_t offset, uint32_t length) {
  char id[4];
  uint32_t size = 0;
  const uint64_t header = offset >= 8 ? offset - 8 : 0;
  // The picture's own chunk header must be where its data is.
  if (offset < 8 || !Header(header, id, &size) || size != length || (std::memcmp(id + 2, "dc", 2) && std::memcmp(id + 2, "db", 2))) {
    m_next = 0;
    return 0;
  }
  const uint64_t walkFrom = m_next;
  m_next = offset + size + (size & 1);
  if (!walkFrom) {
    std::memcpy(m_stream, id, 2);
    return 0;
  }
  uint32_t skipped = 0;
  uint64_t at = walkFrom;
  for (int step = 0; at < header; ++step) {
    uint32_t n = 0;
    if (step == kMaxWalk || !Header(at, id, &n)) return 0;
    if (!std::memcmp(id, "LIST", 4)) {
      at += 12;  // into the list ('rec ' lists of chunks)
      continue;
    }
    if (n == 0 && !std::memcmp(id, m_stream, 2) && (!std::memcmp(id + 2, "dc", 2) || !std::memcmp(id + 2, "db", 2)))
      ++skipped;
    at += 8 + uint64_t{n} + (n & 1);
  }
  return at == header ? skipped : 0;  // a walk that misses the picture's header counts nothing
}

}  // namespace cli::media
