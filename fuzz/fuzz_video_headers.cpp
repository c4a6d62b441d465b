// Calls every video header reader on the input, as it stands and behind the
// start code each reader looks for (so that the fuzzer reaches the bodies of
// SPS, layer and PES headers at once), and the packet header reader in both
// syntaxes. Every buffer is an exact-size copy, so any read past it is
// caught; sizes that are reported must be non-zero, and a packet header's
// parts must lie in order inside the packet.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "formats/VideoHeaders.h"
#include "layouts/PesHeader.h"

namespace {

std::vector<uint8_t> Behind(std::initializer_list<uint8_t> prefix, const uint8_t* data, size_t size) {
  std::vector<uint8_t> out(prefix);
  out.insert(out.end(), data, data + size);
  return out;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

void Sps(const std::vector<uint8_t>& b) {
  uint16_t w = 0, h = 0;
  if (fsx::ParseH264Sps(b.data(), b.size(), &w, &h) == 1) Check(w != 0 && h != 0);
}

void Mpeg4(const std::vector<uint8_t>& b) {
  uint16_t w = 0, h = 0;
  if (fsx::ParseMpeg4Headers(b.data(), b.size(), &w, &h) == 0) Check(w != 0 && h != 0 && w < 8192 && h < 8192);
}

void Pes(const std::vector<uint8_t>& b, uint32_t previous) {
  uint32_t pts = 0;
  fsx::PesPts32(b.data(), b.size(), &pts);
  uint8_t rate = 0;
  fsx::ProbePesFrameRate(b.data(), b.size(), &previous, &rate);
  for (bool mpeg1 : {false, true}) {
    fsx::PesHeader h;
    if (fsx::PesHeader::Parse(b.data(), b.size(), mpeg1, &h) != fsx::PesHeader::Read::Ok) continue;
    Check(h.payloadAt <= h.end && h.payloadAt <= b.size() && h.payloadAt >= 6);
    Check(!h.stampAt || (h.stampAt >= 6 && h.stampAt + 5 <= h.payloadAt));
    if (h.stampAt) fsx::PesStamp32(b.data() + h.stampAt);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> raw(data, data + size);
  fsx::ProbeVideoCodec(raw.data(), raw.size());
  const int type = fsx::Mpeg4CodingType(raw.data(), raw.size());
  Check(type >= -1 && type <= 3);
  fsx::IsIntraSlice(raw.data(), raw.size());
  Sps(raw);
  Mpeg4(raw);
  Pes(raw, 0);

  Sps(Behind({0x00, 0x00, 0x01, 0x67}, data, size));
  Mpeg4(Behind({0x00, 0x00, 0x01, 0x20}, data, size));
  Mpeg4(Behind({0x00, 0x00, 0x01, 0xB0, 0x01, 0x00, 0x00, 0x01, 0xB5}, data, size));
  const std::vector<uint8_t> pes = Behind({0x00, 0x00, 0x01, 0xE0}, data, size);
  Pes(pes, 0);
  Pes(pes, 90000);
  return 0;
}
