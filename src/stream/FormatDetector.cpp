#include "stream/FormatDetector.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "layouts/ByteReader.h"
#include "base/Result.h"
#include "formats/AviChunkWalker.h"
#include "formats/AviStreamDemuxer.h"
#include "formats/BlockStreamDemuxer.h"
#include "formats/JxnkDemuxer.h"
#include "formats/ProgramStreamDemuxer.h"
#include "formats/StartCodeDemuxer.h"
#include "stream/StreamObject.h"

namespace fsx {

namespace {

constexpr uint32_t kJxmf = 0x4A584D46u;  // "JXMF"
constexpr uint32_t kJxnk = 0x4A584E4Bu;  // "JXNK"
constexpr uint32_t kRiff = 0x52494646u;  // "RIFF"
constexpr uint32_t kAvih = 0x61766968u;  // "avih"
constexpr uint32_t kAuds = 0x61756473u;  // "auds"
constexpr uint32_t kStrf = 0x73747266u;  // "strf"
constexpr uint32_t kVids = 0x76696473u;  // "vids"
constexpr size_t kMaxWindow = FormatDetector::kWindow;
constexpr size_t kTail = 12;  // bytes kept out of the window
static_assert(FormatDetector::kSearchStep % 4096 == 0 && FormatDetector::kSearchStep + 3 <= kMaxWindow - kTail);

template <size_t N>
bool OneOf(uint32_t v, const uint32_t (&set)[N]) {
  return std::find(std::begin(set), std::end(set), v) != std::end(set);
}

constexpr uint32_t kHeights[] = {576, 480, 288, 240, 144, 120};

// The picture header after a 00 00 01 F2 mark; b1..b3 are the second to
// fourth bytes after the mark.
bool BlockHeaderValid(uint8_t b1, uint8_t b2, uint8_t b3) {
  static constexpr uint32_t kWidths[] = {704, 352, 176, 600, 720};
  uint32_t v = b2 + 256u * b3;
  uint32_t rate = b1 >> 3;
  return OneOf(((v >> 3) & 0x3F) * 16, kWidths) && OneOf(((v >> 9) & 0x7F) * 16, kHeights) && rate >= 1 &&
         rate <= 100;
}

// The picture header after a 00 00 01 FD or FB mark.
bool StartCodeHeaderValid(uint8_t b1, uint8_t b2, uint8_t b3) {
  static constexpr uint32_t kWidths[] = {704, 352, 176, 600, 720, 640, 160};
  uint32_t rate = b1 & 0x1Fu;
  return OneOf(b2 * 8u, kWidths) && OneOf(b3 * 8u, kHeights) && rate >= 1 && rate <= 100;
}

// The video codec of an AVI file: 4 H.264, 3 MJPEG, 1 any other. `at` is the
// offset of the first byte after the "RIFF" mark, `left` the window bytes
// from there.
int AviCodec(const ByteReader& v, size_t at, size_t left) {
  size_t fourcc = 0;
  if (v.Be32(at + 104) == kVids) {
    fourcc = at + 108;
  } else {
    uint32_t acc = 0xFFFFFFFFu;
    for (size_t j = 108; j < left && !fourcc; ++j) {
      acc = (acc << 8) | v.U8(at + j);
      if (acc == kVids) fourcc = at + j + 1;
    }
    if (!fourcc) return 1;  // no video stream header in the window
  }
  // The FourCCs writers give H.264: "H264", "h264", "X264", "x264",
  // "avc1" (ffmpeg's -vtag avc1) and "AVC1".
  static constexpr uint32_t kH264[] = {0x48323634u, 0x68323634u, 0x58323634u, 0x78323634u, 0x61766331u, 0x41564331u};
  const uint32_t c = v.Be32(fourcc);
  for (uint32_t h : kH264)
    if (c == h) return 4;
  if (c == 0x4D4A5047u) return 3;  // "MJPG"
  return 1;
}

enum Mark : uint8_t { kNone = 0, kBlock = 1, kJxnkMark = 2, kStartCode = 4, kProgram = 8 };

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
      uint32_t usPerFrame = v.Le32(p + 4);
      rec.FrameRate = usPerFrame ? static_cast<uint8_t>(1000000u / usPerFrame) : 0;
      rec.Width = v.Le16(p + 36);
      rec.Height = v.Le16(p + 40);
      j = p + 36;
    } else if (acc == kAuds) {
      audio = true;
    } else if (acc == kStrf && audio && end - p > 20) {
      // The format record: tag, channels, samples per second (32 bits),
      // bytes per second, block align.
      rec.SampleRate = AviChunkWalker::SampleRateOf(v.Le32(p + 8));
      rec.BitsPerSample = AviChunkWalker::BitsPerSampleOf(v.U8(p + 16));
      return rec;
    }
  }
  rec.SampleRate = AviChunkWalker::SampleRateOf(0);
  rec.BitsPerSample = AviChunkWalker::BitsPerSampleOf(0);
  return rec;
}

