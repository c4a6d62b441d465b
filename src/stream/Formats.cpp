#include "stream/Formats.h"

#include <new>

#include "demux/SyncScan.h"
#include "formats/AviStreamDemuxer.h"
#include "formats/BlockStreamDemuxer.h"
#include "formats/JxnkDemuxer.h"
#include "formats/ProgramStreamDemuxer.h"
#include "formats/StartCodeDemuxer.h"
#include "layouts/AviLayout.h"
#include "layouts/BlockLayout.h"
#include "layouts/JxmfLayout.h"
#include "layouts/JxnkLayout.h"
#include "layouts/ProgramStreamLayout.h"
#include "layouts/RecordCodes.h"
#include "layouts/StartCodeLayout.h"
#include "stream/FormatDetector.h"

namespace fsx {

namespace {

constexpr uint32_t kEmpty = 0xFFFFFFFFu;
constexpr uint32_t kAsf = 0x3026B275u;  // the first bytes of the ASF header object's identifier
// A mark counts in detection only with this many window bytes after it
// (the bytes a header check reads).
constexpr size_t kHeaderAfter = 12;

// ---- detection marks ---------------------------------------------------------

// The end of the first magic that ends at or before limit.
size_t MagicMark(const ByteReader& v, size_t limit, uint32_t magic) {
  uint32_t acc = kEmpty;
  return FindMagic32(v.At(0), limit, magic, &acc);
}

// The end of the first start code of `codes` that ends at or before limit
// and that ok(code byte, end) accepts.
template <class Ok>
size_t StartCodeMark(const ByteReader& v, size_t limit, const ByteSet& codes, Ok ok) {
  for (size_t from = 0; from < limit;) {
    uint32_t acc = kEmpty;
    const size_t k = FindStartCode(v.At(from), limit - from, codes, &acc);
    if (!k) return 0;
    const size_t end = from + k;
    if (ok(static_cast<uint8_t>(acc), end)) return end;
    from = end;  // a start code never overlaps the one before it
  }
  return 0;
}

size_t JxmfMark(const ByteReader& v, size_t, size_t limit) { return MagicMark(v, limit, jxmf::kMagic); }

size_t BlockMark(const ByteReader& v, size_t window, size_t limit) {
  static constexpr ByteSet kCode = ByteSet{}.Add(block::kBlockByte);
  // The picture header must hold together: bytes 5 to 7 of the block.
  return StartCodeMark(v, limit, kCode, [&](uint8_t, size_t end) {
    return window - end >= kHeaderAfter && block::PlausibleHeader(v.U8(end + 1), v.U8(end + 2), v.U8(end + 3));
  });
}

size_t AviMark(const ByteReader& v, size_t window, size_t limit) {
  for (size_t from = 0; from < limit;) {
    const size_t k = MagicMark(v.From(from), limit - from, avi::kRiff);
    if (!k) return 0;
    const size_t end = from + k;
    // "RIFF", its size and "AVI ", with the headers that tell the codec.
    if (window - end > 111 && v.Be32(end + 4) == avi::kAviType) return end;
    from = end;
  }
  return 0;
}

size_t JxnkMark(const ByteReader& v, size_t, size_t limit) { return MagicMark(v, limit, jxnk::kVideoSync); }

size_t StartCodeFrameMark(const ByteReader& v, size_t window, size_t limit) {
  using startcode::Code;
  static constexpr ByteSet kCodes = ByteSet{}.Add(Code::Audio).AddRange(Code::PredictedMpeg4, Code::KeyJpeg);
  return StartCodeMark(v, limit, kCodes, [&](uint8_t code, size_t end) {
    if (code == Code::Audio) return true;
    if (window - end < kHeaderAfter) return false;
    // A key picture's header must describe a picture a recorder makes.
    if (code == Code::KeyH264 || code == Code::KeyMpeg4)
      return startcode::PlausibleKey(v.U8(end + 1), v.U8(end + 2), v.U8(end + 3));
    return true;
  });
}

size_t ProgramMark(const ByteReader& v, size_t, size_t limit) {
  static constexpr ByteSet kCode = ByteSet{}.Add(ps::Id::Pack);
  return StartCodeMark(v, limit, kCode, [](uint8_t, size_t) { return true; });
}

// ---- what a detected stream is ------------------------------------------------

void DescribeAvi(const ByteReader& v, size_t window, size_t at, Detected* out) {
  const uint32_t codec = FormatDetector::AviVideoCodec(v, at, window - at);
  out->streamType = codec;
  out->aviSelector = codec == Codec::H264 ? 3 : codec == Codec::Jpeg ? 4 : 2;
  out->aviParams = FormatDetector::AviParams(v.At(0), v.Size(), at, window - at);
}

// ---- demuxers --------------------------------------------------------------------

template <class D>
std::unique_ptr<Demuxer> Make(uint8_t* buffer, uint32_t capacity, const Detected&) {
  return std::unique_ptr<Demuxer>(new (std::nothrow) D(buffer, capacity));
}

std::unique_ptr<Demuxer> MakeAvi(uint8_t* buffer, uint32_t capacity, const Detected& d) {
  return std::unique_ptr<Demuxer>(new (std::nothrow) AviStreamDemuxer(buffer, capacity, d.aviSelector, &d.aviParams));
}

// ---- file marks ------------------------------------------------------------------

// The bytes in which a mark that starts before limit lies wholly.
size_t MarkSpan(const ByteReader& v, size_t limit) { return limit < v.Size() - 3 ? limit + 3 : v.Size(); }

size_t MagicFileMark(const ByteReader& v, size_t limit, uint32_t magic) {
  if (v.Size() < 4) return SIZE_MAX;
  uint32_t acc = kEmpty;
  const size_t k = FindMagic32(v.At(0), MarkSpan(v, limit), magic, &acc);
  return k ? k - 4 : SIZE_MAX;
}

size_t CodeFileMark(const ByteReader& v, size_t limit, const ByteSet& codes) {
  if (v.Size() < 4) return SIZE_MAX;
  uint32_t acc = kEmpty;
  const size_t k = FindStartCode(v.At(0), MarkSpan(v, limit), codes, &acc);
  return k ? k - 4 : SIZE_MAX;
}

size_t JxmfFileMark(const ByteReader& v, size_t limit) { return MagicFileMark(v, limit, jxmf::kMagic); }
size_t JxnkFileMark(const ByteReader& v, size_t limit) { return MagicFileMark(v, limit, jxnk::kVideoSync); }
size_t AsfFileMark(const ByteReader& v, size_t limit) { return MagicFileMark(v, limit, kAsf); }
size_t BlockFileMark(const ByteReader& v, size_t limit) {
  static constexpr ByteSet kCode = ByteSet{}.Add(block::kBlockByte);
  return CodeFileMark(v, limit, kCode);
}
// Video frames only (FE, the JPEG stream's key picture, is no file mark).
size_t StartCodeFileMark(const ByteReader& v, size_t limit) {
  using startcode::Code;
  static constexpr ByteSet kCodes = ByteSet{}.AddRange(Code::PredictedMpeg4, Code::KeyH264);
  return CodeFileMark(v, limit, kCodes);
}

}  // namespace

// name, StreamType, detection mark, decides at once, describe, demuxer, file mark, index, walk
const Format kFormats[] = {
    {"jxmf", StreamType::Jxmf, JxmfMark, true, nullptr, nullptr, JxmfFileMark, IndexKind::Jxmf, WalkKind::Jxmf},
    {"block", StreamType::Block, BlockMark, false, nullptr, Make<BlockStreamDemuxer>, BlockFileMark, IndexKind::Block,
     WalkKind::Refused},
    {"avi", StreamType::None, AviMark, true, DescribeAvi, MakeAvi, nullptr, IndexKind::Empty, WalkKind::None},
    {"jxnk", StreamType::Jxnk, JxnkMark, false, nullptr, Make<JxnkDemuxer>, JxnkFileMark, IndexKind::Jxnk,
     WalkKind::None},
    {"start-code", StreamType::StartCode, StartCodeFrameMark, false, nullptr, Make<StartCodeDemuxer>, StartCodeFileMark,
     IndexKind::StartCode, WalkKind::StartCode},
    {"mpeg-ps", StreamType::Program, ProgramMark, false, nullptr, Make<ProgramStreamDemuxer>, nullptr, IndexKind::Empty,
     WalkKind::None},
    {"asf", StreamType::None, nullptr, false, nullptr, nullptr, AsfFileMark, IndexKind::Empty, WalkKind::None},
};
const size_t kFormatCount = sizeof kFormats / sizeof kFormats[0];

const Format* WalkedFormat(WalkKind kind) {
  for (const Format& f : kFormats)
    if (f.walk == kind) return &f;
  return nullptr;
}

const Format* FirstFileMark(const ByteReader& v, bool (*counts)(const Format&), size_t* at) {
  const Format* first = nullptr;
  size_t best = SIZE_MAX;
  for (const Format& f : kFormats) {
    if (!f.fileMark || !counts(f)) continue;
    // Only a mark before the best so far can come first.
    const size_t p = f.fileMark(v, best);
    if (p < best) {
      best = p;
      first = &f;
    }
  }
  *at = best;
  return first;
}

}  // namespace fsx
