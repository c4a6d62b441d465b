#include "formats/AviChunkWalker.h"

#include <algorithm>
#include <cstring>

#include "layouts/AviLayout.h"
#include "layouts/ByteReader.h"

namespace fsx {

namespace {

bool Is(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsAlnum(uint8_t c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// A chunk id of printable characters (those of the header lists).
bool IsFourcc(const uint8_t* p) {
  return std::all_of(p, p + 4, [](uint8_t c) { return c >= 0x20 && c <= 0x7E; });
}
// The stream number of a chunk id ("01wb": 1), or 0xFF.
uint8_t StreamNumber(const uint8_t* id) {
  return IsDigit(id[0]) && IsDigit(id[1]) ? static_cast<uint8_t>((id[0] - '0') * 10 + (id[1] - '0')) : 0xFF;
}
bool TypeIs(const uint8_t* id, char a, char b) { return id[2] == a && id[3] == b; }

}  // namespace

AviChunkWalker::Step AviChunkWalker::Next(const uint8_t* head, size_t n) {
  m_chunkSize = 0;
  if (n < 8) return Step::NeedMore;
  const ByteReader h(head, n);
  const uint32_t size = h.Le32(4);
  const bool riff = Is(head, "RIFF");
  if (riff || Is(head, "LIST")) {
    if (n < 12) return Step::NeedMore;
    const uint8_t* type = head + 8;
    const uint64_t end = size < 4 ? kOpen : m_pos + 8 + size;
    const Level at = m_level[m_depth];
    if (riff) {
      if (Is(type, "AVI ") || Is(type, "AVIX")) {
        // A file (or its next part) begins: whatever was open ends.
        while (m_depth > 0) Pop();
        return Descend(Level::Riff, end, size);
      }
    } else {
      const bool top = at == Level::Riff || at == Level::Flat;
      if (Is(type, "movi") && top) return Descend(Level::Frames, end, size);
      if (Is(type, "rec ") && (at == Level::Frames || at == Level::Flat)) return Descend(Level::Frames, end, size);
      if (Is(type, "hdrl") && top) {
        m_streams = 0;
        m_firstVideo = m_firstAudio = kNone;
        m_readFormat = false;
        return Descend(Level::Headers, end, size);
      }
      if (Is(type, "strl") && at == Level::Headers) {
        ++m_streams;
        return Descend(Level::Stream, end, size);
      }
      return Fits(size, false) ? PassChunk(size) : PassStray();
    }
  }
  switch (m_level[m_depth]) {
    case Level::Stream:
      if (Is(head, "strh")) {
        if (n < 12) return Step::NeedMore;
        const uint32_t k = m_streams - 1;  // strh stands in the k-th strl
        if (k < 100 && Is(head + 8, "vids") && m_firstVideo == kNone) m_firstVideo = static_cast<uint8_t>(k);
        if (k < 100 && Is(head + 8, "auds") && m_firstAudio == kNone) m_firstAudio = static_cast<uint8_t>(k);
      } else if (Is(head, "strf") && m_firstAudio != kNone && m_firstAudio == m_streams - 1 && !m_readFormat) {
        // The format record, behind the 8 header bytes: tag, channels,
        // samples per second (32 bits at 4), bytes per second, block align
        // (16 bits at 12).
        if (n < 8 + std::min<size_t>(size, 16)) return Step::NeedMore;
        m_readFormat = true;
        m_readRate = avi::SampleRateOf(size >= 8 ? h.Le32(avi::kChunkHeader + avi::kSamplesPerSec) : 0);
        m_readBits = avi::BitsPerSampleOf(size >= 14 ? h.Le16(avi::kChunkHeader + avi::kBlockAlign) : 0);
      }
      [[fallthrough]];
    case Level::Riff:
    case Level::Headers:
      return IsFourcc(head) && Fits(size, !Is(head, "idx1") && !Is(head, "JUNK")) ? PassChunk(size) : PassStray();
    case Level::Flat:
    case Level::Frames: break;
  }
  if ((IsVideo(head) || IsAudio(head)) && Fits(size, false)) {
    m_chunkSize = size;
    if (size % 2) m_padAt = m_pos + 8 + size;
    return IsVideo(head) ? Step::Video : Step::Audio;
  }
  if ((Is(head, "JUNK") || Is(head, "idx1") || Is(head, "indx")) && Fits(size, false)) return PassChunk(size);
  if (head[0] == 'i' && head[1] == 'x' && IsDigit(head[2]) && IsDigit(head[3]) && Fits(size, true))
    return PassChunk(size);
  // A chunk of another stream the headers name (any stream number without
  // headers), where it fits in the list that holds it (a chance match in
  // damaged bytes seldom does).
  const uint8_t k = StreamNumber(head);
  if (k != kNone && (!m_haveHeaders || k < m_streamCount) && IsAlnum(head[2]) && IsAlnum(head[3]) && Fits(size, true))
    return PassChunk(size);
  return PassStray();
}

bool AviChunkWalker::Fits(uint32_t size, bool loose) const {
  // Where the list has no known end, a chunk is believed up to a size that
  // real files do not pass: 1 MiB for ids damaged bytes match by chance,
  // 64 MiB for the others (frames, index, filler).
  if (m_end[m_depth] == kOpen) return size < (loose ? 1u << 20 : 1u << 26);
  return m_pos + 8 + size <= m_end[m_depth];
}

AviChunkWalker::Step AviChunkWalker::PassStray() {
  const bool pad = m_pos == m_padAt;
  Advance(1);
  return pad ? Step::Moved : Step::Stray;
}

// One move can end several nested lists, so the loop pops until the innermost one reaches beyond
// the position.
void AviChunkWalker::Advance(uint64_t n) {
  m_pos += n;
  m_skip = n < m_skip ? m_skip - n : 0;
  while (m_depth > 0 && m_pos >= m_end[m_depth]) Pop();
}

void AviChunkWalker::Restart() {
  m_pos = 0;
  m_skip = 0;
  m_padAt = kOpen;
  m_chunkSize = 0;
  m_depth = 0;
}

void AviChunkWalker::Forget() {
  Restart();
  m_haveHeaders = m_haveAudioFormat = false;
  m_video = m_audio = kNone;
  m_streamCount = 0;
}

AviChunkWalker::Step AviChunkWalker::Descend(Level level, uint64_t end, uint32_t size) {
  // A list nested too deeply for the stack is skipped whole.
  if (m_depth + 1 >= kMaxDepth) return PassChunk(size);
  const uint64_t outer = m_end[m_depth];
  ++m_depth;
  m_level[m_depth] = level;
  m_end[m_depth] = std::min(end, outer);
  // The id, size and type take 12 bytes. An empty list, of size 4, is closed again by this very
  // call.
  Advance(12);
  return Step::Moved;
}

AviChunkWalker::Step AviChunkWalker::PassChunk(uint32_t size) {
  if (size % 2) m_padAt = m_pos + 8 + size;
  Skip(uint64_t{size} + 8);
  return Step::Moved;
}

void AviChunkWalker::Pop() {
  if (m_level[m_depth] == Level::Headers && m_streams > 0) {
    m_haveHeaders = true;
    m_streamCount = m_streams;
    m_video = m_firstVideo;
    m_audio = m_firstAudio;
    m_haveAudioFormat = m_readFormat;
    m_sampleRate = m_readRate;
    m_bitsPerSample = m_readBits;
  }
  --m_depth;
}

bool AviChunkWalker::IsVideo(const uint8_t* id) const {
  const uint8_t k = StreamNumber(id);
  if (k == kNone || !(TypeIs(id, 'd', 'c') || TypeIs(id, 'd', 'b'))) return false;
  // If the headers name no video stream, m_video is kNone, which k cannot equal here, so no chunk
  // matches.
  return m_haveHeaders ? k == m_video : k <= 1;
}

bool AviChunkWalker::IsAudio(const uint8_t* id) const {
  const uint8_t k = StreamNumber(id);
  if (k == kNone || !(TypeIs(id, 'w', 'b') || TypeIs(id, 'w', 'c'))) return false;
  return m_haveHeaders ? k == m_audio : k == 1;
}

}  // namespace fsx
