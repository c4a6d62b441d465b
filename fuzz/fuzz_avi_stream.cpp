// Feeds the input to the AVI stream demuxer in the mode the first byte
// chooses (1 to 4), whole and in pieces of the size the second byte
// chooses, and as a whole file. Every piece is an exact-size copy freed
// after its frames are read, so a read past the bytes or a frame pointing
// into an old piece is caught. The frames must not depend on the pieces.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/AviStreamDemuxer.h"

namespace {

constexpr uint32_t kCapacity = 65536;

struct Seen {
  FSX_FrameInfo info;
  std::vector<uint8_t> frame, payload;
};

void Check(bool condition) {
  if (!condition) std::abort();
}

void Take(fsx::AviStreamDemuxer& d, std::vector<Seen>* out) {
  while (FSX_FrameInfo* f = d.NextAny()) {
    Seen s;
    std::memcpy(&s.info, f, sizeof s.info);
    if (f->FrameStart && f->FrameLength) s.frame.assign(f->FrameStart, f->FrameStart + f->FrameLength);
    if (f->Payload && f->PayloadLength) s.payload.assign(f->Payload, f->Payload + f->PayloadLength);
    s.info.FrameStart = s.info.Payload = nullptr;
    out->push_back(std::move(s));
  }
  if (d.Mode() == 1) d.Restart(1);  // as its owner does once it is drained
}

FSX_FrameInfo Record() {
  FSX_FrameInfo r{};
  r.Width = 352;
  r.Height = 288;
  r.FrameRate = 25;
  r.SampleRate = 8000;
  r.BitsPerSample = 16;
  return r;
}

std::vector<Seen> Stream(int mode, const uint8_t* data, size_t size, size_t step) {
  std::vector<uint8_t> buffer(kCapacity + 4);
  const FSX_FrameInfo r = Record();
  fsx::AviStreamDemuxer d(buffer.data(), kCapacity, mode, &r);
  std::vector<Seen> out;
  for (size_t at = 0; at < size; at += step) {
    std::vector<uint8_t> piece(data + at, data + at + std::min(step, size - at));
    Check(d.Input(piece.data(), static_cast<uint32_t>(piece.size())) == 0);
    Take(d, &out);
  }
  return out;
}

bool Same(const std::vector<Seen>& a, const std::vector<Seen>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::memcmp(&a[i].info, &b[i].info, sizeof(FSX_FrameInfo)) != 0) return false;
    if (a[i].frame != b[i].frame || a[i].payload != b[i].payload) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int mode = data[0] % 4 + 1;
  const size_t step = data[1] % 64 + 1;
  data += 2;
  size -= 2;
  static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;  // the error-frame diagnostics
  (void)quiet;
  const auto whole = Stream(mode, data, size, size);
  const auto chunked = Stream(mode, data, size, step);
  Check(Same(whole, chunked));

  std::vector<uint8_t> file(data, data + size);
  std::vector<uint8_t> buffer(kCapacity + 4);
  const FSX_FrameInfo r = Record();
  fsx::AviStreamDemuxer d(buffer.data(), kCapacity, mode, &r);
  Check(d.ParseAll(file.data(), file.size()) == 0);
  std::vector<Seen> all;
  Take(d, &all);
  return 0;
}
