/*
 * Keeps the text of problems in a nameless temporary file, so that memory holds only a small
 * reference to each. Append writes the JSON and the row back to back and returns where they lie;
 * Json and Row read them again from that reference.
 */
#include "tools/view/ProblemSpool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace view {

ProblemSpool::ProblemSpool() {
  std::error_code ec;
  const std::string dir = std::filesystem::temp_directory_path(ec).string();
#ifdef O_TMPFILE
  m_fd = open(ec ? "/tmp" : dir.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
#endif
  // Reached where O_TMPFILE is not defined or the open failed, as on file systems without support
  // for it; the name is then removed by hand.
  if (m_fd < 0) {
    std::string name = (ec ? std::string("/tmp") : dir) + "/framesift-view-XXXXXX";
    m_fd = mkstemp(name.data());
    if (m_fd >= 0) unlink(name.c_str());
  }
  if (m_fd < 0) throw std::runtime_error(std::string("no temporary file for the problems: ") + std::strerror(errno));
}

ProblemSpool::~ProblemSpool() {
  if (m_fd >= 0) close(m_fd);
}

ProblemRef ProblemSpool::Append(const std::string& json, const std::string& row, bool note) {
  const std::string text = json + row;
  uint64_t at;
  {
    // The lock covers only the reservation of the range. Ranges do not overlap, so the writes can
    // run side by side.
    std::lock_guard<std::mutex> hold(m_lock);
    at = m_end;
    m_end += text.size();
  }
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = pwrite(m_fd, text.data() + done, text.size() - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error(std::string("cannot keep the problems: ") + std::strerror(errno));
    done += static_cast<size_t>(n);
  }
  // The row's length is capped to fit 16 bits: for a row of 70000 bytes, Row returns the first
  // 65535.
  return {at, static_cast<uint32_t>(json.size()), static_cast<uint16_t>(std::min<size_t>(row.size(), 65535)), note};
}

std::string ProblemSpool::ReadAt(uint64_t at, size_t n) const {
  std::string out(n, '\0');
  size_t done = 0;
  while (done < n) {
    const ssize_t r = pread(m_fd, out.data() + done, n - done, static_cast<off_t>(at + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  // Shorter than n if the file ends early or a read fails.
  out.resize(done);
  return out;
}

std::string ProblemSpool::Json(const ProblemRef& r) const { return ReadAt(r.at, r.jsonLength); }
// With at 100 and 40 bytes of JSON, the row starts at 140.
std::string ProblemSpool::Row(const ProblemRef& r) const { return ReadAt(r.at + r.jsonLength, r.rowLength); }

uint64_t ProblemSpool::Bytes() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_end;
}

}  // namespace view
