#include "hosts/core/AviSlots.h"

#include <cstring>

namespace hosts {

namespace {

// Chunks walked between two pictures at most: more is no ordinary file.
constexpr int kMaxWalk = 4096;

bool IsVideoChunk(const char id[4]) { return !std::memcmp(id + 2, "dc", 2) || !std::memcmp(id + 2, "db", 2); }

int Seek(std::FILE* f, uint64_t at) {
#ifdef _WIN32
  return _fseeki64(f, static_cast<__int64>(at), SEEK_SET);
#else
  return fseeko(f, static_cast<off_t>(at), SEEK_SET);
#endif
}

}  // namespace

AviSlots::AviSlots(const std::string& path) : m_file(path.empty() ? nullptr : std::fopen(path.c_str(), "rb")) {}

AviSlots::~AviSlots() {
  if (m_file) std::fclose(m_file);
}

bool AviSlots::Header(uint64_t at, const Bytes& memory, char id[4], uint32_t* size) {
  uint8_t h[8];
  if (memory.p && at >= memory.at && at - memory.at + 8 <= memory.n) {
    std::memcpy(h, memory.p + (at - memory.at), 8);
  } else if (!m_file || Seek(m_file, at) != 0 || std::fread(h, 1, 8, m_file) != 8) {
    return false;
  }
  std::memcpy(id, h, 4);
  *size = h[4] | h[5] << 8 | h[6] << 16 | uint32_t{h[7]} << 24;
  return true;
}

AviSlot AviSlots::Place(uint64_t offset, uint32_t length, const Bytes& memory) {
  AviSlot slot;
  // A second picture inside the last picture's chunk.
  if (m_next && offset > m_chunk && offset < m_chunk + m_chunkSize) {
    slot.known = true;
    slot.chunkStart = false;
    slot.chunkSize = m_chunkSize;
    return slot;
  }
  char id[4];
  uint32_t size = 0;
  const uint64_t header = offset >= 8 ? offset - 8 : 0;
  // The picture's own chunk header must be where its data is.
  if (offset < 8 || !Header(header, memory, id, &size) || size < length || !IsVideoChunk(id)) {
    m_next = 0;
    return slot;
  }
  const uint64_t walkFrom = m_next;
  m_chunk = offset;
  m_chunkSize = size;
  m_next = offset + size + (size & 1);
  slot.known = true;
  slot.chunkSize = size;
  if (!walkFrom) {
    std::memcpy(m_stream, id, 2);
    return slot;
  }
  uint32_t skipped = 0;
  uint64_t at = walkFrom;
  for (int step = 0; at < header; ++step) {
    uint32_t n = 0;
    if (step == kMaxWalk || !Header(at, memory, id, &n)) return slot;
    if (!std::memcmp(id, "LIST", 4)) {
      at += 12;  // into the list ('rec ' lists of chunks)
      continue;
    }
    if (n == 0 && !std::memcmp(id, m_stream, 2) && IsVideoChunk(id)) ++skipped;
    at += 8 + uint64_t{n} + (n & 1);
  }
  if (at == header) slot.emptyBefore = skipped;  // a walk that misses the picture's header counts nothing
  return slot;
}

}  // namespace hosts
