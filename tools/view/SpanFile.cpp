/*
 * Copies chosen byte ranges of a recording end to end into a temporary file and keeps a table of
 * where each one went. BytesOf turns frame numbers into such a range, the constructor does the
 * copying, and InRecording uses the table to turn a place in the copy back into one in the
 * recording.
 */
#include "tools/view/SpanFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace view {

namespace {

// Bytes around a frame found by its payload (block streams): its header
// before, and the blocks its payload is spread over after.
constexpr uint64_t kLeadBefore = 4096, kSpreadAfter = 65536;

// Where O_TMPFILE is lacking or refused, the file is made with a name that is removed at once; its
// bytes last while a descriptor is open. Returns -1 when both ways fail.
int TemporaryFile() {
  std::error_code ec;
  const std::string dir = std::filesystem::temp_directory_path(ec).string();
  const std::string base = ec ? std::string("/tmp") : dir;
  int fd = -1;
#ifdef O_TMPFILE
  fd = open(base.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
#endif
  if (fd < 0) {
    std::string name = base + "/framesift-span-XXXXXX";
    fd = mkstemp(name.data());
    if (fd >= 0) unlink(name.c_str());
  }
  return fd;
}

// Writes at the file position of "to"; pread leaves that of "from" alone.
void Copy(int from, uint64_t offset, uint64_t length, int to) {
  std::vector<uint8_t> buffer(std::min<uint64_t>(length, 1u << 20));
  while (length) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(length, buffer.size()));
    const ssize_t n = pread(from, buffer.data(), want, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error(std::string("cannot read the recording: ") + std::strerror(errno));
    if (n == 0) return;  // the file is shorter now: what is there
    size_t done = 0;
    while (done < static_cast<size_t>(n)) {
      const ssize_t w = write(to, buffer.data() + done, static_cast<size_t>(n) - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) throw std::runtime_error(std::string("cannot write a temporary file: ") + std::strerror(errno));
      done += static_cast<size_t>(w);
    }
    offset += static_cast<uint64_t>(n);
    length -= static_cast<uint64_t>(n);
  }
}

}  // namespace

SpanFile::SpanFile(int fd, uint64_t headLength, const std::vector<Piece>& pieces) {
  m_fd = TemporaryFile();
  if (m_fd < 0) throw std::runtime_error(std::string("no temporary file: ") + std::strerror(errno));
  // This name works only inside this process and while m_fd is open.
  m_path = "/proc/self/fd/" + std::to_string(m_fd);
  std::vector<Piece> all;
  if (headLength) all.push_back({0, headLength});
  all.insert(all.end(), pieces.begin(), pieces.end());
  for (const Piece& p : all) {
    const off_t at = lseek(m_fd, 0, SEEK_END);
    Copy(fd, p.offset, p.length, m_fd);
    const off_t end = lseek(m_fd, 0, SEEK_END);
    // The length is what was really copied, so a piece cut short does not shift the table. After a
    // head of 100 bytes, piece {5000, 300} gets at = 100, and byte 150 maps back to 5050.
    m_placed.push_back({static_cast<uint64_t>(at), p.offset, static_cast<uint64_t>(end - at)});
  }
  m_size = static_cast<uint64_t>(lseek(m_fd, 0, SEEK_END));
}

SpanFile::~SpanFile() {
  if (m_fd >= 0) close(m_fd);
}

uint64_t SpanFile::InRecording(uint64_t at) const {
  for (const Placed& p : m_placed)
    if (at >= p.at && at < p.at + p.length) return p.offset + (at - p.at);
  return at;
}

// An inexact frame at 10000 of length 8000 gives 5904 to 85536 (18000 + 2000 + 65536), cut at
// size.
Piece SpanFile::BytesOf(const FrameTable& table, size_t first, size_t last, uint64_t size) {
  uint64_t begin = UINT64_MAX, end = 0;
  for (size_t i = first; i <= last && i < table.Size(); ++i) {
    const FrameRecord& r = table[i];
    uint64_t b = r.Offset(), e = r.Offset() + r.Length();
    if (!r.Exact()) {
      b = b > kLeadBefore ? b - kLeadBefore : 0;
      e += r.Length() / 4 + kSpreadAfter;
    }
    begin = std::min(begin, b);
    end = std::max(end, e);
  }
  end = std::min(end, size);
  // With no frame in range begin is still UINT64_MAX, so the piece is empty.
  if (begin >= end) return {0, 0};
  return {begin, end - begin};
}

}  // namespace view
