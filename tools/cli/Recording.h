// Reads a recording through a stream handle and hands every frame to the
// caller with its offset in the input.
//
// Files, pipes and standard input alike are read in pieces of one size and
// pushed to the handle, so every input cuts the same way and memory stays the
// same whatever the size of the file. A frame that lies inside the piece just
// pushed points into it, so its offset is where it points; a frame that
// straddled two pieces was copied into the handle's stream buffer and is
// found again in the bytes the handle carried from the previous piece.
// Frames are handed out after each piece, while their bytes are still valid.
//
// A stream handle cannot be told that the stream ended, so what it still
// carries at the end is a frame waiting for bytes that will not come. A
// regular file is therefore pushed to a file handle (of a scratch file, in
// memory where the system has such files): at the end the carried bytes
// become that file and the handle parses them as a whole file, which ends
// the stream, keeping what it learnt of the stream before. Only when that
// cannot be done is the whole recording parsed again by name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AviSlots.h"
#include "ContainerReading.h"
#include "Names.h"
#include "PsStreams.h"
#include "framesift.h"

namespace cli {

class Scratch;

struct Frame {
  FSX_FrameInfo info;
  uint64_t offset;  // of FrameStart in the input
  // false: the frame's bytes were gathered by the library from several
  // places (block streams); offset is where its payload begins, or, when
  // even that is not found, where the previous frame ended.
  bool exact = true;
  // AVI video: the chunk it lies in and the empty frame slots before it.
  AviSlot slot;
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

  // The name to show in text: the path (as ShownName shows it), or
  // "standard input".
  const std::string& Name() const { return m_name; }
  // The name for JSON: the path as it is, or "standard input".
  std::string FileField() const { return m_stdin ? m_name : m_path; }
  uint64_t Size() const { return m_read; }
  // The stream type detection chose for the input, as its frames tell it
  // (0 until one does).
  uint32_t StreamType() const { return m_streamType; }
  Container Kind() const { return m_container; }
  // What the container's headers and stamps say beyond the records, as far
  // as the input has been read.
  const ContainerReading& Reading() const { return m_reading; }
  // Bytes dropped while the format was still unknown.
  const std::vector<ByteRange>& Unrecognised() const { return m_unrecognised; }
  // Bytes still carried at the end of the input: an unfinished frame.
  ByteRange Tail() const { return m_tail; }
  // A program stream's audio and video streams that the library does not
  // cut (read while the input may be one).
  const PsStreams& ProgramStreams() const { return m_programStreams; }

 private:
  // Where the frames are searched for: the piece pushed last and the bytes
  // carried from the one before, and where the last frame ended.
  struct Place {
    const uint8_t* piece = nullptr;
    uint32_t pieceLength = 0;
    uint64_t pieceOffset = 0;
    const uint8_t* carried = nullptr;
    uint32_t carriedLength = 0;
    uint64_t carriedOffset = 0;
    uint64_t cursor = 0;  // end of the last frame handed out
    // Frames gathered from several places (block streams) are handed out
    // in the order they are closed, not in the order of the file: where
    // the last video and the last audio payload were found.
    uint64_t videoCursor = 0, audioCursor = 0;
    uint64_t videoNear = 65536;  // how far from videoCursor the next picture is looked for
  };

  bool Fill();                 // the next piece into m_buffer; false at the end
  void Push(const std::function<void(const Frame&)>& onFrame);
  void Take(const std::function<void(const Frame&)>& onFrame);
  Frame Locate(const FSX_FrameInfo& f, Place& at) const;
  void LearnStreamType(const FSX_FrameInfo& f);
  // Hands a frame found in 'at' to the caller, after the container reading
  // saw it.
  void Hand(Frame& frame, const Place& at, const std::function<void(const Frame&)>& onFrame);
  void Carry();                // notes the bytes carried to the next piece
  void Drain(const std::function<void(const Frame&)>& onFrame);
  void ReturnPieceBuffer();    // m_buffer to the thread's next recording
  bool DrainEnd(const std::function<void(const Frame&)>& onFrame);
  void DrainWhole(const std::function<void(const Frame&)>& onFrame);
  // Hands out the frames of handle after its first 'skip', placed in the
  // carried tail; answers how many the handle gave.
  uint64_t TakeTail(FSX_HANDLE handle, uint64_t skip, const std::function<void(const Frame&)>& onFrame);
  // Where the copy of the carried bytes that the frames of the tail point
  // into begins (as an address), by where the bytes of f lie in them from
  // byte `from` of them on; 0 when that is not certain.
  uintptr_t TailBase(const FSX_FrameInfo& f, uint64_t from) const;

  std::string m_path, m_name;
  int m_fd = -1;
  bool m_stdin;
  bool m_regular = false;          // a regular file: it can be read again by name
  bool m_recognised = false;
  uint64_t m_total = 0;            // size of a regular file, for the progress line
  std::vector<uint8_t> m_buffer;   // holds the piece read last
  uint8_t* m_piece = nullptr;      // m_pieceSize bytes in m_buffer, from a page boundary
  size_t m_pieceSize = 0;
  uint64_t m_read = 0;
  std::vector<uint8_t> m_carry;    // copy of the carried bytes
  Place m_at;
  uint64_t m_taken = 0;            // frames handed out
  std::unique_ptr<Scratch> m_scratch;
  FSX_HANDLE m_handle = nullptr;
  uint32_t m_streamType = 0;
  Container m_container = Container::Unknown;
  ContainerReading m_reading;
  std::unique_ptr<AviSlots> m_slots;  // AVI files
  std::vector<ByteRange> m_unrecognised;
  ByteRange m_tail{0, 0};
  PsStreams m_programStreams;
};

}  // namespace cli
