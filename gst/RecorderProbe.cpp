#include "gst/RecorderProbe.h"

#include "layouts/BlockLayout.h"
#include "layouts/ByteReader.h"
#include "layouts/JxmfLayout.h"
#include "layouts/JxnkLayout.h"
#include "layouts/StartCodeLayout.h"

namespace fsxgst {
namespace {

// The bytes given, read only through the bounds-checked reader of the
// library's format layouts.
using Bytes = fsx::ByteReader;

bool StartCode(const Bytes& b, size_t p) { return b.Has(p, 4) && !b.U8(p) && !b.U8(p + 1) && b.U8(p + 2) == 1; }

// One frame found at a position: its whole length, and whether it counts
// towards naming the format (audio frames are alike in several formats).
struct Unit {
  bool ok = false;
  uint64_t length = 0;
  bool video = false;
};

constexpr uint64_t kMaxFrame = 64u << 20;  // larger than any recorder frame

// A JXMF frame: magic, header checksum, a length that holds the header,
// records and trailer, and the closing magic where it ends.
Unit JxmfAt(const Bytes& b, size_t p) {
  const Bytes h = b.From(p);
  if (h.Be32(0) != fsx::jxmf::kMagic || !fsx::jxmf::HeaderSumHolds(h)) return {};
  uint64_t length = h.Le32(fsx::jxmf::kLength);
  if (length < fsx::jxmf::LeastLength(h.U8(fsx::jxmf::kExtLength)) || length > kMaxFrame) return {};
  size_t trailer = static_cast<size_t>(length) - fsx::jxmf::kTrailer;
  if (h.Has(trailer, 4)) {
    // Picture frames close with a zero byte and the last three of "jxmf".
    if (!fsx::jxmf::ClosesFrame(h, trailer) && !fsx::jxmf::ClosesPicture(h, trailer)) return {};
  }
  return {true, length, true};
}

// An audio frame behind 00 00 01 F0 with a 16-bit payload length at bytes
// 6-7 and a header of 'header' bytes.
Unit AudioAt(const Bytes& b, size_t p, size_t header) {
  if (!StartCode(b, p) || b.U8(p + 3) != fsx::startcode::Code::Audio || !b.Has(p, header)) return {};
  return {true, header + b.Le16(p + fsx::startcode::kAudioLength), false};
}

Unit JxnkAt(const Bytes& b, size_t p) {
  if (b.Be32(p) == fsx::jxnk::kVideoSync && b.Has(p, fsx::jxnk::kHeader)) {
    uint64_t length = fsx::jxnk::FrameLength(b.From(p));
    if (length > kMaxFrame) return {};
    return {true, length, true};
  }
  return AudioAt(b, p, fsx::jxnk::kHeader);
}

Unit StartCodeAt(const Bytes& b, size_t p) {
  using fsx::startcode::Kind;
  if (!StartCode(b, p)) return {};
  const Bytes h = b.From(p);
  const uint8_t code = h.U8(3);
  switch (fsx::startcode::KindOf(code)) {
    case Kind::Key:
    case Kind::Predicted:
      if (!h.Has(0, fsx::startcode::HeaderLength(code))) return {};
      return {true, fsx::startcode::FrameLength(h), true};
    case Kind::Audio: return AudioAt(b, p, fsx::startcode::kShortHeader);
    case Kind::Aux: {
      if (!h.Has(0, fsx::startcode::kLongHeader) || !fsx::startcode::AuxWellFormed(h)) return {};
      uint64_t length = fsx::startcode::FrameLength(h);
      if (length > kMaxFrame) return {};
      return {true, length, false};
    }
    default: return {};
  }
}

Unit BlockAt(const Bytes& b, size_t p) {
  if (StartCode(b, p) && b.U8(p + 3) == fsx::block::kBlockByte && b.Has(p, fsx::block::kHeader))
    return {true, fsx::block::kBlock, true};
  return AudioAt(b, p, fsx::block::kHeader);
}

using UnitAt = Unit (*)(const Bytes&, size_t);

// Follows frames from p while each ends where the next begins. Answers the
// number of chained frames, or 0 when none of them is a video frame.
unsigned Chain(const Bytes& b, size_t p, UnitAt at, bool atEnd) {
  unsigned frames = 0;
  bool video = false;
  while (frames < RecorderProbe::kSure) {
    Unit u = at(b, p);
    if (!u.ok) break;
    video = video || u.video;
    uint64_t end = p + u.length;
    if (end > b.Size()) {
      // The frame goes on past the bytes given: its header still counts.
      ++frames;
      break;
    }
    ++frames;
    if (end == b.Size()) {
      if (!atEnd) --frames;  // nothing shows that a frame follows
      break;
    }
    p = static_cast<size_t>(end);
  }
  return video ? frames : 0;
}

}  // namespace

ProbeResult RecorderProbe::Probe(const uint8_t* data, size_t size, bool atEnd, RecorderFormat only) {
  ProbeResult best;
  if (!data) return best;
  Bytes b(data, size);
  static constexpr struct {
    RecorderFormat format;
    UnitAt at;
  } kFormats[] = {
      {RecorderFormat::Jxmf, JxmfAt},
      {RecorderFormat::Jxnk, JxnkAt},
      {RecorderFormat::StartCode, StartCodeAt},
      {RecorderFormat::Block, BlockAt},
  };
  size_t last = size < kSearch ? size : kSearch;
  for (size_t p = 0; p < last && best.frames < kSure; ++p) {
    for (const auto& f : kFormats) {
      if (only != RecorderFormat::None && f.format != only) continue;
      unsigned frames = Chain(b, p, f.at, atEnd);
      if (frames > best.frames) best = {f.format, frames, p};
    }
  }
  return best;
}

const char* RecorderProbe::Name(RecorderFormat format) {
  switch (format) {
    case RecorderFormat::Jxmf: return "jxmf";
    case RecorderFormat::Jxnk: return "jxnk";
    case RecorderFormat::StartCode: return "start-code";
    case RecorderFormat::Block: return "block";
    default: return "none";
  }
}

}  // namespace fsxgst
