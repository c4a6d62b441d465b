/*
 * Assembles JXMF frames from chained setters and feeds such bytes to a JxmfDemuxer. The setters
 * store header fields and append extension records at once, while checksums and lengths wait for
 * Build, which knows the final payload. Because of that, a check record may be added before the
 * payload it covers. Recording joins built frames into a stream, and FeedDemuxer returns the
 * demuxer's frames with their bytes copied.
 */
#include "support/JxmfWriter.h"

#include <memory>

#include "formats/JxmfDemuxer.h"

namespace fsxtest::jxmf {

namespace {
void Put16(Bytes* b, size_t at, uint16_t v) {
  (*b)[at] = static_cast<uint8_t>(v);
  (*b)[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes* b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) (*b)[at + k] = static_cast<uint8_t>(v >> (8 * k));
}
void Append32(Bytes* b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b->push_back(static_cast<uint8_t>(v >> (8 * k)));
}
// Kind None gives 0, so a None check asked to be wrong stores 1.
uint32_t CheckOf(Check kind, const uint8_t* p, size_t n) {
  return kind == Check::Crc32 ? RefCrc32(p, n) : kind == Check::WordSum ? RefWordSum(p, n) : 0;
}
}  // namespace

uint32_t RefCrc32(const uint8_t* data, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  // The closing inversion makes the CRC of no bytes 0.
  return ~crc;
}

uint32_t RefWordSum(const uint8_t* data, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i < n; i += 4) {
    uint32_t w = 0;
    // Stops at the end of the data, leaving the missing high bytes zero: 01 00 00 00 02 sums to 1
    // + 2 = 3. The sum wraps at 32 bits.
    for (size_t k = 0; k < 4 && i + k < n; ++k) w |= uint32_t{data[i + k]} << (8 * k);
    sum += w;
  }
  return sum;
}

uint32_t PackTime(int year, int month, int day, int hour, int minute, int second) {
  // Each field is masked to its width so it can't spill into the next; the year therefore wraps,
  // and 2064 packs like 2000.
  return uint32_t(second & 63) | uint32_t(minute & 63) << 6 | uint32_t(hour & 31) << 12 | uint32_t(day & 31) << 17 |
         uint32_t(month & 15) << 22 | uint32_t((year - 2000) & 63) << 26;
}

// The same seed gives the same bytes, and a longer pattern starts with the shorter one.
Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  uint32_t x = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    b[i] = static_cast<uint8_t>((x >> 16) & 0x3F);
  }
  return b;
}

