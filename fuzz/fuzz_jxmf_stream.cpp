// Feeds the input as a JXMF stream in pieces whose sizes the input's first
// bytes choose: through a stream handle (format detection included) and
// straight to a JXMF demuxer, whole and in pieces. Every piece is an
// exact-size copy freed after its frames are read, and every byte each
// frame's FrameStart and Payload point at is read, so a read past the bytes
// or a frame pointing into an old piece is caught. The demuxer's frames
// (damaged data aside) must not depend on the pieces; the stream is given
// 16 trailing bytes without a magic so that its last frame is judged the same
// way however it was cut.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/JxmfDemuxer.h"
#include "framesift.h"

namespace {

constexpr uint32_t kCapacity = 65536;

void Check(bool condition) {
  if (!condition) std::abort();
}

uint32_t Touch(const uint8_t* p, uint32_t n) {
  volatile uint32_t sum = 0;
  if (p)
    for (uint32_t i = 0; i < n; ++i) sum = sum + p[i];
  return sum;
}

struct Seen {
  FSX_FrameInfo info;
  std::vector<uint8_t> frame, payload;
};

void TouchFrame(const FSX_FrameInfo& f) {
  Touch(f.FrameStart, f.FrameLength);
  Touch(f.Payload, f.PayloadLength);
}

// The piece sizes: byte 0 holds how many size bytes follow (0..7); each
// size byte b gives pieces of (b * b) / 8 + 1 bytes, used in turn.
std::vector<size_t> Plan(const uint8_t*& data, size_t& size) {
  std::vector<size_t> sizes;
  if (size == 0) return sizes;
  size_t k = data[0] & 7;
  ++data, --size;
  for (size_t i = 0; i < k && size > 0; ++i, ++data, --size) sizes.push_back(size_t{data[0]} * data[0] / 8 + 1);
  return sizes;
}

template <class Input, class Take>
void Pieces(const std::vector<uint8_t>& body, const std::vector<size_t>& sizes, Input input, Take take) {
  size_t at = 0, i = 0;
  while (at < body.size()) {
    size_t n = sizes.empty() ? body.size() : sizes[i++ % sizes.size()];
    if (n > body.size() - at) n = body.size() - at;
    std::vector<uint8_t> piece(body.begin() + static_cast<long>(at), body.begin() + static_cast<long>(at + n));
    input(piece.data(), piece.size());
    take();
    at += n;
  }
}

std::vector<Seen> Direct(const std::vector<uint8_t>& body, const std::vector<size_t>& sizes) {
  std::vector<uint8_t> buffer(kCapacity + 4);
  fsx::JxmfDemuxer d(buffer.data(), kCapacity);
  std::vector<Seen> out;
  Pieces(
      body, sizes, [&](const uint8_t* p, size_t n) { Check(d.Input(p, static_cast<uint32_t>(n)) >= 0); },
      [&] {
        while (const FSX_FrameInfo* f = d.NextAny()) {
          TouchFrame(*f);
          if (f->MediaType == 0 && f->SubType == 0xFFFFFFFFu) continue;
          Seen s{*f, {}, {}};
          if (f->FrameStart) s.frame.assign(f->FrameStart, f->FrameStart + f->FrameLength);
          if (f->Payload) s.payload.assign(f->Payload, f->Payload + f->PayloadLength);
          out.push_back(std::move(s));
        }
      });
  return out;
}

bool Same(const Seen& a, const Seen& b) {
  const FSX_FrameInfo &x = a.info, &y = b.info;
  return x.MediaType == y.MediaType && x.SubType == y.SubType && x.Codec == y.Codec && x.FrameLength == y.FrameLength &&
         x.PayloadLength == y.PayloadLength && x.FrameNumber == y.FrameNumber && x.ErrorFlags == y.ErrorFlags &&
         x.Width == y.Width && x.Height == y.Height && a.frame == b.frame && a.payload == b.payload;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<size_t> sizes = Plan(data, size);
  std::vector<uint8_t> body(data, data + size);

  // Through a stream handle.
  FSX_HANDLE h = nullptr;
  if (FSX_CreateStream(kCapacity, &h) == 0) {
    FSX_FrameInfo f;
    Pieces(
        body, sizes, [&](const uint8_t* p, size_t n) { FSX_InputData(h, p, static_cast<int32_t>(n)); },
        [&] {
          while (FSX_GetMediaFrame(h, &f) == 0) TouchFrame(f);
        });
    uint8_t rest[64];
    uint32_t n = sizeof rest;
    FSX_GetRemainData(h, rest, &n);
    FSX_Destroy(h);
  }

  // Straight to the demuxer: the pieces must not change the frames.
  body.insert(body.end(), 16, 0);
  std::vector<Seen> whole = Direct(body, {});
  std::vector<Seen> cut = Direct(body, sizes);
  Check(whole.size() == cut.size());
  for (size_t i = 0; i < whole.size(); ++i) Check(Same(whole[i], cut[i]));
  return 0;
}
