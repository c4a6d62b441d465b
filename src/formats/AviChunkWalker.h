// AviChunkWalker: the RIFF structure of an AVI stream, walked in absolute
// stream offsets, so that it reads the same at every chunking.
//
// The walker looks at the chunk header at its position (the 4-byte id, the
// 32-bit little-endian size, for lists the 4-byte type) and decides:
//   "RIFF" size "AVI " / "AVIX"   a file or an OpenDML part: descend
//   "LIST" size "hdrl"            the headers: descend, and inside it each
//                                 "LIST" "strl" (stream k, in order) and its
//                                 "strh", whose first 4 data bytes are the
//                                 stream's type ("vids", "auds"); the first
//                                 audio stream's "strf" gives its sample
//                                 rate and sample size
//   "LIST" size "movi" / "rec "   frame data: descend
//   any other list or chunk       passed over whole by its size
// Inside the frame data the video stream's "NNdc"/"NNdb" chunks and the audio
// stream's "NNwb" chunks are frames (NN the stream's number, two decimal
// digits; without headers video 00 (or 01) and audio 01); "JUNK", "idx1",
// "indx", "ix##" and chunks of the other streams the headers name are passed
// over whole; any other byte is passed over on its own until a chunk id is
// found: a stray byte, damage (the pad byte after a chunk of odd size is
// passed that way too, so files that leave it out are read as well, but is
// no damage). A list ends where its size says (sizes below 4 mean: to the
// end of the enclosing list); a list never reaches beyond the list that
// holds it, and a chunk must fit in it too (in a list of no known end, a
// chunk of an id that damaged bytes match by chance, "ix##" or another
// stream's, must be shorter than 1 MiB, any other shorter than 64 MiB):
// otherwise its first byte is a stray byte.
//
// Input that does not begin with "RIFF" is walked flat, as frame data, until
// a "RIFF" is met. Nothing outside frame data yields a frame.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fsx {

class AviChunkWalker {
 public:
  // The bytes a decision needs at most: an audio format chunk's header and
  // its first 16 bytes.
  static constexpr size_t kHeadBytes = 24;

  enum class Step : uint8_t {
    NeedMore,  // the header at the position is not complete in the bytes given
    Moved,     // the position moved on, or bytes are to be passed over (Skipping)
    Video,     // a video chunk at the position: 8 header bytes, ChunkSize() data bytes
    Audio,     // an audio chunk likewise
    Stray,     // the byte at the position begins no chunk: passed over, damage
  };

  // Decides at the position from head[0, n): the stream's bytes from there
  // (at most kHeadBytes are looked at; fewer only where the data ends).
  Step Next(const uint8_t* head, size_t n);
  // The data size of the frame chunk Next found.
  uint32_t ChunkSize() const { return m_chunkSize; }

  uint64_t Position() const { return m_pos; }
  // Bytes still to pass over from the position.
  uint64_t Skipping() const { return m_skip; }
  // Whether the byte at 'at' is the pad byte after a chunk of odd size.
  bool PadAt(uint64_t at) const { return at == m_padAt; }
  // n bytes from the position are used up (passed over or taken as a chunk).
  void Advance(uint64_t n);
  // Bytes from the position to pass over.
  void Skip(uint64_t n) { m_skip = n; }

  // The stream starts again at offset 0, outside any list (bytes after a
  // reset, from anywhere in the file); what the headers gave is kept.
  void Restart();
  // As Restart, and what the headers gave is forgotten (a whole file).
  void Forget();

  // The audio format of the last headers read (false: none read).
  bool HasAudioFormat() const { return m_haveAudioFormat; }
  uint16_t SampleRate() const { return m_sampleRate; }
  uint8_t BitsPerSample() const { return m_bitsPerSample; }

 private:
  enum class Level : uint8_t { Flat, Riff, Headers, Stream, Frames };
  static constexpr int kMaxDepth = 8;
  static constexpr uint64_t kOpen = ~uint64_t{0};
  static constexpr uint8_t kNone = 0xFF;

  // Enters a list of the given size ending at 'end'.
  Step Descend(Level level, uint64_t end, uint32_t size);
  // Passes the chunk at the position over whole.
  Step PassChunk(uint32_t size);
  // Passes a byte that begins no chunk: a stray byte, or the pad byte
  // after a chunk of odd size.
  Step PassStray();
  // Whether a chunk of that size passed over whole fits in the list that
  // holds it (loose: its id is one that damaged bytes match by chance).
  bool Fits(uint32_t size, bool loose) const;
  // Leaves the innermost list; leaving the headers takes the stream
  // numbers they name.
  void Pop();
  bool IsVideo(const uint8_t* id) const;
  bool IsAudio(const uint8_t* id) const;

  uint64_t m_pos = 0;
  uint64_t m_skip = 0;
  uint64_t m_padAt = kOpen;  // the position of a pad byte: just after a chunk of odd size
  uint32_t m_chunkSize = 0;
  int m_depth = 0;  // m_levels[0] is the flat walk outside any file
  Level m_level[kMaxDepth] = {Level::Flat};
  uint64_t m_end[kMaxDepth] = {kOpen};

  // The headers being read: the streams so far, the first video and audio
  // stream, the audio format.
  uint32_t m_streams = 0;
  uint8_t m_firstVideo = kNone, m_firstAudio = kNone;
  bool m_readFormat = false;
  uint16_t m_readRate = 0;
  uint8_t m_readBits = 0;
  // In use: from the last headers read, else the defaults.
  bool m_haveHeaders = false;
  uint8_t m_video = kNone, m_audio = kNone;
  uint32_t m_streamCount = 0;
  bool m_haveAudioFormat = false;
  uint16_t m_sampleRate = 0;
  uint8_t m_bitsPerSample = 0;
};

}  // namespace fsx