Bytes Join(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Frame::Frame(uint8_t type, uint8_t subTypeByte)
    : m_type(type), m_subType(subTypeByte), m_time(PackTime(2013, 5, 17, 10, 20, 30)) {}

Frame& Frame::Sequence(uint32_t n) {
  m_sequence = n;
  return *this;
}
Frame& Frame::Time(uint32_t packed) {
  m_time = packed;
  return *this;
}
Frame& Frame::Payload(const Bytes& payload) {
  m_payload = payload;
  return *this;
}

Frame& Frame::Size80(uint8_t scan, uint16_t width, uint16_t height) {
  // Sizes are stored in units of 8 in one byte: 704x576 becomes 88 and 72. A remainder is dropped,
  // and from 2048 on the byte wraps.
  return Raw({0x80, scan, static_cast<uint8_t>(width / 8), static_cast<uint8_t>(height / 8)});
}
Frame& Frame::Codec81(uint8_t codec, uint8_t rate) { return Raw({0x81, 0, codec, rate}); }
Frame& Frame::Size82(uint8_t scan, uint16_t width, uint16_t height) {
  return Raw({0x82, scan, 0, 0, static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
              static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8)});
}
Frame& Frame::Audio83(uint8_t channels, uint8_t codec, uint8_t rateCode) {
  return Raw({0x83, channels, codec, rateCode});
}
Frame& Frame::Ivs84(const std::vector<uint32_t>& entries, uint8_t version) {
  // The entry count takes two bytes, low byte first: 300 entries are stored as 2C 01.
  Bytes r = {0x84, version, static_cast<uint8_t>(entries.size()), static_cast<uint8_t>(entries.size() >> 8)};
  for (uint32_t e : entries) Append32(&r, e);
  return Raw(r);
}
Frame& Frame::Check88(Check kind, bool right) {
  // The offset must be noted before Raw appends the record, as Build uses it to write the value
  // into bytes 1 to 4, zero until then.
  m_checks.push_back({m_ext.size(), kind, right});
  return Raw({0x88, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(kind)});
}
Frame& Frame::Check88Value(uint8_t kindByte, uint32_t value) {
  // Not entered in m_checks, so Build leaves this value as given.
  Bytes r = {0x88};
  Append32(&r, value);
  r.insert(r.end(), {0, 0, kindByte});
  return Raw(r);
}
Frame& Frame::Rec91() { return Raw({0x91, 0, 0, 0, 0, 0, 0, 0}); }
Frame& Frame::Rec92(uint16_t ext1, uint16_t ext2) {
  return Raw({0x92, 0, static_cast<uint8_t>(ext1), static_cast<uint8_t>(ext1 >> 8), static_cast<uint8_t>(ext2),
              static_cast<uint8_t>(ext2 >> 8), 0, 0});
}
Frame& Frame::RecFF(uint8_t ext1, uint16_t width, uint16_t height, uint8_t rate, uint8_t ext2) {
  Bytes r(16, 0);
  r[0] = 0xFF;
  r[1] = ext1;
  Put16(&r, 2, width);
  Put16(&r, 4, height);
  r[6] = rate;
  r[7] = ext2;
  return Raw(r);
}
Frame& Frame::Rec72(uint8_t ext1, uint8_t ext2, uint8_t n, bool right) {
  Bytes r = {0x72, ext1, ext2, n};
  Bytes data = Pattern(n, 72);
  r.insert(r.end(), data.begin(), data.end());
  uint8_t sum = 0;
  for (size_t i = 0; i + 1 < r.size(); ++i) sum = static_cast<uint8_t>(sum + r[i]);
  // The last data byte is replaced by the negated sum of those before it: a sum of 0xF0 gives
  // 0x10, together 0 in 8 bits. With n 0 the last byte is the count itself, so no balancing byte
  // is written.
  if (n) r.back() = static_cast<uint8_t>(0u - sum);
  if (!right) r.back() = static_cast<uint8_t>(r.back() + 1);
  return Raw(r);
}
Frame& Frame::Raw(const Bytes& record) {
  m_ext.insert(m_ext.end(), record.begin(), record.end());
  return *this;
}

Frame& Frame::Picture(const std::string& tag4, const Bytes& data) {
  m_picture = true;
  // Padded with blanks, then cut, so the tag always fills its four bytes.
  m_tag = (tag4 + "    ").substr(0, 4);
  // Shares the field with Payload, so a later Payload call replaces the picture's data but the
  // frame stays a picture.
  m_payload = data;
  return *this;
}
Frame& Frame::PictureCrcWrong() {
  m_pictureCrcRight = false;
  return *this;
}
Frame& Frame::PictureLengthDelta(int32_t d) {
  m_pictureLengthDelta = d;
  return *this;
}
Frame& Frame::PictureLeading88(Check kind) {
  m_leading88 = true;
  m_leadingKind = kind;
  return *this;
}

Frame& Frame::BadHeaderSum() {
  m_badSum = true;
  return *this;
}
Frame& Frame::DeclaredLength(uint32_t n) {
  m_lengthSet = true;
  m_length = n;
  return *this;
}
Frame& Frame::ExtensionLength(uint8_t n) {
  m_extLength = n;
  return *this;
}
Frame& Frame::ClosingMagic(const std::string& four) {
  m_closing = (four + "    ").substr(0, 4);
  return *this;
}

// The checked bytes: the payload, or a picture's header and data.
Bytes Frame::PayloadBytes() const {
  if (!m_picture) return m_payload;
  Bytes p(m_tag.begin(), m_tag.end());
  // Covers the picture data alone, while a 0x88 check also covers the 12 header bytes in front of
  // it.
  uint32_t crc = RefCrc32(m_payload);
  Append32(&p, m_pictureCrcRight ? crc : crc + 1);
  // A negative delta wraps through size_t and comes out right in the low 32 bits: 300 bytes with
  // delta -5 state 295.
  Append32(&p, static_cast<uint32_t>(m_payload.size() + static_cast<size_t>(int64_t{m_pictureLengthDelta})));
  p.insert(p.end(), m_payload.begin(), m_payload.end());
  return p;
}

size_t Frame::PayloadSize() const { return PayloadBytes().size() + (m_leading88 ? 8 : 0); }

