// Reads a recording to its end through one handle of the library: the host
// pushes the recording's bytes in pieces of any size as it gets them, and
// every frame the library cuts is handed out with its offset in the input.
// The framesift tool (Recording, over files and pipes), framesift-media and
// the GStreamer element all read recordings this way, so that they see the
// same frames.
//
// A frame that lies inside the piece just pushed points into it, so its
// offset is where it points; a frame that straddled two pieces was copied
// into the handle's stream buffer and is found again in the bytes the
// handle carried from the previous piece (the last bytes pushed, which the
// feed keeps a copy of). Frames are handed out after each piece, while
// their bytes are still valid.
//
// Until the library knows the format, bytes are pushed in pieces of at least
// kFirstPiece (smaller pushes are gathered), so that detection sees as much
// of the stream whatever the pieces the host gets; then each push goes to
// the library as it comes.
//
// The end of the data (Finish) ends the stream, which a stream handle
// cannot be told: the handle is a file handle of a scratch file, and the
// bytes it still carries at the end (a frame waiting for bytes that will not
// come) become that file, which the same handle parses as a whole file,
// keeping what it learnt of the stream before (its format and its clock), so
// the last frames come out as in a parse of the whole recording. Only when
// that cannot be done, and the data is a whole file the host named
// (WholeFile), is that file parsed again whole, its frames after those
// already handed out finishing it. What is carried after that is a frame
// cut off at the end (Tail).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framesift.h"
#include "hosts/core/AviSlots.h"
#include "hosts/core/ContainerReading.h"
#include "hosts/core/Format.h"
#include "hosts/core/PsStreams.h"

namespace hosts {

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

class FrameFeed {
 public:
  // Called once per frame, in arrival order; the record and its bytes are
  // valid only during the call.
  using OnFrame = std::function<void(const Frame&)>;

  // Bytes pushed at once while the format is not known: the most the
  // library's detection looks at in one piece.
  static constexpr size_t kFirstPiece = 64 * 1024;
  // The handle's stream buffer: the library's default capacity.
  static constexpr uint32_t kStreamBuffer = 0x180000;

  FrameFeed();
  ~FrameFeed();
  FrameFeed(const FrameFeed&) = delete;
  FrameFeed& operator=(const FrameFeed&) = delete;

  // Makes the scratch file and the handle (a stream handle, which cannot end
  // the stream, where no scratch file can be had); false when the library
  // makes no handle.
  bool Open();
  // The data is this file, read from its start: the end may parse it whole,
  // and an AVI file's headers are read from it where they are not in memory.
  void WholeFile(std::string path) { m_wholeFile = std::move(path); }

  // Pushes the next n bytes. False when the library refuses them
  // (RefusedWith() tells its answer); bytes in which it recognises no format
  // are dropped and noted (Unrecognised()).
  bool Push(const uint8_t* p, size_t n, const OnFrame& onFrame);
  // The end of the data: the last frames (and the bytes gathered while the
  // format was unknown, which may be refused as Push tells).
  void Finish(const OnFrame& onFrame);

  int RefusedWith() const { return m_refused; }
  // Bytes given so far.
  uint64_t Size() const { return m_read + m_gather.size(); }
  // Whether the library recognised a format in the bytes pushed.
  bool Recognised() const { return m_recognised; }
  // The stream type detection chose for the input, as its frames tell it
  // (0 until one does).
  uint32_t StreamType() const { return m_streamType; }
  Container Kind() const { return m_container; }
  Format Which() const { return FormatOf(m_streamType, m_container); }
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

  bool PushNow(const uint8_t* p, size_t n, const OnFrame& onFrame);
  bool PushPiece(const uint8_t* p, uint32_t n, const OnFrame& onFrame);
  void Take(const OnFrame& onFrame);
  Frame Locate(const FSX_FrameInfo& f, Place& at) const;
  void LearnStreamType(const FSX_FrameInfo& f);
  // Hands a frame found in 'at' to the caller, after the container reading
  // saw it.
  void Hand(Frame& frame, const Place& at, const OnFrame& onFrame);
  // Notes the bytes carried to the next piece, the last of piece p.
  void Carry(const uint8_t* p, uint32_t n);
  bool DrainEnd(const OnFrame& onFrame);
  void DrainWhole(const OnFrame& onFrame);
  // Hands out the frames of handle after its first 'skip', placed in the
  // carried tail; answers how many the handle gave.
  uint64_t TakeTail(FSX_HANDLE handle, uint64_t skip, const OnFrame& onFrame);
  // Where the copy of the carried bytes that the frames of the tail point
  // into begins (as an address), by where the bytes of f lie in them from
  // byte `from` of them on; 0 when that is not certain.
  uintptr_t TailBase(const FSX_FrameInfo& f, uint64_t from) const;

  std::string m_wholeFile;
  std::unique_ptr<Scratch> m_scratch;
  FSX_HANDLE m_handle = nullptr;
  bool m_recognised = false;
  int m_refused = 0;
  uint64_t m_read = 0;            // bytes pushed to the library
  std::vector<uint8_t> m_gather;  // bytes given while the format is unknown, not pushed yet
  // The carried bytes: [m_carryBegin, end) of m_carry.
  std::vector<uint8_t> m_carry;
  size_t m_carryBegin = 0;
  Place m_at;
  uint64_t m_taken = 0;  // frames handed out
  uint32_t m_streamType = 0;
  Container m_container = Container::Unknown;
  ContainerReading m_reading;
  std::unique_ptr<AviSlots> m_slots;  // AVI files
  std::vector<ByteRange> m_unrecognised;
  ByteRange m_tail{0, 0};
  PsStreams m_programStreams;
};

}  // namespace hosts
