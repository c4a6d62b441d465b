#include "formats/AviStreamDemuxer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/Result.h"
#include "demux/SyncScan.h"
#include "formats/Mpeg4Frames.h"
#include "formats/VideoHeaders.h"
#include "layouts/ByteLoads.h"
#include "layouts/ByteReader.h"
#include "layouts/RecordCodes.h"

namespace fsx {

namespace {

constexpr uint32_t kEmpty = 0xFFFFFFFFu;
constexpr uint32_t kPicture = Mpeg4Frames::kPicture;
constexpr uint32_t kAudioHeader = Mpeg4Frames::kAudioHeader;
constexpr uint32_t kInfoHeader = Mpeg4Frames::kInfoHeader;
constexpr uint64_t kNone = Mpeg4Frames::kNone;

// Whether an H.264 chunk is NAL units each behind a 4-byte big-endian
// length (as MP4 keeps them) rather than Annex B start codes: the lengths,
// none of them 0, tile the chunk exactly, and each unit's first bit (the
// forbidden bit) is 0.
bool IsLengthPrefixed(const uint8_t* d, uint32_t size) {
  uint32_t i = 0;
  while (size - i > 4) {
    const uint32_t n = LoadBe32(d + i);
    if (n == 0 || n > size - i - 4 || (d[i + 4] & 0x80)) return false;
    i += 4 + n;
  }
  return i == size;
}

// Whether the first slice of an H.264 chunk is intra coded (an IDR slice,
// or a non-IDR slice of type I); no slice: not.
bool FirstSliceIsIntra(const uint8_t* d, uint32_t size) {
  auto intra = [](const uint8_t* nal, uint32_t n, bool* found) {  // nal: the NAL header byte
    const uint8_t type = nal[0] & 0x1F;
    *found = type == 5 || type == 1;
    return type == 5 || (type == 1 && IsIntraSlice(nal + 1, n - 1));
  };
  bool found = false;
  if (IsLengthPrefixed(d, size)) {
    for (uint32_t i = 0; i < size; i += 4 + LoadBe32(d + i)) {
      const bool key = intra(d + i + 4, LoadBe32(d + i), &found);
      if (found) return key;
    }
    return false;
  }
  for (uint32_t i = 0; i + 4 <= size;) {
    if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
      const bool key = intra(d + i + 3, size - i - 3, &found);
      if (found) return key;
      i += 4;
    } else {
      ++i;
    }
  }
  return false;
}

bool IsRecorderAudio(const uint8_t* d, uint32_t size) {
  return size >= 4 && d[0] == 0x00 && d[1] == 0x00 && d[2] == 0x01 && d[3] == 0xF0;
}

}  // namespace

AviStreamDemuxer::AviStreamDemuxer(uint8_t* buffer, uint32_t capacity, int mode, const FSX_FrameInfo* record)
    : Demuxer(buffer, capacity), m_mode(mode) {
  if (record) m_record = *record;
}

int AviStreamDemuxer::Input(const uint8_t* data, uint32_t length) {
  if (!data) return 0;
  return RunChunks(data, length, false);
}

int AviStreamDemuxer::ParseAll(const uint8_t* data, size_t length) {
  if (!data || length == 0) return Result::Arg;
  // A file read from its first byte: only its own headers count.
  if (m_walker.Position() == 0) m_walker.Forget();
  return RunChunks(data, length, true) < 0 ? Result::Refused : Result::Ok;
}

void AviStreamDemuxer::PrepareFile() {
  const bool told = m_toldErrorFrame;
  Reset(1);
  m_toldErrorFrame = told;
}

int AviStreamDemuxer::Reset(int mode) {
  Demuxer::Reset(mode);
  if (mode == 2) return 0;
  m_toldErrorFrame = false;
  m_headersSeen = false;
  // The bytes that follow start a stream afresh; the stream numbers the
  // file's headers gave are kept.
  m_walker.Restart();
  m_carriedFrom = 0;
  m_runStart = 0;
  return 0;
}

void AviStreamDemuxer::PushFrame(FSX_FrameInfo* f) {
  FrameNode* n = FrameNode::FromInfo(f);
  (f->MediaType == FSX_MEDIA_AUDIO ? m_audio : m_video).PushBack(n);
  AppendArrival(n);
}

// ---- file path (modes 2 to 4) -----------------------------------------------

