#include "layouts/PesHeader.h"

#include "layouts/ByteLoads.h"

namespace fsx {

namespace {

constexpr uint32_t kFixed = 6;       // start code and length field
constexpr uint32_t kMpeg2Fixed = 9;  // and the two flag bytes and the header data length
constexpr uint32_t kMaxStuffing = 16;

}  // namespace

PesHeader::Read PesHeader::Parse(const uint8_t* pes, size_t n, bool mpeg1, PesHeader* out) {
  if (n < kFixed) return Read::NeedMore;
  PesHeader h;
  h.end = kFixed + LoadBe16(pes + 4);
  if (!mpeg1) {
    if (h.end < kMpeg2Fixed) return Read::Bad;
    if (n < kMpeg2Fixed) return Read::NeedMore;
    const uint32_t headerData = pes[8];
    h.payloadAt = kMpeg2Fixed + headerData;
    if (h.payloadAt > h.end) return Read::Bad;
    if (h.payloadAt > n) return Read::NeedMore;
    const unsigned flags = pes[7] >> 6;
    if ((flags == 2 || flags == 3) && headerData >= 5) h.stampAt = kMpeg2Fixed;
    *out = h;
    return Read::Ok;
  }
  // MPEG-1: the fields in order, each inside the packet.
  uint32_t i = kFixed;
  auto byte = [&](uint32_t at, uint8_t* b) {
    if (at >= h.end) return Read::Bad;
    if (at >= n) return Read::NeedMore;
    *b = pes[at];
    return Read::Ok;
  };
  uint8_t b = 0;
  for (uint32_t stuffing = 0;; ++stuffing) {
    if (const Read r = byte(i, &b); r != Read::Ok) return r;
    if (b != 0xFF) break;
    if (stuffing == kMaxStuffing) return Read::Bad;
    ++i;
  }
  if ((b & 0xC0) == 0x40) {  // the buffer field
    i += 2;
    if (const Read r = byte(i, &b); r != Read::Ok) return r;
  }
  if ((b & 0xF0) == 0x20 || (b & 0xF0) == 0x30) {
    h.stampAt = i;
    i += (b & 0xF0) == 0x20 ? 5 : 10;
  } else if (b == 0x0F) {
    i += 1;
  } else {
    return Read::Bad;
  }
  if (i > h.end) return Read::Bad;
  if (i > n) return Read::NeedMore;
  h.payloadAt = i;
  *out = h;
  return Read::Ok;
}

}  // namespace fsx
