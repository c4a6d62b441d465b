// The demuxer of AVI-carried streams. The mode, fixed at construction,
// selects how frames are cut:
//  1: the video stream of a block stream, fed by its owner (the block stream
//     demuxer) payload by payload; start-code path; size, rate and date come
//     from a template the owner sets;
//  2: AVI whose video is neither H.264 nor MJPEG (MPEG-4 Part 2): file path,
//     each video chunk cut into pictures at its sync codes;
//  3: AVI with H.264 video, 4: AVI with MJPEG video: file path, one video
//     frame per video chunk.
// record: the stream parameters read from the AVI headers (FrameRate,
// Width, Height, SampleRate, BitsPerSample), or null.
//
// Start-code path (mode 1): the stream is cut at the sync codes 00 00 01 B6
// (MPEG-4 picture), 00 00 01 F0 (audio header), 00 00 01 F1 (information
// header) and "01wb" (AVI audio chunk). A frame runs from its sync code (or,
// for a key picture, from the start of the header group before it) up to
// the next sync code, except that the frame opened at the second sync code
// of an input begins at the code itself (a key picture's header group then
// stays only in the frame before it, and the picture gets StreamType 1).
// Each block payload is one input, so the block stream's frames never
// depend on where the host split its data; every other decision depends
// only on the bytes of the stream since its start.
//
// File path (modes 2 to 4): AviChunkWalker walks the file's RIFF structure;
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
  Parse ParseHeader() override { return Parse::Reject; }
  uint32_t SyncLength() const override { return 0; }
  // 0 (the bytes were taken), or -1 when no node can be had (modes 2 to 4).
  int Input(const uint8_t* data, uint32_t length) override;
  int ParseAll(const uint8_t* data, size_t length) override;
  // Any mode but 2 also lets the diagnostic line be written again.
  int Reset(int mode) override;
  // As Reset(1), but the diagnostic line once written stays unwritten.
  void PrepareFile() override;

  int Mode() const { return m_mode; }

  // ---- for the owner of a mode-1 demuxer ------------------------------
  // The size, rate and date of the frames closed from now on.
  void SetTemplate(const FSX_FrameInfo& frame) { m_template = frame; }
  // mode 1: takes the buffer given at construction and lets it grow (to at
  // most 'limit' bytes) when the frames of one input fill it, instead of
  // giving frames up. A frame still never reaches the first capacity, so
  // which frames are kept never depends on the host's split. The grown
  // buffer is kept; frames queued point into the new one, and frames handed
  // out before the input that grew it are no longer valid (as after any
  // input).
  void AllowGrowth(std::unique_ptr<uint8_t[]> buffer, uint32_t limit);
  // Queues a node the owner acquired from this demuxer's queues and filled.
  void QueueFrame(FrameNode* node);
  // Queues a damaged-data record of the owner's bytes (of no block), in
  // order with the frames. False when no node can be had.
  bool QueueDamage(const uint8_t* bytes, size_t length, uint32_t flags) { return EmitDamage(bytes, length, flags); }
  // mode 1: moves the unfinished frame to the start of the buffer (call it
  // when every waiting frame has been taken). Any other mode: the stream
  // starts afresh; the unfinished frame is dropped, frames already closed
  // stay queued.
  void Restart(int mode);
  // Drops the frames waiting (those closed by earlier inputs).
  void DropWaiting();
  // The diagnostic line of a frame closed before the stream's MPEG-4
  // headers ("find error frame", on standard error) is written once, at the
  // first such frame, until this is called (a reset of the handle): a host's
  // log must not get a line per frame.
  void AllowDiagnostic() { m_toldErrorFrame = false; }
  // The end of the stream: the unfinished frame is closed where the bytes
  // fed so far end (a whole-file parse has nothing more to come).
  void Finish();

 private:
  // ---- start-code path (mode 1) ----------------------------------------------
  int RunStartCodes(const uint8_t* data, size_t length, bool draining);
  // Closes the current frame at the sync code at absolute position q and
  // opens the one it begins (code 0: the end of the data, nothing opens).
  // False when no node can be had.
  bool CloseAt(uint64_t q, uint32_t code);
  // A node for a frame the stream opens: a key picture (its header group
  // before it) takes the template's size, rate and date.
  FSX_FrameInfo* TemplateFrame(bool key);
  // Hands out the current frame, which ends at q.
  void CloseCurrent(uint64_t q);
  // next becomes the current frame, opened by code at q; it begins at start
  // (its header group), or at q when q is the input's second sync code.
  void OpenAt(FSX_FrameInfo* next, uint32_t code, uint64_t start, uint64_t q);
  // The frame bytes [start, end) contiguous, in the piece or in the kept
  // region; null when they could not be kept.
  const uint8_t* Bytes(uint64_t start, uint64_t end);
  // Whether buffer bytes [0, end) can be used, growing the buffer when that
  // is allowed and needed.
  bool Room(uint64_t end);
  bool Grow(uint64_t end);
  uint8_t ByteAt(uint64_t abs) const;
  uint32_t Be32At(uint64_t abs) const;
  // Fills a closed frame's lengths and kind fields from its bytes.
  void Describe(FSX_FrameInfo* f, const uint8_t* bytes, uint64_t length);
  // Keeps the unfinished frame's bytes of the piece for the next input.
  void KeepCurrent();
  // The stream's last bytes, for the look-back of the next piece.
  void RememberLastBytes(const uint8_t* data, size_t length);
  void PushFrame(FSX_FrameInfo* f);

  // ---- file path (modes 2 to 4) -----------------------------------------------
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

  int m_mode;
  FSX_FrameInfo m_record{};
  FSX_FrameInfo m_template{};
  // Set when the first MPEG-4 header group before a picture is found.
  bool m_headersSeen = false;
  // The diagnostic line was written (AllowDiagnostic).
  bool m_toldErrorFrame = false;

  // The piece of the current call.
  const uint8_t* m_data = nullptr;
  size_t m_length = 0;
  uint64_t m_pieceStart = 0;  // absolute offset of m_data[0]

  // Start-code path state. Absolute offsets count from the stream's start.
  uint64_t m_abs = 0;  // bytes of the stream seen so far
  uint32_t m_acc = 0xFFFFFFFFu;
  uint32_t m_syncCount = 0;    // sync codes of the current input
  uint8_t m_history[64] = {};  // the stream's last bytes before m_data
  uint32_t m_historyLength = 0;
  uint64_t m_frameStart = 0;  // of m_current
  bool m_frameLost = false;   // m_current's bytes could not be kept
  // The kept region: buffer bytes [m_regionOffset, +m_regionLength) hold
  // the stream's bytes from absolute m_regionStart.
  bool m_region = false;
  uint64_t m_regionStart = 0;
  uint32_t m_regionOffset = 0;
  uint32_t m_regionLength = 0;
  uint32_t m_used = 0;  // buffer bytes that frames since the last Restart use
  // A frame is shorter than this: the capacity given at construction.
  uint32_t m_frameLimit;
  // Growth (when the owner allows it): the buffer, owned here, may grow to
  // m_growLimit bytes (0: it never grows).
  std::unique_ptr<uint8_t[]> m_owned;
  uint32_t m_growLimit = 0;

  // File path state: the walk, and where the carried bytes begin (the
  // walk's position, or before it the part of an open run of stray bytes
  // not yet reported, which m_runStart tells when m_runPending).
  AviChunkWalker m_walker;
  uint64_t m_carriedFrom = 0;
  uint64_t m_runStart = 0;
};

}  // namespace fsx
