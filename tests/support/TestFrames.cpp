/*
 * Serializes test frames: Write lays out magic, header, extra bytes and payload, with the sum
 * taken by TestHeaderSum over the seven bytes just written.
 */
#include "support/TestFrames.h"

namespace fsxtest {

// p points behind the magic. Length 10, kind 1, extra 0 and number 0 add up to 0x0B, which gives
// 0xAE.
uint8_t TestHeaderSum(const uint8_t* p) {
  unsigned s = 0;
  for (int i = 0; i < 7; ++i) s += p[i];
  return static_cast<uint8_t>((s & 0xFF) ^ 0xA5);
}

Bytes Filler(size_t n, uint32_t seed) {
  Bytes out(n);
  uint32_t x = seed * 2654435761u + 12345u;
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
    if (b == 'T') b = 't';
  }
  return out;
}

Bytes Write(const TestFrame& f) {
  Bytes out(kTestMagic, kTestMagic + 4);
  // A declared length changes only the field, so a frame can claim more or less than it holds.
  uint32_t len = f.declaredLength ? *f.declaredLength : static_cast<uint32_t>(f.payload.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(len >> (8 * i)));
  out.push_back(f.kind);
  out.push_back(f.extra);
  out.push_back(f.number);
  uint8_t sum = TestHeaderSum(out.data() + 4);
  // Flipping all bits guarantees a sum that differs from the right one.
  out.push_back(f.badSum ? static_cast<uint8_t>(sum ^ 0xFF) : sum);
  for (unsigned i = 0; i < f.extra; ++i) out.push_back(static_cast<uint8_t>(0xE0 + (i & 0x0F)));
  out.insert(out.end(), f.payload.begin(), f.payload.end());
  return out;
}

Bytes Write(uint8_t kind, uint8_t number, size_t n, uint32_t seed) {
  TestFrame f;
  f.kind = kind;
  f.number = number;
  f.payload = Filler(n, seed + number);
  return Write(f);
}

void Append(Bytes* out, const Bytes& more) { out->insert(out->end(), more.begin(), more.end()); }

}  // namespace fsxtest
