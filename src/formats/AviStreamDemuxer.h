// The demuxer of AVI files. The mode, fixed at construction, selects how
// video frames are cut:
//  2: AVI whose video is neither H.264 nor MJPEG (MPEG-4 Part 2): each
//     video chunk cut into pictures at its sync codes (Mpeg4Frames);
//  3: AVI with H.264 video, 4: AVI with MJPEG video: one video frame per
//     video chunk.
// record: the stream parameters read from the AVI headers (FrameRate,
// Width, Height, SampleRate, BitsPerSample), or null.
//
// AviChunkWalker walks the file's RIFF structure;
// only the video and audio chunks inside its 'movi' lists are frames, each
// taken once it is whole (a chunk of the capacity or more is reported lost:
// lengths 0, the length bit) and described where it lies (in the host's
// piece, or in the stream buffer when it began in the carried bytes). Empty
// chunks give no frame. Audio chunks: the payload is the chunk's data, or
// the data after its first 8 bytes when they are the recorders' audio header
// (00 00 01 F0 ...). Stray bytes in the file (bytes that begin no chunk)
// come out as damaged-data records of exactly those bytes (a run stays open
// until the next chunk or the end of the data, cut at multiples of half the
// buffer from its first byte), and a frame chunk cut short by the end of
// the data as a truncated record of its bytes (flags 0x20 and 0x4).
// MPEG-4 video chunks: a picture (00 00 01 B6), audio
// header or information header opens a frame, which ends at the next one or
// at the end of the chunk; the first frame of a chunk begins at the chunk's
// first byte, and a key picture at the start of its header group, which
// belongs to it alone. So the video payloads, concatenated, are the video
// chunks' data.
#pragma once

#include <cstdint>
#include <memory>

#include "demux/Demuxer.h"
#include "formats/AviChunkWalker.h"

namespace fsx {

class AviStreamDemuxer : public Demuxer {
 public:
  AviStreamDemuxer(uint8_t* buffer, uint32_t capacity, int mode, const FSX_FrameInfo* record);

  bool IsSync(uint32_t) const override { return true; }
  uint32_t SyncLength() const override { return 0; }
  // 0 (the bytes were taken), or -1 when no node can be had.
  int Input(const uint8_t* data, uint32_t length) override;
  int ParseAll(const uint8_t* data, size_t length) override;
  // Any mode but 2 also lets the diagnostic line be written again.
  int Reset(int mode) override;
  // As Reset(1), but the diagnostic line once written stays unwritten.
  void PrepareFile() override;

  int Mode() const { return m_mode; }

 private:
  class FilePass;
  friend class FilePass;
  int RunChunks(const uint8_t* data, size_t length, bool draining);
  // What one step of the walk leaves: the walk goes on; it stops at the end
  // of the bytes at hand (or of a header in them); a frame chunk waits for
  // the rest of its bytes; no node could be had.
  enum class Walk : uint8_t { On, Stop, WaitVideo, WaitAudio, Failed };
  // One step: a list entered or a chunk passed over, or a frame chunk taken.
  Walk WalkStep(FilePass& pass);
  // The end of a call: the bytes from the walk's position on (and of an
  // open run of stray bytes) are carried, or, when nothing follows or they
  // cannot be kept, reported or passed over.
  int EndChunkCall(FilePass& pass, Walk w, bool draining);
  // The frames of a whole chunk: its 8 header bytes at 'chunk', then 'size'
  // data bytes. False when no node can be had.
  bool TakeChunk(bool audio, const uint8_t* chunk, uint32_t size);
  bool TakeAudio(const uint8_t* chunk, uint32_t size);
  bool CutPictures(const uint8_t* data, uint32_t size);
  // A frame of the chunk path opened by 'code' (0: bytes without one).
  FSX_FrameInfo* OpenPicture(uint32_t code, bool key);
  // A record telling the host that a chunk could not be held.
  bool ReportLost(bool audio);
  void PushFrame(FSX_FrameInfo* f);

  int m_mode;
  FSX_FrameInfo m_record{};
  // Set when the first MPEG-4 header group before a picture is found.
  bool m_headersSeen = false;
  // The diagnostic line of a picture before the stream's headers was
  // written (once, until a reset).
  bool m_toldErrorFrame = false;

  // File path state: the walk, and where the carried bytes begin (the
  // walk's position, or before it the part of an open run of stray bytes
  // not yet reported, which m_runStart tells when m_runPending).
  AviChunkWalker m_walker;
  uint64_t m_carriedFrom = 0;
  uint64_t m_runStart = 0;
};

}  // namespace fsx
