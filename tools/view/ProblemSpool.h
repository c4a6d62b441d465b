// The problems check finds in the recordings of a view, kept on disk: one
// temporary file (deleted from the start) holds each problem's JSON object
// and its line of text, in the order found; a recording keeps 16 bytes a
// problem to find them again. A damaged archive may have millions.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace view {

struct ProblemRef {
  uint64_t at;  // where its JSON object begins in the spool
  uint32_t jsonLength;
  uint16_t rowLength;  // its row of text follows the object
  bool note;
  uint8_t spare = 0;
};
static_assert(sizeof(ProblemRef) == 16);

class ProblemSpool {
 public:
  ProblemSpool();
  ~ProblemSpool();
  ProblemSpool(const ProblemSpool&) = delete;
  ProblemSpool& operator=(const ProblemSpool&) = delete;

  // Throws std::runtime_error when the spool cannot be written.
  ProblemRef Append(const std::string& json, const std::string& row, bool note);
  std::string Json(const ProblemRef& r) const;
  std::string Row(const ProblemRef& r) const;
  uint64_t Bytes() const;

 private:
  std::string ReadAt(uint64_t at, size_t n) const;
  int m_fd = -1;
  mutable std::mutex m_lock;
  uint64_t m_end = 0;
};

}  // namespace view
