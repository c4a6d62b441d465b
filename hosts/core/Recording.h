// Reads a recording from a file or standard input to its end and hands every
// frame to the caller with its offset in the input (FrameFeed).
//
// Files and standard input alike are read in pieces of one size and pushed,
// so every input cuts the same way and memory stays the same whatever the
// size of the file. A regular file's name is given to the feed, which may
// parse the file whole at the end when the end cannot be parsed otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hosts/core/FrameFeed.h"
#include "hosts/core/InputFile.h"

namespace hosts {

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
  void Read(const FrameFeed::OnFrame& onFrame);

  // The name to show in text: the path (as ShownName shows it), or
  // "standard input".
  const std::string& Name() const { return m_name; }
  // The name for JSON: the path as it is, or "standard input".
  std::string FileField() const { return m_stdin ? m_name : m_path; }
  uint64_t Size() const { return m_feed.Size(); }
  // What the reading found, as far as the input has been read: see FrameFeed.
  uint32_t StreamType() const { return m_feed.StreamType(); }
  Container Kind() const { return m_feed.Kind(); }
  const ContainerReading& Reading() const { return m_feed.Reading(); }
  const std::vector<ByteRange>& Unrecognised() const { return m_feed.Unrecognised(); }
  ByteRange Tail() const { return m_feed.Tail(); }
  const PsStreams& ProgramStreams() const { return m_feed.ProgramStreams(); }

 private:
  void ReturnPieceBuffer();  // m_buffer to the thread's next recording

  std::string m_path, m_name;
  bool m_stdin;
  std::vector<uint8_t> m_buffer;  // holds the piece read last
  FrameFeed m_feed;
};

}  // namespace hosts
