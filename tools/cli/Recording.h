// Reads a recording through a stream handle and hands every frame to the
// caller with its offset in the input.
//
// A file is mapped read-only and pushed in large pieces straight from the
// mapping (on Windows it is read in pieces); standard input is read in pieces
// of the same size, so both give the same frames. A frame that lies inside the piece just pushed points into
// it, so its offset is where it points; a frame that straddled two pieces was
// copied into the handle's stream buffer and is found again in the bytes the
// handle carried from the previous piece. Frames are handed out after each
// piece, while their bytes are still valid.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Names.h"
#include "framesift.h"

namespace cli {

struct Frame {
  FSX_FrameInfo info;
  uint64_t offset;  // of FrameStart in the input
  // false: the frame's bytes were gathered by the library from several
  // places (block streams); offset is where its payload begins, or, when
  // even that is not found, where the previous frame ended.
  bool exact = true;
};

struct ByteRange {
  uint64_t offset, length;
};

class Recording {
 public:
  // path "-" reads standard input.
  explicit Recording(std::string path);
  ~Recording();
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  // Reads the whole input and calls onFrame once per frame in arrival order.
  // Throws Failure (exit status 3) when the input cannot be read or its
  // format is never recognised.
  void Read(const std::function<void(const Frame&)>& onFrame);

  // The name to show: the path, or "standard input".
  const std::string& Name() const { return m_name; }
  uint64_t Size() const { return m_read; }
  // StreamType of the demuxer that took the input (0 before Read).
  uint32_t StreamType() const { return m_streamType; }
  Container Kind() const { return m_container; }
  // Bytes dropped while the format was still unknown.
  const std::vector<ByteRange>& Unrecognised() const { return m_unrecognised; }
  // Bytes still carried at the end of the input: an unfinished frame.
  ByteRange Tail() const { return m_tail; }

 private:
  bool Fill();                 // the next piece into m_piece; false at the end
  void Push(const std::function<void(const Frame&)>& onFrame);
  void Take(const std::function<void(const Frame&)>& onFrame);
  uint64_t Locate(const FSX_FrameInfo& f);
  void Advance(const Frame& frame);
  void Carry();                // notes the bytes carried to the next piece
  void Drain(const std::function<void(const Frame&)>& onFrame);

  std::string m_path, m_name;
  int m_fd = -1;
  bool m_stdin;
  bool m_streamed = false;         // read in pieces (standard input, pipes)
  bool m_recognised = false;
  const uint8_t* m_map = nullptr;
  uint64_t m_mapSize = 0;
  uint64_t m_total = 0;            // size of a regular file, for the progress line
  std::vector<uint8_t> m_buffer;   // standard input pieces
  const uint8_t* m_piece = nullptr;
  uint32_t m_pieceLength = 0;
  uint64_t m_pieceOffset = 0;
  uint64_t m_read = 0;
  std::vector<uint8_t> m_carry;    // copy of the carried bytes (standard input)
  const uint8_t* m_carried = nullptr;
  uint32_t m_carriedLength = 0;
  uint64_t m_carriedOffset = 0;
  uint64_t m_cursor = 0;           // end of the last frame handed out
  uint64_t m_taken = 0;            // frames handed out
  bool m_gathered = false;         // the last frame was found by its payload
  bool m_lost = false;             // the last frame was not found at all
  FSX_HANDLE m_handle = nullptr;
  uint32_t m_streamType = 0;
  Container m_container = Container::Unknown;
  std::vector<ByteRange> m_unrecognised;
  ByteRange m_tail{0, 0};
};

}  // namespace cli
