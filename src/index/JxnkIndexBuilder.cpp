/*
 * Indexes JXNK frames by the length in their headers and tells key frames from others by the
 * coding type of the first picture. Build reads through one IndexReader, and IsKey may read more
 * of a frame through that same reader. This replaces the window under the earlier views, so after
 * IsKey only the frame view it leaves behind may be used, as UserRate does. Probe judges the first
 * video frame of the head in the same way, but never reads further for it.
 */
#include "index/JxnkIndexBuilder.h"

#include <algorithm>
#include <memory>
#include <new>

#include "base/Platform.h"
#include "formats/VideoHeaders.h"
#include "index/IndexReader.h"
#include "layouts/ByteReader.h"
#include "layouts/JxnkLayout.h"
#include "layouts/RecordCodes.h"

namespace fsx {

namespace {

constexpr uint32_t kUserData = 0x000001B2, kVop = 0x000001B6;

}  // namespace

int32_t JxnkIndexBuilder::UserRate(const ByteReader& frame) {
  // All ones, so that no start code matches before four bytes were shifted in; starting from 0, a
  // payload opening with 01 B6 would pass for 00 00 01 B6.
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

bool JxnkIndexBuilder::IntraFirst(const ByteReader& frame) {
  // A frame no longer than its header leaves 0 bytes to search instead of a wrapped difference.
  const size_t n = frame.Size() > kHeader ? frame.Size() - kHeader : 0;
  return Mpeg4CodingType(frame.At(kHeader), n) == 0;
}

bool JxnkIndexBuilder::IsKey(IndexReader& reader, uint64_t pos, uint64_t length, ByteReader* frame) {
  const size_t n = frame->Size() > kHeader ? frame->Size() - kHeader : 0;
  int type = Mpeg4CodingType(frame->At(kHeader), n);
  // A negative type is final when the whole frame is at hand; otherwise one larger read, of at
  // most a reader window, is tried. If that fails, the frame counts as no key frame and the build
  // goes on.
  if (type < 0 && frame->Size() < length) {
    // Stream headers before the picture longer than the first bytes read.
    if (!reader.At(pos, static_cast<size_t>(std::min<uint64_t>(length, IndexReader::kWindow)), frame)) return false;
    type = Mpeg4CodingType(frame->At(kHeader), frame->Size() > kHeader ? frame->Size() - kHeader : 0);
  }
  return type == 0;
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
    const uint64_t length = jxnk::FrameLength(h);
    if (length == 0 || length > kMaxLength || length > fileSize - pos) {
      ++pos;
      continue;
    }
    IndexEntry e;
    e.offset = static_cast<uint32_t>(pos);
    e.length = static_cast<uint32_t>(length);
    if (h.Be32(0) == jxnk::kVideoSync) {
      // Numbered before the key test, so key-frame mode leaves gaps: a key, two others and a key
      // give entries 1 and 4.
      e.frameNumber = ++videoFrames;
      // The frame's own bytes: a picture or user data of the next frame is
      // not this one's.
      ByteReader frame(h.At(0), std::min<uint64_t>(h.Size(), length));
      const bool key = IsKey(reader, pos, length, &frame);
      e.IFrameRate = key ? UserRate(frame) : 0;
      if (key || everyFrame) entries.push_back(e);
    } else {
      ++m_audioFrames;
      e.IFrameRate = -1;
      if (everyFrame) entries.push_back(e);
    }
    pos += length;
  }
  if (entries.size() == firstEntry) return 1;
  // Counts every video frame in both modes, so it can exceed the number of entries.
  frameCount = videoFrames;
  return 0;
}

void JxnkIndexBuilder::Probe(os::File& probe, uint32_t& frameCount, MediaInfo& info) {
  // When the allocation fails, the summary and the frame count stay as the caller set them.
  std::unique_ptr<uint8_t[]> head(new (std::nothrow) uint8_t[kProbeBytes]);
  if (!head) return;
  const ByteReader w(head.get(), probe.ReadAt(0, head.get(), kProbeBytes));
  bool video = false, audio = false;
  // Goes byte by byte rather than frame by frame, so junk at the start of the file does not hide
  // the first frames.
  for (size_t at = 0; at + kHeader <= w.Size() && !(video && audio); ++at) {
    const uint32_t code = w.Be32(at);
    if (!video && code == jxnk::kVideoSync) {
      video = true;
      info.videoCodec = Codec::Mpeg4;
      const uint64_t length = jxnk::FrameLength(w.From(at));
      // Bounded by the frame's own length too, so that the next frame's picture is not taken for
      // this one's; a length of 0 leaves no bytes and gives rate 0.
      const ByteReader f(head.get() + at, static_cast<size_t>(std::min<uint64_t>({w.Size() - at, kPeek, length})));
      info.frameRate = static_cast<uint16_t>(IntraFirst(f) ? UserRate(f) : 0);
    } else if (!audio && code == jxnk::kAudioSync) {
      audio = true;
      info.SetAudio(1, w.U8(at + jxnk::kAudioCodec), w.U8(at + jxnk::kAudioRate));
    }
  }
  if (!video) frameCount = 0;
}

}  // namespace fsx
