/*
 * Indexes length-prefixed video and audio frames by jumping over each payload, and moves on by one
 * byte wherever no acceptable header stands. Build takes up to 256 bytes per position from the
 * IndexReader, enough to get the length and to look for the stream headers that mark a key frame.
 * Probe applies the same key test and rate search to the first video frame in the head of the
 * file.
 */
#include "index/JxnkIndexBuilder.h"

#include <memory>
#include <new>

#include "base/ByteReader.h"
#include "base/Platform.h"
#include "index/IndexReader.h"

namespace fsx {

namespace {

constexpr uint32_t kAudioCode = 0x000001F0;
constexpr uint32_t kVisualObject = 0x00000100, kUserData = 0x000001B2, kVop = 0x000001B6;

bool IsKey(const ByteReader& frame) { return frame.Be32(JxnkIndexBuilder::kHeader) == kVisualObject; }

// The frame length of a header at h (0: no frame starts there).
uint64_t LengthAt(const ByteReader& h) {
  const uint32_t code = h.Be32(0);
  // The sum is made in 64 bits: a stored 0xFFFFFFFF becomes 4294967303 and fails the maximum,
  // where 32 bits would wrap it to 7. An empty payload gives 8, so 0 is free to mean no frame.
  if (code == JxnkIndexBuilder::kMagic) return uint64_t{h.Le32(4)} + JxnkIndexBuilder::kHeader;
  if (code == kAudioCode && h.Has(0, JxnkIndexBuilder::kHeader)) return uint64_t{h.Le16(6)} + JxnkIndexBuilder::kHeader;
  return 0;
}

}  // namespace

int32_t JxnkIndexBuilder::UserRate(const ByteReader& frame) {
  // Starting with all bits set prevents a match before four payload bytes have been shifted in. At
  // a match, i is the last byte of the start code: user data opening at byte 8 matches at 11 and
  // has its rate at 18.
  uint32_t code = 0xFFFFFFFF;
  for (size_t i = kHeader; i < frame.Size(); ++i) {
    code = (code << 8) | frame.U8(i);
    if (code == kVop) break;
    if (code == kUserData && frame.Has(i + 7, 1)) {
      const uint8_t rate = frame.U8(i + 7);  // the seventh byte after the start code
      return rate == 255 ? 1 : rate > 150 ? 25 : rate;
    }
  }
  return 0;
}

int JxnkIndexBuilder::Build(os::File& file, uint64_t startOffset, std::vector<IndexEntry>& entries,
                            uint32_t& frameCount, uint32_t&, uint32_t&, uint64_t fileSize, int32_t indexMode) {
  m_audioFrames = 0;
  IndexReader reader(file);
  const bool everyFrame = indexMode != 0;
  const size_t firstEntry = entries.size();
  uint32_t videoFrames = 0;
  uint64_t pos = startOffset;
  for (;;) {
    if (!Running()) return 1;
    if (pos >= fileSize || fileSize - pos < kHeader || pos >= kIndexLimit) break;
    ByteReader h(nullptr, 0);
    if (!reader.At(pos, kPeek, &h)) return 1;
    if (h.Size() < kHeader) break;  // the file ended before the size it told
    const uint64_t length = LengthAt(h);
    if (length == 0 || length > kMaxLength || length > fileSize - pos) {
      ++pos;
      continue;
    }
    IndexEntry e;
    e.offset = static_cast<uint32_t>(pos);
    e.length = static_cast<uint32_t>(length);
    if (h.Be32(0) == kMagic) {
      // Numbering comes before the key test, so key entries keep their place among all video
      // frames: key, other, other, key lists 1 and 4.
      e.frameNumber = ++videoFrames;
      const bool key = IsKey(h);
      e.IFrameRate = key ? UserRate(h) : 0;
      if (key || everyFrame) entries.push_back(e);
    } else {
      ++m_audioFrames;
      e.IFrameRate = -1;
      if (everyFrame) entries.push_back(e);
    }
    pos += length;
  }
  // In key-frame mode a file with video but no key frame also ends here, with frameCount
  // untouched.
  if (entries.size() == firstEntry) return 1;
  frameCount = videoFrames;
  return 0;
}

void JxnkIndexBuilder::Probe(os::File& probe, uint32_t& frameCount, MediaInfo& info) {
  std::unique_ptr<uint8_t[]> head(new (std::nothrow) uint8_t[kProbeBytes]);
  // Without the buffer, the summary and the count are left as the caller passed them.
  if (!head) return;
  const ByteReader w(head.get(), probe.ReadAt(0, head.get(), kProbeBytes));
  bool video = false, audio = false;
  for (size_t at = 0; at + kHeader <= w.Size() && !(video && audio); ++at) {
    const uint32_t code = w.Be32(at);
    if (!video && code == kMagic) {
      video = true;
      info.videoCodec = 1;
      // Cut to the size Build peeks at, so both find the same rate for the same frame.
      const ByteReader f(head.get() + at, w.Size() - at < kPeek ? w.Size() - at : kPeek);
      info.frameRate = static_cast<uint16_t>(IsKey(f) ? UserRate(f) : 0);
    } else if (!audio && code == kAudioCode) {
      audio = true;
      info.SetAudio(1, w.U8(at + 4), w.U8(at + 5));
    }
  }
  if (!video) frameCount = 0;
}

}  // namespace fsx
