#include "tools/media/Mpeg4Vop.h"

#include "tools/media/ElementaryStream.h"

namespace media {

namespace {

// Bits from the most significant on; past the end it reads zeros and says
// so (Ok).
class Bits {
 public:
  Bits(const uint8_t* p, size_t n) : m_p(p), m_n(n) {}
  uint32_t Read(int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) {
      const size_t byte = m_at >> 3;
      uint32_t bit = 0;
      if (byte < m_n)
        bit = (m_p[byte] >> (7 - (m_at & 7))) & 1;
      else
        m_over = true;
      ++m_at;
      v = v << 1 | bit;
    }
    return v;
  }
  bool Ok() const { return !m_over; }

 private:
  const uint8_t* m_p;
  size_t m_n, m_at = 0;
  bool m_over = false;
};

}  // namespace

void Mpeg4Vop::Headers(const uint8_t* p, size_t n) {
  ForEachUnit(p, n, [&](size_t c, size_t end) {
    if ((p[c] & 0xF0) != 0x20) return;  // video_object_layer_start_code 20..2F
    Bits b(p + c + 1, end - c - 1);
    b.Read(1);  // random_accessible_vol
    b.Read(8);  // video_object_type_indication
    int verid = 1;
    if (b.Read(1)) {  // is_object_layer_identifier
      verid = static_cast<int>(b.Read(4));
      b.Read(3);  // video_object_layer_priority
    }
    if (b.Read(4) == 15) b.Read(16);  // aspect_ratio_info: extended, par_width and par_height
    if (b.Read(1)) {                  // vol_control_parameters
      b.Read(3);                      // chroma_format, low_delay
      if (b.Read(1)) b.Read(79);      // vbv_parameters, with their marker bits
    }
    const uint32_t shape = b.Read(2);
    if (shape == 3 && verid != 1) b.Read(4);  // video_object_layer_shape_extension
    b.Read(1);                                // marker_bit
    const uint32_t resolution = b.Read(16);
    if (!b.Ok() || resolution == 0) return;
    int bits = 1;
    while ((uint32_t{1} << bits) < resolution) ++bits;
    m_timeBits = bits;
  });
}

std::optional<bool> Mpeg4Vop::NotCoded(const uint8_t* p, size_t n) const {
  if (!m_timeBits) return std::nullopt;
  std::optional<bool> notCoded;
  bool first = true;
  ForEachUnit(p, n, [&](size_t c, size_t end) {
    if (!first || p[c] != 0xB6) return;
    first = false;
    Bits b(p + c + 1, end - c - 1);
    b.Read(2);  // vop_coding_type
    for (int i = 0; i < 64 && b.Read(1); ++i) {
    }           // modulo_time_base: ones up to a zero
    b.Read(1);  // marker_bit
    b.Read(m_timeBits);
    b.Read(1);  // marker_bit
    const bool coded = b.Read(1) != 0;
    if (b.Ok()) notCoded = !coded;
  });
  return notCoded;
}

}  // namespace media