// One call over the logical stream: the carried bytes C = buffer[0, join),
// which begin at the walker's position, followed by the piece. Bytes of the
// piece are copied behind C only as far as a chunk that began in C needs
// them; chunks that begin in the piece are described where they are.
class AviStreamDemuxer::FilePass {
 public:
  FilePass(AviStreamDemuxer& d, const uint8_t* data, size_t length)
      : m_d(d), m_data(data), m_base(d.m_carriedFrom), m_join(d.m_carried), m_end(m_base + m_join + length),
        m_run(d.m_runPending ? d.m_runStart : kNoRun) {
    d.m_runPending = false;
  }

  uint64_t End() const { return m_end; }

  // A stray byte at 'at': it begins a run of damage, or continues the open one.
  void Stray(uint64_t at) {
    if (m_run == kNoRun) m_run = at;
  }
  // The open run of stray bytes ends at 'at' (where a chunk begins, or the
  // data ends): reported. False when no node could be had.
  bool CloseRun(uint64_t at) {
    const uint64_t run = m_run;
    m_run = kNoRun;
    return run == kNoRun || at <= run || Report(run, at, FSX_ERR_SKIPPED, m_d.DamageCut());
  }
  // Damaged-data records of the stream's bytes [a, b) (all at hand), of at
  // most 'cut' bytes from a.
  bool Report(uint64_t a, uint64_t b, uint32_t flags, uint64_t cut) {
    for (uint64_t p = a; p < b;) {
      const uint64_t q = b - p > cut ? p + cut : b;
      if (!Record(p, q, flags)) return false;
      p = q;
    }
    return true;
  }
  // More data follows: the open run's records of the whole cut length
  // before 'at' (the walk's position) are final, the rest is carried with
  // the bytes from 'at'. False when they cannot be kept.
  bool CarryOpen(uint64_t at) {
    AviStreamDemuxer& d = m_d;
    if (m_run == kNoRun) return Carry(at);
    const uint64_t cut = d.DamageCut();
    const uint64_t done = m_run + (at - m_run) / cut * cut;
    if (!Report(m_run, done, FSX_ERR_SKIPPED, cut)) return false;
    m_run = done;
    if (!Carry(done)) return false;
    d.m_runPending = true;
    d.m_runStart = done;
    return true;
  }

  // The stream's bytes [at, at + n) (all at hand): where they lie in the
  // piece, else copied to scratch.
  const uint8_t* Peek(uint64_t at, size_t n, uint8_t* scratch) const {
    const uint64_t k = at - m_base;
    if (k >= m_join) return m_data + (k - m_join);
    for (size_t i = 0; i < n; ++i) scratch[i] = k + i < m_join ? m_d.m_buffer[k + i] : m_data[k + i - m_join];
    return scratch;
  }

  // The stream's bytes [at, at + n) (all at hand) contiguous, where frames
  // of this call may point into them; null when they cannot be held.
  const uint8_t* Contiguous(uint64_t at, uint64_t n) {
    if (at >= m_base + m_join) return m_data + (at - m_base - m_join);
    uint64_t k = at - m_base;
    if (k > m_keepEnd) {
      // The bytes before it are used up: move it down behind the kept ones.
      std::memmove(m_d.m_buffer + m_keepEnd, m_d.m_buffer + k, static_cast<size_t>(m_join + m_copied - k));
      const uint64_t shift = k - m_keepEnd;
      m_base += shift;
      m_join -= shift;
      k = m_keepEnd;
    }
    if (k + n > m_d.m_capacity) return nullptr;
    const uint64_t have = m_join + m_copied;
    if (k + n > have) {
      std::memcpy(m_d.m_buffer + have, m_data + m_copied, static_cast<size_t>(k + n - have));
      m_copied = k + n - m_join;
    }
    m_keepEnd = std::max(m_keepEnd, k + n);
    return m_d.m_buffer + k;
  }

