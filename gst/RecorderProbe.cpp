#include "gst/RecorderProbe.h"

#include <cstring>

#include "base/ByteReader.h"

namespace fsxgst {
namespace {

using Bytes = fsx::ByteReader;

// Whether the four bytes at 'at' are the four characters given.
bool Is(const Bytes& b, size_t at, const char* four) { return b.Has(at, 4) && !std::memcmp(b.At(at), four, 4); }

// Whether a start code (00 00 01) begins at 'at', with the byte after it.
bool StartCode(const Bytes& b, size_t at) { return b.Has(at, 4) && (b.Be32(at) >> 8) == 1; }

// One frame found at a position: its whole length, and whether it counts
// towards naming the format (audio frames are alike in several formats).
struct Unit {
  bool ok = false;
  uint64_t length = 0;
  bool video = false;
};

constexpr uint64_t kMaxFrame = 64u << 20;  // larger than any recorder frame

// A JXMF frame: magic, header checksum over bytes 0..22, a length that holds
// the header, records and trailer, and the closing magic where it ends.
Unit JxmfAt(const Bytes& b, size_t p) {
  if (!Is(b, p, "JXMF") || !b.Has(p, 24)) return {};
  unsigned sum = 0;
  for (size_t i = 0; i < 23; ++i) sum += b.U8(p + i);
  if ((sum & 0xFF) != b.U8(p + 23)) return {};
  uint64_t length = b.Le32(p + 12);
  if (length < 32u + b.U8(p + 22) || length > kMaxFrame) return {};
  size_t trailer = p + static_cast<size_t>(length) - 8;
  if (b.Has(trailer, 4)) {
    // Picture frames close with a zero byte and the last three of "jxmf".
    bool closed = Is(b, trailer, "jxmf") || (b.U8(trailer) == 0 && b.U8(trailer + 1) == 'x' &&
                                            b.U8(trailer + 2) == 'm' && b.U8(trailer + 3) == 'f');
    if (!closed) return {};
  }
  return {true, length, true};
}

// An audio frame behind 00 00 01 F0 with a 16-bit payload length at bytes
// 6-7 and a header of 'header' bytes.
Unit AudioAt(const Bytes& b, size_t p, size_t header) {
  if (!StartCode(b, p) || b.U8(p + 3) != 0xF0 || !b.Has(p, header)) return {};
  return {true, header + b.Le16(p + 6), false};
}

Unit JxnkAt(const Bytes& b, size_t p) {
  if (Is(b, p, "JXNK") && b.Has(p, 8)) {
    uint64_t length = 8u + b.Le32(p + 4);
    if (length > kMaxFrame) return {};
    return {true, length, true};
  }
  return AudioAt(b, p, 8);
}

Unit StartCodeAt(const Bytes& b, size_t p) {
  if (!StartCode(b, p)) return {};
  switch (b.U8(p + 3)) {
    case 0xFB:
    case 0xFD:
    case 0xFE:
      if (!b.Has(p, 16)) return {};
      return {true, 16u + b.Le24(p + 12), true};
    case 0xFA:
    case 0xFC:
      if (!b.Has(p, 8)) return {};
      return {true, 8u + b.Le24(p + 4), true};
    case 0xF0:
      return AudioAt(b, p, 8);
    case 0xF1: {
      if (!b.Has(p, 16) || b.U8(p + 4) != 8) return {};
      uint64_t length = 16u + b.Le32(p + 12);
      if (length > kMaxFrame) return {};
      return {true, length, false};
    }
    default:
      return {};
  }
}

Unit BlockAt(const Bytes& b, size_t p) {
  if (StartCode(b, p) && b.U8(p + 3) == 0xF2 && b.Has(p, 16)) return {true, 1040, true};
  return AudioAt(b, p, 16);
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
