#include "stream/FileImage.h"

#include <algorithm>
#include <cstring>

#include "base/Platform.h"
#include "base/Result.h"
#include "stream/ImagePool.h"

namespace fsx {

namespace {

// Bytes read at once while the format is searched for.
constexpr size_t kSearchPiece = size_t{1} << 20;

}  // namespace

void FileImage::Release() {
  ImagePool::Give(m_block, m_capacity);
  m_block = nullptr;
  m_capacity = 0;
  m_skip = 0;
  m_size = 0;
  m_offset = 0;
}

bool FileImage::Fits(uint64_t n) {
  // A copy larger than half the machine's memory would push the host out
  // of memory (the system may promise memory it cannot give when the pages
  // are touched): refused like a file that cannot be mapped.
  const uint64_t memory = os::PhysicalMemory();
  return n <= SIZE_MAX - os::kLargePage && (!memory || n <= memory / 2);
}

bool FileImage::Reserve(size_t n) {
  // The handle's last copy serves again when the file fits in it and fills
  // at least half of it; otherwise the pool finds a better one.
  if (m_block && n <= m_capacity && n >= m_capacity / 2) return true;
  Release();
  m_block = ImagePool::Take(n, &m_capacity);
  if (!m_block) m_capacity = 0;
  return m_block != nullptr;
}

int FileImage::Load(const char* name, const Search& search, bool formatKnown) {
  m_skip = 0;
  m_size = 0;
  m_offset = 0;
  os::File file;
  if (!file.Open(name)) {
    Release();
    return Result::Arg;
  }
  const uint64_t size = file.Size();
  if (size == 0 || size == UINT64_MAX) {
    Release();
    return Result::Map;
  }
  if (formatKnown) {
    // Read whole, then searched in memory.
    if (!Fits(size) || !Reserve(static_cast<size_t>(size))) {
      Release();
      return Result::Map;
    }
    // A read ends early only at the end of the file (it shrank) or at a
    // read error: what was read is the file as far as it could be read.
    const size_t have = file.ReadAt(0, m_block, static_cast<size_t>(size));
    size_t k = 0;
    while (k < have && !search.found(m_block + k, have - k)) k += search.step;
    if (k >= have) k = 0;  // no window holds a format: the file from its start
    m_skip = k;
    m_size = have - k;
    m_offset = k;
    return m_size ? Result::Ok : Result::Map;
  }
  uint64_t from = 0;  // the file offset where the copy begins
  size_t have = 0;    // bytes of the copy read
  const int r = Find(file, size, search, &from, &have);
  if (r != Result::Ok) {
    Release();
    return r;
  }
  const size_t n = static_cast<size_t>(size - from);
  if (have < n && from + have < size) have += file.ReadAt(from + have, m_block + have, n - have);
  m_size = have;
  m_offset = from;
  return m_size ? Result::Ok : Result::Map;
}

int FileImage::Find(os::File& file, uint64_t size, const Search& search, uint64_t* from, size_t* have) {
  // The search reads into a piece of its own (from the pool too): the copy
  // is made only once a format is found. The first read is only what the
  // first decision needs, so that a format at the start (as recordings
  // have it) costs one small move.
  size_t room = 0;
  uint8_t* piece = ImagePool::Take(kSearchPiece + search.least, &room);
  if (!piece) return Result::Map;
  struct GiveBack {
    uint8_t* p;
    size_t n;
    ~GiveBack() { ImagePool::Give(p, n); }
  } giveBack{piece, room};
  uint64_t base = 0;  // the file offset of piece[0]
  size_t in = 0;      // bytes in the piece
  size_t ask = search.least;
  for (;;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(std::min(ask, room - in), size - (base + in)));
    const size_t got = want ? file.ReadAt(base + in, piece + in, want) : 0;
    in += got;
    ask = kSearchPiece;
    const bool end = got < want || base + in >= size;  // nothing more can be read
    size_t k = 0;
    for (; k < in && (end || in - k >= search.least); k += search.step) {
      if (!search.found(piece + k, in - k)) continue;
      // The copy begins at window k; what is before it goes.
      const uint64_t n = size - (base + k);
      if (!Fits(n) || !Reserve(static_cast<size_t>(n))) return Result::Map;
      std::memcpy(m_block, piece + k, in - k);
      *from = base + k;
      *have = in - k;
      return Result::Ok;
    }
    if (end) return base + in ? Result::Unknown : Result::Map;  // nothing read at all: as an empty file
    // Window k is the first not searched yet: its bytes are kept.
    std::memmove(piece, piece + k, in - k);
    base += k;
    in -= k;
  }
}

}  // namespace fsx