  // Carries the stream's bytes from 'at' to the end to the next call, behind
  // the bytes frames of this call point into, or in the side area when they
  // do not fit there. False when they cannot be kept.
  bool Carry(uint64_t at) {
    AviStreamDemuxer& d = m_d;
    const uint64_t n = m_end - at;
    d.m_carried = 0;
    d.m_tailOffset = 0;
    d.m_tailInSide = false;
    d.m_carriedFrom = at;
    if (n == 0) return true;
    if (n > d.m_capacity) return false;
    const uint64_t k = at - m_base;
    // The part of them in the buffer (it lies behind the kept bytes).
    const uint64_t inBuffer = k < m_join + m_copied ? std::min(n, m_join + m_copied - k) : 0;
    uint8_t* to;
    if (m_keepEnd + n <= d.m_capacity) {
      to = d.m_buffer + m_keepEnd;
      d.m_tailOffset = static_cast<uint32_t>(m_keepEnd);
      if (inBuffer) std::memmove(to, d.m_buffer + k, static_cast<size_t>(inBuffer));
    } else {
      to = d.SideArea();
      if (!to) return false;
      d.m_tailInSide = true;
      if (inBuffer) std::memcpy(to, d.m_buffer + k, static_cast<size_t>(inBuffer));
    }
    const uint64_t fromPiece = k + inBuffer - m_join;  // offset in the piece
    std::memcpy(to + inBuffer, m_data + fromPiece, static_cast<size_t>(n - inBuffer));
    d.m_carried = static_cast<uint32_t>(n);
    return true;
  }

 private:
  static constexpr uint64_t kNoRun = ~uint64_t{0};

  // One record of [a, b): where its bytes lie contiguous.
  bool Record(uint64_t a, uint64_t b, uint32_t flags) {
    const uint8_t* p = Contiguous(a, b - a);
    if (!p) {
      // No room to join the carried part and the piece's (not reached with
      // records of the cut length): apart.
      const uint64_t join = m_base + m_join;
      return Record(a, join, flags) && Record(join, b, flags);
    }
    return m_d.EmitDamage(p, static_cast<size_t>(b - a), flags);
  }

  AviStreamDemuxer& m_d;
  const uint8_t* m_data;
  uint64_t m_base;         // absolute offset of buffer[0]
  uint64_t m_join;         // carried bytes at the buffer's start
  uint64_t m_end;          // absolute end of the data at hand
  uint64_t m_copied = 0;   // bytes of the piece copied behind them
  uint64_t m_keepEnd = 0;  // buffer bytes frames of this call point into
  uint64_t m_run;          // where the open run of stray bytes begins (not yet reported), or kNoRun
};

int AviStreamDemuxer::RunChunks(const uint8_t* data, size_t length, bool draining) {
  ClearQueues();
  // The carried bytes go to the buffer's start.
  if (m_tailInSide)
    std::memcpy(m_buffer, m_side.get() + m_tailOffset, m_carried);
  else if (m_carried && m_tailOffset)
    std::memmove(m_buffer, m_buffer + m_tailOffset, m_carried);
  m_tailInSide = false;
  m_tailOffset = 0;
  FilePass pass(*this, data, length);
  m_carried = 0;
  Walk w = Walk::On;
  while (w == Walk::On) w = WalkStep(pass);
  return EndChunkCall(pass, w, draining);
}

AviStreamDemuxer::Walk AviStreamDemuxer::WalkStep(FilePass& pass) {
  const uint64_t end = pass.End();
  if (const uint64_t skip = m_walker.Skipping()) {
    m_walker.Advance(std::min(skip, end - m_walker.Position()));
    return m_walker.Skipping() ? Walk::Stop : Walk::On;
  }
  const uint64_t pos = m_walker.Position();
  if (pos >= end) return Walk::Stop;
  uint8_t scratch[AviChunkWalker::kHeadBytes];
  const size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof scratch, end - pos));
  const AviChunkWalker::Step step = m_walker.Next(pass.Peek(pos, n, scratch), n);
  if (step == AviChunkWalker::Step::NeedMore) return Walk::Stop;
  if (step == AviChunkWalker::Step::Stray) {
    pass.Stray(pos);
    return Walk::On;
  }
  // Something begins here: the run of stray bytes before it ends.
  if (!pass.CloseRun(pos)) return Walk::Failed;
  if (step == AviChunkWalker::Step::Moved) return Walk::On;
  const bool audio = step == AviChunkWalker::Step::Audio;
  const uint32_t size = m_walker.ChunkSize();
  const uint64_t chunk = uint64_t{size} + 8;
  if (size == 0) {  // an empty chunk (a frame the muxer dropped): no frame
    m_walker.Advance(chunk);
    return Walk::On;
  }
  const uint8_t* bytes = nullptr;
  if (chunk < m_capacity) {
    if (end - pos < chunk) return audio ? Walk::WaitAudio : Walk::WaitVideo;  // the rest of its bytes
    bytes = pass.Contiguous(pos, chunk);
  }
  if (!bytes) {
    // A chunk that cannot be held: the host sees that a frame was lost,
    // and its bytes are passed over.
    if (!ReportLost(audio)) return Walk::Failed;
    m_walker.Skip(chunk);
    return Walk::On;
  }
  if (!TakeChunk(audio, bytes, size)) return Walk::Failed;
  m_walker.Advance(chunk);
  return Walk::On;
}