FormatDetector::Detected FormatDetector::Scan(const uint8_t* data, size_t n) {
  Detected res;
  if (!data || n < kTail) return res;
  const ByteReader v(data, n);
  const size_t w = n > kMaxWindow ? kMaxWindow : n - kTail;
  // A mark other than JXMF and AVI decides at once from position i > 2w - n
  // on: the last 12 window bytes for small data, every position from
  // 131,096 bytes on.
  const int64_t decideFrom = 2 * static_cast<int64_t>(w) - static_cast<int64_t>(n);
  uint32_t acc = 0xFFFFFFFFu;
  unsigned marks = kNone;
  bool jxmf = false, avi = false;
  size_t aviAt = 0, aviLeft = 0;
  for (size_t i = 1; i <= w; ++i) {
    acc = (acc << 8) | data[i - 1];
    const size_t r = w - i;  // window bytes after this one
    // b1..b3: the second to fourth bytes after the mark (data[i] is the first).
    switch (acc) {
      case kJxmf:
        jxmf = true;
        break;
      case 0x000001F2u:
        if (r >= 12 && BlockHeaderValid(v.U8(i + 1), v.U8(i + 2), v.U8(i + 3))) marks |= kBlock;
        break;
      case kJxnk:
        marks |= kJxnkMark;
        break;
      case 0x000001FDu:
      case 0x000001FBu:
        if (r >= 12 && StartCodeHeaderValid(v.U8(i + 1), v.U8(i + 2), v.U8(i + 3))) marks |= kStartCode;
        break;
      case 0x000001FCu:
      case 0x000001FAu:
      case 0x000001FEu:
        if (r >= 12) marks |= kStartCode;
        break;
      case 0x000001F0u:
        marks |= kStartCode;
        break;
      case kRiff:
        if (r > 111 && v.Be32(i + 4) == 0x41564920u) {  // "AVI "
          avi = true;
          aviAt = i;
          aviLeft = r;
        }
        break;
      case 0x000001BAu:
        marks |= kProgram;
        break;
      default:
        break;
    }
    if (jxmf || avi) break;
    if (marks && static_cast<int64_t>(i) > decideFrom) break;
  }

  if (jxmf) {
    res.streamType = 8;
  } else if (marks & kBlock) {
    res.streamType = 5;
  } else if (avi) {
    int codec = AviCodec(v, aviAt, aviLeft);
    res.streamType = static_cast<uint32_t>(codec);
    res.aviSelector = codec == 4 ? 3 : codec == 3 ? 4 : 2;
    res.aviParams = AviParams(data, n, aviAt, aviLeft);
  } else if (marks & kJxnkMark) {
    res.streamType = 3;
  } else if (marks & kStartCode) {
    res.streamType = 4;
  } else if (marks & kProgram) {
    res.streamType = 7;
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
  if (res.streamType == StreamType::None) return Result::Refused;
  uint8_t* buf = so.Buffer();
  const uint32_t cap = so.Capacity();
  std::unique_ptr<Demuxer> d;
  switch (res.streamType) {
    case 8: break;  // the persistent JXMF demuxer
    case 5: d.reset(new (std::nothrow) BlockStreamDemuxer(buf, cap)); break;
    case 3:
      if (res.aviSelector)
        d.reset(new (std::nothrow) AviStreamDemuxer(buf, cap, res.aviSelector, &res.aviParams));
      else
        d.reset(new (std::nothrow) JxnkDemuxer(buf, cap));
      break;
    case 1:
    case 4:
      if (res.aviSelector)
        d.reset(new (std::nothrow) AviStreamDemuxer(buf, cap, res.aviSelector, &res.aviParams));
      else
        d.reset(new (std::nothrow) StartCodeDemuxer(buf, cap));
      break;
    case 7: d.reset(new (std::nothrow) ProgramStreamDemuxer(buf, cap)); break;
    default: return Result::Refused;
  }
  // A demuxer that could not be made (out of memory) leaves the object
  // detecting.
  if (res.streamType != 8 && !d) {
    so.Choose(StreamType::None, nullptr);
    return Result::Create;
  }
  so.Choose(res.streamType, std::move(d));
  return so.CurrentDemuxer() ? Result::Ok : Result::Refused;
}

int FormatDetector::WalkFormat(const uint8_t* data, size_t n) {
  if (!data) return 0;
  uint32_t acc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    acc = (acc << 8) | data[i];
    switch (acc) {
      case kJxmf: return 8;
      case 0x000001F2u: return 5;
      case 0x000001FAu:
      case 0x000001FBu:
      case 0x000001FCu:
      case 0x000001FDu: return 4;
      default: break;
    }
  }
  return 0;
}

}  // namespace fsx
