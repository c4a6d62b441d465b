// A part of a recording made into a file of its own, for the tool's reading
// of it (pictures, the player, downloads): the bytes an AVI file's frames
// need before them (its headers), then the pieces of the recording asked
// for, one after the other, in a temporary file without a name. A frame
// begins each piece, so the reading finds the frames there as in the whole
// file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/view/FrameTable.h"

namespace view {

struct Piece {
  uint64_t offset, length;
};

class SpanFile {
 public:
  // fd: the recording, read from (pread); throws std::runtime_error.
  SpanFile(int fd, uint64_t headLength, const std::vector<Piece>& pieces);
  ~SpanFile();
  SpanFile(const SpanFile&) = delete;
  SpanFile& operator=(const SpanFile&) = delete;

  // The name to open it by.
  const std::string& Path() const { return m_path; }
  uint64_t Size() const { return m_size; }
  // Where a byte of this file lies in the recording.
  uint64_t InRecording(uint64_t at) const;

  // The bytes of frames first..last (in the table's order) of a recording of
  // size bytes: from the first frame's start to the end of the last (where
  // an offset is only where a frame's payload begins, with some bytes around
  // it, in which the reading finds the frame's own start).
  static Piece BytesOf(const FrameTable& table, size_t first, size_t last, uint64_t size);

 private:
  struct Placed {
    uint64_t at, offset, length;  // at: in this file
  };
  int m_fd = -1;
  std::string m_path;
  uint64_t m_size = 0;
  std::vector<Placed> m_placed;
};

}  // namespace view