int AviStreamDemuxer::EndChunkCall(FilePass& pass, Walk w, bool draining) {
  constexpr uint32_t kTruncated = FSX_ERR_SKIPPED | FSX_ERR_LENGTH;
  const uint64_t end = pass.End(), pos = std::min(m_walker.Position(), end);
  const bool waiting = w == Walk::WaitVideo || w == Walk::WaitAudio;
  int answer = w == Walk::Failed ? -1 : 0;
  if (answer == 0 && draining) {
    // The end of the data ends the stream: a frame chunk cut short is
    // truncated; the bytes of a header cut short are stray (but a pad
    // byte).
    bool ok = true;
    if (waiting)
      ok = pass.CloseRun(pos) && pass.Report(pos, end, kTruncated, ~uint64_t{0});
    else if (pos < end && !(end - pos == 1 && m_walker.PadAt(pos)))
      pass.Stray(pos);
    if (!ok || !pass.CloseRun(end)) answer = -1;
  }
  if (draining || answer < 0 || !pass.CarryOpen(pos)) {
    // Nothing follows (or the bytes cannot be kept): what is open of a run
    // of stray bytes is reported now; a chunk that cannot be kept is lost.
    if (!draining && answer == 0 && !pass.CloseRun(pos)) answer = -1;
    if (!draining && answer == 0 && waiting && !ReportLost(w == Walk::WaitAudio)) answer = -1;
    if (waiting && !draining) m_walker.Skip(uint64_t{m_walker.ChunkSize()} + 8);
    if (m_walker.Position() < end) m_walker.Advance(end - m_walker.Position());
    m_carried = 0;
    m_tailOffset = 0;
    m_tailInSide = false;
    m_runPending = false;
    m_carriedFrom = m_walker.Position();
  }
  return answer;
}

bool AviStreamDemuxer::ReportLost(bool audio) {
  FrameNode* node = (audio ? m_audio : m_video).Acquire();
  if (!node) return false;
  node->info.MediaType = audio ? FSX_MEDIA_AUDIO : FSX_MEDIA_VIDEO;
  node->info.ErrorFlags = FSX_ERR_LENGTH;
  (audio ? m_audio : m_video).PushBack(node);
  AppendArrival(node);
  return true;
}

bool AviStreamDemuxer::TakeChunk(bool audio, const uint8_t* chunk, uint32_t size) {
  if (audio) return TakeAudio(chunk, size);
  const uint8_t* d = chunk + 8;
  if (m_mode == 2) return CutPictures(d, size);
  FrameNode* node = m_video.Acquire();
  if (!node) return false;
  FSX_FrameInfo* f = &node->info;
  f->MediaType = FSX_MEDIA_VIDEO;
  f->Width = m_record.Width;
  f->Height = m_record.Height;
  f->FrameRate = m_record.FrameRate;
  f->FrameStart = f->Payload = d;
  f->FrameLength = f->PayloadLength = size;
  if (m_mode == 4) {
    f->Codec = Codec::Jpeg;
    f->SubType = SubType::Key;
  } else {
    f->Codec = Codec::H264;
    // No slice found: handed out without a key flag.
    const bool key = FirstSliceIsIntra(d, size);
    f->IntraFlag = key ? 1 : 0;
    f->SubType = key ? SubType::Key : SubType::Predicted;
  }
  m_video.PushBack(node);
  AppendArrival(node);
  return true;
}

