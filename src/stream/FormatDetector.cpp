#include "stream/FormatDetector.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "base/Result.h"
#include "demux/Demuxer.h"
#include "layouts/AviLayout.h"
#include "layouts/ByteReader.h"
#include "layouts/RecordCodes.h"
#include "stream/StreamObject.h"

namespace fsx {

namespace {

using avi::kAuds, avi::kAvih, avi::kRiff, avi::kStrf, avi::kVids;
constexpr size_t kMaxWindow = FormatDetector::kWindow;
constexpr size_t kTail = 12;  // bytes kept out of the window
static_assert(FormatDetector::kSearchStep % 4096 == 0 && FormatDetector::kSearchStep + 3 <= kMaxWindow - kTail);

}  // namespace

FSX_FrameInfo FormatDetector::AviParams(const uint8_t* data, size_t n, size_t from, size_t left) {
  FSX_FrameInfo rec{};
  const ByteReader v(data, n);
  const size_t end = from + left;
  uint32_t acc = kRiff;
  bool audio = false;
  for (size_t j = from; j < end;) {
    acc = (acc << 8) | v.U8(j);
    const size_t p = ++j;  // just after the tag: its chunk size field
    if (acc == kAvih) {
      const size_t body = p + 4;  // after the size field
      uint32_t usPerFrame = v.Le32(body + avi::kMicroSecPerFrame);
      rec.FrameRate = usPerFrame ? static_cast<uint8_t>(1000000u / usPerFrame) : 0;
      rec.Width = v.Le16(body + avi::kWidth);
      rec.Height = v.Le16(body + avi::kHeight);
      j = body + avi::kWidth;
    } else if (acc == kAuds) {
      audio = true;
    } else if (acc == kStrf && audio && end - p > 20) {
      // The format record: tag, channels, samples per second (32 bits),
      // bytes per second, block align.
      const size_t body = p + 4;
      rec.SampleRate = avi::SampleRateOf(v.Le32(body + avi::kSamplesPerSec));
      rec.BitsPerSample = avi::BitsPerSampleOf(v.U8(body + avi::kBlockAlign));
      return rec;
    }
  }
  rec.SampleRate = avi::SampleRateOf(0);
  rec.BitsPerSample = avi::BitsPerSampleOf(0);
  return rec;
}

uint32_t FormatDetector::AviVideoCodec(const ByteReader& v, size_t at, size_t left) {
  size_t fourcc = 0;
  if (v.Be32(at + 104) == kVids) {
    fourcc = at + 108;
  } else {
    uint32_t acc = 0xFFFFFFFFu;
    for (size_t j = 108; j < left && !fourcc; ++j) {
      acc = (acc << 8) | v.U8(at + j);
      if (acc == kVids) fourcc = at + j + 1;
    }
    if (!fourcc) return Codec::Mpeg4;  // no video stream header in the window: the MPEG-4 path
  }
  return avi::VideoCodecOf(v.Be32(fourcc));
}

FormatDetector::Detected FormatDetector::Scan(const uint8_t* data, size_t n) {
  Detected res;
  if (!data || n < kTail) return res;
  const ByteReader v(data, n);
  const size_t w = n > kMaxWindow ? kMaxWindow : n - kTail;
  // A mark of a format that does not decide at once ends the search at
  // position i > 2w - n on: the last 12 window bytes for small data, every
  // position from 131,096 bytes on.
  const int64_t decideFrom = 2 * static_cast<int64_t>(w) - static_cast<int64_t>(n);
  const size_t settled = decideFrom < 0 ? 1 : static_cast<size_t>(decideFrom) + 1;
  // Each format's first mark, searched only as far as the search can reach:
  // first those that end it at once, then the others.
  size_t at[16] = {};
  static_assert(sizeof at / sizeof at[0] >= 7);
  size_t end = w;
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t k = 0; k < kFormatCount; ++k) {
      const Format& f = kFormats[k];
      if (!f.mark || f.decidesAtOnce != (pass == 0)) continue;
      at[k] = f.mark(v, w, end);
      if (at[k]) end = pass == 0 ? at[k] : std::min(end, std::max(at[k], settled));
    }
  }
  // The first of the table among the marks the search reached.
  for (size_t k = 0; k < kFormatCount; ++k) {
    if (!at[k] || at[k] > end) continue;
    res.format = &kFormats[k];
    res.streamType = kFormats[k].streamType;
    if (kFormats[k].describe) kFormats[k].describe(v, w, at[k], &res);
    break;
  }
  return res;
}

bool FormatDetector::Recognises(const uint8_t* data, size_t n) {
  if (!data || n < kTail) return false;
  const size_t w = n > kMaxWindow ? kMaxWindow : n - kTail;
  if (!std::memchr(data, 0x01, w) && !std::memchr(data, 'J', w) && !std::memchr(data, 'R', w)) return false;
  return Scan(data, n).streamType != 0;
}

int FormatDetector::Detect(StreamObject& so, const uint8_t* data, size_t n) {
  const Detected res = Scan(data, n);
  if (!res.format) return Result::Refused;
  std::unique_ptr<Demuxer> d;
  // No maker: the JXMF demuxer the stream object holds.
  if (res.format->make) {
    d = res.format->make(so.Buffer(), so.Capacity(), res);
    // A demuxer that could not be made (out of memory) leaves the object
    // detecting.
    if (!d) {
      so.Choose(StreamType::None, nullptr);
      return Result::Create;
    }
  }
  so.Choose(res.streamType, std::move(d));
  return so.CurrentDemuxer() ? Result::Ok : Result::Refused;
}

WalkKind FormatDetector::WalkFormat(const uint8_t* data, size_t n) {
  if (!data) return WalkKind::None;
  size_t at = 0;
  const Format* f = FirstFileMark(
      ByteReader(data, n), [](const Format& g) { return g.walk != WalkKind::None; }, &at);
  return f ? f->walk : WalkKind::None;
}

}  // namespace fsx
