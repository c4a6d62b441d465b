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
#include "layouts/AviLayout.h"
#include "layouts/BlockLayout.h"
#include "layouts/JxmfLayout.h"
#include "layouts/JxnkLayout.h"
#include "layouts/RecordCodes.h"
#include "layouts/StartCodeLayout.h"
#include "stream/StreamObject.h"

namespace fsx {

namespace {

constexpr uint32_t kJxmf = jxmf::kMagic;
constexpr uint32_t kJxnk = jxnk::kVideoSync;
using avi::kAuds, avi::kAvih, avi::kRiff, avi::kStrf, avi::kVids;
constexpr size_t kMaxWindow = FormatDetector::kWindow;
constexpr size_t kTail = 12;  // bytes kept out of the window
static_assert(FormatDetector::kSearchStep % 4096 == 0 && FormatDetector::kSearchStep + 3 <= kMaxWindow - kTail);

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
    if (!fourcc) return Codec::Mpeg4;  // no video stream header in the window: the MPEG-4 path
  }
  return avi::VideoCodecOf(v.Be32(fourcc));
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
      const size_t data = p + 4;  // after the size field
      uint32_t usPerFrame = v.Le32(data + avi::kMicroSecPerFrame);
      rec.FrameRate = usPerFrame ? static_cast<uint8_t>(1000000u / usPerFrame) : 0;
      rec.Width = v.Le16(data + avi::kWidth);
      rec.Height = v.Le16(data + avi::kHeight);
      j = data + avi::kWidth;
    } else if (acc == kAuds) {
      audio = true;
    } else if (acc == kStrf && audio && end - p > 20) {
      // The format record: tag, channels, samples per second (32 bits),
      // bytes per second, block align.
      const size_t data = p + 4;
      rec.SampleRate = avi::SampleRateOf(v.Le32(data + avi::kSamplesPerSec));
      rec.BitsPerSample = avi::BitsPerSampleOf(v.U8(data + avi::kBlockAlign));
      return rec;
    }
  }
  rec.SampleRate = avi::SampleRateOf(0);
  rec.BitsPerSample = avi::BitsPerSampleOf(0);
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
        if (r >= 12 && block::PlausibleHeader(v.U8(i + 1), v.U8(i + 2), v.U8(i + 3))) marks |= kBlock;
        break;
      case kJxnk:
        marks |= kJxnkMark;
        break;
      case 0x000001FDu:
      case 0x000001FBu:
        if (r >= 12 && startcode::PlausibleKey(v.U8(i + 1), v.U8(i + 2), v.U8(i + 3))) marks |= kStartCode;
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
        if (r > 111 && v.Be32(i + 4) == avi::kAviType) {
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