bool AviStreamDemuxer::TakeAudio(const uint8_t* chunk, uint32_t size) {
  FrameNode* node = m_audio.Acquire();
  if (!node) return false;
  FSX_FrameInfo* f = &node->info;
  const uint8_t* d = chunk + 8;
  // Recorders open their audio chunks with an 8-byte audio header
  // (00 00 01 F0, codec, rate, length); the payload follows it. Any other
  // chunk's data is the payload.
  const bool recorder = IsRecorderAudio(d, size);
  const uint32_t skip = recorder ? std::min<uint32_t>(8, size) : 0;
  f->MediaType = FSX_MEDIA_AUDIO;
  f->Channels = 1;
  // The format of the headers the walk read, else the one detection read.
  f->SampleRate = m_walker.HasAudioFormat() ? m_walker.SampleRate() : m_record.SampleRate;
  f->BitsPerSample = m_walker.HasAudioFormat() ? m_walker.BitsPerSample() : m_record.BitsPerSample;
  f->Payload = d + skip;
  f->PayloadLength = size - skip;
  if (m_mode == 2) {  // the frame is the whole chunk, its header too
    f->Codec = Codec::AudioAviChunk;
    f->FrameStart = chunk;
    f->FrameLength = size + 8;
  } else {
    f->Codec = Codec::AudioAvi;
    f->FrameStart = d;
    f->FrameLength = size;
  }
  // A recorder's chunk too short for audio.
  if (recorder && size < 32) {
    f->FrameLength = 0;
    f->MediaType = FSX_MEDIA_AUX;
  }
  // Mode 2 queues by kind; the chunk path keeps its audio chunks together.
  (m_mode == 2 && f->MediaType != FSX_MEDIA_AUDIO ? m_video : m_audio).PushBack(node);
  AppendArrival(node);
  return true;
}

FSX_FrameInfo* AviStreamDemuxer::OpenPicture(uint32_t code, bool key) {
  FrameNode* n = m_video.Acquire();
  if (!n) return nullptr;
  FSX_FrameInfo* f = &n->info;
  f->MediaType = code == kInfoHeader ? FSX_MEDIA_AUX : code == kAudioHeader ? FSX_MEDIA_AUDIO : FSX_MEDIA_VIDEO;
  f->SubType = key ? SubType::Key : SubType::Predicted;
  if (key) {
    f->Width = m_record.Width;
    f->Height = m_record.Height;
    f->FrameRate = m_record.FrameRate;
  }
  return f;
}

bool AviStreamDemuxer::CutPictures(const uint8_t* d, uint32_t size) {
  auto be32At = [d](uint64_t i) { return LoadBe32(d + i); };
  FSX_FrameInfo* open = nullptr;  // the frame in progress, from d[start]
  uint64_t start = 0;
  uint64_t from = 0;  // the search goes on here; a look-back never reaches before it
  while (from < size) {
    uint32_t acc = kEmpty;
    const size_t k = FindStartCode(d + from, size - from, Mpeg4Frames::kCodes, &acc);
    if (!k) break;
    const uint64_t q = from + k - 4;  // the sync code, wholly inside the chunk
    const uint64_t group = acc == kPicture ? Mpeg4Frames::GroupStart(q, from, be32At) : kNone;
    from = q + 4;
    if (group != kNone) m_headersSeen = true;
    if (open) {
      // A key picture's header group belongs to it alone: the frame before
      // it ends where the group begins.
      const uint64_t at = group != kNone ? group : q;
      Mpeg4Frames::Describe(open, d + start, at - start, {m_headersSeen, true, &m_record, &m_toldErrorFrame});
      PushFrame(open);
      start = at;
    }
    // The chunk's first frame begins at its first byte.
    open = OpenPicture(acc, group != kNone);
    if (!open) return false;
  }
  // A chunk with no start code while no header group was ever seen: video
  // of another codec (FFV1, raw pictures), whose chunks are its frames,
  // kept whole with the codec note: they are no damage.
  const bool otherCodec = !open && !m_headersSeen;
  if (!open && !(open = OpenPicture(0, false))) return false;
  if (otherCodec) {
    open->Width = m_record.Width;
    open->Height = m_record.Height;
    open->FrameRate = m_record.FrameRate;
    open->FrameStart = open->Payload = d;
    open->FrameLength = open->PayloadLength = size;
    open->Codec = Codec::Mpeg4;  // as program streams give video of a codec not recognised
    open->ErrorFlags = FSX_ERR_CODEC;
  } else {
    Mpeg4Frames::Describe(open, d + start, size - start, {m_headersSeen, true, &m_record, &m_toldErrorFrame});
  }
  PushFrame(open);
  return true;
}

}  // namespace fsx