Bytes Frame::Build() const {
  Bytes checked = PayloadBytes();
  // Values are filled into a copy, so Build can be called again after more setters.
  Bytes ext = m_ext;
  for (const auto& c : m_checks) {
    uint32_t v = CheckOf(c.kind, checked.data(), checked.size());
    Put32(&ext, c.at + 1, c.right ? v : v + 1);
  }
  Bytes payload;
  if (m_leading88) {
    payload = {0x88, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(m_leadingKind)};
    // Computed over the bytes after this record; the record itself is in no check but does count
    // in the frame length.
    Put32(&payload, 1, CheckOf(m_leadingKind, checked.data(), checked.size()));
  }
  payload.insert(payload.end(), checked.begin(), checked.end());

  // 24 header bytes and 8 trailer bytes frame the rest: 16 extension and 100 payload bytes give
  // 148.
  const uint32_t length = static_cast<uint32_t>(24 + ext.size() + payload.size() + 8);
  const uint32_t declared = m_lengthSet ? m_length : length;
  Bytes b(24, 0);
  b[0] = 'J', b[1] = 'X', b[2] = 'M', b[3] = 'F';
  b[4] = m_type;
  b[5] = m_subType;
  Put32(&b, 8, m_sequence);
  Put32(&b, 12, declared);
  Put32(&b, 16, m_time);
  // -1 means not overridden. The field is one byte, so 260 bytes of records would be stored as 4.
  b[22] = static_cast<uint8_t>(m_extLength >= 0 ? m_extLength : static_cast<int>(ext.size()));
  uint8_t sum = 0;
  // Has to follow the last header field written, since it sums bytes 0 to 22, overridden values
  // included.
  for (int i = 0; i < 23; ++i) sum = static_cast<uint8_t>(sum + b[i]);
  b[23] = m_badSum ? static_cast<uint8_t>(sum + 1) : sum;
  b.insert(b.end(), ext.begin(), ext.end());
  b.insert(b.end(), payload.begin(), payload.end());
  b.insert(b.end(), m_closing.begin(), m_closing.end());
  Append32(&b, declared);
  return b;
}

Bytes Recording(int groups, int predicted, size_t payload) {
  std::vector<Bytes> parts;
  uint32_t seq = 1;
  for (int g = 0; g < groups; ++g) {
    // Seconds carry into minutes: group 75 is stamped 10:21:15.
    uint32_t t = PackTime(2013, 5, 17, 10, 20 + g / 60, g % 60);
    parts.push_back(Frame(kKey)
                        .Sequence(seq++)
                        .Time(t)
                        .Size80(0, 704, 576)
                        .Codec81(8, 25)
                        .Check88(Check::Crc32)
                        .Payload(payload, static_cast<uint8_t>(g))
                        .Build());
    // Each predicted frame is one byte longer than the one before: a payload of 600 gives 200,
    // 201, 202.
    for (int p = 0; p < predicted; ++p)
      parts.push_back(Frame(kPredicted)
                          .Sequence(seq++)
                          .Time(t)
                          .Check88(Check::WordSum)
                          .Payload(payload / 3 + static_cast<size_t>(p), static_cast<uint8_t>(g * 7 + p))
                          .Build());
    // No sequence number is set here, so audio frames carry 0 and leave the video count unbroken.
    parts.push_back(Frame(kAudio).Time(t).Audio83(1, 14, 2).Check88(Check::Crc32).Payload(320, 99).Build());
  }
  return Join(parts);
}

std::vector<fsxtest::Frame> FeedDemuxer(const Bytes& bytes, const ChunkPlan& plan, uint32_t capacity, bool wholeFile) {
  std::vector<fsxtest::Frame> out;
  std::vector<uint8_t> buffer(size_t{capacity} + 4);
  fsx::JxmfDemuxer d(buffer.data(), capacity);
  auto take = [&] {
    while (const FSX_FrameInfo* f = d.NextAny()) {
      fsxtest::Frame c;
      // The copied info keeps its pointers into memory that goes away, so the bytes are copied
      // apart; a null or empty range leaves its copy empty.
      c.info = *f;
      if (f->FrameStart && f->FrameLength) c.frame.assign(f->FrameStart, f->FrameStart + f->FrameLength);
      if (f->Payload && f->PayloadLength) c.payload.assign(f->Payload, f->Payload + f->PayloadLength);
      out.push_back(std::move(c));
    }
  };
  if (wholeFile) {
    if (!bytes.empty()) d.ParseAll(bytes.data(), bytes.size());
    take();
    return out;
  }
  size_t at = 0;
  for (size_t k : plan.Pieces(bytes.size())) {
    // Each piece in its own allocation, freed after its frames are taken.
    Bytes piece(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + k));
    d.Input(piece.data(), static_cast<uint32_t>(piece.size()));
    take();
    at += k;
  }
  return out;
}

}  // namespace fsxtest::jxmf
